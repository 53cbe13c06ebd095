/*
 * Keeps one state per effect plug-in, found by a 64-bit key made from its descriptor, and moves it
 * between the engine, an XML file and a profile's JSON text. Reload lists the modules, creates the
 * states and then fills their blobs from the file; SetEffectEnabled puts an effect into the host's
 * chain or takes it out; Commit turns the enabled ones off and writes changed blobs. The JSON text
 * carries which plug-ins are on, the file carries their blobs. A state's `changed` flag ties the
 * two file routines together: it makes the write include the blob and keeps a read from replacing
 * it.
 */
#include "settings/effect_chain.h"

#include <json/json.h>
#include <tinyxml.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "fs/damaged_files.h"
#include "fs/file_utils.h"
#include "settings/effect_keys.h"
#include "settings/install.h"
#include "settings/settings_host.h"
#include "settings/settings_log.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"
#include "util/documents/json_text.h"
#include "util/places/paths.h"
#include "util/places/url_coding.h"

namespace ovix::mp {

namespace {

constexpr char kEffectsRoot[] = "settings";
constexpr char kEffectElement[] = "effect";
constexpr char kEffectKindName[] = "vst3";

// An "iid" attribute: exactly three unsigned 32-bit decimals joined by ".",
// nothing else (no sign, blank or number past 32 bits, which sscanf's %u
// would take and wrap).
bool ParseIid(const char* text, unsigned (&words)[3]) {
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        if (i != 0 && *at++ != '.') return false;
        if (*at < '0' || *at > '9') return false;
        uint64_t value = 0;
        for (; *at >= '0' && *at <= '9'; ++at) {
            value = value * 10 + static_cast<uint64_t>(*at - '0');
            // Checked after every digit, so `value` is below 2^32 before each multiplication and
            // the 64-bit number cannot overflow.
            if (value > 0xFFFFFFFFu) return false;
        }
        words[i] = static_cast<unsigned>(value);
    }
    return *at == '\0';
}

// A name that fills its whole field has no terminating zero, so the length is bounded by the field
// and not left to strlen.
std::string EffectFixedText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// The field is zeroed first, so a shorter text ends in zeros and a null text gives an empty field.
// A text of `size` characters or more is cut and leaves no terminator, which EffectFixedText
// allows for.
void EffectCopyFixed(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, size));
}

// The save writes its own declaration line; a loaded document's own would
// stand second and make the file unreadable.
bool SaveWithoutOldDeclaration(TiXmlDocument& document, const std::string& path) {
    for (TiXmlNode* node = document.FirstChild(); node != nullptr;) {
        // Taken before the removal, because RemoveChild deletes the node.
        TiXmlNode* next = node->NextSibling();
        if (node->ToDeclaration() != nullptr) document.RemoveChild(node);
        node = next;
    }
    return fs::SaveXmlFile(document, path);
}

void NewEffectsDocument(TiXmlDocument& document) {
    document.Clear();
    auto* root = new TiXmlElement(kEffectsRoot);
    root->SetAttribute("version", "1");
    document.LinkEndChild(root);
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A record shorter than the descriptor is skipped, since copying it would read past its end.
// `user` must be the vector of descriptors that the caller passed to the enumeration.
uint32_t CollectEffect(const sfx::SEffectDescriptor* descriptor, uint32_t size, void* user) {
    if (descriptor != nullptr && size >= sizeof(sfx::SEffectDescriptor))
        static_cast<std::vector<sfx::SEffectDescriptor>*>(user)->push_back(*descriptor);
    return 1;
}

uint32_t CollectModuleEntry(const sfx::SClassDescriptor* d, uint32_t size, void* user) {
    if (d == nullptr || size < sizeof(sfx::SClassDescriptor)) return 1;
    static_assert(sizeof(CVstMgr::SModuleData) <= sizeof d->data);
    CVstMgr::SModuleData data{};
    // The descriptor's data bytes are copied into a typed record, not read through a cast pointer,
    // so their alignment does not matter; the assertion above keeps the copy inside the source.
    std::memcpy(&data, d->data, sizeof data);
    const std::string_view module(data.module, strnlen(data.module, sizeof data.module));
    const std::string_view category(data.category, strnlen(data.category, sizeof data.category));
    // The module name must hold "VST3" in this exact case, while the category below is compared
    // without regard to case. A module of another category is still recorded, with no effects.
    if (module.find("VST3") == std::string_view::npos) return 1;
    auto& modules = *static_cast<std::vector<CVstMgr::SModule>*>(user);
    CVstMgr::SModule record;
    // Version in the upper half, interface id in the lower: version 1 with interface 5 gives
    // 0x0000000100000005. The widening comes before the shift, which would otherwise push the
    // version out of 32 bits.
    record.id = (static_cast<uint64_t>(d->version) << 32) | d->interface_id;
    record.id2 = d->family;
    if (SameNoCase(category, "ICAT<dsp-efx>")) {
        // The module itself is made through the engine's object entry and
        // names the effects it offers.
        const ovix::SIdRecord id{d->interface_id, d->version, d->family};
        void* object = nullptr;
        const auto& entries = sfx::mini::Entries();
        if (entries.query_interface != nullptr &&
            entries.query_interface(&id, &object) == sfx::result::kOk && object != nullptr) {
            const ovix::auto_deref_ptr<sfx::IEffect> effect(static_cast<sfx::IEffect*>(object));
            effect->EnumerateEffects(&CollectEffect, &record.effects);
        }
    }
    modules.push_back(std::move(record));
    return 1;
}

// The plug-in modules of the engine's registry; none without an engine.
std::vector<CVstMgr::SModule> EngineModules() {
    std::vector<CVstMgr::SModule> modules;
    const auto& entries = sfx::mini::Entries();
    if (entries.query_interface == nullptr) return modules;
    const ovix::SIdRecord id{sfx::kIdFactory, 1, sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != sfx::result::kOk || out == nullptr) return modules;
    static_cast<sfx::IFactory*>(out)->EnumerateDescriptors(&CollectModuleEntry, &modules);
    return modules;
}

}  // namespace

void CVstMgr::EffectEventListener::Destroy() {
    // The effect goes away: its last state stays, the effect is forgotten.
    CVstMgr* owner = settings::GetVstMgr();
    // The state is saved while its effect pointer is still set. An editor that was open may have
    // altered the plug-in, so the state is then marked as changed, which has WriteFile include it.
    if (owner != nullptr) owner->SaveEffectState(state_);
    state_.effect = nullptr;
    if (state_.editorWasOpen) state_.changed = true;
}

CVstMgr::~CVstMgr() {
    // Clears the records without calling the host; taking effects out of the chain is done by
    // Commit or ResetAndReload.
    for (auto& [key, state] : states_) DropEffect(state);
}

std::string CVstMgr::FilePath() const {
    std::string path;
    util::JoinPath(path, folder_, kFileName, '/');
    return path;
}

CVstMgr::EffectState* CVstMgr::FindState(uint64_t key) {
    const auto it = states_.find(key);
    return it != states_.end() ? &it->second : nullptr;
}

void CVstMgr::DropEffect(EffectState& state) {
    state.effect = nullptr;
    state.enabled = false;
}

void CVstMgr::SaveEffectState(EffectState&) {
    // The engine's effects offer no state interface: the blob stays as the
    // file or the profile gave it.
}

void CVstMgr::Reload(bool force) {
    // Without force a list that is already filled is kept, so repeated calls cost nothing; an
    // empty list is asked for again each time.
    if (!force && !modules_.empty()) return;
    modules_.clear();
    modules_ = enumerator_ ? enumerator_() : EngineModules();
    // States are marked and not erased: a plug-in that is gone keeps its blob and its changed
    // flag, but can't be enabled until a later reload finds it.
    for (auto& [key, state] : states_) state.installed = false;
    for (const SModule& module : modules_) {
        for (const sfx::SEffectDescriptor& descriptor : module.effects) {
            EffectState& state = states_[settings::MakeEffectKey(descriptor)];
            state.descriptor = descriptor;
            state.installed = true;
        }
    }
    // Must follow the loop above, because ReadFile removes file elements whose key has no state.
    ReadFile();
}

void CVstMgr::ResetAndReload() {
    // An enabled effect holds the state's listener: it goes out of the chain
    // before the state it points to is freed.
    for (auto& [key, state] : states_)
        if (state.enabled || state.effect != nullptr) SetEffectEnabled(state.descriptor, false);
    // The changed flags go with the states, so the reload takes each blob from the file again.
    states_.clear();
    modules_.clear();
    Reload(true);
}

bool CVstMgr::SetEffectEnabled(const sfx::SEffectDescriptor& descriptor, bool on) {
    const uint64_t key = settings::MakeEffectKey(descriptor);
    EffectState* state = FindState(key);
    if (state == nullptr) return false;
    settings::ISettingsHost& host = settings::Host();
    if (on) {
        if (!state->installed) return false;
        if (state->enabled) return true;
        // The parameter block carries the key: EffectType takes its low half, and bytes 4 to 7 of
        // the block take bytes 4 to 7 of the key, which are the high half on a little-endian
        // machine. Key 0x0000000200000001 gives type 1 followed by the bytes 02 00 00 00.
        sfx::SEffectParams block{};
        block.EffectType = static_cast<uint32_t>(key & 0xFFFFFFFFu);
        std::memcpy(reinterpret_cast<uint8_t*>(&block) + 4,
                    reinterpret_cast<const uint8_t*>(&key) + 4, 4);
        sfx::IEffect* effect =
            host.UpdatePluginEffect(state->enabled, key, &block, &state->descriptor);
        if (effect != nullptr) {
            state->effect = effect;
            effect->AddEventListener(&state->listener);
        }
        // The flag was handed to the host's call and is read back after it, so the result tells
        // whether the host turned the effect on, not merely that it was asked to.
        return state->enabled;
    }
    // Turning off does not ask whether the plug-in is installed or enabled, so an effect whose
    // module has since gone can still be taken out. A null parameter block marks the call as a
    // removal.
    SaveEffectState(*state);
    state->effect = nullptr;
    if (state->editorWasOpen) state->changed = true;
    host.UpdatePluginEffect(state->enabled, key, nullptr, &state->descriptor);
    state->enabled = false;
    return state->enabled;
}

void CVstMgr::EnableIfAbsent(const sfx::SEffectDescriptor& descriptor) {
    EffectState* state = FindState(settings::MakeEffectKey(descriptor));
    // The test is on the effect object, not on the enabled flag.
    if (state != nullptr && state->effect == nullptr) SetEffectEnabled(descriptor, true);
}

bool CVstMgr::IsEffectEnabled(const sfx::SEffectDescriptor& descriptor) const {
    const auto it = states_.find(settings::MakeEffectKey(descriptor));
    return it != states_.end() && it->second.enabled;
}

void CVstMgr::Commit() {
    // Turning off comes before the write, since it may mark states as changed. No effect is
    // enabled afterwards, so a profile's list of plug-ins must be taken with WriteEffectStates
    // before this call.
    for (auto& [key, state] : states_)
        if (state.enabled) SetEffectEnabled(state.descriptor, false);
    WriteFile();
}

bool CVstMgr::ParseEffectElement(const TiXmlElement& element, sfx::SEffectDescriptor& out) {
    if (std::strcmp(element.Value(), kEffectElement) != 0) return false;
    const TiXmlNode* content = element.FirstChild();
    // An element needs text as its first child; one without a blob is no effect element. Every
    // refusal comes before `out` is touched, so on false it keeps its content.
    if (content == nullptr || content->ToText() == nullptr) return false;
    const char* iid = element.Attribute("iid");
    if (iid == nullptr) return false;
    unsigned words[3] = {};
    if (!ParseIid(iid, words)) return false;
    out = sfx::SEffectDescriptor{};
    out.InterfaceId = words[0];
    out.FamilyId = words[1];
    out.Version = words[2];
    out.EffectType = sfx::kEffectCustom;
    EffectCopyFixed(out.Name, sizeof out.Name, element.Attribute("name"));
    EffectCopyFixed(out.Vendor, sizeof out.Vendor, element.Attribute("vendor"));
    return true;
}

void CVstMgr::ReadFile() {
    TiXmlDocument document;
    const std::string path = FilePath();
    // No file yet is a normal start, not damage, and so is kept apart from the parse failure
    // below.
    if (!fs::StoredFileExists(path)) return;
    TiXmlElement* root = fs::LoadXmlFile(document, path) ? document.RootElement() : nullptr;
    if (root == nullptr || std::strcmp(root->Value(), kEffectsRoot) != 0) {
        // The plug-ins keep their start states; the next write makes a new file.
        fs::KeepDamagedFile(path, "does not parse as effect states");
        return;
    }
    std::set<uint64_t> seen;
    bool removed = false;
    for (TiXmlElement* e = root->FirstChildElement(); e != nullptr;) {
        TiXmlElement* next = e->NextSiblingElement();
        sfx::SEffectDescriptor descriptor{};
        if (ParseEffectElement(*e, descriptor)) {
            const uint64_t key = settings::MakeEffectKey(descriptor);
            EffectState* state = FindState(key);
            // Of two elements with the same key the first one counts and the later one is dropped.
            // Elements that don't parse as effects are left in the document.
            if (seen.count(key) != 0 || state == nullptr) {
                root->RemoveChild(e);
                removed = true;
            } else {
                seen.insert(key);
                // A state changed in this run is newer than the file.
                const char* text = e->FirstChild()->Value();
                util::SByteBlock decoded;
                // A text that isn't valid Base64 leaves the blob as it was.
                if (!state->changed && util::Base64DecodeAppend(text, std::strlen(text), decoded)) {
                    state->blob.assign(decoded.data, decoded.data + decoded.length);
                }
            }
        }
        e = next;
    }
    // The file is rewritten just when an element was dropped, so a normal load doesn't touch it.
    if (removed && !SaveWithoutOldDeclaration(document, path))
        settings::LogSettings(2, "effect plug-ins: %s could not be written", path.c_str());
}

void CVstMgr::WriteFile() {
    TiXmlDocument document;
    const std::string path = FilePath();
    TiXmlElement* root = nullptr;
    // The present file is the starting point, so elements of plug-ins without a change are carried
    // over; a file that can't be used is replaced by an empty document.
    if (fs::LoadXmlFile(document, path)) root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), kEffectsRoot) != 0) {
        NewEffectsDocument(document);
        root = document.RootElement();
    }
    bool wrote = false;
    for (auto& [key, state] : states_) {
        if (!state.changed || state.blob.empty()) continue;
        util::SByteBlock encoded;
        if (!util::Base64EncodeAppend(state.blob.data(), state.blob.size(), encoded)) continue;
        const std::string text(reinterpret_cast<const char*>(encoded.data), encoded.length);
        TiXmlElement* match = nullptr;
        for (TiXmlElement* e = root->FirstChildElement(); e != nullptr;
             e = e->NextSiblingElement()) {
            sfx::SEffectDescriptor descriptor{};
            if (ParseEffectElement(*e, descriptor) && settings::MakeEffectKey(descriptor) == key) {
                match = e;
                break;
            }
        }
        if (match != nullptr) {
            // Clear removes the children, here the old blob text, and leaves the element's
            // attributes in place.
            match->Clear();
            match->LinkEndChild(new TiXmlText(text.c_str()));
        } else {
            auto* e = new TiXmlElement(kEffectElement);
            e->SetAttribute("type", kEffectKindName);
            // Three 32-bit numbers of at most 10 digits, two points and the terminating zero need
            // 33 characters. The order interface, family, version must stay the one
            // ParseEffectElement reads.
            char iid[48];
            std::snprintf(iid, sizeof iid, "%u.%u.%u", state.descriptor.InterfaceId,
                          state.descriptor.FamilyId, state.descriptor.Version);
            e->SetAttribute("iid", iid);
            e->SetAttribute(
                "name",
                EffectFixedText(state.descriptor.Name, sizeof state.descriptor.Name).c_str());
            e->SetAttribute(
                "vendor",
                EffectFixedText(state.descriptor.Vendor, sizeof state.descriptor.Vendor).c_str());
            e->LinkEndChild(new TiXmlText(text.c_str()));
            root->LinkEndChild(e);
        }
        state.changed = false;
        wrote = true;
    }
    if (!wrote) return;
    // The flags were cleared while the document was built, so a failed save sets them again on
    // every state with a blob, including those that had no change; the next write then repeats
    // them all.
    if (!SaveWithoutOldDeclaration(document, path)) {
        settings::LogSettings(2, "effect plug-ins: %s could not be written", path.c_str());
        // Still owed to the file.
        for (auto& [key, state] : states_)
            if (!state.blob.empty()) state.changed = true;
    }
}

// `json` is both input and output: the old list is read from it for the entries to keep, then the
// new list replaces it. An old entry whose plug-in is installed is not copied; it comes back from
// the second loop if it is enabled now.
bool CVstMgr::WriteEffectStates(std::string& json) {
    Json::Value array(Json::arrayValue);
    // The entries of plug-ins not installed now stay: a library missing for
    // a run must not cost the profile its choice of plug-ins.
    Json::Value before;
    if (util::ParseJsonText(json, before) && before.isArray()) {
        for (const Json::Value& entry : before) {
            if (!entry.isObject() || !entry["guid"].isIntegral()) continue;
            const Json::Value& guid = entry["guid"];
            // A guid may stand in the text as a negative number; the cast gives back the same 64
            // bits, so -1 becomes 0xFFFFFFFFFFFFFFFF.
            const uint64_t key =
                guid.isUInt64() ? guid.asUInt64() : static_cast<uint64_t>(guid.asInt64());
            const EffectState* state = FindState(key);
            if (state == nullptr || !state->installed) array.append(entry);
        }
    }
    for (const auto& [key, state] : states_) {
        if (!state.enabled) continue;
        Json::Value entry(Json::objectValue);
        entry["type"] = kEffectKindName;
        entry["guid"] = Json::UInt64(key);
        entry["enabled"] = state.enabled;
        entry["visible"] = false;
        array.append(entry);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    json = Json::writeString(writer, array);
    return true;
}

// Plug-ins that the list doesn't name keep their present state, so a caller that wants exactly
// this list must turn the others off itself. Text that isn't a JSON array changes nothing.
void CVstMgr::ReadEffectStates(const std::string& json) {
    Json::Value array;
    if (!util::ParseJsonText(json, array) || !array.isArray()) return;
    for (const Json::Value& entry : array) {
        if (!entry.isObject()) continue;
        const Json::Value& type = entry["type"];
        const Json::Value& guid = entry["guid"];
        const Json::Value& enabled = entry["enabled"];
        const Json::Value& visible = entry["visible"];
        // A missing member reads as null and fails its type check, so an entry must have all four
        // to count.
        if (!type.isString() || type.asString() != kEffectKindName || !guid.isIntegral() ||
            !enabled.isBool() || !visible.isBool())
            continue;
        const uint64_t key =
            guid.isUInt64() ? guid.asUInt64() : static_cast<uint64_t>(guid.asInt64());
        EffectState* state = FindState(key);
        if (state == nullptr) continue;
        // Entries written by WriteEffectStates have "visible" false and so take the other branch,
        // where an effect that is already on stays untouched.
        if (enabled.asBool() && visible.asBool()) {
            if (state->effect == nullptr) SetEffectEnabled(state->descriptor, true);
        } else {
            SetEffectEnabled(state->descriptor, enabled.asBool());
        }
    }
}

}  // namespace ovix::mp

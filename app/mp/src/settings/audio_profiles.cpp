/*
 * Keeps the audio profiles in memory and moves them between two stores: system profiles go to rows
 * of the `profiles` table, user profiles to one XML file, both carrying the same JSON data text.
 * WriteData makes that text; ReadData overlays it on a record through a type-checking reader, so
 * absent keys keep their values. Load reads the table before the file because file ids are checked
 * against the list. CAudioProfiles owns the records and hands out plain pointers, so the settings
 * host is told to let go of a record before it is destroyed. SetStores must come before loading or
 * saving.
 */
#include "settings/audio_profiles.h"

#include <json/json.h>
#include <tinyxml.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "fs/damaged_files.h"
#include "fs/file_utils.h"
#include "ovixsql/sql.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "settings/settings_log.h"
#include "settings/settings_store.h"
#include "util/documents/json_text.h"
#include "util/places/paths.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

constexpr char kProfileLabelKey[] = "LBL__PROFILE";
// The settings area of the output-kind bindings (SETTING__PROFILE_MGR).
constexpr uint32_t kProfileBindingsArea = 27;

// Reading a data text stops at the first value of the wrong JSON type; the
// fields read before keep their new values.
struct SWrongType {};

// A key present with a JSON null still gives a pointer, so callers meet a value of the wrong type
// there, not an absent one. The pointer leads into `object` and lasts no longer than it.
const Json::Value* ProfileMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) return nullptr;
    return object.find(key, key + std::char_traits<char>::length(key));
}

// Typed access to one JSON object for ReadFields and its helpers. An absent key leaves the output
// as it was; a value of another type throws SWrongType, which ReadData catches. The reader holds a
// reference, so the parsed tree must outlive it.
class CProfileReader {
public:
    explicit CProfileReader(const Json::Value& object) : object_(object) {}

    const Json::Value* Get(const char* key) const { return ProfileMember(object_, key); }
    const Json::Value* Object(const char* key) const {
        const Json::Value* v = Get(key);
        if (v != nullptr && !v->isObject()) throw SWrongType{};
        return v;
    }
    void Bool(const char* key, uint8_t& out) const {
        if (const Json::Value* v = Get(key)) {
            if (!v->isBool()) throw SWrongType{};
            out = v->asBool() ? 1 : 0;
        }
    }
    // jsoncpp counts a real without a fraction as integral, so 2.0 is read as 2 while 2.5 throws.
    template <class T>
    void Integer(const char* key, T& out) const {
        if (const Json::Value* v = Get(key)) {
            if (!v->isIntegral()) throw SWrongType{};
            out = static_cast<T>(v->asInt64());
        }
    }
    // Both spellings of an all-ones value end alike. For a 32-bit T, -1 goes through asInt64 to 64
    // one bits and the cast keeps 0xFFFFFFFF; 4294967295 takes the other branch to the same
    // result.
    template <class T>
    void Unsigned(const char* key, T& out) const {
        if (const Json::Value* v = Get(key)) {
            if (!v->isIntegral()) throw SWrongType{};
            // An id of all ones may come back as -1 from an older writer.
            out =
                static_cast<T>(v->isUInt64() ? v->asUInt64() : static_cast<uint64_t>(v->asInt64()));
        }
    }
    void Real(const char* key, float& out) const {
        if (const Json::Value* v = Get(key)) {
            if (!v->isNumeric() || v->isBool()) throw SWrongType{};
            out = v->asFloat();
        }
    }

private:
    const Json::Value& object_;
};

// {"active", "preset"}: both keys are required; a stage lacking one keeps
// its values.
void ReadStage(const CProfileReader& dsp, const char* key, SDspState::SStage& stage) {
    const Json::Value* v = dsp.Object(key);
    if (v == nullptr || ProfileMember(*v, "active") == nullptr ||
        ProfileMember(*v, "preset") == nullptr)
        return;
    const CProfileReader r(*v);
    // Filled as a copy and stored at the end: if `active` is good but `preset` has the wrong type,
    // the throw leaves the stage unchanged, not half read.
    SDspState::SStage read = stage;
    r.Bool("active", read.active);
    r.Unsigned("preset", read.preset);
    stage = read;
}

// {"active", "args"}: both keys are required; a stage lacking one keeps its
// values. The stage's own fields stand under "args".
template <class ReadArgs>
void ReadArgsStage(const CProfileReader& dsp, const char* key, uint8_t& active, ReadArgs readArgs) {
    const Json::Value* v = dsp.Object(key);
    if (v == nullptr || ProfileMember(*v, "active") == nullptr ||
        ProfileMember(*v, "args") == nullptr)
        return;
    const CProfileReader r(*v);
    // Unlike ReadStage, this writes straight into the record, so a wrong type under `args` leaves
    // the new `active` in place.
    r.Bool("active", active);
    // Object cannot return null here, as the key was found above. Inside `args` each field is
    // optional.
    readArgs(CProfileReader(*r.Object("args")));
}

void ReadSwitch(const CProfileReader& dsp, const char* key, uint8_t& active) {
    if (const Json::Value* v = dsp.Object(key)) CProfileReader(*v).Bool("active", active);
}

// Overlays a data text on `record` and mirrors WriteData, so a key renamed in one must be renamed
// in the other. The order decides what a partly wrong text changes: with a string for `preamp`,
// the bound devices have been taken in but no stage or `hw` value has.
void ReadFields(const Json::Value& root, SDspState& record) {
    const CProfileReader top(root);
    if (const Json::Value* devices = top.Get("bound_devices")) {
        if (!devices->isArray()) throw SWrongType{};
        for (const Json::Value& d : *devices) {
            if (!d.isIntegral()) throw SWrongType{};
            // Ids join those the record already has; the set is not emptied first. An id above the
            // signed range returns to its bit pattern: 18446744073709551615 becomes -1.
            record.boundDevices.insert(d.isInt64() ? d.asInt64()
                                                   : static_cast<int64_t>(d.asUInt64()));
        }
    }
    const Json::Value* settings = top.Object("settings");
    if (settings == nullptr) return;
    const CProfileReader s(*settings);
    if (const Json::Value* dspValue = s.Object("dsp")) {
        const CProfileReader dsp(*dspValue);
        dsp.Real("preamp", record.preamp);
        dsp.Unsigned("stereo_dsp", record.stereoDsp);
        ReadStage(dsp, "eq", record.eq);
        ReadStage(dsp, "fc", record.fc);
        ReadStage(dsp, "compressor", record.compressor);
        ReadStage(dsp, "agc", record.agc);
        ReadStage(dsp, "crossfeed", record.crossfeed);
        ReadStage(dsp, "surround", record.surround);
        ReadStage(dsp, "crossover", record.crossover);
        if (const Json::Value* v = dsp.Object("dither"); v != nullptr &&
                                                         ProfileMember(*v, "active") != nullptr &&
                                                         ProfileMember(*v, "type") != nullptr) {
            const CProfileReader r(*v);
            r.Bool("active", record.dither.active);
            r.Integer("type", record.dither.type);
        }
        ReadSwitch(dsp, "agp", record.agpActive);
        ReadSwitch(dsp, "tempo", record.tempoActive);
        ReadSwitch(dsp, "pseudostereo", record.pseudostereoActive);
        if (const Json::Value* v = dsp.Object("vst")) {
            const CProfileReader r(*v);
            r.Bool("active", record.vst.active);
            // Any JSON value is accepted and kept as compact text; its shape is checked when
            // WriteData parses it again.
            if (const Json::Value* state = r.Get("state")) {
                Json::StreamWriterBuilder writer;
                writer["indentation"] = "";
                record.vst.state = Json::writeString(writer, *state);
            }
        }
        ReadArgsStage(dsp, "rec_filter", record.recFilter.active,
                      [&filter = record.recFilter](const CProfileReader& args) {
                          args.Integer("id", filter.id);
                          args.Real("freq", filter.freq);
                          args.Integer("ptype", filter.ptype);
                          args.Real("param", filter.param);
                          args.Real("gain", filter.gain);
                      });
        ReadArgsStage(dsp, "silence", record.silence.active,
                      [&silence = record.silence](const CProfileReader& args) {
                          args.Real("silence_threshold", silence.silenceThreshold);
                          args.Unsigned("time_silence", silence.timeSilence);
                          args.Unsigned("time_sound", silence.timeSound);
                      });
    }
    if (const Json::Value* hwValue = s.Object("hw")) {
        const CProfileReader hw(*hwValue);
        hw.Bool("follow_src_freq", record.hw.followSrcFreq);
        hw.Bool("upmix", record.hw.upmix);
        hw.Bool("hw_volume", record.hw.hwVolume);
        hw.Bool("processing_64bit", record.hw.processing64bit);
        hw.Bool("device_efx", record.hw.deviceEfx);
        hw.Integer("oversample", record.hw.oversample);
        hw.Unsigned("oversample_freq_max", record.hw.oversampleFreqMax);
        if (const Json::Value* v = hw.Object("dsd")) {
            const CProfileReader dsd(*v);
            dsd.Bool("active", record.dsd.active);
            dsd.Bool("native", record.dsd.native);
            dsd.Bool("vol_ctrl", record.dsd.volCtrl);
            if (const Json::Value* p = dsd.Object("pcm_to_dsd")) {
                const CProfileReader pcm(*p);
                pcm.Bool("active", record.pcmToDsd.active);
                pcm.Integer("type", record.pcmToDsd.type);
                pcm.Bool("thread", record.pcmToDsd.thread);
            }
        }
    }
}

Json::Value StageValue(const SDspState::SStage& stage) {
    Json::Value v(Json::objectValue);
    v["active"] = stage.active != 0;
    v["preset"] = static_cast<Json::UInt>(static_cast<uint32_t>(stage.preset));
    return v;
}

Json::Value SwitchValue(uint8_t active) {
    Json::Value v(Json::objectValue);
    v["active"] = active != 0;
    return v;
}

}  // namespace

CAudioProfiles::CAudioProfiles() = default;
CAudioProfiles::~CAudioProfiles() = default;

void CAudioProfiles::SetStores(ConnectionSource connection, std::string folder) {
    connection_ = std::move(connection);
    folder_ = std::move(folder);
    foldersSet_ = true;
}

// The lambda holds the bare pointer, so the connection must outlive its use here or be replaced by
// another SetStores call.
void CAudioProfiles::SetStores(sql::IDevice* connection, std::string folder) {
    SetStores([connection] { return connection; }, std::move(folder));
}

std::string CAudioProfiles::FilePath() const {
    std::string path;
    util::JoinPath(path, folder_, kFileName, '/');
    return path;
}

// Clears what refers to a profile by id, with 0 standing for none. The record itself is not
// touched; removing it is the caller's part, as in Delete.
void CAudioProfiles::ForgetId(int64_t id) {
    if (currentId == id) currentId = 0;
    if (defaultId == id) defaultId = 0;
    bool unbound = false;
    for (int64_t& binding : outputBindings) {
        if (binding != id) continue;
        binding = 0;
        unbound = true;
    }
    // The stored output-kind bindings must not keep naming the profile.
    if (unbound) settings::Host().SetDirtyFlag(kProfileBindingsArea);
}

// Leaves exactly two records with default settings. Every earlier record pointer is dead
// afterwards, even for the two recorder profiles, which are made anew, so look them up again by
// id. highestUserId is not lowered, and Create goes on counting past the removed ids.
void CAudioProfiles::ResetToBuiltIns() {
    // The player holds the applied record; it lets go before the record goes.
    settings::ISettingsHost& host = settings::Host();
    for (const auto& record : records_) {
        host.ForgetDspProfile(record.get());
        // The two recorder profiles come back under the same ids, so the
        // names that point at them stay good.
        if (record->id != kPlaybackProfileId && record->id != kRecordProfileId)
            ForgetId(record->id);
    }
    records_.clear();
    Add(kPlaybackProfileName, kPlaybackProfileId, true);
    Add(kRecordProfileName, kRecordProfileId, true);
}

// Puts the defaults into the same object, so pointers to the record stay valid, unlike in
// ResetToBuiltIns. The name and device set may be moved out because `record` is overwritten right
// after.
void CAudioProfiles::ResetRecord(SDspState& record) {
    SDspState fresh;
    fresh.id = record.id;
    fresh.stored = record.stored;
    fresh.name = std::move(record.name);
    fresh.boundDevices = std::move(record.boundDevices);
    record = std::move(fresh);
}

// The list owns the record through a unique_ptr, so the returned pointer stays good while the list
// grows. Duplicate ids and highestUserId are the caller's concern: ReadTable and ReadFile call
// Find first, and Create and ReadFile keep the counter.
SDspState* CAudioProfiles::Add(const std::string& name, int64_t id, bool system) {
    auto record = std::make_unique<SDspState>();
    record->id = system ? static_cast<int64_t>(static_cast<uint64_t>(id) | kSystemBit) : id;
    if (name.empty()) {
        // Uses the id as passed, before the system bit is added: id 7 without a name gives the
        // localized label followed by `_7`.
        record->name = util::Texts().GetLocalizedText(kProfileLabelKey) + "_" + std::to_string(id);
    } else {
        record->name = name;
    }
    records_.push_back(std::move(record));
    return records_.back().get();
}

std::string CAudioProfiles::MakeName(int64_t n) {
    return util::Texts().GetLocalizedText(kProfileLabelKey) + " #" + std::to_string(n);
}

// Counts up before use, so id and name share a number: with highestUserId at 4, the new profile
// gets id 5 and a name ending in `#5`. Saving it is left to the caller.
SDspState* CAudioProfiles::Create() {
    ++highestUserId;
    return Add(MakeName(highestUserId), highestUserId, false);
}

// Takes ownership of a finished record and ignores null. Raising the counter keeps a later Create
// from handing out the same id.
void CAudioProfiles::push_back(std::unique_ptr<SDspState> record) {
    if (record == nullptr) return;
    if (record->id > highestUserId) highestUserId = record->id;
    records_.push_back(std::move(record));
}

SDspState* CAudioProfiles::Find(int64_t id) const {
    for (const auto& record : records_)
        if (record->id == id) return record.get();
    return nullptr;
}

util::WString CAudioProfiles::GetName(int64_t id) const {
    const SDspState* record = Find(id);
    if (record == nullptr) return {};
    return util::WideFromUtf8(record->name.c_str());
}

// When several profiles hold the device, the earliest in the list wins; 0 means none does.
int64_t CAudioProfiles::FindForDevice(int64_t deviceId) const {
    for (const auto& record : records_)
        if (record->boundDevices.count(deviceId) != 0) return record->id;
    return 0;
}

// Bit n stands for output kind n: a profile bound to kinds 0 and 2 gives 1 | 4 = 5. Cleared
// bindings hold 0, so id 0 matches the kinds without a profile. The shift needs kOutputKinds to be
// at most 32.
bool CAudioProfiles::GetOutputKinds(int64_t id, uint32_t& mask) const {
    mask = 0;
    for (uint32_t kind = 0; kind < kOutputKinds; ++kind)
        if (outputBindings[kind] == id) mask |= 1u << kind;
    return mask != 0;
}

// An unknown id changes nothing. The ids are set before the host is called, so the new selection
// is already in place when the profile is applied.
bool CAudioProfiles::Select(int64_t id, bool makeDefault) {
    SDspState* record = Find(id);
    if (record == nullptr) return false;
    currentId = id;
    if (makeDefault) defaultId = id;
    settings::Host().ApplyDspProfile(record, false);
    return true;
}

// Any profile can be reset, but the default moves and the host is called just when it is the
// current one. Save is not called here.
void CAudioProfiles::Reset(int64_t id) {
    SDspState* record = Find(id);
    if (record == nullptr) return;
    ResetRecord(*record);
    if (id == currentId) {
        defaultId = id;
        settings::Host().ApplyDspProfile(record, true);
    }
}

// System profiles are refused. The host lets go first, then the references by id are cleared, and
// the record goes last. Erasing invalidates the iterator, hence the immediate return. The XML file
// keeps the entry until the next WriteFile.
bool CAudioProfiles::Delete(int64_t id) {
    if (IsSystemId(id)) return false;
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if ((*it)->id != id) continue;
        settings::Host().ForgetDspProfile(it->get());
        ForgetId(id);
        records_.erase(it);
        return true;
    }
    return false;
}

// The new set replaces the old one whole. Other profiles naming the same devices are not changed,
// and FindForDevice then prefers the earlier one in the list.
void CAudioProfiles::SetDevices(SDspState& record, const std::set<int64_t>& devices) {
    record.boundDevices = devices;
    Save(record.id, nullptr);
    settings::Host().ReapplyRecorderProfile();
}

// Each round frees the first holder, saves it and searches again, so the loop ends once no profile
// names the device. A system and a user profile holding it take two rounds: one row saved, one
// file written. The output profile is reapplied even when there was no holder.
void CAudioProfiles::UnbindDevice(int64_t deviceId) {
    for (;;) {
        SDspState* holder = nullptr;
        for (const auto& record : records_) {
            if (record->boundDevices.count(deviceId) != 0) {
                holder = record.get();
                break;
            }
        }
        if (holder == nullptr) break;
        holder->boundDevices.erase(deviceId);
        Save(holder->id, nullptr);
    }
    settings::Host().ReapplyOutputProfile();
}

// Id and name are not part of the text; they are stored beside it as columns or attributes.
std::string CAudioProfiles::WriteData(const SDspState& record) {
    Json::Value root(Json::objectValue);
    root["version"] = 1;
    if (!record.boundDevices.empty()) {
        Json::Value& devices = root["bound_devices"];
        devices = Json::Value(Json::arrayValue);
        for (const int64_t id : record.boundDevices) devices.append(Json::Int64(id));
    }
    // jsoncpp keeps object members in a map, so this reference stays valid while `hw` is added to
    // the same parent later.
    Json::Value& dsp = root["settings"]["dsp"];
    dsp["preamp"] = record.preamp;
    // Written signed, so all ones appears as -1, which the reader's Unsigned turns back into all
    // ones.
    dsp["stereo_dsp"] = static_cast<Json::Int>(record.stereoDsp);
    dsp["eq"] = StageValue(record.eq);
    dsp["fc"] = StageValue(record.fc);
    dsp["compressor"] = StageValue(record.compressor);
    dsp["agc"] = StageValue(record.agc);
    dsp["crossfeed"] = StageValue(record.crossfeed);
    dsp["surround"] = StageValue(record.surround);
    dsp["crossover"] = StageValue(record.crossover);
    dsp["dither"]["active"] = record.dither.active != 0;
    dsp["dither"]["type"] = record.dither.type;
    dsp["agp"] = SwitchValue(record.agpActive);
    dsp["tempo"] = SwitchValue(record.tempoActive);
    dsp["pseudostereo"] = SwitchValue(record.pseudostereoActive);
    Json::Value& vst = dsp["vst"];
    vst["active"] = record.vst.active != 0;
    Json::Value state;
    // The state is embedded as JSON, not as a quoted string, so it has to be parsed first. Text
    // that does not parse or is not an array is written as `[]`.
    if (!util::ParseJsonText(record.vst.state, state) || !state.isArray())
        state = Json::Value(Json::arrayValue);
    vst["state"] = state;
    Json::Value& filter = dsp["rec_filter"];
    filter["active"] = record.recFilter.active != 0;
    filter["args"]["id"] = record.recFilter.id;
    filter["args"]["freq"] = record.recFilter.freq;
    filter["args"]["ptype"] = record.recFilter.ptype;
    filter["args"]["param"] = record.recFilter.param;
    filter["args"]["gain"] = record.recFilter.gain;
    Json::Value& silence = dsp["silence"];
    silence["active"] = record.silence.active != 0;
    silence["args"]["silence_threshold"] = record.silence.silenceThreshold;
    silence["args"]["time_silence"] = static_cast<Json::Int>(record.silence.timeSilence);
    silence["args"]["time_sound"] = static_cast<Json::Int>(record.silence.timeSound);
    Json::Value& hw = root["settings"]["hw"];
    hw["follow_src_freq"] = record.hw.followSrcFreq != 0;
    hw["upmix"] = record.hw.upmix != 0;
    hw["hw_volume"] = record.hw.hwVolume != 0;
    hw["processing_64bit"] = record.hw.processing64bit != 0;
    hw["device_efx"] = record.hw.deviceEfx != 0;
    hw["oversample"] = static_cast<Json::Int>(record.hw.oversample);
    hw["oversample_freq_max"] = static_cast<Json::UInt>(record.hw.oversampleFreqMax);
    Json::Value& dsd = hw["dsd"];
    dsd["active"] = record.dsd.active != 0;
    dsd["native"] = record.dsd.native != 0;
    dsd["vol_ctrl"] = record.dsd.volCtrl != 0;
    dsd["pcm_to_dsd"]["active"] = record.pcmToDsd.active != 0;
    dsd["pcm_to_dsd"]["type"] = static_cast<Json::Int>(record.pcmToDsd.type);
    dsd["pcm_to_dsd"]["thread"] = record.pcmToDsd.thread != 0;

    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Nine significant digits bring every float back exactly.
    writer["precision"] = 9;
    return Json::writeString(writer, root);
}

// False does not always mean that `record` is unchanged: that holds for text that is no JSON
// object, but not after a value of the wrong type.
bool CAudioProfiles::ReadData(const std::string& text, SDspState& record) {
    Json::Value root;
    if (!util::ParseJsonText(text, root) || !root.isObject()) return false;
    try {
        ReadFields(root, record);
    } catch (const SWrongType&) {
        return false;
    }
    return true;
}

// Needs a transaction or a connection; without either it fails before building the text. Name and
// data are bound as parameters, so quotes in them need no escaping.
bool CAudioProfiles::SaveRow(const SDspState& record, sql::INamedTransaction* transaction) {
    sql::IDevice* connection = Connection();
    if (transaction == nullptr && connection == nullptr) return false;
    const std::string data = WriteData(record);
    sql::Query query;
    query.Set("REPLACE INTO profiles (guid, name, data) VALUES (?, ?, ?)")
        .Bind(static_cast<std::int64_t>(record.id))
        .Bind(record.name.c_str(), record.name.size())
        .Bind(data.c_str(), data.size());
    return settings::ExecuteStatement(connection, transaction, query, false);
}

// Rewrites the whole file from the list, so saving one user profile writes all of them and deleted
// ones vanish. Records with negative ids are passed over.
bool CAudioProfiles::WriteFile() {
    TiXmlDocument document;
    // LinkEndChild hands a node to its parent and the document frees the tree, hence `new` without
    // `delete`.
    auto* root = new TiXmlElement("profiles");
    root->SetAttribute("version", "1");
    document.LinkEndChild(root);
    for (const auto& record : records_) {
        if (record->id < 0) continue;
        auto* element = new TiXmlElement("profile");
        // TinyXML's integer attribute takes an int, too narrow for these ids, so the number is
        // passed as text. The longest 64-bit value has 20 characters with its sign and fits.
        char id[32];
        std::snprintf(id, sizeof id, "%" PRId64, record->id);
        element->SetAttribute("id", id);
        element->SetAttribute("name", record->name.c_str());
        element->LinkEndChild(new TiXmlText(WriteData(*record).c_str()));
        root->LinkEndChild(element);
    }
    const std::string path = FilePath();
    if (!fs::SaveXmlFile(document, path)) {
        settings::LogSettings(2, "profiles: %s could not be written", path.c_str());
        return false;
    }
    return true;
}

// The id picks the store. `transaction` matters for system profiles alone; the file is written
// outside it, and a rollback would not undo that.
bool CAudioProfiles::Save(int64_t id, sql::INamedTransaction* transaction) {
    const SDspState* record = Find(id);
    if (record == nullptr) return false;
    if (IsSystemId(id)) return SaveRow(*record, transaction);
    return WriteFile();
}

// The system rows share one transaction. The file follows the commit and is written just when that
// transaction could be opened.
void CAudioProfiles::SaveAll() {
    sql::IDevice* connection = Connection();
    if (connection == nullptr) return;
    auto transaction = sql::BeginNamedTransaction(connection, "profiles");
    if (!transaction) return;
    for (const auto& record : records_)
        if (IsSystemId(record->id)) SaveRow(*record, transaction.get());
    settings::Host().CommitTransaction(transaction.get());
    WriteFile();
}

void CAudioProfiles::ReadTable() {
    sql::IDevice* connection = Connection();
    if (connection == nullptr) return;
    const auto rows = sql::Select(connection, "SELECT guid, name, data FROM profiles");
    if (!rows) return;
    for (uint64_t i = 0, n = rows->GetRowCount(); i < n; ++i) {
        const sql::Row& row = rows->GetRow(static_cast<int64_t>(i));
        const int64_t id = row[0].AsInt64();
        // Only system profiles belong in the table; a user id there would
        // stand beside the file's record of the same id.
        if (!IsSystemId(id)) {
            settings::LogSettings(2, "profiles: row %" PRId64 " is not a system profile", id);
            continue;
        }
        // A profile already in the list keeps its name; the row's name serves a record made here.
        // The data text is laid over either.
        SDspState* record = Find(id);
        if (record == nullptr) {
            const sql::Field& name = row[1];
            record =
                Add(std::string(name.GetText() != nullptr ? name.GetText() : "", name.GetLength()),
                    id, true);
        }
        const sql::Field& data = row[2];
        // The result is not checked: a text that fails leaves the record with the values read so
        // far, and it still counts as stored.
        if (data.GetText() != nullptr)
            ReadData(std::string(data.GetText(), data.GetLength()), *record);
        record->stored = true;
    }
}

void CAudioProfiles::ReadFile() {
    TiXmlDocument document;
    const std::string path = FilePath();
    if (!fs::StoredFileExists(path)) return;
    const TiXmlElement* root = fs::LoadXmlFile(document, path) ? document.RootElement() : nullptr;
    if (root == nullptr || std::string_view(root->Value()) != "profiles") {
        // Without the file the list holds the table's profiles alone.
        fs::KeepDamagedFile(path, "does not parse as profiles");
        return;
    }
    for (const TiXmlElement* e = root->FirstChildElement("profile"); e != nullptr;
         e = e->NextSiblingElement("profile")) {
        const char* idText = e->Attribute("id");
        const char* name = e->Attribute("name");
        const TiXmlNode* content = e->FirstChild();
        if (idText == nullptr || name == nullptr || content == nullptr ||
            content->ToText() == nullptr)
            continue;
        char* end = nullptr;
        // strtoll does not clear errno, so it is zeroed first to tell an overflow from an older
        // error. The test of `end` refuses text such as `12x`, where parsing stops at `x`. Of two
        // entries with the same id, the first is kept.
        errno = 0;
        const long long id = std::strtoll(idText, &end, 10);
        // The file holds user profiles only; an id outside their range or
        // one the list already holds would shadow or be shadowed by another
        // record, so it is passed over.
        if (end == idText || *end != '\0' || errno != 0 || id < kFirstUserId ||
            Find(id) != nullptr) {
            settings::LogSettings(2, "profiles: %s: profile id \"%s\" skipped", path.c_str(),
                                  idText);
            continue;
        }
        SDspState* record = Add(name, id, false);
        ReadData(content->Value(), *record);
        record->stored = true;
        // Entries may come in any order: after ids 3, 9 and 5 the counter is at least 9, so Create
        // cannot repeat one of them.
        if (id > highestUserId) highestUserId = id;
    }
}

// Adds to the list without clearing it. On a second call the rows are laid over their records
// again, but file entries whose ids are already listed are skipped.
void CAudioProfiles::Load() {
    ReadTable();
    ReadFile();
}

}  // namespace ovix::mp

namespace ovix::mp::settings {

namespace {

// The connection argument is not used: Save works through the transaction or the object's own
// connection. For a user profile the XML file is written instead.
bool WriteCurrentProfile(sql::IDevice*, sql::INamedTransaction* transaction) {
    CAudioProfiles* profiles = GetAudioProfiles();
    // No current profile: nothing is due, and the bit need not be carried.
    if (profiles == nullptr || profiles->Find(profiles->currentId) == nullptr) return true;
    return profiles->Save(profiles->currentId, transaction);
}

}  // namespace

// Starts from the area as registered and replaces its writer alone, so its other members stay as
// they were.
void InstallProfileSettingArea() {
    SSettingArea area = GetSettingArea(kAreaProfiles);
    area.writer = &WriteCurrentProfile;
    InstallSettingArea(kAreaProfiles, area);
}

}  // namespace ovix::mp::settings

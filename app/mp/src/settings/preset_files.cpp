/*
 * Turns preset lists into XML files and back. Reading runs from ReadPresetElements through
 * ReadPreset to ReadPresetBands, and writing from FillPresetDocument through PresetElement to
 * WriteBands, so an attribute changed on one side must change on the other. LoadEqPresetFile
 * builds on both: it puts an unusable file aside and writes the catalogue in its place, or uses
 * the version and root it found to add presets to an older file and save it again. Presets go
 * straight into the caller's list, which may already hold some.
 */
#include "settings/preset_files.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/damaged_files.h"
#include "fs/file_utils.h"
#include "fs/source_paths.h"
#include "fs/sources_host.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "settings/data_text.h"
#include "settings/settings_log.h"

namespace ovix::mp {

namespace {

constexpr char kRoot[] = "eqp";
// LoadEqPresetFile and ReadPresetFile accept this root beside kRoot, LoadFcPresets does not, and
// FillPresetDocument never writes it, so a saved file holds kRoot alone.
constexpr char kLegacyRoot[] = "eqp4";
constexpr char kPreset[] = "preset";
constexpr char kChannel[] = "channel";
constexpr char kBand[] = "band";
constexpr char kKindPrefix[] = "FILTER__";
constexpr uint32_t kMaxChannelSets = 60;
// The catalogue entry whose bands fill legacy bands that give no parameter.
constexpr int32_t kLegacyTemplateEntry = 0;  // "4-Band Parametric (Default)"

bool Has(const TiXmlElement& element, const char* name) {
    return element.Attribute(name) != nullptr;
}

int32_t IntOr(const TiXmlElement& element, const char* name, int32_t fallback) {
    const char* text = element.Attribute(name);
    return text != nullptr ? oxa::strings::to_int32(text) : fallback;
}

uint32_t UIntOr(const TiXmlElement& element, const char* name, uint32_t fallback) {
    const char* text = element.Attribute(name);
    return text != nullptr ? oxa::strings::to_uint32(text) : fallback;
}

float FloatOr(const TiXmlElement& element, const char* name, float fallback) {
    const char* text = element.Attribute(name);
    return text != nullptr ? settings::ReadFloatText(text) : fallback;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The float text without trailing zeros and without a trailing point.
std::string TrimmedFloatText(float value) {
    std::string out = settings::SettingFloatText(value);
    // Without a point the zeros belong to the number: stripping "100" would leave "1".
    if (out.find('.') == std::string::npos) return out;
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    if (out.empty() || out == "-") out = "0";
    return out;
}

uint32_t KindOfText(const char* text) {
    if (EqualNoCase(text, "PK")) return kEqFilterPeaking;
    if (EqualNoCase(text, "LS")) return kEqFilterLowShelf;
    if (EqualNoCase(text, "HS")) return kEqFilterHighShelf;
    // Signed down to 0: the kinds are unsigned, so comparing with one would never end.
    for (int32_t kind = static_cast<int32_t>(kEqFilterCustom); kind >= 0; --kind) {
        const char* name = EqFilterKindName(static_cast<uint32_t>(kind));
        if (name == nullptr) continue;
        // sizeof counts the closing zero, so 8 characters are cut and "FILTER__NULL" is compared
        // as "NULL". A name shorter than the prefix would make substr throw, so every entry of the
        // name table needs it.
        const std::string_view bare = std::string_view(name).substr(sizeof kKindPrefix - 1);
        if (EqualNoCase(text, bare)) return static_cast<uint32_t>(kind);
    }
    return kEqFilterPeaking;
}

// A legacy band's place and kind by its "id".
void LegacyBand(const char* id, uint32_t& position, uint32_t& kind) {
    struct SLegacy {
        const char* id;
        uint32_t position;
        uint32_t kind;
    };
    static constexpr SLegacy kTable[] = {{"LOW", 0, kEqFilterLowShelf},
                                         {"MID1", 1, kEqFilterPeaking},
                                         {"MID2", 2, kEqFilterPeaking},
                                         {"HIGH", 3, kEqFilterHighShelf}};
    for (const SLegacy& entry : kTable) {
        if (EqualNoCase(id, entry.id)) {
            position = entry.position;
            kind = entry.kind;
            return;
        }
    }
    position = 0;
    kind = kEqFilterPeaking;
}

const SEQBand& LegacyTemplateBand(uint32_t position) {
    // Built when the first legacy band without a parameter is read and kept for the life of the
    // process, so the returned reference stays valid. All later calls share it.
    static const SEQPreset* const kTemplate = CreateParametricPreset(kLegacyTemplateEntry, 0);
    static const SEQBand kNone{};
    return kTemplate != nullptr ? kTemplate->GetBand(kEqCommonSet, position) : kNone;
}

// Reads the "band" children of `parent` into the bands of `channel` (the
// common set for kEqCommonSet); answers the number of band elements read.
int32_t ReadPresetBands(const TiXmlElement& parent, SEQPreset& preset, int32_t channel) {
    // Counts band elements and is also the slot of the next one, except that a legacy band is
    // placed by its id. Elements with other names take no slot.
    uint32_t count = 0;
    for (const TiXmlElement* band = parent.FirstChildElement(); band != nullptr;
         band = band->NextSiblingElement()) {
        if (band->ValueStr() != kBand) continue;
        if (count >= kEqBandSlots) break;
        uint32_t position = count;
        SEQBand record = preset.GetBand(channel, position);
        const char* type = band->Attribute("type");
        const char* legacyId = type == nullptr ? band->Attribute("id") : nullptr;
        if (type != nullptr) {
            record.kind = KindOfText(type);
        } else if (legacyId != nullptr) {
            LegacyBand(legacyId, position, record.kind);
            const SEQBand& previous = preset.GetBand(channel, position);
            record.form = previous.form;
            record.value = previous.value;
        } else {
            record.kind = kEqFilterPeaking;
        }
        record.gain = FloatOr(*band, "gain", 0.0f);
        record.frequency = FloatOr(*band, "freq", 0.0f);
        // The first attribute present decides the form, in the order Q, bandwidth, slope: a band
        // with Q="1.4" and BW="2" gets form Q and value 1.4. The long names are only read;
        // WriteBands writes the short ones. A band that is not legacy and has none of them keeps
        // the form and value its slot already had.
        if (Has(*band, "Q")) {
            record.form = kEqFormQ;
            record.value = FloatOr(*band, "Q", 0.0f);
        } else if (Has(*band, "BW") || Has(*band, "width")) {
            record.form = kEqFormBandwidth;
            record.value = FloatOr(*band, Has(*band, "BW") ? "BW" : "width", 0.0f);
        } else if (Has(*band, "S") || Has(*band, "slope")) {
            record.form = kEqFormSlope;
            record.value = FloatOr(*band, Has(*band, "S") ? "S" : "slope", 0.0f);
        } else if (legacyId != nullptr) {
            const SEQBand& model = LegacyTemplateBand(position);
            record.form = model.form;
            record.value = model.value;
        }
        preset.SetBand(channel, position, record);
        ++count;
    }
    return static_cast<int32_t>(count);
}

// Reads the bound-device list "5,7,5": each item a signed 64-bit number
// (an empty one is 0), duplicates collapse.
void ReadBoundDevices(const char* text, std::set<int64_t>& out) {
    std::string_view rest(text);
    for (;;) {
        const size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        out.insert(oxa::strings::to_int64(item.c_str()));
        // Tested after the insert so that the last item is stored too: "5,7" inserts 5, steps past
        // the comma, inserts 7 and stops. A trailing comma leaves one more, empty item.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

// One "preset" element as a new preset, or null when it is skipped.
SEQPreset* ReadPreset(const TiXmlElement& element) {
    if (element.ValueStr() != kPreset || !Has(element, "id") || !Has(element, "name") ||
        element.NoChildren())
        return nullptr;
    auto* preset = new SEQPreset;
    const char* channelsText = element.Attribute("channels");
    if (channelsText != nullptr) {
        const uint32_t n = std::min(oxa::strings::to_uint32(channelsText), kMaxChannelSets);
        // A "channels" attribute of 0 drops the preset. It does not mean the common set, which is
        // chosen only by leaving the attribute out.
        if (n == 0) {
            delete preset;
            return nullptr;
        }
        preset->SetChannelCount(n);
        int32_t bandCount = 0;
        for (const TiXmlElement* channel = element.FirstChildElement(kChannel); channel != nullptr;
             channel = channel->NextSiblingElement(kChannel)) {
            if (!Has(*channel, "id")) continue;
            const uint32_t set = UIntOr(*channel, "id", n);
            if (set >= n) continue;
            // Clears the set first, so a repeated id replaces the earlier bands and leaves none
            // behind in slots the new element does not fill.
            preset->channelSets[set].fill(SEQBand{});
            if (Has(*channel, "copy")) {
                const uint32_t from = UIntOr(*channel, "copy", n);
                // Copies the set as it stands now, so the source has to come earlier in the file,
                // which is the order PresetElement writes. A source outside 0 to n - 1 leaves the
                // set empty. The band count needs no update, because a source read before has
                // already been counted.
                if (from < n) preset->channelSets[set] = preset->channelSets[from];
                continue;
            }
            // All sets share one band count, so the longest decides: sets of 5 and 3 bands give 5,
            // and slots 3 and 4 of the shorter set stay empty bands.
            bandCount =
                std::max(bandCount, ReadPresetBands(*channel, *preset, static_cast<int32_t>(set)));
        }
        preset->SetBandCount(bandCount);
    } else {
        const int32_t count = ReadPresetBands(element, *preset, kEqCommonSet);
        if (count == 0) {
            delete preset;
            return nullptr;
        }
        preset->SetBandCount(count);
    }
    preset->id = UIntOr(element, "id", SEQPreset::kNoId);
    preset->bind = IntOr(element, "bind", 0);
    preset->lock = IntOr(element, "lock", 0);
    preset->preamp = FloatOr(element, "preamp", 0.0f);
    // Cannot be null here: elements without a name were refused at the top.
    preset->name = element.Attribute("name");
    const char* description = element.Attribute("desc");
    if (description != nullptr) preset->description = description;
    const char* devices = element.Attribute("bound_devices");
    if (devices != nullptr) ReadBoundDevices(devices, preset->boundDevices);
    preset->UpdateChannelPointers();
    return preset;
}

void WriteBands(TiXmlElement& parent, const SEQBand* bands, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const SEQBand& band = bands[i];
        auto* element = new TiXmlElement(kBand);
        const char* name = EqFilterKindName(band.kind);
        element->SetAttribute("type", name != nullptr ? name + sizeof kKindPrefix - 1 : "NULL");
        element->SetAttribute("gain", TrimmedFloatText(band.gain).c_str());
        element->SetAttribute("freq", TrimmedFloatText(band.frequency).c_str());
        // Each band gets one parameter attribute. kEqFormNone has none of its own and is written
        // as Q, so it reads back as kEqFormQ.
        const char* form =
            band.form == kEqFormBandwidth ? "BW" : (band.form == kEqFormSlope ? "S" : "Q");
        element->SetAttribute(form, TrimmedFloatText(band.value).c_str());
        parent.LinkEndChild(element);
    }
}

// Compares without a tolerance, since a match makes the reader duplicate the other set and any
// difference would be lost. Only the bands in use are looked at, the ones WriteBands would write.
bool SameBands(const EqBandSet& a, const EqBandSet& b, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const SEQBand& x = a[static_cast<size_t>(i)];
        const SEQBand& y = b[static_cast<size_t>(i)];
        if (x.kind != y.kind || x.frequency != y.frequency || x.form != y.form ||
            x.value != y.value || x.gain != y.gain)
            return false;
    }
    return true;
}

TiXmlElement* PresetElement(const SEQPreset& preset) {
    auto* element = new TiXmlElement(kPreset);
    element->SetAttribute("id", std::to_string(preset.id).c_str());
    element->SetAttribute("name", preset.name.c_str());
    if (!preset.description.empty()) element->SetAttribute("desc", preset.description.c_str());
    element->SetAttribute("bind", std::to_string(preset.bind).c_str());
    element->SetAttribute("lock", std::to_string(static_cast<uint32_t>(preset.lock)).c_str());
    element->SetAttribute("preamp", settings::SettingFloatText(preset.preamp).c_str());
    // Left out when empty, because ReadBoundDevices makes one item even of an empty text and the
    // preset would come back with a device it never had.
    if (!preset.boundDevices.empty()) {
        std::string devices;
        for (const int64_t id : preset.boundDevices) {
            if (!devices.empty()) devices += ',';
            devices += std::to_string(id);
        }
        element->SetAttribute("bound_devices", devices.c_str());
    }
    // Keeps the loops below inside the 60 slots of a set, whatever count the preset answers; a
    // negative one writes no bands.
    const int32_t count = std::clamp<int32_t>(preset.BandCount(), 0, kEqBandSlots);
    if (preset.channelSets.empty()) {
        std::vector<SEQBand> bands(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            bands[static_cast<size_t>(i)] = preset.GetBand(kEqCommonSet, static_cast<uint32_t>(i));
        WriteBands(*element, bands.data(), count);
        return element;
    }
    const size_t sets = preset.channelSets.size();
    element->SetAttribute("channels", std::to_string(sets).c_str());
    for (size_t s = 0; s < sets; ++s) {
        auto* channel = new TiXmlElement(kChannel);
        channel->SetAttribute("id", std::to_string(s).c_str());
        size_t copy = s;
        // Finds the earliest set with the same bands. Sets A, B, A, B are written as 0 and 1 in
        // full, 2 as a copy of 0 and 3 as a copy of 1. A copy thus points back to a set written in
        // full, which the reader, working front to back, has already filled.
        for (size_t earlier = 0; s != 0 && earlier < s && copy == s; ++earlier)
            if (SameBands(preset.channelSets[earlier], preset.channelSets[s], count))
                copy = earlier;
        if (copy != s)
            channel->SetAttribute("copy", std::to_string(copy).c_str());
        else
            WriteBands(*channel, preset.channelSets[s].data(), count);
        element->LinkEndChild(channel);
    }
    return element;
}

std::string ProductDataPath(const char* name) {
    return PresetFilePath(fs::SourcesHost().GetProductDataFolder(), name);
}

// Keeps a file the load cannot use beside as "<path>.bad" (the one rule for
// every stored file), so the catalogue written in its place loses nothing.
// False when it could not be moved; the caller must then leave the path alone.
bool SetAsideBadFile(const std::string& path, const char* why) {
    return fs::KeepDamagedFile(path, why);
}

// Widens any lock to both bits, kLockBands and kLockPreamp: 1 or 2 becomes 3, while 0 stays
// unlocked.
void LockAll(EQPresetList& list) {
    for (SEQPresetRef* box : list)
        if (box->object != nullptr && box->object->lock != 0) box->object->lock = 3;
}

// The catalogue at the front: the graphic entries, then the parametric ones
// before them, numbered after `counter`.
void PutCatalogueInFront(EQPresetList& list, int32_t& counter) {
    list.AddAllGraphic(counter);
    list.AddAllParametric(counter);
}

bool HasFreePreset(const EQPresetList& list) {
    for (const SEQPresetRef* box : list)
        if (box->object != nullptr && box->object->bind == 0) return true;
    return false;
}

void FillPresetDocument(TiXmlDocument& document, const EQPresetList& list) {
    auto* root = new TiXmlElement(kRoot);
    // LoadEqPresetFile reads this back to choose its upgrade steps. Each save stamps the present
    // version, whatever version the list was loaded from.
    root->SetAttribute("version", std::to_string(kPresetFileVersion).c_str());
    document.LinkEndChild(root);
    for (const SEQPresetRef* box : list)
        if (box->object != nullptr) root->LinkEndChild(PresetElement(*box->object));
}

// Writes the catalogue to `path` and leaves in `written` the document the
// file's text is printed from. Its presets are read from that document, which
// holds the values as the text does (each number already in its stored form,
// each attribute the text that parses back to it), so a first start has what
// reading the file back would give without parsing 65 KB again. The start
// does not wait for the file: the background writer takes it, and its
// readers wait for it.
bool WriteCatalogue(const std::string& path, TiXmlDocument& written) {
    EQPresetList catalogue;
    int32_t counter = 0;
    PutCatalogueInFront(catalogue, counter);
    FillPresetDocument(written, catalogue);
    std::string text;
    // Takes the path by value, because the background writer may call this after WriteCatalogue
    // has returned.
    const auto failed = [path] {
        settings::LogSettings(2, "preset file %s could not be written", path.c_str());
    };
    return fs::SaveXmlFileInBackground(written, path, text, failed);
}

enum class ERead { kMissing, kUnreadable, kRead };

ERead ReadEqDocument(const TiXmlDocument& document, EQPresetList& list, uint32_t& read,
                     int32_t& freeCount, uint32_t& highest, int32_t& version, uint32_t& fromRoot,
                     uint32_t& fromLegacy) {
    // Stays 0 when there is no kRoot element or it has no version, so such files count as version
    // 0. The legacy root passes null below and cannot change it.
    version = 0;
    fromRoot =
        ReadPresetElements(document.FirstChildElement(kRoot), list, &freeCount, &highest, &version);
    fromLegacy = ReadPresetElements(document.FirstChildElement(kLegacyRoot), list, &freeCount,
                                    &highest, nullptr);
    read = fromRoot + fromLegacy;
    return ERead::kRead;
}

ERead ReadEqFile(const std::string& path, EQPresetList& list, uint32_t& read, int32_t& freeCount,
                 uint32_t& highest, int32_t& version, uint32_t& fromRoot, uint32_t& fromLegacy) {
    if (!oxa::fs::file_exists(path.c_str())) return ERead::kMissing;
    TiXmlDocument document;
    if (!fs::LoadXmlFile(document, path)) return ERead::kUnreadable;
    return ReadEqDocument(document, list, read, freeCount, highest, version, fromRoot, fromLegacy);
}

}  // namespace

std::string PresetFilePath(const std::string& folder, const char* name) {
    std::string out;
    fs::JoinPath(out, folder, name);
    return out;
}

bool LoadEqPresets(EQPresetList& list, bool* createdDefaults) {
    return LoadEqPresetFile(ProductDataPath(kEqPresetFileName), list, createdDefaults);
}

bool SavePresetFile(const char* name, const EQPresetList& list) {
    return WritePresetFile(ProductDataPath(name), list);
}

bool SaveEqPresets(const EQPresetList& list) { return SavePresetFile(kEqPresetFileName, list); }

bool SaveFcPresets(const EQPresetList& list) { return SavePresetFile(kFcPresetFileName, list); }

bool LoadFcPresets(EQPresetList& list, int32_t kind) {
    std::string path;
    if (kind == kFcPresetsUser) {
        path = ProductDataPath(kFcPresetFileName);
    } else if (kind == kFcPresetsShipped) {
        path = PresetFilePath(fs::SourcesHost().GetMediaFolder(), kAutoEqPresetFileName);
    } else {
        return false;
    }
    TiXmlDocument document;
    if (!fs::StoredFileExists(path)) return list.size() != 0;
    // The presence of kRoot is enough: a file whose kRoot is empty stays in place, whereas
    // LoadEqPresetFile sets aside a file without a preset.
    if (fs::LoadXmlFile(document, path) && document.FirstChildElement(kRoot) != nullptr) {
        ReadPresetElements(document.FirstChildElement(kRoot), list, nullptr, nullptr, nullptr);
    } else if (kind == kFcPresetsUser) {
        // The user's own file goes aside; with none the list starts empty.
        SetAsideBadFile(path, "does not parse");
    } else {
        // The shipped file is the program's, never moved: it stays as it
        // is and offers nothing, which the log says, since its chooser
        // would otherwise just stand empty.
        settings::LogSettings(1,
                              "shipped preset file %s does not parse: left as it is, none of its "
                              "presets is offered",
                              path.c_str());
    }
    return list.size() != 0;
}

bool WritePresetFile(const std::string& path, const EQPresetList& list) {
    TiXmlDocument document;
    FillPresetDocument(document, list);
    return fs::SaveXmlFile(document, path);
}

// Adds to the counters instead of setting them, so the same ones can run over both roots of a
// file. Elements that ReadPreset refuses are skipped and counted nowhere. Null is accepted for a
// missing root and for each result that is not wanted.
uint32_t ReadPresetElements(const TiXmlElement* root, EQPresetList& list, int32_t* freeCount,
                            uint32_t* highestId, int32_t* version) {
    if (root == nullptr) return 0;
    if (version != nullptr) *version = IntOr(*root, "version", 0);
    uint32_t read = 0;
    for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        SEQPreset* preset = ReadPreset(*element);
        if (preset == nullptr) continue;
        if (freeCount != nullptr && preset->bind == 0) ++*freeCount;
        if (highestId != nullptr && preset->id > *highestId) *highestId = preset->id;
        // The new box starts with one reference, held here. push_back takes a second, and the
        // release drops the count from 2 to 1, leaving the list as the only owner; without it the
        // preset would outlive the list.
        SEQPresetRef* box = MakeEqPresetRef(preset);
        list.push_back(box);
        ReleaseEqPresetRef(box);
        ++read;
    }
    return read;
}

bool ReadPresetFile(const std::string& path, EQPresetList& list) {
    TiXmlDocument document;
    if (!fs::LoadXmlFile(document, path)) return false;
    uint32_t read =
        ReadPresetElements(document.FirstChildElement(kRoot), list, nullptr, nullptr, nullptr);
    read += ReadPresetElements(document.FirstChildElement(kLegacyRoot), list, nullptr, nullptr,
                               nullptr);
    return read != 0;
}

bool BackupPresetFile(const std::string& path) {
    const std::string copy = path + "." + std::to_string(kPresetBackupBuild) + ".bak";
    const uint32_t permissions = 0666;
    // An existing backup for this build is kept, so a later call cannot replace it with a file
    // that has already been rewritten.
    if (oxa::fs::file_exists(copy.c_str())) return true;
    return oxa::fs::copy_file(copy.c_str(), path.c_str(), false, &permissions) == 0 &&
           oxa::fs::file_exists(copy.c_str());
}

bool LoadEqPresetFile(const std::string& path, EQPresetList& list, bool* createdDefaults) {
    uint32_t read = 0, highest = 0, fromRoot = 0, fromLegacy = 0;
    int32_t freeCount = 0, version = 0;
    ERead state = ReadEqFile(path, list, read, freeCount, highest, version, fromRoot, fromLegacy);
    // A file that is there but gives nothing is set aside, never overwritten:
    // the user may still want what it holds.
    if (state == ERead::kUnreadable) {
        // When the file cannot be moved, returning here is what keeps it: going on would write the
        // catalogue over it.
        if (!SetAsideBadFile(path, "cannot be read")) return list.size() != 0;
    } else if (state == ERead::kRead && read == 0) {
        if (!SetAsideBadFile(path, "holds no preset")) return list.size() != 0;
        // From here a file without presets is handled like an unreadable one, so the block below
        // writes the catalogue and reads it into the list.
        state = ERead::kUnreadable;
    }
    if (state != ERead::kRead) {
        TiXmlDocument written;
        if (!WriteCatalogue(path, written)) {
            settings::LogSettings(2, "preset file %s could not be written", path.c_str());
            return list.size() != 0;
        }
        freeCount = 0;
        highest = 0;
        state =
            ReadEqDocument(written, list, read, freeCount, highest, version, fromRoot, fromLegacy);
        if (state != ERead::kRead || read == 0) return list.size() != 0;
        // Set only when the catalogue was written and read, and never cleared, so the caller has
        // to start it at false.
        if (createdDefaults != nullptr) *createdDefaults = true;
    }

    int32_t counter = static_cast<int32_t>(highest);
    // Takes in files without a version too, since they count as 0. It comes before any catalogue
    // entries are added, so those keep the locks they are built with.
    if (version <= 3) LockAll(list);
    // A file whose presets all came from the legacy root gets the whole catalogue in front. One
    // with presets under both roots goes by its version instead.
    if (fromLegacy != 0 && fromRoot == 0) {
        BackupPresetFile(path);
        PutCatalogueInFront(list, counter);
        WritePresetFile(path, list);
    } else if (version >= 0 && version <= 4) {
        // The copy has to be taken before WritePresetFile replaces the file. Versions above 4
        // match no branch and are neither backed up nor rewritten.
        BackupPresetFile(path);
        switch (version) {
            case 0:
                list.AddParametricFrom(11, counter);
                list.AddGraphicFrom(0, counter);
                break;
            case 1:
            case 2:
            case 3: {
                // Version 1 gives a minimum of 11 bands, version 2 gives 21 and version 3 gives
                // 31, for both the parametric and the graphic entries.
                const int32_t minimum = version * 10 + 1;
                list.AddParametricFrom(minimum, counter);
                list.AddGraphicFrom(minimum, counter);
                break;
            }
            // The range test above leaves only version 4 for this label.
            default:
                // The 16 kHz flat graphic presets of 40, 50 and 60 bands.
                for (const int32_t entry : {25, 27, 29}) list.AddGraphic(entry, counter);
                break;
        }
        WritePresetFile(path, list);
    } else if (version < 0) {
        // A negative version adds no presets and makes no backup; the save replaces the number
        // with kPresetFileVersion and stores the locks widened above.
        WritePresetFile(path, list);
    }
    // Without a free preset nothing could be chosen for unbound music. Only
    // when the list still has none: an upgrade above may have added the
    // catalogue already, and twice would be duplicates.
    if (freeCount == 0 && list.size() != 0 && !HasFreePreset(list))
        PutCatalogueInFront(list, counter);
    // True also when the presets were in the list before the call. A catalogue added by the last
    // step is in the list only; this function does not save it.
    return list.size() != 0;
}

}  // namespace ovix::mp

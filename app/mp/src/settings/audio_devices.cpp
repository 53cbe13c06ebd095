/*
 * Ties the engine's audio devices to the settings and shown names kept in the audio_devices table.
 * A device is identified by a hash of its engine name and driver number, so a device enumerated
 * now finds the row saved earlier. Lookups try the in-memory map before the table, and saving
 * updates both; the settings travel as JSON text in the row's data column. The list functions
 * merge engine devices with stored ones by that id. The map has no lock, so calls that use it must
 * not overlap.
 */
#include "settings/audio_devices.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "ovixsql/sql.h"
#include "oxalib/text.h"
#include "settings/settings_host.h"
#include "sfxmini/sfx_mini.h"
#include "util/documents/json_text.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

// The index is the driver number and the text is what saved data holds, so a change of order or
// spelling alters how existing rows read back.
constexpr const char* kDriverApiKeys[kDriverApiCount] = {
    "DRV_TYPE__UNDEFINED",  "DRV_TYPE__DIRECTSOUND", "DRV_TYPE__XAUDIO2",    "DRV_TYPE__WINMM",
    "DRV_TYPE__WASAPI",     "DRV_TYPE__WDMKS",       "DRV_TYPE__ASIO",       "DRV_TYPE__OPENAL",
    "DRV_TYPE__COREAUDIO",  "DRV_TYPE__AUDIOQUEUE",  "DRV_TYPE__ALSA",       "DRV_TYPE__OSS",
    "DRV_TYPE__AUDIOTRACK", "DRV_TYPE__OPENSLES",    "DRV_TYPE__SMARTAUDIO", "DRV_TYPE__SDL",
    "DRV_TYPE__TIZEN",      "DRV_TYPE__USB",         "DRV_TYPE__UPNP",       "DRV_TYPE__FILE"};

constexpr uint32_t kMaxEngineDevices = 64;
// The engine driver that sends the mix to a network renderer.
constexpr const char* kNetworkOutputDriverKey = "DRV<upnp>";
constexpr std::size_t kMaxNameLength = sizeof(sfx::SAudioDeviceInfo::name) - 1;

// The bounded length also takes a name that fills its field without a terminating zero.
std::string DeviceName(const sfx::SAudioDeviceInfo& device) {
    return std::string(device.name, strnlen(device.name, sizeof device.name));
}

const util::SSpeakerSetup* DefaultSpeakerSetup() { return util::FindSpeakerSetupByMask(0); }

// One value of an object, when it is there with the wanted kind.
const Json::Value* Member(const Json::Value& object, const char* key) {
    // find() accepts no number or string as its object, so text with, say, a number under
    // "settings" ends here as if the key were absent.
    if (!object.isObject()) return nullptr;
    const Json::Value* value = object.find(key, key + std::strlen(key));
    return value;
}
// An absent, negative or fractional value leaves out as it was, so the entry's default or earlier
// value stands.
void ReadUInt(const Json::Value* value, uint32_t& out) {
    if (value != nullptr && value->isUInt()) out = value->asUInt();
}

// The text's UTF-16 units, so letters above ASCII fold one by one.
std::vector<unsigned short> Units(const char* text) {
    const util::WString wide = util::WideFromUtf8(text);
    return wide.data != nullptr ? std::vector<unsigned short>(wide.data, wide.data + wide.length())
                                : std::vector<unsigned short>();
}

bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }

}  // namespace

void SAudioDeviceEntry::SetIdentity(const sfx::SAudioDeviceInfo& device) {
    name = DeviceName(device);
    driver = device.driverKind;
    input = (device.capabilities & sfx::kDeviceCapInput) != 0 ? 1 : 0;
    // Computed last, since it needs both the name and the driver; the direction plays no part in
    // it.
    id = static_cast<int64_t>(util::HashName(name.c_str(), driver));
}

const char* GetDriverApiKey(uint32_t driver) {
    return driver < kDriverApiCount ? kDriverApiKeys[driver] : nullptr;
}

// Writes mainly what differs from the defaults: an unrenamed entry with default settings gives
// just version, input and driver. The engine name is left out because it has a column of its own.
std::string MakeAudioDeviceData(const SAudioDeviceEntry& entry) {
    Json::Value root(Json::objectValue);
    root["version"] = 1;
    root["input"] = entry.input != 0;
    if (const char* key = GetDriverApiKey(entry.driver)) root["driver"] = key;
    if (!entry.prettyName.empty() && entry.prettyName != entry.name)
        root["pretty_name"] = entry.prettyName;
    const util::SSpeakerSetup* setup =
        entry.speakerSetup != nullptr ? entry.speakerSetup : DefaultSpeakerSetup();
    // One changed value writes all four: a frequency of 48000 alone also records the speaker setup
    // and both latencies.
    if (entry.frequency != 0 || setup != DefaultSpeakerSetup() ||
        entry.hwLatency != kDefaultHwLatency || entry.swLatency != kDefaultSwLatency) {
        Json::Value& settings = root["settings"];
        settings["frequency"]["value"] = entry.frequency;
        settings["channels"]["value"] = setup->key;
        settings["latency"]["sw"] = entry.swLatency;
        settings["latency"]["hw"] = entry.hwLatency;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, root);
}

// Lays the stored text over the entry: a key that is absent or of the wrong kind leaves its field
// alone. False means the text is no JSON object, and the entry is then untouched.
bool ReadAudioDeviceData(const std::string& text, SAudioDeviceEntry& entry) {
    Json::Value root;
    if (!util::ParseJsonText(text, root) || !root.isObject()) return false;
    if (const Json::Value* v = Member(root, "input"); v != nullptr && v->isBool())
        entry.input = v->asBool() ? 1 : 0;
    if (const Json::Value* v = Member(root, "driver"); v != nullptr && v->isString()) {
        const std::string key = v->asString();
        for (uint32_t i = 0; i < kDriverApiCount; ++i)
            if (key == kDriverApiKeys[i]) entry.driver = i;
    }
    if (const Json::Value* v = Member(root, "name"); v != nullptr && v->isString())
        entry.name = v->asString();
    if (const Json::Value* v = Member(root, "pretty_name"); v != nullptr && v->isString())
        entry.prettyName = v->asString();
    if (const Json::Value* settings = Member(root, "settings")) {
        if (const Json::Value* f = Member(*settings, "frequency"))
            ReadUInt(Member(*f, "value"), entry.frequency);
        if (const Json::Value* c = Member(*settings, "channels")) {
            const Json::Value* key = Member(*c, "value");
            if (key != nullptr && key->isString())
                entry.speakerSetup = util::FindSpeakerSetupByName(key->asCString());
        }
        if (const Json::Value* l = Member(*settings, "latency")) {
            ReadUInt(Member(*l, "sw"), entry.swLatency);
            ReadUInt(Member(*l, "hw"), entry.hwLatency);
        }
    }
    // Covers text without a channels value as well as a setup name the lookup answers with null.
    if (entry.speakerSetup == nullptr) entry.speakerSetup = DefaultSpeakerSetup();
    return true;
}

// Orders names as a person would: blanks are skipped, letters compare without case and digit runs
// by value, so "Out 2" comes before "Out 10". Zero means equal under these rules, not identical:
// "USB 1" and "usb1" tie.
int CompareAudioDeviceNames(const char* a, const char* b) {
    // A null name sorts before a present one, and two nulls tie.
    if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
    const std::vector<unsigned short> x = Units(a), y = Units(b);
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < x.size() && x[i] == ' ') ++i;
        while (j < y.size() && y[j] == ' ') ++j;
        if (i == x.size() || j == y.size()) return (i < x.size()) - (j < y.size());
        if (IsDigit(x[i]) && IsDigit(y[j])) {
            std::size_t ei = i, ej = j;
            while (ei < x.size() && IsDigit(x[ei])) ++ei;
            while (ej < y.size() && IsDigit(y[ej])) ++ej;
            const std::size_t li = ei - i, lj = ej - j;
            // A zero at the start of either run turns off the comparison by length: "05" against
            // "5" is decided by 0 < 5 and gives -1.
            if (x[i] == '0' || y[j] == '0') {
                // Leading zeros: a fraction-like run, compared digit by digit.
                for (; i < ei && j < ej; ++i, ++j)
                    if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
                if (i < ei || j < ej) return i < ei ? 1 : -1;
                continue;
            }
            // Neither run starts with a zero, so the longer one is the larger number: 2 against 10
            // is settled by the lengths 1 and 2. Nothing is converted, so long runs cannot
            // overflow.
            if (li != lj) return li < lj ? -1 : 1;
            for (; i < ei; ++i, ++j)
                if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
            continue;
        }
        const int32_t cx = oxa::strings::char_to_lower(x[i]);
        const int32_t cy = oxa::strings::char_to_lower(y[j]);
        if (cx != cy) return cx < cy ? -1 : 1;
        ++i;
        ++j;
    }
}

// Puts the shown names over the engine's names, in place. Whatever needs a device's id must take
// it before this call, because the id is a hash of the engine name.
void NameAudioDevices(sql::IDevice* connection, std::vector<sfx::SAudioDeviceInfo>& devices) {
    // Copied first because the loop overwrites the names in devices, while the count and the
    // lookup need the originals.
    std::vector<std::string> engineNames;
    engineNames.reserve(devices.size());
    for (const sfx::SAudioDeviceInfo& device : devices) engineNames.push_back(DeviceName(device));
    for (std::size_t k = 0; k < devices.size(); ++k) {
        const std::string& own = engineNames[k];
        // Counts this name up to and including position k: three unsaved devices called "HDMI" get
        // n = 1, 2, 3 and show as "HDMI", "HDMI 2" and "HDMI 3".
        const auto n = std::count(engineNames.begin(), engineNames.begin() + k + 1, own);
        const SAudioDeviceEntry* entry =
            settings::FindAudioDeviceByName(connection, own.c_str(), devices[k].driverKind);
        if (entry == nullptr && n == 1) continue;
        std::string shown = entry != nullptr ? entry->DisplayName() : own;
        if (n > 1) shown += " " + std::to_string(n);
        // The copy below takes one byte more for the terminating zero, so the text has to end
        // within kMaxNameLength bytes.
        shown.resize(std::min(shown.size(), kMaxNameLength));
        std::memcpy(devices[k].name, shown.c_str(), shown.size() + 1);
    }
}

}  // namespace ovix::mp

namespace ovix::mp::util {

bool EnumerateAudioDevices(std::vector<sfx::SAudioDeviceInfo>& out, bool outputs, bool extra) {
    out.assign(kMaxEngineDevices, sfx::MakeEmptyDeviceInfo());
    sfx::mini::SDeviceMatch match{};
    match.flags = sfx::mini::kMatchCapability;
    match.apiKey = "API<ovixsfx>";
    match.capabilityMask = (outputs ? sfx::kDeviceCapOutput : sfx::kDeviceCapInput) |
                           (extra ? sfx::kDeviceCapHdmi : 0);
    sfx::mini::SDeviceList list{out.data(), kMaxEngineDevices};
    out.resize(sfx::mini::System::Instance().GetDevicesByMatch(match, list));
    // The network output's one device stands for whichever renderer the
    // user picks in the renderer chooser: it is no local device to list.
    std::erase_if(out, [](const sfx::SAudioDeviceInfo& d) {
        return d.driverKey != nullptr && std::strcmp(d.driverKey, kNetworkOutputDriverKey) == 0;
    });
    // False also when the network output just removed was the only match.
    return !out.empty();
}

}  // namespace ovix::mp::util

namespace ovix::mp::settings {

namespace {

// The in-memory table: device id to entry, the rows met so far.
std::map<int64_t, SAudioDeviceEntry> g_devices;

// The pointer survives the adding of other entries, since std::map does not move its elements;
// erasing this entry or clearing the map ends it.
SAudioDeviceEntry* InMemory(int64_t id) {
    const auto it = g_devices.find(id);
    return it != g_devices.end() ? &it->second : nullptr;
}

// An entry made from a row: defaults, the id, the row's name, its data text.
SAudioDeviceEntry EntryFromRow(const sql::Row& row) {
    // Expects the columns guid, name and data in that order. The map is not touched.
    SAudioDeviceEntry entry;
    entry.id = row[0].AsInt64();
    entry.name.assign(row[1].GetText(), row[1].GetLength());
    ReadAudioDeviceData(std::string(row[2].GetText(), row[2].GetLength()), entry);
    return entry;
}

}  // namespace

void ClearAudioDeviceTable() { g_devices.clear(); }

void DropAudioHwSettings(sql::IDevice* connection) {
    sql::Execute(connection, "DROP TABLE IF EXISTS audio_hw_settings");
}

// A hit in the map does not consult the table, so a row changed by other means goes unnoticed
// until the entry leaves the map or LoadAudioDevice reads it again.
SAudioDeviceEntry* FindAudioDevice(sql::IDevice* connection, int64_t id) {
    if (SAudioDeviceEntry* entry = InMemory(id)) return entry;
    return LoadAudioDevice(connection, id);
}

SAudioDeviceEntry* FindAudioDeviceByName(sql::IDevice* connection, const char* name,
                                         uint32_t driver) {
    return FindAudioDevice(connection, static_cast<int64_t>(util::HashName(name, driver)));
}

// Reads the row even when the map already holds the id, and then updates that entry in place, so
// pointers to it stay valid.
SAudioDeviceEntry* LoadAudioDevice(sql::IDevice* connection, int64_t id) {
    sql::Query query;
    query.Set("SELECT name, data FROM audio_devices WHERE guid = ?").Bind(id);
    const auto rows = sql::SelectQuery(connection, query);
    if (!rows || rows->IsEmpty()) return nullptr;
    const sql::Row& row = rows->GetRow(0);
    // The entry is created only once a row was found, so a miss leaves no empty entry in the map.
    SAudioDeviceEntry& entry = g_devices[id];
    entry.id = id;
    entry.name.assign(row[0].GetText(), row[0].GetLength());
    ReadAudioDeviceData(std::string(row[1].GetText(), row[1].GetLength()), entry);
    return &entry;
}

// Updates the map first and the row second, so a false result from the SQL still leaves the new
// values in the map. An entry without an id or a name changes neither.
bool SaveAudioDevice(sql::IDevice* connection, const SAudioDeviceEntry& entry) {
    if (entry.id == 0 || entry.name.empty()) return false;
    SAudioDeviceEntry* stored = InMemory(entry.id);
    if (stored == nullptr) {
        // A new id takes the whole entry, pretty name included. Later saves copy fields one by
        // one, unless the caller passes the map's own entry, as RememberAudioDevice does to set a
        // pretty name.
        stored = &(g_devices[entry.id] = entry);
    } else if (stored != &entry) {
        // The name and the pretty name stay as the table knows them.
        stored->driver = entry.driver;
        stored->input = entry.input;
        stored->frequency = entry.frequency;
        stored->speakerSetup = entry.speakerSetup;
        stored->hwLatency = entry.hwLatency;
        stored->swLatency = entry.swLatency;
    }
    // Built from the map's entry, so its pretty name is saved even when the caller's copy lacks
    // one.
    const std::string data = MakeAudioDeviceData(*stored);
    sql::Query query;
    query.Set("REPLACE INTO audio_devices (guid, name, data) VALUES (?, ?, ?)")
        .Bind(entry.id)
        .Bind(entry.name.c_str(), entry.name.size())
        .Bind(data.c_str(), data.size());
    return sql::ExecuteQuery(connection, query);
}

// Pointers to this entry end here. The device can still be listed afterwards, for as long as the
// engine reports it.
void ForgetAudioDevice(sql::IDevice* connection, int64_t id) {
    g_devices.erase(id);
    sql::Query query;
    query.Set("DELETE FROM audio_devices WHERE guid = ?").Bind(id);
    sql::ExecuteQuery(connection, query);
}

// Writes each row again in the form MakeAudioDeviceData gives. Where the map already holds the id,
// the row's settings replace the map's, but the map's pretty name is the one written.
void ResaveAudioDevices(sql::IDevice* connection) {
    const auto rows = sql::Select(connection, "SELECT guid, name, data FROM audio_devices");
    if (!rows) return;
    std::vector<SAudioDeviceEntry> entries;
    for (uint64_t i = 0, n = rows->GetRowCount(); i < n; ++i)
        entries.push_back(EntryFromRow(rows->GetRow(static_cast<int64_t>(i))));
    for (const SAudioDeviceEntry& entry : entries) SaveAudioDevice(connection, entry);
}

// Names, driver and direction are kept. The hardware latency comes from the caller, so a value
// other than kDefaultHwLatency gives each row a settings block.
void ResetAudioDeviceConfigs(sql::IDevice* connection, uint32_t hw_latency) {
    const auto rows = sql::Select(connection, "SELECT guid, name, data FROM audio_devices");
    if (!rows) return;
    std::vector<SAudioDeviceEntry> entries;
    for (uint64_t i = 0, n = rows->GetRowCount(); i < n; ++i)
        entries.push_back(EntryFromRow(rows->GetRow(static_cast<int64_t>(i))));
    for (SAudioDeviceEntry& entry : entries) {
        const SAudioDeviceEntry defaults;
        entry.frequency = 0;
        entry.speakerSetup = util::FindSpeakerSetupByMask(0);
        entry.hwLatency = hw_latency;
        entry.swLatency = defaults.swLatency;
        SaveAudioDevice(connection, entry);
    }
}

// Creates the entry if there is none, and stores the host's name as the pretty name only where it
// differs from the engine's. An existing pretty name ends the call before the host is asked.
void RememberAudioDevice(sql::IDevice* connection, const sfx::SAudioDeviceInfo& device,
                         sfx::IDriver* driver) {
    const std::string name = DeviceName(device);
    if (device.driverKind == kDriverApiUndefined || device.driverKind == kDriverApiFile ||
        name.empty())
        return;
    SAudioDeviceEntry* entry = FindAudioDeviceByName(connection, name.c_str(), device.driverKind);
    if (entry != nullptr && !entry->prettyName.empty()) return;
    const std::string shown = Host().GetOutputDeviceDisplayName(device, driver);
    if (entry == nullptr) {
        SAudioDeviceEntry fresh;
        fresh.SetIdentity(device);
        if (shown != name) fresh.prettyName = shown;
        SaveAudioDevice(connection, fresh);
    } else if (shown != name) {
        entry->prettyName = shown;
        SaveAudioDevice(connection, *entry);
    }
}

void GetAudioDevices(sql::IDevice* connection, std::vector<sfx::SAudioDeviceInfo>& out,
                     bool outputs, bool extra) {
    if (!util::EnumerateAudioDevices(out, outputs, extra)) return;
    NameAudioDevices(connection, out);
}

std::string GetAudioDeviceLabel(sql::IDevice* connection, const sfx::SAudioDeviceInfo& device) {
    const SAudioDeviceEntry* entry =
        FindAudioDeviceByName(connection, DeviceName(device).c_str(), device.driverKind);
    if (entry == nullptr) return Host().GetOutputDeviceDisplayName(device, nullptr);
    return util::FormatOutputDeviceName(entry->DisplayName());
}

// Adds to out without clearing it: first the map, then rows the map lacks, then engine devices not
// yet listed. This order lets an entry with settings win over a bare engine identity.
void ListKnownAudioDevices(sql::IDevice* connection, std::vector<SAudioDeviceEntry>& out,
                           bool outputs) {
    const auto wanted = [outputs](const SAudioDeviceEntry& e) { return (e.input == 0) == outputs; };
    for (const auto& [id, entry] : g_devices)
        if (wanted(entry)) out.push_back(entry);
    if (const auto rows = sql::Select(connection, "SELECT guid, name, data FROM audio_devices")) {
        for (uint64_t i = 0, n = rows->GetRowCount(); i < n; ++i) {
            const sql::Row& row = rows->GetRow(static_cast<int64_t>(i));
            // Checked against the map rather than out: an entry the map holds with the other
            // direction must not come back through its row.
            if (InMemory(row[0].AsInt64()) != nullptr) continue;
            SAudioDeviceEntry entry = EntryFromRow(row);
            if (wanted(entry)) out.push_back(std::move(entry));
        }
    }
    std::vector<sfx::SAudioDeviceInfo> engine;
    util::EnumerateAudioDevices(engine, outputs, true);
    for (const sfx::SAudioDeviceInfo& device : engine) {
        SAudioDeviceEntry entry;
        entry.SetIdentity(device);
        const auto same = [&entry](const SAudioDeviceEntry& e) { return e.id == entry.id; };
        if (std::none_of(out.begin(), out.end(), same)) out.push_back(std::move(entry));
    }
    // Being stable, the sort leaves names that compare equal in the order they were added.
    std::stable_sort(
        out.begin(), out.end(), [](const SAudioDeviceEntry& a, const SAudioDeviceEntry& b) {
            return CompareAudioDeviceNames(a.DisplayName().c_str(), b.DisplayName().c_str()) < 0;
        });
}

// Rebuilds out with engine outputs first, then the remaining table rows by guid. The kind filter
// applies to engine devices only, so a saved row of that driver is still listed.
bool ListAudioDeviceRows(sql::IDevice* connection, std::vector<SAudioDeviceRow>& out,
                         uint32_t kind) {
    out.clear();
    const auto listed = [&out](int64_t id) {
        return std::any_of(out.begin(), out.end(),
                           [id](const SAudioDeviceRow& r) { return r.id == id; });
    };
    std::vector<sfx::SAudioDeviceInfo> engine;
    util::EnumerateAudioDevices(engine, true, false);
    for (const sfx::SAudioDeviceInfo& device : engine) {
        // The file driver's formats are no devices anything is bound to.
        if (device.driverKind == kind || device.driverKind == kDriverApiUndefined ||
            device.driverKind == kDriverApiFile)
            continue;
        SAudioDeviceEntry identity;
        identity.SetIdentity(device);
        // Engine devices that share a name and driver share an id, so only the first of them makes
        // a row.
        if (identity.name.empty() || listed(identity.id)) continue;
        SAudioDeviceRow row;
        row.id = identity.id;
        row.name = identity.name;
        row.driver = identity.driver;
        // An empty pretty name also differs from the name, and copying it leaves userName empty,
        // the same as for a device with no entry.
        if (const SAudioDeviceEntry* stored = FindAudioDevice(connection, identity.id))
            if (stored->prettyName != stored->name) row.userName = stored->prettyName;
        out.push_back(std::move(row));
    }
    if (const auto rows =
            sql::Select(connection, "SELECT guid, name, data FROM audio_devices ORDER BY guid")) {
        for (uint64_t i = 0, n = rows->GetRowCount(); i < n; ++i) {
            const sql::Row& row = rows->GetRow(static_cast<int64_t>(i));
            if (listed(row[0].AsInt64())) continue;
            // Parsed straight from the row, so listing it adds nothing to the map, unlike the
            // FindAudioDevice call above.
            const SAudioDeviceEntry entry = EntryFromRow(row);
            SAudioDeviceRow listed_row;
            listed_row.id = entry.id;
            listed_row.name = entry.name;
            if (entry.prettyName != entry.name) listed_row.userName = entry.prettyName;
            listed_row.driver = entry.driver;
            out.push_back(std::move(listed_row));
        }
    }
    return !out.empty();
}

}  // namespace ovix::mp::settings

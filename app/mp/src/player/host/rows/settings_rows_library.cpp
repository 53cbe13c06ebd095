// The library, feature, notice and auto-connect rows: "SETTING__MLIBRARY"
// (how the scan reads files and tags), "SETTING__OPT" (the feature
// switches), "SETTING__AI" (the notices the user acknowledged) and
// "SETTING__OUTPUT_TO_AUTOCONNECT" (a list of ids, each closed by ";").
// Every row is version 1; rows of other versions leave the start values.
//
// Threads: main thread under the global player lock.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/fstring.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/state/settings_block.h"
#include "settings/data_text.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "upnp/install.h"
#include "upnp/upnp.h"

namespace ovix::mp {

namespace {

using settings::SettingItemReader;
using settings::SettingTextWriter;
using settings::SSettingItem;

// Saves parts of the player's state as text rows and puts them back when a row is loaded.
// InstallLibraryRows hands the settings store a writer and a parser for each of the four rows. The
// first three rows are driven by constant tables that both directions share, so one table entry
// serves saving and loading alike. The auto-connect ids have two homes, the UPnP control point and
// the player's own copy, and changes go to both. Without a player a writer reports false and a
// parser does nothing.
constexpr int32_t kRowVersion = 1;
constexpr uint32_t kAreaOptRow = settings::kAreaOpt;
constexpr uint32_t kAreaLibraryRow = settings::kAreaMediaLibrary;
constexpr uint32_t kAreaAutoConnectRow = settings::kAreaOutputToAutoconnect;

// ---- SETTING__MLIBRARY --------------------------------------------------------------

enum class EFlagWord { kLibrary, kTagNorm, kPreciseDur, kGuessMetadata, kNoMusicBackup };
// Ties a row key to its storage: word picks the flag word or the switch, and bit is used with the
// two flag words. A new kind of storage needs a case in both ReadLibraryKey and WriteLibraryKey.
struct SLibraryKey {
    const char* key;
    EFlagWord word;
    uint32_t bit;  // in the flag word; 0 for a switch
};
// Writing order.
constexpr SLibraryKey kLibraryKeys[] = {
    {"DbNoTagWAV", EFlagWord::kLibrary, 0x1},
    {"DbNoMetaMOD", EFlagWord::kLibrary, 0x20},
    {"DbNoMetaDISC", EFlagWord::kLibrary, 0x40},
    {"DbNoPrefix", EFlagWord::kLibrary, 0x100},
    {"DbNomedia", EFlagWord::kLibrary, 0x2},
    {"DbAArt", EFlagWord::kLibrary, 0x4},
    {"DbAFolder", EFlagWord::kLibrary, 0x8},
    {"DbAPerformer", EFlagWord::kLibrary, 0x10},
    {"DbArtTag", EFlagWord::kLibrary, 0x80},
    {"TagNrmCapArt", EFlagWord::kTagNorm, 0x1},
    {"TagNrmCapAlb", EFlagWord::kTagNorm, 0x2},
    {"TagNrmCapTit", EFlagWord::kTagNorm, 0x4},
    {"PreciseDur", EFlagWord::kPreciseDur, 0},
    {"GuessMetadata", EFlagWord::kGuessMetadata, 0},
    {"NoMusicBackup", EFlagWord::kNoMusicBackup, 0},
};

// Flag bits are masked and compared with zero, so any bit position gives a plain bool: flags 0x21
// with bit 0x20 give 0x20, which is true.
bool ReadLibraryKey(const CPlayer& player, const SLibraryKey& key) {
    switch (key.word) {
        case EFlagWord::kLibrary:
            return (player.LibraryFlags() & key.bit) != 0;
        case EFlagWord::kTagNorm:
            return (player.TagNormFlags() & key.bit) != 0;
        case EFlagWord::kPreciseDur:
            return player.SoundOptions().PreciseDur;
        case EFlagWord::kGuessMetadata:
            return player.Settings().GuessMetadata;
        case EFlagWord::kNoMusicBackup:
            return player.Settings().NoMusicBackup;
    }
    // Reached only when word holds none of the enumerators. The switch has no default, so
    // compilers can warn when a new enumerator lacks a case.
    return false;
}

// A flag word's bit set or cleared; the word is stored whole.
void SetFlag(uint32_t& word, uint32_t bit, bool on) {
    // The new word is worked out from a plain read and then stored, which is not one atomic step,
    // so a word may have one writer at a time. The relaxed order promises nothing about other
    // data. Example: 0xFFFFFFFF with bit 0x2 switched off becomes 0xFFFFFFFD.
    std::atomic_ref(word).store(on ? (word | bit) : (word & ~bit), std::memory_order_relaxed);
}

// The counterpart of ReadLibraryKey. Bits go through the player's setters, while the three
// switches are assigned in place.
void WriteLibraryKey(CPlayer& player, const SLibraryKey& key, bool on) {
    switch (key.word) {
        case EFlagWord::kLibrary:
            player.SetLibraryFlag(key.bit, on);
            break;
        case EFlagWord::kTagNorm:
            player.SetTagNormFlag(key.bit, on);
            break;
        case EFlagWord::kPreciseDur:
            player.MutableSoundOptions().PreciseDur = on;
            break;
        case EFlagWord::kGuessMetadata:
            player.MutableSettings().GuessMetadata = on;
            break;
        case EFlagWord::kNoMusicBackup:
            player.MutableSettings().NoMusicBackup = on;
            break;
    }
}

bool SaveMediaLibraryRow(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    SettingTextWriter writer;
    // Keys that are off are written too, so a later load can switch an option off again instead of
    // leaving the start value.
    for (const SLibraryKey& key : kLibraryKeys)
        writer.AddBool(key.key, ReadLibraryKey(*player, key));
    return settings::WriteSettingRow(connection, transaction, "SETTING__MLIBRARY", kRowVersion,
                                     writer.Text());
}

// Also handed the text of an old (version 1) "SETTING__MISC" row: only the
// keys above change.
void ParseMediaLibraryRow(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != kRowVersion || data == nullptr) return;
    SettingItemReader reader(data);
    SSettingItem item;
    // Items are applied as they come: a repeated key ends with its last value, an unknown key
    // matches nothing, and an option whose key is absent keeps what it had.
    while (reader.Next(item)) {
        for (const SLibraryKey& key : kLibraryKeys) {
            if (item.key == key.key)
                WriteLibraryKey(*player, key, settings::ReadSettingBool(item.Value()));
        }
    }
}

// ---- SETTING__OPT -------------------------------------------------------------------

struct SOptKey {
    const char* key;
    // A pointer to member, so the same entry reads through Settings() when saving and writes
    // through MutableSettings() when loading.
    bool SSettingsBlock::*field;
};
constexpr SOptKey kOptKeys[] = {
    {"Clock", &SSettingsBlock::OptClock},
    {"SleepTimer", &SSettingsBlock::OptSleepTimer},
    {"WakeTimer", &SSettingsBlock::OptWakeTimer},
    {"Playlist", &SSettingsBlock::OptPlaylist},
    {"Queue", &SSettingsBlock::OptQueue},
    {"Network", &SSettingsBlock::OptNetwork},
    {"RecentlyAdded", &SSettingsBlock::OptRecentlyAdded},
    {"RecentlyPlayed", &SSettingsBlock::OptRecentlyPlayed},
    {"MostPlayed", &SSettingsBlock::OptMostPlayed},
};

bool SaveOptRow(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    SettingTextWriter writer;
    // Both states of a switch are written, in table order.
    for (const SOptKey& key : kOptKeys) writer.AddBool(key.key, player->Settings().*key.field);
    return settings::WriteSettingRow(connection, transaction, "SETTING__OPT", kRowVersion,
                                     writer.Text());
}

// Stores the switches; the start-up pass that follows the load applies them.
void ParseOptRow(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != kRowVersion || data == nullptr) return;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) {
        for (const SOptKey& key : kOptKeys)
            if (item.key == key.key)
                player->MutableSettings().*key.field = settings::ReadSettingBool(item.Value());
    }
}

// ---- SETTING__AI --------------------------------------------------------------------

struct SNoticeKey {
    const char* key;
    // Set while the notice is still pending, clear once it is acknowledged; the row's value has
    // the opposite sense.
    uint32_t bit;
};
constexpr SNoticeKey kNoticeKeys[] = {
    {"HiResAudio", 0x1},    {"HiResAudioUSB", 0x2}, {"HiResAudioDAP", 0x4},
    {"HiResAudioEXL", 0x8}, {"News", 0x10},         {"PrivacyPolicy", 0x20},
};

// Only acknowledged notices (bit clear) are written, each as 1.
bool SaveNoticeRow(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    SettingTextWriter writer;
    // With pending notices 0xFFFFFFFD only bit 0x2 is clear, so the row holds HiResAudioUSB alone.
    // When no listed notice is acknowledged the text is empty, and the row is still written.
    for (const SNoticeKey& key : kNoticeKeys)
        if ((player->PendingNotices() & key.bit) == 0) writer.AddBool(key.key, true);
    return settings::WriteSettingRow(connection, transaction, "SETTING__AI", kRowVersion,
                                     writer.Text());
}

void ParseNoticeRow(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    // An empty text returns before the mask is built, so the player's current pending notices stay
    // untouched.
    if (player == nullptr || version != kRowVersion || data == nullptr || *data == '\0') return;
    // Starts with all notices pending, including bits that have no key here, and the items clear
    // bits from it. A row that holds just News as true gives 0xFFFFFFEF.
    uint32_t mask = 0xFFFFFFFF;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) {
        for (const SNoticeKey& key : kNoticeKeys) {
            if (item.key != key.key) continue;
            // Anything but a true value leaves the notice pending.
            SetFlag(mask, key.bit, !settings::ReadSettingBool(item.Value()));
        }
    }
    // Replaces the whole word instead of merging: a notice acknowledged earlier but absent from
    // this row is pending again.
    player->SetPendingNotices(mask);
}

// ---- SETTING__OUTPUT_TO_AUTOCONNECT -------------------------------------------------

// The set lives in the UPnP control point's front; the player keeps a copy in
// the order the ids came, which the row saves while no front exists.
void AddAutoConnectId(CPlayer& player, int64_t id) {
    // The control point holds ids unsigned while the player and the row hold them signed. The
    // casts keep the 64 bits, so the key with all bits set is -1 in the player and comes back as
    // the same key.
    if (CUPnP* upnp = upnp::GetUPnP()) upnp->AddAutoConnect(static_cast<uint64_t>(id));
    player.NoteAutoConnectId(id);
}

bool SaveAutoConnectRow(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    std::vector<int64_t> ids = player->AutoConnectIds();
    // An existing control point is the authority: its keys replace the player's copy entirely, in
    // its own order.
    if (CUPnP* upnp = upnp::GetUPnP()) {
        ids.clear();
        for (const uint64_t key : upnp->AutoConnectKeys()) ids.push_back(static_cast<int64_t>(key));
    }
    std::string text;
    // Ids 5 and -1 give "5;-1;". An empty set gives an empty text, which ParseAutoConnectRow takes
    // as nothing to add.
    for (const int64_t id : ids) {
        oxa::strings::append_int64(text, id);
        text += ';';
    }
    return settings::WriteSettingRow(connection, transaction, "SETTING__OUTPUT_TO_AUTOCONNECT",
                                     kRowVersion, text);
}

}  // namespace

void SetAutoConnectDevice(uint64_t key, bool on) {
    CPlayer* player = GetPlayer();
    // Key 0 is refused here for adding and removing alike, so this entry cannot put it in the set.
    if (player == nullptr || key == 0) return;
    const auto id = static_cast<int64_t>(key);
    if (on) {
        AddAutoConnectId(*player, id);
        return;
    }
    // The id has to leave both homes. SaveAutoConnectRow reads one or the other depending on
    // whether a control point exists, so an id left in either could be saved again.
    if (CUPnP* upnp = upnp::GetUPnP()) upnp->RemoveAutoConnect(key);
    player->ForgetAutoConnectId(id);
}

void ClearAutoConnectDevices() {
    // The two halves are tested separately, so the player's copy is emptied even while there is no
    // control point, and the reverse.
    if (CUPnP* upnp = upnp::GetUPnP()) upnp->ClearAutoConnect();
    if (CPlayer* player = GetPlayer()) player->ForgetAutoConnectIds();
}

namespace {

// Adds to the set without clearing it; a piece that is no number is id 0.
void ParseAutoConnectRow(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != kRowVersion || data == nullptr || *data == '\0') return;
    std::string_view rest(data);
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        // Copied because dec_to_int64 takes a terminated string and the view runs on past the ";".
        const std::string piece(rest.substr(0, end));
        AddAutoConnectId(*player, oxa::strings::dec_to_int64(piece.c_str()));
        // Ends a last piece without its ";": in "12;34" the second find gives npos and substr
        // takes the rest. Going on would be endless, since npos + 1 wraps to 0 and nothing would
        // be removed. In "12;34;" the view is empty after 34 and the loop condition ends it.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

// Gives the four rows the same version and the first load pass, so the calls below differ in bit,
// name and functions alone.
void Install(uint32_t bit, const char* row, settings::SettingAreaWriter writer,
             settings::SettingAreaParser parser) {
    settings::InstallSettingArea(bit,
                                 {row, kRowVersion, settings::ELoadPass::kFirst, writer, parser});
}

}  // namespace

void InstallLibraryRows() {
    Install(kAreaLibraryRow, "SETTING__MLIBRARY", &SaveMediaLibraryRow, &ParseMediaLibraryRow);
    Install(kAreaOptRow, "SETTING__OPT", &SaveOptRow, &ParseOptRow);
    Install(settings::kAreaAi, "SETTING__AI", &SaveNoticeRow, &ParseNoticeRow);
    Install(kAreaAutoConnectRow, "SETTING__OUTPUT_TO_AUTOCONNECT", &SaveAutoConnectRow,
            &ParseAutoConnectRow);
}

}  // namespace ovix::mp

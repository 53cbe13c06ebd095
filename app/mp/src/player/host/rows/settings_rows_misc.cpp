// The miscellaneous options row ("SETTING__MISC", version 2, bit 20): every
// general option in one row, written in a fixed key order. The parser reads
// versions 1 and 2; keys of the engine and the output driver are written here
// but read one by one by the engine start, not by the parser.
//
// The keys are one table: its order is the writing order, and each entry says
// where the option lives, how it is written and what the parser does with it
// (stored, stored within a range, applied by a setter, or not read).
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include "db/db.h"
#include "db/localization.h"
#include "online/genai.h"
#include "online/install.h"
#include "online/radio_directory.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/net_outputs.h"
#include "player/core/process_services.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/host/rows/settings_rows_support.h"
#include "player/lists/radio_providers.h"
#include "player/playback/engine_option_writes.h"
#include "player/ports/app_entry.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "services/app_log.h"
#include "settings/audio_profiles.h"
#include "settings/data_text.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "util/places/url_coding.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace misc_rows {

using settings::SettingTextWriter;

// Turns the player's general options into one text row and back, driven by the table kKeys.
// WriteMisc walks the table and ParseMisc looks each item up in it; both use an entry's own hook
// when it has one and otherwise reach the field through WritePlain or ReadPlain. Values handed in
// by the host collect as seeds in a string under a mutex. ApplyMiscSeeds sends them through the
// same parser, and StoreEngineMiscSeeds stores the ones the parser passes over. Both work on a
// copy of the seeds, so a seed must be added before they run to count.
constexpr char kMiscRow[] = "SETTING__MISC";
// The version written. ParseMisc compares with the literals 1 and 2, so raising this number needs
// a change there too, or rows just written would be ignored on load.
constexpr int32_t kMiscVersion = 2;
// The two replay gain bits live in replayGainFlags beside other bits, which reading and writing
// the type must leave alone. If both are set, WriteReplayGainType names the track.
constexpr uint32_t kReplayGainTrack = 0x8000;
constexpr uint32_t kReplayGainAlbum = 0x4000;
// The two resampler choices are bits of resamplerFlags; WriteResample tests the quality bit first.
constexpr uint32_t kResampleQuality = 0x400000;
constexpr uint32_t kResampleAudiophile = 0x800000;
// The channel mask used when a PhaseInv text carries the switch but no mask part.
constexpr uint32_t kPhaseInvDefaultMask = 22079;

// How a value is held in the player (the key's written form follows).
enum class EHeld : uint8_t {
    kBool,      // bool
    // Written from a test against zero and read back as 1 or 0, so a stored 5 returns as 1 after a
    // save and a load.
    kIntBool,   // int32_t holding a switch
    kInt32,     // int32_t, written signed
    kUInt32,    // uint32_t
    // The bits are kept and only the written form differs: -1 goes out as 4294967295. A range is
    // tested on the unsigned value, so the limits of such a key must not be negative.
    kIntAsU32,  // int32_t, written and read unsigned
    kUInt8,     // uint8_t
    kFloat,     // float
};

// What the parser does with the key.
enum class ELoad : uint8_t {
    kStored,   // the value as read
    // Both limits belong to the range. A value outside takes the fallback, not the nearest limit.
    kRanged,   // within [low, high], else the fallback
    kNotRead,  // written only (the engine start or another reader takes it)
    kProfile,  // written only, as kNotRead, but the audio profile in force sets it
};

// One option of the row. The members from low onward have defaults, so a simple option needs just
// its key, type, field and load rule. An entry needs a field or a write hook to appear in the row,
// and a field or a read hook to be loaded.
struct SMiscKey {
    const char* key;
    // Must match the real type behind field. The address travels as void* and WritePlain and
    // ReadPlain cast it by this value, so a wrong entry compiles and then reads or overwrites the
    // wrong bytes.
    EHeld held;
    // Looks the address up in the given player at each call, so the table holds no pointer into a
    // player. Null where the option has no single field; the hooks then do the work.
    void* (*field)(CPlayer&);
    ELoad load;
    double low = 0, high = 0, fallback = 0;  // fallback: also a float's start value
    // Replaces the plain write or read when set.
    void (*write)(CPlayer&, SettingTextWriter&, const char* key) = nullptr;
    // An entry with this hook bypasses ReadPlain, so its load range and fallback are not applied.
    // The hook must check the value itself, as ReadEqSensitivity does with its own 0.45.
    void (*read)(CPlayer&, const std::string& value) = nullptr;
};

// A lambda without captures converts to the plain function pointer the table needs. It goes
// through the Mutable accessors for writing the row too, which is why the write hooks and
// WriteMisc take a player that is not const.
#define MP_FIELD(expr) [](CPlayer& p) -> void* { return &p.expr; }
// The same for options kept in the engine's option block instead of the player's settings.
#define MP_ENGINE_FIELD(name) [](CPlayer& p) -> void* { return &MutableEngineOptions(p).name; }

// ---- special writes and reads ------------------------------------------------

void WriteOs(CPlayer& p, SettingTextWriter& w, const char* key) {
    // The start flags go out as the value, but ReadOs ignores it: for a later load the key's
    // presence is what counts.
    w.AddUInt32(key, p.StartValues().startFlags);
}

// Types other than 0 and 1 become 0, so a text of "7" selects type 0. The value goes through the
// setter and not straight into the field the table names for writing.
void ReadStereoDspType(CPlayer& p, const std::string& v) {
    const int32_t type = settings::ReadSettingInt32(v);
    p.SetStereoDspType(type == 0 || type == 1 ? type : 0);
}
void ReadFrameInterval(CPlayer& p, const std::string& v) {
    // Accepts 10 to 50 with both ends included and takes 16 otherwise: 50 stays 50, while 5 and 51
    // both give 16.
    const int32_t ms = settings::ReadSettingInt32(v);
    p.SetActiveFrameInterval(ms >= 10 && ms <= 50 ? ms : 16);
}
void ReadReplayGainDefault(CPlayer& p, const std::string& v) {
    const float db = rows::ReadFloat(v, 0.0f);
    // The value is kept twice: the row value is what the table writes back, and the setter hands
    // the same number to the player. Changing one alone would let the saved and the active value
    // drift apart.
    p.MutableRowValues().ReplayGainDefV = db;
    p.SetReplayGainDefaultValue(db);
}
// Like the default gain, stored in the settings, where the writer finds it, and passed to the
// setter as well.
void ReadReplayGainAlbumList(CPlayer& p, const std::string& v) {
    const bool on = settings::ReadSettingBool(v);
    p.MutableSettings().ReplayGainAlbumList = on;
    p.SetReplayGainAlbumList(on);
}
void WriteReplayGainType(CPlayer& p, SettingTextWriter& w, const char* key) {
    // The track bit is tested first, so a word with both bits set is written as "track". With
    // neither set the text is "none".
    const uint32_t f = p.RowValues().replayGainFlags;
    w.AddName(key, (f & kReplayGainTrack) ? "track" : (f & kReplayGainAlbum) ? "album" : "none");
}
void ReadReplayGainType(CPlayer& p, const std::string& v) {
    uint32_t& f = p.MutableRowValues().replayGainFlags;
    // Both type bits are cleared before one is set, so the two cannot end up set together. "none"
    // and unknown texts leave them clear, which means no type. The other bits of the word survive,
    // and the setter receives the complete word.
    f &= ~(kReplayGainTrack | kReplayGainAlbum);
    if (v == "track") f |= kReplayGainTrack;
    if (v == "album") f |= kReplayGainAlbum;
    p.SetReplayGainType(f);
}
// The stored text is a name and not the bit value. Quality wins over audiophile if both bits are
// set.
void WriteResample(CPlayer& p, SettingTextWriter& w, const char* key) {
    const uint32_t f = p.RowValues().resamplerFlags;
    w.AddName(key, (f & kResampleQuality)      ? "quality"
                   : (f & kResampleAudiophile) ? "audiophile"
                                               : "none");
}
void ReadResample(CPlayer& p, const std::string& v) {
    // This covers "none" as well, the text WriteResample gives when neither bit is set: loading it
    // leaves the current quality in place.
    if (v != "quality" && v != "audiophile") return;  // any other text changes nothing
    p.SetResampleQuality(v == "quality" ? kResampleQuality : kResampleAudiophile);
}
void ReadAutoRotate(CPlayer& p, const std::string& v) {
    // Where the platform lacks the feature the stored value is dropped and the field keeps its
    // state. The key is still written, since this entry has no write hook to hold it back.
    if (util::GetPlatformFeature(kFeatureAutoRotate) != 0)
        p.MutableSettings().AutoRotate = settings::ReadSettingBool(v);
}
// The stored wallpaper is the one the main screen is built with; a screen
// already built is built again when it changes (a restore).
void ReadWallpaper(CPlayer& p, const std::string& v) {
    p.MutableRowValues().Wallpaper = settings::ReadSettingBool(v);
    // SetMainWallpaper stands first in the condition, so it gets the value even before a GUI root
    // exists. A new layout is requested only if it returns true and there is a root to lay out.
    if (ui::SetMainWallpaper(p.RowValues().Wallpaper) && p.GuiRoot() != nullptr) p.RequestLayout();
}
void ReadEqSensitivity(CPlayer& p, const std::string& v) {
    float s = rows::ReadFloat(v, 0.45f);
    // Values outside are pulled to the nearest limit here, unlike the ranged keys, which take
    // their fallback: 3.0 becomes 1.0 and 0.01 becomes 0.05.
    s = s < 0.05f ? 0.05f : (s > 1.0f ? 1.0f : s);
    p.MutableSettings().EQSensitivity = s;
    // Kept as the complement of the sensitivity, so the two must change together: 0.45 gives 0.55.
    // With the limits above it stays between 0 and 0.95.
    p.MutableRowValues().eqSensitivityRest = 1.0f - s;
}
void ReadDevAutoPlay(CPlayer& p, const std::string& v) {
    // The lowest bit is dropped on load and the others are kept: 7 is stored as 6 and 1 as 0.
    MutableEngineOptions(p).DevAutoPlay = settings::ReadSettingUInt32(v) & ~1u;
}
void ReadHwGainSlider(CPlayer& p, const std::string& v) {
    p.SetHwGainSlider(settings::ReadSettingBool(v));
}
// Stores a setup by its key text, as a pointer would mean nothing in the next run. Without a
// setup, or with one that has no key, nothing is added to the row.
void WriteSpeaker(const util::SSpeakerSetup* setup, SettingTextWriter& w, const char* key) {
    if (setup != nullptr && setup->key != nullptr) w.AddText(key, setup->key);
}
void WriteLocalSpeaker(CPlayer& p, SettingTextWriter& w, const char* key) {
    WriteSpeaker(p.EngineOptions().speakerSetup, w, key);
}
// The network output has its own setup in the settings, apart from the engine's local one, and
// goes out under its own key.
void WriteNetSpeaker(CPlayer& p, SettingTextWriter& w, const char* key) {
    WriteSpeaker(p.Settings().outSpeakerSetup, w, key);
}
void ReadBalance(CPlayer& p, const std::string& v) {
    const float b = rows::ReadFloat(v, 0.0f);
    // A balance outside -1 to 1 is centred and not clamped: 1.5 gives 0. A value that is not a
    // number fails both comparisons and gives 0 too.
    p.SetBalance(b >= -1.0f && b <= 1.0f ? b : 0.0f);
}
void WritePhaseInv(CPlayer& p, SettingTextWriter& w, const char* key) {
    // Switch and mask share one value, joined by "|": on with mask 3 is written as "1|3".
    w.AddName(key, std::string(p.Settings().PhaseInv ? "1" : "0") + "|" +
                       std::to_string(p.Settings().PhaseInvMask));
}
void ReadPhaseInv(CPlayer& p, const std::string& v) {
    const std::vector<std::string> parts = rows::SplitText(v, '|');
    // At most two parts are accepted. "1" alone switches on with the default mask, "1|3" with mask
    // 3, and "1|2|3" changes nothing.
    if (parts.empty() || parts.size() > 2) return;  // malformed: left as it was
    const bool on = settings::ReadSettingUInt32(parts[0]) != 0;
    const uint32_t mask =
        parts.size() == 2 ? settings::ReadSettingUInt32(parts[1]) : kPhaseInvDefaultMask;
    // Switch and mask are passed in one call, so the setter does not see a new switch with an old
    // mask.
    p.SetPhaseInvert(on, mask);
}
void ReadReverseStereo(CPlayer& p, const std::string& v) {
    p.SetReverseStereo(settings::ReadSettingBool(v));
}
// Two row keys share the HiResCodec word: this one is bit 0 and WriteCodecDpcm takes bit 1. A word
// of 2 is therefore written as off here and on there.
void WriteCodecOffload(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddBool(key, (p.EngineOptions().HiResCodec & 1u) != 0);
}
void WriteCodecDpcm(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddBool(key, (p.EngineOptions().HiResCodec & 2u) != 0);
}
// The custom output format record: nothing in the player fills it, so it is
// always the all-zero record without modes.
void WriteCustomFormat(CPlayer&, SettingTextWriter& w, const char* key) {
    w.AddName(key, "Active=0|Formats=0|Rates=0|Modes=");
}
void WriteLocale(CPlayer&, SettingTextWriter& w, const char* key) {
    CDb* db = GetPlayerDatabase();
    // Without a database the key is left out of the row rather than written empty.
    if (db == nullptr) return;
    w.AddText(key, db->Localization().StoredLocale());
}
// A queue open already (a restore) follows the option; one opened later
// takes it when it opens.
void ReadQueueDynamic(CPlayer& p, const std::string& v) {
    p.MutableRowValues().QueueDynamic = settings::ReadSettingBool(v);
    if (CPlayList* queue = p.FindPlayList(static_cast<int32_t>(kListQueue), kQueueListId))
        queue->dynamicQueue = p.RowValues().QueueDynamic ? 1 : 0;
}
void ReadRating(CPlayer& p, const std::string& v) {
    const bool on = settings::ReadSettingBool(v);
    // The row value is what gets written back, and the setter passes the change on to the player.
    p.MutableRowValues().Rating = on;
    p.SetRatingEnabled(on);
}
void WriteOutFormat(CPlayer& p, SettingTextWriter& w, const char* key) {
    // An empty text adds no key, so the row tells apart a format that was chosen from none.
    if (!p.Settings().outOptionText.empty()) w.AddText(key, p.Settings().outOptionText);
}
void ReadFtpSource(CPlayer& p, const std::string& v) {
    // Stored when it changes, with the FTP server's share job posted for it.
    p.SetFtpServerSource(static_cast<int32_t>(settings::ReadSettingInt64(v)));
}
// The source is signed in the player but written unsigned. ReadFtpSource reads 64 bits and narrows
// them, so -1 goes out as 4294967295 and returns as -1.
void WriteFtpSource(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddUInt32(key, static_cast<uint32_t>(p.FtpServerSource()));
}
void ReadGenAiHost(CPlayer&, const std::string& v) {
    // Nothing goes to a generative service until the user names its host.
    genai::SetHost(v);
}
void WriteGenAiHost(CPlayer&, SettingTextWriter& w, const char* key) {
    const std::string host = genai::GetHost();
    // With no host named the key stays out of the row.
    if (!host.empty()) w.AddText(key, host);
}
void ReadFollowRate(CPlayer& p, const std::string& v) {
    // Stored with the row; the output is not opened again for it.
    p.SetFollowSourceRate(settings::ReadSettingBool(v), false);
}
// The configured output device: both keys or neither.
bool HasConfiguredDevice(CPlayer& p) {
    // Three conditions must hold: the platform has the feature, the type is not 0 and the name is
    // not empty. Both writers ask this same question, so neither key is written for a device that
    // is half configured.
    return util::GetPlatformFeature(kFeatureConfiguredDevice) != 0 &&
           p.EngineOptions().OutDeviceType != 0 && !p.EngineOptions().OutDeviceName.empty();
}
void WriteOutDeviceType(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (HasConfiguredDevice(p)) w.AddInt32(key, p.EngineOptions().OutDeviceType);
}
void WriteOutDeviceName(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (!HasConfiguredDevice(p)) return;
    util::SByteBlock block;
    const std::string& name = p.EngineOptions().OutDeviceName;
    // The name is stored as Base64, which contains no ":", ";" or "%", so whatever bytes a device
    // name holds cannot be taken for the row's separators. If encoding fails the name is not
    // written.
    if (!util::Base64EncodeAppend(name.data(), name.size(), block)) return;
    // The length comes from the block, since nothing here relies on a terminating zero after the
    // encoded bytes.
    w.AddName(key, std::string(reinterpret_cast<const char*>(block.data), block.length));
}
void ReadRadioService(CPlayer& p, const std::string& v) {
    // Stored before the directory is looked up: the mask applied below is read back from here, and
    // without a directory the value is still kept for the next time the row is written.
    p.MutableRowValues().RadioService = settings::ReadSettingUInt32(v);
    if (CRadioDirectory* radio = online::GetRadioDirectory()) {
        // Loading switches on what the stored mask leaves on, then applies it.
        radio->Provider(CRadioDirectory::kIcecast).enabled = true;
        radio->Provider(CRadioDirectory::kShoutcast).enabled = true;
        radio::ApplyDisabledMask(*radio, p.RowValues().RadioService);
    }
}
// The directories' addresses: empty (the directory not offered) until the
// user sets them, so that nothing is asked of any site before.
std::string* RadioText(int which) {
    // Gives a pointer into the directory's live settings, so a caller can read the text or assign
    // to it. Null means either no directory or an index without a text here; indexes 0 and 1 are
    // providers that keep their own address.
    CRadioDirectory* radio = online::GetRadioDirectory();
    if (radio == nullptr) return nullptr;
    switch (which) {
        case 2:
            return &radio->Settings().tuneInHost;
        case 3:
            return &radio->Settings().apiKey;
        default:
            return nullptr;
    }
}
// Removes slashes and spaces from the end in any mixture, so "host/ /" becomes "host". Leading
// characters stay, and a text of nothing but slashes and spaces becomes empty. Equal sites typed
// differently at the end thus compare equal in ReadRadioText.
std::string TrimmedSite(const std::string& v) {
    std::string site = v;
    while (!site.empty() && (site.back() == '/' || site.back() == ' ')) site.pop_back();
    return site;
}
// The hook signature has no room for an index, so the index is a template argument and each radio
// key gets a function of its own. Indexes below 2 are providers with a site address; 2 and 3 are
// texts found by RadioText.
template <int Which>
void WriteRadioText(CPlayer&, SettingTextWriter& w, const char* key) {
    CRadioDirectory* radio = online::GetRadioDirectory();
    if (radio == nullptr) return;
    if (Which < 2)
        w.AddText(key, radio->GetProvider(static_cast<uint32_t>(Which)).siteAddress);
    else if (std::string* text = RadioText(Which))
        w.AddText(key, *text);
}
// The read side of the four radio keys. Without a directory the value is dropped. The addresses of
// indexes 0 and 1 are trimmed and compared first; the texts of 2 and 3 are assigned without a
// comparison and both release the Shoutcast provider. Index 3 is taken exactly as it stands, since
// a slash or space at its end may belong to it.
template <int Which>
void ReadRadioText(CPlayer& p, const std::string& v) {
    CRadioDirectory* radio = online::GetRadioDirectory();
    if (radio == nullptr) return;
    if (Which < 2) {
        const std::string site = TrimmedSite(v);
        // An unchanged address returns early, so loading the same row again does not release a
        // provider that is in use.
        if (radio->GetProvider(static_cast<uint32_t>(Which)).siteAddress == site) return;
        // GetProvider is asked by index, while ReleaseProvider wants the id that the provider
        // carries. The release comes before the new address is set.
        radio::ReleaseProvider(*radio, radio->GetProvider(static_cast<uint32_t>(Which)).id);
        radio->SetSiteAddress(static_cast<uint32_t>(Which), site);
    } else if (std::string* text = RadioText(Which)) {
        *text = Which == 2 ? TrimmedSite(v) : v;
        // A provider made before keeps what it read; the next one reads this.
        radio::ReleaseProvider(*radio, radio->GetProvider(CRadioDirectory::kShoutcast).id);
    }
    (void)p;
}
// The remote console's texts; the key goes out enciphered with the library's
// value cipher ("*" and its hexadecimal text) and is read back either way, so
// a key handed in plain (a seed) is taken too.
void ReadConsoleHost(CPlayer& p, const std::string& v) { p.MutableSettings().RConsoleHost = v; }
// Host, address and key of the console are left out of the row while they are empty.
void WriteConsoleHost(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (!p.Settings().RConsoleHost.empty()) w.AddText(key, p.Settings().RConsoleHost);
}
void ReadConsoleAddr(CPlayer& p, const std::string& v) { p.MutableSettings().RConsoleAddr = v; }
void WriteConsoleAddr(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (!p.Settings().RConsoleAddr.empty()) w.AddText(key, p.Settings().RConsoleAddr);
}
void ReadConsoleKey(CPlayer& p, const std::string& v) {
    // The leading "*" is the one mark that tells the two forms apart, so a key handed in plain
    // must not begin with it. An empty text takes this path as well and clears the key, which also
    // keeps v[0] and the size - 1 below within the text.
    if (v.empty() || v[0] != '*') {
        p.MutableSettings().RConsoleKey = v;
        return;
    }
    CDb* db = GetPlayerDatabase();
    // Skips the "*" and deciphers the rest. Without a database the key becomes empty, so the
    // enciphered text is not mistaken for the key itself.
    p.MutableSettings().RConsoleKey =
        db != nullptr ? db->DecipherSetting(v.c_str() + 1, static_cast<uint32_t>(v.size() - 1))
                      : std::string();
}
// The reverse of ReadConsoleKey: the cipher text goes out behind a "*". An empty result, from a
// missing database or from the cipher, adds no key to the row.
void WriteConsoleKey(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (p.Settings().RConsoleKey.empty()) return;
    CDb* db = GetPlayerDatabase();
    // Never in the clear: without a cipher the key is not stored.
    const std::string stored =
        db != nullptr ? db->EncipherSetting(p.Settings().RConsoleKey) : std::string();
    if (!stored.empty()) w.AddName(key, "*" + stored);
}
void WriteProfile(CPlayer&, SettingTextWriter& w, const char* key) {
    const CAudioProfiles* profiles = settings::GetAudioProfiles();
    // Starts from the profile in force, or 0 when there are no profiles. The pending id replaces
    // it only if it is not 0, equals the default id and still exists. With current 3, pending 5
    // and default 5 the row gets 5; with default 3 it gets 3.
    int64_t id = profiles != nullptr ? profiles->currentId : 0;
    // A profile chosen in the list that waits for the next sound is the
    // user's choice: a quit before that sound keeps it, and the next start's
    // first play applies it.
    if (profiles != nullptr && profiles->pendingId != 0 &&
        profiles->pendingId == profiles->defaultId &&
        profiles->Find(profiles->pendingId) != nullptr)
        id = profiles->pendingId;
    w.AddInt64(key, id);
}
// Sets the current id and does nothing else: no profile is applied here, and the id is not checked
// against the list.
void ReadProfile(CPlayer&, const std::string& v) {
    if (CAudioProfiles* profiles = settings::GetAudioProfiles())
        profiles->currentId = settings::ReadSettingInt64(v);
}
// Written even when empty, unlike the news address below, so the key is in every row and an
// emptied path is loaded as empty.
void WriteCastRootsFile(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddText(key, p.Settings().CastRootsFile);
}
void ReadCastRootsFile(CPlayer& p, const std::string& v) { p.MutableSettings().CastRootsFile = v; }
void WriteNewsFeedUrl(CPlayer& p, SettingTextWriter& w, const char* key) {
    if (!p.RowValues().NewsFeedUrl.empty()) w.AddText(key, p.RowValues().NewsFeedUrl);
}
void ReadNewsFeedUrl(CPlayer& p, const std::string& v) { p.MutableRowValues().NewsFeedUrl = v; }
// Vibrator, proximity control and the group tile mask have no field the table could point to. They
// are read through the player's getters and loaded through its Store methods.
void WriteVibrator(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddBool(key, p.Vibrator());
}
// Also serves the key ButtonFeedbackEnabled, which ParseMiscItems passes here as another name for
// this option.
void ReadVibrator(CPlayer& p, const std::string& v) {
    p.StoreVibrator(settings::ReadSettingBool(v));
}
void WriteProximityControl(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddBool(key, p.ProximityControl());
}
void ReadProximityControl(CPlayer& p, const std::string& v) {
    p.StoreProximityControl(settings::ReadSettingBool(v));
}
// The mask is written whole as one unsigned number, and ReadGroupTileView replaces it whole.
void WriteGroupTileView(CPlayer& p, SettingTextWriter& w, const char* key) {
    w.AddUInt32(key, p.GroupTileMask());
}
void ReadGroupTileView(CPlayer& p, const std::string& v) {
    p.StoreGroupTileMask(settings::ReadSettingUInt32(v));
}
// `OS` only tells that a row of this format was written before (its value
// is not used): such a row already had the interface defaults of a first run.
void ReadOs(CPlayer& p, const std::string&) { p.SetFirstRunDefaultsWanted(false); }

using E = EHeld;
using L = ELoad;

// The writing order. Keys the parser does not read are kNotRead, or kProfile
// where the audio profile holds the option too.
const SMiscKey kKeys[] = {
    {"OS", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteOs, &ReadOs},
    {"Vibrator", E::kBool, nullptr, L::kStored, 0, 0, 0, &WriteVibrator, &ReadVibrator},
    {"VibratorDur", E::kIntAsU32, MP_FIELD(MutableSettings().VibratorDur), L::kRanged, 10, 250, 50},
    {"StereoDSPType", E::kInt32, MP_FIELD(MutableDspOptions().stereoDspType), L::kStored, 0, 0, 0,
     nullptr, &ReadStereoDspType},
    {"ActiveFPSSleepTime", E::kInt32, MP_FIELD(MutableSettings().ActiveFPSSleepTime), L::kStored, 0,
     0, 0, nullptr, &ReadFrameInterval},
    {"ReplayGain", E::kBool, MP_FIELD(MutableSettings().ReplayGain), L::kStored},
    {"ReplayGainDefV", E::kFloat, MP_FIELD(MutableRowValues().ReplayGainDefV), L::kStored, 0, 0, 0,
     nullptr, &ReadReplayGainDefault},
    {"ReplayGainAlbumList", E::kBool, MP_FIELD(MutableSettings().ReplayGainAlbumList), L::kStored,
     0, 0, 0, nullptr, &ReadReplayGainAlbumList},
    {"ReplayGainType", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteReplayGainType,
     &ReadReplayGainType},
    {"ResampleQ", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteResample, &ReadResample},
    {"Disco", E::kFloat, MP_FIELD(MutableRowValues().Disco), L::kNotRead},
    {"History", E::kBool, MP_FIELD(MutableSoundOptions().History), L::kStored},
    {"WDGIntensity", E::kUInt32, MP_FIELD(MutableRowValues().WDGIntensity), L::kRanged, 0, 100, 0},
    {"ArtPulsation", E::kFloat, MP_FIELD(MutableRowValues().ArtPulsation), L::kRanged, -0.97, 0.97,
     0.0},
    {"WakeLock", E::kBool, MP_FIELD(MutableRowValues().WakeLock), L::kStored},
    {"PowerLock", E::kBool, MP_FIELD(MutableRowValues().PowerLock), L::kStored},
    {"PlayLock", E::kBool, MP_FIELD(MutableRowValues().PlayLock), L::kStored},
    {"FullScreen", E::kBool, MP_FIELD(MutableRowValues().FullScreen), L::kStored},
    {"AutoRotate", E::kBool, MP_FIELD(MutableSettings().AutoRotate), L::kStored, 0, 0, 0, nullptr,
     &ReadAutoRotate},
    {"RotateDockLandscape", E::kBool, MP_FIELD(MutableSettings().RotateDockLandscape), L::kStored},
    {"Service", E::kIntBool, MP_FIELD(MutableSettings().Service), L::kStored},
    {"Wallpaper", E::kBool, MP_FIELD(MutableRowValues().Wallpaper), L::kStored, 0, 0, 0, nullptr,
     &ReadWallpaper},
    {"LockScreen", E::kBool, MP_FIELD(MutableRowValues().LockScreen), L::kStored},
    {"LockScreenAArt", E::kBool, MP_FIELD(MutableSettings().LockScreenAArt), L::kStored},
    {"ListDamping3", E::kFloat, MP_FIELD(MutableSettings().ListDamping3), L::kRanged, 0.0, 0.1,
     0.055},
    {"SwipeScreen", E::kBool, MP_FIELD(MutableSettings().SwipeScreen), L::kStored},
    {"SwipePlay", E::kBool, MP_FIELD(MutableSettings().SwipePlay), L::kStored},
    {"UIListDemo", E::kBool, MP_FIELD(MutableSettings().UIListDemo), L::kStored},
    {"UIListPB", E::kBool, MP_FIELD(MutableRowValues().UIListPB), L::kStored},
    {"FNameAsMeta", E::kBool, MP_FIELD(MutableRowValues().FNameAsMeta), L::kStored},
    {"UIGroupAArt", E::kIntAsU32, MP_FIELD(MutableSettings().UIGroupAArt), L::kStored},
    {"GroupTileView", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteGroupTileView,
     &ReadGroupTileView},
    {"GroupAllSongs", E::kIntAsU32, MP_FIELD(MutableSettings().GroupAllSongs), L::kStored},
    {"EQSensitivity", E::kFloat, MP_FIELD(MutableSettings().EQSensitivity), L::kStored, 0, 0, 0.45,
     nullptr, &ReadEqSensitivity},
    {"DevAutoPlay", E::kUInt32, MP_ENGINE_FIELD(DevAutoPlay), L::kStored, 0, 0, 0, nullptr,
     &ReadDevAutoPlay},
    {"JackAutoStop", E::kBool, MP_FIELD(MutableSettings().JackAutoStop), L::kStored},
    {"JackAutoDSP", E::kBool, MP_ENGINE_FIELD(JackAutoDSP), L::kStored},
    {"PowerAutoPlay", E::kBool, MP_FIELD(MutableRowValues().PowerAutoPlay), L::kStored},
    {"PowerAutoStop", E::kBool, MP_FIELD(MutableRowValues().PowerAutoStop), L::kStored},
    {"MediaButton", E::kBool, MP_FIELD(MutableSettings().MediaButton), L::kStored},
    {"MediaButtonLPress", E::kBool, MP_FIELD(MutableRowValues().MediaButtonLPress), L::kStored},
    {"MediaButtonSignal", E::kBool, MP_FIELD(MutableRowValues().MediaButtonSignal), L::kStored},
    {"MediaButtonSignalVolume", E::kFloat, MP_FIELD(MutableSettings().MediaButtonSignalVolume),
     L::kRanged, 0.01, 1.0, 0.7},
    {"A2DP", E::kBool, MP_FIELD(MutableSettings().A2DP), L::kStored},
    {"AVRCP", E::kBool, MP_FIELD(MutableSettings().AVRCP), L::kStored},
    {"PlayOnStart", E::kBool, MP_FIELD(MutableRowValues().PlayOnStart), L::kStored},
    {"PlayOnStartDelay", E::kInt32, MP_FIELD(MutableSettings().PlayOnStartDelay), L::kRanged, 0, 60,
     1},
    {"HWGainSlider", E::kBool, MP_FIELD(MutableSettings().HWGainSlider), L::kStored, 0, 0, 0,
     nullptr, &ReadHwGainSlider},
    {"ProximityCtrl", E::kBool, nullptr, L::kStored, 0, 0, 0, &WriteProximityControl,
     &ReadProximityControl},
    {"ProximityCtrlUI", E::kBool, MP_FIELD(MutableSettings().ProximityCtrlUI), L::kStored},
    {"AudioFocus", E::kBool, MP_FIELD(MutableRowValues().AudioFocus), L::kStored},
    {"AudioFocusPause", E::kBool, MP_FIELD(MutableRowValues().AudioFocusPause), L::kStored},
    {"AudioFocusVolume", E::kFloat, MP_FIELD(MutableSettings().AudioFocusVolume), L::kStored, 0, 0,
     0.3},
    {"SfxSpeakerCfg", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteLocalSpeaker},
    {"SfxFrequency", E::kIntAsU32, MP_FIELD(MutableSettings().SfxFrequency), L::kNotRead},
    {"MonoMode", E::kBool, MP_ENGINE_FIELD(MonoMode), L::kNotRead},
    {"Upmix", E::kBool, MP_FIELD(MutableSettings().Upmix), L::kProfile},
    {"EfxHW", E::kBool, MP_ENGINE_FIELD(EfxHW), L::kProfile},
    {"Balance", E::kFloat, MP_FIELD(MutableSettings().Balance), L::kStored, 0, 0, 0, nullptr,
     &ReadBalance},
    {"PhaseInv", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WritePhaseInv, &ReadPhaseInv},
    {"ReverseStereo", E::kBool, MP_FIELD(MutableSettings().ReverseStereo), L::kStored, 0, 0, 0,
     nullptr, &ReadReverseStereo},
    {"Sfx64Bit", E::kBool, MP_ENGINE_FIELD(Sfx64Bit), L::kProfile},
    {"SfxGenericDRV", E::kBool, MP_FIELD(MutableSettings().SfxGenericDRV), L::kNotRead},
    {"SfxDirectUSB", E::kBool, MP_ENGINE_FIELD(SfxDirectUSB), L::kNotRead},
    {"Sfx32BitOutput", E::kBool, MP_FIELD(MutableSettings().Sfx32BitOutput), L::kNotRead},
    {"SfxLowLatency", E::kBool, MP_ENGINE_FIELD(SfxLowLatency), L::kNotRead},
    {"SfxOversample", E::kUInt8, MP_ENGINE_FIELD(SfxOversample), L::kProfile},
    {"SfxOversampleFreqMax", E::kUInt32, MP_ENGINE_FIELD(SfxOversampleFreqMax), L::kProfile},
    {"SfxExclusive", E::kBool, MP_ENGINE_FIELD(SfxExclusive), L::kNotRead},
    {"SfxExclusiveEvent", E::kBool, MP_ENGINE_FIELD(SfxExclusiveEvent), L::kNotRead},
    {"HiResSpeaker", E::kBool, MP_FIELD(MutableRowValues().HiResSpeaker), L::kNotRead},
    {"HiResA2DP", E::kBool, MP_ENGINE_FIELD(HiResA2DP), L::kNotRead},
    {"HiResCodecOffl", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteCodecOffload},
    {"HiResCodecDPCM", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteCodecDpcm},
    {"SfxCustomFormat", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteCustomFormat},
    {"SfxDoPToDSD", E::kBool, MP_ENGINE_FIELD(SfxDoPToDSD), L::kProfile},
    {"SfxPCMToDSD", E::kBool, MP_ENGINE_FIELD(SfxPCMToDSD), L::kProfile},
    {"SfxPCMToDSDType", E::kUInt8, MP_ENGINE_FIELD(SfxPCMToDSDType), L::kProfile},
    {"SfxPCMToDSDThread", E::kBool, MP_ENGINE_FIELD(SfxPCMToDSDThread), L::kProfile},
    {"SfxDSDVolCtrl", E::kBool, MP_FIELD(MutableSettings().SfxDSDVolCtrl), L::kProfile},
    {"FastSeekTime", E::kInt32, MP_FIELD(MutableSettings().FastSeekTime), L::kRanged, 0, 60000,
     1500},
    {"RewindPCT", E::kInt32, MP_FIELD(MutableSettings().RewindPCT), L::kRanged, 0, 90, 30},
    {"StopFadeOut", E::kInt32, MP_FIELD(MutableSettings().StopFadeOut), L::kRanged, 0, 10000, 500},
    {"SwipeTrack", E::kBool, MP_FIELD(MutableSettings().SwipeTrack), L::kStored},
    {"AutoHidePlayCtrl", E::kBool, MP_FIELD(MutableSettings().AutoHidePlayCtrl), L::kStored},
    {"TapHideCtrl", E::kBool, MP_FIELD(MutableSettings().TapHideCtrl), L::kStored},
    {"TapTitleCtrl", E::kBool, MP_FIELD(MutableSettings().TapTitleCtrl), L::kStored},
    {"TrListTrackNr", E::kBool, MP_FIELD(MutableSettings().TrListTrackNr), L::kStored},
    {"TrListAlbumInAlbum", E::kBool, MP_FIELD(MutableSettings().TrListAlbumInAlbum), L::kStored},
    {"TrListTime", E::kBool, MP_FIELD(MutableSettings().TrListTime), L::kStored},
    {"ScrobbleLastFM", E::kBool, MP_FIELD(MutableRowValues().ScrobbleLastFM), L::kStored},
    {"ClockMode", E::kInt32, MP_FIELD(MutableRowValues().ClockMode), L::kRanged, 0, 1, 0},
    {"CtrlColor", E::kIntAsU32, MP_FIELD(MutableSettings().CtrlColor), L::kNotRead},
    {"CtrlAlphaB", E::kFloat, MP_FIELD(MutableSettings().CtrlAlphaB), L::kNotRead},
    {"CtrlAlphaT", E::kFloat, MP_FIELD(MutableSettings().CtrlAlphaT), L::kNotRead},
    {"Locale", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteLocale},
    {"QueueDynamic", E::kBool, MP_FIELD(MutableRowValues().QueueDynamic), L::kStored, 0, 0, 0,
     nullptr, &ReadQueueDynamic},
    {"QueueUnique", E::kBool, MP_FIELD(MutableRowValues().QueueUnique), L::kStored},
    {"QueueRandom", E::kBool, MP_FIELD(MutableRowValues().QueueRandom), L::kStored},
    {"QueueAuto", E::kBool, MP_FIELD(MutableRowValues().QueueAuto), L::kStored},
    {"QueueAutoClear", E::kBool, MP_FIELD(MutableRowValues().QueueAutoClear), L::kStored},
    {"PlaylistUnique", E::kBool, MP_FIELD(MutableRowValues().PlaylistUnique), L::kStored},
    {"Lyrics", E::kBool, MP_FIELD(MutableRowValues().Lyrics), L::kStored},
    {"LyricsAuto", E::kBool, MP_FIELD(MutableRowValues().LyricsAuto), L::kStored},
    {"LyricsWakeLock", E::kBool, MP_FIELD(MutableSettings().LyricsWakeLock), L::kStored},
    {"LyricsSameLoc", E::kBool, MP_FIELD(MutableRowValues().LyricsSameLoc), L::kStored},
    {"LyricsTs", E::kBool, MP_FIELD(MutableSettings().LyricsTs), L::kStored},
    {"ClockWakeLock", E::kBool, MP_FIELD(MutableSettings().ClockWakeLock), L::kStored},
    {"Rating", E::kBool, MP_FIELD(MutableRowValues().Rating), L::kStored, 0, 0, 0, nullptr,
     &ReadRating},
    {"RatingTList", E::kBool, MP_FIELD(MutableRowValues().RatingTList), L::kStored},
    {"RatingIgnoreTags", E::kBool, MP_FIELD(MutableRowValues().RatingIgnoreTags), L::kStored},
    {"NetSMB1", E::kBool, MP_FIELD(MutableSettings().NetSMB1), L::kStored},
    {"NetMeta", E::kBool, MP_FIELD(MutableSettings().NetMeta), L::kStored},
    {"UPnPMetaFileFallback", E::kBool, MP_FIELD(MutableSettings().UPnPMetaFileFallback),
     L::kStored},
    {"NetSrcUpdDelay", E::kIntAsU32, MP_FIELD(MutableSettings().NetSrcUpdDelay), L::kRanged, 0,
     1800000, 0},
    {"NetBufferSize", E::kIntAsU32, MP_FIELD(MutableSettings().NetBufferSize), L::kRanged, 250,
     90000, 15000},
    {"NetBufferPreload", E::kIntAsU32, MP_FIELD(MutableSettings().NetBufferPreload), L::kRanged,
     250, 90000, 5000},
    {"NetPreferDirect", E::kBool, MP_FIELD(MutableSettings().NetPreferDirect), L::kStored},
    {"UPnPDMR", E::kBool, MP_FIELD(MutableSettings().UPnPDMR), L::kStored},
    {"UPnPDMS", E::kBool, MP_FIELD(MutableSettings().UPnPDMS), L::kStored},
    {"OutFormat", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteOutFormat},
    {"OutVolumeLimit", E::kInt32, MP_FIELD(MutableSettings().OutVolumeLimit), L::kRanged, 5, 100,
     100},
    {"UPnPStreamSizeType", E::kInt32, MP_FIELD(MutableSettings().UPnPStreamSizeType), L::kRanged, 0,
     3, 2},
    {"OutReplaceDevVolume", E::kBool, MP_FIELD(MutableSettings().OutReplaceDevVolume), L::kStored},
    {"CastRootsFile", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteCastRootsFile,
     &ReadCastRootsFile},
    {"OutFrequency", E::kIntAsU32, MP_FIELD(MutableSettings().OutFrequency), L::kNotRead},
    {"OutSpeakerCfg", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteNetSpeaker},
    {"UPnPPushTags", E::kBool, MP_FIELD(MutableSettings().UPnPPushTags), L::kStored},
    {"SortSources", E::kInt32, MP_FIELD(MutableRowValues().SortSources), L::kRanged, 0, 13, 0},
    {"SortAlbums", E::kInt32, MP_FIELD(MutableRowValues().SortAlbums), L::kRanged, 0, 13, 0},
    {"SortArtistAlbums", E::kInt32, MP_FIELD(MutableRowValues().SortArtistAlbums), L::kRanged, 0,
     13, 0},
    {"SortComposerAlbums", E::kInt32, MP_FIELD(MutableRowValues().SortComposerAlbums), L::kRanged,
     0, 13, 0},
    {"NormGain", E::kBool, MP_FIELD(MutableSettings().NormGain), L::kStored},
    {"NormGainR128", E::kBool, MP_FIELD(MutableSettings().NormGainR128), L::kStored},
    {"NormGainRef", E::kFloat, MP_FIELD(MutableSettings().NormGainRef), L::kRanged, -36.0, 0.0,
     -14.0},
    {"NormDCOffset", E::kBool, MP_FIELD(MutableSettings().NormDCOffset), L::kStored},
    {"NormStrict", E::kBool, MP_FIELD(MutableSettings().NormStrict), L::kStored},
    {"EQPresetListFilerGenre", E::kBool, MP_FIELD(MutableSettings().EQPresetListFilerGenre),
     L::kStored},
    {"EQPresetListFilerAlbum", E::kBool, MP_FIELD(MutableSettings().EQPresetListFilerAlbum),
     L::kStored},
    {"EQPresetListFilerFolder", E::kBool, MP_FIELD(MutableSettings().EQPresetListFilerFolder),
     L::kStored},
    {"FTPSrvSource", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteFtpSource, &ReadFtpSource},
    {"DSDDoP", E::kBool, MP_ENGINE_FIELD(DSDDoP), L::kProfile},
    {"FolowSrcFreq", E::kBool, MP_ENGINE_FIELD(followSourceRate), L::kStored, 0, 0, 0, nullptr,
     &ReadFollowRate},
    {"USBReplaceVolume", E::kBool, MP_FIELD(MutableSettings().USBReplaceVolume), L::kNotRead},
    {"USBReleaseIdle", E::kBool, MP_ENGINE_FIELD(USBReleaseIdle), L::kNotRead},
    {"USBLinearVolume", E::kBool, MP_ENGINE_FIELD(USBLinearVolume), L::kNotRead},
    {"USBVolumeCtrl", E::kBool, MP_FIELD(MutableSettings().USBVolumeCtrl), L::kNotRead},
    {"USBMinVolume", E::kFloat, MP_ENGINE_FIELD(USBMinVolume), L::kNotRead},
    {"USBMaxVolume", E::kFloat, MP_ENGINE_FIELD(USBMaxVolume), L::kNotRead},
    {"USBDigital", E::kBool, MP_ENGINE_FIELD(USBDigital), L::kNotRead},
    {"USBNoCIface", E::kBool, MP_ENGINE_FIELD(USBNoCIface), L::kNotRead},
    {"USBForceUac1", E::kBool, MP_ENGINE_FIELD(USBForceUac1), L::kNotRead},
    {"USBForce1MsPacket", E::kBool, MP_ENGINE_FIELD(USBForce1MsPacket), L::kNotRead},
    {"OutDeviceType", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteOutDeviceType},
    {"OutDeviceName", E::kUInt32, nullptr, L::kNotRead, 0, 0, 0, &WriteOutDeviceName},
    {"RadioService", E::kUInt32, MP_FIELD(MutableRowValues().RadioService), L::kStored, 0, 0, 0,
     nullptr, &ReadRadioService},
    {"Profile", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteProfile, &ReadProfile},
    {"ShowAdverts", E::kBool, MP_FIELD(MutableRowValues().ShowAdverts), L::kStored},
    {"GenAIHost", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteGenAiHost, &ReadGenAiHost},
    {"RConsoleHost", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteConsoleHost, &ReadConsoleHost},
    {"RConsoleAddr", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteConsoleAddr, &ReadConsoleAddr},
    {"RConsolePort", E::kInt32, MP_FIELD(MutableSettings().RConsolePort), L::kRanged, 1, 65535,
     33201},
    {"RConsoleKey", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteConsoleKey, &ReadConsoleKey},
    {"NewsFeedURL", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteNewsFeedUrl, &ReadNewsFeedUrl},
    {"RadioIcecastSite", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteRadioText<0>,
     &ReadRadioText<0>},
    {"RadioShoutcastSite", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteRadioText<1>,
     &ReadRadioText<1>},
    {"RadioTuneInHost", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteRadioText<2>,
     &ReadRadioText<2>},
    {"RadioShoutcastKey", E::kUInt32, nullptr, L::kStored, 0, 0, 0, &WriteRadioText<3>,
     &ReadRadioText<3>},
};

#undef MP_FIELD

// Writes an option that has no write hook. The caller must have checked that field is not null,
// because it is called at once.
void WritePlain(CPlayer& p, const SMiscKey& k, SettingTextWriter& w) {
    void* f = k.field(p);
    switch (k.held) {
        case E::kBool:
            w.AddBool(k.key, *static_cast<bool*>(f));
            break;
        case E::kIntBool:
            // The number is reduced to a switch, so anything but 0 is written as on.
            w.AddBool(k.key, *static_cast<int32_t*>(f) != 0);
            break;
        case E::kInt32:
            w.AddInt32(k.key, *static_cast<int32_t*>(f));
            break;
        case E::kUInt32:
            w.AddUInt32(k.key, *static_cast<uint32_t*>(f));
            break;
        case E::kIntAsU32:
            // The cast keeps the bits, so ReadPlain gets the same int32_t back after its own cast
            // in the other direction.
            w.AddUInt32(k.key, static_cast<uint32_t>(*static_cast<int32_t*>(f)));
            break;
        case E::kUInt8:
            w.AddUInt32(k.key, *static_cast<uint8_t*>(f));
            break;
        case E::kFloat:
            w.AddFloat(k.key, *static_cast<float*>(f));
            break;
    }
}

// Keys that are not ranged pass with any value. Limits and values are compared as double, which
// holds each int32_t and uint32_t exactly, so one function serves both. RewindPCT runs from 0 to
// 90: 90 passes and 91 does not.
bool InRange(const SMiscKey& k, double v) {
    return k.load != L::kRanged || (v >= k.low && v <= k.high);
}

// The counterpart of WritePlain, with the same need for a field that is not null. It stores
// straight into the field without telling other parts of the player, so an option that must act at
// once needs a read hook.
void ReadPlain(CPlayer& p, const SMiscKey& k, const std::string& value) {
    void* f = k.field(p);
    switch (k.held) {
        case E::kBool:
            *static_cast<bool*>(f) = settings::ReadSettingBool(value);
            break;
        case E::kIntBool:
            *static_cast<int32_t*>(f) = settings::ReadSettingBool(value) ? 1 : 0;
            break;
        case E::kInt32: {
            // Read into a local first, so the field goes straight from its old value to the
            // accepted one and does not hold a value outside the range in between. A FastSeekTime
            // of 70000 is stored as 1500.
            const int32_t v = settings::ReadSettingInt32(value);
            *static_cast<int32_t*>(f) = InRange(k, v) ? v : static_cast<int32_t>(k.fallback);
            break;
        }
        case E::kUInt32: {
            const uint32_t v = settings::ReadSettingUInt32(value);
            *static_cast<uint32_t*>(f) = InRange(k, v) ? v : static_cast<uint32_t>(k.fallback);
            break;
        }
        case E::kIntAsU32: {
            // The range is tested while the value is still unsigned, and the result is then cast
            // for the field. A NetBufferSize of 200 lies below 250 and is stored as 15000.
            const uint32_t v = settings::ReadSettingUInt32(value);
            *static_cast<int32_t*>(f) =
                static_cast<int32_t>(InRange(k, v) ? v : static_cast<uint32_t>(k.fallback));
            break;
        }
        case E::kUInt8:
            *static_cast<uint8_t*>(f) = static_cast<uint8_t>(settings::ReadSettingUInt32(value));
            break;
        case E::kFloat: {
            // One number serves twice: it is handed to ReadFloat as the start value, and it is
            // taken when a ranged value lies outside. InRange is not used for floats because it
            // compares with the limits as double.
            const float start = static_cast<float>(k.fallback);
            const float v = rows::ReadFloat(value, start);
            // The limits as a float holds them: a value stored at a limit
            // (0.97 is a little above 0.97 as a float) reads back as itself.
            const bool in = k.load != L::kRanged ||
                            (v >= static_cast<float>(k.low) && v <= static_cast<float>(k.high));
            *static_cast<float*>(f) = in ? v : start;
            break;
        }
    }
}

bool WriteMisc(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    // Fails before anything is written, so a missing player does not replace the stored row with
    // an empty one.
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    SettingTextWriter w;
    // The table order is the order of the text. A write hook comes before the field, and since a
    // hook may add nothing, the row can lack keys such as Locale or OutDeviceName.
    for (const SMiscKey& k : kKeys) {
        if (k.write != nullptr)
            k.write(*player, w, k.key);
        else if (k.field != nullptr)
            WritePlain(*player, k, w);
    }
    return settings::WriteSettingRow(connection, transaction, kMiscRow, kMiscVersion, w.Text());
}

// Applies items to the player without a version check, which ParseMisc does beforehand.
// ApplyMiscSeeds calls it too, so seeds meet the same hooks and ranges as stored values. Null data
// is read as an empty text and changes nothing.
void ParseMiscItems(CPlayer& player, const char* data) {
    settings::SettingItemReader reader(data != nullptr ? data : "");
    settings::SSettingItem item;
    // Items take effect in the order of the text and not of the table. A key that occurs twice
    // ends with the later value, an unknown key is skipped, and options without an item keep their
    // values.
    while (reader.Next(item)) {
        if (item.key == "BasicUI") continue;  // only its presence tells, as `OS`
        // An older name for Vibrator that is not in the table, so it is handled before the search.
        // If a text has both names, the later item decides.
        if (item.key == "ButtonFeedbackEnabled") {
            ReadVibrator(player, item.Value());
            continue;
        }
        for (const SMiscKey& k : kKeys) {
            if (item.key != k.key) continue;
            // This break leaves the table search alone, so the item is passed over and the next
            // one is read.
            if (k.load == L::kNotRead || k.load == L::kProfile) break;
            if (k.read != nullptr)
                k.read(player, item.Value());
            else if (k.field != nullptr)
                ReadPlain(player, k, item.Value());
            break;
        }
    }
}

void ParseMisc(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    // A version 1 text is used twice. The library parser picks out its own keys, and being handed
    // version 1 it accepts the text; the items that are this row's are then read below like those
    // of version 2.
    if (version == 1) {
        // The first format kept the library keys in this row too: they go to
        // the library row's parser, and both rows are written anew.
        if (const settings::SSettingArea& library =
                settings::GetSettingArea(settings::kAreaMediaLibrary);
            library.parser != nullptr)
            library.parser(1, data);
        player->SetDirtyFlag(settings::kAreaMediaLibrary);
        player->SetDirtyFlag(settings::kAreaMisc);
    } else if (version != 2) {
        // Leaves before the roots file is looked at, so a row of an unknown version changes
        // nothing at all.
        return;
    }
    ParseMiscItems(*player, data);
    // The host's roots file wins over the stored one and is stored itself.
    const std::string seed = CastRootsSeed();
    // The comparison keeps the row from being marked for writing when the stored path already
    // matches the host's. An empty seed means the host gave no file, and the stored path stands.
    if (!seed.empty() && seed != player->Settings().CastRootsFile) {
        player->MutableSettings().CastRootsFile = seed;
        player->SetDirtyFlag(settings::kAreaMisc);
    }
}

// The seeds of keys the parser does not read (the engine's and the output
// driver's, which the engine start reads from the stored row one by one).
// An option the audio profile holds is the profile's: stored here, the
// profile applied after the start would only switch the engine back.
void StoreUnparsedSeeds(CDb& db, const std::string& seeds) {
    settings::SettingItemReader reader(seeds);
    settings::SSettingItem item;
    while (reader.Next(item)) {
        for (const SMiscKey& k : kKeys) {
            if (item.key != k.key) continue;
            // Keys with other load rules are left to ApplyMiscSeeds, which sends the same seeds
            // through the parser. A key missing from the table is ignored by both.
            if (k.load == L::kNotRead) {
                // Stores the one item in the row and leaves the player's field as it is. WriteMisc
                // builds the row from the fields, so a row written before the engine start has
                // read this item would put the old value back.
                db.StoreMiscSettingItem(k.key, item.Value().c_str());
            } else if (k.load == L::kProfile) {
                if (oxalcp::CLog* log = util::GetLogger())
                    log->information("MP", "setting %s: the audio profile's option, left as it is",
                                     k.key);
            }
            break;
        }
    }
}

void Install() {
    // Registers the row for the first load pass. The version given here is the one WriteMisc
    // passes to WriteSettingRow, so both must come from kMiscVersion.
    settings::InstallSettingArea(
        settings::kAreaMisc,
        {kMiscRow, kMiscVersion, settings::ELoadPass::kFirst, &WriteMisc, &ParseMisc});
}

}  // namespace misc_rows

void InstallMiscRows() { misc_rows::Install(); }

namespace misc_rows {
// Held while an item is appended and while the string is copied, the two places where g_misc_seeds
// is touched.
std::mutex g_misc_seed_mutex;
std::string g_misc_seeds;  // "key:value;" items, values escaped as the row stores them

// Returns a copy, so the lock is released before items are parsed or stored and no setter or
// database call runs under it. The seeds are not cleared, so both users see the full list.
std::string Seeds() {
    std::lock_guard<std::mutex> hold(g_misc_seed_mutex);
    return g_misc_seeds;
}
}  // namespace misc_rows

// Handles the seeds that ParseMiscItems skips. It has to run before the engine start reads its
// keys from the stored row, or the seeds come too late for that start.
void StoreEngineMiscSeeds(CDb& db) { misc_rows::StoreUnparsedSeeds(db, misc_rows::Seeds()); }

// Belongs after the stored row has been parsed: the value applied last stays, so a row loaded
// afterwards would overwrite the seeds it has keys for.
void ApplyMiscSeeds(CPlayer& player) {
    const std::string seeds = misc_rows::Seeds();
    // Without seeds the row is not marked, so a plain start causes no extra write.
    if (seeds.empty()) return;
    misc_rows::ParseMiscItems(player, seeds.c_str());
    // Marks the row so that the seeded values are saved and hold in later runs without the seed.
    player.SetDirtyFlag(settings::kAreaMisc);
}

}  // namespace ovix::mp

extern "C" void APP_AddMiscSetting(const char* key, const char* value) {
    // A key is required, but an empty value is accepted and is added as "key:;", which can clear a
    // text option.
    if (key == nullptr || *key == '\0' || value == nullptr) return;
    std::string item;
    // The row's separators inside a value go in as the row writes them.
    for (const char* v = value; *v != '\0'; ++v) {
        // The percent sign is escaped too, or a value that really contains "%3A" would be read
        // back as ":". "a:b;c" becomes "a%3Ab%3Bc" and "50%" becomes "50%25". The input is walked
        // once, so the percent signs added here are not escaped again.
        if (*v == '%')
            item += "%25";
        else if (*v == ':')
            item += "%3A";
        else if (*v == ';')
            item += "%3B";
        else
            item += *v;
    }
    // Taken after the item is complete, so the lock covers just the append.
    std::lock_guard<std::mutex> hold(ovix::mp::misc_rows::g_misc_seed_mutex);
    // The key goes in as given, without escaping, so it must not contain ":" or ";". A key added
    // twice gives two items, and since ParseMiscItems applies them in order, the later one counts.
    ovix::mp::misc_rows::g_misc_seeds += std::string(key) + ":" + item + ";";
}

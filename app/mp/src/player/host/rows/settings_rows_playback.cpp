// The playback and list rows: gains and fades ("SETTING__GAIN", bits 13 and
// 14), the device volumes ("SETTING__DEV_VOLUME", bit 26), the output kinds'
// DSP profiles ("SETTING__PROFILE_MGR", bit 27), the wake alarm
// ("SETTING__WAKE", bit 15), loop, shuffle and the sources' order
// ("SETTING__PLISTBHVR", bit 16), the browser and resume texts
// ("SETTING__PLIST", "SETTING__PLIST_POS", bits 17 and 18) and the queue
// ("SETTING__QUEUE", bit 19, with its track table).
//
// Rows may come from a restored archive: besides the format's own range
// checks, the volume reads as at most 0 mB, a device volume as 0 to 1 and a
// float that is not finite as its key's start value.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ovixsql/sql.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/host/rows/settings_rows_support.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/dsp_engine.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/audio_profiles.h"
#include "settings/data_text.h"
#include "settings/device_volumes.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "util/units/output_names.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace playback_rows {

using settings::ExecuteStatement;
using settings::ReadSettingBool;
using settings::ReadSettingInt32;
using settings::ReadSettingInt64;
using settings::ReadSettingUInt32;
using settings::SettingTextWriter;

// Each row name is used by its writer and again by the area table in Install, and the queue's also
// in a DELETE. Rows already stored under an old name would no longer be matched if a name changed
// here.
constexpr char kGainRow[] = "SETTING__GAIN";
constexpr char kDevVolumeRow[] = "SETTING__DEV_VOLUME";
constexpr char kProfileRow[] = "SETTING__PROFILE_MGR";
constexpr char kWakeRow[] = "SETTING__WAKE";
constexpr char kBehaviourRow[] = "SETTING__PLISTBHVR";
constexpr char kListRow[] = "SETTING__PLIST";
constexpr char kListPosRow[] = "SETTING__PLIST_POS";
constexpr char kQueueRow[] = "SETTING__QUEUE";
// The leading list holds, by index: 0 volume in mB, 1 gain slider shown, 2 preamp in mB, 3
// crossfeed on, 4 crossfeed frequency, 5 crossfeed level, 6 fades on, 7 crossfade mode, 8 fade-in
// ms, 9 fade-out ms, 10 dither on. WriteGain and ParseGain both rely on these positions, so a new
// value must not shift the others.
constexpr uint32_t kGainLeadCount = 11;
constexpr int32_t kLoopAB = 3;

// ---- SETTING__GAIN ------------------------------------------------------------------

const SCrossfeedPreset* SelectedCrossfeed(const CPlayer& p) {
    // With three presets, ids 0 to 2 select one; -1 or 3 gives null, which callers must handle.
    // The pointer leads into the player's own preset vector, so it must not be held across a
    // change to that vector.
    const int32_t id = p.DspOptions().crossfeedId;
    return id >= 0 && id < static_cast<int32_t>(p.DspOptions().crossfeedPresets.size())
               ? &p.DspOptions().crossfeedPresets[static_cast<size_t>(id)]
               : nullptr;
}

// The row is a space-separated list of numbers closed by ';', followed by keyed items. ParseGain
// splits at that first ';', so nothing in the leading list may contain one.
bool WriteGain(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    const CPlayer& p = *player;
    const SSettingsBlock& s = p.Settings();
    const SCrossfeedPreset* crossfeed = SelectedCrossfeed(p);
    // While AGP runs with its gain reset on, the configured reset gain is stored instead of the
    // momentary gain. It is scaled by 100 to match the mB of the other branch: -3.5 becomes -350.
    const int32_t preamp = s.AGP && s.AGPResetGain
                               ? static_cast<int32_t>(std::lround(s.AGPResetGainValue * 100.0))
                               : dsp::LinearToMillibel(p.SoundGain());
    SettingTextWriter floats;  // the float form, borrowed for the leading list
    floats.AddFloat("f", crossfeed != nullptr ? crossfeed->Frequency : 0.0f)
        .AddFloat("l", crossfeed != nullptr ? crossfeed->Level : 0.0f);
    // The two one-letter keys exist only to get the writer's float format. Splitting at ';' gives
    // one piece per item, and substr(2) below drops the letter and the separator after it, leaving
    // the bare number. Longer keys here would break that offset.
    const std::vector<std::string> f = rows::SplitText(floats.Text(), ';');
    std::string lead = std::to_string(dsp::LinearToMillibel(p.MasterVolume())) + " " +
                       (p.RowValues().gainSliderShown ? "1" : "0") + " " + std::to_string(preamp) +
                       " " + (p.DspOptions().crossfeedEnabled ? "1" : "0") + " " + f[0].substr(2) +
                       " " + f[1].substr(2) + " " + (p.PlaybackModes().fadesOn ? "1" : "0") + " " +
                       (p.PlaybackModes().crossfadeMode ? "1" : "0") + " " +
                       std::to_string(p.PlaybackModes().fadeInMs) + " " +
                       std::to_string(p.PlaybackModes().fadeOutMs) + " " +
                       (p.DspOptions().ditherEnabled ? "1" : "0") + ";";
    SettingTextWriter w;
    w.AddBool("AGP", s.AGP);
    // This load pairs with the atomic store at the end of ParseGain, since the field is shared
    // with another thread.
    w.AddFloat("AGPSens", std::atomic_ref<const float>(s.AGPSens).load());
    w.AddBool("AGPResetGain", s.AGPResetGain).AddFloat("AGPResetGainValue", s.AGPResetGainValue);
    w.AddInt32("DitherType", s.DitherType).AddBool("CrossfadeManual", s.CrossfadeManual);
    w.AddInt32("CrossfadeIn", s.CrossfadeIn).AddInt32("CrossfadeOut", s.CrossfadeOut);
    return settings::WriteSettingRow(connection, transaction, kGainRow, 3, lead + w.Text());
}

// Nothing in the player changes until the version and the length of the leading list are accepted.
// After that, missing keys fall into two groups: AGP, its sensitivity and its gain reset go back
// to start values, while DitherType and CrossfadeManual keep what the player already has.
void ParseGain(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != 3 || data == nullptr) return;
    CPlayer& p = *player;
    SSettingsBlock& s = p.MutableSettings();
    const std::string text(data);
    // Without a ';' the position is npos; substr then takes the whole text as the leading list,
    // and the keyed part is read from an empty string further down.
    const size_t end = text.find(';');
    const std::vector<std::string> lead = rows::SplitText(text.substr(0, end), ' ');
    // Fewer numbers than the format has: the whole row is ignored.
    if (lead.size() < kGainLeadCount) return;
    int32_t n[kGainLeadCount] = {};
    // Indexes 4 and 5 are floats and stay 0 in this array; they are read separately below and must
    // not be taken from n.
    for (uint32_t i = 0; i < kGainLeadCount; ++i)
        if (i != 4 && i != 5) n[i] = ReadSettingInt32(lead[i]);
    // If the stored frequency or level cannot be used, the selected preset's present value serves
    // as the fallback, so writing it back below leaves the preset as it was.
    const SCrossfeedPreset* shown = SelectedCrossfeed(p);
    const float frequency = rows::ReadFloat(lead[4], shown != nullptr ? shown->Frequency : 0.0f);
    const float level = rows::ReadFloat(lead[5], shown != nullptr ? shown->Level : 0.0f);
    // The leading list sets the fade times in both places, but the keyed CrossfadeIn and
    // CrossfadeOut later replace only the settings' copy. With 300 at index 8 and CrossfadeIn 500,
    // fadeInMs stays 300 and the setting ends as 500.
    p.PlaybackModes().fadeInMs = n[8];
    p.PlaybackModes().fadeOutMs = n[9];
    s.CrossfadeIn = n[8];
    s.CrossfadeOut = n[9];

    // These are gathered first and applied at the end, after the volume and the preamp are set. A
    // row without the keys therefore turns AGP and its gain reset off instead of leaving them as
    // they are.
    bool agp = false, agpResetGain = false;
    float agpSens = 1.0f;
    settings::SettingItemReader reader(end == std::string::npos ? "" : data + end + 1);
    settings::SSettingItem item;
    while (reader.Next(item)) {
        const std::string v = item.Value();
        if (item.key == "AGP")
            agp = ReadSettingBool(v);
        else if (item.key == "AGPSens") {
            const float sens = rows::ReadFloat(v, 1.0f);
            // Limits the sensitivity to 0.01 to 1: a stored 0 becomes 0.01 and 2.5 becomes 1.
            agpSens = sens < 0.01f ? 0.01f : (sens > 1.0f ? 1.0f : sens);
        } else if (item.key == "AGPResetGain")
            agpResetGain = ReadSettingBool(v);
        else if (item.key == "DitherType")
            s.DitherType = ReadSettingInt32(v);
        else if (item.key == "CrossfadeManual")
            s.CrossfadeManual = ReadSettingBool(v);
        else if (item.key == "CrossfadeIn")
            s.CrossfadeIn = ReadSettingInt32(v);
        else if (item.key == "CrossfadeOut")
            s.CrossfadeOut = ReadSettingInt32(v);
        // `AGPResetGainValue` comes back through the preamp of the leading list.
    }

    // A volume above 0 mB would amplify past full scale.
    p.SetGlobalVolume(n[0] > 0 ? 0 : n[0], true, true);
    // When the row was saved with AGP and its gain reset on, this number is the reset gain, not a
    // momentary preamp value.
    p.SetPreampGain(n[2], true, true);
    // WriteGain reads the flag from the row values, so it is kept there as well as passed to the
    // setter.
    p.MutableRowValues().gainSliderShown = n[1] != 0;
    p.SetGainSliderShown(n[1] != 0, false);
    // The preset is looked up afresh; with no valid selection the row's frequency and level are
    // dropped. The cast takes off only the const that the helper's const parameter brings in, as
    // this player is mutable. Both values are in place before crossfeed is switched on or off.
    if (SCrossfeedPreset* crossfeed = const_cast<SCrossfeedPreset*>(SelectedCrossfeed(p))) {
        crossfeed->Frequency = frequency;
        crossfeed->Level = level;
    }
    p.SetCrossfeedEnabled(n[3] != 0);
    p.SetFadeEnabled(n[6] != 0, false);
    p.SetCrossfadeMode(n[7] != 0, false);
    p.SetDitherEnabled(n[10] != 0);
    s.AGP = agp;
    p.SetAgpResetGainEnabled(agpResetGain);
    // The level analysis thread reads the sensitivity.
    std::atomic_ref<float>(s.AGPSens).store(agpSens);
}

// ---- SETTING__DEV_VOLUME ----------------------------------------------------------

bool WriteDeviceVolumes(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const DeviceVolumeTable* table = util::GetOutputVolumes();
    // A missing table counts as success with nothing to store, unlike a missing player in the
    // other writers, which returns false.
    if (table == nullptr) return true;
    SettingTextWriter w;
    for (uint32_t kind = 0; kind < kOutputKindCount; ++kind)
        if (const char* name = util::GetOutputKindToken(kind))
            w.AddFloat(name, GetDeviceVolume(*table, kind));
    return settings::WriteSettingRow(connection, transaction, kDevVolumeRow, 1, w.Text());
}

// Kinds that the row does not name keep their present volume, since the table is not reset first.
void ParseDeviceVolumes(uint32_t version, const char* data) {
    DeviceVolumeTable* table = util::GetOutputVolumes();
    if (table == nullptr || version != 1 || data == nullptr) return;
    settings::SettingItemReader reader(data);
    settings::SSettingItem item;
    while (reader.Next(item)) {
        // An item without a key must be skipped here, because a name that matches no kind is
        // stored under kind 0 below and would overwrite that volume.
        if (item.key.empty()) continue;
        const uint32_t kind = util::ParseOutputKindToken(std::string(item.key).c_str());
        float volume = rows::ReadFloat(item.Value(), kStartDeviceVolume);
        volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
        // A kind outside the table is stored under kind 0. Items are applied in row order, so if
        // several end up there, the last one wins.
        SetDeviceVolume(*table, kind < kOutputKindCount ? kind : 0, volume);
    }
}

// ---- SETTING__PROFILE_MGR -----------------------------------------------------------

bool WriteProfileBindings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    const CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return true;
    std::string pairs;
    // All bindings go into one item as name|id pairs joined by commas, for instance a|5,b|0. Kinds
    // without a token are left out, and the comma is added only before a second or later pair, so
    // a skipped kind leaves no empty pair behind.
    for (uint32_t kind = 0; kind < CAudioProfiles::kOutputKinds; ++kind) {
        const char* name = util::GetOutputKindToken(kind);
        if (name == nullptr) continue;
        if (!pairs.empty()) pairs += ',';
        pairs += std::string(name) + "|" + std::to_string(profiles->outputBindings[kind]);
    }
    SettingTextWriter w;
    w.AddName("DeviceBinding", pairs);
    return settings::WriteSettingRow(connection, transaction, kProfileRow, 1, w.Text());
}

void ParseProfileBindings(uint32_t version, const char* data) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr || version != 1 || data == nullptr) return;
    settings::SettingItemReader reader(data);
    settings::SSettingItem item;
    while (reader.Next(item)) {
        if (item.key != "DeviceBinding") continue;
        for (const std::string& pair : rows::SplitText(item.Value(), ',')) {
            // A pair without a bar is taken as a name alone and binds its kind to 0: a|5 binds 5,
            // plain a binds 0. The check for npos below is needed because bar + 1 would wrap to 0
            // and the name itself would be read as the number.
            const size_t bar = pair.find('|');
            const std::string name = pair.substr(0, bar);
            if (name.empty()) continue;
            const uint32_t kind = util::ParseOutputKindToken(name.c_str());
            // An unknown name is skipped here, not moved to kind 0 as for the device volumes; the
            // check also keeps the index inside outputBindings.
            if (kind >= CAudioProfiles::kOutputKinds) continue;
            profiles->outputBindings[kind] =
                bar == std::string::npos ? 0 : ReadSettingInt64(pair.substr(bar + 1));
        }
    }
}

// ---- SETTING__WAKE -------------------------------------------------------------------

bool WriteWake(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    const CPlayer& p = *player;
    const SSettingRowValues& r = p.RowValues();
    const playback::SWakeRestore& wake = p.PlaybackPart().TimerMarks().WakeRestore();
    SettingTextWriter w;
    // Active comes from whether the player has a next alarm, while Time is the value ArmWake last
    // kept. A disarmed alarm thus keeps its time in the row.
    w.AddBool("Active", p.NextWakeAlarm() != 0).AddInt64("Time", r.wakeTime);
    w.AddInt32("Type", wake.Type).AddBool("UseType", wake.UseType);
    w.AddUInt32("Weekdays", static_cast<uint32_t>(p.Settings().Weekdays));
    w.AddInt64("Duration", r.wakeDuration).AddBool("VolumeCtrl", wake.VolumeCtrl);
    w.AddFloat("Volume", r.wakeVolume).AddInt32("GroupType", r.wakeGroupType);
    w.AddInt64("GroupGUID", r.wakeGroupGuid);
    return settings::WriteSettingRow(connection, transaction, kWakeRow, 2, w.Text());
}

// Both row versions end here, after the other wake values are stored, so the alarm is armed with
// its weekdays and type already in place. The time is recorded even when armed is false, which
// lets WriteWake store it again.
void ArmWake(CPlayer& p, int64_t time, bool armed) {
    // The wake time is kept here as read; the alarm's own setter arms it.
    p.MutableRowValues().wakeTime = time;
    p.SetWakeTimer(time, false, armed);
}

// Version 1 is a positional list, version 2 has keys; any other version is ignored. In version 2 a
// missing key keeps the present value, except for Active and Time, which then read as off and 0.
void ParseWake(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || data == nullptr) return;
    CPlayer& p = *player;
    SSettingRowValues& r = p.MutableRowValues();
    playback::SWakeRestore& wake = p.PlaybackPart().TimerMarks().WakeRestore();
    if (version == 1) {
        const std::vector<std::string> n = rows::SplitText(data, ' ');
        // Only the armed flag and the time are required. The shorter forms fill in the rest:
        // UseType false, Weekdays 127 (the seven low bits set) and a duration of -1. Type, volume
        // and group values are not part of this version and stay unchanged.
        if (n.size() < 2) return;
        const bool armed = ReadSettingBool(n[0]);
        const int64_t time = ReadSettingInt64(n[1]);
        wake.UseType = n.size() > 2 && ReadSettingBool(n[2]);
        p.MutableSettings().Weekdays =
            n.size() > 3 ? static_cast<int32_t>(ReadSettingUInt32(n[3])) : 127;
        r.wakeDuration = n.size() > 4 ? ReadSettingInt64(n[4]) : -1;
        ArmWake(p, time, armed);
        return;
    }
    if (version != 2) return;
    bool armed = false;
    int64_t time = 0;
    settings::SettingItemReader reader(data);
    settings::SSettingItem item;
    // VolumeCtrl goes through the float reader and not the bool one, so any nonzero number, such
    // as 0.5, turns it on.
    while (reader.Next(item)) {
        const std::string v = item.Value();
        const std::string_view k = item.key;
        if (k == "Active")
            armed = ReadSettingBool(v);
        else if (k == "Time")
            time = ReadSettingInt64(v);
        else if (k == "Type") {
            const int32_t type = ReadSettingInt32(v);
            // Types outside 0 to 3 become 1, so a stored 7 reads as 1.
            wake.Type = type >= 0 && type <= 3 ? type : 1;
        } else if (k == "UseType")
            wake.UseType = ReadSettingBool(v);
        else if (k == "Weekdays")
            p.MutableSettings().Weekdays = static_cast<int32_t>(ReadSettingUInt32(v));
        else if (k == "Duration")
            r.wakeDuration = ReadSettingInt64(v);
        else if (k == "VolumeCtrl")
            wake.VolumeCtrl = rows::ReadFloat(v, 0.0f) != 0.0f;
        else if (k == "Volume")
            r.wakeVolume = rows::ReadFloat(v, r.wakeVolume);
        else if (k == "GroupType") {
            const int32_t type = ReadSettingInt32(v);
            // The accepted range is 2 to 14 with both ends included; 1 or 15 falls back to 2.
            r.wakeGroupType = type >= 2 && type <= 14 ? type : 2;
        } else if (k == "GroupGUID")
            r.wakeGroupGuid = ReadSettingInt64(v);
    }
    ArmWake(p, time, armed);
}

// ---- SETTING__PLISTBHVR ---------------------------------------------------------------

bool WriteBehaviour(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    const CPlayer& p = *player;
    SettingTextWriter w;
    w.AddBool("PbMode", p.Settings().PbMode).AddInt32("PbModeType", p.Settings().PbModeType);
    w.AddBool("Shuffle", p.Settings().Shuffle)
        .AddBool("PlistOnceRewind", p.Settings().PlistOnceRewind);
    w.AddBool("SequentialRewind", p.SequentialRewind());
    // An empty order writes no SrcOrder item, so ParseBehaviour makes no SetSourceOrder call for
    // such a row.
    if (!p.SourceOrder().empty()) {
        std::string ids;
        for (const uint32_t id : p.SourceOrder()) {
            if (!ids.empty()) ids += '|';
            // Ids are unsigned 32-bit and may exceed the int32 range. ParseBehaviour reads them as
            // 64-bit before narrowing, so 4294967295 survives the round trip.
            ids += std::to_string(static_cast<int64_t>(id));
        }
        w.AddName("SrcOrder", ids);
    }
    return settings::WriteSettingRow(connection, transaction, kBehaviourRow, 3, w.Text());
}

void ParseBehaviour(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    CPlayer& p = *player;
    if (version == 2) {
        // Version 2 is a bare list of loop flag, loop type and shuffle. The type stands second in
        // the row but is applied first, as in version 3.
        const std::vector<std::string> n = rows::SplitText(data != nullptr ? data : "", ' ');
        if (n.size() < 3) return;
        p.SetPlaybackModeType(ReadSettingInt32(n[1]));
        p.SetPlaybackMode(ReadSettingBool(n[0]), false, true);
        p.SetShuffle(ReadSettingBool(n[2]), false, true);
        return;
    }
    if (version != 3) return;
    // Loop, shuffle and type are applied after the loop over the items, so their order in the row
    // does not matter. Missing keys give loop off, shuffle off and type -1, and a null row is
    // treated as an empty one; the two rewind flags are set only when present.
    bool loop = false, shuffle = false;
    int32_t type = -1;
    settings::SettingItemReader reader(data != nullptr ? data : "");
    settings::SSettingItem item;
    while (reader.Next(item)) {
        const std::string v = item.Value();
        if (item.key == "PbMode")
            loop = ReadSettingBool(v);
        else if (item.key == "PbModeType")
            type = ReadSettingInt32(v);
        else if (item.key == "Shuffle")
            shuffle = ReadSettingBool(v);
        else if (item.key == "PlistOnceRewind")
            p.MutableSettings().PlistOnceRewind = ReadSettingBool(v);
        else if (item.key == "SequentialRewind")
            p.SetSequentialRewind(ReadSettingBool(v));
        else if (item.key == "SrcOrder") {
            std::vector<uint32_t> order;
            for (const std::string& id : rows::SplitText(v, '|'))
                order.push_back(static_cast<uint32_t>(ReadSettingInt64(id)));
            p.SetSourceOrder(std::move(order));
        }
    }
    // A row with the loop on and type 3 comes back with type 3 still selected but the loop off.
    p.SetPlaybackModeType(type);
    // An A-B loop needs its two points, which a restart does not keep.
    p.SetPlaybackMode(loop && type != kLoopAB, false, true);
    p.SetShuffle(shuffle, false, true);
}

// ---- SETTING__PLIST and SETTING__PLIST_POS ------------------------------------------------

bool WriteBrowserPosition(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    // A position that the screens part has kept takes precedence; a new reference is built only
    // when none is kept.
    std::string text = player->ScreensPart().KeptBrowserPosition();
    if (text.empty()) player->BuildBrowserReference(text);
    if (text.empty()) return true;  // nothing to keep: the row stays
    return settings::WriteSettingRow(connection, transaction, kListRow, 1, text);
}

bool WriteResumePosition(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    std::string text;
    player->BuildResumeReference(&text);
    // With no reference to store, this reports success and leaves the earlier row as it is.
    if (text.empty()) return true;
    return settings::WriteSettingRow(connection, transaction, kListPosRow, 1, text);
}

// ---- SETTING__QUEUE -------------------------------------------------------------------------

bool DeleteQueueTracks(sql::IDevice* connection, sql::INamedTransaction* transaction,
                       int64_t queue) {
    sql::Query q;
    q.Set("DELETE FROM plist_queue_music_v2 WHERE queue = ?").Bind(queue);
    return ExecuteStatement(connection, transaction, q, true);
}

// The marker row in settings holds the queue's id and the track table holds its entries. The
// marker is removed first and comes back only for an open queue that has entries, so after saving
// an empty queue ParseQueue finds no id to load.
bool WriteQueue(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    // Without a player the queue is unknown: its marker row is kept.
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    sql::Query remove;
    remove.Set("DELETE FROM settings WHERE name = ?").Bind(kQueueRow);
    ExecuteStatement(connection, transaction, remove, true);
    CPlayList* queue = player->FindQueuePlayList(kQueueListId, false);
    if (queue == nullptr) return true;  // not open: its table rows stay
    const auto id = static_cast<int64_t>(queue->id);
    // An emptied queue also loses its track rows; the marker is already gone at this point.
    if (queue->GetEntryCount() == 0) return DeleteQueueTracks(connection, transaction, id);
    sql::Query insert;
    insert.Set("INSERT INTO settings (name, version, data) VALUES (?, ?, ?)")
        .Bind(kQueueRow)
        .Bind(1)
        .Bind(std::to_string(id).c_str());
    bool result = ExecuteStatement(connection, transaction, insert, true);
    // The old tracks must go before the new ones are inserted. Otherwise a queue cut from five
    // entries to three would keep the old rows with sorder 3 and 4 beside the new 0 to 2.
    DeleteQueueTracks(connection, transaction, id);
    if (PLGroup* top = queue->GetTopGroup()) {
        uint32_t position = 0;
        for (PLEntry* entry : top->entries) {
            // The list ends at the first null entry; later entries are not stored.
            if (entry == nullptr) break;
            sql::Query track;
            track.Set("INSERT INTO plist_queue_music_v2 (queue, music, sorder) VALUES (?, ?, ?)")
                .Bind(id)
                .Bind(static_cast<int64_t>(entry->id))
                .Bind(position++);
            // The call stands before && on purpose: with result first, one failed insert would
            // short-circuit and skip the remaining tracks. This way each track is tried, and a
            // single failure still makes the result false.
            result = ExecuteStatement(connection, transaction, track, true) && result;
        }
    }
    return result;
}

void ParseQueue(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != 1 || data == nullptr || *data == '\0') return;
    // The number is the list id that WriteQueue stored in the marker row; 0 is taken as no queue.
    const int64_t id = ReadSettingInt64(data);
    if (id == 0) return;
    CPlayList* queue = player->FindQueuePlayList(static_cast<uint64_t>(id), true);
    // A queue that already has entries is left alone, so loading neither replaces nor doubles
    // them.
    if (queue == nullptr || queue->GetEntryCount() != 0) return;
    // A failed load is followed by Clear, so no partly filled queue remains.
    if (!queue->LoadFromLibrary(7, static_cast<uint64_t>(id), 0)) queue->Clear();
}

// Each version here must match the one its writer passes to WriteSettingRow and the one its parser
// accepts, so raising a version means changing all three. The list, resume and queue rows are
// assigned to the second pass.
void Install() {
    using P = settings::ELoadPass;
    using settings::InstallSettingArea;
    InstallSettingArea(settings::kAreaGain, {kGainRow, 3, P::kFirst, &WriteGain, &ParseGain});
    // Two areas share the gain row, so a change in either rewrites the whole row through
    // WriteGain. Only the first has a parser and a load pass, which keeps the row from being
    // applied twice.
    InstallSettingArea(settings::kAreaGainToo, {kGainRow, 3, P::kNone, &WriteGain, nullptr});
    InstallSettingArea(settings::kAreaWake, {kWakeRow, 2, P::kFirst, &WriteWake, &ParseWake});
    InstallSettingArea(settings::kAreaPlistBehaviour,
                       {kBehaviourRow, 3, P::kFirst, &WriteBehaviour, &ParseBehaviour});
    // This row and the resume row below are only written here; their entries name no parser.
    InstallSettingArea(settings::kAreaPlist,
                       {kListRow, 1, P::kSecond, &WriteBrowserPosition, nullptr});
    InstallSettingArea(settings::kAreaPlistPos,
                       {kListPosRow, 1, P::kSecond, &WriteResumePosition, nullptr});
    InstallSettingArea(settings::kAreaQueue, {kQueueRow, 1, P::kSecond, &WriteQueue, &ParseQueue});
    // The device volumes have a parser but belong to neither the first nor the second load pass.
    InstallSettingArea(settings::kAreaDevVolume,
                       {kDevVolumeRow, 1, P::kNone, &WriteDeviceVolumes, &ParseDeviceVolumes});
    InstallSettingArea(settings::kAreaProfileBindings,
                       {kProfileRow, 1, P::kFirst, &WriteProfileBindings, &ParseProfileBindings});
}

}  // namespace playback_rows

void InstallPlaybackRows() { playback_rows::Install(); }

}  // namespace ovix::mp

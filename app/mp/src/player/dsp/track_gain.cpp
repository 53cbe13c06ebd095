// The gain of the current track: the level analysis's stored gain and DC
// offset when the library has a record for the track (the preamp saved and
// given back when the track changes), else ReplayGain; the shown ReplayGain
// value and its events; the preamp set at once or as a ramp.
#include "player/dsp/track_gain.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "db/db.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/dsp/new_sounds.h"
#include "player/ports/dsp_engine.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_types.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/eq_presets.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"
#include "tracks/track_text.h"

namespace ovix::mp {

namespace {

constexpr float kSmallestNormal = std::numeric_limits<float>::min();
constexpr float kFloorDb = -758.0f;
constexpr int32_t kFloorMb = -75800;
// The frame interval while the preamp ramps.
constexpr int32_t kAgpRampFrameMs = 33;

float LinearToDb(float gain) {
    if (!(std::fabs(gain) > kSmallestNormal)) return kFloorDb;
    return 20.0f * std::log10(gain);
}

int32_t DbToMillibel(float db) {
    const float gain = std::pow(10.0f, db * 0.05f);
    if (!(gain > kSmallestNormal)) return kFloorMb;
    return static_cast<int32_t>(std::lround(2000.0 * std::log10(static_cast<double>(gain))));
}

// A gain this close to 0 dB counts as none.
float Snap(float db) { return std::fabs(db) < 0.001f ? 0.0f : db; }

constexpr uint32_t kReplayGainTrackMode = 0x8000;
constexpr uint32_t kReplayGainAlbumMode = 0x4000;

// Album lists, and folder lists whose songs are all of one album.
bool IsAlbumList(const CPlayList* list) {
    if (list == nullptr) return false;
    if (list->type == kListAlbum) return true;
    return (list->type == kListFolder || list->type == kListFolderTree) && list->singleAlbum != 0;
}

}  // namespace

namespace dsp {

float TrackGainDbFor(CPlayerDsp& player, uint32_t sound, const CPlayList* list,
                     const PLEntry* entry) {
    if (sound == 0 || player.DspPart().Ports().IsDopSound(sound)) return 0.0f;
    // Without an entry the current sound's track is named by its source.
    const uint64_t track = entry != nullptr ? entry->id
                           : sound == player.DspPart().Ports().CurrentSound()
                               ? static_cast<uint64_t>(player.DspPart().Ports().GetCurrentTrackId())
                               : 0;
    const STrackGain& stored = player.DspPart().TrackGain();
    if (player.DspOptions().trackGainInForce && track != 0 && track == stored.trackId)
        return Snap(LinearToDb(stored.normGain));
    if (track != 0) {
        if (CDb* db = GetPlayerDatabase()) {
            if (const auto record = db->FindDSPProto(track)) return Snap(LinearToDb(record->gain));
        }
    }
    return Snap(GetReplayGainDb(player, sound, list, entry));
}

float GetReplayGainDb(CPlayerDsp& player, uint32_t sound, const CPlayList* list,
                      const PLEntry* entry) {
    const auto& settings = player.DspPart().Ports().Settings();
    const auto& rowValues = player.DspPart().Ports().RowValues();
    if (!settings.ReplayGain || sound == 0) return 0.0f;
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return 0.0f;
    // The gains the format read from the stream's tags.
    sfx::SStreamFormatInfo info{};
    if (sfx::IStreamFormat* format = target->GetStreamFormat())
        format->GetFormat(&info, sfx::kInfoGain);
    const bool hasTrack = (info.gain.flags & sfx::kGainTrack) != 0;
    const bool hasAlbum = (info.gain.flags & sfx::kGainAlbum) != 0;
    const uint32_t flags = rowValues.replayGainFlags;
    const bool albumMode =
        (IsAlbumList(list) && settings.ReplayGainAlbumList) || (flags & kReplayGainAlbumMode) != 0;
    const bool trackMode = !albumMode && (flags & kReplayGainTrackMode) != 0;
    const float fallback = rowValues.ReplayGainDefV;
    float db = fallback;
    if (albumMode) {
        if (hasAlbum)
            db = info.gain.album_gain;
        else if (hasTrack)
            db = info.gain.track_gain;
    } else if (trackMode) {
        if (hasTrack)
            db = info.gain.track_gain;
        else if (hasAlbum)
            db = info.gain.album_gain;
    }
    // A cue sheet's track plays a part of one file whose tags hold no gain
    // of its own: the sheet's stored gains count instead.
    if (entry != nullptr && (albumMode || trackMode)) {
        float album = 0.0f, track = 0.0f;
        CDb* library = GetPlayerDatabase();
        if (library != nullptr &&
            library->GetCueReplayGain(entry->cueId, entry->id, album, track)) {
            const float first = albumMode ? album : track;
            const float second = albumMode ? track : album;
            if (std::fabs(first) > 1e-6f)
                db = first;
            else if (std::fabs(second) > 1e-6f)
                db = second;
        }
    }
    // A gain no float level can carry falls back to the default.
    const float linear = std::pow(10.0f, db * 0.05f);
    if (!std::isfinite(linear) || !(linear >= kSmallestNormal)) return fallback;
    return db;
}

float GetTrackGainDb(CPlayerDsp& player) {
    return TrackGainDbFor(player, player.DspPart().Ports().CurrentSound(),
                          player.DspPart().Ports().ActiveList(),
                          player.DspPart().Ports().CurrentEntry());
}

}  // namespace dsp

// The ReplayGain options: each stores its value and gives the current sound
// its gain again.
void CPlayerDsp::SetReplayGainType(uint32_t flags) {
    DspPorts().StoreReplayGainModes(flags, kReplayGainTrackMode | kReplayGainAlbumMode);
    ApplyCurrentTrackGain();
}

void CPlayerDsp::SetReplayGainDefaultValue(float db) {
    DspPorts().SetReplayGainDefault(db);
    ApplyCurrentTrackGain();
}

void CPlayerDsp::SetReplayGainAlbumList(bool albumList) {
    DspPorts().StoreSetting(&SSettingsBlock::ReplayGainAlbumList, albumList);
    ApplyCurrentTrackGain();
}

void CPlayerDsp::ApplyCurrentTrackGain() {
    const uint32_t sound = DspPorts().CurrentSound();
    if (sound == 0 || DspPorts().IsDopSound(sound)) return;
    sfx::ISound* target = dsp::SoundOf(sound);
    if (target == nullptr) return;
    target->SetGainDecibels(dsp::GetTrackGainDb(*this));
}

void CPlayerDsp::ApplyTrackGain(bool check) {
    sfx::IMasterMix* master = dsp::OutputMaster();
    if (master == nullptr) return;
    bool applied = false;
    int64_t track = 0;
    if (check && !DspPorts().IsDopSound(DspPorts().CurrentSound()) &&
        DspPorts().CurrentSound() != 0)
        track = DspPorts().GetCurrentTrackId();
    bool handled = false;
    dsp::CDspPart& part = DspPart();
    const dsp::STrackGain& stored = part.TrackGain();
    if (track != 0 && DspOptions().trackGainInForce &&
        static_cast<uint64_t>(track) == stored.trackId) {
        // The stored gain already applies.
        applied = true;
        handled = true;
    }
    std::optional<CDb::SDSPProto> record;
    if (!handled && track != 0) {
        if (CDb* db = GetPlayerDatabase()) record = db->FindDSPProto(static_cast<uint64_t>(track));
    }
    if (!handled && record) {
        // The gain and preamp in force before the first stored gain come
        // back when no stored gain applies any more.
        if (!DspOptions().trackGainInForce) {
            sfx::IListener* listener = sfx::mini::System::Instance().listener;
            part.SaveLevelsBeforeGain(
                listener != nullptr ? listener->GetGain() : part.MasterVolume(),
                part.SoundGainMb());
        }
        part.TakeTrackGain(static_cast<uint64_t>(track), record->gain, record->dcOffset,
                           record->isRms);
        MutableDspOptions().trackGainInForce = true;
        const float db = std::fabs(stored.normGain) < 0.001f ? 0.0f : LinearToDb(stored.normGain);
        const float offset = std::fabs(stored.dcOffset) < 0.0001f ? 0.0f : stored.dcOffset;
        master->SetDcOffset(offset);
        if (sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound()))
            sound->SetGainDecibels(db);
        if (!stored.isRms) SetPreampGain(0, true, true);
        applied = true;
        handled = true;
    }
    if (!handled) {
        if (stored.savedVolume >= 0.0f) SetPreampGain(stored.savedPreampMb, true, true);
        part.ClearTrackGain();
        MutableDspOptions().trackGainInForce = false;
        master->SetDcOffset(0.0f);
        ApplyCurrentTrackGain();
        applied = false;
    }
    STaskPayload<kTaskTrackGainState>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskTrackGainState>(RegisteredTaskBody(kTaskTrackGainState), &payload);
    if (payload == nullptr) return;
    const uint8_t bytes[2] = {static_cast<uint8_t>(applied ? 1 : 0),
                              static_cast<uint8_t>(stored.isRms ? 1 : 0)};
    std::memcpy(payload->args, bytes, sizeof bytes);
    DspPorts().PostTaskReplace(task);
}

void CPlayerDsp::UpdateReplayGainState() {
    float g = dsp::GetTrackGainDb(*this);
    const bool enabled = DspPorts().CurrentSound() != 0 &&
                         dsp::SoundOf(DspPorts().CurrentSound()) != nullptr &&
                         (std::fabs(g) > 0.000001f || DspOptions().trackGainInForce);
    if (enabled && DspOptions().trackGainInForce) g = LinearToDb(DspPart().TrackGain().normGain);
    if (!enabled) g = 0.0f;
    DspPart().SetShownReplayGainDb(g);
    const SEventArg on{kEventArgBool, enabled ? 1 : 0};
    DspPorts().DispatchOnBus("DEVENT_TYPE__RG_ENABLE", &on);
    const double value = g;
    SEventArg shown{kEventArgFloat, 0};
    std::memcpy(&shown.value, &value, sizeof value);
    DspPorts().DispatchOnBus("DEVENT_TYPE__RG_VALUE", &shown);
}

bool dsp::StoreResampleBits(CPlayerDsp& player, uint32_t bits) {
    constexpr auto kResampleBits = static_cast<uint32_t>(dsp::CDspPart::kResamplingModeBits);
    const bool changed = player.DspPart().Ports().StoreResamplerBits(bits, kResampleBits);
    // New sounds are created with the mode: the creation word carries it.
    player.DspPart().FollowResamplerFlags(player.DspPart().Ports().RowValues().resamplerFlags);
    return changed;
}

void CPlayerDsp::SetResampleQuality(uint32_t bits) {
    if (!dsp::StoreResampleBits(*this, bits)) return;
    // The current sound is resampled as a new one would be.
    if (sfx::ISound* sound = dsp::SoundOf(DspPorts().CurrentSound()))
        sound->SetResamplerQuality(static_cast<uint32_t>(DspPart().SoundCreateFlags()));
}

void CPlayerDsp::SetAgpGain(bool ramp, float db) {
    const float target = std::pow(10.0f, db * 0.05f);
    const float current = std::pow(10.0f, static_cast<float>(DspPart().SoundGainMb()) / 2000.0f);
    const float scale = std::fmax(std::fmax(std::fabs(current), std::fabs(target)), 1.0f);
    if (!ramp || std::fabs(target - current) <= 0.000001f * scale) {
        SetPreampGain(DbToMillibel(db), true, true);
        return;
    }
    int32_t duration = 1000;
    const int32_t fades = DspPorts().Settings().CrossfadeIn + DspPorts().Settings().CrossfadeOut;
    if (DspPorts().CrossfadesTracks() && !DspPorts().IsDopSound(DspPorts().CurrentSound()) &&
        fades >= 2)
        duration = fades / 2;
    // The preamp ramp of the frames carries it, at a frame interval that
    // keeps the change smooth.
    DspPorts().StartSoundGainRamp(duration, current, target, kAgpRampFrameMs);
}

void CPlayerDsp::SelectEqPresetForTrack(bool useBinding) {
    const auto makeCurrent = [this](int32_t id) {
        if (SEQPresetRef* reference = LockEqPreset(id)) {
            SetCurrentEqPreset(reference, true);
            ReleaseEqPresetRef(reference);
        }
    };
    if (useBinding) {
        uint64_t album = 0, folder = 0;
        uint32_t genre = 0;
        if (DspPorts().CurrentEntry() != nullptr) {
            album = DspPorts().CurrentEntry()->albumId;
            genre = DspPorts().CurrentEntry()->genre;
            folder = GetEntryFolderId(*DspPorts().CurrentEntry());
        } else {
            // A file played alone (opened from outside the library) still
            // lies in its folder: the folder's binding holds for it as it
            // does when the same file plays from the library.
            folder = DspPorts().GetCurrentFolderId();
        }
        if (album == 0 || genre == 0) {
            util::STrackIds ids;
            util::ComputeTrackIds(&DspPorts().TrackTextRecord(), &ids);
            if (album == 0) album = ids.album;
            if (genre == 0) genre = ids.genre;
        }
        SEqBinding binding;
        CDb* db = GetPlayerDatabase();
        if (db != nullptr && db->FindTrackEqBinding(album, genre, folder, binding)) {
            if (binding.presetId != DspOptions().currentEqPresetId) makeCurrent(binding.presetId);
            return;
        }
    }
    const int32_t unbound = DspPorts().Settings().PresetIdUnb;
    if (unbound == -1 || unbound == DspOptions().currentEqPresetId) return;
    makeCurrent(unbound);
}

}  // namespace ovix::mp

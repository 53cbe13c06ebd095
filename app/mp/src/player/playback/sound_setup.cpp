// Installing a new sound as the current one and bringing the player's state
// in line with it: the per-track flags, the play range of cue tracks and
// A-B ranges, the measured length, the volume and analyser rules of DSD over
// PCM, the statistics timer, the pseudo-stereo and pitch effects; the
// per-sound settings every new sound gets (preloaded ones too), and the
// output rate of direct USB output. Main thread under the global player lock.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "db/db.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/mutex.h"
#include "oxalib/text.h"
#include "player/core/event_bus.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/profile_choice.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/next_sound.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/sound_info.h"
#include "player/playback/sound_open.h"
#include "player/playback/sound_rules.h"
#include "player/playback/transport_steps.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "playlists/source_tasks.h"
#include "services/driver_session.h"
#include "sfx/effect_types.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

using sfx::mini::System;
using sound_rules::IsCueEntry;

constexpr int kStatisticsTimer = 10;
constexpr int32_t kStatisticsPeriodMs = 30000;

bool NameIs(const char* name, const char* want) {
    return name != nullptr && oxa::strings::equals_nocase(name, want);
}

// An MQA sound is handed the creation word with its MQA bit, which takes it to
// the resampler's minimum-phase kinds.
constexpr uint64_t kMqaCreationBit = 0x1000000;
void MarkMqaSound(sfx::ISound* sound, uint64_t creationFlags) {
    sound->SetResamplerQuality(static_cast<uint32_t>(creationFlags | kMqaCreationBit));
}

// Whether the file the sound's stream reads can seek; a sound that reads
// no file of its own (the engine opened the path) counts as one that can.
bool SoundFileSeekable(sfx::ISound* sound) {
    sfx::IStreamFormat* stream = sound != nullptr ? sound->GetStreamFormat() : nullptr;
    ovix::IFile* file = stream != nullptr ? stream->GetFile() : nullptr;
    return file == nullptr || file->IsSeekable();
}

// The measured length goes into the library on the background task
// processor, off the main thread.
void PostStoreDuration(uint64_t trackId, int64_t lengthMs) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || lengthMs <= 0) return;
    SStoreDurationTask record;
    record.head.handler = &OnStoreDuration;
    record.trackId = trackId;
    record.duration = static_cast<uint64_t>(lengthMs);
    if (oxautil::EventObject* task = NewTask(kBgStoreDuration, record)) processor->Post(task);
}

// The pitch stage is the DSP chain's: one block, built from the tempo
// switches the DSP setters keep.
void UpdatePitchEffect(CPlayerPlayback& player, bool rebuild) {
    if (rebuild)
        player.PlaybackPorts().PlayerDsp().RefreshPitchEffect();
    else
        player.PlaybackPorts().PlayerDsp().ApplyPitchEffect(true);
}

}  // namespace

uint32_t playback::GetDriverRate() {
    const System& client = System::Instance();
    return client.masters[0] != nullptr ? client.device.format.sampleRate : 0;
}

void CPlayerPlayback::SetupCurrentSound(PLEntry* entry, uint32_t sound, bool stream, bool smb,
                                        bool upnp, bool ftp) {
    System& client = System::Instance();
    sfx::ISound* s = client.SoundFromHandle(sound);
    if (s == nullptr) return;
    sfx::SSoundStreamInfo info{};
    const bool infoRead = s->GetStreamInfo(&info, sizeof info) == sfx::result::kOk;
    const bool dop = infoRead && NameIs(info.formatName, "FMT<dop>");
    const bool dsd = infoRead && NameIs(info.formatName, "FMT<dsd>");
    const bool wasDop = PlaybackPart().SoundFacts().previousDopRate != 0;
    EndPendingAction();

    // The callbacks compare the sound itself; the handle is the table's.
    const bool newSound =
        PlaybackPart().EngineCells().callbackSound.exchange(s, std::memory_order_acq_rel) != s;
    if (newSound) {
        const sfx::SSoundPlayRange none{sfx::kUnitMilliseconds, 0, 0, 0};
        s->SetPlayRange(&none);
        playback::InstallSoundCallback(*this, sound, false);
        PlaybackPart().SetCurrentSound(sound);
        // A profile chosen while the sound before played takes this one.
        if (!util::IsCaptureRunning()) dsp::ApplyPendingProfile(PlaybackPorts().PlayerDsp());
    }

    if (entry != PlayState().CurrentEntry()) {
        if (entry != nullptr) entry->add_ref();
        if (PlayState().CurrentEntry() != nullptr) PlayState().CurrentEntry()->release();
        PlaybackPart().SetCurrentEntry(entry);
        // Another track, in the same sound too (a cue sheet's next one).
        PlaybackPart().NoteTrackChange();
    }
    PlaybackPart().Notice().TakeDown();
    PlaybackPart().Track().stream = stream;
    // A stream of one of the library's stations plays as that station: its
    // stream information then names it and fills what it lacks, and the
    // play controls show a radio. The sound names its source (a stream
    // opened alone has no entry).
    std::string source;
    GetSoundSourceName(sound, source);
    CDb* db = GetPlayerDatabase();
    PlaybackPart().Texts().TakeSoundSource(source, db != nullptr && db->IsRadioStationUrl(source));
    PlaybackPart().Track().fixedTypeStream = entry != nullptr && entry->pathIsUrl == 0 &&
                                             entry->entryFlag != 0 &&
                                             util::IsNetStreamUrl(entry->path.c_str());
    PlaybackPart().Track().smb = smb;
    PlaybackPart().Track().upnp = upnp;
    PlaybackPart().Track().ftp = ftp;
    MutableEngineOptions(*this).dopSound = dop;
    PlaybackPart().Track().dsd = dsd;
    PlaybackPart().SoundFacts().mqaRate = GetMqaOriginalRate(sound);
    PlaybackPart().SoundFacts().trackId = PlaybackPorts().PlayerLists().GetCurrentTrackId();
    PlaybackPart().Texts().ForgetFilled();
    sfx::SSoundPlaybackInfo playback{-1, 0, 0, 0};
    const bool timesRead = s->GetPlaybackInfo(&playback, sizeof playback, false) == 0;
    const int64_t lengthMs = timesRead ? playback.positionMs + playback.remainingMs : 0;
    PlaybackPart().Position().fraction =
        lengthMs > 0 ? static_cast<float>(playback.positionMs) / lengthMs : 0.0f;
    PlaybackPart().Track().captureRunning = util::IsCaptureRunning();

    if (!PlaybackPart().Track().stream && !PlaybackPart().Track().fixedTypeStream)
        PlaybackPart().Track().unknownLength = false;
    else if (entry != nullptr && entry->duration > 0)
        PlaybackPart().Track().unknownLength = false;
    else
        PlaybackPart().Track().unknownLength = lengthMs < 1;

    // A stream item of a fixed type that cannot seek has no usable start.
    if (PlaybackPart().Track().fixedTypeStream && entry != nullptr && !SoundFileSeekable(s)) {
        entry->start = -1;
        entry->duration = -1;
    }
    if (PlaybackPart().SoundFacts().mqaRate != 0)
        MarkMqaSound(s, PlaybackPorts().PlayerDsp().DspPart().SoundCreateFlags());

    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    const bool formatRead = s->GetFormat(&format) == sfx::result::kOk;
    PlaybackPart().TakeSoundFormat(newSound, formatRead, format.sampleRate, format.channels);
    PlaybackPart().PendingLoad().End();
    PlaybackPart().Notice().TakeDown();

    if (PlaybackPorts().SoundOptions().muteDop && dop) s->SetMute(true);

    if (!dop || wasDop) ApplySoundFilter();
    if (wasDop && !dop) {
        PlaybackPorts().PlayerDsp().ResetAnalysis(false);
        PlaybackPorts().PlayerDsp().AttachDSPDataListener();
    }
    if (dop && !wasDop) {
        // DSD over PCM passes the device bit-exact: a volume would break it.
        if (!PlaybackPorts().Settings().SfxDSDVolCtrl)
            PlaybackPorts().PlayerDsp().SetVolumePercent(100, false, true, true);
        ApplySoundFilter();
    }

    const bool statisticsOff =
        !PlaybackPorts().SoundOptions().History || PlaybackPart().Track().captureRunning ||
        (PlaybackPorts().PlayerLists().ActiveList() != nullptr &&
         PlaybackPorts().PlayerLists().ActiveList()->type == kListRenderer) ||
        playback::IsLiveSource(*this) || PlaybackPart().Track().unknownLength;
    PlaybackPorts().ArmTimer(kStatisticsTimer, statisticsOff ? 0 : kStatisticsPeriodMs);

    if (PlaybackPorts().SoundOptions().SpectrTrackFreqMax &&
        SoundRate() != PlaybackPart().SoundFacts().previousRate) {
        PlaybackPorts().PostEqUiRebuild(false, 0, -1);
        const SEventArg on{kEventArgBool, 1};
        PlaybackPorts().DispatchOnBus("DEVENT_TYPE__SPECTR_FOLLOW", &on);
    }
    if ((infoRead && NameIs(info.formatName, "FMT<mpeg>") &&
         PlaybackPorts().SoundOptions().PreciseDur) ||
        entry == nullptr || entry->duration <= 0)
        playback::StoreTrackDuration(*this);

    // The pitch stage is the chain's and goes on from the sound before (a
    // gapless change keeps its state): it is only brought to the tempo
    // settings, never made anew, and a unity ratio has none.
    if (PlaybackPorts().PlayerDsp().DspOptions().tempoEnabled) UpdatePitchEffect(*this, true);
    if (PlaybackPorts().SoundOptions().pseudoStereo && formatRead && format.channels == 1) {
        const sfx::SEffectDescriptor request = sfx::mini::EffectRequest(sfx::kEffectPseudoStereo);
        sfx::SEffectParams params{};
        params.EffectType = sfx::kEffectPseudoStereo;
        client.EffectCreate(s, &request, &params, -1);
    }
}

void playback::MovePlayToList(CPlayerPlayback& player, CPlayList* list, PLEntry* entry) {
    playback::CPlaybackPart& part = player.PlaybackPart();
    if (entry != part.CurrentEntry()) {
        entry->add_ref();
        if (part.CurrentEntry() != nullptr) part.CurrentEntry()->release();
        part.SetCurrentEntry(entry);
    }
    // The next track may already be prepared and even sounding: its entry
    // moves to the new list too, so that the coming track change takes the
    // prepared sound over instead of opening it again.
    PLPosition at;
    PLEntry* preloaded = part.PreloadedEntry();
    if (preloaded != nullptr && list->FindEntryPos(at, preloaded->id)) {
        PLEntry* next = list->EntryAt(at);
        if (next != nullptr && next != preloaded) {
            next->add_ref();
            preloaded->release();
            part.SetPreloadedEntry(next);
        }
    }
}

void CPlayerPlayback::ApplyPlayRange(const SPlayRange* adjustment) {
    sfx::ISound* s = System::Instance().SoundFromHandle(PlayState().CurrentSound());
    if (PlayState().CurrentEntry() == nullptr || s == nullptr) return;
    const PLEntry& entry = *PlayState().CurrentEntry();
    if (adjustment != nullptr) {
        PlaybackPart().Ranges().adjustment = *adjustment;
    } else if (PlaybackPart().Ranges().adjustment.trackGuid != entry.id) {
        PlaybackPart().Ranges().adjustment =
            PlaybackPart().Ranges().pendingAdjustment.trackGuid == entry.id
                ? PlaybackPart().Ranges().pendingAdjustment
                : SPlayRange{};
    }
    const bool adds = PlaybackPart().Ranges().adjustment.startAdded != 0 ||
                      PlaybackPart().Ranges().adjustment.lengthAdded != 0;
    if ((entry.start >= 0 && entry.duration != 0) || adds) {
        PlaybackPart().Ranges().start = std::max<int64_t>(entry.start, 0);
        PlaybackPart().Ranges().length = entry.duration;
        const sfx::SSoundPlayRange range{
            sfx::kUnitMilliseconds, 1,
            PlaybackPart().Ranges().start + PlaybackPart().Ranges().adjustment.startAdded,
            PlaybackPart().Ranges().length + PlaybackPart().Ranges().adjustment.lengthAdded};
        s->SetPlayRange(&range);
        PlaybackPart().Ranges().pendingAdjustment = {};
        return;
    }
    PlaybackPart().Ranges().pendingAdjustment = PlaybackPart().Ranges().adjustment;
    PlaybackPart().Ranges().start = -1;
    PlaybackPart().Ranges().length = 0;
    PlaybackPart().Ranges().adjustment = {};
    EndPendingAction();
    if (adjustment != nullptr) {
        const sfx::SSoundPlayRange none{sfx::kUnitMilliseconds, 0, 0, 0};
        s->SetPlayRange(&none);
    }
}

void playback::StoreTrackDuration(CPlayerPlayback& player) {
    if (player.PlayState().CurrentEntry() == nullptr ||
        IsCueEntry(*player.PlayState().CurrentEntry()))
        return;
    sfx::ISound* s = System::Instance().SoundFromHandle(player.PlayState().CurrentSound());
    if (s == nullptr) return;
    sfx::SSoundPlaybackInfo info{-1, 0, 0, 0};
    if (s->GetPlaybackInfo(&info, sizeof info, false) != 0) return;
    const int64_t length = info.positionMs + info.remainingMs;
    if (length <= 0 || length == player.PlayState().CurrentEntry()->duration) return;
    player.PlayState().CurrentEntry()->duration = length;
    PostStoreDuration(player.PlayState().CurrentEntry()->id, length);
}

void playback::SetPseudoStereo(CPlayerPlayback& player, bool on) {
    player.PlaybackPorts().StoreSoundOption(&SSoundOptions::pseudoStereo, on);
    System& client = System::Instance();
    sfx::ISound* s = client.SoundFromHandle(player.PlayState().CurrentSound());
    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    if (s == nullptr || s->GetFormat(&format) != sfx::result::kOk || format.channels != 1) return;
    if (on) {
        const sfx::SEffectDescriptor request = sfx::mini::EffectRequest(sfx::kEffectPseudoStereo);
        sfx::SEffectParams params{};
        params.EffectType = sfx::kEffectPseudoStereo;
        client.EffectCreate(s, &request, &params, -1);
    } else {
        s->SetEffectChain(nullptr);
    }
}

// The current sound comes over the network: a share, a media server, a
// web file or a stream.
bool playback::IsNetworkSound(const CPlayerPlayback& player) {
    if (player.PlayState().CurrentSound() == 0) return false;
    std::string name;
    player.GetSoundSourceName(player.PlayState().CurrentSound(), name);
    return fs::IsNetworkKind(fs::ClassifyUrl(name.c_str()));
}

bool playback::IsLiveSource(const CPlayerPlayback& player) {
    return (player.PlaybackPart().Track().stream && player.StationPlays()) ||
           player.PlaybackPart().Track().unknownLength;
}

int32_t CPlayerPlayback::ApplySoundSettings(PLEntry* entry, uint32_t sound) {
    (void)entry;
    sfx::ISound* s = System::Instance().SoundFromHandle(sound);
    if (s == nullptr) return 0;
    // A sound's own level is the preamp (the device volume sits on the
    // output): every sound plays with the preamp the player holds, not only
    // the one that played when it was set.
    s->SetVolume(PlaybackPorts().PlayerDsp().SoundGain());
    auto* info = dynamic_cast<CPlayerState::SSoundObjInfo*>(s->GetUserData());
    if (info != nullptr) {
        if (info->settingsApplied != 0) return 0;
        info->settingsApplied = 1;
    }
    // Plain fades belong to every sound a track plays in, set before it
    // starts (its start arms the fade-in), the next track's as it is linked;
    // the fade switches give them only to the sound that plays then.
    // Crossfades are armed where the next sound is linked.
    if (PlaybackModes().fadesOn && !PlaybackModes().crossfadeMode)
        playback::ApplySoundFades(*this, sound);
    if (!IsDopSound(sound)) {
        PlaybackPorts().PlayerDsp().MutableDspOptions().playbackRate =
            PlaybackPorts().PlayerDsp().DspOptions().tempoEnabled
                ? PlaybackPorts().Settings().TempoValue
                : 1.0f;
        if (PlaybackPorts().PlayerDsp().DspOptions().tempoEnabled) {
            s->SetPitch(PlaybackPorts().PlayerDsp().DspOptions().playbackRate);
            UpdatePitchEffect(*this, false);
        }
    } else {
        // DSD over PCM passes bit-exact: it is never pitched.
        PlaybackPorts().PlayerDsp().MutableDspOptions().playbackRate = 1.0f;
    }
    const SEventArg tempoArg{kEventArgFloat,
                             static_cast<int64_t>(std::bit_cast<uint64_t>(static_cast<double>(
                                 PlaybackPorts().PlayerDsp().DspOptions().playbackRate)))};
    PlaybackPorts().DispatchOnBus("DEVENT_TYPE__DSP_TEMPO_VALUE", &tempoArg);
    // No kind of list asks for a set-up of its own on this player: every
    // sound is set up alike, so the list-specific answer is always 0.
    return 0;
}

uint32_t CPlayerPlayback::ChooseOutputRate(uint32_t sound, bool isDop, uint32_t mqa) {
    using namespace sound_rules;
    const uint32_t driverRate = playback::GetDriverRate();
    const bool noPreviousDop = PlaybackPart().SoundFacts().previousDopRate == 0;
    uint32_t candidate = 0;
    const bool choose = PlaybackPorts().EngineOptions().followSourceRate || mqa != 0 ||
                        PlaybackPorts().EngineOptions().SfxOversample != 0 || isDop;
    if (!choose) {
        if (noPreviousDop) return 0;
        candidate = PlaybackPorts().Settings().SfxFrequency != 0
                        ? static_cast<uint32_t>(PlaybackPorts().Settings().SfxFrequency)
                        : 44100;
        if (!PlaybackPorts().EngineOptions().SfxDoPToDSD && candidate == driverRate) return 0;
    }
    sfx::ISound* s = System::Instance().SoundFromHandle(sound);
    uint32_t mask = PlaybackPart().OutputDevice().usbRateMask;
    if (s == nullptr || mask == 0) return 0;
    if (const int32_t top = IndexOfRate(PlaybackPorts().EngineOptions().SfxOversampleFreqMax);
        top != 0 && top <= 20)
        for (int32_t i = top + 1; i <= 20; ++i) mask &= ~(1u << i);

    sfx::SAudioFormat format = sfx::kUnsetAudioFormat;
    if (candidate == 0) {
        const uint32_t factor =
            isDop || mqa != 0 ? 1u : PlaybackPorts().EngineOptions().SfxOversample;
        if (mqa != 0) {
            candidate = PlaybackPorts().EngineOptions().followSourceRate
                            ? mqa
                            : OversampledRate(SoundRate(), factor, mask);
        } else if (sound != PlayState().CurrentSound()) {
            if (s->GetFormat(&format) != sfx::result::kOk) return 0;
            candidate = OversampledRate(format.sampleRate, factor, mask);
        } else {
            candidate = OversampledRate(SoundRate(), factor, mask);
        }
        if (candidate == driverRate && (isDop != noPreviousDop)) return 0;
    }
    if (PlaybackPorts().EngineOptions().DSDDoP && isDop)
        mask |= PlaybackPart().OutputDevice().usbDsdCaps;

    const int32_t index = NearestMaskIndex(mask, candidate);
    if (index == 0) return 0;
    candidate = RateOfIndex(index);

    if (PlaybackPorts().EngineOptions().SfxOversample != 0 || isDop ||
        PlaybackPorts().EngineOptions().followSourceRate) {
        if (s->GetFormat(&format) == sfx::result::kOk && format.sampleRate != 0) {
            uint32_t rate = format.sampleRate;
            if (candidate < rate) {
                const uint32_t base = rate % 44100 == 0 ? 44100u : 48000u;
                const uint32_t rounded = candidate / base * base;
                const uint32_t ratio = rounded != 0 ? std::max(1u, rate / rounded) : 1u;
                rate /= ratio;
            } else {
                rate *= candidate / rate;
            }
            const int32_t own = IndexOfRate(rate);
            if (own != 0 && (mask & (1u << own)) != 0) candidate = rate;
        }
    }
    if (candidate != driverRate) return candidate;
    return isDop != noPreviousDop ? 0 : candidate;
}

// The current sound reads from a share, a server or a stream: the network
// buffer times were taken when it was made.
bool CPlayerPlayback::IsNetworkSoundOpen() const {
    if (PlayState().CurrentSound() == 0) return false;
    std::string source;
    GetSoundSourceName(PlayState().CurrentSound(), source);
    return fs::IsNetworkKind(fs::ClassifyUrl(source.c_str())) ||
           util::IsStreamingSchemeUrl(source.c_str());
}

}  // namespace ovix::mp

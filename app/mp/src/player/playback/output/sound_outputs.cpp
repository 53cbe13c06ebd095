// Attaching a sound to the current output's buses, and the short action tone
// that is played through them.
#include "player/playback/output/sound_outputs.h"

#include <array>
#include <string>

#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/ports/playback_ports.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

namespace {

// The action tone's file in the resources, and the flag it starts with.
constexpr const char* kActionToneFile = "/sound/tone_action.ogg";
constexpr uint32_t kActionTonePlayFlags = 2048;

// The buses a sound joins: the master mix for a DSD-over-PCM sound, else the
// output's sub-mix; and the output's effect sub-mix.
struct SOutputBuses {
    void* mix = nullptr;
    void* effects = nullptr;
};

// The output's buses as the engine client holds them: the first back-end's
// master mix for DSD over PCM (it must reach the driver untouched), else its
// sub-mix. The output set-up has no effect sub-mix of its own yet.
SOutputBuses CurrentOutputBuses(bool dop) {
    const sfx::mini::System& client = sfx::mini::System::Instance();
    SOutputBuses buses;
    sfx::IVoice* mix = dop ? static_cast<sfx::IVoice*>(client.masters[0])
                           : static_cast<sfx::IVoice*>(client.subMixes[0]);
    buses.mix = mix;
    return buses;
}

bool ReadSoundOutputs(uint32_t sound, SSoundOutputList& list) {
    sfx::ISound* s = sfx::mini::System::Instance().SoundFromHandle(sound);
    if (s == nullptr) return false;
    std::array<sfx::IVoice*, kMaxSoundOutputs> voices{};
    uint32_t count = kMaxSoundOutputs;
    if (s->GetOutputs(voices.data(), &count) != sfx::result::kOk) return false;
    list = {};
    for (uint32_t i = 0; i < count && i < kMaxSoundOutputs; ++i) list.buses[i] = voices[i];
    list.count = count;
    return true;
}

bool WriteSoundOutputs(uint32_t sound, const SSoundOutputList& list) {
    sfx::ISound* s = sfx::mini::System::Instance().SoundFromHandle(sound);
    if (s == nullptr) return false;
    std::array<sfx::IVoice*, kMaxSoundOutputs> voices{};
    for (uint32_t i = 0; i < list.count && i < kMaxSoundOutputs; ++i)
        voices[i] = static_cast<sfx::IVoice*>(list.buses[i]);
    return s->SetOutputs(voices.data(), list.count) == sfx::result::kOk;
}

// A sound whose output list is full plays on the buses it has; the log
// tells of the one it could not join (no notice text exists for it).
void ReportAttachFailure() {
    if (oxalcp::CLog* log = util::GetLogger())
        log->warning("MP", "sound outputs: no free slot for the output's bus");
}

// The tone is a plain file sound of the resources, kept in the client's
// sound table for the player's life (0 when it cannot be made).
uint32_t CreateToneSound(const std::string& path, float volume) {
    sfx::mini::System& client = sfx::mini::System::Instance();
    sfx::ISound* sound = client.CreateSound2D(path.c_str(), 0, 0, "SRC<file>", 0, nullptr);
    if (sound == nullptr) return 0;
    sound->SetVolume(volume);
    const uint32_t handle = client.AddSoundHandle(sound);
    sound->Release();
    return handle == sfx::mini::kNoHandle ? 0 : handle;
}

// A tone still sounding from an earlier action is stopped before it starts again.
void StartToneSound(uint32_t handle, bool restart, uint32_t flags) {
    sfx::ISound* sound = sfx::mini::System::Instance().SoundFromHandle(handle);
    if (sound == nullptr) return;
    if (restart) sound->Stop(0);
    sound->Play(flags);
}

}  // namespace

bool AppendOutputBus(SSoundOutputList& list, void* bus) {
    if (list.count >= kMaxSoundOutputs || list.buses[list.count] != nullptr) return false;
    list.buses[list.count++] = bus;
    return true;
}

int32_t playback::AttachSoundToOutputs(CPlayerPlayback& player, uint32_t sound) {
    const SOutputBuses buses = CurrentOutputBuses(player.IsDopSound(sound));
    // An output without such a bus leaves nothing to connect.
    for (void* bus : {buses.mix, buses.effects}) {
        if (bus == nullptr) continue;
        SSoundOutputList list;
        if (!ReadSoundOutputs(sound, list)) continue;
        if (!AppendOutputBus(list, bus)) {
            ReportAttachFailure();
            return CPlayerState::kAttachFailed;
        }
        WriteSoundOutputs(sound, list);
        // Every attachment sets the bus's matrix back to the engine's own.
        if (bus == buses.mix) playback::ApplyUpmixMatrix(player, bus, sound);
    }
    return CPlayerState::kAttachOk;
}

void playback::ApplyUpmixMatrix(CPlayerPlayback& player, void* bus, uint32_t sound) {
    SEngineOptions& e = MutableEngineOptions(player);
    if (!player.PlaybackPorts().Settings().Upmix || e.channelMode == 0 || bus == nullptr) return;
    const auto s = ovix::auto_deref_ptr<sfx::ISound>::shared(
        sfx::mini::System::Instance().SoundFromHandle(sound));
    if (!s || player.IsDopSound(sound)) return;
    sfx::SAudioFormat format{};
    if (s->GetFormat(&format) == sfx::result::kOk) {
        if (e.upmixMatrixMode != e.channelMode || e.upmixMatrixChannels != format.channels) {
            e.upmixMatrix = util::BuildUpmixMatrix(e.channelMode, format.channels);
            e.upmixMatrixMode = e.channelMode;
            e.upmixMatrixChannels = format.channels;
        }
        const util::SUpmixMatrix& m = e.upmixMatrix;
        const uint32_t result =
            s->SetOutputMatrix(static_cast<sfx::IVoice*>(bus), m.gains, m.rows, m.columns);
        if (result != sfx::result::kOk)
            if (oxalcp::CLog* log = util::GetLogger())
                log->warning("MP", "upmix: the output took no matrix (%u)", result);
    }
}

void playback::PlayActionTone(CPlayerPlayback& player) {
    if (player.IsDopSound(player.PlayState().CurrentSound())) return;
    const bool existed = player.PlayState().ActionTone() != 0;
    if (!existed) {
        player.PlaybackPart().SetActionTone(
            CreateToneSound(player.PlaybackPorts().StartResourcesFolder() + kActionToneFile,
                            player.PlaybackPart().ToneVolume()));
        if (player.PlayState().ActionTone() == 0) return;
        playback::AttachSoundToOutputs(player, player.PlayState().ActionTone());
    }
    StartToneSound(player.PlayState().ActionTone(), existed, kActionTonePlayFlags);
    player.PlaybackPorts().OnResumeFromSuspend();
}

// The output's driver options are built where the output opens
// (ApplyDriverOptions); the recorder hands its tags to the capture, which
// writes the file itself, so there is nothing of the recorder to copy in.
void playback::FillDriverOptions(CPlayerPlayback& player, const SAudioDeviceEntry*, bool) {}

// An input device here is an ALSA capture device of its own, opened beside
// the output: choosing another one needs no output closed, so nothing is.
void playback::CloseOutputDevice(CPlayerPlayback& player) {}

// The recorder's pause and stop stop the capture, which stops its own
// monitor sound; the output bus goes on for whatever else plays, so it is
// not stopped.
void playback::StopOutputBus(CPlayerPlayback& player, bool) {}

}  // namespace ovix::mp

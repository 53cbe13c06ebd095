// Attaching a sound to the current output's buses, and the short action tone
// that is played through them.
#include "player/sound_outputs.h"

#include <string>

#include "player/player.h"
#include "services/seam_log.h"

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

// SEAM: the output's master mix, sub-mix and effect sub-mix come with the output set-up.
SOutputBuses CurrentOutputBuses(bool) {
    MP_SEAM("current output's buses");
    return {};
}

// SEAM: reading a sound's output list needs the sound handles, which come with playback.
bool ReadSoundOutputs(uint32_t, SSoundOutputList&) {
    MP_SEAM("sound output list");
    return false;
}

// SEAM: setting a sound's output list needs the sound handles, which come with playback.
bool WriteSoundOutputs(uint32_t, const SSoundOutputList&) {
    MP_SEAM("sound output list");
    return false;
}

// SEAM: the notice of a sound that found no room on a bus belongs to the player screens.
void ReportAttachFailure() { MP_SEAM("sound attach failure notice"); }

// SEAM: making a 2D "SRC<file>" sound (System::CreateSound2D) comes with the sounds.
uint32_t CreateToneSound(const std::string&, float) {
    MP_SEAM("System::CreateSound2D");
    return 0;
}

// SEAM: restarting and starting a sound by its handle come with the sounds.
void StartToneSound(uint32_t, bool, uint32_t) { MP_SEAM("action tone start"); }

}  // namespace

bool AppendOutputBus(SSoundOutputList& list, void* bus) {
    if (list.count >= kMaxSoundOutputs || list.buses[list.count] != nullptr) return false;
    list.buses[list.count++] = bus;
    return true;
}

int32_t CPlayer::AttachSoundToOutputs(uint32_t sound) {
    const SOutputBuses buses = CurrentOutputBuses(IsDopSound(sound));
    // An output without such a bus leaves nothing to connect.
    for (void* bus : {buses.mix, buses.effects}) {
        if (bus == nullptr) continue;
        SSoundOutputList list;
        if (!ReadSoundOutputs(sound, list)) continue;
        if (!AppendOutputBus(list, bus)) {
            ReportAttachFailure();
            return kAttachFailed;
        }
        WriteSoundOutputs(sound, list);
    }
    return kAttachOk;
}

void CPlayer::PlayActionTone() {
    if (IsDopSound(currentSound)) return;
    const bool existed = actionTone != 0;
    if (!existed) {
        actionTone = CreateToneSound(startValues.resourcesFolder + kActionToneFile, toneVolume);
        if (actionTone == 0) return;
        AttachSoundToOutputs(actionTone);
    }
    StartToneSound(actionTone, existed, kActionTonePlayFlags);
    OnResumeFromSuspend();
}

}  // namespace ovix::mp

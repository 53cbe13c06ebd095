// The settings' share of the player's global services: the audio-profiles
// store and the effect-chain manager, made and deleted with the services.
//
// Threads: the main thread.
#pragma once

namespace ovix::mp {
class CAudioProfiles;
class CVstMgr;
}  // namespace ovix::mp

namespace ovix::mp::settings {

// Installs how both are made; the player core calls it before
// util::CreateGlobalServices.
void InstallGlobalServiceFactories();

// The objects while they exist, else null.
CAudioProfiles* GetAudioProfiles();
CVstMgr* GetVstMgr();

}  // namespace ovix::mp::settings

/*
 * Registers the factories for the profile list and the plug-in chain under their service ids, and
 * fetches both objects back by the same ids.
 */
#include "settings/services.h"

#include "settings/audio_profiles.h"
#include "settings/effect_chain.h"
#include "util/global_services.h"

namespace ovix::mp::settings {

namespace {

template <class T>
util::IGlobalService* MakeService() {
    return new T;
}

}  // namespace

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceAudioProfiles, &MakeService<CAudioProfiles>);
    util::SetGlobalServiceFactory(util::kServiceEffectChain, &MakeService<CVstMgr>);
}

CAudioProfiles* GetAudioProfiles() {
    // The cast is unchecked: this id must stay paired with CAudioProfiles in
    // InstallGlobalServiceFactories.
    return static_cast<CAudioProfiles*>(util::GetGlobalService(util::kServiceAudioProfiles));
}

CVstMgr* GetVstMgr() {
    return static_cast<CVstMgr*>(util::GetGlobalService(util::kServiceEffectChain));
}

}  // namespace ovix::mp::settings

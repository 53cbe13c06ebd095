/*
 * Ties each service key to the maker of its object, and the getters ask for the same key and type,
 * so a changed key or class has to change in both places.
 */
#include "settings/install.h"

#include "services/global_services.h"
#include "settings/audio_profiles.h"
#include "settings/effect_chain.h"

namespace ovix::mp::settings {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceAudioProfiles,
                                  &util::MakeGlobalService<CAudioProfiles>);
    util::SetGlobalServiceFactory(util::kServiceEffectChain, &util::MakeGlobalService<CVstMgr>);
}

CAudioProfiles* GetAudioProfiles() {
    return util::GlobalServiceAs<CAudioProfiles>(util::kServiceAudioProfiles);
}
CVstMgr* GetVstMgr() { return util::GlobalServiceAs<CVstMgr>(util::kServiceEffectChain); }

}  // namespace ovix::mp::settings

// What the engine options hold on their own: the references they release
// at the end (the driver options and the recorder's output), and the empty
// tag collection of the bound engine the driver options and the track texts
// are made in. The loading of the options is the playback's
// (playback/output/engine_option_loading.cpp).
//
// Threads: the main thread under the global player lock, like the player.
#include "player/state/engine_options.h"

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sfxmini/sfx_mini.h"

namespace ovix::mp {

sfx::ITagCollection* CreateTagCollection() {
    const sfx::mini::SBoundEntries& entries = sfx::mini::Entries();
    if (entries.query_interface == nullptr) return nullptr;
    const ovix::SIdRecord id{sfx::kIdTagCollection, 1, sfx::kEngineFamily};
    void* out = nullptr;
    if (entries.query_interface(&id, &out) != sfx::result::kOk) return nullptr;
    return static_cast<sfx::ITagCollection*>(out);
}

SEngineOptions::~SEngineOptions() {
    ReleaseDriverOptions();
    if (recorderOutput != nullptr) recorderOutput->Release();
}

void SEngineOptions::ReleaseDriverOptions() {
    if (driverOptions != nullptr) driverOptions->Release();
    driverOptions = nullptr;
}

}  // namespace ovix::mp

// Steps of the core's start and stop whose objects belong to other parts of
// the player: the recorder, the media sources' granted folders, the mDNS
// browse, the output configuration, the library caches' reload and the
// library-source refresh. Those not in the tree yet keep their defaults until
// their owner lands.
//
// Threads: the start's and the stop's thread.
#pragma once

#include <cstdint>

namespace ovix::mp::start {
class CStartPart;
}

namespace ovix::mp {

class CDb;

// The recorder: made at the start, its set-up finished after the engine
// start (its inputs are listed and chosen after the first frame), destroyed
// at the stop.
void CreateRecorder();
void FinishRecorderSetup();
// The stop's first step with the player locked: a recording still running
// ends as the stop command ends it, kept and taken into the library.
void EndRecordingAtStop();
void DestroyRecorder();
// The set-up's posted calls (the hop in the first frame and the listing of
// the inputs it queues for a later one) only log the inputs and choose one:
// true for their key, so that a picture need not wait for them.
bool IsRecorderSetupCall(const void* key);
// While a recording runs (`recording`), the profile of the input device
// (the one bound to it, else the recording's own); after it, the profile
// the playback had before.
void ApplyRecordingProfile(bool recording, int64_t deviceId);
// A profile's device bindings changed: a running recording takes the
// profile of its device again.
void ReapplyRecorderProfile();

// Hands the granted folders (joined by ";") to the media sources and sets
// the document-scheme roots from the first of them.
void SetGrantedFolders(const char* folders);

// Drops and rebuilds the library caches' derived data and lets the player
// refresh its lists.
void ReloadLibraryCaches(CDb& db, start::CStartPart& part);

// The mDNS browse, when the player's setting allows it.
void StartMdnsBrowse(start::CStartPart& part);
void StopMdnsBrowse();

// Applies the route and output settings (the start passes mode 2).
void ApplyOutputConfiguration(start::CStartPart& part, uint32_t routeMask, int32_t mode,
                              int32_t flags);

// Cancels the pending library-source refresh.
void CancelSourceRefresh(start::CStartPart& part);

}  // namespace ovix::mp

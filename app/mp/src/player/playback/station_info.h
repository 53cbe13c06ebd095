// What the player shows and keeps of a playing station beside its sound:
// the stream information fetched for it and the titles sent within its
// stream, the tags a network renderer gets, the stream watchdog that opens
// a stream gone stale again, and the end of the lock screen's picture
// downloads. The player's track texts (playback_part.h) show the result.
// Main thread unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp {
class CPlayerPlayback;
class CTaskProcessor;
struct SStreamRecord;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// Merges a fetched stream-information record (the body of the stream
// information task) into the current station and the track texts.
void OnStreamInfo(CPlayerPlayback& player, SStreamRecord* record);
// A metadata block the playing station sent within its stream (its
// "StreamTitle"), with the stream's URL and the station's name, genre
// and description: its song shows as the track's title and artist, on
// the screen and in the now-playing information, whatever its host.
// Blocks of another stream than the current sound's are dropped.
void ShowInStreamTitle(CPlayerPlayback& player, const std::string& url, const std::string& metadata,
                       const std::string& name, const std::string& genre,
                       const std::string& description);
// The latest such block, when it is the current sound's and it plays
// (a station's first block comes while its stream opens).
void ShowLastStreamBlock(CPlayerPlayback& player);
// Hands title, artist and album to a network renderer's driver.
void SendTagsToRenderer(CPlayerPlayback& player);
// The stream watchdog: notes the current sound of an online stream (at
// once: stale already); RestartStaleStream opens a noted stream that has
// been current for 45000 ms again (true when it did).
void NoteStreamSound(CPlayerPlayback& player, bool atOnce);
bool RestartStaleStream(CPlayerPlayback& player);
// A picture for the lock screen that is not a local file
// (PostLockScreenArtFetch on the player): a job of the task processor
// downloads it 100 ms later (a newer request replaces a waiting one and stops
// a running download) and hands the local copy to the platform; a failed
// download shows the logo. For the main screen's art the copy goes to it
// instead (OnRemoteArtCopy), which loads it and hands it to the platform
// itself. At the player's stop the running download ends now, so the task
// processor's stop does not wait for a server holding it back.
void StopArtDownloads();

// Asks the task processor for the playing stream's information after
// `delayMs` (replacing a fetch still waiting); nothing unless a web
// stream of a public host plays.
void PostStreamInfoFetch(CPlayerPlayback& player, uint32_t delayMs);
// Its post: the fetch of `url` for the track `trackId` after `delayMs`. A
// fetch without delay replaces every fetch waiting; a later one replaces
// the later ones waiting, but one due now that the processor has not begun
// (a sound's first, which names its station) stays ahead of it. Any thread;
// false when no task could be made.
bool QueueStreamInfoFetch(CTaskProcessor& processor, uint64_t trackId, const std::string& url,
                          uint32_t delayMs);
}  // namespace ovix::mp::playback

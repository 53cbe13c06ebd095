// The next track's sound made in advance (the preload): when it is due, its
// making and its link behind the current sound, the background open's answer
// for a network entry, and the preload armed again when the loop mode or the
// list changes. The player's track change (playback_part.h) switches into
// it. Main thread under the global player lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ovix {
class IFile;
}

namespace ovix::mp {
class CPlayerPlayback;
class CPlayList;
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// Once a second, and when a track starts: preloads the next track when
// the played fraction reached the preload fraction, or when the track
// has so little left that it could end before the next check.
void CheckPreopenNext(CPlayerPlayback& player);
// Milliseconds left of the current track: to its range's end when a
// range plays, else to the sound's end; -1 when not known.
int64_t CurrentTrackLeftMs(CPlayerPlayback& player);
// Creates and links the next sound (the given entry, else the list's
// next); true when it is prepared and linked to the current one, or,
// when the list's next is the next cue track of the current sound's
// file, when the current sound is armed to play on into it.
// `inBackground`: a network entry is opened by the background open and
// linked when its answer comes (false then: nothing is linked yet).
bool PreopenNextTrack(CPlayerPlayback& player, uint32_t sound, PLEntry* entry,
                      bool inBackground = false);
// Links a sound just made for `entry` behind `sound` as the preload.
bool LinkNextSound(CPlayerPlayback& player, uint32_t sound, PLEntry* entry, uint32_t handle);
// The background open's answer to a network entry's preload: the sound
// of `file` is linked when the same entry still comes next after the
// same current sound; otherwise the file goes. Takes `file`.
void FinishBackgroundPreload(CPlayerPlayback& player, const std::string& name, ovix::IFile* file,
                             const std::string& mime, const std::pair<int64_t, int64_t>& resume);
// The next sound prepared for the old loop mode goes (unless the engine
// already plays it), and the preload is armed again as the new mode
// allows: a track held alone must not go on into it.
void RearmPreload(CPlayerPlayback& player);
// A list reopened at the playing track (a library reload): its `entry`
// takes the current entry's place beside the same sound, and its entry
// of the preloaded track the preloaded one's.
void MovePlayToList(CPlayerPlayback& player, CPlayList* list, PLEntry* entry);

// Makes the next sound for the end of `entry` (the current entry) when one
// is due.
void ArmPreload(CPlayerPlayback& player, PLEntry* entry);
// `sound` is the current sound the preload was linked to (0: none).
void CancelPreloadedSound(CPlayerPlayback& player, uint32_t sound, bool release);
}  // namespace ovix::mp::playback

// Where the end of the current track goes: whether it repeats, holds, goes
// on in the same sound into the next cue track of its file or moves on to
// the next playable entry; and the starts of a list's play that the
// commands ask for. The player's track change (playback_part.h) and its
// per-frame update run them. Main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayerPlayback;
struct PLEntry;
}  // namespace ovix::mp

namespace ovix::mp::playback {

// Loop one track (see the loop modes).
bool IsRepeatTrackMode(const CPlayerPlayback& player);
// Whether the end of the current track repeats it (loop switch on and
// mode Track, or mode List with one entry outside a dynamic queue, or no
// list at all; never for a renderer list).
bool RepeatsThisTrack(const CPlayerPlayback& player);
// Whether the loop switch keeps the track from moving on by itself
// (modes Single and SingleNext, which count only while the switch is on).
bool HoldsOnThisTrack(const CPlayerPlayback& player);
// The end of `entry` (the current entry) may go on into a next entry:
// no hold on the track, no live stream, no last entry of a queue that
// empties.
bool MayMoveOnFrom(CPlayerPlayback& player, PLEntry* entry);
// The entry after `entry` (the current entry) is the next cue track of
// its file, and no crossfade comes between them.
bool NextPlaysInSameSound(CPlayerPlayback& player, PLEntry* entry);
// The end of `entry` (the current entry) goes on in its sound into the
// next cue track of its file (no fades between tracks): the preload then
// arms rangePlaysOn instead of making a next sound.
bool PlaysOnInSameSound(CPlayerPlayback& player, PLEntry* entry);
// The current cue track's range ended and its sound played on into the
// rest of the file (kPendingPlayedOn): the end of the track moves on into
// the next cue track in the same sound, or, when the end goes elsewhere
// now, the sound stops there as at any other end.
void OnRangePlayedOn(CPlayerPlayback& player);
// Moves to the next playable entry of the active list and starts it;
// true when an entry started or is being opened.
bool PlayNextEntry(CPlayerPlayback& player, bool stopFirst);
// Starts playback of the active list; false when it did not start.
bool StartPlayback(CPlayerPlayback& player, uint32_t flags, uint32_t a, uint32_t b, uint32_t c);
// Activates and starts the all-songs list.
void PlayAllSongs(CPlayerPlayback& player);

}  // namespace ovix::mp::playback

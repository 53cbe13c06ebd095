// The notices the player shows in the track's texts: about the library
// itself (no library yet, a damaged library restored or started anew, a
// first scan that left no song) and the wake alarm's title while its tone
// plays. The player's track texts (playback_part.h) hold the notice line.
// Main thread.
#pragma once

#include <string>

namespace ovix::mp {
class CPlayerPlayback;
}

namespace ovix::mp::playback {

// The no-library notice: shown and logged (a tap that finds no library
// source, or a first-start scan of the music folders that left no song).
void ShowNoLibraryNotice(CPlayerPlayback& player);
// The damaged-library notice ("BAD_DB"): the library restored from its
// safety copy, or a new one started, with the names of the damaged files
// kept beside; shown and logged once, then the database's damage
// message is emptied.
void ShowDamagedLibraryNotice(CPlayerPlayback& player);
// After a library update: once the first-start scan of the music folders
// is done, the no-library notice when the library holds no song.
void NoticeIfFirstScanLeftNoSong(CPlayerPlayback& player);
// "%s %02d:%02d": the localised notice title and the local clock time of
// the next wake alarm.
void FormatWakeNotice(const CPlayerPlayback& player, std::string& text);

}  // namespace ovix::mp::playback

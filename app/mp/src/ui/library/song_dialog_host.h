// What the song management dialog asks of the player: the entry it shows,
// the playing track it may have to close around a tag write, the library
// that reads the file again, and the notices. The player installs its
// implementation when the dialogs are registered; tests install their own.
//
// Threads: the main thread only, under the player's global lock. The host
// outlives every dialog opened while it is installed.
#pragma once

#include <cstdint>
#include <string>

#include "db/radio_stations.h"

namespace ovix::mp {

// One play-list entry as the dialog shows it. Texts are UTF-8.
struct SSongEntryInfo {
    std::string fullPath;    // folder and stored name joined, or the name alone
    std::string storedName;  // the entry's own name (its file-name part)
    std::string title, artist, album, genre, year, comment, composer;
    uint32_t trackNumber = 0;
    int64_t fileTime = 0;  // seconds since the epoch; 0 when unknown
    int64_t start = -1;    // ms; -1 plays the whole file
    int64_t durationMs = 0;
    uint64_t cueId = 0;
    bool stream = false;            // the entry is flagged as a stream
    bool streamWithLength = false;  // and as one with a known length
    // The file's format, when a source could be opened.
    bool hasFormat = false;
    uint32_t channels = 0, bits = 0, rate = 0;
    uint32_t bitRate = 0;    // bits per second; 0 when unknown
    int64_t sourceMs = 0;    // the file's whole length; 0 when unknown
    std::string formatName;  // the display name of the format
};

class ISongDialogHost {
public:
    virtual ~ISongDialogHost() = default;
    // The active list's key and the current entry; false when the player has
    // none.
    virtual bool CurrentEntryKey(int32_t& list_kind, uint64_t& list_id, uint64_t& entry_id) = 0;
    // The entry of a list, loading the list when it is not open; false when
    // either is missing.
    virtual bool FindEntry(int32_t list_kind, uint64_t list_id, uint64_t entry_id,
                           SSongEntryInfo& out) = 0;
    // The file's audio format, bit rate and length into `out` (its format
    // fields); false when no source opens.
    virtual bool ReadFormat(const std::string& path, SSongEntryInfo& out) { return false; }
    virtual uint64_t CurrentTrackId() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsRecording() = 0;
    // While the recorder records: the recording's length so far and the key
    // of the format it records in ("FMT<wav>" ...).
    virtual int64_t RecordingMs() { return 0; }
    virtual std::string RecordingFormatKey() { return std::string(); }
    // The current track is let go of before its file changes: the resume
    // reference is built, the sound closed and its release run now. Answers
    // the reference.
    virtual std::string ReleaseCurrentTrack() = 0;
    // The active list reopened at a reference ReleaseCurrentTrack gave,
    // paused unless `play`.
    virtual void ResumeAt(const std::string& reference, bool play) = 0;
    // The media-source layer's answers on a path: whether a file holds it,
    // its real local path (empty when the layer cannot tell), the rename.
    virtual bool FileExists(const std::string& path) = 0;
    virtual std::string LocalPath(const std::string& path) = 0;
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
    // The library forgets the track under its old name (after a rename).
    virtual void ForgetTrack(const std::string& folder, uint64_t track_id) = 0;
    // The library reads the file in the folder again and tells its views.
    virtual void RereadFile(const std::string& folder, const std::string& name) = 0;
    // A refusal or failure: the cancel notice, and a log line naming the
    // cause.
    virtual void Refuse(const std::string& cause) = 0;
    // The entry's actions.
    virtual void ToggleMultiSelect() = 0;

    // The player's "Queue:", "Playlist:", "Network:" and "Rating:" options,
    // the platform's share and ringtone features, and whether the queue is
    // the active list and holds entries. A host that does not say answers
    // as a player without them.
    virtual bool QueueOption() { return false; }
    virtual bool PlaylistOption() { return false; }
    virtual bool NetworkOption() { return false; }
    virtual bool RatingOption() { return false; }
    virtual bool CanShare() { return false; }
    virtual bool CanSetRingtone() { return false; }
    virtual bool IsQueueActive() { return false; }
    // The list is a playlist file of the M3U kind (M3U8 included).
    virtual bool IsM3uPlaylist(int32_t list_kind, uint64_t list_id) { return false; }
    // The entry copied into the queue (emptied first with `clear`), at its
    // end or right after the playing queue entry; false, nothing done,
    // when the queue or the entry cannot be had.
    virtual bool Enqueue(int32_t list_kind, uint64_t list_id, uint64_t entry_id, bool clear) {
        return false;
    }
    virtual bool EnqueueNext(int32_t list_kind, uint64_t list_id, uint64_t entry_id) {
        return false;
    }
    // The entry taken out of the queue; out of its list (a playlist file
    // is saved and its category refreshed).
    virtual void Dequeue(uint64_t entry_id) {}
    virtual void RemoveFromList(int32_t list_kind, uint64_t list_id, uint64_t entry_id) {}
    // A station stored in the streaming list (a listed one of the same
    // address rewritten) and the radio category refreshed.
    virtual bool StoreStation(const SRadioStation& station) { return false; }
    // The file handed to the platform's share, with the confirming notice.
    virtual void ShareFile(const std::string& path) {}
    virtual void SetRingtone(const std::string& path, const std::string& title,
                             const std::string& artist) {}
    // The library's rating of the track (0 to 5).
    virtual int32_t TrackRating(uint64_t track_id) { return 0; }
    // A notice of the action done, by its image.
    virtual void Toast(const char* image) {}
};

void SetSongDialogHost(ISongDialogHost* host);
ISongDialogHost* SongDialogHost();

}  // namespace ovix::mp

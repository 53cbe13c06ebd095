// The current track's texts: the full record by tag kind (the screens, the
// lyrics, the library's ids and the platform's now-playing display read it;
// made on first use), the lines a network renderer and the station naming
// read, and which track they were filled for and announced as; the
// reference (its URL) of the library's station the current sound plays as;
// and its stream information fetched before it played.
// The playback fills and clears them (track_texts.cpp, player_texts.cpp)
// and sets the station up with the sound (sound_setup.cpp); the playback
// part holds them (playback_part_data.h).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "oxalib/interfaces.h"
#include "player/ports/play_state.h"
#include "tracks/track_text.h"

namespace ovix::mp::playback {

class CCurrentTrackTexts {
public:
    util::STrackText& Record() {
        if (!record_) record_ = std::make_unique<util::STrackText>();
        return *record_;
    }
    STrackLines& Lines() { return lines_; }
    const STrackLines& Lines() const { return lines_; }

    // The texts were filled for `trackId`: they show it, not yet announced.
    void NoteFilled(uint64_t trackId) {
        shownTrackId_ = trackId;
        announcedTrackId_ = 0;
    }
    // A new sound is set up: its track's texts are still to be filled.
    void ForgetFilled() { shownTrackId_ = 0; }
    // The record and the lines empty; the track they were filled for is
    // kept, so the same track's change does not fill them again.
    void ClearTexts() {
        util::ClearTrackText(&Record());
        lines_ = {};
    }
    // The texts are to be announced again.
    void ForgetAnnounced() { announcedTrackId_ = 0; }
    void NoteAnnounced(uint64_t trackId) { announcedTrackId_ = trackId; }
    uint64_t ShownTrackId() const { return shownTrackId_; }
    uint64_t AnnouncedTrackId() const { return announcedTrackId_; }

    // A sound is set up from `source`: it plays as a station only when the
    // source is one of the library's stations, else the station before goes.
    // The stream information kept for the sound before goes with it, unless
    // this sound plays the same source (a stream opened again after it
    // ended, its information's answer come meanwhile): it tells of this one
    // too, and this sound's own fetch may end after the user moved on.
    void TakeSoundSource(const std::string& source, bool libraryStation) {
        if (libraryStation)
            stationReference_ = source;
        else
            stationReference_.clear();
        if (source.empty() || source != soundSource_) early_.reset();
        soundSource_ = source;
    }
    // The station's reference, empty while the sound is none of the library's.
    const std::string& StationReference() const { return stationReference_; }
    bool StationPlays() const { return !stationReference_.empty(); }

    // The stream information record (an SStreamRecord) fetched for the
    // sound before it played (a late start lets the answer come first, and
    // so does a stream that ended and is opened again): the start takes it,
    // so that it still names the station and shows the song.
    void KeepEarlyStreamInfo(std::unique_ptr<ovix::IDestroyable> record) {
        early_ = std::move(record);
    }
    std::unique_ptr<ovix::IDestroyable> TakeEarlyStreamInfo() { return std::move(early_); }

private:
    std::unique_ptr<util::STrackText> record_;
    STrackLines lines_;
    uint64_t shownTrackId_ = 0;
    uint64_t announcedTrackId_ = 0;
    std::string stationReference_;
    std::string soundSource_;  // the source of the sound set up last
    std::unique_ptr<ovix::IDestroyable> early_;
};

}  // namespace ovix::mp::playback

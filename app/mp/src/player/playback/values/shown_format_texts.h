// The main screen's four format texts and whether they are due: new track or
// station texts make them due, a rebuild notes them shown, and a clearing
// empties them and makes them due again. None is built before the player's
// first start after its start-up. The playback part holds one
// (playback_part_data.h); the builder of the texts sits with the stream
// texts (stream_texts.h).
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>
#include <utility>

#include "oxalib/fstring.h"

namespace ovix::mp {

// The four format texts of the main screen (UTF-16), each within its limit.
struct SFormatTexts {
    using Text = oxa::strings::fstring<unsigned short>;
    Text rate;             // at most 31 characters
    Text bitDepth;         // at most 15
    Text bitRate;          // at most 15
    char format[16] = {};  // at most 15 bytes
};

}  // namespace ovix::mp

namespace ovix::mp::playback {

class CShownFormatTexts {
public:
    const SFormatTexts& Texts() const { return texts_; }
    void SetBitRateText(const SFormatTexts::Text& text) { texts_.bitRate = text; }
    // Rebuilt only while due.
    bool Due() const { return marker_ != shownMarker_; }
    void MarkDue() {
        if (++marker_ == 0) marker_ = 1;
    }
    // The rebuilt texts, then (once they are announced) that they are shown:
    // due again only once marked.
    void Set(SFormatTexts texts) { texts_ = std::move(texts); }
    void NoteShown() { shownMarker_ = marker_; }
    void Clear() {
        texts_ = SFormatTexts{};
        shownMarker_ = 0;
    }
    // The player started playing once after its start-up (the started
    // sound's format is known from then on): noted at each start, and kept
    // by a clearing for the rest of the player's life.
    bool PlayerStarted() const { return playerStarted_; }
    void NotePlayerStarted() { playerStarted_ = true; }

private:
    SFormatTexts texts_;
    // The shown marker's reset value 0 is one the marker, counting from 1,
    // never takes.
    uint32_t marker_ = 1;
    uint32_t shownMarker_ = 0;
    bool playerStarted_ = false;
};

}  // namespace ovix::mp::playback

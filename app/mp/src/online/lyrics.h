// The lyrics of a track as the lyrics view shows them: one lyrics text (its
// id, title, the user's timing offset, whether its lines carry times, and its
// lines by time), and the list of the lyrics found for one track with the
// one chosen. Both are shared by reference count: the loader builds them off
// the main thread, then only the main thread reads them (the offset is the
// one field the view changes).
//
// The reader (Parse) turns a lyrics text into these records; the loading job
// finds a track's lyrics files and tags and hands the list to the player.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "oxalib/reference_counted.h"

namespace ovix::mp {

// The bounds and places of a lyrics text's parts, shared by the reader and
// the folder scan's header read.
namespace lyrics_text {
// A wrong file (a picture renamed, a tag far too long) must not fill memory.
inline constexpr std::size_t kMaxBytes = 1u << 20;
inline constexpr std::size_t kMinBytes = 4;
// "[ti:x]" is the shortest tag line; a header value starts at the 5th
// character, the offset's number at the 9th ("[offset:").
inline constexpr std::size_t kMinTagLine = 6;
inline constexpr std::size_t kTagValueAt = 4;
inline constexpr std::size_t kOffsetValueAt = 8;
}  // namespace lyrics_text

class CLyrics final : public ovix::IRefCounted, public oxa::pointers::reference_counted {
public:
    // One shown line; lines with the same time share one text, joined by
    // line feeds.
    struct Line {
        std::u16string text;
    };

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    // Reads a lyrics text: from `file` when given (the caller keeps it), else
    // from the file at `path`. Time tags ("[mm:ss.xx]", several may lead one
    // line) make timed lines, the "[ti:", "[ar:", "[al:" and "[offset:" tags
    // fill the header, other lines are untimed and keep their order. The id is
    // the CRC-64 of `path`. True when a line was stored. Any thread; the
    // object is not shared yet.
    bool Parse(ovix::IFile* file, const std::string& path);

    uint64_t id = 0;  // the lyrics file's id (its path's CRC-64)
    std::u16string title;
    std::u16string artist;
    std::u16string album;
    int64_t offset = 0;  // ms: a line shows at its time less the offset
    bool timed = false;
    // Timed lines by their time in ms; untimed lines by keys that keep their
    // order and sort before every time.
    std::map<int64_t, Line> lines;
};

class SLyricsList final : public ovix::IRefCounted, public oxa::pointers::reference_counted {
public:
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    int64_t trackId = 0;  // the track the list was found for
    // In the order found.
    std::vector<ovix::auto_deref_ptr<CLyrics>> entries;
    int32_t chosen = 0;  // the entry shown
};

}  // namespace ovix::mp

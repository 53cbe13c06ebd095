// The album art as the player holds it: the current track's candidates (the
// pictures embedded in its tags, else the image files of its folder), the
// picture on the screen and the frame it is fitted in. Values only: the rules
// that fill and order them are the lists' (lists/album_art.h), the operations
// that put the art on the screen the screens'.
//
// Threads: the main thread's, like the player's other data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp {

// One candidate: its picture type (embedded pictures; 0 for files), its
// name (the picture's description, or the file's path) and, for an embedded
// picture, the picture it stands for: its place among the tags' pictures and
// its signature.
struct SArtCandidate {
    int32_t kind = 0;
    std::string name;
    int32_t picture = -1;
    uint64_t signature = 0;
};

// The candidates of one track: all embedded pictures or all files.
struct SArtCandidates {
    std::vector<SArtCandidate> entries;
    int32_t index = -1;  // the current candidate, -1 none chosen
    uint64_t trackId = 0;
    bool files = false;

    void Clear() {
        entries.clear();
        index = -1;
        trackId = 0;
        files = false;
    }
};

// What the art item shows: an embedded picture's signature
// (EmbeddedPictureSignature) with an empty path, or for a file the fixed
// value with its path.
inline constexpr uint64_t kArtFileSignature = 0xff00000000ull;
// The default art's signature (with its image name as the path).
inline constexpr uint64_t kDefaultArtSignature = 0xfe00000000ull;
struct SArtSource {
    uint64_t signature = 0;
    std::string path;
    bool Same(uint64_t s, const std::string& p) const { return signature == s && path == p; }
};

// The album art's frame on the artwork page: the area the art is fitted and
// centred in, and the box its item is made for (the art is never drawn
// larger than it), in layout units.
struct SArtFrame {
    float size[2] = {480, 720};
    float itemBox[2] = {480, 480};
};

}  // namespace ovix::mp

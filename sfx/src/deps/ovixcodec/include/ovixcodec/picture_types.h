// The names of the 21 picture types of ID3v2 attached pictures, which FLAC picture blocks and
// Vorbis comments share: entry k names type k (0 "Other" ... 20 "Publisher/Studio logotype"),
// the same k as the picture slots of xDecStreamInfo. Kept here, below the engine, so the codec
// library and the engine's Vorbis-comment names read one table.
//
// Threads: constant data; any thread.
#pragma once

namespace ovix::codec {

inline constexpr int kPictureTypeCount = 21;

inline constexpr const char* kPictureTypeTexts[kPictureTypeCount] = {
    "Other",
    "32x32 pixels 'file icon' (PNG only)",
    "Other file icon",
    "Cover (front)",
    "Cover (back)",
    "Leaflet page",
    "Media",
    "Lead artist/lead performer/soloist",
    "Artist/performer",
    "Conductor",
    "Band/Orchestra",
    "Composer",
    "Lyricist/text writer",
    "Recording Location",
    "During recording",
    "During performance",
    "Movie/video screen capture",
    "A bright coloured fish",
    "Illustration",
    "Band/artist logotype",
    "Publisher/Studio logotype",
};

}  // namespace ovix::codec

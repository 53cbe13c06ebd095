// The rules of the current track's album art: gathering the candidates (the
// pictures embedded in the track's tags, else the image files of its folder;
// the values the player holds are in state/art_values.h), their order and the
// one shown first, the image type of a picture, the signature that keeps the
// same picture from being loaded twice, and the small rules of the art's
// navigation, pulsation and star field. The player's operations that put the
// art on the screen live in album_art.cpp and background_visuals.cpp; what is
// here holds no GUI and no player, so tests call it alone.
//
// Threads: stateless functions; the candidate list is the main thread's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "player/state/art_values.h"

namespace ovix::sfx {
class ITagCollection;
struct STagPicture;
}  // namespace ovix::sfx

namespace ovix::mp {

// The attached-picture type of a front cover.
inline constexpr int32_t kArtFrontCover = 3;

// The texture class of a picture: by its MIME text (case folded, first
// matching prefix), else by its first bytes when there are at least 8.
struct SImageType {
    ovix::SIdRecord type = {0, 0, 0};
    bool found = false;
};
SImageType DetectImageType(const char* mime, const void* data, size_t size);

// `folder` + the source's separator ("\\" for SMB paths, "/" otherwise,
// not doubled) + `name` (its leading separators skipped with "/").
void JoinImagePath(std::string& out, const std::string& folder, const char* name);

// An embedded picture's signature (SArtSource, art_values.h): its CRC-32 of
// its first 256 bytes (fewer when it is shorter) in the high word and its
// size in the low one.
uint64_t EmbeddedPictureSignature(const uint8_t* bytes, uint32_t size);

// A file's score as the folder's cover, told by its name after the last
// separator, case folded: "front" 3, "cov" 2, "folder" 2, 1 unless it begins
// with "albumthumb", "small" -1.
int32_t ArtFileScore(const std::string& path);

// Removes duplicate neighbours, sorts by name in natural order, removes them
// again; with two or more and no index chosen yet, picks the front cover
// (pictures; else 0) or the first file of the highest score.
void SortArtCandidateList(SArtCandidates& list);

// Calls `visit` with each picture item of the tags and its place among
// them, in order, until it answers false.
void ForEachTagPicture(ovix::sfx::ITagCollection* tags,
                       const std::function<bool(const ovix::sfx::STagPicture&, int32_t)>& visit);

// Appends a candidate for every picture item of the tags (their order is
// their place); true when any.
bool CollectEmbeddedPictures(ovix::sfx::ITagCollection* tags, SArtCandidates& list);

// Appends the picture a media server names for the track at `path` (a
// "upnp://" path; its album-art address, http or https only, whose name ends
// in an image extension) as the one file candidate; false, and the list
// untouched, for any other path or a track without one. Asks the control
// point, which may browse the server.
bool CollectServerArt(const std::string& path, SArtCandidates& list);

// The index a finished swipe leaves: `moved` is the horizontal distance
// (negative to the left); at least a third of the area's width moves to the
// next candidate (left) or the previous one (right), clamped at both ends;
// less keeps the index.
int32_t ArtIndexAfterSwipe(int32_t index, int32_t count, float moved, float areaWidth);

// The layout's side of the art area and its vertical scale, and whether the
// screen is near-square (its long side one longer than its short one).
struct SArtLayout {
    float width = 480;
    float height = 720;
    float verticalScale = 1;
    bool nearSquare = false;
};

// Sets `frame` for main-screen mode `mode` (3 portrait, 4 landscape): a
// near-square screen gets a square of the art height; landscape the art
// width over the art height stretched by the vertical scale; portrait the
// art width over the art height, its item a square of 480. The item box of
// the first two is the area. Any other mode leaves `frame` as it is and
// answers false.
bool ArtFrameFor(int32_t mode, const SArtLayout& layout, SArtFrame& frame);

// The art's size factor for a level: `amount` the pulsation (0 off), `levelDb`
// the raw level in dB.
float ArtPulseFactor(float amount, float levelDb);

// The stars of the two layers for an intensity: none below 2, else a / 2 and
// a - a / 2.
struct SStarCounts {
    int32_t first = 0;
    int32_t second = 0;
};
SStarCounts StarCountsFor(int32_t intensity);

// Whether the playing-now widget is open (it then shows the art).
bool PlayingNowShowsArt();

}  // namespace ovix::mp

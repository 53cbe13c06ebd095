// The album art's candidates and the rules beside them (album_art.h), and
// the player's folder scan that makes file candidates.
#include "player/lists/album_art.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fs/file_dispatch.h"
#include "oxalib/fs.h"
#include "oxalib/text.h"
#include "player/lists/lists_part.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_item.h"
#include "upnp/upnp_files.h"
#include "util/files/art_files.h"
#include "util/ids.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr uint32_t kSignatureBytes = 256;

bool StartsWith(const uint8_t* bytes, size_t size, std::initializer_list<uint8_t> magic) {
    if (size < magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), bytes);
}

// Whether `word` occurs in `text`, ASCII letters folded.
bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (oxa::strings::starts_with_nocase(text.substr(at), word)) return true;
    }
    return false;
}

// The text after the last separator of either kind.
std::string_view FileNameOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(cut + 1);
}

// Two neighbours stand for the same picture or file. Embedded pictures are
// told apart by their signature as well: two pictures without a description
// (the usual case) are different pictures, not one listed twice.
bool SameCandidate(const SArtCandidate& a, const SArtCandidate& b) {
    return a.name == b.name && a.signature == b.signature;
}

void RemoveNeighbourDuplicates(std::vector<SArtCandidate>& entries) {
    // Only adjacent equals are removed, so equal candidates further apart survive until a sort
    // brings them together.
    entries.erase(std::unique(entries.begin(), entries.end(), SameCandidate), entries.end());
}

}  // namespace

// A MIME type that is recognised decides alone, without a look at the bytes. Otherwise the leading
// bytes decide, and found stays false when neither names a type.
SImageType DetectImageType(const char* mime, const void* data, size_t size) {
    SImageType out;
    const ovix::SIdRecord byMime = util::ImageClassByMime(mime);
    if (byMime.class_id != 0) {
        out.type = byMime;
        out.found = true;
        return out;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Eight bytes is the length of the longest mark compared, PNG's; shorter data is not examined
    // even for the two-byte marks.
    if (bytes == nullptr || size < 8) return out;
    if (StartsWith(bytes, size, {0xFF, 0xD8})) {
        out.type = util::ImageClassJPG();
    } else if (StartsWith(bytes, size, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) {
        out.type = util::ImageClassPNG();
    } else if (StartsWith(bytes, size, {0x42, 0x4D})) {
        out.type = util::ImageClassBMP();
    } else {
        return out;
    }
    out.found = true;
    return out;
}

// Joins with exactly one separator after the folder: "/music" or "/music/" with "/a.jpg" gives
// "/music/a.jpg". Leading separators of the name are dropped only where the folder uses '/'. A
// null name leaves the folder with its separator.
void JoinImagePath(std::string& out, const std::string& folder, const char* name) {
    const char separator = fs::GetPathSeparator(folder.c_str());
    out = folder;
    if (out.empty() || out.back() != separator) out.push_back(separator);
    if (name == nullptr) return;
    if (separator == '/') {
        while (*name == '/' || *name == '\\') ++name;
    }
    out += name;
}

// Packs the checksum of at most the first 256 bytes into the upper 32 bits and the full size into
// the lower 32. Pictures with the same beginning but different lengths therefore still differ,
// without hashing the whole picture. Null bytes are hashed as empty data.
uint64_t EmbeddedPictureSignature(const uint8_t* bytes, uint32_t size) {
    const uint32_t head = std::min(size, kSignatureBytes);
    const uint32_t crc = bytes != nullptr ? util::Crc32Hash(bytes, head) : util::Crc32Hash("", 0);
    return static_cast<uint64_t>(crc) << 32 | size;
}

// Rates the file name alone, so a folder called "covers" adds nothing. "front_cover.jpg" gets 3 +
// 2 + 1 = 6, "folder.jpg" 2 + 1 = 3, and "AlbumThumbSmall.jpg" 0 - 1 = -1.
int32_t ArtFileScore(const std::string& path) {
    const std::string_view name = FileNameOf(path);
    int32_t score = 0;
    if (ContainsNoCase(name, "front")) score += 3;
    if (ContainsNoCase(name, "cov")) score += 2;
    if (ContainsNoCase(name, "folder")) score += 2;
    if (!oxa::strings::starts_with_nocase(name, "albumthumb")) score += 1;
    if (ContainsNoCase(name, "small")) score -= 1;
    return score;
}

void SortArtCandidateList(SArtCandidates& list) {
    std::vector<SArtCandidate>& entries = list.entries;
    RemoveNeighbourDuplicates(entries);
    // Being stable, the sort keeps the order of arrival among candidates whose names compare
    // equal, such as embedded pictures without a description.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SArtCandidate& a, const SArtCandidate& b) {
                         return util::CompareNatural(a.name.c_str(), b.name.c_str()) < 0;
                     });
    RemoveNeighbourDuplicates(entries);
    // An index that is already set is kept, and a list of fewer than two candidates leaves the
    // index as it came.
    if (entries.size() < 2 || list.index >= 0) return;
    if (!list.files) {
        // Embedded pictures: the first front cover is chosen, or the first picture when there is
        // none.
        list.index = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].kind == kArtFrontCover) {
                list.index = static_cast<int32_t>(i);
                break;
            }
        }
        return;
    }
    int32_t best = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int32_t score = ArtFileScore(entries[i].name);
        // The first entry is taken whatever its score, since scores can be negative. Only a
        // strictly higher score replaces it, so on a tie the earlier name wins: "cover.jpg" stays
        // ahead of "folder.jpg", both at 3.
        if (i == 0 || score > best) {
            best = score;
            list.index = static_cast<int32_t>(i);
        }
    }
}

// Visits the picture items in tag order until the visitor returns false. The ordinal counts
// accepted pictures only, not all tag items, so an ordinal kept from one walk names the same
// picture in another walk over unchanged tags.
void ForEachTagPicture(ovix::sfx::ITagCollection* tags,
                       const std::function<bool(const ovix::sfx::STagPicture&, int32_t)>& visit) {
    if (tags == nullptr || !tags->First()) return;
    int32_t ordinal = 0;
    do {
        const ovix::sfx::STagItem* item = tags->Current();
        // The size check comes before the cast below, so a truncated item is never read as a
        // picture. The continue goes to the loop's condition and so still moves to the next item.
        if (item == nullptr || item->kind != ovix::sfx::kTagKindPicture || item->data == nullptr ||
            item->size < sizeof(ovix::sfx::STagPicture))
            continue;
        if (!visit(*static_cast<const ovix::sfx::STagPicture*>(item->data), ordinal++)) return;
    } while (tags->Next());
}

// Appends one candidate per picture, unsorted, and returns whether there was one. The ordinal is
// stored rather than the picture bytes, and a missing description leaves the name empty.
bool CollectEmbeddedPictures(ovix::sfx::ITagCollection* tags, SArtCandidates& list) {
    bool any = false;
    ForEachTagPicture(tags, [&](const ovix::sfx::STagPicture& picture, int32_t ordinal) {
        SArtCandidate candidate;
        candidate.kind = static_cast<int32_t>(picture.type);
        if (picture.description != nullptr) candidate.name = picture.description;
        candidate.picture = ordinal;
        candidate.signature = EmbeddedPictureSignature(picture.bytes, picture.byte_count);
        list.entries.push_back(std::move(candidate));
        any = true;
        return true;
    });
    return any;
}

// Fills the frame for mode 3 or 4; for other modes it returns false and leaves the frame
// untouched. Only the ordinary portrait layout has an item box of fixed size; in the near-square
// and landscape cases the box equals the frame.
bool ArtFrameFor(int32_t mode, const SArtLayout& layout, SArtFrame& frame) {
    constexpr int32_t kPortrait = 3, kLandscape = 4;
    constexpr float kPortraitItemSide = 480;
    if (mode != kPortrait && mode != kLandscape) return false;
    if (layout.nearSquare) {
        frame.size[0] = frame.size[1] = layout.height;
    } else if (mode == kLandscape) {
        frame.size[0] = layout.width;
        frame.size[1] = layout.height * layout.verticalScale;
    } else {
        frame.size[0] = layout.width;
        frame.size[1] = layout.height;
        frame.itemBox[0] = frame.itemBox[1] = kPortraitItemSide;
        return true;
    }
    frame.itemBox[0] = frame.size[0];
    frame.itemBox[1] = frame.size[1];
    return true;
}

// A swipe counts from a third of the area's width. With a width of 300, a move of -120 goes from
// picture 0 to 1, while +120 at picture 0 stays there, because the ends do not wrap. The negated
// comparison also turns away a width that is not a number.
int32_t ArtIndexAfterSwipe(int32_t index, int32_t count, float moved, float areaWidth) {
    if (count <= 0 || !(areaWidth > 0)) return index;
    if (std::fabs(moved) < areaWidth / 3.0f) return index;
    const int32_t step = moved < 0 ? 1 : -1;
    return std::clamp(index + step, 0, count - 1);
}

// Turns a level into a scale factor around 1. An amount of 2 gives a divisor of 6000, so 0 dB,
// shifted to 30, yields 1 + 30 / 6000 = 1.005; an amount of -2 yields 0.995.
float ArtPulseFactor(float amount, float levelDb) {
    if (!(std::fabs(amount) > 1e-6f)) return 1.0f;
    // A level that is not finite counts as -30 dB, which the shift turns into 0 and thus a factor
    // of exactly 1.
    const float rounded = std::isfinite(levelDb) ? std::round(levelDb) : -30.0f;
    const float level = std::clamp(rounded, -30.0f, 30.0f) + 30.0f;
    const float g = 6000.0f * std::fabs(amount) - 6000.0f;
    // An amount of exactly 1 or -1 makes the divisor zero.
    if (g == 0.0f) return 1.0f;
    return 1.0f + (amount >= 0 ? level : -level) / g;
}

// Splits the intensity into two halves, the second taking the odd one: 5 gives 2 and 3, 4 gives 2
// and 2. Below 2 the default counts are returned.
SStarCounts StarCountsFor(int32_t intensity) {
    if (intensity < 2) return {};
    return {intensity / 2, intensity - intensity / 2};
}

// Adds the art address a UPnP server names for the track. Each failing check returns before the
// list is touched, so false means it is unchanged.
bool CollectServerArt(const std::string& path, SArtCandidates& list) {
    if (!util::IsUpnpUrl(path.c_str())) return false;
    std::string art;
    if (!fs::UpnpAlbumArtUrl(path, art) || art.empty()) return false;
    // The art is loaded by the kind its name tells, as a folder's images
    // are: a candidate of no known kind would show nothing and leave the
    // song before's picture up, so the track keeps the default art instead.
    if (util::ImageClassByExtension(util::GetFileExtension(art.c_str())).class_id == 0)
        return false;
    SArtCandidate candidate;
    candidate.name = std::move(art);
    list.entries.push_back(std::move(candidate));
    list.files = true;
    return true;
}

bool CPlayerLists::CollectFolderImages(const std::string& path, SArtCandidates& list) {
    // The folder ends at the last separator of either kind: a share's path
    // may carry both.
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return false;
    // A separator at the very start is kept as the folder; cutting before it would leave an empty
    // path.
    const std::string folder = cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
    oxa::fs::dir_list listing;
    fs::ListDirectory(listing, folder, 0, oxa::fs::kind_file);
    bool any = false;
    for (const oxa::fs::dir_list::entry& e : listing) {
        if ((e.attributes & oxa::fs::kind_file) == 0) continue;
        const std::string extension = util::GetFileExtension(e.name.c_str());
        // Skips names without an extension and names whose only dot is the leading one, such as
        // ".jpg"; ".a.jpg" passes. The extension test comes first, so front() is not reached with
        // an empty name.
        if (extension.empty() ||
            (e.name.front() == '.' && e.name.find('.', 1) == std::string::npos))
            continue;
        if (util::ImageClassByExtension(extension).class_id == 0) continue;
        SArtCandidate candidate;
        JoinImagePath(candidate.name, folder, e.name.c_str());
        list.entries.push_back(std::move(candidate));
        any = true;
    }
    if (any) {
        // Has to be set before the sort, which reads it to choose by file score instead of picture
        // kind.
        list.files = true;
        SortArtCandidates(list);
    }
    return any;
}

void CPlayerLists::SortArtCandidates(SArtCandidates& list) { SortArtCandidateList(list); }

}  // namespace ovix::mp

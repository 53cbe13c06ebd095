/*
 * Answers two separate questions with plain string tests, opening no file. The class lookups fold
 * a name's extension or a MIME prefix into a creation record, and ImageClassFromSource chains
 * them, extension first. The scoring calls take one path at a time, add points for words in the
 * file name and its folder, and file the result in the caller's maps, whose descending keys put
 * the best candidate at the front. Candidates should therefore be offered in order of preference,
 * since equal scores keep the earlier one.
 */
#include "util/files/art_files.h"

#include <cstring>
#include <string>
#include <string_view>

#include "oxalib/text.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp::util {

namespace {

constexpr uint32_t kGfxModuleId = 0x7656273E;
constexpr uint32_t kClassPNG = 0x1B5FB837;
constexpr uint32_t kClassJPG = 0x186D5BAF;
constexpr uint32_t kClassBMP = 0x1479DEF3;
constexpr uint32_t kClassANY = 0x13FCCFBA;

// Every real class shares version 1 and this module id, so only the class id tells them apart.
ovix::SIdRecord Record(uint32_t class_id) { return {class_id, 1, kGfxModuleId}; }

// File name and folder name of a path, as the cover scoring sees them.
struct SPathNames {
    std::size_t file_start = 0;
    bool has_folder = false;
    std::string folder;
};

SPathNames SplitNames(const char* path, std::size_t length, char separator) {
    SPathNames names;
    const std::size_t last = std::string_view(path, length).rfind(separator);
    if (last == std::string::npos) return names;
    names.file_start = last + 1;
    // A separator at index 0 or 1 leaves no folder name worth judging, so "/a.jpg" gets no folder.
    if (last <= 1) return names;
    const std::size_t previous = std::string_view(path, last).rfind(separator);
    // A folder counts only with a separator before it: "/music/Album/a.jpg" yields "Album", while
    // the relative "Album/a.jpg" yields none and so misses the folder point.
    if (previous == std::string::npos) return names;
    names.has_folder = true;
    names.folder.assign(path + previous + 1, last - previous - 1);
    return names;
}

// The points add up, so the result lies between -1 and 8. A path in "/music/Album/" whose file
// name matches both "front" and "cov" gets 3 + 2 + 1 = 6; the same file in "/music/Covers/" gets
// 5.
int32_t ScorePath(const char* path, std::size_t length) {
    const char separator = ovix::mp::fs::GetPathSeparator(path);
    const SPathNames names = SplitNames(path, length, separator);
    int32_t score = 0;
    if (FindWordInFileName(path, length, "front", separator) >= 0) score += 3;
    if (FindWordInFileName(path, length, "cov", separator) >= 0) score += 2;
    if (FindWordInFileName(path, length, "folder", separator) >= 0) score += 2;
    if (FindWordInFileName(path, length, "small", separator) >= 0) score -= 1;
    if (names.has_folder && !IsArtworkFolderName(names.folder.c_str())) score += 1;
    return score;
}

}  // namespace

ovix::SIdRecord ImageClassByMime(const char* mime) {
    if (mime == nullptr) return ImageClassNone();
    static const char* const kJpg[] = {"image/jpe", "image/jpg", "image/x-jpg", "image/pjpeg"};
    static const char* const kPng[] = {"image/png", "image/x-png"};
    static const char* const kBmp[] = {"image/bmp", "image/x-bmp", "image/x-windows-bmp",
                                       "image/x-ms-bmp"};
    // Prefix matching lets "image/jpe" take "image/jpeg" too, and ignores parameters after the
    // type.
    for (const char* p : kJpg)
        if (oxa::strings::starts_with_nocase(mime, p)) return ImageClassJPG();
    for (const char* p : kPng)
        if (oxa::strings::starts_with_nocase(mime, p)) return ImageClassPNG();
    for (const char* p : kBmp)
        if (oxa::strings::starts_with_nocase(mime, p)) return ImageClassBMP();
    return ImageClassNone();
}

ovix::SIdRecord ImageClassPNG() { return Record(kClassPNG); }
ovix::SIdRecord ImageClassJPG() { return Record(kClassJPG); }
ovix::SIdRecord ImageClassBMP() { return Record(kClassBMP); }
ovix::SIdRecord ImageClassANY() { return Record(kClassANY); }
ovix::SIdRecord ImageClassNone() { return {0, 0, 0}; }

bool SameImageClass(const ovix::SIdRecord& a, const ovix::SIdRecord& b) {
    return a.class_id == b.class_id && a.version == b.version && a.module_id == b.module_id;
}

std::string GetFileExtension(const char* name) {
    if (name == nullptr) return {};
    const std::size_t length = std::strlen(name);
    if (length < 2) return {};
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return {};
    const char* slash = std::strrchr(name, '/');
    // A dot before the last slash belongs to a folder, so "/a.b/cover" has no extension.
    if (slash != nullptr && slash > dot) return {};
    std::string extension;
    for (const char* p = dot + 1;
         *p && !IsReservedNameChar(static_cast<unsigned char>(*p)) && extension.size() < 15; ++p)
        extension.push_back(*p);
    return extension;
}

ovix::SIdRecord ImageClassByExtension(const char* extension) {
    if (extension == nullptr) return ImageClassNone();
    // The fourth byte stays zero, so strcmp always finds an end; "JPEG" is cut to "jpe" and "jfif"
    // to "jfi".
    char folded[4] = {};
    for (int i = 0; i < 3 && extension[i]; ++i)
        folded[i] = static_cast<char>(FoldByte(static_cast<unsigned char>(extension[i])));
    if (std::strcmp(folded, "png") == 0) return ImageClassPNG();
    if (std::strcmp(folded, "jpg") == 0 || std::strcmp(folded, "jpe") == 0 ||
        std::strcmp(folded, "jfi") == 0 || std::strcmp(folded, "jif") == 0)
        return ImageClassJPG();
    if (std::strcmp(folded, "bmp") == 0) return ImageClassBMP();
    return ImageClassNone();
}

ovix::SIdRecord ImageClassFromSource(const SImageSource* source,
                                     const ovix::SIdRecord& default_class) {
    const std::string extension = GetFileExtension(source ? source->name : nullptr);
    // The default stands in only for a missing extension. An unrecognised one such as "gif" gives
    // no class and goes on to the MIME type, whereas a non-empty default ends the search before
    // MIME is looked at.
    ovix::SIdRecord result = extension.empty() ? default_class : ImageClassByExtension(extension);
    if (result.class_id != 0 || result.module_id != 0) return result;
    return ImageClassByMime(source ? source->mimeType : nullptr);
}

bool IsArtworkFolderName(const char* name) {
    if (name == nullptr) return false;
    return oxa::strings::starts_with_nocase(name, "cover") ||
           oxa::strings::starts_with_nocase(name, "scan") ||
           oxa::strings::starts_with_nocase(name, "art") ||
           oxa::strings::starts_with_nocase(name, "albumthumb");
}

// "/music/Album/CD1" gives "/music/Album". A trailing separator leaves an empty component and
// fails, and on false `out` is untouched.
bool GetDiscFolderParent(const std::string& path, std::string& out) {
    const char separator = ovix::mp::fs::GetPathSeparator(path.c_str());
    const std::size_t last = path.rfind(separator);
    if (last == std::string::npos) return false;
    const char* component = path.c_str() + last + 1;
    const std::size_t length = path.size() - last - 1;
    if ((length >= 3 && oxa::strings::starts_with_nocase(component, "cd")) ||
        (length >= 5 && oxa::strings::starts_with_nocase(component, "disc"))) {
        out = path.substr(0, last);
        return true;
    }
    return false;
}

namespace {

// Either string type's candidates: the path's score recorded when it is new.
template <class Candidates, class Path>
bool ScoreInto(Candidates& candidates, int32_t index, const Path& path, bool keep_path) {
    if (path.empty()) return false;
    const int32_t score = ScorePath(path.c_str(), path.length());
    // The first path with a score keeps it; later equals change neither map. Without keep_path,
    // `paths` lacks a key that `indexes` has.
    if (candidates.indexes.find(score) == candidates.indexes.end()) {
        candidates.indexes[score] = index;
        if (keep_path) candidates.paths[score] = path;
    }
    // The answer depends on the score alone, so it can be true for a path that was not recorded.
    return score > 2;
}

}  // namespace

bool ScoreArtFile(SArtCandidates& candidates, int32_t index, const std::string& path,
                  bool keep_path) {
    return ScoreInto(candidates, index, path, keep_path);
}

bool ScoreArtFileF(SArtCandidatesF& candidates, int32_t index,
                   const oxa::strings::fstring<char>& path, bool keep_path) {
    return ScoreInto(candidates, index, path, keep_path);
}

}  // namespace ovix::mp::util

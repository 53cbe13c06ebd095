// Album-art decisions: which image file of a folder is the cover, whether a
// folder holds artwork or one disc of an album, and which texture class
// decodes an image, told by its file name or its MIME type.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"

namespace ovix::mp::util {

// An image named by a path, file name or URL, with the MIME type a tag or a
// server gave for it (null when none).
struct SImageSource {
    const char* name;
    const char* mimeType;
};

// The creation records of the texture classes that decode images; the record
// {0, 0, 0} means no class.
ovix::SIdRecord ImageClassPNG();
ovix::SIdRecord ImageClassJPG();
ovix::SIdRecord ImageClassBMP();
// The class that tells the type from the content; the usual default.
ovix::SIdRecord ImageClassANY();
ovix::SIdRecord ImageClassNone();
bool SameImageClass(const ovix::SIdRecord& a, const ovix::SIdRecord& b);

// The text after the last '.' (when it follows the last '/'), up to the first
// character that cannot stand in a file name, at most 15 characters. Empty for
// a null text, a text shorter than 2 characters or a name without extension.
std::string GetFileExtension(const char* name);
// Judges the first three characters of an extension, case folded: png, jpg /
// jpe / jfi / jif, bmp; anything else gives no class.
ovix::SIdRecord ImageClassByExtension(const char* extension);
inline ovix::SIdRecord ImageClassByExtension(const std::string& extension) {
    return ImageClassByExtension(extension.c_str());
}
// The class of a MIME text: the first of the JPEG, PNG and BMP prefixes
// ("image/jpe", "image/x-png", "image/x-ms-bmp" ...) it starts with, case
// folded; none for a null text or no match.
ovix::SIdRecord ImageClassByMime(const char* mime);
// The class by the name's extension (the default when the name has none);
// when that gives neither a class nor a module, the class by the MIME type.
ovix::SIdRecord ImageClassFromSource(const SImageSource* source,
                                     const ovix::SIdRecord& default_class);

// Folder names that hold scans and covers: "cover", "scan", "art" or
// "albumthumb" at the start, case folded.
bool IsArtworkFolderName(const char* name);
// For a last path component of the form "cd…" (3 characters or more) or
// "disc…" (5 or more), the path of the folder above it.
bool GetDiscFolderParent(const std::string& path, std::string& out);

// The best-scored cover candidates of a folder: per score (highest first) the
// index and the path of the first candidate offered with it.
struct SArtCandidates {
    std::map<int32_t, int32_t, std::greater<int32_t>> indexes;
    std::map<int32_t, std::string, std::greater<int32_t>> paths;
};
struct SArtCandidatesF {
    std::map<int32_t, int32_t, std::greater<int32_t>> indexes;
    std::map<int32_t, oxa::strings::fstring<char>, std::greater<int32_t>> paths;
};

// Scores an image file as the folder's cover ("front" 3, "cov" 2, "folder" 2,
// "small" -1, +1 outside artwork folders) and records it when its score is
// new. True when the score is above 2; false for an empty path.
bool ScoreArtFile(SArtCandidates& candidates, int32_t index, const std::string& path,
                  bool keep_path);
bool ScoreArtFileF(SArtCandidatesF& candidates, int32_t index,
                   const oxa::strings::fstring<char>& path, bool keep_path);

}  // namespace ovix::mp::util

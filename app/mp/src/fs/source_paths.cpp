/*
 * Rewrites paths between the forms the player uses: scheme paths to display text, real paths to
 * scheme URLs and back, and paths to playlist, file URL or canonical form. The rules live in the
 * unnamed namespace and work on standard strings; the public fstring overloads copy the text in,
 * run the rule and copy the result back. Which rule applies is chosen by scheme tests or
 * ClassifyUrl. Canonical forms first pass through the virtual resolvers, then through the real
 * path lookup. Nothing here keeps state between calls.
 */
#include "fs/source_paths.h"

#include <cstring>
#include <string_view>

#include "fs/documents.h"
#include "fs/mount_table.h"
#include "fs/platform_places.h"
#include "kinds/file_kinds.h"
#include "oxalib/fs.h"
#include "util/places/paths.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/text.h"

namespace ovix::mp::fs {

namespace {

template <class T>
using Text = std::basic_string<T>;

// Every display and clean-up rule runs once, on a standard string of the
// caller's unit size; the fstring forms copy in and out.
template <class T>
Text<T> FromF(const oxa::strings::fstring<T>& text) {
    // Copying by length rather than up to a terminator keeps a zero unit inside the text.
    return Text<T>(text.c_str(), text.length());
}
template <class T>
void ToF(oxa::strings::fstring<T>& target, const Text<T>& text) {
    target.assign(text.data(), text.size());
}

bool HasScheme(const Text<char>& text, const char* scheme) {
    return util::HasScheme(text.c_str(), scheme);
}
bool HasScheme(const Text<unsigned short>& text, const char* scheme) {
    return util::HasSchemeW(text.c_str(), scheme);
}

template <class T>
void AppendAscii(Text<T>& text, const char* ascii) {
    // The cast to unsigned char keeps a byte above 0x7F from being sign-extended when T is a
    // 16-bit unit.
    for (const char* p = ascii; *p != '\0'; ++p) text.push_back(static_cast<unsigned char>(*p));
}

template <class T>
void SlashesForward(Text<T>& text) {
    for (T& c : text) {
        if (c == '\\') c = '/';
    }
}

// The first character stays, so "/" is still the root.
template <class T>
void TrimSlashes(Text<T>& text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
}

// Network and plain paths: '/' for '\', then no trailing '/'.
template <class T>
void ForwardAndTrim(Text<T>& text) {
    SlashesForward(text);
    TrimSlashes(text);
}

template <class T>
void ReplacePrefix(Text<T>& text, const char* name, uint32_t prefix_length, bool use_name) {
    if (text.size() < prefix_length) return;
    const Text<T> rest = text.substr(prefix_length);
    if (use_name) {
        text.clear();
        AppendAscii(text, name);
    } else if (rest.empty()) {
        if (text.empty()) text.push_back('/');
        return;
    } else {
        text.clear();
    }
    if (!rest.empty()) {
        // A slash goes in only between a name and a rest that lacks one, so "/SD" is never run
        // together with "Music" and "/Music" gets no second slash.
        if (!text.empty() && rest.front() != '/') text.push_back('/');
        text += rest;
    }
    if (text.empty()) text.push_back('/');
}

void PercentDecode(Text<char>& text) {
    std::string out;
    util::UrlDecode(out, text.data(), text.size(), false);
    text = out;
}
void PercentDecode(Text<unsigned short>& text) {
    WString out;
    util::UrlDecodeWide(out, text.data(), text.size(), false);
    text.assign(out.c_str(), out.length());
}

// The places shown under a name, in the order the display rule tests them.
struct SPlaceName {
    const char* prefix;
    const char* name;
    bool use_name;
};
constexpr SPlaceName kPlaceNames[] = {
    {"itunes://", "iTunes", true}, {"idoc://", "/Documents", true}, {"uwpm://", "/Music", true},
    {"uwpd://", "/SD", true},      {"uwps://", "", false},          {"usd0://", "/SD", true},
    {"usd1://", "/SD2", true},     {"usd2://", "/SD3", true},       {"usd3://", "/SD4", true},
    {"usd4://", "/SD5", true},     {"usd5://", "/SD6", true},       {"usd6://", "/SD7", true},
    {"usd7://", "/SD8", true},
};

template <class T>
void DisplayPath(Text<T>& text) {
    if (text.empty()) {
        text.push_back('/');
        return;
    }
    if (HasScheme(text, "smb://") || HasScheme(text, "ftp://") || HasScheme(text, "ftps://") ||
        HasScheme(text, "sftp://")) {
        ForwardAndTrim(text);
        return;
    }
    if (HasScheme(text, "upnp://")) {
        PercentDecode(text);
        return;
    }
    for (const SPlaceName& place : kPlaceNames) {
        if (!HasScheme(text, place.prefix)) continue;
        ReplacePrefix(text, place.name, static_cast<uint32_t>(std::strlen(place.prefix)),
                      place.use_name);
        return;
    }
    ForwardAndTrim(text);
}

void NormalizeForPlaylist(std::string& text) {
    const int kind = ClassifyUrl(text.c_str());
    if (kind == kSourceLocal) {
        // Slashes are turned before the drive test, which looks for '/' at index 2.
        // "C:\Music\a.mp3" thus becomes "C:/Music/a.mp3" and then "../Music/a.mp3", while a bare
        // "C:\" has three characters and ends as "C:/".
        SlashesForward(text);
        // "C:/Music" names a drive's root: the nearest stand-in is the
        // playlist's parent folder.
        if (text.size() >= 4 && util::StartsWithDriveLetter(text) && text[2] == '/')
            text.replace(0, 2, "..");
    } else if (IsNetworkKind(kind) && kind != kSourceSmb) {
        // A share's path keeps its backslashes; the servers' URLs take '/'.
        SlashesForward(text);
    }
}

void AssignView(IUniString<char>& out, const std::string& text) {
    out.Assign(text.data(), static_cast<uint32_t>(text.size()));
}

// Folds only A to Z; units outside ASCII must match exactly.
bool AsciiEqualNoCase(unsigned short a, unsigned short b) {
    auto fold = [](unsigned short c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned short>(c + 32) : c;
    };
    return fold(a) == fold(b);
}

// Cuts the folder off the front of the text, ignoring ASCII case: with the folder "/docs",
// "/Docs/a.mp3" becomes "/a.mp3" and "/docs" itself becomes "/". An empty folder or a mismatch
// leaves the text unchanged.
template <class T>
void DocumentsRelative(Text<T>& text, const Text<T>& folder) {
    if (folder.empty() || text.size() < folder.size()) return;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (!AsciiEqualNoCase(text[i], folder[i])) return;
    }
    text.erase(0, folder.size());
    if (text.empty()) text.push_back('/');
}

// The reverse mappings in the order they are tried.
using PlaceMapping = bool (*)(IUniString<char>& out, const char* path, uint32_t length);
constexpr PlaceMapping kPlaceMappings[] = {MakeUsdPath, MakeMusicPlaceUrl, MakeIDocPath};

// The first mapping that accepts the path wins. Results collect in a separate string, so the text
// is still whole for the next mapping and unchanged when none accepts it.
bool PlaceUrl(std::string& text) {
    std::string mapped;
    CUniString<std::string> view(mapped);
    for (PlaceMapping map : kPlaceMappings) {
        if (map(view, text.c_str(), static_cast<uint32_t>(text.size()))) {
            text = mapped;
            return true;
        }
    }
    return false;
}

}  // namespace

void MakeDisplayPath(oxa::strings::fstring<char>& text) {
    Text<char> t = FromF(text);
    DisplayPath(t);
    ToF(text, t);
}

void MakeDisplayPathW(oxa::strings::fstring<unsigned short>& text) {
    Text<unsigned short> t = FromF(text);
    DisplayPath(t);
    ToF(text, t);
}

void MakeDisplayPath(std::string& text) { DisplayPath(text); }

void ReplacePrefixForDisplay(oxa::strings::fstring<char>& text, const char* name,
                             uint32_t prefix_length, bool use_name) {
    Text<char> t = FromF(text);
    ReplacePrefix(t, name, prefix_length, use_name);
    ToF(text, t);
}

void ReplacePrefixForDisplay(oxa::strings::fstring<unsigned short>& text, const char* name,
                             uint32_t prefix_length, bool use_name) {
    Text<unsigned short> t = FromF(text);
    ReplacePrefix(t, name, prefix_length, use_name);
    ToF(text, t);
}

void ReplacePrefixForDisplay(std::string& text, const char* name, uint32_t prefix_length,
                             bool use_name) {
    ReplacePrefix(text, name, prefix_length, use_name);
}

void TrimTrailingSlashes(std::string& text) { TrimSlashes(text); }

void NormalizePlaylistPath(oxa::strings::fstring<char>& text) {
    Text<char> t = FromF(text);
    NormalizeForPlaylist(t);
    ToF(text, t);
}

void NormalizePlaylistPath(std::string& text) { NormalizeForPlaylist(text); }

void MakeDocumentsRelative(std::string& text) { DocumentsRelative(text, DocumentsFolder()); }

void MakeDocumentsRelativeW(oxa::strings::fstring<unsigned short>& text) {
    // The folder is UTF-8, so it is widened first; the comparison goes unit by unit and needs both
    // sides in the same encoding.
    const WString wide = util::WideFromUtf8(DocumentsFolder().c_str());
    Text<unsigned short> t = FromF(text);
    DocumentsRelative(t, FromF(wide));
    ToF(text, t);
}

// Tries the mounts, then the places, then the documents, and stops at the first resolver that
// succeeds; false means that none of them gave a real path.
bool ResolveVirtualPath(IUniString<char>& out, const char* path) {
    return ResolveUsdPath(out, path) || ResolveUwpPath(out, path) || ResolveIDocPath(out, path);
}

bool ToPlaceUrl(oxa::strings::fstring<char>& text) {
    Text<char> t = FromF(text);
    // On failure the copy is dropped and the caller's text is left alone.
    if (!PlaceUrl(t)) return false;
    ToF(text, t);
    return true;
}

bool ToPlaceUrl(std::string& text) { return PlaceUrl(text); }

// A virtual path is made real first, because the file system lookup knows nothing of the player's
// schemes. A path that no resolver accepts is looked up as given.
bool GetCanonicalPath(IUniString<char>& out, const char* path) {
    if (path == nullptr) return false;
    std::string resolved;
    CUniString<std::string> view(resolved);
    if (ResolveVirtualPath(view, path)) return CanonicalizePath(out, resolved.c_str());
    return CanonicalizePath(out, path);
}

// With the scheme, the old content of `out` is replaced; without it, the encoded path is appended
// to what `out` already holds, so a caller wanting the path alone passes an empty string.
bool MakeFileUrl(IUniString<char>& out, const char* path, bool with_scheme) {
    static constexpr char kFileScheme[] = "file://";
    if (with_scheme) out.Assign(kFileScheme, sizeof kFileScheme - 1);
    std::string canonical;
    CUniString<std::string> view(canonical);
    // A path without a canonical form is encoded as given. A null path adds nothing, yet the call
    // still returns true.
    if (!GetCanonicalPath(view, path) && path != nullptr) canonical = path;
    std::string encoded;
    util::UrlEncode(encoded, canonical.data(), canonical.size(), false);
    out.Append(encoded.data(), static_cast<uint32_t>(encoded.size()));
    return true;
}

bool CanonicalizePath(IUniString<char>& out, const char* path) {
    if (path == nullptr) return false;
    // The lambda captures nothing, so that it can serve as a plain callback; `out` travels through
    // the user pointer instead.
    auto write = [](void* user, const char* text, uint32_t length) {
        static_cast<IUniString<char>*>(user)->Assign(text, length);
    };
    return oxa::fs::real_path(write, &out, path);
}

// Moves a path from one folder to another: "/a/b/c.mp3" with base "/a/b" and new base "/x" gives
// "/x/c.mp3", and with a null or empty new base the relative "c.mp3". False leaves `out`
// untouched.
bool RebasePath(IUniString<char>& out, const std::string& base, const char* new_base,
                const char* path) {
    if (path == nullptr || base.empty()) return false;
    const std::string_view whole(path);
    if (!util::IsPathUnder(whole, base, "/\\")) return false;
    std::string_view rest = whole.substr(base.size());
    while (!rest.empty() && util::IsPathSeparator(rest.front())) rest.remove_prefix(1);
    std::string result;
    if (new_base != nullptr && *new_base != '\0') {
        result = new_base;
        // The separators ahead of the rest were stripped, so exactly one is put back, of the kind
        // GetPathSeparator finds for the new base.
        if (!util::IsPathSeparator(result.back())) result.push_back(GetPathSeparator(new_base));
    }
    result.append(rest);
    AssignView(out, result);
    return true;
}

// A null name gives the folder alone, and an empty folder gives the name alone with no separator
// in front. An empty name turns "/Music" into "/Music/".
void JoinPath(std::string& out, const std::string& folder, const char* name) {
    out = folder;
    if (name == nullptr) return;
    if (folder.empty()) {
        out = name;
        return;
    }
    if (*name != '\0') {
        util::JoinPath(out, folder, name);
        return;
    }
    // An empty name still leaves the folder's separator at the end.
    const char separator = GetPathSeparator(folder.c_str());
    if (out.back() != separator) out.push_back(separator);
}

bool IsRootPath(const std::string& path) {
    const char* p = path.c_str();
    return path == "/" || IsUsdRoot(p) || IsUwpRoot(p) || IsIDocRoot(p) || IsITunesRoot(p);
}

// Judges by the kind of source alone; neither the file's existence nor its permissions are looked
// at. The media server and device library kinds have no delete operation in their tables.
bool CanDeleteFile(const std::string& path) {
    const char* p = path.c_str();
    const ESourceKind kind = ClassifyUrl(p);
    // Of the web kind only a web server's files: a stream is no file.
    const bool streaming = kind == kSourceHttp && !util::IsHttpUrl(p);
    return !(kind == kSourceUpnp || kind == kSourceDeviceLibrary || streaming);
}

// Replaces byte for byte, so the length stays the same.
void ReplaceForbiddenChars(std::string& text, char replacement) {
    for (char& c : text) {
        if (util::IsReservedNameChar(static_cast<unsigned char>(c))) c = replacement;
    }
}

// A zero length means that the path is zero-terminated and gets measured here; otherwise just the
// first `length` bytes are read. A null path counts as empty and still reaches the lookup, with an
// extension of length zero.
const char* MimeTypeFromPath(const char* path, uint32_t length) {
    constexpr uint32_t kCopied = 16;
    char extension[kCopied];
    uint32_t n = 0;
    const uint32_t size =
        path == nullptr ? 0 : (length != 0 ? length : static_cast<uint32_t>(std::strlen(path)));
    if (size >= 2) {
        const std::string_view text(path, size);
        const std::size_t dot = text.rfind('.');
        // The dot must have text on both sides and no '/' after it, so ".mp3", "song." and
        // "/my.dir/track" count as having no extension. In "song.mp3" the dot is at 4 and three
        // characters are copied.
        const bool has_extension = dot != std::string_view::npos && dot != 0 && dot + 1 < size &&
                                   text.find('/', dot) == std::string_view::npos;
        if (has_extension) {
            for (std::size_t i = dot + 1; i < size && n < kCopied; ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                if (util::IsReservedNameChar(c)) break;
                extension[n++] = static_cast<char>(util::FoldByte(c));
            }
            // Sixteen copied means the extension ran on: keep fifteen.
            if (n == kCopied) --n;
        }
    }
    // The buffer has no terminator, so the lookup must go by `n`.
    return MimeTypeOfExtension(extension, n);
}

}  // namespace ovix::mp::fs

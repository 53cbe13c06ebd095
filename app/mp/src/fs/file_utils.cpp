#include "fs/file_utils.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "fs/sources_host.h"
#include "oxalib/fs.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxacrypt/crc.h"
#include "util/documents/xml.h"
#include "util/files/file_replace.h"
#include "util/places/url_schemes.h"
#include "util/uni_string.h"

namespace ovix::mp::fs {

namespace {

constexpr uint32_t kReadBlock = 4096;
// Remote files larger than this are not copied.
constexpr int64_t kMaxRemoteCopy = 32 * 1024 * 1024;
constexpr const char* kNoIndexMarker = ".metadata_never_index";
// The path that names the application logo, and its file in the media folder.
constexpr const char* kLogoPath = "LOGO";
constexpr const char* kLogoFile = "art_fs.png";

using FileRef = auto_deref_ptr<ovix::IFile>;

struct SStreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, SStreamCloser>;

bool Cancelled(const std::atomic<int32_t>* cancel) {
    return cancel != nullptr && cancel->load() != 0;
}

bool WriteAll(ovix::IFile& file, const char* bytes, std::size_t count) {
    return file.Write(bytes, static_cast<uint32_t>(count)) == count;
}

enum class ETempCopy { kComplete, kCancelled, kFailed };

// `limit` < 0: no limit; past it the copy fails.
ETempCopy CopyInto(ovix::IFile& source, std::FILE* target, const std::atomic<int32_t>* cancel,
                   int64_t limit) {
    std::vector<uint8_t> block(kReadBlock);
    int64_t copied = 0;
    for (;;) {
        if (source.IsEof()) return ETempCopy::kComplete;
        if (Cancelled(cancel)) return ETempCopy::kCancelled;
        const uint32_t n = source.Read(block.data(), kReadBlock);
        // A cancel can be what ended the read: what came is not the file.
        if (Cancelled(cancel)) return ETempCopy::kCancelled;
        // A read that gives nothing ends the copy, unless the source says it
        // failed: a cut copy must not pass for the file.
        if (n == 0) return source.GetError() == 0 ? ETempCopy::kComplete : ETempCopy::kFailed;
        copied += n;
        if (limit >= 0 && copied > limit) return ETempCopy::kFailed;
        if (std::fwrite(block.data(), 1, n, target) != n) return ETempCopy::kFailed;
    }
}

// Writes the bytes to a new temporary file (deleting the foundation's
// earlier ones); its path, or empty when it could not be made or filled.
std::string WriteTempFile(const void* data, uint32_t length) {
    oxa::fs::remove_temp_files();
    std::string path;
    Stream target(oxa::fs::create_temp_file(&path, nullptr, 0));
    if (!target) return {};
    const bool written = std::fwrite(data, 1, length, target.get()) == length;
    const bool closed = std::fclose(target.release()) == 0;
    if (written && closed) return path;
    oxa::fs::remove_file(path.c_str());
    return {};
}

}  // namespace

bool LoadXmlFile(TiXmlDocument& document, const std::string& path) {
    // A file handed to the background writer is read once it is there.
    util::WaitForBackgroundReplacements();
    FileRef file(OpenFile(path.c_str(), 0, "rb", nullptr));
    if (!file) return false;
    // The text ends at the first zero byte. Read in blocks: a byte at a time
    // went through the file and its C stream for each byte, about a
    // millisecond for the equaliser presets that every start reads.
    std::string text;
    char block[4096];
    for (uint32_t got = 0; (got = file->Read(block, sizeof block)) > 0;) {
        const void* zero = std::memchr(block, '\0', got);
        text.append(block, zero != nullptr ? static_cast<const char*>(zero) - block : got);
        if (zero != nullptr) break;
    }
    if (text.empty()) return false;
    return util::ParseXmlDocument(document, std::move(text), TIXML_ENCODING_UNKNOWN);
}

namespace {

bool IsReplacedByRename(const std::string& path) {
    const int kind = ClassifyUrl(path.c_str());
    return kind == kSourceLocal || kind == kSourceNone;
}

// Other sources have no rename of their own: their file is written in place.
bool WriteInPlace(const std::string& path, const std::string& text) {
    FileRef file(OpenFile(path.c_str(), 0, "wb", nullptr));
    if (!file) return false;
    return WriteAll(*file.get(), text.data(), text.size());
}

}  // namespace

bool SaveXmlFile(TiXmlDocument& document, const std::string& path) {
    std::string text;
    if (!util::PrintXmlDocument(document, text)) return false;
    // A local file is replaced whole through a new file beside it, so a
    // failed or cut write leaves the old file as it was.
    if (IsReplacedByRename(path)) return !path.empty() && util::ReplaceFileContents(path, text);
    return WriteInPlace(path, text);
}

bool SaveXmlFileInBackground(TiXmlDocument& document, const std::string& path, std::string& text,
                             std::function<void()> failed) {
    if (!util::PrintXmlDocument(document, text)) return false;
    if (!IsReplacedByRename(path)) return WriteInPlace(path, text);
    return !path.empty() &&
           util::ReplaceFileContentsInBackground(path, text, 0666, util::EReplaceMode::kKeepOld,
                                                 [failed = std::move(failed)](bool replaced) {
                                                     if (!replaced && failed) failed();
                                                 });
}

namespace {

bool CopyIntoNewTempFile(const char* path, const std::atomic<int32_t>* cancel, bool clearOthers,
                         std::string& out, ESourceKind kind = kSourceNone) {
    FileRef source(OpenFile(path, 0, "rb", nullptr, nullptr, kind));
    if (!source) return false;
    if (source->IsRemote() && source->GetSize() > kMaxRemoteCopy) return false;
    if (clearOthers) oxa::fs::remove_temp_files();
    Stream target(oxa::fs::create_temp_file(&out, nullptr, 0));
    if (!target) return false;
    // A remote size is only what the peer announced (none for a chunked
    // body): the bytes that really come are bounded too.
    const ETempCopy result =
        CopyInto(*source.get(), target.get(), cancel, source->IsRemote() ? kMaxRemoteCopy : -1);
    const bool closed = std::fclose(target.release()) == 0;
    if (result == ETempCopy::kComplete && closed) return true;
    oxa::fs::remove_file(out.c_str());
    return false;
}

}  // namespace

bool CopyToTempFile(const char* path, const std::atomic<int32_t>* cancel, std::string& out) {
    return CopyIntoNewTempFile(path, cancel, true, out);
}

bool DownloadToTempFile(const char* path, const std::atomic<int32_t>* cancel, std::string& out) {
    return CopyIntoNewTempFile(path, cancel, false, out);
}

bool GetLocalFilePath(const char* path, const void* data, uint32_t length,
                      oxa::strings::fstring<char>& out) {
    if (path == nullptr && data == nullptr) return false;
    std::string result;
    if (path != nullptr) {
        if (std::string_view(path) == kLogoPath) {
            JoinPath(result, SourcesHost().GetMediaFolder(), kLogoFile);
        } else if (const ESourceKind kind = ClassifyUrl(path); IsNetworkKind(kind)) {
            // As CopyToTempFile, with the kind just found.
            if (!CopyIntoNewTempFile(path, nullptr, true, result, kind)) return false;
        } else {
            CUniString<std::string> view(result);
            ResolveVirtualPath(view, path);
        }
    } else {
        result = WriteTempFile(data, length);
        if (result.empty()) return false;
    }
    if (result.empty()) result = path;
    CUniString<oxa::strings::fstring<char>> view(out);
    if (!GetCanonicalPath(view, result.c_str())) out.assign(result.c_str(), result.size());
    return !out.empty();
}

uint32_t FileCrc32(const char* path, const char* mode) {
    Stream stream(oxa::fs::open_stream(path, mode));
    if (!stream) return 0;
    oxacrypt::CRC32 crc(0xFFFFFFFFu);
    std::vector<uint8_t> block(kReadBlock);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, kReadBlock, stream.get())) > 0)
        crc.update(block.data(), static_cast<uint32_t>(n));
    uint8_t digest[4];
    crc.finalize(digest);
    return static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
           static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
}

void MarkNoIndex(const std::string& folder) {
    std::string marker;
    JoinPath(marker, folder, kNoIndexMarker);
    const auto length = static_cast<uint32_t>(marker.size());
    if (FileExists(marker.c_str(), length)) return;
    FileRef created(OpenFile(marker.c_str(), length, "wb", nullptr));
}

}  // namespace ovix::mp::fs

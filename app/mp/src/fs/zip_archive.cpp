#include "fs/zip_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/fs.h"
#include "oxalib/interfaces.h"
#include "util/paths.h"
#include "util/url_schemes.h"

namespace ovix::mp::fs {

namespace {

constexpr uint32_t kEntryBlock = 4096;
constexpr uLong kNameBuffer = 4096;
constexpr int kAttempts = 3;
// The MS-DOS folder bit, the only external attribute the archives use.
constexpr uLong kDosFolder = oxa::fs::kind_directory;
// Listing attributes: hidden and system entries are not packed.
constexpr uint32_t kHiddenEntry = 2;
constexpr uint32_t kSystemEntry = 4;
constexpr uint32_t kSkippedEntries = kHiddenEntry | kSystemEntry;
constexpr uint32_t kAllEntries = 0xFFFFFFFFu;

struct SZipCloser {
    void operator()(void* writer) const { zipClose(writer, nullptr); }
};
struct SUnzCloser {
    void operator()(void* reader) const { unzClose(reader); }
};
using ZipWriter = std::unique_ptr<void, SZipCloser>;
using ZipReader = std::unique_ptr<void, SUnzCloser>;
using FileRef = auto_deref_ptr<ovix::IFile>;

// The entry date of a local file: local time, the full year, and the
// calendar month where minizip expects one less, so the DOS month field
// reads 2 for January to 13 for December.
void SetEntryDate(zip_fileinfo& info, const std::string& path) {
    oxa::fs::attributes attributes{};
    if (oxa::fs::get_attributes(path.c_str(), &attributes) != 0) return;
    const std::time_t seconds = static_cast<std::time_t>(attributes.modified);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return;
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon + 1);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

bool OpenEntry(void* writer, const std::string& name, const zip_fileinfo& info) {
    return zipOpenNewFileInZip64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, Z_BEST_COMPRESSION, 1) == ZIP_OK;
}

// Copies the whole file into the open entry; false when it cannot be opened
// or read to its end, or the writer fails.
bool CopyFileIntoEntry(void* writer, const std::string& path) {
    FileRef file(OpenFile(path.c_str(), 0, "rb", nullptr));
    if (!file) return false;
    std::vector<uint8_t> block(kEntryBlock);
    int64_t total = 0;
    for (;;) {
        const uint32_t n = file->Read(block.data(), kEntryBlock);
        if (n == 0) break;
        if (zipWriteInFileInZip(writer, block.data(), n) != ZIP_OK) return false;
        total += n;
    }
    const int64_t size = file->GetSize();
    return file->GetError() == 0 && (size < 0 || size == total);
}

// Whether an entry name stays inside the destination once joined to it.
bool IsSafeEntryName(std::string_view name) {
    return !name.empty() && !util::IsPathSeparator(name.front()) &&
           !util::StartsWithDriveLetter(name) && !util::HasDotDotComponent(name);
}

// Reads the current entry's name; false when its information cannot be
// read or the name does not fit the buffer whole (a cut name would not be
// the name that was checked).
bool ReadEntryName(void* reader, unz_file_info64& info, std::vector<char>& name) {
    if (unzGetCurrentFileInfo64(reader, &info, name.data(), kNameBuffer, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        return false;
    }
    return info.size_filename < kNameBuffer;
}

// Every entry's name, before anything is written.
bool AllEntryNamesSafe(void* reader) {
    std::vector<char> name(kNameBuffer);
    int step = unzGoToFirstFile(reader);
    while (step == UNZ_OK) {
        unz_file_info64 info{};
        if (!ReadEntryName(reader, info, name)) return false;
        // A zero byte inside the name would hide the rest of it.
        const std::string_view text(name.data(), info.size_filename);
        if (text.find('\0') != std::string_view::npos || !IsSafeEntryName(text)) return false;
        step = unzGoToNextFile(reader);
    }
    return step == UNZ_END_OF_LIST_OF_FILE;
}

// The stored month is one higher than the calendar's, so minizip's month
// (the DOS field less one) is the calendar month.
void SetTimesFromEntry(const std::string& target, const tm_unz& date) {
    std::tm local{};
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_mon = static_cast<int>(date.tm_mon) - 1;
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds != static_cast<std::time_t>(-1)) oxa::fs::set_file_time(target.c_str(), seconds);
}

enum class EEntryCopy { kDone, kOverLimit };

// Copies the open entry into the file until a read gives nothing or a write
// falls short; kOverLimit once the bytes written would pass the limit.
EEntryCopy CopyEntryIntoFile(void* reader, ovix::IFile& file, uint64_t limit, uint64_t& written) {
    std::vector<uint8_t> block(kEntryBlock);
    for (;;) {
        const int n = unzReadCurrentFile(reader, block.data(), kEntryBlock);
        if (n <= 0) return EEntryCopy::kDone;
        const auto count = static_cast<uint32_t>(n);
        if (count > limit - written) return EEntryCopy::kOverLimit;
        const uint32_t put = file.Write(block.data(), count);
        written += put;
        if (put < count) return EEntryCopy::kDone;
    }
}

}  // namespace

uint32_t AddFolderToZip(SZipContext& context, const std::string& folder,
                        const std::string& prefix) {
    oxa::fs::dir_list list;
    ListDirectory(list, folder, kSkippedEntries, kAllEntries);
    list.remove_dots();
    uint32_t count = 0;
    for (const auto& entry : list) {
        // A failed attempt is made again whole: packing on is wasted work.
        if (context.failed) break;
        std::string path;
        JoinPath(path, folder, entry.name.c_str());
        const std::string name = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        zip_fileinfo info{};
        if (context.kind == kSourceLocal) SetEntryDate(info, path);

        if ((entry.attributes & oxa::fs::kind_directory) != 0) {
            if (context.excluded != nullptr && context.excluded->count(path) != 0) continue;
            info.external_fa = kDosFolder;
            if (!OpenEntry(context.writer, name, info)) {
                context.failed = true;
                continue;
            }
            zipCloseFileInZip(context.writer);
            AddFolderToZip(context, path, name);
            ++count;
            continue;
        }
        if (!OpenEntry(context.writer, name, info)) {
            context.failed = true;
            continue;
        }
        if (!CopyFileIntoEntry(context.writer, path)) context.failed = true;
        if (zipCloseFileInZip(context.writer) != ZIP_OK) context.failed = true;
        ++count;
    }
    return count;
}

bool CreateZipArchive(const std::string& archive, const std::string& folder,
                      const std::set<std::string>* excluded) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SZipContext context;
        uint32_t count = 0;
        {
            ZipWriter writer(zipOpen(archive.c_str(), APPEND_STATUS_CREATE));
            if (!writer) return false;
            context.writer = writer.get();
            context.excluded = excluded;
            context.kind = ClassifyUrl(folder.c_str());
            count = AddFolderToZip(context, folder, "");
            if (zipClose(writer.release(), nullptr) != ZIP_OK) context.failed = true;
        }
        if (!context.failed && VerifyZipArchive(archive)) return count > 0;
        oxa::fs::remove_file(archive.c_str());
    }
    return false;
}

bool VerifyZipArchive(const std::string& archive) {
    ZipReader reader(unzOpen64(archive.c_str()));
    if (!reader) return false;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader.get(), &global) != UNZ_OK) return false;
    if (global.number_entry == 0) return true;
    std::vector<uint8_t> block(kEntryBlock);
    for (;;) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(reader.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzOpenCurrentFile(reader.get()) != UNZ_OK) {
            return false;
        }
        uLong crc = crc32(0L, Z_NULL, 0);
        int n;
        while ((n = unzReadCurrentFile(reader.get(), block.data(), kEntryBlock)) > 0)
            crc = crc32(crc, block.data(), static_cast<uInt>(n));
        unzCloseCurrentFile(reader.get());
        if (n < 0 || crc != info.crc) return false;
        const int step = unzGoToNextFile(reader.get());
        if (step == UNZ_END_OF_LIST_OF_FILE) return true;
        if (step != UNZ_OK) return false;
    }
}

bool ExtractZipArchive(const std::string& archive, const std::string& destination, uint64_t limit) {
    if (!VerifyZipArchive(archive)) return false;
    ZipReader reader(unzOpen64(archive.c_str()));
    if (!reader) return false;
    if (!AllEntryNamesSafe(reader.get())) return false;

    const int kind = ClassifyUrl(destination.c_str());
    const auto length = static_cast<uint32_t>(destination.size());
    if (!DirectoryExists(destination.c_str(), length) &&
        !CreateDirectory(destination.c_str(), length)) {
        return false;
    }

    std::vector<char> name(kNameBuffer);
    uint64_t written = 0;
    uint32_t count = 0;
    for (int step = unzGoToFirstFile(reader.get()); step == UNZ_OK;
         step = unzGoToNextFile(reader.get())) {
        unz_file_info64 info{};
        if (!ReadEntryName(reader.get(), info, name)) continue;
        std::string target;
        JoinPath(target, destination, name.data());
        if (info.external_fa == kDosFolder) {
            if (CreateDirectory(target.c_str(), static_cast<uint32_t>(target.size()))) ++count;
        } else {
            FileRef file(OpenFile(target.c_str(), 0, "wb", nullptr));
            if (file && unzOpenCurrentFile(reader.get()) == UNZ_OK) {
                const EEntryCopy copied =
                    CopyEntryIntoFile(reader.get(), *file.get(), limit, written);
                unzCloseCurrentFile(reader.get());
                if (copied == EEntryCopy::kOverLimit) return false;
                ++count;
            }
        }
        if (kind == kSourceLocal) SetTimesFromEntry(target, info.tmu_date);
    }
    return count > 0;
}

}  // namespace ovix::mp::fs

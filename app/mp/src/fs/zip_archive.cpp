#include "fs/zip_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <strings.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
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

// Every entry's name, before anything is written; the first unsafe one and
// why in `bad` and `why`.
bool AllEntryNamesSafe(void* reader, std::string& bad, std::string& why) {
    std::vector<char> name(kNameBuffer);
    int step = unzGoToFirstFile(reader);
    while (step == UNZ_OK) {
        unz_file_info64 info{};
        if (!ReadEntryName(reader, info, name)) {
            why = "its name cannot be read whole";
            return false;
        }
        // A zero byte inside the name would hide the rest of it.
        const std::string_view text(name.data(), info.size_filename);
        bad.assign(text);
        if (text.find('\0') != std::string_view::npos) {
            why = "its name holds a zero byte";
            return false;
        }
        if (text.empty()) {
            why = "its name is empty";
            return false;
        }
        if (util::IsPathSeparator(text.front())) {
            why = "its name is an absolute path";
            return false;
        }
        if (util::StartsWithDriveLetter(text)) {
            why = "its name starts with a drive";
            return false;
        }
        if (util::HasDotDotComponent(text)) {
            why = "its name climbs out with \"..\"";
            return false;
        }
        step = unzGoToNextFile(reader);
    }
    bad.clear();
    if (step != UNZ_END_OF_LIST_OF_FILE) why = "its list of entries is damaged";
    return step == UNZ_END_OF_LIST_OF_FILE;
}

bool AllEntryNamesSafe(void* reader) {
    std::string bad, why;
    return AllEntryNamesSafe(reader, bad, why);
}

// Makes the folders above `name` inside `destination` (the name is checked
// safe, so every one of them lies inside it).
void MakeParentFolders(const std::string& destination, std::string_view name) {
    for (size_t at = name.find_first_of("/\\"); at != std::string_view::npos;
         at = name.find_first_of("/\\", at + 1)) {
        std::string folder;
        JoinPath(folder, destination, std::string(name.substr(0, at)).c_str());
        const auto length = static_cast<uint32_t>(folder.size());
        if (!DirectoryExists(folder.c_str(), length)) CreateDirectory(folder.c_str(), length);
    }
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

enum class EEntryCopy { kDone, kOverLimit, kShortWrite, kBadData };

// Copies the open entry into the file until a read gives nothing or a write
// falls short; kOverLimit once the bytes written would pass the limit.
EEntryCopy CopyEntryIntoFile(void* reader, ovix::IFile& file, uint64_t limit, uint64_t& written) {
    std::vector<uint8_t> block(kEntryBlock);
    for (;;) {
        const int n = unzReadCurrentFile(reader, block.data(), kEntryBlock);
        if (n < 0) return EEntryCopy::kBadData;
        if (n == 0) return EEntryCopy::kDone;
        const auto count = static_cast<uint32_t>(n);
        if (count > limit - written) return EEntryCopy::kOverLimit;
        const uint32_t put = file.Write(block.data(), count);
        written += put;
        if (put < count) return EEntryCopy::kShortWrite;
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

bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       const SZipExtractOptions& options, SZipExtractResult& result) {
    result = SZipExtractResult{};
    auto refuse = [&result](std::string entry, const char* why) {
        result.entry = std::move(entry);
        result.reason = why;
        return false;
    };
    if (!VerifyZipArchive(archive)) return refuse("", "the archive does not verify");
    ZipReader reader(unzOpen64(archive.c_str()));
    if (!reader) return refuse("", "the archive cannot be opened");
    {
        std::string bad, why;
        if (!AllEntryNamesSafe(reader.get(), bad, why)) {
            result.entry = bad;
            result.reason = why;
            return false;
        }
    }

    const int kind = ClassifyUrl(destination.c_str());
    const auto length = static_cast<uint32_t>(destination.size());
    if (!DirectoryExists(destination.c_str(), length) &&
        !CreateDirectory(destination.c_str(), length)) {
        return refuse("", "the destination cannot be made");
    }

    std::vector<char> name(kNameBuffer);
    uint64_t written = 0;
    uint32_t count = 0;
    for (int step = unzGoToFirstFile(reader.get()); step == UNZ_OK;
         step = unzGoToNextFile(reader.get())) {
        unz_file_info64 info{};
        if (!ReadEntryName(reader.get(), info, name)) return refuse("", "an entry cannot be read");
        const std::string entry(name.data(), info.size_filename);
        if (options.skip && options.skip(entry)) {
            ++result.skipped;
            continue;
        }
        MakeParentFolders(destination, entry);
        std::string target;
        JoinPath(target, destination, entry.c_str());
        const bool folder = info.external_fa == kDosFolder ||
                            (!entry.empty() && util::IsPathSeparator(entry.back()));
        if (folder) {
            const auto size = static_cast<uint32_t>(target.size());
            if (!DirectoryExists(target.c_str(), size) && !CreateDirectory(target.c_str(), size))
                return refuse(entry, "its folder cannot be made");
            ++count;
        } else {
            FileRef file(OpenFile(target.c_str(), 0, "wb", nullptr));
            if (!file) return refuse(entry, "its file cannot be made");
            if (unzOpenCurrentFile(reader.get()) != UNZ_OK)
                return refuse(entry, "its data cannot be read");
            const EEntryCopy copied =
                CopyEntryIntoFile(reader.get(), *file.get(), options.limit, written);
            unzCloseCurrentFile(reader.get());
            if (copied == EEntryCopy::kOverLimit)
                return refuse(entry, "unpacking it would pass the size limit");
            if (copied == EEntryCopy::kShortWrite)
                return refuse(entry, "its file cannot be written whole");
            if (copied == EEntryCopy::kBadData) return refuse(entry, "its data does not unpack");
            ++count;
        }
        if (kind == kSourceLocal) SetTimesFromEntry(target, info.tmu_date);
    }
    if (count == 0) return refuse("", "the archive holds nothing to unpack");
    return true;
}

bool IsPluginFolderEntry(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            constexpr std::string_view kPlugins = "plugins";
            return part.size() == kPlugins.size() &&
                   ::strncasecmp(part.data(), kPlugins.data(), kPlugins.size()) == 0;
        }
        start = end + 1;
    }
    return false;
}

bool ReplaceFilesFrom(const std::string& source, const std::string& destination,
                      const std::function<bool(std::string_view relative)>& skip,
                      std::string& failed) {
    namespace sfs = std::filesystem;
    constexpr const char* kTemporary = ".restoring";
    failed.clear();
    std::vector<std::pair<sfs::path, sfs::path>> staged;  // temporary, target
    auto undo = [&staged] {
        std::error_code ignored;
        for (const auto& [temporary, target] : staged) sfs::remove(temporary, ignored);
    };
    std::error_code ec;
    const sfs::path from(source);
    const sfs::path to(destination);
    sfs::recursive_directory_iterator it(from, sfs::directory_options::none, ec);
    if (ec) {
        failed = source;
        return false;
    }
    for (const sfs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const sfs::file_status status = it->symlink_status(ec);
        if (ec) break;
        if (!sfs::is_regular_file(status)) continue;
        const sfs::path relative = it->path().lexically_relative(from);
        const std::string name = relative.generic_string();
        if (skip && skip(name)) continue;
        const sfs::path target = to / relative;
        sfs::path temporary = target;
        temporary += kTemporary;
        sfs::create_directories(target.parent_path(), ec);
        if (ec) {
            failed = target.string();
            undo();
            return false;
        }
        staged.emplace_back(temporary, target);
        if (!sfs::copy_file(it->path(), temporary, sfs::copy_options::overwrite_existing, ec) ||
            ec || sfs::file_size(temporary, ec) != sfs::file_size(it->path(), ec) || ec) {
            failed = name;
            undo();
            return false;
        }
    }
    if (ec) {
        failed = source;
        undo();
        return false;
    }
    for (const auto& [temporary, target] : staged) {
        sfs::rename(temporary, target, ec);
        if (ec && failed.empty()) failed = target.string();
    }
    if (!failed.empty()) undo();
    return failed.empty();
}

}  // namespace ovix::mp::fs

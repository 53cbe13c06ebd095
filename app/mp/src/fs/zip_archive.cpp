#include "fs/zip_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <strings.h>
#include <sys/statvfs.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "fs/file_dispatch.h"
#include "fs/source_paths.h"
#include "oxalib/fs.h"
#include "oxalib/interfaces.h"
#include "util/places/paths.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {

namespace {

constexpr uint32_t kEntryBlock = 64 * 1024;
constexpr uLong kNameBuffer = 4096;
// An extra field's length is a 16-bit count.
constexpr uLong kExtraBuffer = 0x10000;
constexpr int kAttempts = 3;
// The MS-DOS folder bit, the only external attribute the archives use.
constexpr uLong kDosFolder = oxa::fs::kind_directory;
// Listing attributes: hidden and system entries are not packed.
constexpr uint32_t kHiddenEntry = 2;
constexpr uint32_t kSystemEntry = 4;
constexpr uint32_t kSkippedEntries = kHiddenEntry | kSystemEntry;
constexpr uint32_t kArchiveAllEntries = 0xFFFFFFFFu;
// The ZIP64 marks: the extra field of 64-bit sizes and offsets, a 32-bit
// field at its top (which means "see the ZIP64 record"), an entry count at
// its top, and the record that locates the ZIP64 end of central directory.
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint64_t kZip32Top = 0xFFFFFFFFu;
constexpr uint64_t kZip16Top = 0xFFFFu;
constexpr char kEndRecord[] = {'P', 'K', 5, 6};
constexpr char kZip64Locator[] = {'P', 'K', 6, 7};
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 0xFFFF;
// General-purpose flag bit 0: the entry's data is encrypted.
constexpr uLong kEncryptedFlag = 1;

struct SZipCloser {
    void operator()(void* writer) const { zipClose(writer, nullptr); }
};
struct SUnzCloser {
    void operator()(void* reader) const { unzClose(reader); }
};
using ZipWriter = std::unique_ptr<void, SZipCloser>;
using ZipReader = std::unique_ptr<void, SUnzCloser>;
using FileRef = auto_deref_ptr<ovix::IFile>;

// The entry date of a local file: local time, the full year and minizip's
// month count from 0, which it writes as the DOS fields (year less 1980,
// month 1 to 12, day, hours, minutes, seconds halved).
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
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

// Files are deflated; a folder's entry is stored, as it holds nothing. No
// entry carries ZIP64 records: extraction refuses them.
bool OpenEntry(void* writer, const std::string& name, const zip_fileinfo& info, bool folder) {
    return zipOpenNewFileInZip64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 folder ? 0 : Z_DEFLATED, folder ? 0 : Z_BEST_COMPRESSION,
                                 0) == ZIP_OK;
}

// Copies the whole file into the open entry; false when it cannot be opened
// or read to its end, or the writer fails.
bool CopyFileIntoEntry(void* writer, const std::string& path, ESourceKind kind) {
    FileRef file(OpenFile(path.c_str(), 0, "rb", nullptr, nullptr, kind));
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

// Reads the current entry's central record with its name and extra field;
// false when it cannot be read or the name does not fit the buffer whole (a
// cut name would not be the name that was checked).
bool ReadEntryRecord(void* reader, unz_file_info64& info, std::vector<char>& name,
                     std::vector<char>& extra) {
    if (unzGetCurrentFileInfo64(reader, &info, name.data(), kNameBuffer, extra.data(), kExtraBuffer,
                                nullptr, 0) != UNZ_OK) {
        return false;
    }
    return info.size_filename < kNameBuffer;
}

// Why a name would write outside the destination, or null.
const char* NameProblem(std::string_view text) {
    // A zero byte inside the name would hide the rest of it.
    if (text.find('\0') != std::string_view::npos) return "its name holds a zero byte";
    if (text.empty()) return "its name is empty";
    if (util::IsPathSeparator(text.front())) return "its name is an absolute path";
    if (util::StartsWithDriveLetter(text)) return "its name starts with a drive";
    if (util::HasDotDotComponent(text)) return "its name climbs out with \"..\"";
    return nullptr;
}

// Whether an extra field (a run of 16-bit id, 16-bit length, data) holds the
// ZIP64 record.
bool HasZip64Extra(const char* extra, size_t size) {
    size_t at = 0;
    while (at + 4 <= size) {
        const auto byte = [extra](size_t i) { return static_cast<uint16_t>(extra[i] & 0xFF); };
        const uint16_t id = static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
        const uint16_t length = static_cast<uint16_t>(byte(at + 2) | byte(at + 3) << 8);
        if (id == kZip64ExtraId) return true;
        at += 4 + length;
    }
    return false;
}

// Whether the archive's end of central directory is preceded by the ZIP64
// locator: the archive then keeps its directory in the ZIP64 records, even
// when its entries would not need them.
bool HasZip64EndRecord(const std::string& archive) {
    std::ifstream in(archive, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const auto size = static_cast<size_t>(in.tellg());
    const size_t tail = std::min(size, kZip64LocatorSize + kEndRecordSize + kMaxComment);
    std::vector<char> bytes(tail);
    in.seekg(static_cast<std::streamoff>(size - tail));
    if (!in.read(bytes.data(), static_cast<std::streamsize>(tail))) return false;
    // The end record nearest the file's end, as readers find it.
    for (size_t at = tail >= kEndRecordSize ? tail - kEndRecordSize + 1 : 0; at-- > 0;) {
        if (std::memcmp(bytes.data() + at, kEndRecord, sizeof kEndRecord) != 0) continue;
        return at >= kZip64LocatorSize && std::memcmp(bytes.data() + at - kZip64LocatorSize,
                                                      kZip64Locator, sizeof kZip64Locator) == 0;
    }
    return false;
}

// Why a central record needs ZIP64, or null.
const char* Zip64Problem(const unz_file_info64& info, const std::vector<char>& extra) {
    if (HasZip64Extra(extra.data(), info.size_file_extra) || info.compressed_size >= kZip32Top ||
        info.uncompressed_size >= kZip32Top) {
        return "its record is in the ZIP64 format, which backups never use";
    }
    return nullptr;
}

enum class EEntryData {
    kWhole,
    kCannotOpen,
    kEncrypted,
    kUnknownMethod,
    kDamaged,
    kPastSize,
    kPastBound,
    kShortOfSize,
    kBadChecksum,
    kNotWritten,
};

const char* EntryDataProblem(EEntryData data) {
    switch (data) {
        case EEntryData::kWhole:
            return nullptr;
        case EEntryData::kCannotOpen:
            return "its data cannot be read";
        case EEntryData::kEncrypted:
            return "it is encrypted";
        case EEntryData::kUnknownMethod:
            return "it is packed by a method other than deflate or none";
        case EEntryData::kDamaged:
            return "its data does not unpack";
        case EEntryData::kPastSize:
            return "it unpacks past its declared size";
        case EEntryData::kPastBound:
            return "it unpacks past what an entry of its kind may hold";
        case EEntryData::kShortOfSize:
            return "it unpacks short of its declared size";
        case EEntryData::kBadChecksum:
            return "its data does not match its CRC-32";
        case EEntryData::kNotWritten:
            return "its file cannot be written whole";
    }
    return "its data cannot be read";
}

// Receives the unpacked bytes of an entry; false stops the reading.
using DataSink = std::function<bool(const uint8_t* data, uint32_t size)>;

struct SInflater {
    z_stream stream{};
    bool ready = false;
    SInflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~SInflater() {
        if (ready) inflateEnd(&stream);
    }
    SInflater(const SInflater&) = delete;
    SInflater& operator=(const SInflater&) = delete;
};

struct SCurrentEntryCloser {
    void* reader;
    ~SCurrentEntryCloser() { unzCloseCurrentFile(reader); }
};

// Unpacks the current entry from its stored bytes, here rather than in
// minizip, so that the entry stops at the size its central record declares:
// a byte past it, a stream that ends short of it or does not end, or a CRC-32
// other than the record's makes the entry damaged. Hands each block to
// `sink` (none: only checks); nothing past the declared size, nor past
// `bound`, reaches it.
EEntryData ReadEntryData(void* reader, const unz_file_info64& info, const DataSink& sink,
                         uint64_t bound = UINT64_MAX) {
    if ((info.flag & kEncryptedFlag) != 0) return EEntryData::kEncrypted;
    const bool stored = info.compression_method == 0;
    if (!stored && info.compression_method != Z_DEFLATED) return EEntryData::kUnknownMethod;
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(reader, &method, &level, 1) != UNZ_OK) return EEntryData::kCannotOpen;
    SCurrentEntryCloser close{reader};
    SInflater inflater;
    if (!stored && !inflater.ready) return EEntryData::kCannotOpen;

    std::vector<uint8_t> packed(kEntryBlock);
    std::vector<uint8_t> unpacked(kEntryBlock);
    const uint64_t declared = info.uncompressed_size;
    uint64_t produced = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    auto take = [&](const uint8_t* data, uint32_t size) {
        if (size > declared - produced) return EEntryData::kPastSize;
        if (size > bound - produced) return EEntryData::kPastBound;
        crc = crc32(crc, data, static_cast<uInt>(size));
        produced += size;
        if (sink && size != 0 && !sink(data, size)) return EEntryData::kNotWritten;
        return EEntryData::kWhole;
    };
    bool ended = stored;
    for (;;) {
        const int n = unzReadCurrentFile(reader, packed.data(), kEntryBlock);
        if (n < 0) return EEntryData::kDamaged;
        if (n == 0) break;
        if (stored) {
            const EEntryData step = take(packed.data(), static_cast<uint32_t>(n));
            if (step != EEntryData::kWhole) return step;
            continue;
        }
        z_stream& stream = inflater.stream;
        stream.next_in = packed.data();
        stream.avail_in = static_cast<uInt>(n);
        // A full output block may leave output pending: inflate again until
        // it wants more input or the stream ends.
        do {
            stream.next_out = unpacked.data();
            stream.avail_out = kEntryBlock;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;
            if (rc != Z_OK && rc != Z_STREAM_END) return EEntryData::kDamaged;
            ended = rc == Z_STREAM_END;
            const EEntryData step =
                take(unpacked.data(), static_cast<uint32_t>(kEntryBlock - stream.avail_out));
            if (step != EEntryData::kWhole) return step;
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        // Bytes after the stream's end belong to no entry; they are not read.
        if (ended) break;
    }
    if (!ended) return EEntryData::kDamaged;
    if (produced != declared) return EEntryData::kShortOfSize;
    if (crc != info.crc) return EEntryData::kBadChecksum;
    return EEntryData::kWhole;
}

// The bytes a local destination's file system still gives to the user, from
// the nearest folder of it that exists; the most there is when none does.
uint64_t FreeSpaceFor(const std::string& destination) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(destination, ec);
    if (ec) return std::numeric_limits<uint64_t>::max();
    for (;;) {
        struct statvfs space {};
        if (::statvfs(folder.c_str(), &space) == 0)
            return uint64_t{space.f_bavail} * uint64_t{space.f_frsize};
        if (!folder.has_relative_path()) return std::numeric_limits<uint64_t>::max();
        folder = folder.parent_path();
    }
}

// What the survey of the central directory found about one entry.
struct SEntryPlan {
    unz_file_info64 info{};
    std::string name;
    bool folder = false;
    bool skip = false;
    uint64_t bound = UINT64_MAX;  // the most its data may unpack to
};

// Reads every central record before anything is written, each in this
// order: its name (none may lead outside the destination; the caller may
// skip or refuse it), its format (no ZIP64) and its declared size (the sum
// of what is written stays within the limit and the destination's free
// space). `kind` is the destination's source kind. False with the entry and
// the reason in `result`.
bool SurveyEntries(void* reader, const std::string& archive, const std::string& destination,
                   int kind, const SZipExtractOptions& options, std::vector<SEntryPlan>& plans,
                   SZipExtractResult& result) {
    auto refuse = [&result](std::string_view entry, const char* why) {
        result.entry.assign(entry);
        result.reason = why;
        return false;
    };
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(reader, &global) != UNZ_OK)
        return refuse("", "its list of entries cannot be read");
    if (global.number_entry >= kZip16Top || HasZip64EndRecord(archive))
        return refuse("", "it is a ZIP64 archive, a format backups never use");
    const uint64_t room =
        kind == kSourceLocal ? FreeSpaceFor(destination) : std::numeric_limits<uint64_t>::max();
    std::vector<char> name(kNameBuffer);
    std::vector<char> extra(kExtraBuffer);
    uint64_t declared = 0;
    int step = unzGoToFirstFile(reader);
    for (; step == UNZ_OK; step = unzGoToNextFile(reader)) {
        SEntryPlan plan;
        if (!ReadEntryRecord(reader, plan.info, name, extra))
            return refuse("", "an entry's name cannot be read whole");
        plan.name.assign(name.data(), plan.info.size_filename);
        if (const char* why = NameProblem(plan.name)) return refuse(plan.name, why);
        plan.folder =
            plan.info.external_fa == kDosFolder || util::IsPathSeparator(plan.name.back());
        plan.skip = options.skip && options.skip(plan.name);
        if (!plan.skip && options.refuse) {
            if (const char* why = options.refuse(plan.name)) return refuse(plan.name, why);
        }
        if (const char* why = Zip64Problem(plan.info, extra)) return refuse(plan.name, why);
        if (!plan.skip && !plan.folder && options.entryBound) {
            const SZipEntryBound bound = options.entryBound(plan.name);
            plan.bound = bound.bytes;
            if (plan.info.uncompressed_size > bound.bytes) {
                result.entry = plan.name;
                result.reason = "it declares " + std::to_string(plan.info.uncompressed_size) +
                                " bytes, more than the " + std::to_string(bound.bytes) + " " +
                                bound.kind + " may hold";
                return false;
            }
        }
        if (plan.skip) {
            ++result.skipped;
        } else {
            if (!plan.folder) declared += plan.info.uncompressed_size;
            if (declared > options.limit)
                return refuse(plan.name, "the sizes declared up to it pass the size limit");
            if (declared > room) {
                return refuse(plan.name,
                              "the sizes declared up to it pass the free space of the "
                              "destination's disk");
            }
        }
        plans.push_back(std::move(plan));
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) return refuse("", "its list of entries is damaged");
    return true;
}

// Every entry that is written unpacks whole, before any is.
bool VerifyEntries(void* reader, const std::vector<SEntryPlan>& plans, SZipExtractResult& result) {
    int step = unzGoToFirstFile(reader);
    for (const SEntryPlan& plan : plans) {
        if (step != UNZ_OK) {
            result.reason = "its list of entries is damaged";
            return false;
        }
        if (!plan.skip && !plan.folder) {
            if (const char* why =
                    EntryDataProblem(ReadEntryData(reader, plan.info, nullptr, plan.bound))) {
                result.entry = plan.name;
                result.reason = why;
                return false;
            }
        }
        step = unzGoToNextFile(reader);
    }
    return true;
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

// minizip's date: the full year and the month counted from 0, as std::tm's.
void SetTimesFromEntry(const std::string& target, const tm_unz& date) {
    std::tm local{};
    local.tm_year = static_cast<int>(date.tm_year) - 1900;
    local.tm_mon = static_cast<int>(date.tm_mon);
    local.tm_mday = static_cast<int>(date.tm_mday);
    local.tm_hour = static_cast<int>(date.tm_hour);
    local.tm_min = static_cast<int>(date.tm_min);
    local.tm_sec = static_cast<int>(date.tm_sec);
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds != static_cast<std::time_t>(-1)) oxa::fs::set_file_time(target.c_str(), seconds);
}

}  // namespace

uint32_t AddFolderToZip(SZipContext& context, const std::string& folder,
                        const std::string& prefix) {
    oxa::fs::dir_list list;
    // Every path below the packed folder is of its kind.
    ListDirectory(list, folder, kSkippedEntries, kArchiveAllEntries, context.kind);
    list.remove_dots();
    uint32_t count = 0;
    for (const auto& entry : list) {
        // A failed attempt is made again whole: packing on is wasted work.
        if (context.failed) break;
        std::string path;
        JoinPath(path, folder, entry.name.c_str());
        const std::string name = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        const bool isFolder = (entry.attributes & oxa::fs::kind_directory) != 0;
        if (context.filter != nullptr && *context.filter && !(*context.filter)(name, isFolder))
            continue;
        zip_fileinfo info{};
        if (context.kind == kSourceLocal) SetEntryDate(info, path);

        if (isFolder) {
            if (context.excluded != nullptr && context.excluded->count(path) != 0) continue;
            info.external_fa = kDosFolder;
            if (!OpenEntry(context.writer, name + "/", info, true)) {
                context.failed = true;
                continue;
            }
            if (zipCloseFileInZip(context.writer) != ZIP_OK) context.failed = true;
            AddFolderToZip(context, path, name);
            ++count;
            continue;
        }
        if (!OpenEntry(context.writer, name, info, false)) {
            context.failed = true;
            continue;
        }
        if (!CopyFileIntoEntry(context.writer, path, context.kind)) context.failed = true;
        if (zipCloseFileInZip(context.writer) != ZIP_OK) context.failed = true;
        ++count;
    }
    return count;
}

bool CreateZipArchive(const std::string& archive, const std::string& folder,
                      const std::set<std::string>* excluded, const ZipEntryFilter& filter) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        SZipContext context;
        uint32_t count = 0;
        {
            ZipWriter writer(zipOpen(archive.c_str(), APPEND_STATUS_CREATE));
            if (!writer) return false;
            context.writer = writer.get();
            context.excluded = excluded;
            context.filter = &filter;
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
    for (int step = unzGoToFirstFile(reader.get());; step = unzGoToNextFile(reader.get())) {
        if (step == UNZ_END_OF_LIST_OF_FILE) return true;
        unz_file_info64 info{};
        if (step != UNZ_OK ||
            unzGetCurrentFileInfo64(reader.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            ReadEntryData(reader.get(), info, nullptr) != EEntryData::kWhole) {
            return false;
        }
    }
}

bool ExtractZipArchive(const std::string& archive, const std::string& destination, uint64_t limit) {
    SZipExtractOptions options;
    options.limit = limit;
    SZipExtractResult result;
    return ExtractZipArchive(archive, destination, options, result);
}

bool ExtractZipArchive(const std::string& archive, const std::string& destination,
                       const SZipExtractOptions& options, SZipExtractResult& result) {
    result = SZipExtractResult{};
    auto refuse = [&result](std::string entry, const char* why) {
        result.entry = std::move(entry);
        result.reason = why;
        return false;
    };
    ZipReader reader(unzOpen64(archive.c_str()));
    if (!reader) return refuse("", "the archive cannot be opened as a ZIP file");
    std::vector<SEntryPlan> plans;
    // The entries' targets lie under the destination (their names were
    // checked above): they are of its kind.
    const ESourceKind kind = ClassifyUrl(destination.c_str());
    if (!SurveyEntries(reader.get(), archive, destination, kind, options, plans, result))
        return false;
    if (!VerifyEntries(reader.get(), plans, result)) return false;

    const auto length = static_cast<uint32_t>(destination.size());
    if (!DirectoryExists(destination.c_str(), length, kind) &&
        !CreateDirectory(destination.c_str(), length)) {
        return refuse("", "the destination cannot be made");
    }

    uint32_t count = 0;
    int step = unzGoToFirstFile(reader.get());
    for (const SEntryPlan& plan : plans) {
        if (step != UNZ_OK) return refuse("", "its list of entries is damaged");
        if (plan.skip) {
            step = unzGoToNextFile(reader.get());
            continue;
        }
        const std::string& entry = plan.name;
        MakeParentFolders(destination, entry);
        std::string target;
        JoinPath(target, destination, entry.c_str());
        if (plan.folder) {
            const auto size = static_cast<uint32_t>(target.size());
            if (!DirectoryExists(target.c_str(), size, kind) &&
                !CreateDirectory(target.c_str(), size))
                return refuse(entry, "its folder cannot be made");
        } else {
            FileRef file(OpenFile(target.c_str(), 0, "wb", nullptr, nullptr, kind));
            if (!file) return refuse(entry, "its file cannot be made");
            const EEntryData data = ReadEntryData(
                reader.get(), plan.info,
                [&file](const uint8_t* bytes, uint32_t n) { return file->Write(bytes, n) == n; },
                plan.bound);
            if (const char* why = EntryDataProblem(data)) return refuse(entry, why);
        }
        ++count;
        if (kind == kSourceLocal) SetTimesFromEntry(target, plan.info.tmu_date);
        step = unzGoToNextFile(reader.get());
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

}  // namespace ovix::mp::fs

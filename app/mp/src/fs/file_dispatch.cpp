#include "fs/file_dispatch.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "fs/device_library.h"
#include "fs/documents.h"
#include "fs/mount_table.h"
#include "fs/platform_places.h"
#include "fs/remote_folders.h"
#include "fs/resolved_files.h"
#include "fs/url_file.h"
#include "shares/share_files.h"
#include "upnp/upnp_files.h"
#include "util/url_schemes.h"

namespace ovix::mp::fs {

namespace {

using Text8 = oxa::strings::fstring<char>;

constexpr uint32_t kFolderPermissions = 0777;
constexpr uint32_t kNewFilePermissions = 0666;
constexpr uint32_t kCopyBlock = 4096;

// The URL of the network kinds, as their layers take it.
Text8 Url(const char* path) {
    Text8 url;
    url.assign(path, std::strlen(path));
    return url;
}

// The share path of an "smb://" URL; false when it does not parse.
bool SharePath(const char* path, uint32_t length, Text8& out) {
    return smb::ParseSmbUrl(path, length, &out);
}

// The URL file for kinds 3 and 5; when none can be made the path goes the
// local way. A failed open tells why in `why` (when given).
ovix::IFile* OpenUrlFile(const char* path, const char* mode, const char* attached, bool& made,
                         util::EOpenFailure* why) {
    auto_deref_ptr<ovix::IFile> file(CFileURL::Create(0, attached));
    made = static_cast<bool>(file);
    if (!file) return nullptr;
    if (file->Open(path, mode, kFileSeekable) != 0) {
        if (why != nullptr) *why = CFileURL::FailureOf(file.get());
        return nullptr;
    }
    return file.detach();
}

// A media server's track: its http(s) resource through the URL file. The
// size its listing gives makes a file whose answer names no length
// seekable and its end known.
ovix::IFile* OpenWebResource(const char* url, const char* mode, uint64_t size,
                             util::EOpenFailure* why) {
    bool made = false;
    ovix::IFile* file = OpenUrlFile(url, mode, nullptr, made, why);
    if (file != nullptr && size > 0 && size <= static_cast<uint64_t>(INT64_MAX))
        CFileURL::SetSize(file, static_cast<int64_t>(size));
    return file;
}

// Kinds 0, 7 and 9 create and copy through their real path.
bool RealPathForLocalWork(const char* path, int kind, std::string& real) {
    if (kind == kSourceUsb) return ResolveLocalPath(kUsdResolver, path, real);
    if (kind == kSourceDocuments) return ResolveLocalPath(kIDocResolver, path, real);
    real = path;
    return true;
}

}  // namespace

ovix::IFile* OpenFile(const char* path, uint32_t length, const char* mode, const char* attached,
                      util::EOpenFailure* why) {
    if (why != nullptr) *why = util::EOpenFailure::kUnknown;
    if (path == nullptr || mode == nullptr) return nullptr;
    switch (ClassifyUrl(path)) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) ? SmbOpenFile(share, mode, why) : nullptr;
        }
        case kSourceUpnp:
            return UpnpOpenFile(Url(path), mode, &OpenWebResource, why);
        case kSourceFtp:
        case kSourceHttp: {
            bool made = false;
            ovix::IFile* file = OpenUrlFile(path, mode, attached, made, why);
            return made ? file : OpenLocalFile(path, mode);
        }
        case kSourceSftp:
            return SftpOpenFile(Url(path), mode, why);
        case kSourceDeviceLibrary:
            return OpenITunesFile(path, mode);
        case kSourceDocuments:
            return OpenIDocFile(path, mode);
        case kSourcePlaces:
            return UwpOpenFile(path, mode);
        case kSourceUsb:
            return OpenUsdFile(path, mode);
        default:
            return OpenLocalFile(path, mode);
    }
}

bool FileExists(const char* path, uint32_t length, int kind) {
    if (path == nullptr) return false;
    if (kind == kSourceNone) kind = ClassifyUrl(path);
    switch (kind) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) && SmbFileExists(share);
        }
        case kSourceUpnp:
            return UpnpFileExists(Url(path));
        case kSourceFtp:
            return FtpFileExists(Url(path));
        case kSourceSftp:
            return SftpFileExists(Url(path));
        case kSourceHttp:
            return WebDavFileExists(Url(path));
        case kSourceDeviceLibrary:
            return ITunesFileExists(path);
        case kSourceDocuments:
            return IDocFileExists(path);
        case kSourcePlaces:
            return UwpFileExists(path);
        case kSourceUsb:
            return UsdFileExists(path);
        default:
            return oxa::fs::file_exists(path);
    }
}

bool DirectoryExists(const char* path, uint32_t length) {
    if (path == nullptr) return false;
    switch (ClassifyUrl(path)) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) && SmbDirectoryExists(share);
        }
        case kSourceUpnp:
            return UpnpDirectoryExists(Url(path));
        case kSourceFtp:
            return FtpDirectoryExists(Url(path));
        case kSourceSftp:
            return SftpDirectoryExists(Url(path));
        case kSourceHttp:
            return WebDavDirectoryExists(Url(path));
        case kSourceDeviceLibrary:
            return ITunesDirectoryExists(path);
        case kSourceDocuments:
            return IDocDirectoryExists(path);
        case kSourcePlaces:
            return UwpDirectoryExists(path);
        case kSourceUsb:
            return UsdDirectoryExists(path);
        default:
            return oxa::fs::dir_exists(path);
    }
}

uint32_t ListDirectory(oxa::fs::dir_list& out, const std::string& folder, uint32_t exclude,
                       uint32_t include) {
    out.clear();
    const char* path = folder.c_str();
    switch (ClassifyUrl(path)) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, 0, share) ? SmbListDirectory(out, share, exclude, include) : 0;
        }
        case kSourceUpnp:
            return UpnpListDirectory(out, Url(path), exclude, include);
        case kSourceFtp:
            return FtpListDirectory(out, Url(path), exclude, include);
        case kSourceSftp:
            return SftpListDirectory(out, Url(path), exclude, include);
        case kSourceHttp:
            return WebDavListDirectory(out, Url(path), exclude, include);
        case kSourceDeviceLibrary:
            return ListITunesDirectory(out, path);
        case kSourceDocuments:
            return ListIDocDirectory(out, path, exclude, include);
        case kSourcePlaces:
            return UwpListDirectory(out, Url(path), exclude, include);
        case kSourceUsb:
            return ListUsdDirectory(out, path, exclude, include);
        default:
            return out.read(path, exclude, include);
    }
}

bool DeleteFile(const char* path, uint32_t length) {
    if (path == nullptr) return false;
    switch (ClassifyUrl(path)) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) && SmbDeleteFile(share);
        }
        case kSourceUpnp:
        case kSourceDeviceLibrary:
            return false;
        case kSourceFtp:
            return FtpDeleteFile(Url(path));
        case kSourceSftp:
            return SftpDeleteFile(Url(path));
        case kSourceHttp:
            return WebDavDeleteFile(Url(path));
        case kSourceDocuments:
            return DeleteIDocFile(path);
        case kSourcePlaces:
            return UwpDeleteFile(path);
        case kSourceUsb:
            return DeleteUsdFile(path);
        default:
            return oxa::fs::remove_file(path) >= 0;
    }
}

bool RenameFile(const Text8& from, const Text8& to) {
    if (from.empty() || to.empty()) return false;
    const char* source = from.c_str();
    switch (ClassifyUrl(source)) {
        case kSourceSmb: {
            Text8 share_from;
            Text8 share_to;
            return SharePath(source, 0, share_from) && SharePath(to.c_str(), 0, share_to) &&
                   SmbRename(share_from, share_to);
        }
        case kSourceUpnp:
        case kSourceFtp:
        case kSourceHttp:
        case kSourceDeviceLibrary:
            return false;
        case kSourceSftp:
            return SftpRename(from, to);
        case kSourceDocuments:
            return RenameIDocFile(source, to.c_str());
        case kSourcePlaces:
            return UwpRename(source, to.c_str());
        case kSourceUsb:
            return RenameUsdFile(source, to.c_str());
        default:
            return oxa::fs::rename(source, to.c_str()) >= 0;
    }
}

bool CreateDirectory(const char* path, uint32_t length) {
    if (path == nullptr) return false;
    const int kind = ClassifyUrl(path);
    switch (kind) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) && SmbCreateDirectory(share);
        }
        case kSourceSftp:
            return SftpCreateDirectory(Url(path));
        case kSourcePlaces:
            return UwpCreateDirectory(path);
        case kSourceUpnp:
        case kSourceFtp:
        case kSourceHttp:
        case kSourceDeviceLibrary:
            return false;
        default: {
            std::string real;
            return RealPathForLocalWork(path, kind, real) &&
                   oxa::fs::make_dir(real.c_str(), &kFolderPermissions) >= 0;
        }
    }
}

bool RemoveDirectory(const char* path, uint32_t length, bool remove_folder) {
    if (path == nullptr) return false;
    switch (ClassifyUrl(path)) {
        case kSourceSmb: {
            Text8 share;
            return SharePath(path, length, share) && SmbRemoveDirectory(share, remove_folder);
        }
        case kSourceUpnp:
        case kSourceDeviceLibrary:
            return false;
        case kSourceFtp:
            return FtpDeleteTree(Url(path), remove_folder);
        case kSourceSftp:
            return SftpRemoveDirectory(Url(path), remove_folder);
        case kSourceHttp:
            return WebDavDeleteTree(Url(path), remove_folder);
        case kSourceDocuments:
            return RemoveIDocDirectory(path, remove_folder);
        case kSourcePlaces:
            return UwpRemoveDirectory(path, remove_folder);
        case kSourceUsb:
            return RemoveUsdDirectory(path, remove_folder);
        default:
            return oxa::fs::remove_dir_tree(path, remove_folder) >= 0;
    }
}

bool CopyFile(const std::string& destination, const std::string& source, bool overwrite) {
    if (ClassifyUrl(destination.c_str()) == kSourceLocal &&
        ClassifyUrl(source.c_str()) == kSourceLocal) {
        return oxa::fs::copy_file(destination.c_str(), source.c_str(), overwrite,
                                  &kNewFilePermissions) >= 0;
    }
    auto_deref_ptr<ovix::IFile> in(OpenFile(source.c_str(), 0, "rb", nullptr));
    if (!in) return false;
    if (!overwrite && FileExists(destination.c_str(), 0)) return false;
    if (DirectoryExists(destination.c_str(), 0)) return false;
    auto_deref_ptr<ovix::IFile> out(OpenFile(destination.c_str(), 0, "wb", nullptr));
    if (!out) return false;
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const uint32_t got = in->Read(block.data(), kCopyBlock);
        if (got == 0) return true;
        if (out->Write(block.data(), got) < got) return false;
    }
}

}  // namespace ovix::mp::fs

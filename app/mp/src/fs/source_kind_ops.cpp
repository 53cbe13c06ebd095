#include "fs/source_kind_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "fs/device_library.h"
#include "fs/documents.h"
#include "fs/mount_table.h"
#include "fs/platform_places.h"
#include "fs/resolved_files.h"
#include "fs/url_file.h"
#include "shares/remote_folders.h"
#include "shares/share_files.h"
#include "upnp/upnp_files.h"
#include "util/files/file_access.h"

namespace ovix::mp::fs {

namespace {

using Text8 = oxa::strings::fstring<char>;

constexpr uint32_t kFolderPermissions = 0777;

// The URL of the network kinds, as their layers take it.
Text8 Url(const char* path) {
    Text8 url;
    url.assign(path, std::strlen(path));
    return url;
}

// ---- this device's file system -------------------------------------------------

// Why a file of this device did not open, asked of the file system again
// (the file layer keeps no errno): missing, or not for this user to read.
util::EOpenFailure LocalFailure(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return util::OpenFailureOfLocalError(errno);
    if (const int why = util::EffectiveAccessRefusal(path, R_OK); why != 0)
        return util::OpenFailureOfLocalError(why);
    return util::EOpenFailure::kUnknown;
}

ovix::IFile* LocalOpen(const char* path, uint32_t, const char* mode, const char*,
                       util::EOpenFailure* why) {
    ovix::IFile* file = OpenLocalFile(path, mode);
    if (file == nullptr && why != nullptr) *why = LocalFailure(path);
    return file;
}

bool MakeDirectoryAt(const char* real) { return oxa::fs::make_dir(real, &kFolderPermissions) >= 0; }

const SSourceKindOps kLocalOps = {
    &LocalOpen,
    [](const char* path, uint32_t) { return oxa::fs::file_exists(path); },
    [](const char* path, uint32_t) { return oxa::fs::dir_exists(path); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        return ReadLocalFolder(out, folder, exclude, include);
    },
    [](const char* path, uint32_t) { return oxa::fs::remove_file(path) >= 0; },
    [](const char* from, const char* to) { return oxa::fs::rename(from, to) >= 0; },
    [](const char* path, uint32_t) { return MakeDirectoryAt(path); },
    [](const char* path, uint32_t, bool remove_folder) {
        return oxa::fs::remove_dir_tree(path, remove_folder) >= 0;
    },
};

// ---- the player's own places on this device -----------------------------------

// Mounts and documents create folders through their real path.
bool MakeResolvedDirectory(const SResolver& resolver, const char* path) {
    std::string real;
    return ResolveLocalPath(resolver, path, real) && MakeDirectoryAt(real.c_str());
}

const SSourceKindOps kDeviceLibraryOps = {
    [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure*) {
        return OpenITunesFile(path, mode);
    },
    [](const char* path, uint32_t) { return ITunesFileExists(path); },
    [](const char* path, uint32_t) { return ITunesDirectoryExists(path); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t, uint32_t) {
        return ListITunesDirectory(out, folder);
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The player's folders of a scheme of their own, the documents and the
// mounts: every operation on the real path the scheme's resolver gives.
template <const SResolver& kResolver>
constexpr SSourceKindOps ResolvedKindOps() {
    return {
        [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure*) {
            return OpenResolvedLocalFile(kResolver, path, mode);
        },
        [](const char* path, uint32_t) { return ResolvedFileExists(kResolver, path); },
        [](const char* path, uint32_t) { return ResolvedDirectoryExists(kResolver, path); },
        [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
            return ListResolvedDirectory(kResolver, out, folder, exclude, include);
        },
        [](const char* path, uint32_t) { return DeleteResolvedFile(kResolver, path); },
        [](const char* from, const char* to) { return RenameResolvedFile(kResolver, from, to); },
        [](const char* path, uint32_t) { return MakeResolvedDirectory(kResolver, path); },
        [](const char* path, uint32_t, bool remove_folder) {
            return RemoveResolvedDirectory(kResolver, path, remove_folder);
        },
    };
}

constexpr SSourceKindOps kDocumentsOps = ResolvedKindOps<kIDocResolver>();
constexpr SSourceKindOps kMountOps = ResolvedKindOps<kUsdResolver>();

const SSourceKindOps kPlacesOps = {
    [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure*) {
        return UwpOpenFile(path, mode);
    },
    [](const char* path, uint32_t) { return UwpFileExists(path); },
    [](const char* path, uint32_t) { return UwpDirectoryExists(path); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        return UwpListDirectory(out, Url(folder), exclude, include);
    },
    [](const char* path, uint32_t) { return UwpDeleteFile(path); },
    [](const char* from, const char* to) { return UwpRename(from, to); },
    [](const char* path, uint32_t) { return UwpCreateDirectory(path); },
    [](const char* path, uint32_t, bool remove_folder) {
        return UwpRemoveDirectory(path, remove_folder);
    },
};

// ---- the servers --------------------------------------------------------------

// The share path of an "smb://" URL; false when it does not parse.
bool SharePath(const char* path, uint32_t length, Text8& out) {
    return smb::ParseSmbUrl(path, length, &out);
}

// The URL file for FTP and web paths; when none can be made the path goes the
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

ovix::IFile* OpenUrlOrLocal(const char* path, uint32_t, const char* mode, const char* attached,
                            util::EOpenFailure* why) {
    bool made = false;
    ovix::IFile* file = OpenUrlFile(path, mode, attached, made, why);
    return made ? file : OpenLocalFile(path, mode);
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

const SSourceKindOps kSmbOps = {
    [](const char* path, uint32_t length, const char* mode, const char*,
       util::EOpenFailure* why) -> ovix::IFile* {
        Text8 share;
        return SharePath(path, length, share) ? SmbOpenFile(share, mode, why) : nullptr;
    },
    [](const char* path, uint32_t length) {
        Text8 share;
        return SharePath(path, length, share) && SmbFileExists(share);
    },
    [](const char* path, uint32_t length) {
        Text8 share;
        return SharePath(path, length, share) && SmbDirectoryExists(share);
    },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        Text8 share;
        return SharePath(folder, 0, share) ? SmbListDirectory(out, share, exclude, include) : 0u;
    },
    [](const char* path, uint32_t length) {
        Text8 share;
        return SharePath(path, length, share) && SmbDeleteFile(share);
    },
    [](const char* from, const char* to) {
        Text8 share_from;
        Text8 share_to;
        return SharePath(from, 0, share_from) && SharePath(to, 0, share_to) &&
               SmbRename(share_from, share_to);
    },
    [](const char* path, uint32_t length) {
        Text8 share;
        return SharePath(path, length, share) && SmbCreateDirectory(share);
    },
    [](const char* path, uint32_t length, bool remove_folder) {
        Text8 share;
        return SharePath(path, length, share) && SmbRemoveDirectory(share, remove_folder);
    },
};

const SSourceKindOps kUpnpOps = {
    [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure* why) {
        return UpnpOpenFile(Url(path), mode, &OpenWebResource, why);
    },
    [](const char* path, uint32_t) { return UpnpFileExists(Url(path)); },
    [](const char* path, uint32_t) { return UpnpDirectoryExists(Url(path)); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        return UpnpListDirectory(out, Url(folder), exclude, include);
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The FTP and the web servers: files through the URL file, folders through
// the server's own listing; neither renames a file or makes a folder.
template <bool (*kFileExists)(const Text8&), bool (*kDirectoryExists)(const Text8&),
          uint32_t (*kList)(oxa::fs::dir_list&, const Text8&, uint32_t, uint32_t),
          bool (*kDelete)(const Text8&), bool (*kDeleteTree)(const Text8&, bool)>
constexpr SSourceKindOps UrlServerOps() {
    return {
        &OpenUrlOrLocal,
        [](const char* path, uint32_t) { return kFileExists(Url(path)); },
        [](const char* path, uint32_t) { return kDirectoryExists(Url(path)); },
        [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
            return kList(out, Url(folder), exclude, include);
        },
        [](const char* path, uint32_t) { return kDelete(Url(path)); },
        nullptr,
        nullptr,
        [](const char* path, uint32_t, bool remove_folder) {
            return kDeleteTree(Url(path), remove_folder);
        },
    };
}

constexpr SSourceKindOps kFtpOps =
    UrlServerOps<&FtpFileExists, &FtpDirectoryExists, &FtpListDirectory, &FtpDeleteFile,
                 &FtpDeleteTree>();
// Web resources, WebDAV servers and streams: folders through WebDAV.
constexpr SSourceKindOps kWebOps =
    UrlServerOps<&WebDavFileExists, &WebDavDirectoryExists, &WebDavListDirectory, &WebDavDeleteFile,
                 &WebDavDeleteTree>();

const SSourceKindOps kSftpOps = {
    [](const char* path, uint32_t, const char* mode, const char*, util::EOpenFailure* why) {
        return SftpOpenFile(Url(path), mode, why);
    },
    [](const char* path, uint32_t) { return SftpFileExists(Url(path)); },
    [](const char* path, uint32_t) { return SftpDirectoryExists(Url(path)); },
    [](oxa::fs::dir_list& out, const char* folder, uint32_t exclude, uint32_t include) {
        return SftpListDirectory(out, Url(folder), exclude, include);
    },
    [](const char* path, uint32_t) { return SftpDeleteFile(Url(path)); },
    [](const char* from, const char* to) { return SftpRename(Url(from), Url(to)); },
    [](const char* path, uint32_t) { return SftpCreateDirectory(Url(path)); },
    [](const char* path, uint32_t, bool remove_folder) {
        return SftpRemoveDirectory(Url(path), remove_folder);
    },
};

// Every kind of the player's own with its table; the mail kind has none and
// is handled as a local path.
struct SKindOps {
    int kind;
    const SSourceKindOps* ops;
};
constexpr SKindOps kOwnKindOps[] = {
    {kSourceLocal, &kLocalOps},
    {kSourceSmb, &kSmbOps},
    {kSourceUpnp, &kUpnpOps},
    {kSourceFtp, &kFtpOps},
    {kSourceSftp, &kSftpOps},
    {kSourceHttp, &kWebOps},
    {kSourceDeviceLibrary, &kDeviceLibraryOps},
    {kSourceDocuments, &kDocumentsOps},
    {kSourcePlaces, &kPlacesOps},
    {kSourceUsb, &kMountOps},
};

}  // namespace

// The kinds the file layer serves beyond the player's own, each defined with
// its table in a file of its own (extern const SSourceKindRow k<Name>Kind) and
// declared here; the list ends at null.
constexpr const SSourceKindRow* kAddedKinds[] = {nullptr};

void BindSourceKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const SKindOps& own : kOwnKindOps) BindSourceKindOps(own.kind, own.ops);
        for (const SSourceKindRow* const* row = kAddedKinds; *row != nullptr; ++row)
            AddSourceKind(**row);
    });
}

const SSourceKindOps& LocalKindOps() { return kLocalOps; }

}  // namespace ovix::mp::fs

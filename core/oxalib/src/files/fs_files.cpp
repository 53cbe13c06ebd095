// Attributes, existence tests, single files and folders, and copying one file.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/fs_internal.h"
#include "oxalib/fs.h"

namespace oxa::fs {

namespace {

// Examines, creates, resizes, copies, renames and deletes single files and folders through POSIX
// and C stream calls. get_attributes and get_attributes_fd both fill their record here, so a path
// and a descriptor are described alike, and whatever is not a folder counts as a file. resize_file
// and write_at share open_for_update, while copy_file works on raw descriptors. Where errno
// carries the reason for a failure, it is saved around clean-up calls that could change it.
void fill_attributes(const struct stat& st, attributes* out) {
    std::uint32_t kind = S_ISDIR(st.st_mode) ? kind_directory : kind_file;
    if ((st.st_mode & S_IRUSR) && !(st.st_mode & S_IWUSR)) kind |= kind_read_only;
    out->kind = kind;
    out->permissions = static_cast<std::uint32_t>(st.st_mode & 0777);
    out->size = static_cast<std::int64_t>(st.st_size);
    out->modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// Opens for update, creating the file when it does not exist yet.
FILE* open_for_update(const char* path) {
    // The order matters: r+b keeps existing content, while w+b would empty the file.
    FILE* f = std::fopen(path, "r+b");
    if (!f) f = std::fopen(path, "w+b");
    return f;
}

}  // namespace

int get_attributes(const char* path, attributes* out) {
    if (!path || !out) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    fill_attributes(st, out);
    return 0;
}

bool get_attributes_fd(int fd, attributes* out) {
    if (fd < 0 || !out) {
        errno = EBADF;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    fill_attributes(st, out);
    return true;
}

// An empty file and a failed lookup both answer 0; get_attributes tells them apart.
std::int64_t file_size(const char* path) {
    attributes a;
    return get_attributes(path, &a) == 0 ? a.size : 0;
}

// Looks at the read bits of owner, group and others, not at the caller's own access: 0711 passes
// because of 0400, while 0311 answers false.
bool dir_exists(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & 0444);
}

bool file_exists(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return false;
    return !S_ISDIR(st.st_mode) && (st.st_mode & 0444);
}

bool set_file_time(const char* path, std::int64_t seconds) {
    if (!path) {
        errno = EINVAL;
        return false;
    }
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    // Access time and modification time get the same whole second.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, path, times, 0) == 0;
}

FILE* open_stream(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(path, mode);
}

// '+' changes only the access mode, so "w+" gives O_RDWR | O_CREAT | O_TRUNC. It must follow its
// letter, since a later letter replaces all flags; other characters such as 'b' are skipped.
int open_flags_from_mode(const char* mode) {
    if (!mode) return 0;
    int flags = 0;
    for (const char* p = mode; *p; ++p) {
        switch (*p) {
            case 'r':
                flags = O_RDONLY;
                break;
            case 'w':
                flags = O_WRONLY | O_CREAT | O_TRUNC;
                break;
            case 'a':
                flags = O_WRONLY | O_CREAT | O_APPEND;
                break;
            case '+':
                flags = (flags & ~O_ACCMODE) | O_RDWR;
                break;
            default:
                break;
        }
    }
    return flags;
}

int open_regular(const char* path, int flags, std::uint32_t permissions) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is then read from fd, so the test
    // covers the object that was opened, not whatever the path names later.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(permissions));
    if (fd < 0) return -1;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const int status = regular ? ::fcntl(fd, F_GETFL) : -1;
    // Callers get a blocking descriptor; the flag was needed only for the open.
    if (!regular || status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        // errno is read before close_fd can change it.
        const int error = regular ? errno : ENXIO;
        detail::close_fd(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Bits above 0777 are dropped here, and the umask cuts the rest; the parent folder must exist.
int make_dir(const char* path, const std::uint32_t* permissions) {
    if (!path || !permissions) {
        errno = EINVAL;
        return -1;
    }
    return ::mkdir(path, static_cast<mode_t>(*permissions & 0777)) == 0 ? 0 : -1;
}

int remove_dir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return ::rmdir(path) == 0 ? 0 : -1;
}

int remove_file(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return ::unlink(path) == 0 ? 0 : -1;
}

int rename(const char* from, const char* to) {
    if (!from || !to) {
        errno = EINVAL;
        return -1;
    }
    return ::rename(from, to) == 0 ? 0 : -1;
}

// Creates a missing file. Growing fills with zeros: a 3-byte file set to 10 gains 7 zero bytes.
bool resize_file(const char* path, std::int64_t size) {
    if (!path || size < 0) {
        errno = EINVAL;
        return false;
    }
    FILE* f = open_for_update(path);
    if (!f) return false;
    bool ok = ::ftruncate(fileno(f), static_cast<off_t>(size)) == 0;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Bytes outside the written range stay as they are. An offset past the end leaves a gap that reads
// as zeros.
bool write_at(const char* path, std::int64_t offset, const void* bytes, std::uint32_t length) {
    if (!path || offset < 0 || (!bytes && length != 0)) {
        errno = EINVAL;
        return false;
    }
    FILE* f = open_for_update(path);
    if (!f) return false;
    bool ok = ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 &&
              std::fwrite(bytes, 1, length, f) == length;
    // A failed close may mean the bytes never reached the file.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

// Answers 0 when the copy is done or an existing destination is kept, -1 when it fails before any
// data moves, and copy_incomplete when the copying itself breaks. In that last case a new
// destination is deleted, while an existing one stays and has already lost its old content.
int copy_file(const char* destination, const char* source, bool overwrite,
              const std::uint32_t* permissions) {
    if (!destination || !source || !permissions) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    bool existed = false;
    if (::stat(destination, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (!overwrite) return 0;
        existed = true;
    }
    if (::stat(source, &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    int in = ::open(source, O_RDONLY);
    if (in < 0) return -1;
    // A destination that did not exist is created exclusively, so that the clean-up after a
    // failed copy can only ever delete a file this call made.
    int oflags = O_WRONLY | O_CREAT | (existed ? O_TRUNC : O_EXCL);
    int out = ::open(destination, oflags, static_cast<mode_t>(*permissions & 0777));
    if (out < 0) {
        int e = errno;
        detail::close_fd(in);
        errno = e;
        return -1;
    }

    bool broken = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            // A signal that came before any byte was read is no error, so the read is tried again.
            if (errno == EINTR) continue;
            broken = true;  // a read error must not pass for the end of the source
            break;
        }
        if (n == 0) break;
        if (!detail::write_all(out, buffer, static_cast<std::size_t>(n))) {
            broken = true;
            break;
        }
    }
    // Saved now, since the closes and the unlink below may change errno.
    int saved = errno;
    detail::close_fd(in);
    // The destination's close can report a late write error.
    if (detail::close_fd(out) != 0 && !broken) {
        broken = true;
        saved = errno;
    }
    if (!broken) return 0;
    if (!existed) ::unlink(destination);
    errno = saved;
    return copy_incomplete;
}

}  // namespace oxa::fs

// Attributes, single files, copying one file, paths and dynamic libraries.

#include "oxalib/fs.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_dir.h"

namespace {

using oxa_files_test::pattern;
using oxa_files_test::read_file;
using oxa_files_test::scratch_dir;
using oxa_files_test::write_file;

// The umask can be read only by setting it, so it is set to 0 and put straight back. It belongs to
// the whole process, so call this while no other thread is creating files, which would get
// unmasked permissions in between.
mode_t current_umask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

TEST(FsAttributes, FilesAndFoldersAgainstStat) {
    scratch_dir dir;
    const std::string file = dir / "f.bin";
    write_file(file, pattern(1234));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // 0750 shares no bit with the common umask 022, so the folder keeps exactly the permissions
    // checked below; a umask of 077 would cut them to 0700.
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0750), 0);
    // The time is set after the last write, since writing updates it. Setting an explicit time
    // asks for ownership of the file, not for write permission, so mode 0444 does not stand in the
    // way.
    ASSERT_EQ(oxa::fs::set_file_time(file.c_str(), 1000000000), true);

    oxa::fs::attributes a;
    ASSERT_EQ(oxa::fs::get_attributes(file.c_str(), &a), 0);
    // The kind is a set of bits compared as a whole: 0444 has no write bit and adds the read-only
    // flag, while the 0750 folder further down must answer the directory bit alone.
    EXPECT_EQ(a.kind, oxa::fs::kind_file | oxa::fs::kind_read_only);
    EXPECT_EQ(a.permissions, 0444u);
    EXPECT_EQ(a.size, 1234);
    EXPECT_EQ(a.modified, 1000000000);

    ASSERT_EQ(oxa::fs::get_attributes((dir / "sub").c_str(), &a), 0);
    EXPECT_EQ(a.kind, oxa::fs::kind_directory);
    EXPECT_EQ(a.permissions, 0750u);

    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    oxa::fs::attributes b;
    // The descriptor variant answers true or false where the path variant answers 0 or -1, so the
    // two results cannot be tested the same way.
    EXPECT_TRUE(oxa::fs::get_attributes_fd(fd, &b));
    EXPECT_EQ(b.size, 1234);
    EXPECT_EQ(b.modified, 1000000000);
    ::close(fd);
    EXPECT_FALSE(oxa::fs::get_attributes_fd(-1, &b));

    EXPECT_EQ(oxa::fs::get_attributes(nullptr, &a), -1);
    EXPECT_EQ(oxa::fs::get_attributes((dir / "missing").c_str(), &a), -1);
    EXPECT_EQ(errno, ENOENT);  // left for oxa::os::last_error
    EXPECT_EQ(oxa::fs::file_size(file.c_str()), 1234);
    // A missing file has size 0, the same answer as an empty one, so a caller that must tell them
    // apart needs get_attributes.
    EXPECT_EQ(oxa::fs::file_size((dir / "missing").c_str()), 0);
}

TEST(FsAttributes, ExistenceNeedsAReadBit) {
    scratch_dir dir;
    const std::string file = dir / "f";
    const std::string sub = dir / "sub";
    write_file(file, "x");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);

    EXPECT_TRUE(oxa::fs::file_exists(file.c_str()));
    EXPECT_FALSE(oxa::fs::dir_exists(file.c_str()));
    EXPECT_TRUE(oxa::fs::dir_exists(sub.c_str()));
    EXPECT_FALSE(oxa::fs::file_exists(sub.c_str()));
    EXPECT_FALSE(oxa::fs::file_exists(nullptr));
    EXPECT_FALSE(oxa::fs::dir_exists(nullptr));
    EXPECT_FALSE(oxa::fs::file_exists((dir / "missing").c_str()));

    ::chmod(file.c_str(), 0200);
    ::chmod(sub.c_str(), 0300);
    // 0200 and 0300 leave the owner without a read bit, and group and others have none either, so
    // both paths count as absent although stat still finds them.
    EXPECT_FALSE(oxa::fs::file_exists(file.c_str()));
    EXPECT_FALSE(oxa::fs::dir_exists(sub.c_str()));
    ::chmod(file.c_str(), 0004);
    ::chmod(sub.c_str(), 0040);
    // One read bit anywhere in the mode is enough: 0004 gives it to others and 0040 to the group,
    // while the owner has none. The folder gets 0700 back afterwards so that the clean-up of the
    // scratch folder can read it.
    EXPECT_TRUE(oxa::fs::file_exists(file.c_str()));
    EXPECT_TRUE(oxa::fs::dir_exists(sub.c_str()));
    ::chmod(sub.c_str(), 0700);
}

// The C library's own reading of a mode text is the reference for the access and append
// bits; creation and truncation are checked by their effect.
TEST(FsFiles, OpenFlagsFromModeMatchTheCLibrary) {
    scratch_dir dir;
    const std::string file = dir / "f";
    const char* modes[] = {"r",   "rb",  "w",  "wb",  "a",  "ab", "r+",
                           "rb+", "r+b", "w+", "wb+", "a+", "ab+"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        // The list starts with "r" modes, which fopen refuses when the file does not exist, so the
        // file is written before the mode is tried.
        write_file(file, "abc");
        FILE* f = std::fopen(file.c_str(), mode);
        ASSERT_NE(f, nullptr);
        // F_GETFL reports the access mode and O_APPEND but not the creation flags of the open, so
        // only these bits can be compared with the library. O_CREAT and O_TRUNC are derived from
        // the first letter instead: every mode but "r" creates, and only "w" truncates.
        int libc = ::fcntl(fileno(f), F_GETFL) & (O_ACCMODE | O_APPEND);
        std::fclose(f);
        int ours = oxa::fs::open_flags_from_mode(mode);
        EXPECT_EQ(ours & (O_ACCMODE | O_APPEND), libc);
        EXPECT_EQ((ours & O_CREAT) != 0, mode[0] != 'r');
        EXPECT_EQ((ours & O_TRUNC) != 0, mode[0] == 'w');
    }
    // O_RDONLY is 0 on Linux, so the answer for a null mode cannot be told from the one for plain
    // reading; callers have to check for null themselves.
    EXPECT_EQ(oxa::fs::open_flags_from_mode(nullptr), 0);
    EXPECT_EQ(oxa::fs::open_flags_from_mode("wr"), O_RDONLY);  // 'r' clears what came before
}

TEST(FsFiles, SmallOperations) {
    scratch_dir dir;
    const std::string file = dir / "f";
    const std::string sub = dir / "sub";
    const std::uint32_t perms = 0751;

    ASSERT_EQ(oxa::fs::make_dir(sub.c_str(), &perms), 0);
    struct stat st;
    ASSERT_EQ(::stat(sub.c_str(), &st), 0);
    // The requested bits pass through the umask like those of mkdir: 0751 stays 0751 under 022 and
    // becomes 0750 under 027. The expectation is computed, so the test does not depend on the
    // umask it runs with.
    EXPECT_EQ(st.st_mode & 0777, 0751u & ~current_umask());
    EXPECT_EQ(oxa::fs::make_dir(sub.c_str(), &perms), -1);
    EXPECT_EQ(oxa::fs::make_dir(nullptr, &perms), -1);

    // write_at creates the file, writes at an offset and extends with zeros.
    ASSERT_TRUE(oxa::fs::write_at(file.c_str(), 4, "xyz", 3));
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // Offset 4 plus 3 bytes makes 7, the first four of them the gap.
    EXPECT_EQ(read_file(file), std::string("\0\0\0\0xyz", 7));
    ASSERT_TRUE(oxa::fs::write_at(file.c_str(), 1, "AB", 2));
    // A second write_at into the existing file replaces bytes 1 and 2 and leaves the rest, so it
    // must open without truncating.
    EXPECT_EQ(read_file(file), std::string("\0AB\0xyz", 7));
    EXPECT_FALSE(oxa::fs::write_at((dir / "no/such").c_str(), 0, "a", 1));

    ASSERT_TRUE(oxa::fs::resize_file(file.c_str(), 3));
    EXPECT_EQ(read_file(file), std::string("\0AB", 3));
    // Like write_at, resize_file creates a missing file; here it gets 10 bytes at once.
    ASSERT_TRUE(oxa::fs::resize_file((dir / "new").c_str(), 10));
    EXPECT_EQ(std::filesystem::file_size(dir / "new"), 10u);

    FILE* f = oxa::fs::open_stream(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(oxa::fs::open_stream(nullptr, "rb"), nullptr);
    EXPECT_EQ(oxa::fs::open_stream(file.c_str(), nullptr), nullptr);

    EXPECT_EQ(oxa::fs::rename(file.c_str(), (dir / "g").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(oxa::fs::remove_file((dir / "g").c_str()), 0);
    EXPECT_EQ(oxa::fs::remove_file((dir / "g").c_str()), -1);
    EXPECT_EQ(oxa::fs::remove_file(nullptr), -1);
    EXPECT_EQ(oxa::fs::remove_dir(sub.c_str()), 0);
    EXPECT_EQ(oxa::fs::remove_dir(sub.c_str()), -1);
}

// ---- copy_file -----------------------------------------------------------------------------

TEST(FsCopyFile, CopiesAndKeepsExistingFiles) {
    scratch_dir dir;
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    const std::uint32_t perms = 0640;
    // 12,305 bytes are not a multiple of 4,096, so a copy that works in blocks of that size has to
    // handle a short last one.
    const std::string content = pattern(3 * 4096 + 17);
    write_file(src, content);

    ASSERT_EQ(oxa::fs::copy_file(dst.c_str(), src.c_str(), false, &perms), 0);
    EXPECT_EQ(read_file(dst), content);
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~current_umask());

    // An existing file without overwrite: 0 and untouched.
    write_file(dst, "keep me");
    // The answer 0 therefore means "nothing went wrong", not "the contents were copied"; a caller
    // that needs the new contents has to pass true for overwrite.
    EXPECT_EQ(oxa::fs::copy_file(dst.c_str(), src.c_str(), false, &perms), 0);
    EXPECT_EQ(read_file(dst), "keep me");
    // With overwrite it is replaced (and truncated to the source's length).
    EXPECT_EQ(oxa::fs::copy_file(dst.c_str(), (dir / "src").c_str(), true, &perms), 0);
    EXPECT_EQ(read_file(dst), content);
    // Five bytes over 12,305: without truncation the tail of the long copy would follow "short".
    write_file(src, "short");
    EXPECT_EQ(oxa::fs::copy_file(dst.c_str(), src.c_str(), true, &perms), 0);
    EXPECT_EQ(read_file(dst), "short");

    // Empty source.
    write_file(src, "");
    // The very first read answers 0 here, which has to count as the end of the source and not as
    // an error.
    EXPECT_EQ(oxa::fs::copy_file((dir / "empty").c_str(), src.c_str(), false, &perms), 0);
    EXPECT_EQ(read_file(dir / "empty"), "");
}

TEST(FsCopyFile, Refusals) {
    scratch_dir dir;
    const std::string src = dir / "src";
    const std::uint32_t perms = 0644;
    write_file(src, "abc");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0700), 0);

    EXPECT_EQ(oxa::fs::copy_file((dir / "d").c_str(), src.c_str(), true, &perms), -1);
    // The calls that aim at "x" share the check at the end: each is refused for a source or
    // argument that cannot be used, and a destination created before that was noticed would still
    // be there.
    EXPECT_EQ(oxa::fs::copy_file((dir / "x").c_str(), (dir / "d").c_str(), true, &perms), -1);
    EXPECT_EQ(oxa::fs::copy_file((dir / "x").c_str(), (dir / "missing").c_str(), true, &perms), -1);
    EXPECT_EQ(oxa::fs::copy_file(nullptr, src.c_str(), true, &perms), -1);
    EXPECT_EQ(oxa::fs::copy_file((dir / "x").c_str(), nullptr, true, &perms), -1);
    EXPECT_EQ(oxa::fs::copy_file((dir / "x").c_str(), src.c_str(), true, nullptr), -1);
    EXPECT_EQ(oxa::fs::copy_file((dir / "no/such").c_str(), src.c_str(), true, &perms), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

// /proc/self/mem stats as a regular file and opens, but reading at offset 0 fails (EIO):
// a real read error in the middle of a copy.
TEST(FsCopyFile, ReadErrorIsAFailure) {
    scratch_dir dir;
    const std::uint32_t perms = 0644;
    const std::string dst = dir / "dst";
    // copy_incomplete is a separate answer from the -1 of the refusals: the copy had started and
    // then failed. What happens to the destination then depends on whether it existed before the
    // call, which the two halves of this test tell apart.
    EXPECT_EQ(oxa::fs::copy_file(dst.c_str(), "/proc/self/mem", false, &perms),
              oxa::fs::copy_incomplete);
    EXPECT_FALSE(std::filesystem::exists(dst));  // made by the copy, so removed

    write_file(dst, "existing");
    EXPECT_EQ(oxa::fs::copy_file(dst.c_str(), "/proc/self/mem", true, &perms),
              oxa::fs::copy_incomplete);
    EXPECT_TRUE(std::filesystem::exists(dst));  // existed before: never deleted
}

// /dev/full accepts the open and refuses every write with ENOSPC; it existed before, so the
// failed copy must not delete it.
TEST(FsCopyFile, ShortWriteOntoExistingFileIsReportedAndKept) {
    scratch_dir dir;
    const std::uint32_t perms = 0644;
    write_file(dir / "src", pattern(10000));
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full not writable";
    EXPECT_EQ(oxa::fs::copy_file("/dev/full", (dir / "src").c_str(), true, &perms),
              oxa::fs::copy_incomplete);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

// A file-size limit makes the write of a new destination come up short; the partial copy is
// removed. Run in a child so the limit does not reach the other tests.
TEST(FsCopyFile, ShortWriteOntoNewFileRemovesIt) {
    scratch_dir dir;
    const std::string src = dir / "src";
    const std::string dst = dir / "dst";
    write_file(src, pattern(20000));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status, since a failed expectation in it would not reach
    // the parent. It leaves with _exit, which skips destructors, so its copy of the scratch folder
    // object does not delete the folder the parent still uses. Ignoring SIGXFSZ turns the write
    // over the limit into an error; by default the signal ends the process.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 5,000 bytes, below the 20,000 of the source, so the copy
        // cannot finish however it divides its writes.
        struct rlimit lim {
            5000, 5000
        };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const std::uint32_t perms = 0644;
        int r = oxa::fs::copy_file(dst.c_str(), src.c_str(), false, &perms);
        bool gone = ::access(dst.c_str(), F_OK) != 0;
        ::_exit(r == oxa::fs::copy_incomplete && gone ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A read from a FIFO interrupted by a signal (installed without SA_RESTART) must be retried,
// not taken for the end of the source. The writer keeps signalling the copying thread while
// it holds back the second half.
TEST(FsCopyFile, InterruptedReadsAreRetried) {
    scratch_dir dir;
    const std::string fifo = dir / "fifo";
    const std::string dst = dir / "dst";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct sigaction sa {};
    // An empty handler is needed, not SIG_IGN: an ignored signal does not interrupt a blocked read
    // at all.
    sa.sa_handler = [](int) {};
    ::sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: blocked reads fail with EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    // A copy that gives up early closes the reading end; the writer must see EPIPE, not die.
    auto old_pipe = ::signal(SIGPIPE, SIG_IGN);

    const std::string first = pattern(3000, 1), second = pattern(5000, 2);
    pthread_t copier = ::pthread_self();
    // Opening a FIFO for writing waits for a reader, so the thread and copy_file meet in their
    // opens. The first half is written before the signals start, so by then the source is open and
    // the copier soon blocks on an empty FIFO. About 50 signals, a millisecond apart, go to that
    // thread alone.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, first.data(), first.size()), ssize_t(first.size()));
        for (int i = 0; i < 50; ++i) {
            ::pthread_kill(copier, SIGUSR1);
            ::usleep(1000);
        }
        // The result is ignored on purpose: if the reader has left, the comparison of the contents
        // at the end shows it.
        ssize_t n = ::write(fd, second.data(), second.size());
        (void)n;
        ::close(fd);
    });
    const std::uint32_t perms = 0644;
    int r = oxa::fs::copy_file(dst.c_str(), fifo.c_str(), false, &perms);
    // The join comes before the old handlers return. A SIGUSR1 arriving after that would meet its
    // default action, which ends the process.
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ::signal(SIGPIPE, old_pipe);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_file(dst), first + second);
}

// ---- paths ---------------------------------------------------------------------------------

// Restores the working folder when a test leaves.
struct cwd_keeper {
    // The folder is read when the object is made and set again by the destructor. Declare it after
    // the scratch folder: it is then destroyed first, and the process has left the folder before
    // that is removed.
    std::filesystem::path saved = std::filesystem::current_path();
    ~cwd_keeper() { std::filesystem::current_path(saved); }
};

TEST(FsPaths, CurrentDirMatchesTheSystemAlsoBeyondTheStackBuffer) {
    scratch_dir dir;
    cwd_keeper keep;
    EXPECT_EQ(oxa::fs::current_dir(), std::filesystem::current_path().string());

    // A folder whose path is longer than 1,024 and 2,048 characters.
    std::string deep = dir.path();
    const std::string part(200, 'd');
    // Each round adds 201 characters: a start of 20 ends at 2,633 after 13 rounds. The result
    // stays under the 4,096 characters Linux accepts in one path, and 200 stays under the usual
    // limit of 255 for one name.
    while (deep.size() < 2500) {
        deep += "/" + part;
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    std::filesystem::current_path(deep);
    // The system reports the working folder without symbolic links, so this comparison needs a
    // scratch path that contains none.
    EXPECT_EQ(oxa::fs::current_dir(), deep);
}

TEST(FsPaths, RealPathAgainstCanonical) {
    scratch_dir dir;
    ASSERT_EQ(::mkdir((dir / "a").c_str(), 0700), 0);
    write_file(dir / "a/f", "x");
    ASSERT_EQ(::symlink((dir / "a").c_str(), (dir / "link").c_str()), 0);

    // The callback captures nothing, so its results travel through the user pointer. It copies the
    // text, as nothing here promises that the pointer outlives the call, and counts the calls to
    // show that a failed lookup does not call back.
    struct seen {
        std::string text;
        std::uint32_t length = 0;
        int calls = 0;
    } s;
    auto cb = [](void* user, const char* text, std::uint32_t length) {
        auto* p = static_cast<seen*>(user);
        p->text = text;
        p->length = length;
        ++p->calls;
    };
    // The system resolves "link/.." to the parent of "a", not to the parent of the link; both are
    // the scratch folder here, so the path ends at "a/f".
    const std::string via = dir / "link/../link/./f";
    ASSERT_TRUE(oxa::fs::real_path(cb, &s, via.c_str()));
    EXPECT_EQ(s.calls, 1);
    EXPECT_EQ(s.text, std::filesystem::canonical(via).string());
    EXPECT_EQ(s.length, s.text.size());

    EXPECT_FALSE(oxa::fs::real_path(cb, &s, (dir / "missing").c_str()));
    EXPECT_FALSE(oxa::fs::real_path(cb, &s, nullptr));
    EXPECT_EQ(s.calls, 1);

    // A canonical path longer than the 1,024 characters promised to callers is refused
    // rather than overrunning the caller-sized buffer.
    std::string deep = dir.path();
    while (deep.size() < 1100) {
        deep += "/" + std::string(100, 'p');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    EXPECT_FALSE(oxa::fs::real_path(cb, &s, deep.c_str()));
    EXPECT_EQ(s.calls, 1);
}

TEST(FsPaths, HomeDirIsThePasswordEntry) {
    // The reference is the password entry of the effective user, so a different HOME in the
    // environment does not change what is expected.
    struct passwd* pw = ::getpwuid(::geteuid());
    if (!pw) GTEST_SKIP() << "no password entry";
    EXPECT_EQ(oxa::os::home_dir(), std::string(pw->pw_dir));
}

// ---- dynamic libraries ---------------------------------------------------------------------

TEST(FsDynamicLibraries, LoadCallAndUnload) {
    void* lib = oxa::os::dl_open(OXALIB_TEST_PLUGIN);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    using fn_t = int (*)(int);
    auto fn = reinterpret_cast<fn_t>(oxa::os::dl_sym(lib, "oxalib_test_plugin_answer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(5), 16);
    EXPECT_EQ(oxa::os::dl_sym(lib, "no_such_symbol"), nullptr);
    // On Linux a null handle tells dlsym to search the whole program, where malloc would be found;
    // dl_sym has to refuse it first.
    EXPECT_EQ(oxa::os::dl_sym(nullptr, "malloc"), nullptr);
    EXPECT_TRUE(oxa::os::dl_close(lib));

    EXPECT_EQ(oxa::os::dl_open("/nonexistent/libnothing.so"), nullptr);
    // dlopen itself takes null as a request for the main program, which dl_open does not pass on.
    EXPECT_EQ(oxa::os::dl_open(nullptr), nullptr);
    // Null, -1 and -2 are not libraries that dl_open returned here; closing them has to succeed
    // all the same.
    EXPECT_TRUE(oxa::os::dl_close(nullptr));
    EXPECT_TRUE(oxa::os::dl_close(reinterpret_cast<void*>(-1)));
    EXPECT_TRUE(oxa::os::dl_close(reinterpret_cast<void*>(-2)));
}

}  // namespace

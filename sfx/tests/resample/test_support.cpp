/*
 * Runs an external reference script for the tests and hands its result back as bytes. RunReference
 * ties the rest together: it writes the input into a fresh scratch folder, spawns Python on it,
 * waits, and reads the output file before the folder's destructor deletes both files.
 */
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

extern char** environ;

namespace resample_test {

TempDir::TempDir() {
    std::string base = KESTROV_TEST_TMP;
    ::mkdir(base.c_str(), 0700);  // may exist already
    std::string templ = base + "/resample-XXXXXX";
    // mkdtemp fills in the X's inside templ itself; on failure path_ stays empty, which the
    // destructor and RunReference check for.
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    if (DIR* d = ::opendir(path_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Plain files only, no recursion: rmdir needs an empty folder, so keep it flat.
            if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path_.c_str());
}

bool RunProgram(const std::vector<std::string>& args) {
    // posix_spawn takes non-const char pointers; they point into this copy, which must outlive the
    // call unchanged.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // No PATH search, so args[0] must be present and name the program's path.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

bool RunReference(const std::string& mode, const std::vector<uint8_t>& input,
                  std::vector<uint8_t>& output) {
    TempDir dir;
    if (dir.path().empty()) return false;
    const std::string in = dir.File("in.bin");
    const std::string out = dir.File("out.bin");
    if (!WriteFile(in, input)) return false;
    const std::string script =
        std::string(KESTROV_SOURCE_DIR) + "/sfx/tests/resample/resample_reference.py";
    if (!RunProgram({"/usr/bin/python3", script, mode, in, out})) return false;
    return ReadFile(out, output);
}

}  // namespace resample_test

#include "python_reference.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace filter_test {
namespace {

// A private mkdtemp folder, removed with its files.
class TempDir {
public:
    TempDir() {
        std::string base = KESTROV_TEST_TMP;
        ::mkdir(base.c_str(), 0700);  // may exist already
        std::string templ = base + "/filter-ref-XXXXXX";
        if (::mkdtemp(templ.data()) != nullptr) m_path = templ;
    }
    ~TempDir() {
        if (m_path.empty()) return;
        for (const char* name : {"/in.bin", "/out.bin"}) ::unlink((m_path + name).c_str());
        ::rmdir(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

bool RunFilterReference(const std::string& mode, const std::vector<uint8_t>& input,
                        std::vector<uint8_t>& output, std::string& error) {
    TempDir dir;
    if (dir.path().empty()) {
        error = "cannot create a temporary folder";
        return false;
    }
    const std::string in = dir.path() + "/in.bin";
    const std::string out = dir.path() + "/out.bin";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(input.data()),
                static_cast<std::streamsize>(input.size()));
        if (!f) {
            error = "cannot write " + in;
            return false;
        }
    }
    const std::string python = "/usr/bin/python3";
    const std::string script =
        std::string(KESTROV_SOURCE_DIR) + "/sfx/tests/filter/filter_reference.py";
    std::vector<std::string> args = {python, script, mode, in, out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, python.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot start " + python;
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the python reference failed (numpy and scipy are needed)";
        return false;
    }
    std::ifstream f(out, std::ios::binary);
    output.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace filter_test

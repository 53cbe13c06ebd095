#include "kestrov/testing.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

extern char** environ;

// The address sanitizer's start-up entry: present exactly when the program
// links its runtime (weak: null otherwise).
extern "C" void __asan_init() __attribute__((weak));

extern "C" const char* kestrov_test_setting(const char* name) {
    // Read once: name -> value. Node-based, so the strings never move.
    static const std::map<std::string, std::string> file = [] {
        std::map<std::string, std::string> values;
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::ifstream in(self.string() + ".settings");
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0) values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }();
    const char* env = std::getenv(name);
    if (env != nullptr && *env != '\0') return env;
    const auto it = file.find(name);
    if (it != file.end()) return it->second.c_str();
    std::fprintf(stderr,
                 "test setting %s is not given: run the test from its build folder "
                 "(the settings file beside the program names it) or set %s\n",
                 name, name);
    std::abort();
}

namespace kestrov::testing {

bool UnderSanitizers() { return &__asan_init != nullptr; }

bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

namespace {

// The calling thread's capability sets (the raw calls act on one thread, the
// C library's wrappers are not in every Debian).
bool ThreadCapabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

}  // namespace

PermissionBitsEnforced::PermissionBitsEnforced() {
    __user_cap_data_struct data[2] = {};
    if (!ThreadCapabilities(data, false) || (data[0].effective & kOverrides) == 0) return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    data[0].effective &= ~kOverrides;
    dropped_ = ThreadCapabilities(data, true);
}

PermissionBitsEnforced::~PermissionBitsEnforced() {
    if (!dropped_) return;
    __user_cap_data_struct data[2] = {};
    if (!ThreadCapabilities(data, false)) return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    ThreadCapabilities(data, true);
}

TimeZoneScope::TimeZoneScope(const std::string& zone) {
    if (const char* before = std::getenv("TZ")) saved_ = before;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

TimeZoneScope::~TimeZoneScope() {
    if (saved_)
        ::setenv("TZ", saved_->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

bool LeftOutUnderSanitizers(const std::string& what, const std::string& why) {
    if (!UnderSanitizers()) return false;
    std::printf("[ SKIPPED  ] %s: left out under the sanitizers: %s\n", what.c_str(), why.c_str());
    std::fflush(stdout);
    return true;
}

namespace {

// argv as the C array posix_spawn wants (pointing into `storage`).
std::vector<char*> CArgv(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

bool Wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions, pid_t& pid) {
    if (args.empty()) return false;
    std::vector<std::string> storage = args;
    std::vector<char*> argv = CArgv(storage);
    // A bare name is looked up on PATH, a path is taken as it stands.
    return ::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0;
}

// Starts a command with its redirections.
bool SpawnCommand(const Command& command, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string& in = command.stdin_file;
    const std::string& out = command.stdout_file;
    posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY,
                                     0);
    posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (size_t i = 0; i < command.extra_inputs.size(); ++i) {
        posix_spawn_file_actions_addopen(&actions, static_cast<int>(3 + i),
                                         command.extra_inputs[i].c_str(), O_RDONLY, 0);
    }
    const bool started = Spawn(command.argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

}  // namespace

namespace {

// The build's scratch area, checked once: a relative or root setting would
// put every test's folder in the working folder or at "/".
const std::string& ScratchArea() {
    static const std::string area = [] {
        std::string base = std::filesystem::path(KESTROV_TEST_TMP).lexically_normal().string();
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        return base;
    }();
    if (area.empty() || area[0] != '/' || area == "/")
        throw ScratchError("the test scratch area \"" + area +
                           "\" is not an absolute folder below the root");
    return area;
}

}  // namespace

const std::string& CheckScratchPath(const std::string& path) {
    const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (path.empty() || !p.is_absolute())
        throw ScratchError("scratch path \"" + path + "\" is empty or relative");
    if (p == p.root_path() || p.parent_path() == p.root_path() ||
        p.relative_path().string().rfind("..", 0) == 0)
        throw ScratchError("scratch path \"" + path + "\" is at the root");
    // Inside the scratch area a path belongs to one test's folder (the first
    // name below the area), which must still be there: a folder removed
    // under a running test (a /tmp cleaner) is never made again piecemeal.
    const std::string& area = ScratchArea();
    const std::string text = p.string();
    if (text.size() > area.size() + 1 && text.compare(0, area.size(), area) == 0 &&
        text[area.size()] == '/') {
        const size_t end = text.find('/', area.size() + 1);
        const std::string folder = text.substr(0, end);
        std::error_code ec;
        if (end != std::string::npos && !std::filesystem::is_directory(folder, ec))
            throw ScratchError("scratch folder \"" + folder + "\" has gone (writing \"" + path +
                               "\")");
    }
    return path;
}

TempDir::TempDir(const std::string& prefix) {
    const std::string& base = ScratchArea();
    if (prefix.empty() || prefix.find('/') != std::string::npos)
        throw ScratchError("scratch folder prefix \"" + prefix + "\" is not a plain name");
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    // Whoever makes the scratch root first (code under test may make its
    // parents private) must not close it to the tests that drop to another
    // user inside their own folder.
    ::chmod(base.c_str(), 0755);
    std::string templ = base + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr)
        throw ScratchError("cannot make a scratch folder \"" + templ +
                           "\": " + std::strerror(errno));
    path_ = templ;
}

std::string TempDir::File(const std::string& name) const {
    if (path_.empty()) throw ScratchError("no scratch folder for \"" + name + "\"");
    if (!name.empty() && name[0] == '/')
        throw ScratchError("scratch file name \"" + name + "\" is absolute");
    std::error_code ec;
    if (!std::filesystem::is_directory(path_, ec))
        throw ScratchError("scratch folder \"" + path_ + "\" has gone (for \"" + name + "\")");
    const std::string file = path_ + "/" + name;
    const std::string normal = std::filesystem::path(file).lexically_normal().string();
    if (normal.compare(0, path_.size() + 1, path_ + "/") != 0)
        throw ScratchError("scratch file name \"" + name + "\" leaves its folder");
    return file;
}

std::string MakeScratchFolder(const std::string& pattern) {
    if (pattern.size() < 8 || pattern[0] != '/' ||
        pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0)
        throw ScratchError("scratch folder pattern \"" + pattern +
                           "\" is not an absolute mkdtemp pattern");
    CheckScratchPath(pattern);
    std::string folder = pattern;
    if (::mkdtemp(folder.data()) == nullptr)
        throw ScratchError("cannot make a scratch folder \"" + pattern +
                           "\": " + std::strerror(errno));
    return folder;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // A test may leave read-only folders behind: make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
}

bool Run(const std::vector<std::string>& argv, const std::string& stdout_file,
         const std::string& stdin_file) {
    pid_t pid = 0;
    return SpawnCommand({argv, stdout_file, stdin_file, {}}, pid) && Wait(pid);
}

std::string ShellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string PercentEncoded(const std::string& text, const std::string& kept) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            kept.find(c) != std::string::npos) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string UrlPath(const std::string& path) { return PercentEncoded(path, "-._~/"); }

bool RunAll(const std::vector<Command>& commands, int parallel) {
    bool ok = true;
    std::vector<pid_t> running;
    for (const Command& command : commands) {
        if (static_cast<int>(running.size()) >= parallel) {
            ok = Wait(running.front()) && ok;
            running.erase(running.begin());
        }
        pid_t pid = 0;
        if (!SpawnCommand(command, pid)) {
            ok = false;
            continue;
        }
        running.push_back(pid);
    }
    for (pid_t pid : running) ok = Wait(pid) && ok;
    return ok;
}

bool RunCapture(const std::vector<std::string>& argv, Bytes& output, std::string* error) {
    output.clear();
    if (error != nullptr) error->clear();
    int out_pipe[2];
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    if (error != nullptr && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    if (error != nullptr) posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid = 0;
    const bool started = Spawn(argv, &actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    if (error != nullptr) ::close(err_pipe[1]);

    // Both pipes are drained together so that neither can fill and stall the child.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = error != nullptr ? 2 : 1;
    uint8_t chunk[65536];
    while (started && open_count > 0) {
        if (::poll(fds, error != nullptr ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                if (i == 0)
                    output.insert(output.end(), chunk, chunk + n);
                else
                    error->append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    ::close(out_pipe[0]);
    if (error != nullptr) ::close(err_pipe[0]);
    return started && Wait(pid);
}

bool RunCapture(const std::vector<std::string>& argv, std::string& output, std::string* error) {
    Bytes bytes;
    const bool ok = RunCapture(argv, bytes, error);
    output.assign(bytes.begin(), bytes.end());
    return ok;
}

namespace {

constexpr char kPython3[] = "/usr/bin/python3";

// The interpreter RunPython keeps: started on the first script, it lives as
// long as the test process (it ends when its end of the socket closes).
// Requests and answers go over one socket pair, written with MSG_NOSIGNAL: an
// interpreter that died makes a failed send, not a SIGPIPE in the test.
class PythonRunner {
public:
    // At the test process's exit: the interpreter ends with its socket and
    // is waited for, so that its processor time counts as the test's.
    ~PythonRunner() {
        if (socket_ >= 0 && owner_ == ::getpid()) Lost();
    }

    // The script's exit status, or -1 when the interpreter went away with it
    // (or could not be started).
    int Run(const std::vector<std::string>& fields) {
        if (socket_ < 0 && !Start()) return -1;
        std::string request = std::to_string(fields.size()) + '\n';
        for (const std::string& f : fields) request += std::to_string(f.size()) + '\n' + f;
        if (!SendAll(request)) return Lost();
        std::string line;
        char c = 0;
        for (;;) {
            const ssize_t n = ::recv(socket_, &c, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Lost();
            if (c == '\n') break;
            line += c;
            if (line.size() > 8) return Lost();
        }
        return std::atoi(line.c_str());
    }

    pid_t owner() const { return owner_; }

private:
    bool Start() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        std::vector<std::string> args = {
            kPython3, std::string(KESTROV_SOURCE_DIR) + "/testing/src/python_runner.py"};
        const bool started = Spawn(args, &actions, pid_);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (!started) {
            ::close(pair[0]);
            return false;
        }
        socket_ = pair[0];
        owner_ = ::getpid();
        return true;
    }

    bool SendAll(const std::string& data) {
        size_t at = 0;
        while (at < data.size()) {
            const ssize_t n = ::send(socket_, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    int Lost() {
        ::close(socket_);
        socket_ = -1;
        Wait(pid_);
        return -1;
    }

    int socket_ = -1;
    pid_t pid_ = 0;
    pid_t owner_ = 0;
};

std::mutex python_lock;

// `argv` for the runner, or for a python3 of its own when the runner cannot
// take it: the request's redirections ("" as RunCapture's), the working
// folder and the environment go with it.
int RunInPython(const std::vector<std::string>& argv, const std::string& stdin_file,
                const std::string& stdout_file, const std::string& stderr_file) {
    // A script, "-c" code or "-m" module; other options want python3 itself.
    if (argv.empty() ||
        (argv[0].size() > 1 && argv[0][0] == '-' && argv[0] != "-c" && argv[0] != "-m") ||
        ((argv[0] == "-c" || argv[0] == "-m") && argv.size() < 2))
        return -1;
    static PythonRunner runner;
    std::vector<std::string> fields = {stdin_file, stdout_file, stderr_file};
    std::error_code ec;
    fields.push_back(std::filesystem::current_path(ec).string());
    size_t count = 0;
    for (char** e = environ; *e != nullptr; ++e) ++count;
    fields.push_back(std::to_string(count));
    for (char** e = environ; *e != nullptr; ++e) fields.emplace_back(*e);
    fields.insert(fields.end(), argv.begin(), argv.end());
    std::lock_guard<std::mutex> hold(python_lock);
    if (runner.owner() == 0 || runner.owner() == ::getpid()) return runner.Run(fields);
    return -1;
}

}  // namespace

bool RunPython(const std::vector<std::string>& argv, const std::string& stdout_file,
               const std::string& stdin_file) {
    const int status = RunInPython(argv, stdin_file, stdout_file, {});
    if (status >= 0) return status == 0;
    std::vector<std::string> command = {kPython3};
    command.insert(command.end(), argv.begin(), argv.end());
    return Run(command, stdout_file, stdin_file);
}

bool RunPythonCapture(const std::vector<std::string>& argv, std::string& output,
                      std::string* error) {
    static TempDir dir("python");
    static int serial = 0;
    std::string out_file, err_file;
    {
        std::lock_guard<std::mutex> hold(python_lock);
        const std::string n = std::to_string(++serial);
        out_file = dir.File("out-" + n);
        err_file = error != nullptr ? dir.File("err-" + n) : std::string();
    }
    const int status = RunInPython(argv, {}, out_file, err_file);
    bool ok = status == 0;
    if (status >= 0) {
        Bytes bytes;
        ReadFile(out_file, bytes);
        output.assign(bytes.begin(), bytes.end());
        if (error != nullptr) {
            ReadFile(err_file, bytes);
            error->assign(bytes.begin(), bytes.end());
        }
    } else {
        std::vector<std::string> command = {kPython3};
        command.insert(command.end(), argv.begin(), argv.end());
        ok = RunCapture(command, output, error);
    }
    ::unlink(out_file.c_str());
    if (!err_file.empty()) ::unlink(err_file.c_str());
    return ok;
}

std::string XmllintXPath(const std::string& text, const std::string& expression) {
    static TempDir dir("xpath");
    const std::string file = dir.File("doc.xml");
    WriteFile(file, text);
    std::string out;
    if (!RunCapture({"xmllint", "--xpath", expression, file}, out)) return "<xmllint failed>";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::vector<SFlacBlock> MetaflacBlocks(const std::string& path) {
    std::string out;
    if (!RunCapture({"metaflac", "--list", path}, out)) return {};
    std::vector<SFlacBlock> blocks;
    for (const std::string& line : SplitLines(out)) {
        if (line.rfind("METADATA block #", 0) == 0) blocks.emplace_back();
        if (blocks.empty()) continue;
        if (line.rfind("  type: ", 0) == 0) blocks.back().type = std::atoi(line.c_str() + 8);
        if (line.rfind("  length: ", 0) == 0)
            blocks.back().length = std::strtoull(line.c_str() + 10, nullptr, 10);
    }
    return blocks;
}

uint64_t FlacAudioOffset(const std::vector<SFlacBlock>& blocks) {
    uint64_t offset = 4;
    for (const SFlacBlock& block : blocks) offset += 4 + block.length;
    return offset;
}

bool RunPythonReference(const std::string& script, const std::string& mode, const Bytes& input,
                        const std::vector<std::string>& args, Bytes& output) {
    // A reference depends only on the script, the mode, the input and the
    // arguments: computed once for every test process of the build.
    const std::string path = std::string(KESTROV_SOURCE_DIR) + "/" + script;
    std::string recipe = mode + '\n';
    for (const std::string& a : args) recipe += a + '\n';
    recipe.append(input.begin(), input.end());
    const std::string name = "py-" + std::filesystem::path(script).stem().string();
    const std::string folder = SharedFixtures(name, recipe, {path}, [&](const std::string& folder) {
        const std::string in = folder + "/in.bin";
        if (!WriteFile(in, input)) return false;
        std::vector<std::string> argv = {path, mode, in, folder + "/out.bin"};
        argv.insert(argv.end(), args.begin(), args.end());
        const bool ran = RunPython(argv);
        ::unlink(in.c_str());
        return ran;
    });
    return !folder.empty() && ReadFile(folder + "/out.bin", output);
}

namespace {

// FNV-1a over the bytes given, continuing from `hash`.
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t Fnv1a(uint64_t hash, const std::string& text) {
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    const uint64_t size = text.size();
    hash = Fnv1a(hash, &size, sizeof size);
    return Fnv1a(hash, text.data(), text.size());
}

// FNV-1a's steps over the bytes given taken eight at a time (a word, in the
// machine's order), the bytes after the last whole word one at a time. For
// the files a set is made from: the sanitizer build's program is some 200
// MiB, and a byte a step, each step checked by the address sanitizer, cost
// every test process that asked for the set a quarter of a second, more than
// the cases that read it.
uint64_t Fnv1aWords(uint64_t hash, const char* data, size_t size) {
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        hash ^= word;
        hash *= 0x100000001b3ull;
    }
    return Fnv1a(hash, data + i, size - i);
}

// Continues `hash` over a file's bytes, read a block at a time: an input may
// be a program of a few hundred MiB (a sanitizer build's), which read whole
// cost seconds of copying and, under the sanitizer's allocator, of shadow
// memory in every test process that asked for the set. False when the file
// cannot be read.
bool Fnv1aFile(uint64_t& hash, const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<char> block(1 << 20);
    while (f) {
        f.read(block.data(), static_cast<std::streamsize>(block.size()));
        hash = Fnv1aWords(hash, block.data(), static_cast<size_t>(f.gcount()));
    }
    return !f.bad();
}

std::string FixtureRoot() {
    const char* env = std::getenv("KESTROV_FIXTURE_CACHE");
    // Spelled without "..", also when the setting has one: tests compare the
    // paths a fixture's files were stored under with the paths they build
    // from this folder.
    const std::filesystem::path root =
        env != nullptr && *env != '\0'
            ? std::filesystem::absolute(env)
            : std::filesystem::path(KESTROV_TEST_TMP) / ".." / "test-fixtures";
    return root.lexically_normal().string();
}

}  // namespace

bool RunCaptureOfFixtures(const std::vector<std::string>& argv, std::string& output) {
    namespace fs = std::filesystem;
    if (argv.empty()) return false;
    // Every argument that holds a path is a whole path, of a file of a set
    // already made: the set's name holds the hash of what made it, so the
    // path stands for the bytes. (Not one of a set being made, whose scratch
    // folder ends in ".tmp-XXXXXX"; nor a path inside a shell's command,
    // which could name any file.)
    const std::string root = FixtureRoot() + "/";
    bool shared = true;
    for (size_t i = 1; i < argv.size() && shared; ++i) {
        const std::string& a = argv[i];
        if (a.find('/') == std::string::npos) continue;
        std::error_code ec;
        shared = a.rfind(root, 0) == 0 && a.find("/..") == std::string::npos &&
                 a.find(".tmp-", root.size()) == std::string::npos && fs::exists(a, ec);
    }
    std::string tool = argv[0];
    if (tool.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::string found;
        const std::string dirs = path != nullptr ? path : "";
        for (size_t at = 0; at <= dirs.size() && found.empty();) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            const std::string candidate = dirs.substr(at, end - at) + "/" + tool;
            if (end > at && ::access(candidate.c_str(), X_OK) == 0) found = candidate;
            at = end + 1;
        }
        tool = found;
    }
    if (!shared || tool.empty()) return RunCapture(argv, output);
    std::string recipe;
    for (const std::string& a : argv) recipe += a + '\0';
    const std::string folder =
        SharedFixtures("answer-" + fs::path(tool).filename().string(), recipe, {tool},
                       [&](const std::string& made) { return Run(argv, made + "/out.txt"); });
    Bytes answer;
    if (folder.empty() || !ReadFile(folder + "/out.txt", answer)) return false;
    output.assign(answer.begin(), answer.end());
    return true;
}

std::string SharedFixtures(const std::string& name, const std::string& recipe,
                           const std::vector<std::string>& inputs,
                           const std::function<bool(const std::string& folder)>& make) {
    uint64_t hash = Fnv1a(0xcbf29ce484222325ull, name);
    hash = Fnv1a(hash, recipe);
    for (const std::string& input : inputs) {
        hash = Fnv1a(hash, input);
        if (!Fnv1aFile(hash, input)) return {};
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::string root = FixtureRoot();
    const std::string folder = root + "/" + name + "-" + hex;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return folder;

    // One maker at a time per set: the others wait for it instead of making
    // the set again (the lock goes with the process if it dies).
    std::filesystem::create_directories(root, ec);
    const int lock = ::open((folder + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    std::string result;
    if (std::filesystem::is_directory(folder, ec)) {
        result = folder;
    } else {
        std::string scratch = folder + ".tmp-XXXXXX";
        if (::mkdtemp(scratch.data()) != nullptr) {
            if (make(scratch) && ::rename(scratch.c_str(), folder.c_str()) == 0)
                result = folder;
            else
                std::filesystem::remove_all(scratch, ec);
        }
    }
    if (lock >= 0) ::close(lock);
    return result;
}

bool ReadFile(const std::string& path, Bytes& data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

Bytes ReadFile(const std::string& path) {
    Bytes data;
    ReadFile(path, data);
    return data;
}

bool WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

bool WriteFile(const std::string& path, const std::string& text) {
    return WriteFile(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> SplitLines(const std::string& text, bool skip_empty) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (!skip_empty || end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace kestrov::testing

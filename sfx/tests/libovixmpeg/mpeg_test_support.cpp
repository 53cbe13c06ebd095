#include "mpeg_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace mpeg_test {

TempDir::TempDir() {
    const std::string base = KESTROV_TEST_TMP;
    ::mkdir(base.c_str(), 0700);  // may exist already
    std::string templ = base + "/ovixmpeg-XXXXXX";
    if (::mkdtemp(templ.data()) != nullptr) path_ = templ;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    if (DIR* d = ::opendir(path_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((path_ + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path_.c_str());
}

namespace {

// Reads a pipe to its end.
void Drain(int fd, std::string* into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (into != nullptr) into->append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

bool Run(const std::vector<std::string>& args, std::string* out, std::string* err) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Standard error goes to an anonymous memory file so that the two streams
    // never block each other; standard output is read through a pipe.
    const int err_fd = ::memfd_create("stderr", 0);
    if (err_fd < 0) return false;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        ::close(err_fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc == 0) Drain(pipe_fds[0], out);
    ::close(pipe_fds[0]);
    int status = 0;
    if (rc == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (err != nullptr) {
        ::lseek(err_fd, 0, SEEK_SET);
        Drain(err_fd, err);
    }
    ::close(err_fd);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& data) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

std::vector<float> BytesToFloats(const std::vector<uint8_t>& bytes) {
    std::vector<float> v(bytes.size() / sizeof(float));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
}

std::vector<int16_t> BytesToShorts(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> v(bytes.size() / sizeof(int16_t));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(int16_t));
    return v;
}

bool FfmpegF32(const std::string& path, std::vector<float>& samples) {
    std::string out;
    if (!Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "f32le", "-"}, &out))
        return false;
    samples.resize(out.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), out.data(), samples.size() * sizeof(float));
    return true;
}

bool Mpg123F32(const std::string& path, bool gapless, std::vector<float>& samples) {
    std::vector<std::string> args = {"/usr/bin/mpg123", "-q", "-e", "f32", "-s"};
    if (!gapless) args.push_back("--no-gapless");
    args.push_back(path);
    std::string out;
    if (!Run(args, &out)) return false;
    samples.resize(out.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), out.data(), samples.size() * sizeof(float));
    return true;
}

Module::Module() {
    uint32_t version = 0;
    xMpegLibInit(&version);
    table_ = static_cast<const xMpegLibMethodTable*>(xMpegLibGetMethod("xMpegLibMethods"));
}

Module::~Module() { table_->xMpegLibClose(); }

namespace {

MemorySource* SourceOf(int64_t user) {
    return reinterpret_cast<MemorySource*>(static_cast<intptr_t>(user));
}

int32_t MemRead(int64_t user, void* buffer, uint32_t bytes) {
    if (user == -1) return -1;
    MemorySource* s = SourceOf(user);
    const size_t n = std::min<size_t>(bytes, s->data.size() - std::min(s->pos, s->data.size()));
    if (n != 0) std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<int32_t>(n);
}

int32_t MemWrite(int64_t, const void*, uint32_t) { return -1; }

int64_t MemSeek(int64_t user, int64_t offset, int32_t origin) {
    if (user == -1) return -1;
    MemorySource* s = SourceOf(user);
    if (!s->seekable) return -1;
    int64_t base = 0;
    if (origin == 1) base = static_cast<int64_t>(s->pos);
    if (origin == 2) base = static_cast<int64_t>(s->data.size());
    const int64_t target = base + offset;
    if (target < 0) return -1;
    s->pos = static_cast<size_t>(target);
    return target;
}

int32_t MemClose(int64_t user) {
    if (user == -1) return -1;
    ++SourceOf(user)->closes;
    return 0;
}

}  // namespace

xMpegIo MemoryIo() { return xMpegIo{MemRead, MemWrite, MemSeek, MemClose}; }

Decoder::Decoder(const Module& module) : m_(module.table()) {
    const xMpegIo io = MemoryIo();
    dec_ = m_->xMpegDecCreate(&io);
}

Decoder::~Decoder() {
    if (dec_ != nullptr) m_->xMpegDecDestroy(dec_);
}

bool Decoder::Open(MemorySource& source, bool scan, bool stream) {
    if (dec_ == nullptr) return false;
    xMpegDecConfig config{};
    config.output = xDEC_CFG_FLOAT;
    config.scan = scan ? 1 : 0;
    config.stream = stream ? 1 : 0;
    if (!m_->xMpegDecConfigure(dec_, &config)) return false;
    return m_->xMpegDecCreateFd(dec_, source.user(), 0, 0) == 1;
}

xMpegDecStreamInfo Decoder::Info() const {
    xMpegDecStreamInfo info{};
    m_->xMpegDecGetInfo(dec_, &info, sizeof(info), xDEC_INFO_STREAM);
    return info;
}

int Decoder::DecodeAll(std::vector<float>& samples, uint32_t buffer_bytes) {
    const xMpegDecStreamInfo info = Info();
    if (buffer_bytes == 0) buffer_bytes = info.block_bytes;
    std::vector<uint8_t> buffer(buffer_bytes);
    samples.clear();
    for (;;) {
        uint32_t got = 0;
        const int r = m_->xMpegDecProcess(dec_, buffer.data(), buffer_bytes, &got);
        const size_t old = samples.size();
        samples.resize(old + got / sizeof(float));
        if (got != 0) std::memcpy(samples.data() + old, buffer.data(), got);
        if (r != 1) return r;
    }
}

std::vector<uint8_t> LayerOneFile(int frames) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> file;
    for (int f = 0; f < frames; ++f) {
        const uint8_t header[4] = {0xFF, 0xFF, 0xC0, 0xC0};
        file.insert(file.end(), header, header + 4);
        std::vector<uint8_t> body(412, 0);   // 416-byte frames
        std::memset(body.data(), 0x44, 16);  // allocation 4 for 32 subbands
        for (size_t i = 16; i < 16 + 24 + 240; ++i) body[i] = static_cast<uint8_t>(rng());
        file.insert(file.end(), body.begin(), body.end());
    }
    return file;
}

double MaxAbsDiff(const float* a, const float* b, size_t count) {
    double worst = 0;
    for (size_t i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    return worst;
}

}  // namespace mpeg_test

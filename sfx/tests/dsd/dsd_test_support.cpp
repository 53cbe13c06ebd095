#include "dsd_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace dsd_test {

TempDir::TempDir() {
    const std::string base = KESTROV_TEST_TMP;
    ::mkdir(base.c_str(), 0700);  // may exist already
    std::string templ = base + "/dsd-XXXXXX";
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

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return {};
    std::vector<uint8_t> data(static_cast<size_t>(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) data.clear();
    return data;
}

bool Run(const std::vector<std::string>& argv, const std::string& stdoutPath) {
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (auto& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = stdoutPath.empty() ? std::string("/dev/null") : stdoutPath;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunReference(const std::string& mode, const std::vector<uint8_t>& input,
                  const std::vector<std::string>& args, std::vector<uint8_t>& output) {
    TempDir dir;
    if (dir.path().empty() || !WriteFile(dir.File("in.bin"), input)) return false;
    std::vector<std::string> argv = {
        "/usr/bin/python3", std::string(KESTROV_SOURCE_DIR) + "/sfx/tests/dsd/dsd_reference.py",
        mode, dir.File("in.bin"), dir.File("out.bin")};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!Run(argv)) return false;
    output = ReadFile(dir.File("out.bin"));
    return true;
}

SDopStreams UnpackDop(const uint8_t* words, uint32_t frames, uint32_t channels,
                      uint32_t wordBytes) {
    SDopStreams s;
    s.dsd.assign(channels, {});
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t a = 0; a < channels; ++a) {
            const uint8_t* w = words + (static_cast<size_t>(f) * channels + a) * wordBytes;
            const uint8_t* v = wordBytes == 4 ? w + 1 : w;  // 32-bit: low byte is padding
            if (wordBytes == 4 && w[0] != 0) s.markersAgree = false;
            const uint8_t marker = v[2];
            if (a == 0)
                s.markers.push_back(marker);
            else if (marker != s.markers.back())
                s.markersAgree = false;
            s.dsd[a].push_back(v[1]);  // the older 8 bits
            s.dsd[a].push_back(v[0]);
        }
    }
    return s;
}

namespace {

void PutId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

void PutBE(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body) {
    PutId(b, id);
    PutBE(b, body.size(), 8);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

}  // namespace

std::vector<uint8_t> MakeDsdiff(const std::vector<std::vector<uint8_t>>& dsd, uint32_t dsdRate) {
    const uint32_t channels = static_cast<uint32_t>(dsd.size());
    static const char* const kIds[] = {"C000", "C001", "C002", "C003",
                                       "C004", "C005", "C006", "C007"};
    std::vector<uint8_t> fver, fs, chnl, cmpr, prop, data, form;
    PutBE(fver, 0x01050000, 4);
    PutBE(fs, dsdRate, 4);
    PutBE(chnl, channels, 2);
    if (channels == 2) {
        PutId(chnl, "SLFT");
        PutId(chnl, "SRGT");
    } else {
        for (uint32_t c = 0; c < channels; ++c) PutId(chnl, kIds[c]);
    }
    PutId(cmpr, "DSD ");
    const char kName[] = "not compressed";
    cmpr.push_back(sizeof(kName) - 1);
    cmpr.insert(cmpr.end(), kName, kName + sizeof(kName) - 1);
    PutId(prop, "SND ");
    PutChunk(prop, "FS  ", fs);
    PutChunk(prop, "CHNL", chnl);
    PutChunk(prop, "CMPR", cmpr);
    const size_t bytes = dsd.empty() ? 0 : dsd[0].size();
    for (size_t i = 0; i < bytes; ++i) {
        for (uint32_t c = 0; c < channels; ++c) data.push_back(dsd[c][i]);
    }
    PutId(form, "DSD ");
    PutChunk(form, "FVER", fver);
    PutChunk(form, "PROP", prop);
    PutChunk(form, "DSD ", data);
    std::vector<uint8_t> file;
    PutChunk(file, "FRM8", form);
    return file;
}

bool DecodeWithFfmpeg(const TempDir& dir, const std::vector<uint8_t>& dff,
                      std::vector<double>& pcm) {
    const std::string in = dir.File("x.dff");
    const std::string out = dir.File("x.f64");
    if (!WriteFile(in, dff)) return false;
    if (!Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", in, "-f", "f64le", "-y", out}))
        return false;
    pcm = Values<double>(ReadFile(out));
    return true;
}

}  // namespace dsd_test

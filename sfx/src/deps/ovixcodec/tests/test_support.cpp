/*
 * Feeds decoders from memory through callbacks and reads ffprobe's answers back as maps. A
 * MemoryStream is the user pointer that the callbacks receive, so its position, failure point and
 * close count are shared between a test and the decoder reading from it. Library calls go through
 * Methods, which initialises the library before it looks up the record. A Decoder creates and
 * configures its handle, Open attaches a source, DecodeAll then drains it, and the destructor
 * releases the handle.
 */
#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace codec_test {
namespace {

// Reads advance pos, and 0 means the end while -1 means failure. With 10 bytes and pos 8, a
// request for 4 returns 2 and the next returns 0.
int32_t MemRead(void* user, void* buffer, uint32_t size) {
    auto* m = static_cast<MemoryStream*>(user);
    // Tested before the end of data, so a failure point equal to the data size answers -1 there
    // instead of 0.
    if (m->fail_after >= 0 && m->pos >= m->fail_after) return -1;
    int64_t left = static_cast<int64_t>(m->data.size()) - m->pos;
    if (left <= 0) return 0;
    int64_t n = left < size ? left : size;
    // Shortens the read that would cross the failure point, so exactly fail_after bytes arrive
    // first. With fail_after 5 and pos 3, a request for 4 returns 2, and the next returns -1.
    if (m->fail_after >= 0 && m->pos + n > m->fail_after) n = m->fail_after - m->pos;
    std::memcpy(buffer, m->data.data() + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return static_cast<int32_t>(n);
}

int64_t MemSeek(void* user, int64_t offset, int32_t whence) {
    auto* m = static_cast<MemoryStream*>(user);
    const auto size = static_cast<int64_t>(m->data.size());
    int64_t base;
    switch (whence) {
        // Answers the total size and leaves the read position alone.
        case 65536:
            return size;
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = m->pos;
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    // Compares without adding base and offset, so a huge offset cannot overflow. With 10 bytes and
    // pos 4, SEEK_CUR accepts -4 to 6; landing exactly on the end is allowed, and the next read
    // returns 0.
    if (offset < -base || offset > size - base) return -1;
    m->pos = base + offset;
    return m->pos;
}

int32_t MemClose(void* user) {
    ++static_cast<MemoryStream*>(user)->close_calls;
    return 0;
}

void QuietLog(const char*, int32_t, const char*) {}

}  // namespace

Command ProbeCommand(const std::string& path, const std::string& entries,
                     const std::string& stdout_file) {
    return Command{{"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    entries, "-of", "flat", path},
                   stdout_file,
                   "",
                   {}};
}

std::map<std::string, std::string> ReadProbe(const std::string& file) {
    // Lines of ffprobe's flat writer: streams.stream.0.key="value" or format.key="value".
    std::map<std::string, std::string> result;
    std::ifstream f(file);
    std::string line;
    while (std::getline(f, line)) {
        // Splits at the first equals sign, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        const std::string stream_prefix = "streams.stream.0.";
        if (key.rfind(stream_prefix, 0) == 0) key = key.substr(stream_prefix.size());
        // emplace keeps the first value when a key repeats.
        result.emplace(key, value);
    }
    return result;
}

bool RunProbe(const Command& probe) {
    std::string answer;
    return kestrov::testing::RunCaptureOfFixtures(probe.argv, answer) &&
           WriteFile(probe.stdout_file, answer);
}

std::map<std::string, std::string> Probe(const std::string& path, const std::string& entries) {
    TempDir dir;
    const std::string out = dir.File("probe.txt");
    if (!RunProbe(ProbeCommand(path, entries, out))) return {};
    // The map is filled before dir goes out of scope, so nothing returned depends on the temporary
    // file.
    return ReadProbe(out);
}

const xCodecLibMethods& Methods() {
    EnsureLibrary();
    return *static_cast<const xCodecLibMethods*>(xCodecLibGetMethod("xCodecLibMethods"));
}

xCodecIO MemoryStream::Callbacks(bool seekable) {
    return xCodecIO{MemRead, nullptr, seekable ? MemSeek : nullptr, MemClose};
}

Decoder::Decoder(const xCodecIO* io, int32_t config) {
    handle = Methods().xCodecDecCreate(io);
    if (handle) Methods().xCodecDecConfigure(handle, &config);
}

Decoder::~Decoder() { Methods().xCodecDecDestroy(handle); }

int32_t Decoder::Open(void* source, const char* mime) {
    return Methods().xCodecDecCreateFd(handle, source, mime);
}

xDecStreamInfo Decoder::Info() const {
    xDecStreamInfo info{};
    Methods().xCodecDecGetInfo(handle, &info, sizeof(info), 0);
    return info;
}

bool DecodeAll(xCodecDecHandle* handle, uint32_t chunk, Bytes& out) {
    Bytes buffer(chunk);
    for (;;) {
        uint32_t got = 0xFFFFFFFF;
        int32_t r = Methods().xCodecDecProcess(handle, buffer.data(), chunk, &got);
        if (r == 0) return false;
        // Appends before looking at the end answer, because the last call may deliver bytes too.
        // Earlier contents of out are kept.
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (r == 2) return true;
        // An answer of 1 without bytes would otherwise let this loop run forever.
        if (got == 0) return false;
    }
}

std::string RawFormatFor(const xDecStreamInfo& info) {
    if (info.sample_type == 2) return info.sample_bits == 64 ? "f64le" : "f32le";
    if (info.sample_type == 1) return "u8";
    return info.sample_bits == 32 ? "s32le" : "s16le";
}

void EnsureLibrary() {
    // A static local is initialised once even when several threads arrive together; the others
    // wait, so Methods can be called from decoding threads.
    static bool done = [] {
        uint32_t version = 0;
        xCodecLibInit(&version, QuietLog);
        return version == XCODEC_LIB_VERSION;
    }();
    (void)done;
}

}  // namespace codec_test

/*
 * Gets reference samples from ffmpeg and mpg123, and drives the module's decoder over bytes held
 * in memory. Decoder gives the module four callbacks, and Open passes the address of a
 * MemorySource as an integer, which the callbacks turn back into a pointer. The source must
 * therefore stay in place while the decoder uses it. Decoder also keeps the table pointer of a
 * Module, so that guard has to live longer. Open comes before Info and DecodeAll.
 */
#include "mpeg_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace mpeg_test {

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
    // mpg123 trims delay and padding by default; without trimming, the full frames come back.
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
    // A seek may leave pos behind the end. The inner min keeps the unsigned subtraction from
    // wrapping: with 100 bytes and pos 150 it gives 100 - 100 = 0, read as end of data.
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
    // Origins 0, 1 and 2 count from the start, the current place and the end. Only targets before
    // the start are refused.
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
        // Bytes are added before the result is checked, because the call that ends the loop may
        // still deliver some.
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
        // A frame has 12 * 384000 / 44100 = 104 whole slots of 4 bytes, 416 with the header.
        std::vector<uint8_t> body(412, 0);   // 416-byte frames
        std::memset(body.data(), 0x44, 16);  // allocation 4 for 32 subbands
        // Scale factors take 32 * 6 bits = 24 bytes and samples 12 * 32 * 5 bits = 240 bytes. The
        // other 132 bytes stay 0. The fixed seed makes every run produce the same file.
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

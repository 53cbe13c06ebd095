// Helpers the compressed-format tests share: opening and creating a stream
// format over a stream file, reading a whole stream, reading a WAVE file's
// samples as a reference decoder wrote them, and capturing a tool's output.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../base/format_test_support.h"
#include "sfx/stream_format.h"

namespace format_test {

// What a whole read of a stream gave.
struct ReadResult {
    bool ok = false;     // every Read answered 1 and the end was reached
    bool ended = false;  // a Read reported the end
    uint32_t reads = 0;
    std::vector<uint8_t> bytes;
};

inline SStreamFormatRequest MakeRequest(ovix::IFile* file, uint32_t selector, uint32_t flags,
                                        const SOutputDeviceInfo* output = nullptr,
                                        SStreamFormatTarget* target = nullptr) {
    SStreamFormatRequest r = {};
    r.selector = selector;
    r.source = kSourceStreamFile;
    r.fileOrPath = file;
    r.flags = flags;
    r.output = output;
    r.target = target;
    return r;
}

// Reads with `capacity`-byte requests until the end, a failure, or
// `maxReads` reads (a stream that never ends fails).
inline ReadResult ReadAll(IStreamFormat* format, uint32_t capacity, uint32_t maxReads = 200000) {
    ReadResult out;
    std::vector<uint8_t> buffer(capacity);
    while (out.reads < maxReads) {
        SStreamReadRequest req = {buffer.data(), capacity, nullptr, 0, 0};
        ++out.reads;
        if (format->Read(&req) != 1) return out;
        if (req.delivered > capacity) return out;
        out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + req.delivered);
        if ((req.flags & kReadEnd) != 0) {
            out.ended = true;
            out.ok = true;
            return out;
        }
    }
    return out;
}

// The samples of a PCM WAVE file (plain or extensible) as signed integers of
// the container width (8-bit samples made signed), with that width.
struct WaveSamples {
    bool ok = false;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;  // container
    std::vector<int32_t> samples;
};

inline WaveSamples ReadWave(const std::string& path) {
    WaveSamples w;
    const std::vector<uint8_t> b = ReadBytes(path);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return w;
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= b.size()) {
        uint32_t len = 0;
        std::memcpy(&len, &b[at + 4], 4);
        const uint8_t* body = &b[at + 8];
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && len >= 16) {
            uint16_t ch = 0, bits = 0;
            std::memcpy(&ch, body + 2, 2);
            std::memcpy(&w.rate, body + 4, 4);
            std::memcpy(&bits, body + 14, 2);
            w.channels = ch;
            w.bits = bits;
            haveFormat = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && haveFormat) {
            const uint32_t bytes = w.bits / 8;
            if (bytes == 0) return w;
            size_t n = len;
            if (at + 8 + n > b.size()) n = b.size() - at - 8;
            for (size_t i = 0; i + bytes <= n; i += bytes) {
                uint32_t v = 0;
                std::memcpy(&v, body + i, bytes);
                int32_t s;
                if (bytes == 1)
                    s = static_cast<int32_t>(v) - 128;
                else
                    s = static_cast<int32_t>(v << (32 - 8 * bytes)) >> (32 - 8 * bytes);
                w.samples.push_back(s);
            }
            w.ok = true;
            return w;
        }
        at += 8 + len + (len & 1);
    }
    return w;
}

// Runs a shell command line and answers its standard output ("" on failure).
inline std::string Capture(const std::string& command, const std::string& outFile) {
    if (!RunTool({"sh", "-c", command + " > '" + outFile + "' 2>&1"})) return "";
    std::ifstream in(outFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace format_test

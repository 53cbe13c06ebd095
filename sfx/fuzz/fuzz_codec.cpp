// Fuzz target of the codec library (the demuxing and decoding glue over
// FFmpeg): the bytes opened through the library's I/O callbacks, seekable or
// streamed by the first byte's low bit, decoded to their end within a bound,
// sought and decoded again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ovixcodec/xcodec.h"

namespace {

// Runs one fuzz input through a decoder handle, with a cursor over the caller's bytes standing in
// for a file. The open call hands that cursor over as the user pointer, and the read and seek
// callbacks share its position. They keep the position between 0 and the size, which the
// subtraction in the read relies on. The bytes are borrowed, so the handle must be destroyed
// before the input goes away.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

int32_t MemRead(void* user, void* buffer, uint32_t size) {
    auto* m = static_cast<Memory*>(user);
    // With 10 bytes, position 8 and a request for 4, this gives 2; at the end it gives 0.
    const size_t n = std::min<size_t>(size, m->size - m->at);
    std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return static_cast<int32_t>(n);
}

int64_t MemSeek(void* user, int64_t offset, int32_t whence) {
    auto* m = static_cast<Memory*>(user);
    if (whence == 65536) return static_cast<int64_t>(m->size);  // the total size
    int64_t base = 0;
    if (whence == 1) base = static_cast<int64_t>(m->at);
    if (whence == 2) base = static_cast<int64_t>(m->size);
    // A target equal to the size is accepted: with 100 bytes, whence 2 and offset 0 land on 100,
    // while offset 1 returns -1 and leaves the position alone.
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(m->size)) return -1;
    m->at = static_cast<size_t>(to);
    return to;
}

int32_t MemClose(void*) { return 0; }

const xCodecLibMethods& Methods() {
    // The static's initializer runs once per process, so later inputs reuse the same method table.
    static const xCodecLibMethods* methods = [] {
        uint32_t version = 0;
        xCodecLibInit(&version, [](const char*, int32_t, const char*) {});
        if (version != XCODEC_LIB_VERSION) std::abort();
        return static_cast<const xCodecLibMethods*>(xCodecLibGetMethod("xCodecLibMethods"));
    }();
    return *methods;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const xCodecLibMethods& m = Methods();
    const bool seekable = (data[0] & 1) != 0;
    // The first byte only picks the mode and is not decoded; a one-byte input opens an empty
    // stream.
    Memory memory{data + 1, size - 1};
    const xCodecIO io{MemRead, nullptr, seekable ? MemSeek : nullptr, MemClose};
    xCodecDecHandle* handle = m.xCodecDecCreate(&io);
    if (handle == nullptr) return 0;
    if (m.xCodecDecCreateFd(handle, &memory, nullptr) == 1) {
        uint8_t info[1080];
        m.xCodecDecGetInfo(handle, info, sizeof info, 0);
        uint8_t buffer[8192];
        int failures = 0;
        for (int calls = 0; calls < 4000; ++calls) {
            uint32_t got = 0;
            const int32_t r = m.xCodecDecProcess(handle, buffer, sizeof buffer, &got);
            if (r == 2) break;
            // Counts failures in a row: any other result resets it, and the 51st ends the loop.
            failures = r == 0 ? failures + 1 : 0;
            if (failures > 50) break;
            if (calls == 20) m.xCodecDecSeek(handle, 2, 0.05);
        }
    }
    // Outside the branch, so a handle whose open failed is destroyed too.
    m.xCodecDecDestroy(handle);
    return 0;
}

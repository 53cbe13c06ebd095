// Rendering a sound through the engine client's file driver into a WAV file,
// and reading the samples back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/result.h"
#include "sfxmini/sfx_mini.h"

namespace sfx_mini_testing {

// The samples of a float WAV of T (32- or 64-bit) as its data chunk holds
// them, read in place; empty when the file is not one.
template <class T>
std::vector<T> FloatWaveSamples(const std::string& path) {
    const kestrov::testing::Bytes b = kestrov::testing::ReadFile(path);
    auto le = [&b](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t{b[at + i]} << (8 * i);
        return v;
    };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return {};
    bool floats = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const uint32_t size = le(at + 4, 4);
        const size_t body = at + 8;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
            const uint32_t tag = le(body, 2);
            floats = (tag == 3 || tag == 0xFFFE) && le(body + 14, 2) == 8 * sizeof(T);
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            if (!floats) return {};
            const size_t bytes = std::min<size_t>(size, b.size() - body) / sizeof(T) * sizeof(T);
            std::vector<T> out(bytes / sizeof(T));
            std::memcpy(out.data(), b.data() + body, bytes);
            return out;
        }
        at = body + size + (size & 1);
    }
    return {};
}

// Interleaved samples of any WAV file (or raw f64le), as ffmpeg reads them:
// exact for every integer width and for floats.
inline std::vector<double> SamplesOf(const std::string& path, bool raw = false) {
    if (raw) return kestrov::testing::AsVector<double>(kestrov::testing::ReadFile(path));
    kestrov::testing::Bytes out;
    if (!kestrov::testing::RunCapture(
            {"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "f64le", "-"}, out))
        return {};
    return kestrov::testing::AsVector<double>(out);
}

// Opens the client's file driver on `target`, a WAV of `format` at `rate`
// in the sample kind `kind` (19: 32-bit float, 21: 64-bit float).
inline bool OpenWavOutput(ovix::sfx::mini::System& client, const ovix::sfx::SAudioFormat& format,
                          uint32_t rate, uint32_t kind, const std::string& target) {
    ovix::CFileFactory files;
    ovix::IFile* out = files.Open(target.c_str(), "wb", ovix::kFileSeekable);
    if (out == nullptr) return false;
    client.device = ovix::sfx::MakeEmptyDeviceInfo();
    client.device.driverKey = "DRV<file>";
    client.device.format = format;
    client.AcceptSampleRate(0, 0, kind);
    client.device.format.sampleRate = rate;
    std::snprintf(client.forcedDeviceName, sizeof client.forcedDeviceName, "FMT<wav>");
    client.masterArgs.outputFile = out;
    client.masterArgs.renderMode = ovix::sfx::kRenderDriverPumped | ovix::sfx::kRenderCallerPumps;
    const bool ok = client.OpenBackend(0, 0, 0, true) == 0;
    if (!ok) out->Release();
    client.masterArgs.outputFile = nullptr;
    return ok;
}

// Plays `sound` on the first sub-mix until it stops, pumping the first
// master mix at most `maxBlocks` times; the sound leaves the sub-mix after.
inline bool PlayToEnd(ovix::sfx::mini::System& client, ovix::sfx::ISound* sound, int maxBlocks) {
    ovix::sfx::IMasterMix* master = client.masters[0];
    ovix::sfx::mini::Sound(sound).SetOutput(client.subMixes[0]);
    bool ok = sound->Play(0) == ovix::sfx::result::kOk;
    for (int blocks = 0; ok && (sound->GetPlayState() & ovix::sfx::kPlayStatePlaying) != 0;
         ++blocks)
        ok = blocks < maxBlocks && master->Process() == ovix::sfx::result::kOk;
    ovix::sfx::mini::Sound(sound).SetOutput(nullptr);
    return ok;
}

}  // namespace sfx_mini_testing

// The engine's header checks run before FFmpeg reads a file.
#include "formats/multi/header_guard.h"

#include <cstring>
#include <string>

#include "formats/ape/ape_header.h"
#include "formats/au/au_format.h"
#include "formats/base/stream_format_base.h"
#include "formats/multi/aiff_header.h"
#include "formats/musepack/musepack_packets.h"
#include "formats/wav/wav_chunks.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

std::string AuDamage(ovix::IFile* file) {
    uint8_t header[kAuHeaderBytes];
    if (!file->Seek(0, ovix::kSeekBegin) || file->Read(header, kAuHeaderBytes) != kAuHeaderBytes)
        return {};
    return AuHeaderDamage(header);
}

// Only the unsupported-format answer ends the check early. After any other answer, the chunk state
// gathered so far is judged. The null arguments mean that neither tags nor gain are collected.
std::string WavDamage(ovix::IFile* file) {
    if (!file->Seek(0, ovix::kSeekBegin)) return {};
    SWavChunkState chunks;
    if (ReadWavChunks(&chunks, file, nullptr, kWavWalkNoTags, nullptr) ==
        result::kUnsupportedFormat)
        return {};
    return WaveFormatDamage(chunks);
}

// Each check answers nothing for a file of another format.
struct SHeaderCheck {
    const char* format;  // the name the refusal's text opens with
    std::string (*damage)(ovix::IFile* file);
};
// Checks run in this order and the first one with a text decides the refusal. Each has to do its
// own seeking, since the position is not reset between them.
constexpr SHeaderCheck kChecks[] = {
    {"AU", &AuDamage},         {"WAV", &WavDamage},       {"AIFF", &AiffHeaderDamage},
    {"APE", &ApeHeaderDamage}, {"MPC", &MpcHeaderDamage},
};

}  // namespace

uint32_t RefuseDamagedHeaders(ovix::IFile* file) {
    if (file == nullptr || !file->IsSeekable()) return result::kOk;
    const int64_t position = file->Tell();
    // Without a known position there is nothing to return to, so the file goes unchecked rather
    // than being left moved.
    if (position < 0) return result::kOk;
    for (const SHeaderCheck& check : kChecks) {
        const std::string damage = check.damage(file);
        if (!damage.empty()) {
            // A caller's file is also the one the codec library reads from, so both ways out of
            // the loop put the position back.
            file->Seek(position, ovix::kSeekBegin);
            return RefuseDamagedHeader(check.format, damage.c_str(), file);
        }
    }
    file->Seek(position, ovix::kSeekBegin);
    return result::kOk;
}

}  // namespace ovix::OVIX_SFX_NS::plugin

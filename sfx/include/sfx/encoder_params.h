// The encoder records a writer may point SStreamFormatTarget::encoderParams
// to for FLAC and MP3, with their format keys. They are part of the engine's
// interface rather than of the formats: whoever creates a stream through the
// registry (the file output driver, a host) fills them without reaching into a
// format. Each record begins with the key of the format it is meant for; a
// shorter record keeps the format's defaults for the fields it lacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS {

inline constexpr char kFlacFormatKey[] = "FMT<flac>";
inline constexpr char kMpegFormatKey[] = "FMT<mpeg>";

struct SFlacEncoderParams {
    const char* key;            // "FMT<flac>" in any letter case
    uint32_t compressionLevel;  // 0..8 (above 8: 8); default 2
    uint32_t blockSize;         // 0: libFLAC chooses
    uint32_t verify;            // nonzero: libFLAC verifies what it encodes
};
static_assert(sizeof(SFlacEncoderParams) == 24);

struct SMpegEncoderSettings {
    const char* key;   // "FMT<mpeg>" in any letter case
    uint32_t outRate;  // Hz, 0: the input rate
    uint32_t quality;  // 0..9
    uint32_t psyTune;
    float compressionRatio;
    uint32_t jointStereo;
    uint32_t replayGain;
    uint32_t strictIso;
    uint32_t errorProtection;
    uint32_t copyright;
    uint32_t original;
    uint32_t extension;
    float scale;
    float scaleLeft;
    float scaleRight;
    uint32_t highpassEnabled;
    uint32_t highpassFreq;
    uint32_t highpassWidth;
    uint32_t lowpassEnabled;
    uint32_t lowpassFreq;
    uint32_t lowpassWidth;
    uint32_t preset;
    uint32_t vbrMode;
    float vbrQuality;
    uint32_t writeLameHeader;
    uint32_t vbrHardMin;  // divided by 1000 before use
    uint32_t reserved;
};
static_assert(sizeof(SMpegEncoderSettings) == 112);
static_assert(offsetof(SMpegEncoderSettings, vbrMode) == 92);
static_assert(offsetof(SMpegEncoderSettings, writeLameHeader) == 100);

// The MP3 encoder's defaults, which a shorter record is copied over.
inline SMpegEncoderSettings MpegDefaultSettings() {
    SMpegEncoderSettings s = {};
    s.key = kMpegFormatKey;
    s.quality = 2;
    s.jointStereo = 1;
    s.original = 1;
    s.scale = s.scaleLeft = s.scaleRight = 1.0f;
    s.vbrMode = 4;
    s.vbrQuality = 2.0f;
    s.writeLameHeader = 1;
    return s;
}

}  // namespace ovix::OVIX_SFX_NS

// The audio the playback tests play, made once per build by sox, flac, lame
// and metaflac, with the references decoded by flac -d and mpg123 --gapless,
// and the samples of what the player wrote and what the references hold.
//
// The set ("playback"):
//   unity/NAME.flac, NAME.ref: 1 s tracks of 16 and 24 bits, mono and
//     stereo, at 44.1 and 96 kHz, each starting with a non-zero sample; the
//     reference is flac -d's raw little-endian signed output.
//   gapless/: one continuous 44.1 kHz stereo sweep cut at frames 100003 and
//     197774 (not multiples of any block size) into three tracks, as FLAC
//     (flac/) and as MP3 (mp3/, lame), each with its reference; the files'
//     times run from the first cut to the last, their names the other way.
//   rates/: a 44.1 kHz track, then a 48 kHz one.
//   list/: three 1 s tracks (the README's run).
//   cue/: one FLAC image with a cue sheet of two tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovix::mp::host::testing {

// The set's folder, or empty (with a test failure) when it could not be made.
std::string PlaybackFixtures();

// A reference decode as floats, interleaved: raw signed little-endian
// samples of `bits` (16 or 24) scaled by 2^-(bits-1), or (bits 32) raw
// 32-bit floats.
std::vector<float> ReferenceSamples(const std::string& path, int bits);

// flac -d's decode of `flac` as raw signed little-endian samples of the
// file's own width, `options` (say "--skip=N", "--until=N") given before
// the file, written to `raw`; true when flac decoded it.
bool DecodeFlacRaw(const std::string& flac, const std::string& raw,
                   const std::vector<std::string>& options = {});

// That decode of a 16-bit FLAC as ReferenceSamples reads it; empty, with a
// test failure, when flac could not decode the file.
std::vector<float> FlacSamples(const std::string& flac,
                               const std::vector<std::string>& options = {});

// The interleaved float samples of the player's WAV (32-bit float), and its
// channel count and rate; empty when the file is not one.
struct SWaveSamples {
    uint32_t channels = 0;
    uint32_t rate = 0;
    std::vector<float> samples;
};
SWaveSamples PlayerWave(const std::string& path);

// The frame index of the first frame with a non-zero sample, or the frame
// count when there is none.
size_t FirstSoundingFrame(const SWaveSamples& wave);

// `reference` (frames of `ref_channels`) against `wave` from `from` on, each
// output channel against the reference's channel (a mono reference against
// every output channel). Empty when they agree within `tolerance`; else the
// first difference in words. `frames_after_must_be_silent`: what follows
// the reference in the WAV must be silence.
std::string CompareFrames(const SWaveSamples& wave, size_t from,
                          const std::vector<float>& reference, uint32_t ref_channels,
                          float tolerance, bool rest_silent);

}  // namespace ovix::mp::host::testing

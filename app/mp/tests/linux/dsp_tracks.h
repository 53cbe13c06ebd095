// The music the DSP checks play and the measures of what the player wrote
// from it. make_dsp_tracks.py says what the tracks hold (noise with
// independent channels, sines, a sweep, a quiet stretch between tones, a
// ReplayGain-tagged album); dsp_measure.py measures an OUT.wav against a
// track: its transfer beside a reference made by sox or ffmpeg from the same
// track, levels, the strongest frequency, a lag, non-finite samples. The
// tracks are made once per build and shared (kestrov::testing::SharedFixtures):
// tests only read them, or copy them into their sandbox.
//
// Threads: one thread at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace ovix::mp::host::testing {

// The tracks' folder ("<set>/music"); empty when they could not be made.
std::string DspTracksFolder();

// The files below DspTracksFolder(), in the order a scan lists them.
inline constexpr char kDspNoise[] = "01 noise.flac";
inline constexpr char kDspSine1k[] = "02 sine 1k.flac";
inline constexpr char kDspSine440[] = "03 sine 440.flac";
inline constexpr char kDspSweep[] = "04 sweep.flac";
inline constexpr char kDspQuietGap[] = "05 quiet gap.flac";
inline constexpr char kDspAlbumFirst[] = "Album/01 first.flac";
inline constexpr char kDspAlbumSecond[] = "Album/02 second.flac";

// The full path of one of the tracks above.
std::string DspTrack(const char* name);

// A 440 Hz sine at a quarter of full scale (sox, 44.1 kHz, 16-bit stereo
// FLAC), a minute longer than a script run may take: a first track still
// playing when a run's checks are done. Made once per build: copy it into a
// sandbox's music. Empty when sox failed.
std::string LongToneTrack();

// Runs a measuring Python script (RunPython's `argv`: the script's path or
// "-c" and its code, then its arguments) and reads the "KEY VALUE" lines it
// prints; empty, with the script's output in `error` when given, when it
// failed.
std::map<std::string, double> PythonMeasure(const std::vector<std::string>& argv,
                                            std::string* error = nullptr);

// PythonMeasure of dsp_measure.py with `arguments` (its command first, as
// its usage says).
std::map<std::string, double> DspMeasure(const std::vector<std::string>& arguments,
                                         std::string* error = nullptr);

// DspMeasure of each of `commands` in one run of the script (its start,
// Python's libraries and the reading of a file are most of a short
// measure's time): the values of each command, in their order; all empty,
// with the output in `error`, when it failed.
std::vector<std::map<std::string, double>> DspMeasureEach(
    const std::vector<std::vector<std::string>>& commands, std::string* error = nullptr);

// Writes `track` through sox with `effect` (sox's effect words, e.g.
// {"equalizer", "1000", "1.41q", "6"}) into `out` as 32-bit float, the
// reference dsp_measure.py's transfer compares with; false when sox failed.
bool SoxReference(const std::string& track, const std::vector<std::string>& effect,
                  const std::string& out);

}  // namespace ovix::mp::host::testing

// The recorder in the real program, headless, over ALSA: the test HOME's
// .asoundrc gives a hinted capture device whose samples come from a file
// sox made (48 kHz stereo 16-bit, a tone then noise), read by ALSA's file
// plugin over the null device. The settings rows, written with sqlite3
// before the start, choose that device, 48 kHz and 16 bits, a name prefix
// with ':', ';' and '%' and an artist. Under one frozen faketime second the
// record command starts and the stop ends recordings: the WAV and FLAC files
// hold the input's samples bit for bit (sox, flac -d), a second start and the
// start after an interruption get "_2" and "_3" instead of replacing the
// first, the library lists them under the "Recordings" source (sqlite3), the
// tags are the recording's (mutagen), Vorbis, Speex and MP3 files are what
// ffprobe and sox say they should be (MP3 also at 22,050 and 16,000 Hz, and
// at 48 kHz with a word in the log for 96 kHz), the rows come back unchanged after the
// runs (a Speex quality of 7.5 among them), and a Recordings folder that
// cannot be made fails twice with "REC_FAILED" and then records once it can.
// A float input of noise that differs between the channels, recorded with
// the first start's defaults: the file is the input bit for bit and the
// monitor each channel's own input at one lag, whole from the first frame,
// also when the file being written is given the play command; and the song
// dialog of the playing track shows the recording's length and format while
// it records. A recording running when the program stops (the script's end,
// SIGTERM) ends as the stop command ends it. An 8-bit WAV holds unsigned
// bytes, the input's own. The Recordings folder deleted while it records
// fails the recording instead of its saying it recorded, and so does an Ogg
// Vorbis, Speex or MP3 file on a disk that fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kestrov/testing.h"
#include "kestrov/text_pattern.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace recorder_run {

namespace kt = kestrov::testing;
namespace fs = std::filesystem;

// The frames of a file as ffprobe counts them.
long long ProbedFrames(const std::string& file);
std::vector<long long> CapturedFramesLogged(const std::string& log, const std::string& what);

constexpr char kFrozenAt[] = "2027-01-01 00:00:00";
constexpr int kRecorderRunMs = 40000;

class RecorderRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "flac", "ffprobe", "ffmpeg", "faketime", "sqlite3"})
            if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is needed";
        ASSERT_TRUE(box.root.ok());
        // One second of a 440 Hz tone, then noise, both near -9 dBFS. The noise lasts the
        // whole run time: however slowly a busy machine runs a script's steps, the capture
        // never reads past the input's end (the file plugin gives silence there).
        input = box.root.File("input.raw");
        const std::string noiseSeconds = std::to_string(kRecorderRunMs / 1000);
        ASSERT_TRUE(
            kt::Run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed",
                     box.root.File("tone.wav"), "synth", "1", "sine", "440", "vol", "0.5"}));
        ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "16", "-e",
                             "signed", box.root.File("noise.wav"), "synth", noiseSeconds,
                             "whitenoise", "vol", "0.6"}));
        ASSERT_TRUE(kt::Run(
            {"sox", box.root.File("tone.wav"), box.root.File("noise.wav"), "-t", "raw", input}));
        // The file plugin reads its input file in the format it is asked
        // for; the plug above it asks for the file's own 16 bits.
        // ALSA's default capture is the same input, hinted so that it is
        // listed (after "null", as ALSA lists its own devices first).
        WriteText(box.home + "/.asoundrc",
                  "pcm.!default {\n type plug\n slave { pcm \"micraw\" format S16_LE }\n"
                  " hint { show on description \"Default Mic\" }\n}\n"
                  "pcm.micraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                  " infile \"" +
                      input +
                      "\"\n format raw\n}\n"
                      "pcm.micfile {\n type plug\n slave { pcm \"micraw\" format S16_LE }\n"
                      " hint { show on description \"Test Mic\" }\n}\n"
                      // A device whose input file goes after the first start:
                      // listed, it no longer opens.
                      "pcm.deadraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                      " infile \"" +
                      box.root.File("gone.raw") +
                      "\"\n format raw\n}\n"
                      "pcm.deadmic {\n type plug\n slave { pcm \"deadraw\" format S16_LE }\n"
                      " hint { show on description \"Dead Mic\" }\n}\n"
                      "pcm.floatraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                      " infile \"" +
                      box.root.File("input.f32") +
                      "\"\n format raw\n}\n"
                      "pcm.floatmic {\n type plug\n slave { pcm \"floatraw\" format FLOAT_LE }\n"
                      " hint { show on description \"Float Mic\" }\n}\n"
                      // An input of unsigned bytes, as 8-bit WAVE files hold them.
                      "pcm.byteraw {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                      " infile \"" +
                      box.root.File("input.u8") +
                      "\"\n format raw\n}\n"
                      "pcm.bytemic {\n type plug\n slave { pcm \"byteraw\" format U8 }\n"
                      " hint { show on description \"Byte Mic\" }\n}\n");
        // The 16-bit input in unsigned bytes, undithered.
        ASSERT_TRUE(kt::Run({"sox",   "-D",       "-t",  "raw", "-r",
                             "48000", "-c",       "2",   "-b",  "16",
                             "-e",    "signed",   input, "-t",  "raw",
                             "-e",    "unsigned", "-b",  "8",   box.root.File("input.u8")}));
        kt::WriteFile(box.root.File("gone.raw"), kt::Bytes(4096, 0));
        // The float input's file, written by the test that records from it.
        kt::WriteFile(box.root.File("input.f32"), kt::Bytes(4096, 0));
        ASSERT_EQ(RunFirstStart(box, {"--audio", "null"}), 0) << ReadWholeFile(box.Log());
        // The recorder names each input with the id its row stores.
        const std::string log = ReadWholeFile(box.Log());
        std::vector<std::string> m;
        ASSERT_TRUE(
            kt::Pattern("recorder: input \"Test Mic \\(micfile\\)\" id (-?[0-9]+)").Finds(log, m))
            << log;
        deviceId = m[1];
        if (kt::Pattern("recorder: input \"Float Mic \\(floatmic\\)\" id (-?[0-9]+)").Finds(log, m))
            floatDeviceId = m[1];
        if (kt::Pattern("recorder: input \"Dead Mic \\(deadmic\\)\" id (-?[0-9]+)").Finds(log, m))
            deadDeviceId = m[1];
        if (kt::Pattern("recorder: input \"Byte Mic \\(bytemic\\)\" id (-?[0-9]+)").Finds(log, m))
            byteDeviceId = m[1];
        db = box.LibraryFolder() + "/kestrovpx.db";
        recordings = box.root.File("data") + "/kestrovpx/Documents/Recordings";
    }

    std::string RecorderRow(const char* format) const { return RecorderRowFor(format, deviceId); }
    std::string RecorderRowFor(const char* format, const std::string& device,
                               int rate = 48000) const {
        // An empty device leaves the key out: the recorder chooses the first input.
        return std::string("Format:") + format + (device.empty() ? "" : ";Device:" + device) +
               ";OutFreq:" + std::to_string(rate) +
               ";OutSrc:0;OutChMask:3;OutChMux:4294967295;"
               "NamePrefix:Mic%3A1%3B%25;TagAlbum:;TagArtist:Tester;";
    }
    void WriteRows(const char* format, int rate = 48000) const {
        WriteRowsFor(format, deviceId, rate);
    }
    void WriteRowsFor(const char* format, const std::string& device, int rate = 48000) const {
        const std::string formats =
            "{\"flac\":{\"bits\":16},\"speex\":{\"quality\":7.5},"
            "\"wav\":{\"bits\":16,\"sample_type\":0}}";
        Sqlite(db, "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER',1,'" +
                       RecorderRowFor(format, device, rate) +
                       "');"
                       "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER_FORMATS',1,'" +
                       formats + "');");
    }

    // A recording into a disk of `size` that fills (a tmpfs over the
    // Recordings folder in the run's own mount namespace), what the run wrote
    // copied to `kept` before its namespace and the tmpfs go: the recording
    // ends as failed once the disk takes no more. Its log.
    std::string RecordOntoAFullDisk(const std::string& name, const std::string& size,
                                    const std::string& kept) const {
        fs::create_directories(kept);
        const std::string log = Run(
            name,
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\n"
            "await \"recorder: the recording failed\"\nframes 10\n",
            {},
            {"unshare", "-rm", "sh", "-c",
             "mount -t tmpfs -o size=" + size +
                 " tmpfs \"$0\" || exit 90; \"$@\"; s=$?; cp -a \"$0\"/. '" + kept + "'/; exit $s",
             recordings});
        EXPECT_NE(log.find("script done"), std::string::npos) << log;
        EXPECT_NE(log.find("took no more audio"), std::string::npos) << log;
        EXPECT_NE(log.find("ui message REC_FAILED"), std::string::npos) << log;
        return log;
    }

    // A headless run under the frozen second, inside `outside` (a command
    // that runs the rest) when given, with the sandbox's strings or, with
    // `shipped`, the shipped resources (the dialogs' row buttons need their
    // pictures); its log.
    std::string Run(const std::string& name, const std::string& steps,
                    const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& outside = {}, bool shipped = false) const {
        const std::string script = box.root.File(name + ".txt");
        WriteText(script, steps);
        std::vector<std::string> argv =
            HeadlessCommand(box, {"--size", "480x800", "--audio",
                                  "file:" + box.root.File(name + ".wav"), "--script", script,
                                  "--run-ms", std::to_string(kRecorderRunMs), "--log", box.Log()});
        if (!shipped) argv.insert(argv.end(), {"--resources", box.resources});
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto program = std::find(argv.begin(), argv.end(), std::string(KESTROVPX_PROGRAM));
        // The monotonic clock stays the real one, and so do the waits timed
        // by it: libfaketime's "monotonic fix" of pthread_cond_timedwait
        // makes every such wait time out at once, and the monitor's reader
        // would take each short wait for a starved input and pad it with
        // silence.
        const std::vector<std::string> wrap = {"TZ=UTC",
                                               "FAKETIME_DONT_FAKE_MONOTONIC=1",
                                               "FAKETIME_FORCE_MONOTONIC_FIX=0",
                                               "faketime",
                                               "-f",
                                               kFrozenAt};
        argv.insert(program, wrap.begin(), wrap.end());
        argv.insert(argv.begin(), outside.begin(), outside.end());
        fs::remove(box.Log());
        EXPECT_TRUE(kt::Run(argv));
        return ReadWholeFile(box.Log());
    }

    // The file name date(1) gives the frozen second, with `suffix` and `ext`.
    std::string NameAt(const std::string& suffix, const std::string& ext) const {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"env", "TZ=UTC", "faketime", "-f", kFrozenAt, "date",
                                    "+Mic_1;%%_[%d-%m-%Y]_[%H_%M_%S]" + suffix + "." + ext},
                                   out));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The 16-bit samples of a recording equal the input's from the first
    // captured sample on (found by search) for as long as both last; the
    // frames compared, and in `first` the input frame the file starts at.
    // `from` names another input of `channels` channels (the input's own
    // when empty).
    size_t CompareWithInput(const std::string& raw, size_t* first = nullptr,
                            const std::string& from = "", size_t channels = 2) const {
        const std::vector<int16_t> in =
            kt::AsVector<int16_t>(kt::ReadFile(from.empty() ? input : from));
        const std::vector<int16_t> got = kt::AsVector<int16_t>(kt::ReadFile(raw));
        constexpr size_t kKey = 1024;
        if (got.size() < kKey || in.size() < kKey) return 0;
        for (size_t at = 0; at + kKey <= in.size(); at += channels) {
            if (!std::equal(got.begin(), got.begin() + kKey, in.begin() + static_cast<long>(at)))
                continue;
            const size_t n = std::min(got.size(), in.size() - at);
            if (first != nullptr) *first = at / channels;
            return std::equal(got.begin(), got.begin() + static_cast<long>(n),
                              in.begin() + static_cast<long>(at))
                       ? n / channels
                       : 0;
        }
        return 0;
    }

    // The output file holds the monitor: the input as the output heard it,
    // resampled to the output's rate. Both sides go through sox at that rate
    // with the same low-pass (the two resamplers differ only near the top
    // of the band). A live monitor is late when its input is: a capture held
    // up (a busy machine, a slow disk under the encoder) leaves the output
    // silence and the input heard that much later, however long the hold.
    // So the output is taken in 20 ms windows, each lined up with the input
    // where the one before was, or else searched for in the input after the
    // last window heard: the windows heard match the input
    // to within the resampling's error, from the capture's first frame on,
    // in order, none of it left out; the only windows that do not match are
    // those cut by a change of place, a silence, the start or the stop; and
    // what the stop leaves unheard is the silence inserted before it and the
    // output's own buffering. `captureEnd` is
    // the input frame (at 48 kHz) after the capture's last. The input is
    // heard `gainDb` louder (the profile's preamp): the gain fitted over
    // the matched windows is that within 0.05 dB.
    void ExpectMonitorCopy(const std::string& output, long long recordedFrames,
                           long long captureEnd, const std::string& log,
                           double gainDb = 0.0) const {
        std::string rate;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-r", output}, rate));
        rate.erase(rate.find_last_not_of('\n') + 1);
        const std::string heard = box.root.File("heard.f32");
        const std::string wanted = box.root.File("wanted.f32");
        ASSERT_TRUE(
            kt::Run({"sox", output, "-t", "f32", "-c", "1", heard, "remix", "1", "sinc", "-16k"}));
        ASSERT_TRUE(kt::Run({"sox", "-t", "raw",    "-r",    "48000", "-c",   "2",   "-b",
                             "16",  "-e", "signed", input,   "-t",    "f32",  "-c",  "1",
                             "-r",  rate, wanted,   "remix", "1",     "sinc", "-16k"}));
        const std::vector<float> out = kt::AsVector<float>(kt::ReadFile(heard));
        std::vector<float> in = kt::AsVector<float>(kt::ReadFile(wanted));
        const double gain = std::pow(10.0, gainDb / 20.0);
        for (float& v : in) v = static_cast<float>(v * gain);
        const long long perSecond = std::stoll(rate);
        const long long window = perSecond / 50;
        const long long outSize = static_cast<long long>(out.size());
        const long long inSize = static_cast<long long>(in.size());
        ASSERT_GT(inSize, 2 * perSecond);
        // The error against the signal in dB of the window at `at` of the
        // output lined up with the input `shift` frames earlier.
        const auto errorDb = [&](long long at, long long shift) -> double {
            double error = 0, signal = 0;
            for (long long j = at; j < at + window; ++j) {
                const long long k = j - shift;
                if (k < 0 || k >= inSize) return HUGE_VAL;
                const double d = out[static_cast<size_t>(j)] - in[static_cast<size_t>(k)];
                error += d * d;
                signal +=
                    static_cast<double>(in[static_cast<size_t>(k)]) * in[static_cast<size_t>(k)];
            }
            return signal > 0 ? 10 * std::log10(error / signal) : HUGE_VAL;
        };
        const auto loud = [&](long long at) {
            double sum = 0;
            for (long long j = at; j < at + window; ++j)
                sum +=
                    static_cast<double>(out[static_cast<size_t>(j)]) * out[static_cast<size_t>(j)];
            return sum / static_cast<double>(window) > 1e-4;
        };
        // The shift in [from, to] whose window matches best, and its error.
        const auto search = [&](long long at, long long from, long long to) {
            std::pair<long long, double> best{from, INFINITY};
            for (long long s = from; s <= to; ++s)
                if (const double e = errorDb(at, s); e < best.second) best = {s, e};
            return best;
        };
        // The heard and the expected (already scaled) products of the
        // matched windows, for the fitted gain.
        double cross = 0, power = 0;
        const auto fit = [&](long long at, long long shift) {
            for (long long j = at; j < at + window; ++j) {
                const double want = in[static_cast<size_t>(j - shift)];
                cross += out[static_cast<size_t>(j)] * want;
                power += want * want;
            }
        };
        // Each window of the output: quiet, unmatched, or matched at a shift.
        constexpr long long kQuiet = LLONG_MIN, kUnmatched = LLONG_MAX;
        std::vector<long long> windows;
        long long shift = 0, firstShift = 0, firstAt = 0;
        bool lined = false;
        // The input frame after the last window heard.
        long long heardTo = 0;
        long long matched = 0;
        for (long long at = 0; at + window <= outSize; at += window) {
            if (!loud(at)) {
                windows.push_back(kQuiet);
                continue;
            }
            std::pair<long long, double> found{shift, lined ? errorDb(at, shift) : INFINITY};
            // Else the best place in the input after the last window heard
            // (in order). Only there does the tone's window match as well
            // as -80 dB: a period further on it still matches within -40.
            if (found.second >= -40.0) found = search(at, at - inSize + window, at - heardTo);
            if (found.second >= -40.0) {
                windows.push_back(kUnmatched);
                continue;
            }
            if (!lined) {
                firstShift = found.first;
                firstAt = at;
            }
            // Nothing of the input is left out: only silence goes in.
            EXPECT_GE(found.first, shift) << "the input skipped at output frame " << at << "\n"
                                          << log;
            shift = found.first;
            lined = true;
            heardTo = at + window - shift;
            ++matched;
            fit(at, shift);
            windows.push_back(shift);
        }
        ASSERT_TRUE(lined) << "the monitor is not heard\n" << log;
        // Heard from the capture's first frame (the recording writes from
        // its second block on): the input before the first window matched
        // was heard from the first loud window on.
        const long long firstLoud =
            std::find_if(windows.begin(), windows.end(), [&](long long w) { return w != kQuiet; }) -
            windows.begin();
        EXPECT_LE(firstAt - firstShift, firstAt - (firstLoud - 1) * window) << log;
        // The windows that do not match come in runs of at most three (a
        // cut spoils the window it falls in, and the last blocks may come a
        // block apart), each at a silence, the start or the stop, or between
        // windows of two places: the output never differs from the input
        // where it goes on from the same place.
        long long unmatched = 0;
        const long long count = static_cast<long long>(windows.size());
        for (long long i = 0; i < count;) {
            if (windows[static_cast<size_t>(i)] != kUnmatched) {
                ++i;
                continue;
            }
            long long end = i;
            while (end < count && windows[static_cast<size_t>(end)] == kUnmatched) ++end;
            unmatched += end - i;
            const long long before = i > 0 ? windows[static_cast<size_t>(i - 1)] : kQuiet;
            const long long after = end < count ? windows[static_cast<size_t>(end)] : kQuiet;
            EXPECT_LE(end - i, 3) << "at output frame " << i * window << "\n" << log;
            EXPECT_TRUE(before == kQuiet || after == kQuiet || before != after)
                << end - i << " windows unlike the input at output frame " << i * window << "\n"
                << log;
            i = end;
        }
        const double heardAt48k =
            static_cast<double>(matched * window) * 48000.0 / static_cast<double>(perSecond);
        EXPECT_LE(heardAt48k, static_cast<double>(recordedFrames) + 2 * 960.0);
        // Unheard at the stop: the silence inserted before it (the shift
        // gained since the first window), and no more than half a second
        // the output had still to take (its 220 ms buffer and blocks).
        const double unheard =
            static_cast<double>(captureEnd) * static_cast<double>(perSecond) / 48000.0 -
            static_cast<double>(heardTo);
        EXPECT_LE(unheard - static_cast<double>(shift - firstShift),
                  static_cast<double>(perSecond) / 2)
            << matched << " windows matched, " << unmatched << " not, " << shift - firstShift
            << " frames of silence\n"
            << log;
        ASSERT_GT(power, 0.0);
        EXPECT_NEAR(20 * std::log10(gain * cross / power), gainDb, 0.05) << log;
    }

    // The output's monitor against the input (floats, both at the output's
    // rate: the capture runs at its own rate here), from the output's first
    // sounding frame to its last. A capture held up (a busy machine) leaves
    // the live output silence and the input heard that much later, as
    // ExpectMonitorCopy says: each run of two or more silent frames is such a
    // hold and is cut out (the input is noise, never silent for two frames);
    // the holds are reported, and together they may not take a quarter of
    // what was heard. Then numpy's cross-correlation of each channel pair
    // over the whole: each channel's own is at least 0.999 at one lag for
    // both, the other channel's below 0.1. At that lag the monitor is one
    // copy from the input's first frame on: every 10 ms window of it
    // correlates at 0.999 or more (a jump, a repeated block or a dropped one
    // would not). The lag (output frame less input frame) is reported.
    bool ExpectMonitorCopyOfEachChannel(const std::string& output, const std::string& log) const {
        std::string out;
        const bool ran = kt::RunPythonCapture(
            {"-c",
             "import sys,numpy as np\n"
             "b=open(sys.argv[1],'rb').read();i=b.find(b'data')\n"
             "o=np.frombuffer(b[i+8:],dtype='<f4').reshape(-1,2).astype(float)\n"
             "x=np.fromfile(sys.argv[2],dtype='<f4').reshape(-1,2).astype(float)\n"
             "on=np.nonzero(np.abs(o).max(axis=1)>0)[0]\n"
             "s=on[0];o=o[s:on[-1]+1]\n"
             "z=(np.abs(o).max(axis=1)==0).astype(int)\n"
             "runs=np.diff(np.concatenate(([0],z,[0])))\n"
             "st=np.nonzero(runs==1)[0];en=np.nonzero(runs==-1)[0]\n"
             "held=(en-st)>=2;keep=np.ones(len(o),bool)\n"
             "for a,e in zip(st[held],en[held]): keep[a:e]=False\n"
             "print('holds',int(held.sum()),'frames',int((en-st)[held].sum()),'of',len(o))\n"
             "o=o[keep]\n"
             "n=1<<int(np.ceil(np.log2(len(o)+len(x))))\n"
             "lag=[]\n"
             "for c in (0,1):\n"
             " for d in (0,1):\n"
             "  k=np.fft.irfft(np.fft.rfft(x[:,d],n)*np.conj(np.fft.rfft(o[:,c],n)),n)\n"
             "  j=int(np.argmax(np.abs(k[:max(1,len(x)-len(o)+1)])))\n"
             "  a=o[:,c];y=x[j:j+len(o),d];m=min(len(a),len(y))\n"
             "  if c==d: lag.append(j)\n"
             "  "
             "print(c,d,s-j,np.dot(a[:m],y[:m])/np.sqrt(np.dot(a[:m],a[:m])*np.dot(y[:m],y[:m])))\n"
             "j=lag[0];w=441;worst=1.0\n"
             "for at in range(0,min(len(o),len(x)-j)-w+1,w):\n"
             " for c in (0,1):\n"
             "  a=o[at:at+w,c];y=x[j+at:j+at+w,c]\n"
             "  q=np.dot(a,a)*np.dot(y,y)\n"
             "  worst=min(worst,np.dot(a,y)/np.sqrt(q) if q>0 else 0.0)\n"
             "z=(np.abs(o).max(axis=1)==0).astype(int)\n"
             "runs=np.diff(np.concatenate(([0],z,[0])))\n"
             "st=np.nonzero(runs==1)[0];en=np.nonzero(runs==-1)[0]\n"
             "print('from',j,'worst',worst,'silent',int((en-st).max()) if len(st) else 0)\n",
             output, box.root.File("input.f32")},
            out);
        if (!ran) return false;
        std::cout << "monitor against the input (out channel, in channel, lag in frames, r; the "
                     "input frame it starts at, its worst window, its longest silent run):\n"
                  << out;
        std::vector<std::vector<double>> rows;
        std::vector<std::string> m;
        for (const std::string& line : kt::SplitLines(out, true)) {
            std::vector<double> v;
            std::istringstream words(line);
            for (double w; words >> w;) v.push_back(w);
            if (v.size() == 4) rows.push_back(v);
        }
        if (rows.size() != 4) return false;
        if (!kt::Pattern("from (-?[0-9]+) worst ([-0-9.e]+) silent ([0-9]+)").Finds(out, m))
            return false;
        std::vector<std::string> holds;
        if (!kt::Pattern("holds ([0-9]+) frames ([0-9]+) of ([0-9]+)").Finds(out, holds))
            return false;
        EXPECT_LE(4 * std::stoll(holds[2]), std::stoll(holds[3])) << out << log;
        for (const auto& r : rows) {
            if (r[0] == r[1])
                EXPECT_GE(r[3], 0.999) << out << log;
            else
                EXPECT_LT(std::fabs(r[3]), 0.1) << out;
        }
        EXPECT_EQ(rows[0][2], rows[3][2]) << out;
        // Heard from the recording's first frame, whole and in order.
        EXPECT_EQ(m[1], "0") << out << log;
        EXPECT_GE(std::stod(m[2]), 0.999) << out << log;
        EXPECT_LE(std::stoi(m[3]), 1) << out << log;
        return true;
    }

    // The recordings folder's files.
    std::vector<std::string> Recordings() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(recordings, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Probe(const std::string& file, const std::string& entries) const {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                    "-show_entries", entries, "-of", "default=nw=1", file},
                                   out));
        return out;
    }

    ProgramSandbox box{"recorder-run"};
    std::string input;
    std::string deviceId;
    std::string deadDeviceId;
    std::string floatDeviceId;
    std::string byteDeviceId;
    std::string db;
    std::string recordings;
};

constexpr char kRecordOnce[] =
    "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\n"
    "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n";

TEST_F(RecorderRun, WavFilesHoldTheInputAndTheLibraryListsThem) {
    WriteRows("FMT<wav>");
    // A user profile bound to the input: each recording plays under it,
    // and each stop gives back the profile the playback had.
    WriteText(box.LibraryFolder() + "/profles.xml",
              "<profiles><profile id=\"1001\" name=\"Mic\">{\"bound_devices\":[" + deviceId +
                  "]}</profile></profiles>\n");
    // A start, a stop and a second start within the second, then an
    // interruption that ends it and whose end starts the third.
    const std::string log =
        Run("wav",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 60\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\ncmd 41 0 0 0 0\nframes 60\n"
            "interrupt begin\nawait \"recorder: recorded\"\nframes 10\n"
            "interrupt end resume\nawait \"recorder: recording\"\nframes 60\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 120\n");
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    for (const std::string suffix : {"", "_2", "_3"}) {
        SCOPED_TRACE(suffix);
        const std::string file = recordings + "/" + NameAt(suffix, "wav");
        ASSERT_TRUE(fs::exists(file)) << log;
        EXPECT_EQ(Probe(file, "stream=codec_name,sample_rate,channels"),
                  "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
        const std::string raw = box.root.File("wav" + suffix + ".raw");
        ASSERT_TRUE(kt::Run({"sox", file, "-t", "raw", raw}));
        // At least half a second of the input, each file complete, and no
        // more than the run can have captured in real time.
        EXPECT_GT(CompareWithInput(raw), 24000u);
        std::string seconds;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-D", file}, seconds));
        EXPECT_LT(std::stod(seconds), 10.0);
    }
    // Three recordings under the input's profile, each followed by the
    // playback's profile again; the player's row keeps the playback's.
    {
        std::vector<std::string> events;
        const kt::Pattern line(
            "recorder: (the profile -?[0-9]+ (applies|comes back)|recording |recorded )");
        std::vector<std::string> m;
        for (size_t at = 0; (at = log.find("recorder: ", at)) != std::string::npos; ++at) {
            const size_t end = log.find('\n', at);
            const std::string one = log.substr(at, end - at);
            if (line.Finds(one, m))
                events.push_back(m[1].substr(0, m[1].find_last_not_of(' ') + 1));
        }
        // (The playback's profile is the built-in one the player applies
        // at its first play.)
        const std::string playback = "the profile -9223372036854775807 comes back";
        const std::vector<std::string> once = {"the profile 1001 applies", "recording", playback,
                                               "recorded"};
        std::vector<std::string> want;
        for (int i = 0; i < 3; ++i) want.insert(want.end(), once.begin(), once.end());
        EXPECT_EQ(events, want) << log;
        const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC'");
        EXPECT_NE(misc.find("Profile:-9223372036854775807;"), std::string::npos) << misc;
    }
    // The library imported the three under the "Recordings" source.
    EXPECT_EQ(Sqlite(db, "SELECT name FROM plist"), "Recordings");
    EXPECT_EQ(Sqlite(db, "SELECT path FROM plist_directory_top_level"), "idoc://Recordings")
        << Sqlite(db, "SELECT * FROM plist_directory_top_level");
    EXPECT_EQ(Sqlite(db,
                     "SELECT count(*), min(title) FROM plist_music_details "
                     "WHERE filename LIKE 'Mic_1;%'"),
              "3|Mic:1;% 01.01.2027 00:00:00");
    // The rows come back as they were written, the source the recordings went to added.
    std::string row = RecorderRow("FMT<wav>");
    row.replace(row.find("OutSrc:0"), 8, "OutSrc:1");
    EXPECT_EQ(Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER'"), row);
    const std::string formats =
        Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__RECORDER_FORMATS'");
    const std::string json = box.root.File("formats.json");
    WriteText(json, formats);
    std::string pretty;
    EXPECT_TRUE(kt::RunPythonCapture({"-m", "json.tool", json}, pretty)) << formats;
    std::string speex;
    EXPECT_TRUE(kt::RunPythonCapture(
        {"-c",
         "import json,sys;d=json.load(open(sys.argv[1]));print(d['speex']['quality'],"
         "d['wav']['bits'],d['wav']['sample_type'],d['flac']['bits'])",
         json},
        speex));
    EXPECT_EQ(speex, "7.5 16 0 16\n");
}

// A recording asked for before anything else: the start lists no input (it
// answers before the recorder's inputs are listed, after its first frame),
// so the record command, which the first frame runs, chooses the input
// itself.
constexpr char kRecordAtOnce[] =
    "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 90\n"
    "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n";

TEST_F(RecorderRun, FlacHoldsTheInputAndTheRecordingsTags) {
    // No input stored: the recorder takes ALSA's default capture (the same
    // input here), not the "null" device listed before it, which would
    // record silence.
    WriteRowsFor("FMT<flac>", "");
    // The recording's own profile, given a preamp of -6.02 dB: what is
    // heard while recording is that much quieter. The capture writes the
    // file from the input before the player's chain, so the file stays
    // the input's samples.
    Sqlite(db,
           "INSERT OR REPLACE INTO profiles VALUES(-9223372036854775806,'recorder__record',"
           "'{\"settings\":{\"dsp\":{\"preamp\":-6.02}}}');");
    const std::string log = Run("flac", kRecordAtOnce);
    const std::string file = recordings + "/" + NameAt("", "flac");
    ASSERT_TRUE(fs::exists(file)) << log;
    EXPECT_NE(log.find("recorder: records from \"Default Mic (default)\""), std::string::npos)
        << log;
    const size_t answered = log.find("APP_Start answered 1");
    ASSERT_NE(answered, std::string::npos) << log;
    EXPECT_LT(answered, log.find("recorder: input \"Default Mic (default)\"")) << log;
    // An input no profile is bound to records under the recording's own
    // profile, and the playback's comes back at the stop.
    const size_t applies = log.find("recorder: the profile -9223372036854775806 applies");
    EXPECT_NE(applies, std::string::npos) << log;
    EXPECT_LT(applies, log.find("recorder: recording")) << log;
    EXPECT_NE(log.find("recorder: the profile -9223372036854775807 comes back", applies),
              std::string::npos)
        << log;
    const std::string raw = box.root.File("flac.raw");
    ASSERT_TRUE(DecodeFlacRaw(file, raw));
    size_t first = 0;
    EXPECT_GT(CompareWithInput(raw, &first), 24000u);
    // What the output wrote is the input heard while it was recorded.
    EXPECT_NE(log.find("recorder: the input is heard through the output"), std::string::npos)
        << log;
    // (A sanitized program plays the monitor too late to be heard whole.)
    if (!kt::UnderSanitizers())
        ExpectMonitorCopy(box.root.File("flac.wav"), ProbedFrames(file),
                          static_cast<long long>(first) + ProbedFrames(file), log, -6.02);
    // The finished recording is in the library once, with its length
    // (imported at the stop, or taken in by the source's scan).
    const std::string length =
        Sqlite(db, "SELECT count(*), max(duration) FROM plist_music_details WHERE filename = '" +
                       NameAt("", "flac") + "'");
    const size_t bar = length.find('|');
    ASSERT_NE(bar, std::string::npos) << length;
    EXPECT_EQ(length.substr(0, bar), "1") << length;
    EXPECT_NEAR(std::stod(length.substr(bar + 1)),
                static_cast<double>(ProbedFrames(file)) * 1000.0 / 48000.0, 50.0)
        << length;
    std::string tags;
    ASSERT_TRUE(kt::RunPythonCapture(
        {"-c",
         "import sys,mutagen;f=mutagen.File(sys.argv[1]);"
         "[print(k+'='+repr(f[k][0])) for k in ('title','album','artist','date','description')]",
         file},
        tags));
    std::string date;
    ASSERT_TRUE(kt::RunCapture(
        {"env", "TZ=UTC", "faketime", "-f", kFrozenAt, "date", "+%d.%m.%Y %H:%M:%S"}, date));
    date.pop_back();
    EXPECT_EQ(tags, "title='Mic:1;% " + date +
                        "'\nalbum='Recordings'\nartist='Tester'\n"
                        "date='2027'\ndescription='" +
                        date + "\\nKestrov Audio Recorder'\n");
}

// The first start's capture defaults (a float WAV at the input's own rate)
// through an input that gives floats as they are, of noise that differs
// between the channels: the file holds the input bit for bit, and the
// monitor in the output is each channel's own input at one lag (reported),
// a cross-correlation of at least 0.999 from its first frame to its last,
// and the file played while it is written adds nothing to it. (ALSA's file
// plugin under a plug that converts the sample format reads its file in
// jumps, for arecord too: the input is not converted here.)
TEST_F(RecorderRun, DefaultCaptureIsExactAndTheMonitorACopy) {
    ASSERT_FALSE(floatDeviceId.empty());
    const std::string noise = box.root.File("noise.f32");
    ASSERT_TRUE(kt::Run({"sh", "-c",
                         "sox -n -t f32 -r 48000 -c 1 /dev/stdout synth 4 whitenoise vol 0.5 > '" +
                             box.root.File("l.f32") +
                             "' && sox -n -t f32 -r 48000 -c 1 /dev/stdout synth 4 pinknoise vol "
                             "0.5 > '" +
                             box.root.File("r.f32") + "'"}));
    ASSERT_TRUE(kt::Run({"sox", "-M", "-t", "f32", "-r", "48000", "-c", "1", box.root.File("l.f32"),
                         "-t", "f32", "-r", "48000", "-c", "1", box.root.File("r.f32"), "-t", "f32",
                         box.root.File("input.f32")}));
    Sqlite(db, "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER',1,'Device:" +
                   floatDeviceId + ";')");
    // Once the library lists the file being written (its source's first
    // scan), the play command is given: the file is heard through the
    // monitor alone, not from the disk as well.
    const std::string log =
        Run("default",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\n"
            "await \"ui message DB_UPDATED\"\nframes 40 700\ncmd 1 9 0 0 0\nframes 110 1800\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n");
    const std::vector<std::string> files = Recordings();
    ASSERT_EQ(files.size(), 1u) << log;
    const std::string file = recordings + "/" + files.front();
    EXPECT_NE(Probe(file, "stream=codec_name,channels").find("codec_name=pcm_f32le"),
              std::string::npos);
    // The data chunk's floats against the input's from its first frame.
    const kt::Bytes wav = kt::ReadFile(file);
    const std::string text(wav.begin(), wav.end());
    const size_t data = text.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::vector<float> got =
        kt::AsVector<float>(kt::Bytes(wav.begin() + static_cast<long>(data) + 8, wav.end()));
    const std::vector<float> in = kt::AsVector<float>(kt::ReadFile(box.root.File("input.f32")));
    ASSERT_GT(got.size(), 2u * 48000u) << log;
    ASSERT_LE(got.size(), in.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin())) << log;
    // The monitor: each output channel against each input channel.
    ASSERT_TRUE(ExpectMonitorCopyOfEachChannel(box.root.File("default.wav"), log));
}

// An 8-bit WAV recorded from an input of unsigned bytes: its data chunk
// holds the input's bytes from its first frame (WAVE stores 8-bit samples
// unsigned), and sox reads it at the input's level.
TEST_F(RecorderRun, EightBitWavHoldsUnsignedSamples) {
    ASSERT_FALSE(byteDeviceId.empty());
    WriteRowsFor("FMT<wav>", byteDeviceId);
    Sqlite(db,
           "UPDATE settings SET data = '{\"wav\":{\"bits\":8,\"sample_type\":0}}' "
           "WHERE name = 'SETTING__RECORDER_FORMATS'");
    const std::string log = Run("bytes", kRecordOnce);
    const std::string file = recordings + "/" + NameAt("", "wav");
    ASSERT_TRUE(fs::exists(file)) << log;
    EXPECT_EQ(Probe(file, "stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_u8\nsample_rate=48000\nchannels=2\n");
    const kt::Bytes wav = kt::ReadFile(file);
    const std::string text(wav.begin(), wav.end());
    const size_t data = text.find("data");
    ASSERT_NE(data, std::string::npos);
    const kt::Bytes got(wav.begin() + static_cast<long>(data) + 8, wav.end());
    const kt::Bytes in = kt::ReadFile(box.root.File("input.u8"));
    ASSERT_GT(got.size(), 2u * 24000u) << log;
    ASSERT_LE(got.size(), in.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin())) << log;
    // sox's RMS level of the tone, in the file and in the 16-bit input.
    const auto rms = [](const std::vector<std::string>& in) -> double {
        std::string line = "sox";
        for (const std::string& w : in) line += " '" + w + "'";
        std::string out;
        if (!kt::RunCapture({"sh", "-c", line + " -n trim 0.1 0.7 stats 2>&1"}, out)) return NAN;
        const size_t at = out.find("RMS lev dB");
        return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + 10, nullptr);
    };
    EXPECT_NEAR(rms({file}),
                rms({"-t", "raw", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed", input}),
                0.1);
}

// The play controls' more button at 480 x 800.
constexpr int kMoreX = 443, kMoreY = 757;

// The value beside each label of the song dialog's information rows
// ("Duration:" and the like), and its tags' edit buttons.
struct SSongInfo {
    std::map<std::string, std::string> rows;
    int editButtons = 0;
};
SSongInfo SongInfo(const std::vector<SDumpedObject>& tree) {
    SSongInfo info;
    const int window = FindObject(tree, "SONG-MNG", true);
    if (window < 0) return info;
    for (int i : Descendants(tree, window)) {
        const SDumpedObject& o = tree[static_cast<size_t>(i)];
        if (o.kind == "button" && o.AnyName() == "EDIT") ++info.editButtons;
        if (o.kind != "label" || o.text.empty() || o.text.back() != ':') continue;
        // The value: the next text of the row the label stands in.
        const std::vector<int> row = Descendants(tree, o.parent);
        for (int j : row) {
            const SDumpedObject& v = tree[static_cast<size_t>(j)];
            if (j > i && v.kind == "label" && v.has_text && !v.text.empty()) {
                info.rows[o.text] = v.text;
                break;
            }
        }
    }
    return info;
}

// The song dialog of the track that plays, opened by a long press on the
// play controls' more button (the shipped resources draw its rows), before
// and while the recorder records from an input that needs no conversion:
// before, its tags can be edited and it shows the track's length, its MP3
// format and bit rate; while recording, no edit button, the recording's
// length so far (within what the finished file holds), the recorder's format
// (a WAV of floats, the first start's) and no bit rate.
TEST_F(RecorderRun, TheSongDialogShowsTheRecordingWhileItRecords) {
    ASSERT_FALSE(floatDeviceId.empty());
    ASSERT_TRUE(kt::Run({"sox", "-R", "-n", "-t", "f32", "-r", "48000", "-c", "2",
                         box.root.File("input.f32"), "synth", "10", "whitenoise", "vol", "0.3"}));
    Sqlite(db, "INSERT OR REPLACE INTO settings VALUES('SETTING__RECORDER',1,'Device:" +
                   floatDeviceId + ";')");
    // An MP3 tells its bit rate.
    const std::string music = box.root.File("music"), song = music + "/song.mp3";
    fs::create_directories(music);
    ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                         "anoisesrc=d=30:c=white:r=44100:a=0.3", "-ac", "2", "-c:a", "libmp3lame",
                         "-b:a", "128k", "-metadata", "title=Old", song}));
    ASSERT_EQ(RunFirstStartUntil(box, {"--music", music}, "ui message DB_UPDATED"), 0);
    // At 480 x 800 the play controls' more button (the dump says where);
    // the dialog's tag rows brought up by the wheel, then its last rows.
    const std::string more = std::to_string(kMoreX) + " " + std::to_string(kMoreY);
    const auto dialog = [&](const std::string& tags, const std::string& info) {
        return "down " + more + "\nframes 80 1300\nup " + more + "\nframes 30\nwheel 6\n" +
               "frames 30\ndump " + ScriptWord(tags) + "\nwheel 30\nframes 30\ndump " +
               ScriptWord(info) + "\nkey Escape\nframes 10\n";
    };
    const std::string controls = box.root.File("controls.txt");
    const std::string idleTags = box.root.File("idle-tags.txt"), idle = box.root.File("idle.txt");
    const std::string busyTags = box.root.File("busy-tags.txt"), busy = box.root.File("busy.txt");
    const std::string steps =
        "await \"now playing: state 1\"\nframes 30\n" + ScriptDrag(60, 420, 30) +
        "await \"play controls: in place\"\ndump " + ScriptWord(controls) + "\n" +
        dialog(idleTags, idle) +
        // The recording goes into the music folder, which the library reads
        // again: the dialog is opened once it has.
        "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nawait \"library reload\"\nframes 30 500\n" +
        dialog(busyTags, busy) + "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n";
    const std::string log = Run("song", steps, {"--music", music}, {}, true);
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const std::vector<SDumpedObject> shownControls = ReadObjectTree(controls);
    const int button = FindObject(shownControls, "But[MORE]", true);
    ASSERT_GE(button, 0) << ReadWholeFile(controls);
    const SDumpedObject& at = shownControls[static_cast<size_t>(button)];
    EXPECT_NEAR(at.CentreX(), kMoreX, 8);
    EXPECT_NEAR(at.CentreY(), kMoreY, 8);
    ASSERT_GE(FindObject(ReadObjectTree(idle), "SONG-MNG", true), 0) << ReadWholeFile(idle) << log;
    ASSERT_GE(FindObject(ReadObjectTree(busy), "SONG-MNG", true), 0) << ReadWholeFile(busy) << log;

    EXPECT_GT(SongInfo(ReadObjectTree(idleTags)).editButtons, 0) << ReadWholeFile(idleTags);
    SSongInfo before = SongInfo(ReadObjectTree(idle));
    EXPECT_EQ(before.rows["Duration:"], "0:30") << ReadWholeFile(idle);
    EXPECT_EQ(before.rows["Format:"], "MP3");
    EXPECT_EQ(before.rows["Bitrate:"], "128 kbps") << ReadWholeFile(idle);

    EXPECT_EQ(SongInfo(ReadObjectTree(busyTags)).editButtons, 0) << ReadWholeFile(busyTags);
    SSongInfo during = SongInfo(ReadObjectTree(busy));
    EXPECT_EQ(during.editButtons, 0) << ReadWholeFile(busy);
    EXPECT_EQ(during.rows["Format:"], "WAV") << ReadWholeFile(busy);
    EXPECT_EQ(during.rows.count("Bitrate:"), 0u);
    // The recording's length when the dialog opened: a second or more of
    // it, and no more than the finished file holds.
    const std::string recorded = "recorder: recorded ";
    const size_t named = log.find(recorded);
    ASSERT_NE(named, std::string::npos) << log;
    const std::string file =
        log.substr(named + recorded.size(), log.find('\n', named) - named - recorded.size());
    const long long frames = ProbedFrames(file);
    const std::string shown = during.rows["Duration:"];
    ASSERT_EQ(shown.size(), 4u) << shown;
    const int seconds = std::stoi(shown.substr(0, 1)) * 60 + std::stoi(shown.substr(2));
    EXPECT_GE(seconds, 1) << shown;
    EXPECT_LE(seconds, frames / 48000) << shown;
}

TEST_F(RecorderRun, LossyFilesAreWhatTheirEncodersSay) {
    if (kt::LeftOutUnderSanitizers("the lossy recordings",
                                   "their encoders run in the engine's own tests"))
        return;
    // MP3 below 32 kHz is MPEG-2 and 2.5, which the encoder writes too;
    // above 48 kHz MP3 has no rate, and the log says which one it takes.
    const struct {
        const char* format;
        const char* extension;
        const char* codec;
        int asked;  // 0: the input's, not checked
        int rate;   // the file's
    } cases[] = {
        {"FMT<vorbis>", "ogg", "vorbis", 0, 0},    {"FMT<speex>", "spx", "speex", 0, 0},
        {"FMT<mpeg>", "mp3", "mp3", 0, 0},         {"FMT<mpeg>", "mp3", "mp3", 22050, 22050},
        {"FMT<mpeg>", "mp3", "mp3", 16000, 16000}, {"FMT<mpeg>", "mp3", "mp3", 96000, 48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.asked));
        WriteRows(c.format, c.asked != 0 ? c.asked : 48000);
        const std::string log = Run(c.extension, kRecordOnce);
        const std::string file = recordings + "/" + NameAt("", c.extension);
        ASSERT_TRUE(fs::exists(file)) << log;
        const std::string probed = Probe(file, "stream=codec_name,sample_rate,channels");
        EXPECT_NE(probed.find(std::string("codec_name=") + c.codec + "\n"), std::string::npos)
            << probed;
        EXPECT_NE(probed.find("channels=2\n"), std::string::npos) << probed;
        const std::string moved = "recorder: FMT<mpeg> cannot be written at " +
                                  std::to_string(c.asked) + " Hz; it records at " +
                                  std::to_string(c.rate) + " Hz";
        EXPECT_EQ(log.find(moved) != std::string::npos, c.asked != c.rate) << log;
        if (c.rate != 0) {
            EXPECT_NE(probed.find("sample_rate=" + std::to_string(c.rate) + "\n"),
                      std::string::npos)
                << probed << log;
            // soxi's length of the file's decode at its own rate: the frames
            // captured from the first written to the stop, at the asked rate,
            // within the blocks the log's frames are counted in (50 a second).
            const std::string own = box.root.File("own.wav");
            ASSERT_TRUE(
                kt::Run({"ffmpeg", "-v", "error", "-y", "-i", file, "-c:a", "pcm_s16le", own}));
            std::string samples;
            ASSERT_TRUE(kt::RunCapture({"soxi", "-s", own}, samples));
            const std::vector<long long> from = CapturedFramesLogged(log, "writing");
            const std::vector<long long> to = CapturedFramesLogged(log, "stopped");
            ASSERT_EQ(from.size(), 1u) << log;
            ASSERT_EQ(to.size(), 1u) << log;
            EXPECT_NEAR(std::stoll(samples), to[0] - from[0] + 1, 3 * c.rate / 50) << log;
        }
        // The level against the input's over as long a span.
        const std::string decoded = box.root.File(std::string(c.extension) + ".wav");
        ASSERT_TRUE(kt::Run({"ffmpeg", "-v", "error", "-y", "-i", file, "-ar", "48000", "-c:a",
                             "pcm_s16le", decoded}));
        std::string length;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-D", decoded}, length));
        // sox's RMS level of its input with `effects` after the null output.
        auto rms = [](const std::vector<std::string>& in, const std::string& effects) -> double {
            std::string line = "sox";
            for (const std::string& w : in) line += " '" + w + "'";
            std::string out;
            if (!kt::RunCapture({"sh", "-c", line + " -n " + effects + " stats 2>&1"}, out))
                return NAN;
            const size_t at = out.find("RMS lev dB");
            return at == std::string::npos ? NAN : std::strtod(out.c_str() + at + 10, nullptr);
        };
        // Over the tone (the noise's top octave is beyond a speech codec):
        // the file's level against the input's.
        ASSERT_GT(std::stod(length), 0.9) << log;
        const double got = rms({decoded}, "trim 0.1 0.7");
        const double want =
            rms({"-t", "raw", "-r", "48000", "-c", "2", "-b", "16", "-e", "signed", input},
                "trim 0.1 0.7");
        EXPECT_NEAR(got, want, 0.5) << log;
        fs::remove(file);
    }
}

TEST_F(RecorderRun, AFolderThatCannotBeMadeFailsUntilItCan) {
    WriteRows("FMT<flac>");
    // A file where the Recordings folder would be: two starts fail; once
    // the file is gone the next start records.
    fs::create_directories(fs::path(recordings).parent_path());
    WriteText(recordings, "not a folder\n");
    const std::string documents = fs::path(recordings).parent_path().string();
    const std::string log =
        Run("blocked",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: REC_FAILED\"\ncmd 41 0 0 0 0\n"
            "await \"recorder: REC_FAILED\"\nuimsg IO_EXT_DELETE_FILE " +
                ScriptWord(recordings) +
                "\nframes 10\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 60\n"
                "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n",
            {"--grant", documents});
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    const size_t first = log.find("recorder: REC_FAILED");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("recorder: REC_FAILED", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("ui message REC_FAILED"), std::string::npos) << log;
    const std::string file = recordings + "/" + NameAt("", "flac");
    ASSERT_TRUE(fs::exists(file)) << log;
    const std::string raw = box.root.File("after.raw");
    ASSERT_TRUE(DecodeFlacRaw(file, raw));
    EXPECT_GT(CompareWithInput(raw), 24000u);
}

// One input channel chosen (the set-up's single channel): the file holds it
// alone, mono, its samples the input's second channel bit for bit as sox
// remix takes it out, every frame of the file.
TEST_F(RecorderRun, OneChosenInputChannelIsRecordedAlone) {
    WriteRows("FMT<wav>");
    Sqlite(db,
           "UPDATE settings SET data = replace(data, 'OutChMux:4294967295', 'OutChMux:1') "
           "WHERE name = 'SETTING__RECORDER'");
    const std::string log =
        Run("mux",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 120\n"
            "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n");
    const std::string file = recordings + "/" + NameAt("", "wav");
    ASSERT_TRUE(fs::exists(file)) << log;
    EXPECT_EQ(Probe(file, "stream=channels"), "channels=1\n");
    const std::string raw = box.root.File("mux.raw");
    ASSERT_TRUE(kt::Run({"sox", file, "-t", "raw", raw}));
    const std::string second = box.root.File("second.raw");
    ASSERT_TRUE(kt::Run({"sox", "-t", "raw", "-r", "48000", "-e", "signed", "-b", "16", "-c", "2",
                         input, "-t", "raw", second, "remix", "2"}));
    const size_t frames = kt::ReadFile(raw).size() / 2;
    EXPECT_GT(frames, 24000u);
    size_t first = 0;
    EXPECT_EQ(CompareWithInput(raw, &first, second, 1), frames);
    // Into the noise, where the two channels differ (the tone is the same in both).
    EXPECT_GT(first + frames, 48000u + 4800u) << first;
}

// A recording still running when the player stops, at the script's end and
// on SIGTERM: the program stops cleanly (exit 0), the recording ends as the
// stop command ends it (a FLAC file that flac reads whole, all of it the
// input), the library lists it with its length, and the profile the
// playback had is the one the settings keep.
TEST_F(RecorderRun, ARecordingRunningAtTheStopIsKept) {
    WriteRows("FMT<flac>");
    const std::string recording = "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\n";
    // SIGTERM once the file is being written (the wait for it bounded), the
    // script meanwhile longer than the run. The signal goes to the program,
    // the child of faketime (which does not pass it on).
    const std::vector<std::string> terminate = {
        "sh", "-c",
        "\"$@\" & p=$!; n=0; until grep -q 'recorder: writing from' \"$0\" 2>/dev/null; do "
        "n=$((n+1)); [ $n -gt 300 ] && break; sleep 0.1; done; sleep 1.5; "
        "kill -TERM $(pgrep -P $p); wait $p",
        box.Log()};
    const struct {
        const char* name;
        std::string steps;
        std::vector<std::string> outside;
        const char* suffix;
    } cases[] = {
        {"quit", recording + "frames 90\n", {}, ""},
        {"sigterm", recording + "frames 5000\n", terminate, "_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Run(c.name, c.steps, {}, c.outside);
        EXPECT_NE(log.find("recorder: recorded"), std::string::npos) << log;
        EXPECT_NE(log.find("recorder: the profile -9223372036854775807 comes back"),
                  std::string::npos)
            << log;
        const std::string name = NameAt(c.suffix, "flac");
        const std::string file = recordings + "/" + name;
        ASSERT_TRUE(fs::exists(file)) << log;
        const std::string raw = box.root.File(std::string(c.name) + ".raw");
        ASSERT_TRUE(DecodeFlacRaw(file, raw));
        const long long frames = ProbedFrames(file);
        EXPECT_GT(frames, 24000);
        EXPECT_EQ(static_cast<long long>(CompareWithInput(raw)), frames);
        const std::string length = Sqlite(
            db, "SELECT count(*), max(duration) FROM plist_music_details WHERE filename = '" +
                    name + "'");
        const size_t bar = length.find('|');
        ASSERT_NE(bar, std::string::npos) << length;
        EXPECT_EQ(length.substr(0, bar), "1") << length;
        EXPECT_NEAR(std::strtod(length.c_str() + bar + 1, nullptr),
                    static_cast<double>(frames) * 1000.0 / 48000.0, 50.0)
            << length;
        const std::string misc = Sqlite(db, "SELECT data FROM settings WHERE name='SETTING__MISC'");
        EXPECT_NE(misc.find("Profile:-9223372036854775807;"), std::string::npos) << misc;
    }
}

// The Recordings folder deleted from outside while a recording writes into
// it (once the file is being written, the wait for it bounded): nothing of
// the recording is left, and the recorder says so, "REC_FAILED", rather than
// that it recorded; the next recording makes the folder again.
TEST_F(RecorderRun, AFolderDeletedWhileRecordingFails) {
    WriteRows("FMT<flac>");
    const std::string log =
        Run("deleted-folder",
            "frames 30\ncmd 41 0 0 0 0\nawait \"recorder: recording\"\n"
            "await \"recorder: REC_FAILED\"\nframes 10\ncmd 41 0 0 0 0\n"
            "await \"recorder: recording\"\nframes 60\ncmd 0 0 2 0 0\n"
            "await \"recorder: recorded\"\nframes 10\n",
            {},
            {"sh", "-c",
             "d=\"$1\"; shift; \"$@\" & p=$!; n=0; "
             "until grep -q 'recorder: writing from' \"$0\" 2>/dev/null; do n=$((n+1)); "
             "[ $n -gt 300 ] && break; sleep 0.1; done; sleep 1; rm -r \"$d\"; wait $p",
             box.Log(), recordings});
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    const size_t failed = log.find("recorder: REC_FAILED");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("ui message REC_FAILED"), std::string::npos) << log;
    EXPECT_LT(log.find("is gone; the recording is lost"), failed) << log;
    // Only the second recording says it recorded, and its file is whole.
    const size_t recorded = log.find("recorder: recorded");
    EXPECT_GT(recorded, failed) << log;
    EXPECT_EQ(log.find("recorder: recorded", recorded + 1), std::string::npos) << log;
    const std::vector<std::string> files = Recordings();
    ASSERT_EQ(files.size(), 1u) << log;
    const std::string raw = box.root.File("deleted-folder.raw");
    ASSERT_TRUE(DecodeFlacRaw(recordings + "/" + files.front(), raw));
    EXPECT_GT(CompareWithInput(raw), 24000u);
}

// Ogg Vorbis, Speex and MP3 on a disk that fills (a 32 KiB tmpfs over the
// Recordings folder in the run's own mount namespace): the recording ends as
// failed once the disk takes no more, rather than running on and saying it
// recorded, and the file keeps the audio it took: as many frames as the log
// says it kept.
TEST_F(RecorderRun, LossyFilesOnAFullDiskFail) {
    if (kt::LeftOutUnderSanitizers("the lossy recordings",
                                   "their encoders run in the engine's own tests"))
        return;
    if (!ProgramOnPath("unshare") || !kt::Run({"unshare", "-rm", "true"}))
        GTEST_SKIP() << "a mount namespace of the test's own (unshare -rm) is needed";
    fs::create_directories(recordings);
    const struct {
        const char* format;
        const char* extension;
        const char* codec;
    } cases[] = {
        {"FMT<vorbis>", "ogg", "vorbis"},
        {"FMT<speex>", "spx", "speex"},
        {"FMT<mpeg>", "mp3", "mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        WriteRows(c.format);
        const std::string kept = box.root.File(std::string("kept-") + c.extension);
        const std::string log =
            RecordOntoAFullDisk(std::string("full-") + c.extension, "32k", kept);
        EXPECT_EQ(log.find("recorder: recorded"), std::string::npos) << log;
        const std::string partial = kept + "/" + NameAt("", c.extension);
        ASSERT_TRUE(fs::exists(partial)) << log;
        EXPECT_NE(Probe(partial, "stream=codec_name").find(std::string("codec_name=") + c.codec),
                  std::string::npos);
        std::string seconds;
        ASSERT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration",
                                    "-of", "default=nw=1:nk=1", partial},
                                   seconds));
        EXPECT_GT(std::strtod(seconds.c_str(), nullptr), 0.3) << seconds;
        // The frames the log says were kept are the ones the file holds, as
        // ffmpeg decodes it at its own rate and soxi counts them, and as
        // ffprobe counts the samples of the frames it decodes.
        std::vector<std::string> m;
        ASSERT_TRUE(kt::Pattern("recorder: kept ([0-9]+) frames in").Finds(log, m)) << log;
        const std::string decoded = box.root.File(std::string("kept-") + c.extension + ".wav");
        ASSERT_TRUE(
            kt::Run({"ffmpeg", "-v", "error", "-y", "-i", partial, "-c:a", "pcm_s16le", decoded}));
        std::string samples;
        ASSERT_TRUE(kt::RunCapture({"soxi", "-s", decoded}, samples));
        EXPECT_EQ(std::stoll(samples), std::stoll(m[1])) << log;
        std::string frames;
        ASSERT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                    "-show_entries", "frame=nb_samples", "-of", "csv=p=0", partial},
                                   frames));
        long long probed = 0;
        for (const std::string& n : kt::Pattern("([0-9]+)").FindAll(frames, 1))
            probed += std::stoll(n);
        EXPECT_EQ(probed, std::stoll(m[1])) << frames;
        if (std::string(c.extension) == "mp3") {
            // The first frame (after the ID3 tag) is no blank one: a Xing
            // description of the frames the file kept, as ffprobe counts
            // them, and of the stream's bytes.
            const std::string bytes = ReadWholeFile(partial);
            ASSERT_GT(bytes.size(), 10u);
            const auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
            ASSERT_EQ(bytes.compare(0, 3, "ID3"), 0);
            const size_t first =
                10 + ((byte(6) << 21) | (byte(7) << 14) | (byte(8) << 7) | byte(9));
            ASSERT_LT(first + 64, bytes.size());
            ASSERT_EQ(byte(first), 0xFF);
            const size_t tag = bytes.find("Xing", first);
            ASSERT_NE(tag, std::string::npos);
            EXPECT_LT(tag, first + 40);
            const auto word = [&byte](size_t i) {
                return (uint32_t{byte(i)} << 24) | (uint32_t{byte(i + 1)} << 16) |
                       (uint32_t{byte(i + 2)} << 8) | byte(i + 3);
            };
            const size_t decodedFrames = kt::Pattern("([0-9]+)").FindAll(frames, 1).size();
            EXPECT_EQ(word(tag + 8), decodedFrames);
            EXPECT_EQ(word(tag + 12), bytes.size() - first);
        }
    }
}

// The captured frame each "recorder: <what> ... captured frame N" line of
// the log names, in order.
std::vector<long long> CapturedFramesLogged(const std::string& log, const std::string& what) {
    std::vector<long long> frames;
    const kt::Pattern line("recorder: " + what + " (?:from|at) captured frame ([0-9]+)");
    for (const std::string& frame : line.FindAll(log, 1)) frames.push_back(std::stoll(frame));
    return frames;
}

// The frames of a file as ffprobe counts them.
long long ProbedFrames(const std::string& file) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                "stream=duration_ts", "-of", "default=nw=1:nk=1", file},
                               out));
    return std::strtoll(out.c_str(), nullptr, 10);
}

// The record/pause button of the play controls at 480x800.
constexpr int kRecPauseX = 240, kRecPauseY = 685;
// One block of the capture at 48 kHz (50 blocks a second).
constexpr long long kBlockFrames = 960;

// The profile list's radio of its row `row` (rows 80 high from y 220, the
// radio at x 437), then Done; the list opened first by its window id.
std::string ChooseProfile(int row) {
    const std::string y = std::to_string(220 + 80 * row + 40);
    return "dialog PROFILE-LIST\nframes 30\ntap 437 " + y + "\nframes 10\ntap 373 773\nframes 30\n";
}

// Armed (a long press on the record button) the input is read and none of
// it written; the record command starts the writing, the pause holds the
// capture and the next record command goes on in the same file. The file
// is the input from where the writing started (found by search) without a
// gap, and as long as the time written, within a block each span.
TEST_F(RecorderRun, ArmedAndHeldInputStaysOutOfTheFile) {
    WriteRows("FMT<wav>");
    const std::string at = std::to_string(kRecPauseX) + " " + std::to_string(kRecPauseY);
    const std::string steps =
        "frames 30\n" + ScriptDrag(60, 420, 30) + "await \"play controls: in place\"\ndump " +
        ScriptWord(box.root.File("controls.txt")) + "\ndown " + at + "\nframes 80 1300\nup " + at +
        "\nawait \"recorder: armed\"\nframes 50\n"
        "cmd 41 0 0 0 0\nawait \"recorder: writing from\"\nframes 40\n"
        "cmd 0 0 1 0 0\nawait \"recorder: held\"\nframes 40\n"
        "cmd 41 0 0 0 0\nawait \"recorder: writing from\"\nframes 40\n"
        "cmd 0 0 2 0 0\nawait \"recorder: recorded\"\nframes 10\n";
    const std::string log = Run("armed", steps);
    // The press met the button.
    const std::vector<SDumpedObject> controls = ReadObjectTree(box.root.File("controls.txt"));
    const int button = FindObject(controls, "But[REC-PAUSE]", true);
    ASSERT_GE(button, 0) << log;
    EXPECT_EQ(controls[static_cast<size_t>(button)].CentreX(), kRecPauseX);
    EXPECT_EQ(controls[static_cast<size_t>(button)].CentreY(), kRecPauseY);
    ASSERT_NE(log.find("script done"), std::string::npos) << log;
    const std::vector<std::string> files = Recordings();
    ASSERT_EQ(files, std::vector<std::string>{NameAt("", "wav")}) << log;
    const std::string file = recordings + "/" + files.front();
    const std::vector<long long> armed = CapturedFramesLogged(log, "armed");
    const std::vector<long long> writing = CapturedFramesLogged(log, "writing");
    const std::vector<long long> held = CapturedFramesLogged(log, "held");
    ASSERT_EQ(armed.size(), 1u) << log;
    ASSERT_EQ(writing.size(), 2u) << log;
    ASSERT_EQ(held.size(), 1u) << log;
    const std::string raw = box.root.File("armed.raw");
    ASSERT_TRUE(kt::Run({"sox", file, "-t", "raw", raw}));
    size_t first = 0;
    const size_t compared = CompareWithInput(raw, &first);
    // The file is the input from its first written block on, the held
    // stretch joined without a gap (the device was not read meanwhile).
    EXPECT_EQ(static_cast<long long>(compared), ProbedFrames(file)) << log;
    // Nothing of the armed second is in it: the file starts where the
    // writing did, within a block.
    EXPECT_GT(first, 24000u);
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(writing[0]), kBlockFrames) << log;
    // As long as the two written spans: up to the hold, and from the
    // second start to what the stop's log counts.
    const long long recorded = ProbedFrames(file);
    EXPECT_GT(recorded, held[0] - writing[0]);
    std::vector<std::string> m;
    ASSERT_TRUE(kt::Pattern("recorder: stopped at captured frame ([0-9]+)").Finds(log, m)) << log;
    const long long stopped = std::stoll(m[1]);
    EXPECT_NEAR(static_cast<double>(recorded),
                static_cast<double>((held[0] - writing[0]) + (stopped - writing[1])),
                2 * kBlockFrames)
        << log;
}

// What goes wrong while recording: a full disk (a 256 KiB tmpfs over the
// Recordings folder in the run's own mount namespace), the target source
// deleted through the sources dialog, and a device that does not open. Each
// says "REC_FAILED"; what was written stays a file ffprobe and sox read as
// the input, and an attempt that wrote nothing leaves no file.
TEST_F(RecorderRun, FailuresKeepWhatWasWrittenAndLeaveNoEmptyFile) {
    if (!ProgramOnPath("unshare") || !kt::Run({"unshare", "-rm", "true"}))
        GTEST_SKIP() << "a mount namespace of the test's own (unshare -rm) is needed";
    WriteRows("FMT<wav>");
    // The folder exists before the mount; what the run wrote is copied out
    // before its namespace (and the tmpfs) goes.
    fs::create_directories(recordings);
    const std::string kept = box.root.File("kept");
    const std::string full = RecordOntoAFullDisk("full", "256k", kept);
    const std::string partial = kept + "/" + NameAt("", "wav");
    ASSERT_TRUE(fs::exists(partial)) << full;
    EXPECT_EQ(Probe(partial, "stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    const std::string raw = box.root.File("full.raw");
    ASSERT_TRUE(kt::Run({"sox", partial, "-t", "raw", raw}));
    // What the disk took, all of it the input.
    const size_t frames = CompareWithInput(raw);
    EXPECT_GT(frames, 24000u);
    EXPECT_EQ(static_cast<long long>(frames), ProbedFrames(partial));
    // And the log's count of what was kept is that.
    std::vector<std::string> kept_count;
    ASSERT_TRUE(kt::Pattern("recorder: kept ([0-9]+) frames in").Finds(full, kept_count)) << full;
    EXPECT_EQ(std::stoll(kept_count[1]), static_cast<long long>(frames)) << full;
    EXPECT_TRUE(Recordings().empty());

    // The target source deleted through its set-up while recording: the
    // recording ends as failed, its file stays, and the source is gone.
    // Before that, with a track playing beside it (so that a choice in the
    // profile list cannot take effect merely for want of a sound), the
    // recording is held and a profile chosen: it applies at once; after the
    // failed stop the next choice waits for the next sound. The held stretch
    // is absent from the file (the device was not read meanwhile).
    WriteText(box.LibraryFolder() + "/profles.xml",
              "<profiles><profile id=\"1001\" name=\"Held\">{}</profile>"
              "<profile id=\"1002\" name=\"Later\">{}</profile></profiles>\n");
    const std::string track = box.root.File("track.flac");
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", track, "synth", "60", "sine", "220",
                         "vol", "0.1"}));
    const auto tap = [this](const std::string& settle, int x, int y) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return "dump " + ScriptWord(box.root.File(settle)) + "\ndown " + at + "\nframes 12\nup " +
               at + "\nframes " + std::to_string(kHandOverFrames) + "\n";
    };
    const std::string deleted =
        Run("deleted",
            "frames 30\nopen \"" + track +
                "\"\nawait \"now playing: state 1\"\n"
                "cmd 41 0 0 0 0\nawait \"recorder: recording\"\nframes 20\n"
                "cmd 0 0 1 0 0\nawait \"recorder: held\"\n" +
                ChooseProfile(0) +
                "await \"profiles: the profile 1001 applies\"\n"
                "cmd 41 0 0 0 0\nawait \"recorder: writing from\"\nframes 30\n"
                "dialog SourcesSetupDialog::Show\nframes 3\n" +
                tap("sources.txt", 200, 340) + tap("source.txt", 437, 580) +
                "await \"recorder: the recording failed\"\nframes 10\n" + ChooseProfile(1) +
                "await \"profiles: the profile 1002 applies\"\n",
            {}, {}, true);
    ASSERT_NE(deleted.find("script done"), std::string::npos) << deleted;
    {
        const size_t held = deleted.find("recorder: held at captured frame");
        ASSERT_NE(held, std::string::npos) << deleted;
        const size_t now = deleted.find("profiles: the profile 1001 applies now", held);
        EXPECT_NE(now, std::string::npos) << deleted;
        EXPECT_LT(now, deleted.find("recorder: writing from", held)) << deleted;
        const size_t failed = deleted.find("recorder: the recording failed");
        EXPECT_NE(deleted.find("profiles: the profile 1002 applies at the next sound", failed),
                  std::string::npos)
            << deleted;
        EXPECT_EQ(deleted.find("profiles: the profile 1001 applies at the next sound"),
                  std::string::npos)
            << deleted;
        EXPECT_EQ(deleted.find("profiles: the profile 1002 applies now"), std::string::npos)
            << deleted;
    }
    EXPECT_NE(deleted.find("recorder: the target source 1 was deleted"), std::string::npos)
        << deleted;
    EXPECT_NE(deleted.find("ui message REC_FAILED"), std::string::npos) << deleted;
    const std::string left = recordings + "/" + NameAt("", "wav");
    ASSERT_TRUE(fs::exists(left)) << deleted;
    ASSERT_TRUE(kt::Run({"sox", left, "-t", "raw", box.root.File("deleted.raw")}));
    EXPECT_GT(CompareWithInput(box.root.File("deleted.raw")), 24000u);
    EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist"), "0");
    fs::remove(left);

    // A device listed at the start whose input then goes: it does not
    // open, and no file is left.
    ASSERT_FALSE(deadDeviceId.empty());
    WriteRowsFor("FMT<wav>", deadDeviceId);
    const std::string dead =
        Run("dead",
            "frames 30\nuimsg IO_EXT_DELETE_FILE " + ScriptWord(box.root.File("gone.raw")) +
                "\nframes 10\ncmd 41 0 0 0 0\n"
                "await \"recorder: REC_FAILED\"\nframes 10\n",
            {"--grant", box.root.path()});
    ASSERT_NE(dead.find("script done"), std::string::npos) << dead;
    EXPECT_NE(dead.find("ui message REC_FAILED"), std::string::npos) << dead;
    EXPECT_NE(dead.find("did not open"), std::string::npos) << dead;
    EXPECT_TRUE(Recordings().empty()) << dead;
}

}  // namespace recorder_run
}  // namespace ovix::mp::host::testing

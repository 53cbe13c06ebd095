// The media-player interface of the real program on a private session bus
// (dbus-run-session), driven by playerctl and dbus-send and watched by
// dbus-monitor: the metadata of the playing song against its tags (mutagen)
// and length (ffprobe), pause and play, the next track, a stop, a position set, the
// volume, and what a client may not do: arguments of the wrong type, a
// volume that is no number, a stale track id and addresses other than web,
// file and mail ones (a stand-in xdg-open records any start: only the mail
// address reaches it). On a noise track, what the WAV holds against flac -d's
// samples: a position set lands on the frame of its time, a pause fades the
// source down to silence, and the play goes on with the next source frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace mpris_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// What every client script starts with: the program started in the
// background, a bounded wait for a condition, and the client's name.
constexpr const char kDriverStart[] = R"SH(
set -u
out="$OUT"
"$@" &
player=$!
until_true() { for i in $(seq 1 400); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
pc() { playerctl -p kestrovpx "$@"; }
)SH";

// The client's side: every answer into its own file in OUT, the program
// stopped by SIGTERM at the end, which it must obey within the bound of
// ShellStopBounded. Waits are for states, each bounded.
const std::string kDriver = ShellStopBounded() + kDriverStart + R"SH(
send() { dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.kestrovpx /org/mpris/MediaPlayer2 "$@"; }
until_true '[ "$(pc status 2>/dev/null)" = Playing ]' || echo "never playing" >> "$out/errors"
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" > "$out/monitor.txt" 2>&1 &
monitor=$!
until_true '[ -s "$out/monitor.txt" ]'
# The song's picture: Harbour Light has one, Late Tram none.
art_settled() { if [ "$(pc metadata xesam:title)" = "Harbour Light" ]; then [ -n "$(pc metadata mpris:artUrl)" ]; else [ -z "$(pc metadata mpris:artUrl)" ]; fi; }
until_true art_settled || echo "the art of $(pc metadata xesam:title) is '$(pc metadata mpris:artUrl)'" >> "$out/errors"
pc metadata --format '{{xesam:title}}|{{xesam:artist}}|{{mpris:length}}|{{mpris:trackid}}|{{mpris:artUrl}}' > "$out/meta1.txt"
# Wrong types, no number, a stale track id, addresses that must not open.
send org.mpris.MediaPlayer2.Player.Seek string:x > "$out/bad-seek.txt" 2>&1
send org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Volume variant:string:loud > "$out/bad-volume.txt" 2>&1
send org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Volume variant:double:nan > "$out/nan-volume.txt" 2>&1
send org.mpris.MediaPlayer2.Player.SetPosition objpath:/org/kestrovpx/track/1 int64:1000000 > "$out/stale.txt" 2>&1
for uri in javascript:x smb://h/x -x; do
  send org.mpris.MediaPlayer2.Player.OpenUri "string:$uri" >> "$out/uris.txt" 2>&1
done
# No track list: the core hands the host the playing track, not its list.
send org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2 string:HasTrackList > "$out/has-tracklist.txt" 2>&1
send org.mpris.MediaPlayer2.TrackList.GetTracksMetadata array:objpath:/org/mpris/MediaPlayer2/TrackList/NoTrack > "$out/tracklist.txt" 2>&1
# A mail address goes to the desktop's opener.
send org.mpris.MediaPlayer2.Player.OpenUri string:mailto:someone@example.org > "$out/mail.txt" 2>&1
pc volume > "$out/volume-before.txt"
pc volume 0.5
pc volume > "$out/volume-after.txt"
# A position set on the current track: Seeked follows.
pc position 1
until_true 'grep -q Seeked "$out/monitor.txt"' || echo "no Seeked" >> "$out/errors"
pc play-pause
until_true '[ "$(pc status)" = Paused ]' || echo "never paused" >> "$out/errors"
until_true 'grep -q PlaybackStatus "$out/monitor.txt"' || echo "no PlaybackStatus change" >> "$out/errors"
pc play-pause
until_true '[ "$(pc status)" = Playing ]' || echo "never resumed" >> "$out/errors"
# A stop reads as one, at the track's start, until the track plays again.
pc stop
until_true '[ "$(pc status)" = Stopped ]' || echo "after stop: $(pc status)" >> "$out/errors"
pc position > "$out/stopped-position.txt"
pc play
until_true '[ "$(pc status)" = Playing ]' || echo "never played after the stop" >> "$out/errors"
first=$(pc metadata xesam:title)
pc next
until_true '[ "$(pc metadata xesam:title)" != "$first" ]' || echo "next changed nothing" >> "$out/errors"
until_true 'grep -q "\"Metadata\"" "$out/monitor.txt"' || echo "no Metadata change" >> "$out/errors"
until_true art_settled || echo "the art of $(pc metadata xesam:title) is '$(pc metadata mpris:artUrl)'" >> "$out/errors"
pc metadata --format '{{xesam:title}}|{{xesam:artist}}|{{mpris:length}}|{{mpris:trackid}}|{{mpris:artUrl}}' > "$out/meta2.txt"
stop_bounded $player
echo $status > "$out/status"
kill $monitor
)SH";

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// mutagen's "title|artist" of a file.
std::string TagsOf(const std::string& file) {
    std::string out;
    EXPECT_TRUE(kt::RunPythonCapture({"-c",
                                      "import sys, mutagen; f = mutagen.File(sys.argv[1]); "
                                      "print(f['title'][0] + '|' + f['artist'][0])",
                                      file},
                                     out));
    return Trim(out);
}

// ffprobe's duration in whole milliseconds.
long long LengthMsOf(const std::string& file) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                "default=nw=1:nk=1", file},
                               out));
    return std::llround(std::strtod(out.c_str(), nullptr) * 1000.0);
}

// Runs the driver script on a session bus of its own with the program
// playing the music folder into the WAV, headless; `extra` adds to or
// replaces (by name) the sandbox's environment. With `ownDaemon` the
// driver starts the bus itself.
void RunOnPrivateBus(const ProgramSandbox& box, const std::string& driver, const std::string& music,
                     const std::string& wav, const std::vector<std::string>& extra,
                     bool ownDaemon = false) {
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) {
        const std::string name = e.substr(0, e.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced) command.push_back(e);
    }
    for (const std::string& e : extra) command.push_back(e);
    if (!ownDaemon) {
        command.push_back("dbus-run-session");
        command.push_back("--");
    }
    for (const std::string& a :
         {std::string("sh"), driver, std::string(KESTROVPX_PROGRAM), std::string("--no-gui"),
          std::string("--loop"), std::string("off"), std::string("--music"), music,
          std::string("--audio"), "file:" + wav, std::string("--run-ms"), std::string("60000"),
          std::string("--resources"), box.resources, std::string("--log"), box.Log()})
        command.push_back(a);
    kt::Run(command);
}

TEST(MprisRun, ClientsControlThePlayerAndSeeWhatPlaysButCannotMisleadIt) {
    for (const char* tool : {"dbus-run-session", "playerctl", "dbus-send", "dbus-monitor"}) {
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // Blanks in the sandboxes' names: the client scripts' paths hold them,
    // as a checkout's or a home's may.
    ProgramSandbox box("mpris run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), out = box.root.File("out");
    fs::create_directories(music);
    fs::create_directories(out);
    struct Song {
        const char* file;
        const char* tone;
        const char* title;
        const char* artist;
        const char* seconds;
    };
    const Song songs[] = {{"a.flac", "440", "Harbour Light", "Anna Berg", "3.25"},
                          {"b.flac", "660", "Late Tram", "Bo Lind", "2.5"}};
    std::map<std::string, std::string> file_of_title;
    for (const Song& s : songs) {
        const std::string path = music + "/" + s.file;
        ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "synth",
                             s.seconds, "sine", s.tone, "vol", "0.3"}));
        ASSERT_TRUE(kt::Run({"metaflac", std::string("--set-tag=TITLE=") + s.title,
                             std::string("--set-tag=ARTIST=") + s.artist, path}));
        file_of_title[s.title] = path;
    }
    // The first song's tags hold a picture; without a window it is the
    // desktop's now-playing picture all the same.
    const std::string picture = box.root.File("front.png");
    ASSERT_TRUE(kt::RunPython({"-c",
                               "import sys\nfrom PIL import Image\n"
                               "Image.new('RGB', (64, 64), (200, 40, 40)).save(sys.argv[1])\n",
                               picture}));
    ASSERT_TRUE(kt::Run({"metaflac", "--import-picture-from=3|image/png|||" + picture,
                         file_of_title["Harbour Light"]}));
    // Anything that reaches xdg-open leaves a line.
    const std::string bin = box.root.File("bin"), opened = box.root.File("opened.txt");
    WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> " + kt::ShellWord(opened) + "\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const std::string driver = box.root.File("driver.sh");
    WriteText(driver, kDriver);
    const std::string wav = box.root.File("out.wav");

    RunOnPrivateBus(box, driver, music, wav, {"PATH=" + bin + ":/usr/bin:/bin", "OUT=" + out});
    const std::string log = ReadWholeFile(box.Log());
    const auto file = [&](const char* name) { return ReadWholeFile(out + "/" + name); };
    EXPECT_EQ(file("errors"), "") << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    EXPECT_EQ(Trim(file("status")), "0") << log;
    // Stopped at the track's start.
    EXPECT_FALSE(Trim(file("stopped-position.txt")).empty()) << log;
    EXPECT_EQ(std::strtod(file("stopped-position.txt").c_str(), nullptr), 0.0)
        << file("stopped-position.txt");
    EXPECT_NE(log.find("remote control: org.mpris.MediaPlayer2.kestrovpx on the session bus"),
              std::string::npos)
        << log;

    // The metadata of each song played: its tags and its length to the ms.
    std::vector<std::string> titles;
    for (const char* name : {"meta1.txt", "meta2.txt"}) {
        const std::vector<std::string> meta = Split(Trim(file(name)), '|');
        ASSERT_EQ(meta.size(), 5u) << file(name);
        ASSERT_EQ(file_of_title.count(meta[0]), 1u) << file(name);
        const std::string& song = file_of_title[meta[0]];
        EXPECT_EQ(meta[0] + "|" + meta[1], TagsOf(song));
        EXPECT_NEAR(std::strtoll(meta[2].c_str(), nullptr, 10) / 1000.0,
                    static_cast<double>(LengthMsOf(song)), 1.0)
            << meta[0];
        // playerctl prints the track id quoted.
        EXPECT_EQ(meta[3].rfind("'/org/kestrovpx/track/", 0), 0u) << meta[3];
        // The picture's copy holds its bytes; the song without one has none.
        if (meta[0] == "Harbour Light") {
            ASSERT_EQ(meta[4].rfind("file://", 0), 0u) << file(name) << log;
            EXPECT_EQ(ReadWholeFile(FileUrlPath(meta[4])), ReadWholeFile(picture)) << meta[4];
        } else {
            EXPECT_EQ(meta[4], "") << file(name);
        }
        titles.push_back(meta[0]);
    }
    EXPECT_NE(titles[0], titles[1]) << "next changes the track";

    // What a client may not do is refused and changes nothing.
    EXPECT_NE(file("bad-seek.txt").find("InvalidArgs"), std::string::npos) << file("bad-seek.txt");
    EXPECT_NE(file("bad-volume.txt").find("InvalidArgs"), std::string::npos)
        << file("bad-volume.txt");
    EXPECT_NE(file("nan-volume.txt").find("InvalidArgs"), std::string::npos)
        << file("nan-volume.txt");
    EXPECT_NE(log.find("mpris SetPosition 1000000 us: not the current track"), std::string::npos)
        << log;
    const std::vector<std::string> refusals = Split(file("uris.txt"), '\n');
    size_t refused = 0;
    for (const std::string& line : refusals)
        refused += line.find("InvalidArgs") != std::string::npos;
    EXPECT_EQ(refused, 3u) << file("uris.txt");
    // The interface says it has no track list, and has none to answer.
    EXPECT_NE(file("has-tracklist.txt").find("boolean false"), std::string::npos)
        << file("has-tracklist.txt");
    EXPECT_NE(file("tracklist.txt").find("Error"), std::string::npos) << file("tracklist.txt");
    // Only the mail address reached xdg-open, as its one argument.
    EXPECT_EQ(file("mail.txt").find("Error"), std::string::npos) << file("mail.txt");
    EXPECT_EQ(ReadWholeFile(opened), "mailto:someone@example.org\n");

    // The volume: full at the start, a half after the client's write, which
    // went to the player as command 12 (flags 5, 5000, 3).
    EXPECT_EQ(Trim(file("volume-before.txt")), "1.000000");
    EXPECT_EQ(Trim(file("volume-after.txt")), "0.500000");
    EXPECT_NE(log.find("command 12 flags 5 a 5000 b 3"), std::string::npos) << log;

    // The position set went out as a seek to 1000 ms; the player's forced
    // position came back as Seeked, its changes as PropertiesChanged.
    EXPECT_NE(log.find("command 31 flags 1 a 0 b 1000"), std::string::npos) << log;
    const std::string monitor = file("monitor.txt");
    EXPECT_NE(monitor.find("member=Seeked"), std::string::npos) << monitor;
    EXPECT_NE(monitor.find("member=PropertiesChanged"), std::string::npos) << monitor;
    for (const char* property : {"\"PlaybackStatus\"", "\"Metadata\"", "\"Volume\""})
        EXPECT_NE(monitor.find(property), std::string::npos) << property << "\n" << monitor;
    // Pause, play and next went out as remote commands.
    for (const char* sent : {"command 4 flags 65", "command 2 flags 65"})
        EXPECT_NE(log.find(sent), std::string::npos) << sent;
}

// The client's side of the run on a noise track: a position set, then a
// pause and a play, each once the WAV has grown past the change before it.
// Waits are for states and sizes, each bounded.
const std::string kSamplesDriver = ShellStopBounded() + kDriverStart + R"SH(
size() { stat -c %s "$WAV" 2>/dev/null || echo 0; }
# Waits until the WAV holds $1 more seconds of 32-bit float stereo at 44.1 kHz.
grow() { target=$(( $(size) + $1 * 352800 )); until_true '[ $(size) -ge '$target' ]' || echo "the WAV stopped at $(size)" >> "$out/errors"; }
until_true '[ "$(pc status 2>/dev/null)" = Playing ]' || echo "never playing" >> "$out/errors"
grow 1
pc position 10
until_true 'grep -q "mpris Seeked" "$LOG"' || echo "no Seeked" >> "$out/errors"
grow 1
pc play-pause
until_true '[ "$(pc status)" = Paused ]' || echo "never paused" >> "$out/errors"
grow 2
pc play-pause
until_true '[ "$(pc status)" = Playing ]' || echo "never resumed" >> "$out/errors"
grow 1
stop_bounded $player
echo $status > "$out/status"
)SH";

TEST(MprisRun, APositionSetAPauseAndAPlayLandOnTheSourcesSamples) {
    for (const char* tool : {"dbus-run-session", "playerctl"}) {
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ProgramSandbox box("mpris samples run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), out = box.root.File("out");
    fs::create_directories(music);
    fs::create_directories(out);
    // Noise: every four frames stand once in the track. Its length is no
    // round number of a ten-thousandth of it, so a seek by a fraction of the
    // track would land off the position set.
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "23.7",
                         "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(song);
    const size_t frames = source.size() / 2;
    ASSERT_GT(frames, 44100u * 20);
    const std::string driver = box.root.File("driver.sh");
    WriteText(driver, kSamplesDriver);
    const std::string wav = box.root.File("out.wav");

    RunOnPrivateBus(box, driver, music, wav, {"OUT=" + out, "WAV=" + wav, "LOG=" + box.Log()});
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "");
    EXPECT_EQ(Trim(ReadWholeFile(out + "/status")), "0") << log;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    const std::vector<SSourceRun> runs = SourceRuns(played, source, 441);
    ASSERT_GE(runs.size(), 3u) << log;
    // The track from its start, unchanged.
    EXPECT_EQ(runs[0].ref, 0u);
    EXPECT_EQ(runs[0].wav, FirstSoundingFrame(played));

    // The position set: the sound from the frame of 10 s, not from the
    // nearest ten-thousandth of the track.
    EXPECT_EQ(runs[1].ref, size_t{10 * 44100}) << "of " << frames << " frames";
    EXPECT_GE(runs[1].wav, runs[0].wav + runs[0].frames);

    // The pause: after the exact run a fade (the source's samples scaled
    // down, never up), then silence; the play: the next source frame after
    // the last one faded, at once and unchanged.
    const SSourceRun& before = runs[1];
    const SSourceRun& after = runs[2];
    const size_t fade_from = before.wav + before.frames;
    size_t silence = fade_from;
    float gain = 1.0f;
    bool fading = true;
    const auto quiet = [&](size_t f) {
        return played.samples[f * 2] == 0.0f && played.samples[f * 2 + 1] == 0.0f;
    };
    for (; silence < after.wav && fading; ++silence) {
        // Silence for a tenth of a second ends the fade.
        bool rest = true;
        for (size_t f = silence; f < std::min(after.wav, silence + 4410) && rest; ++f)
            rest = quiet(f);
        if (rest) break;
        const size_t r = before.ref + (silence - before.wav);
        for (int c = 0; c < 2; ++c) {
            const float s = source[r * 2 + c], o = played.samples[silence * 2 + c];
            if (std::fabs(s) < 1e-3f) continue;
            const float g = o / s;
            if (g < -1e-6f || g > gain + 1e-3f) fading = false;
            gain = std::min(gain, g);
        }
    }
    EXPECT_TRUE(fading) << "frame " << silence << " is no fade of the source";
    EXPECT_GT(silence - fade_from, 44100u / 10) << "a fade of at least a tenth of a second";
    for (size_t f = silence; f < after.wav; ++f) ASSERT_TRUE(quiet(f)) << "frame " << f;
    EXPECT_EQ(after.ref, before.ref + (silence - before.wav))
        << "the play goes on with the frame after the last one faded";
    EXPECT_GT(after.frames, 44100u / 2);
}

// The client's side of a first start's early pause: the pause once the WAV
// holds 0.9 s of the track (32-bit float stereo at 44.1 kHz after a 44-byte
// header), held until the library reload the first scan's update brings
// has run and half a second more of it has reached the WAV; then the play
// and a second of the track. Waits are for states and sizes, each bounded.
const std::string kEarlyPauseDriver = ShellStopBounded() + kDriverStart + R"SH(
size() { stat -c %s "$WAV" 2>/dev/null || echo 0; }
until_true '[ "$(pc status 2>/dev/null)" = Playing ]' || echo "never playing" >> "$out/errors"
until_true '[ $(size) -ge $((44 + 317520)) ]' || echo "the WAV stopped at $(size)" >> "$out/errors"
pc pause
until_true '[ "$(pc status)" = Paused ]' || echo "never paused" >> "$out/errors"
until_true 'grep -q "library reload" "$LOG"' || echo "no library reload" >> "$out/errors"
target=$(( $(size) + 176400 ))
until_true '[ $(size) -ge '$target' ]' || echo "the WAV stopped at $(size)" >> "$out/errors"
pc play
until_true '[ "$(pc status)" = Playing ]' || echo "never resumed" >> "$out/errors"
target=$(( $(size) + 352800 ))
until_true '[ $(size) -ge '$target' ]' || echo "the WAV stopped at $(size)" >> "$out/errors"
stop_bounded $player
echo $status > "$out/status"
)SH";

TEST(MprisRun, AFirstStartsEarlyPauseKeepsThePositionThroughTheLibraryReload) {
    for (const char* tool : {"dbus-run-session", "playerctl"}) {
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ProgramSandbox box("mpris early pause run");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), out = box.root.File("out");
    fs::create_directories(music);
    fs::create_directories(out);
    const std::string song = music + "/noise.flac";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", song, "synth", "12",
                         "whitenoise", "vol", "0.3"}));
    const std::vector<float> source = FlacSamples(song);
    ASSERT_EQ(source.size(), 44100u * 12 * 2);
    const std::string driver = box.root.File("driver.sh");
    WriteText(driver, kEarlyPauseDriver);
    const std::string wav = box.root.File("out.wav");

    RunOnPrivateBus(box, driver, music, wav, {"OUT=" + out, "WAV=" + wav, "LOG=" + box.Log()});
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "");
    EXPECT_EQ(Trim(ReadWholeFile(out + "/status")), "0") << log;
    // The pause and the play went out as remote commands, the reload came
    // between them.
    ExpectReloadWhilePaused(log, "command 0 flags 65", "command 1 flags 65");
    if (HasFatalFailure()) return;

    const SWaveSamples played = PlayerWave(wav);
    ASSERT_EQ(played.channels, 2u) << log;
    EXPECT_EQ(PauseAndPlayOfSource(played, source, 44100 / 2), "") << log;
}

// The bus (a daemon of the driver's own) goes while a song plays: the
// player says once that it lost the bus and plays on into the WAV; it asks
// for no bus again, and its stop is as clean as ever.
const std::string kLostBusDriver = ShellStopBounded() + R"SH(
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$OUT/address" 4>"$OUT/daemon"
DBUS_SESSION_BUS_ADDRESS=$(cat "$OUT/address")
export DBUS_SESSION_BUS_ADDRESS
)SH" + kDriverStart + R"SH(
size() { stat -c %s "$WAV" 2>/dev/null || echo 0; }
until_true '[ "$(pc status 2>/dev/null)" = Playing ]' || echo "never playing" >> "$out/errors"
kill -KILL $(cat "$out/daemon")
until_true 'grep -q "connection was lost" "$LOG"' || echo "no line of the lost bus" >> "$out/errors"
target=$(( $(size) + 352800 ))
until_true '[ $(size) -ge '$target' ]' || echo "the WAV stopped at $(size)" >> "$out/errors"
stop_bounded $player
echo $status > "$out/status"
)SH";

TEST(MprisRun, ALostBusIsSaidOnceAndThePlayGoesOn) {
    for (const char* tool : {"dbus-daemon", "playerctl"}) {
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ProgramSandbox box("mpris lost bus");
    ASSERT_TRUE(box.root.ok());
    const std::string music = box.root.File("music"), out = box.root.File("out");
    fs::create_directories(music);
    fs::create_directories(out);
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music + "/tone.flac",
                         "synth", "30", "sine", "330", "vol", "0.3"}));
    const std::string driver = box.root.File("driver.sh");
    WriteText(driver, kLostBusDriver);
    const std::string wav = box.root.File("out.wav");

    RunOnPrivateBus(box, driver, music, wav, {"OUT=" + out, "WAV=" + wav, "LOG=" + box.Log()},
                    true);
    const std::string log = ReadWholeFile(box.Log());
    EXPECT_EQ(ReadWholeFile(out + "/errors"), "") << log;
    EXPECT_EQ(Trim(ReadWholeFile(out + "/status")), "0") << log;
    size_t lines = 0;
    for (size_t at = log.find("connection was lost"); at != std::string::npos;
         at = log.find("connection was lost", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(log.find("mpris: the bus failed"), std::string::npos) << log;
}

// Two players at once, each on a library of its own, on one session bus:
// the first takes the interface's name, the second an instance name beside
// it, and playerctl reaches each by its name; once the first has stopped,
// the second is still there.
TEST(MprisRun, ASecondPlayerAtOnceIsReachedByItsInstanceName) {
    for (const char* tool : {"dbus-run-session", "playerctl"}) {
        if (!ProgramOnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ProgramSandbox first("mpris first"), second("mpris second");
    ASSERT_TRUE(first.root.ok());
    ASSERT_TRUE(second.root.ok());
    ASSERT_EQ(MakeLibraryFirst(first), 0) << ReadWholeFile(first.Log());
    ASSERT_EQ(MakeLibraryFirst(second), 0) << ReadWholeFile(second.Log());
    // Each program in its sandbox's environment with the bus's address.
    const auto start = [](const ProgramSandbox& box, const char* pid) {
        std::string line = "env -i " + kt::ShellWord("--chdir=" + box.cwd);
        for (const std::string& e : box.Environment()) line += " " + kt::ShellWord(e);
        line += " \"DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS\" " +
                kt::ShellWord(KESTROVPX_PROGRAM) +
                " --no-gui --audio null --run-ms 60000 --resources " +
                kt::ShellWord(box.resources) + " --log " + kt::ShellWord(box.Log()) + " &\n" + pid +
                "=$!\n";
        return line;
    };
    const std::string out = first.root.File("out");
    fs::create_directories(out);
    const std::string driver = first.root.File("driver.sh");
    WriteText(
        driver,
        ShellStopBounded() + "set -u\nout=" + kt::ShellWord(out) + "\n" +
            R"SH(until_true() { for i in $(seq 1 400); do if eval "$1"; then return 0; fi; sleep 0.05; done; return 1; }
)SH" + start(first, "one") +
            R"SH(until_true 'playerctl -l 2>/dev/null | grep -qx kestrovpx' || echo "no first player" >> "$out/errors"
)SH" + start(second, "two") +
            R"SH(until_true '[ "$(playerctl -l 2>/dev/null | wc -l)" -ge 2 ]' || echo "no second player" >> "$out/errors"
playerctl -l | sort > "$out/both.txt"
for p in $(playerctl -l); do playerctl -p "$p" status > "$out/status-$p.txt" 2>&1; done
stop_bounded $one
echo "$status" > "$out/exit-one.txt"
until_true '! playerctl -l 2>/dev/null | grep -qx kestrovpx' || echo "the first stayed" >> "$out/errors"
playerctl -l > "$out/left.txt" 2>&1
stop_bounded $two
echo "$status" > "$out/exit-two.txt"
)SH");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + first.cwd};
    for (const std::string& e : first.Environment()) command.push_back(e);
    for (const std::string& a :
         {std::string("dbus-run-session"), std::string("--"), std::string("sh"), driver})
        command.push_back(a);
    kt::Run(command);

    EXPECT_EQ(ReadWholeFile(out + "/errors"), "");
    const std::string log = ReadWholeFile(second.Log());
    const std::string prefix = "remote control: org.mpris.MediaPlayer2.";
    const size_t at = log.find(prefix);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string name =
        log.substr(at + prefix.size(), log.find(' ', at + prefix.size()) - at - prefix.size());
    EXPECT_EQ(name.rfind("kestrovpx.instance", 0), 0u) << log.substr(at, 120);
    EXPECT_EQ(ReadWholeFile(out + "/both.txt"), "kestrovpx\n" + name + "\n");
    for (const std::string& player : {std::string("kestrovpx"), name})
        EXPECT_EQ(Trim(ReadWholeFile(out + "/status-" + player + ".txt")), "Stopped") << player;
    EXPECT_EQ(Trim(ReadWholeFile(out + "/left.txt")), name);
    EXPECT_EQ(Trim(ReadWholeFile(out + "/exit-one.txt")), "0");
    EXPECT_EQ(Trim(ReadWholeFile(out + "/exit-two.txt")), "0");
    EXPECT_NE(ReadWholeFile(first.Log())
                  .find("remote control: org.mpris.MediaPlayer2.kestrovpx "
                        "on the session bus"),
              std::string::npos);
}

}  // namespace mpris_run
}  // namespace ovix::mp::host::testing

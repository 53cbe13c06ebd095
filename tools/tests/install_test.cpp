// An installed tree as a user meets it: installed under a prefix with
// `cmake --install`, the prefix moved elsewhere, and files played from there.
// The engine opens its codec module (the FFmpeg formats and APE) from a place
// relative to its program, so the moved tree plays every format; what it
// renders equals ffmpeg's decode of the same files. Without its module the
// tree refuses those formats alone: nothing is found outside the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

using kestrov::testing::Bytes;
using kestrov::testing::RunCapture;
using kestrov::testing::TempDir;

const std::string kJmac = "/usr/share/java/jmac.jar";

// The exit code of a program run quietly (-1 when a signal ended it), after
// the shell words `before` when given.
int ExitCode(const std::vector<std::string>& args, const std::string& before = {}) {
    std::string command = before + "SFXPLAY_QUIET=1";
    for (const std::string& a : args) command += " '" + a + "'";
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sounds to play, made once for the build: a sox-made source and its
// encodings by ffmpeg (ALAC in MP4, FLAC in Matroska: both played through the
// FFmpeg path) and by the Java Monkey's Audio encoder (ffmpeg encodes no APE).
struct Sounds {
    std::string folder;
    std::string File(const char* name) const { return folder + "/" + name; }
};

std::vector<std::vector<std::string>> SoundCommands(const std::string& folder) {
    const std::string source = folder + "/source.wav";
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-i", source};
    std::vector<std::vector<std::string>> commands = {
        // Plain PCM headers ("wavpcm"): the APE encoder takes no extensible ones.
        {"sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", "-t", "wavpcm", source, "synth",
         "1.5", "sine", "440", "pinknoise", "gain", "-3"},
        {"java", "-jar", kJmac, "c2", source, folder + "/song.ape"}};
    for (const auto& [codec, file] : {std::pair{"alac", "song.m4a"}, {"flac", "song.mka"}}) {
        std::vector<std::string> encode = ffmpeg;
        encode.insert(encode.end(), {"-c:a", codec, folder + "/" + file});
        commands.push_back(encode);
    }
    return commands;
}

Sounds MakeSounds() {
    std::string recipe;
    for (const auto& command : SoundCommands("")) {
        for (const std::string& a : command) recipe += a + '\n';
    }
    Sounds sounds;
    sounds.folder = kestrov::testing::SharedFixtures(
        "installed-tree", recipe, {kJmac}, [](const std::string& folder) {
            for (const auto& command : SoundCommands(folder)) {
                if (!kestrov::testing::Run(command)) return false;
            }
            // The APE encoder answers 0 even when it refuses: the file must be there.
            return std::filesystem::exists(folder + "/song.ape") &&
                   std::filesystem::file_size(folder + "/song.ape") > 64u;
        });
    return sounds;
}

// A file's samples as 16-bit PCM, decoded by ffmpeg.
Bytes FfmpegDecode(const std::string& path) {
    Bytes out;
    EXPECT_TRUE(
        RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"}, out))
        << path;
    return out;
}

// A WAV file's samples, read by sox.
Bytes SoxRead(const std::string& path) {
    Bytes out;
    EXPECT_TRUE(RunCapture({"sox", "-D", path, "-t", "raw", "-"}, out)) << path;
    return out;
}

class InstalledTree : public ::testing::Test {
protected:
    // Installs the build under <scratch>/a and moves it to <scratch>/b, as a
    // user who unpacks a tree somewhere else would.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        sounds = MakeSounds();
        ASSERT_FALSE(sounds.folder.empty()) << "sounds not made";
        const std::string first = dir.File("a");
        ASSERT_TRUE(kestrov::testing::Run(
            {CMAKE_PROGRAM, "--install", KESTROV_BUILD_DIR, "--prefix", first}));
        std::filesystem::rename(first, tree);
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        ASSERT_TRUE(std::filesystem::create_directory(out));
    }
    std::string Rendered(const std::string& input) const {
        const std::string name = input.substr(input.find_last_of('/') + 1);
        return out + "/" + name.substr(0, name.find_last_of('.')) + ".wav";
    }

    TempDir dir{"install"};
    Sounds sounds;
    const std::string tree = dir.File("b");
    const std::string program = tree + "/bin/sfxplay";
    const std::string module = tree + "/lib/kestrov/kestrov_codec.so";
    const std::string out = dir.File("out");
};

TEST_F(InstalledTree, MovedTreePlaysEveryFormat) {
    ASSERT_TRUE(std::filesystem::exists(module)) << module;
    // The FFmpeg path (ALAC in MP4, FLAC in Matroska), APE through the
    // module's decompressor, and WAV, which needs no module.
    for (const char* name : {"song.m4a", "song.mka", "song.ape", "source.wav"}) {
        const std::string input = sounds.File(name);
        ASSERT_EQ(ExitCode({program, "--out", out, "--format", "s16", input}), 0) << name;
        const Bytes expected = FfmpegDecode(input);
        const Bytes rendered = SoxRead(Rendered(input));
        ASSERT_FALSE(expected.empty()) << name;
        ASSERT_EQ(rendered.size(), expected.size()) << name;
        EXPECT_TRUE(rendered == expected) << name;
    }
}

TEST_F(InstalledTree, WithoutItsModuleOnlyTheModulesFormatsAreRefused) {
    // The module is looked for in the tree alone: the build's own copy is
    // never tried, neither through the library search path nor as the
    // working folder.
    ASSERT_TRUE(std::filesystem::remove(module));
    const std::string build_modules = std::string(KESTROV_BUILD_DIR) + "/lib/kestrov";
    ASSERT_TRUE(std::filesystem::exists(build_modules + "/kestrov_codec.so"));
    const struct {
        const char* name;
        int exit_code;  // sfxplay's: 0 played, 5 a file the engine cannot open
    } cases[] = {{"song.m4a", 5}, {"song.ape", 5}, {"source.wav", 0}};
    for (const auto& c : cases) {
        const std::string input = sounds.File(c.name);
        EXPECT_EQ(
            ExitCode({"env", "LD_LIBRARY_PATH=" + build_modules, program, "--out", out, input},
                     "cd '" + build_modules + "' && "),
            c.exit_code)
            << c.name;
        EXPECT_EQ(std::filesystem::exists(Rendered(input)), c.exit_code == 0) << c.name;
    }
}

// The player's strings, art and fonts lie in the tree's shared data, where an
// installed kestrovpx looks for its resources: started from another folder,
// with a home of its own and no XDG folders set, it scans a music folder and
// plays it into a WAV file, whose samples are the song's (sox reads both).
TEST_F(InstalledTree, PlayerFindsItsResourcesAndPlaysFromAnotherFolder) {
    const std::string media = tree + "/share/kestrov/media";
    for (const char* name : {"strings.xml", "strings_en.xml"}) {
        ASSERT_TRUE(std::filesystem::is_regular_file(media + "/" + name)) << name;
        EXPECT_TRUE(kestrov::testing::Run({"xmllint", "--noout", media + "/" + name})) << name;
    }
    // The placeholder art and the GUI's fonts lie beside them.
    for (const char* name : {"button_sq_off.png", "led_rd_off.png", "slider_button.png",
                             "FreeSans.ttf", "FreeSansBold.ttf", "DroidSansFallbackFull.ttf"})
        EXPECT_TRUE(std::filesystem::is_regular_file(media + "/" + name)) << name;
    const std::string player = tree + "/bin/kestrovpx";
    if (!std::filesystem::exists(player)) GTEST_SKIP() << "kestrovpx is not installed";
    const std::string home = dir.File("home");
    const std::string music = dir.File("music");
    const std::string elsewhere = dir.File("elsewhere");
    for (const std::string& folder : {home, music, elsewhere})
        ASSERT_TRUE(std::filesystem::create_directory(folder)) << folder;
    std::filesystem::copy_file(sounds.File("source.wav"), music + "/song.wav");
    const std::string script = elsewhere + "/steps.txt";
    {
        std::ofstream steps(script);
        steps << "await \"the file output stops at the list's end\"\n";
    }
    const std::string wav = elsewhere + "/out.wav";
    std::vector<std::string> run = {
        "env",         "-u", "XDG_DATA_HOME", "-u", "XDG_CACHE_HOME", "-u", "XDG_CONFIG_HOME",
        "HOME=" + home};
    run.insert(run.end(), {player, "--no-gui", "--loop", "off", "--script", script, "--run-ms",
                           "60000", "--audio", "file:" + wav, "--music", music});
    EXPECT_EQ(ExitCode(run, "cd '" + elsewhere + "' && "), 0);
    // The library lies under the home's data folder; the working folder
    // holds the script and the sound alone.
    EXPECT_TRUE(std::filesystem::is_regular_file(
        home + "/.local/share/kestrovpx/Documents/KestrovPX/kestrovpx.db"));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(elsewhere))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"out.wav", "steps.txt"}));
    Bytes played;
    ASSERT_TRUE(
        RunCapture({"sox", "-D", wav, "-t", "raw", "-e", "signed", "-b", "16", "-"}, played));
    const Bytes song = SoxRead(sounds.File("source.wav"));
    ASSERT_FALSE(song.empty());
    ASSERT_GE(played.size(), song.size());
    EXPECT_TRUE(std::equal(song.begin(), song.end(), played.begin()));
    // What follows the song is the output's silence until the stop.
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(song.size()), played.end(),
                            [](auto b) { return b == 0; }));
}

// What is installed is what the README's table lists, and no more: the two
// programs, the codec module, the shared data and the pages; no test
// program, server or library of the build. The manifest names it all.
TEST_F(InstalledTree, HoldsThePlayersFilesAlone) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        const std::string relative = entry.path().lexically_relative(tree).string();
        if (relative.rfind("share/kestrov/media/", 0) == 0 ||
            relative.rfind("share/doc/kestrov/", 0) == 0 || entry.is_directory())
            continue;
        found.push_back(relative);
    }
    // (the short sound to try is made only where sox is installed)
    std::erase(found, "share/kestrov/demo.wav");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"bin/kestrovpx", "bin/sfxplay",
                                               "lib/kestrov/kestrov_codec.so"}));
    // The pages a packager ships beside the README, laid out as in the
    // source, so that their links between each other hold.
    const fs::path docs = tree + "/share/doc/kestrov";
    EXPECT_TRUE(fs::is_regular_file(docs / "README.md"));
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KESTROV_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() != ".md") continue;
        ++pages;
        EXPECT_TRUE(fs::is_regular_file(docs / "docs" / entry.path().filename()))
            << entry.path().filename();
    }
    EXPECT_GT(pages, 0);
    // The install's manifest, which a packager's uninstall or file list reads,
    // names every file and link installed, and nothing else.
    std::vector<std::string> installed, listed;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_symlink() || entry.is_regular_file())
            installed.push_back(entry.path().lexically_relative(tree).string());
    }
    std::ifstream manifest(std::string(KESTROV_BUILD_DIR) + "/install_manifest.txt");
    const fs::path first = dir.File("a");
    for (std::string line; std::getline(manifest, line);)
        listed.push_back(fs::path(line).lexically_relative(first).string());
    std::sort(installed.begin(), installed.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_GT(installed.size(), 3u);
    EXPECT_EQ(listed, installed);
}

// An install over an earlier one (a listener's update of the tree, a
// packager's second staging) writes a manifest that names every file and
// link again: removing what it names, as an uninstall by it does, leaves no
// file or link of the tree behind. (A link already in place, which CMake
// passes over when it resolves to the same file, is laid and listed anew.)
TEST_F(InstalledTree, AnInstallOverTheTreeUninstallsWholeByItsManifest) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(kestrov::testing::Run(
        {CMAKE_PROGRAM, "--install", KESTROV_BUILD_DIR, "--prefix", tree}, "/dev/null"));
    const std::string manifest = std::string(KESTROV_BUILD_DIR) + "/install_manifest.txt";
    ASSERT_TRUE(
        kestrov::testing::Run({"sh", "-c", "xargs -d '\\n' rm -- < \"$1\"", "-", manifest}));
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_symlink() || !entry.is_directory())
            left.push_back(entry.path().lexically_relative(tree).string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A packager's tree names nothing of the machine it was built on: no file
// holds the path of the source or the build folder (a check's failure
// message once named the build folder's unity units), and no program or
// module asks the loader to search a folder of the build (no RPATH or
// RUNPATH), so the tree runs wherever it is moved. The links to the Debian
// fonts are links, not files of the tree.
TEST_F(InstalledTree, NamesNoFolderOfTheBuildMachine) {
    KESTROV_SKIP_UNDER_SANITIZERS(
        "the sanitizers' instrumentation names each source file's path in the code it adds; a "
        "packager's build has none, and the plain pass checks its tree");
    namespace fs = std::filesystem;
    const std::string folders[] = {std::string(KESTROV_SOURCE_DIR) + "/",
                                   std::string(KESTROV_BUILD_DIR) + "/"};
    int elf = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        for (const std::string& folder : folders)
            EXPECT_EQ(bytes.find(folder), std::string::npos) << path << " names " << folder;
        if (bytes.compare(0, 4, "\177ELF") != 0) continue;
        ++elf;
        std::string dynamic;
        ASSERT_TRUE(RunCapture({"readelf", "-d", path}, dynamic)) << path;
        EXPECT_EQ(dynamic.find("PATH"), std::string::npos) << path << ":\n" << dynamic;
    }
    EXPECT_EQ(elf, 3);  // the two programs and the codec module
}

// A build folder outlives the compiler cache it was configured with: once the
// cache's program is removed, configuring again (as scripts/play.sh does at
// each run) looks for it again rather than keep a launcher every compile
// would fail on. A launcher given on the command line is kept. Only the
// configure runs (the libraries and programs alone), not the build.
TEST(ConfiguredBuild, ForgetsACompilerCacheRemovedSinceAndKeepsAGivenLauncher) {
    TempDir dir{"configure"};
    ASSERT_TRUE(dir.ok());
    const std::string cache = dir.File("cache");
    ASSERT_TRUE(kestrov::testing::WriteFile(cache, std::string("#!/bin/sh\nexec \"$@\"\n")));
    ASSERT_EQ(::chmod(cache.c_str(), 0755), 0);
    const std::string build = dir.File("build");
    const auto configure = [&](std::vector<std::string> options) {
        std::vector<std::string> argv = {CMAKE_PROGRAM, "-S",    KESTROV_SOURCE_DIR,   "-B", build,
                                         "-G",          "Ninja", "-DKESTROV_TESTS=OFF"};
        argv.insert(argv.end(), options.begin(), options.end());
        return kestrov::testing::Run(argv, "/dev/null");
    };
    const auto read = [&](const std::string& name) {
        const Bytes bytes = kestrov::testing::ReadFile(build + "/" + name);
        return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(configure({"-DKESTROV_CCACHE=" + cache}));
    ASSERT_NE(read("CMakeFiles/rules.ninja").find(cache), std::string::npos)
        << "the cache is not used";
    ASSERT_TRUE(std::filesystem::remove(cache));
    ASSERT_TRUE(configure({}));
    EXPECT_EQ(read("CMakeFiles/rules.ninja").find(cache), std::string::npos);
    EXPECT_EQ(read("CMakeCache.txt").find(cache), std::string::npos);
    ASSERT_TRUE(configure({"-DCMAKE_CXX_COMPILER_LAUNCHER=/usr/bin/nice"}));
    ASSERT_TRUE(configure({}));
    EXPECT_NE(read("CMakeFiles/rules.ninja").find("/usr/bin/nice "), std::string::npos);
}

}  // namespace

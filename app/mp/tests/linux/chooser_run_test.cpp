// The desktop's chooser as the real program opens it, headless, with a
// stand-in zenity on PATH that answers each call from a list: a folder for
// the library's "add folder" message becomes a granted source; an equaliser
// import without a file opens the chooser and the chosen filter list is
// copied into the caches' "tmp" folder and imported from there; a cancel,
// a FIFO, a folder, a missing file and a name that is no UTF-8 each end in
// a failure line with nothing delivered, and the run goes on to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace chooser_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

TEST(ChooserRun, ChosenFoldersAndFilesArriveAndEveryOtherAnswerFails) {
    ProgramSandbox box("chooser-run");
    ASSERT_TRUE(box.root.ok());
    const std::string root = fs::canonical(box.root.path()).string();
    const std::string picks = root + "/picks", answers = root + "/answers", bin = root + "/bin";
    const std::string folder = root + "/Chosen Music";
    for (const std::string& f : {picks, answers, bin, folder}) fs::create_directories(f);
    ASSERT_TRUE(kt::Run({"sox", "-q", "-n", "-r", "44100", "-c", "2", folder + "/tone.flac",
                         "synth", "1", "sine", "500"}));
    const std::string list = picks + "/Chooser Pick.txt";
    WriteText(list, "Preamp: -1.0 dB\nFilter 1: ON PK Fc 2 kHz Gain -1.5 dB Q 2.0\n");
    const std::string fifo = picks + "/pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(picks + "/a folder.txt");
    const std::string latin1 = picks + "/caf\xE9.txt";
    WriteText(latin1, "Preamp: -2.0 dB\n");

    // Answer N: what the N-th call prints and its exit status.
    const std::vector<std::pair<std::string, int>> replies = {{folder, 0},
                                                              {list, 0},
                                                              {"", 1},
                                                              {fifo, 0},
                                                              {picks + "/a folder.txt", 0},
                                                              {picks + "/missing.txt", 0},
                                                              {latin1, 0}};
    for (size_t i = 0; i < replies.size(); ++i) {
        WriteText(answers + "/" + std::to_string(i + 1), replies[i].first);
        WriteText(answers + "/" + std::to_string(i + 1) + ".status",
                  std::to_string(replies[i].second));
    }
    WriteText(bin + "/zenity",
              "#!/bin/sh\n"
              "a='" +
                  answers +
                  "'\n"
                  "n=$(( $(cat \"$a/count\" 2>/dev/null || echo 0) + 1 ))\n"
                  "echo $n > \"$a/count\"\n"
                  "echo \"$@\" >> \"$a/calls\"\n"
                  "if [ -s \"$a/$n\" ]; then cat \"$a/$n\"; echo; fi\n"
                  "exit $(cat \"$a/$n.status\" 2>/dev/null || echo 1)\n");
    fs::permissions(bin + "/zenity", fs::perms::owner_all);

    std::string steps = "frames 20\nuimsg DB_FOLDER_ADD\nframes 20\n";
    for (size_t i = 1; i < replies.size(); ++i) steps += "import eq\nframes 20\n";
    steps += "frames 120\n";
    const std::string script = root + "/steps.txt";
    WriteText(script, steps);

    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (std::string e : DrawingEnvironment(box)) {
        if (e.rfind("PATH=", 0) == 0) e = "PATH=" + bin + ":/usr/bin:/bin";
        command.push_back(e);
    }
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--audio"), std::string("null"),
          std::string("--script"), script, std::string("--run-ms"), std::string("60000"),
          std::string("--resources"), box.resources, std::string("--log"), box.Log()})
        command.push_back(a);
    const bool ran = kt::Run(command);
    const std::string log = ReadWholeFile(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    // Every call was answered, the folder's with a folder selection.
    EXPECT_EQ(ReadWholeFile(answers + "/count"), std::to_string(replies.size()) + "\n");
    const std::string calls = ReadWholeFile(answers + "/calls");
    EXPECT_EQ(calls.rfind("--file-selection --directory\n", 0), 0u) << calls;
    EXPECT_EQ(CountOf(calls, "--file-selection\n"), replies.size() - 1) << calls;

    // The folder: granted, and the core told.
    EXPECT_NE(log.find("APP_FolderAccess(\"" + folder + "\", 1)"), std::string::npos) << log;

    // The list: copied into tmp, the copy delivered and imported.
    const std::string tmp = root + "/cache/kestrovpx/tmp";
    EXPECT_EQ(ReadWholeFile(tmp + "/Chooser Pick.txt"), ReadWholeFile(list));
    EXPECT_EQ(CountOf(log, "Successfully selected file: " + tmp + "/Chooser Pick.txt"), 1u) << log;
    EXPECT_NE(ReadWholeFile(box.LibraryFolder() + "/eq_presets.xml").find("Chooser Pick"),
              std::string::npos)
        << log;

    // The rest: each a failure line, nothing else in tmp (beside the
    // player's own hidden marker).
    EXPECT_EQ(CountOf(log, "File selection failed or was cancelled."), replies.size() - 2) << log;
    EXPECT_EQ(CountOf(log, "Successfully selected file"), 1u) << log;
    for (const char* why : {"Source is no regular file: ", "Source file does not exist",
                            "the chosen path is no UTF-8 text"})
        EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;
    EXPECT_EQ(CountOf(log, "Source is no regular file: "), 2u) << log;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        const std::string name = entry.path().filename();
        if (name[0] != '.') names.push_back(name);
    }
    EXPECT_EQ(names, std::vector<std::string>{"Chooser Pick.txt"});
}

}  // namespace chooser_run
}  // namespace ovix::mp::host::testing

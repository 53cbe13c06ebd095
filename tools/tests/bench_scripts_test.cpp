// The benchmark scripts refuse a count that is no whole number above 0 by
// the option that gave it, before they build, start or measure anything.
// They run with a PATH of bash and dirname alone, so that a script that let
// a count through could not go on to build or measure: it stops at its first
// tool. The play script is checked the same way for the words it takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

class BenchScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        ASSERT_TRUE(kestrov::testing::Run({"mkdir", tmp_.File("bin")}));
        for (const char* tool : {"/bin/bash", "/usr/bin/dirname"}) {
            const std::string name = tool;
            ASSERT_EQ(::symlink(tool, tmp_.File("bin/" + name.substr(name.rfind('/') + 1)).c_str()),
                      0);
        }
    }
    // The script's run with `arguments`: false unless it exited with 0.
    bool RunScript(const std::string& script, const std::vector<std::string>& arguments,
                   std::string& out, std::string& err) {
        std::vector<std::string> argv = {
            "/usr/bin/env",          "-i",        "PATH=" + tmp_.File("bin"),
            "TMPDIR=" + tmp_.path(), "/bin/bash", script};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return kestrov::testing::RunCapture(argv, out, &err);
    }

    const std::string bench_ = std::string(KESTROV_SOURCE_DIR) + "/bench/";
    kestrov::testing::TempDir tmp_{"bench-scripts"};
};

TEST_F(BenchScripts, ACountBelowOneIsRefusedByItsOption) {
    const struct {
        const char* script;
        std::vector<const char*> counts;  // the options that take a count
    } cases[] = {
        {"big_list_frames.sh", {"-e", "-f", "-n"}},
        {"browse_vs_curl.sh", {"-n"}},
        {"dms_containers_vs_minidlna.sh", {"-n", "-s"}},
        {"dms_paging_vs_minidlna.sh", {"-n", "-s", "-p"}},
        {"eq31_vs_sox.sh", {"-n", "-s"}},
        {"first_picture.sh", {"-n"}},
        {"frame_times.sh", {"-n"}},
        {"ftp_scan_vs_curl.sh", {"-n", "-s"}},
        {"paced_writes.sh", {"-n"}},
        {"play_cpu_vs_sfxplay.sh", {"-n"}},
        {"play_vs_decoders.sh", {"-n", "-s"}},
        {"resample_vs_soxr.sh", {"-n"}},
        {"rescan_vs_mpd.sh", {"-n", "-s"}},
        {"smb_read_vs_smbclient.sh", {"-n"}},
        {"start_vs_mpd.sh", {"-n"}},
        {"stream_flac_vs_flac.sh", {"-n"}},
    };
    for (const auto& c : cases) {
        const std::string script = bench_ + c.script;
        for (const char* option : c.counts) {
            for (const char* value : {"0", "2x"}) {
                std::string out, err;
                EXPECT_FALSE(RunScript(script, {option, value}, out, err));
                EXPECT_EQ(err, script + ": " + option + ": '" + value +
                                   "' is not a whole number above 0\n")
                    << c.script << " " << option << " " << value;
                EXPECT_EQ(out, "") << c.script;
            }
        }
    }
}

// A benchmark program that is not there is named, with the switch that builds it.
TEST_F(BenchScripts, AMissingProgramIsNamed) {
    for (const char* script : {"dms_lib_vs_lighttpd.sh", "ftp_retr_vs_vsftpd.sh"}) {
        std::string out, err;
        EXPECT_FALSE(RunScript(bench_ + script, {"-b", "/nonexistent/bench"}, out, err));
        EXPECT_EQ(err,
                  bench_ + script + ": /nonexistent/bench is missing (cmake -DKESTROV_BENCH=ON)\n");
    }
}

// scripts/play.sh says what it takes on --help (standard output, exit 0), and
// refuses a word it does not take with the same text and exit 2, before it
// installs or builds anything: with the PATH of bash and dirname alone, a
// script that went on would stop at its first tool with another answer.
TEST_F(BenchScripts, PlayScriptSaysWhatItTakes) {
    const std::string script = std::string(KESTROV_SOURCE_DIR) + "/scripts/play.sh";
    const std::string usage = "usage: scripts/play.sh DIR | --window [DIR] | --shot OUT.png";
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        std::string says;  // the error's first line; empty for the help
    } cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--help", "x"}, 2, "--help takes nothing after it"},
        {{"--bogus"}, 2, "--bogus: not an option of this script"},
        {{"song.wav", "--format"}, 2, "--format: not an option of this script"},
        {{"--shot"}, 2, "--shot takes the PNG file to write"},
        {{"--shot", "a.png", "b.png"}, 2, "--shot takes the PNG file to write"},
        {{"--window", "/nonexistent/music"}, 2, "--window: /nonexistent/music is not a folder"},
        {{"--window", tmp_.path(), tmp_.path()}, 2, "--window takes one music folder at most"},
    };
    for (const auto& c : cases) {
        // (the shell after the script tells its exit code on standard error)
        std::vector<std::string> argv = {"/usr/bin/env",
                                         "-i",
                                         "PATH=" + tmp_.File("bin"),
                                         "/bin/bash",
                                         "-c",
                                         "bash \"$@\"; echo \"exit $?\" >&2",
                                         "-",
                                         script};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string out, err;
        ASSERT_TRUE(kestrov::testing::RunCapture(argv, out, &err));
        const std::string exit_line = "exit " + std::to_string(c.exit_code) + "\n";
        ASSERT_GE(err.size(), exit_line.size()) << c.arguments[0];
        EXPECT_EQ(err.substr(err.size() - exit_line.size()), exit_line) << c.arguments[0];
        const std::string& text = c.exit_code == 0 ? out : err;
        EXPECT_EQ(text.rfind(c.says.empty() ? usage : script + ": " + c.says, 0), 0u)
            << c.arguments[0] << ":\n"
            << text;
        EXPECT_NE(text.find(usage), std::string::npos) << c.arguments[0];
        if (c.exit_code != 0) {
            EXPECT_EQ(out, "") << c.arguments[0];
        }
    }
}

// scripts/install-deps.sh run by a user who is not root installs through
// sudo; where there is none (a fresh Debian whose installer was given a root
// password) it says to run it as root, before apt-get is asked anything.
// Stand-ins on the PATH answer for the machine: `id` for a user, dpkg-query
// for a machine without the packages, and apt-get and sudo (when there is
// one) writing down how they were called.
TEST_F(BenchScripts, PackageScriptAsAUserNeedsSudoOrSaysToRunAsRoot) {
    const std::string script = std::string(KESTROV_SOURCE_DIR) + "/scripts/install-deps.sh";
    const std::string calls = tmp_.File("calls.txt");
    const auto stand_in = [&](const std::string& name, const std::string& body) {
        const std::string path = tmp_.File("bin/" + name);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, "#!/bin/bash\n" + body));
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    };
    stand_in("id", "echo 1000\n");
    stand_in("dpkg-query", "exit 0\n");
    stand_in("apt-get", "echo \"apt-get $*\" >> '" + calls + "'\n");
    const struct {
        bool sudo;
        int exit_code;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        ::unlink(calls.c_str());
        if (c.sudo) stand_in("sudo", "echo \"sudo $1\" >> '" + calls + "'\n");
        std::string out, err;
        const std::vector<std::string> argv = {"/usr/bin/env",
                                               "-i",
                                               "PATH=" + tmp_.File("bin"),
                                               "/bin/bash",
                                               "-c",
                                               "bash \"$1\"; echo \"exit $?\"",
                                               "-",
                                               script};
        ASSERT_TRUE(kestrov::testing::RunCapture(argv, out, &err)) << err;
        const std::string exit_line = "exit " + std::to_string(c.exit_code) + "\n";
        ASSERT_GE(out.size(), exit_line.size()) << out;
        EXPECT_EQ(out.substr(out.size() - exit_line.size()), exit_line) << out << err;
        EXPECT_EQ(out.rfind("installing: build-essential ", 0), 0u) << out;
        const kestrov::testing::Bytes called = kestrov::testing::ReadFile(calls);
        const std::string said(called.begin(), called.end());
        if (c.sudo) {
            // Every change went through sudo: apt-get itself was never run.
            EXPECT_NE(said.find("sudo apt-get"), std::string::npos) << said;
            EXPECT_EQ(said.find("\napt-get"), std::string::npos) << said;
            EXPECT_NE(said.rfind("apt-get", 0), 0u) << said;
        } else {
            EXPECT_EQ(said, "");
            EXPECT_EQ(err, script +
                               ": apt-get needs root, and there is no sudo here: run this "
                               "script as root, or install sudo first\n");
        }
    }
}

}  // namespace

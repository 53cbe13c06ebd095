// The benchmark scripts refuse a count that is no whole number above 0 by
// the option that gave it, before they build, start or measure anything.
// They run with a PATH of bash and dirname alone, so that a script that let
// a count through could not go on to build or measure: it stops at its first
// tool.
#include <gtest/gtest.h>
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

}  // namespace

// The main of every test program: GoogleTest's, with two additions.
//
// Each case's outcome goes, one line a case, to the file KESTROV_CASE_LOG
// names when it is set (scripts/test.sh sets it for a pass): "passed",
// "failed", "skipped" or "left-out", the program, the case, the reason of a
// skip. The processes of a pass run side by side and append to the one file;
// each line is one write() to a file opened for appending, so lines never
// mix.
//
// Under CI (kestrov::testing::UnderCi) a case skipped for a reason that is
// none of the left-out markers (kestrov/testing.h) fails the program, its
// reason printed after GoogleTest's own summary (where CTest's test of a run
// whose cases were all skipped no longer matches).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrov/testing.h"

namespace {

bool LeftOut(const std::string& why) {
    for (const char* marker : {KESTROV_LEFT_OUT_UNDER_SANITIZERS, KESTROV_NOT_IN_THIS_BUILD,
                               KESTROV_NOT_ON_THIS_PROCESSOR}) {
        if (why.rfind(marker, 0) == 0) return true;
    }
    return false;
}

// The text of the first skip among `result`'s parts, on one line.
std::string SkipReason(const testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.skipped()) continue;
        std::string why = part.message();
        for (char& c : why) {
            if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        }
        const size_t first = why.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : why.substr(first);
    }
    return {};
}

// The first failure of a suite's SetUpTestSuite, after which GoogleTest
// skips its cases without a reason of their own.
std::string SetUpFailure(const testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.failed()) continue;
        std::string why = part.message();
        // (ADD_FAILURE's text follows GoogleTest's own line "Failed")
        if (why.rfind("Failed\n", 0) == 0) why.erase(0, 7);
        for (char& c : why) {
            if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        }
        return "the suite's set-up failed: " + why;
    }
    return {};
}

class CaseRecord : public testing::EmptyTestEventListener {
public:
    explicit CaseRecord(std::string program) : program_(std::move(program)) {
        if (const char* path = std::getenv("KESTROV_CASE_LOG"); path != nullptr && *path != '\0') {
            fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
    }

    void OnTestEnd(const testing::TestInfo& info) override {
        const testing::TestResult& result = *info.result();
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        std::string outcome = "passed";
        std::string why;
        // A skip in the suite's SetUpTestSuite is recorded there, and none of
        // its cases runs (their own results hold nothing).
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        const bool suite_skipped = suite != nullptr && suite->ad_hoc_test_result().Skipped();
        if (result.Failed()) {
            outcome = "failed";
        } else if (result.Skipped() || suite_skipped) {
            why = SkipReason(result);
            if (why.empty() && suite != nullptr) why = SkipReason(suite->ad_hoc_test_result());
            if (why.empty() && suite != nullptr) why = SetUpFailure(suite->ad_hoc_test_result());
            if (LeftOut(why)) {
                outcome = "left-out";
            } else {
                outcome = "skipped";
                skipped_.push_back(name + ": " + (why.empty() ? "(no reason given)" : why));
            }
        }
        if (fd_ < 0) return;
        const std::string line = outcome + "\t" + program_ + "\t" + name + "\t" + why + "\n";
        if (::write(fd_, line.data(), line.size()) < 0) {
            std::fprintf(stderr, "KESTROV_CASE_LOG: the line of %s could not be written\n",
                         name.c_str());
        }
    }

    // The program's exit status: GoogleTest's, or 1 when a case skipped
    // under CI.
    int Finish(int status) const {
        if (skipped_.empty() || !kestrov::testing::UnderCi()) return status;
        std::printf(
            "[  FAILED  ] %zu case%s skipped under CI=true, where nothing a case needs may be "
            "missing (scripts/install-deps.sh --tests):\n",
            skipped_.size(), skipped_.size() == 1 ? "" : "s");
        for (const std::string& line : skipped_) std::printf("[  FAILED  ] %s\n", line.c_str());
        std::fflush(stdout);
        return status != 0 ? status : 1;
    }

private:
    std::string program_;
    int fd_ = -1;
    std::vector<std::string> skipped_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string program = argc > 0 ? argv[0] : "?";
    program = program.substr(program.find_last_of('/') + 1);
    // GoogleTest owns and deletes its listeners.
    auto* record = new CaseRecord(program);
    testing::UnitTest::GetInstance()->listeners().Append(record);
    const int status = RUN_ALL_TESTS();
    return record->Finish(status);
}

// The processor texts of the hardware set-up: the model, word size and
// processor count of processor tables as x86, 64-bit ARM and older ARM
// kernels write them, and this machine's against lscpu and getconf's online processors.
#include "util/time/cpu_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kestrov/testing.h"

namespace ovix::mp::util {
namespace {

// Word size and count are passed in, so the expected "(64-bit) [#4]" is the same whatever the
// table says. The first processor's model wins over the second's. Without a model name the text
// comes from "Hardware" or the capitalised "Processor" line, then from the machine name, and at
// last is "-". "pni" is the kernel's flag name for SSE3.
TEST(CpuDescription, ProcessorTablesOfEachKind) {
    const struct {
        const char* name;
        const char* table;
        const char* machine;
        const char* processor;
        const char* vector;
    } kCases[] = {
        {"x86 with AVX2",
         "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU\nflags\t\t: fpu sse sse2 ssse3 "
         "sse4_1 sse4_2 avx avx2\n\nprocessor\t: 1\nmodel name\t: other\nflags\t\t: sse2\n",
         "x86_64", "Intel(R) Xeon(R) CPU | (64-bit) [#4]", "AVX2"},
        {"x86 with SSE3 only as pni", "model name : Old\nflags : fpu sse sse2 pni\n", "i686",
         "Old | (64-bit) [#4]", "SSE3"},
        {"64-bit ARM", "processor\t: 0\nFeatures\t: fp asimd evtstrm\nHardware\t: BCM2835\n",
         "aarch64", "BCM2835 | (64-bit) [#4]", "NEON64"},
        {"older ARM", "Processor\t: ARMv7 Processor rev 10 (v7l)\nFeatures\t: half thumb vfpv3\n",
         "armv7l", "ARMv7 Processor rev 10 (v7l) | (64-bit) [#4]", "VFPv3"},
        {"an empty table", "", "riscv64", "riscv64 | (64-bit) [#4]", "-"},
        {"nothing at all", "no colon here\n", "", "- | (64-bit) [#4]", "-"},
    };
    for (const auto& c : kCases) {
        // Adds the case's name to any failure below, since the expected texts alone don't tell
        // which table was read.
        SCOPED_TRACE(c.name);
        const SCpuDescription d = DescribeCpu(c.table, c.machine, 64, 4);
        EXPECT_EQ(d.processor, c.processor);
        EXPECT_EQ(d.vector, c.vector);
    }
}

TEST(CpuDescription, ThisMachineAsLscpuAndGetconfSeeIt) {
    std::string lscpu, nproc;
    if (!kestrov::testing::RunCapture({"lscpu"}, lscpu) ||
        !kestrov::testing::RunCapture({"getconf", "_NPROCESSORS_ONLN"}, nproc))
        GTEST_SKIP() << "util-linux and libc-bin are needed";
    std::string model;
    std::istringstream lines(lscpu);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Model name:", 0) == 0) {
            // 11 is the length of "Model name:"; the padding that lscpu puts after it is skipped.
            model = line.substr(line.find_first_not_of(" ", 11));
            break;
        }
    while (!nproc.empty() && nproc.back() == '\n') nproc.pop_back();
    const SCpuDescription d = GetCpuDescription();
    // lscpu may print no model, and then only the other parts are checked. rfind from position 0
    // tests that the text starts with the model.
    if (!model.empty()) {
        EXPECT_EQ(d.processor.rfind(model, 0), 0u) << d.processor << " / " << model;
    }
    // The word size is that of the running program: 8-byte pointers give "64-bit".
    EXPECT_NE(d.processor.find(" | (" + std::to_string(sizeof(void*) * 8) + "-bit)"),
              std::string::npos);
    EXPECT_NE(d.processor.find("[#" + nproc + "]"), std::string::npos) << d.processor;
    EXPECT_FALSE(d.vector.empty());
}

}  // namespace
}  // namespace ovix::mp::util

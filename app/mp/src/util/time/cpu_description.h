// The processor as the hardware set-up shows it: a processor text (model,
// word size, processor count) and the best vector unit it offers, read from
// the kernel's processor table.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::util {

struct SCpuDescription {
    std::string processor;  // "MODEL | (64-bit) [#8]"
    std::string vector;     // "AVX2", "SSE4.2", "NEON64" ...; "-" without any
};

// From a text laid out as /proc/cpuinfo ("key<tabs>: value" lines): the
// first "model name" (else "Hardware", else "Processor", else `machine`),
// the word size and the processor count; the vector unit from the first
// "flags" or "Features" line.
SCpuDescription DescribeCpu(const std::string& cpuinfo, const std::string& machine,
                            int32_t word_bits, uint32_t processors);
// This machine's (/proc/cpuinfo, uname, the processor count).
SCpuDescription GetCpuDescription();

}  // namespace ovix::mp::util

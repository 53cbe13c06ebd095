// Operating-system figures and processor features from sysconf, statvfs, uname, cpuid and the
// auxiliary vector.

#include "oxalib/os.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) || defined(__arm__)
#include <sys/auxv.h>
#endif

namespace oxa::os {

namespace {

// Written once; racing first calls compute the same value.
std::atomic<std::uint32_t> g_cpu_count{0};
// -1 until the feature flags are known.
std::atomic<std::int64_t> g_cpu_flags{-1};

#if defined(__x86_64__) || defined(__i386__)
std::uint32_t detect_cpu_flags() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    std::uint32_t flags = 0;
    if (edx & (1u << 23)) flags |= cpu_mmx;
    if (edx & (1u << 25)) flags |= cpu_sse;
    if (edx & (1u << 26)) flags |= cpu_sse2;
    if (ecx & (1u << 0)) flags |= cpu_sse3;
    if (ecx & (1u << 19)) flags |= cpu_sse41;
    if (ecx & (1u << 20)) flags |= cpu_sse42;
    if (ecx & (1u << 25)) flags |= cpu_aes;
    if (ecx & (1u << 30)) flags |= cpu_rdrand;

    // AVX state must be enabled by the operating system (XCR0 bits 1 and 2), else AVX code
    // faults even on a processor that has it.
    bool os_avx = false;
    // AVX-512 state: the opmask and both halves of the 512-bit registers too (bits 5 to 7).
    bool os_avx512 = false;
    if ((ecx & (1u << 27)) != 0) {  // OSXSAVE
        unsigned xcr0_lo = 0, xcr0_hi = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
        os_avx = (xcr0_lo & 0x6u) == 0x6u;
        os_avx512 = (xcr0_lo & 0xE6u) == 0xE6u;
    }
    if (os_avx && (ecx & (1u << 28))) flags |= cpu_avx;
    if (os_avx && (ecx & (1u << 12))) flags |= cpu_fma;

    unsigned max_leaf = __get_cpuid_max(0, nullptr);
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        if (os_avx && (ebx & (1u << 5))) flags |= cpu_avx2;
        // F (bit 16), DQ (17), VL (31).
        constexpr unsigned kAvx512 = (1u << 16) | (1u << 17) | (1u << 31);
        if (os_avx512 && (ebx & kAvx512) == kAvx512) flags |= cpu_avx512;
        if (ebx & (1u << 29)) flags |= cpu_sha2;
    }
    return flags;
}
#elif defined(__aarch64__)
std::uint32_t detect_cpu_flags() {
    // Bits of AT_HWCAP on arm64 Linux.
    constexpr unsigned long kFp = 1ul << 0, kAsimd = 1ul << 1, kAes = 1ul << 3, kSha2 = 1ul << 6,
                            kCrc32 = 1ul << 7;
    const unsigned long hw = getauxval(AT_HWCAP);
    std::uint32_t flags = cpu_armv8;
    if (hw & kFp) flags |= cpu_vfpv3;
    if (hw & kAsimd) flags |= cpu_vfpv3 | cpu_neon64;
    if (hw & kAes) flags |= cpu_aes;
    if (hw & kSha2) flags |= cpu_sha2;
    if (hw & kCrc32) flags |= cpu_crc32;
    return flags;
}
#elif defined(__arm__)
std::uint32_t detect_cpu_flags() {
    // Bits of AT_HWCAP on 32-bit ARM Linux.
    constexpr unsigned long kNeon = 1ul << 12, kVfpv3 = 1ul << 13, kVfpv3d16 = 1ul << 14;
    const unsigned long hw = getauxval(AT_HWCAP);
    std::uint32_t flags = cpu_armv7;
    if (hw & kVfpv3) flags |= cpu_vfpv3;
    if (hw & kVfpv3d16) flags |= cpu_vfpv3d16;
    if (hw & kNeon) flags |= cpu_neon64;
    return flags;
}
#else
std::uint32_t detect_cpu_flags() { return 0; }
#endif

struct statvfs_result {
    bool ok;
    struct statvfs st;
};

statvfs_result stat_fs(const char* path) {
    statvfs_result r{};
    r.ok = path != nullptr && ::statvfs(path, &r.st) == 0;
    return r;
}

}  // namespace

std::uint64_t thread_id() { return static_cast<std::uint64_t>(::gettid()); }

int last_error() { return errno; }

void set_last_error(int error) { errno = error; }

std::string error_text(int error) {
    char buffer[256];
    buffer[0] = '\0';
    // The GNU form may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    if (text == nullptr || *text == '\0') return "unknown system error";
    return text;
}

void abort() { std::abort(); }

std::uint32_t cpu_count() {
    std::uint32_t n = g_cpu_count.load(std::memory_order_relaxed);
    if (n == 0) {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        n = online > 0 ? static_cast<std::uint32_t>(online) : 1u;
        g_cpu_count.store(n, std::memory_order_relaxed);
    }
    return n;
}

std::uint64_t physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::uint64_t disk_total_size(const char* path) {
    const statvfs_result r = stat_fs(path);
    if (!r.ok) return 0;
    return static_cast<std::uint64_t>(r.st.f_frsize) * static_cast<std::uint64_t>(r.st.f_blocks);
}

std::uint64_t disk_fs_id(const char* path) {
    const statvfs_result r = stat_fs(path);
    return r.ok ? static_cast<std::uint64_t>(r.st.f_fsid) : 0;
}

bool query_os_info(os_info* info) {
    if (info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->kind = 3;
    info->reserved = 0;
    info->version = 13;
    struct utsname u;
    const char* name = (::uname(&u) == 0) ? u.sysname : "";
    if (*name == '\0') name = "Unknown OS";
    std::strncpy(info->name, name, sizeof info->name - 1);
    return true;
}

bool query_cpu_info(cpu_info* info) {
    if (info == nullptr) return false;
    if (!info->filled) {
        info->flags = detect_cpu_flags();
        info->filled = true;
    }
    return true;
}

bool has_cpu_feature(std::uint32_t mask) {
    std::int64_t flags = g_cpu_flags.load(std::memory_order_relaxed);
    if (flags < 0) {
        cpu_info info;
        query_cpu_info(&info);
        flags = info.flags;
        g_cpu_flags.store(flags, std::memory_order_relaxed);
    }
    return (static_cast<std::uint32_t>(flags) & mask) != 0;
}

}  // namespace oxa::os

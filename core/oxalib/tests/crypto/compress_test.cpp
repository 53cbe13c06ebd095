// The zlib front end against zlib itself: what we deflate, zlib inflates, and what zlib
// deflates, we inflate. Per-thread states are exercised from several threads at once.

#include <gtest/gtest.h>
#include <oxalib/compress.h>
#include <oxalib/debug.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using oxa::compress::state;

// Trace lines captured while a test runs.
std::mutex g_trace_mutex;
std::vector<std::string> g_trace;  // guarded by g_trace_mutex

// Stores each line as "level:text", the form the tests compare with. The text is copied by its
// given length, without relying on a terminating zero.
void capture(int level, const char*, const char* text, std::size_t length, void*) {
    std::lock_guard<std::mutex> hold(g_trace_mutex);
    g_trace.push_back(std::to_string(level) + ":" + std::string(text, length));
}

// Collects trace lines for the lifetime of the object. The sink and `g_trace` are global, so only
// one capture may be active at a time, and it must be created before the calls whose lines are
// wanted.
class TraceCapture {
public:
    TraceCapture() {
        {
            std::lock_guard<std::mutex> hold(g_trace_mutex);
            g_trace.clear();
        }
        // Outside our mutex: the sink runs under the trace mutex and then takes ours.
        oxa::trace::set_sink(capture);
    }
    ~TraceCapture() { oxa::trace::set_sink(nullptr); }
    // Returns a copy made under the lock, so the caller can index it while other threads still
    // trace.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> hold(g_trace_mutex);
        return g_trace;
    }
};

// Gives the same bytes for the same arguments, so a failure can be repeated. The phrase has 20
// characters, and the index is taken modulo 20 after a jitter of 0 to 2, so it wraps (19 + 2 gives
// 1) and never reaches the terminating zero.
Bytes sample(std::size_t n, unsigned seed, bool compressible) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = compressible
                   ? static_cast<std::uint8_t>("the quick brown fox "[(i + rng() % 3) % 20])
                   : static_cast<std::uint8_t>(rng());
    return b;
}

// Copies the output, so a caller can keep one result while the state runs its next operation, even
// when that operation reads the copy as its input. `p` is not read when the length is 0, because
// `output` then leaves it unset.
Bytes output_of(const state& s) {
    const void* p = nullptr;
    const std::uint32_t n = s.output(&p);
    if (n == 0) return {};
    const auto* b = static_cast<const std::uint8_t*>(p);
    return Bytes(b, b + n);
}

// The spare byte lets a stream that inflates to one byte too many show up as a length mismatch;
// anything longer fails the Z_OK check.
Bytes zlib_uncompress(const Bytes& in, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, in.data(), in.size()), Z_OK);
    out.resize(n);
    return out;
}

// `compressBound` gives the worst-case size, so `compress2` cannot run out of room; `n` then holds
// the real length.
Bytes zlib_compress(const Bytes& in, int level) {
    Bytes out(compressBound(in.size()));
    uLongf n = out.size();
    EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), level), Z_OK);
    out.resize(n);
    return out;
}

TEST(CompressState, InitialValues) {
    state s;
    EXPECT_EQ(s.level(), 1);
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(s.last_operation(), -1);
    EXPECT_EQ(s.capacity(), 0u);
    // Any non-null marker would do; it proves that `output` leaves the pointer alone when there is
    // nothing to return.
    const void* untouched = &s;
    EXPECT_EQ(s.output(&untouched), 0u);
    EXPECT_EQ(untouched, &s);
}

TEST(CompressState, RoundTripsWithZlibBothWays) {
    // 4095, 4096 and 4097 lie on both sides of a 4 KiB boundary; 70000 needs many such blocks.
    for (std::size_t n : {1u, 100u, 4095u, 4096u, 4097u, 10000u, 70000u}) {
        for (bool compressible : {true, false}) {
            // In zlib, -1 selects the default level and 0 stores the data without compressing it.
            for (int level : {-1, 0, 1, 6, 9}) {
                SCOPED_TRACE(::testing::Message() << n << " " << compressible << " " << level);
                const Bytes data = sample(n, static_cast<unsigned>(n), compressible);
                state s;
                s.set_level(level);
                const std::uint32_t c = s.compress(data.data(), static_cast<std::uint32_t>(n));
                ASSERT_GT(c, 0u);
                EXPECT_EQ(s.last_operation(), 1);
                EXPECT_EQ(s.error(), 0);
                const Bytes packed = output_of(s);
                ASSERT_EQ(packed.size(), c);
                EXPECT_EQ(zlib_uncompress(packed, n), data);

                const Bytes theirs = zlib_compress(data, level);
                // The same state now runs the other way, so this also checks that the compressed
                // output before it is fully replaced. ASSERT stops here because the later checks
                // mean nothing without the right length.
                ASSERT_EQ(s.decompress(theirs.data(), static_cast<std::uint32_t>(theirs.size())),
                          n);
                EXPECT_EQ(s.last_operation(), 0);
                EXPECT_EQ(output_of(s), data);
                EXPECT_GE(s.capacity(), n);
            }
        }
    }
}

TEST(CompressState, EmptyInput) {
    state s;
    // A return of 0 is not in itself a failure; `error()` has to be read to tell empty output from
    // a refused call.
    EXPECT_EQ(s.compress("x", 0), 0u);
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(s.last_operation(), 1);
    EXPECT_EQ(output_of(s), Bytes{});
    EXPECT_EQ(s.decompress("x", 0), 0u);
    EXPECT_EQ(s.error(), Z_DATA_ERROR);  // no stream at all is a stream cut short
}

TEST(CompressState, TrailingBytesAreIgnoredAndCutStreamsFail) {
    const Bytes data = sample(10000, 3, true);
    Bytes stream = zlib_compress(data, 6);
    state s;

    Bytes extra = stream;
    extra.insert(extra.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(s.decompress(extra.data(), static_cast<std::uint32_t>(extra.size())), 10000u);
    EXPECT_EQ(output_of(s), data);

    // Created only now, so that it sees nothing from the successful call above.
    TraceCapture trace;
    // The last byte belongs to the Adler-32 checksum that ends a zlib stream. The compressed data
    // itself is complete, yet the state gives no output unless the stream has ended properly.
    EXPECT_EQ(s.decompress(stream.data(), static_cast<std::uint32_t>(stream.size() - 1)), 0u);
    EXPECT_EQ(s.error(), Z_DATA_ERROR);
    EXPECT_EQ(output_of(s), Bytes{});
    EXPECT_TRUE(trace.lines().empty());  // zlib itself reported no error code
}

TEST(CompressState, GarbageIsRefusedWithATrace) {
    TraceCapture trace;
    state s;
    const Bytes noise = sample(3000, 77, false);
    EXPECT_EQ(s.decompress(noise.data(), static_cast<std::uint32_t>(noise.size())), 0u);
    EXPECT_EQ(s.error(), Z_DATA_ERROR);
    EXPECT_EQ(output_of(s), Bytes{});
    const auto lines = trace.lines();
    // ASSERT rather than EXPECT, since `lines[0]` would read past the end of an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "2:Compress: invalid or incomplete deflate data");

    // The state stays usable.
    const Bytes data = sample(500, 4, true);
    const Bytes stream = zlib_compress(data, 1);
    EXPECT_EQ(s.decompress(stream.data(), static_cast<std::uint32_t>(stream.size())), 500u);
    EXPECT_EQ(s.error(), 0);
}

TEST(CompressState, BadLevelIsReported) {
    TraceCapture trace;
    state s;
    // `set_level` itself reports nothing; a level outside zlib's range of -1 to 9 shows up only
    // when `compress` runs.
    s.set_level(12);
    EXPECT_EQ(s.compress("abc", 3), 0u);
    EXPECT_EQ(s.error(), Z_STREAM_ERROR);
    const auto lines = trace.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "2:Compress: invalid compression level");
}

TEST(CompressState, CopyOutputAndReset) {
    const Bytes data = sample(10000, 5, true);
    state s;
    // Both temporaries live until the end of the full expression, so the pointer stays valid
    // during the call. The two calls give equal streams, so the length fits the data.
    ASSERT_EQ(s.decompress(zlib_compress(data, 9).data(),
                           static_cast<std::uint32_t>(zlib_compress(data, 9).size())),
              10000u);
    Bytes head(100);
    // Copies the smaller of the given room and the output length: 100 of 10000 here, then 10000
    // into room for 20000. A null target copies nothing.
    EXPECT_EQ(s.copy_output(head.data(), 100), 100u);
    EXPECT_EQ(head, Bytes(data.begin(), data.begin() + 100));
    Bytes all(20000);
    EXPECT_EQ(s.copy_output(all.data(), 20000), 10000u);
    EXPECT_EQ(s.copy_output(nullptr, 20000), 0u);

    const std::uint32_t capacity = s.capacity();
    // `reset` drops the output, the error and the last operation but keeps the allocated buffer.
    s.reset();
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(s.last_operation(), -1);
    EXPECT_EQ(s.capacity(), capacity);  // kept for reuse
    EXPECT_EQ(s.copy_output(all.data(), 20000), 0u);
    const void* untouched = nullptr;
    EXPECT_EQ(s.output(&untouched), 0u);
    EXPECT_EQ(untouched, nullptr);
}

TEST(CompressRegistry, OneStatePerThread) {
    state* mine = oxa::compress::thread_state();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(oxa::compress::thread_state(), mine);
    EXPECT_EQ(mine->level(), 1);

    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector never reallocates under them.
    std::vector<state*> seen(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen, &failures] {
            state* s = oxa::compress::thread_state();
            seen[t] = s;
            if (s == nullptr || oxa::compress::thread_state() != s) ++failures;
            // Work on the thread's own state, many times, at the same time as the others.
            for (int i = 0; i < 50; ++i) {
                // Length and seed differ for each thread and round, so data that crossed from one
                // state to another would not match. Odd rounds use compressible data.
                const Bytes data = sample(3000 + 100 * t + i, t * 1000 + i, (i & 1) != 0);
                const std::uint32_t c =
                    s->compress(data.data(), static_cast<std::uint32_t>(data.size()));
                const Bytes packed = output_of(*s);
                if (c == 0 || s->decompress(packed.data(), c) != data.size() ||
                    output_of(*s) != data)
                    ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<state*> distinct(seen.begin(), seen.end());
    // Eight workers and the main thread must give nine addresses. A state freed when its thread
    // ended could have its address used again, which would lower the count.
    distinct.insert(mine);
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads + 1));
    // Also releases the main thread's state, so `mine` must not be used after this.
    oxa::compress::release_all_states();
}

TEST(CompressRegistry, ReleaseGivesAFreshState) {
    state* first = oxa::compress::thread_state();
    ASSERT_NE(first, nullptr);
    // The level serves as a mark. Comparing pointers would prove nothing, as a new state may get
    // the old one's address.
    first->set_level(9);
    oxa::compress::release_thread_state();
    oxa::compress::release_thread_state();  // nothing left: harmless
    state* second = oxa::compress::thread_state();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->level(), 1);

    // After release_all_states every thread, this one included, gets a fresh state.
    second->set_level(7);
    // This thread ends without releasing its state, so `release_all_states` also has to deal with
    // a state whose thread is gone.
    std::thread other([] { ASSERT_NE(oxa::compress::thread_state(), nullptr); });
    other.join();
    oxa::compress::release_all_states();
    state* third = oxa::compress::thread_state();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->level(), 1);
    EXPECT_EQ(third->compress("abc", 3) > 0, true);
    oxa::compress::release_thread_state();
}

TEST(CompressRegistry, NoStatesAfterShutdown) {
    ASSERT_NE(oxa::compress::thread_state(), nullptr);
    // After `shutdown`, `thread_state` returns null until `startup` is called. The registry is
    // shared by the whole process, so leaving out the `startup` below would break any later test
    // that needs a state.
    oxa::compress::shutdown();
    EXPECT_EQ(oxa::compress::thread_state(), nullptr);
    oxa::compress::release_thread_state();  // harmless
    oxa::compress::release_all_states();
    oxa::compress::startup();
    state* s = oxa::compress::thread_state();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->level(), 1);
}

TEST(AlignedBuffer, OwnsAndHandsOverItsBlock) {
    oxa::memory::aligned_buffer a;
    a.block = oxa::memory::aligned_allocate(64, 16);
    // The allocation returns only the block, so the size has to be recorded by hand.
    a.size = 64;
    ASSERT_NE(a.block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.block) % 16, 0u);
    // A move must clear the source's block; otherwise both destructors would free the same memory.
    oxa::memory::aligned_buffer b(std::move(a));
    EXPECT_EQ(a.block, nullptr);
    EXPECT_EQ(b.size, 64u);
    oxa::memory::aligned_buffer c;
    c = std::move(b);
    EXPECT_EQ(b.block, nullptr);
    EXPECT_NE(c.block, nullptr);
}  // c frees its block; the sanitizer build would report a leak or a double free

}  // namespace

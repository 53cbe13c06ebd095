// Machine figures against other views of the same facts (the C++ library, /proc, GCC's own
// processor checks), and the ordering rules of the callback lists and registries.

#include "oxalib/os.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "oxalib/fs.h"
#include "oxalib/fstring.h"

namespace {

using namespace oxa::os;

TEST(OsInfo, FiguresMatchTheSystem) {
    // hardware_concurrency() may return 0 when the number is not known, while cpu_count() is
    // expected to report at least one.
    EXPECT_EQ(cpu_count(), std::max(1u, std::thread::hardware_concurrency()));

    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // Reads word by word; the number that follows the key is in units of 1024 bytes.
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> kib;
            break;
        }
    }
    // Zero means that the file could not be read or had no such key, and the comparison below
    // would then be meaningless.
    ASSERT_GT(kib, 0u);
    EXPECT_EQ(physical_memory(), kib * 1024);

    const auto space = std::filesystem::space("/");
    EXPECT_EQ(disk_total_size("/"), space.capacity);
    EXPECT_EQ(disk_total_size("/no/such/path"), 0u);
    EXPECT_EQ(disk_total_size(nullptr), 0u);
    EXPECT_EQ(disk_fs_id("/no/such/path"), 0u);
    // Two spellings of the same directory must give the same file system id.
    EXPECT_EQ(disk_fs_id("/"), disk_fs_id("/."));

    os_info info;
    EXPECT_FALSE(query_os_info(nullptr));
    ASSERT_TRUE(query_os_info(&info));
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    // The name is checked against uname, whereas kind and version are fixed numbers that do not
    // depend on the machine.
    EXPECT_STREQ(info.name, u.sysname);
    EXPECT_EQ(info.kind, 3u);
    EXPECT_EQ(info.version, 13u);
}

TEST(OsInfo, ThreadIdsAndErrors) {
    std::uint64_t other = 0;
    // Joining before the comparison makes the write to other visible here without further locking.
    std::thread([&] { other = thread_id(); }).join();
    EXPECT_NE(thread_id(), 0u);
    EXPECT_NE(thread_id(), other);
    EXPECT_EQ(thread_id(), thread_id());

    set_last_error(ENOENT);
    EXPECT_EQ(last_error(), ENOENT);
    // The library keeps no error value of its own: setting it sets errno of the calling thread.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(error_text(ENOENT), std::strerror(ENOENT));
    EXPECT_EQ(error_text(EACCES), std::strerror(EACCES));
    // A number without a known meaning still has to give some text.
    EXPECT_FALSE(error_text(987654).empty());
    EXPECT_EQ(error_text(987654), std::strerror(987654));
}

TEST(OsInfo, ProcessorFeaturesAreTruthful) {
    cpu_info info;
    ASSERT_TRUE(query_cpu_info(&info));
    EXPECT_TRUE(info.filled);
    EXPECT_FALSE(query_cpu_info(nullptr));
#if defined(__x86_64__)
    // GCC's own checks (which also consult the OS for the AVX state) are the reference.
    __builtin_cpu_init();
    // Pairs each feature bit with the compiler's answer. cpu_avx512 stands for three subsets
    // together, F, DQ and VL, so a processor with just the first must not report it.
    struct {
        std::uint32_t bit;
        bool expected;
    } const cases[] = {
        {cpu_mmx, __builtin_cpu_supports("mmx") != 0},
        {cpu_sse, __builtin_cpu_supports("sse") != 0},
        {cpu_sse2, __builtin_cpu_supports("sse2") != 0},
        {cpu_sse3, __builtin_cpu_supports("sse3") != 0},
        {cpu_sse41, __builtin_cpu_supports("sse4.1") != 0},
        {cpu_sse42, __builtin_cpu_supports("sse4.2") != 0},
        {cpu_avx, __builtin_cpu_supports("avx") != 0},
        {cpu_avx2, __builtin_cpu_supports("avx2") != 0},
        {cpu_fma, __builtin_cpu_supports("fma") != 0},
        {cpu_avx512, __builtin_cpu_supports("avx512f") != 0 &&
                         __builtin_cpu_supports("avx512dq") != 0 &&
                         __builtin_cpu_supports("avx512vl") != 0},
        {cpu_aes, __builtin_cpu_supports("aes") != 0},
    };
    for (const auto& c : cases) {
        // The direct question and the flags filled in by query_cpu_info must agree with the
        // reference, and so with each other.
        EXPECT_EQ(has_cpu_feature(c.bit), c.expected) << std::hex << c.bit;
        EXPECT_EQ((info.flags & c.bit) != 0, c.expected) << std::hex << c.bit;
    }
    EXPECT_TRUE(has_cpu_feature(cpu_sse2));  // part of x86-64
    EXPECT_FALSE(has_cpu_feature(cpu_armv7 | cpu_armv8 | cpu_neon64 | cpu_vfpv3));
#elif defined(__aarch64__)
    EXPECT_TRUE(has_cpu_feature(cpu_armv8));
    EXPECT_FALSE(has_cpu_feature(cpu_armv7));
    EXPECT_TRUE(has_cpu_feature(cpu_neon64));
    EXPECT_FALSE(has_cpu_feature(cpu_sse2 | cpu_avx));
#endif
}

TEST(OsInfo, PropertyValuesAsText) {
    oxa::strings::fstring<char> out;
    // Fills out with old text before each conversion, so an empty string in the result proves that
    // a failed conversion cleared it. Returns the success flag with the text, letting one
    // comparison check both.
    const auto text_of = [&](const property_value& v, std::uint32_t flags) {
        out.assign("stale", 5);
        const bool ok = cf_to_text(&v, &out, flags);
        return std::make_pair(ok, std::string(out.c_str()));
    };
    // The type is not set before the first conversions, which therefore rely on a new value being
    // of the text type.
    property_value v;
    // The literal is split because a hex escape takes in all the hex digits that follow: "\x9Fe"
    // would be read as one number, not as a byte and the letter e.
    v.text_value =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    EXPECT_EQ(text_of(v, 0), std::make_pair(true, std::string("Gr\xC3\xBC\xC3\x9F"
                                                              "e")));
    EXPECT_EQ(text_of(v, cf_text_only), std::make_pair(true, std::string("Gr\xC3\xBC\xC3\x9F"
                                                                         "e")));
    // An empty text counts as a failure, not as a successful empty result.
    v.text_value.clear();
    EXPECT_EQ(text_of(v, 0), std::make_pair(false, std::string()));

    // The same object is used from here on; the type decides which of its fields is converted, so
    // the others may hold leftovers.
    v.type = property_value::integer;
    v.integer_value = -5;
    EXPECT_EQ(text_of(v, 0), std::make_pair(true, std::string("-5")));
    // With cf_text_only a number is refused instead of being formatted.
    EXPECT_EQ(text_of(v, cf_text_only), std::make_pair(false, std::string()));
    v.integer_value = 0x100000005LL;  // a narrow number keeps its low 32 bits
    EXPECT_EQ(text_of(v, 0).second, "5");
    // With eight bytes the whole value counts: 0x100000005 is 4294967296 + 5.
    v.integer_bytes = 8;
    EXPECT_EQ(text_of(v, 0).second, "4294967301");

    v.type = property_value::boolean;
    v.boolean_value = true;
    EXPECT_EQ(text_of(v, 0), std::make_pair(true, std::string("1")));
    v.boolean_value = false;
    EXPECT_EQ(text_of(v, 0).second, "0");

    v.type = property_value::floating;
    v.floating_value = 2.5;
    char expected[oxa::strings::float_text_units];
    // The expected text comes from the library's own formatter, so this checks that both give the
    // same text and not which digits are right.
    oxa::strings::double_to_text(2.5, expected);
    EXPECT_EQ(text_of(v, 0), std::make_pair(true, std::string(expected)));

    out.assign("stale", 5);
    EXPECT_FALSE(cf_to_text(nullptr, &out, 0));
    EXPECT_TRUE(out.empty());
}

TEST(OsInfo, LibraryWrappers) {
    void* block = oxa::memory::lib_alloc16(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // Writes to the whole requested length, not just the first bytes.
    std::memset(block, 0xAB, 100);
    oxa::memory::lib_free(block);
    oxa::memory::lib_free(nullptr);

    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/oxa_system_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/file.bin";
    std::FILE* f = oxa::fs::lib_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("data", f);
    // Closing writes out the buffered bytes; without it stat could still see an empty file. The
    // size is 4 because fputs leaves out the terminator.
    std::fclose(f);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
    EXPECT_EQ(oxa::fs::lib_unlink(path.c_str()), 0);
    EXPECT_NE(stat(path.c_str(), &st), 0);
    EXPECT_EQ(oxa::fs::lib_unlink(path.c_str()), -1);

    // Has to come before lib_temp_file, whose path is expected to start with this folder.
    oxa::fs::set_temp_dir(folder);
    char temp_path[512] = {};
    f = oxa::fs::lib_temp_file(temp_path, sizeof temp_path);
    if (f != nullptr) {  // null only when the temporary files were already shut down
        // rfind with position 0 can match at the very start and nowhere else, which makes it a
        // test for a prefix.
        EXPECT_EQ(std::string(temp_path).rfind(std::string(folder) + "/", 0), 0u) << temp_path;
        EXPECT_GE(std::fputs("x", f), 0);  // opened for update
        std::fclose(f);
        EXPECT_EQ(oxa::fs::lib_unlink(temp_path), 0);
    }
    // rmdir refuses a folder that is not empty, so success also shows that both files are gone.
    EXPECT_EQ(rmdir(folder), 0);
}

// ---- callback_list ---------------------------------------------------------------------------

struct call_log {
    // Each call is stored as its argument and its user value, in the order in which the calls
    // arrive.
    std::vector<std::pair<void*, void*>> calls;
    // The user values of the calls, in call order.
    std::vector<void*> users() const {
        std::vector<void*> out;
        for (const auto& c : calls) out.push_back(c.second);
        return out;
    }
};

void record_call(void* argument, void* user_data) {
    // The tests pass the log itself as the argument of run(), which is how a plain function finds
    // where to write.
    static_cast<call_log*>(argument)->calls.emplace_back(argument, user_data);
}

// Makes a recognisable user value out of a number. Such pointers are compared but not
// dereferenced.
void* tag(std::uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(CallbackList, RunsInKeyOrderAndKeepsItsEntries) {
    callback_list list;
    list.init();
    list.add(5, record_call, tag(1));
    list.add(2, record_call, tag(2));
    list.add(5, record_call, tag(3));  // same key: after the first one
    list.add(9, record_call, tag(4));

    call_log log;
    list.run(&log);
    // Keys 5, 2, 5, 9 were added with tags 1 to 4. Sorted by key, with equal keys in order of
    // adding, that gives tags 2, 1, 3, 4.
    ASSERT_EQ(log.users(), (std::vector<void*>{tag(2), tag(1), tag(3), tag(4)}));
    EXPECT_EQ(log.calls[0].first, &log);
    EXPECT_EQ(list.size(), 4u);  // the entries stay
    EXPECT_FALSE(list.running());

    void* user = nullptr;
    EXPECT_TRUE(list.remove(5, &user));
    EXPECT_EQ(user, tag(1));  // the first entry of key 5
    EXPECT_TRUE(list.remove(5, &user));
    EXPECT_EQ(user, tag(3));
    EXPECT_FALSE(list.remove(5, &user));
    // The pointer for the user value may be null when the caller does not need it.
    EXPECT_FALSE(list.remove(7, nullptr));
    list.init();
    EXPECT_EQ(list.size(), 0u);
}

// The lambdas below capture nothing, so they reach the list through this pointer. It has to be set
// before run() and is cleared before the list goes out of scope.
callback_list* g_list_under_test = nullptr;

TEST(CallbackList, CallbacksMayChangeTheirOwnListWhileItRuns) {
    callback_list list;
    g_list_under_test = &list;
    // Key 1 removes itself and the entry of key 3, and adds key 4 (ahead, so it runs now).
    list.add(
        1,
        [](void* argument, void* user) {
            record_call(argument, user);
            // ASSERT_TRUE returns from the function it stands in, so a failure here would end the
            // callback and not the test.
            ASSERT_TRUE(g_list_under_test->remove(1, nullptr));
            ASSERT_TRUE(g_list_under_test->remove(3, nullptr));
            g_list_under_test->add(4, record_call, tag(4));
        },
        tag(1));
    list.add(2, record_call, tag(2));
    list.add(3, record_call, tag(3));
    call_log log;
    list.run(&log);
    // Key 3 was removed before its turn and key 4 was added before the run got that far. Keys 2
    // and 4 are left, hence the size of 2.
    ASSERT_EQ(log.users(), (std::vector<void*>{tag(1), tag(2), tag(4)}));
    EXPECT_EQ(list.size(), 2u);

    // Emptying the list from a callback stops the rest of the run.
    list.add(
        0, [](void*, void*) { g_list_under_test->init(); }, nullptr);
    log.calls.clear();
    // Key 0 comes before the remaining keys 2 and 4, so the list is empty before either can write
    // to the log.
    list.run(&log);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(list.size(), 0u);
    g_list_under_test = nullptr;
}

TEST(CallbackList, ExceptionReachesTheCallerAndReleasesTheList) {
    callback_list list;
    list.add(
        1, [](void*, void*) { throw std::runtime_error("boom"); }, nullptr);
    EXPECT_THROW(list.run(nullptr), std::runtime_error);
    EXPECT_FALSE(list.running());
    // The mutex was released: another thread can use the list.
    std::thread([&] { list.add(2, record_call, nullptr); }).join();
    // The entry that threw stays in the list beside the new one.
    EXPECT_EQ(list.size(), 2u);
}

TEST(CallbackList, ConcurrentAddRemoveAndRun) {
    callback_list list;
    std::atomic<int> calls{0};
    // Relaxed order is enough because nothing but the total matters, and it is read after the
    // threads have been joined.
    auto count = [](void* argument, void*) {
        static_cast<std::atomic<int>*>(argument)->fetch_add(1, std::memory_order_relaxed);
    };
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, since the loop changes it while the threads run. The locals
        // captured by reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                list.add(static_cast<std::uint64_t>(t), count, tag(static_cast<std::uintptr_t>(i)));
                // Each thread uses its own key, so no other can take its entries and the removal
                // must succeed. Two rounds add two entries and remove one: 2000 rounds leave 1000
                // per thread, 4000 in all.
                if (i % 2 == 1) {
                    void* user = nullptr;
                    ASSERT_TRUE(list.remove(static_cast<std::uint64_t>(t), &user));
                }
            }
        });
    }
    std::thread runner([&] {
        for (int i = 0; i < 200; ++i) list.run(&calls);
    });
    for (auto& th : threads) th.join();
    runner.join();
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kThreads * kRounds / 2));
    // How many calls the overlapping runs made depends on timing, so the count starts again for
    // one run over the final list.
    calls = 0;
    list.run(&calls);
    EXPECT_EQ(calls.load(), kThreads * kRounds / 2);
}

// ---- callback_registry and the exit registry ------------------------------------------------

std::vector<int>* g_order = nullptr;
callback_registry* g_registry_under_test = nullptr;

// These callbacks write through g_order, so a test must point it at a live vector before running
// them.
void cb1(void*) { g_order->push_back(1); }
void cb2(void*) { g_order->push_back(2); }
void cb3(void*) { g_order->push_back(3); }
void cb_first(void*) { g_order->push_back(0); }
void cb_throw(void*) { throw std::runtime_error("ignored"); }
void cb_adds_during_run(void*) {
    g_order->push_back(9);
    g_registry_under_test->add(cb3);
}

TEST(CallbackRegistry, OrderDuplicatesExceptionsAndRunningAdds) {
    std::vector<int> order;
    g_order = &order;
    callback_registry reg;
    g_registry_under_test = &reg;
    reg.add(cb1);     // key 0xFFFFFFFF
    reg.add(cb2);     // key 0xFFFFFFFE
    reg.add(cb2);     // already present: ignored
    reg.add(7, cb1);  // already present under another key: ignored
    reg.add(cb_throw);
    reg.add(0, cb_adds_during_run);
    // cb1, cb2, cb_throw and cb_adds_during_run; the two repeated adds left no entry.
    EXPECT_EQ(reg.size(), 4u);
    reg.run_all(nullptr);
    // Keys given out by add() count down, so later entries run earlier. After key 0 comes
    // cb_throw, whose exception neither reaches the caller nor stops cb2 and cb1.
    EXPECT_EQ(order, (std::vector<int>{9, 2, 1}));  // cb3 was refused while running
    // Unlike callback_list::run, run_all leaves the registry empty.
    EXPECT_EQ(reg.size(), 0u);
    EXPECT_FALSE(reg.running());
    g_order = nullptr;
}

TEST(CallbackRegistry, ExitRegistryRunsLatestFirstAndKeyZeroBeforeAll) {
    std::vector<int> order;
    g_order = &order;
    at_exit(cb1);
    at_exit(cb2);
    at_exit(cb3);
    at_exit_ordered(0, cb_first);
    at_exit(cb2);  // duplicate
    exit_record record{1, 0};
    run_at_exit(&record, true);
    // The repeated cb2 keeps its first place; had it been added anew, it would have run before
    // cb3.
    EXPECT_EQ(order, (std::vector<int>{0, 3, 2, 1}));

    // A fresh registry after destruction; running without destroy empties it too.
    order.clear();
    at_exit(cb1);
    run_at_exit(&record, false);
    run_at_exit(&record, true);
    // The single 1 shows that the first run used up the entry and the second found nothing to
    // call.
    EXPECT_EQ(order, (std::vector<int>{1}));
    g_order = nullptr;
}

}  // namespace

// The player-side engine client against the linked engine builds.
#include "sfxmini/sfx_mini.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfx/engine_builds.h"

namespace {

using ovix::sfx::SAudioDeviceInfo;
using namespace ovix::sfx::mini;

// Checks the client's System from two sides. The fixture tests start from an unbound client and,
// apart from the refusal test, bind it to a linked engine with InitializeBegin, then look at its
// pointers and at the log. The plain tests bind nothing: they call free functions, or set fields
// such as device and masterArgs by hand and check what the methods make of them. Log text arrives
// through Collect in the global g_log, which SetUp empties before each fixture test.
struct LogLines {
    std::vector<std::pair<uint32_t, std::string>> lines;
    // Compares whole lines and ignores the level, so a line with anything added does not count.
    bool Has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.second == text) return true;
        return false;
    }
};
LogLines g_log;

// The text is copied into a std::string, so a record does not depend on the caller's buffer after
// the call.
void Collect(uint32_t level, const char* text, void*) { g_log.lines.emplace_back(level, text); }

// A client state of its own per test, shut down at the end.
class Client : public ::testing::Test {
protected:
    void SetUp() override { g_log.lines.clear(); }
    // Runs after a failed ASSERT too, and on clients that were never bound or are already shut
    // down, so Shutdown has to bear repeated calls.
    void TearDown() override { client.Shutdown(); }
    System client;
};

TEST_F(Client, BindsTheBuildTheLibraryNameChooses) {
    // The suffix counts without regard to case, and its underscore is required: "64" selects the
    // 32-bit build, as null and the empty string do.
    const struct {
        const char* name;
        unsigned bits;
    } cases[] = {{"_64", 64}, {"_64bit", 64}, {"_64BIT", 64}, {nullptr, 32},
                 {"", 32},    {"_32", 32},    {"64", 32}};
    for (const auto& c : cases) {
        ASSERT_EQ(client.InitializeBegin("test", c.name, &Collect, nullptr, nullptr), 0u)
            << (c.name ? c.name : "(null)") << " "
            << (g_log.lines.empty() ? "" : g_log.lines.back().second);
        // Asks the engine directly for the same entry, so equal pointers show which build was
        // bound, not merely that one was.
        const void* expected = ovix::sfx::core::ResolveEngineEntry(c.bits == 64 ? "_64" : nullptr,
                                                                   "ILibrary::QueryInterface");
        EXPECT_EQ(reinterpret_cast<const void*>(Entries().query_interface), expected);
        EXPECT_NE(client.system, nullptr);
        EXPECT_NE(client.listener, nullptr);
        // Unbinds before the next case, as one client serves the whole table.
        client.Shutdown();
        EXPECT_FALSE(client.IsBound());
        EXPECT_EQ(client.system, nullptr);
    }
    // The log is not cleared between cases, so these two lines prove one successful pass at least,
    // not one per case.
    EXPECT_TRUE(g_log.Has("sfxmini: System::InitializeBegin: ok"));
    EXPECT_TRUE(g_log.Has("sfxmini: System::Shutdown - done"));
}

TEST_F(Client, UnboundOperationsRefuse) {
    EXPECT_EQ(client.CreateSound2D("x.wav", 0, 0, "SRC<file>", 0, nullptr), nullptr);
    ovix::sfx::SAudioDeviceInfo devices[2];
    // The count goes in as the room in the array and must come back as 0, or a caller would read
    // entries nobody filled.
    SDeviceList list{devices, 2};
    EXPECT_EQ(client.GetDevicesByMatch(SDeviceMatch{0, "API<ovixsfx>", 0, 0, 0, 0, 0}, list), 0u);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(client.OpenBackend(0, 0, 0, false), 9u);
}

TEST_F(Client, InitializeEndWithNoBackendOpensNothing) {
    ASSERT_EQ(client.InitializeBegin("test", "_64", &Collect, nullptr, nullptr), 0u);
    EXPECT_EQ(client.InitializeEnd(-1, false), 0u);
    EXPECT_TRUE(g_log.Has("sfxmini: System::InitializeEnd: ok"));
    for (auto* m : client.masters) EXPECT_EQ(m, nullptr);
}

TEST(ClientArithmetic, LatencyByDriverKind) {
    // 0xFFFFFFFF asks for the kind's default. An explicit 30 stands for kind 4 but is raised to 50
    // for kinds 1 and 3, while 80 is above that floor and stays.
    const struct {
        uint32_t requested, kind, expected;
    } cases[] = {
        {0xFFFFFFFF, 4, 40},  {0xFFFFFFFF, 6, 40}, {0xFFFFFFFF, 8, 40}, {0xFFFFFFFF, 10, 40},
        {0xFFFFFFFF, 15, 46}, {0xFFFFFFFF, 2, 64}, {0xFFFFFFFF, 1, 50}, {0xFFFFFFFF, 3, 50},
        {30, 4, 30},          {30, 1, 50},         {30, 3, 50},         {80, 1, 80},
        {80, 4, 80},          {50, 3, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LatencyForDriverKind(c.requested, c.kind), c.expected)
            << c.requested << " kind " << c.kind;
}

TEST(ClientArithmetic, BlockRateGivesWholeFrames) {
    // Frames per block = rate * 1000 / block rate.
    EXPECT_EQ(44100000 / BlockRateForPeriod(8, 44100), 360u);
    // The division above truncates, so only a zero remainder proves whole frames: 44100000 /
    // 122500 is exactly 360.
    EXPECT_EQ(44100000 % BlockRateForPeriod(8, 44100), 0u);
    EXPECT_EQ(48000000 / BlockRateForPeriod(8, 48000), 384u);
    // 1000000 / 33 would be 30303, which does not divide 48000000; 30000 does, giving 1600 frames.
    EXPECT_EQ(BlockRateForPeriod(33, 48000), 30000u);
    // One past the largest period that still yields a rate: the integer division drops to 0.
    EXPECT_EQ(BlockRateForPeriod(1000001, 48000), 0u);
    EXPECT_EQ(BlockRateForPeriod(1000000, 48000), 1u);
}

TEST(ClientDevices, AcceptSampleRate) {
    System client;
    client.device.format.channels = 2;
    client.device.format.bitsPerSample = 16;
    client.device.format.sampleRate = 48000;
    client.device.rateMask =
        ovix::mp::util::SampleRateToMask(44100) | ovix::mp::util::SampleRateToMask(48000);

    client.AcceptSampleRate(0, 44100, 0);  // in the mask
    EXPECT_EQ(client.device.format.sampleRate, 44100u);
    client.AcceptSampleRate(0, 176400, 0);  // neither in the mask nor a DSD capability
    EXPECT_EQ(client.device.format.sampleRate, 44100u);
    // The rate mask stays as it was, so this bit alone lets 176400 through.
    client.device.capabilities |= 1u << 11;
    client.AcceptSampleRate(0, 176400, 0);
    EXPECT_EQ(client.device.format.sampleRate, 176400u);

    // Six bits set give six channels, and the 16 bits per sample are kept: 6 * 16 / 8 = 12 bytes.
    client.AcceptSampleRate(0x3F, 0, 0);  // 5.1
    EXPECT_EQ(client.device.format.channels, 6u);
    EXPECT_EQ(client.device.format.blockAlign, 12u);
    client.AcceptSampleRate(0, 0, 11);  // signed 24-bit
    EXPECT_EQ(client.device.format.bitsPerSample, 24u);
    EXPECT_EQ(client.device.format.blockAlign, 18u);
    // Cleared so that the 18 below (6 * 24 / 8) must be computed afresh and cannot be left over.
    client.device.format.blockAlign = 0;
    client.AcceptSampleRate(0, 0, 23);  // unknown index: format kept, alignment recomputed
    EXPECT_EQ(client.device.format.bitsPerSample, 24u);
    EXPECT_EQ(client.device.format.blockAlign, 18u);

    client.device.format.sampleRate = 0;  // no rate yet: taken silently
    // 96000 is not in the mask; it is accepted only because the current rate is 0.
    client.AcceptSampleRate(0, 96000, 0);
    EXPECT_EQ(client.device.format.sampleRate, 96000u);
}

TEST(ClientDevices, MatchDevice) {
    System client;
    SAudioDeviceInfo d = ovix::sfx::MakeEmptyDeviceInfo();
    d.driverKind = 4;
    d.portKind = 2;
    d.capabilities = 0x3;
    d.format.sampleKind = 0;
    d.format.bitsPerSample = 16;
    d.formatMask = 1u << 19;
    // The first field's flags choose which criteria are compared, but the last field, one bit per
    // driver kind, applies even with no flags: 1 << 4 rejects kind 4. For capabilities one shared
    // bit is enough: 0x6 meets 0x3 in 0x2, while 0x4 shares nothing.
    const struct {
        SDeviceMatch filter;
        bool expected;
    } cases[] = {
        {{0, nullptr, 0, 0, 0, 0, 0}, true},
        {{0, nullptr, 0, 0, 0, 0, 1u << 4}, false},  // excluded kind
        {{kMatchDriverKind, nullptr, 5, 0, 0, 0, 0}, false},
        {{kMatchDriverKind, nullptr, 0, 0, 0, 0, 0}, true},  // kind 0: any
        {{kMatchPortKind, nullptr, 0, 3, 0, 0, 0}, false},
        {{kMatchCapability, nullptr, 0, 0, 0, 0x4, 0}, false},
        {{kMatchCapability, nullptr, 0, 0, 0, 0x6, 0}, true},
        {{kMatchFormatIndex, nullptr, 0, 0, 19, 0, 0}, true},  // in the format mask
        {{kMatchFormatIndex, nullptr, 0, 0, 3, 0, 0}, true},   // the current format's row
        {{kMatchFormatIndex, nullptr, 0, 0, 5, 0, 0}, false},
        {{kMatchFormatIndex, nullptr, 0, 0, 40, 0, 0}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(client.MatchDevice(cases[i].filter, &d), cases[i].expected) << "case " << i;
    // Case 0 accepts the device above, so the refusal here comes from the null pointer alone.
    EXPECT_FALSE(client.MatchDevice(cases[0].filter, nullptr));
}

TEST(ClientDevices, OutputDsdMultiple) {
    System client;
    EXPECT_EQ(client.GetOutputDSDMultiple(), 0u);
    // With two bits set, the lower one decides: bit 5 gives 128.
    client.masterArgs.openFlags = (1u << 5) | (1u << 7);
    EXPECT_EQ(client.GetOutputDSDMultiple(), 128u);
    client.masterArgs.openFlags = 1u << 8;
    EXPECT_EQ(client.GetOutputDSDMultiple(), 1024u);
}

TEST(ClientState, DefaultsAndShutdownKeepTheLatency) {
    System client;
    EXPECT_EQ(client.device.id, -1);
    EXPECT_EQ(client.device.driverIndex, -1);
    EXPECT_EQ(client.masterArgs.blockRate, 200000u);
    EXPECT_EQ(client.masterArgs.speedOfSound, 343.5f);
    EXPECT_EQ(client.systemArgs.api_index, 0xFFFFFFFFu);
    EXPECT_EQ(client.systemArgs.distance_model, 1u);
    // Both fields leave their defaults, so the checks after Shutdown can tell a kept value from a
    // reset one: the latency stays 30, the block rate returns to 200000.
    client.masterArgs.latency = 30;
    client.masterArgs.blockRate = 5;
    client.Shutdown();
    EXPECT_EQ(client.masterArgs.latency, 30u);
    EXPECT_EQ(client.masterArgs.blockRate, 200000u);
}

}  // namespace

// The engine and output options: the stored row read key by key under the
// while-default rule, the device name's Base64 (the values written by the
// base64 program), the driver options the engine client hands to the driver,
// the PCM-to-DSD rate for a device's capabilities, and the hardware-effects
// switch.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine_test_support.h"
#include "player/playback/engine_option_writes.h"
#include "player/playback/engine_outputs.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "sfx/tag_collection.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {
namespace {

using engine_testing::EngineTest;
using sfx::mini::System;

// Adds nothing to the base fixture but a suite name of its own. In gtest all tests of one suite
// must share one fixture class, and the driver option tests below need a longer SetUp.
class EngineOptions : public EngineTest {};

// Two loads on one player show the rule: a stored value is taken only while memory still holds the
// option's default, so a value changed in memory outlives the next load. Sfx64Bit is the exception
// and follows the row both times. The second half builds on what the first left in memory, so the
// halves cannot be swapped or run alone.
TEST_F(EngineOptions, StoredRowFollowsTheWhileDefaultRule) {
    CPlayer& p = *player_;
    MutableEngineOptions(p).SfxExclusive =
        true;  // switched on by a settings screen since the last save
    // The row mixes spellings: switches as 1, YES and true, numbers in decimal and in hex, where
    // 0x10 reads as 16.
    StoreMisc(
        "Sfx64Bit:1;SfxExclusive:0;Upmix:0;DSDDoP:0;DevAutoPlay:7;OutFrequency:4294967295;"
        "SfxPCMToDSDType:8;MonoMode:YES;USBMaxVolume:0.5;SfxOversampleFreqMax:0x10;"
        "SfxGenericDRV:0;USBDigital:true;SfxSpeakerCfg:SPKR_SETUP__51;SfxFrequency:96000;");
    p.LoadEngineOptions();
    EXPECT_TRUE(p.EngineOptions().Sfx64Bit);
    EXPECT_TRUE(p.EngineOptions().SfxExclusive);
    EXPECT_FALSE(p.Settings().Upmix);  // read while still on
    EXPECT_FALSE(p.EngineOptions().DSDDoP);
    EXPECT_FALSE(p.EngineOptions().dopNeverStored);
    // 7 is binary 111. Reading the row drops bit 0, which leaves 110, that is 6.
    EXPECT_EQ(p.EngineOptions().DevAutoPlay, 6u);
    // 4294967295 is the 32-bit pattern of -1. The setting ends as 0, not as a negative rate.
    EXPECT_EQ(p.Settings().OutFrequency, 0);
    // The row names SfxSpeakerCfg, not OutSpeakerCfg, so the output setup stays at its default.
    EXPECT_EQ(p.Settings().outSpeakerSetup, util::FindSpeakerSetupByName("SPKR_SETUP__DEFAULT"));
    EXPECT_EQ(p.EngineOptions().SfxPCMToDSDType, 8);
    EXPECT_TRUE(p.EngineOptions().MonoMode);
    EXPECT_FLOAT_EQ(p.EngineOptions().USBMaxVolume, 0.5f);
    EXPECT_EQ(p.EngineOptions().SfxOversampleFreqMax, 16u);
    EXPECT_FALSE(p.Settings().SfxGenericDRV);
    EXPECT_TRUE(p.EngineOptions().USBDigital);
    // The local setup and rate are the device table's, never the row's.
    EXPECT_EQ(p.EngineOptions().speakerSetup, util::FindSpeakerSetupByMask(0));
    EXPECT_EQ(p.Settings().SfxFrequency, 0);
    EXPECT_EQ(p.EngineOptions().swLatency, 20u);
    EXPECT_EQ(p.EngineOptions().hwLatency, 220u);

    // A second start keeps what memory holds now; a row without DSDDoP sets
    // the never-stored marker.
    MutableEngineOptions(p).DevAutoPlay = 5;  // a value set in memory keeps its bit 0
    // Upmix and SfxGenericDRV went off in the first load and so no longer hold their defaults: the
    // 1s here are passed over, as is the 3 against the 5 just set. The output setup is still at
    // its default, so its key is read.
    StoreMisc("Upmix:1;DevAutoPlay:3;Sfx64Bit:0;OutSpeakerCfg:SPKR_SETUP__51;SfxGenericDRV:1;");
    p.LoadEngineOptions();
    EXPECT_FALSE(p.Settings().Upmix);
    EXPECT_FALSE(p.Settings().SfxGenericDRV);
    EXPECT_EQ(p.EngineOptions().DevAutoPlay, 5u);
    EXPECT_FALSE(p.EngineOptions().Sfx64Bit);  // read always
    // The first load left this marker false because its row had the key, so a load sets the marker
    // anew from its own row.
    EXPECT_TRUE(p.EngineOptions().dopNeverStored);
    EXPECT_EQ(p.Settings().outSpeakerSetup, util::FindSpeakerSetupByName("SPKR_SETUP__51"));
}

TEST_F(EngineOptions, NetworkOutputOptions) {
    CPlayer& p = *player_;
    StoreMisc("OutSpeakerCfg:SPKR_SETUP__QUAD;OutFrequency:48000;OutFormat:F32;");
    // Neither the stored rate nor the 0 that a missing key gives, so the 48000 below can only come
    // from the row.
    p.MutableSettings().OutFrequency = -1;
    p.LoadNetworkOutputOptions();
    EXPECT_EQ(p.Settings().outSpeakerSetup, util::FindSpeakerSetupByName("SPKR_SETUP__QUAD"));
    EXPECT_EQ(p.Settings().OutFrequency, 48000);
    EXPECT_EQ(p.Settings().outOptionText, "F32");
    EXPECT_EQ(p.EngineOptions().swLatency, 20u);
    // The hardware latency is where this load differs from LoadEngineOptions, which leaves 220;
    // the software latency is 20 after both.
    EXPECT_EQ(p.EngineOptions().hwLatency, 400u);

    // A new player is needed, since p already holds a setup and a rate that would hide a key
    // falling back to its default.
    CPlayer fresh_rules;  // unknown key and missing rate: the default entry and 0
    StoreMisc("OutSpeakerCfg:SPKR_SETUP__NONE;OutFormat:;");
    fresh_rules.LoadNetworkOutputOptions();
    EXPECT_EQ(fresh_rules.Settings().outSpeakerSetup, util::FindSpeakerSetupByMask(0));
    EXPECT_EQ(fresh_rules.Settings().OutFrequency, 0);
    EXPECT_EQ(fresh_rules.Settings().outOptionText, "");
}

TEST_F(EngineOptions, ConfiguredDeviceNameIsBase64) {
    const struct {
        const char* row;
        bool feature;
        int32_t type;
        const char* name;
    } cases[] = {
        {"OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;", true, 8,
         "Kestrov Test B (kestrov_b)"},
        {"OutDeviceType:0x13;OutDeviceName:;", true, 19, ""},
        {"OutDeviceType:8;OutDeviceName:@@not base64@@;", true, 8, ""},
        {"OutDeviceType:8;", true, 8, "kept"},  // a missing key leaves the name
        {"OutDeviceType:8;OutDeviceName:S2VzdHJvdiBUZXN0IEIgKGtlc3Ryb3ZfYik=;", false, 5,
         "kept"},  // without platform feature 29 neither is read
    };
    for (const auto& c : cases) {
        CPlayer p;
        // No row stores 5 or "kept", so finding them after the load proves the field was not
        // touched. The other rows show that type and name are overwritten even when already set,
        // unlike the options under the while-default rule.
        MutableEngineOptions(p).OutDeviceType = 5;
        MutableEngineOptions(p).OutDeviceName = "kept";
        // The feature is not part of the player, so every row sets it, on or off, and does so
        // before the load that depends on it.
        util::SetPlatformFeature(kFeatureConfiguredDevice, c.feature ? 1 : 0);
        StoreMisc(c.row);
        p.LoadEngineOptions();
        EXPECT_EQ(p.EngineOptions().OutDeviceType, c.type) << c.row;
        // A value that is not valid Base64 clears the name; it does not fall back to the earlier
        // one.
        EXPECT_EQ(p.EngineOptions().OutDeviceName, c.name) << c.row;
    }
}

// The driver options as the engine client will hand them to the driver.
std::map<std::string, int32_t> DriverOptions() {
    // Keyed by name, so the comparisons do not depend on the order in which the options were
    // added.
    std::map<std::string, int32_t> out;
    sfx::ITagCollection* tags = System::Instance().masterArgs.tags;
    if (tags == nullptr) return out;
    // First and Next move a cursor inside the client's own collection, and Current is valid only
    // after one of them returned true.
    for (bool more = tags->First(); more; more = tags->Next()) {
        const sfx::STagItem* item = tags->Current();
        int32_t value = 0;
        // Takes the first four bytes of the item's data as the value, so this helper fits only
        // options that hold a 32-bit number.
        std::memcpy(&value, item->data, sizeof value);
        out[item->name] = value;
    }
    return out;
}

class DriverOptionsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test here runs on a
        // client that did not begin its initialisation.
        ASSERT_EQ(System::Instance().InitializeBegin(nullptr, nullptr, nullptr, nullptr, nullptr),
                  0u);
    }
};

TEST_F(DriverOptionsTest, NamesValuesAndConditions) {
    using Options = std::map<std::string, int32_t>;
    // One row: set changes the options of a fresh player, and expected is the complete collection,
    // so an option too many fails as surely as a missing one.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(SEngineOptions&);
        bool exclusiveOff;
        Options expected;
        uint8_t dopOut;  // 7: left as it was
    };
    // The dop option is 1 with DSDDoP alone and 3 when the sound is DoP or PCM to DSD is on,
    // except on Bluetooth, where it stays 1. The basic format is asked for on Bluetooth without
    // high-resolution A2DP, and for hardware effects off USB.
    const Case cases[] = {
        {"speaker route, DoP and PCM to DSD",
         [](SEngineOptions& e) {
             e.routeMask = kRouteSpeaker;
             e.DSDDoP = e.SfxPCMToDSD = true;
         },
         true, Options{{"drv_opt__device_out", 1}, {"drv_opt__dop", 3}}, 1},
        {"Bluetooth route, DoP and PCM to DSD",
         [](SEngineOptions& e) {
             e.routeMask = kRouteBluetooth;
             e.DSDDoP = e.SfxPCMToDSD = true;
         },
         true,
         Options{{"drv_opt__device_out", 3}, {"drv_opt__basic_format", 1}, {"drv_opt__dop", 1}}, 7},
        {"Bluetooth with high-resolution A2DP",
         [](SEngineOptions& e) {
             e.routeMask = kRouteBluetooth;
             e.HiResA2DP = true;
         },
         true, Options{{"drv_opt__device_out", 3}}, 7},
        {"DoP of a DoP sound", [](SEngineOptions& e) { e.DSDDoP = e.dopSound = true; }, true,
         Options{{"drv_opt__dop", 3}}, 1},
        {"DoP of a PCM sound", [](SEngineOptions& e) { e.DSDDoP = true; }, true,
         Options{{"drv_opt__dop", 1}}, 0},
        {"hardware effects", [](SEngineOptions& e) { e.EfxHW = true; }, true,
         Options{{"drv_opt__basic_format", 1}}, 7},
        {"hardware effects on USB",
         [](SEngineOptions& e) {
             e.EfxHW = true;
             e.routeMask = kRouteUsb;
         },
         true, Options{}, 7},
        {"exclusive, but the output open never asks",
         [](SEngineOptions& e) {
             e.SfxExclusive = e.SfxExclusiveEvent = true;
             util::SetPlatformFeature(kFeatureExclusive, 1);
         },
         true, Options{}, 7},
        {"exclusive for the recorder",
         [](SEngineOptions& e) {
             e.SfxExclusive = e.SfxExclusiveEvent = true;
             util::SetPlatformFeature(kFeatureExclusive, 1);
         },
         false, Options{{"drv_opt__exclusive_mode", 1}, {"drv_opt__event_io", 1}}, 7},
        {"low latency without the platform feature",
         [](SEngineOptions& e) { e.SfxLowLatency = true; }, true, Options{}, 7},
        {"low latency",
         [](SEngineOptions& e) {
             e.SfxLowLatency = true;
             util::SetPlatformFeature(kFeatureLowLatency, 1);
         },
         true, Options{{"drv_opt__low_latency", 1}}, 7},
        {"offload and DPCM", [](SEngineOptions& e) { e.HiResCodec = 3; }, true,
         Options{{"drv_opt__offload", 3}}, 7},
        {"digital audio player",
         [](SEngineOptions& e) {
             // The same switches that yield offload, basic format and low latency in other rows
             // yield nothing once this one is set.
             e.digitalAudioPlayer = true;
             e.HiResCodec = 1;
             e.EfxHW = e.SfxLowLatency = true;
             util::SetPlatformFeature(kFeatureLowLatency, 1);
         },
         true, Options{}, 7},
        {"USB options without the direct driver",
         [](SEngineOptions& e) {
             // These four need SfxDirectUSB; without it only the descriptor reaches the driver.
             e.USBLinearVolume = e.USBNoCIface = e.USBForceUac1 = e.USBForce1MsPacket = true;
             e.usbDescriptor = 41;
         },
         true, Options{{"drv_opt__usbdev_fd", 41}}, 7},
        {"USB options with the direct driver",
         [](SEngineOptions& e) {
             e.SfxDirectUSB = true;
             e.USBLinearVolume = e.USBNoCIface = e.USBForceUac1 = e.USBForce1MsPacket = true;
         },
         true,
         Options{{"drv_opt__usbdev_linear_vol", 1},
                 {"drv_opt__usbdev_no_ciface", 1},
                 {"drv_opt__usbdev_uac1", 1},
                 {"drv_opt__usbdev_1msp", 1}},
         7},
    };
    for (const Case& c : cases) {
        // Has to come before c.set, which in some rows switches a platform feature on; those
        // features would otherwise reach later rows or be lost for this one.
        util::InitPlatformFeatures(0, 0);
        CPlayer p;
        c.set(MutableEngineOptions(p));
        // 7 is neither of the two answers, 0 and 1, so it shows whether the call wrote to the
        // byte.
        uint8_t dop = 7;
        p.ApplyDriverOptions(&dop, c.exclusiveOff);
        EXPECT_EQ(DriverOptions(), c.expected) << c.what;
        EXPECT_EQ(dop, c.dopOut) << c.what;
    }
}

TEST_F(DriverOptionsTest, CollectionIsClearedAndRefilledForEachOpen) {
    CPlayer& p = *player_;
    MutableEngineOptions(p).EfxHW = true;
    // The DoP answer is optional: null is accepted when the caller does not need it.
    p.ApplyDriverOptions(nullptr, true);
    sfx::ITagCollection* first = p.EngineOptions().driverOptions;
    ASSERT_NE(first, nullptr);
    MutableEngineOptions(p).EfxHW = false;
    MutableEngineOptions(p).routeMask = kRouteSpeaker;
    p.ApplyDriverOptions(nullptr, true);
    // The collection object is reused, so a pointer to it stays good across opens while its
    // contents change. The basic format of the first call must be gone, although nothing removed
    // it by name.
    EXPECT_EQ(p.EngineOptions().driverOptions, first);
    EXPECT_EQ(DriverOptions(), (std::map<std::string, int32_t>{{"drv_opt__device_out", 1}}));
}

sfx::SAudioDeviceInfo DsdDevice(uint32_t dsdWord, uint32_t rateMask, uint32_t formatInfo) {
    sfx::SAudioDeviceInfo d = sfx::MakeEmptyDeviceInfo();
    std::strcpy(d.name, "DAC");
    d.capabilities = dsdWord;
    d.rateMask = rateMask;
    d.formatMask = formatInfo;
    return d;
}

// The type counts in steps of DSD64: 8 asks for 8 x 64 = 512. The result is the highest rate the
// device offers up to the one asked, or 0. In the open flags the rate is one bit, 0x10 for each
// 64: 128 gives 0x20, 256 gives 0x40 and 2048 gives 0x200.
TEST_F(DriverOptionsTest, PcmToDsdRateFollowsTheDeviceCapabilities) {
    constexpr uint32_t kField = 0x3F0, kThread = 0x400;
    const uint32_t dsd64And128Rates = (1u << 11) | (1u << 13);
    const struct {
        const char* what;
        bool dop, pcmToDsd, thread;
        uint8_t type;
        sfx::SAudioDeviceInfo device;
        uint32_t expected;
        uint32_t flags;  // the rate field and the thread bit afterwards
    } cases[] = {
        {"DSD512 asked, rates up to DSD128", true, true, false, 8,
         DsdDevice(0, dsd64And128Rates, 1), 128, 0x20},
        {"the same without DoP", false, true, false, 8, DsdDevice(0, dsd64And128Rates, 1), 0, 0},
        {"PCM to DSD off", true, false, false, 8, DsdDevice(0, dsd64And128Rates, 1), 0, 0},
        {"DSD bits given directly: rate mask ignored", true, true, true, 16,
         DsdDevice((1u << 22) | (1u << 13), 0xFFFFF, 1), 256, 0x40 | kThread},
        {"DSD-format bits and rates together", true, true, false, 4,
         DsdDevice(1u << 11, 1u << 13, 1), 128, 0x20},
        {"no format information keeps the request", true, true, false, 8, DsdDevice(0, 0, 0), 512,
         0x80},
        {"DSD2048 is not checked", true, true, false, 32, DsdDevice(0, 0, 1), 2048, 0x200},
        {"nothing matches", true, true, true, 2, DsdDevice(0, 1u << 15, 1), 0, 0},
    };
    // A reference to the client's live flags, so the loop both prepares them and reads back what
    // the call left.
    uint32_t& flags = System::Instance().masterArgs.openFlags;
    for (const auto& c : cases) {
        CPlayer p;
        MutableEngineOptions(p).DSDDoP = c.dop;
        MutableEngineOptions(p).SfxPCMToDSD = c.pcmToDsd;
        MutableEngineOptions(p).SfxPCMToDSDThread = c.thread;
        MutableEngineOptions(p).SfxPCMToDSDType = c.type;
        // Starts with every rate bit and the thread bit set, so a call that only adds bits and
        // leaves stale ones fails. A result of 0 must clear the thread bit too, even when the
        // thread option is on.
        flags = kField | kThread | 0x4;
        EXPECT_EQ(p.SelectPcmToDsdRate(c.device), c.expected) << c.what;
        EXPECT_EQ(flags & (kField | kThread), c.flags) << c.what;
        EXPECT_EQ(flags & 0x4, 0x4u) << c.what;  // other bits untouched
        // The DSD2048 row is left out here; its rate is checked by the returned value and the
        // flags alone.
        if (c.expected <= 1024) {
            EXPECT_EQ(System::Instance().GetOutputDSDMultiple(), c.expected) << c.what;
        }
    }
    CPlayer p;
    MutableEngineOptions(p).SfxPCMToDSD = true;
    sfx::SAudioDeviceInfo unnamed = DsdDevice(0, dsd64And128Rates, 1);
    unnamed.name[0] = '\0';
    flags = kField;
    EXPECT_EQ(p.SelectPcmToDsdRate(unnamed), 0u);
    EXPECT_EQ(flags, 0u);
}

// The order matters: ApplyDriverOptions fills the collection before the device's rates are looked
// at, and SelectPcmToDsdRate then corrects the entry already there, from 3 to 1.
TEST_F(DriverOptionsTest, NoDsdRateTakesDsdOffTheDopOption) {
    CPlayer& p = *player_;
    MutableEngineOptions(p).routeMask = kRouteSpeaker;
    MutableEngineOptions(p).DSDDoP = MutableEngineOptions(p).SfxPCMToDSD = true;
    uint8_t dop = 0;
    p.ApplyDriverOptions(&dop, true);
    // Indexing the returned map gives 0 for a missing name, so both checks also prove that the
    // option is present.
    EXPECT_EQ(DriverOptions()["drv_opt__dop"], 3);
    // The device reports format information but no rate, which gives 0; without format information
    // the request would have been kept.
    EXPECT_EQ(p.SelectPcmToDsdRate(DsdDevice(0, 0, 1)), 0u);
    EXPECT_EQ(DriverOptions()["drv_opt__dop"], 1);
}

TEST_F(EngineOptions, DisplayFormatOfDsdOverPcm) {
    CPlayer& p = *player_;
    const CPlayer::SOutputFormat pcm{0, 2, 32, 0, 176400};
    // Compares kind, channels, bits and rate; one of the five values of the format is left out.
    auto same = [](const CPlayer::SOutputFormat& a, const CPlayer::SOutputFormat& b) {
        return a.sampleKind == b.sampleKind && a.channels == b.channels && a.bits == b.bits &&
               a.rate == b.rate;
    };
    EXPECT_TRUE(same(playback::GetDisplayFormat(p, pcm), pcm));
    MutableEngineOptions(p).DSDDoP = true;
    EXPECT_TRUE(same(playback::GetDisplayFormat(p, pcm), pcm));  // no output, no DSD rate
    // DSDDoP alone changed nothing above; the sound itself has to be DoP before the format is
    // shown as DSD.
    MutableEngineOptions(p).dopSound = true;
    const CPlayer::SOutputFormat shown = playback::GetDisplayFormat(p, pcm);
    EXPECT_EQ(shown.sampleKind, 1);
    // Each DoP sample carries 16 DSD bits per channel, so 176400 x 16 = 2822400, the rate of
    // DSD64.
    EXPECT_EQ(shown.rate, 176400 * 16);
    EXPECT_EQ(shown.channels, 2);
}

// The return value tells whether the setting changed, not what it is now. Each call relies on the
// state left by the one before: off to off is false, off to on true, on to on false, on to off
// true. The second argument does not decide the answer, as both of its values occur with both
// results.
TEST_F(EngineOptions, HardwareEffectsSwitchAnswersAChange) {
    CPlayer& p = *player_;
    EXPECT_FALSE(p.SetEfxHW(false, true));
    EXPECT_TRUE(p.SetEfxHW(true, false));
    EXPECT_TRUE(p.EngineOptions().EfxHW);
    EXPECT_FALSE(p.SetEfxHW(true, false));
    EXPECT_TRUE(p.SetEfxHW(false, true));
    EXPECT_FALSE(p.EngineOptions().EfxHW);
}

}  // namespace
}  // namespace ovix::mp

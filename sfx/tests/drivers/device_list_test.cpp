// The device list over the engine's own API: loading through every registered
// driver (the ALSA "null" device and the file driver's formats), defaults,
// matching and walking; and the sample-rate bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "core/builtins_table.h"
#include "drivers/alsa_driver.h"
#include "drivers/device_info_collection.h"
#include "drivers/file_output_driver.h"
#include "drivers/os_api.h"
#include "formats/wav/wav_format.h"
#include "oxalib/hash.h"
#include "sfx/library.h"

namespace {

namespace engine = ovix::OVIX_SFX_NS;
using ovix::mp::util::SampleRateToMask;

// The lookup is exact, not nearest: 44101 gives 0 although 44100 has a bit, and so does 6144000,
// twice the listed 3072000. The listed rates climb from bit 1 (8000) to bit 25 (45158400) with a
// gap at bit 21, so a bit number can't be worked out by counting rates past 3072000.
TEST(SampleRateMask, Table) {
    const struct {
        uint32_t rate, mask;
    } kCases[] = {{8000, 0x2},
                  {11025, 0x4},
                  {16000, 0x8},
                  {22050, 0x10},
                  {24000, 0x20},
                  {32000, 0x40},
                  {44100, 0x80},
                  {48000, 0x100},
                  {88200, 0x200},
                  {96000, 0x400},
                  {176400, 0x800},
                  {192000, 0x1000},
                  {352800, 0x2000},
                  {384000, 0x4000},
                  {705600, 0x8000},
                  {768000, 0x10000},
                  {1411200, 0x20000},
                  {1536000, 0x40000},
                  {2822400, 0x80000},
                  {3072000, 0x100000},
                  {5644800, 0x400000},
                  {11289600, 0x800000},
                  {22579200, 0x1000000},
                  {45158400, 0x2000000},
                  {0, 0},
                  {44101, 0},
                  {6144000, 0},
                  {4000, 0}};
    uint32_t all = 0;
    for (const auto& c : kCases) {
        EXPECT_EQ(SampleRateToMask(c.rate), c.mask) << c.rate;
        // Collects the masks of the whole table, so that the check after the loop can tell that no
        // rate landed on the skipped bit.
        all |= c.mask;
    }
    EXPECT_EQ(all & 0x200000u, 0u);  // bit 21 belongs to no rate
    EXPECT_EQ(std::countr_zero(SampleRateToMask(44100)), 7);
}

// Gives each test a freshly started library and an empty device list. Nothing is loaded here: a
// test calls Load itself or adds records by hand.
class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Builtins() hands out a reference to shared state, so the assignments below would outlive
        // the test. The copy taken first lets TearDown put the old table back.
        saved_ = engine::Builtins();
        auto& b = engine::Builtins();
        b.create_wav_format = &engine::CreateWavFormatFactory;
        b.create_platform_driver = &engine::CreatePlatformDriver;
        b.create_file_driver = &engine::CreateFileDriver;
        b.create_native_api = &engine::CreateNativeApi;
        b.destroy_api = &engine::DestroyApi;
        b.create_device_info_collection = &engine::CreateDeviceInfoCollection;
        engine::SLibraryInit init{};
        init.api_flags = 1;
        init.plugin_folders = "";
        // The table entries are set before this call, so the library starts up with them in place.
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        ASSERT_EQ(engine::ILibrary::Initialize(&init, sizeof(init)), 0u);
        const ovix::SIdRecord id{engine::kIdDeviceInfoCollection, 1, engine::kEngineFamily};
        void* out = nullptr;
        ASSERT_EQ(engine::ILibrary::QueryInterface(&id, &out), 0u);
        list_ = static_cast<engine::IDeviceInfoCollection*>(out);
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early. Release must answer 0: the fixture
        // holds the last reference, so a test that keeps one of its own fails here.
        if (list_ != nullptr) {
            EXPECT_EQ(list_->Release(), 0u);
        }
        // The list is released while the library is still open, and the table is restored after
        // Close, so that shutdown still finds the entries the library was started with,
        // destroy_api among them.
        engine::ILibrary::Close();
        engine::Builtins() = saved_;
    }
    engine::SEngineBuiltins saved_{};
    engine::IDeviceInfoCollection* list_ = nullptr;
};

TEST_F(DeviceListTest, LoadsEveryDriversDevices) {
    EXPECT_EQ(list_->Load(nullptr, nullptr), 3u);
    EXPECT_EQ(list_->Load("API<openal>", nullptr), 3u);  // no such API here
    EXPECT_EQ(list_->Load("API<unknown>", nullptr), 3u);
    // The key matches without regard to letter case, and the three refused loads before it don't
    // prevent this one. The load below spells the same API differently and must add no second set
    // of entries.
    ASSERT_EQ(list_->Load("api<OVIXSFX>", nullptr), 0u);
    const uint32_t count = list_->GetCount();
    ASSERT_GE(count, 3u);  // null output, null input, at least the WAV file device
    EXPECT_EQ(list_->Load("API<ovixsfx>", nullptr), 0u);  // loaded once
    EXPECT_EQ(list_->GetCount(), count);

    // The null device's driverIndex is the hash of its name, taken over the four letters without
    // the terminating zero.
    const int64_t null_index = oxa::hash::hash_bytes("null", 4);
    int null_outputs = 0, null_inputs = 0, wav = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const engine::SAudioDeviceInfo* d = list_->GetAt(i);
        ASSERT_NE(d, nullptr);
        // An entry's id equals its position in the list, which is why Find(1, true) further down
        // can be compared with GetAt(1).
        EXPECT_EQ(d->id, static_cast<int64_t>(i));
        ASSERT_NE(d->apiKey, nullptr);
        // Capability bit 2 marks an output and bit 4 an input. The null device is expected once
        // for each direction, hence two counters.
        if (d->driverIndex == null_index && (d->capabilities & 2u)) ++null_outputs;
        if (d->driverIndex == null_index && (d->capabilities & 4u)) ++null_inputs;
        if (std::string(d->name) == "FMT<wav>") ++wav;
    }
    EXPECT_EQ(null_outputs, 1);
    EXPECT_EQ(null_inputs, 1);
    EXPECT_EQ(wav, 1);
    EXPECT_EQ(list_->GetAt(count), nullptr);

    // The first device of the platform output enumeration carries the default bit.
    const engine::SAudioDeviceInfo* out = list_->GetDefaultOutput();
    ASSERT_NE(out, nullptr);
    // 3 is the default bit 1 together with the output bit 2; the input check below uses 5, which
    // is 1 with the input bit 4.
    EXPECT_EQ(out->capabilities & 3u, 3u);
    EXPECT_STREQ(out->driverKey, "DRV<default>");
    const engine::SAudioDeviceInfo* in = list_->GetDefaultInput();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->capabilities & 5u, 5u);

    // Outputs of driver kind 8 (the platform driver) only.
    const uint32_t platform = list_->Match(2, 1u << 8, nullptr);
    EXPECT_GE(platform, 1u);
    uint32_t walked = 0;
    // Match returns the size of the selection it leaves behind, and First and Next walk that
    // selection instead of the whole list. Once Next has answered false, Current is null.
    for (bool more = list_->First(); more; more = list_->Next()) {
        const engine::SAudioDeviceInfo* d = list_->Current();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->driverKind, 8u);
        EXPECT_NE(d->capabilities & 2u, 0u);
        ++walked;
    }
    EXPECT_EQ(walked, platform);
    EXPECT_EQ(list_->Current(), nullptr);
    // A rate filter selects devices whose rate mask holds that rate's bit.
    engine::SAudioFormat filter = engine::kUnsetAudioFormat;
    filter.sampleRate = 96000;
    EXPECT_EQ(list_->Match(2, 1u << 8, &filter), platform);  // the null device takes 96000
    // File devices (kind 19) take every rate of bits 1 to 20.
    EXPECT_EQ(list_->Match(2, 1u << 19, &filter), list_->Match(2, 1u << 19, nullptr));
    filter.sampleRate = 5644800;  // bit 22: no device here takes it
    // ~0u leaves no driver kind out, so the rate is what empties the selection. On an empty
    // selection First answers false and Current stays null.
    EXPECT_EQ(list_->Match(6, ~0u, &filter), 0u);
    EXPECT_FALSE(list_->First());
    EXPECT_EQ(list_->Current(), nullptr);
    // Drops the empty selection left by the last Match; without this, First would still answer
    // false.
    list_->SelectAll();
    EXPECT_TRUE(list_->First());
    EXPECT_EQ(list_->Find(1, true), list_->GetAt(1));
    EXPECT_EQ(list_->Find(count + 5, false), nullptr);
    EXPECT_NE(list_->GetSyncLock(), nullptr);
}

// Feeds records straight to AddDevice, which takes the byte count with the record and lays that
// many bytes over an empty one. Fields past the count keep their empty values: driverIndex reads
// -1, not the 0 held in info.
TEST_F(DeviceListTest, ShortRecordsAndDefaultsWithoutDefaultBit) {
    auto* list = static_cast<engine::CDeviceInfoCollection*>(list_);
    engine::SAudioDeviceInfo info{};
    std::strcpy(info.name, "short");
    info.capabilities = 4;  // input, no default bit
    info.driverKind = 3;
    info.driverValues[4] = 9;  // beyond the 200 bytes handed over
    engine::CDeviceInfoCollection::AddDevice(&info, 200, list);
    engine::CDeviceInfoCollection::AddDevice(&info, 368, list);
    // The same local record is changed and added again. Entry 1 must keep its input bit 4 for the
    // default checks below, so the list can't merely point at info.
    info.capabilities = 2;
    engine::CDeviceInfoCollection::AddDevice(&info, 368, list);
    ASSERT_EQ(list->GetCount(), 3u);
    const engine::SAudioDeviceInfo* first = list->GetAt(0);
    EXPECT_STREQ(first->name, "short");
    EXPECT_EQ(first->driverIndex, -1);  // from the empty record
    EXPECT_EQ(first->format.sampleKind, -1);
    EXPECT_EQ(first->driverValues[4], 0u);
    EXPECT_EQ(first->capabilities, 0u);  // at offset 296, past the 200 bytes
    // With no default bit anywhere, the choice falls back on direction: entry 1 (capabilities 4)
    // becomes the input and entry 2 (capabilities 2) the output. Entry 0 has capabilities 0 and
    // suits neither.
    list->ChooseDefaults();
    EXPECT_EQ(list->GetDefaultInput(), list->GetAt(1));
    EXPECT_EQ(list->GetDefaultOutput(), list->GetAt(2));
}

// Works on an API object made directly, with no library started, so the test itself has to hand it
// back to DestroyApi.
TEST(NativeApi, FixedAnswersAndCapabilities) {
    engine::IOSApi* api = engine::CreateNativeApi();
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->Ready());
    std::string name;
    api->GetRendererName(&name);
    EXPECT_EQ(name, "KESTROV Audio");
    EXPECT_EQ(api->Slot11(), 2147483647);
    EXPECT_EQ(api->Slot36(), 7);
    EXPECT_STREQ(api->Slot53(), "UNKNOWN");
    // rfind with position 0 is a prefix test; whatever follows the version line is left open.
    EXPECT_EQ(std::string(api->GetApiInfo()).rfind("API info: \nDetails: \nVERSION:  1.0\n", 0),
              0u);
    engine::IOSApi::device_t device;
    // The values checked below all differ from what goes in here, so each must have been written
    // by FillCapabilities.
    engine::SApiCapabilities caps{0x3F | (1u << 21), 0, 0, 0, 0, 0};
    api->FillCapabilities(&device, &caps);
    EXPECT_EQ(caps.count, 6u);
    EXPECT_EQ(caps.streams, 4u);
    EXPECT_EQ(caps.maximum, 2147483646u);
    EXPECT_EQ(device.maximum, 2147483646u);
    // In hex this is 0x97E7E: bits 1 to 6, 9 to 14, 16 and 19. The filter mask below is 0x3FFE,
    // bits 1 to 13.
    EXPECT_EQ(caps.effectMask, 622206u);
    EXPECT_EQ(caps.filterMask, 16382u);
    api->SetSourceGain(&device, 0.5f);
    api->SetSourceOrientation(&device, nullptr);
    // The change flags add up over the two setters, 2 | 48 = 50, and a null orientation is
    // accepted.
    EXPECT_EQ(device.changes, 2u | 48u);
    EXPECT_EQ(api->GetSourceGain(&device), 0.5f);
    // Starts at -1 so that the 0 read afterwards shows the query wrote its answer.
    int32_t out = -1;
    EXPECT_TRUE(api->QueryDevice(&device, 1, &out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(api->QueryDevice(&device, 2, &out));
    EXPECT_FALSE(api->RemoveDevice(&device));  // not in its set
    engine::DestroyApi(api);
}

}  // namespace

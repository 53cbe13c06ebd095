// The recorder's control without an engine: the capture rate and channel
// choices, the device adoption, the target folder's choice among the
// library's sources, and a failed start leaving nothing behind.
#include "analysis/recorder/recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "fs/documents.h"
#include "kestrov/testing.h"
#include "util/ids.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

class FakeRecorderHost : public IRecorderHost {
public:
    std::vector<sfx::SAudioDeviceInfo> InputDevices() override { return devices; }
    std::vector<SRecorderSource> LibrarySources() override { return sources; }
    uint32_t CreateLibrarySource(const std::string& folder, const char* name) override {
        created.push_back(folder + "|" + name);
        return nextSource;
    }
    void RefreshSource(uint32_t source) override { refreshed.push_back(source); }
    void RecordStateChanged() override { ++stateChanges; }
    void RecordFailed() override { ++failures; }
    void PostFailureNotice() override { ++notices; }
    bool PlayerFrozen() override { return frozen; }
    bool UiVisible() override { return uiVisible; }
    void ShowFormatSelection() override { ++formatLists; }
    void RequestUsbDevice(int64_t handle) override { usbRequests.push_back(handle); }
    void ShareSourceOverFtp(uint32_t source) override { ftpShared.push_back(source); }
    void RecorderSettingsChanged() override { ++settingsChanges; }
    void Log(const std::string& line) override { logs.push_back(line); }
    bool NetworkFolderUsable(const std::string& folder) override {
        askedFolders.push_back(folder);
        return networkReachable;
    }
    bool ImportRecording(uint32_t source, const std::string& folder,
                         const std::string& file) override {
        imported.push_back(std::to_string(source) + "|" + folder + "|" + file);
        return importSucceeds;
    }
    void RecorderDeviceChanged() override { ++deviceChanges; }
    bool StoredDeviceRate(const sfx::SAudioDeviceInfo& device, uint32_t& rate) override {
        const auto it = storedRates.find(device.name);
        if (it == storedRates.end()) return false;
        rate = it->second;
        return true;
    }

    std::map<std::string, uint32_t> storedRates;
    int deviceChanges = 0;
    std::vector<sfx::SAudioDeviceInfo> devices;
    std::vector<SRecorderSource> sources;
    std::vector<std::string> created;
    std::vector<uint32_t> refreshed;
    uint32_t nextSource = 7;
    int stateChanges = 0;
    int failures = 0;
    int settingsChanges = 0;
    int notices = 0;
    bool frozen = false;
    bool uiVisible = false;
    int formatLists = 0;
    std::vector<int64_t> usbRequests;
    std::vector<uint32_t> ftpShared;
    std::vector<std::string> logs;
    std::vector<std::string> askedFolders;
    bool networkReachable = true;
    std::vector<std::string> imported;
    bool importSucceeds = true;
};

uint32_t MaskOf(std::initializer_list<uint32_t> rates) {
    uint32_t mask = 0;
    for (uint32_t r : rates) mask |= util::SampleRateToMask(r);
    return mask;
}

sfx::SAudioDeviceInfo Device(const char* name, uint32_t rateMask) {
    sfx::SAudioDeviceInfo d = sfx::MakeEmptyDeviceInfo();
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.driverKey = "DRV<default>";
    d.driverKind = 8;
    d.driverIndex = static_cast<int64_t>(std::strlen(name)) + 100;
    d.format = {2, 2, 32, 0, 44100, 3, 8, -1};
    d.formatMask = 0x80000;
    d.rateMask = rateMask;
    d.driverValues[3] = 1;
    d.driverValues[4] = 2;
    return d;
}

TEST(RecorderFormat, CaptureRateTable) {
    const struct {
        uint32_t requested, out;
        std::initializer_list<uint32_t> rates;
        uint32_t picked;
    } cases[] = {
        {0, 44100, {48000, 96000}, 48000},      // 0.088 against 1.18
        {0, 44100, {8000, 96000}, 8000},        // 0.82 against 1.18
        {0, 8000, {22050, 44100}, 22050},       // no distance below 1: the first
        {0, 48000, {44100, 48000}, 48000},      // listed: taken as it is
        {96000, 44100, {44100, 48000}, 96000},  // a requested rate wins
        {0, 0, {44100, 48000}, 44100},          // neither: the native rate
        {0, 44100, {}, 44100},                  // no listed rate: the native rate
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickCaptureRate(c.requested, c.out, MaskOf(c.rates), 44100), c.picked)
            << c.requested << " " << c.out;
}

TEST(RecorderFormat, ChannelMasksAndTheDevicesSampleFormat) {
    const uint32_t masks[] = {0, 1, 3, 11, 51, 59, 1551, 1807, 1599, 3647, 22079, 0};
    for (uint32_t c = 0; c < 12; ++c) EXPECT_EQ(util::DefaultSpeakerMask(c), masks[c]) << c;

    FakeRecorderHost host;
    host.devices = {Device("Mic", MaskOf({44100, 48000}))};
    CRecorder recorder(host);
    ASSERT_TRUE(recorder.SelectDevice(0));
    recorder.SetOutFrequency(48000);
    // The WAV record in 16 bits on a float-only device: the device's float.
    SRecordingFormat wav = *recorder.Formats().FindFormat("FMT<wav>");
    wav.output.sampleKind = 0;
    wav.output.bitsPerSample = 16;
    recorder.UpdateFormat(*recorder.Formats().FindFormat("FMT<wav>"), wav);
    sfx::SAudioFormat f = recorder.PickDeviceFormat();
    EXPECT_EQ(f.sampleRate, 48000u);
    EXPECT_EQ(f.channels, 2u);
    EXPECT_EQ(f.channelMask, 3u);
    EXPECT_EQ(f.sampleKind, 2);
    EXPECT_EQ(f.bitsPerSample, 32);
    // A device that lists 16-bit integers gets asked for them.
    host.devices[0].formatMask |= 1u << 3;
    host.devices[0].format.sampleRate = 48000;  // another device record
    ASSERT_TRUE(recorder.SelectDevice(0));
    f = recorder.PickDeviceFormat();
    EXPECT_EQ(f.sampleKind, 0);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.blockAlign, 4u);
}

TEST(RecorderDevice, StoredRateAboveTheDevicesTopComesDown) {
    FakeRecorderHost host;
    host.devices = {Device("Line", MaskOf({8000, 44100, 48000})),
                    Device("USB Mic", MaskOf({44100, 96000, 192000}))};
    CRecorder recorder(host);
    recorder.SetFrequency(192000);
    const int64_t usb = static_cast<int64_t>(util::HashName("USB Mic", 8));
    ASSERT_TRUE(recorder.SelectDevice(usb));
    EXPECT_STREQ(recorder.Device().name, "USB Mic");
    EXPECT_EQ(recorder.GetFrequency(), 192000u);
    ASSERT_TRUE(recorder.SelectDevice(12345));  // unknown: the first
    EXPECT_STREQ(recorder.Device().name, "Line");
    EXPECT_EQ(recorder.GetFrequency(), 48000u);
    host.devices.clear();
    EXPECT_FALSE(recorder.SelectDevice(0));
}

// Each adopted device brings the rate stored for it (clamped to its top
// rate; a device with none stored keeps the rate asked for before), and
// each adoption and rate change is announced; choosing the same device
// again adopts nothing.
TEST(RecorderDevice, AnAdoptedDeviceBringsItsStoredRate) {
    FakeRecorderHost host;
    host.devices = {Device("Line", MaskOf({8000, 44100, 48000})),
                    Device("USB Mic", MaskOf({44100, 96000, 192000})),
                    Device("Webcam", MaskOf({16000, 48000}))};
    host.storedRates = {{"Line", 192000}, {"USB Mic", 96000}};
    CRecorder recorder(host);
    const struct {
        const char* device;
        uint32_t rate;
    } cases[] = {{"USB Mic", 96000}, {"Line", 48000}, {"Webcam", 48000}, {"USB Mic", 96000}};
    int changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        ASSERT_TRUE(recorder.SelectDevice(static_cast<int64_t>(util::HashName(c.device, 8))));
        EXPECT_STREQ(recorder.Device().name, c.device);
        EXPECT_EQ(recorder.GetFrequency(), c.rate);
        EXPECT_EQ(host.deviceChanges, ++changes);
    }
    ASSERT_TRUE(recorder.SelectDevice(static_cast<int64_t>(util::HashName("USB Mic", 8))));
    EXPECT_EQ(host.deviceChanges, changes) << "the same device again";
    recorder.SetFrequency(44100);
    EXPECT_EQ(host.deviceChanges, changes + 1);
}

class RecorderTarget : public ::testing::Test {
protected:
    void SetUp() override { fs::SetDocumentsFolder(docs.path()); }
    kt::TempDir docs{"recdocs"};
    FakeRecorderHost host;
};

TEST_F(RecorderTarget, TheFirstSourceWithFoldersBecomesTheTarget) {
    const std::string music = docs.File("music");
    host.sources = {
        {3, "", false, false}, {4, music, false, false}, {5, "/elsewhere", false, false}};
    CRecorder recorder(host);
    ASSERT_TRUE(recorder.ResolveTargetSource());
    EXPECT_EQ(recorder.TargetSource(), 4u);
    EXPECT_EQ(recorder.TargetFolder(), music);
    EXPECT_TRUE(std::filesystem::is_directory(music));  // made when missing
    EXPECT_EQ(host.refreshed, std::vector<uint32_t>{4});
    // A set target skips the others; one ignored twice over is refused.
    host.sources[2] = {5, docs.File("other"), true, true};
    recorder.SetTargetSource(5);
    EXPECT_FALSE(recorder.ResolveTargetSource());
    EXPECT_EQ(recorder.TargetSource(), 5u);
}

TEST_F(RecorderTarget, WithoutSourcesTheRecordingsFolderIsCreated) {
    CRecorder recorder(host);
    EXPECT_FALSE(recorder.ResolveTargetSource());
    ASSERT_TRUE(recorder.CreateRecordingsSource());
    EXPECT_EQ(host.created, std::vector<std::string>{"idoc://Recordings|Recordings"});
    EXPECT_EQ(recorder.TargetSource(), 7u);
    EXPECT_EQ(recorder.TargetFolder(), "idoc://Recordings");
    EXPECT_EQ(host.ftpShared, std::vector<uint32_t>{7});  // the new source is the one shared
    EXPECT_TRUE(std::filesystem::is_directory(docs.File("Recordings")));
    EXPECT_EQ(recorder.GetOutputPath(), "idoc://Recordings");
}

// The recordings folder reaches the library once it holds something to
// bring: a source over it, named either way, is refreshed; without one a
// source is queued; a folder never made adds nothing.
TEST_F(RecorderTarget, TheRecordingsFolderIsBroughtIntoTheLibraryOnlyWhenItExists) {
    CRecorder recorder(host);
    EXPECT_FALSE(recorder.AddRecordingsSource());
    EXPECT_TRUE(host.created.empty());
    EXPECT_FALSE(std::filesystem::exists(docs.File("Recordings")));

    std::filesystem::create_directories(docs.File("Recordings"));
    EXPECT_TRUE(recorder.AddRecordingsSource());
    EXPECT_EQ(host.created, std::vector<std::string>{"idoc://Recordings|Recordings"});
    EXPECT_EQ(recorder.TargetSource(), 0u);  // the target is the user's choice

    for (const std::string& folder : {std::string(kRecordingsFolder), docs.File("Recordings")}) {
        host.created.clear();
        host.refreshed.clear();
        host.sources = {{3, docs.File("music"), false, false}, {8, folder, false, false}};
        EXPECT_TRUE(recorder.AddRecordingsSource()) << folder;
        EXPECT_EQ(host.refreshed, std::vector<uint32_t>{8}) << folder;
        EXPECT_TRUE(host.created.empty()) << folder;
    }
}

TEST_F(RecorderTarget, AStartThatCannotRecordReportsOnceAndLeavesNoFile) {
    // No device at all, then a device but no engine to capture with.
    CRecorder recorder(host);
    EXPECT_FALSE(recorder.Prepare());
    EXPECT_EQ(host.failures, 1);
    host.devices = {Device("Mic", MaskOf({48000}))};
    EXPECT_FALSE(recorder.Record());
    EXPECT_EQ(host.failures, 2);
    EXPECT_FALSE(recorder.HasCapture());
    EXPECT_EQ(recorder.CaptureState(), 0u);
    // Stopping without a capture does nothing.
    recorder.Stop(false);
    EXPECT_EQ(host.failures, 2);
    std::error_code error;
    const auto dir = std::filesystem::directory_iterator(docs.File("Recordings"), error);
    EXPECT_TRUE(error || dir == std::filesystem::directory_iterator());
}

// Deleting the target source hands the next recording to the first source
// with folders; another source's deletion changes nothing. Without a
// capture there is nothing to arm, hold or check.
TEST_F(RecorderTarget, ADeletedTargetGivesWayToTheFirstSourceWithFolders) {
    const std::string music = docs.File("music");
    host.sources = {{3, "", false, false}, {4, music, false, false}};
    CRecorder recorder(host);
    recorder.SetTargetSource(9);
    const int changes = host.settingsChanges;
    recorder.OnSourceDeleted(4);
    EXPECT_EQ(recorder.TargetSource(), 9u);
    EXPECT_EQ(host.settingsChanges, changes);
    recorder.OnSourceDeleted(9);
    EXPECT_EQ(recorder.TargetSource(), 4u);
    EXPECT_EQ(recorder.TargetFolder(), music);
    EXPECT_GT(host.settingsChanges, changes);
    EXPECT_EQ(host.failures, 0);

    EXPECT_FALSE(recorder.SetWritePaused(true));
    EXPECT_FALSE(recorder.IsWritePaused());
    EXPECT_TRUE(recorder.SetWritePaused(false));  // unchanged
    recorder.Pause();
    recorder.CheckCapture();
    EXPECT_EQ(host.failures, 0);
    EXPECT_EQ(host.stateChanges, 0);
}

// A share the user chose as the target stays the target: SMB and SFTP
// folders are asked whether they can be reached (and are refreshed when
// they can), the kinds the player only reads are refused at once, and a
// start into a refused target fails once without making "Recordings".
TEST_F(RecorderTarget, ANetworkTargetIsKeptOrRefusedButNeverReplaced) {
    const struct {
        const char* folder;
        bool reachable;
        bool asked;
        bool usable;
    } cases[] = {
        {"smb://10.99.0.2/music/rec", true, true, true},
        {"smb://10.99.0.2/music/rec", false, true, false},
        {"sftp://kuser:secret@10.99.0.2/home/kuser/rec", true, true, true},
        {"sftp://10.99.0.2/home/kuser/rec", false, true, false},
        {"ftp://kuser:secret@10.99.0.2/rec", true, false, false},
        {"ftps://10.99.0.2/rec", true, false, false},
        {"https://10.99.0.2/dav/rec", true, false, false},
        {"upnp://uuid:1234/0", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        FakeRecorderHost h;
        h.devices = {Device("Mic", MaskOf({48000}))};
        h.networkReachable = c.reachable;
        h.sources = {{4, docs.File("music"), false, false}, {6, c.folder, false, false}};
        CRecorder recorder(h);
        recorder.SetTargetSource(6);
        EXPECT_EQ(recorder.ResolveTargetSource(), c.usable);
        EXPECT_EQ(recorder.TargetSource(), 6u);
        EXPECT_EQ(recorder.TargetFolder(), c.folder);
        EXPECT_EQ(h.askedFolders.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(h.refreshed, c.usable ? std::vector<uint32_t>{6} : std::vector<uint32_t>{});
        if (c.usable) continue;
        // Without an engine nothing records, but a refused target fails
        // before the engine is asked, and nothing else becomes the target.
        EXPECT_FALSE(recorder.Record());
        EXPECT_EQ(h.failures, 1);
        EXPECT_EQ(h.notices, 1);
        EXPECT_TRUE(h.created.empty());
        EXPECT_TRUE(h.ftpShared.empty());
        EXPECT_EQ(recorder.TargetSource(), 6u);
        EXPECT_FALSE(std::filesystem::exists(docs.File("Recordings")));
        for (const std::string& line : h.logs) EXPECT_EQ(line.find("secret"), std::string::npos);
    }
}

// The end of a staged recording's copy: one that arrived leaves the share's
// copy alone (the staged file goes) and enters the library, or its source's
// refresh when the import did not take it; one that failed keeps the staged
// file and reports the failure once.
TEST_F(RecorderTarget, AStagedRecordingIsImportedAfterItsCopyOrKeptWhenItFails) {
    const struct {
        bool copied;
        bool importSucceeds;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.copied) + std::to_string(c.importSucceeds));
        FakeRecorderHost h;
        h.importSucceeds = c.importSucceeds;
        CRecorder recorder(h);
        const std::string staged = docs.File("Record_[01-01-2027]_[14_00_00].flac");
        std::ofstream(staged) << "fLaC";
        SStagedRecording r;
        r.source = 6;
        r.folder = "sftp://kuser:secret@10.99.0.2/home/kuser/rec";
        r.file = "Record_[01-01-2027]_[14_00_00].flac";
        r.staged = staged;
        recorder.OnStagedCopyDone(r, c.copied);
        EXPECT_EQ(std::filesystem::exists(staged), !c.copied);
        EXPECT_EQ(h.failures, c.copied ? 0 : 1);
        EXPECT_EQ(h.notices, c.copied ? 0 : 1);
        EXPECT_EQ(h.imported, c.copied ? std::vector<std::string>{"6|" + r.folder + "|" + r.file}
                                       : std::vector<std::string>{});
        EXPECT_EQ(h.refreshed, c.copied && !c.importSucceeds ? std::vector<uint32_t>{6}
                                                             : std::vector<uint32_t>{});
        for (const std::string& line : h.logs) EXPECT_EQ(line.find("secret"), std::string::npos);
        std::filesystem::remove(staged);
    }
}

// An input that did not open: a USB input without the platform's grant
// waits for it (the platform asked once, nothing reported); anything else
// shows the format list, and only while the interface is shown.
TEST(RecorderDevice, AnInputThatDidNotOpenWaitsForItsGrantOrShowsTheFormats) {
    const struct {
        uint32_t kind, code;
        bool visible;
        bool waits;
        int formatLists;
    } cases[] = {
        {kUsbInputDeviceKind, kCaptureOpenNeedsPermission, true, true, 0},
        {kUsbInputDeviceKind, kCaptureOpenNeedsPermission, false, true, 0},
        {kUsbInputDeviceKind, 3, true, false, 1},
        {8, kCaptureOpenNeedsPermission, true, false, 1},
        {8, kCaptureOpenNeedsPermission, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << c.code << " " << c.visible);
        FakeRecorderHost host;
        host.devices = {Device("USB Mic", MaskOf({48000}))};
        host.devices[0].driverKind = c.kind;
        host.uiVisible = c.visible;
        CRecorder recorder(host);
        ASSERT_TRUE(recorder.SelectDevice(0));
        recorder.OnCaptureOpenFailed(c.code);
        const int64_t handle = recorder.Device().driverIndex;
        EXPECT_EQ(recorder.PendingUsbDevice(), c.waits ? handle : -1);
        EXPECT_EQ(host.usbRequests,
                  c.waits ? std::vector<int64_t>{handle} : std::vector<int64_t>{});
        EXPECT_EQ(host.formatLists, c.formatLists);
        EXPECT_EQ(host.failures, 0);
    }
}

// The platform's answer counts only for the USB input that waits for it:
// a grant records (here the start fails without an engine, and says so), a
// refusal shows the format list while the interface is shown; the waiting
// mark goes with any answer.
TEST(RecorderDevice, ThePlatformsAnswerRecordsOrShowsTheFormats) {
    const struct {
        bool pending;
        int64_t handleOffset;
        int descriptor;
        int attempts, formatLists;
    } cases[] = {
        {true, 0, 4, 1, 0},    // granted: recording is tried
        {true, 0, -1, 0, 1},   // refused: the formats
        {true, 1, 4, 0, 0},    // another device's answer
        {false, 0, 4, 0, 0},   // nothing asked for
        {false, 0, -1, 0, 0},  // nothing asked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.pending << " " << c.handleOffset << " " << c.descriptor);
        FakeRecorderHost host;
        host.devices = {Device("USB Mic", MaskOf({48000}))};
        host.devices[0].driverKind = kUsbInputDeviceKind;
        host.uiVisible = true;
        CRecorder recorder(host);
        ASSERT_TRUE(recorder.SelectDevice(0));
        if (c.pending) recorder.OnCaptureOpenFailed(kCaptureOpenNeedsPermission);
        recorder.OnUsbDeviceOpened(recorder.Device().driverIndex + c.handleOffset, c.descriptor);
        EXPECT_EQ(recorder.PendingUsbDevice(), -1);
        EXPECT_EQ(host.failures, c.attempts);
        EXPECT_EQ(host.notices, c.attempts);
        EXPECT_EQ(host.formatLists, c.formatLists);
    }
}

// Every failed start posts the brief notice beside "REC_FAILED"; a frozen
// player starts nothing and reports nothing.
TEST(RecorderDevice, AFailedStartPostsTheNoticeAndAFrozenPlayerStartsNothing) {
    FakeRecorderHost host;
    host.devices = {Device("Mic", MaskOf({48000}))};
    CRecorder recorder(host);
    EXPECT_FALSE(recorder.StartNew(false));
    EXPECT_EQ(host.failures, 1);
    EXPECT_EQ(host.notices, 1);
    host.frozen = true;
    const int changes = host.stateChanges;
    EXPECT_FALSE(recorder.Prepare());
    EXPECT_FALSE(recorder.Record());
    EXPECT_EQ(host.failures, 1);
    EXPECT_EQ(host.notices, 1);
    EXPECT_EQ(host.stateChanges, changes);
}

// A changed device list chooses the current device again, the first when
// it is gone; the chooser's answer goes to the process's recorder.
TEST(RecorderDevice, AChangedDeviceListChoosesTheDeviceAgain) {
    FakeRecorderHost host;
    host.devices = {Device("Line", MaskOf({48000})), Device("USB Mic", MaskOf({48000}))};
    CRecorder recorder(host);
    CRecorder::SetInstance(&recorder);
    CRecorder::OnDeviceChosen(static_cast<int64_t>(util::HashName("USB Mic", 8)));
    EXPECT_STREQ(recorder.Device().name, "USB Mic");
    recorder.ReselectDevice();
    EXPECT_STREQ(recorder.Device().name, "USB Mic");
    host.devices.erase(host.devices.begin() + 1);
    recorder.ReselectDevice();
    EXPECT_STREQ(recorder.Device().name, "Line");
    EXPECT_EQ(host.failures, 0);
    CRecorder::SetInstance(nullptr);
}

}  // namespace
}  // namespace ovix::mp

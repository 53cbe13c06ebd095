// The rules the desktop services decide by, without a player: the audio
// route's mask and when a change is told, the card the output plays on, the
// charging side the power supplies give, the system volume's 1000 ms rules,
// what a folder watch reports, the chosen file's copy, and what the
// media-player interface accepts from a client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libudev.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "linux/file_selector.h"
#include "linux/host_script.h"
#include "linux/now_playing.h"
#include "linux/now_playing_art.h"
#include "linux/power_supply.h"
#include "linux/reachability.h"
#include "linux/route.h"
#include "linux/system_volume.h"
#include "linux/watchers.h"

namespace ovix::mp::host {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DesktopRoute, TheOutputCardGivesItsBit) {
    struct Case {
        SOutputCardFacts facts;
        uint32_t mask;
    };
    const Case cases[] = {
        {{"usb", "Headset", "USB Audio", false}, 32},
        {{"usb", "HDMI", "", true}, 32},  // the bus decides first
        {{"pci", "HDMI", "", false}, 16},
        {{"pci", "NVidia", "GK208 HDMI/DP Audio", false}, 16},
        {{"", "bluealsa", "", false}, 8},
        {{"bluetooth", "", "", false}, 8},
        {{"pci", "PCH", "", true}, 1 | 2},
        {{"pci", "PCH", "", false}, 4},
        {{"", "", "", false}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteMaskOf(c.facts), c.mask) << c.facts.bus << " " << c.facts.id;
}

// The jack controls as the kernel's sound drivers name them on the card
// interface ("<pin label> Jack", fixed parts "<label> Phantom Jack"), each
// with its plug state, folded into an analogue card's facts. This machine
// may have no sound card: the rule is checked on the names alone.
TEST(DesktopRoute, TheCardsJackControlsGiveTheHeadphoneBits) {
    struct Jack {
        const char* name;
        bool plugged;
    };
    struct Case {
        std::vector<Jack> jacks;
        uint32_t mask;
    };
    const Case cases[] = {
        {{}, 4},
        {{{"Headphone Jack", true}}, 1 | 2},
        {{{"Headphone Jack", false}}, 4},
        {{{"Front Headphone Jack", true}, {"Line Out Jack", false}}, 1 | 2},
        {{{"Line Out Jack", true}}, 1 | 2},
        {{{"Line Out Front Jack", true}}, 1 | 2},
        {{{"Headset Jack", true}}, 1 | 2},
        {{{"Dock Headphone Jack", true}}, 1 | 2},
        // A microphone alone: the speaker still plays, bit 2 beside it.
        {{{"Mic Jack", true}, {"Headphone Jack", false}}, 4 | 2},
        {{{"Headset Mic Jack", true}}, 4 | 2},
        {{{"Front Mic Jack", true}, {"Front Headphone Jack", true}}, 1 | 2},
        // Fixed parts and the digital outputs' jacks are no plug.
        {{{"Internal Mic Phantom Jack", true}, {"Speaker Phantom Jack", true}}, 4},
        {{{"HDMI/DP,pcm=3 Jack", true}, {"SPDIF Phantom Jack", true}}, 4},
        // A line in, and controls that are no jacks.
        {{{"Line Jack", true}}, 4},
        {{{"Headphone Playback Switch", true}, {"Headphone", true}}, 4},
        {{{"headphone jack", true}}, 1 | 2},
    };
    for (const Case& c : cases) {
        SOutputCardFacts facts = {"pci", "PCH", "HDA Intel PCH"};
        std::string names;
        for (const Jack& j : c.jacks) {
            AddJackReport(facts, j.name, j.plugged);
            names += std::string(j.name) + (j.plugged ? " on; " : " off; ");
        }
        EXPECT_EQ(RouteMaskOf(facts), c.mask) << names;
    }
    // What a card of another kind says is its own bus's, jacks or none.
    SOutputCardFacts usb = {"usb", "Headset", "USB Audio"};
    AddJackReport(usb, "Headphone Jack", true);
    EXPECT_EQ(RouteMaskOf(usb), 32u);
}

TEST(DesktopRoute, AChangeIsToldUnlessOnlyAMicrophoneCame) {
    struct Case {
        uint32_t stored, fresh;
        bool told;
    };
    const Case cases[] = {
        {1, 4, true},   // line out gone, speaker on
        {4, 1, true},   // back
        {4, 4, false},  // nothing changed
        {4, 6, false},  // a microphone alone
        {1, 3, false},  // a headset's microphone beside the line out
        {1, 2, true},   // line out gone: an output change, though bit 2 came
        {6, 4, true},   // the microphone went: told
        {0, 2, false},  // nothing but a microphone
        {4, 3, true},   // headphones plugged in
        {2, 4, true},   // mic gone, speaker on
    };
    for (const Case& c : cases) {
        uint32_t stored = c.stored;
        EXPECT_EQ(RouteChangeTold(stored, c.fresh), c.told) << c.stored << " -> " << c.fresh;
        EXPECT_EQ(stored, c.fresh) << "the fresh mask is stored, told or not";
    }
}

// The card the process plays on, from the kernel's stream status files: an
// open playback stream of this process names its card; a closed one, another
// process's and a capture stream do not.
TEST(DesktopRoute, TheOutputCardIsTheOneWhoseStreamThisProcessHolds) {
    const kestrov::testing::TempDir dir("asound");
    const std::string root = dir.path();
    const auto status = [&](const std::string& stream, const std::string& text) {
        fs::create_directories(root + "/" + stream);
        std::ofstream(root + "/" + stream + "/status") << text;
    };
    const std::string open = "state: RUNNING\nowner_pid   : 4321\ntrigger_time: 1.0\n";
    EXPECT_EQ(PlayingCard(root, 4321), -1);
    status("card0/pcm0p/sub0", "closed\n");
    status("card0/pcm0c/sub0", open);  // a capture
    status("card1/pcm3p/sub0", "state: RUNNING\nowner_pid   : 999\n");
    status("card1/pcm3p/sub1", "closed\n");
    EXPECT_EQ(PlayingCard(root, 4321), -1);
    status("card2/pcm0p/sub1", open);
    EXPECT_EQ(PlayingCard(root, 4321), 2);
    EXPECT_EQ(PlayingCard(root, 432), -1);  // the whole number, not a prefix
    EXPECT_EQ(PlayingCard(root + "/none", 4321), -1);
}

// The machine's charging side from the supplies' files, and when it is told.
// A udev monitor whose socket something else closed (poll then reports
// POLLNVAL on it): given up, it goes without closing the socket again, which
// libudev answers by aborting the process.
TEST(DesktopPower, AMonitorWhoseSocketWasClosedUnderItGoesQuietly) {
    std::unique_ptr<CPowerSupplyMonitor> monitor = CPowerSupplyMonitor::Open();
    ASSERT_NE(monitor, nullptr) << "no udev monitor";
    ASSERT_EQ(::close(monitor->Fd()), 0);
    monitor->Forget();
    monitor.reset();
}

// Sends a report of a device of `subsystem` to udev's listeners (its
// multicast group) as udevd passes one on, in the kernel's own form: the
// action and path, then the properties.
bool SendUdevReport(const std::string& subsystem, int seqnum) {
    const int sender = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (sender < 0) return false;
    const std::string path = "/devices/virtual/test/" + subsystem + std::to_string(seqnum);
    std::string report = "change@" + path + '\0';
    for (const std::string& p : {std::string("ACTION=change"), "DEVPATH=" + path,
                                 "SUBSYSTEM=" + subsystem, "SEQNUM=" + std::to_string(seqnum)})
        report += p + '\0';
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_groups = 2;  // udev's group (the kernel's own is 1)
    const bool sent =
        ::sendto(sender, report.data(), report.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to) == static_cast<ssize_t>(report.size());
    ::close(sender);
    return sent;
}

bool Readable(int fd) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, 10000) == 1 && (one.revents & POLLIN) != 0;
}

// The drain of a udev monitor answers whether something came, as the
// desktop then reads the supplies or the route again: nothing waiting is
// no news; a report of the followed subsystem is, once; one of another
// subsystem is not; and reports lost to a full socket are news too (what
// the monitor follows may be among them). In a
// network namespace of the test's own, where only its reports go (as root,
// as udevd's are: libudev takes no other's), and a mount namespace.
TEST(DesktopPower, TheDrainOfAMonitorSaysWhetherAReportCame) {
    struct SAnswers {
        std::string failure;
        bool idle = true, one = false, again = true, other = true, lost = false, after = true;
    } got;
    std::thread([&got] {
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
            got.failure = std::string("no namespaces of its own: ") + std::strerror(errno);
            return;
        }
        // libudev follows udev's group only where udevd runs (its control
        // socket there) or /dev is the kernel's: a root without either (a
        // build root) is given a /run of this thread's own that has it.
        if (::access("/run/udev/control", F_OK) != 0 &&
            (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
             ::mkdir("/run/udev", 0755) != 0 ||
             ::close(::open("/run/udev/control", O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) != 0)) {
            got.failure = std::string("no /run of its own: ") + std::strerror(errno);
            return;
        }
        std::unique_ptr<CPowerSupplyMonitor> monitor = CPowerSupplyMonitor::Open();
        if (monitor == nullptr) {
            got.failure = "no udev monitor";
            return;
        }
        got.idle = monitor->Drain();
        if (!SendUdevReport("power_supply", 1) || !Readable(monitor->Fd())) {
            got.failure = std::string("the report did not come: ") + std::strerror(errno);
            return;
        }
        got.one = monitor->Drain();
        got.again = monitor->Drain();
        if (!SendUdevReport("net", 2) || !Readable(monitor->Fd())) {
            got.failure = "the other subsystem's report did not come";
            return;
        }
        got.other = monitor->Drain();
        // A socket of the least room, that loses reports: none of them of
        // its subsystem, so that only the loss can say something came.
        udev* context = udev_new();
        udev_monitor* small = udev_monitor_new_from_netlink(context, "udev");
        if (small == nullptr ||
            udev_monitor_filter_add_match_subsystem_devtype(small, "sound", nullptr) < 0 ||
            udev_monitor_enable_receiving(small) < 0 ||
            udev_monitor_set_receive_buffer_size(small, 1) < 0) {
            got.failure = "no small udev monitor";
        } else {
            for (int i = 0; i < 200; ++i) SendUdevReport("power_supply", 10 + i);
            got.lost = DrainUdevMonitor(small);
            got.after = DrainUdevMonitor(small);
        }
        if (small != nullptr) udev_monitor_unref(small);
        udev_unref(context);
    }).join();
    if (!got.failure.empty() && ::geteuid() != 0)
        GTEST_SKIP() << "udev's reports come from root alone: " << got.failure;
    ASSERT_EQ(got.failure, "");
    EXPECT_FALSE(got.idle) << "nothing waited";
    EXPECT_TRUE(got.one) << "a supply's report";
    EXPECT_FALSE(got.again) << "the same report twice";
    EXPECT_FALSE(got.other) << "another subsystem's report";
    EXPECT_TRUE(got.lost) << "reports lost to a full socket";
    EXPECT_FALSE(got.after) << "nothing after the loss";
}

TEST(DesktopPower, TheSuppliesGiveTheChargingSide) {
    struct SCase {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        int supplies;
        bool plugged;
    };
    const std::vector<SCase> cases = {
        {"none", {}, 0, false},
        {"on battery",
         {{"AC/type", "Mains"},
          {"AC/online", "0"},
          {"BAT0/type", "Battery"},
          {"BAT0/status", "Discharging"}},
         2,
         false},
        {"the adapter in", {{"AC/type", "Mains"}, {"AC/online", "1"}}, 1, true},
        {"charging", {{"BAT0/type", "Battery"}, {"BAT0/status", "Charging"}}, 1, true},
        {"full", {{"BAT1/type", "Battery"}, {"BAT1/status", "Full"}}, 1, true},
        {"held at its threshold, adapter in",
         {{"ADP1/type", "Mains"},
          {"ADP1/online", "1"},
          {"BAT0/type", "Battery"},
          {"BAT0/status", "Not charging"}},
         2,
         true},
        {"a USB-C port feeding",
         {{"ucsi-source-psy-1/type", "USB"}, {"ucsi-source-psy-1/online", "1"}},
         1,
         true},
        {"a mouse's battery charging",
         {{"hidpp_battery_0/type", "Battery"},
          {"hidpp_battery_0/scope", "Device"},
          {"hidpp_battery_0/status", "Charging"},
          {"BAT0/type", "Battery"},
          {"BAT0/status", "Discharging"}},
         1,
         false},
        {"files that say nothing",
         {{"AC/type", "Mains"}, {"BAT0/type", "Battery"}, {"junk/status", "Charging"}},
         0,
         false},
    };
    for (const SCase& c : cases) {
        const kestrov::testing::TempDir dir("supplies");
        for (const auto& [path, value] : c.files) {
            fs::create_directories(fs::path(dir.path() + "/" + path).parent_path());
            std::ofstream(dir.path() + "/" + path) << value << "\n";
        }
        const SPowerFacts facts = ReadPowerSupplies(dir.path());
        EXPECT_EQ(facts.supplies, c.supplies) << c.what;
        EXPECT_EQ(facts.plugged, c.plugged) << c.what;
    }
    EXPECT_EQ(ReadPowerSupplies("/nonexistent/power_supply").supplies, 0);

    // The side starts unplugged: only changes are told.
    CChargingState side;
    EXPECT_FALSE(side.Take({0, false}));
    EXPECT_FALSE(side.Take({2, false}));
    EXPECT_TRUE(side.Take({2, true}));
    EXPECT_TRUE(side.charging());
    EXPECT_FALSE(side.Take({1, true}));
    EXPECT_TRUE(side.Take({0, false}));  // the supplies gone: unknown, as unplugged
    EXPECT_FALSE(side.charging());
}

TEST(DesktopVolume, OutsideChangesAreToldOutsideTheQuietSecondAndEchoesDropped) {
    struct Sent {
        int32_t id, flags, a;
        int64_t b;
    };
    std::vector<Sent> sent;
    CSystemVolume volume(1.0);
    CSystemVolume* echoing = &volume;
    bool echo_changed = true;
    // The core answers a report by setting the volume back, inside the call.
    const CSystemVolume::Send send = [&](int32_t id, int32_t flags, int32_t a, int64_t b) {
        sent.push_back({id, flags, a, b});
        echo_changed =
            echoing->SetFromCore(a / 10000.0, 5000) == CSystemVolume::ESetResult::kChanged;
    };
    // Long after any set of the host's own: told as (12, 5, v x 10000, 3).
    EXPECT_TRUE(volume.ChangeFromOutside(0.5, 5000, send));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 12);
    EXPECT_EQ(sent[0].flags, 5);
    EXPECT_EQ(sent[0].a, 5000);
    EXPECT_EQ(sent[0].b, 3);
    EXPECT_FALSE(echo_changed) << "the core's echo of the report is dropped";
    EXPECT_EQ(volume.Get(), 0.5);
    // Truncated, not rounded.
    EXPECT_TRUE(volume.ChangeFromOutside(0.33339, 7000, send));
    EXPECT_EQ(sent.back().a, 3333);

    // The host's own set: within 1000 ms after it an outside change is kept
    // but not told; later it is told again.
    echoing = nullptr;
    const CSystemVolume::Send record = [&](int32_t id, int32_t flags, int32_t a, int64_t b) {
        sent.push_back({id, flags, a, b});
    };
    EXPECT_EQ(volume.SetFromCore(0.8, 10000), CSystemVolume::ESetResult::kChanged);
    EXPECT_EQ(volume.SetFromCore(0.8, 10000), CSystemVolume::ESetResult::kUnchanged);
    const size_t before = sent.size();
    struct Case {
        int64_t at;
        bool told;
    };
    for (const Case& c : {Case{10500, false}, Case{11000, false}, Case{11001, true}}) {
        EXPECT_EQ(volume.ChangeFromOutside(0.25, c.at, record), c.told) << c.at;
        EXPECT_EQ(volume.Get(), 0.25);
    }
    EXPECT_EQ(sent.size(), before + 1);
}

TEST(DesktopWatchers, EventsMapToWhatAWatchReports) {
    struct Case {
        uint32_t mask;
        EWatchEvent event;
    };
    const Case cases[] = {
        {IN_CREATE, EWatchEvent::kChanged},
        {IN_DELETE, EWatchEvent::kChanged},
        {IN_MOVED_FROM, EWatchEvent::kChanged},
        {IN_MOVED_TO, EWatchEvent::kChanged},
        {IN_CREATE | IN_ISDIR, EWatchEvent::kChanged},
        {IN_DELETE_SELF, EWatchEvent::kDisconnected},
        {IN_MOVE_SELF, EWatchEvent::kDisconnected},
        {IN_UNMOUNT, EWatchEvent::kDisconnected},
        {IN_Q_OVERFLOW, EWatchEvent::kOverflow},
        {IN_IGNORED, EWatchEvent::kNone},
        {IN_MODIFY, EWatchEvent::kNone},
        {IN_CLOSE_WRITE, EWatchEvent::kNone},
        {IN_ATTRIB, EWatchEvent::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(WatchEventOf(c.mask), c.event) << std::hex << c.mask;
}

TEST(DesktopWatchers, EntriesReportOnceARoundWritesNothingAndAGoneFolderEndsItsWatch) {
    kestrov::testing::TempDir dir("watchers");
    ASSERT_TRUE(dir.ok());
    const std::string music = dir.File("music"), granted = dir.File("granted");
    fs::create_directories(music);
    fs::create_directories(granted + "/inner");
    std::ofstream(music + "/old.flac") << "old";
    CFolderWatchers watchers;
    ASSERT_TRUE(watchers.Open());
    EXPECT_TRUE(watchers.Watch(music, CFolderWatchers::EOwner::kDocuments));
    EXPECT_TRUE(watchers.Watch(granted, CFolderWatchers::EOwner::kGrant));
    EXPECT_FALSE(watchers.Watch(dir.File("missing"), CFolderWatchers::EOwner::kGrant));
    EXPECT_FALSE(watchers.Watch(music + "/old.flac", CFolderWatchers::EOwner::kGrant));
    EXPECT_EQ(watchers.Count(), 2u);
    EXPECT_TRUE(watchers.Drain().empty());

    // Three new files and a rename: one report for the folder.
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        std::ofstream(music + "/" + name) << "x";
    fs::rename(music + "/c.flac", music + "/d.flac");
    std::vector<CFolderWatchers::SReport> reports = watchers.Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].folder, music);
    EXPECT_FALSE(reports[0].disconnected);
    EXPECT_EQ(reports[0].owner, CFolderWatchers::EOwner::kDocuments);

    // Writing into a file that is there changes no entry.
    {
        std::ofstream more(music + "/old.flac", std::ios::app);
        more << "more bytes";
    }
    EXPECT_TRUE(watchers.Drain().empty());

    // The granted folder deleted whole: one disconnected report, its watch ends.
    fs::remove_all(granted);
    reports = watchers.Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].folder, granted);
    EXPECT_TRUE(reports[0].disconnected);
    EXPECT_EQ(watchers.Count(), 1u);
    EXPECT_TRUE(watchers.Drain().empty());

    // A folder moved away is gone from its place too.
    const std::string moved = dir.File("moved");
    fs::create_directories(moved);
    ASSERT_TRUE(watchers.Watch(moved, CFolderWatchers::EOwner::kGrant));
    fs::rename(moved, dir.File("moved-away"));
    reports = watchers.Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].disconnected);
    EXPECT_EQ(watchers.Count(), 1u);
}

TEST(DesktopWatchers, WatchesComeFromAnyThreadWhileTheLoopDrains) {
    kestrov::testing::TempDir dir("watchers-threads");
    ASSERT_TRUE(dir.ok());
    CFolderWatchers watchers;
    ASSERT_TRUE(watchers.Open());
    constexpr int kFolders = 40;
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(dir.File("f" + std::to_string(i)));
        fs::create_directories(folders.back());
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (const std::string& folder : folders) {
            watchers.Watch(folder, CFolderWatchers::EOwner::kGrant);
            std::ofstream(folder + "/x") << "x";
        }
        done = true;
    });
    size_t reported = 0;
    while (!done.load()) reported += watchers.Drain().size();
    worker.join();
    reported += watchers.Drain().size();
    EXPECT_EQ(watchers.Count(), static_cast<size_t>(kFolders));
    EXPECT_LE(reported, static_cast<size_t>(kFolders));
}

class DesktopPickedFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        temp_ = dir_.File("caches/tmp");
    }
    std::optional<std::string> Copy(const std::string& source) {
        lines_.clear();
        return CopyPickedFile(source, temp_,
                              [this](const std::string& line) { lines_ += line + "\n"; });
    }
    kestrov::testing::TempDir dir_{"picked-file"};
    std::string temp_;
    std::string lines_;
};

TEST_F(DesktopPickedFile, ARegularFileIsCopiedUnderItsOwnName) {
    const std::string source = dir_.File("eq presets.xml");
    std::ofstream(source) << "<presets/>";
    const std::optional<std::string> copy = Copy(source);
    ASSERT_TRUE(copy) << lines_;
    EXPECT_EQ(*copy, temp_ + "/eq presets.xml");
    EXPECT_EQ(ReadWhole(*copy), "<presets/>");
    EXPECT_EQ(lines_.find("Warning"), std::string::npos);
    // Chosen again: the old copy is replaced, with a warning.
    std::ofstream(source) << "<presets>2</presets>";
    ASSERT_TRUE(Copy(source));
    EXPECT_EQ(ReadWhole(*copy), "<presets>2</presets>");
    EXPECT_NE(lines_.find("Warning: File already exists at destination path"), std::string::npos);
}

TEST_F(DesktopPickedFile, AnythingButARegularFileOfAtMost64MiBIsRefused) {
    const std::string fifo = dir_.File("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir_.File("folder.xml");
    fs::create_directories(folder);
    // A sparse file one byte over the bound (no disk taken), and one at it.
    const std::string big = dir_.File("big.xml"), bound = dir_.File("bound.xml");
    for (const auto& [path, size] :
         {std::pair{big, kLargestPickedFile + 1}, std::pair{bound, kLargestPickedFile}}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    const std::string link = dir_.File("link.xml");
    fs::create_symlink(dir_.File("nowhere.xml"), link);
    struct Case {
        std::string source;
        const char* line;
    };
    const Case cases[] = {
        {fifo, "no regular file"},
        {folder, "no regular file"},
        {dir_.File("missing.xml"), "Source file does not exist"},
        {link, "Source file does not exist"},
        {big, "larger than 64 MiB"},
        {dir_.File("caf\xE9.xml"), "no UTF-8"},   // Latin-1, as a chooser may print
        {dir_.File("\xC0\xAF.xml"), "no UTF-8"},  // an overlong '/'
        {dir_.path() + "/", "names no file"},
        {dir_.path() + "/..", "names no file"},
        {"", "no UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Copy(c.source)) << c.source;
        EXPECT_NE(lines_.find(c.line), std::string::npos) << c.source << ": " << lines_;
    }
    // Nothing but the file at the bound made it into the folder.
    ASSERT_TRUE(Copy(bound)) << lines_;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"bound.xml"});
    fs::remove(temp_ + "/bound.xml");
}

TEST_F(DesktopPickedFile, SomethingOtherThanAFileAtTheDestinationStays) {
    const std::string source = dir_.File("presets.xml");
    std::ofstream(source) << "<presets/>";
    fs::create_directories(temp_ + "/presets.xml/inside");
    EXPECT_FALSE(Copy(source));
    EXPECT_TRUE(fs::is_directory(temp_ + "/presets.xml/inside"));
    fs::remove_all(temp_ + "/presets.xml");
    const std::string target = dir_.File("target");
    std::ofstream(target) << "keep";
    fs::create_symlink(target, temp_ + "/presets.xml");
    EXPECT_FALSE(Copy(source));
    EXPECT_EQ(ReadWhole(target), "keep");
}

TEST(DesktopFileSelector, TheTypeChoosesTheFilesOffered) {
    EXPECT_EQ(FileSelectorOptions("2"), std::vector<std::string>{"--file-filter=XML | *.xml"});
    EXPECT_EQ(FileSelectorOptions("1"),
              std::vector<std::string>{"--file-filter=XML and text | *.xml *.txt"});
    for (const char* other : {"", "0", "3", "xml"})
        EXPECT_TRUE(FileSelectorOptions(other).empty()) << other;
    EXPECT_TRUE(FileSelectorOptions(nullptr).empty());
}

TEST(DesktopMpris, OnlyWebFileAndMailAddressesOpen) {
    struct Case {
        std::string uri;
        EUriRoute route;
    };
    const std::vector<Case> cases = {
        {"http://radio.example/stream", EUriRoute::kPlayer},
        {"HTTPS://radio.example/a.mp3", EUriRoute::kPlayer},
        {"file:///music/a%20b.flac", EUriRoute::kPlayer},
        {"mailto:someone@example.org", EUriRoute::kMailOpener},
        // A search-play link plays only library items: it goes to the player.
        {"search-play://raw:x|artist:river", EUriRoute::kPlayer},
        {"search-play://x:last", EUriRoute::kPlayer},
        {"search-play://", EUriRoute::kRefused},
        {"SEARCH-PLAY://x:last", EUriRoute::kRefused},
        {"javascript:x", EUriRoute::kRefused},
        {"smb://h/x", EUriRoute::kRefused},
        {"-x", EUriRoute::kRefused},
        {"--help", EUriRoute::kRefused},
        {"http:", EUriRoute::kRefused},
        {"http:/x", EUriRoute::kRefused},
        {"https://", EUriRoute::kRefused},
        {"file://relative/a.flac", EUriRoute::kRefused},
        {"file:///music/../etc/passwd", EUriRoute::kRefused},
        {"file:///music/%2e%2e/etc/passwd", EUriRoute::kRefused},
        {"file:///music/..", EUriRoute::kRefused},
        {"file:///music/a%", EUriRoute::kRefused},
        {"file:///music/a%00b", EUriRoute::kRefused},
        {"file:///music/..a/b", EUriRoute::kPlayer},
        {"http://a.example/\nx", EUriRoute::kRefused},
        {"", EUriRoute::kRefused},
        {"https://a.example/" + std::string(1 << 20, 'a'), EUriRoute::kRefused},
        {std::string(1 << 20, 'x'), EUriRoute::kRefused},
    };
    for (const Case& c : cases) EXPECT_EQ(MprisUriRoute(c.uri), c.route) << c.uri.substr(0, 60);
}

TEST(DesktopMpris, SeeksAndPositionsFollowTheInterfaceRules) {
    // Seek: relative, from 0 at the least; past the end it is the next track.
    struct SeekCase {
        int64_t position_us, offset_us, length_us;
        bool next;
        int64_t ms;
    };
    const SeekCase seeks[] = {
        {1000000, 2000000, 10000000, false, 3000},  {1000000, -5000000, 10000000, false, 0},
        {9000000, 1000000, 10000000, false, 10000}, {9000000, 1000001, 10000000, true, 0},
        {0, INT64_MAX, 10000000, true, 0},          {5000000, INT64_MIN, 10000000, false, 0},
        {1500999, 0, 10000000, false, 1500},
    };
    for (const SeekCase& c : seeks) {
        const SSeekTarget t = MprisSeekTarget(c.position_us, c.offset_us, c.length_us);
        EXPECT_EQ(t.next, c.next) << c.position_us << " + " << c.offset_us;
        if (!c.next) {
            EXPECT_EQ(t.position_ms, c.ms) << c.position_us << " + " << c.offset_us;
        }
    }

    SNowPlayingView view;
    view.has_track = true;
    view.track = 42;
    view.length_ms = 120000;
    const std::string current = MprisTrackPath(view);
    EXPECT_EQ(current, "/org/kestrovpx/track/42");
    struct PositionCase {
        std::string track;
        int64_t position_us;
        std::optional<int64_t> ms;
    };
    const PositionCase positions[] = {
        {current, 10000000, 10000},
        {current, 0, 0},
        {current, 120000000, 120000},
        {current, 120000001, std::nullopt},
        {current, -1, std::nullopt},
        {"/org/kestrovpx/track/41", 10000000, std::nullopt},  // a stale track id
        {"/org/mpris/MediaPlayer2/TrackList/NoTrack", 10000000, std::nullopt},
    };
    for (const PositionCase& c : positions)
        EXPECT_EQ(MprisSetPositionTarget(view, c.track, c.position_us), c.ms)
            << c.track << " " << c.position_us;
    SNowPlayingView none;
    EXPECT_EQ(MprisTrackPath(none), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(MprisSetPositionTarget(none, MprisTrackPath(none), 0), std::nullopt);

    // Volume writes: kept within 0 and 1, not a number refused.
    EXPECT_EQ(MprisVolume(0.5), 0.5);
    EXPECT_EQ(MprisVolume(-3.0), 0.0);
    EXPECT_EQ(MprisVolume(7.0), 1.0);
    EXPECT_EQ(MprisVolume(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(MprisVolume(std::nan("")), std::nullopt);
}

TEST(DesktopMpris, EachRecordGivesItsTextsAndTimesAndANewTrackItsId) {
    CNowPlaying record;
    SNowPlayingInfo info{1, 7, 3, 12, "Song", "-/-", "Artist", "-/-", "Rock", 1000, 4000};
    EXPECT_TRUE(record.OnInfo(info, 100));
    SNowPlayingView view = record.Snapshot();
    EXPECT_TRUE(view.has_track);
    EXPECT_TRUE(view.playing);
    EXPECT_EQ(view.title, "Song");
    EXPECT_EQ(view.album, "");  // "-/-" leaves the tag out
    EXPECT_EQ(view.artist, "Artist");
    EXPECT_EQ(view.composer, "");
    EXPECT_EQ(view.number, 3);
    EXPECT_EQ(view.count, 12);
    EXPECT_EQ(view.length_ms, 5000);
    // Extrapolated while playing, held within the length; held while paused.
    EXPECT_EQ(NowPlayingPositionMs(view, 600), 1500);
    EXPECT_EQ(NowPlayingPositionMs(view, 100000), 5000);
    // The same track with other texts (a station's next song): they are
    // what it plays now, with its times and state.
    SNowPlayingInfo same{0, 7, 3, 12, "Next Song", "Album", "Other", "", "", 2500, 2500};
    record.OnInfo(same, 700);
    view = record.Snapshot();
    EXPECT_EQ(view.track, 7);
    EXPECT_EQ(view.title, "Next Song");
    EXPECT_EQ(view.album, "Album");
    EXPECT_EQ(view.artist, "Other");
    EXPECT_EQ(view.genre, "");
    EXPECT_EQ(view.number, 3);
    EXPECT_FALSE(view.playing);
    EXPECT_EQ(NowPlayingPositionMs(view, 5000), 2500);
    // A rate the core reported stays for the same track and goes back to 1
    // with the next.
    EXPECT_TRUE(record.OnPosition(2500, false, 2.0f, 700));
    record.OnInfo(same, 750);
    EXPECT_EQ(record.Snapshot().rate, 2.0);
    // A new track with a number but no count keeps neither.
    SNowPlayingInfo next{1, 8, 4, 0, "Next", "", "", "", "", 0, 3000};
    record.OnInfo(next, 800);
    view = record.Snapshot();
    EXPECT_EQ(view.number, 0);
    EXPECT_EQ(view.count, 0);
    EXPECT_EQ(view.rate, 1.0);
    // A forced position is a seek, told once; an ordinary one is not.
    EXPECT_FALSE(record.OnPosition(1200, false, 1.0f, 900));
    EXPECT_FALSE(record.TakeSeeked());
    EXPECT_TRUE(record.OnPosition(2000, true, 1.0f, 900));
    EXPECT_TRUE(record.TakeSeeked());
    EXPECT_FALSE(record.TakeSeeked());
    EXPECT_EQ(NowPlayingPositionMs(record.Snapshot(), 900), 2000);
    // The recorder's entry (-1) is no track.
    SNowPlayingInfo recorder{1, -1, 0, 0, "Rec", "", "", "", "", 0, 0};
    record.OnInfo(recorder, 1000);
    EXPECT_FALSE(record.Snapshot().has_track);
}

TEST(DesktopMpris, TheRecordIsChangedAndReadAcrossThreadsUnderItsLock) {
    CNowPlaying record;
    std::atomic<bool> stop{false};
    std::atomic<size_t> reads{0};
    std::thread core([&] {
        // The changes start once the reader reads: on a busy machine the
        // reader may otherwise first run after the last change.
        while (reads.load() == 0) std::this_thread::yield();
        for (int i = 0; i < 20000; ++i) {
            const std::string title = "t" + std::to_string(i % 7);
            SNowPlayingInfo info{i & 1, i % 5, 1, 5, title.c_str(), "a", "b", "c", "d", i, 1000};
            record.OnInfo(info, i);
            record.OnPosition(i, (i % 3) == 0, 1.0f, i);
            record.SetArtUrl((i % 11) == 0 ? "" : "file:///tmp/art.jpg");
        }
        stop = true;
    });
    do {
        const SNowPlayingView view = record.Snapshot();
        EXPECT_TRUE(view.title.empty() || view.title[0] == 't');
        record.TakeSeeked();
        ++reads;
    } while (!stop.load());
    core.join();
}

TEST(DesktopMpris, ThePictureIsCopiedForClientsAndThePreviousCopyGoes) {
    kestrov::testing::TempDir dir("now-playing-art");
    ASSERT_TRUE(dir.ok());
    const std::string caches = dir.File("caches");
    const std::string jpeg("\xFF\xD8\xFF\xE0 picture bytes", 19);
    // The copies' file URLs carry the folder percent-encoded (a checkout's
    // blank or letter beyond ASCII); their own names need no encoding.
    const std::string folder_url = "file://" + kestrov::testing::UrlPath(caches) + "/";
    const auto path_of = [&](const std::string& url) {
        return caches + "/" + url.substr(std::min(folder_url.size(), url.size()));
    };
    const std::string first = CopyNowPlayingArt(caches, nullptr, jpeg.data(), jpeg.size());
    ASSERT_EQ(first.rfind(folder_url + "now-playing-", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".jpg");
    const std::string first_path = path_of(first);
    EXPECT_EQ(ReadWhole(first_path), jpeg);
    // A picture by its path: copied under a new name, the old copy gone.
    const std::string cover = dir.File("album dir/cover #1.png");
    fs::create_directories(fs::path(cover).parent_path());
    std::ofstream(cover, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "rest";
    const std::string second = CopyNowPlayingArt(caches, cover.c_str(), nullptr, 0);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(second.substr(second.size() - 4), ".png");
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_EQ(ReadWhole(path_of(second)), ReadWhole(cover));
    // The same picture again (the song's record sent anew): the same copy,
    // still there for a client that read its address a moment ago.
    EXPECT_EQ(CopyNowPlayingArt(caches, cover.c_str(), nullptr, 0), second);
    EXPECT_EQ(ReadWhole(path_of(second)), ReadWhole(cover));
    // No picture: the player's own logo name, a folder, a FIFO, nothing.
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* none : {"LOGO", "/nonexistent/cover.jpg", fifo.c_str(), caches.c_str()})
        EXPECT_EQ(CopyNowPlayingArt(caches, none, nullptr, 0), "") << none;
    EXPECT_EQ(CopyNowPlayingArt(caches, nullptr, nullptr, 0), "");
    EXPECT_EQ(CopyNowPlayingArt(caches, nullptr, jpeg.data(), 0), "");
}

TEST(DesktopReachability, AnUpInterfaceWithIpv4OtherThanTheLoopbackReaches) {
    struct Case {
        std::vector<SInterfaceFacts> interfaces;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {{}, 0},
        {{{true, true, true}}, 0},                        // the loopback alone
        {{{true, true, true}, {true, false, false}}, 0},  // up without IPv4
        {{{false, false, true}}, 0},                      // IPv4 but down
        {{{true, true, true}, {true, false, true}}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReachabilityOf(c.interfaces.data(), c.interfaces.size()), c.status);
}

TEST(DesktopScript, TheDesktopStepsReadWithTheirValues) {
    const char* text =
        "sysvol 0.5\n"
        "sysvol 1\n"
        "route 4\n"
        "route 127\n"
        "interrupt begin\n"
        "interrupt end\n"
        "interrupt end resume\n"
        "net 0\n"
        "net 1\n"
        "uimsg DB_FOLDER_ADD\n"
        "import eq\n"
        "import frc\n"
        "uimsg IO_EXT_DELETE_FILE \"/music/a b.flac\"\n"
        "ftpshare 3\n"
        "ftpshare off\n"
        "power\n"
        "power \"/tmp/a b\"\n";
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseScript(text, steps, error)) << error;
    ASSERT_EQ(steps.size(), 17u);
    EXPECT_EQ(steps[15].op, EScriptOp::kPower);
    EXPECT_TRUE(steps[15].text.empty());
    EXPECT_EQ(steps[16].text, "/tmp/a b");
    EXPECT_EQ(steps[13].op, EScriptOp::kFtpShare);
    EXPECT_EQ(steps[13].a, 3);
    EXPECT_EQ(steps[14].op, EScriptOp::kFtpShare);
    EXPECT_EQ(steps[14].a, 0);
    EXPECT_EQ(steps[0].op, EScriptOp::kSystemVolume);
    EXPECT_EQ(steps[0].volume, 0.5);
    EXPECT_EQ(steps[1].volume, 1.0);
    EXPECT_EQ(steps[2].op, EScriptOp::kRoute);
    EXPECT_EQ(steps[2].a, 4);
    EXPECT_EQ(steps[3].a, 127);
    EXPECT_EQ(steps[4].op, EScriptOp::kInterrupt);
    EXPECT_EQ(steps[4].a, 1);
    EXPECT_EQ(steps[5].a, 0);
    EXPECT_EQ(steps[5].b, 0);
    EXPECT_EQ(steps[6].b, 1);
    EXPECT_EQ(steps[7].op, EScriptOp::kNetwork);
    EXPECT_EQ(steps[8].a, 1);
    EXPECT_EQ(steps[9].op, EScriptOp::kUiMessage);
    EXPECT_EQ(steps[9].text, "DB_FOLDER_ADD");
    EXPECT_TRUE(steps[9].message_text.empty());
    EXPECT_EQ(steps[12].text, "IO_EXT_DELETE_FILE");
    EXPECT_EQ(steps[12].message_text, "/music/a b.flac");
    EXPECT_EQ(steps[10].op, EScriptOp::kImport);
    EXPECT_TRUE(steps[10].text.empty());
    EXPECT_EQ(steps[11].preset_kind, EPresetFileKind::kCorrection);

    for (const char* bad : {"sysvol",
                            "sysvol 1.5",
                            "sysvol -0.1",
                            "sysvol nan",
                            "sysvol 0.5x",
                            "sysvol 0.5 1",
                            "route 128",
                            "route -1",
                            "route",
                            "route 4 5",
                            "interrupt",
                            "interrupt start",
                            "interrupt begin resume",
                            "interrupt end now",
                            "net 2",
                            "net",
                            "uimsg",
                            "uimsg A B C",
                            "ftpshare",
                            "ftpshare 0",
                            "ftpshare -1",
                            "ftpshare 2147483648",
                            "ftpshare on",
                            "ftpshare 3 4",
                            "ftpshare \"off\"",
                            "power a b",
                            "power \"\""}) {
        EXPECT_FALSE(ParseScript(bad, steps, error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << bad << ": " << error;
    }
}

}  // namespace
}  // namespace ovix::mp::host

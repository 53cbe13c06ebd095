// The FTP, SFTP and WebDAV choosers' listeners as the mDNS store's monitors:
// a sighting of the kind's service type becomes a saved entry (once, however
// often it is seen) and queues one rebuild of the chooser; a server the store
// forgets takes its entry along unless the user gave it credentials; a
// listener leaves the monitors of the type it watched. Sightings go in through
// the store's own answer path, its clock moved by the test.
#include "ui/screens/browser/net_server_choosers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "upnp/mdns.h"
#include "util/places/net_url.h"

namespace ovix::mp {
namespace net_server_choosers_test {

using SResult = ovix::net::IMdnsService::SResult;

int64_t g_now = 0;
int64_t Clock() { return g_now; }

std::unique_ptr<SResult> Record(const char* ip, int port, const char* name, const char* fn) {
    auto r = std::make_unique<SResult>();
    r->port = port;
    r->ipv4.set_text(ip);
    std::strncpy(r->name, name, sizeof r->name - 1);
    if (fn != nullptr) {
        auto& e = r->txt[r->txt_count++];
        std::strncpy(e.key, "fn", sizeof e.key - 1);
        std::strncpy(e.value, fn, sizeof e.value - 1);
    }
    return r;
}

void Batch(CMdns& store, const char* type, const std::vector<std::unique_ptr<SResult>>& records) {
    std::vector<SResult*> raw;
    for (const auto& r : records) raw.push_back(r.get());
    store.OnResults(type, raw.empty() ? nullptr : raw.data(), static_cast<int>(raw.size()));
}

std::vector<SNetInfo> EntriesOfKind(uint32_t kind) {
    std::vector<SNetInfo> out;
    for (const SNetInfo& e : util::KnownNetEntries())
        if (e.kind == kind) out.push_back(e);
    return out;
}

class AnnouncedServers : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        store.SetClock(&Clock);
        ClearEntries();
    }
    void TearDown() override {
        ClearEntries();
        player.DiscardAllTasks();
    }
    static void ClearEntries() {
        for (const SNetInfo& e : util::KnownNetEntries()) util::RemoveKnownNetEntry(e.id);
    }
    size_t TakeRebuilds() {
        size_t count = 0;
        while (oxautil::EventObject* task =
                   posts::TakeFirstQueued(player.GetTaskQueue(), kTaskCall)) {
            ++count;
            player.ReleaseTask(task);
        }
        return count;
    }
    CPlayer player;
    CMdns store;
};

TEST_F(AnnouncedServers, ASightingBecomesOneEntryOfTheKindAndItsLossRemovesIt) {
    const struct {
        uint32_t kind;
        const char* type;
        int port;
        const char* instance;
        const char* fn;
        const char* address;
        const char* description;
    } cases[] = {
        {2, "_ftp._tcp.local", 21, "Office-NAS-1a2b._ftp._tcp.local.", nullptr,
         "ftp://10.99.0.2:21", "Office NAS"},
        {3, "_sftp-ssh._tcp.local", 2222, "backup._sftp-ssh._tcp.local.", "Backup Box",
         "sftp://10.99.0.2:2222", "Backup Box"},
        {4, "_webdav._tcp.local", 8080, "Files.local._webdav._tcp.local.", nullptr,
         "http://10.99.0.2:8080", "Files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ClearEntries();
        auto* listener = new SFTPSelectionDialogEventListener(c.kind);
        listener->Watch(&store);
        ASSERT_EQ(store.FindService(c.type)->monitors.size(), 1u);
        std::vector<std::unique_ptr<SResult>> seen;
        seen.push_back(Record("10.99.0.2", c.port, c.instance, c.fn));
        // Seen twice (one batch, then a repeat): one entry, one rebuild queued.
        Batch(store, c.type, seen);
        g_now += 1000;
        Batch(store, c.type, seen);
        const std::vector<SNetInfo> entries = EntriesOfKind(c.kind);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].address, c.address);
        EXPECT_EQ(entries[0].desc, c.description);
        EXPECT_STREQ(entries[0].auth, "LM+NTLM");
        EXPECT_TRUE(entries[0].login.empty() && entries[0].password.empty());
        EXPECT_EQ(TakeRebuilds(), 1u);
        // Still within the store's memory: nothing goes; past it, the entry
        // goes with a rebuild.
        g_now += CMdns::kExpiryMs - 1;
        Batch(store, c.type, {});
        EXPECT_EQ(EntriesOfKind(c.kind).size(), 1u);
        g_now += 1;
        Batch(store, c.type, {});
        EXPECT_TRUE(EntriesOfKind(c.kind).empty());
        EXPECT_EQ(TakeRebuilds(), 1u);
        // The listener leaves exactly the type it joined.
        listener->Destroy();
        EXPECT_TRUE(store.FindService(c.type)->monitors.empty());
    }
}

TEST_F(AnnouncedServers, AnEntryGivenCredentialsOrAKeyStaysWhenItsServerGoes) {
    const struct {
        const char* what;
        void (*give)(SNetInfo&);
        bool stays;
    } cases[] = {
        {"untouched", [](SNetInfo&) {}, false},
        {"login", [](SNetInfo& e) { e.login = "me"; }, true},
        {"password", [](SNetInfo& e) { e.password = "secret"; }, true},
        {"private key", [](SNetInfo& e) { e.sshPrivateKey = "-----BEGIN"; }, true},
        {"public key", [](SNetInfo& e) { e.sshPublicKey = "ssh-ed25519 AAAA"; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearEntries();
        SFTPSelectionDialogEventListener listener(3);
        listener.Watch(&store);
        std::vector<std::unique_ptr<SResult>> seen;
        seen.push_back(Record("10.99.0.3", 22, "Lab._sftp-ssh._tcp.local.", nullptr));
        Batch(store, "_sftp-ssh._tcp.local", seen);
        std::vector<SNetInfo> entries = EntriesOfKind(3);
        ASSERT_EQ(entries.size(), 1u);
        // The user's edit, saved into the map as the form saves it.
        c.give(entries[0]);
        util::PutKnownNetEntry(entries[0]);
        g_now += CMdns::kExpiryMs;
        Batch(store, "_sftp-ssh._tcp.local", {});
        EXPECT_EQ(EntriesOfKind(3).size(), c.stays ? 1u : 0u);
        TakeRebuilds();
    }
}

TEST_F(AnnouncedServers, APeersNameLosesItsControlCharactersAndAnIpv6SightingIsNoEntry) {
    SFTPSelectionDialogEventListener listener(4);
    listener.Watch(&store);
    std::vector<std::unique_ptr<SResult>> seen;
    seen.push_back(Record("10.99.0.2", 80, "Dav._webdav._tcp.local.", "Two\nLines\x01\x7f"));
    auto v6 = Record("10.99.0.2", 81, "Six._webdav._tcp.local.", nullptr);
    v6->ipv4.clear();
    v6->ipv6.set_text("fd00::2");
    seen.push_back(std::move(v6));
    Batch(store, "_webdav._tcp.local", seen);
    const std::vector<SNetInfo> entries = EntriesOfKind(4);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "http://10.99.0.2:80");
    EXPECT_EQ(entries[0].desc, "Two Lines  ");
}

TEST_F(AnnouncedServers, ASightingOfAnEntryAlreadySavedChangesNothing) {
    // The user saved the server before it announced itself, with a login.
    SNetInfo saved;
    util::SetNetEntryAddress(saved, "ftp://10.99.0.4:21");
    saved.login = "anna";
    saved.desc = "Mine";
    util::PutKnownNetEntry(saved);
    SFTPSelectionDialogEventListener listener(2);
    listener.Watch(&store);
    std::vector<std::unique_ptr<SResult>> seen;
    seen.push_back(Record("10.99.0.4", 21, "Other-Name-9f9f._ftp._tcp.local.", "Announced"));
    Batch(store, "_ftp._tcp.local", seen);
    const std::vector<SNetInfo> entries = EntriesOfKind(2);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].desc, "Mine");
    EXPECT_EQ(entries[0].login, "anna");
    EXPECT_EQ(TakeRebuilds(), 0u);
    // Another kind's type reaches no FTP listener.
    std::vector<std::unique_ptr<SResult>> dav;
    dav.push_back(Record("10.99.0.5", 80, "Dav._webdav._tcp.local.", nullptr));
    Batch(store, "_webdav._tcp.local", dav);
    EXPECT_TRUE(EntriesOfKind(4).empty());
}

}  // namespace net_server_choosers_test
}  // namespace ovix::mp

// The UPnP choosers' listeners and the player's searches: each open chooser
// counts (the searches repeat sooner while one is open); closing the server
// chooser queues the check that releases the outputs five minutes later,
// closing the renderer chooser only takes the renderer kind out of the
// queued searches, which stay for the servers. A source's folders on a
// media server open the folder browser with them selected under their top
// folders, and on an SMB server under their shares.
#include "ui/screens/browser/upnp_choosers.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "gfx_fixture.h"
#include "player/core/player_posts.h"
#include "player/host/screens_part_data.h"
#include "player/player.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/screens/browser/lan_view.h"
#include "ui/sources/dir_list_dialog.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace upnp_choosers_test {

using Listener = SUPnPSelectionDialogResultListener;

class UpnpChooserListeners : public ::testing::Test {
protected:
    void TearDown() override { player.DiscardAllTasks(); }
    // The queued tasks of a type, taken out: their delays and, for the
    // device searches, their kinds.
    std::vector<std::pair<uint32_t, uint32_t>> Take(uint32_t type) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type)) {
            SNetOutputUpdateArgs args;
            const bool update =
                type == kTaskNetOutputUpdate && GetTaskArgs<kTaskNetOutputUpdate>(task, args);
            out.emplace_back(task->delay, update ? args.bits : 0u);
            ReleaseTask(task);
        }
        return out;
    }
    CPlayer player;
};

TEST_F(UpnpChooserListeners, EachOpenChooserCountsAndItsCloseEndsItsSearches) {
    const struct {
        int32_t mode;
        const char* window;
        bool releaseCheck;
        uint32_t searchesAfter;
    } cases[] = {
        {Listener::kServerMode, "UPnP/DLNA", true, kNetUpdateServers | kNetUpdateRenderers},
        {Listener::kRendererMode, "UPnP/DLNA-OUTPUT", false, kNetUpdateServers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        ASSERT_EQ(player.ScreensPart().UpnpChoosers().OpenCount(), 0);
        auto* listener = new Listener(c.mode);
        EXPECT_EQ(listener->windowId, c.window);
        auto* second = new Listener(c.mode);
        EXPECT_EQ(player.ScreensPart().UpnpChoosers().OpenCount(), 2);
        player.PostNetOutputUpdate(true, 20);
        player.PostNetOutputUpdate(false, 20);
        listener->Destroy();
        second->Destroy();
        EXPECT_EQ(player.ScreensPart().UpnpChoosers().OpenCount(), 0);
        const auto checks = Take(kTaskNetOutputRestart);
        if (c.releaseCheck) {
            ASSERT_EQ(checks.size(), 1u);  // one queued, the second replaced it
            EXPECT_EQ(checks[0].first, 300000u);
        } else {
            EXPECT_TRUE(checks.empty());
        }
        const auto searches = Take(kTaskNetOutputUpdate);
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0].second, c.searchesAfter);
    }
}

class ServerFoldersEdit : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        CDirListDialog::Register(true);
    }
    void TearDown() override {
        CDirListDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    // A source's folders and how a browser is prepared for them.
    struct SCase {
        std::vector<std::string> urls;
        bool result;
        std::string root;
        std::unordered_set<std::string> selected;
        std::string roots;
    };
    using Prepare = bool (*)(CDirListDialog*, const std::vector<std::string>&);
    void ExpectPrepared(Prepare prepare, const std::vector<SCase>& cases) {
        for (const SCase& c : cases) {
            CDirListDialog* d = CDirListDialog::Show(nullptr, 0);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(prepare(d, c.urls), c.result) << c.urls.size();
            EXPECT_EQ(d->Data()->root.path, c.root);
            EXPECT_EQ(d->Data()->selected, c.selected);
            EXPECT_EQ(d->Data()->rootList, c.roots);
            d->Destroy();
            host_->Frame();
        }
    }
    util::SScreenGrid saved_{};
    ListDialogHost* host_ = nullptr;
};

TEST_F(ServerFoldersEdit, TheFoldersOfOneServerAreSelectedUnderTheirTopFoldersOnce) {
    const std::vector<SCase> cases = {
        {{}, false, "", {}, ""},
        // The first URL names no server folder: nothing is prepared.
        {{"http://10.0.0.2/Music", "upnp://uuid:abc-1/Music"}, false, "", {}, ""},
        {{"upnp://uuid:abc-1"}, false, "", {}, ""},
        // Folders under one top folder show it once; another server's
        // folder and a URL that does not parse are left out.
        {{"upnp://uuid:abc-1/Music/Rock", "upnp://uuid:abc-1/Music/Jazz/*",
          "UPNP://uuid:abc-1/Video", "upnp://uuid:other-2/Music/Pop", "upnp:/x",
          "upnp://uuid:abc-1\\Radio\\Talk"},
         true,
         "upnp://uuid:abc-1/",
         {"Music/Rock", "Music/Jazz", "Video", "Radio/Talk"},
         "Music;Video;Radio;"},
    };
    ExpectPrepared(&EditServerFolders, cases);
    EXPECT_FALSE(EditServerFolders(nullptr, {"upnp://uuid:abc-1/Music"}));
}

TEST_F(ServerFoldersEdit, TheFoldersOfOneShareServerAreSelectedUnderTheirSharesOnce) {
    const std::vector<SCase> cases = {
        {{}, false, "", {}, ""},
        {{"ftp://10.0.0.2/music", "smb://nas/music"}, false, "", {}, ""},
        {{"smb://"}, false, "", {}, ""},
        // Each text as the folder's URL writes it (`--music` with '/', the
        // LAN view's browser with '\\'), so that Done gives each back as it
        // was; another server's folder, the server written otherwise, a host
        // alone and a share no row can show are left out.
        {{"smb://nas/music/Rock", "smb://nas/music/Jazz/", "smb://nas/video", "smb://nas\\music\\x",
          "SMB://nas/music/y", "smb://NAS/music/z", "smb://other/music/Pop", "smb://nas",
          "smb://nas/bad;share/x"},
         true,
         "smb://nas/",
         {"music/Rock", "music/Jazz", "video"},
         "music;video;"},
        {{"smb://10.0.0.3\\music\\a\\b", "smb://10.0.0.3\\music"},
         true,
         "smb://10.0.0.3\\",
         {"music\\a\\b", "music"},
         "music;"},
    };
    ExpectPrepared(&lanview::EditShareFolders, cases);
    EXPECT_FALSE(lanview::EditShareFolders(nullptr, {"smb://nas/music"}));
}

}  // namespace upnp_choosers_test
}  // namespace ovix::mp

// The player's file deletion on real folders: a link is removed itself and
// the file or folder it names stays, also inside a folder being deleted;
// a file the file layer cannot delete inside a folder the user granted is
// handed to the platform once, elsewhere never.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player/app_entry.h"
#include "player/platform_callbacks.h"
#include "player/player.h"

namespace ovix::mp {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> g_messages;

SPlatformPointerPair RecordUiMessage(const char* name, const char* text) {
    g_messages.push_back(std::string(name) + " " + (text != nullptr ? text : ""));
    return {nullptr, nullptr};
}

class FileServices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        g_messages.clear();
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordUiMessage));
    }
    void TearDown() override { SetPlatformCallback(kCallbackPostUiMessage, nullptr); }

    std::string Make(const std::string& name, const std::string& text = "keep") {
        const std::string path = dir.File(name);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }

    kestrov::testing::TempDir dir{"file-services"};
    CPlayer player;
};

TEST_F(FileServices, ALinkGoesItselfAndWhatItNamesStays) {
    const std::string target = Make("outside/song.flac");
    const std::string folder = dir.File("outside/album");
    Make("outside/album/track.flac");
    fs::create_directories(dir.File("music/inner"));
    struct SCase {
        const char* link;
        const std::string* to;
        bool asFolder;  // deleted as a folder (removing it), else as a file
    };
    const SCase cases[] = {
        {"music/song-link.flac", &target, false},
        {"music/album-link", &folder, true},
        {"music/album-link-as-file", &folder, false},
    };
    for (const SCase& c : cases) {
        const std::string link = dir.File(c.link);
        fs::create_symlink(*c.to, link);
        if (c.asFolder)
            player.DeleteFolderFromStorage(link.c_str(), true);
        else
            player.DeleteFileFromStorage(link.c_str());
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link))) << c.link;
        EXPECT_TRUE(fs::exists(target)) << c.link;
        EXPECT_TRUE(fs::exists(folder + "/track.flac")) << c.link;
    }
    // A folder holding a link to a folder elsewhere: the folder goes with the
    // link in it, the folder the link named keeps its file.
    fs::create_symlink(folder, dir.File("music/inner/album-link"));
    Make("music/inner/own.flac");
    player.DeleteFolderFromStorage(dir.File("music/inner").c_str(), true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("music/inner"))));
    EXPECT_TRUE(fs::exists(folder + "/track.flac"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(g_messages.empty()) << g_messages.front();
}

TEST_F(FileServices, AFileTheFileLayerCannotDeleteGoesToThePlatformInGrantedFolders) {
    const std::string granted = dir.File("granted");
    fs::create_directories(granted);
    player.grantedFolders = {granted};
    struct SCase {
        std::string path;
        std::vector<std::string> messages;
    };
    // A file that is not there cannot be deleted by the file layer.
    const SCase cases[] = {
        {granted + "/gone.flac", {"IO_EXT_DELETE_FILE " + granted + "/gone.flac"}},
        {dir.File("elsewhere/gone.flac"), {}},
        {"", {}},
    };
    for (const SCase& c : cases) {
        g_messages.clear();
        player.DeleteFileFromStorage(c.path.c_str());
        EXPECT_EQ(g_messages, c.messages) << c.path;
    }
    // A file the layer deletes asks nothing of the platform.
    g_messages.clear();
    const std::string present = Make("granted/here.flac");
    player.DeleteFileFromStorage(present.c_str());
    EXPECT_FALSE(fs::exists(present));
    EXPECT_TRUE(g_messages.empty());
}

}  // namespace
}  // namespace ovix::mp

// The player's file deletion on real folders: a link is removed itself and
// the file or folder it names stays, also inside a folder being deleted;
// a file the file layer cannot delete inside a folder the user granted is
// handed to the platform once, elsewhere never; such a folder goes to the
// platform entry by entry, its sub-folders before itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"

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
    player.SetGrantedFolders({granted});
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

// A granted folder the file layer cannot empty: the deletion runs in a child
// process that may not write in the folders (as an unprivileged user when the
// test runs as root, else with the folders read-only), and tells the parent
// which platform messages it sent, one a line.
TEST_F(FileServices, AGrantedFolderTheFileLayerCannotDeleteGoesEntryByEntry) {
    const std::string granted = dir.File("granted");
    const std::string album = granted + "/album";
    Make("granted/album/song.flac");
    fs::create_directories(album + "/empty");
    player.SetGrantedFolders({granted});
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        bool locked = true;
        if (::geteuid() == 0) {
            // The scratch folder is private to its maker: open it (and only
            // it and its own folders) for reading to the other user.
            for (const std::string& at : {dir.path(), granted, album}) ::chmod(at.c_str(), 0755);
            locked = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        } else {
            locked =
                ::chmod(album.c_str(), 0555) == 0 && ::chmod((album + "/empty").c_str(), 0555) == 0;
        }
        if (locked) player.DeleteFolderFromStorage(album.c_str(), true);
        std::string out = locked ? "" : "no lock\n";
        for (const std::string& m : g_messages) out += m + "\n";
        if (::write(pipeEnds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string got;
    char block[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], block, sizeof block)) > 0;) got.append(block, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((album + "/empty").c_str(), 0755);
    ::chmod(album.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The file once, then the empty sub-folder before the folder itself.
    std::vector<std::string> dirs;
    int files = 0;
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = got.substr(at, end - at);
        if (line == "IO_EXT_DELETE_FILE " + album + "/song.flac")
            ++files;
        else if (line.rfind("IO_EXT_DELETE_DIR ", 0) == 0)
            dirs.push_back(line.substr(18));
        else
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(files, 1) << got;
    EXPECT_EQ(dirs, (std::vector<std::string>{album + "/empty", album})) << got;
    // Nothing was deleted by the file layer meanwhile.
    EXPECT_TRUE(fs::exists(album + "/song.flac"));
    EXPECT_TRUE(fs::exists(album + "/empty"));
}

}  // namespace
}  // namespace ovix::mp

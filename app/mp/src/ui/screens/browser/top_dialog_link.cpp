/*
 * Answers the library browser's category dialogs on the player's behalf. A dialog reads its
 * options as one snapshot from Settings() and sends changes back one at a time; most calls pass
 * straight to the player's ports, while the radio calls go to the online directory and cope with
 * its absence. The calls that return a bool tell the dialog whether something was changed or done.
 * The host keeps no state beyond a reference to the player, so the player must outlive it.
 */
#include "ui/screens/browser/top_dialog_link.h"

#include <memory>
#include <string>

#include "fs/documents.h"
#include "online/install.h"
#include "online/radio_directory.h"
#include "player/host/screens_part.h"
#include "player/lists/radio_providers.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "ui/library/top_dialog_host.h"
#include "ui/screens/browser/host_install.h"

namespace ovix::mp {

namespace {

// The notice of the queue's confirmation: the image alone.
constexpr int32_t kEnqueuedNotice = 0;
constexpr const char* kEnqueuedToast = "button_addqueue_sel.png";

class CPlayerTopDialogHost final : public ITopDialogHost {
public:
    explicit CPlayerTopDialogHost(CPlayerScreens& player) : player_(player) {}

    // The snapshot is a copy: a setter called afterwards does not alter it, so a caller that needs
    // the new values has to ask again.
    STopDialogSettings Settings() override {
        STopDialogSettings s;
        s.playlistUnique = player_.ScreensLayerPorts().PlayerHost().RowValues().PlaylistUnique;
        // The cast to unsigned keeps the low 32 bits as they are, so a stored -1 reads as a mask
        // with all 32 bits set.
        s.albumArtMask =
            static_cast<uint32_t>(player_.ScreensLayerPorts().PlayerHost().Settings().UIGroupAArt);
        s.tileViewMask = player_.ScreensLayerPorts().PlayerHost().GroupTileMask();
        s.allSongsMask = static_cast<uint32_t>(
            player_.ScreensLayerPorts().PlayerHost().Settings().GroupAllSongs);
        s.fileNamesAsTexts = player_.ScreensLayerPorts().PlayerHost().RowValues().FNameAsMeta;
        s.sortAlbums = player_.ScreensLayerPorts().PlayerHost().RowValues().SortAlbums;
        s.sortArtistAlbums = player_.ScreensLayerPorts().PlayerHost().RowValues().SortArtistAlbums;
        s.sortComposerAlbums =
            player_.ScreensLayerPorts().PlayerHost().RowValues().SortComposerAlbums;
        s.sortSources = player_.ScreensLayerPorts().PlayerHost().RowValues().SortSources;
        // New playlists always go to the Documents folder's playlists.
        s.playlistFolder = fs::kDocumentsPlaylistFolder;
        s.dataFolder = player_.ScreensLayerPorts().PlayerHost().StartValues().dataFolder;
        return s;
    }
    // The stored value is compared before and after the call, not with the argument, so the result
    // is true only if the setting really moved. Setting on while it is already on gives false.
    bool SetPlaylistUnique(bool on) override {
        const bool before = player_.ScreensLayerPorts().PlayerHost().RowValues().PlaylistUnique;
        player_.ScreensLayerPorts().PlayerHost().SetPlaylistUnique(on);
        return before != player_.ScreensLayerPorts().PlayerHost().RowValues().PlaylistUnique;
    }
    bool SetGroupAlbumArt(int32_t category, bool on) override {
        return player_.ScreensLayerPorts().PlayerHost().SetGroupAlbumArt(category, on);
    }
    bool SetGroupTileView(int32_t category, bool on) override {
        return player_.ScreensLayerPorts().PlayerHost().SetGroupTileView(category, on);
    }
    bool SetGroupAllSongs(int32_t category, bool on) override {
        return player_.ScreensLayerPorts().PlayerHost().SetGroupAllSongs(category, on);
    }
    // This one writes the row value directly, so it has to mark the misc area as changed itself.
    // An equal value returns early and leaves the area unmarked.
    bool SetFileNamesAsTexts(bool on) override {
        if (player_.ScreensLayerPorts().PlayerHost().RowValues().FNameAsMeta == on) return false;
        player_.ScreensLayerPorts().PlayerHost().MutableRowValues().FNameAsMeta = on;
        player_.ScreensLayerPorts().SetDirtyFlag(settings::kAreaMisc);
        return true;
    }
    void SetSortAlbums(int32_t mode) override {
        player_.ScreensLayerPorts().PlayerHost().SetSortAlbums(mode);
    }
    void SetSortArtistAlbums(int32_t mode) override {
        player_.ScreensLayerPorts().PlayerHost().SetSortArtistAlbums(mode);
    }
    void SetSortComposerAlbums(int32_t mode) override {
        player_.ScreensLayerPorts().PlayerHost().SetSortComposerAlbums(mode);
    }
    void SetSortSources(int32_t mode) override {
        player_.ScreensLayerPorts().PlayerHost().SetSortSources(mode);
    }
    void ReleasePlayListsOfKind(int32_t kind) override {
        player_.ScreensLayerPorts().PlayerLists().ReleasePlayListsOfKind(kind);
    }

    // Both lists are looked up before the queue is touched, so a failed lookup returns false with
    // the queue's old entries still in place.
    bool EnqueueAllSongs(bool clear_first) override {
        CPlayList* queue =
            player_.ScreensLayerPorts().PlayerLists().FindQueuePlayList(kQueueListId, true);
        if (queue == nullptr) return false;
        // Stays null when the list of all songs was there already; otherwise it names the list
        // loaded for this call, which is released below.
        CPlayList* loaded = nullptr;
        CPlayList* songs = player_.ScreensLayerPorts().PlayerLists().FindOrLoadPlayList(
            static_cast<int32_t>(kListAllSongs), kAllSongsListId, &loaded);
        if (songs == nullptr) return false;
        if (clear_first) player_.ClearPlayList(queue, true);
        player_.AppendToQueue(songs, loaded == nullptr);
        // Released only after the append, because songs may be this very list.
        if (loaded != nullptr)
            player_.ScreensLayerPorts().PlayerLists().ReleasePlayList(loaded, nullptr);
        player_.ScreensLayerPorts().PostToast(kEnqueuedNotice, kEnqueuedToast);
        return true;
    }

    // Without a directory the two names are fixed: index 0 gives the first, any other index the
    // second.
    std::string RadioProviderName(int32_t index) override {
        if (CRadioDirectory* radio = online::GetRadioDirectory())
            return radio->GetProvider(static_cast<uint32_t>(index)).name;
        return index == 0 ? "Icecast" : "Shoutcast";
    }
    // With no directory to ask, a provider counts as enabled.
    bool IsRadioProviderEnabled(int32_t index) override {
        CRadioDirectory* radio = online::GetRadioDirectory();
        return radio == nullptr || radio->GetProvider(static_cast<uint32_t>(index)).enabled;
    }
    bool SetRadioProviderEnabled(int32_t index, bool on) override {
        CRadioDirectory* radio = online::GetRadioDirectory();
        if (radio == nullptr || index < 0 || index > 1) return false;
        radio::SetProviderEnabled(*radio, static_cast<uint32_t>(index), on);
        // The setting holds the disabled providers, not the enabled ones. It is read back from the
        // directory after the change so that both agree.
        player_.ScreensLayerPorts().PlayerHost().MutableRowValues().RadioService =
            radio::GetDisabledMask(*radio);
        return true;
    }
    void RefreshCategoryById(int32_t kind) override { player_.RefreshCategoryById(kind, true); }

private:
    CPlayerScreens& player_;
};

// Owns the installed host between one installation and the next.
std::unique_ptr<CPlayerTopDialogHost> g_topDialogHost;

}  // namespace

void InstallTopDialogHost(CPlayerScreens* player) {
    ReinstallHost(g_topDialogHost, &SetTopDialogHost, player);
}

}  // namespace ovix::mp

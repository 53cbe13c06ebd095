// A stand-in for the rest of the player behind the lists' port: it records
// the calls that tell of the lists' news, of a list that goes and of what
// the library's task bodies ask of the parts above, one text each, in their
// order; everything else answers as a player without a screen.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "player/ports/lists_ports.h"
#include "player/ports/play_state.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"

namespace ovix::mp::lists {

class CFakeListsPorts final : public IListsPorts {
public:
    std::vector<std::string> calls;
    std::string savedListRef;
    std::string imageCacheFolder;
    // Whether the start of an entry gives a sound.
    bool entryStarts = false;
    // The interface's suspension as the lists last set it, or the test.
    bool interfaceSuspended = false;

    void AnnounceListInactive(uint64_t key) override {
        calls.push_back("inactive " + std::to_string(key));
    }
    void ScanMarksChanged(uint32_t sourceId) override {
        calls.push_back("scan " + std::to_string(sourceId));
    }
    void DetachRowsOfList(CPlayList* list) override {
        calls.push_back("rows " + std::to_string(list->key));
    }
    void DetachPlayListReferences(CPlayList* list) override {
        calls.push_back("references " + std::to_string(list->key));
    }

    void OpenAllSongs() override { calls.push_back("all songs"); }
    void NoticeIfFirstScanLeftNoSong() override { calls.push_back("first scan notice"); }
    void PostAlbumArtRefresh() override { calls.push_back("art refresh"); }
    void ForgetEqBinding(int32_t category, uint64_t key) override {
        calls.push_back("forget binding " + std::to_string(category) + " " + std::to_string(key));
    }
    void UpdateReplayGainState() override { calls.push_back("replaygain state"); }
    void ApplyTrackGain() override { calls.push_back("track gain"); }
    const std::string& UiImageCacheFolder() const override { return imageCacheFolder; }
    void SendPlatformMessageNow(const char* name) override {
        calls.push_back(std::string("message now ") + name);
    }
    void PostPlatformMessage(const char* name, bool) override {
        calls.push_back(std::string("message ") + name);
    }
    bool InBackground() const override { return false; }
    bool InterfaceSuspended() const override { return interfaceSuspended; }
    void SetInterfaceSuspended(bool on) override { interfaceSuspended = on; }
    void RefreshBrowserList(int32_t kind) override {
        calls.push_back("browser list " + std::to_string(kind));
    }
    void FadeOutAlbumArt() override { calls.push_back("art fade out"); }
    void ForgetArtCandidates() override { calls.push_back("art candidates forgotten"); }
    void UpdateBusyIndicator(int32_t mode) override {
        calls.push_back("busy " + std::to_string(mode));
    }
    void UpdateEqWidgets() override { calls.push_back("eq widgets"); }
    bool BrowserBuiltSinceRefreshAsk() const override { return false; }
    void NoteListsRefreshAsk() override {}
    void ShowAnalysisResult(uint64_t trackId) override {
        calls.push_back("analysis shown " + std::to_string(trackId));
    }
    void ReattachBrowserListView() override { calls.push_back("list view rebound"); }
    bool GuiReleasing() const override { return false; }
    bool CategoryShown(int32_t) const override { return true; }
    void ClearPlayList(int32_t kind, uint64_t id) override {
        calls.push_back("clear " + std::to_string(kind) + " " + std::to_string(id));
    }

    void BuildBrowserPositionString(int32_t, std::string&) override {}
    void BuildBrowserReference(std::string&) override {}
    bool ParseBrowserPosition(BrowserPosition&, const char*) override { return false; }
    void ShowListByRef(const char*) override {}
    bool HasBrowserLayer() override { return false; }
    int32_t CurrentBrowserCategory() const override { return 5; }
    bool NavigateBrowser(int32_t) override { return false; }
    int32_t RefreshCategory(int32_t) override { return 0; }
    void RefreshCategoryCount(int32_t, bool) override {}
    void RefreshListViews(int32_t) override {}
    void RefreshMainScreen() override {}
    void PostListRefreshByIndex(int32_t, bool) override {}
    void PostSaveBrowserPosition() override {}
    bool RebuildBrowser() override { return false; }
    void ClearItemArtCache() override {}
    void OpenLyrics(SLyricsList*) override {}
    bool PlayEntry(PLEntry*) override { return false; }
    bool ChangeTrack(uint32_t, uint32_t, const uint64_t*) override { return false; }
    bool Play(int32_t) override { return false; }
    bool CanPrepareTransition(PLEntry*) override { return false; }
    bool StartEntryOrCrossfade(PLEntry*, bool&) override { return entryStarts; }
    bool StopFadeRunning() const override { return false; }
    void StopSoundState(bool) override {}
    void MovePlayToList(CPlayList*, PLEntry*) override {}
    void NoteListStart(bool, uint64_t) override {}
    void ResumeNextStartAt(std::pair<int64_t, int64_t>) override {}
    void CloseCurrentSound(bool, bool, bool) override {}
    ovix::sfx::ISound* GetCurrentSoundSlot() const override { return nullptr; }
    const SPlaybackInfo& CurrentPlayPosition() override { return info_; }
    void BeginPendingLoad(int64_t, bool) override {}
    void EndPendingLoad() override {}
    void TakeDownNotice() override {}
    void SetPendingUrl(const char*) override {}
    void PostOutputUiState() override {}
    util::STrackText& TrackTextRecord() override { return texts_; }
    void GetSoundSourceName(uint32_t, std::string& text) const override { text.clear(); }
    void ShowLoadingNotice() override {}
    void ShowFailedNotice(util::EOpenFailure) override {}
    void ClearTrackDisplay(uint32_t) override {}
    void ClearTrackTimes(bool, bool) override {}
    void SetAgpActive(bool) override {}
    void ResetAnalysis(bool) override {}
    void ReleaseAnalysisJobs(uint32_t) override {}
    int32_t CurrentBrowserLayerCategory() override { return -1; }
    bool BrowserBack() override { return false; }
    bool BrowserForward() override { return false; }
    void TrimBrowserCategory(IUIPListEntry*, int32_t) override {}
    void CloseWaitWidget() override {}
    bool RefillRadioDirectoryLayer(uint32_t) override { return false; }
    const std::string& SavedListRef() const override { return savedListRef; }
    void FormatBrowserPosition(const BrowserPosition&, std::string&) override {}
    void LookAtSoundFormat(const char*, ovix::IFile*, const char*, const char*) override {}

private:
    SPlaybackInfo info_;
    util::STrackText texts_;
};

}  // namespace ovix::mp::lists

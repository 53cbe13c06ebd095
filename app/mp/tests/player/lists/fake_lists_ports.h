// A stand-in for the rest of the player behind the lists' port: it records
// the calls that tell of the lists' news, of a list that goes, of what the
// library's task bodies ask of the parts above and of the posts and marks
// below, one text each, in their order; everything else answers as a player
// without a screen, with the play and the core's marks the test sets.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "player/ports/lists_ports.h"
#include "player/ports/play_state.h"
#include "player/state/settings_block.h"
#include "player/state/settings_row_values.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "playlists/play_list.h"
#include "tracks/track_text.h"

namespace ovix::mp::lists {

// Splits the port in two. The methods up to LookAtSoundFormat are answered here even over a whole
// player: they record a text, hand back a field or do nothing. Those from IsPlaying on ask below_
// first and use the fake's own fields or texts only when it is null. A call that goes below
// therefore leaves no text in calls, and the public play and settings fields have no effect then.
// Nothing here takes a lock, so the records count on calls that do not overlap.
class CFakeListsPorts final : public IListsPorts {
public:
    // Leaves below_ null, so each answer is the fake's own; handing the other constructor a null
    // pointer comes to the same.
    CFakeListsPorts() = default;
    // On a whole player: what the lists read and post below them (the play,
    // the settings, the core's marks, the task posts) is the player's own.
    explicit CFakeListsPorts(std::unique_ptr<IListsPorts> below) : below_(std::move(below)) {}

    // Grows for the fake's whole life, as no method clears it. A test that checks one phase by
    // itself has to clear it before that phase. Numbers stand in decimal after the words, so a
    // scan mark of source 3 reads "scan 3".
    std::vector<std::string> calls;
    // The steps of a pending load and its notice, apart from the calls.
    std::vector<std::string> loadSteps;
    // Handed out by reference through UiImageCacheFolder, so a change the test makes later shows
    // through a reference the lists already hold.
    std::string imageCacheFolder;
    // Whether the start of an entry gives a sound.
    bool entryStarts = false;
    // The interface's suspension as the lists last set it, or the test.
    bool interfaceSuspended = false;
    // The play and the core's marks as the lists read them.
    bool playing = false;
    // This and the fields after it, like playing, count only with below_ null; over a whole player
    // the answers come from there and setting these changes nothing.
    bool closing = false;
    bool busy = false;
    int32_t appRunState = 0;
    int64_t nextWakeAlarm = 0;
    // Written by the test and, within the fake, by StoreNetSourceUpdateDelay alone. Settings()
    // returns this very object, so a later change is seen without asking again.
    SSettingsBlock settings;
    SSettingRowValues rowValues;

    void AnnounceListInactive(uint64_t key) override {
        calls.push_back("inactive " + std::to_string(key));
    }
    void ScanMarksChanged(uint32_t sourceId) override {
        calls.push_back("scan " + std::to_string(sourceId));
    }
    // Reads the key through the pointer, so the list must still be alive at the call. Only the
    // number is kept, which leaves the record valid after the list is gone.
    // DetachPlayListReferences works the same way under another word, so a test can tell the two
    // steps and their order apart.
    void DetachRowsOfList(CPlayList* list) override {
        calls.push_back("rows " + std::to_string(list->key));
    }
    void DetachPlayListReferences(CPlayList* list) override {
        calls.push_back("references " + std::to_string(list->key));
    }

    void OpenAllSongs() override { calls.push_back("all songs"); }
    void NoticeIfFirstScanLeftNoSong() override { calls.push_back("first scan notice"); }
    void PostAlbumArtRefresh() override { calls.push_back("art refresh"); }
    // The category comes first, then the key: category 2 with key 17 gives "forget binding 2 17".
    void ForgetEqBinding(int32_t category, uint64_t key) override {
        calls.push_back("forget binding " + std::to_string(category) + " " + std::to_string(key));
    }
    void UpdateReplayGainState() override { calls.push_back("replaygain state"); }
    void ApplyTrackGain() override { calls.push_back("track gain"); }
    const std::string& UiImageCacheFolder() const override { return imageCacheFolder; }
    // The name must not be null, since it is appended as a C string. The word "now" is what keeps
    // a message sent at once apart from one posted by PostPlatformMessage.
    void SendPlatformMessageNow(const char* name) override {
        calls.push_back(std::string("message now ") + name);
    }
    // The flag is not part of the text, so two posts that differ only in it record alike.
    void PostPlatformMessage(const char* name, bool) override {
        calls.push_back(std::string("message ") + name);
    }
    bool InBackground() const override { return false; }
    // Answered from the fake's own field even over a whole player, so that player's own suspension
    // is neither read nor set through this port.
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
    // Stays false however many asks NoteListsRefreshAsk is told of, as neither method keeps any
    // state.
    bool BrowserBuiltSinceRefreshAsk() const override { return false; }
    void NoteListsRefreshAsk() override {}
    void ShowAnalysisResult(uint64_t trackId) override {
        calls.push_back("analysis shown " + std::to_string(trackId));
    }
    void ReattachBrowserListView() override { calls.push_back("list view rebound"); }
    bool GuiReleasing() const override { return false; }
    bool CategoryShown(int32_t) const override { return true; }
    // Records the request only; no list is emptied, so a test cannot look for the effect in the
    // list itself.
    void ClearPlayList(int32_t kind, uint64_t id) override {
        calls.push_back("clear " + std::to_string(kind) + " " + std::to_string(id));
    }

    void BuildBrowserPositionString(int32_t, std::string&) override {}
    void BuildBrowserReference(std::string&) override {}
    bool ParseBrowserPosition(BrowserPosition&, const char*) override { return false; }
    void ShowListByRef(const char*) override {}
    bool HasBrowserLayer() override { return false; }
    // A fixed answer that NavigateBrowser does not move, and one that does not agree with
    // CurrentBrowserLayerCategory, which gives -1 as there is no layer.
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
    // Starts nothing, records nothing and leaves the playing field alone; IsPlaying changes only
    // when the test sets the field or the player below changes.
    bool Play(int32_t) override { return false; }
    bool CanPrepareTransition(PLEntry*) override { return false; }
    // Leaves the bool reference untouched, so the caller goes on with the value it put there
    // before the call. The result is the test's entryStarts.
    bool StartEntryOrCrossfade(PLEntry*, bool&) override { return entryStarts; }
    // Not passed below, so a fade that runs in a whole player still reads as none through this
    // port.
    bool StopFadeRunning() const override { return false; }
    void StopSoundState(bool) override {}
    void MovePlayToList(CPlayList*, PLEntry*) override {}
    void NoteListStart(bool, uint64_t) override {}
    void ResumeNextStartAt(std::pair<int64_t, int64_t>) override {}
    // The three flags are dropped from the text: every close reads "sound closed", whichever way
    // it was asked for.
    void CloseCurrentSound(bool, bool, bool) override { loadSteps.push_back("sound closed"); }
    // Null even when CurrentSound, which does go below, names a sound.
    ovix::sfx::ISound* GetCurrentSoundSlot() const override { return nullptr; }
    // The reference stays valid as long as the fake does. No method here writes the record behind
    // it.
    const SPlaybackInfo& CurrentPlayPosition() override { return info_; }
    void BeginPendingLoad(int64_t, bool) override {}
    // Only a step in loadSteps. Neither this nor BeginPendingLoad reaches below_, so PendingOpen
    // does not change through them.
    void EndPendingLoad() override { loadSteps.push_back("load ended"); }
    void TakeDownNotice() override { loadSteps.push_back("notice down"); }
    // Null has a text of its own because appending a null C string is undefined. So "a.m3u" gives
    // "pending a.m3u", null gives "no pending url", and an empty name gives "pending " with its
    // trailing space.
    void SetPendingUrl(const char* url) override {
        loadSteps.push_back(url != nullptr ? std::string("pending ") + url : "no pending url");
    }
    void PostOutputUiState() override {}
    // One record per fake, handed out for writing: what the lists put in is still there at the
    // next call, as nothing here resets it.
    util::STrackText& TrackTextRecord() override { return texts_; }
    // Empties the text, so a name left in the caller's string from an earlier call does not pass
    // for this sound's. BuildBrowserPositionString, by contrast, leaves its string as it was.
    void GetSoundSourceName(uint32_t, std::string& text) const override { text.clear(); }
    void ShowLoadingNotice() override {}
    void ShowFailedNotice(util::EOpenFailure) override { loadSteps.push_back("failed notice"); }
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
    void FormatBrowserPosition(const BrowserPosition&, std::string&) override {}
    void LookAtSoundFormat(const char*, ovix::IFile*, const char*, const char*) override {}

    // The pattern of the methods from here on: the player below decides when there is one, and the
    // fake's field or fixed value answers otherwise.
    bool IsPlaying() const override {
        if (below_ != nullptr) return below_->IsPlaying();
        return playing;
    }
    uint32_t CurrentSound() const override {
        if (below_ != nullptr) return below_->CurrentSound();
        return 0;
    }
    PLEntry* CurrentEntry() const override {
        if (below_ != nullptr) return below_->CurrentEntry();
        return nullptr;
    }
    int64_t NextWakeAlarm() const override {
        if (below_ != nullptr) return below_->NextWakeAlarm();
        return nextWakeAlarm;
    }
    bool NoticeShown() const override {
        if (below_ != nullptr) return below_->NoticeShown();
        return false;
    }
    int64_t PendingOpen() const override {
        if (below_ != nullptr) return below_->PendingOpen();
        return 0;
    }
    int64_t AwaitedPreload() const override {
        if (below_ != nullptr) return below_->AwaitedPreload();
        return 0;
    }
    bool PlayWhenLoaded() const override {
        if (below_ != nullptr) return below_->PlayWhenLoaded();
        return false;
    }
    const SSettingsBlock& Settings() const override {
        if (below_ != nullptr) return below_->Settings();
        return settings;
    }
    const SSettingRowValues& RowValues() const override {
        if (below_ != nullptr) return below_->RowValues();
        return rowValues;
    }
    // Alone, it records each call but returns true only when the value differs. With 500 held,
    // storing 800 returns true, and storing 800 again returns false while adding a second text.
    // The comparison has to come before the assignment, or it would always find the two equal.
    bool StoreNetSourceUpdateDelay(int32_t ms) override {
        if (below_ != nullptr) return below_->StoreNetSourceUpdateDelay(ms);
        calls.push_back("store source update delay " + std::to_string(ms));
        const bool changed = settings.NetSrcUpdDelay != ms;
        settings.NetSrcUpdDelay = ms;
        return changed;
    }
    // The return also ends the call, so a flag that goes below is not recorded. Alone, the text
    // holds the number as it was passed: 4 gives "dirty 4".
    void SetDirtyFlag(uint32_t bit) override {
        if (below_ != nullptr) return below_->SetDirtyFlag(bit);
        calls.push_back("dirty " + std::to_string(bit));
    }
    // Alone, it reports success without writing anything and without a text in calls.
    bool SaveSettings(bool now) override {
        if (below_ != nullptr) return below_->SaveSettings(now);
        return true;
    }
    bool IsBusy() const override {
        if (below_ != nullptr) return below_->IsBusy();
        return busy;
    }
    bool Closing() const override {
        if (below_ != nullptr) return below_->Closing();
        return closing;
    }
    int32_t AppRunState() const override {
        if (below_ != nullptr) return below_->AppRunState();
        return appRunState;
    }
    void RearmFrameTimer() override {
        if (below_ != nullptr) return below_->RearmFrameTimer();
    }
    void OnUserActivity() override {
        if (below_ != nullptr) return below_->OnUserActivity();
    }
    void ForgetPollResult() override {
        if (below_ != nullptr) return below_->ForgetPollResult();
    }
    void StartBackgroundKeepAlive() override {
        if (below_ != nullptr) return below_->StartBackgroundKeepAlive();
    }
    void ReleaseBackgroundKeepAlive() override {
        if (below_ != nullptr) return below_->ReleaseBackgroundKeepAlive();
    }
    void UpdateScanIndicator(int32_t mode) override {
        if (below_ != nullptr) return below_->UpdateScanIndicator(mode);
    }
    int32_t FtpServerSource() const override {
        if (below_ != nullptr) return below_->FtpServerSource();
        return 0;
    }
    // Alone, the source is not kept: FtpServerSource goes on answering 0 after it.
    void SetFtpServerSource(int32_t sourceId) override {
        if (below_ != nullptr) return below_->SetFtpServerSource(sourceId);
    }
    IDialogWindow* FindFolderListDialog() override {
        if (below_ != nullptr) return below_->FindFolderListDialog();
        return nullptr;
    }
    void ScheduleNetOutputCheck(bool wanted, int32_t delayMs) override {
        if (below_ != nullptr) return below_->ScheduleNetOutputCheck(wanted, delayMs);
    }
    void PostNetOutputUpdate(bool servers, int32_t seconds) override {
        if (below_ != nullptr) return below_->PostNetOutputUpdate(servers, seconds);
    }
    // Alone, the text leaves out all three flags, so a forced check and a plain one record alike.
    void PostNetStateCheck(bool forced, bool second, bool third) override {
        if (below_ != nullptr) return below_->PostNetStateCheck(forced, second, third);
        calls.push_back("net state check");
    }
    bool NetworkAvailable() const override {
        if (below_ != nullptr) return below_->NetworkAvailable();
        return false;
    }
    bool IsNetworkUpForSources() const override {
        if (below_ != nullptr) return below_->IsNetworkUpForSources();
        return false;
    }
    void DiscardPendingLoadFollowUps() override {
        if (below_ != nullptr) return below_->DiscardPendingLoadFollowUps();
    }
    void DispatchOnBus(const char* typeName, const void* argument) override {
        if (below_ != nullptr) return below_->DispatchOnBus(typeName, argument);
    }
    // Alone, the fake runs no task: a posted one is released at once.
    bool PostTask(oxautil::EventObject* task) override {
        if (below_ != nullptr) return below_->PostTask(task);
        ReleaseTask(task);
        return true;
    }
    // Alone, the delay plays no part: the task is released during the call, not when it would be
    // due.
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) override {
        if (below_ != nullptr) return below_->PostTaskDelayed(task, delayMs);
        ReleaseTask(task);
    }
    // Alone, no queued task is looked for, since posted ones never enter queue_; the new task is
    // just released.
    void PostTaskReplace(oxautil::EventObject* task) override {
        if (below_ != nullptr) return below_->PostTaskReplace(task);
        ReleaseTask(task);
    }
    void DropQueuedTasks(int32_t taskType) override {
        if (below_ != nullptr) return below_->DropQueuedTasks(taskType);
    }
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs) override {
        if (below_ != nullptr)
            return below_->PostCommand(commandId, flags, firstArgument, secondArgument, delayMs);
    }
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) override {
        if (below_ != nullptr) return below_->QueueCommand(command, firstArgument, secondArgument);
    }
    // Alone, this queue holds only what a caller puts in through the reference, as the post
    // methods above bypass it.
    CTaskQueue& TaskQueue() const override {
        if (below_ != nullptr) return below_->TaskQueue();
        return queue_;
    }
    void PostSourceEnable(uint32_t source, bool disable, bool immediate) override {
        if (below_ != nullptr) return below_->PostSourceEnable(source, disable, immediate);
    }
    // Alone, the update vanishes without a text, as do the other posts from here down; a test that
    // needs to see one has to give the fake a player below and look in that player's queue.
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag) override {
        if (below_ != nullptr)
            return below_->PostDbUpdated(sourceId, quiet, openAllSongs, thirdFlag);
    }
    void PostListRefresh(int32_t listKind, int32_t delayMs) override {
        if (below_ != nullptr) return below_->PostListRefresh(listKind, delayMs);
    }
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) override {
        if (below_ != nullptr) return below_->PostListsRefresh(ignored, rebuildMainList, resetArt);
    }
    void PostMediaServerUpdate() override {
        if (below_ != nullptr) return below_->PostMediaServerUpdate();
    }
    void PostRatingRefresh() override {
        if (below_ != nullptr) return below_->PostRatingRefresh();
    }
    void PostAnalysisUpdate(uint32_t flags) override {
        if (below_ != nullptr) return below_->PostAnalysisUpdate(flags);
    }
    void PostLyrics(SLyricsList* lyricsList) override {
        if (below_ != nullptr) return below_->PostLyrics(lyricsList);
    }
    void PostNowPlayingUpdate() override {
        if (below_ != nullptr) return below_->PostNowPlayingUpdate();
    }

private:
    // The player's own answers of the calls below the lists (null: the
    // fake's).
    std::unique_ptr<IListsPorts> below_;
    // Mutable because TaskQueue is const and yet hands the queue out for changing.
    mutable CTaskQueue queue_;
    SPlaybackInfo info_;
    util::STrackText texts_;
};

}  // namespace ovix::mp::lists

// The player's side of the host part's port: each call is the player's own
// operation of that name, or the foundation's.
#include "oxalib/encoding.h"
#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/host/screens_part_data.h"
#include "player/host/view_size.h"
#include "player/ports/host_ports.h"

namespace ovix::mp::host {

namespace {

// Answers the host part's port by handing each call to the player it was built on, reached through
// player_ from the base class. Nothing is cached here, so an answer holds for the moment of the
// call only. A few calls do more than forward: they turn a pointer into a yes or no, convert a
// category to a plain number, read one field of a record, or go to a free function. MakeHostPorts
// gives the object out as the bare interface.
class CHostPortCalls final : public TPortOnPlayer<IHostPorts> {
public:
    explicit CHostPortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    // The one call that does not involve the player: the code page is set in the foundation's
    // string functions.
    void SetCodePage(int32_t page) override { oxa::strings::set_codepage(page); }
    void PostWakeLockUpdate() override { player_.PostWakeLockUpdate(); }

    // Built means that a GUI root exists now; ask again after a release of the interface instead
    // of keeping the answer.
    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    void RequestLayout() override { player_.RequestLayout(); }
    void ApplyOrientationLayout(int32_t layout, bool force) override {
        player_.ApplyOrientationLayout(layout, force);
    }
    void RefreshAlbumArtItem() override { player_.RefreshAlbumArtItem(); }
    int32_t RefreshCategory(int32_t category) override { return player_.RefreshCategory(category); }
    void RefreshListViews(int32_t kind) override { player_.RefreshListViews(kind); }
    bool TopListShown() const override { return player_.ScreensPart().TopListView() != nullptr; }
    // The cast yields the same plain number type that GetBrowserStackSize takes as its category.
    int32_t CurrentBrowserCategory() const override {
        return static_cast<int32_t>(player_.ScreensPart().CurrentCategory());
    }
    int32_t GetBrowserStackSize(int32_t category) const override {
        return player_.GetBrowserStackSize(category);
    }
    void TruncateCurrentBrowserStack(int32_t count) override {
        player_.TruncateCurrentBrowserStack(count);
    }
    void ApplyViewSize(const SViewSizeArgs& args) override {
        // The qualified name is needed: inside the class, plain ApplyViewSize finds this
        // one-argument member, and the call with two arguments would not compile.
        ovix::mp::ApplyViewSize(player_, args);
    }

    bool IsRecorderCapturing() const override { return player_.IsRecorderCapturing(); }

    // The port neither keeps nor deletes the task, whatever the answer. Of the three task posts
    // only this one gives the caller a result.
    bool PostTask(oxautil::EventObject* task) override { return player_.PostTask(task); }
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) override {
        player_.PostTaskDelayed(task, delayMs);
    }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    CTaskQueue& TaskQueue() override { return player_.TaskQueue(); }
    void RunQueuedTasksNow(uint32_t type) override { player_.RunQueuedTasksNow(type); }
    void PostCommand(int32_t command, uint32_t flags, int32_t firstArgument, int64_t secondArgument,
                     int32_t delayMs) override {
        player_.PostCommand(command, flags, firstArgument, secondArgument, delayMs);
    }
    void PostNowPlayingUpdate() override { player_.PostNowPlayingUpdate(); }
    void PostRatingRefresh() override { player_.PostRatingRefresh(); }
    void PostListRefresh(int32_t listKind, int32_t delayMs) override {
        player_.PostListRefresh(listKind, delayMs);
    }
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) override {
        player_.PostListsRefresh(ignored, rebuildMainList, resetArt);
    }

    int64_t RunTime() const override { return player_.RunTime(); }
    int32_t AppRunState() const override { return player_.AppRunState(); }
    bool Suspended() const override { return player_.Suspended(); }
    void SetNetworkAvailable(bool available) override { player_.SetNetworkAvailable(available); }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    void MarkDirtyAreas(uint32_t mask) override { player_.MarkDirtyAreas(mask); }
    bool SaveSettings(bool now) override { return player_.SaveSettings(now); }

    const OpenListMap& OpenLists() const override { return player_.OpenLists(); }
    CPlayList* FindPlayList(int32_t kind, uint64_t id) override {
        return player_.FindPlayList(kind, id);
    }
    // Taken by value and moved on, so a caller that moves its own vector in pays for no copy here.
    void SetSourceOrder(std::vector<uint32_t> order) override {
        player_.SetSourceOrder(std::move(order));
    }
    void ForgetRatingRecord() override { player_.ForgetRatingRecord(); }
    const std::vector<std::string>& GrantedFolders() const override {
        return player_.GrantedFolders();
    }

    bool LoadingSettings() const override { return player_.DspOptions().loadingSettings; }

    bool IsPlaying() const override { return player_.IsPlaying(); }
    // Asks for the texts in the format they already have: with longFormat true the call is
    // UpdateTimeTexts(true), so the refresh itself requests no change of format.
    void RefreshTimeTexts() override { player_.UpdateTimeTexts(player_.TimeTexts().longFormat); }
    void PostToast(int32_t noticeId, const char* imageName) override {
        player_.PostToast(noticeId, imageName);
    }
};

}  // namespace

std::unique_ptr<IHostPorts> MakeHostPorts(CPlayer& player) {
    // The object refers to the player and does not own it, so the player must outlive the returned
    // pointer.
    return std::make_unique<CHostPortCalls>(player);
}

}  // namespace ovix::mp::host

// What the host part (host/host_part_data.h) and the host's layer
// (host/host_part.h, which stands beside the player's tower) ask of the rest
// of the player: of the foundation, the legacy code page 8-bit texts are
// decoded in; of the task machinery, the posts of the host's tasks and the
// core's commands and refreshes; of the core, its clocks, run state, network
// switch and the settings' save; of the lists, the open lists, the sources'
// order, the rating record and the granted folders; of the DSP, whether the
// stored settings load; of the playback, the play state, the time texts and
// a notice; of the screens, the layout, the browser and the list views an
// interface or list switch refreshes, and the view size a report applies; of
// the recorder, whether it captures. The player implements it
// (host/host_port_calls.cpp) and hands it to the part and the layer when it
// makes them; the host reaches nothing else of the player.
//
// Threads: the main thread, under the global player lock, but for the task
// posts (any thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oxautil {
class EventObject;
}

namespace ovix::mp {
class CPlayer;
class CPlayList;
class CTaskQueue;
struct SViewSizeArgs;
}  // namespace ovix::mp

namespace ovix::mp::host {

class IHostPorts {
public:
    virtual ~IHostPorts() = default;

    // ---- what the part's own data sets off ----
    // The foundation's legacy code page (oxalib/encoding.h's numbers).
    virtual void SetCodePage(int32_t page) = 0;
    // The screen-awake decision is to be made again.
    virtual void PostWakeLockUpdate() = 0;

    // ---- the screens an interface or list switch refreshes ----
    // A GUI is built (before it, and after its release, nothing is refreshed).
    virtual bool InterfaceBuilt() const = 0;
    virtual void RequestLayout() = 0;
    virtual void ApplyOrientationLayout(int32_t layout, bool force) = 0;
    virtual void RefreshAlbumArtItem() = 0;
    virtual int32_t RefreshCategory(int32_t category) = 0;
    virtual void RefreshListViews(int32_t kind) = 0;
    virtual int32_t GetBrowserStackSize(int32_t category) const = 0;
    // The category the browser shows (0..12).
    virtual int32_t CurrentBrowserCategory() const = 0;
    // Whether the browser's TOP list is built.
    virtual bool TopListShown() const = 0;
    virtual void TruncateCurrentBrowserStack(int32_t count) = 0;
    // The reported view size laid out (the view size task's body).
    virtual void ApplyViewSize(const SViewSizeArgs& args) = 0;

    // ---- the recorder ----
    virtual bool IsRecorderCapturing() const = 0;

    // ---- the task machinery: the host's tasks and the core's posts ----
    virtual bool PostTask(oxautil::EventObject* task) = 0;
    virtual void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs) = 0;
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    // The queue itself, for a post that merges with a queued task.
    virtual CTaskQueue& TaskQueue() = 0;
    // Runs the queued tasks of `type` at once, in their order.
    virtual void RunQueuedTasksNow(uint32_t type) = 0;
    virtual void PostCommand(int32_t command, uint32_t flags, int32_t firstArgument,
                             int64_t secondArgument, int32_t delayMs) = 0;
    virtual void PostNowPlayingUpdate() = 0;
    virtual void PostRatingRefresh() = 0;
    virtual void PostListRefresh(int32_t listKind, int32_t delayMs) = 0;
    virtual void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) = 0;

    // ---- the core ----
    virtual int64_t RunTime() const = 0;
    virtual int32_t AppRunState() const = 0;
    virtual bool Suspended() const = 0;
    virtual void SetNetworkAvailable(bool available) = 0;
    // A settings area is marked for the next save (one bit, or a mask).
    virtual void SetDirtyFlag(uint32_t bit) = 0;
    virtual void MarkDirtyAreas(uint32_t mask) = 0;
    virtual bool SaveSettings(bool now) = 0;

    // ---- the lists ----
    using OpenListMap = std::map<uint64_t, CPlayList*>;
    virtual const OpenListMap& OpenLists() const = 0;
    virtual CPlayList* FindPlayList(int32_t kind, uint64_t id) = 0;
    virtual void SetSourceOrder(std::vector<uint32_t> order) = 0;
    virtual void ForgetRatingRecord() = 0;
    virtual const std::vector<std::string>& GrantedFolders() const = 0;

    // ---- the DSP: whether the stored settings are being applied ----
    virtual bool LoadingSettings() const = 0;

    // ---- the playback ----
    virtual bool IsPlaying() const = 0;
    // The time labels' texts again, in the form they last had.
    virtual void RefreshTimeTexts() = 0;
    virtual void PostToast(int32_t noticeId, const char* imageName) = 0;
};

// The player's implementation of the calls (made by the player's construction).
std::unique_ptr<IHostPorts> MakeHostPorts(CPlayer& player);

}  // namespace ovix::mp::host

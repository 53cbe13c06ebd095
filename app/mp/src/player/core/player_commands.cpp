// The player commands' arithmetic, the core's run of a queued command (its
// table is the host's, reached through the core's port), and the small task
// bodies beside them: a URL handed to the player, a requested track, the
// proximity timer.
#include "player/core/player_commands.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "player/core/core_part.h"
#include "player/core/opened_list.h"
#include "player/core/player_posts.h"
#include "player/ports/folder_browser.h"
#include "player/state/frame_timers.h"
#include "player/tasks/task_types.h"
#include "util/places/net_url.h"
#include "util/places/url_coding.h"

namespace ovix::mp {

namespace commands {

int32_t SeekFraction(int64_t positionMs, int64_t durationMs) {
    if (durationMs <= 0) return 0;
    const double fraction =
        static_cast<double>(positionMs) * 10000.0 / static_cast<double>(durationMs);
    const double rounded = std::round(fraction);  // halves away from zero
    if (rounded <= 0.0) return 0;
    if (rounded >= 10000.0) return 10000;
    return static_cast<int32_t>(rounded);
}

int32_t RescanDelayMs(int32_t a, bool playing) {
    if (a >= 1) return a;
    if (a == 0) return 10000;
    return playing ? 30000 : 10000;
}

int32_t VolumePercent(int32_t a) {
    return static_cast<int32_t>(std::round(static_cast<double>(a) * 0.01));
}

SLoopStep NextLoopStep(int32_t type) {
    switch (type) {
        case kLoopList:
            return {kLoopListOnce, true};
        case kLoopListOnce:
            return {kLoopTrack, true};
        case kLoopTrack:
            return {kLoopSingle, true};
        case kLoopSingle:
            return {kLoopSingleNext, true};
        case kLoopSingleNext:
            return {kLoopList, false};
        default:
            // Sequential (and anything unknown) stays as it is.
            return {type, true};
    }
}

bool IsPictureUrl(std::string_view url) {
    const size_t slash = url.rfind('/');
    const size_t dot = url.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view extension = url.substr(dot + 1);
    if (extension.size() < 3) return false;
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        const char c = extension[static_cast<size_t>(i)];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view head(lower, 3);
    for (const char* picture : {"png", "jpg", "jpe", "jfi", "jif", "bmp"})
        if (head == picture) return true;
    return false;
}

}  // namespace commands
namespace commands {
namespace {

// The skip's step (55).
struct SSkipArgs {
    int32_t stepMs;
};
// The flag bytes of a play request (5) after its owned members.
struct SPlayRequestArgs {
    uint8_t cancel;
    uint8_t skipFade;
    uint8_t first;
    uint8_t second;
    int32_t offsetMs;
};
static_assert(sizeof(SPlayRequestArgs) <= sizeof(STaskPayload<kTaskPlayRequest>::args));

// A descriptor comes only from a phone's document picker; the Linux host
// hands files by path, so no track takes one and the task's release closes
// whatever came.
bool OpenDescriptorAsTrack(int fd) {
    (void)fd;
    return false;
}
// The player has no view of its own for a handed picture: the album art
// fades out and the picture is not opened for play either.
void ShowCustomPicture(const std::string& path) { (void)path; }
// Whether a load is pending under exactly this name (same length and bytes).
bool IsPendingLoadName(const CPlayerState& player, const core::ICorePorts& ports,
                       const std::string& name) {
    return player.PendingOpen() != 0 && ports.PendingLoadName() == name;
}

}  // namespace
}  // namespace commands

void CPlayerCore::ExecuteCommand(oxautil::EventObject* task) {
    using namespace commands;
    SCommandRecord record;
    if (!GetTaskArgs<kTaskExecuteCommand>(task, record)) return;
    int32_t id = record.command;
    const uint32_t origin = CommandOrigin(record.flags);
    if (id == kPlay || id == kTogglePlay || id == kAudioRoute || id == kAudioSession) {
        if (origin == kFlagInterruption) {
            if (CorePorts().InterfaceVisibility() != frame::kUiVisible) return;
        } else {
            CorePorts().SetUiVisibility(frame::kUiVisible);
        }
        if (id == kTogglePlay) id = IsPlaying() ? kPause : kPlay;
    }
    CorePorts().DispatchCommand(id, record.flags, record.first, record.second);
}

void CPlayerCore::RunCommandNow(int32_t command, int32_t first, int32_t second) {
    PostCommand(command, kCommandPlatform | kCommandAtOnce, first, second, 0);
}

void CPlayerCore::PostSkip(int32_t stepMs, int32_t delayMs) {
    using namespace commands;
    STaskPayload<kTaskSkip>* payload = nullptr;
    oxautil::EventObject* task = MakeTaskOf<kTaskSkip>(RegisteredTaskBody(kTaskSkip), &payload);
    SetTaskArgs(payload, SSkipArgs{stepMs});
    task->delay = delayMs > 0 ? static_cast<uint32_t>(delayMs) : 0;
    PostTaskReplace(task);
}

void CPlayerCore::ProximityTimerTask(oxautil::EventObject* task) {
    using namespace commands;
    SProximityArgs args{};
    if (!GetTaskArgs<kTaskProximityTimer>(task, args)) return;
    CorePorts().EndProximityCover();
    QueueCommand(args.command, 0, 0);
}

IDialogWindow* CPlayerCore::FindFolderListDialog() {
    if (!CorePorts().InterfaceBuilt()) return nullptr;
    return ui::FindOpenFolderBrowser();
}

void CPlayerCore::OpenUrlTask(oxautil::EventObject* task) {
    using namespace commands;
    auto* payload = TaskPayload<STaskPayload<kTaskOpenUrl>>(task);
    if (payload == nullptr || payload->url == nullptr) return;
    CorePorts().SetUiVisibility(frame::kUiVisible);
    // A track that took the descriptor owns it; otherwise the release closes it.
    if (payload->fd != -1 && OpenDescriptorAsTrack(payload->fd)) payload->fd = -1;
    // A login written in a network URL ("user:password@", as the desktop's
    // "open with" or a script hands it over) leaves the URL here, before the
    // URL is shown, logged or kept anywhere: it is its server's for the run.
    const std::string text = util::TakeUrlLoginForRun(*payload->url);
    if (text.compare(0, kSearchPlayPrefix.size(), kSearchPlayPrefix) == 0) {
        CorePorts().PlaySearchLink(text);
        return;
    }
    if (IsPictureUrl(text)) {
        CorePorts().StartAlbumArtFade(nullptr);
        ShowCustomPicture(text);
        if (!Closing()) OnUserActivity();
        return;
    }
    std::string decoded;
    util::UrlDecode(decoded, text.data(), text.size(), false);
    constexpr std::string_view kFileScheme = "file://";
    const bool file = decoded.compare(0, kFileScheme.size(), kFileScheme) == 0;
    if (file) decoded.erase(0, kFileScheme.size());
    std::string encoded;
    // A path is decoded and encoded whole; a network URL segment by segment,
    // so that a name holding a "/" (written "%2F") keeps it.
    if (!file && text.find("://") != std::string::npos)
        encoded = util::RecodeUrl(text);
    else
        util::UrlEncode(encoded, decoded.data(), decoded.size(), false);
    // Remembered, no station record, played when opened.
    CorePorts().OpenUrl(encoded.c_str());
}

void CPlayerCore::PlayRequestTask(oxautil::EventObject* task) {
    using namespace commands;
    auto* payload = TaskPayload<STaskPayload<kTaskPlayRequest>>(task);
    if (payload == nullptr || payload->name == nullptr) return;
    // Only the latest request's answer counts: an older name is dropped.
    if (!IsPendingLoadName(*this, CorePorts(), *payload->name)) return;
    SPlayRequestArgs args{};
    std::memcpy(&args, payload->args, sizeof args);
    if (args.cancel != 0) {
        CorePorts().ClearPendingLoad();
        RefreshState();
        CorePorts().UpdateLoadNotice(false);
        return;
    }
    // A list the background open read comes along: its entries are played,
    // the list is not read again here.
    CPlaylistFile* list = nullptr;
    CorePorts().ReleaseHeldOpen();
    if (auto* opened = dynamic_cast<SOpenedList*>(payload->record)) {
        list = &opened->file;
        // The share file its cue sheet came from waits for the first track's
        // load, which the list's start posts from here.
        CorePorts().HoldOpenedShare(std::exchange(opened->held, nullptr),
                                    std::move(opened->heldUrl));
    }
    const std::string name = *payload->name;
    CorePorts().ClearPendingLoad();
    // A stop while the list was read outweighs the request's own play: the
    // list is the queue, and waits for the next play.
    const bool play = CorePorts().TakeLoadPlay(args.skipFade == 0);
    CorePorts().OpenAndPlay(name.c_str(), play, list);
    // Not taken by then (the list started elsewhere, or not at all): let go.
    CorePorts().ReleaseHeldOpen();
}

}  // namespace ovix::mp

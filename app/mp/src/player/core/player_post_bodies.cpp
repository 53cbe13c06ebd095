// The bodies of the tasks the player's options and states post (see
// player_posts.h). Each checks its task's type and payload size before it
// reads the arguments; a node that is not what its type says does nothing.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "online/install.h"
#include "online/lyrics.h"
#include "online/news_feed.h"
#include "online/task_processor.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/core/player_posts.h"
#include "player/core/tasks_part.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "services/app_log.h"
#include "uikit/screen_grid.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

// A named command waits this long while the interface cannot take it.
constexpr int32_t kNamedCommandRetryMs = 1000;
// List kinds whose views a counted play refreshes.
constexpr int32_t kCategoryRecentlyPlayed = 19;
constexpr int32_t kCategoryMostPlayed = 26;

// A named command shows the explanation of its name ("SOURCE": the library
// has no source yet, "QUEUE": the queue is empty, "BAD_DB": the library was
// found damaged at the open, ...); the buffer's bytes, when there are any,
// are the text the notice carries. A damaged library is told once, in the
// dialog and in the notice line, while the database still holds its note.
void RunNamedCommand(core::ICorePorts& ports, const char* name,
                     const std::vector<uint8_t>* buffer) {
    if (name == nullptr) return;
    if (std::strcmp(name, "NEWS") == 0) {
        CNewsFeed* news = online::GetNewsFeed();
        if (news != nullptr && news->MarkShown() != nullptr) ports.ShowExplanation(name, nullptr);
        return;
    }
    if (std::strcmp(name, "BAD_DB") == 0) {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr || db->DamageMessage().empty()) return;
        ports.ShowExplanation(name, nullptr);
        ports.ShowDamagedLibraryNotice();
        return;
    }
    ovix::IDestroyable* text = nullptr;
    if (buffer != nullptr && !buffer->empty())
        text = new SExplainText(std::string(buffer->begin(), buffer->end()));
    ports.ShowExplanation(name, text);
}

// A new library that replaced a damaged one tells the damage before it asks
// for sources: "SOURCE" waits while the note is still to be shown ("BAD_DB",
// posted once the language is chosen, shows it and forgets it).
bool SourcesWaitForDamageNote(const char* name) {
    if (name == nullptr || std::strcmp(name, "SOURCE") != 0) return false;
    CDb* db = GetPlayerDatabase();
    return db != nullptr && !db->DamageMessage().empty();
}

// The GUI's camera back at the origin, unturned (and so no longer flipped):
// a screen the device's sensor turned stands upright again.
void ResetCameraUpright() { util::ResetScreenFlip(); }

// The host reports its view through the view-size entry, whose own task
// lays the screens out (ViewSizeTask); no host of this player posts these
// metrics, and the layout takes nothing from them.
void ApplyScreenMetrics(const SScreenMetrics& metrics) { (void)metrics; }

// The library database is busy while a library source job is queued or
// runs: a notice then waits.
bool IsLibraryBusy() {
    const CTaskProcessor* processor = online::GetTaskProcessor();
    return processor != nullptr && processor->IsSourceJobRunning();
}

}  // namespace

void CPlayerTasks::RunPostedTask(oxautil::EventObject* task) {
    if (task == nullptr) return;
    switch (task->event_type) {
        case kTaskScreenUpright: {
            SByteArgs args;
            if (!GetTaskArgs<kTaskScreenUpright>(task, args)) return;
            if (CorePorts().InterfaceSuspended() || !CorePorts().Settings().AutoRotate) return;
            ResetCameraUpright();
            CorePorts().OnUserActivity();
            return;
        }
        case kTaskViewSize: {
            SScreenMetrics metrics;
            if (GetTaskArgs<kTaskViewSize>(task, metrics)) ApplyScreenMetrics(metrics);
            return;
        }
        case kTaskLyrics: {
            auto* payload = TaskPayload<STaskPayload<kTaskLyrics>>(task);
            if (payload != nullptr)
                CorePorts().InstallLyrics(
                    static_cast<SLyricsList*>(std::exchange(payload->reference, nullptr)));
            return;
        }
        case kTaskRatingRefresh: {
            if (TaskPayload<STaskPayload<kTaskRatingRefresh>>(task) == nullptr) return;
            const SEventArg rating{kEventArgInt, CorePorts().CurrentRating()};
            DispatchOnBus("DEVENT_TYPE__RATING_VALUE", &rating);
            return;
        }
        case kTaskNamedCommand: {
            auto* payload = TaskPayload<STaskPayload<kTaskNamedCommand>>(task);
            SNamedCommandArgs args;
            if (payload == nullptr || !GetTaskArgs<kTaskNamedCommand>(task, args)) return;
            if (!CorePorts().InterfaceBuilt() || CorePorts().HasOpenDialogs() ||
                SourcesWaitForDamageNote(args.name)) {
                // Again later, with the same name and the buffer moved over.
                std::vector<uint8_t>* buffer = std::exchange(payload->buffer, nullptr);
                posts::SendPost(*this,
                                posts::NamedCommandPost(args.name, buffer, kNamedCommandRetryMs));
                return;
            }
            CorePorts().OnUserActivity();
            RunNamedCommand(CorePorts(), args.name, payload->buffer);
            return;
        }
        case kTaskCall: {
            auto* payload = TaskPayload<STaskPayload<kTaskCall>>(task);
            SPostedCallArgs call;
            if (payload == nullptr || !GetTaskArgs<kTaskCall>(task, call) ||
                call.function == nullptr)
                return;
            // The call takes the records over; they end with it.
            UserDataList args;
            if (payload->call_args != nullptr) {
                for (ovix::IDestroyable*& record : *payload->call_args)
                    args.emplace_back(static_cast<UserData*>(std::exchange(record, nullptr)));
                payload->call_args->clear();
            }
            call.function(args);
            return;
        }
        case kTaskAnalysisUpdate: {
            SByteArgs args;
            if (GetTaskArgs<kTaskAnalysisUpdate>(task, args))
                CorePorts().UpdateAnalysis(args.value);
            return;
        }
        case kTaskAlbumArtRefresh:
            if (TaskPayload<STaskPayload<kTaskAlbumArtRefresh>>(task) != nullptr)
                CorePorts().RefreshAlbumArtItem();
            return;
        case kTaskReopenTrack:
            if (TaskPayload<STaskPayload<kTaskReopenTrack>>(task) != nullptr)
                CorePorts().ReopenCurrentTrack();
            return;
        case kTaskOutputRate:
            if (TaskPayload<STaskPayload<kTaskOutputRate>>(task) != nullptr)
                CorePorts().CheckOutputRate(false);
            return;
        case kTaskNewsCheck: {
            if (TaskPayload<STaskPayload<kTaskNewsCheck>>(task) == nullptr) return;
            if (!CorePorts().InterfaceBuilt()) {
                PostNewsCheck(true);
            } else if (CorePorts().HasOpenDialogs() || IsLibraryBusy() || PostNewsFetchIfDue()) {
                // A fetch just asked for is looked at again a while later.
                PostNewsCheck(false);
            }
            return;
        }
        case kTaskPlayCount: {
            SPlayStatsArgs args;
            if (!GetTaskArgs<kTaskPlayCount>(task, args)) return;
            // A play that was not to be counted, or with the play lists off, counts nothing.
            const bool counts = args.count != 0 && CorePorts().Settings().OptPlaylist;
            if (counts && CorePorts().Settings().OptRecentlyPlayed) {
                CorePorts().AddRecentlyPlayed(args.entryId);
                if (!CorePorts().InterfaceSuspended())
                    CorePorts().RefreshListViews(kCategoryRecentlyPlayed);
            }
            if (counts && CorePorts().Settings().OptMostPlayed) {
                CorePorts().AddMostPlayed(args.entryId);
                if (!CorePorts().InterfaceSuspended())
                    CorePorts().RefreshListViews(kCategoryMostPlayed);
            }
            // Said once the lists hold the play, or that they never will:
            // the count comes a while after the song's end, and what reads
            // the lists waits for this line.
            if (oxalcp::CLog* log = util::GetLogger())
                log->information("MP", "play count of entry %llu: %s",
                                 static_cast<unsigned long long>(args.entryId),
                                 counts ? "counted" : "not counted");
            return;
        }
        case kTaskNowPlaying:
            if (TaskPayload<STaskPayload<kTaskNowPlaying>>(task) != nullptr)
                CorePorts().UpdateNowPlayingInfo();
            return;
        case kTaskSaveBrowserPosition:
            if (TaskPayload<STaskPayload<kTaskSaveBrowserPosition>>(task) != nullptr)
                CorePorts().RunBrowserPositionSave();
            return;
        case kTaskSoundRelease:
            // The sound's reference goes with the task's release, after the run.
            return;
        default:
            return;
    }
}

}  // namespace ovix::mp

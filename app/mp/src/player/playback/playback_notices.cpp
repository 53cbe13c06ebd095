// What the playback road tells the user while a source opens: the loading
// and failure notices, the no-library and damaged-library notices, and the
// short icon flash in the middle of the screen.
// (Queued commands, the third service of this family, are posted with the
// other commands in player_posts.cpp.)
//
// Threads: the notices run on the main thread under the global player lock;
// PostToast may be called from any thread (it only builds a task and posts
// it under the queue's mutex).
#include <cstring>
#include <string>
#include <vector>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "player/core/event_bus.h"
#include "player/playback/playback_part.h"
#include "player/playback/playback_part_data.h"
#include "player/playback/track_notices.h"
#include "player/ports/player_hosts.h"
#include "player/ports/ui_hosts.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Icon flashes wait this long, so that a flash asked for by a command shows
// after the command's own redraw.
constexpr uint32_t kToastDelayMs = 250;

// The arguments of an icon flash (106) after its body.
struct SToastArgs {
    int32_t iconId;
    const char* imageName;  // a text of the program, not copied; may be null
};
static_assert(sizeof(SToastArgs) <= sizeof(STaskPayload<kTaskToast>::args));

// Stores the notice and announces it: the key's localised text upper-cased
// (the key itself without a translation), then the suffix.
void ShowNotice(CPlayerPlayback& player, const char* key, const char* suffix) {
    WString text;
    if (CDb* db = GetPlayerDatabase()) db->GetLocalizedTextW(key, text);
    if (text.empty()) text = util::WideFromUtf8(key);
    util::MakeUpperWide(text);
    if (suffix != nullptr) {
        const WString tail = util::WideFromUtf8(suffix);
        text.append(tail.data, tail.length());
    }
    player.PlaybackPart().Notice().Show(std::move(text));
    const SEventArg shown{kEventArgInt, 1};
    player.PlaybackPorts().DispatchOnBus("DEVENT_TYPE__PROGRESS_NOTICE", &shown);
}

}  // namespace

void CPlayerPlayback::ShowLoadingNotice() { ShowNotice(*this, "NOTIFY__LOADING", " ..."); }

void CPlayerPlayback::ShowFailedNotice(util::EOpenFailure why) {
    const char* key = util::OpenFailureKey(why);
    if (key == nullptr) {
        ShowNotice(*this, "NOTIFY__FAILED", nullptr);
        return;
    }
    // "FAILED: LOGIN REFUSED": the reason in the notice's own capitals.
    WString reason;
    if (CDb* db = GetPlayerDatabase()) db->GetLocalizedTextW(key, reason);
    std::string words = reason.length() != 0 ? util::ToUtf8(reason) : util::OpenFailureText(why);
    WString upper = util::WideFromUtf8(words.c_str());
    util::MakeUpperWide(upper);
    ShowNotice(*this, "NOTIFY__FAILED", (": " + util::ToUtf8(upper)).c_str());
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "MP", "notice NOTIFY__FAILED: %s",
                   util::ToUtf8(PlayState().NoticeText()).c_str());
}

void playback::ShowNoLibraryNotice(CPlayerPlayback& player) {
    ShowNotice(player, "NOTIFY__NO_LIBRARY", nullptr);
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "MP", "notice NOTIFY__NO_LIBRARY: %s",
                   util::ToUtf8(player.PlayState().NoticeText()).c_str());
}

void playback::ShowDamagedLibraryNotice(CPlayerPlayback& player) {
    CDb* db = GetPlayerDatabase();
    if (db == nullptr || db->DamageMessage().empty()) return;
    const char* key = db->IsDamageRestored() ? "NOTIFY__LIBRARY_RESTORED" : "NOTIFY__LIBRARY_NEW";
    // The kept files by name: they lie beside the library, which the log names.
    std::string names;
    for (const std::string& file : db->GetDamagedFiles()) {
        names += names.empty() ? " " : ", ";
        const size_t slash = file.rfind('/');
        names += slash == std::string::npos ? file : file.substr(slash + 1);
    }
    ShowNotice(player, key, names.c_str());
    db->DamageMessage().clear();
    if (oxalcp::CLog* log = util::GetLogger())
        log->print(oxalcp::level_information, "MP", "notice %s: %s", key,
                   util::ToUtf8(player.PlayState().NoticeText()).c_str());
}

void playback::NoticeIfFirstScanLeftNoSong(CPlayerPlayback& player) {
    if (!player.PlaybackPorts().PlayerLists().FirstScanCheckDue() ||
        player.PlaybackPorts().PlayerLists().NewMusicSourcesPending() > 0 ||
        player.PlaybackPorts().PlayerLists().IsSourceJobRunning())
        return;
    player.PlaybackPorts().PlayerLists().ClearFirstScanCheck();
    CDb* db = GetPlayerDatabase();
    if (db == nullptr) return;
    std::vector<uint32_t> sources;
    db->GetPlaylistIds(sources);
    // The counts are memoised; the scan just changed them.
    db->ForgetPlaylistTrackCounts();
    uint64_t songs = 0;
    for (const uint32_t source : sources) songs += db->GetPlaylistTrackCount(source);
    if (songs == 0) playback::ShowNoLibraryNotice(player);
}

void CPlayerPlayback::PostToast(int32_t noticeId, const char* imageName) {
    STaskPayload<kTaskToast>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskToast>(BodyOf<&CPlayerPlayback::ToastTask>, &payload);
    const SToastArgs args{noticeId, imageName};
    std::memcpy(payload->args, &args, sizeof args);
    // A plain post: earlier flashes stay queued.
    PlaybackPorts().PostTaskDelayed(task, static_cast<int32_t>(kToastDelayMs));
}

void CPlayerPlayback::ToastTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskToast>>(task);
    if (payload == nullptr || !PlaybackPorts().InterfaceBuilt() ||
        PlaybackPorts().InterfaceSuspended())
        return;
    SToastArgs args{};
    std::memcpy(&args, payload->args, sizeof args);
    PlaybackPorts().ShowToastIcon(args.iconId, args.iconId != 0 ? nullptr : args.imageName);
}

void ShowPlayerNotice(CPlayerPlayback& player, const char* key, const char* suffix) {
    ShowNotice(player, key, suffix);
}

}  // namespace ovix::mp

/*
 * Carries out script steps that need no surface, in two layers that run on one thread. CCoreSteps
 * turns a step into a call on the core, the folder grants or the desktop services. Backup and
 * restore go to a thread of their own, and Finish later collects their result. CSurfacelessScript
 * walks a list of steps on top of that: its Advance is called repeatedly with the current time,
 * runs steps until one has to wait, and TimeoutMs tells the loop how long it may sleep in between.
 * Whoever calls Run must see Finish answer true before the next Run, since one slot holds the
 * running call.
 */
#include "linux/core_steps.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "linux/desktop_services.h"
#include "linux/folder_grants.h"
#include "linux/platform_actions.h"
#include "linux/platform_callbacks.h"
#include "linux/platform_state.h"
#include "player/ports/app_entry.h"

namespace ovix::mp::host {
namespace {

// A frame step's interval, as the window host's frames run.
constexpr int64_t kScriptFrameMs = 16;
// How often a running backup or restore is looked at.
constexpr int kRemoteCallPollMs = 16;
// A path as long as the core copies out.
constexpr size_t kArchivePathSize = 4096;

}  // namespace

// Destroying a std::thread that is still joinable ends the process, and the running call writes
// into the object remote_ owns, so the join has to come before the members go.
CCoreSteps::~CCoreSteps() {
    if (remote_ != nullptr && remote_->thread.joinable()) remote_->thread.join();
}

// An op that is not listed counts as needing a surface, so a new one must be added here before a
// run without a surface can take it. Frames and await are listed although Run does not handle
// them: CSurfacelessScript::Advance does.
bool CCoreSteps::NeedsSurface(EScriptOp op) {
    switch (op) {
        case EScriptOp::kFrames:
        case EScriptOp::kCommand:
        case EScriptOp::kGrant:
        case EScriptOp::kWithdraw:
        case EScriptOp::kBackup:
        case EScriptOp::kRestore:
        case EScriptOp::kImport:
        case EScriptOp::kSystemVolume:
        case EScriptOp::kRoute:
        case EScriptOp::kInterrupt:
        case EScriptOp::kNetwork:
        case EScriptOp::kPower:
        case EScriptOp::kFtpShare:
        case EScriptOp::kUiMessage:
        case EScriptOp::kOpenUrl:
        case EScriptOp::kAwait:
            return false;
        default:
            return true;
    }
}

// True means the step was taken, not that it succeeded: a refused import or an absent desktop
// service still answers true. Backup and restore have merely started by then, and their outcome is
// logged by Finish.
bool CCoreSteps::Run(const SScriptStep& step) {
    CHostLog& log = state_.log;
    switch (step.op) {
        case EScriptOp::kCommand:
            log.Line("script line %d: cmd %d", step.line, step.command);
            MM_SendCommand(step.command, step.flags, step.a, step.b, step.delay_ms);
            return true;
        case EScriptOp::kGrant:
        case EScriptOp::kWithdraw: {
            const bool grant = step.op == EScriptOp::kGrant;
            log.Line("script line %d: %s %s", step.line, grant ? "grant" : "withdraw",
                     step.text.c_str());
            if (state_.grants == nullptr) return true;
            if (grant) {
                state_.grants->Grant(step.text, true);
                return true;
            }
            // The store holds real paths.
            char* real = ::realpath(step.text.c_str(), nullptr);
            // realpath gives null for a path that no longer resolves, such as a deleted folder;
            // the text as written is then withdrawn instead. The result is malloc's memory, hence
            // the free, which accepts null.
            state_.grants->Withdraw(real != nullptr ? real : step.text.c_str());
            std::free(real);
            return true;
        }
        case EScriptOp::kBackup:
            log.Line("script line %d: backup %s", step.line, step.text.c_str());
            StartRemoteCall(step);
            return true;
        case EScriptOp::kRestore: {
            SScriptStep call = step;
            // The lookup is by the step's exact text. After `backup out` moved its archive to
            // out/a.zip, `restore out` is sent out/a.zip, while `restore out/` finds no entry and
            // is sent as written.
            if (const auto made = backups_.find(step.text); made != backups_.end()) {
                call.text = made->second;
                log.Line("script line %d: restore %s (the archive %s)", step.line,
                         step.text.c_str(), call.text.c_str());
            } else {
                log.Line("script line %d: restore %s", step.line, step.text.c_str());
            }
            StartRemoteCall(call);
            return true;
        }
        case EScriptOp::kImport:
            Import(step);
            return true;
        case EScriptOp::kSystemVolume:
            log.Line("script line %d: sysvol %.4f", step.line, step.volume);
            MM_ChangeSystemVolume(step.volume);
            return true;
        case EScriptOp::kRoute:
            log.Line("script line %d: route %d", step.line, step.a);
            if (state_.desktop != nullptr)
                state_.desktop->RouteChanged(static_cast<uint32_t>(step.a));
            return true;
        case EScriptOp::kInterrupt:
            log.Line("script line %d: interrupt %s%s", step.line, step.a != 0 ? "begin" : "end",
                     step.b != 0 ? " resume" : "");
            if (state_.desktop != nullptr) state_.desktop->Interruption(step.a != 0, step.b != 0);
            return true;
        case EScriptOp::kNetwork:
            log.Line("script line %d: net %d", step.line, step.a);
            if (state_.desktop != nullptr) state_.desktop->NetworkChanged(step.a);
            return true;
        case EScriptOp::kPower:
            log.Line("script line %d: power%s%s", step.line, step.text.empty() ? "" : " ",
                     step.text.c_str());
            if (state_.desktop == nullptr) return true;
            // Without a text the present power folder is read again; with one, that folder
            // replaces it for later readings too.
            if (step.text.empty())
                state_.desktop->PowerChanged();
            else
                state_.desktop->PowerChanged(step.text);
            return true;
        case EScriptOp::kFtpShare:
            if (step.a == 0)
                log.Line("script line %d: ftpshare off", step.line);
            else
                log.Line("script line %d: ftpshare %d", step.line, step.a);
            APP_ShareSourceOverFtp(step.a);
            return true;
        case EScriptOp::kOpenUrl:
            log.Line("script line %d: open %s", step.line, WithoutLogin(step.text).c_str());
            MM_OpenForListener(step.text.c_str());
            return true;
        case EScriptOp::kUiMessage:
            log.Line("script line %d: uimsg %s%s%s", step.line, step.text.c_str(),
                     step.message_text.empty() ? "" : " ", step.message_text.c_str());
            MM_OnUiMessage(step.text.c_str(), step.message_text.c_str());
            return true;
        default:
            return false;
    }
}

// The core asks for a file as its preset dialogs do; the script's file is the
// one the user picks, handed over by its full path as a picker does.
void CCoreSteps::Import(const SScriptStep& step) {
    CHostLog& log = state_.log;
    const bool eq = step.preset_kind == EPresetFileKind::kEqualiser;
    // The leading space is part of the value, so the same string, such as " 7", fits straight
    // after a word in both log lines below and vanishes for new presets.
    const std::string target =
        step.preset_id == kNewPresets ? std::string() : " " + std::to_string(step.preset_id);
    log.Line("script line %d: import %s %s%s", step.line, eq ? "eq" : "frc",
             step.text.empty() ? "(the chooser's file)" : step.text.c_str(), target.c_str());
    // A step that names its file hands it over itself; without one, the
    // desktop's chooser opens and delivers what is chosen.
    state_.file_from_script = !step.text.empty();
    const bool asked =
        APP_BeginPresetFileImport(static_cast<int32_t>(step.preset_kind), step.preset_id);
    state_.file_from_script = false;
    if (!asked) {
        const std::string why = step.preset_id == kNewPresets
                                    ? "the file selector did not open"
                                    : std::string("no ") + (eq ? "equaliser" : "correction") +
                                          " preset has the id" + target +
                                          ", or the file selector did not open";
        log.Line("script line %d: import refused: %s", step.line, why.c_str());
        return;
    }
    if (step.text.empty()) return;
    std::error_code ec;
    // A relative path is resolved against the working directory, without asking whether the file
    // exists; should that fail, the text goes on as written.
    const std::filesystem::path picked = std::filesystem::absolute(step.text, ec);
    APP_FilePicked(ec ? step.text.c_str() : picked.c_str());
}

void CCoreSteps::StartRemoteCall(const SScriptStep& step) {
    // Assigning over a call whose thread was not joined would end the process, so this relies on
    // Finish having emptied remote_. The step is copied because a restore passes a local that is
    // gone once Run returns.
    remote_ = std::make_unique<SRemoteCall>();
    remote_->step = step;
    SRemoteCall* call = remote_.get();
    call->thread = std::thread([call] {
        if (call->step.op == EScriptOp::kBackup) {
            char path[kArchivePathSize] = {};
            call->ok = APP_BackupUserData(path, sizeof path);
            call->archive = path;
        } else {
            call->ok = APP_ReceiveRestoreArchive(call->step.text.c_str());
        }
        // Stored last, so that once Finish sees it, ok and archive are written and the join waits
        // just for the thread to exit.
        call->done.store(true, std::memory_order_release);
    });
}

bool CCoreSteps::Finish() {
    // An import that opened the desktop's chooser waits for its answer, as
    // the user's next step would.
    if (state_.desktop != nullptr && state_.desktop->ChooserOpen()) return false;
    if (remote_ == nullptr) return true;
    if (!remote_->done.load(std::memory_order_acquire)) return false;
    remote_->thread.join();
    // Moving the call out leaves remote_ null, so Busy turns false on each return below, while the
    // result stays alive until the end of this function.
    const std::unique_ptr<SRemoteCall> call = std::move(remote_);
    const int32_t line = call->step.line;
    CHostLog& log = state_.log;
    if (call->step.op == EScriptOp::kRestore) {
        log.Line("script line %d: restore %s", line,
                 call->ok ? "unpacked; it applies once the player is idle" : "refused");
        return true;
    }
    if (!call->ok) {
        log.Line("script line %d: backup failed", line);
        return true;
    }
    // The archive leaves the player's temporary folder for the one named.
    namespace sfs = std::filesystem;
    std::error_code ec;
    const sfs::path from(call->archive);
    const sfs::path to = sfs::path(call->step.text) / from.filename();
    // The error is not looked at here: without the folder the rename and the copy fail as well,
    // and the copy's error is the one logged.
    sfs::create_directories(call->step.text, ec);
    sfs::rename(from, to, ec);
    // A rename cannot cross file systems, so a copy and a remove stand in for it. If the remove
    // fails, ec stays set and the original, which still exists, is the path recorded below.
    if (ec) {
        ec.clear();
        if (sfs::copy_file(from, to, sfs::copy_options::overwrite_existing, ec))
            sfs::remove(from, ec);
    }
    if (ec) {
        log.Line("script line %d: backup written to %s, not moved: %s", line, call->archive.c_str(),
                 ec.message().c_str());
    } else {
        log.Line("script line %d: backup written to %s", line, to.c_str());
    }
    backups_[call->step.text] = ec ? call->archive : to.string();
    return true;
}

CSurfacelessScript::CSurfacelessScript(SPlatformState& state, std::vector<SScriptStep> steps,
                                       bool log_wakes)
    : state_(state), core_(state), steps_(std::move(steps)), log_wakes_(log_wakes) {}

// One call runs as many steps as it can. The waits are checked before the end of the list, so a
// last step's backup, frames or await finishes before the script is reported done.
bool CSurfacelessScript::Advance(int64_t now_ms) {
    for (;;) {
        if (wait_until_ms_ >= 0) {
            if (now_ms < wait_until_ms_) return false;
            wait_until_ms_ = -1;
        }
        if (!core_.Finish()) return false;
        if (!awaited_.empty()) {
            // awaited_line_ outlives the awaited text, so the next await looks on from the line
            // this one took instead of from the log's beginning.
            if (!state_.log.Seen(awaited_, awaited_line_, awaited_line_)) return false;
            awaited_.clear();
        }
        if (next_ >= steps_.size()) {
            state_.log.Line("script done: stopping");
            return true;
        }
        const SScriptStep& step = steps_[next_++];
        if (step.op == EScriptOp::kFrames) {
            state_.log.Line("script line %d: frames %d", step.line, step.count);
            // The longer of the two waits wins: 10 frames make 160 ms, but with a least_ms of 500
            // the script waits until now_ms + 500.
            wait_until_ms_ = now_ms + std::max<int64_t>(step.count * kScriptFrameMs, step.least_ms);
            continue;
        }
        if (step.op == EScriptOp::kAwait) {
            // The text itself stays out of the log: its own line would hold it.
            state_.log.Line("script line %d: await", step.line);
            // An empty awaited_ means that nothing is awaited, so an await without text passes at
            // once.
            awaited_ = step.text;
            continue;
        }
        // The host refused surface steps before the start.
        core_.Run(step);
    }
}

// Takes the shortest of the waits that apply: with longest at 1000, a running backup gives 16, and
// a frames wait with 5 ms left gives 5. An open chooser does not shorten it, as its descriptor is
// polled by the desktop services.
int CSurfacelessScript::TimeoutMs(int64_t now_ms, int longest) const {
    int64_t timeout = longest;
    if (core_.Busy()) timeout = std::min<int64_t>(timeout, kRemoteCallPollMs);
    // The awaited line comes from any thread: looked for each frame interval,
    // unless the log wakes the loop for it; then the await adds no wake-up of
    // its own (the core's end is looked for at the loop's own interval, as
    // without a script), and a played minute's loop wakes once a second.
    if (!awaited_.empty() && !log_wakes_) timeout = std::min<int64_t>(timeout, kScriptFrameMs);
    // An overdue wait is raised to 0, because poll takes a negative timeout as waiting without
    // end.
    if (wait_until_ms_ >= 0)
        timeout = std::min<int64_t>(timeout, std::max<int64_t>(0, wait_until_ms_ - now_ms));
    return static_cast<int>(timeout);
}

}  // namespace ovix::mp::host

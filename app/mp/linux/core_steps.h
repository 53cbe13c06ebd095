// The script steps that reach the core without a surface: commands, granted
// folders, backups and restores (each on a thread of its own, as a remote
// console calls them) and preset file imports. The window host runs them
// among its steps; without a GUI they are the whole script (RunSurfacelessScript).
//
// Threads: every call but the backup's or restore's own thread runs on the
// host's main thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/host_script.h"

namespace ovix::mp::host {

struct SPlatformState;

class CCoreSteps {
public:
    explicit CCoreSteps(SPlatformState& state) : state_(state) {}
    // A stop while a backup or restore runs waits for it.
    ~CCoreSteps();
    CCoreSteps(const CCoreSteps&) = delete;
    CCoreSteps& operator=(const CCoreSteps&) = delete;

    // The steps a run without a surface can take (frames wait there).
    static bool NeedsSurface(EScriptOp op);

    // Runs a command, grant, withdraw, backup, restore or import step; false
    // (nothing done) for any other step.
    bool Run(const SScriptStep& step);
    // False while a backup or restore runs, or while the chooser an import
    // opened waits for its answer; then the result is logged and the next
    // step may come.
    bool Finish();
    bool Busy() const { return remote_ != nullptr; }

private:
    // A backup or restore step's call, made on its own thread as a remote
    // console makes it; the script waits for it while frames go on.
    struct SRemoteCall {
        SScriptStep step;
        std::thread thread;
        std::atomic<bool> done{false};
        bool ok = false;
        std::string archive;  // the backup's archive
    };
    void StartRemoteCall(const SScriptStep& step);
    void Import(const SScriptStep& step);

    SPlatformState& state_;
    std::unique_ptr<SRemoteCall> remote_;  // a backup or restore running
    // The archive each backup step moved, by the folder as the step named
    // it: a later restore of that folder restores that archive, whose name
    // the script cannot know before the run.
    std::map<std::string, std::string> backups_;
};

// A script of steps that need no surface, run beside the core's own frames
// (the background updater's) until it ends, the run time is over or a
// signal comes: `frames N` waits N frame intervals of 16 ms. Answers what the
// host's loop does next: true to stop (the script is done).
class CSurfacelessScript {
public:
    // `log_wakes`: the host's log wakes the loop at each watched line (an
    // awaited text then needs no look at every frame).
    CSurfacelessScript(SPlatformState& state, std::vector<SScriptStep> steps,
                       bool log_wakes = false);
    // Advances the script at `now_ms` (monotonic); true once it is done.
    bool Advance(int64_t now_ms);
    // The longest the loop may wait before the next Advance.
    int TimeoutMs(int64_t now_ms, int longest) const;

private:
    SPlatformState& state_;
    CCoreSteps core_;
    std::vector<SScriptStep> steps_;
    bool log_wakes_ = false;
    size_t next_ = 0;
    int64_t wait_until_ms_ = -1;
    std::string awaited_;        // an await step's text until a log line held it
    uint64_t awaited_line_ = 0;  // the log line the last await took
};

}  // namespace ovix::mp::host

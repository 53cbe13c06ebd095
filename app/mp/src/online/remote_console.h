// The player's one remote-console manager. It owns the console link and runs
// it on its thread "mp:rconsole"; the rest of the player hands it work
// through its command queue. What the service asks becomes player actions:
// a backup archive made and sent, a pushed backup written to the temporary
// folder and restored, the generative account handed to the open "GEN-AI"
// window, and each generation's cost reported back.
//
// Threads: made and deleted with the global services (main thread). Start,
// Stop, QueryGenAIBalance and NotifyGenAICost come from the main thread;
// QueueBackup and IsConnected from any thread. The link, the commands and
// the handler operations run on "mp:rconsole".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "online/console_types.h"
#include "services/global_services.h"
#include "services/worker_thread.h"

namespace ovix::mp {

namespace console {
class Connection;
}

// What the manager needs of the player; installed by the player core.
class IRConsoleHost {
public:
    virtual ~IRConsoleHost() = default;
    // Starts the manager with the identifiers and settings the player holds
    // (the player's StartRemoteConsole). Main thread.
    virtual void StartConsole() = 0;
    // Writes a backup archive and answers its path, empty on failure. The
    // console's thread.
    virtual std::string MakeBackup() = 0;
    // Unpacks a received archive and schedules its restore; false when
    // refused. The console's thread.
    virtual bool Restore(const std::string& archive) = 0;
    // The link ended: the settings window shows the new state. Main thread.
    virtual void OnLinkEnded() = 0;
};

// A unit of work for the manager's thread.
class IRConsoleCommand {
public:
    virtual ~IRConsoleCommand() = default;
    virtual int32_t TypeId() const = 0;
    virtual void Execute() = 0;
};

// Commands ready now and commands due later, under one mutex that is held
// only while they are moved; they run outside it.
class CRConsoleCommandQueue {
public:
    void Push(std::unique_ptr<IRConsoleCommand> command);
    void PushDelayed(std::unique_ptr<IRConsoleCommand> command, uint32_t delay_ms);
    // Moves the due delayed commands to the ready ones, takes all ready
    // commands and runs them in order; with `progress`, calls it after each
    // with (user, index from 1, number taken). Answers the number run.
    uint32_t Process(void (*progress)(void* user, uint32_t index, uint32_t count) = nullptr,
                     void* user = nullptr);
    // Drops every queued command unrun.
    void Clear();
    // Ready plus delayed.
    size_t Size() const;

private:
    struct SDelayed {
        uint64_t due_ms;
        std::unique_ptr<IRConsoleCommand> command;
    };
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<IRConsoleCommand>> ready_;
    std::deque<SDelayed> delayed_;
};

class CRConsoleMgr final : public util::IGlobalService,
                           public console::IRemoteConsoleHandler,
                           public util::thread::CThread {
public:
    static constexpr const char* kThreadName = "mp:rconsole";
    static constexpr int32_t kWaitMs = 10;
    // A restore piece may declare at most this size.
    static constexpr int64_t kMaxRestoreBytes = int64_t{2} << 30;

    // The command type ids.
    enum ECommand : int32_t {
        kCommandSendBackup = 0,
        kCommandQueryGenAIBalance = 2,
        kCommandNotifyGenAICost = 3,
    };

    // What a start hands over: who the player is, where the service is and
    // the folder restores are written to.
    struct SStart {
        std::string account;
        std::string hardware_id;
        console::SLinkSettings link;
        std::string temp_folder;
    };

    CRConsoleMgr();
    ~CRConsoleMgr() override;

    // The player installs itself at start and removes itself (null) at stop.
    void SetHost(IRConsoleHost* host);

    // Stores the start values and starts the thread (nothing while a thread
    // object exists).
    void Start(const SStart& start);
    // Stops the thread: signal, join, delete; nothing when it never ran.
    void Stop();
    // Whether the console link is up. Any thread.
    bool IsConnected() const;

    // Start the manager through the player, then queue the query / the cost.
    void QueryGenAIBalance();
    void NotifyGenAICost(int32_t cost);
    // Queues sending the archive at `path` (the no-backup message when it
    // cannot be opened).
    void QueueBackup(const std::string& path);

    // The queued answer to the service's backup request is being sent; a
    // request after it makes an archive again. The console's thread.
    void BackupAnswered();

    // The main thread's part after the thread ended: join it, show the state.
    void JoinEnded();

    // The link's reports, on "mp:rconsole".
    void OnBackupRequested() override;
    void OnBackupFinished(const std::string& file) override;
    bool OnRestoreChunk(const char* file, int64_t size, int64_t offset, bool eof,
                        const char* chunk) override;
    void OnGenAIAccount(int64_t balance, const std::string& model,
                        const std::string& apikey) override;

    void OnStart() override;
    void OnStop() override;
    // One pass: the queued commands, then the link; false once neither has
    // anything left.
    bool RunOnce() override;

    // Where a restore piece named `file` is written in `folder`; empty when
    // the name's last component is empty, "." or "..".
    static std::string RestoreTarget(const std::string& folder, const char* file);

    console::Connection& Link() { return *connection_; }
    CRConsoleCommandQueue& Commands() { return commands_; }

private:
    void FailRestore(const std::string& target);
    IRConsoleHost* Host();

    std::unique_ptr<console::Connection> connection_;
    CRConsoleCommandQueue commands_;
    mutable std::mutex start_mutex_;  // the start values; the host pointer
    SStart start_;
    IRConsoleHost* host_ = nullptr;
    // The restore being received (the console's thread only).
    std::string restore_target_;
    int64_t restore_size_ = -1;  // declared size, -1 none yet
    // An answer to a backup request is queued and not yet sent (the
    // console's thread only).
    bool backup_queued_ = false;
};

}  // namespace ovix::mp

#include "online/remote_console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "online/console_link.h"
#include "online/genai_account.h"
#include "online/install.h"
#include "oxalib/file.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "util/places/url_coding.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

constexpr const char* kCategory = "RCONSOLE";

#define RCONSOLE_MGR_LOG(level, ...)                            \
    do {                                                        \
        if (oxalcp::CLog* log_ = util::GetLogger())             \
            log_->print(oxalcp::level, kCategory, __VA_ARGS__); \
    } while (0)

uint64_t NowMs() { return oxa::time::monotonic_ms(); }

// Opens or makes a file for update; never through a link.
int OpenForUpdate(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool SetFileSize(const std::string& path, int64_t size) {
    const int fd = OpenForUpdate(path);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

bool WriteAt(const std::string& path, int64_t offset, const uint8_t* bytes, size_t length) {
    const int fd = OpenForUpdate(path);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, bytes + done, length - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == length;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// Owns its archive until the link's layer takes it: an answer that never
// goes out (the manager goes with it queued, or it runs once the link is
// gone) deletes the archive, which holds the user's data.
class CommandSendBackup final : public IRConsoleCommand {
public:
    // `requested`: the answer to the service's request, which a second
    // request waits for.
    CommandSendBackup(CRConsoleMgr& owner, std::string path, bool requested)
        : owner_(owner), path_(std::move(path)), requested_(requested) {}
    ~CommandSendBackup() override { DiscardUnsent(); }
    int32_t TypeId() const override { return CRConsoleMgr::kCommandSendBackup; }
    void Execute() override {
        if (requested_) owner_.BackupAnswered();
        IFile* file = path_.empty() ? nullptr : util::MediaSources().OpenFile(path_.c_str(), "rb");
        if (file != nullptr) {
            RCONSOLE_MGR_LOG(level_information, "sending a backup archive");
            // The layer deletes the archive once it ends.
            if (owner_.Link().SendBackup(file)) path_.clear();
        } else {
            if (!path_.empty())
                RCONSOLE_MGR_LOG(level_warning, "backup archive could not be opened");
            owner_.Link().SendNoBackup();
        }
        DiscardUnsent();
    }

private:
    void DiscardUnsent() {
        if (path_.empty()) return;
        if (::unlink(path_.c_str()) == 0)
            RCONSOLE_MGR_LOG(level_information, "backup archive not sent: deleted");
        else if (errno != ENOENT)
            RCONSOLE_MGR_LOG(level_warning, "unsent backup archive could not be deleted");
        path_.clear();
    }

    CRConsoleMgr& owner_;
    std::string path_;
    bool requested_;
};

class CommandQueryGenAIBalance final : public IRConsoleCommand {
public:
    explicit CommandQueryGenAIBalance(CRConsoleMgr& owner) : owner_(owner) {}
    int32_t TypeId() const override { return CRConsoleMgr::kCommandQueryGenAIBalance; }
    void Execute() override { owner_.Link().QueryGenAIBalance(); }

private:
    CRConsoleMgr& owner_;
};

class CommandNotifyGenAICost final : public IRConsoleCommand {
public:
    CommandNotifyGenAICost(CRConsoleMgr& owner, int32_t cost) : owner_(owner), cost_(cost) {}
    int32_t TypeId() const override { return CRConsoleMgr::kCommandNotifyGenAICost; }
    void Execute() override { owner_.Link().NotifyGenAICost(cost_); }

private:
    CRConsoleMgr& owner_;
    int32_t cost_;
};

// The main thread's step once the console's thread ended.
void JoinEndedThread(const UserDataList&) {
    if (CRConsoleMgr* console = online::GetRConsoleMgr()) console->JoinEnded();
}

}  // namespace

// ---- the command queue ------------------------------------------------------

void CRConsoleCommandQueue::Push(std::unique_ptr<IRConsoleCommand> command) {
    if (command == nullptr) return;
    std::lock_guard<std::mutex> hold(mutex_);
    ready_.push_back(std::move(command));
}

void CRConsoleCommandQueue::PushDelayed(std::unique_ptr<IRConsoleCommand> command,
                                        uint32_t delay_ms) {
    if (command == nullptr) return;
    std::lock_guard<std::mutex> hold(mutex_);
    delayed_.push_back({NowMs() + delay_ms, std::move(command)});
}

uint32_t CRConsoleCommandQueue::Process(void (*progress)(void*, uint32_t, uint32_t), void* user) {
    std::deque<std::unique_ptr<IRConsoleCommand>> taken;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const uint64_t now = NowMs();
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->due_ms <= now) {
                ready_.push_back(std::move(it->command));
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
        taken.swap(ready_);
    }
    const auto count = static_cast<uint32_t>(taken.size());
    uint32_t index = 0;
    for (auto& command : taken) {
        command->Execute();
        command.reset();
        ++index;
        if (progress != nullptr) progress(user, index, count);
    }
    return count;
}

void CRConsoleCommandQueue::Clear() {
    std::deque<std::unique_ptr<IRConsoleCommand>> ready;
    std::deque<SDelayed> delayed;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ready.swap(ready_);
        delayed.swap(delayed_);
    }
}

size_t CRConsoleCommandQueue::Size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ready_.size() + delayed_.size();
}

// ---- the manager --------------------------------------------------------------

CRConsoleMgr::CRConsoleMgr()
    : CThread(kWaitMs, kThreadName), connection_(std::make_unique<console::Connection>(this)) {}

CRConsoleMgr::~CRConsoleMgr() {
    Stop();
    connection_->Close();
    commands_.Clear();
}

void CRConsoleMgr::SetHost(IRConsoleHost* host) {
    std::lock_guard<std::mutex> hold(start_mutex_);
    host_ = host;
}

IRConsoleHost* CRConsoleMgr::Host() {
    std::lock_guard<std::mutex> hold(start_mutex_);
    return host_;
}

void CRConsoleMgr::Start(const SStart& start) {
    {
        std::lock_guard<std::mutex> hold(start_mutex_);
        start_ = start;
    }
    CThread::Start();
}

void CRConsoleMgr::Stop() { CThread::Stop(); }

bool CRConsoleMgr::IsConnected() const { return connection_->IsConnected(); }

void CRConsoleMgr::QueryGenAIBalance() {
    if (IRConsoleHost* host = Host()) host->StartConsole();
    commands_.Push(std::make_unique<CommandQueryGenAIBalance>(*this));
}

void CRConsoleMgr::NotifyGenAICost(int32_t cost) {
    if (IRConsoleHost* host = Host()) host->StartConsole();
    commands_.Push(std::make_unique<CommandNotifyGenAICost>(*this, cost));
}

void CRConsoleMgr::QueueBackup(const std::string& path) {
    commands_.Push(std::make_unique<CommandSendBackup>(*this, path, false));
}

void CRConsoleMgr::BackupAnswered() { backup_queued_ = false; }

void CRConsoleMgr::JoinEnded() {
    Stop();
    if (IRConsoleHost* host = Host()) host->OnLinkEnded();
}

void CRConsoleMgr::OnStart() {
    SStart start;
    {
        std::lock_guard<std::mutex> hold(start_mutex_);
        start = start_;
    }
    RCONSOLE_MGR_LOG(level_information, "connecting to the service");
    // A failed connect shows itself in the first pass.
    connection_->Connect(start.link, start.account, start.hardware_id, false);
    std::fill(start.link.key.begin(), start.link.key.end(), '\0');
}

void CRConsoleMgr::OnStop() {
    RCONSOLE_MGR_LOG(level_information, "link closed");
    connection_->Close();
    if (!restore_target_.empty()) FailRestore(restore_target_);
    util::Player().PostCall(&JoinEndedThread, this, {}, true, 0);
}

bool CRConsoleMgr::RunOnce() {
    const uint32_t ran = commands_.Process();
    const bool pumped = connection_->Pump();
    return ran > 0 || pumped;
}

void CRConsoleMgr::OnBackupRequested() {
    // Requests that come in the same pass as the first find no backup under
    // way yet: another archive would replace the queued one, which then
    // stays in the temporary folder while the service gets pieces of both.
    // The queued archive's first piece answers them all.
    if (backup_queued_) {
        RCONSOLE_MGR_LOG(level_information,
                         "backup requested again before the first was answered: it waits for "
                         "the archive under way");
        return;
    }
    IRConsoleHost* host = Host();
    const std::string archive = host != nullptr ? host->MakeBackup() : std::string();
    if (archive.empty()) RCONSOLE_MGR_LOG(level_warning, "no backup archive to send");
    backup_queued_ = true;
    commands_.Push(std::make_unique<CommandSendBackup>(*this, archive, true));
}

void CRConsoleMgr::OnBackupFinished(const std::string& file) {
    if (file.empty()) return;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        RCONSOLE_MGR_LOG(level_warning, "sent backup archive could not be deleted");
    else
        RCONSOLE_MGR_LOG(level_information, "backup archive sent and deleted");
}

std::string CRConsoleMgr::RestoreTarget(const std::string& folder, const char* file) {
    if (file == nullptr || folder.empty()) return {};
    const std::string name = console::LastNameComponent(file);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return {};
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void CRConsoleMgr::FailRestore(const std::string& target) {
    if (!target.empty()) ::unlink(target.c_str());
    restore_target_.clear();
    restore_size_ = -1;
}

bool CRConsoleMgr::OnRestoreChunk(const char* file, int64_t size, int64_t offset, bool eof,
                                  const char* chunk) {
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(start_mutex_);
        folder = start_.temp_folder;
    }
    const std::string target = RestoreTarget(folder, file);
    if (target.empty()) {
        RCONSOLE_MGR_LOG(level_warning, "restore piece refused: no usable file name");
        return false;
    }
    if (target != restore_target_) {
        // Another file: what an earlier, unfinished one left goes.
        if (!restore_target_.empty()) FailRestore(restore_target_);
        restore_target_ = target;
        restore_size_ = -1;
    }
    auto refuse = [&](const char* why) {
        RCONSOLE_MGR_LOG(level_warning, "restore piece refused: %s", why);
        FailRestore(target);
        return false;
    };
    if (size < 0 || offset < 0) return refuse("negative size or offset");
    if (size > kMaxRestoreBytes) return refuse("size above the limit");
    if (size != 0) {
        ::mkdir(folder.c_str(), 0700);
        if (!SetFileSize(target, size)) return refuse("the file could not be sized");
        restore_size_ = size;
    }
    // Without a declared size a piece may only continue the file.
    const int64_t limit = restore_size_ >= 0 ? restore_size_ : FileSize(target);
    if (offset > limit) return refuse("offset past the size");
    if (chunk != nullptr) {
        util::SByteBlock block;
        if (!util::Base64DecodeAppend(chunk, std::strlen(chunk), block))
            return refuse("the piece is not Base64");
        if (restore_size_ >= 0 && offset + static_cast<int64_t>(block.length) > restore_size_)
            return refuse("the piece runs past the size");
        if (restore_size_ < 0 && offset + static_cast<int64_t>(block.length) > kMaxRestoreBytes)
            return refuse("the piece runs past the limit");
        ::mkdir(folder.c_str(), 0700);
        if (!WriteAt(target, offset, block.data, block.length))
            return refuse("the piece could not be written");
    }
    if (!eof) return true;
    IRConsoleHost* host = Host();
    const bool restored = host != nullptr && host->Restore(target);
    if (restored)
        RCONSOLE_MGR_LOG(level_information, "restore archive received and accepted");
    else
        RCONSOLE_MGR_LOG(level_warning, "restore archive received and refused");
    // Unpacked or refused, the archive itself is not needed any more.
    FailRestore(target);
    return restored;
}

void CRConsoleMgr::OnGenAIAccount(int64_t balance, const std::string& model,
                                  const std::string& apikey) {
    genai::PostAccount(balance, model, apikey);
}

}  // namespace ovix::mp

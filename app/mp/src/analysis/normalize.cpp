/*
 * Carries each analysis job from a database row through an in-memory queue and an offline render
 * to a stored value. Start loads the rows by way of LoadJobs and AddJob, Wake starts the thread,
 * and RunOnce takes the oldest pending job and gives it to RunJob, whose CRenderControl ties the
 * render to the flags kept here. Callers and worker share the lists under lock_ and four atomics:
 * clearing active_ ends a render, and idle_ tells Wake whether a thread is needed. AddJob only
 * queues, so a caller has to follow it with Wake. Parked jobs wait until SetNetworkUsable or
 * ReleaseSourceJobs moves them to pending_.
 */
#include "analysis/normalize.h"

#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis/gain_analysis.h"
#include "analysis/tempo_analysis.h"
#include "db/db.h"
#include "db/record_sql.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/thread.h"
#include "services/app_log.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

namespace records = db::records;

// The worker thread's priority on the foundation's 0..12 scale: low, so
// that playback is not disturbed.
constexpr int32_t kWorkerPriority = 3;
// The eq_preset text of a job without a preset (-1 read as unsigned).
constexpr uint32_t kNoPreset = 0xFFFFFFFF;

// The unsigned 32-bit number of a column text; nothing when it is not one.
std::optional<uint32_t> ParseU32(const std::string& text) {
    // Ten digits are the most a 32-bit number needs, and they keep the 64-bit sum below from
    // overflowing. "4294967295" passes and equals kNoPreset, "4294967296" fails the range test at
    // the end, and "-1" fails at its sign.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// A null column becomes an empty string. The length comes from the field and not from a
// terminator, so a zero byte inside the text does not cut it.
std::string FieldString(const sql::Field& field) {
    const char* text = field.GetText();
    return text != nullptr ? std::string(text, field.GetLength()) : std::string();
}

// One line of the worker's log (any thread: the logger's sinks are).
__attribute__((format(printf, 1, 2))) void LogAnalysis(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    util::LogCutLine(oxalcp::level_information, "MP", 256, format, args);
    va_end(args);
}

}  // namespace

// The render's view of its job: the cancel and network checks, the progress
// and the listener of the worker's mode, which it owns so that it can be read
// after the bus went.
class CNormalize::CRenderControl final : public analysis::IRenderControl {
public:
    // Keeps references to the worker and the job, so it must not outlive the RunJob call that
    // creates it.
    CRenderControl(CNormalize& owner, const SJob& job, bool network,
                   const analysis::SGainRequest& request)
        : owner_(owner), job_(job), network_(network), request_(request) {}

    // Fills one of the two owned pointers, by mode; the other getter keeps returning null, as both
    // do when the render fails before it asks for a listener. RunJob therefore tests for null
    // before it calls Complete.
    ovix::sfx::IOutputListener* MakeListener(uint32_t channels, uint32_t rate,
                                             uint32_t busBits) override {
        if (owner_.mode_ == kModeTempo) {
            tempo_ = analysis::CreateTempoListener(channels, rate, busBits);
            return tempo_.get();
        }
        listener_ = analysis::CreateGainListener(channels, rate, busBits, request_);
        return listener_.get();
    }
    // Here kCompleted means "carry on". RemoveJob and the destructor both clear active_, so
    // shuttingDown_ tells them apart. The flag is tested ahead of the network, so a removed job
    // reports its removal even when the network is gone too.
    analysis::ERenderOutcome Check() override {
        if (!owner_.active_.load()) {
            return owner_.shuttingDown_.load() ? analysis::ERenderOutcome::kShutdown
                                               : analysis::ERenderOutcome::kCancelled;
        }
        if (network_ && !owner_.networkUsable_.load())
            return analysis::ERenderOutcome::kNetworkGone;
        return analysis::ERenderOutcome::kCompleted;
    }
    void Publish(const ovix::sfx::SSoundPlaybackInfo& progress) override {
        std::lock_guard<std::mutex> guard(owner_.lock_);
        // The id is compared under the same lock that RunOnce changes it with, so GetProgress
        // cannot pair one track's id with another track's position.
        if (owner_.running_ == job_.id) owner_.progress_ = progress;
    }
    analysis::IGainListener* Listener() const { return listener_.get(); }
    analysis::ITempoListener* TempoListener() const { return tempo_.get(); }

private:
    CNormalize& owner_;
    const SJob& job_;
    bool network_;
    analysis::SGainRequest request_;
    std::unique_ptr<analysis::IGainListener> listener_;
    std::unique_ptr<analysis::ITempoListener> tempo_;
};

CNormalize::CNormalize(CDb& db, INormalizeHost& host)
    : CThread(0, "mp:normalizer"), db_(db), host_(host) {}

CNormalize::~CNormalize() {
    // Set before active_ is cleared, so a Check that sees the cleared flag also sees the reason
    // for it. Stop has to be called in this destructor: when the base class's one runs, the
    // members RunOnce works with are already destroyed.
    shuttingDown_.store(true);
    RequestStop();
    // A running render ends with the shutdown outcome, which keeps its row.
    active_.store(false);
    Stop();
}

const char* CNormalize::TableName() const {
    return mode_ == kModeTempo ? "bpm_analysis_queue" : "normalize_queue";
}

bool CNormalize::Start(int32_t mode) {
    if (mode != kModeGain && mode != kModeTempo) return false;
    // mode_ is a plain integer that the worker reads without the lock, in RunJob and TableName
    // among others. It must be set before Wake starts the thread and must not change while one
    // runs.
    mode_ = mode;
    LoadJobs();
    Wake();
    return true;
}

void CNormalize::OnStart() {
    if (thread_worker* worker = GetWorker(); worker != nullptr && worker->owner() != nullptr)
        worker->owner()->set_priority(kWorkerPriority, 0);
}

void CNormalize::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A thread that found no job has set idle_ under this lock before it
        // ends; one that runs will see the new job on its next turn.
        if (!idle_.load()) return;
        // Cleared under the lock, so of two callers that wake an idle worker together only the
        // first goes on to start a thread; the second returns at the test above.
        idle_.store(false);
    }
    // The thread that ended (if any) is joined before the new one starts.
    Stop();
    // Named with its class because Start(int32_t) of this class hides the base one.
    CThread::Start();
}

// Static, so the question can be asked before a worker exists. One row is enough for the answer,
// whatever the length of the queue. Any mode other than kModeTempo looks at the gain table.
bool CNormalize::HasQueuedJobs(sql::IDevice* connection, int32_t mode) {
    bool any = false;
    records::ForEachRow(
        connection,
        sql::Query().Set(mode == kModeTempo ? "SELECT guid FROM bpm_analysis_queue LIMIT 0,1"
                                            : "SELECT guid FROM normalize_queue LIMIT 0,1"),
        [&any](const sql::Row&) { any = true; });
    return any;
}

std::string CNormalize::EncodeRegion(const SRegion& region) {
    util::SByteBlock block;
    // The struct's bytes are stored as they lie in memory, so 24 bytes give 32 characters of
    // Base64. The layout of SRegion is therefore part of the stored format: if its size changes,
    // DecodeRegion turns existing rows into the whole file.
    if (!util::Base64EncodeAppend(&region, sizeof region, block) || block.data == nullptr)
        return {};
    return std::string(reinterpret_cast<const char*>(block.data), block.length);
}

CNormalize::SRegion CNormalize::DecodeRegion(const std::string& text) {
    SRegion region;
    util::SByteBlock block;
    // The length is compared before the copy, so a short or overlong text leaves the region at its
    // defaults and is never copied in part.
    if (util::Base64DecodeAppend(text.data(), text.size(), block) && block.length == sizeof region)
        std::memcpy(&region, block.data, sizeof region);
    return region;
}

bool CNormalize::IsNetworkPath(const std::string& path) {
    return fs::IsNetworkKind(fs::ClassifyUrl(path.c_str()));
}

void CNormalize::PurgeStalePresetJobs() {
    std::set<uint32_t> used;
    records::ForEachRow(db_.GetConnection(),
                        sql::Query().Set("SELECT DISTINCT eq_preset FROM normalize_queue"),
                        [&used](const sql::Row& row) {
                            const auto id = ParseU32(FieldString(row[0]));
                            used.insert(id.value_or(0));
                        });
    // An empty table ends the work here, without asking the host for its preset list.
    if (used.empty()) return;
    std::set<uint32_t> known;
    const bool listed = host_.ListEqPresetIds(known);
    // A job without a preset has none to lose; a text that is no preset id
    // names none that exists.
    known.insert(kNoPreset);
    std::vector<std::string> stale;
    records::ForEachRow(db_.GetConnection(),
                        sql::Query().Set("SELECT guid, eq_preset FROM normalize_queue"),
                        [&](const sql::Row& row) {
                            const auto id = ParseU32(FieldString(row[1]));
                            if (!listed || !id || known.count(*id) == 0)
                                stale.push_back(FieldString(row[0]));
                        });
    // The rows are deleted after the walk over them has ended, not from inside its callback. The
    // id is parsed as signed because PersistJob binds it as a signed 64-bit value, so a very large
    // id reads back with a minus sign.
    for (const std::string& guid : stale)
        records::Run(db_.GetConnection(), "DELETE FROM normalize_queue WHERE guid = ?",
                     static_cast<int64_t>(std::stoll(guid)));
}

void CNormalize::LoadJobs() {
    // Has to come before the rows are read: AddJob finds no parameters for a deleted preset, and
    // RunJob would then measure the track without its equaliser.
    if (mode_ == kModeGain) PurgeStalePresetJobs();
    struct SRow {
        uint64_t id;
        std::string path, region, preset;
        int32_t ngain, dcoff;
    };
    // Rows are collected first and queued afterwards, so AddJob's calls to the host and its
    // locking stay out of the row callback.
    std::vector<SRow> rows;
    const std::string select = std::string("SELECT guid, fullpath, region") +
                               (mode_ == kModeGain ? ", eq_preset, ngain, dcoff" : "") + " FROM " +
                               TableName();
    records::ForEachRow(
        db_.GetConnection(), sql::Query().Set(select.c_str()), [&](const sql::Row& row) {
            SRow r{records::FieldId(row[0]), FieldString(row[1]), FieldString(row[2]), {}, 0, 0};
            if (mode_ == kModeGain) {
                r.preset = FieldString(row[3]);
                r.ngain = static_cast<int32_t>(row[4].AsInt64());
                r.dcoff = static_cast<int32_t>(row[5].AsInt64());
            }
            rows.push_back(std::move(r));
        });
    for (const SRow& r : rows) {
        // The stored "4294967295" becomes -1 again through the cast, and an unreadable or empty
        // text gives -1 as well; tempo rows have no preset column and take that second way. The
        // last argument is false because the row already exists.
        const auto preset = ParseU32(r.preset);
        AddJob(r.id, r.path, DecodeRegion(r.region), preset ? static_cast<int32_t>(*preset) : -1,
               r.ngain != 0, r.dcoff != 0, false);
    }
}

void CNormalize::PersistJob(const SJob& job) {
    const std::string region = EncodeRegion(job.region);
    if (mode_ == kModeGain) {
        records::Run(db_.GetConnection(),
                     "REPLACE INTO normalize_queue (guid, fullpath, region, eq_preset, ngain, "
                     "dcoff) VALUES (?, ?, ?, ?, ?, ?)",
                     static_cast<int64_t>(job.id), records::SPathBytes{job.path}, region,
                     std::to_string(static_cast<uint32_t>(job.eqPresetId)),
                     std::string(job.ngain ? "1" : "0"), std::string(job.dcoff ? "1" : "0"));
    } else {
        records::Run(db_.GetConnection(),
                     "REPLACE INTO bpm_analysis_queue (guid, fullpath, region) VALUES (?, ?, ?)",
                     static_cast<int64_t>(job.id), records::SPathBytes{job.path}, region);
    }
}

void CNormalize::DeleteJobRow(uint64_t trackId) {
    // A table name cannot be a bound parameter, so it is joined in from TableName's two fixed
    // strings; the id is bound.
    const std::string statement = std::string("DELETE FROM ") + TableName() + " WHERE guid = ?";
    records::Run(db_.GetConnection(), statement.c_str(), static_cast<int64_t>(trackId));
}

bool CNormalize::IsQueuedLocked(uint64_t trackId) const {
    // Track ids must not be 0: that is the idle value of running_, so an id of 0 would count as
    // queued whenever no job runs.
    if (running_ == trackId) return true;
    for (const JobPtr& job : pending_)
        if (job->id == trackId) return true;
    for (const auto& [key, jobs] : parked_)
        for (const JobPtr& job : jobs)
            if (job->id == trackId) return true;
    return false;
}

void CNormalize::AddJob(uint64_t trackId, const std::string& path, const SRegion& region,
                        int32_t eqPresetId, bool ngain, bool dcoff, bool persist, int32_t parkKey,
                        int64_t sourceId) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Saves the preset lookup and the row write for a track that is already queued. The lock
        // is then released, since the host and the database are called without it.
        if (IsQueuedLocked(trackId)) return;
    }
    auto job = std::make_unique<SJob>();
    job->id = trackId;
    job->sourceId = sourceId;
    job->path = path;
    job->region = region;
    job->eqPresetId = eqPresetId;
    job->ngain = ngain;
    job->dcoff = dcoff;
    // The parameters are copied into the job now, so a preset edited or deleted later does not
    // change what this job measures.
    if (eqPresetId != -1) job->equaliser = host_.FindEqPreset(eqPresetId);
    if (persist) PersistJob(*job);
    std::lock_guard<std::mutex> guard(lock_);
    // Another thread may have queued the same track while the lock was free. The second test drops
    // this copy, which keeps each id at one place in the lists.
    if (IsQueuedLocked(trackId)) return;
    if (parkKey != kParkNone)
        parked_[parkKey].push_back(std::move(job));
    else
        pending_.push_back(std::move(job));
}

void CNormalize::RemoveJob(uint64_t trackId) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        bool found = false;
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if ((*it)->id != trackId) continue;
            pending_.erase(it);
            found = true;
            break;
        }
        for (auto key = parked_.begin(); !found && key != parked_.end(); ++key) {
            for (auto it = key->second.begin(); it != key->second.end(); ++it) {
                if ((*it)->id != trackId) continue;
                key->second.erase(it);
                if (key->second.empty()) parked_.erase(key);
                found = true;
                break;
            }
        }
        // The running job's render sees the cleared flag at its next check.
        if (running_ == trackId) active_.store(false);
    }
    DeleteJobRow(trackId);
}

int32_t CNormalize::GetPendingCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = pending_.size();
    for (const auto& [key, jobs] : parked_) count += jobs.size();
    // With two jobs pending, one parked and one running the count is 4. Once RemoveJob has
    // cancelled the running one it is 3, although CollectJobIds still reports that id until
    // RunOnce clears running_.
    if (active_.load()) ++count;
    return static_cast<int32_t>(count);
}

bool CNormalize::CollectJobIds(std::unordered_set<uint64_t>& ids) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const JobPtr& job : pending_) ids.insert(job->id);
    for (const auto& [key, jobs] : parked_)
        for (const JobPtr& job : jobs) ids.insert(job->id);
    if (running_ != 0) ids.insert(running_);
    return !ids.empty();
}

CNormalize::SProgress CNormalize::GetProgress() const {
    std::lock_guard<std::mutex> guard(lock_);
    return SProgress{running_, progress_};
}

bool CNormalize::IsJobActive() const { return active_.load(); }

void CNormalize::SetOptions(const SOptions& options) {
    std::lock_guard<std::mutex> guard(lock_);
    // RunJob copies the options when it begins, so a change takes effect with the next job and not
    // in the middle of a render.
    options_ = options;
}

void CNormalize::SetNetworkUsable(bool usable) {
    // Stored before the jobs move: a worker that takes a moved job at once would otherwise still
    // read the old value and park it again. A false value parks nothing here; the running network
    // render notices it at its next Check.
    networkUsable_.store(usable);
    if (!usable) return;
    bool moved = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto parked = parked_.find(kParkNetwork);
        if (parked != parked_.end()) {
            for (JobPtr& job : parked->second) pending_.push_back(std::move(job));
            parked_.erase(parked);
            moved = true;
        }
    }
    if (moved) Wake();
}

void CNormalize::ReleaseSourceJobs(int64_t sourceId) {
    bool moved = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto parked = parked_.find(kParkSource);
        if (parked == parked_.end()) return;
        auto& jobs = parked->second;
        for (auto it = jobs.begin(); it != jobs.end();) {
            if ((*it)->sourceId != sourceId) {
                ++it;
                continue;
            }
            // The job moves to the end of pending_ and its emptied slot is erased, which yields
            // the next position. Released jobs keep their order among themselves, and those of
            // other sources stay parked.
            pending_.push_back(std::move(*it));
            it = jobs.erase(it);
            moved = true;
        }
        if (jobs.empty()) parked_.erase(parked);
    }
    if (moved) Wake();
}

// A false return alone does not say why. With outcome still kCompleted the track could not be
// measured or saved, and RunOnce deletes its row, so it is not tried again; the other outcomes
// decide whether the job is parked, kept for the next start or dropped.
bool CNormalize::RunJob(SJob& job, ERenderOutcome& outcome) {
    SOptions options;
    {
        std::lock_guard<std::mutex> guard(lock_);
        options = options_;
    }
    analysis::SRenderRequest request;
    request.path = job.path;
    request.region = job.region;
    request.network = IsNetworkPath(job.path);
    request.strict = options.strict;
    // A preset whose block has no band is no equaliser to run.
    if (job.equaliser && job.equaliser->Slots[0] != 0) request.equaliser = &*job.equaliser;
    if (request.network && !networkUsable_.load()) {
        outcome = ERenderOutcome::kNetworkGone;
        return false;
    }
    LogAnalysis("analysis: track %llu measuring", static_cast<unsigned long long>(job.id));
    CRenderControl control(*this, job, request.network,
                           analysis::SGainRequest{job.ngain, job.dcoff, options.r128});
    const char* failure = nullptr;
    if (!analysis::RenderOffline(request, control, outcome, failure)) {
        // RenderOffline leaves the name null when Check ended the render, so only real failures
        // are logged as such.
        if (failure != nullptr)
            LogAnalysis("analysis: track %llu: %s failed", static_cast<unsigned long long>(job.id),
                        failure);
        return false;
    }
    if (mode_ == kModeTempo) {
        if (control.TempoListener() == nullptr) return false;
        // No tempo found (too short a track, a flat curve) is stored as 0
        // like any other result, so that the track is not queued again.
        const int32_t tempo = control.TempoListener()->Complete();
        if (!db_.SaveBpm(job.id, tempo)) return false;
        LogAnalysis("analysis: track %llu tempo %d stored", static_cast<unsigned long long>(job.id),
                    tempo);
        host_.OnResult(job.id, 0, 1, tempo);
        return true;
    }
    analysis::SGainResult result;
    if (control.Listener() == nullptr ||
        !control.Listener()->Complete(options.referenceLufs, result)) {
        LogAnalysis("analysis: track %llu: no loudness to measure",
                    static_cast<unsigned long long>(job.id));
        return false;
    }
    // Saved before the host is told, so a result it hears of is already in the database. If saving
    // fails the host hears nothing.
    if (!db_.SaveDspResult(job.id, result.r128, result.gain, result.dcOffset)) return false;
    LogAnalysis("analysis: track %llu gain %.6f dc %.6f r128 %d stored",
                static_cast<unsigned long long>(job.id), static_cast<double>(result.gain),
                static_cast<double>(result.dcOffset), result.r128 ? 1 : 0);
    host_.OnResult(job.id, 1, 1, 0);
    return true;
}

bool CNormalize::RunOnce() {
    JobPtr job;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (pending_.empty() || shuttingDown_.load()) {
            idle_.store(true);
            if (!shuttingDown_.load())
                LogAnalysis(mode_ == kModeTempo ? "analysis: tempo queue empty"
                                                : "analysis: queue empty");
            return false;
        }
        // Leaving pending_ and becoming running_ happen under one lock, so IsQueuedLocked finds
        // the job at every moment and AddJob cannot queue it twice.
        job = std::move(pending_.front());
        pending_.pop_front();
        running_ = job->id;
        progress_ = {};
        active_.store(true);
    }
    ERenderOutcome outcome = ERenderOutcome::kCompleted;
    // A gain job that asks for nothing is dropped like a completed one.
    const bool measures = mode_ == kModeTempo || job->ngain || job->dcoff;
    if (measures && !RunJob(*job, outcome))
        LogAnalysis("analysis: track %llu not measured (outcome %d)",
                    static_cast<unsigned long long>(job->id), static_cast<int>(outcome));
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Removed while its render ended for another reason (the network
        // went): the removal holds, the job is not parked again.
        if (!active_.load() && !shuttingDown_.load()) outcome = ERenderOutcome::kCancelled;
        running_ = 0;
        progress_ = {};
        active_.store(false);
        if (outcome == ERenderOutcome::kNetworkGone) {
            LogAnalysis("analysis: track %llu waits for the network",
                        static_cast<unsigned long long>(job->id));
            // Parked under the same lock that cleared running_, again without a gap. The row
            // stays, so the job also survives a restart, and returning true lets the worker go on
            // to the next job.
            parked_[kParkNetwork].push_back(std::move(job));
            return true;
        }
    }
    // Removed: the removal deleted the row already. Shut down: the row stays
    // for the next start.
    if (outcome != ERenderOutcome::kShutdown && outcome != ERenderOutcome::kCancelled)
        DeleteJobRow(job->id);
    return true;
}

}  // namespace ovix::mp

#include "ui/sources/folder_listing.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "ui/sources/dir_list_dialog.h"
#include "util/player_context.h"
#include "util/user_data.h"

namespace ovix::mp::dirlist {

namespace {

constexpr const char* kJobName = "mp:task-dir_list";
constexpr int kJobPriority = 6;
// No start wait: the listener is waiting for this folder.
constexpr uint32_t kJobStartWaitMs = 0;

// What a job's one word points at.
struct SListingJob {
    uint64_t ticket = 0;
    std::string folder;
    FolderLister lister = nullptr;
};

// The answer, as the posted call's one argument.
struct SListingAnswer final : UserData {
    uint64_t ticket = 0;
    bool listed = false;
    std::vector<std::string> names;
};

// The key of the posted answers: each answer is a call of its own (never
// replaced), the browser drops those it no longer waits for.
const char kAnswerKey = 0;

void TakeAnswer(const UserDataList& args) {
    auto* answer = args.empty() ? nullptr : dynamic_cast<SListingAnswer*>(args.front().get());
    if (answer == nullptr) return;
    CDirListDialog::TakeListing(answer->ticket, answer->listed, std::move(answer->names));
}

void ReleaseJobWords(oxa::threads::task_args& args) {
    delete CTaskProcessor::WordPointer<SListingJob>(args, 0);
}

// Any thread. A player that is closing shows no browser any more.
void PostAnswer(std::unique_ptr<SListingAnswer> answer) {
    if (answer == nullptr || util::Player().IsClosing()) return;
    UserDataList out;
    out.emplace_back(answer.release());
    util::Player().PostCall(&TakeAnswer, &kAnswerKey, std::move(out), false, 0);
}

// Without memory for the answer the browser waits on until its Back.
std::unique_ptr<SListingAnswer> NewAnswer(uint64_t ticket) {
    auto answer = std::unique_ptr<SListingAnswer>(new (std::nothrow) SListingAnswer());
    if (answer != nullptr) answer->ticket = ticket;
    return answer;
}

void ListingJob(CTaskProcessor&, oxa::threads::task_args& args) {
    const std::unique_ptr<SListingJob> job(CTaskProcessor::WordPointer<SListingJob>(args, 0));
    if (job == nullptr) return;
    std::unique_ptr<SListingAnswer> answer = NewAnswer(job->ticket);
    if (answer == nullptr) return;
    // A server that holds its answer back holds no quit: the quit shuts the
    // network clients' sockets (services/net_quit.h).
    answer->listed = job->lister != nullptr ? job->lister(job->folder, answer->names)
                                            : ListFolderNames(job->folder, answer->names);
    PostAnswer(std::move(answer));
}

void OnListFolder(CTaskProcessor& processor, oxautil::EventObject& task) {
    SListFolderTask* record = TaskPayload<SListFolderTask>(task, kBgListFolder);
    if (record == nullptr || record->folder == nullptr) return;
    auto* job = new (std::nothrow) SListingJob();
    if (job == nullptr) return;
    job->ticket = record->ticket;
    job->folder = std::move(*record->folder);
    job->lister = record->lister;
    // A start that fails frees the job here; from a started job on the words
    // own it.
    if (processor.StartJobWith(&ListingJob, {CTaskProcessor::Word(job)}, kJobName, kJobPriority,
                               &ReleaseJobWords, kJobStartWaitMs))
        return;
    // Not listed, as the browser says: it waits for no answer that never comes.
    PostAnswer(NewAnswer(job->ticket));
    delete job;
}

}  // namespace

bool PostFolderListing(uint64_t ticket, const std::string& folder, FolderLister lister) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr) return false;
    SListFolderTask record;
    record.head.handler = &OnListFolder;
    record.ticket = ticket;
    record.lister = lister;
    oxautil::EventObject* task =
        NewTaskWithText(kBgListFolder, record, &SListFolderTask::folder, folder);
    if (task == nullptr) return false;
    // A request still queued is one the browser no longer waits for.
    processor->PostReplace(task);
    return true;
}

}  // namespace ovix::mp::dirlist

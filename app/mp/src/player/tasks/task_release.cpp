/*
 * Frees a task in two steps: first the objects its payload points to, chosen by event_type, then
 * the raw payload block and the node. The payload's members are plain pointers and no payload
 * destructor runs, so the switch in ReleaseOwned is what ends their ownership. Code that takes a
 * member over must therefore leave null in its field, or the object is freed again here.
 * ReleaseTask is the entry for both steps, and ReleaseTaskNode does the second alone.
 */
#include "player/tasks/task_release.h"

#include <unistd.h>

#include <exception>
#include <memory>
#include <utility>

#include "oxalib/memory.h"
#include "oxalib/oxalcp/log.h"
#include "player/tasks/task_types.h"
#include "services/app_log.h"

namespace ovix::mp {

namespace {

// Lets a unique_ptr end an object through Destroy() instead of delete, so that the object decides
// how its memory goes.
struct DestroyDeleter {
    void operator()(ovix::IDestroyable* object) const { object->Destroy(); }
};

// The pointer comes by reference so that the payload's own field becomes null, not a copy of it.
// Deleting null does nothing, so an unset member needs no test.
template <class T>
void DeleteOwned(T*& member) {
    delete member;
    member = nullptr;
}

// Gives back the one reference the task held; the object lives on while others hold references to
// it.
void ReleaseReference(ovix::IRefCounted*& member) {
    if (member != nullptr) member->Release();
    member = nullptr;
}

void DestroyOwned(ovix::IDestroyable*& member) {
    if (member != nullptr) member->Destroy();
    member = nullptr;
}

// The result record first lets its attachment see the task, then goes; the
// receiver is destroyed last. Both still go when the attachment throws.
void ReleaseResult(oxautil::EventObject* task, STaskPayload<kTaskDeliverResult>& p) {
    // Both pointers leave the payload before the attachment is called, so the attachment finds the
    // task's result and receiver fields null, and the two locals free the objects if it throws.
    std::unique_ptr<STaskResultRecord> record(std::exchange(p.result, nullptr));
    std::unique_ptr<ITaskResultReceiver, DestroyDeleter> receiver(
        std::exchange(p.receiver, nullptr));
    // The attachment is taken out of the record before the call, so the record no longer points to
    // it when it is destroyed.
    if (record != nullptr && record->attached != nullptr)
        std::exchange(record->attached, nullptr)->ReleaseWithTask(task);
    // The explicit resets fix the order: left to the end of the scope, the locals would go in
    // reverse of their declaration, the receiver before the record.
    record.reset();
    receiver.reset();
}

// The task owns the vector as well as the objects in it, so the elements go first. Null elements
// are skipped by DestroyOwned.
void ReleaseCallArgs(std::vector<ovix::IDestroyable*>*& args) {
    if (args == nullptr) return;
    for (ovix::IDestroyable*& arg : *args) DestroyOwned(arg);
    DeleteOwned(args);
}

// The cast is unchecked: Type must be the task's own event_type and the block must have that
// type's size. ReleaseOwned tests the size and its case labels supply the type.
template <uint32_t Type>
STaskPayload<Type>& PayloadOf(oxautil::EventObject* task) {
    return *static_cast<STaskPayload<Type>*>(task->event_data);
}

// This and the next three templates compile only for types whose payload has the member they name,
// so a case with the wrong helper usually fails to build.
template <uint32_t Type>
void ReleaseText(oxautil::EventObject* task) {
    DeleteOwned(PayloadOf<Type>(task).text);
}

template <uint32_t Type>
void ReleaseIdSet(oxautil::EventObject* task) {
    DeleteOwned(PayloadOf<Type>(task).ids);
}

template <uint32_t Type>
void ReleaseOwnedReference(oxautil::EventObject* task) {
    ReleaseReference(PayloadOf<Type>(task).reference);
}

template <uint32_t Type>
void ReleaseRecord(oxautil::EventObject* task) {
    DestroyOwned(PayloadOf<Type>(task).record);
}

// Frees what the payload owns. A node whose size is not its type's holds
// nothing this code could read safely, so only its block goes.
void ReleaseOwned(oxautil::EventObject* task) {
    if (task->event_data == nullptr || task->event_size != TaskPayloadSize(task->event_type))
        return;
    switch (task->event_type) {
        case kTaskPlayRequest: {
            auto& p = PayloadOf<kTaskPlayRequest>(task);
            DeleteOwned(p.name);
            ReleaseReference(p.source);
            DestroyOwned(p.record);
            DeleteOwned(p.ids);
            break;
        }
        case kTaskOpenUrl: {
            auto& p = PayloadOf<kTaskOpenUrl>(task);
            DeleteOwned(p.url);
            // The test is against -1 because 0 is a valid descriptor. A body that keeps the
            // descriptor must store -1 in the payload, or it is closed here under its new user.
            if (p.fd != -1) ::close(p.fd);
            p.fd = -1;
            break;
        }
        case kTaskLyrics:
            ReleaseOwnedReference<kTaskLyrics>(task);
            break;
        case kTaskSoundRelease:
            ReleaseOwnedReference<kTaskSoundRelease>(task);
            break;
        case kTaskRadioDirectory:
            ReleaseOwnedReference<kTaskRadioDirectory>(task);
            break;
        case kTaskStreamInfo:
            ReleaseRecord<kTaskStreamInfo>(task);
            break;
        case kTaskNetScanResult:
            ReleaseRecord<kTaskNetScanResult>(task);
            break;
        case kTaskSourcesChanged:
            ReleaseIdSet<kTaskSourcesChanged>(task);
            break;
        case kTaskServerContent:
            ReleaseIdSet<kTaskServerContent>(task);
            break;
        case kTaskProgressText:
            ReleaseText<kTaskProgressText>(task);
            break;
        case kTaskProgressUpdate:
            ReleaseText<kTaskProgressUpdate>(task);
            break;
        case kTaskNetDeviceEvent:
            ReleaseText<kTaskNetDeviceEvent>(task);
            break;
        case kTaskFolderAccess:
            ReleaseText<kTaskFolderAccess>(task);
            break;
        case kTaskNewsFeed:
            ReleaseText<kTaskNewsFeed>(task);
            break;
        case kTaskRestoreBackup:
            ReleaseText<kTaskRestoreBackup>(task);
            break;
        case kTaskPresetFilePicked:
            ReleaseText<kTaskPresetFilePicked>(task);
            break;
        case kTaskSourceOpened: {
            auto& p = PayloadOf<kTaskSourceOpened>(task);
            ReleaseReference(p.source);
            DestroyOwned(p.record);
            DeleteOwned(p.name);
            DeleteOwned(p.values);
            // This member is raw memory, so it goes back through oxa::memory::free and not delete;
            // whoever fills it must allocate it to match.
            oxa::memory::free(p.block);
            p.block = nullptr;
            break;
        }
        case kTaskSourceRetry: {
            auto& p = PayloadOf<kTaskSourceRetry>(task);
            DeleteOwned(p.url);
            DestroyOwned(p.record);
            break;
        }
        case kTaskNamedCommand:
            DeleteOwned(PayloadOf<kTaskNamedCommand>(task).buffer);
            break;
        case kTaskDeliverResult:
            ReleaseResult(task, PayloadOf<kTaskDeliverResult>(task));
            break;
        case kTaskCall:
            ReleaseCallArgs(PayloadOf<kTaskCall>(task).call_args);
            break;
        case kTaskLoadAgain: {
            auto& p = PayloadOf<kTaskLoadAgain>(task);
            DeleteOwned(p.url);
            DeleteOwned(p.ids);
            break;
        }
        case kTaskGenAiReply:
            DeleteOwned(PayloadOf<kTaskGenAiReply>(task).reply);
            break;
        // A type that gains an owned member needs a case of its own above; otherwise the member
        // leaks, since ReleaseTaskNode frees the block without looking inside.
        default:  // the block is all the type owns
            break;
    }
}

}  // namespace

void ReleaseTask(oxautil::EventObject* task) noexcept {
    if (task == nullptr) return;
    // The function is noexcept, so an exception leaving it would end the process; both handlers
    // log it and fall through to the node's release.
    try {
        ReleaseOwned(task);
    } catch (const std::exception& e) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task %u: releasing its payload failed: %s", task->event_type,
                       e.what());
    } catch (...) {
        if (oxalcp::CLog* log = util::GetLogger())
            log->error("MP", "task %u: releasing its payload failed", task->event_type);
    }
    // Comes after the handlers because they still read event_type from the node.
    ReleaseTaskNode(task);
}

// The task must already be out of every queue, since deleting a linked node would leave its
// neighbours pointing at freed memory. The block must come from the aligned allocator that
// aligned_free belongs to.
void ReleaseTaskNode(oxautil::EventObject* task) noexcept {
    if (task == nullptr) return;
    task->event_type = 0;
    oxa::memory::aligned_free(task->event_data);
    task->event_data = nullptr;
    task->event_size = 0;
    task->delay = 0;
    delete task;
}

}  // namespace ovix::mp

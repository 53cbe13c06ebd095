// Task payloads: every type of the table builds with its size, and releasing it
// frees everything its payload owns (counted here; texts, sets and maps are
// left to the address sanitizer).
#include "player/tasks/task_release.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

#include "oxalib/memory.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {
namespace {

// Compared with zero and not with an earlier value, so each test has to leave it at zero for the
// next one.
int g_live_objects = 0;  // test objects made and not yet gone

// Freed through Destroy and not by a plain delete from the release code, as an IDestroyable in a
// payload is.
class Record : public ovix::IDestroyable {
public:
    Record() { ++g_live_objects; }
    ~Record() override { --g_live_objects; }
    void Destroy() override { delete this; }
};

// Starts with a count of 1, which belongs to the payload it is put into. One Release frees it;
// without that Release the live count stays above zero.
class Reference : public ovix::IRefCounted {
public:
    Reference() { ++g_live_objects; }
    virtual ~Reference() { --g_live_objects; }
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        if (--count_ == 0) {
            delete this;
            return 0;
        }
        return count_;
    }

private:
    uint32_t count_ = 1;
};

class Attachment : public ITaskResultAttachment {
public:
    explicit Attachment(oxautil::EventObject** seen, bool fail = false) : seen_(seen), fail_(fail) {
        ++g_live_objects;
    }
    ~Attachment() override { --g_live_objects; }
    // The attachment frees itself here and is told which task it goes with.
    void ReleaseWithTask(oxautil::EventObject* task) override {
        *seen_ = task;
        // Copied to a local because the object is gone after the delete. The throw comes last, so
        // even a failing attachment has left the live count and only the members after it are at
        // stake.
        const bool fail = fail_;
        delete this;
        if (fail) throw std::runtime_error("attachment failed");
    }

private:
    oxautil::EventObject** seen_;
    bool fail_;
};

class Receiver : public ITaskResultReceiver {
public:
    Receiver() { ++g_live_objects; }
    ~Receiver() override { --g_live_objects; }
    void Destroy() override { delete this; }
    // Empty, as these tests release the result without running its task.
    void Deliver(STaskResultRecord*, int32_t) override {}
};

int OpenFd() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Only a failure with EBADF means closed. errno is read only when fcntl has failed; after a
// success it may hold an old value.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// The fillers capture nothing, so the task seen by the attachment and the descriptor opened for a
// payload reach the test through these two globals.
oxautil::EventObject* g_attached_saw = nullptr;
int g_fd = -1;

// Fills every owned member of a type's payload.
const std::map<uint32_t, std::function<void(oxautil::EventObject*)>>& Fillers() {
    // The map is built once, but a filler makes new objects each time it runs, so no two tasks
    // share an owned member. A type that owns something needs an entry here, and one that owns
    // nothing must have none.
    static const std::map<uint32_t, std::function<void(oxautil::EventObject*)>> fillers = {
        {kTaskPlayRequest,
         [](oxautil::EventObject* t) {
             // One payload with four ways to let go: the text and the set are deleted, the source
             // is released and the record is destroyed.
             auto* p = TaskPayload<STaskPayload<kTaskPlayRequest>>(t);
             p->name = new std::string("smb://server/share/a long track name.flac");
             p->source = new Reference;
             p->record = new Record;
             p->ids = new std::set<uint32_t>{1, 2, 3};
         }},
        {kTaskOpenUrl,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskOpenUrl>>(t);
             p->url = new std::string("https://example.org/stream");
             // The same number is kept in g_fd, so the test can ask the system about the
             // descriptor after the payload is gone.
             p->fd = g_fd = OpenFd();
         }},
        {kTaskLyrics,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskLyrics>>(t)->reference = new Reference;
         }},
        {kTaskSoundRelease,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskSoundRelease>>(t)->reference = new Reference;
         }},
        {kTaskRadioDirectory,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskRadioDirectory>>(t)->reference = new Reference;
         }},
        {kTaskStreamInfo,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskStreamInfo>>(t)->record = new Record;
         }},
        {kTaskNetScanResult,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskNetScanResult>>(t)->record = new Record;
         }},
        {kTaskSourcesChanged,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskSourcesChanged>>(t)->ids = new std::set<uint32_t>{7};
         }},
        {kTaskServerContent,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskServerContent>>(t)->ids = new std::set<uint32_t>{9};
         }},
        {kTaskProgressText,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskProgressText>>(t)->text =
                 new std::string("scanning a folder with a long name");
         }},
        {kTaskProgressUpdate,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskProgressUpdate>>(t)->text =
                 new std::string("importing the third of seven play lists");
         }},
        {kTaskNetDeviceEvent,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskNetDeviceEvent>>(t)->text =
                 new std::string("uuid:0000-1111-2222-3333-4444");
         }},
        {kTaskFolderAccess,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskFolderAccess>>(t)->text =
                 new std::string("/home/user/Music/granted folder");
         }},
        {kTaskNewsFeed,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskNewsFeed>>(t)->text =
                 new std::string("<news>a feed long enough to leave the string</news>");
         }},
        {kTaskRestoreBackup,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskRestoreBackup>>(t)->text =
                 new std::string("/tmp/restore/archive-of-the-user.zip");
         }},
        {kTaskPresetFilePicked,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskPresetFilePicked>>(t)->text =
                 new std::string("/tmp/picked/an equaliser preset.txt");
         }},
        {kTaskSourceOpened,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskSourceOpened>>(t);
             p->source = new Reference;
             p->record = new Record;
             p->name = new std::string("upnp://renderer/item/with/a/long/path");
             p->values = new std::map<std::string, std::string>{{"k", "a value past the buffer"}};
             // A raw block from the library's allocator and not an object made with new, unlike
             // the other members of this payload.
             p->block = oxa::memory::allocate(100);
         }},
        {kTaskSourceRetry,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskSourceRetry>>(t);
             p->url = new std::string("http://radio.example.org/a/stream/url");
             p->record = new Record;
         }},
        {kTaskNamedCommand,
         [](oxautil::EventObject* t) {
             TaskPayload<STaskPayload<kTaskNamedCommand>>(t)->buffer =
                 new std::vector<uint8_t>(64, 0x5a);
         }},
        {kTaskDeliverResult,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskDeliverResult>>(t);
             p->result = new STaskResultRecord;
             // The texts are long enough to need heap memory of their own, so a record freed
             // without its destructor shows up as a leak.
             p->result->first = "the first text, past the short buffer";
             p->result->second = "the second text, past the short buffer";
             p->result->attached = new Attachment(&g_attached_saw);
             p->receiver = new Receiver;
         }},
        {kTaskCall,
         [](oxautil::EventObject* t) {
             // The null in the middle must be skipped without ending the walk: the Record after it
             // is counted too, so stopping early would leave one object alive.
             TaskPayload<STaskPayload<kTaskCall>>(t)->call_args =
                 new std::vector<ovix::IDestroyable*>{new Record, nullptr, new Record};
         }},
        {kTaskLoadAgain,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskLoadAgain>>(t);
             p->url = new std::string("ftp://server/a/track/loaded/again.mp3");
             p->ids = new std::set<uint32_t>{4, 5};
         }},
        {kTaskGenAiReply,
         [](oxautil::EventObject* t) {
             auto* p = TaskPayload<STaskPayload<kTaskGenAiReply>>(t);
             p->reply = new SGenReply;
             p->reply->text = "a generated reply, longer than the short buffer";
             // Ownership is nested: the task owns the reply, the reply its detail, and the detail
             // a text and a map. Freeing only the outer object would leak the inner ones.
             p->reply->detail = new SGenReplyDetail;
             p->reply->detail->text = "details of the generated reply";
             p->reply->detail->values = {{"a", "1"}, {"b", "2"}};
         }},
    };
    return fillers;
}

TEST(TaskRelease, EveryTypeBuildsWithItsSizeAndReleasesWhatItOwns) {
    for (const STaskTypeInfo& info : kTaskTypes) {
        // Adds the type number to every failure in this round, since the checks are the same for
        // all types.
        SCOPED_TRACE(info.type);
        oxautil::EventObject* task = MakeTask(info.type);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->event_type, info.type);
        EXPECT_EQ(task->event_size, info.payload_size);
        EXPECT_EQ(task->delay, 0u);
        ASSERT_NE(task->event_data, nullptr);
        // The payload must start on a 16-byte boundary, whatever its size.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(task->event_data) % 16, 0u);
        const auto* bytes = static_cast<const uint8_t*>(task->event_data);
        // A new payload is all zero, so a member that nobody filled reads as a null pointer when
        // the task is released. ASSERT stops at the first wrong byte.
        for (uint32_t i = 0; i < info.payload_size; ++i) ASSERT_EQ(bytes[i], 0) << i;

        const auto filler = Fillers().find(info.type);
        // Compares two yes/no answers, so it fails both ways: for an owning type without a filler
        // and for a filler whose type is listed as owning nothing. A new type in the table is
        // caught here before its release goes untested.
        EXPECT_EQ(filler != Fillers().end(), info.owns != ETaskOwns::kNothing);
        // Reset for each type, because the descriptor check below must apply only when this
        // round's filler opened one.
        g_fd = -1;
        g_attached_saw = nullptr;
        if (filler != Fillers().end()) filler->second(task);
        ReleaseTask(task);
        // Checked inside the loop, so a leak is reported with the type that caused it and not at
        // the end of the table.
        EXPECT_EQ(g_live_objects, 0);
        if (g_fd != -1) {
            EXPECT_FALSE(IsOpen(g_fd));
        }
        if (info.type == kTaskDeliverResult) {
            // Only the address is compared. The task has been released and must not be read any
            // more.
            EXPECT_EQ(g_attached_saw, task);
        }
    }
}

TEST(TaskRelease, EmptyAndAbsentMembersAreFine) {
    ReleaseTask(nullptr);
    ReleaseTaskNode(nullptr);

    // An empty argument array only frees the array; a record without attachment goes directly.
    oxautil::EventObject* call = MakeTask(kTaskCall);
    TaskPayload<STaskPayload<kTaskCall>>(call)->call_args = new std::vector<ovix::IDestroyable*>;
    ReleaseTask(call);
    oxautil::EventObject* result = MakeTask(kTaskDeliverResult);
    // Here both the attachment and the receiver are left unset, so release has to manage with the
    // record alone.
    TaskPayload<STaskPayload<kTaskDeliverResult>>(result)->result = new STaskResultRecord;
    ReleaseTask(result);

    // File descriptor -1 is not closed; an unset payload (all zero) frees nothing.
    const int fd = OpenFd();
    oxautil::EventObject* url = MakeTask(kTaskOpenUrl);
    // The payload starts as zeros, and 0 is a descriptor number in its own right, so "none" has to
    // be written as -1. The unrelated descriptor opened above shows that nothing else was closed.
    TaskPayload<STaskPayload<kTaskOpenUrl>>(url)->fd = -1;
    ReleaseTask(url);
    EXPECT_TRUE(IsOpen(fd));
    ::close(fd);
    for (const STaskTypeInfo& info : kTaskTypes) ReleaseTask(MakeTask(info.type));
    EXPECT_EQ(g_live_objects, 0);
}

TEST(TaskRelease, AFailingReleaseStillFreesTheRest) {
    oxautil::EventObject* task = MakeTask(kTaskDeliverResult);
    auto* p = TaskPayload<STaskPayload<kTaskDeliverResult>>(task);
    p->result = new STaskResultRecord;
    // This attachment throws after it has freed itself. If the exception cut the release short
    // before the receiver, the live count would stay at 1.
    p->result->attached = new Attachment(&g_attached_saw, /*fail=*/true);
    p->receiver = new Receiver;
    ReleaseTask(task);  // must not throw
    EXPECT_EQ(g_live_objects, 0);
}

TEST(TaskRelease, ANodeWhoseSizeIsNotItsTypesOnlyLosesItsBlock) {
    // The size says this is not a type-11 layout: its first argument is not read as a record.
    oxautil::EventObject* task = MakeTask(kTaskStreamInfo, 40);
    EXPECT_EQ(task->event_size, 40u);
    // The type alone is not enough: TaskPayload also compares the size, and 40 is not the size of
    // this type's payload.
    EXPECT_EQ(TaskPayload<STaskPayload<kTaskStreamInfo>>(task), nullptr);
    // Slot 2 covers bytes 16 to 23 on a 64-bit build, well inside the 40. Using the value 1 as a
    // record would call Destroy through an invalid pointer, so the test would crash rather than
    // pass unnoticed.
    static_cast<uintptr_t*>(task->event_data)[2] = 0x1;  // garbage where a record would be
    ReleaseTask(task);
}

}  // namespace
}  // namespace ovix::mp

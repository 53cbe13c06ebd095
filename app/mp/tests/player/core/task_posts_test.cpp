// The small posts: progress updates merge into one queued task (numbers of
// the last, its text unless the last had none), a platform message sent at
// once reaches the host before the post returns and leaves nothing queued,
// and an address for the platform travels as a copy through the background
// task processor to the host's open-URL callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/task_processor.h"
#include "online/task_records.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"

namespace ovix::mp {
namespace {

// Written on the processor's thread, read after it was joined.
std::vector<std::string> g_opened;
std::atomic<int> g_openCount{0};
std::vector<std::string> g_postedMessages;
void RecordOpenUrl(const char* url) {
    g_opened.emplace_back(url);
    g_openCount.fetch_add(1);
}
SPlatformPointerPair RecordUiMessage(const char* name, const char*) {
    g_postedMessages.emplace_back(name);
    return {nullptr, nullptr};
}

struct SProgress {
    int32_t id;
    int32_t position;
    int32_t total;
};

class TaskPosts : public ::testing::Test {
protected:
    void SetUp() override {
        g_opened.clear();
        g_openCount = 0;
        g_postedMessages.clear();
        SetPlatformCallback(kCallbackOpenUrl, reinterpret_cast<PlatformCallback>(&RecordOpenUrl));
        SetPlatformCallback(kCallbackPostUiMessage,
                            reinterpret_cast<PlatformCallback>(&RecordUiMessage));
    }
    void TearDown() override {
        SetPlatformCallback(kCallbackOpenUrl, nullptr);
        SetPlatformCallback(kCallbackPostUiMessage, nullptr);
        player.DiscardAllTasks();
    }
    std::vector<oxautil::EventObject*> Take(uint32_t type) {
        std::vector<oxautil::EventObject*> taken;
        while (oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), type))
            taken.push_back(task);
        return taken;
    }
    CPlayer player;
};

TEST_F(TaskPosts, ProgressUpdatesMergeIntoOneTask) {
    struct SCase {
        const char* what;
        const char* secondText;
        const char* expectedText;
    };
    const SCase cases[] = {
        {"the second carries no text", nullptr, "scanning /music"},
        {"the second carries its own", "scanning /other", "scanning /other"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        player.PostProgressUpdate(3, 25.0f, 40, "scanning /music");
        player.PostProgressUpdate(4, 75.0f, 80, c.secondText);
        std::vector<oxautil::EventObject*> tasks = Take(kTaskProgressUpdate);
        ASSERT_EQ(tasks.size(), 1u);
        const auto* payload = static_cast<STaskPayload<kTaskProgressUpdate>*>(tasks[0]->event_data);
        SProgress args{};
        std::memcpy(&args, payload->args, sizeof args);
        EXPECT_EQ(args.id, 4);
        EXPECT_EQ(args.position, 75);
        EXPECT_EQ(args.total, 80);
        ASSERT_NE(payload->text, nullptr);
        EXPECT_EQ(*payload->text, c.expectedText);
        for (oxautil::EventObject* task : tasks) ReleaseTask(task);
    }
}

TEST_F(TaskPosts, AMessageSentAtOnceArrivesBeforeThePostReturns) {
    player.PostPlatformMessage("REC_FAILED", true);
    EXPECT_EQ(g_postedMessages, std::vector<std::string>{"REC_FAILED"});
    EXPECT_TRUE(Take(kTaskPlatformMessage).empty());

    // Without the flag it waits for the frame.
    player.PostPlatformMessage("DB_UPDATED", false);
    EXPECT_EQ(g_postedMessages.size(), 1u);
    std::vector<oxautil::EventObject*> queued = Take(kTaskPlatformMessage);
    ASSERT_EQ(queued.size(), 1u);
    player.RunTask(queued[0]);
    ReleaseTask(queued[0]);
    EXPECT_EQ(g_postedMessages, (std::vector<std::string>{"REC_FAILED", "DB_UPDATED"}));
}

TEST_F(TaskPosts, AnAddressReachesTheHostThroughTheTaskProcessor) {
    auto* processor = new CTaskProcessor;
    util::SetGlobalService(util::kServiceTaskProcessor, processor);
    std::string url = "https://example.org/help?topic=sources&lang=en";
    player.OpenExternalUrl(url.c_str());
    player.OpenExternalUrl("");   // nothing to open
    url.assign(url.size(), 'x');  // the task holds its own copy
    {
        oxautil::EventQueue::event_list queued;
        oxa::threads::unique_lock<oxa::threads::mutex> lock(processor->Queue().mutex());
        processor->Queue().collect(kBgOpenExternalUrl, queued);
        EXPECT_EQ(queued.size(), 1u);
    }
    EXPECT_EQ(g_openCount.load(), 0);  // not on the caller's thread
    ASSERT_TRUE(processor->Start());
    for (int i = 0; i < 2500 && g_openCount.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    processor->Stop();
    EXPECT_EQ(g_opened, std::vector<std::string>{"https://example.org/help?topic=sources&lang=en"});

    // Queued when the processor stops: released unrun, its copy freed.
    player.OpenExternalUrl("https://example.org/late");
    processor->Stop();
    util::SetGlobalService(util::kServiceTaskProcessor, nullptr);
    EXPECT_EQ(g_opened.size(), 1u);
}

}  // namespace
}  // namespace ovix::mp

// The account hand-over: the pair replaced as one while another thread reads
// it, the console's data reaching the open window through a call posted to
// the main thread, and dropped while no window is open.
#include "online/genai_account.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "util/player_context.h"

namespace ovix::mp::genai {
namespace {

// A player that keeps posted calls until the test runs them, as the main
// loop would.
class CQueuedCalls final : public util::IPlayerContext {
public:
    bool HasPlayer() override { return true; }
    bool PostCall(MainCall fn, const void*, UserDataList args, bool, uint32_t) override {
        calls_.emplace_back(fn, std::move(args));
        return true;
    }
    size_t RunAll() {
        auto calls = std::move(calls_);
        calls_.clear();
        for (auto& [fn, args] : calls) fn(args);
        return calls.size();
    }

private:
    std::vector<std::pair<MainCall, UserDataList>> calls_;
};

struct SSeen {
    int64_t balance;
    std::string model;
    std::string key;
};

class CWindowStandIn final : public IAccountReceiver {
public:
    void SetAccount(int64_t balance, const std::string& model, const std::string& key) override {
        seen.push_back({balance, model, key});
        SetModelAndKey(model, key);
    }
    std::vector<SSeen> seen;
};

class GenAiAccount : public ::testing::Test {
protected:
    void SetUp() override {
        SetModelAndKey({}, {});
        util::SetPlayerContext(&player_);
    }
    void TearDown() override {
        SetAccountReceiver(nullptr);
        util::SetPlayerContext(nullptr);
        SetModelAndKey({}, {});
    }
    CQueuedCalls player_;
};

TEST_F(GenAiAccount, PostedDataReachTheOpenWindowOnTheMainLoop) {
    CWindowStandIn window;
    SetAccountReceiver(&window);
    // Texts that a careless copy would cut or mangle: a NUL, quotes, an
    // ampersand, a balance past 32 bits and a negative one.
    const std::vector<SSeen> cases = {
        {0, "", ""},
        {5'000'000'000, "gemini-2.0-flash", std::string("k\0ey&q=\"x\"", 10)},
        {-7, "m/with/slashes", "key with spaces"},
    };
    for (const SSeen& c : cases) {
        ASSERT_TRUE(PostAccount(c.balance, c.model, c.key));
        EXPECT_TRUE(window.seen.size() == static_cast<size_t>(&c - cases.data()))
            << "nothing runs before the main loop";
        EXPECT_EQ(player_.RunAll(), 1u);
        ASSERT_FALSE(window.seen.empty());
        EXPECT_EQ(window.seen.back().balance, c.balance);
        EXPECT_EQ(window.seen.back().model, c.model);
        EXPECT_EQ(window.seen.back().key, c.key);
        const SModelAndKey pair = GetModelAndKey();
        EXPECT_EQ(pair.model, c.model);
        EXPECT_EQ(pair.key, c.key);
    }
}

TEST_F(GenAiAccount, DataArrivingWithNoWindowOpenAreDropped) {
    ASSERT_TRUE(PostAccount(10, "model", "key"));
    SetAccountReceiver(nullptr);
    EXPECT_EQ(player_.RunAll(), 1u);
    EXPECT_EQ(GetModelAndKey().model, "");
    EXPECT_EQ(GetModelAndKey().key, "");

    // A window that opened and closed before the call ran sees nothing.
    CWindowStandIn window;
    SetAccountReceiver(&window);
    ASSERT_TRUE(PostAccount(11, "model", "key"));
    SetAccountReceiver(nullptr);
    player_.RunAll();
    EXPECT_TRUE(window.seen.empty());
}

TEST_F(GenAiAccount, AWindowGoingAfterItsSuccessorCameLeavesTheSuccessorInstalled) {
    CWindowStandIn first, second;
    SetAccountReceiver(&first);
    SetAccountReceiver(&second);
    RemoveAccountReceiver(&first);
    ReceiveAccount(3, "m", "k");
    EXPECT_TRUE(first.seen.empty());
    ASSERT_EQ(second.seen.size(), 1u);
    RemoveAccountReceiver(&second);
    ReceiveAccount(4, "m", "k");
    EXPECT_EQ(second.seen.size(), 1u);
}

TEST_F(GenAiAccount, WithoutAPlayerNothingIsPosted) {
    util::SetPlayerContext(nullptr);
    EXPECT_FALSE(PostAccount(1, "m", "k"));
}

TEST_F(GenAiAccount, AReaderNeverSeesTheModelOfOnePairWithTheKeyOfAnother) {
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader([&] {
        while (!done.load()) {
            const SModelAndKey pair = GetModelAndKey();
            // Each writer pair is "mN" with "kN".
            if (!pair.model.empty() && pair.model.substr(1) != pair.key.substr(1)) ++mixed;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string n =
            std::to_string(i % 97) + std::string(static_cast<size_t>(i % 40), 'x');
        SetModelAndKey("m" + n, "k" + n);
    }
    done = true;
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace ovix::mp::genai

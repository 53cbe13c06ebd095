// The client's capture pieces against the 32-bit engine build: the capture
// handle table, the Capture wrapper's start, stop and state (failures only
// logged), and the release order of the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/builtins_table.h"
#include "drivers/capture.h"
#include "oxalib/hash.h"
#include "sfxmini/sfx_mini.h"

namespace {

using namespace ovix::sfx::mini;
namespace engine = ovix::sfx;

std::vector<std::string> g_lines;
void CollectLine(uint32_t, const char* text, void*) { g_lines.emplace_back(text); }

// A capture that counts its references and records its calls into a shared log.
class FakeCapture final : public engine::ICapture {
public:
    FakeCapture(std::vector<std::string>* calls, const char* name, uint32_t start_answer = 0)
        : calls_(calls), name_(name), start_answer_(start_answer) {}
    void SetUserData(ovix::IDestroyable*) override {}
    ovix::IDestroyable* GetUserData() override { return nullptr; }
    uint32_t Open(const engine::SCaptureDesc*, uint32_t) override { return 7; }
    uint32_t CheckWriteFormat(const char*, const engine::SAudioFormat*,
                              engine::SAudioFormat*) override {
        return 7;
    }
    uint32_t GetStatus(void* buffer, uint32_t size) override {
        if (status_answer != 0) return status_answer;
        engine::SCaptureStatus s{};
        s.flags = flags;
        std::memcpy(buffer, &s, std::min<uint32_t>(size, sizeof s));
        return 0;
    }
    uint32_t Start() override { return start_answer_; }
    uint32_t Stop() override { return 19; }
    uint32_t Close() override { return 0; }
    uint32_t GetProgress(void*, uint32_t) override { return 7; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        calls_->push_back(std::string("release ") + name_);
        return --refs;
    }
    uint32_t refs = 1;
    uint32_t flags = 0x84;
    uint32_t status_answer = 0;

private:
    std::vector<std::string>* calls_;
    const char* name_;
    uint32_t start_answer_;
};

TEST(ClientCapture, HandleTableHasTwoEntriesWithSerials) {
    std::vector<std::string> calls;
    FakeCapture a(&calls, "a"), b(&calls, "b"), c(&calls, "c");
    {
        System client;
        EXPECT_EQ(client.AddCaptureHandle(nullptr), kNoHandle);
        const uint32_t ha = client.AddCaptureHandle(&a);
        const uint32_t hb = client.AddCaptureHandle(&b);
        EXPECT_EQ(ha, 0u * 65536 + 1);
        EXPECT_EQ(hb, 1u * 65536 + 1);
        EXPECT_EQ(a.refs, 2u);
        EXPECT_EQ(client.AddCaptureHandle(&c), kNoHandle);  // a third one: no room
        EXPECT_EQ(c.refs, 1u);
        // A freed entry is reused with the next serial.
        client.captureHandles[0].object->Release();
        client.captureHandles[0].object = nullptr;
        EXPECT_EQ(client.AddCaptureHandle(&c), 0u * 65536 + 2);
        calls.clear();
    }
    // At exit the table is released from its last entry to its first.
    EXPECT_EQ(calls, (std::vector<std::string>{"release b", "release c"}));
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
    EXPECT_EQ(c.refs, 1u);
}

TEST(ClientCapture, WrapperForwardsAndLogsFailures) {
    std::vector<std::string> calls;
    System& client = System::Instance();
    const auto saved = client.logCallback;
    client.logCallback = &CollectLine;
    g_lines.clear();

    EXPECT_EQ(Capture().GetState(), 0u);
    Capture().Start();  // nothing to start: nothing happens
    Capture().Stop();
    EXPECT_TRUE(g_lines.empty());

    FakeCapture ok(&calls, "ok"), failing(&calls, "failing", 18);
    EXPECT_EQ(Capture(&ok).GetState(), 0x84u);
    ok.status_answer = 4;
    EXPECT_EQ(Capture(&ok).GetState(), 0u);
    Capture(&ok).Start();
    EXPECT_TRUE(g_lines.empty());
    Capture(&failing).Start();
    Capture(&failing).Stop();
    client.logCallback = saved;
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0],
              "sfxmini: sfx-mini: failed with error 18:\nfunction: Start\nline: 3025\n");
    EXPECT_EQ(g_lines[1], "sfxmini: sfx-mini: failed with error 19:\nfunction: Stop\nline: 3037\n");
}

TEST(ClientCapture, ReleaseAllReleasesCapturesBetweenTopLevelAndSubMixes) {
    std::vector<std::string> calls;
    FakeCapture a(&calls, "a"), b(&calls, "b");
    System client;
    client.logCallback = &CollectLine;
    g_lines.clear();
    client.AddCaptureHandle(&a);
    client.AddCaptureHandle(&b);
    client.ReleaseAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"release a", "release b"}));
    EXPECT_EQ(client.captureHandles[0].object, nullptr);
    EXPECT_EQ(client.captureHandles[1].object, nullptr);
    const std::vector<std::string> order = {
        "sfxmini: release Top-level Master-mixer entries",
        "sfxmini: release Top-level Sub-mixer entries", "sfxmini: release Capture entries",
        "sfxmini: release Sub-mixer entries", "sfxmini: release Sound entries"};
    EXPECT_EQ(g_lines, order);
}

// Through the bound 32-bit build: a capture made by the engine, held in the
// table, started, polled and stopped through the wrapper, released by ReleaseAll.
TEST(ClientCapture, EngineCaptureThroughTheClient) {
    engine::SEngineBuiltins saved = engine::Builtins();
    engine::Builtins().create_capture = &engine::CreateCapture;
    {
        System client;
        ASSERT_EQ(client.InitializeBegin("test", nullptr, nullptr, nullptr, nullptr), 0u);
        void* out = nullptr;
        const ovix::SIdRecord id{engine::kIdCapture, 1, engine::kEngineFamily};
        ASSERT_EQ(Entries().query_interface(&id, &out), 0u);
        auto* capture = static_cast<engine::ICapture*>(out);
        engine::SAudioFormat format{engine::kSampleKindSigned, 2, 16, 0, 44100, 3, 4, -1};
        engine::SCaptureDesc d{};
        d.driverKey = "DRV<default>";
        d.deviceIndex = static_cast<int64_t>(oxa::hash::hash_bytes("null", 4));
        d.bufferingMs = 20;
        d.system = client.system;
        d.format = &format;
        d.selectedChannel = -1;
        ASSERT_EQ(capture->Open(&d, sizeof d), 0u);
        const uint32_t handle = client.AddCaptureHandle(capture);
        ASSERT_EQ(handle, 1u);
        EXPECT_EQ(capture->Release(), 1u);  // the table's reference remains
        Capture wrapper(client.captureHandles[0].object);
        EXPECT_EQ(wrapper.GetState(), engine::kCaptureStateOpen);
        wrapper.Start();
        EXPECT_EQ(wrapper.GetState(), engine::kCaptureStateOpen | engine::kCaptureStateCapturing);
        engine::SCaptureProgress progress{};
        for (int i = 0; i < 200000 && progress.currentFrame < 441; ++i) {
            capture->GetProgress(&progress, sizeof progress);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_GE(progress.currentFrame, 441);
        wrapper.Stop();
        EXPECT_EQ(wrapper.GetState(), engine::kCaptureStateOpen);
        // Shutdown's ReleaseAll closes and destroys the capture.
        client.Shutdown();
        EXPECT_EQ(client.captureHandles[0].object, nullptr);
    }
    engine::Builtins() = saved;
}

}  // namespace

// The opcode dispatcher with its state comparator, the windowed average, and the processors
// over a lossy link made here.

#include "ovixnet/processors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovixnet/module.h"

using namespace ovix::net;
using namespace ovix::net::proc;

namespace {

std::vector<std::string> g_calls;

void Handler(void* context, const Packet& p) {
    g_calls.push_back((context ? "ctx:" : "null:") + std::to_string(p.opcode));
}
void Fallback(void*, const Packet& p) { g_calls.push_back("default:" + std::to_string(p.opcode)); }

Packet Op(uint16_t opcode) {
    Packet p;
    p.opcode = opcode;
    return p;
}

TEST(NetPacketHandlerInvoker, DispatchRules) {
    ovix::SIdRecord id{kClassPacketHandlerInvoker, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* inv = static_cast<IPacketHandlerInvoker*>(out);
    EXPECT_EQ(inv->Init(0, GreaterEqual::Shared()), 2u);
    ASSERT_EQ(inv->Init(7, GreaterEqual::Shared()), 0u);
    EXPECT_EQ(inv->Register(0, 7, "7", Handler, 0), 13u);
    ASSERT_EQ(inv->Register(0, 1, "1", Handler, 0), 0u);
    ASSERT_EQ(inv->Register(3, 2, "2", Handler, 0), 0u);
    ASSERT_EQ(inv->Register(0, 3, "3", nullptr, 0), 0u);
    ASSERT_EQ(inv->Register(0, 4, "4", Handler, 1), 0u);
    int ctx = 0;
    struct Case {
        uint16_t opcode;
        uint32_t state;
        bool with_context;
        int result;
        const char* call;
    } cases[] = {
        {9, 0, true, 25, nullptr},  {7, 0, true, 25, nullptr}, {5, 0, true, 8, nullptr},
        {3, 0, true, 8, nullptr},  // no default yet
        {1, 0, true, 0, "ctx:1"},   {1, 0, false, 4, nullptr}, {2, 2, true, 26, nullptr},
        {2, 3, true, 0, "ctx:2"},   {2, 4, true, 0, "ctx:2"},  {2, 0xFFFFFFFF, true, 0, "ctx:2"},
        {4, 0, false, 0, "null:4"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.opcode);
        g_calls.clear();
        EXPECT_EQ(inv->Invoke(k.with_context ? &ctx : nullptr, k.state, Op(k.opcode)), k.result);
        EXPECT_EQ(g_calls, k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{});
    }
    // A default entry stands in for one registered without a callback, never for a gap.
    ASSERT_EQ(inv->Register(0, kDefaultHandler, "default", Fallback, 0), 0u);
    g_calls.clear();
    EXPECT_EQ(inv->Invoke(&ctx, 0, Op(3)), 0);
    EXPECT_EQ(inv->Invoke(&ctx, 0, Op(5)), 8);
    EXPECT_EQ(g_calls, std::vector<std::string>{"default:3"});
    // A later registration replaces the earlier one.
    ASSERT_EQ(inv->Register(5, 1, "1", Handler, 0), 0u);
    EXPECT_EQ(inv->Invoke(&ctx, 4, Op(1)), 26);
    inv->Destroy();
}

TEST(NetWindowedAverage, WindowsSmoothingAndNegativeSamples) {
    WindowedAverage w;
    w.window = 2;
    EXPECT_EQ(w.Add(100), 100);  // one sample
    EXPECT_EQ(w.Add(200), 150);  // window of two
    // The window is full: the next sample starts a new one and the old sum becomes the
    // previous average; the estimate is (50 + 300 / 2) / 2.
    EXPECT_EQ(w.Add(50), 100);
    EXPECT_EQ(w.largest, 200);
    EXPECT_EQ(w.total_samples, 3);
    // A negative sample restarts the window and the totals.
    EXPECT_EQ(w.Add(-10), (-10 + 300 / 2) / 2);
    EXPECT_EQ(w.total_samples, 1);
    EXPECT_EQ(w.total_sum, -10);
    WindowedAverage none;
    EXPECT_EQ(none.Add(500), 0);
    EXPECT_EQ(none.in_window, 0u);
}

}  // namespace

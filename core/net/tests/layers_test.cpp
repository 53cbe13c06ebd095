// Master layers: priority order of children, the attach rules, and the polling layer's queue.

#include "ovixnet/layers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framing_testing.h"
#include "ovixnet/module.h"

using namespace ovix::net;

namespace {

// A child that records what reached it and consumes packets of one opcode.
class Child : public nettest::NullLayer {
public:
    // Children of one test share the log, so its order shows who was called when. The default
    // opcode 0xFFFF is sent by no test here, so such a child lets every packet pass.
    Child(std::string name, std::vector<std::string>* log, uint16_t consumes = 0xFFFF)
        : name_(std::move(name)), log_(log), consumes_(consumes) {}
    void OnConnect(IDevice*, IWritable*, ConnectionHandle, const Address&) override {
        log_->push_back(name_ + ":connect");
    }
    void OnDisconnect(int32_t, int32_t, const char*) override {
        log_->push_back(name_ + ":disconnect");
    }
    int OnPacket(const Packet& p) override {
        log_->push_back(name_ + ":packet" + std::to_string(p.opcode));
        // 1 stops the packet at this child; 0 lets the master offer it to the next.
        return p.opcode == consumes_ ? 1 : 0;
    }
    int OnPacketError(const Packet& p, int32_t code) override {
        log_->push_back(name_ + ":error" + std::to_string(code));
        return 0;
    }
    void OnState(uint8_t v) override { log_->push_back(name_ + ":state" + std::to_string(v)); }

private:
    std::string name_;
    std::vector<std::string>* log_;
    uint16_t consumes_;
};

// The void pointer is taken as an ILayer first and only then cast down to T, because a direct cast
// from void would skip any pointer adjustment between the two. The caller gives the instance back
// with Release.
template <class T>
T* Make(uint32_t cls) {
    ovix::SIdRecord id{cls, 1, kModuleId};
    void* out = nullptr;
    EXPECT_EQ(CreateInstance(&id, &out), 0u);
    return static_cast<T*>(static_cast<ILayer*>(out));
}

Packet WithOpcode(uint16_t op) {
    Packet p(0, 0);
    p.opcode = op;
    return p;
}

TEST(NetMasterLayer, ChildrenInPriorityOrderUntilOneConsumes) {
    std::vector<std::string> log;
    auto* master = Make<CMasterLayer>(kClassMasterLayer);
    auto* five_a = new Child("5a", &log);
    auto* ten = new Child("10", &log, 2);
    auto* five_b = new Child("5b", &log, 1);
    ASSERT_EQ(master->AttachChild(five_a, 5), 0u);
    ASSERT_EQ(master->AttachChild(ten, 10), 0u);
    ASSERT_EQ(master->AttachChild(five_b, 5), 0u);
    // A second attach answers 10 and changes nothing: with priority 3 this child would move to the
    // end, but it is still called first below.
    EXPECT_EQ(master->AttachChild(ten, 3), 10u);
    EXPECT_EQ(master->AttachChild(master, 3), 1u);

    // Neither "10" nor "5a" takes opcode 1, so it travels down to "5b". Children of equal priority
    // are called in the order they were attached.
    EXPECT_EQ(master->OnPacket(WithOpcode(1)), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"10:packet1", "5a:packet1", "5b:packet1"}));
    log.clear();
    EXPECT_EQ(master->OnPacket(WithOpcode(2)), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"10:packet2"}));
    log.clear();
    // Nobody consumes opcode 3, so all three children see it and the master itself answers 0.
    EXPECT_EQ(master->OnPacket(WithOpcode(3)), 0);
    EXPECT_EQ(log.size(), 3u);

    ILayer* kids[3];
    // The count is the room in the array on the way in and the number of children on the way out.
    // Room for 1 is too little, so the call answers 11 and sets 3, which makes the repeated call
    // succeed.
    uint32_t count = 1;
    EXPECT_EQ(master->GetChildren(kids, &count), 11u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(master->GetChildren(kids, &count), 0u);
    EXPECT_EQ(kids[0], ten);
    EXPECT_EQ(kids[1], five_a);
    EXPECT_EQ(kids[2], five_b);
    EXPECT_EQ(master->GetChildren(kids, nullptr), 3u);

    Child outsider("x", &log);
    EXPECT_EQ(master->DetachChild(&outsider), 1u);
    EXPECT_EQ(master->DetachChild(ten), 0u);
    EXPECT_EQ(master->SetOption(0, nullptr, 0), 7u);
    EXPECT_EQ(master->Write(WithOpcode(1)), 7);
    master->Release();  // releases the remaining children
}

TEST(NetMasterLayerPoll, QueueOrderAndPolling) {
    std::vector<std::string> log;
    auto* poll = Make<CMasterLayerPoll>(kClassMasterLayerPoll);
    ASSERT_EQ(poll->AttachChild(new Child("c", &log), 1), 0u);
    // Packets queued between polls come newest first; errors and state bytes queue behind.
    EXPECT_EQ(poll->OnPacket(WithOpcode(1)), 0);
    // The second packet goes in front of the first, so the poll below delivers 2 before 1.
    EXPECT_EQ(poll->OnPacket(WithOpcode(2)), 0);
    poll->OnPacketError(WithOpcode(3), 17);
    poll->OnState(9);
    EXPECT_TRUE(log.empty());
    // Option 0 hands out everything queued, on the calling thread; until then no child is called.
    EXPECT_EQ(poll->SetOption(0, nullptr, 0), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"c:packet2", "c:packet1", "c:error17", "c:state9"}));
    EXPECT_EQ(poll->SetOption(2, nullptr, 0), 3u);

    // An empty queue times out; a packet queued meanwhile wakes the poller.
    log.clear();
    // Option 1 takes a timeout. With zero and an empty queue it returns at once, and running out
    // of time still answers 0.
    const uint32_t zero = 0;
    EXPECT_EQ(poll->SetOption(1, &zero, sizeof zero), 0u);
    EXPECT_TRUE(log.empty());
    // The packet may be queued before or after the poll starts to wait, and both cases must
    // deliver it. A lost wake-up would leave the test hanging, as the wait has no limit.
    std::thread producer([&] { poll->OnPacket(WithOpcode(7)); });
    const uint32_t forever = 0xFFFFFFFF;
    EXPECT_EQ(poll->SetOption(1, &forever, sizeof forever), 0u);
    // The producer must be out of OnPacket before the layer is released.
    producer.join();
    EXPECT_EQ(log, (std::vector<std::string>{"c:packet7"}));
    poll->Release();

    ovix::SIdRecord id{kClassMasterLayerPollFactory, 1, kModuleId};
    void* out = nullptr;
    ASSERT_EQ(CreateInstance(&id, &out), 0u);
    auto* factory = static_cast<ILayerFactory*>(out);
    factory->SetAddress(Address("10.0.0.1:80"));
    // Create gets a different address from the one set on the factory, and the made layer must
    // report the factory's as its listen address.
    auto* made = static_cast<CMasterLayerPoll*>(factory->Create(Address("10.0.0.2:1")));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->listen_address(), nullptr);
    EXPECT_STREQ(made->listen_address()->to_string(), "[10.0.0.1]:80");
    made->Release();
    factory->Release();
}

}  // namespace

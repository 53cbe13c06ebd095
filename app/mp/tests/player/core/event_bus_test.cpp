// The event bus: type ids against a lookup3 written here, subscription order,
// duplicate and repeated subscriptions, and unsubscribing.
#include "player/core/event_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace ovix::mp {
namespace {

// Bob Jenkins' lookup3 hashlittle, a byte at a time, as published.
uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// The text is taken in 12-byte blocks, each added to a, b and c and then mixed; the last 1 to 12
// bytes go through a different final mix, and c is the result. Unsigned wraparound is part of the
// arithmetic.
uint32_t Lookup3(const std::string& text, uint32_t initval) {
    const auto* k = reinterpret_cast<const uint8_t*>(text.data());
    size_t length = text.size();
    uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + static_cast<uint32_t>(length) + initval;
    // Reads n bytes with the lowest first, whatever the machine's byte order: "ab" gives 0x6261. k
    // is captured by reference, so the offsets follow the current block after k moves on.
    auto word = [&](size_t i, size_t n) {
        uint32_t w = 0;
        for (size_t j = 0; j < n; ++j) w |= static_cast<uint32_t>(k[i + j]) << (8 * j);
        return w;
    };
    // Strictly more than 12, so that a full last block is left for the final mix. A text of 30
    // bytes takes two rounds and leaves 6.
    while (length > 12) {
        a += word(0, 4);
        b += word(4, 4);
        c += word(8, 4);
        // Each step uses what the one before has just changed, so reordering them would change the
        // hash.
        a -= c, a ^= Rot(c, 4), c += b;
        b -= a, b ^= Rot(a, 6), a += c;
        c -= b, c ^= Rot(b, 8), b += a;
        a -= c, a ^= Rot(c, 16), c += b;
        b -= a, b ^= Rot(a, 19), a += c;
        c -= b, c ^= Rot(b, 4), b += a;
        length -= 12;
        k += 12;
    }
    // Only an empty text gets here with 0, as the loop leaves at least 1; it returns the start
    // value unmixed.
    if (length == 0) return c;
    // Missing tail bytes count as zero. With 6 left, a takes four, b takes two and c nothing.
    a += word(0, length < 4 ? length : 4);
    if (length > 4) b += word(4, length < 8 ? length - 4 : 4);
    if (length > 8) c += word(8, length - 8);
    c ^= b, c -= Rot(b, 14);
    a ^= c, a -= Rot(c, 11);
    b ^= a, b -= Rot(a, 25);
    c ^= b, c -= Rot(b, 16);
    a ^= c, a -= Rot(c, 4);
    b ^= a, b -= Rot(a, 14);
    c ^= b, c -= Rot(b, 24);
    return c;
}

TEST(EventBus, TypeIdsAreLookup3OfTheirNames) {
    // The reference first, on the vectors published with lookup3.
    ASSERT_EQ(Lookup3("", 0), 0xdeadbeefu);
    // The seed is added to the start value, so this is 0xdeadbeef doubled and cut to 32 bits.
    ASSERT_EQ(Lookup3("", 0xdeadbeef), 0xbd5b7ddeu);
    ASSERT_EQ(Lookup3("Four score and seven years ago", 0), 0x17770551u);
    ASSERT_EQ(Lookup3("Four score and seven years ago", 1), 0xcd628161u);

    CEventBus bus;
    const struct {
        const char* name;
        // An address, not a copy: the id is read in the loop below, after the bus has been
        // constructed.
        const uint32_t* id;
    } kTypes[] = {
        {"DEVENT_TYPE__TIMER_SLEEP", &DEVENT_TYPE__TIMER_SLEEP},
        {"DEVENT_TYPE__TIMER_SLEEP_VALUE", &DEVENT_TYPE__TIMER_SLEEP_VALUE},
        {"DEVENT_TYPE__TIMER_WAKE", &DEVENT_TYPE__TIMER_WAKE},
        {"DEVENT_TYPE__RG_ENABLE", &DEVENT_TYPE__RG_ENABLE},
        {"DEVENT_TYPE__RG_VALUE", &DEVENT_TYPE__RG_VALUE},
        {"DEVENT_TYPE__LRC_ENABLE", &DEVENT_TYPE__LRC_ENABLE},
        {"DEVENT_TYPE__RATING_VALUE", &DEVENT_TYPE__RATING_VALUE},
        {"DEVENT_TYPE__UPDATE_TAGS", &DEVENT_TYPE__UPDATE_TAGS},
        {"DEVENT_TYPE__UPNP_DEVICE", &DEVENT_TYPE__UPNP_DEVICE},
        {"DEVENT_TYPE__PB_MODE", &DEVENT_TYPE__PB_MODE},
        {"DEVENT_TYPE__PB_MODE_TYPE", &DEVENT_TYPE__PB_MODE_TYPE},
        {"DEVENT_TYPE__SFX_DEVICE", &DEVENT_TYPE__SFX_DEVICE},
        {"DEVENT_TYPE__SFX_CHANGED", &DEVENT_TYPE__SFX_CHANGED},
        {"DEVENT_TYPE__PLIST_RENAME", &DEVENT_TYPE__PLIST_RENAME},
        {"DEVENT_TYPE__PLIST_ADD", &DEVENT_TYPE__PLIST_ADD},
        {"DEVENT_TYPE__PLIST_DEL", &DEVENT_TYPE__PLIST_DEL},
        {"DEVENT_TYPE__PLIST_INACTIVE", &DEVENT_TYPE__PLIST_INACTIVE},
        {"DEVENT_TYPE__SPECTR_MODE", &DEVENT_TYPE__SPECTR_MODE},
        {"DEVENT_TYPE__SPECTR_FOLLOW", &DEVENT_TYPE__SPECTR_FOLLOW},
        {"DEVENT_TYPE__FTP_SERVER", &DEVENT_TYPE__FTP_SERVER},
        {"DEVENT_TYPE__FTP_CLIENTS", &DEVENT_TYPE__FTP_CLIENTS},
        {"DEVENT_TYPE__SRC_RENAME", &DEVENT_TYPE__SRC_RENAME},
        {"DEVENT_TYPE__SRC_ADD", &DEVENT_TYPE__SRC_ADD},
        {"DEVENT_TYPE__SRC_DEL", &DEVENT_TYPE__SRC_DEL},
        {"DEVENT_TYPE__SRC_STATE", &DEVENT_TYPE__SRC_STATE},
        {"DEVENT_TYPE__SRC_REFRESH", &DEVENT_TYPE__SRC_REFRESH},
        {"DEVENT_TYPE__DSP_TEMPO_ENABLE", &DEVENT_TYPE__DSP_TEMPO_ENABLE},
        {"DEVENT_TYPE__DSP_TEMPO_VALUE", &DEVENT_TYPE__DSP_TEMPO_VALUE},
        {"DEVENT_TYPE__DSP_FRC_ENABLE", &DEVENT_TYPE__DSP_FRC_ENABLE},
        {"DEVENT_TYPE__TRACK_STATE", &DEVENT_TYPE__TRACK_STATE},
        {"DEVENT_TYPE__DB_CLEAR_CACHE", &DEVENT_TYPE__DB_CLEAR_CACHE},
        {"DEVENT_TYPE__UI_MULTISEL_MODE", &DEVENT_TYPE__UI_MULTISEL_MODE},
        {"DEVENT_TYPE__CLEAR_SEARCH", &DEVENT_TYPE__CLEAR_SEARCH},
        {"DEVENT_TYPE__PLAY_STATE", &DEVENT_TYPE__PLAY_STATE},
        {"DEVENT_TYPE__NETWORK_STATE", &DEVENT_TYPE__NETWORK_STATE},
        {"DEVENT_TYPE__VOLUME_GLOBAL", &DEVENT_TYPE__VOLUME_GLOBAL},
        {"DEVENT_TYPE__KEYBOARD", &DEVENT_TYPE__KEYBOARD},
        {"DEVENT_TYPE__UI_SUSPENDED", &DEVENT_TYPE__UI_SUSPENDED},
        {"DEVENT_TYPE__PROGRESS_NOTICE", &DEVENT_TYPE__PROGRESS_NOTICE},
        {"DEVENT_TYPE__RECORD_STATE", &DEVENT_TYPE__RECORD_STATE},
        {"DEVENT_TYPE__MAIN_SCR_CHANGED", &DEVENT_TYPE__MAIN_SCR_CHANGED},
        {"DEVENT_TYPE__PROFILE", &DEVENT_TYPE__PROFILE},
        {"DEVENT_TYPE__ATH", &DEVENT_TYPE__ATH},
        {"DEVENT_TYPE__TRACK_LIST", &DEVENT_TYPE__TRACK_LIST},
    };
    // A new type needs its row above and both counts raised.
    ASSERT_EQ(std::size(kTypes), 44u);
    std::set<uint32_t> distinct;
    for (const auto& type : kTypes) {
        EXPECT_EQ(*type.id, Lookup3(type.name, 0)) << type.name;
        distinct.insert(*type.id);
    }
    // The set drops equal ids, so a smaller size means that two names share an id and their events
    // could not be told apart.
    EXPECT_EQ(distinct.size(), 44u);
    // A name of 23 bytes takes one full round and leaves a tail of 11.
    EXPECT_EQ(std::strlen("DEVENT_TYPE__PLAY_STATE"), 23u);
}

// What the callbacks heard: "<listener>:<callback>".
std::vector<std::string> g_heard;
const void* g_last_argument = nullptr;

// The letter is a template argument, so each one makes a separate function with the same
// signature, and the record shows which callback ran. The listener must point at a terminated
// string.
template <char Name>
void Heard(void* listener, const void* argument) {
    g_heard.push_back(std::string(static_cast<const char*>(listener)) + ":" + Name);
    g_last_argument = argument;
}

class EventBusTest : public ::testing::Test {
protected:
    // The bus is new for each test, but the record is global and would carry over.
    void SetUp() override { g_heard.clear(); }
    CEventBus bus;
    // The address of an array identifies its listener; its text, one letter and a terminator, is
    // what Heard records.
    char a[2] = "A", b[2] = "B", c[2] = "C";
    const uint32_t t = 0x1234, u = 0x5678;
};

TEST_F(EventBusTest, ListenersHearInSubscriptionOrderWithTheArgumentUntouched) {
    // B comes before A here, so a bus that sorted listeners by name or address would give another
    // order.
    bus.Subscribe(b, t, &Heard<'f'>);
    bus.Subscribe(a, t, &Heard<'f'>);
    bus.Subscribe(c, t, &Heard<'g'>);
    bus.Subscribe(a, u, &Heard<'h'>);
    const SEventArg arg{kEventArgBool, 1};
    bus.Dispatch(t, &arg);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"B:f", "A:f", "C:g"}));
    EXPECT_EQ(g_last_argument, &arg);

    g_heard.clear();
    bus.Dispatch(0x9999, &arg);  // nobody subscribed
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(EventBusTest, APairIsSubscribedOnceWhateverTheCallback) {
    bus.Subscribe(a, t, &Heard<'f'>);
    bus.Subscribe(a, t, &Heard<'f'>);
    // Another callback for the same pair does not replace the first: f is heard once per dispatch
    // and g not at all.
    bus.Subscribe(a, t, &Heard<'g'>);
    bus.Dispatch(t, nullptr);
    bus.Dispatch(t, nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"A:f", "A:f"}));
}

TEST_F(EventBusTest, UnsubscribeAllSilencesAListenerUntilItSubscribesAgain) {
    bus.Subscribe(a, t, &Heard<'f'>);
    bus.Subscribe(a, u, &Heard<'f'>);
    bus.Subscribe(b, t, &Heard<'g'>);
    bus.UnsubscribeAll(a);
    bus.UnsubscribeAll(c);  // never subscribed
    bus.Dispatch(t, nullptr);
    bus.Dispatch(u, nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"B:g"}));

    g_heard.clear();
    // Only u comes back: the dispatch of t still reaches B alone.
    bus.Subscribe(a, u, &Heard<'h'>);
    bus.Dispatch(u, nullptr);
    bus.Dispatch(t, nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"A:h", "B:g"}));
}

// A listener that leaves the bus from inside its own callback.
CEventBus* g_bus = nullptr;
// A callback gets only the listener and the argument, so the bus comes through g_bus, which must
// be set before the dispatch.
void LeaveBus(void* listener, const void*) {
    g_heard.push_back(std::string(static_cast<const char*>(listener)) + ":leave");
    g_bus->UnsubscribeAll(listener);
}

TEST_F(EventBusTest, ACallbackMayLeaveTheBusWhileItIsDispatched) {
    g_bus = &bus;
    bus.Subscribe(a, t, &LeaveBus);
    bus.Dispatch(t, nullptr);  // the type's last subscriber goes: its list with it
    // This dispatch finds nobody, so the record keeps the one entry from the call in which A left.
    bus.Dispatch(t, nullptr);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"A:leave"}));
}

}  // namespace
}  // namespace ovix::mp

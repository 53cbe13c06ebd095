// The spectrum's rates and switches on a player without an engine: the
// rate follows the track only when asked and only downwards; each switch
// stores its setting, tells the widgets once per change (with its kind and
// value), and the axis switch stays quiet while the interface is suspended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/event_bus.h"
#include "player/player.h"

namespace ovix::mp {
namespace {

struct SpectrumEvents {
    std::vector<std::string> seen;
    static void OnMode(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SpectrumEvents*>(self)->seen.push_back("mode " + std::to_string(a->kind) + ":" +
                                                           std::to_string(a->value));
    }
    static void OnFollow(void* self, const void* arg) {
        const auto* a = static_cast<const SEventArg*>(arg);
        static_cast<SpectrumEvents*>(self)->seen.push_back("follow " + std::to_string(a->kind) +
                                                           ":" + std::to_string(a->value));
    }
};

TEST(SpectrumDisplay, RatesFollowTheTrackOnlyDownwards) {
    CPlayer p;
    p.settings.SfxFrequency = 48000;
    struct Case {
        bool follow;
        uint32_t track;
        int32_t display, output;
    } cases[] = {
        {false, 44100, 48000, 48000},
        {true, 44100, 44100, 48000},
        {true, 96000, 48000, 48000},
        {true, 0, 48000, 48000},  // no track rate known
    };
    for (const Case& c : cases) {
        p.soundOptions.SpectrTrackFreqMax = c.follow;
        p.soundRate = c.track;
        const CPlayer::SSpectrumRates r = p.GetSpectrumRates();
        EXPECT_EQ(c.display, r.display) << c.follow << " " << c.track;
        EXPECT_EQ(c.output, r.output) << c.follow << " " << c.track;
    }
}

TEST(SpectrumDisplay, SwitchesStoreAndAnnounceOncePerChange) {
    CPlayer p;
    SpectrumEvents events;
    p.eventBus->Subscribe(&events, DEVENT_TYPE__SPECTR_MODE, &SpectrumEvents::OnMode);
    p.eventBus->Subscribe(&events, DEVENT_TYPE__SPECTR_FOLLOW, &SpectrumEvents::OnFollow);
    p.settings.FreqScaleType = 1;
    p.soundOptions.SpectrTrackFreqMax = false;

    p.SetFreqScaleType(0);
    p.SetFreqScaleType(0);  // unchanged: nothing
    p.SetSpectrumFollowTrack(true);
    p.SetSpectrumFollowTrack(true);
    p.SetFreqScaleType(1);
    EXPECT_EQ((std::vector<std::string>{"mode 3:0", "follow 1:1", "mode 3:1"}), events.seen);
    EXPECT_EQ(1, p.settings.FreqScaleType);
    EXPECT_TRUE(p.soundOptions.SpectrTrackFreqMax);

    events.seen.clear();
    p.uiSuspended = true;
    p.SetFreqScaleType(0);
    EXPECT_EQ(0, p.settings.FreqScaleType) << "stored while suspended";
    EXPECT_TRUE(events.seen.empty()) << "no widget to tell";
    p.eventBus->UnsubscribeAll(&events);
}

}  // namespace
}  // namespace ovix::mp

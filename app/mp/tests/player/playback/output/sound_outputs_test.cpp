// A sound's output list takes a bus only while it has room and its next slot
// is free; without an output a sound has nothing to join and the tone is not
// made.
#include "player/playback/output/sound_outputs.h"

#include <gtest/gtest.h>

#include "player/playback/engine_outputs.h"
#include "player/player.h"

namespace ovix::mp {
namespace {

TEST(SoundOutputs, ABusIsAppendedOnlyIntoAFreeNextSlot) {
    int a = 0, b = 0, c = 0;
    const struct {
        const char* what;
        uint32_t count;
        bool nextTaken;
        bool appended;
    } cases[] = {
        {"empty list", 0, false, true},
        {"one left", kMaxSoundOutputs - 1, false, true},
        {"full", kMaxSoundOutputs, false, false},
        {"next slot taken", 2, true, false},
    };
    for (const auto& k : cases) {
        SSoundOutputList list;
        for (uint32_t i = 0; i < k.count; ++i) list.buses[i] = &a;
        list.count = k.count;
        if (k.nextTaken) list.buses[k.count] = &b;
        const SSoundOutputList before = list;
        EXPECT_EQ(AppendOutputBus(list, &c), k.appended) << k.what;
        if (k.appended) {
            EXPECT_EQ(list.count, k.count + 1) << k.what;
            EXPECT_EQ(list.buses[k.count], &c) << k.what;
        } else {
            EXPECT_EQ(list.count, before.count) << k.what;
            EXPECT_EQ(list.buses, before.buses) << k.what;
        }
    }
}

TEST(SoundOutputs, WithoutAnOutputNothingIsAttachedAndNoToneIsMade) {
    CPlayer player;
    EXPECT_EQ(playback::AttachSoundToOutputs(player, 7), CPlayer::kAttachOk);
    playback::PlayActionTone(player);
    EXPECT_EQ(player.ActionTone(), 0u);
}

}  // namespace
}  // namespace ovix::mp

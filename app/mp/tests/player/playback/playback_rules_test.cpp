// The end-of-track rules as case tables (loop switch x loop mode x list), and
// the player's reaction to the end of a track as far as it moves the list:
// the hold modes Single and SingleNext count only while the loop switch is
// on, so with it off the end of a track moves on like the list mode.
#include "player/playback/playback_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "../playlists/play_list_builder.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"

namespace ovix::mp {
namespace {

using namespace rules;

// One row of the table below. The braces fill SLoopFacts by position, so a field added or moved
// there shifts the meaning of each row without a compile error as long as the types still convert.
struct LoopCase {
    const char* name;
    SLoopFacts facts;
    bool repeats;
    // No row expects both answers to be true: a track either starts again, is held, or is left to
    // the list.
    bool holds;
};

TEST(PlaybackRules, RepeatAndHoldByLoopSwitchModeAndList) {
    // Neighbouring rows mostly differ in one fact, which shows what decides. With the loop on in
    // list mode, count 5 gives no repeat, count 1 gives a repeat, and count 1 with kind kListQueue
    // gives none again. The renderer list turns off both the repeat of kLoopTrack and the hold of
    // kLoopSingle.
    const LoopCase cases[] = {
        // name, {loopOn, mode, hasList, kind, count}, repeats, holds
        {"off: list", {false, kLoopList, true, 6, 5}, false, false},
        {"off: track", {false, kLoopTrack, true, 6, 5}, false, false},
        {"off: single (moves on)", {false, kLoopSingle, true, 6, 5}, false, false},
        {"off: single next (moves on)", {false, kLoopSingleNext, true, 6, 5}, false, false},
        {"off: one entry", {false, kLoopList, true, 6, 1}, false, false},
        {"off: no list", {false, kLoopList, false, 0, 0}, false, false},
        {"on: list of many", {true, kLoopList, true, 6, 5}, false, false},
        {"on: list of one", {true, kLoopList, true, 6, 1}, true, false},
        {"on: dynamic queue of one", {true, kLoopList, true, kListQueue, 1}, false, false},
        {"on: track", {true, kLoopTrack, true, 6, 5}, true, false},
        {"on: track in the renderer list",
         {true, kLoopTrack, true, kListRenderer, 5},
         false,
         false},
        {"on: list, no list", {true, kLoopList, false, 0, 0}, true, false},
        {"on: track, no list", {true, kLoopTrack, false, 0, 0}, true, false},
        {"on: single, no list", {true, kLoopSingle, false, 0, 0}, false, true},
        {"on: single", {true, kLoopSingle, true, 6, 5}, false, true},
        {"on: single next", {true, kLoopSingleNext, true, 6, 5}, false, true},
        {"on: single in the renderer list",
         {true, kLoopSingle, true, kListRenderer, 5},
         false,
         false},
        {"on: list once", {true, kLoopListOnce, true, 6, 5}, false, false},
        {"on: sequential", {true, kLoopSequential, true, 6, 5}, false, false},
        {"on: A-B", {true, kLoopAB, true, 6, 5}, false, false},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rules are asked about the same facts, so a row also fails when the wrong one of the
        // two answers yes.
        EXPECT_EQ(RepeatsTrack(c.facts), c.repeats);
        EXPECT_EQ(HoldsTrack(c.facts), c.holds);
    }
}

TEST(PlaybackRules, WhatFollowsTheEndOfATrack) {
    struct Case {
        const char* name;
        // Positional again; as the rows show, the order is user stop, explicit next, repeat,
        // stream ended, hold, capture.
        SEndFacts facts;
        EEndAction action;
    };
    // The rows with several flags fix the precedence: a user stop wins although repeat and hold
    // are set too, and repeat wins over a hold. The empty braces make every flag false, which
    // leaves the plain move to the next track.
    const Case cases[] = {
        {"plays out", {}, EEndAction::kMoveOn},
        {"stopped by the user (even at 95 %)",
         {true, false, true, false, true, false},
         EEndAction::kUserStop},
        {"explicit next", {false, true, false, false, false, false}, EEndAction::kReplay},
        {"repeat", {false, false, true, false, false, false}, EEndAction::kReplay},
        {"repeat wins over a hold", {false, false, true, false, true, false}, EEndAction::kReplay},
        {"a stream ended", {false, false, false, true, false, false}, EEndAction::kStay},
        {"held on the track", {false, false, false, false, true, false}, EEndAction::kStay},
        {"a capture runs", {false, false, false, false, false, true}, EEndAction::kStay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideEnd(c.facts), c.action);
    }
}

TEST(PlaybackRules, WhatFollowsTheEndOfTheList) {
    struct Case {
        bool loopOn;
        int32_t mode;
        // Counts only together with the loop switch and kLoopListOnce: the same true gives
        // kStopRewind with the loop off, and also under kLoopSingle.
        bool plistOnceRewind;
        EListEndAction action;
    };
    const Case cases[] = {
        {false, kLoopList, false, EListEndAction::kStopRewind},
        {false, kLoopSequential, false, EListEndAction::kStopRewind},
        {false, kLoopListOnce, true, EListEndAction::kStopRewind},
        {true, kLoopList, false, EListEndAction::kStopRewind},
        {true, kLoopSequential, false, EListEndAction::kNeighbourList},
        {true, kLoopListOnce, false, EListEndAction::kStopRewind},
        {true, kLoopListOnce, true, EListEndAction::kBackToFirst},
        {true, kLoopSingle, true, EListEndAction::kStopRewind},
    };
    for (const Case& c : cases) {
        // These rows have no name, so the trace is built from the inputs to tell which one failed.
        SCOPED_TRACE(::testing::Message() << "loop " << c.loopOn << " mode " << c.mode << " rewind "
                                          << c.plistOnceRewind);
        EXPECT_EQ(DecideListEnd(c.loopOn, c.mode, c.plistOnceRewind), c.action);
    }
}

// The end of the first of three entries, with the engine's report taken on
// the main thread: where the list's cursor stands afterwards. The track
// change itself is the neighbour's (here no entry opens), so the walk tries
// the following entries until the list ends.
TEST(PlaybackRules, EndOfTrackMovesTheListOnlyWhenNoModeHoldsIt) {
    struct Case {
        const char* name;
        bool loopOn;
        int32_t mode;
        bool stoppedByUser;
        // Whether the cursor is expected to have left the first entry.
        bool moves;
    };
    const Case cases[] = {
        {"loop off, list", false, kLoopList, false, true},
        {"loop off, single: moves on like the engine does", false, kLoopSingle, false, true},
        {"loop off, single next", false, kLoopSingleNext, false, true},
        {"loop on, single: held", true, kLoopSingle, false, false},
        {"loop on, single next: held", true, kLoopSingleNext, false, false},
        {"loop on, list", true, kLoopList, false, true},
        {"stopped by the user", false, kLoopList, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so that neither the cursor nor the settings of one case reach
        // the next.
        CPlayer player;
        CPlayList list;
        list.type = 6;
        mp::testing::FillList(list, {11, 12, 13});
        list.SetCurrentPos(list.position);
        player.SetActiveList(&list);
        player.MutableSettings().PbMode = c.loopOn;
        player.MutableSettings().PbModeType = c.mode;
        // Set beforehand so that the check for not playing below proves a change made by
        // OnPlaybackStopped.
        player.PlaybackPart().SetPlaying(true);
        // A stop reason other than 0 is what makes this the user's stop; 0 lets the loop rules
        // decide.
        player.PlaybackPart().Marks().stopReason = c.stoppedByUser ? 1 : 0;
        player.OnPlaybackStopped();
        EXPECT_FALSE(player.IsPlaying());
        // Asserted because the next line dereferences the entry; it also requires that a walk past
        // the last entry leaves a current one.
        ASSERT_NE(list.GetCurrentEntry(), nullptr);
        // Compared with the first id only, since the walk may go beyond 12. For loop on with
        // kLoopSingle the id stays 11, so the comparison gives false, as the row expects.
        EXPECT_EQ(list.GetCurrentEntry()->id != 11, c.moves);
        // The list is declared after the player and so destroyed before it; detaching it first
        // keeps the player from holding a pointer to a dead list, during Shutdown and in its own
        // destructor.
        player.SetActiveList(nullptr);
        player.Shutdown();
    }
}

}  // namespace
}  // namespace ovix::mp

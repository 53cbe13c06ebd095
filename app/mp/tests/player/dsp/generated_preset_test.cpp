// Generated replies applied by the player's reply task: a preset reply
// becomes a new equaliser or correction preset at the front of its list
// (written out as a preset file that xmllint checks against the file's
// schema); a refused one adds nothing and shows the wrong-structure text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "player/core/player_posts.h"
#include "player/player.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "settings/eq_presets.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"

namespace ovix::mp {
namespace {

using kestrov::testing::TempDir;

// The refusal test compares the reply's text with this whole string, so a change to the player's
// wording has to be made here too.
constexpr char kGeneratedWrong[] =
    "Gen AI: got wrongly structured reply from AI engine, inform the developer!";

// One player serves a whole test, and its lists grow from one delivery to the next. The tests
// therefore compare list sizes with a count taken just before each delivery, not with fixed
// numbers.
class GeneratedReplies : public ::testing::Test {
protected:
    // The reply as the request's handler posts it, then the task as the
    // drain runs it; the reply's text afterwards.
    std::string Deliver(int32_t kind, const std::string& generated, bool ok) {
        // The test never deletes the reply or its detail: once posted, the reply is reached only
        // through the task's payload.
        auto* reply = new SGenReply;
        reply->text = generated;
        reply->detail = new SGenReplyDetail;
        reply->detail->text = generated;
        reply->costs[0] = 10;
        reply->costs[1] = 3;
        player.PostGenAIResult(reply, kind, ok);
        oxautil::EventObject* task = posts::TakeFirstQueued(player.GetTaskQueue(), kTaskGenAiReply);
        EXPECT_NE(task, nullptr);
        if (task == nullptr) return {};
        // A second take must find nothing, as one result may queue only one reply task.
        EXPECT_EQ(posts::TakeFirstQueued(player.GetTaskQueue(), kTaskGenAiReply), nullptr);
        player.RunTask(task);
        const auto* payload = TaskPayload<STaskPayload<kTaskGenAiReply>>(task);
        // Copied into a string of its own before the task is released, so the returned text does
        // not depend on the payload still being there.
        const std::string text =
            payload != nullptr && payload->reply != nullptr ? payload->reply->text : "";
        ReleaseTask(task);
        return text;
    }

    TempDir dir{"genpreset"};
    CPlayer player;
};

TEST_F(GeneratedReplies, APresetReplyBecomesTheFrontPresetOfItsListAndAValidFile) {
    // The three bands cover the three ways to give a width: Q, BW and none at all. The second also
    // has a lower-case type and values out of range: frequency 0 must come out as 10 and gain
    // 1e308, far above what a float can hold, as 24.
    const std::string reply = R"({"preset_id": 3, "name": "Warm Vinyl", "preamp": -3.5, "bands": [
        {"filter_type": "LOWSHELF", "freq": 120, "gain": 4, "Q": 0.7},
        {"filter_type": "peakeq", "freq": 0, "gain": 1e308, "BW": 1.5},
        {"filter_type": "HIGHSHELF", "freq": 9000, "gain": -2}]})";
    struct Case {
        int32_t kind;
        // A reference to the player's own list, so its size after the delivery is the live one.
        EQPresetList& list;
        uint32_t area;
    };
    const Case cases[] = {
        {1, player.GetEqPresetList(), settings::kAreaEqPresetFile},
        {2, player.GetFrcPresetList(), settings::kAreaFcPresetFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const size_t before = c.list.size();
        // Clears the marks left by earlier work, so that the area bit checked below can only come
        // from this delivery.
        player.TakeDirtyAreas();
        EXPECT_EQ(Deliver(c.kind, reply, true), reply);
        // Must stop the test on failure, because the next line dereferences the front of the list.
        ASSERT_EQ(c.list.size(), before + 1);
        const SEQPreset& made = *(*c.list.begin())->object;
        EXPECT_EQ(made.name, "Warm Vinyl");
        EXPECT_FLOAT_EQ(made.preamp, -3.5f);
        ASSERT_EQ(made.BandCount(), 3);
        const SEQBand& shelf = made.GetBand(kEqCommonSet, 0);
        EXPECT_EQ(shelf.kind, kEqFilterLowShelf);
        EXPECT_EQ(shelf.form, kEqFormQ);
        EXPECT_FLOAT_EQ(shelf.value, 0.7f);
        const SEQBand& peak = made.GetBand(kEqCommonSet, 1);
        EXPECT_EQ(peak.kind, kEqFilterPeaking);
        EXPECT_EQ(peak.form, kEqFormBandwidth);
        EXPECT_FLOAT_EQ(peak.frequency, 10.0f);
        EXPECT_FLOAT_EQ(peak.gain, 24.0f);
        const SEQBand& high = made.GetBand(kEqCommonSet, 2);
        EXPECT_EQ(high.kind, kEqFilterHighShelf);
        EXPECT_EQ(high.form, kEqFormNone);
        EXPECT_EQ(high.value, 0.0f);
        EXPECT_NE(player.DirtyAreas() & (1u << c.area), 0u);
        // The new preset is left out by address. If it is alone in the list, highest stays -1 and
        // an id of 0 passes.
        int32_t highest = -1;
        for (SEQPresetRef* box : c.list)
            if (box->object != &made)
                highest = std::max(highest, static_cast<int32_t>(box->object->id));
        EXPECT_GT(static_cast<int32_t>(made.id), highest);

        const std::string file = dir.File("presets" + std::to_string(c.kind) + ".xml");
        ASSERT_TRUE(WritePresetFile(file, c.list));
        EXPECT_TRUE(kestrov::testing::Run(
            {"xmllint", "--noout", "--relaxng", std::string(KESTROV_PRESET_SCHEMA), file}));
        std::string name;
        ASSERT_TRUE(kestrov::testing::RunCapture(
            {"xmllint", "--xpath", "string(//*[@name='Warm Vinyl']/@preamp)", file}, name));
        // Compared as a number, so the file may write -3.5 or -3.50.
        EXPECT_FLOAT_EQ(std::stof(name), -3.5f) << name;
    }
}

TEST_F(GeneratedReplies, ARefusedPresetAddsNothingAndSaysTheReplyWasWrong) {
    std::string band = R"({"filter_type": "PEAKEQ", "freq": 100, "gain": 1})";
    std::string bands61 = band;
    // Starts from one band and adds 60 more, which makes 61.
    for (int i = 1; i < 61; ++i) bands61 += "," + band;
    // In order: NaN, which JSON does not have; 61 bands; a number given as a string; 1e400, which
    // is too large even for a double; no preamp; and an array where an object is needed. Unlike
    // the finite 1e308 of the test above, 1e400 is refused and not limited.
    const std::string cases[] = {
        R"({"name": "n", "preamp": 0, "bands": [{"filter_type": "PEAKEQ", "freq": NaN, "gain": 0}]})",
        R"({"name": "n", "preamp": 0, "bands": [)" + bands61 + "]}",
        R"({"name": "n", "preamp": 0, "bands": [{"filter_type": "PEAKEQ", "freq": "100", "gain": 0}]})",
        R"({"name": "n", "preamp": 0, "bands": [{"filter_type": "PEAKEQ", "freq": 1e400, "gain": 0}]})",
        R"({"name": "n", "bands": [)" + band + "]}",
        "[]",
    };
    for (const std::string& c : cases) {
        // Cut to 90 characters, as the case with 61 bands would flood the trace.
        SCOPED_TRACE(c.substr(0, 90));
        const size_t eq = player.GetEqPresetList().size();
        const size_t frc = player.GetFrcPresetList().size();
        player.TakeDirtyAreas();
        EXPECT_EQ(Deliver(1, c, true), kGeneratedWrong);
        EXPECT_EQ(Deliver(2, c, true), kGeneratedWrong);
        EXPECT_EQ(player.GetEqPresetList().size(), eq);
        EXPECT_EQ(player.GetFrcPresetList().size(), frc);
        EXPECT_EQ(player.DirtyAreas(), 0u);
    }
    // A failed request's message stands as it came.
    EXPECT_EQ(Deliver(1, "Google API Error: 503", false), "Google API Error: 503");
}

}  // namespace
}  // namespace ovix::mp

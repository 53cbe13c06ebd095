// The equaliser presets: the built-in catalogues, the generated band sets,
// the channel sets and the engine block a preset carries.
#include "settings/eq_presets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace ovix::mp;

// The create call hands over a raw pointer that the caller owns, and null for an index outside the
// catalogue. The 7 is the id the new preset must carry.
std::unique_ptr<SEQPreset> Graphic(int32_t index) {
    return std::unique_ptr<SEQPreset>(CreateGraphicPreset(index, 7));
}
std::unique_ptr<SEQPreset> Parametric(int32_t index) {
    return std::unique_ptr<SEQPreset>(CreateParametricPreset(index, 7));
}

// One expected catalogue row; bands is also used as the first index past the preset's last band.
struct GraphicCase {
    int32_t index;
    const char* name;
    int32_t bands;
    float preamp;
};

TEST(EqCatalogue, GraphicEntriesCarryTheirNamesBandsAndPreamp) {
    const GraphicCase cases[] = {
        {0, "Flat (10-Band Graphic)", 10, 0.0f},
        {1, "Acoustic (10-Band Graphic)", 10, -2.375f},
        {3, "Dance (10-Band Graphic)", 10, -3.5f},
        {9, "Loudness (10-Band Graphic)", 10, -3.0f},
        {18, "Bass Reducer (10-Band Graphic)", 10, 0.0f},
        {20, "Treble Reducer (10-Band Graphic)", 10, 0.0f},
        {21, "Flat 16k (20-Band Graphic)", 20, 0.0f},
        {30, "Flat 20k (60-Band Graphic)", 60, 0.0f},
    };
    for (const GraphicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = Graphic(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->BandCount(), c.bands);
        EXPECT_EQ(p->preamp, c.preamp);
        EXPECT_EQ(p->id, 7u);
        EXPECT_EQ(p->params.EffectType, ovix::sfx::kEffectEqualiser);
        // Reading one past the last band must give the empty band, not memory behind the array;
        // for 10 bands that is index 10.
        EXPECT_EQ(p->GetBand(-1, static_cast<uint32_t>(c.bands)).kind, kEqFilterNull);
        EXPECT_EQ(p->GetBand(-1, static_cast<uint32_t>(c.bands)).form, kEqFormNone);
    }
    // The last valid indices are 30 for graphic and 21 for parametric presets. A negative index is
    // refused as well.
    EXPECT_EQ(Graphic(31), nullptr);
    EXPECT_EQ(Graphic(-1), nullptr);
    EXPECT_EQ(Parametric(22), nullptr);
}

TEST(EqCatalogue, FixedGraphicBandsAreOctavePeaks) {
    const auto acoustic = Graphic(1);
    const float centres[10] = {31.25f, 62.5f, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // The largest gain here, 2.375, is the preamp of this preset with its sign turned (-2.375), so
    // the loudest band ends at 0.
    const float gains[10] = {2.375f, 2.25f, 2, 0.5f, 0.875f, 0.875f, 1.75f, 2, 1.75f, 1};
    for (uint32_t i = 0; i < 10; ++i) {
        const SEQBand& b = acoustic->GetBand(-1, i);
        EXPECT_EQ(b.kind, kEqFilterPeaking);
        EXPECT_EQ(b.frequency, centres[i]);
        EXPECT_EQ(b.form, kEqFormBandwidth);
        EXPECT_EQ(b.value, 1.0f);
        EXPECT_EQ(b.gain, gains[i]);
    }
    // "Deep" and "Electronic" share their gains.
    const auto deep = Graphic(4);
    auto electronic = Graphic(5);
    // With the names made equal, the comparison can only fail on the presets' other contents.
    electronic->name = deep->name;
    EXPECT_TRUE(*deep == *electronic);
}

struct GeneratedCase {
    const char* what;
    bool graphic;
    int32_t index;
    int32_t bands;
    // Bands are laid downwards from the highest: lowest = highest / 2^(step * (bands - 1)). For 20
    // bands from 16000 Hz at half an octave that is 16000 / 2^9.5, or about 22.10 Hz.
    float step;     // octaves between bands
    double lowest;  // Hz, to 0.01
    double highest;
};

TEST(EqCatalogue, GeneratedSetsSpanTheirOctaves) {
    const GeneratedCase cases[] = {
        {"20 graphic from 16 kHz", true, 21, 20, 0.5f, 22.10, 16000},
        {"60 graphic from 20 kHz", true, 30, 60, 1.0f / 6.0f, 21.92, 20000},
        {"11 parametric", false, 8, 11, 0.713091f, 128.43, 18000},
        {"20 parametric", false, 17, 20, 0.375f, 128.95, 18000},
        {"60 parametric", false, 21, 60, 0.134867f, 80.48, 20000},
    };
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = c.graphic ? Graphic(c.index) : Parametric(c.index);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->BandCount(), c.bands);
        const SEQBand& low = p->GetBand(-1, 0);
        const SEQBand& high = p->GetBand(-1, static_cast<uint32_t>(c.bands - 1));
        EXPECT_NEAR(low.frequency, c.lowest, 0.005);
        EXPECT_EQ(high.frequency, static_cast<float>(c.highest));
        // Band 1 is read because the outer bands of a parametric set are shelves, whose value is
        // not the step.
        EXPECT_NEAR(p->GetBand(-1, 1).value, c.step, 1e-6);
        EXPECT_EQ(p->preamp, 0.0f);
        if (c.graphic) {
            EXPECT_EQ(low.kind, kEqFilterPeaking);
            EXPECT_EQ(high.kind, kEqFilterPeaking);
        } else {
            EXPECT_EQ(low.kind, kEqFilterLowShelf);
            EXPECT_EQ(high.kind, kEqFilterHighShelf);
            // Compared bit for bit, so even the neighbouring float would fail.
            EXPECT_EQ(std::bit_cast<uint32_t>(low.value), 0x3F3504F3u);
        }
    }
    EXPECT_EQ(Parametric(0)->name, "4-Band Parametric (Default)");
    EXPECT_EQ(Parametric(18)->name, "30-Band Parametric");
    EXPECT_EQ(Parametric(7)->BandCount(), 10);
}

// Channel -1 addresses the common set, used while no channel has its own. The steps build on each
// other: the gain changed in channel 0 is what the later fold and range checks look for.
TEST(EqPreset, ChannelSetsCopyAndFoldBack) {
    auto p = Graphic(1);
    EXPECT_EQ(p->params.At<void*>(ovix::sfx::kEqTableOffset), nullptr);
    EXPECT_EQ(p->GetBand(3, 0).kind, kEqFilterNull);  // no such set: the empty band
    p->SetBand(3, 0, SEQBand{kEqFilterPeaking, 1, 1, 1, 1});
    // Channel 3 has no set, so the SetBand before it stored nothing that a gain could change, and
    // false reports that.
    EXPECT_FALSE(p->SetBandGain(3, 0, 5.0f));

    p->SetChannelCount(2);
    ASSERT_EQ(p->ChannelSetCount(), 2u);
    EXPECT_EQ(p->params.At<uint32_t>(ovix::sfx::kEqSetCountOffset), 2u);
    // The engine block holds a bare pointer into the preset's own vector, so it must be stored
    // anew whenever that vector may have moved.
    EXPECT_EQ(p->params.At<SEQBand**>(ovix::sfx::kEqTableOffset), p->channelPointers.data());
    EXPECT_EQ(p->GetBand(1, 0).gain, 2.375f);
    EXPECT_TRUE(p->SetBandGain(0, 0, -4.0f));
    // True means the gain changed; setting -4 a second time changes nothing.
    EXPECT_FALSE(p->SetBandGain(0, 0, -4.0f));
    p->SetChannelCount(3);  // the new set copies the last one
    // Set 2 has 2.375 from set 1; a copy of set 0 would show -4.
    EXPECT_EQ(p->GetBand(2, 0).gain, 2.375f);
    p->SetChannelCount(0);  // channel 0 becomes the common set
    EXPECT_EQ(p->ChannelSetCount(), 0u);
    // Folding back keeps channel 0's edit and drops the other sets.
    EXPECT_EQ(p->GetBand(-1, 0).gain, -4.0f);
    EXPECT_EQ(p->params.At<void*>(ovix::sfx::kEqTableOffset), nullptr);

    const auto range = p->GetGainRange();
    EXPECT_EQ(range.first, -4.0f);
    // Band 0 went from 2.375 to -4, so the next highest gain, 2.25, is now the top of the range.
    EXPECT_EQ(range.second, 2.25f);
    p->ResetGains();
    EXPECT_EQ(p->GetGainRange(), std::make_pair(0.0f, 0.0f));
}

// A gap of about 4e-7 at 0.5 still counts as equal, while one of about 1e-4 at 10 does not.
TEST(EqPreset, PreampsCompareWithinTheirTolerance) {
    auto a = Graphic(2);
    auto b = Graphic(2);
    a->preamp = 0.5f;
    b->preamp = 0.5000004f;
    EXPECT_TRUE(*a == *b);
    a->preamp = 10.0f;
    b->preamp = 10.0001f;
    EXPECT_FALSE(*a == *b);
    SEQPreset copy;
    copy = *a;
    EXPECT_TRUE(copy == *a);
    EXPECT_EQ(copy.name, a->name);
}

// The counter is raised before each use: from 100 the single preset gets 101, then the 31
// catalogue entries get 102 to 132.
TEST(EqPresetList, CatalogueIdsFollowTheCounter) {
    EQPresetList list;
    int32_t counter = 100;
    list.AddGraphic(3, counter);
    list.AddAllGraphic(counter);
    EXPECT_EQ(counter, 132);
    ASSERT_EQ(list.size(), 32u);
    // The catalogue went in front of the earlier preset, in its order.
    auto it = list.begin();
    EXPECT_EQ((*it)->object->id, 102u);
    EXPECT_EQ((*it)->object->name, "Flat (10-Band Graphic)");
    EXPECT_EQ(list.GetMaxId(), 132u);
    EXPECT_EQ((*std::prev(list.end()))->object->id, 101u);
    list.clear();
    // An empty list reports 0 as its highest id.
    EXPECT_EQ(list.GetMaxId(), 0u);
    // The argument is the smallest band count to add, not a catalogue index.
    list.AddParametricFrom(30, counter);
    EXPECT_EQ(list.size(), 4u);  // 30, 40, 50, 60 bands

    // A box outlives the list that held it.
    SEQPresetRef* kept = AddEqPresetRef(*list.begin());
    // Clearing drops the list's own references; the one taken above keeps the preset alive for the
    // next check.
    list.clear();
    EXPECT_EQ(kept->object->BandCount(), 30);
    // Balances the reference added above; kept must not be used after this.
    ReleaseEqPresetRef(kept);
}

}  // namespace

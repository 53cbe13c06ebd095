// The radio-style choice list's marks: a fill marks the rows whose id is the
// current one (the last of them selected, the first one applied); a tap on
// the marked row's radio leaves it on and changes nothing else; an index
// outside the list changes nothing, not even the old mark; another row takes
// the mark, the old radio going off and (for a change without a tapped
// control) the new one on, each telling its callback once.
#include "ui/dialogs/choice_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"

namespace ovix::mp {
namespace {

// The radios told of a change (their state callback with a cause), with the
// state they took.
struct SHeardRadio {
    ovix::gfx::IRenderable* radio;
    uint32_t state;
};
std::vector<SHeardRadio>& HeardRadios() {
    static std::vector<SHeardRadio> heard;
    return heard;
}
void OnChoiceRadio(uint32_t new_state, uint32_t, uint32_t cause, ovix::gfx::IRenderable* radio) {
    if (cause != 0) HeardRadios().push_back({radio, new_state});
}

class Choices final : public IChoiceList {
public:
    void AddChoices() override {}
};

class ChoiceListTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        HeardRadios().clear();
    }
    void TearDown() override {
        rows_.clear();
        for (ovix::gfx::CGUIButton* b : radios_) b->Release();
        GfxModuleTest::TearDown();
    }
    // Rows of these ids, marked where the id is `current`.
    void Fill(const std::vector<int64_t>& ids, int64_t current) {
        for (int64_t id : ids) {
            auto* radio = new ovix::gfx::CGUIButton();
            radio->SetRange(0, 1);
            radio->SetStateCallback(&OnChoiceRadio);
            radios_.push_back(radio);
            auto row = std::make_unique<ListView::ListEntry>();
            row->control = radio;
            list_.AddChoice(id, row.get(), id == current, selection_);
            rows_.push_back(std::move(row));
        }
        HeardRadios().clear();
    }
    std::vector<int32_t> Values() const {
        std::vector<int32_t> v;
        for (ovix::gfx::CGUIButton* b : radios_) v.push_back(b->GetValue());
        return v;
    }

    Choices list_;
    IChoiceList::SSelection selection_;
    std::vector<ovix::gfx::CGUIButton*> radios_;
    std::vector<std::unique_ptr<ListView::ListEntry>> rows_;
};

TEST_F(ChoiceListTest, AFillMarksTheCurrentIdsLastSelectedFirstApplied) {
    Fill({4, 7, 9, 7}, 7);
    EXPECT_EQ(3, selection_.current);
    EXPECT_EQ(1, selection_.first);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1}), Values());
}

TEST_F(ChoiceListTest, NoCurrentIdMarksNothing) {
    Fill({4, 7, 9}, 5);
    EXPECT_EQ(-1, selection_.current);
    EXPECT_EQ(-1, selection_.first);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), Values());
}

TEST_F(ChoiceListTest, TapsAndOutsideChangesMoveTheMarkByTheRules) {
    struct Case {
        const char* what;
        int32_t index;
        bool tapped;  // the tapped radio (which changed itself) given
        std::vector<int32_t> values;
        int32_t selected;
        size_t heard;
    } cases[] = {
        {"the marked row's radio tapped off stays on", 1, true, {0, 1, 0}, 1, 0},
        {"an index past the end", 3, false, {0, 1, 0}, 1, 0},
        {"no index", -1, false, {0, 1, 0}, 1, 0},
        {"a change the player reported", 2, false, {0, 0, 1}, 2, 2},
        {"another row tapped", 0, true, {1, 0, 0}, 0, 1},
    };
    Fill({4, 7, 9}, 7);
    for (const Case& c : cases) {
        HeardRadios().clear();
        ovix::gfx::IGUIItem* control = nullptr;
        if (c.tapped) {
            control = radios_[static_cast<size_t>(c.index)];
            // The tap flipped the radio before its callback called in.
            control->SetValue(control->GetValue() != 0 ? 0 : 1, 0);
        }
        list_.MoveSelection(c.index, selection_, c.tapped, control);
        EXPECT_EQ(c.values, Values()) << c.what;
        EXPECT_EQ(c.selected, selection_.current) << c.what;
        EXPECT_EQ(c.heard, HeardRadios().size()) << c.what;
        EXPECT_EQ(1, selection_.first) << c.what << ": the applied row stays";
    }
}

}  // namespace
}  // namespace ovix::mp

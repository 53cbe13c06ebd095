// A chooser opened through the player's hosts gets the widgets area's
// fast-scroll slider: shown from 25 entries on, not below, and only when the
// chooser asks for one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "headless_gui_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/slider.h"
#include "player/player.h"
#include "player/ports/gui_build.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {
namespace chooser_fast_scroll {

class Rows : public ui::IListSelectDialog::IEventListener {
public:
    // The row count is fixed at construction, so each case of the test makes its own listener.
    explicit Rows(int n) : n_(n) {}
    void Fill(ui::IListSelectDialog* c, int32_t&) override {
        for (int i = 0; i < n_; ++i) {
            auto e = std::make_unique<ui::IListSelectDialog::Entry>();
            e->id = i;
            e->name = "row " + std::to_string(i);
            // The raw pointer is taken before the move, because e is null once Entries() holds the
            // entry. The list owns the entry from then on, and AddEntry gets only the plain
            // pointer.
            auto* raw = e.get();
            c->Entries().push_back(std::move(e));
            c->AddEntry(raw, nullptr);
        }
    }

private:
    int n_;
};

// Whether a visible group right under the root holds a slider: the
// fast-scroll widget's layer.
bool ShowsSlider(gfx::IRenderableGroup* root) {
    if (root == nullptr) return false;
    // First() and Next() return 0 when there is no further child. Hidden layers and children that
    // are no group are skipped, so a slider that exists in a hidden layer counts as not shown.
    for (uint32_t more = root->First(); more != 0; more = root->Next()) {
        auto* layer = dynamic_cast<gfx::IRenderableGroup*>(root->Current());
        if (layer == nullptr || layer->IsVisible() == 0) continue;
        for (uint32_t m = layer->First(); m != 0; m = layer->Next())
            if (dynamic_cast<gfx::IGUISlider*>(layer->Current()) != nullptr) return true;
    }
    return false;
}

class ChooserFastScroll : public testing::HeadlessGuiTest {
protected:
    ChooserFastScroll() : HeadlessGuiTest("chooser_fast_scroll") {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) player->GuiRoot()->UpdateWindows(16);
    }
};

TEST_F(ChooserFastScroll, ShownFromTwentyFiveRows) {
    ui::PostViewSize({480, 800, 480, 800, 0, 0});
    if (!ui::BuildGui()) GTEST_SKIP() << "the main screen cannot be built here";
    struct SCase {
        int rows;
        bool asked;
        bool shown;
    };
    // 25 and 24 sit on either side of the threshold with the request set. 30 without the request
    // shows that enough rows alone bring no slider.
    const SCase cases[] = {
        {25, true, true}, {40, true, true}, {24, true, false}, {30, false, false}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + (k.asked ? " asked" : " not asked"));
        ui::IListSelectDialog* c =
            ui::IListSelectDialog::Create(1, false, "SCROLL-CHOOSER", nullptr);
        ASSERT_NE(nullptr, c);
        c->GetParams()->fastScroll = k.asked;
        c->SetListener(new Rows(k.rows));
        ASSERT_TRUE(static_cast<IDialogWindow*>(c)->Create(DialogHost().GetDevice()));
        // The row count is checked first, so that a missing slider cannot come from a list that
        // was filled short. With 24 rows, for example, exactly 24 entries must exist before the
        // slider's absence means anything.
        ASSERT_EQ(static_cast<size_t>(k.rows), c->Entries().size());
        EXPECT_EQ(k.shown, ShowsSlider(c->GetWindow()->GetRoot()));
        static_cast<IDialogWindow*>(c)->Destroy();
        Frames(2);
    }
}

}  // namespace chooser_fast_scroll
}  // namespace ovix::mp

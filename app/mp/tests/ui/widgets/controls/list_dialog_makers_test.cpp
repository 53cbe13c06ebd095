// The controls this area hands the list dialogs, on a real scene: a button
// row gets a square button with its images, a row with a switch callback
// gets a radio switch, and a list dialog's lookup is the real lookup bar,
// which a second press slides out.
#include "ui/widgets/controls/list_dialog_makers.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/dialogs/list_view_dialog.h"
#include "ui/widgets/controls/lookup_ctrl.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

class MakersDialog : public IListViewDialog {
public:
    MakersDialog() { SetWindowData(new Data(), 0); }
    struct Data : IGUIWindowData {};
    bool CreateWindow() override { return InitWindow("MAKERS-TEST", nullptr, nullptr, nullptr); }
    bool Build() override {
        ListView* view = EnsureListView();
        return view != nullptr &&
               (!view->Rows().empty() || view->Create(GetClientLayer(), GetDevice(), 6, 0, 0));
    }
};

void NoOp(int32_t, ovix::gfx::IRenderable*) {}

class ListDialogMakersTest : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t grey[4] = {64, 64, 64, 255};
        for (const char* name : {"button_sq_off.png", "button_sq_on.png", "button_sq_sel.png",
                                 "button_settings_off.png", "button_settings_sel.png"})
            testing::WriteFlatPng(folder + "/" + name, 96, 96, grey);
        InstallListDialogMakers();
    }
    void TearDown() override {
        RemoveListDialogMakers();
        WidgetTest::TearDown();
    }
};

TEST_F(ListDialogMakersTest, RowsGetTheAreasControls) {
    auto* d = static_cast<MakersDialog*>(ShowDialog(new MakersDialog()));
    ASSERT_NE(nullptr, d);
    IListViewDialog::ListEntry* button =
        d->AddSettingsEntry("Settings", "", &NoOp, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    EXPECT_NE(nullptr, dynamic_cast<ovix::gfx::IGUIButton*>(button->control));
    const float none[2] = {0, 0};
    IListViewDialog::ListEntry* switched =
        d->AddListEntry("Switch", "on or off", nullptr, &NoOp, nullptr, nullptr, none, 0);
    ASSERT_NE(nullptr, switched);
    EXPECT_NE(nullptr, dynamic_cast<ovix::gfx::IGUIButton*>(switched->control)) << "a radio switch";
    EXPECT_EQ(2u, d->GetListView()->Entries().size());

    IListViewDialog::SLookupState* s = d->OpenLookup(nullptr, nullptr, 1);
    ASSERT_NE(nullptr, s);
    auto* bar = dynamic_cast<LookupCtrlWidget*>(s->widget);
    ASSERT_NE(nullptr, bar);
    EXPECT_TRUE(bar->IsOpen());
    d->OpenLookup(nullptr, nullptr, 1);
    EXPECT_TRUE(bar->IsSlidingOut()) << "a second press sends the bar away";
    d->Destroy();
    gui->UpdateWindows(16);
    gui->UpdateWindows(16);
}

}  // namespace
}  // namespace ovix::mp::ui

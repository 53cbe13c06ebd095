// The explanation dialog in the player's whole GUI on a headless OpenGL ES
// context: one dialog per kind (a second request, in any case, brings the
// open one back and ends its own object); the policy's rows; a declined
// policy marks the program as shutting down, an accepted one clears its
// pending bit; a hi-res checklist closed with Cancel still clears its bit;
// an unknown kind still opens on its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_gui_fixture.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/gui_build.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_view.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/help_dialog.h"
#include "uikit/image_items.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

// An attached object that counts its end.
class CountedObject final : public ovix::IDestroyable {
public:
    explicit CountedObject(int& ended) : ended_(ended) {}
    void Destroy() override {
        ++ended_;
        delete this;
    }

private:
    int& ended_;
};

class ExplainNotices : public testing::HeadlessGuiTest {
protected:
    ExplainNotices() : HeadlessGuiTest("explain_notices") {}
    void Build() {
        ui::PostViewSize({480, 800, 480, 800, 0, 0});
        ASSERT_TRUE(ui::BuildGui());
    }
    void RestoreGlobals() override { util::ClearShuttingDown(); }
    // The open explanation dialogs.
    std::vector<ui::IExplainDialog*> Open() {
        std::vector<ui::IExplainDialog*> out;
        for (gfx::IGUIWindow* w : player->GuiRoot()->GetWindows())
            if (auto* d = dynamic_cast<ui::IExplainDialog*>(IDialogWindow::FromObject(w));
                d != nullptr && !w->IsClosing())
                out.push_back(d);
        return out;
    }
    // The texts of the dialog's rows.
    static std::vector<std::string> Rows(IDialogWindow* dialog) {
        std::vector<std::string> out;
        for (ListView::ListEntryBase* e : dialog->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e))
                out.push_back(util::ToUtf8(row->text));
        return out;
    }
    // Closes the dialog as its Cancel or Done button does, and lets the
    // frames deliver the close.
    void Answer(IDialogWindow* dialog, bool done) {
        if (done && dialog->GetWindowData() != nullptr) dialog->GetWindowData()->OnDone(dialog);
        if (!done && dialog->GetWindowData() != nullptr) dialog->GetWindowData()->OnCancel(dialog);
        dialog->Close(true);
        for (int i = 0; i < 3; ++i) {
            player->GuiRoot()->UpdateWindows(16);
            util::PlayerDevice()->Frame();
        }
    }
};

TEST_F(ExplainNotices, ASecondRequestOfAKindBringsBackTheOpenDialog) {
    ASSERT_NO_FATAL_FAILURE(Build());
    int ended = 0;
    IDialogWindow* first = player->ShowExplanation("QUEUE", new CountedObject(ended));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ended, 0);
    for (const char* again : {"QUEUE", "queue", "Queue"}) {
        EXPECT_EQ(player->ShowExplanation(again, new CountedObject(ended)), first) << again;
        EXPECT_EQ(Open().size(), 1u) << again;
    }
    EXPECT_EQ(ended, 3);
    // Another kind opens its own.
    IDialogWindow* other = player->ShowExplanation("SOURCE", nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(Open().size(), 2u);
    // "SOURCE" has its two choices after the text.
    const std::vector<std::string> rows = Rows(other);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "LBL__AUTOSCAN");
    EXPECT_EQ(rows[2], "LBL__MANUAL");
    Answer(other, false);
    Answer(first, false);
    EXPECT_TRUE(Open().empty());
    // The first request's object went with its dialog.
    EXPECT_EQ(ended, 4);
    EXPECT_FALSE(APP_IsShuttingDown());
}

TEST_F(ExplainNotices, ADeclinedPolicyEndsTheProgramAndAnAcceptedOneIsNotAskedAgain) {
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "Done" : "Cancel");
        player->SetPendingNotices(player->PendingNotices() | 0x20);
        IDialogWindow* d =
            player->ShowExplanation("PRIV_POLICY", new SExplainText("A\n B \n\nC\n\n\nD"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Rows(d), (std::vector<std::string>{"A\nB\n", "C\n", "", "D\n", ""}));
        Answer(d, accept);
        EXPECT_TRUE(Open().empty());
        EXPECT_EQ(APP_IsShuttingDown(), !accept);
        EXPECT_EQ(player->PendingNotices() & 0x20, accept ? 0u : 0x20u);
    }
}

TEST_F(ExplainNotices, AChecklistClosedWithCancelIsNotShownAgain) {
    ASSERT_NO_FATAL_FAILURE(Build());
    player->SetPendingNotices(0x0F);
    IDialogWindow* d = player->ShowExplanation("HIRES_DAP", nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Rows(d).size(), 1u);
    Answer(d, false);
    EXPECT_EQ(player->PendingNotices(), 0x0Bu);
    EXPECT_FALSE(APP_IsShuttingDown());
}

TEST_F(ExplainNotices, AnUnknownKindOpensOnItsKeys) {
    ASSERT_NO_FATAL_FAILURE(Build());
    IDialogWindow* d = player->ShowExplanation("NORMALIZE", nullptr);
    ASSERT_NE(d, nullptr);
    // The test's texts are the keys themselves.
    EXPECT_EQ(Rows(d), (std::vector<std::string>{"DLG_EXPL__NORMALIZE"}));
    Answer(d, false);
}

// The help menu's rows, in order, each with the address of its role; the
// news row's switch shows the advert option as it stands.
TEST_F(ExplainNotices, TheHelpMenuListsItsLinksInOrder) {
    ASSERT_NO_FATAL_FAILURE(Build());
    for (const bool adverts : {false, true}) {
        SCOPED_TRACE(adverts ? "adverts on" : "adverts off");
        player->MutableRowValues().ShowAdverts = adverts;
        auto* help = dynamic_cast<ui::HelpDialog*>(HelpDialog::Show(0));
        ASSERT_NE(help, nullptr);
        const ui::SHelpLinks& l = ui::HelpLinks();
        EXPECT_EQ(
            help->RowLinks(),
            (std::vector<std::string>{
                l.newsPage, l.addOnsPage, l.manualPage, l.faqPage, l.forumPage,
                std::string("mailto:") + l.supportMail + "?Subject=Kestrov%20Support%20Question",
                l.licencePage, l.privacyPage, l.productPage}));
        // Every address is a web or mail address the desktop opens.
        for (const std::string& link : help->RowLinks())
            EXPECT_TRUE(link.rfind("https://", 0) == 0 || link.rfind("mailto:", 0) == 0) << link;
        const std::vector<std::string> rows = Rows(help);
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[6], "EULA");
        auto* first = dynamic_cast<ListView::ListEntry*>(help->GetListView()->Entries().front());
        ASSERT_NE(first, nullptr);
        auto* sw = dynamic_cast<gfx::IGUIItem*>(first->control);
        ASSERT_NE(sw, nullptr);
        EXPECT_EQ(sw->GetValue() != 0, adverts);
        Answer(help, false);
    }
}

}  // namespace
}  // namespace ovix::mp

// The furniture InitWindow builds: header and bottom bars by layout and
// header kind, the title bar only in the normal layout and its tap event,
// the default button bar and where its buttons go in the normal and wide
// layouts, button images by type, joined pairs, the backdrop, and the
// progress bar. One case draws the furniture headless and reads it back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "scene_fixture.h"
#include "services/global_services.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/test_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/install.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
namespace {

class PlainData : public IGUIWindowData {};

IDialogWindow* MakeFurnished(IGUIWindowData* data);

class FurnishedDialog : public IDialogWindow {
public:
    explicit FurnishedDialog(uint16_t flags = kTallHeader, SButtonBar* bar = nullptr) : bar_(bar) {
        flags_ = flags;
        SetWindowData(new PlainData(), 0);
    }
    bool CreateWindow() override {
        return InitWindow("FURNISHED", "DLG_FURNISHED", bar_, &MakeFurnished);
    }
    bool Build() override {
        ++builds;
        // A rebuild that sets its bar anew, as the library dialogs' Cancel
        // and Done do.
        if (barOnBuild == nullptr) return true;
        return SetButtons(barOnBuild);
    }
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* e) override {
        if (e != nullptr && e->type == 2) userEvents.push_back(e->params[0]);
        return IDialogWindow::OnWindowEvent(e);
    }
    SButtonBar* bar_;
    SButtonBar* barOnBuild = nullptr;
    int builds = 0;
    std::vector<uint32_t> userEvents;
};

IDialogWindow* MakeFurnished(IGUIWindowData* data) { return nullptr; }

float Height(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

class DialogFurnitureTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = std::make_unique<TestDialogHost>();
    }
    void TearDown() override {
        host_.reset();
        util::ScreenGrid() = savedGrid_;
        GfxModuleTest::TearDown();
    }
    FurnishedDialog* Open(uint16_t flags = IDialogWindow::kTallHeader,
                          IDialogWindow::SButtonBar* bar = nullptr) {
        return static_cast<FurnishedDialog*>(ShowDialog(new FurnishedDialog(flags, bar)));
    }
    std::unique_ptr<TestDialogHost> host_;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(DialogFurnitureTest, BarsByLayoutAndHeaderKind) {
    const struct {
        const char* what;
        int32_t w, h;
        bool fixed;
        uint16_t flags;
        std::size_t headers, footers;
        float headerHeight, headerY;
        bool title;
    } cases[] = {
        {"normal, tall header", 480, 800, false, IDialogWindow::kTallHeader, 1, 1, 75, 725, true},
        {"normal, short header", 480, 800, false, 0, 1, 1, 20, 780, true},
        {"wide", 800, 480, false, IDialogWindow::kTallHeader, 0, 0, 0, 0, false},
        {"compact (fixed)", 480, 800, true, 0, 0, 1, 0, 0, false},
        {"square", 600, 600, false, 0, 0, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SetTestScreen(c.w, c.h, c.fixed);
        FurnishedDialog* d = Open(c.flags);
        ASSERT_NE(nullptr, d) << c.what;
        ASSERT_EQ(c.headers, d->HeaderBars().size()) << c.what;
        ASSERT_EQ(c.footers, d->FooterBars().size()) << c.what;
        if (c.headers != 0) {
            EXPECT_FLOAT_EQ(c.headerHeight, Height(d->HeaderBars()[0])) << c.what;
            EXPECT_FLOAT_EQ(c.headerY, d->HeaderBars()[0]->GetPosition()->y) << c.what;
        }
        if (c.footers != 0) {
            EXPECT_FLOAT_EQ(80, Height(d->FooterBars()[0])) << c.what;
        }
        EXPECT_EQ(c.title, d->GetTitleLabel() != nullptr) << c.what;
        EXPECT_EQ(c.title, d->GetTitleHook() != nullptr) << c.what;
        if (c.title) {
            EXPECT_STREQ("Lbl[DLG-TITLE]", d->GetTitleLabel()->GetName());
            // The key shows itself, upper-cased, while no language is loaded.
            std::string title;
            for (unsigned short u :
                 std::u16string(reinterpret_cast<const char16_t*>(d->TitleText().data),
                                d->TitleText().length()))
                title += static_cast<char>(u);
            EXPECT_EQ("DLG_FURNISHED", title) << c.what;
        }
        ASSERT_NE(nullptr, d->GetBackdrop()) << c.what;
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(DialogFurnitureTest, ATitleFromATextIsUpperCasedAndKeptWithoutATitleLabel) {
    // Python's str.upper() gives the expected texts: the small sigma and the
    // word-final one both become the capital.
    const struct {
        const char16_t* text;
        int32_t length;
        const char16_t* want;
    } cases[] = {{u"Filter: pq", 0, u"FILTER: PQ"},
                 {u"abcdef", 3, u"ABC"},
                 {u"\u03c3\u03bf\u03c6\u03cc\u03c2", 0, u"\u03a3\u039f\u03a6\u038c\u03a3"},
                 {u"\u00e9t\u00e9", 0, u"\u00c9T\u00c9"}};
    const auto shown = [](IDialogWindow* d) {
        return std::u16string(reinterpret_cast<const char16_t*>(d->TitleText().data),
                              d->TitleText().length());
    };
    for (const auto& size : {std::pair<int32_t, int32_t>{480, 800}, {800, 480}}) {
        SetTestScreen(size.first, size.second);
        FurnishedDialog* d = Open();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(size.first < size.second, d->GetTitleLabel() != nullptr);
        for (const auto& c : cases) {
            d->SetTitleText(reinterpret_cast<const unsigned short*>(c.text), c.length);
            EXPECT_EQ(std::u16string(c.want), shown(d));
        }
        d->SetTitleText(nullptr, 0);
        EXPECT_EQ(std::u16string(cases[3].want), shown(d)) << "a null text changes nothing";
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(DialogFurnitureTest, TappingTheTitlePostsOneUserEvent) {
    FurnishedDialog* d = Open();
    ASSERT_NE(nullptr, d->GetTitleHook());
    ovix::gfx::SGUIEvent move = {};
    move.flags = ovix::gfx::GUIEVENT_MOVE;
    EXPECT_EQ(0u, d->GetTitleHook()->OnEvent(&move).code) << "only a press";
    ovix::gfx::SGUIEvent press = {};
    press.flags = ovix::gfx::GUIEVENT_PRESS;
    EXPECT_EQ(1u, d->GetTitleHook()->OnEvent(&press).code);
    EXPECT_TRUE(d->userEvents.empty()) << "delivered on the next frame";
    host_->Frame();
    EXPECT_EQ(std::vector<uint32_t>{0xFFFF}, d->userEvents);
    host_->Frame();
    EXPECT_EQ(1u, d->userEvents.size());
    EXPECT_TRUE(d->IsOpen()) << "the base ignores it";
}

TEST_F(DialogFurnitureTest, TheDefaultBarAndItsPlacesInTheNormalAndWideLayouts) {
    FurnishedDialog* d = Open();
    ASSERT_EQ(3u, d->BarItems().size());
    // Cancel, undo, done: their default callbacks tell them apart.
    const auto* cancel = dynamic_cast<ovix::gfx::IGUIButton*>(d->BarItems()[0]);
    ASSERT_NE(nullptr, cancel);
    // Slots of 400 / 3 = 133 units centred at 107, 240 and 373, on the
    // bottom edge. The test has no images: the buttons are 0 wide.
    const float normal[3] = {107, 240, 373};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(normal[i], d->BarItems()[i]->GetPosition()->x) << i;
        EXPECT_FLOAT_EQ(0, d->BarItems()[i]->GetPosition()->y) << i;
    }
    float at[2];
    IDialogWindow::GetButtonPosition(2, 3, 1, 100, 60, false, at);
    EXPECT_FLOAT_EQ(190, at[0]);
    EXPECT_FLOAT_EQ(0, at[1]);
    // Rotated to the wide layout: bars hidden, the buttons in a column at the
    // right (x = (800 + 480) / 2 + 87), slots of (480 - 120) / 3; rebuilt.
    const int builds = d->builds;
    SetTestScreen(800, 480);
    ovix::gfx::SGUIWindowEvent layout = {};
    layout.type = 3;
    layout.params[0] = 3;
    host_->gui->BroadcastEvent(&layout);
    host_->Frame();
    EXPECT_EQ(builds + 1, d->builds);
    EXPECT_EQ(0, d->HeaderBars()[0]->IsVisible());
    EXPECT_EQ(0, d->FooterBars()[0]->IsVisible());
    const float wide[3] = {60 + 60, 180 + 60, 300 + 60};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(727, d->BarItems()[i]->GetPosition()->x) << i;
        EXPECT_FLOAT_EQ(wide[i], d->BarItems()[i]->GetPosition()->y) << i;
    }
    IDialogWindow::GetButtonPosition(1, 3, 3, 50, 40, true, at);
    EXPECT_FLOAT_EQ(640 - 25, at[0]) << "without the side offset";
    // And back: the bars show, the bar is at the bottom again.
    SetTestScreen(480, 800);
    layout.params[0] = 1;
    host_->gui->BroadcastEvent(&layout);
    host_->Frame();
    EXPECT_EQ(1, d->HeaderBars()[0]->IsVisible());
    EXPECT_FLOAT_EQ(240, d->BarItems()[1]->GetPosition()->x);
    EXPECT_FLOAT_EQ(0, d->BarItems()[1]->GetPosition()->y);
}

// A button held down stays with the GUI manager until its press ends, and its
// click finds its dialog through its user data. A rebuild that sets the bar
// anew takes the held button out of the tree that the dialog's close walks:
// the button must forget the dialog as it goes, or a release after the close
// clicks the freed dialog (the address sanitizer's build shows the read).
TEST_F(DialogFurnitureTest, AButtonHeldThroughARebuildNamesNoClosedDialog) {
    FurnishedDialog* d = Open();
    ASSERT_NE(nullptr, d);
    std::vector<ovix::gfx::IRenderable*> held = d->BarItems();
    ASSERT_EQ(3u, held.size());
    for (ovix::gfx::IRenderable* item : held) item->AddRef();
    IDialogWindow::SButtonDesc cancel;
    cancel.type = IDialogWindow::kButtonCancel;
    IDialogWindow::SButtonBar bar = {1, &cancel};
    d->barOnBuild = &bar;
    d->Rebuild();
    host_->Frame();
    ASSERT_EQ(1u, d->BarItems().size()) << "the rebuild set the bar anew";
    d->Close(true);
    host_->Frame();
    for (ovix::gfx::IRenderable* item : held) {
        EXPECT_EQ(nullptr, IDialogWindow::FromObject(item)) << item->GetName();
        // The press ends: the click of the held Cancel finds no dialog.
        if (item == held[0]) IDialogWindow::OnCancelButton(0, item);
        item->Release();
    }
}

TEST_F(DialogFurnitureTest, ButtonImagesByType) {
    const struct {
        uint32_t type;
        int32_t variant;
        const char* icon0;
        const char* icon1;
        const char* frame0;
        uint32_t align;
        int32_t x;
    } cases[] = {
        {1, 0, "button_cancel_off.png", "button_cancel_sel.png", "button_sq_2x_off.png", 0, 0},
        {2, 0, "button_done_off.png", "button_done_sel.png", "button_sq_2x_off.png", 0, 0},
        {4, 0, "button_undo_off.png", "button_undo_sel.png", "button_sq_off.png", 0, 0},
        {4, 2, "button_undo_off.png", "button_undo_sel.png", "button_sq_2x_off.png", 0, 0},
        {1, 1, "button_cancel_off.png", "button_cancel_sel.png", "button_sq_off.png", 0, 0},
        {32, 0, "button_pprev_off.png", "button_pprev_on.png", "button_sq_2x_off.png", 20, -5},
        {512, 7, "button_more_off.png", "button_more_sel.png", "button_sq_off.png", 0, 0},
    };
    for (const auto& c : cases) {
        IDialogWindow::SButtonImages images;
        ASSERT_TRUE(IDialogWindow::SetButtonImages(c.type, c.variant, &images)) << c.type;
        EXPECT_STREQ(c.icon0, images.icons[0]) << c.type;
        EXPECT_STREQ(c.icon1, images.icons[1]) << c.type;
        EXPECT_STREQ(c.frame0, images.frames[0]) << c.type << " " << c.variant;
        EXPECT_EQ(c.align, images.align) << c.type;
        EXPECT_EQ(c.x, images.x) << c.type;
    }
    IDialogWindow::SButtonImages none;
    EXPECT_FALSE(IDialogWindow::SetButtonImages(3, 0, &none)) << "an unknown type";
    EXPECT_EQ(nullptr, none.icons[0]);
}

TEST_F(DialogFurnitureTest, AJoinedPairSharesOneSlot) {
    IDialogWindow::SButtonDesc buttons[2];
    buttons[0].type = IDialogWindow::kButtonCancel;
    buttons[1].type = IDialogWindow::kButtonNew;
    buttons[1].type2 = IDialogWindow::kButtonDone;
    IDialogWindow::SButtonBar bar = {2, buttons};
    FurnishedDialog* d = Open(IDialogWindow::kTallHeader, &bar);
    ASSERT_EQ(2u, d->BarItems().size()) << "the pair counts as one item";
    EXPECT_STREQ("Lyr[JOIN-BUT]", d->BarItems()[1]->GetName());
    ASSERT_NE(nullptr, buttons[1].button);
    ASSERT_NE(nullptr, buttons[1].button2);
    EXPECT_EQ(d->BarItems()[0], buttons[0].button);
    EXPECT_EQ(nullptr, buttons[0].button2);
    // Slots of 200: the single button at 140, the pair's layer (its two
    // buttons 0 wide here, the gap between them 4 units) centred at 340.
    EXPECT_FLOAT_EQ(140, d->BarItems()[0]->GetPosition()->x);
    EXPECT_FLOAT_EQ(340 - 2, d->BarItems()[1]->GetPosition()->x);
    EXPECT_FLOAT_EQ(4, buttons[1].button2->GetPosition()->x) << "a gap after the first";
    // A new bar replaces the old one.
    IDialogWindow::SButtonDesc one[1];
    one[0].type = IDialogWindow::kButtonDone;
    IDialogWindow::SButtonBar single = {1, one};
    ASSERT_TRUE(d->SetButtons(&single));
    d->LayoutButtons();
    ASSERT_EQ(1u, d->BarItems().size());
    EXPECT_FLOAT_EQ(240, d->BarItems()[0]->GetPosition()->x);
}

TEST_F(DialogFurnitureTest, TheProgressBarRunsAndWraps) {
    FurnishedDialog* d = Open();
    EXPECT_EQ(nullptr, d->GetProgressBar());
    d->ShowProgress();
    ovix::gfx::IGUIItem* bar = d->GetProgressBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_STREQ("NPROGRESS", bar->GetName());
    EXPECT_FLOAT_EQ(800 - 12, bar->GetPosition()->y);
    ASSERT_EQ(1u, host_->requests.size());
    EXPECT_EQ(500, host_->requests[0].ms);
    bar->SetValue(98, 0);
    host_->Frame();
    EXPECT_EQ(99, bar->GetValue());
    host_->Frame();
    EXPECT_EQ(0, bar->GetValue()) << "from 99 to 0";
    d->Close(true);
    host_->Frame();
    EXPECT_TRUE(host_->requests.empty()) << "the request goes with the dialog";
}

// Drawn headless: the bottom bar in the theme's panel colour over the
// backdrop in the normal layout, and only the backdrop in the wide layout.
class DialogFurnitureDrawTest : public ovix::gfx::testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        host_ = std::make_unique<TestDialogHost>();
        // Draw through the scene's device.
        host_->DropGui();
        host_->device->Destroy();
        host_->device = device;
        host_->NewGui();
        host_->layer->SetBoxes(0, 0, 800, 800);
        renderer->Add(host_->layer, 0);
        uikit::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        CUITheme* theme = GetThemeStore();
        ASSERT_NE(nullptr, theme);
        const float panel[4] = {0.25f, 0.5f, 0.75f, 0.5f};
        for (int i = 0; i < 4; ++i) theme->panelColour[i] = panel[i];
    }
    void TearDown() override {
        renderer->Remove(host_->layer);
        host_->DropGui();
        // The scene owns the device.
        host_->device = new ovix::gfx::CDevice();
        host_.reset();
        util::DeleteGlobalServices();
        util::SetGlobalServiceFactory(util::kServiceThemes, nullptr);
        util::ScreenGrid() = savedGrid_;
        GfxSceneTest::TearDown();
    }
    std::unique_ptr<TestDialogHost> host_;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(DialogFurnitureDrawTest, TheBottomBarShowsOverTheBackdrop) {
    // Backdrop: black at 0.95 x 0.95, then the panel colour at alpha 0.5;
    // the bar: the panel colour at alpha 0.9 over that.
    const float backdrop[3] = {0.125f, 0.25f, 0.375f};
    uint8_t back[3], bar[3];
    for (int i = 0; i < 3; ++i) {
        const float panel = (i + 1) * 0.25f;
        back[i] = static_cast<uint8_t>(backdrop[i] * 255 + 0.5f);
        bar[i] = static_cast<uint8_t>((0.9f * panel + 0.1f * backdrop[i]) * 255 + 0.5f);
    }
    const struct {
        const char* what;
        int32_t w, h;
        int barPixels;  // of the band y 10..70
    } cases[] = {{"normal", 480, 800, 246 * 60}, {"wide", 800, 480, 0}};
    for (const auto& c : cases) {
        SetTestScreen(c.w, c.h);
        IDialogWindow* d = ShowDialog(new FurnishedDialog());
        ASSERT_NE(nullptr, d) << c.what;
        const ovix::gfx::testing::Pixels px = Draw();
        const std::string png = ::testing::TempDir() + "dialog_furniture_" + c.what + ".png";
        ovix::gfx::testing::WritePng(png, px);
        EXPECT_EQ(c.barPixels, ovix::gfx::testing::CountNear(px, 5, 10, 251, 70, bar, 4))
            << c.what << " " << png;
        EXPECT_EQ(246 * 100, ovix::gfx::testing::CountNear(px, 5, 120, 251, 220, back, 4))
            << c.what << " " << png;
        if (c.barPixels == 0) {
            EXPECT_EQ(246 * 60, ovix::gfx::testing::CountNear(px, 5, 10, 251, 70, back, 4))
                << c.what << " " << png;
        }
        d->Close(true);
        host_->Frame();
    }
}

}  // namespace
}  // namespace ovix::mp

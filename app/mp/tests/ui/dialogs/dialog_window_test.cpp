// The dialog window base on a real GUI manager: opening builds once through
// the layout event, each window event type is handled as its own, the closed
// event runs the close callback once and deletes the dialog, Destroy waits
// for the next dispatch when the window is registered, and the layout event
// sizes the client layer and window for the normal and wide layouts.
#include "ui/dialogs/dialog_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

using ovix::gfx::SGUIWindowEvent;

// The close information is copied field by field, because the callback gets it by pointer and the
// tests read it after the dialog is deleted.
struct Closed {
    int32_t type;
    uint32_t index;
    ovix::gfx::IGUIWindow* window;
    void* user;
};
std::vector<Closed> g_closed;
int g_deleted = 0;

void OnClosed(const IDialogWindow::SCloseInfo* info, void* user) {
    g_closed.push_back({info->type, info->params[0], info->window, user});
}

// A dialog that makes its window and client layer itself and does not go through InitWindow, so
// neither window data nor a dialog stack is needed to test the base class.
class TestDialog : public IListViewDialog {
public:
    explicit TestDialog(bool make_window = true) : makeWindow(make_window) {}
    ~TestDialog() override { ++g_deleted; }

    bool CreateWindow() override {
        if (!makeWindow) return false;
        // On the 480 x 800 test screen this gives a window of 480 x 800 and a content height of
        // 720, the height of the client layer made below.
        const SDialogLayout l = CurrentDialogLayout();
        const int32_t size[2] = {l.width, l.height};
        if (!CreateGUIWindow(device_, "TEST-DIALOG", size, &OnWindowLayerEvent, parent))
            return false;
        const float rect[4] = {0, 0, 480, static_cast<float>(l.content)};
        // Having the layer is not enough: a dialog that was closed while it was being made must
        // also count as a failure.
        return CreateClientLayer(rect) && IsOpen();
    }
    bool Build() override {
        ++builds;
        return buildResult;
    }
    void Activate(bool active) override { activations.push_back(active); }

    // Bars as the frame code makes them: boxes in the root layer.
    ovix::gfx::IRenderable* AddBar(bool header, float y, float height) {
        auto* bar = new ovix::gfx::CRectangle();
        bar->SetBoxes(0, 0, 480, height);
        bar->SetY(y);
        window_->GetRoot()->Add(bar, 0);
        (header ? headerBars_ : footerBars_).push_back(bar);
        return bar;
    }
    // Sets the bar together with its flag, the state in which a tick moves the bar on.
    void SetProgressBar(ovix::gfx::IGUIItem* bar) {
        progressBar_ = bar;
        flags_ |= kProgress;
    }

    bool makeWindow;
    // Read by CreateWindow, so it must be set before Create. Left null, the root layer is put in
    // no group.
    ovix::gfx::IRenderableGroup* parent = nullptr;
    bool buildResult = true;
    int builds = 0;
    std::vector<bool> activations;
};

class DialogWindowTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        SetScreen(480, 800, false);
        g_closed.clear();
        g_deleted = 0;
        device_ = new ovix::gfx::CDevice();
        gui_ = new ovix::gfx::CGUIManager();
        // The device has to know the GUI manager before a dialog is created, since Create is given
        // only the device.
        device_->SetGUIManager(gui_);
    }
    void TearDown() override {
        device_->SetGUIManager(nullptr);
        // The manager is null when a test has already released it. The device lets go of it first,
        // so it does not keep a pointer to a deleted manager.
        if (gui_ != nullptr) gui_->Release();
        device_->Destroy();
        util::ScreenGrid() = savedGrid_;
        GfxModuleTest::TearDown();
    }
    static void SetScreen(int32_t w, int32_t h, bool fixed) { SetTestScreen(w, h, fixed); }
    // Create's answer is ignored on purpose here: a dialog whose window could not be made is
    // returned as well, and the test still has to call Destroy on it.
    TestDialog* Open(bool make_window = true) {
        auto* d = new TestDialog(make_window);
        d->SetCloseCallback(&OnClosed, this);
        d->Create(device_);
        return d;
    }
    // Calls the handler directly and not through the manager's queue, so the answer and the
    // effects can be checked at once. For a layout event, type 3, the parameter is the layout
    // mode.
    uint32_t Send(IDialogWindow* d, int32_t type, uint32_t param = 0) {
        SGUIWindowEvent e = {};
        e.window = d->GetWindow();
        e.type = type;
        e.params[0] = param;
        return d->OnWindowEvent(&e);
    }

    ovix::gfx::CDevice* device_ = nullptr;
    ovix::gfx::CGUIManager* gui_ = nullptr;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(DialogWindowTest, OpeningBuildsOnceAndMarksWindowAndLayers) {
    TestDialog* d = Open();
    EXPECT_EQ(1, d->builds);
    EXPECT_EQ(std::vector<bool>{true}, d->activations);
    EXPECT_EQ(1, d->GetLayoutMode());
    // The screen width of 480 less a margin of 10 on either side.
    EXPECT_EQ(460, d->GetTitleWidth());
    EXPECT_EQ(device_, d->GetDevice());
    ASSERT_TRUE(d->IsOpen());

    ovix::gfx::IGUIWindow* w = gui_->FindWindow("TEST-DIALOG");
    ASSERT_EQ(d->GetWindow(), w);
    EXPECT_EQ(d, IDialogWindow::FromObject(w));
    EXPECT_EQ(d, IDialogWindow::FromObject(w->GetRoot()));
    ovix::gfx::IRenderable* client = w->GetRoot()->FindByName("Lyr[WND-ENTRY]");
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(d->GetClientLayer(), client);
    EXPECT_EQ(d, IDialogWindow::FromObject(client));
    // The root layer takes every touch that reaches it.
    EXPECT_EQ(1u, w->GetRoot()->OnEvent(nullptr).code);
    EXPECT_EQ(nullptr, d->GetListView()) << "made on first use";
    ListView* view = d->EnsureListView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(view, d->GetListView());
    EXPECT_EQ(view, d->EnsureListView());
    d->Destroy();
    gui_->UpdateWindows(10);
    EXPECT_EQ(1, g_deleted);
}

TEST_F(DialogWindowTest, EachEventTypeIsHandledAsItsOwn) {
    // Only layout (3) and rebuild (4) events build. Unknown types such as -1 and 1000 are answered
    // with 1 and change nothing, even when they carry a parameter that would be a valid mode.
    struct Case {
        int32_t type;
        uint32_t param;
        bool buildResult;
        uint32_t answer;
        int builds;    // Build calls the event made
        bool closing;  // the dialog asked to go
        // A layout event stores its mode before the outcome of the build is known: the failing
        // case ends closing, yet with mode 3. The other events leave the 1 from opening.
        int32_t mode;  // layout mode afterwards
    } cases[] = {
        {1, 0, true, 1, 0, false, 1},       // tick
        {2, 0xFFFF, true, 1, 0, false, 1},  // user event: left to the dialogs
        {3, 3, true, 1, 1, false, 3},       // layout, wide mode
        {3, 1, true, 1, 1, false, 1},
        {3, 3, false, 0, 1, true, 3},  // a failed build closes the dialog
        {4, 0, true, 1, 1, false, 1},  // rebuild
        {4, 0, false, 0, 1, true, 1},
        {5, 0, false, 1, 0, false, 1},
        {-1, 0, false, 1, 0, false, 1},
        {1000, 3, false, 1, 0, false, 1},
    };
    for (const Case& c : cases) {
        TestDialog* d = Open();
        // Set after opening, so the first build succeeds and only the event under test can fail.
        d->buildResult = c.buildResult;
        const int before = d->builds;
        d->activations.clear();
        EXPECT_EQ(c.answer, Send(d, c.type, c.param)) << "type " << c.type;
        EXPECT_EQ(c.builds, d->builds - before) << "type " << c.type;
        // The dialog is activated after a build that succeeded, and not after a failed one or
        // without a build.
        EXPECT_EQ(c.builds != 0 && c.buildResult, d->activations == std::vector<bool>{true})
            << "type " << c.type;
        EXPECT_EQ(c.closing, !d->IsOpen()) << "type " << c.type;
        EXPECT_EQ(c.mode, d->GetLayoutMode()) << "type " << c.type;
        EXPECT_EQ(0, g_deleted) << "only the closed event deletes";
        d->Destroy();
        gui_->UpdateWindows(10);
        EXPECT_EQ(1, g_deleted) << "type " << c.type;
        g_deleted = 0;
    }
}

TEST_F(DialogWindowTest, TicksAdvanceARunningProgressBarAndWrap) {
    TestDialog* d = Open();
    auto* bar = new ovix::gfx::CGUIButton();
    bar->SetRange(0, 100);
    // From 98 the first tick gives 99 and the second goes to 0, so the bar starts over before it
    // would show 100.
    bar->SetValue(98, 0);
    d->GetWindow()->GetRoot()->Add(bar, 0);
    d->SetProgressBar(bar);
    Send(d, 1);
    EXPECT_EQ(99, bar->GetValue());
    Send(d, 1);
    EXPECT_EQ(0, bar->GetValue());
    d->Destroy();
    gui_->UpdateWindows(10);
}

TEST_F(DialogWindowTest, ClosedEventRunsTheCallbackOnceAndDeletesTheDialog) {
    TestDialog* d = Open();
    ovix::gfx::IGUIWindow* w = d->GetWindow();
    d->Close(true);
    EXPECT_FALSE(d->IsOpen());
    EXPECT_TRUE(g_closed.empty()) << "closing only marks the window";
    gui_->UpdateWindows(10);
    ASSERT_EQ(1u, g_closed.size());
    EXPECT_EQ(0, g_closed[0].type);
    // This is the index reported when a dialog is closed without one having been set.
    EXPECT_EQ(0xFFFFFFFFu, g_closed[0].index);
    EXPECT_EQ(w, g_closed[0].window);
    EXPECT_EQ(this, g_closed[0].user);
    EXPECT_EQ(1, g_deleted);
    EXPECT_EQ(nullptr, gui_->FindWindow("TEST-DIALOG"));
    // A further frame shows that the closed event is not delivered again.
    gui_->UpdateWindows(10);
    EXPECT_EQ(1u, g_closed.size());
}

TEST_F(DialogWindowTest, TheRootLayerShowsInTheParentWhileTheDialogLives) {
    auto* layer = new ovix::gfx::CRenderableGroup();
    auto* d = new TestDialog();
    d->parent = layer;
    ASSERT_TRUE(d->Create(device_));
    ASSERT_EQ(1u, layer->GetCount());
    EXPECT_EQ(d->GetWindow()->GetRoot(), layer->FindByName("TEST-DIALOG"));
    d->Close(true);
    gui_->UpdateWindows(10);
    EXPECT_EQ(1, g_deleted);
    EXPECT_EQ(0u, layer->GetCount()) << "a closed dialog leaves the screen";
    // Releases the test's own reference; by now the layer must no longer hold the dialog's root.
    layer->Release();
}

TEST_F(DialogWindowTest, PostedEventsArriveOnTheNextFrame) {
    TestDialog* d = Open();
    d->Rebuild();
    // Posted events are not merged: one build from opening and two from the posts make the 3
    // expected after the frame.
    d->Rebuild();
    EXPECT_EQ(1, d->builds) << "never inside the caller";
    gui_->UpdateWindows(10);
    EXPECT_EQ(3, d->builds);
    // The player's layout broadcast reaches every open window.
    SetScreen(800, 480, false);
    // The broadcast names no window. Mode 3 goes with the wide screen just set and causes one more
    // build, the fourth.
    SGUIWindowEvent layout = {};
    layout.type = 3;
    layout.params[0] = 3;
    gui_->BroadcastEvent(&layout);
    gui_->UpdateWindows(10);
    EXPECT_EQ(4, d->builds);
    EXPECT_EQ(3, d->GetLayoutMode());
    d->Destroy();
    gui_->UpdateWindows(10);
}

TEST_F(DialogWindowTest, DestroyWaitsForTheDispatchOfARegisteredWindow) {
    TestDialog* open = Open();
    open->Destroy();
    EXPECT_EQ(0, g_deleted);
    EXPECT_TRUE(g_closed.empty());
    gui_->UpdateWindows(10);
    EXPECT_EQ(1, g_deleted);
    EXPECT_EQ(1u, g_closed.size());

    // Without a window the dialog goes at once; its owner still hears once.
    TestDialog* windowless = Open(false);
    EXPECT_EQ(1, windowless->builds) << "the layout event runs all the same";
    EXPECT_FALSE(windowless->IsOpen());
    // No registered window means no closed event to wait for, so Destroy itself runs the callback,
    // with a null window, and deletes the dialog before it returns.
    windowless->Destroy();
    EXPECT_EQ(2, g_deleted);
    ASSERT_EQ(2u, g_closed.size());
    EXPECT_EQ(nullptr, g_closed[1].window);
    EXPECT_EQ(0xFFFFFFFFu, g_closed[1].index);
}

TEST_F(DialogWindowTest, AGUIManagerThatGoesClosesItsDialogsOnce) {
    auto* layer = new ovix::gfx::CRenderableGroup();
    auto* d = new TestDialog();
    d->parent = layer;
    d->SetCloseCallback(&OnClosed, this);
    ASSERT_TRUE(d->Create(device_));
    device_->SetGUIManager(nullptr);
    gui_->Release();  // delivers the closed events of its windows
    // Tells TearDown that the manager is already released; a second Release there would act on a
    // deleted object.
    gui_ = nullptr;
    EXPECT_EQ(1, g_deleted);
    ASSERT_EQ(1u, g_closed.size());
    EXPECT_EQ(0, g_closed[0].type);
    EXPECT_EQ(0u, layer->GetCount());
    layer->Release();
}

TEST_F(DialogWindowTest, CreateAnswersWhetherTheWindowWasMade) {
    auto* made = new TestDialog(true);
    EXPECT_TRUE(made->Create(device_));
    auto* failed = new TestDialog(false);
    EXPECT_FALSE(failed->Create(device_));
    // The dialog without a window is deleted right here, the other one by the update below, which
    // is why both are counted only after it.
    failed->Destroy();
    made->Destroy();
    gui_->UpdateWindows(10);
    EXPECT_EQ(2, g_deleted);
}

TEST_F(DialogWindowTest, LayoutSizesTheClientLayerBetweenTheBars) {
    TestDialog* d = Open();
    // y grows upwards: the header covers 780 to 800 and the footer 0 to 80. The client layer
    // therefore starts at 80 and is 700 high, ending at 780 where the header begins.
    ovix::gfx::IRenderable* header = d->AddBar(true, 780, 20);
    ovix::gfx::IRenderable* footer = d->AddBar(false, 0, 80);
    ovix::gfx::IRenderableGroup* client = d->GetClientLayer();

    Send(d, 3, 1);
    EXPECT_FLOAT_EQ(80, client->GetPosition()->y);
    EXPECT_FLOAT_EQ(480, client->GetWidth());
    EXPECT_FLOAT_EQ(700, client->GetHeight()) << "800 - (20 + 80)";
    EXPECT_EQ(1, header->IsVisible());
    EXPECT_EQ(1, footer->IsVisible());
    EXPECT_EQ(460, d->GetTitleWidth());
    EXPECT_FLOAT_EQ(480, d->GetWindow()->GetWidth());
    EXPECT_FLOAT_EQ(800, d->GetWindow()->GetRoot()->GetHeight());

    // Wide: the bars go, the content leaves room for the side button bar.
    SetScreen(800, 480, false);
    Send(d, 3, 3);
    EXPECT_FLOAT_EQ(0, client->GetPosition()->y);
    // 657 wide: the margin of 10 and 143 for the side bar come off the 800. Below, the title gets
    // 800 - 20 - 480 = 300.
    EXPECT_FLOAT_EQ(800 - 10 - 143, client->GetWidth());
    EXPECT_FLOAT_EQ(480, client->GetHeight());
    EXPECT_EQ(0, header->IsVisible());
    EXPECT_EQ(0, footer->IsVisible());
    EXPECT_EQ(800 - 20 - 480, d->GetTitleWidth());
    EXPECT_FLOAT_EQ(800, d->GetWindow()->GetWidth());
    EXPECT_FLOAT_EQ(480, d->GetWindow()->GetHeight());

    // Mode 3 outside the wide layout (a fixed landscape screen).
    SetScreen(800, 480, true);
    Send(d, 3, 3);
    // With the fixed flag the layout is compact, so the width starts from 480, not 800, and no
    // room is taken for a side bar: 470.
    EXPECT_FLOAT_EQ(480 - 10, client->GetWidth());

    d->Destroy();
    gui_->UpdateWindows(10);
}

// Runs without the fixture and so saves the global screen grid itself. The checks in the loop do
// not return early, so the restore at the end is reached even after a failure.
TEST(DialogLayoutTest, LayoutFromTheScreenMetrics) {
    const util::SScreenGrid saved = util::ScreenGrid();
    struct Case {
        // The first pair goes to the grid's shape fields and the second to the current screen
        // size. 480 x 800 against 800 x 480 is the wide case, unless the fixed flag turns it into
        // the compact one of 480 x 480; equal sides are compact as well.
        int32_t a, b, w, h;
        uint8_t fixed;
        bool compact, wide;
        int32_t mode, width, height, content;
    } cases[] = {
        {480, 800, 480, 800, 0, false, false, 1, 480, 800, 720},  // normal
        {480, 800, 800, 480, 0, false, true, 3, 800, 480, 480},   // wide
        {480, 800, 800, 480, 1, true, false, 1, 480, 480, 480},   // fixed: compact
        {600, 600, 600, 600, 0, true, false, 1, 480, 480, 480},   // square
        {480, 800, 800, 0, 0, false, false, 1, 480, 800, 720},    // no height yet
    };
    for (const Case& c : cases) {
        util::SScreenGrid& g = util::ScreenGrid();
        g.shapeA = c.a;
        g.shapeB = c.b;
        g.screenW = c.w;
        g.screenH = c.h;
        g.forceCompact = c.fixed;
        const SDialogLayout l = CurrentDialogLayout();
        EXPECT_EQ(c.compact, l.compact) << c.w << "x" << c.h;
        EXPECT_EQ(c.wide, l.wide) << c.w << "x" << c.h;
        EXPECT_EQ(c.mode, l.mode) << c.w << "x" << c.h;
        EXPECT_EQ(c.width, l.width) << c.w << "x" << c.h;
        EXPECT_EQ(c.height, l.height) << c.w << "x" << c.h;
        EXPECT_EQ(c.content, l.content) << c.w << "x" << c.h;
        EXPECT_EQ(10, l.margin);
    }
    util::ScreenGrid() = saved;
}

}  // namespace
}  // namespace ovix::mp

// Dialogs opened through InitWindow on a real GUI manager: window data and
// its references, the dialog stack's entries, and a rebuild of the interface
// (SaveState, the GUI torn down and made again, RestoreAll) that brings back
// each dialog on its data with its list's first row and its child attached;
// the focused list view; children; the standard buttons' actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dialogs/window_data.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

// What the dialogs and their data report. It has to outlive both, since most of the entries are
// written by destructors and callbacks; SetUp replaces it before each test.
struct Log {
    std::vector<std::string> events;
    int dataDeleted = 0;
    int dialogsDeleted = 0;
};
Log g_log;

// Window data that logs its callbacks and its own deletion. The destructor is protected, so a test
// cannot delete it directly: it goes when its last reference is released.
class CountedData : public IGUIWindowData {
public:
    explicit CountedData(int rows = 0) : rows(rows) {}
    void OnAttach(IDialogWindow*, uint32_t flags) override {
        g_log.events.push_back("attach " + std::to_string(flags));
    }
    void OnDone(IDialogWindow*) override { g_log.events.push_back("done"); }
    void OnUndo(IDialogWindow*) override { g_log.events.push_back("undo"); }
    void OnCancel(IDialogWindow*) override { g_log.events.push_back("cancel"); }
    int rows;  // the list's length, the state the dialog shows

protected:
    ~CountedData() override { ++g_log.dataDeleted; }
};

// Declared ahead because CreateWindow passes its address to InitWindow, while its body needs the
// complete ListDialog.
IDialogWindow* MakeListDialog(IGUIWindowData* data);

class ListDialog : public IListViewDialog {
public:
    // With share false the dialog takes over the caller's reference (flag 0); with share true it
    // adds its own (flag 1) and the caller keeps one. Null data leaves the dialog without any, the
    // case InitWindow turns down.
    ListDialog(const char* id, IGUIWindowData* data, bool share) : id_(id) {
        if (data != nullptr) SetWindowData(data, share ? 1 : 0);
    }
    ~ListDialog() override { ++g_log.dialogsDeleted; }
    bool CreateWindow() override {
        return InitWindow(id_.c_str(), "DLG_TEST", nullptr, &MakeListDialog);
    }
    bool Build() override {
        ++builds;
        auto* data = static_cast<CountedData*>(GetWindowData());
        // With no rows the list view is never made, so a test can open a dialog without a list by
        // asking for 0 rows.
        if (data == nullptr || data->rows == 0) return buildResult;
        ListView* view = EnsureListView();
        // Entries are added only while the view has no row objects. A second Build of the same
        // dialog would otherwise add the rows again and double the list.
        if (view->Rows().empty()) {
            if (!view->Create(GetClientLayer(), GetDevice(), 6, 0, 0)) return false;
            for (int i = 0; i < data->rows; ++i) {
                auto* e = new ListView::ListEntry();
                e->rowLayer = new ovix::gfx::CRenderableGroup();
                e->rowLayer->SetBoxes(0, 0, view->GetRowWidth(), view->GetRowHeight());
                view->AddEntry(e);
            }
        }
        // Returned after the list is made, so a test can let the build fail at its very end by
        // clearing buildResult before the dialog is shown.
        return buildResult;
    }
    void Activate(bool on) override { activations.push_back(on); }

    std::string id_;
    int builds = 0;
    bool buildResult = true;
    std::vector<bool> activations;
};

// Window ids restored by the factory, in order.
std::vector<std::string> g_restored;
bool g_factoryFails = false;
// Unlike g_factoryFails, which stops every dialog, this stops a single one, so a parent can be
// lost while its child comes back.
std::string g_failId;  // the factory makes no dialog for this id

IDialogWindow* MakeListDialog(IGUIWindowData* data) {
    if (g_factoryFails) return nullptr;
    // The restore path: the dialog takes a shared reference. The id comes
    // from the data's class in a real dialog; here each test id is its own
    // data subclass's rows count.
    auto* counted = static_cast<CountedData*>(data);
    // The row count stands for the identity: 50, 12 and 30 have ids of their own and any other
    // count, such as 8, gives LIST-C. A test that rebuilds must open each id with its own count,
    // or the dialog returns under another name.
    const std::string id = counted->rows == 50   ? "LIST-A"
                           : counted->rows == 12 ? "LIST-CHILD"
                           : counted->rows == 30 ? "LIST-B"
                                                 : "LIST-C";
    // Checked before the id is recorded, so g_restored lists only dialogs that were really made.
    if (id == g_failId) return nullptr;
    g_restored.push_back(id);
    return new ListDialog(id.c_str(), data, true);
}

class DialogStackTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    // The grid is saved before SetTestScreen overwrites it, and the host comes last, when the
    // screen has its test size and the log is empty.
    void SetUp() override {
        GfxModuleTest::SetUp();
        savedGrid_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        g_log = Log();
        g_restored.clear();
        g_factoryFails = false;
        g_failId.clear();
        host_ = std::make_unique<TestDialogHost>();
    }
    void TearDown() override {
        // The host goes first, while the test screen is still set; only then does the grid get its
        // old values back.
        host_.reset();
        util::ScreenGrid() = savedGrid_;
        GfxModuleTest::TearDown();
    }
    // Shows a dialog on new data whose only reference is handed over. The answer is null when
    // ShowDialog refuses the dialog, and the cast keeps it null.
    ListDialog* Open(const char* id, int rows) {
        return static_cast<ListDialog*>(
            ShowDialog(new ListDialog(id, new CountedData(rows), false)));
    }
    // Looks the dialog up by window id in the current GUI manager. After a rebuild this is the way
    // to reach the new dialogs, as pointers from before then refer to deleted ones. An unknown id
    // gives null.
    ListDialog* Find(const char* id) {
        return static_cast<ListDialog*>(IDialogWindow::FromObject(host_->gui->FindWindow(id)));
    }
    // The order matters: SaveState has to read the first rows and child links while the old
    // dialogs still exist, and RestoreAll needs the new GUI manager to open windows in.
    void Rebuild() {
        host_->stack->SaveState();
        host_->DropGui();
        host_->NewGui();
        host_->stack->RestoreAll();
    }

    std::unique_ptr<TestDialogHost> host_;

private:
    util::SScreenGrid savedGrid_{};
};

TEST_F(DialogStackTest, ADialogWithoutWindowDataNeverOpens) {
    // ShowDialog answers null, yet the dialog is not the caller's to delete: its window is already
    // registered, and the next frame disposes of it.
    IDialogWindow* shown = ShowDialog(new ListDialog("NO-DATA", nullptr, false));
    EXPECT_EQ(nullptr, shown);
    EXPECT_EQ(0u, host_->stack->Count());
    // Its window was registered: the closed event of the next frame deletes it.
    host_->Frame();
    EXPECT_EQ(1, g_log.dialogsDeleted) << "the dialog is gone";
    EXPECT_EQ(nullptr, host_->gui->FindWindow("NO-DATA"));
    EXPECT_EQ(nullptr, ShowDialog(nullptr));
}

TEST_F(DialogStackTest, OpeningBuildsOnceAndEntersTheStack) {
    ListDialog* d = Open("LIST-A", 0);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(1, d->builds);
    EXPECT_EQ(std::vector<bool>{true}, d->activations);
    ASSERT_EQ(1u, host_->stack->Count());
    CDialogStack::SEntry* top = host_->stack->Top();
    EXPECT_EQ("LIST-A", top->windowId);
    EXPECT_EQ(d->GetWindowData(), top->windowData);
    EXPECT_EQ(2, d->GetWindowData()->RefCount()) << "the dialog's and the stack's";
    EXPECT_EQ(1u, host_->layer->GetCount()) << "the window hangs in the dialog layer";
    EXPECT_EQ(std::vector<std::string>{"attach 0"}, g_log.events);
}

TEST_F(DialogStackTest, TheSameWindowIdTwiceKeepsOneEntry) {
    // Each of the two dialogs has its own window and its own data, but the stack knows entries by
    // window id, so the second adds none and the entry keeps the first one's data.
    ListDialog* first = Open("SAME", 0);
    ListDialog* second = Open("SAME", 0);
    ASSERT_NE(nullptr, second);
    ASSERT_EQ(1u, host_->stack->Count());
    EXPECT_EQ(first->GetWindowData(), host_->stack->Top()->windowData);
    EXPECT_EQ(1, second->GetWindowData()->RefCount()) << "not in the stack";
    second->Close(true);
    first->Close(true);
    host_->Frame();
    EXPECT_EQ(0u, host_->stack->Count());
    EXPECT_EQ(2, g_log.dataDeleted);
}

TEST_F(DialogStackTest, ClosingRemovesTheEntryAndFreesTheData) {
    ListDialog* d = Open("LIST-A", 0);
    d->Close(true);
    EXPECT_EQ(1u, host_->stack->Count()) << "closing only marks the window";
    host_->Frame();
    EXPECT_EQ(0u, host_->stack->Count());
    EXPECT_EQ(1, g_log.dialogsDeleted);
    EXPECT_EQ(1, g_log.dataDeleted);
    EXPECT_EQ(0u, host_->layer->GetCount());
}

// Each case attaches data, perhaps attaches it again, replaces it and finally clears it. Attaching
// data the dialog already holds leaves the count alone: data handed over and then shared again
// stays at 1, and data shared twice stays at 2.
TEST_F(DialogStackTest, WindowDataReferences) {
    struct Case {
        const char* what;
        uint32_t share;    // of the first attach
        bool again;        // the same data attached a second time, shared
        int refs;          // the data's count while attached (the test's own included)
        int afterReplace;  // its count once other data replaces it (0: deleted)
    } cases[] = {
        {"handed over", 0, false, 1, 0},
        {"shared", 1, false, 2, 1},
        {"handed over, then shared again", 0, true, 1, 0},
        {"shared twice", 1, true, 2, 1},
    };
    for (const Case& c : cases) {
        g_log = Log();
        // New data starts with one reference, the creator's. In the shared case the dialog adds a
        // second, so the count is 2 and falls back to 1 when other data takes its place.
        auto* data = new CountedData();
        auto* d = new ListDialog("REFS", nullptr, false);
        d->SetWindowData(data, c.share);
        if (c.again) d->SetWindowData(data, 1);
        EXPECT_EQ(c.refs, data->RefCount()) << c.what;
        EXPECT_EQ(data, d->GetWindowData()) << c.what;
        d->SetWindowData(new CountedData(), 0);
        if (c.afterReplace == 0) {
            EXPECT_EQ(1, g_log.dataDeleted) << c.what;
        } else {
            EXPECT_EQ(c.afterReplace, data->RefCount()) << c.what;
            // The test's own reference goes here, so both branches arrive at the clearing below
            // with exactly one data object deleted.
            data->Release();
        }
        d->SetWindowData(nullptr, 0);
        EXPECT_EQ(nullptr, d->GetWindowData()) << c.what;
        EXPECT_EQ(2, g_log.dataDeleted) << c.what;
        // The dialog was never shown and has no window, so Destroy deletes it at once and no frame
        // is needed.
        d->Destroy();
    }
}

// The brief's case: window data, 50 rows at top index 20, a child.
TEST_F(DialogStackTest, ADialogWithItsListAndChildSurvivesARebuild) {
    ListDialog* parent = Open("LIST-A", 50);
    ASSERT_NE(nullptr, parent);
    ListView* view = parent->GetListView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(20, view->SetTopIndex(20, false));
    ListDialog* child = Open("LIST-CHILD", 12);
    ASSERT_TRUE(parent->AttachChild(child));
    EXPECT_EQ(0, parent->GetWindow()->GetRoot()->IsVisible()) << "the parent hides";
    // Plain pointers are enough here: the stack holds a reference to each data object throughout
    // the rebuild, so both can still be compared and read afterwards.
    IGUIWindowData* parentData = parent->GetWindowData();
    IGUIWindowData* childData = child->GetWindowData();
    ASSERT_EQ(2u, host_->stack->Count());

    Rebuild();

    EXPECT_EQ((std::vector<std::string>{"LIST-A", "LIST-CHILD"}), g_restored)
        << "oldest first: the parent before its child";
    EXPECT_EQ(2, g_log.dialogsDeleted) << "the old dialogs went";
    EXPECT_EQ(0, g_log.dataDeleted) << "the stack kept their data";
    ASSERT_EQ(2u, host_->stack->Count()) << "no second entry";
    ListDialog* p2 = Find("LIST-A");
    ListDialog* c2 = Find("LIST-CHILD");
    ASSERT_NE(nullptr, p2);
    ASSERT_NE(nullptr, c2);
    EXPECT_EQ(parentData, p2->GetWindowData());
    EXPECT_EQ(childData, c2->GetWindowData());
    // Again two references, one of the new dialog, which the factory made with share true, and one
    // of the stack. The old dialog's reference went with it.
    EXPECT_EQ(2, parentData->RefCount());
    EXPECT_EQ(2, childData->RefCount());
    ASSERT_NE(nullptr, p2->GetListView());
    // The new dialog built its 50 rows from the data, which knows nothing about scrolling; the top
    // index 20 comes from what SaveState recorded.
    EXPECT_EQ(20, p2->GetListView()->GetTopIndex());
    EXPECT_EQ(50u, p2->GetListView()->Entries().size());
    EXPECT_EQ(c2, p2->GetChildDialog());
    EXPECT_EQ(0, p2->GetWindow()->GetRoot()->IsVisible());
    EXPECT_FALSE(p2->IsRestoring());
    EXPECT_EQ("LIST-CHILD", host_->stack->Top()->windowId) << "the newest stays on top";

    // The child closes: the parent shows again; both entries go with their
    // dialogs.
    c2->Close(true);
    host_->Frame();
    EXPECT_EQ(nullptr, p2->GetChildDialog());
    EXPECT_EQ(1, p2->GetWindow()->GetRoot()->IsVisible());
    EXPECT_EQ(1u, host_->stack->Count());
    EXPECT_EQ(1, g_log.dataDeleted);
    p2->Close(true);
    host_->Frame();
    EXPECT_EQ(0u, host_->stack->Count());
    EXPECT_EQ(2, g_log.dataDeleted);
}

// No dialog is attached to another here, so all three stay visible after the rebuild, unlike a
// parent and its child.
TEST_F(DialogStackTest, ThreeStackedDialogsComeBackInOrderWithTheirRows) {
    const struct {
        const char* id;
        int rows;
        int top;
    } dialogs[] = {{"LIST-A", 50, 20}, {"LIST-B", 30, 24}, {"LIST-C", 8, 0}};
    for (const auto& d : dialogs) {
        ListDialog* open = Open(d.id, d.rows);
        ASSERT_NE(nullptr, open) << d.id;
        // With 7 row objects the last page of 30 rows starts at 30 - 7 = 23, so LIST-B asks for 24
        // and is expected at 23 afterwards. LIST-A at 20 of 50 and LIST-C at 0 of 8 are within
        // range.
        open->GetListView()->SetTopIndex(d.top, false);
    }
    Rebuild();
    EXPECT_EQ((std::vector<std::string>{"LIST-A", "LIST-B", "LIST-C"}), g_restored);
    for (const auto& d : dialogs) {
        ListDialog* again = Find(d.id);
        ASSERT_NE(nullptr, again) << d.id;
        // 30 rows from 24 leave fewer than the 7 row objects: the last page.
        EXPECT_EQ(d.rows == 30 ? 23 : d.top, again->GetListView()->GetTopIndex()) << d.id;
        EXPECT_EQ(1, again->GetWindow()->GetRoot()->IsVisible()) << d.id;
    }
    EXPECT_EQ("LIST-C", host_->stack->Top()->windowId);
}

TEST_F(DialogStackTest, ADialogClosedBeforeSaveStateIsNotRestored) {
    Open("LIST-A", 50);
    ListDialog* closing = Open("LIST-B", 30);
    // No frame runs between Close and SaveState, so the entry is still in the stack at that point.
    // The rebuild has to go by the dialog's closing state and not by the entry alone.
    closing->Close(true);
    Rebuild();
    EXPECT_EQ(std::vector<std::string>{"LIST-A"}, g_restored);
    EXPECT_EQ(1u, host_->stack->Count());
    EXPECT_EQ(nullptr, Find("LIST-B"));
}

TEST_F(DialogStackTest, AFactoryWithoutDialogDropsItsEntryOnly) {
    Open("LIST-A", 50);
    host_->stack->SaveState();
    host_->DropGui();
    host_->NewGui();
    // Set only now because opening does not use the factory; RestoreAll does. The old dialog's
    // reference went with the GUI, so dropping the entry releases the last one.
    g_factoryFails = true;
    host_->stack->RestoreAll();
    EXPECT_EQ(0u, host_->stack->Count());
    EXPECT_EQ(1, g_log.dataDeleted) << "its data goes with the entry";
}

// The new interface's build opened a dialog before the restore (a prompt
// of the start-up pass): it is not made a second time; the others come back.
TEST_F(DialogStackTest, ADialogTheNewInterfaceOpenedBeforeTheRestoreComesOnce) {
    Open("LIST-A", 50);
    host_->stack->SaveState();
    host_->DropGui();
    host_->NewGui();
    // LIST-A is still waiting in the stack at this point. The early dialog adds its own entry, and
    // RestoreAll has to tell an entry whose window is already open from one that needs the
    // factory.
    ListDialog* early = Open("LIST-B", 30);
    ASSERT_NE(nullptr, early);
    host_->stack->RestoreAll();
    EXPECT_EQ(std::vector<std::string>{"LIST-A"}, g_restored);
    EXPECT_EQ(early, Find("LIST-B"));
    int windows = 0;
    // FindWindow returns a single window and would hide a duplicate, so the windows are counted by
    // name. Null slots in the list are skipped.
    for (ovix::gfx::IGUIWindow* w : host_->gui->GetWindows())
        windows += w != nullptr && std::string(w->GetName()) == "LIST-B";
    EXPECT_EQ(1, windows);
    EXPECT_EQ(2u, host_->stack->Count());
}

TEST_F(DialogStackTest, AChildWhoseParentDoesNotComeBackIsRestoredOnItsOwn) {
    ListDialog* parent = Open("LIST-A", 50);
    ListDialog* child = Open("LIST-CHILD", 12);
    ASSERT_TRUE(parent->AttachChild(child));
    host_->stack->SaveState();
    host_->DropGui();
    host_->NewGui();
    // Only the parent fails. The child must then not wait for a parent to attach to, nor stay
    // hidden: it opens as a dialog of its own.
    g_failId = "LIST-A";
    host_->stack->RestoreAll();
    EXPECT_EQ(std::vector<std::string>{"LIST-CHILD"}, g_restored);
    ListDialog* alone = Find("LIST-CHILD");
    ASSERT_NE(nullptr, alone);
    EXPECT_EQ(1, alone->GetWindow()->GetRoot()->IsVisible());
    ASSERT_EQ(1u, host_->stack->Count()) << "the parent's entry went";
    EXPECT_EQ("LIST-CHILD", host_->stack->Top()->windowId);
    EXPECT_EQ(1, g_log.dataDeleted) << "with its data";
}

TEST_F(DialogStackTest, AFailedBuildClosesOnTheFirstFrameWithOneCallback) {
    // Made by hand and not through Open, because the build result and the callback have to be set
    // before ShowDialog runs the build.
    auto* d = new ListDialog("FAILS", new CountedData(), false);
    d->buildResult = false;
    // Static, so the lambda needs no capture and converts to a plain function pointer. The
    // assignment below resets it when the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    d->SetCloseCallback([](const IDialogWindow::SCloseInfo*, void*) { ++calls; }, nullptr);
    ASSERT_EQ(d, ShowDialog(d)) << "Create answers InitWindow's result";
    // The window was made, so the dialog is returned although its build has failed; a caller
    // learns of the failure from IsOpen or from the callback one frame later.
    EXPECT_FALSE(d->IsOpen());
    EXPECT_EQ(0, calls);
    host_->Frame();
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, g_log.dialogsDeleted);
    host_->Frame();
    EXPECT_EQ(1, calls);
}

TEST_F(DialogStackTest, OneChildAtATime) {
    ListDialog* parent = Open("LIST-A", 0);
    ListDialog* first = Open("LIST-B", 0);
    ListDialog* second = Open("LIST-C", 0);
    EXPECT_FALSE(parent->AttachChild(nullptr));
    ASSERT_TRUE(parent->AttachChild(first));
    EXPECT_FALSE(parent->AttachChild(second));
    EXPECT_EQ(first, parent->GetChildDialog());

    // Destroy deletes the handler itself, so the count of its calls lives in the test and is
    // reached through a pointer; a member would be gone when it is read.
    struct Handler : IDialogWindowEventListener {
        void OnChildClosed(IDialogWindow* c) override { closed.push_back(c); }
        void OnChildDone(IDialogWindow* c) override { done.push_back(c); }
        void Destroy() override {
            ++*destroyed;
            delete this;
        }
        std::vector<IDialogWindow*> closed, done;
        int* destroyed;
    };
    int destroyed = 0;
    auto* handler = new Handler();
    handler->destroyed = &destroyed;
    parent->SetEventHandler(handler);
    // Setting a different handler is another matter; setting the same one again must not destroy
    // it, or the dialog would keep a pointer to a deleted object.
    parent->SetEventHandler(handler);
    EXPECT_EQ(0, destroyed) << "the same handler stays";
    // The child's done button: its data applies, the parent hears, it closes.
    ASSERT_EQ(3u, first->BarItems().size());
    // The bar holds cancel, undo and done in that order, so index 2 is the done button.
    IDialogWindow::OnDoneButton(1, first->BarItems()[2]);
    host_->Frame();
    EXPECT_EQ(std::vector<IDialogWindow*>{first}, handler->done);
    EXPECT_EQ(std::vector<IDialogWindow*>{first}, handler->closed);
    EXPECT_EQ(nullptr, parent->GetChildDialog());
    EXPECT_TRUE(parent->AttachChild(second));
    parent->Close(true);
    host_->Frame();
    EXPECT_EQ(1, destroyed) << "the handler goes with its dialog";
    // The first frame deletes the parent, which closes LIST-C; the closed event of LIST-C needs a
    // second frame. With LIST-B gone earlier, that makes three deletions.
    host_->Frame();
    EXPECT_EQ(nullptr, host_->gui->FindWindow("LIST-C")) << "a deleted parent closes its child";
    EXPECT_EQ(3, g_log.dialogsDeleted);
}

TEST_F(DialogStackTest, TheStandardButtonsReportToTheWindowData) {
    struct Case {
        // The index serves both the dialog's bar items and the table of handlers below, so the two
        // must keep the same order.
        int slot;  // cancel, undo, done
        const char* event;
        bool closes;
        bool deactivates;
    } cases[] = {{0, "cancel", true, false}, {1, "undo", false, true}, {2, "done", true, false}};
    for (const Case& c : cases) {
        ListDialog* d = Open("BUTTONS", 0);
        // Opening has already logged an attach and an activation; both are cleared so that only
        // the button's effects are compared.
        g_log.events.clear();
        d->activations.clear();
        const int haptics = host_->haptics;
        ASSERT_EQ(3u, d->BarItems().size());
        auto* item = static_cast<ovix::gfx::IGUIItem*>(d->BarItems()[c.slot]);
        // The button starts out as pressed, value 1, so that the reset to 0 by the handler can be
        // seen.
        item->SetValue(1, 0);
        using Fn = void (*)(int32_t, ovix::gfx::IRenderable*);
        const Fn fns[] = {&IDialogWindow::OnCancelButton, &IDialogWindow::OnUndoButton,
                          &IDialogWindow::OnDoneButton};
        fns[c.slot](1, item);
        EXPECT_EQ(std::vector<std::string>{c.event}, g_log.events) << c.event;
        EXPECT_EQ(0, item->GetValue()) << "the button is reset";
        EXPECT_EQ(c.closes, !d->IsOpen()) << c.event;
        EXPECT_EQ(c.deactivates, d->activations == std::vector<bool>{false}) << c.event;
        EXPECT_EQ(haptics + 1, host_->haptics);
        // Undo leaves the dialog open, so it is closed here; for the other two this is a second
        // Close. The frame then removes the entry, and the next case can use the same window id.
        d->Close(true);
        host_->Frame();
    }
}

TEST_F(DialogStackTest, TheFocusedListViewIsTheTopmostThatTakesInput) {
    EXPECT_EQ(nullptr, GetFocusedDialogListView());
    ListDialog* a = Open("LIST-A", 50);
    EXPECT_EQ(a->GetListView(), GetFocusedDialogListView());
    ListDialog* b = Open("LIST-B", 30);
    EXPECT_EQ(b->GetListView(), GetFocusedDialogListView());
    // A newer dialog without a list: the one below still has the focus.
    Open("LIST-C", 0);
    EXPECT_EQ(b->GetListView(), GetFocusedDialogListView());
    // A parent hidden behind its child, or a closing dialog, takes no input.
    ListDialog* child = Open("LIST-CHILD", 12);
    ASSERT_TRUE(b->AttachChild(child));
    EXPECT_EQ(child->GetListView(), GetFocusedDialogListView());
    // No frame follows, so the child is closing but still there and its parent still hidden. The
    // search passes over both, and over LIST-C, which has no list, down to LIST-A.
    child->Close(true);
    EXPECT_EQ(a->GetListView(), GetFocusedDialogListView());
}

TEST_F(DialogStackTest, DestroyAndDeletionWithoutClosedEvent) {
    ListDialog* d = Open("LIST-A", 0);
    d->Destroy();
    EXPECT_EQ(0, g_log.dialogsDeleted) << "the closed event deletes it";
    host_->Frame();
    EXPECT_EQ(1, g_log.dialogsDeleted);
    // A frame request goes with the dialog.
    ListDialog* e = Open("LIST-B", 0);
    // The first request wins: asking again with 20 ms neither adds a request nor changes the 10
    // ms, and ShowProgress leaves it alone too.
    e->SetFrameInterval(true, 10);
    e->SetFrameInterval(true, 20);
    ASSERT_EQ(1u, host_->requests.size()) << "one request at a time";
    EXPECT_EQ(10, host_->requests[0].ms);
    e->ShowProgress();
    EXPECT_EQ(1u, host_->requests.size()) << "a held request stays";
    e->Close(true);
    host_->Frame();
    EXPECT_TRUE(host_->requests.empty());
}

}  // namespace
}  // namespace ovix::mp

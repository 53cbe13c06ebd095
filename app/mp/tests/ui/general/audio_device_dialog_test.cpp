// The audio device selection dialog over a stand-in for the engine's device
// list: which rows each mode lists (output mode: the default row first, no
// network renderer, no file driver; input mode: every device, no default),
// which row is marked on opening, that Done calls the result function only
// when the choice moved (once, with the chosen id, and the opener rebuilt),
// Undo's choice in each mode, and a device event that re-lists the devices
// and drops a choice not yet confirmed.
#include "ui/general/audio_device_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

using Record = CAudioDeviceSelectionDialog::SDeviceRecord;

// What the stand-in engine lists now, by direction.
std::vector<Record> g_outputs, g_inputs;
std::vector<Record> StandInDevices(bool outputs) { return outputs ? g_outputs : g_inputs; }

struct SResults {
    std::vector<int64_t> ids;
};
SResults g_results;
void Heard(int64_t device, void*) { g_results.ids.push_back(device); }

Record Device(int64_t id, const char* name, uint32_t driver) {
    Record r;
    r.id = id;
    r.name = name;
    r.driver = driver;
    return r;
}

class AudioDeviceDialogTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        CAudioDeviceSelectionDialog::Register(true);
        CAudioDeviceSelectionDialog::SetDeviceSource(&StandInDevices);
        g_outputs = {Device(11, "hw:Speaker", 10), Device(12, "Renderer", 18),
                     Device(13, "Recorder file", 19), Device(14, "USB DAC", 17)};
        g_inputs = {Device(21, "Mic", 10), Device(22, "Line in", 17)};
        g_results = SResults();
    }
    void TearDown() override {
        CAudioDeviceSelectionDialog::SetDeviceSource(nullptr);
        CAudioDeviceSelectionDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    CAudioDeviceSelectionDialog* Open(bool output, int64_t current) {
        return dynamic_cast<CAudioDeviceSelectionDialog*>(
            AudioDeviceSelectionDialog::Show(nullptr, output ? 1 : 0, &Heard, current));
    }
    static std::vector<int64_t> Ids(CAudioDeviceSelectionDialog* d) {
        std::vector<int64_t> ids;
        for (const auto& c : d->Choices()) ids.push_back(c.id);
        return ids;
    }
    // The marked choice's id, -1 for none; every radio shows the mark.
    static int64_t Marked(CAudioDeviceSelectionDialog* d) {
        int64_t marked = -1;
        const int32_t current = d->Data()->selection.current;
        for (size_t i = 0; i < d->Choices().size(); ++i) {
            const bool on = static_cast<int32_t>(i) == current;
            EXPECT_EQ(d->Choices()[i].radio->GetValue(), on ? 1 : 0) << i;
            if (on) marked = d->Choices()[i].id;
        }
        return marked;
    }
    static void Tap(CAudioDeviceSelectionDialog* d, int64_t id) {
        for (const auto& c : d->Choices())
            if (c.id == id) {
                CAudioDeviceSelectionDialog::OnRadio(1, c.radio);
                return;
            }
        ADD_FAILURE() << "no row " << id;
    }
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }

    ListDialogHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(AudioDeviceDialogTest, EachModeListsItsRowsAndMarksTheDeviceInUse) {
    struct Case {
        bool output;
        int64_t current;
        std::vector<int64_t> rows;
        int64_t marked;
    } cases[] = {
        {true, 0, {0, 11, 14}, 0},   {true, 14, {0, 11, 14}, 14},
        {true, 12, {0, 11, 14}, -1},  // a renderer is never listed
        {false, 22, {21, 22}, 22},   {false, 99, {21, 22}, -1},
    };
    for (const Case& k : cases) {
        CAudioDeviceSelectionDialog* d = Open(k.output, k.current);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(Ids(d), k.rows) << k.current;
        EXPECT_EQ(Marked(d), k.marked) << k.current;
        // Done without a tap calls nothing.
        Done(d);
        EXPECT_TRUE(g_results.ids.empty()) << k.current;
    }
}

TEST_F(AudioDeviceDialogTest, DoneHandsOverAMovedChoiceOnceAndTheOpenerIsRebuilt) {
    CAudioDeviceSelectionDialog* d = Open(true, 0);
    ASSERT_NE(nullptr, d);
    Tap(d, 11);
    Tap(d, 14);
    EXPECT_EQ(Marked(d), 14);
    EXPECT_EQ(host_->haptics, 2);
    Done(d);
    EXPECT_EQ(g_results.ids, std::vector<int64_t>{14});

    // Back to the device in use: nothing to hand over.
    g_results = SResults();
    d = Open(true, 14);
    ASSERT_NE(nullptr, d);
    Tap(d, 0);
    Tap(d, 14);
    Done(d);
    EXPECT_TRUE(g_results.ids.empty());
}

TEST_F(AudioDeviceDialogTest, UndoChoosesTheDefaultRowOrTheFirstInputAndNothingWithoutDevices) {
    struct Case {
        bool output;
        int64_t current;
        bool devices;
        int64_t after;
    } cases[] = {
        {true, 14, true, 0},
        {false, 22, true, 21},
        {false, 22, false, -1},
    };
    for (const Case& k : cases) {
        if (!k.devices) g_inputs.clear();
        CAudioDeviceSelectionDialog* d = Open(k.output, k.current);
        ASSERT_NE(nullptr, d);
        IDialogWindow::OnUndoButton(0, d->GetClientLayer());
        EXPECT_EQ(Marked(d), k.after) << k.output << k.devices;
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    EXPECT_TRUE(g_results.ids.empty()) << "Cancel drops the choice";
}

TEST_F(AudioDeviceDialogTest, ADeviceEventRelistsAndDropsAChoiceNotConfirmed) {
    CAudioDeviceSelectionDialog* d = Open(true, 11);
    ASSERT_NE(nullptr, d);
    Tap(d, 14);
    // The USB device goes; the rebuild the device event posts.
    g_outputs.pop_back();
    d->Rebuild();
    host_->Frame();
    EXPECT_EQ(Ids(d), (std::vector<int64_t>{0, 11}));
    EXPECT_EQ(Marked(d), 11);
    Done(d);
    EXPECT_TRUE(g_results.ids.empty());
}

}  // namespace
}  // namespace ovix::mp

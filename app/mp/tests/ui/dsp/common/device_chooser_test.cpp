// The audio device chooser over a library database: the rows it lists (the
// table's rows, each under the user's name when it has one; the engine's
// devices before them are the run tests'), what Done, Undo and Cancel hand back, and the marks a
// refill keeps: a device the user unchecked stays unchecked when the chooser is rebuilt, and a
// device met for the first time takes its mark from the set handed in.
#include "ui/dsp/common/device_chooser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "settings/audio_devices.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/widgets/fixture_library_db.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

using ui::IListSelectDialog;

// What the chooser's callback reported last. The count lets a test tell one call from none or two,
// and assigning a fresh SHeard starts the count again.
struct SHeard {
    int calls = 0;
    std::set<int64_t> devices;
    IDialogWindow* parent = nullptr;
    bool cancelled = false;
};

class DeviceChooserTest : public ovix::gfx::testing::GfxModuleTest,
                          public testing::FixtureLibraryDb {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        OpenFixtureLibrary("/tmp/device-chooser-XXXXXX");
        settings::ClearAudioDeviceTable();
        // Saved before SetTestScreen, so that TearDown puts back the grid that was in force before
        // the test.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
    }
    void TearDown() override {
        // The host goes first, then the library is closed and the graphics base torn down, the
        // reverse of SetUp.
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        settings::ClearAudioDeviceTable();
        CloseFixtureLibrary();
        GfxModuleTest::TearDown();
    }
    // A row of the table as sqlite3 writes it.
    void Row(int64_t id, const std::string& name, const std::string& data) {
        // Name and data are pasted between single quotes as they are, so neither may contain one;
        // the JSON used here has double quotes only.
        test_support::RunSqlite(dir, DbPath(),
                                "INSERT INTO audio_devices (guid, name, data) VALUES (" +
                                    std::to_string(id) + ", '" + name + "', '" + data + "');");
    }
    // Opens the chooser without a parent and records its answer in heard_. A null result passes
    // through the cast unchanged, so callers check it before use.
    ListSelectDialog* Open(const std::set<int64_t>& current) {
        auto* c = static_cast<ListSelectDialog*>(OpenDeviceSelection(
            nullptr, current,
            [this](const std::set<int64_t>& d, IDialogWindow* p, bool cancelled) {
                ++heard_.calls;
                heard_.devices = d;
                heard_.parent = p;
                heard_.cancelled = cancelled;
            },
            0));
        return c;
    }
    // Flattens each entry to one string in list order, such as "USB DAC|USB|on", so a single
    // comparison covers order, name, description and mark.
    static std::vector<std::string> Names(ListSelectDialog* c) {
        std::vector<std::string> names;
        for (const auto& e : c->Entries())
            names.push_back(e->name + "|" + e->description + (e->selected ? "|on" : "|off"));
        return names;
    }
    // A touch on the entry's switch: the value flips, then its callback.
    static void Toggle(ListSelectDialog* c, int64_t id) {
        for (const auto& e : c->Entries()) {
            if (e->id != id) continue;
            auto* b = dynamic_cast<ovix::gfx::IGUIButton*>(e->switchItem);
            ASSERT_NE(nullptr, b);
            // Any non-zero value counts as on, so it becomes 0, and 0 becomes 1.
            const int32_t v = b->GetValue() != 0 ? 0 : 1;
            b->SetValue(v, 1);
            ListSelectDialog::OnEntrySwitched(v, b);
            return;
        }
        // Reached only when no entry has the id, since a match returns from inside the loop.
        ADD_FAILURE() << "no entry " << id;
    }
    // Presses Done and then runs a frame; the tests read heard_ only after that frame.
    void Done(ListSelectDialog* c) {
        ListSelectDialog::OnDoneButton(0, c->GetClientLayer());
        host_->Frame();
    }

    ListDialogHost* host_ = nullptr;
    SHeard heard_;

private:
    util::SScreenGrid saved_{};
};

TEST_F(DeviceChooserTest, ListsTheTableUnderTheUsersNamesAndDoneHandsBackTheCheckedOnes) {
    // The pretty_name in the data wins over the name column, so this row is listed as "Desk" and
    // not "hw:0". The next two have none and show their name column.
    Row(11, "hw:0", R"({"driver":"DRV_TYPE__ALSA","pretty_name":"Desk"})");
    Row(12, "USB DAC", R"({"driver":"DRV_TYPE__USB"})");
    Row(13, "Renderer", R"({"driver":"DRV_TYPE__UPNP"})");
    // 99 is bound but no longer known: Done drops it.
    ListSelectDialog* c = Open({12, 13, 99});
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"Desk|Advanced Linux Sound Architecture|off",
                                                  "USB DAC|USB|on", "Renderer|UPnP/DLNA|on"}));
    Done(c);
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_FALSE(heard_.cancelled);
    EXPECT_EQ(heard_.devices, (std::set<int64_t>{12, 13}));
}

TEST_F(DeviceChooserTest, ARefillKeepsTheUsersMarksAndNewDevicesTakeTheInitialSet) {
    Row(21, "one", "{}");
    Row(22, "two", "{}");
    // 23 has no row yet. It is in the set so that its row, once added below, comes up checked,
    // while 24, which is not in the set, comes up unchecked.
    ListSelectDialog* c = Open({21, 22, 23});
    ASSERT_NE(nullptr, c);
    Toggle(c, 21);  // unchecked by the user
    Toggle(c, 22);
    Toggle(c, 22);  // and back on
    Row(23, "three", "{}");
    Row(24, "four", "{}");
    ASSERT_TRUE(c->Build());  // the rebuild a deleted configuration posts
    EXPECT_EQ(Names(c), (std::vector<std::string>{"one|Unknown|off", "two|Unknown|on",
                                                  "three|Unknown|on", "four|Unknown|off"}));
    // By this second rebuild 23 and 24 are known devices as well, and 21 must still be off
    // although the initial set holds it.
    ASSERT_TRUE(c->Build());
    Done(c);
    EXPECT_EQ(heard_.devices, (std::set<int64_t>{22, 23}));
}

TEST_F(DeviceChooserTest, UndoUnchecksEveryDeviceAndARefillAfterItKeepsThemUnchecked) {
    Row(31, "one", "{}");
    Row(32, "two", "{}");
    ListSelectDialog* c = Open({31, 32});
    ASSERT_NE(nullptr, c);
    ListSelectDialog::OnUndoButton(0, c->GetClientLayer());
    // The initial set holds both devices, so a refill that took its marks from there would check
    // them again.
    ASSERT_TRUE(c->Build());
    EXPECT_EQ(Names(c), (std::vector<std::string>{"one|Unknown|off", "two|Unknown|off"}));
    Done(c);
    // An empty selection is still reported, with one call.
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_TRUE(heard_.devices.empty());
}

TEST_F(DeviceChooserTest, CancelHandsBackTheInitialSetOnceAndASuspendedInterfaceOpensNothing) {
    Row(41, "one", "{}");
    ListSelectDialog* c = Open({41, 77});
    ASSERT_NE(nullptr, c);
    Toggle(c, 41);
    ListSelectDialog::OnCancelButton(0, c->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_TRUE(heard_.cancelled);
    // 41 comes back although it was just unchecked, and 77 although it has no row, whereas Done
    // leaves out an id without a row.
    EXPECT_EQ(heard_.devices, (std::set<int64_t>{41, 77}));
    EXPECT_EQ(heard_.parent, nullptr);

    // Clears the count left by the cancel, so that the zero expected below speaks for the
    // suspended opening alone.
    heard_ = SHeard();
    host_->suspended = true;
    EXPECT_EQ(nullptr, Open({41}));
    host_->Frame();
    EXPECT_EQ(heard_.calls, 0);
}

// The rows are written in the order 53, 51, 52 and expected as 51, 52, 53, so the list follows the
// ids and not the order of insertion.
TEST_F(DeviceChooserTest, AnEmptyOrHugeNameIsListedBesideARowSavedAtRunTimeInIdOrder) {
    Row(53, std::string(65536, 'x'), "{}");
    SAudioDeviceEntry met;
    met.id = 51;
    met.name = "met";
    met.driver = 10;
    // This row goes in through the open database object, while the other two are written by
    // sqlite3.
    ASSERT_TRUE(database->SaveAudioDevice(met));
    Row(52, "", "{}");
    ListSelectDialog* c = Open({});
    ASSERT_NE(nullptr, c);
    // Compares name lengths, which keeps the 65536-character name out of a failure message.
    std::vector<std::pair<int64_t, size_t>> name_sizes;
    for (const auto& e : c->Entries()) name_sizes.emplace_back(e->id, e->name.size());
    EXPECT_EQ(name_sizes, (std::vector<std::pair<int64_t, size_t>>{{51, 3}, {52, 0}, {53, 65536}}));
    // Nothing was checked at opening, so this one switch makes 53 the whole answer.
    Toggle(c, 53);
    Done(c);
    EXPECT_EQ(heard_.devices, (std::set<int64_t>{53}));
}

}  // namespace
}  // namespace ovix::mp

// The device configuration dialog over a library database: it opens only for
// a device with a stored configuration, titled by the user's name for it or
// else its own; its one row deletes the row of the table (sqlite3 reads it
// gone) and hands the whole 64-bit id to the presets' unbinding, and the
// device chooser it was opened from lists the device again unconfigured.
// Cancel changes nothing.
#include "ui/general/device_config_dialog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "db/db.h"
#include "gfx_fixture.h"
#include "settings/audio_devices.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/common/device_chooser.h"
#include "ui/widgets/fixture_library_db.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

using ui::IListSelectDialog;

// A device id past 32 bits, as util::HashName makes them.
constexpr int64_t kWideId = 0x1234567890ABLL;

class UnbindHost final : public ListDialogHost {
public:
    void UnbindDeviceFromEQPresets(int64_t id) override {
        calls.push_back("eq " + std::to_string(id));
    }
    void UnbindDeviceFromFCPresets(int64_t id) override {
        calls.push_back("fc " + std::to_string(id));
    }
    std::vector<std::string> calls;
};

class DeviceConfigDialogTest : public ovix::gfx::testing::GfxModuleTest,
                               public testing::FixtureLibraryDb {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        OpenFixtureLibrary("/tmp/device-config-XXXXXX");
        settings::ClearAudioDeviceTable();
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new UnbindHost();
        CDeviceConfigManageDialog::Register(true);
    }
    void TearDown() override {
        CDeviceConfigManageDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        settings::ClearAudioDeviceTable();
        CloseFixtureLibrary();
        GfxModuleTest::TearDown();
    }
    void Row(int64_t id, const std::string& name, const std::string& data) {
        test_support::RunSqlite(dir, DbPath(),
                                "INSERT INTO audio_devices (guid, name, data) VALUES (" +
                                    std::to_string(id) + ", '" + name + "', '" + data + "');");
    }
    static std::string Title(IDialogWindow* d) {
        const auto& t = d->TitleText();
        return std::string(t.c_str(), t.c_str() + t.length());
    }

    UnbindHost* host_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(DeviceConfigDialogTest, OpensOnlyForAStoredConfigurationUnderItsName) {
    EXPECT_EQ(nullptr, DeviceConfigManageDialog::Show(kWideId));
    host_->Frame();
    Row(kWideId, "hw:Dock", R"({"pretty_name":"Kitchen"})");
    Row(7, "hw:Plain", "{}");
    struct Case {
        int64_t id;
        std::string title;
    } cases[] = {{kWideId, "KITCHEN"}, {7, "HW:PLAIN"}};
    for (const Case& k : cases) {
        IDialogWindow* d = DeviceConfigManageDialog::Show(static_cast<uint64_t>(k.id));
        ASSERT_NE(nullptr, d) << k.id;
        EXPECT_EQ(Title(d), k.title);
        ASSERT_NE(nullptr, d->GetListView());
        EXPECT_EQ(d->GetListView()->Entries().size(), 1u);
        // Cancel: nothing changes.
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    EXPECT_EQ(Ask("SELECT count(*) FROM audio_devices"), "2");
    EXPECT_TRUE(host_->calls.empty());
}

TEST_F(DeviceConfigDialogTest, DeleteForgetsTheDeviceAndTheChooserListsItUnconfigured) {
    Row(kWideId, "hw:Dock", R"({"pretty_name":"Kitchen"})");
    Row(8, "hw:Other", "{}");
    std::set<int64_t> chosen;
    int results = 0;
    auto* chooser = static_cast<ListSelectDialog*>(OpenDeviceSelection(
        nullptr, {kWideId, 8},
        [&](const std::set<int64_t>& d, IDialogWindow*, bool) {
            chosen = d;
            ++results;
        },
        0));
    ASSERT_NE(nullptr, chooser);
    // Rows by id: the plain device, then the named one.
    ASSERT_EQ(chooser->Entries().size(), 2u);
    EXPECT_EQ(chooser->Entries()[1]->name, "Kitchen");
    // The long press on the row.
    chooser->Listener()->OnEntryAction(chooser, chooser->Entries()[1].get());
    auto* dialog = dynamic_cast<CDeviceConfigManageDialog*>(chooser->GetChildDialog());
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(dialog->DeviceId(), kWideId);
    dialog->DeleteConfiguration();
    host_->Frame();
    host_->Frame();
    EXPECT_EQ(Ask("SELECT count(*) FROM audio_devices WHERE guid = " + std::to_string(kWideId)),
              "0");
    EXPECT_EQ(Ask("SELECT count(*) FROM audio_devices"), "1");
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"eq " + std::to_string(kWideId),
                                                      "fc " + std::to_string(kWideId)}));
    EXPECT_EQ(nullptr, database->FindAudioDevice(kWideId));
    // Rebuilt: without an engine the device is gone from the list (the run
    // tests see an engine's device listed again unconfigured); the other
    // keeps its mark.
    ASSERT_EQ(chooser->Entries().size(), 1u);
    EXPECT_EQ(chooser->Entries()[0]->id, 8);
    EXPECT_TRUE(chooser->Entries()[0]->selected);
    ListSelectDialog::OnDoneButton(0, chooser->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(results, 1);
    EXPECT_EQ(chosen, (std::set<int64_t>{8}));
}

}  // namespace
}  // namespace ovix::mp

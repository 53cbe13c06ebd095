// The library's settings page over a real recorder and a real GUI manager,
// its settings row marked through a stand-in host: the rows in order with
// the recorder's texts (an empty prefix shows empty, an empty tag "-/-"); a
// text typed into a row's entry shows in that row alone and reaches the
// recorder only at Done, untrimmed, with the recorder's row marked; Undo
// shows "Record" and two empty tags; Cancel keeps the recorder as it was;
// the sources row opens the sources' set-up as the page's child.
#include "ui/recording/library_setup_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/recorder/recorder.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/library/install.h"
#include "ui/recording/recording_test_hosts.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using LibRow = CRecorderLibrarySetupDialog::ERow;

class LibrarySetupDialogTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        settings::SetSettingsHost(&settingsHost_);
        recorder_ = std::make_unique<CRecorder>(recorderHost_);
        CRecorder::SetInstance(recorder_.get());
        libdialogs::RegisterDialogs();
    }
    void TearDown() override {
        host_->Frame();
        host_->Frame();
        libdialogs::UnregisterDialogs();
        DeleteHost();
        CRecorder::SetInstance(nullptr);
        recorder_.reset();
        settings::SetSettingsHost(nullptr);
        DialogScreenTest::TearDown();
    }
    CRecorderLibrarySetupDialog* Open() {
        auto* d = dynamic_cast<CRecorderLibrarySetupDialog*>(OpenDialogByWindowId("DB-SETUP"));
        host_->Frame();
        return d;
    }
    static std::string Name(CRecorderLibrarySetupDialog* d, LibRow row) {
        ListView::ListEntry* e = d->RowOf(row);
        return e != nullptr ? util::ToUtf8(e->text) : "<none>";
    }
    static std::string Description(CRecorderLibrarySetupDialog* d, LibRow row) {
        return d->RowOf(row) != nullptr ? d->DescriptionShown(row) : "<none>";
    }
    // A tap on the row's button, then the text entry answering `text`.
    void Type(CRecorderLibrarySetupDialog* d, LibRow row, const std::u16string& text) {
        ListView::ListEntry* e = d->RowOf(row);
        ASSERT_NE(nullptr, e);
        ASSERT_NE(nullptr, e->control);
        host_->done = nullptr;
        CRecorderLibrarySetupDialog::OnRowButton(0, e->control);
        ASSERT_NE(nullptr, host_->done);
        host_->done(text.c_str(), host_->doneUser);
        CloseEntry(d);
    }
    // The text entry closing after its answer, as the player's does.
    void CloseEntry(IDialogWindow* d) {
        ASSERT_FALSE(host_->entries.empty());
        host_->entries.back()->SetCloseCallback(nullptr, nullptr);
        const IDialogWindow::SCloseInfo info{};
        OnLabelEditorClosed(&info, d);
    }
    void Press(IDialogWindow* d, void (*button)(int32_t, ovix::gfx::IRenderable*)) {
        button(0, d->GetClientLayer());
        host_->Frame();
        host_->Frame();
    }
    void SetRecorderTexts(const char* prefix, const char* album, const char* artist) {
        recorder_->SetNamePrefix(prefix);
        recorder_->SetTagAlbum(album);
        recorder_->SetTagArtist(artist);
    }

    CTestRecorderHost recorderHost_;
    CTestSettingsHost settingsHost_;
    std::unique_ptr<CRecorder> recorder_;
};

// The rows with the recorder's texts as each case leaves them (the test's
// localised texts are the keys).
TEST_F(LibrarySetupDialogTest, TheRowsShowTheRecordersTexts) {
    const struct {
        const char* prefix;
        const char* album;
        const char* artist;
        std::vector<std::string> descriptions;
    } cases[] = {
        {"", "", "", {"LBL__PLL_SOURCES_DESC", "", "-/-", "-/-"}},
        {"Mic",
         "Ærø — 東京",
         "Live Band",
         {"LBL__PLL_SOURCES_DESC", "Mic", "Ærø — 東京", "Live Band"}},
        {" Take ", " ", "", {"LBL__PLL_SOURCES_DESC", " Take ", " ", "-/-"}},
    };
    const std::vector<std::string> names = {"LBL__PLL_SOURCES", "LBL__PREFIX", "LBL__DESC_ALBUM",
                                            "LBL__DESC_ARTIST"};
    for (const auto& c : cases) {
        SetRecorderTexts(c.prefix, c.album, c.artist);
        CRecorderLibrarySetupDialog* d = Open();
        ASSERT_NE(nullptr, d);
        ASSERT_NE(nullptr, d->GetWindow());
        EXPECT_STREQ(d->GetWindow()->GetName(), "DB-SETUP");
        std::vector<std::string> shownNames, shownDescriptions;
        for (LibRow row : {LibRow::kSources, LibRow::kPrefix, LibRow::kAlbum, LibRow::kArtist}) {
            shownNames.push_back(Name(d, row));
            shownDescriptions.push_back(Description(d, row));
        }
        EXPECT_EQ(shownNames, names) << c.prefix;
        EXPECT_EQ(shownDescriptions, c.descriptions) << c.prefix;
        EXPECT_EQ(d->GetListView()->Entries().size(), 4u);
        Press(d, &IDialogWindow::OnCancelButton);
    }
}

// Typed texts show in their own row only and reach the recorder at Done,
// as typed; an emptied tag shows "-/-" and is stored empty.
TEST_F(LibrarySetupDialogTest, DoneStoresTheTypedTextsAndMarksTheRecordersRow) {
    SetRecorderTexts("Record", "Old album", "Old artist");
    CRecorderLibrarySetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Type(d, LibRow::kArtist, u"  Ærø — 東京 ");
    EXPECT_EQ(Description(d, LibRow::kArtist), "  Ærø — 東京 ");
    EXPECT_EQ(Description(d, LibRow::kAlbum), "Old album");
    EXPECT_EQ(recorder_->TagArtist(), "Old artist");
    Type(d, LibRow::kAlbum, u"");
    EXPECT_EQ(Description(d, LibRow::kAlbum), "-/-");
    EXPECT_EQ(Description(d, LibRow::kArtist), "  Ærø — 東京 ");
    Type(d, LibRow::kPrefix, u"Mic_1");
    EXPECT_EQ(Description(d, LibRow::kPrefix), "Mic_1");
    EXPECT_EQ(settingsHost_.dirtyMask, 0u);
    Press(d, &IDialogWindow::OnDoneButton);
    EXPECT_EQ(recorder_->NamePrefix(), "Mic_1");
    EXPECT_EQ(recorder_->TagAlbum(), "");
    EXPECT_EQ(recorder_->TagArtist(), "  Ærø — 東京 ");
    EXPECT_EQ(settingsHost_.dirtyMask, 1u << settings::kAreaRecorder);
}

// A control character typed into a tag (a TAB) draws as a space in its
// row, whose label would break its line there; Done stores it as typed.
TEST_F(LibrarySetupDialogTest, AControlCharacterInATagDrawsAsASpaceAndIsStoredAsTyped) {
    SetRecorderTexts("Record", "", "");
    CRecorderLibrarySetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Type(d, LibRow::kAlbum, u"Live\tSet\r\nTwo");
    EXPECT_EQ(Description(d, LibRow::kAlbum), "Live Set  Two");
    Press(d, &IDialogWindow::OnDoneButton);
    EXPECT_EQ(recorder_->TagAlbum(), "Live\tSet\r\nTwo");
}

// Undo shows the defaults at once and Done stores them; Cancel after edits
// leaves the recorder and the settings rows alone.
TEST_F(LibrarySetupDialogTest, UndoShowsTheDefaultsAndCancelDropsTheEdits) {
    SetRecorderTexts("", "An album", "An artist");
    CRecorderLibrarySetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(Description(d, LibRow::kPrefix), "");
    IDialogWindow::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(Description(d, LibRow::kPrefix), "Record");
    EXPECT_EQ(Description(d, LibRow::kAlbum), "-/-");
    EXPECT_EQ(Description(d, LibRow::kArtist), "-/-");
    EXPECT_EQ(recorder_->TagAlbum(), "An album");
    Press(d, &IDialogWindow::OnDoneButton);
    EXPECT_EQ(recorder_->NamePrefix(), "Record");
    EXPECT_EQ(recorder_->TagAlbum(), "");
    EXPECT_EQ(recorder_->TagArtist(), "");

    settingsHost_.dirtyMask = 0;
    SetRecorderTexts("Keep", "Kept album", "Kept artist");
    d = Open();
    ASSERT_NE(nullptr, d);
    Type(d, LibRow::kPrefix, u"Lost");
    Type(d, LibRow::kAlbum, u"Lost album");
    Press(d, &IDialogWindow::OnCancelButton);
    EXPECT_EQ(recorder_->NamePrefix(), "Keep");
    EXPECT_EQ(recorder_->TagAlbum(), "Kept album");
    EXPECT_EQ(recorder_->TagArtist(), "Kept artist");
    EXPECT_EQ(settingsHost_.dirtyMask, 0u);
}

// The sources row opens the sources' set-up as the page's child; a text
// row's entry opens on the field's text; the entry suspended opens nothing.
TEST_F(LibrarySetupDialogTest, TheSourcesRowOpensTheSourcesSetUpAsItsChild) {
    SetRecorderTexts("Pre", "", "");
    CRecorderLibrarySetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    const int haptics = host_->haptics;
    CRecorderLibrarySetupDialog::OnRowButton(0, d->RowOf(LibRow::kSources)->control);
    host_->Frame();
    IDialogWindow* child = d->GetChildDialog();
    ASSERT_NE(nullptr, child);
    ASSERT_NE(nullptr, child->GetWindow());
    EXPECT_STREQ(child->GetWindow()->GetName(), "SRCS-SETUP");
    EXPECT_EQ(host_->haptics, haptics + 1);
    Press(child, &IDialogWindow::OnCancelButton);
    EXPECT_EQ(nullptr, d->GetChildDialog());

    CRecorderLibrarySetupDialog::OnRowButton(0, d->RowOf(LibRow::kPrefix)->control);
    EXPECT_EQ(host_->entryText, u"Pre");
    EXPECT_EQ(host_->entryMode, 0);
    // While it is open no second entry opens.
    const size_t entries = host_->entries.size();
    CRecorderLibrarySetupDialog::OnRowButton(0, d->RowOf(LibRow::kAlbum)->control);
    EXPECT_EQ(host_->entries.size(), entries);
    CloseEntry(d);
    Press(d, &IDialogWindow::OnCancelButton);
}

}  // namespace
}  // namespace ovix::mp

// The file list, the theme list and the theme set-up dialog on a real GUI
// manager, over a data and a media folder of real files: the name filters'
// edge cases, one switch on for two rows of one file, a rebuild keeping the
// first row; the theme list's default row, a theme named "DEFAULT", files
// that are no themes, Done (and Done on the current theme, which does
// nothing), Undo, a long press opening the set-up as the list's child; the
// set-up's rows, Rename (to the same name, away and back: xmllint reads the
// file), Restore of the current theme (cmp-equal to the shipped file, the
// theme loaded again), Delete of a link (its target stays), Duplicate in a
// folder that cannot be written (nothing made, nothing lost), names that are
// no UTF-8 or hold a line break, and file names that are paths (refused);
// the colour picker's grid on the screen, tall, wide and square.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/sources_host.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "player/ports/gui_build.h"
#include "settings/settings_host.h"
#include "ui/appearance/colour_picker.h"
#include "ui/appearance/file_list_dialog.h"
#include "ui/appearance/theme_list_dialog.h"
#include "ui/appearance/theme_setup_dialog.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"
#include "util/files/file_replace.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

namespace stdfs = std::filesystem;
namespace kt = kestrov::testing;
using ui::FileListDialog;
using ui::ThemeListDialog;
using ui::ThemeSetupDialog;

class ThemeFolders final : public fs::ISourcesHost {
public:
    std::string GetProductDataFolder() override { return data; }
    std::string GetMediaFolder() override { return media; }
    std::string data, media;
};

class DirtyFlags final : public settings::ISettingsHost {
public:
    void SetDirtyFlag(uint32_t bit) override { bits.push_back(bit); }
    std::vector<uint32_t> bits;
};

std::string ThemeText(const std::string& name_attribute, const std::string& rgb) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<theme" + name_attribute +
           " version=\"5\" timestamp=\"1\">\n\t<color id=\"common_d\" rgb=\"" + rgb +
           "\" a=\"1.000\" />\n</theme>\n";
}

// The default theme's file is written by the background writer: a reader
// from outside waits for it, as the player's own readers do.
std::string Read(const std::string& path) {
    util::WaitForBackgroundReplacements();
    const kt::Bytes bytes = kt::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string Xpath(const std::string& path, const std::string& expression) {
    util::WaitForBackgroundReplacements();
    std::string out;
    EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", expression, path}, out)) << expression;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string Title(IDialogWindow* d) { return util::ToUtf8(d->TitleText()); }

class ThemeDialogsTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(data_.ok());
        ASSERT_TRUE(media_.ok());
        folders_.data = data_.path();
        folders_.media = media_.path();
        fs::SetSourcesHost(&folders_);
        settings::SetSettingsHost(&dirty_);
        theme_ = new CUITheme();
        util::SetGlobalService(util::kServiceThemes, theme_);
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        FileListDialog::Register(true);
        ThemeListDialog::Register(true);
        ThemeSetupDialog::Register(true);
        ui::SetRebuildRequested(false);
    }
    void TearDown() override {
        // A folder a test made read-only goes writable again first.
        if (readOnly_) {
            kt::Run({"chattr", "-i", data_.path()});
            ::chmod(data_.path().c_str(), 0755);
        }
        FileListDialog::Register(false);
        ThemeListDialog::Register(false);
        ThemeSetupDialog::Register(false);
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        util::SetGlobalService(util::kServiceThemes, nullptr);
        settings::SetSettingsHost(nullptr);
        fs::SetSourcesHost(nullptr);
        ui::SetRebuildRequested(false);
        GfxModuleTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(kt::WriteFile(data_.File(name), text)) << name;
    }
    ThemeListDialog* OpenList() {
        return dynamic_cast<ThemeListDialog*>(ovix::mp::ThemeListDialog::Show());
    }
    static ThemeListDialog::CWindowData* ListData(ThemeListDialog* d) {
        return dynamic_cast<ThemeListDialog::CWindowData*>(d->GetWindowData());
    }
    static std::vector<std::string> Files(const ThemeListDialog::CWindowData* d) {
        std::vector<std::string> names;
        for (const auto& item : d->items) names.push_back(item.fileName);
        return names;
    }
    static std::vector<int32_t> SwitchValues(FileListDialog* d) {
        std::vector<int32_t> values;
        for (ovix::gfx::IGUIItem* sw : d->Switches())
            values.push_back(sw != nullptr ? sw->GetValue() : -1);
        return values;
    }
    ThemeSetupDialog* OpenSetup(const std::string& file) {
        return dynamic_cast<ThemeSetupDialog*>(
            ovix::mp::ThemeSetupDialog::Show(data_.path().c_str(), file.c_str()));
    }

    kt::TempDir data_{"theme-dialogs-data"};
    kt::TempDir media_{"theme-dialogs-media"};
    ThemeFolders folders_;
    DirtyFlags dirty_;
    CUITheme* theme_ = nullptr;
    ListDialogHost* host_ = nullptr;
    bool readOnly_ = false;

private:
    util::SScreenGrid saved_{};
};

TEST_F(ThemeDialogsTest, TheFiltersTakeThePrefixInAnyCaseAndTheExtensionExactly) {
    FileListDialog::SParams params{data_.path(), ""};
    auto* dialog = dynamic_cast<FileListDialog*>(FileListDialog::Construct(nullptr, &params));
    ASSERT_NE(nullptr, dialog);
    FileListDialog::CWindowData* d = dialog->Data();
    ASSERT_NE(nullptr, d);
    d->prefix = "theme";
    d->extension = "xml";
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"theme.xml", true},      {"THEME_up.xml", true},       {"ThEmE_mixed.xml", true},
        {"theme_ext.XML", false}, {"themenodot", false},        {"my_theme.xml", false},
        {"theme.xml.", false},    {"theme_two.dots.xml", true}, {"theme.xmlx", false},
        {"them.xml", false},
    };
    for (const auto& c : cases) EXPECT_EQ(d->PassesFilters(c.name), c.listed) << c.name;
    // The extension alone: a name whose only dot is its first character is
    // none.
    d->prefix.clear();
    EXPECT_FALSE(d->PassesFilters(".xml"));
    EXPECT_TRUE(d->PassesFilters("a.xml"));
    // On real files, in natural order; no filter lists nothing.
    d->prefix = "theme";
    for (const auto& c : cases) Write(c.name, "x");
    d->Scan();
    std::vector<std::string> names;
    for (const auto& item : d->items) names.push_back(item.fileName);
    EXPECT_EQ(names, (std::vector<std::string>{"theme.xml", "ThEmE_mixed.xml", "theme_two.dots.xml",
                                               "THEME_up.xml"}));
    d->prefix.clear();
    d->extension.clear();
    d->Scan();
    EXPECT_TRUE(d->items.empty());
    dialog->Destroy();
}

TEST_F(ThemeDialogsTest, TwoRowsOfOneFileSwitchOnlyTheFirstAndARebuildKeepsTheFirstRow) {
    FileListDialog::SParams params{data_.path(), "b.xml"};
    IDialogWindow* shown = ShowDialog(FileListDialog::Construct(nullptr, &params));
    auto* dialog = dynamic_cast<FileListDialog*>(shown);
    ASSERT_NE(nullptr, dialog);
    FileListDialog::CWindowData* d = dialog->Data();
    for (const char* name : {"a.xml", "b.xml", "b.xml", "c.xml", "d.xml", "e.xml", "f.xml", "g.xml",
                             "h.xml", "i.xml", "j.xml"}) {
        FileListDialog::SFileItem item;
        item.fileName = name;
        d->items.push_back(item);
    }
    ASSERT_TRUE(dialog->Build());
    dialog->Activate(true);
    EXPECT_EQ(SwitchValues(dialog), (std::vector<int32_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A switch turned on takes the selection; the others go off.
    ovix::gfx::IGUIItem* fourth = dialog->Switches()[3];
    fourth->SetValue(1, 0);
    FileListDialog::OnRowSwitch(1, fourth);
    EXPECT_EQ(d->selected, "c.xml");
    EXPECT_EQ(SwitchValues(dialog), (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    dialog->GetListView()->SetTopIndex(3, false);
    ASSERT_EQ(dialog->GetListView()->GetTopIndex(), 3);
    ASSERT_TRUE(dialog->Build());
    EXPECT_EQ(dialog->GetListView()->GetTopIndex(), 3);
    // Rows and items no longer match: switches change nothing.
    d->items.pop_back();
    FileListDialog::OnRowSwitch(1, dialog->Switches()[0]);
    EXPECT_EQ(d->selected, "c.xml");
    dialog->Close(true);
}

TEST_F(ThemeDialogsTest, TheListShowsThemesOnlyWithTheDefaultRowFirstAndDoneMakesOneCurrent) {
    Write("theme_upper.xml", ThemeText(" name=\"DEFAULT\"", "112233"));
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    Write("theme_x.xml", std::string("\x01\x02garbage<<", 11));
    Write("theme_skin.xml", "<?xml version=\"1.0\"?>\n<skin name=\"S\"/>\n");
    Write("theme_\xff.xml", ThemeText("", "778899"));
    Write("theme_line\nbreak.xml", ThemeText(" name=\"Lines\"", "AABBCC"));
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    ThemeListDialog::CWindowData* d = ListData(list);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(Files(d),
              (std::vector<std::string>{"theme.xml", "theme_\xff.xml", "theme_line\nbreak.xml",
                                        "theme_mine.xml", "theme_upper.xml"}));
    ASSERT_EQ(d->items.size(), 5u);
    const std::string folder = data_.path();
    EXPECT_EQ(d->items[0].displayName, "LBL__DEFAULT");
    EXPECT_EQ(d->items[0].description, "theme.xml\n" + folder);
    EXPECT_EQ(d->items[1].displayName, "");  // the file name shows
    EXPECT_EQ(d->items[1].description, "theme_\xEF\xBF\xBD.xml\n" + folder);
    EXPECT_EQ(d->items[2].displayName, "Lines");
    EXPECT_EQ(d->items[2].description,
              "theme_line\xEF\xBF\xBD"
              "break.xml\n" +
                  folder);
    EXPECT_EQ(d->items[3].displayName, "Mine");
    EXPECT_EQ(d->items[4].displayName, "LBL__DEFAULT");
    // The current theme's row is on.
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{1, 0, 0, 0, 0}));

    // Done on the current theme: nothing.
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(dirty_.bits.empty());
    EXPECT_FALSE(ui::IsRebuildRequested());
    EXPECT_FALSE(stdfs::exists(data_.File("theme.xml")));

    // Another theme, then Done: it is current, loaded, saved and drawn.
    list = OpenList();
    ASSERT_NE(nullptr, list);
    ovix::gfx::IGUIItem* mine = list->Switches()[3];
    mine->SetValue(1, 0);
    FileListDialog::OnRowSwitch(1, mine);
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(theme_->ThemeFile(), "theme_mine.xml");
    EXPECT_EQ(theme_->themeName, "Mine");
    EXPECT_EQ(theme_->textColour, 0x445566u);
    EXPECT_EQ(dirty_.bits, std::vector<uint32_t>{22});
    EXPECT_TRUE(ui::IsRebuildRequested());

    // Undo picks the default theme; Done brings it back, written anew.
    ui::SetRebuildRequested(false);
    list = OpenList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{0, 0, 0, 1, 0}));
    IDialogWindow::OnUndoButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(ListData(list)->selected, "theme.xml");
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{1, 0, 0, 0, 0}));
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(theme_->ThemeFile(), "theme.xml");
    EXPECT_EQ(theme_->textColour, CUITheme::kDefaultTextColour);
    EXPECT_EQ(Xpath(data_.File("theme.xml"), "string(/theme/@name)"), "Default");
    EXPECT_TRUE(ui::IsRebuildRequested());
}

// The chosen theme's file gone: the store draws the built-in look and keeps
// the choice, and the list shows the default theme's row on. Done leaves the
// choice for the file put back; another row, then Done, changes it.
TEST_F(ThemeDialogsTest, AChosenThemeWhoseFileIsGoneShowsTheDefaultRowOn) {
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    theme_->SetThemeFile("theme_gone.xml", true);
    ASSERT_EQ(theme_->ThemeFile(), "theme_gone.xml");
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(Files(ListData(list)), (std::vector<std::string>{"theme.xml", "theme_mine.xml"}));
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{1, 0}));
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(theme_->ThemeFile(), "theme_gone.xml");
    EXPECT_TRUE(dirty_.bits.empty());

    // Back in the folder: its own row is on.
    Write("theme_gone.xml", ThemeText(" name=\"Back\"", "778899"));
    list = OpenList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{0, 1, 0}));
    stdfs::remove(data_.File("theme_gone.xml"));
    list->Close(true);
    host_->Frame();

    list = OpenList();
    ASSERT_NE(nullptr, list);
    ovix::gfx::IGUIItem* mine = list->Switches()[1];
    mine->SetValue(1, 0);
    FileListDialog::OnRowSwitch(1, mine);
    EXPECT_EQ(SwitchValues(list), (std::vector<int32_t>{0, 1}));
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(theme_->ThemeFile(), "theme_mine.xml");
}

TEST_F(ThemeDialogsTest, ALongPressOpensTheSetUpAsTheListsChildWithRestoreForBuiltInsOnly) {
    for (const char* name : {"theme_grey.xml", "theme_light.xml", "theme_grey.xml_5.xml"})
        Write(name, ThemeText(" name=\"Grey\"", "101010"));
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    ThemeListDialog::CWindowData* d = ListData(list);
    ASSERT_EQ(Files(d), (std::vector<std::string>{"theme.xml", "theme_grey.xml",
                                                  "theme_grey.xml_5.xml", "theme_light.xml"}));
    d->OnItemHold(list, d->items[1]);
    auto* setup = dynamic_cast<ThemeSetupDialog*>(list->GetChildDialog());
    ASSERT_NE(nullptr, setup);
    EXPECT_EQ(Title(setup), "GREY");
    using A = ThemeSetupDialog::EAction;
    EXPECT_EQ(setup->Actions(),
              (std::vector<A>{A::kRename, A::kDuplicate, A::kRestore, A::kDelete}));
    EXPECT_EQ(host_->buttonIcons,
              (std::vector<std::string>{"button_edit_off.png", "button_new_off.png",
                                        "button_undo_off.png", "button_cancel_off.png"}));
    setup->Close(true);
    host_->Frame();
    EXPECT_EQ(nullptr, list->GetChildDialog());
    for (const char* name : {"theme.xml", "theme_grey.xml_5.xml"}) {
        ThemeSetupDialog* other = OpenSetup(name);
        ASSERT_NE(nullptr, other) << name;
        EXPECT_EQ(other->Actions(), (std::vector<A>{A::kRename, A::kDuplicate, A::kDelete}));
        other->Close(true);
        host_->Frame();
    }
    EXPECT_EQ(ThemeSetupDialog::DuplicateName("theme_grey.xml", 1798761600),
              "theme_grey.xml_1798761600.xml");
}

TEST_F(ThemeDialogsTest, RenameWritesTheNameIntoTheFileAndTheListIsRebuilt) {
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    const std::string path = data_.File("theme_mine.xml");
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    ThemeSetupDialog* setup = OpenSetup("theme_mine.xml");
    ASSERT_NE(nullptr, setup);
    const std::string before = Read(path);
    setup->Run(ThemeSetupDialog::EAction::kRename);
    EXPECT_EQ(host_->entryText, u"Mine");
    EXPECT_EQ(setup->GetLabelEditor(), host_->entries.back());
    ASSERT_NE(nullptr, host_->done);
    const int activity = host_->activity;
    host_->done(u"Mine", host_->doneUser);
    host_->done(u"", host_->doneUser);
    EXPECT_EQ(Read(path), before);
    host_->done(u"Ünder", host_->doneUser);
    EXPECT_EQ(Xpath(path, "string(/theme/@name)"), "Ünder");
    EXPECT_EQ(Title(setup), "ÜNDER");
    EXPECT_EQ(host_->activity, activity + 1);
    host_->Frame();
    EXPECT_EQ(ListData(list)->items[1].displayName, "Ünder");
    host_->done(u"Mine", host_->doneUser);
    EXPECT_EQ(Xpath(path, "string(/theme/@name)"), "Mine");
    EXPECT_EQ(Xpath(path, "string(/theme/color[@id='common_d']/@rgb)"), "445566");
}

TEST_F(ThemeDialogsTest, RestoringTheCurrentBuiltInThemeLoadsItAgain) {
    const std::string shipped = ThemeText(" name=\"Grey\"", "202020");
    ASSERT_TRUE(kt::WriteFile(media_.File("theme_grey.xml"), shipped));
    Write("theme_grey.xml", ThemeText(" name=\"Grey\"", "A0A0A0"));
    theme_->SetThemeFile("theme_grey.xml", true);
    EXPECT_EQ(theme_->textColour, 0xA0A0A0u);
    ThemeSetupDialog* setup = OpenSetup("theme_grey.xml");
    ASSERT_NE(nullptr, setup);
    setup->Run(ThemeSetupDialog::EAction::kRestore);
    host_->Frame();
    EXPECT_TRUE(kt::Run({"cmp", data_.File("theme_grey.xml"), media_.File("theme_grey.xml")}));
    EXPECT_EQ(theme_->textColour, 0x202020u);
    EXPECT_TRUE(ui::IsRebuildRequested());
    EXPECT_EQ(nullptr, FindOpenDialog(ThemeSetupDialog::kWindowId));

    // Nothing shipped under the name: the copy stays as it is.
    Write("theme_light.xml", ThemeText(" name=\"Light\"", "EEEEEE"));
    const std::string light = Read(data_.File("theme_light.xml"));
    setup = OpenSetup("theme_light.xml");
    ASSERT_NE(nullptr, setup);
    setup->Run(ThemeSetupDialog::EAction::kRestore);
    host_->Frame();
    EXPECT_EQ(Read(data_.File("theme_light.xml")), light);
}

TEST_F(ThemeDialogsTest, DeleteRemovesALinkAndNotItsTarget) {
    kt::TempDir outside("theme-dialogs-outside");
    ASSERT_TRUE(outside.ok());
    const std::string target = outside.File("theme_far.xml");
    const std::string text = ThemeText(" name=\"Far\"", "303030");
    ASSERT_TRUE(kt::WriteFile(target, text));
    stdfs::create_symlink(target, data_.File("theme_link.xml"));
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(Files(ListData(list)), (std::vector<std::string>{"theme.xml", "theme_link.xml"}));
    ThemeSetupDialog* setup = OpenSetup("theme_link.xml");
    ASSERT_NE(nullptr, setup);
    setup->Run(ThemeSetupDialog::EAction::kDelete);
    host_->Frame();
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(data_.File("theme_link.xml"))));
    EXPECT_EQ(Read(target), text);
    EXPECT_EQ(Files(ListData(list)), std::vector<std::string>{"theme.xml"});
}

TEST_F(ThemeDialogsTest, DuplicateInAFolderThatCannotBeWrittenMakesNothingAndLosesNothing) {
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    const std::string before = Read(data_.File("theme_mine.xml"));
    // Root writes past the permission bits: the folder is made immutable.
    readOnly_ = true;
    ASSERT_EQ(::chmod(data_.path().c_str(), 0555), 0);
    kt::Run({"chattr", "+i", data_.path()});
    const std::string probe = data_.File("probe");
    if (kt::WriteFile(probe, "x")) {
        ::unlink(probe.c_str());
        GTEST_SKIP() << "the data folder stays writable here";
    }
    ThemeSetupDialog* setup = OpenSetup("theme_mine.xml");
    ASSERT_NE(nullptr, setup);
    setup->Run(ThemeSetupDialog::EAction::kDuplicate);
    host_->Frame();
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(data_.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"theme_mine.xml"});
    EXPECT_EQ(Read(data_.File("theme_mine.xml")), before);
    EXPECT_EQ(nullptr, FindOpenDialog(ThemeSetupDialog::kWindowId));
}

TEST_F(ThemeDialogsTest, DuplicateNeverWritesThroughALinkThatHoldsTheCopysName) {
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    kt::TempDir outside("theme-dialogs-far");
    ASSERT_TRUE(outside.ok());
    // Links (pointing nowhere yet) under the names of this second's copy
    // and the next two.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    std::vector<std::string> far;
    for (int64_t t = now; t < now + 3; ++t) {
        far.push_back(outside.File("far_" + std::to_string(t)));
        stdfs::create_symlink(far.back(),
                              data_.File(ThemeSetupDialog::DuplicateName("theme_mine.xml", t)));
    }
    ThemeSetupDialog* setup = OpenSetup("theme_mine.xml");
    ASSERT_NE(nullptr, setup);
    setup->Run(ThemeSetupDialog::EAction::kDuplicate);
    host_->Frame();
    for (const std::string& f : far) EXPECT_FALSE(stdfs::exists(f)) << f;
    size_t entries = 0;
    for (const auto& e : stdfs::directory_iterator(data_.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4u);
}

TEST_F(ThemeDialogsTest, AThemeIsNamedByAFileNeverByAPath) {
    Write("theme_mine.xml", ThemeText(" name=\"Mine\"", "445566"));
    for (const char* name : {"../theme_mine.xml", "sub/theme.xml", "..", ".", "", "/etc/passwd"}) {
        EXPECT_EQ(nullptr, OpenSetup(name)) << name;
        host_->Frame();
    }
    // A selection that is a path changes nothing.
    ThemeListDialog* list = OpenList();
    ASSERT_NE(nullptr, list);
    ListData(list)->selected = "../theme_mine.xml";
    IDialogWindow::OnDoneButton(0, list->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(theme_->ThemeFile(), "theme.xml");
    EXPECT_TRUE(dirty_.bits.empty());
    EXPECT_FALSE(ui::IsRebuildRequested());
}

// The picker's grid lies wholly on the screen, tall, wide and square, and a
// touch there takes the grey ramp's last cell (white, at the top right) and
// the pure red that starts the last row: in the wide layout the grid stood
// 120 units past the top edge, in the square one 200, the ramp and the top
// hue rows out of reach.
TEST_F(ThemeDialogsTest, ThePickersGridIsOnTheScreenAtEveryShape) {
    namespace gfx = ovix::gfx;
    for (const auto& size : {std::pair{480, 800}, std::pair{800, 480}, std::pair{480, 480}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        SetTestScreen(size.first, size.second);
        float colour[4] = {0.5f, 0.25f, 0.125f, 1};
        auto* d = ui::ColorPickerDialog::Open(
            nullptr, new ui::IColorPicker::Context("PICKER-TEST", colour, colour));
        ASSERT_NE(nullptr, d);
        host_->Frame();
        gfx::IRenderableGroup* client = d->GetClientLayer();
        ASSERT_NE(nullptr, client);
        auto* grid = dynamic_cast<gfx::IRenderableGroup*>(client->FindByName("Lyr[COLORS]"));
        ASSERT_NE(nullptr, grid);
        gfx::IRenderable* hook = grid->FindByName("IEHook[CCELLS]");
        ASSERT_NE(nullptr, hook);
        hook->UpdateTransform();
        hook->UpdateBoundingBox();
        hook->UpdateEventBox();
        const float* box = hook->absEventBox;
        EXPECT_GE(box[0], 0);
        EXPECT_GE(box[1], 0);
        EXPECT_LE(box[2], static_cast<float>(size.first));
        EXPECT_LE(box[3], static_cast<float>(size.second));
        const int32_t rows = d->Rows();
        EXPECT_GE(rows, 25);
        EXPECT_NEAR(box[3] - box[1], 12.0f * static_cast<float>(rows), 0.5f);
        struct STouch {
            float x, y;  // pixels from the hook's left and top
            int32_t cell;
            uint32_t rgb;
        };
        const STouch touches[] = {
            {39 * 12 + 6, 6, 39, 0xFFFFFF},
            {6, 12.0f * static_cast<float>(rows) - 6, 40 * (rows - 1), 0xFF0000}};
        for (const STouch& t : touches) {
            gfx::SGUIEvent e = {};
            e.flags = gfx::GUIEVENT_PRESS;
            e.x = static_cast<int32_t>(box[0] + t.x);
            e.y = static_cast<int32_t>(box[3] - t.y);
            ui::ColorPickerDialog::OnColorCell(&e, hook);
            EXPECT_EQ(t.cell, d->SelectedCell());
            ASSERT_EQ(40u * static_cast<size_t>(rows), d->Cells().size());
            EXPECT_EQ(t.rgb, d->Cells()[static_cast<size_t>(t.cell)]);
        }
        d->Close(true);
        host_->Frame();
    }
}

// The picker closes (Escape) under a finger held on its colour cells: the
// press keeps the cells' hook with the GUI manager, and the moves that follow
// find their picker through the hook's record. That record forgets the
// picker as it goes; before, the moves read the freed picker (the address
// sanitizer's build shows it).
TEST_F(ThemeDialogsTest, ACellHookHeldAsThePickerClosesReachesNoPicker) {
    namespace gfx = ovix::gfx;
    SetTestScreen(480, 800);
    float colour[4] = {0.5f, 0.25f, 0.125f, 1};
    auto* d = ui::ColorPickerDialog::Open(
        nullptr, new ui::IColorPicker::Context("PICKER-TEST", colour, colour));
    ASSERT_NE(nullptr, d);
    host_->Frame();
    auto* grid =
        dynamic_cast<gfx::IRenderableGroup*>(d->GetClientLayer()->FindByName("Lyr[COLORS]"));
    ASSERT_NE(nullptr, grid);
    gfx::IRenderable* hook = grid->FindByName("IEHook[CCELLS]");
    ASSERT_NE(nullptr, hook);
    hook->AddRef();
    hook->UpdateTransform();
    hook->UpdateBoundingBox();
    hook->UpdateEventBox();
    gfx::SGUIEvent e = {};
    e.flags = gfx::GUIEVENT_PRESS;
    e.x = static_cast<int32_t>(hook->absEventBox[0] + 6);
    e.y = static_cast<int32_t>(hook->absEventBox[3] - 6);
    ui::ColorPickerDialog::OnColorCell(&e, hook);
    EXPECT_EQ(0, d->SelectedCell()) << "the press took the first cell";
    d->Close(true);
    host_->Frame();
    e.flags = gfx::GUIEVENT_MOVE;
    e.x += 12;
    const gfx::SEventAnswer answer = ui::ColorPickerDialog::OnColorCell(&e, hook);
    EXPECT_EQ(1u, answer.code) << "the move is the hook's, and ends there";
    hook->Release();
}

}  // namespace
}  // namespace ovix::mp

// The preset list, its filter and a preset's management dialog on a real GUI
// manager over a real player whose preset file the test writes and whose
// files xmllint, sha256sum and a listing of the folders read: the rows a list
// shows (names, descriptions, marks, switches, the filter), a pick and its
// Cancel, a reordering and its Done, the player's report of another preset,
// a preset deleted under the dialog, the choosers of presets to add, and
// the management's rows, rename, duplicate, lock and export (the file name
// cleaned, kept in the caches folder, shared only when written).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "player/core/process_services.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "player/tasks/player_lock.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/eq/eq_preset_dialog.h"
#include "ui/dsp/eq/eq_preset_filter_dialog.h"
#include "ui/dsp/eq/eq_preset_setup_dialog.h"
#include "ui/dsp/eq/preset_lists.h"
#include "ui/dsp/install.h"
#include "uikit/screen_grid.h"
#include "util/files/file_replace.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using dspdialogs::CEQPresetDialog;
using dspdialogs::CEQPresetListSetupDialog;
using dspdialogs::CEQPresetSetupDialog;
namespace kt = kestrov::testing;

// One preset element of the file Load writes. The defaults let a test give an id and a name alone,
// which makes a preset that is neither bound nor locked and has no device. The values are written
// out as given, so a test can put any number into `bind` or `lock`.
struct SPresetLine {
    int32_t id;
    std::string name;
    int32_t bind = 0;
    int32_t lock = 0;
    std::string description = {};
    std::string devices = {};
};

// The share callback is a plain function pointer without a user argument, so the paths it gets are
// kept in a global. It outlives a single test: SetUp empties it, and the export tests empty it
// again before each case so that a share of the case before is not counted.
std::vector<std::string> g_presetShares;
void RecordPresetShare(const char* paths, const char*) { g_presetShares.push_back(paths); }

// Escapes what would end or break a double-quoted attribute. It works character by character into
// a new string, so the ampersand of an escape it has just written is not escaped again: a<b gives
// a&lt;b and not a&amp;lt;b. Control characters and bytes that are not UTF-8 pass through as they
// are.
std::string PresetXmlAttribute(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Every test gets its own folder, host and player. The helpers drive a dialog by calling its
// static callbacks with the item a tap would hand them, then run a frame where the dialog posts
// its work. What a test changes beyond its own objects (screen grid, platform features, share
// callback) has to be put back in TearDown, as it is shared by the whole process. The member
// `lock_` lives from before SetUp until after TearDown.
class EqPresetDialogs : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        ASSERT_TRUE(dir_.ok());
        // The copy has to be taken before SetTestScreen changes the grid, or TearDown would put
        // the test's 480 by 800 screen back as if it were the earlier state.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        // The index in `features_` is the feature's number, 0 to 30, and TearDown relies on that
        // when it writes the values back. A test that sets a feature above 30 would leave it
        // changed for the tests after it.
        for (uint32_t i = 0; i < 31; ++i) features_.push_back(util::GetPlatformFeature(i));
        host_ = new ListDialogHost();
        player_ = new CPlayer();
        SStartValues& v = player_->StartValues();
        v.dataFolder = dir_.File("data");
        v.libraryFolder = dir_.File("library");
        v.mediaFolder = dir_.File("media");
        v.resourcesFolder = v.mediaFolder;
        v.cachesFolder = dir_.File("caches");
        // The resources folder is left out because it is the media folder again. The folders must
        // exist before a test writes into them, since the file helpers are given full paths below
        // them.
        for (const std::string& f : {v.dataFolder, v.libraryFolder, v.mediaFolder, v.cachesFolder})
            std::filesystem::create_directories(f);
        InstallPlayerHosts(*player_);
        dspdialogs::RegisterDialogs();
        g_presetShares.clear();
        SetPlatformCallback(kCallbackShareFiles,
                            reinterpret_cast<PlatformCallback>(&RecordPresetShare));
    }
    void TearDown() override {
        // The callback goes first, so a share still made during the last frame finds no recorder.
        SetPlatformCallback(kCallbackShareFiles, nullptr);
        // Work that dialogs have posted, such as a close or a rebuild, still runs here, while
        // their classes are registered and both the host and the player exist.
        host_->Frame();
        dspdialogs::UnregisterDialogs();
        // The host goes before the player, so that dialogs still open at the end of a failed test
        // do not outlast the player they work on.
        delete host_;
        delete player_;
        UninstallPlayerHosts();
        for (uint32_t i = 0; i < features_.size(); ++i) util::SetPlatformFeature(i, features_[i]);
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }

    // Built from the start values at each call, so it follows a test that changes the data folder.
    std::string EqFile() const { return player_->StartValues().dataFolder + "/eq_presets.xml"; }
    // Writes eq_presets.xml (one peaking band a preset) and reloads the
    // player's list with `current` current.
    void Load(const std::vector<SPresetLine>& lines, int32_t current) {
        std::string xml = "<?xml version=\"1.0\" ?>\n<eqp version=\"5\">\n";
        for (const SPresetLine& l : lines) {
            xml += "<preset id=\"" + std::to_string(l.id) + "\" name=\"" +
                   PresetXmlAttribute(l.name) + "\" bind=\"" + std::to_string(l.bind) +
                   "\" lock=\"" + std::to_string(l.lock) + "\" desc=\"" +
                   PresetXmlAttribute(l.description) + "\" preamp=\"-2\"";
            // The attribute is left out when no device is given, so the reader also meets presets
            // without it. In kFivePresets only Pop has one, bound_devices="11". The text is
            // written unescaped and must be plain ids.
            if (!l.devices.empty()) xml += " bound_devices=\"" + l.devices + "\"";
            xml += "><band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\" /></preset>\n";
        }
        xml += "</eqp>\n";
        // ASSERT needs a function that returns void, and it leaves this helper only: the calling
        // test goes on after a failed load and fails at its own checks.
        ASSERT_TRUE(kt::WriteFile(EqFile(), xml));
        // The id has to be in place before the reload, because the reload is what makes it the
        // current preset. The check below it catches an id that the written list does not hold.
        player_->MutableDspOptions().eqPresetToSelect = static_cast<uint32_t>(current);
        player_->ReloadEqPresets(false);
        ASSERT_EQ(current, player_->DspOptions().currentEqPresetId);
    }
    static std::string Sha256(const std::string& path) {
        std::string out;
        EXPECT_TRUE(kt::RunCapture({"sha256sum", path}, out));
        // sha256sum prints the digest as 64 hex digits, followed by the file name. Cutting there
        // lets digests of different paths be compared.
        return out.substr(0, 64);
    }
    // What xmllint's XPath gives of a file.
    static std::string XPath(const std::string& path, const std::string& expression) {
        // The preset catalogue goes to the background writer: wait for it,
        // as the player's own readers do.
        util::WaitForBackgroundReplacements();
        std::string out;
        // xmllint ends its output with a line break, which is stripped together with trailing
        // spaces so that results compare equal to plain literals.
        EXPECT_TRUE(kt::RunCapture({"xmllint", "--xpath", expression, path}, out)) << path;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The preset ids of the file in its order, as xmllint lists them.
    static std::string FileIds(const std::string& path) {
        // xmllint prints each attribute as id="4". The loop steps four characters on to the value,
        // takes it up to the closing quote and searches on from there, so id="4" id="7" becomes
        // 4,7. A file without presets has no match for the expression, which xmllint reports as a
        // failure.
        std::string out = XPath(path, "//preset/@id");
        std::string ids;
        for (size_t at = out.find("id=\""); at != std::string::npos; at = out.find("id=\"", at)) {
            at += 4;
            if (!ids.empty()) ids += ",";
            ids += out.substr(at, out.find('"', at) - at);
        }
        return ids;
    }
    // The order in the player's memory, which can be ahead of the file: a duplicate, for example,
    // is in this list before the next save writes it. FileIds gives the order on disk.
    std::vector<int32_t> PlayerIds() const {
        std::vector<int32_t> ids;
        for (const SEQPresetRef* box : player_->GetEqPresetList())
            ids.push_back(static_cast<int32_t>(box->object->id));
        return ids;
    }
    // The pointer is borrowed from the player's list and null when no preset has the id. The tests
    // look the preset up again after each change instead of keeping the pointer, since a reload or
    // a deletion may end it.
    const SEQPreset* PlayerPreset(int32_t id) const {
        for (const SEQPresetRef* box : player_->GetEqPresetList())
            if (static_cast<int32_t>(box->object->id) == id) return box->object;
        return nullptr;
    }

    // EXPECT and not ASSERT, because the function returns a value; the caller has to stop on null
    // itself. The same holds for OpenSetup.
    CEQPresetDialog* OpenList(bool correction) {
        auto* d = dynamic_cast<CEQPresetDialog*>(EQPresetDialog::Show(correction));
        EXPECT_NE(nullptr, d);
        return d;
    }
    struct SRow {
        std::string name;
        bool marked;
        bool switchShown;
        bool operator==(const SRow&) const = default;
    };
    static std::vector<SRow> Rows(IListViewDialog* d) {
        std::vector<SRow> rows;
        // Entries of other kinds are skipped here, while RowAt counts them. An index into Rows and
        // an index for RowAt name the same row only as long as the list holds nothing but
        // ListEntry rows.
        for (ListView::ListEntryBase* e : d->GetListView()->Entries()) {
            auto* row = dynamic_cast<ListView::ListEntry*>(e);
            if (row == nullptr) continue;
            SRow r;
            r.name = util::ToUtf8(row->text);
            // A row without a control counts as neither marked nor switchable. The mark is read
            // from the control's value even if the control is hidden, so the two flags are
            // independent.
            r.marked = row->control != nullptr && row->control->GetValue() != 0;
            r.switchShown = row->control != nullptr && row->control->IsVisible() != 0;
            rows.push_back(r);
        }
        return rows;
    }
    static std::vector<std::string> Names(IListViewDialog* d) {
        std::vector<std::string> names;
        for (const SRow& r : Rows(d)) names.push_back(r.name);
        return names;
    }
    // Gives null for an index past the end and for an entry of another kind, so a list that came
    // out too short shows as a failed check in the caller and not as a read past the vector.
    static ListView::ListEntry* RowAt(IListViewDialog* d, size_t index) {
        const auto& entries = d->GetListView()->Entries();
        return index < entries.size() ? dynamic_cast<ListView::ListEntry*>(entries[index])
                                      : nullptr;
    }
    // A tap on a row's switch: the value flips, then its callback runs.
    static void TapSwitch(ovix::gfx::IGUIItem* sw, ovix::gfx::GUIValueCallback callback) {
        ASSERT_NE(nullptr, sw);
        // Any value but 0 counts as on, so a tap turns 1 into 0 and 0 into 1. The item already
        // holds the new value when the callback runs, which lets a callback that refuses the
        // change set it back.
        const int32_t v = sw->GetValue() != 0 ? 0 : 1;
        sw->SetValue(v, 1);
        callback(v, sw);
    }
    // Tapping the row already marked first turns its switch to 0. The test of a second tap depends
    // on this: the dialog has to put the mark back itself.
    void TapPreset(CEQPresetDialog* d, size_t index) {
        ListView::ListEntry* row = RowAt(d, index);
        ASSERT_NE(nullptr, row);
        TapSwitch(row->control, &CEQPresetDialog::OnPresetSwitch);
    }
    // The handler finds its dialog from the client layer, and the frame then carries out the
    // close. The pointer must not be used after this call, so tests read what they need from the
    // dialog beforehand. Done works the same way.
    void Cancel(IDialogWindow* d) {
        IDialogWindow::OnCancelButton(0, d->GetClientLayer());
        host_->Frame();
    }
    void Done(IDialogWindow* d) {
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }
    // A long press on the row body: the management dialog of its preset.
    CEQPresetSetupDialog* HoldRow(CEQPresetDialog* d, size_t index) {
        // Each step that can fail returns null after its EXPECT, since ASSERT cannot be used in a
        // function with a result. Unlike OpenSetup, this goes through the list, so the dialog it
        // returns is the list's child and its changes make the list rebuild.
        ListView::ListEntry* row = RowAt(d, index);
        EXPECT_NE(nullptr, row);
        if (row == nullptr) return nullptr;
        auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(row->panel);
        EXPECT_NE(nullptr, panel);
        if (panel == nullptr) return nullptr;
        panel->SetStateBits(ovix::gfx::GUISTATE_OFF | ovix::gfx::GUISTATE_ON, 0);
        CEQPresetDialog::OnPresetRowEvent(1, row->panel);
        return dynamic_cast<CEQPresetSetupDialog*>(d->GetChildDialog());
    }
    CEQPresetSetupDialog* OpenSetup(int32_t id) {
        auto* d = dynamic_cast<CEQPresetSetupDialog*>(dspdialogs::OpenEqPresetSetup(id, false));
        EXPECT_NE(nullptr, d);
        return d;
    }
    // The square button of the management row that is named `key`.
    static ovix::gfx::IRenderable* ActionButton(IListViewDialog* d, const std::string& key) {
        // Rows are found by their label key, as the texts are not translated in these tests. The
        // first match counts, and null means there is no such row, which is how a test shows that
        // the delete row is absent.
        for (ListView::ListEntryBase* e : d->GetListView()->Entries())
            if (auto* row = dynamic_cast<ListView::ListEntry*>(e);
                row != nullptr && util::ToUtf8(row->text) == key)
                return row->control;
        return nullptr;
    }
    void Press(IListViewDialog* d, const std::string& key) {
        ovix::gfx::IRenderable* button = ActionButton(d, key);
        ASSERT_NE(nullptr, button) << key;
        CEQPresetSetupDialog::OnActionButton(0, button);
        host_->Frame();
    }
    // Every file below the test's folder but the caches folder, with its
    // digest.
    std::map<std::string, std::string> FilesOutsideCaches() const {
        std::map<std::string, std::string> out;
        const std::string caches = player_->StartValues().cachesFolder;
        // The result is keyed by path, so the order in which the folder is walked does not matter.
        // Two equal maps mean that no file was added, removed, renamed or changed between the two
        // calls.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("")))
            if (e.is_regular_file() && e.path().string().rfind(caches, 0) != 0)
                out[e.path().string()] = Sha256(e.path().string());
        return out;
    }
    // Names are relative to the caches folder, so a file in a subfolder would show up with its
    // folder and not pass for one placed directly inside. The iterator throws if the folder does
    // not exist, so this is for tests that keep the folder SetUp made.
    std::set<std::string> CacheFiles() const {
        std::set<std::string> out;
        for (const auto& e :
             std::filesystem::recursive_directory_iterator(player_->StartValues().cachesFolder))
            if (e.is_regular_file())
                out.insert(
                    e.path().lexically_relative(player_->StartValues().cachesFolder).string());
        return out;
    }

    // Declared before the other members and so destroyed last, after TearDown has deleted the
    // player that works in this folder.
    kt::TempDir dir_{"eq-preset-dialogs"};
    PlayerLockScope lock_;
    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;

private:
    util::SScreenGrid saved_{};
    std::vector<uint8_t> features_;
};

// The ids are out of order on purpose of the checks: file order 4,7,2,9,5 cannot be mistaken for
// an order by id. The highest id is 9, so a preset added to this list gets 10. Album One (bind 5)
// disappears with the album flag and Genre Blues (bind 3) with the genre flag; the other three are
// unbound and stay listed.
const std::vector<SPresetLine> kFivePresets = {
    {4, "Rock", 0, 0, "loud"},  {7, "Jazz", 0, 3},        {2, "Album One", 5},
    {9, "Pop", 0, 2, "", "11"}, {5, "Genre Blues", 3, 1},
};

TEST_F(EqPresetDialogs, RowsMarkThePresetInUseAndTheFilterLeavesBoundOnesOut) {
    Load(kFivePresets, 7);
    struct Case {
        const char* what;
        bool genres, albums, folders;
        std::vector<std::string> names;
    } cases[] = {
        {"all listed", true, true, true, {"Rock", "Jazz", "Album One", "Pop", "Genre Blues"}},
        {"albums left out", true, false, true, {"Rock", "Jazz", "Pop", "Genre Blues"}},
        {"genres and albums left out", false, false, true, {"Rock", "Jazz", "Pop"}},
    };
    for (const Case& c : cases) {
        // The flags are set before the list opens because it applies them when it builds its rows.
        // Each case sets the three of them, so none depends on the case before it.
        player_->MutableSettings().EQPresetListFilerGenre = c.genres;
        player_->MutableSettings().EQPresetListFilerAlbum = c.albums;
        player_->MutableSettings().EQPresetListFilerFolder = c.folders;
        CEQPresetDialog* d = OpenList(false);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.names, Names(d)) << c.what;
        Cancel(d);
    }
    // The last case left genres and albums off, which would hide two of the five rows the marks
    // below are written for.
    player_->MutableSettings().EQPresetListFilerAlbum = true;
    player_->MutableSettings().EQPresetListFilerGenre = true;
    CEQPresetDialog* d = OpenList(false);
    ASSERT_NE(nullptr, d);
    // Jazz is in use; bound presets have no switch.
    const std::vector<std::pair<bool, bool>> marks = {
        {false, true}, {true, true}, {false, false}, {false, true}, {false, false}};
    const std::vector<SRow> rows = Rows(d);
    ASSERT_EQ(marks.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(marks[i].first, rows[i].marked) << rows[i].name;
        EXPECT_EQ(marks[i].second, rows[i].switchShown) << rows[i].name;
    }
    Cancel(d);
}

TEST_F(EqPresetDialogs, RowDescriptionsNameDevicesOutputsAndLocks) {
    // RowDescription works on a preset alone, so no file is loaded. Parts are joined by a bar,
    // with the outputs and the lock sharing the last part: mask 0b101 has bits 0 and 2 and names
    // speaker and A2DP, 0b10 names the line-out. Lock bit 1 stands for the bands and bit 2 for the
    // preamp, so 3 names both.
    struct Case {
        const char* description;
        bool devices;
        uint32_t outputs;
        int32_t lock;
        bool correction;
        std::string text;
    } cases[] = {
        {"", false, 0, 0, false, ""},
        {"loud", false, 0, 0, false, "loud"},
        {"", true, 0, 0, false, "LBL__DEVICE"},
        {"loud", true, 0b101, 0, false, "loud | LBL__DEVICE | LBL__HW_SPEAKER, LBL__HW_BT: A2DP"},
        {"", false, 0, 3, false, "DLG_EQPRSMNG__LOCK_LABEL (LBL__EQ, LBL__PREAMP)"},
        {"x", false, 0, 2, false, "x | DLG_EQPRSMNG__LOCK_LABEL (LBL__PREAMP)"},
        {"x", false, 0b10, 1, false, "x | LBL__HW_LINEOUT, DLG_EQPRSMNG__LOCK_LABEL (LBL__EQ)"},
        // A correction preset never shows its lock.
        {"x", false, 0, 3, true, "x"},
    };
    for (const Case& c : cases) {
        SEQPreset p;
        p.description = c.description;
        if (c.devices) p.boundDevices.insert(11);
        p.lock = c.lock;
        EXPECT_EQ(c.text, CEQPresetDialog::RowDescription(p, c.outputs, c.correction))
            << c.description << " " << c.outputs << " " << c.lock;
    }
}

TEST_F(EqPresetDialogs, APickAppliesAtOnceCancelPutsTheFirstBackDoneKeepsIt) {
    Load(kFivePresets, 7);
    // The digest is compared after Cancel and after Done. A pick changes which preset is in use,
    // not the catalogue, so neither way of closing may write the file.
    const std::string sha = Sha256(EqFile());
    for (const bool done : {false, true}) {
        ASSERT_EQ(7, player_->DspOptions().currentEqPresetId);
        CEQPresetDialog* d = OpenList(false);
        ASSERT_NE(nullptr, d);
        // Row 3 is Pop, id 9, and the player has it before the dialog is closed. Cancel therefore
        // has to select 7 again actively; it cannot simply drop the pick.
        TapPreset(d, 3);
        EXPECT_EQ(9, player_->DspOptions().currentEqPresetId) << "the pick applies at once";
        // A second tap on the marked equaliser preset keeps it.
        TapPreset(d, 3);
        EXPECT_EQ(9, player_->DspOptions().currentEqPresetId);
        EXPECT_TRUE(Rows(d)[3].marked);
        if (done) {
            Done(d);
            EXPECT_EQ(9, player_->DspOptions().currentEqPresetId);
            // Done left 9 in use, so 7 is selected again. This keeps the check at the top of the
            // loop true whichever way of closing comes first.
            player_->SelectEqPresetById(7, false);
        } else {
            Cancel(d);
            EXPECT_EQ(7, player_->DspOptions().currentEqPresetId);
        }
        EXPECT_EQ(sha, Sha256(EqFile())) << "no row moved, nothing written";
    }
}

TEST_F(EqPresetDialogs, ADragAndDoneWriteTheOrderHiddenPresetsBehind) {
    Load(kFivePresets, 7);
    player_->MutableSettings().EQPresetListFilerAlbum = false;
    CEQPresetDialog* d = OpenList(false);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ((std::vector<std::string>{"Rock", "Jazz", "Pop", "Genre Blues"}), Names(d));
    // Genre Blues dragged onto Rock's place.
    ListView* view = d->GetListView();
    ASSERT_TRUE(view->MoveEntry(RowAt(d, 3), RowAt(d, 0)));
    // Read before Done, because Done closes the dialog.
    const std::vector<int32_t> shown = d->ShownIds();
    Done(d);
    std::vector<std::string> expected;
    for (const int32_t id : shown) expected.push_back(std::to_string(id));
    // Album One, id 2, is hidden by the filter and missing from the shown ids, yet it must not be
    // lost from the file: it goes behind the shown ones. The order in between is taken from the
    // dialog, so the checks fix only the 5 in front and the 2 at the end.
    expected.push_back("2");
    std::string joined;
    for (const std::string& e : expected) joined += (joined.empty() ? "" : ",") + e;
    EXPECT_EQ(joined, FileIds(EqFile()));
    EXPECT_EQ("5", joined.substr(0, 1)) << "the dragged row went first";
    EXPECT_EQ(7, player_->DspOptions().currentEqPresetId) << "the reload keeps the preset in use";
    const std::vector<int32_t> ids = PlayerIds();
    EXPECT_EQ(5, ids.front());
    EXPECT_EQ(2, ids.back());
}

TEST_F(EqPresetDialogs, StoreOrderWritesOnlyAChangedOrderOfKnownPresets) {
    Load(kFivePresets, 4);
    const std::string sha = Sha256(EqFile());
    // The one case that writes comes last, as the others compare with the digest and the order of
    // the untouched file. The refused lists differ in kind: {4,7} is too short, while the list
    // with 77 has the right length and fails on the unknown id.
    struct Case {
        const char* what;
        std::vector<int32_t> shown;
        bool written;
        std::string file;
    } cases[] = {
        {"the same order", {4, 7, 2, 9, 5}, false, "4,7,2,9,5"},
        {"fewer ids than presets", {4, 7}, false, "4,7,2,9,5"},
        {"a preset the list does not hold", {7, 4, 2, 9, 77}, false, "4,7,2,9,5"},
        {"two swapped", {7, 4, 2, 9, 5}, true, "7,4,2,9,5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, CEQPresetDialog::StoreOrder(*player_, false, 0, c.shown)) << c.what;
        EXPECT_EQ(c.file, FileIds(EqFile())) << c.what;
        if (!c.written) {
            EXPECT_EQ(sha, Sha256(EqFile())) << c.what;
        }
    }
}

TEST_F(EqPresetDialogs, APresetReportedByThePlayerMovesTheMarkAndCancelRestoresIt) {
    Load(kFivePresets, 7);
    CEQPresetDialog* d = OpenList(false);
    ASSERT_NE(nullptr, d);
    // The top bar picks Pop; the player tells the open list.
    player_->SelectEqPresetById(9, false);
    const ovix::gfx::SGUIWindowParams report{9, 0, 0};
    // The posted event waits for the next frame, and its first parameter carries the new id. After
    // it both the mark and the preset that Cancel goes back to have moved from 7 to 9; the tap on
    // Rock then gives Cancel something to undo.
    d->GetWindow()->PostEvent(2, &report);
    host_->Frame();
    EXPECT_TRUE(Rows(d)[3].marked);
    EXPECT_FALSE(Rows(d)[1].marked);
    TapPreset(d, 0);
    EXPECT_EQ(4, player_->DspOptions().currentEqPresetId);
    Cancel(d);
    EXPECT_EQ(9, player_->DspOptions().currentEqPresetId) << "the reported one is put back";
}

TEST_F(EqPresetDialogs, APresetDeletedUnderTheDialogLeavesNoStaleRowAndCancelStillRestores) {
    Load(kFivePresets, 7);
    CEQPresetDialog* d = OpenList(false);
    ASSERT_NE(nullptr, d);
    TapPreset(d, 3);
    ASSERT_EQ(9, player_->DspOptions().currentEqPresetId);
    // The picked preset goes: the list rebuilds without it, marking the
    // preset the player took instead, which Cancel then keeps.
    ASSERT_TRUE(player_->DeleteEqPreset(9));
    // Which preset replaces a deleted one is the player's choice, so the test reads it and does
    // not assume an id.
    const int32_t instead = player_->DspOptions().currentEqPresetId;
    d->Rebuild();
    host_->Frame();
    EXPECT_EQ((std::vector<std::string>{"Rock", "Jazz", "Album One", "Genre Blues"}), Names(d));
    const std::vector<int32_t> shown = d->ShownIds();
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i] == instead, Rows(d)[i].marked) << shown[i];
    // Taps a row other than the marked one, so that Cancel has a change to undo: if the player
    // took Rock (id 4, row 0), Jazz in row 1 is tapped, otherwise Rock.
    TapPreset(d, instead == 4 ? 1 : 0);
    Cancel(d);
    EXPECT_EQ(instead, player_->DspOptions().currentEqPresetId) << "the marked preset comes back";

    // The first preset in use goes: Cancel leaves the current one.
    d = OpenList(false);
    ASSERT_NE(nullptr, d);
    // Row 0 is Rock, so 4 is in use when 7 is deleted and must still be in use after Cancel.
    TapPreset(d, 0);
    ASSERT_TRUE(player_->DeleteEqPreset(7));
    Cancel(d);
    EXPECT_EQ(4, player_->DspOptions().currentEqPresetId);
}

TEST_F(EqPresetDialogs, TheSourceChooserOffersTheListsSourcesAndTheCatalogueAddsACopyFirst) {
    Load(kFivePresets, 7);
    struct Case {
        bool correction;
        std::vector<std::string> rows;
    } cases[] = {
        {false, {"DLG_EQ_PRST__TITLE", "DLG_GENAI__TITLE", "LBL__IMPORT"}},
        {true,
         {"AutoEq", "DLG_EQ_PRST__TITLE", "DLG_EQ_PRST__TITLE", "DLG_GENAI__TITLE", "LBL__IMPORT"}},
    };
    for (const Case& c : cases) {
        CEQPresetDialog* d = OpenList(c.correction);
        ASSERT_NE(nullptr, d);
        ui::IListSelectDialog* source = d->OpenPresetSource();
        ASSERT_NE(nullptr, source);
        // One choice, picked by a tap: Cancel alone on its bar.
        ASSERT_NE(nullptr, source->GetParams());
        ASSERT_EQ(1u, source->GetParams()->buttons.size());
        EXPECT_EQ(IDialogWindow::kButtonCancel, source->GetParams()->buttons[0].type);
        std::vector<std::string> names;
        for (const auto& e : source->Entries()) names.push_back(e->name);
        EXPECT_EQ(c.rows, names) << c.correction;
        Cancel(source);
        Cancel(d);
    }

    CEQPresetDialog* d = OpenList(false);
    ASSERT_NE(nullptr, d);
    ui::IListSelectDialog* source = d->OpenPresetSource();
    ASSERT_NE(nullptr, source);
    ui::IListSelectDialog* pick = dspdialogs::OpenPresetSelection(source, false, false);
    ASSERT_NE(nullptr, pick);
    // 22 named and 31 graphic presets with the copy suffix, then the new
    // flat one, picked.
    ASSERT_EQ(54u, pick->Entries().size());
    EXPECT_EQ("LBL__PRESET #10", pick->Entries().back()->name);
    EXPECT_TRUE(pick->Entries().back()->selected);
    EXPECT_NE(std::string::npos, pick->Entries().front()->name.find(" (LBL__NCOPY)"));
    // Copied before the choice is applied, to compare with the name of the preset that arrives
    // under id 10.
    const std::string catalogueName = pick->Entries()[3]->name;
    auto* listener = pick->Listener();
    ASSERT_NE(nullptr, listener);
    // The new flat preset was preselected and is not deselected here. Picking entry 3 has to
    // replace it, since the preset that is added carries the name of entry 3.
    listener->OnIdSelected(pick, pick->Entries()[3]->id);
    listener->OnApplied(pick);
    const std::vector<int32_t> ids = PlayerIds();
    EXPECT_EQ(10, ids.front()) << "the highest id plus one, first";
    EXPECT_EQ(catalogueName, PlayerPreset(10)->name);
    EXPECT_EQ(7, player_->DspOptions().currentEqPresetId) << "added without being selected";
    // Id 10 is taken by now, but the chooser still open keeps the entries it was opened with, so
    // its last name does not move on to 11.
    EXPECT_EQ("LBL__PRESET #10", pick->Entries().back()->name);
    Cancel(pick);
    // Cancel ran one frame, which closes the selection. The source chooser closes as a result of
    // that and gets a frame of its own; the next one is for the rebuild of the list.
    host_->Frame();
    EXPECT_EQ(nullptr, FindOpenDialog(dspdialogs::kPresetSourceWindowId))
        << "closing the selection closes the source chooser";
    host_->Frame();
    EXPECT_EQ(catalogueName, Names(d).front()) << "the open list shows it first";
    Cancel(d);
}

TEST_F(EqPresetDialogs, TheAutoEqCatalogueLoadsWhatItCanAndTheListsOpenOnCutFiles) {
    Load(kFivePresets, 7);
    const std::string autoEq = player_->StartValues().mediaFolder + "/fc_presets_autoeq.xml";
    const std::string whole =
        "<?xml version=\"1.0\" ?>\n<eqp version=\"5\">\n"
        "<preset id=\"1\" name=\"Over-Ear\" preamp=\"-3\"><band type=\"LOWSHELF\" gain=\"3\" "
        "freq=\"105\" Q=\"0.7\" /></preset>\n"
        "<preset id=\"2\" name=\"In-Ear\" preamp=\"-4\"><band type=\"PEAKEQ\" gain=\"-2\" "
        "freq=\"3000\" Q=\"1.4\" /></preset>\n</eqp>\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"whole", whole, {"Over-Ear", "In-Ear"}},
        {"cut inside the second preset", whole.substr(0, whole.find("In-Ear") + 3), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // The file has to be written before the list opens, since the list loads the catalogue.
        // The cut text ends inside the name attribute of the second preset, right after "In-", so
        // it is not well-formed XML. The user's own file gets half of the same text, which cuts it
        // in the first case too.
        ASSERT_TRUE(kt::WriteFile(autoEq, c.text));
        // The correction list and its user file, cut as well.
        ASSERT_TRUE(kt::WriteFile(player_->StartValues().dataFolder + "/fc_presets.xml",
                                  c.text.substr(0, c.text.size() / 2)));
        CEQPresetDialog* d = OpenList(true);
        ASSERT_NE(nullptr, d) << c.what;
        ui::IListSelectDialog* source = d->OpenPresetSource();
        ASSERT_NE(nullptr, source) << c.what;
        ui::IListSelectDialog* catalogue = dspdialogs::OpenAutoEqSelector(source);
        ASSERT_NE(nullptr, catalogue) << c.what;
        std::vector<std::string> names;
        for (const auto& e : catalogue->Entries()) names.push_back(e->name);
        // An empty list of names does not mean that no entries are expected. For the damaged files
        // the test asks only that the three dialogs open and close, not how many presets were
        // read.
        if (!c.names.empty()) {
            EXPECT_EQ(c.names, names) << c.what;
        }
        Cancel(catalogue);
        Cancel(source);
        Cancel(d);
    }
}

TEST_F(EqPresetDialogs, TheFilterDialogStoresOnDoneOnlyAndUndoListsEverything) {
    Load(kFivePresets, 7);
    player_->MutableSettings().EQPresetListFilerAlbum = false;
    // Fills the settings the host hands to the filter dialog from the player's present flags:
    // index 3 is genre, 5 album and 9 folder, the rest are on. It has to run before each Show,
    // because the steps in between change the player's flags.
    auto fields = [&] {
        for (uint8_t& f : host_->settings.eqPresetSettings) f = 1;
        host_->settings.eqPresetSettings[3] = player_->Settings().EQPresetListFilerGenre;
        host_->settings.eqPresetSettings[5] = player_->Settings().EQPresetListFilerAlbum;
        host_->settings.eqPresetSettings[9] = player_->Settings().EQPresetListFilerFolder;
    };
    CEQPresetDialog* list = OpenList(false);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(4u, Names(list).size());

    // Switching genres off, then Cancel: the player keeps its flags.
    fields();
    auto* f = dynamic_cast<CEQPresetListSetupDialog*>(EQPresetListSetupDialog::Show());
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, f->SwitchOf(5)->GetValue());
    EXPECT_EQ(1, f->SwitchOf(3)->GetValue());
    TapSwitch(f->SwitchOf(3), &CEQPresetListSetupDialog::OnSwitch);
    Cancel(f);
    EXPECT_TRUE(player_->Settings().EQPresetListFilerGenre);

    // Genres off and Done: the open list rebuilds without them.
    fields();
    f = dynamic_cast<CEQPresetListSetupDialog*>(EQPresetListSetupDialog::Show());
    ASSERT_NE(nullptr, f);
    TapSwitch(f->SwitchOf(3), &CEQPresetListSetupDialog::OnSwitch);
    // Clears the marks made so far, so the misc area found dirty below comes from this Done.
    player_->TakeDirtyAreas();
    // The dialog has a Done handler of its own that stores the flags. The fixture's Done calls the
    // base class's handler, so it is not used here.
    CEQPresetListSetupDialog::OnDoneButton(0, f->GetClientLayer());
    host_->Frame();
    EXPECT_FALSE(player_->Settings().EQPresetListFilerGenre);
    EXPECT_NE(0u, player_->DirtyAreas() & (1u << settings::kAreaMisc));
    // Albums were off from the start and genres are off now, so two of the five presets are
    // missing.
    EXPECT_EQ((std::vector<std::string>{"Rock", "Jazz", "Pop"}), Names(list));

    // Undo, then Done: every category listed.
    fields();
    f = dynamic_cast<CEQPresetListSetupDialog*>(EQPresetListSetupDialog::Show());
    ASSERT_NE(nullptr, f);
    CEQPresetListSetupDialog::OnUndoButton(0, f->GetClientLayer());
    for (const int32_t c : CEQPresetListSetupDialog::kCategories)
        EXPECT_EQ(1, f->SwitchOf(c)->GetValue()) << c;
    // Undo has to reach the whole settings array and not just the categories that have a switch.
    for (const uint8_t flag : f->Fields()->settings) EXPECT_EQ(1, flag);
    CEQPresetListSetupDialog::OnDoneButton(0, f->GetClientLayer());
    host_->Frame();
    EXPECT_TRUE(player_->Settings().EQPresetListFilerGenre);
    EXPECT_TRUE(player_->Settings().EQPresetListFilerAlbum);
    EXPECT_TRUE(player_->Settings().EQPresetListFilerFolder);
    EXPECT_EQ(5u, Names(list).size());
    Cancel(list);
}

TEST_F(EqPresetDialogs, TheManagementRowsFollowTheBindingAndThePlatformFeatures) {
    Load(kFivePresets, 7);
    const std::vector<std::string> actions = {"LBL__RENAME", "LBL__EDIT", "LBL__DUP", "LBL__EXPORT",
                                              "LBL__IMPORT"};
    const std::vector<std::string> outputsAll = {
        "LBL__HW_SPEAKER",      "LBL__HW_LINEOUT",
        "LBL__HW_BT: A2DP",     "LBL__HW_DIGITAL: SPDIF, HDMI",
        "LBL__HW_DIGITAL: USB", "LBL__HW_DIGITAL: UPnP/DLNA, Chromecast"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        int32_t id;
        uint8_t digital, network;
        std::vector<std::string> rows;
    } cases[] = {
        {4, 1, 1,
         join({{"LBL__DEVICE"}, outputsAll, actions, {"DLG_EQPRSMNG__LOCK_LABEL", "LBL__DELETE"}})},
        {4, 0, 0,
         join({{"LBL__DEVICE"},
               {outputsAll[0], outputsAll[1], outputsAll[2], outputsAll[4]},
               actions,
               {"DLG_EQPRSMNG__LOCK_LABEL", "LBL__DELETE"}})},
        // A preset of an album: no binding rows, the gain analysis row.
        {2, 1, 1, join({actions, {"DLG_EQPRSMNG__LOCK_LABEL", "LBL__NORMALIZE", "LBL__DELETE"}})},
    };
    for (const Case& c : cases) {
        // The features are set before the dialog opens, as they decide which output rows it
        // builds. With 14 and 20 both at 0, the SPDIF/HDMI row and the network row (indices 3 and
        // 5 of the full list) are missing while USB stays. TearDown restores both values.
        util::SetPlatformFeature(14, c.digital);
        util::SetPlatformFeature(20, c.network);
        CEQPresetSetupDialog* d = OpenSetup(c.id);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.rows, Names(d)) << c.id << int{c.digital};
        Cancel(d);
    }
    // A preset that has gone opens nothing.
    EXPECT_EQ(nullptr, dspdialogs::OpenEqPresetSetup(77, false));
}

TEST_F(EqPresetDialogs, RenameDuplicateAndLockChangeThePresetAndTheListRebuilds) {
    Load({{4, "Rock"}, {7, "Jazz"}}, 7);
    CEQPresetDialog* list = OpenList(false);
    ASSERT_NE(nullptr, list);
    CEQPresetSetupDialog* d = HoldRow(list, 0);
    ASSERT_NE(nullptr, d) << "a long press opens the management as the list's child";

    // Rename: an empty text keeps the name, a name of another preset is taken.
    Press(d, "LBL__RENAME");
    ASSERT_NE(nullptr, host_->done);
    EXPECT_EQ(u"Rock", host_->entryText);
    // The host keeps the callback of the text entry instead of showing a keyboard, so the test can
    // call it several times with different texts. "Jazz" is accepted although preset 7 has that
    // name, because presets are told apart by id. The last call brings back "Rock" for the
    // duplicate's name below.
    host_->done(u"", host_->doneUser);
    EXPECT_EQ("Rock", PlayerPreset(4)->name);
    host_->done(u"Jazz", host_->doneUser);
    EXPECT_EQ("Jazz", PlayerPreset(4)->name);
    host_->done(u"Rock", host_->doneUser);

    // Lock on and off through the switch.
    TapSwitch(d->LockSwitch(), &CEQPresetSetupDialog::OnLockSwitch);
    // The switch works on both lock bits together: on gives 1 + 2 = 3, off gives 0. Single bits
    // are set through the chooser.
    EXPECT_EQ(3, PlayerPreset(4)->lock);
    TapSwitch(d->LockSwitch(), &CEQPresetSetupDialog::OnLockSwitch);
    EXPECT_EQ(0, PlayerPreset(4)->lock);

    // Duplicate: "(copy)", the highest id plus one, first, not selected;
    // the dialog closes and the list shows the copy first.
    Press(d, "LBL__DUP");
    EXPECT_EQ(nullptr, FindOpenDialog(CEQPresetSetupDialog::kWindowId));
    // The highest id is 7, so the copy gets 8 and stands in front. The copy of the copy gets 9 in
    // the same way, and its name gains the suffix a second time instead of a number.
    EXPECT_EQ((std::vector<int32_t>{8, 4, 7}), PlayerIds());
    EXPECT_EQ("Rock (LBL__NCOPY)", PlayerPreset(8)->name);
    EXPECT_EQ(7, player_->DspOptions().currentEqPresetId);
    host_->Frame();
    EXPECT_EQ("Rock (LBL__NCOPY)", Names(list).front());
    d = HoldRow(list, 0);
    ASSERT_NE(nullptr, d);
    Press(d, "LBL__DUP");
    EXPECT_EQ("Rock (LBL__NCOPY) (LBL__NCOPY)", PlayerPreset(9)->name);
    Done(list);
    // The duplicates reach the file with the next save of the list.
    EXPECT_NE(0u, player_->DirtyAreas() & (1u << settings::kAreaEqPresetFile));
}

TEST_F(EqPresetDialogs, TheLockChooserSetsTheBitsItsEntriesHold) {
    Load({{4, "Rock"}, {7, "Jazz"}}, 7);
    struct Case {
        bool bands, preamp;
        int32_t lock;
    } cases[] = {{true, false, 1}, {false, true, 2}, {true, true, 3}, {false, false, 0}};
    // Each case starts with the lock the case before left on preset 4. Both entries are therefore
    // reported explicitly as selected or not selected, so the result does not depend on that
    // start. Entry 0 sets bit 1 and entry 1 sets bit 2: {false, true} gives 2.
    for (const Case& c : cases) {
        CEQPresetSetupDialog* d = OpenSetup(4);
        ASSERT_NE(nullptr, d);
        ui::IListSelectDialog* chooser = d->OpenLockChooser();
        ASSERT_NE(nullptr, chooser);
        ASSERT_EQ(2u, chooser->Entries().size());
        auto* l = chooser->Listener();
        (c.bands ? l->OnIdSelected(chooser, 0) : l->OnIdNotSelected(chooser, 0));
        (c.preamp ? l->OnIdSelected(chooser, 1) : l->OnIdNotSelected(chooser, 1));
        l->OnApplied(chooser);
        EXPECT_EQ(c.lock, PlayerPreset(4)->lock);
        EXPECT_EQ(c.lock != 0 ? 1 : 0, d->LockSwitch()->GetValue());
        Cancel(chooser);
        Cancel(d);
    }
}

TEST_F(EqPresetDialogs, ExportKeepsACleanedNameInTheCachesFolderAndSharesIt) {
    // Of the 4096 letters 200 are kept. With the prefix of 10 and the extension of 4 characters
    // the file name has 214, within the 255 bytes that common file systems allow for one name.
    const std::string longName(4096, 'A');
    // Each character or byte that cannot stay becomes one underscore, so a/b\c:d gives a_b_c_d.
    // Dots may stay inside a longer name, but a name that is just "." or ".." is replaced by the
    // preset's id, 4. The name that is not UTF-8 is split into two literals because the letter c
    // is a hex digit and would otherwise be read as part of the escape before it.
    struct Case {
        const char* what;
        std::string name;
        std::string file;
    } cases[] = {
        {"plain", "Bass", "eq_preset_Bass.xml"},
        {"separators", "a/b\\c:d", "eq_preset_a_b_c_d.xml"},
        {"climbing out", "../../x", "eq_preset_.._.._x.xml"},
        {"dot dot", "..", "eq_preset_4.xml"},
        {"dot", ".", "eq_preset_4.xml"},
        {"control characters", "x\x01y\x7f\tz", "eq_preset_x_y__z.xml"},
        {"reserved", "*?\"<>|", "eq_preset_______.xml"},
        {"not UTF-8",
         "b\xff\xfe"
         "c\xc3",
         "eq_preset_b__c_.xml"},
        {"UTF-8 kept", "Gr\xc3\xbc\xc3\x9f", "eq_preset_Gr\xc3\xbc\xc3\x9f.xml"},
        {"4 KiB", longName, "eq_preset_" + std::string(200, 'A') + ".xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.file, CEQPresetSetupDialog::ExportFileName(c.name, 4)) << c.what;
        // Loaded under a plain name, since several of the names could not stand in well-formed
        // XML. The real name is then set on the preset in memory.
        Load({{4, "placeholder"}, {7, "Jazz"}}, 7);
        // The name as a file the test wrote holds it.
        const_cast<SEQPreset*>(PlayerPreset(4))->name = c.name;
        const std::map<std::string, std::string> before = FilesOutsideCaches();
        g_presetShares.clear();
        CEQPresetSetupDialog* d = OpenSetup(4);
        ASSERT_NE(nullptr, d) << c.what;
        const std::string path = d->Export();
        host_->Frame();
        EXPECT_EQ(nullptr, FindOpenDialog(CEQPresetSetupDialog::kWindowId)) << c.what;
        const std::string expected = player_->StartValues().cachesFolder + "/" + c.file;
        EXPECT_EQ(expected, path) << c.what;
        // Comparing the whole set also shows that nothing else, such as a temporary file, was left
        // in the folder.
        EXPECT_EQ(std::set<std::string>{c.file}, CacheFiles()) << c.what;
        EXPECT_EQ(before, FilesOutsideCaches()) << c.what;
        EXPECT_EQ(std::vector<std::string>{expected}, g_presetShares) << c.what;
        EXPECT_EQ("eqp", XPath(expected, "name(/*)")) << c.what;
        EXPECT_EQ("5", XPath(expected, "string(/eqp/@version)")) << c.what;
        EXPECT_EQ("1", XPath(expected, "count(//preset)")) << c.what;
        // Removed so that the next case finds its own file alone in the caches folder.
        std::filesystem::remove(expected);
    }
}

TEST_F(EqPresetDialogs, AFailedExportSharesNothingAndTheDialogStillCloses) {
    Load({{4, "Bass"}, {7, "Jazz"}}, 7);
    struct Case {
        const char* what;
        std::string caches;
    } cases[] = {
        {"caches below a plain file", dir_.File("plain") + "/caches"},
        {"no caches folder", ""},
    };
    // Written before the loop takes its first listing, so the plain file belongs to the state
    // before the export. A folder cannot be made below it, which makes the first case fail when
    // the file is written, while the second has no path to write to.
    ASSERT_TRUE(kt::WriteFile(dir_.File("plain"), "not a folder"));
    for (const Case& c : cases) {
        player_->StartValues().cachesFolder = c.caches;
        const std::map<std::string, std::string> before = FilesOutsideCaches();
        g_presetShares.clear();
        CEQPresetSetupDialog* d = OpenSetup(4);
        ASSERT_NE(nullptr, d) << c.what;
        // The empty path is how Export reports failure. The share depends on the written file, so
        // the list of shares has to stay empty as well.
        EXPECT_EQ("", d->Export()) << c.what;
        host_->Frame();
        EXPECT_EQ(nullptr, FindOpenDialog(CEQPresetSetupDialog::kWindowId))
            << "the dialog still closes: " << c.what;
        EXPECT_TRUE(g_presetShares.empty()) << c.what;
        EXPECT_EQ(before, FilesOutsideCaches()) << c.what;
    }
}

TEST_F(EqPresetDialogs, ExportPathsStayDirectlyInTheFolder) {
    const std::string folder = dir_.File("caches");
    struct Case {
        std::string file;
        bool ok;
    } cases[] = {
        {"eq_preset_a.xml", true},
        {"../eq_preset_a.xml", false},
        {"a/b.xml", false},
        {"..", false},
        {"", false},
    };
    // On refusal the path comes back empty, so a caller that ignores the result still has no
    // usable path. Accepted names give the folder, a slash and the name.
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(c.ok, CEQPresetSetupDialog::ExportPathIn(folder, c.file, path)) << c.file;
        EXPECT_EQ(c.ok ? folder + "/" + c.file : "", path) << c.file;
    }
    std::string path;
    // Without this refusal an empty folder would turn into /eq_preset_a.xml, a path at the root of
    // the file system.
    EXPECT_FALSE(CEQPresetSetupDialog::ExportPathIn("", "eq_preset_a.xml", path));
    // A link in the folder that leads out of it.
    std::filesystem::create_symlink(dir_.File("data"), folder + "/eq_preset_link.xml");
    // The name itself is as plain as the accepted one above. It is refused for where the link
    // leads, so checking the text of the name is not enough.
    EXPECT_FALSE(CEQPresetSetupDialog::ExportPathIn(folder, "eq_preset_link.xml", path));
}

TEST_F(EqPresetDialogs, ADeletedPresetsManagementDoesNothingAndTheListRebuilds) {
    Load({{4, "Rock"}, {7, "Jazz"}, {9, "Pop"}}, 7);
    CEQPresetDialog* list = OpenList(false);
    ASSERT_NE(nullptr, list);
    // Row 2 is Pop, id 9. The management dialog stays open while the preset is deleted through the
    // player, so it holds an id that no longer leads to a preset.
    CEQPresetSetupDialog* d = HoldRow(list, 2);
    ASSERT_NE(nullptr, d);
    const std::string sha = Sha256(EqFile());
    ASSERT_TRUE(player_->DeleteEqPreset(9));
    // Every action of the gone preset does nothing; its next build closes it.
    EXPECT_FALSE(d->Rename(util::WideFromUtf8("New")));
    // A successful duplicate returns an id, and -1 says that no preset was made. The list of ids
    // below confirms that none was added.
    EXPECT_EQ(-1, d->Duplicate());
    EXPECT_EQ("", d->Export());
    EXPECT_EQ((std::vector<int32_t>{4, 7}), PlayerIds());
    EXPECT_EQ(sha, Sha256(EqFile()));
    EXPECT_TRUE(CacheFiles().empty());
    d->Rebuild();
    // The first frame runs the rebuild, which finds the preset gone, and the second carries out
    // the close that follows from it.
    host_->Frame();
    host_->Frame();
    EXPECT_EQ(nullptr, FindOpenDialog(CEQPresetSetupDialog::kWindowId));
    list->Rebuild();
    host_->Frame();
    EXPECT_EQ((std::vector<std::string>{"Rock", "Jazz"}), Names(list));
    // Delete through the row: the player refuses the last free preset.
    d = HoldRow(list, 0);
    ASSERT_NE(nullptr, d);
    Press(d, "LBL__DELETE");
    EXPECT_EQ((std::vector<int32_t>{7}), PlayerIds());
    host_->Frame();
    EXPECT_EQ((std::vector<std::string>{"Jazz"}), Names(list));
    d = HoldRow(list, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(nullptr, ActionButton(d, "LBL__DELETE")) << "no delete row for the last preset";
    Cancel(d);
    Cancel(list);
}

TEST_F(EqPresetDialogs, TheDeviceRowBindsTheChosenDevicesAndACancelPutsTheSwitchBack) {
    Load({{4, "Rock"}, {7, "Jazz"}}, 7);
    CEQPresetSetupDialog* d = OpenSetup(4);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->DeviceSwitch());
    EXPECT_EQ(0, d->DeviceSwitch()->GetValue());
    // On: the chooser opens as the dialog's child; its Done binds.
    TapSwitch(d->DeviceSwitch(), &CEQPresetSetupDialog::OnDeviceSwitch);
    auto* chooser = dynamic_cast<ui::IListSelectDialog*>(d->GetChildDialog());
    ASSERT_NE(nullptr, chooser);
    // The ids are invented; the listener takes them as they come, and they end up in the preset's
    // set of bound devices.
    chooser->Listener()->OnIdSelected(chooser, 77);
    chooser->Listener()->OnIdSelected(chooser, 78);
    chooser->Listener()->OnApplied(chooser);
    EXPECT_EQ((std::set<int64_t>{77, 78}), PlayerPreset(4)->boundDevices);
    EXPECT_EQ(1, d->DeviceSwitch()->GetValue());
    // The choice was applied through the listener above, so this merely closes the chooser and the
    // binding stays. The next tap depends on it: the switch is still on and the tap turns it off.
    Cancel(chooser);
    host_->Frame();
    // Off: the devices go at once.
    TapSwitch(d->DeviceSwitch(), &CEQPresetSetupDialog::OnDeviceSwitch);
    EXPECT_TRUE(PlayerPreset(4)->boundDevices.empty());
    EXPECT_EQ(0, d->DeviceSwitch()->GetValue());
    // On, then the chooser given up on: the switch is off again, nothing bound.
    TapSwitch(d->DeviceSwitch(), &CEQPresetSetupDialog::OnDeviceSwitch);
    chooser = dynamic_cast<ui::IListSelectDialog*>(d->GetChildDialog());
    ASSERT_NE(nullptr, chooser);
    // Nothing was applied this time. The tap had already turned the switch on, so the dialog has
    // to turn it off itself when the chooser closes without a choice.
    Cancel(chooser);
    host_->Frame();
    EXPECT_TRUE(PlayerPreset(4)->boundDevices.empty());
    EXPECT_EQ(0, d->DeviceSwitch()->GetValue());
    Cancel(d);
}

TEST_F(EqPresetDialogs, TheCorrectionListClosedUnderItsChoosersTakesThemAlong) {
    Load(kFivePresets, 7);
    ASSERT_TRUE(kt::WriteFile(player_->StartValues().mediaFolder + "/fc_presets_autoeq.xml",
                              "<?xml version=\"1.0\" ?>\n<eqp version=\"5\">\n"
                              "<preset id=\"1\" name=\"Over-Ear\" preamp=\"-3\"><band "
                              "type=\"PEAKEQ\" gain=\"-2\" freq=\"3000\" Q=\"1.4\" /></preset>\n"
                              "</eqp>\n"));
    CEQPresetDialog* list = OpenList(true);
    ASSERT_NE(nullptr, list);
    ui::IListSelectDialog* source = list->OpenPresetSource();
    ASSERT_NE(nullptr, source);
    ui::IListSelectDialog* catalogue = dspdialogs::OpenAutoEqSelector(source);
    ASSERT_NE(nullptr, catalogue);
    ASSERT_EQ(1u, catalogue->Entries().size());
    ASSERT_NE(nullptr, FindOpenDialog("AUTOEQ-LIST"));
    // The list goes while its choosers are open: they go with it, the
    // catalogue the list loaded released last.
    list->Close(true);
    host_->Frame();
    host_->Frame();
    EXPECT_EQ(nullptr, FindOpenDialog(dspdialogs::kFcPresetListWindowId));
    EXPECT_EQ(nullptr, FindOpenDialog(dspdialogs::kPresetSourceWindowId));
    EXPECT_EQ(nullptr, FindOpenDialog("AUTOEQ-LIST"));
    // A new list opens on its own catalogue.
    list = OpenList(true);
    ASSERT_NE(nullptr, list);
    source = list->OpenPresetSource();
    ASSERT_NE(nullptr, source);
    catalogue = dspdialogs::OpenAutoEqSelector(source);
    ASSERT_NE(nullptr, catalogue);
    EXPECT_EQ(1u, catalogue->Entries().size());
    // This time the chain is closed from the top down, the order in which a user would leave it.
    Cancel(catalogue);
    Cancel(source);
    Cancel(list);
}

}  // namespace
}  // namespace ovix::mp

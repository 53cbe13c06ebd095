// The creation entries: each opens the dialog its class registered under the
// entry's window id (or class name), with the window data it fills or the
// record it hands the constructor; without a registered class, or without a
// graphics device, it opens nothing and leaves nothing behind. The library's
// management entries choose their dialog by category and key.
#include "ui/dialogs/dialog_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {
namespace {

// What the registered test class was opened with.
struct Opened {
    std::string key;
    IGUIWindowData* data = nullptr;  // attached after construction
    // Good for a comparison with null. Most records live only for the Show call, so a test must
    // not read through this pointer later unless it knows that the record is still there.
    const void* params = nullptr;
};
// The constructors are free functions and lambdas without captures, so what they see reaches the
// tests through globals. SetUp empties the list, and the tests that loop over cases empty it for
// each one.
std::vector<Opened> g_opened;
// Lambdas that replace a registered class write here, as text, what they read from their record.
// "2 4 5", for example, is a reference count followed by two values.
std::string g_key;  // the key the next construction belongs to

// A dialog made from a record makes its own window data, as every dialog
// constructor given no data does.
class EntryDialog : public IListViewDialog {
public:
    struct OwnData : IGUIWindowData {};
    explicit EntryDialog(std::string id, bool own_data = true) : id_(std::move(id)) {
        if (own_data) SetWindowData(new OwnData(), 0);
    }
    // The window is created after the constructor has returned, which is why the id is kept in a
    // member.
    bool CreateWindow() override { return InitWindow(id_.c_str(), nullptr, nullptr, nullptr); }
    std::string id_;
};

// One constructor per key, so each knows the id its window takes.
template <int N>
IDialogWindow* Construct(IGUIWindowData*, const void* params);

struct SRegistered {
    const char* key;
    DialogConstructor make;
};

// Shared end of the numbered constructors. It notes the call before the dialog exists, so g_opened
// also counts dialogs that were made but could not open their window. The window is named after
// the key: "HELP" gives "W-HELP".
IDialogWindow* Make(const char* key, const void* params) {
    g_opened.push_back({key, nullptr, params});
    // A record means that the entry brings no window data, so the dialog makes its own. Without
    // one the entry attaches the data it filled, which tests read back through GetWindowData().
    return new EntryDialog(std::string("W-") + key, params != nullptr);
}

// A constructor is not told its key, so the key's index is fixed in the template argument instead.
// The primary template has no body: an index used in g_ctors without a line for this macro fails
// to link.
#define KESTROV_ENTRY_CTOR(N)                                          \
    template <>                                                        \
    IDialogWindow* Construct<N>(IGUIWindowData*, const void* params) { \
        return Make(g_keys[N], params);                                \
    }

// The position in this array ties three lists together. SetUp registers g_ctors[i] under
// g_keys[i], and Construct<i> reports g_keys[i], so a new key needs its string, its macro line and
// its slot in g_ctors at the same index. "ENTRY-REMOVE", for example, is 2 in all three.
const char* g_keys[] = {"HELP",
                        "RESAMPLING-SETUP",
                        "ENTRY-REMOVE",
                        "EQ-SETUP",
                        "FCPRST-LIST",
                        "EQPRST-LIST",
                        "LRC-SETUP",
                        "DSPFILTER-SETUP",
                        "GroupManageDialog",
                        "GroupTopManageDialog",
                        "PListTopManageDialog",
                        "StreamingTopManageDialog",
                        "FolderTopManageDialog",
                        "SourceTopManageDialog",
                        "AUDIODEV-LIST"};
KESTROV_ENTRY_CTOR(0)
KESTROV_ENTRY_CTOR(1)
KESTROV_ENTRY_CTOR(2)
KESTROV_ENTRY_CTOR(3)
KESTROV_ENTRY_CTOR(4)
KESTROV_ENTRY_CTOR(5)
KESTROV_ENTRY_CTOR(6)
KESTROV_ENTRY_CTOR(7)
KESTROV_ENTRY_CTOR(8)
KESTROV_ENTRY_CTOR(9)
KESTROV_ENTRY_CTOR(10)
KESTROV_ENTRY_CTOR(11)
KESTROV_ENTRY_CTOR(12)
KESTROV_ENTRY_CTOR(13)
KESTROV_ENTRY_CTOR(14)
#undef KESTROV_ENTRY_CTOR

const DialogConstructor g_ctors[] = {
    &Construct<0>,  &Construct<1>,  &Construct<2>,  &Construct<3>,  &Construct<4>,
    &Construct<5>,  &Construct<6>,  &Construct<7>,  &Construct<8>,  &Construct<9>,
    &Construct<10>, &Construct<11>, &Construct<12>, &Construct<13>, &Construct<14>,
};

// Runs the entries over a fresh host, with a test class registered under each of g_keys. A test
// may register its own lambda over one of them; the next SetUp puts the standard one back.
class DialogEntriesTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // The grid is global, so it is copied before SetTestScreen changes it and put back in
        // TearDown for the tests that follow.
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        g_opened.clear();
        for (std::size_t i = 0; i < std::size(g_keys); ++i)
            RegisterDialogClass(g_keys[i], g_ctors[i]);
    }
    void TearDown() override {
        // Registrations outlive the fixture, so each key is given a null constructor again.
        for (const char* k : g_keys) RegisterDialogClass(k, nullptr);
        // The dialogs go first, then a frame runs, and only then is the host deleted, because the
        // frame needs it.
        for (IDialogWindow* d : open_) d->Destroy();
        host_->Frame();
        delete host_;
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    // Wraps a Show call in place and notes the dialog for TearDown. Null is passed on but not
    // kept, so it also fits calls that are expected to open nothing. A test that destroys a dialog
    // itself has to take it out of open_.
    IDialogWindow* Keep(IDialogWindow* d) {
        if (d != nullptr) open_.push_back(d);
        return d;
    }
    // Gives null for no dialog, for no data and for data of another type, so one ASSERT on the
    // result covers all three.
    template <class Data>
    static Data* DataOf(IDialogWindow* d) {
        return d != nullptr ? dynamic_cast<Data*>(d->GetWindowData()) : nullptr;
    }

    ListDialogHost* host_ = nullptr;
    std::vector<IDialogWindow*> open_;

private:
    util::SScreenGrid saved_{};
};

TEST(DialogEntryTableTest, EveryEntryHasItsIdOnce) {
    std::size_t n = 0;
    const SDialogEntryInfo* table = DialogEntryTable(&n);
    ASSERT_EQ(48u, n);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < n; ++i) {
        // Entries without a window id count among the 48 but have nothing to compare.
        if (table[i].windowId == nullptr) continue;
        EXPECT_TRUE(ids.insert(table[i].windowId).second) << table[i].windowId;
    }
    // Ids are unique but titles need not be: SRC-SETUP and SRCS-SETUP share one title key.
    struct Case {
        const char* id;
        const char* title;
    } cases[] = {{"HELP", "LBL__HELP"},
                 {"SRC-SETUP", "LBL__PLL_SOURCES"},
                 {"SRCS-SETUP", "LBL__PLL_SOURCES"},
                 {"VST3-SETUP", ""},
                 {"THEME-MNG", nullptr},
                 {"TRACK-SETUP", "DLG_TRACK_POS__TITLE"},
                 {"RECORDING-SETUP", "DLG_STGS__TITLE"},
                 {"FMT-SETUP", "LBL__DESC_FORMAT"}};
    for (const Case& c : cases) {
        const SDialogEntryInfo* e = FindDialogEntry(c.id);
        ASSERT_NE(nullptr, e) << c.id;
        // THEME-MNG is expected to have no title key at all, so its pointer is tested. The others
        // are compared as text, because equal strings may have different addresses.
        if (c.title == nullptr) {
            EXPECT_EQ(nullptr, e->titleKey) << c.id;
        } else
            EXPECT_STREQ(c.title, e->titleKey) << c.id;
    }
    EXPECT_EQ(nullptr, FindDialogEntry("NO-SUCH"));
}

// The dialogs asked for here are not among the keys that SetUp registers. Nothing may be
// constructed, and the window stack has to stay empty.
TEST_F(DialogEntriesTest, AnEntryWithoutRegisteredClassOpensNothing) {
    EXPECT_EQ(nullptr, SettingsDialog::Show(2));
    EXPECT_EQ(nullptr, WakeTimerDialog::Show());
    EXPECT_EQ(nullptr, SongManageDialog::Show(nullptr, 5));
    EXPECT_EQ(nullptr, RadioManageDialog::Show(3));
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(0u, host_->stack->Count());
}

TEST_F(DialogEntriesTest, EntriesFillTheirWindowData) {
    IDialogWindow* help = Keep(HelpDialog::Show(3));
    ASSERT_NE(nullptr, help);
    auto* hd = DataOf<HelpDialog::CWindowData>(help);
    ASSERT_NE(nullptr, hd);
    EXPECT_EQ(128, hd->fields.page);
    EXPECT_EQ(0, hd->fields.reserved);
    EXPECT_EQ(1, hd->RefCount() - 1) << "the dialog's reference and the stack's";
    EXPECT_EQ(nullptr, g_opened.back().params) << "made without a record";

    // The cases fit a mode made of the flag bits in 0xE00000, with 0x400000 when none of them is
    // set. 0x1FFFFF has only lower bits and so gives the same mode as 0, while 0xFFFFFFFF gives
    // all of 0xE00000.
    struct Case {
        uint32_t flags, mode;
    } resampling[] = {
        {0, 0x400000}, {0x200000, 0x200000}, {0xFFFFFFFF, 0xE00000}, {0x1FFFFF, 0x400000}};
    for (const Case& c : resampling) {
        host_->settings.playerFlags = c.flags;
        IDialogWindow* d = Keep(ResamplingSetupDialog::Show());
        auto* data = DataOf<ResamplingSetupDialog::CWindowData>(d);
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.mode, data->fields.mode) << std::hex << c.flags;
        // Each dialog goes before the next case opens one. It also leaves open_, so TearDown does
        // not destroy it a second time.
        d->Destroy();
        open_.pop_back();
        host_->Frame();
    }

    // Four different values make the order visible: 1, 2, 3, 4 arrive as 2, 1, 3, 4, with the
    // first two changing places and the others keeping theirs.
    host_->settings.lyrics[0] = 1, host_->settings.lyrics[1] = 2;
    host_->settings.lyrics[2] = 3, host_->settings.lyrics[3] = 4;
    auto* lyrics = DataOf<LyricsSetupDialog::CWindowData>(Keep(LyricsSetupDialog::Show()));
    ASSERT_NE(nullptr, lyrics);
    EXPECT_EQ((std::vector<uint8_t>{2, 1, 3, 4}),
              std::vector<uint8_t>(lyrics->fields.settings, lyrics->fields.settings + 4));
}

TEST_F(DialogEntriesTest, FileRemovalOpensOneDialogInTwoModes) {
    // The player's remembered choice decides where the dialog starts.
    host_->settings.removeSetting = 1;
    // The first value is the list's kind and the second its id, so 11 is expected in listKind and
    // 22 in listId.
    const uint64_t pair[2] = {11, 22};
    IDialogWindow* a = Keep(FileRemoveDialog::Show(pair, 33));
    auto* da = DataOf<FileRemoveDialog::CWindowData>(a);
    ASSERT_NE(nullptr, da);
    EXPECT_EQ(0, da->fields.mode);
    EXPECT_EQ(11, da->fields.listKind);
    EXPECT_EQ(22u, da->fields.listId);
    EXPECT_EQ(33u, da->fields.entryId);
    EXPECT_EQ(1, da->fields.ignore);
    EXPECT_STREQ("W-ENTRY-REMOVE", a->GetWindow()->GetName());
    a->Destroy();
    open_.clear();
    host_->Frame();
    // Changed before the second opening, where `ignore` is then expected to be 0 instead of 1.
    host_->settings.removeSetting = 0;
    // Opened for the pair alone there is no single entry, so entryId is 0 and the mode is 1.
    IDialogWindow* b = Keep(FileRemoveDialog::ShowForPair(pair));
    auto* db = DataOf<FileRemoveDialog::CWindowData>(b);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(1, db->fields.mode);
    EXPECT_EQ(22u, db->fields.listId);
    EXPECT_EQ(0u, db->fields.entryId);
    EXPECT_EQ(0, db->fields.ignore);
    EXPECT_STREQ("W-ENTRY-REMOVE", b->GetWindow()->GetName());
}

// Each opening adds to g_opened, so its last element belongs to the call just made.
TEST_F(DialogEntriesTest, ThePresetListOpensByItsFlag) {
    ASSERT_NE(nullptr, Keep(EQPresetDialog::Show(true)));
    EXPECT_EQ("FCPRST-LIST", g_opened.back().key);
    ASSERT_NE(nullptr, Keep(EQPresetDialog::Show(false)));
    EXPECT_EQ("EQPRST-LIST", g_opened.back().key);
}

TEST_F(DialogEntriesTest, APresetReferenceIsHeldForTheCallOnly) {
    // The test holds one reference of its own throughout. The count is therefore 1 before the
    // call, 2 inside the constructor and 1 again after it, and the release at the end gives up the
    // test's share.
    auto* box = new util::SSharedRefBox();
    struct CountingPreset : ovix::IDestroyable {
        void Destroy() override { delete this; }
    };
    box->object = new CountingPreset();
    int32_t seen = 0;
    // Replaces the standard class because the count has to be read from inside the call; after
    // Show has returned, the extra reference is already gone.
    RegisterDialogClass("EQ-SETUP", [](IGUIWindowData*, const void* params) -> IDialogWindow* {
        auto* p = static_cast<const EQSetupDialog::SParams*>(params);
        g_opened.push_back({"EQ-SETUP", nullptr, params});
        // The entry holds one more reference while the dialog is made.
        g_key = std::to_string(p->preset->count) + " " + std::to_string(p->value) + " " +
                std::to_string(p->value2);
        return new EntryDialog("W-EQ");
    });
    ASSERT_NE(nullptr, Keep(EQSetupDialog::Show(box, 4, 5)));
    EXPECT_EQ("2 4 5", g_key);
    EXPECT_EQ(1, box->count) << "dropped again at the end";
    // Also when nothing opens. (The interface goes with its dialogs.)
    host_->DropGui();
    // The dialogs noted here went with the interface, so their pointers must not reach the Destroy
    // calls in TearDown.
    open_.clear();
    EXPECT_EQ(nullptr, EQSetupDialog::Show(box, 0, 0));
    EXPECT_EQ(1, box->count);
    (void)seen;
    util::ReleaseSharedRef(box);
    // Puts an interface back before TearDown runs its frame on the host.
    host_->NewGui();
}

// The help entry fills window data and the group entry passes a record, so both ways of opening
// are tried. The constructors run, yet each call returns null and the stack stays empty.
TEST_F(DialogEntriesTest, WithoutADeviceNothingOpensAndNoStackEntryStays) {
    host_->DropGui();
    EXPECT_EQ(nullptr, HelpDialog::Show(1));
    EXPECT_EQ(nullptr, GroupTopManageDialog::Show(4));
    EXPECT_EQ(2u, g_opened.size()) << "the dialogs were made, and went again";
    EXPECT_EQ(0u, host_->stack->Count());
    host_->NewGui();
}

TEST_F(DialogEntriesTest, TheRecordFilterRecordGoesWhenNoDialogOpens) {
    // With no rate set, the record falls back to 44100, and the expected frequency of 11025 is a
    // quarter of that.
    host_->settings.recorderRate = 0;
    const ui::SDSPFilterStandaloneParams* seen = nullptr;
    RegisterDialogClass(
        "DSPFILTER-SETUP", [](IGUIWindowData*, const void* params) -> IDialogWindow* {
            auto* p = static_cast<const DSPFilterSetupDialog::SParams*>(params);
            // Logs the inner standalone record and not the outer one that was passed in, because
            // the test reads the inner one after Show has returned.
            g_opened.push_back({"DSPFILTER-SETUP", nullptr, p->standalone});
            g_key = std::to_string(p->standalone->rate) + " " + std::to_string(p->value);
            return new EntryDialog("W-FILTER");
        });
    IDialogWindow* d = Keep(DSPFilterSetupDialog::ShowRecordFilter());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("44100 -1", g_key) << "no recorder rate: 44100";
    seen = static_cast<const ui::SDSPFilterStandaloneParams*>(g_opened.back().params);
    ASSERT_NE(nullptr, seen);
    EXPECT_FLOAT_EQ(11025.0f, seen->frequency);
    EXPECT_FLOAT_EQ(0.70710677f, seen->q);
    EXPECT_FLOAT_EQ(-17.0f, seen->gainMin);
    // The dialog owns the record once open: this test's stand-in frees it.
    delete seen;
}

// Holds the category that the group dialog's constructor read from its record. It is set to -1
// before each case, so a constructor that did not run cannot pass with an older value.
int32_t g_topCategory = -1;

TEST_F(DialogEntriesTest, TopManagementDialogsByCategory) {
    // The record lives for the call: the constructor copies the category.
    RegisterDialogClass(
        "GroupTopManageDialog", [](IGUIWindowData*, const void* params) -> IDialogWindow* {
            g_topCategory = static_cast<const GroupTopManageDialog::SParams*>(params)->category;
            g_opened.push_back({"GroupTopManageDialog", nullptr, params});
            return new EntryDialog("W-GROUP-TOP");
        });
    struct Case {
        int32_t category;
        const char* key;  // null: none
        // Compared only where the key is GroupTopManageDialog; in the other rows the 0 just fills
        // the place. The category is not the kind itself: category 1 hands over kind 4, and
        // category 2 hands over 13.
        int32_t kind;     // the group kind handed over
    } cases[] = {
        {0, "PListTopManageDialog", 0},
        {1, "GroupTopManageDialog", 4},
        {2, "GroupTopManageDialog", 13},
        {3, "GroupTopManageDialog", 5},
        {4, "GroupTopManageDialog", 3},
        {5, nullptr, 0},
        {6, nullptr, 0},
        {7, "StreamingTopManageDialog", 0},
        {8, "FolderTopManageDialog", 0},
        {9, "GroupTopManageDialog", 12},
        {10, nullptr, 0},
        {11, "GroupTopManageDialog", 14},
        {12, "SourceTopManageDialog", 0},
        {13, nullptr, 0},
        {-1, nullptr, 0},
    };
    for (const Case& c : cases) {
        g_opened.clear();
        g_topCategory = -1;
        IDialogWindow* d = Keep(ShowTopManageDialog(c.category));
        EXPECT_EQ(c.key != nullptr, d != nullptr) << c.category;
        // Nothing was constructed, so g_opened is empty and back() must not be called on it.
        if (d == nullptr) continue;
        EXPECT_EQ(c.key, g_opened.back().key);
        // Every one hands its class a record; the dialog makes its data.
        EXPECT_NE(nullptr, g_opened.back().params) << c.category;
        EXPECT_EQ(nullptr, g_opened.back().data) << c.category;
        if (std::string(c.key) == "GroupTopManageDialog") {
            EXPECT_EQ(c.kind, g_topCategory);
        }
    }
}

// A whole copy made inside the constructor, so the test can look at the key after the record is
// gone.
GroupManageDialog::SParams g_group;

TEST_F(DialogEntriesTest, GroupManagementByKeyKindAndSubKind) {
    // The record lives for the call: the constructor copies it.
    RegisterDialogClass("GroupManageDialog",
                        [](IGUIWindowData*, const void* params) -> IDialogWindow* {
                            g_group = *static_cast<const GroupManageDialog::SParams*>(params);
                            g_opened.push_back({"GroupManageDialog", nullptr, params});
                            return new EntryDialog("W-GROUP");
                        });
    // For some kinds the sub kind decides: kind 9 opens with 6 and 9 but not with 17, and kind 16
    // opens with 0 but not with 17.
    struct Case {
        int32_t kind, subKind;
        bool opens;
    } cases[] = {
        {2, 0, true},    {4, 0, true},   {13, 0, true},  {5, 0, true},  {3, 0, true},
        {8, 0, true},    {12, 0, true},  {11, 0, true},  {14, 0, true}, {9, 6, true},
        {9, 9, true},    {9, 17, false}, {6, 0, false},  {7, 0, false}, {10, 0, false},
        {1, 0, false},   {27, 0, false}, {-3, 0, false}, {0, 0, false}, {16, 0, true},
        {16, 17, false},
    };
    for (const Case& c : cases) {
        g_opened.clear();
        SItemKey key;
        key.kind = c.kind;
        key.id = 77;
        // Dialogs from earlier cases stay open beneath the new one; Keep gathers them, and
        // TearDown destroys them together.
        IDialogWindow* d = Keep(ShowGroupManageDialog(key, c.subKind));
        EXPECT_EQ(c.opens, d != nullptr) << "kind " << c.kind << " sub " << c.subKind;
        if (d == nullptr) continue;
        EXPECT_EQ(c.kind, g_group.key.kind);
        EXPECT_EQ(77u, g_group.key.id);
        EXPECT_EQ(0, g_group.value);
    }
}

// The caller is the standard test class for HELP, whose window is named "W-HELP", and that name
// has to arrive in the record's callerId.
TEST_F(DialogEntriesTest, TheDeviceChooserCopiesItsCallersWindowName) {
    IDialogWindow* caller = Keep(HelpDialog::Show(0));
    ASSERT_NE(nullptr, caller);
    RegisterDialogClass("AUDIODEV-LIST", [](IGUIWindowData*, const void* params) -> IDialogWindow* {
        // Copied into a string during the construction, so the test does not depend on the record
        // after Show has returned.
        g_key = static_cast<const AudioDeviceSelectionDialog::SParams*>(params)->callerId;
        return new EntryDialog("W-DEV");
    });
    Keep(AudioDeviceSelectionDialog::Show(caller, 1, nullptr, 2));
    EXPECT_EQ("W-HELP", g_key);
    Keep(AudioDeviceSelectionDialog::Show(nullptr, 1, nullptr, 2));
    EXPECT_EQ("", g_key);
}

}  // namespace
}  // namespace ovix::mp

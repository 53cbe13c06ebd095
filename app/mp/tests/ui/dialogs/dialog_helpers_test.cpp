// Short formatting, the list dialog's title and the FTP profile
// row, on real labels with a font of fixed advances.
#include "ui/dialogs/dialog_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "text_fixture.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_screen.h"
#include "uikit/screen_grid.h"
#include "util/player_context.h"

namespace ovix::mp {
namespace {

using ovix::gfx::testing::FixedFont;
using ovix::gfx::testing::Text;
using WText = oxa::strings::fstring<unsigned short>;

// The length goes with the pointer, so the comparison covers exactly the characters the string
// counts and doesn't stop at a terminator.
std::u16string Of(const WText& t) { return Text(t.data, t.length()); }

// The 16-byte buffer holds 15 characters and the terminator. The result is the number of
// characters that ended up in the buffer, not the length the full text would have had: the 26
// letters give 15, where snprintf would return 26.
TEST(FormatShortTest, FormatsAtMostFifteenCharacters) {
    char buffer[16];
    EXPECT_EQ(2, util::FormatShort(buffer, "%d", 42));
    EXPECT_STREQ("42", buffer);
    EXPECT_EQ(7, util::FormatShort(buffer, "FTP: %u", 12u));
    EXPECT_STREQ("FTP: 12", buffer);
    EXPECT_EQ(15, util::FormatShort(buffer, "%s", "abcdefghijklmnopqrstuvwxyz"));
    EXPECT_STREQ("abcdefghijklmno", buffer);
    // The buffer still holds the 15 letters of the step before, so an empty result has to write
    // its own terminator.
    EXPECT_EQ(0, util::FormatShort(buffer, "%s", ""));
    EXPECT_STREQ("", buffer);
}

// The function takes a bare pointer, so nothing but its own limit of 63 characters and a
// terminator keeps a long text inside the 64 bytes. The cases sit on both sides of that limit: 63
// characters pass whole, and 65 lose the last two.
TEST(BoundedFormatTest, SixtyFourByteBuffersHoldSixtyThreeCharacters) {
    const std::string cut(63, 'x');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"short", "5-ab"},
        {"exactly 63", cut},
        {"cut to 63", cut + "yz"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        // Filling every byte with a non-zero mark means that a terminator found later was written
        // by the call. Left uninitialised, the buffer could hold a zero by chance and hide a
        // missing one.
        std::memset(buffer, '#', sizeof buffer);
        const std::string wanted = c.text.substr(0, 63);
        // The one case with a number and a string goes through a format with two arguments, to
        // show that the arguments are passed on in order. It is picked by its text, so changing
        // "5-ab" in the table also means changing it here.
        const char* out = c.text == "5-ab" ? util::FormatBuffer64(buffer, "%d-%s", 5, "ab")
                                           : util::FormatBuffer64(buffer, "%s", c.text.c_str());
        // The call returns the buffer it was given, which lets it stand directly inside another
        // expression, as in the last check of this test.
        EXPECT_EQ(buffer, out);
        EXPECT_EQ(wanted, std::string(buffer));
    }
    // A format the C library refuses (a wide character the "C" locale cannot
    // write) leaves the buffer empty, never holding what was there before.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_STREQ("", util::FormatBuffer64(buffer, "ab%ls", L"\u00e9"));
}

// Opens the protected title members to the tests, so that a title can be set without building a
// window. Neither pointer setter calls AddRef: the label and the bar stay the fixture's to
// release, and must outlive the dialog's use of them.
class TitledDialog : public IListViewDialog {
public:
    // The title label as the title bar makes it: a label in the root layer.
    void GiveTitleLabel(ovix::gfx::IGUITextLabel* label) { titleLabel_ = label; }
    void AddHeaderBar(ovix::gfx::IRenderable* bar) { headerBars_.push_back(bar); }
    // The width the title's layout fits it into.
    void SetTitleWidth(int32_t width) { titleWidth_ = width; }
};

// Holds a dialog, a label and a header bar that are not yet joined. Each test hands over just the
// parts it needs, because the title is handled differently with no label, with a label alone, and
// with a label and a bar.
class DialogTitleTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // The screen grid is shared by the whole process and the tests here overwrite it, so it is
        // copied first and put back in TearDown. Otherwise the last screen size would leak into
        // the tests that follow.
        saved_ = util::ScreenGrid();
        font_ = new FixedFont();
        label_ = new ovix::gfx::CGUITextLabel();
        label_->SetFont(font_);
        // A box the title's layout replaces by its text's.
        label_->SetBoxes(0, 0, 120, 22);
        bar_ = new ovix::gfx::CRectangle();
        bar_->SetBoxes(0, 0, 480, 75);
        // Y grows upwards: the bar covers 725 to 800, the top 75 units of a 480 x 800 screen.
        bar_->SetY(725);
        dialog_ = new TitledDialog();
    }
    // The dialog goes first because it may still point at the label and the bar. The font goes
    // after the label that was set up with it.
    void TearDown() override {
        delete dialog_;
        label_->Release();
        bar_->Release();
        font_->Release();
        util::ScreenGrid() = saved_;
        GfxModuleTest::TearDown();
    }
    static void SetScreen(int32_t w, int32_t h, uint8_t fixed) { SetTestScreen(w, h, fixed != 0); }
    // Reads what the label displays, which can be shorter than the dialog's TitleText() when the
    // title had to be fitted to a width.
    std::u16string Shown() { return Text(label_->ShownText(), label_->ShownLength()); }

    FixedFont* font_ = nullptr;
    ovix::gfx::CGUITextLabel* label_ = nullptr;
    ovix::gfx::CRectangle* bar_ = nullptr;
    TitledDialog* dialog_ = nullptr;

private:
    util::SScreenGrid saved_{};
};

TEST_F(DialogTitleTest, TitleTextFromTheBytesGivenUpperCased) {
    SetScreen(480, 800, 0);
    // A length of 0 takes the title up to its terminator, and any other length counts bytes, not
    // letters. Each Greek letter here takes two bytes in UTF-8, so 4 bytes give two letters. The
    // empty title comes after "OUTPUT" and must replace it: unlike a null title, it is a real
    // value.
    const struct {
        const char* title;
        std::size_t length;
        std::u16string text;
    } cases[] = {
        {"Output settings", 0, u"OUTPUT SETTINGS"},
        {"Output settings", 6, u"OUTPUT"},  // the byte count, not the terminator
        {"", 0, u""},
        {"\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82", 0, u"ΛΌΓΟΣ"},  // UTF-8 "λόγος"
        {"\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82", 4, u"ΛΌ"},
    };
    for (const auto& c : cases) {
        util::SetDialogTitle(dialog_, c.title, c.length);
        EXPECT_EQ(c.text, Of(dialog_->TitleText())) << c.title << " / " << c.length;
    }
    EXPECT_EQ(nullptr, dialog_->GetTitleLabel()) << "no title bar: only the text";
}

TEST_F(DialogTitleTest, NullTitleOrDialogChangesNothing) {
    dialog_->GiveTitleLabel(label_);
    util::SetDialogTitle(dialog_, "Equalizer", 0);
    // A copy, not the pointer GetPosition() returns, so that a later move of the label would show
    // up as a difference.
    const ovix::gfx::vec3 placed = *label_->GetPosition();
    util::SetDialogTitle(dialog_, nullptr, 0);
    // A length beside a null title must not cause it to be read.
    util::SetDialogTitle(dialog_, nullptr, 5);
    util::SetDialogTitle(nullptr, "Other", 0);
    EXPECT_EQ(u"EQUALIZER", Of(dialog_->TitleText()));
    EXPECT_EQ(u"EQUALIZER", Shown());
    EXPECT_FLOAT_EQ(placed.x, label_->GetPosition()->x);
    EXPECT_FLOAT_EQ(placed.y, label_->GetPosition()->y);
}

// One label and one dialog go through all the screens, so each call has to place the label afresh.
// The header bar stays at y 725 throughout, which is why the cases that are not wide share one
// expected position, whatever their screen size.
TEST_F(DialogTitleTest, TheLabelIsPlacedForTheLayoutOfTheScreen) {
    dialog_->GiveTitleLabel(label_);
    dialog_->AddHeaderBar(bar_);
    const struct {
        int32_t w, h;
        uint8_t fixed;
        bool wide;
    } cases[] = {
        {800, 480, 0, true},   // landscape: the wide layout, mode 3
        {480, 800, 0, false},  // portrait: mode 1
        {800, 480, 1, false},  // the fixed flag keeps mode 1
        {800, 0, 0, false},    // no height yet: mode 1
        {480, 480, 0, false},  // square
    };
    for (const auto& c : cases) {
        SetScreen(c.w, c.h, c.fixed);
        // Moves the label far off before each call. Without this, a call that placed nothing could
        // pass on the position left by the case before.
        const ovix::gfx::vec3 away = {-1000, -1000, 0};
        label_->SetPosition(&away);
        util::SetDialogTitle(dialog_, "Sound", 0);
        EXPECT_EQ(u"SOUND", Shown());
        // Measured after the call, since setting the title replaces the 120 x 22 box from SetUp.
        // The expected positions below depend on the new size.
        const float lw = label_->GetWidth(), lh = label_->GetHeight();
        // The label's box is its text's, as its font measures it.
        EXPECT_GT(lw, 0);
        EXPECT_FLOAT_EQ(label_->GetTextWidth(), lw);
        EXPECT_FLOAT_EQ(label_->GetTextSize()[1], lh);
        if (c.wide) {
            // Centred on 800 - (800 - 480) / 2 = 640, under the top margin of
            // the 480-unit content.
            EXPECT_FLOAT_EQ(std::trunc(640 - lw / 2), label_->GetPosition()->x);
            // The position is the label's lower edge, and fractions are dropped. A label 20 high
            // would sit at 480 - 30 = 450 and end at 470, 10 units below the top.
            EXPECT_FLOAT_EQ(std::trunc(480 - (lh + 10)), label_->GetPosition()->y);
        } else {
            // Centred on 240, vertically in the header bar.
            EXPECT_FLOAT_EQ(std::trunc(240 - lw / 2), label_->GetPosition()->x)
                << c.w << "x" << c.h;
            // Half of the height left over in the bar goes below the label. For a label 20 high
            // that is 27.5, so 752.5 becomes 752.
            EXPECT_FLOAT_EQ(std::trunc(725 + (75 - lh) / 2), label_->GetPosition()->y)
                << c.w << "x" << c.h;
        }
    }
    // Mode 1 without a header bar leaves the label where it is.
    TitledDialog bare;
    bare.GiveTitleLabel(label_);
    SetScreen(480, 800, 0);
    // A position that neither layout would produce, so finding it again proves that the label was
    // not moved. Its text still changes to the new title.
    const ovix::gfx::vec3 at = {3, 4, 0};
    label_->SetPosition(&at);
    util::SetDialogTitle(&bare, "Bare", 0);
    EXPECT_EQ(u"BARE", Shown());
    EXPECT_FLOAT_EQ(3, label_->GetPosition()->x);
    EXPECT_FLOAT_EQ(4, label_->GetPosition()->y);
}

TEST_F(DialogTitleTest, ATitleWiderThanTheBarIsFittedToIt) {
    // A preset renamed to a long name: its title ran past both screen edges
    // until the next layout fitted it.
    SetScreen(480, 800, 0);
    dialog_->GiveTitleLabel(label_);
    dialog_->AddHeaderBar(bar_);
    // This is the limit the label is fitted to. It is narrower than the 480-unit bar, so the
    // checks below tell the two widths apart.
    dialog_->SetTitleWidth(200);
    const std::string name(60, 'a');
    util::SetDialogTitle(dialog_, name.c_str(), 0);
    EXPECT_EQ(std::u16string(60, u'A'), Of(dialog_->TitleText())) << "the text is kept whole";
    // Only the label's copy is shortened. The check leaves open where the text is cut, and asks
    // just for fewer than the 60 letters.
    EXPECT_LT(Shown().size(), 60u);
    EXPECT_LE(label_->GetWidth(), 200);
    // A label at most 200 wide and centred on 240 starts no further left than 140.
    EXPECT_GE(label_->GetPosition()->x, 0) << "inside the bar";
    // A title that fits is shown whole.
    util::SetDialogTitle(dialog_, "Sound", 0);
    // The shortening of the long title must leave no trace on the next one.
    EXPECT_EQ(u"SOUND", Shown());
}

// Serves one fixed address and port, while the tests set the source and the client count. Logins
// and passwords are made from the id asked for, so a row that asks for the wrong source shows the
// wrong number.
class FakeFtpServer : public util::IFtpServer {
public:
    std::optional<uint32_t> GetCurrentSourceId() override { return current; }
    std::string GetBoundAddress() override { return "192.168.1.20"; }
    int32_t GetBoundPort() override { return 2121; }
    uint32_t GetClientCount() override { return clients; }
    std::string GetLogin(uint32_t id) override { return "user" + std::to_string(id); }
    std::string GetPassword(uint32_t id) override { return "pw" + std::to_string(id); }

    // Empty means that no source is being served. That is not the same as source 0, which the last
    // case of the profile table serves and for which it expects the live address.
    std::optional<uint32_t> current;
    uint32_t clients = 0;
};

class FakeTexts : public util::ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        static const std::map<std::string, std::string> words = {{"LBL__ADDRESS", "Adresse"},
                                                                 {"LBL__LOGIN", "Anmeldung"},
                                                                 {"LBL__PASSWORD", "Kennwort"},
                                                                 {"LBL__FTP_PLAIN", "Klartext"}};
        auto it = words.find(key);
        // A key with no translation comes back as itself, so a wrong key shows up in the compared
        // text.
        return it != words.end() ? it->second : key;
    }
    // Red is in the highest byte: the profile test expects 0x33, 0x66 and 0xCC as red, green and
    // blue, each divided by 255.
    uint32_t GetThemeTextColour() override { return 0x3366CC; }
};

class FtpEntryTest : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        // Both providers are members of this fixture and are registered by address, so TearDown
        // has to unregister them before the fixture is destroyed.
        util::SetFtpServer(&server_);
        util::SetTextProvider(&texts_);
        font_ = new FixedFont();
        entry_ = new IListViewDialog::ListEntry();
        // A row as the row makers build it: the labels and the switch in the
        // row layer, which the entry releases.
        entry_->rowLayer = new ovix::gfx::CRenderableGroup();
        auto* name = new ovix::gfx::CGUITextLabel();
        name->SetFont(font_);
        auto* desc = new ovix::gfx::CGUIMultiTextLabel();
        desc->SetFont(font_);
        // Wide enough that no line of the description has to wrap. A wrapped address would add a
        // line and upset the comparison of exactly four.
        desc->SetWidth(10000);
        auto* control = new ovix::gfx::CGUIButton();
        entry_->rowLayer->Add(name, 0);
        entry_->rowLayer->Add(desc, 0);
        entry_->rowLayer->Add(control, 0);
        entry_->firstLabel = name;
        entry_->description = desc;
        entry_->control = control;
    }
    void TearDown() override {
        delete entry_;
        font_->Release();
        util::SetFtpServer(nullptr);
        util::SetTextProvider(nullptr);
        GfxModuleTest::TearDown();
    }
    std::u16string Title() {
        // The entry was filled in SetUp with a label of this very type, which is what makes the
        // downcast valid. Lines() relies on the same for the description.
        auto* l = static_cast<ovix::gfx::CGUITextLabel*>(entry_->firstLabel);
        return Text(l->ShownText(), l->ShownLength());
    }
    std::vector<std::u16string> Lines() {
        auto* d = static_cast<ovix::gfx::CGUIMultiTextLabel*>(entry_->description);
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < d->GetLineCount(); ++i) {
            ovix::gfx::CGUITextLabel* l = d->Line(static_cast<uint32_t>(i));
            out.push_back(Text(l->ShownText(), l->ShownLength()));
        }
        return out;
    }

    FakeFtpServer server_;
    FakeTexts texts_;
    FixedFont* font_ = nullptr;
    IListViewDialog::ListEntry* entry_ = nullptr;
};

TEST_F(FtpEntryTest, TheRowOfAProfile) {
    const float theme[4] = {0x33 / 255.0f, 0x66 / 255.0f, 0xCC / 255.0f, 1};
    // Connected clients show in green.
    const float green[4] = {0, 1, 0, 1};
    // The live address and the switch depend only on whether the served source is the row's own.
    // The client count and the green colour also need at least one client. So {7, 0, 7} has the
    // address and the switch on, but a plain title in the theme colour, and {7, 2, 8} has none of
    // them.
    const struct {
        std::optional<uint32_t> current;
        uint32_t clients;
        uint32_t source;
        std::u16string title;
        const float* colour;
        std::u16string address;
        int32_t switchValue;
    } cases[] = {
        {7, 2, 7, u"FTP: 2", green, u"Adresse: ftp://192.168.1.20:2121", 1},
        {7, 0, 7, u"FTP", theme, u"Adresse: ftp://192.168.1.20:2121", 1},
        // Another source's clients; no server: the address is all zeros.
        {7, 2, 8, u"FTP", theme, u"Adresse: ftp://0.0.0.0:0", 0},
        {std::nullopt, 3, 7, u"FTP", theme, u"Adresse: ftp://0.0.0.0:0", 0},
        {0, 1, 0, u"FTP: 1", green, u"Adresse: ftp://192.168.1.20:2121", 1},
    };
    // The same row is filled again for each case, so a fill must also undo the last one: the count
    // leaves the title, green returns to the theme colour and the switch goes back to 0.
    for (const auto& c : cases) {
        server_.current = c.current;
        server_.clients = c.clients;
        util::FillFtpServerEntry(entry_, c.source);
        const std::string what = "source " + std::to_string(c.source);
        EXPECT_EQ(c.title, Title()) << what;
        const ovix::gfx::SMaterial* m = entry_->firstLabel->GetMaterial();
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.colour[i], m->colour[i]) << what << " " << i;
        // Checked apart from the four numbers, because a fill could store the colour and still
        // leave the flag unset.
        EXPECT_NE(0u, m->flags & ovix::gfx::MATERIAL_COLOUR) << what;
        // No source chosen (0): no login or password to show.
        const std::u16string n = c.source == 0 ? u"-/-" : c.source == 7 ? u"user7" : u"user8";
        // Dropping the four letters of "user" leaves the source number, so "user7" gives "pw7".
        const std::u16string p = c.source == 0 ? u"-/-" : u"pw" + n.substr(4);
        // The last line says that the share is not encrypted.
        const std::vector<std::u16string> lines = {c.address, u"Anmeldung: " + n, u"Kennwort: " + p,
                                                   u"Klartext"};
        EXPECT_EQ(lines, Lines()) << what;
        EXPECT_EQ(c.switchValue, entry_->control->GetValue()) << what;
    }
}

TEST_F(FtpEntryTest, WithoutServerLanguageOrRowPartsNothingBreaks) {
    util::SetFtpServer(nullptr);
    util::SetTextProvider(nullptr);
    // The source is not 0, so the login and password lines end up empty and do not show the "-/-"
    // of an unchosen source.
    util::FillFtpServerEntry(entry_, 4);
    EXPECT_EQ(u"FTP", Title());
    // Empty values: the label drops the space that ends a line.
    EXPECT_EQ((std::vector<std::u16string>{u"LBL__ADDRESS: ftp://0.0.0.0:0", u"LBL__LOGIN:",
                                           u"LBL__PASSWORD:", u"LBL__FTP_PLAIN"}),
              Lines());
    // With no provider to ask, the title gets a fallback colour. Its red and blue differ from
    // those of FakeTexts, so a provider left registered would fail here.
    const ovix::gfx::SMaterial* m = entry_->firstLabel->GetMaterial();
    EXPECT_FLOAT_EQ(0xDA / 255.0f, m->colour[0]);
    EXPECT_FLOAT_EQ(0xF3 / 255.0f, m->colour[2]);
    EXPECT_EQ(0, entry_->control->GetValue());

    // No expectation follows these last two calls: getting to the end of the test without a crash
    // is the check.
    util::FillFtpServerEntry(nullptr, 4);
    IListViewDialog::ListEntry bare;  // no labels, no switch
    util::FillFtpServerEntry(&bare, 4);
}

TEST(ListViewTest, EntriesBelongToTheViewAndGoWithIt) {
    // Static, so that the callbacks below can count without capturing anything. The initialiser
    // runs once per process, hence the separate reset, without which a repeated run would start
    // from 4.
    static int destroyed = 0;
    destroyed = 0;
    auto* view = new ListView();
    for (int i = 0; i < 3; ++i) {
        auto* e = new ListView::ListEntry();
        e->destroyCallback = [](ListView::ListEntryBase*) { ++destroyed; };
        view->AddEntry(e);
        EXPECT_EQ(view, e->listView);
    }
    // A null entry is ignored and takes no place in the list, so the size stays 3.
    view->AddEntry(nullptr);
    EXPECT_EQ(3u, view->Entries().size());
    view->RemoveAllEntries();
    EXPECT_EQ(3, destroyed);
    EXPECT_TRUE(view->Entries().empty());
    // An emptied view still accepts entries. This one gets its callback only after it was added,
    // and the view's deletion must still run it, taking the count from 3 to 4.
    view->AddEntry(new ListView::ListEntry());
    view->Entries().front()->destroyCallback = [](ListView::ListEntryBase*) { ++destroyed; };
    delete view;
    EXPECT_EQ(4, destroyed);
}

}  // namespace
}  // namespace ovix::mp

// The track category bar on a real GUI manager: which buttons a track's
// library data gives (a table of tracks), nothing without a playing track,
// its place on top of the play controls, the slide in from the right, the
// five idle seconds, a touch that turns a slide-out back, a tap that opens
// the browser and a long press that opens the item's management dialog with
// the right row kind and id.
#include "ui/widgets/panels/track_category.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/group.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "ui/widgets/widget_fixture.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;

// Drives the category bar through a fake host that feeds it and writes down what it asks in
// return. A track's facts go in when the bar opens, taps come back in browsed and long presses in
// managed, so a test compares plain lists instead of looking for real dialogs. The fixture
// registers the host before a bar is opened, and slides and idle time move on as the tests step
// frames. One bar must be gone before the next is opened, because Show hands back the bar that is
// still there.
struct CategoryHost : public testing::FakeHost {
    // Answers true even without a track; the absence of a track is told by the facts themselves.
    bool GetTrackCategoryFacts(STrackCategoryFacts& out) override {
        out = facts;
        return true;
    }
    void OpenBrowserAtTrackCategory(int32_t category) override { browsed.push_back(category); }
    // The call is recorded before the answer is given, so a refused dialog would still leave an
    // entry in managed.
    bool ShowGroupManagement(int32_t row, uint64_t id) override {
        managed.push_back({row, id});
        return dialogOpens;
    }
    gfx::IRenderableGroup* GetMainScreenLayer(const char* name) override {
        asked.push_back(name);
        return layer;
    }

    STrackCategoryFacts facts;
    // Not owned here; SetUp points it at the group the bar is placed in.
    gfx::IRenderableGroup* layer = nullptr;
    std::vector<int32_t> browsed;
    std::vector<std::pair<int32_t, uint64_t>> managed;
    std::vector<std::string> asked;
    bool dialogOpens = true;
};

// A track with everything the library knows.
STrackCategoryFacts FullTrack() {
    STrackCategoryFacts f;
    f.present = true;
    // The loop takes each flag by reference; with a copy the array would stay as it was.
    for (bool& s : f.shown) s = true;
    f.albumFound = true;
    // The ids are all different, so a long press that picks another category's id cannot pass by
    // chance.
    f.albumId = 501;
    f.hasYear = true;
    // The text's first character sits in the lowest byte: 0x31 is '1', followed by three times
    // 0x39, '9'. The year's long press hands on this same number as its id.
    f.yearKey = 0x39393931;  // "1999"
    f.artistId = 77;
    f.genreId = 5;
    f.folderId = 9001;
    f.pathText = "Albums/Nightfall";
    return f;
}

class TrackCategories : public testing::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        const uint8_t grey[4] = {80, 80, 80, 255}, white[4] = {255, 255, 255, 255};
        testing::WriteFlatPng(folder + "/back_panel.png", 96, 32, grey);
        for (const char* icon : {"icon_album.png", "icon_artist.png", "icon_genre.png",
                                 "icon_folder.png", "icon_year.png"})
            testing::WriteFlatPng(folder + "/" + icon, 64, 64, white);
        cats.layer = Parent(480, 800);
        SetWidgetHost(&cats);
        StartClock(100000);
    }
    // Some tests end with the bar still open. It is closed and given a frame while cats is still
    // registered, and the host is detached before the base class takes the GUI down.
    void TearDown() override {
        if (IDialogWindow* open = cats.GetTrackCategoryWidget()) {
            open->Close(true);
            Frame(16);
        }
        SetWidgetHost(nullptr);
        WidgetTest::TearDown();
    }
    // Null when no bar was made, as the cast passes a null pointer on; callers check before they
    // use it.
    TrackCategoryWidget* Open() {
        return dynamic_cast<TrackCategoryWidget*>(TrackCategoryWidget::Show());
    }
    // A set loses the order and would hide a double button; the order is checked apart, by
    // position.
    static std::set<int32_t> Kinds(TrackCategoryWidget* w) {
        std::set<int32_t> out;
        for (const auto& [button, kind] : w->Buttons()) out.insert(kind);
        return out;
    }
    static float X(TrackCategoryWidget* w) { return w->GetWindow()->GetRoot()->GetPosition()->x; }
    // Null when the bar has no button of that kind, which the order check uses to skip it.
    static gfx::IGUIButton* ButtonOf(TrackCategoryWidget* w, int32_t kind) {
        for (const auto& [button, k] : w->Buttons())
            if (k == kind) return button;
        return nullptr;
    }
    // Asks the host's slot and not the widget, whose pointer may be dead once the bar has closed.
    bool Gone() { return cats.GetTrackCategoryWidget() == nullptr; }
    // A press on the button held past its hold time: its long press.
    void LongPress(gfx::IGUIButton* button) { TouchButton(button, 1100); }

    CategoryHost cats;
};

TEST_F(TrackCategories, TheTracksLibraryDataGivesItsButtons) {
    using W = TrackCategoryWidget;
    struct Case {
        const char* what;
        STrackCategoryFacts facts;
        std::set<int32_t> kinds;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"everything", FullTrack(), {W::kAlbum, W::kArtist, W::kGenre, W::kFolder, W::kYear}});
    {
        STrackCategoryFacts f = FullTrack();
        // hasYear stays true here, yet no year button is expected: without its album the year is
        // not offered either. An id of 0 stands for no artist or genre.
        f.albumFound = false, f.artistId = 0, f.genreId = 0;
        cases.push_back({"no album, artist or genre: only the folder", f, {W::kFolder}});
    }
    {
        STrackCategoryFacts f = FullTrack();
        f.hasYear = false;
        cases.push_back(
            {"an album without year text", f, {W::kAlbum, W::kArtist, W::kGenre, W::kFolder}});
    }
    {
        STrackCategoryFacts f = FullTrack();
        // The flags are indexed by category kind. All three are switched off, but only artist and
        // year disappear.
        f.shown[W::kArtist] = false, f.shown[W::kYear] = false, f.shown[W::kFolder] = false;
        cases.push_back(
            {"hidden categories (the folder stays)", f, {W::kAlbum, W::kGenre, W::kFolder}});
    }
    for (const Case& c : cases) {
        cats.facts = c.facts;
        TrackCategoryWidget* w = Open();
        ASSERT_NE(nullptr, w) << c.what;
        EXPECT_EQ(c.kinds, Kinds(w)) << c.what;
        // The buttons stand side by side in their order.
        float last = -1e9f;
        for (int32_t kind : {W::kAlbum, W::kArtist, W::kGenre, W::kFolder, W::kYear}) {
            gfx::IGUIButton* b = ButtonOf(w, kind);
            if (b == nullptr) continue;
            // Strictly greater, so two buttons at the same place fail too.
            EXPECT_GT(b->GetPosition()->x, last) << c.what << " " << kind;
            last = b->GetPosition()->x;
        }
        w->Close(true);
        // The bar needs frames to go. If it stayed, the next round would get this bar back with
        // the buttons of the old facts.
        for (int i = 0; i < 5 && !Gone(); ++i) Frame(16);
        ASSERT_TRUE(Gone());
    }
    cats.facts = STrackCategoryFacts{};
    EXPECT_EQ(nullptr, TrackCategoryWidget::Show()) << "no playing track: nothing";
    EXPECT_TRUE(Gone());
}

TEST_F(TrackCategories, SlidesInShowsThePathAndGoesAfterFiveIdleSeconds) {
    cats.facts = FullTrack();
    TrackCategoryWidget* w = Open();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(w, cats.GetTrackCategoryWidget());
    EXPECT_EQ(std::vector<std::string>{"Lyr[L-DISP-LINKER]"}, cats.asked);
    EXPECT_STREQ("TRACK-CAT", w->GetWindow()->GetName());
    EXPECT_EQ(u"Albums/Nightfall", TextOf(w->PathLabel()));
    EXPECT_FLOAT_EQ(480, X(w)) << "just outside the right edge";
    EXPECT_EQ(w, TrackCategoryWidget::Show()) << "a second request re-opens this one";
    // It says it slides (no animator counts its ticks) until it stands.
    EXPECT_TRUE(w->Sliding());
    // At most 500 frames, eight seconds of clock, so a slide that never ends fails the next check
    // instead of hanging the test.
    for (int i = 0; i < 500 && w->Opening(); ++i) Frame(16);
    EXPECT_FALSE(w->Opening());
    EXPECT_FLOAT_EQ(0, X(w));
    EXPECT_FALSE(w->Sliding());
    const uint64_t arrived = now;
    while (now + 16 < arrived + TrackCategoryWidget::kIdleMs) Frame(16);
    // The loop stops one frame short of the limit: with 5000 ms and steps of 16 it ends at 4992
    // ms, and the two frames below reach 5024.
    EXPECT_FALSE(w->Closing());
    Frame(16);
    Frame(16);
    EXPECT_TRUE(w->Closing());
    EXPECT_TRUE(w->Sliding()) << "going out";
    Frame(16);
    // A touch while it slides out brings it back.
    gfx::SGUIEvent touch = {};
    touch.flags = gfx::GUIEVENT_PRESS;
    touch.time = now;
    // The handler is called directly with the window's root; its answer 1, unlike 0, takes the
    // touch.
    EXPECT_EQ(1u, TrackCategoryWidget::OnWindowTouch(&touch, w->GetWindow()->GetRoot()).code);
    EXPECT_FALSE(w->Closing());
    EXPECT_TRUE(w->Opening());
    EXPECT_FLOAT_EQ(10, w->Speed());
    for (int i = 0; i < 500 && w->Opening(); ++i) Frame(16);
    w->OnBack(true);
    // OnBack only starts the slide-out, so the wait asks the host until the bar has left its slot.
    for (int i = 0; i < 500 && !Gone(); ++i) Frame(16);
    EXPECT_TRUE(Gone());
    EXPECT_EQ(0, cats.held) << "no frame request left";
}

TEST_F(TrackCategories, ATapBrowsesAndALongPressManagesTheItem) {
    using W = TrackCategoryWidget;
    cats.facts = FullTrack();
    TrackCategoryWidget* w = Open();
    ASSERT_NE(nullptr, w);
    // The press callback is called by hand, without a touch, so that just the tap's own effects
    // are counted.
    W::OnCategoryPress(0, ButtonOf(w, W::kGenre));
    EXPECT_EQ(std::vector<int32_t>{W::kGenre}, cats.browsed);
    EXPECT_EQ(1, cats.haptics);
    EXPECT_TRUE(cats.managed.empty());

    // Long presses: each category's row kind and id.
    struct Case {
        int32_t kind;
        int32_t row;
        uint64_t id;
    } const cases[] = {
        {W::kArtist, 4, 77},   {W::kAlbum, 5, 501},        {W::kGenre, 3, 5},
        {W::kFolder, 9, 9001}, {W::kYear, 12, 0x39393931},
    };
    for (const Case& c : cases) {
        gfx::IGUIButton* b = ButtonOf(w, c.kind);
        ASSERT_NE(nullptr, b);
        // Cleared in each round, so the count of one below belongs to this press alone.
        cats.managed.clear();
        LongPress(b);
        ASSERT_EQ(1u, cats.managed.size()) << c.kind;
        EXPECT_EQ(c.row, cats.managed[0].first) << c.kind;
        EXPECT_EQ(c.id, cats.managed[0].second) << c.kind;
    }
    EXPECT_EQ(std::vector<int32_t>{W::kGenre}, cats.browsed) << "long presses browse nothing";
    // A folder that has no id only gives haptic feedback.
    cats.facts.folderId = 0;
    // The facts changed while the bar was open, so an empty list shows that the long press asks
    // for them again and does not use the id from opening.
    cats.managed.clear();
    // Earlier presses have counted as well, so the check compares with the value just before this
    // one.
    const int haptics = cats.haptics;
    cats.dialogOpens = false;
    LongPress(ButtonOf(w, W::kFolder));
    EXPECT_TRUE(cats.managed.empty());
    EXPECT_EQ(haptics + 1, cats.haptics);
}

}  // namespace
}  // namespace ovix::mp::ui

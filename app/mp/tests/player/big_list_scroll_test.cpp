// The all-songs list of a 10,000-song library on the player's whole GUI
// (headless, at the 480x800 the layout is made for and at two larger phone
// screens it is scaled up to): while flings and then a drag of the
// fast-scroll slider cross the list, the track list keeps its visible rows +
// 1 song rows, rebound to consecutive songs, the drag reaches both ends, and
// the rows lie inside the screen. The touches are window pixels, a finger's
// path the same share of the screen at every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "big_library_gui.h"
#include "db/db.h"
#include "kestrov/testing.h"
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "playlists/play_list.h"
#include "ui/dialogs/list_roller.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/controls/fast_scroll.h"

namespace ovix::mp {
namespace {

using testing::CBigLibraryGui;
using testing::kBigListSongs;

// A frame as a host paces them.
constexpr int64_t kFrameUs = 16000;

struct SScreenSize {
    int32_t width, height;
};
std::ostream& operator<<(std::ostream& out, const SScreenSize& s) {
    return out << s.width << "x" << s.height;
}

class BigListScroll : public ::testing::TestWithParam<SScreenSize> {
protected:
    void SetUp() override {
        if (GetParam().width != 480) {
            KESTROV_SKIP_UNDER_SANITIZERS(
                "the 480x800 screen drives the same list and rows; "
                "Screens/PageDragScaledRun drives the scaled-up screens");
        }
        // The checks read the rows and boxes, not the pixels: filling the
        // larger screens' surfaces in software was most of this suite's time.
        scene.DrawUnseen(true);
        library = testing::BigSongLibrary(kBigListSongs);
        ASSERT_FALSE(library.empty()) << "the 10,000-song library could not be written";
        std::string why;
        bool skip = false;
        if (!scene.Open(library, why, skip)) {
            if (skip) GTEST_SKIP() << why;
            FAIL() << why;
        }
        ListRoller* roller = scene.Roller();
        ASSERT_NE(nullptr, roller);
        visible = roller->visible;
        ASSERT_GT(visible, 2);
    }
    void TearDown() override { scene.Close(); }

    // One paced frame, then the rows checked: N + 1 of them, each showing
    // the song after the one above it.
    void Frame() {
        scene.Pace(kFrameUs);
        scene.Frame();
        ++frames;
        const size_t rows = static_cast<size_t>(visible + 1);
        if (scene.SongRows() != rows || scene.RollerRows() != rows) {
            ++badFrames;
            return;
        }
        int32_t previous = -1;
        for (ovix::gfx::IPositional* layer : scene.Roller()->Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            const int32_t at =
                row != nullptr && row->GetEntry() != nullptr ? row->GetEntry()->ordinal : -1;
            if (at < 0 || (previous >= 0 && at != previous + 1)) {
                ++badFrames;
                return;
            }
            previous = at;
        }
        highest = std::max(highest, scene.TopSong());
    }
    // Window pixels along y of a position on the 480x800 screen.
    float WindowY(float y800) const { return y800 * static_cast<float>(scene.Height()) / 800; }
    // A flick upwards from the lower part of the list, quickening as a
    // finger does, then frames until the list stops (at most five seconds).
    void Fling() {
        const float x = static_cast<float>(scene.Width()) / 2;
        float y = 680;
        scene.Down(x, WindowY(y));
        Frame();
        for (float step : {30.0f, 50.0f, 80.0f, 120.0f, 170.0f}) {
            y -= step;
            scene.Move(x, WindowY(y));
            Frame();
        }
        scene.Up(x, WindowY(y));
        Frame();
        for (int i = 0; i < 300 && scene.Roller()->IsCoasting(); ++i) Frame();
    }
    // Presses the fast-scroll slider's knob and drags it to `to_y` (a window
    // position) in `steps` frames, then lets go.
    void DragKnob(float to_y, int steps) {
        float x = 0, y = 0;
        ASSERT_TRUE(scene.KnobCentre(x, y)) << "the fast-scroll slider is not shown";
        scene.Down(x, y);
        Frame();
        for (int i = 1; i <= steps; ++i) {
            scene.Move(x, y + (to_y - y) * static_cast<float>(i) / static_cast<float>(steps));
            Frame();
        }
        scene.Up(x, to_y);
        Frame();
    }

    // Every song row, with its time and its play button, lies across the
    // screen's width (window pixels, the x scale the GUI takes touches by).
    void ExpectRowsInsideTheScreen() {
        const float perUnit = ovix::gfx::DisplayMetrics().pixelScale[0];
        const auto width = static_cast<float>(scene.Width());
        ASSERT_FALSE(scene.Roller()->Rows().empty());
        for (ovix::gfx::IPositional* layer : scene.Roller()->Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            ASSERT_NE(nullptr, row);
            const struct {
                const char* what;
                ovix::gfx::IPositional* item;
            } parts[] = {{"row", row->GetRowLayer()},
                         {"time", row->timeLabel},
                         {"play button", row->playButton}};
            for (const auto& part : parts) {
                ASSERT_NE(nullptr, part.item) << part.what;
                part.item->UpdateTransform();
                part.item->UpdateBoundingBox();
                const float* box = part.item->absBoundingBox;
                EXPECT_GE(box[0] * perUnit, -0.5f) << part.what;
                EXPECT_LE(box[2] * perUnit, width + 0.5f) << part.what << " ends past the screen";
                EXPECT_GT(box[2], box[0]) << part.what;
            }
        }
    }

    std::string library;
    CBigLibraryGui scene{GetParam().width, GetParam().height};
    int32_t visible = 0;
    int frames = 0, badFrames = 0;
    int32_t highest = -1;
};

TEST_P(BigListScroll, FlingsKeepTheVisibleRowsPlusOneOverTheWholeLibrary) {
    // The list holds every song the library file holds.
    std::string count;
    ASSERT_TRUE(kestrov::testing::RunCapture(
        {"sqlite3", CDb::DatabasePath(library), "SELECT COUNT(*) FROM plist_music_details"},
        count));
    EXPECT_EQ(std::to_string(kBigListSongs), count.substr(0, count.find('\n')));
    EXPECT_EQ(kBigListSongs, scene.ListSongs());
    EXPECT_EQ(static_cast<size_t>(visible + 1), scene.SongRows());
    EXPECT_EQ(0, scene.TopSong());
    ExpectRowsInsideTheScreen();

    for (int i = 0; i < 3; ++i) Fling();
    EXPECT_EQ(0, badFrames) << "of " << frames << " frames";
    EXPECT_GT(highest, 2 * visible) << "three flings carried the list past two screens";
    EXPECT_EQ(static_cast<size_t>(visible + 1), scene.SongRows());
}

TEST_P(BigListScroll, AFastScrollDragCrossesTheListWithTheSameRows) {
    // A list that moved shows the slider.
    Fling();
    float box[4];
    ASSERT_NE(nullptr, scene.FastScroll()) << "no fast-scroll slider serves the song list";
    ASSERT_TRUE(scene.FastScroll()->IsEnabled()) << "the long list enables its slider";
    ASSERT_TRUE(scene.BringFastScrollIn()) << "the moving list called its slider in";
    ASSERT_TRUE(scene.RailBox(box));
    // Down past the rail's lower end, then up past its upper end (inside
    // the screen).
    const auto height = static_cast<float>(scene.Height());
    DragKnob(std::min(height - 1, height - box[1] + 40), 120);
    EXPECT_GE(scene.TopSong(), kBigListSongs - visible - 2) << "the drag reached the end";
    const float top = std::max(1.0f, height - box[3] - 40);
    // One stroke back, in moves as even as the way down, reaches the first
    // song: the move that would carry the knob past its end takes it there.
    DragKnob(top, 120);
    EXPECT_EQ(0, scene.TopSong()) << "the drag came back to the start";
    EXPECT_EQ(0, badFrames) << "of " << frames << " frames";
    EXPECT_EQ(static_cast<size_t>(visible + 1), scene.SongRows());
}

INSTANTIATE_TEST_SUITE_P(Screens, BigListScroll,
                         ::testing::Values(SScreenSize{480, 800}, SScreenSize{1080, 1920},
                                           SScreenSize{720, 1280}),
                         [](const ::testing::TestParamInfo<SScreenSize>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace ovix::mp

// The player's whole GUI, headless (480x800 unless asked otherwise), over a library of thousands
// of songs written through the library writer, showing the all-songs list on
// the library page; for the scrolling test and the frame-time benchmark.
//
// Frames go through the core's frame entry as the headless host calls it,
// followed by the host's present and a wait until the surface is drawn (a
// pbuffer's swap does nothing: the wait is what a swap of a window would
// cost). Touches go in through the core's touch entries, so the swipe
// filter, the roller and the fast-scroll slider see what a host delivers.
//
// Threads: the thread that opens the scene draws, touches and closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrov::testing {
class TempDir;
}
namespace ovix::mp {
class CDb;
class CPlayer;
class ListRoller;
namespace ui {
class FastScrollWidget;
}
}  // namespace ovix::mp

namespace ovix::mp::testing {

// The songs of the large scrolling library: folders of ten.
inline constexpr int32_t kBigListSongs = 10000;

// A shared folder holding "kestrovpx.db" with `songs` songs (a multiple of
// ten) made by the track writer; empty when it could not be made.
std::string BigSongLibrary(int32_t songs);

class CBigLibraryGui {
public:
    // The surface's size in pixels.
    explicit CBigLibraryGui(int32_t width = 480, int32_t height = 800);
    ~CBigLibraryGui();
    CBigLibraryGui(const CBigLibraryGui&) = delete;
    CBigLibraryGui& operator=(const CBigLibraryGui&) = delete;

    // Makes the context, the player and its GUI over a copy of the library in
    // `library` (a folder holding "kestrovpx.db"), shows the library page
    // and opens the all-songs list. False with the reason in `why`; `skip`
    // tells a missing headless context (nothing to run on) from a failure.
    bool Open(const std::string& library, std::string& why, bool& skip);
    void Close();

    // One frame: the core's frame entry, the present and the wait; answers
    // the microseconds it took, of which the frame entry took LastCoreUs().
    int64_t Frame();
    int64_t LastCoreUs() const { return lastCoreUs_; }
    // Frames from now on are drawn unseen, into one pixel, as a headless
    // host draws every frame no picture is taken of: the GUI lays out, binds
    // and renders as before, only the software rasteriser's fill of a large
    // surface is left out (for checks of the GUI's state, not its pixels).
    void DrawUnseen(bool unseen) { unseen_ = unseen; }
    // One frame of the same surface that only clears it, presents and waits.
    int64_t ClearFrame();
    // What the frame pacing of a host would leave: sleeps until `period_us`
    // after the last frame began.
    void Pace(int64_t period_us);

    // Touches as the host delivers them (they reach the GUI in the next
    // frame), at window positions (origin top-left).
    void Down(float x, float y);
    void Move(float x, float y);
    void Up(float x, float y);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    CPlayer& Player() { return *player_; }
    ListRoller* Roller() const;
    ui::FastScrollWidget* FastScroll() const;
    // The songs of the all-songs list, -1 without one.
    int32_t ListSongs() const;
    // The index in the list of the song the top row shows, -1 without one.
    int32_t TopSong() const;
    // The song rows that exist, and those the roller moves.
    size_t SongRows() const;
    size_t RollerRows() const;
    // The centre of the fast-scroll slider's knob at a window position
    // (origin top-left), and the box of the rail it runs along (x1 y1 x2
    // y2, window pixels, origin bottom-left); false while the slider is
    // not shown.
    bool KnobCentre(float& x, float& y) const;
    bool RailBox(float box[4]) const;
    // Runs frames until the fast-scroll slider that a moving list called in
    // has slid in; false when the list did not call it in (it is not
    // enabled, or the list's move did not show it).
    bool BringFastScrollIn();

private:
    int32_t width_;
    int32_t height_;
    bool opened_ = false;
    bool guiBuilt_ = false;
    bool unseen_ = false;
    std::unique_ptr<kestrov::testing::TempDir> dir_;
    std::string folder_;
    std::unique_ptr<CPlayer> player_;
    std::unique_ptr<CDb> db_;
    int64_t lastFrameStart_ = 0;
    int64_t lastCoreUs_ = 0;
    struct SSavedGlobals;
    std::unique_ptr<SSavedGlobals> saved_;
};

}  // namespace ovix::mp::testing

// The GUI's life as the entry points see it: the build on the first frame
// after the surface exists, the release when the surface goes or before a
// rebuild, the view-size post, the swipe gesture's release, one drawn frame,
// and the three flags the core keeps about them.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp {
class CPlayer;
class CPlayerScreens;
}  // namespace ovix::mp

namespace ovix::mp::ui {

// The GUI exists: set by the build, cleared by the release.
bool IsGuiBuilt();
void SetGuiBuilt(bool built);
// Set by the release and cleared by the build: a frame that still finds it
// set releases once more (nothing happens unless a GUI exists).
bool IsReleaseRequested();
void SetReleaseRequested(bool requested);
// Set when a look setting changed: the next frame releases and builds again.
bool IsRebuildRequested();
void SetRebuildRequested(bool requested);

// Builds the graphics device, the main screen and the touch pointer and runs
// the interface's start-up pass; false when any of it failed (also while the
// GUI is up or no player exists). A build that fails after the device exists
// releases what it made, so the next frame may try again.
bool BuildGui();
// Takes the GUI down; with `save` the player's settings are written. Nothing
// while the GUI is down. While the process shuts down the screen is not
// cleared and the graphics module is not started again.
void ReleaseGui(bool save);
// A release with save, the last view size posted again, then a build.
bool RebuildGui(CPlayer& player);
// True while a release runs or the player closes its interface state: dialogs
// and widgets refuse to open meanwhile.
bool IsGuiBusy(const CPlayerScreens& player);
// Whether the graphics module started again after the last release.
bool IsGraphicsModuleReady();
// The next release empties the "/ui" texture-cache folder.
void SetClearTextureCache(bool clear);
// The points of the level and spectrum displays (set by the build).
int32_t GetDisplayPointCount();
// Calls the host's frame-rate boost callback when one is registered.
void RequestFrameBoost();

// The view-size task's values as the host gives them.
struct SViewSize {
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    int32_t layoutWidth = 0;
    int32_t layoutHeight = 0;  // both layout values negative: the square wide layout
    int32_t titleBarHeight = 0;
    int32_t sidePanelWidth = 0;
};
// The graphics device's viewport {0, 0, width, height} in layout units: the
// layout (absolute), one more unit across when the screen's long side is one
// pixel longer than its short side outside the wide layout, a side panel on
// both sides, and the title bar on top.
void ComputeViewport(const SViewSize& size, int32_t viewport[4]);
// Kept as the layout the build and a rebuild use, then handed to the
// view-size body; a frame boost follows. Nothing without a player.
void PostViewSize(const SViewSize& size);
// The last view size posted, or null before the first.
const SViewSize* GetLastViewSize();
// Forgets the view size (a new process state, and tests).
void ForgetViewSize();

// Ends the main screen's swipe gesture when its time is up (swipe.cpp).
void ReleaseSwipeGesture();

// One drawn frame: the graphics device's update, then its render. True when
// the update answered 0 or there is no device. An unseen frame does all of
// it but draws next to nothing (a host that only keeps some pictures).
bool DrawFrame(bool unseen = false);
// How many frames DrawFrame has drawn in this process: frames the drawing
// pause skipped are not among them.
uint64_t DrawnFrameCount();
// A frame that is to be seen but does not draw (idle, or the interface
// suspended) would show what the last seen frame left, older than the scene.
// The scene is drawn again as it stands, nothing updated.
void RedrawIfLastUnseen();

}  // namespace ovix::mp::ui

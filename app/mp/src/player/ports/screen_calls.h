// What the player asks of its screens: the main screen's build, layout and
// release, its pages, and the few of its controls the player's own
// operations move. Declared here and built by the screens, which stand on
// the player: the player reaches them only through these calls and the
// members of its own declaration.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::gfx {
class IDevice;
class IGUIManager;
class IRenderer;
}  // namespace ovix::gfx

namespace ovix::mp {
class CPlayerInterface;
class CPlayerScreens;
class CPlayList;
}  // namespace ovix::mp

namespace ovix::mp::ui {

// Builds the main screen on the device's GUI manager and renderer; false
// when a structural layer could not be made (the GUI release then frees what
// exists).
bool BuildMainScreen(ovix::gfx::IDevice* device, ovix::gfx::IRenderer* renderer,
                     ovix::gfx::IGUIManager* manager);
// Forgets every reference and frees what the module holds apart from the
// item tree (the roller, the swipe controller).
void ReleaseMainScreen(ovix::gfx::IRenderer* renderer);
// The whole main screen's layout pass for a layout kind (3 portrait, 4
// landscape).
void LayoutMainScreen(CPlayerInterface& player, int32_t layoutKind);

// The frame entry's step: advances the page swipe's clock to `now` (ms of
// the monotonic clock) and releases the held events once the hold ran out.
void AdvanceSwipeClock(uint32_t now);
// Snaps "Lyr[MOV-X]" one page in `direction` (1 towards the artwork page,
// -1 towards the library page) at `speed` units per ms (0 or less: the
// default); false while the interface is suspended, a snap runs, for
// direction 0 or when no animator can be made.
bool AnimateMainScreenPage(CPlayerInterface* player, int32_t direction, float speed);
// Snaps one page towards the display page (player command 7); false while
// the player closes or the display page shows.
bool SnapMainScreenPage(CPlayerInterface* player);
// Whether a finger drags the main screen's pages now.
bool IsMainPageDragged();

// The wallpaper the main screen is built with; true when `shown` changed it.
bool SetMainWallpaper(bool shown);
// The main screen's three level sliders.
enum class ELevelSlider : int32_t { kVolume, kPreamp, kGlobal };
// Moves a level slider's knob to a level already in force: the slider
// clamps it to its range, and its callback is not called (nothing is to be
// applied). Nothing while the main screen is not built.
void MoveLevelKnob(ELevelSlider slider, int32_t value);
// Closes the main screen's gain control when it is open.
void CloseGainControl(CPlayerInterface& player);

// The list the player played last, found again; null when it cannot be.
CPlayList* FindLastPlayList(CPlayerInterface& player);
// Starts the main song list's roller from its first row again.
void RewindMainList();
// The rows of the current track show `positionMs` as their running time
// (rows that show their length after a stop keep it until the track plays).
void ShowRowProgress(const CPlayerScreens& player, int64_t positionMs);
// The rows of the current track show its length: it stopped and nothing
// followed it.
void ShowRowLengths(const CPlayerScreens& player);

// The interface's cards and widgets that the player's own operations keep in
// step; each does nothing while what it names is not open.
// Opens the playing-now card, or closes it.
void ShowPlayingNowCard(bool show);
// The open playing-now card shows the sleep timer's minutes.
void ShowSleepMinutesOnCard(int32_t minutes);
// The track info bar's beat: its cut second line alternates.
void UpdateTrackInfoBar();
// The open lyrics view finds the line at the playing position (after a seek
// `reset`: from its first line) and scrolls to it.
void FollowLyrics(bool reset);
// The play controls' times and slider follow the position.
void UpdatePlayControls(CPlayerScreens& player);
// The gain panel stays while the levels keep changing.
void NoteGainChange();
// The main screen's automatic gain button shows the switch as `on`.
void ShowAutoGainButton(bool on);
// Whether one of the main screen's visual widgets (the waveform, the level
// needle, the spectrum page) exists.
bool VisualWidgetShown();
// The clock widget: whether it shows, and its close.
bool ClockShown();
void HideClock();
// Opens the DAC mode window.
void ShowDacModeWindow();
// Opens the theme list, or the language choice.
void ShowThemeChoice();
void ShowLanguageChoice();
// The dialog of a window id as its opener would open it (the script's way to
// a dialog without walking the screens to it); false when nothing opened.
bool OpenDialogByWindowId(const char* window_id);
// Opens the generative service's dialog of a reply kind.
void ShowGeneratedReplyDialog(int32_t kind);
// Hands a generation's outcome to the open generation window: the message or
// generated text, its prompt and reply units, whether it was applied and the
// number its request carried. Nothing when the window is not open.
void DeliverGeneratedResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                            bool success, uint32_t requestNumber);
// Rebuilds the window named `id` when it is open on `gui` and shows a list
// view.
void RebuildListWindow(ovix::gfx::IGUIManager* gui, const char* id);
// The screens' global service factories, installed with every area's at the
// process's start.
void InstallScreenServiceFactories();

}  // namespace ovix::mp::ui

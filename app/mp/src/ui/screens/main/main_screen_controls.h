// What the main screen's control callbacks stand on besides the player's
// setters: the typed gain entry of the volume panel (the text it starts with
// and the value it reads back), and the neighbours' operations the callbacks
// call that the dialogs, the library browser and the artwork widgets are
// still to provide (each answers "not available" and logs once).
//
// Threads: the main thread inside GUI event dispatch, under the global
// player lock.
#pragma once

#include <cstdint>
#include <string>

#include "ovixgfx/object.h"
#include "player/ports/screen_calls.h"

namespace ovix::mp {
class CPlayerInterface;
class CPlayList;
}  // namespace ovix::mp

namespace ovix::mp::ui {

// The slider a typed gain entry edits.
enum class EGainTarget : int32_t {
    kVolume,  // "Sld[VOLUME]", the global software volume, millibel
    kPreamp,  // "Sld[PREAMP]", the playback gain, millibel
    kGlobal,  // "Sld[GLOBAL]", the global gain, percent
};

// The ranges of the volume panel's sliders; a typed value is kept inside
// its slider's range.
inline constexpr int32_t kVolumeMinMb = -6000;
inline constexpr int32_t kVolumeMaxMb = 0;
inline constexpr int32_t kPreampMinMb = -3000;
inline constexpr int32_t kPreampMaxMb = 3000;
inline constexpr int32_t kGlobalMinPercent = 0;
inline constexpr int32_t kGlobalMaxPercent = 100;

// The text the gain entry starts with: the volume or the playback gain in
// dB ("%+02.02f"; -758 for silence), the global gain in percent ("%d").
std::u16string GainEntryText(const CPlayerInterface& player, EGainTarget target);
// Reads the typed text as a number (leading blanks and a sign allowed; what
// follows the number is ignored) and sets the target from it, kept inside
// its slider's range: volume and playback gain round(number x 100) millibel,
// applied and written to the slider (settings row 13); the global gain
// round(number) percent, posted as the merged volume task. A text without a
// number, or with one that is not finite, changes nothing: false.
bool ApplyGainEntry(CPlayerInterface& player, EGainTarget target, const char16_t* text);
// The text-entry dialog's result for a gain entry; `context` carries the
// EGainTarget the entry was opened for.
void OnGainEntryResult(const char16_t* text, void* context);

// The set-up dialogs a long press on a DSP control opens.
enum class ESetupDialog : int32_t {
    kEqualiser,         // EQSetupDialog, no preset reference
    kHardware,          // HWSetupDialog
    kCompressor,        // CompressorSetupDialog
    kAgc,               // AgcSetupDialog
    kAgp,               // AGPSetupDialog
    kFilter,            // DSPFilterSetupDialog, standalone
    kSilenceDetection,  // SilenceDetectionSetupDialog
    kCrossfeed,         // CrossfeedSetupDialog
    kSurround,          // SurroundSetupDialog
};
// The dialog's name as its class is called.
const char* SetupDialogName(ESetupDialog dialog);
// Opens the set-up dialog; false when it could not be opened.
bool ShowSetupDialog(ESetupDialog dialog);

// The library browser's parts the header buttons use.
bool IsCategoryMenuOpen();
void OpenCategoryMenu();
void CloseCategoryMenu();
// SET: makes the current browser layer's list the active one at its start
// (unless it already is) and follows the "SwipePlay" setting.
void PlayBrowserLayerList(CPlayerInterface& player);
// NEW-URL, the list pages' add button: a new station on the radio layer, a
// new playlist on the playlists layer; nothing on the others.
void AddToBrowserLayer(CPlayerInterface& player);
// Whether the current browser layer is a radio list (kind 8).
bool IsRadioBrowserLayer(CPlayerInterface& player);
// LUP and LOOKUP: the lookup inside the current list.
void OpenListLookup(CPlayerInterface& player);
// MSELECT: the multi-selection manage dialog, while the browser's
// multi-selection mode is on.
void ShowMultiSelectManage(CPlayerInterface& player);

// Whether a page of the main screen is moving, or a drag of its main layer
// has begun (a tap on the progress bar then belongs to the page).
bool IsMainPageMoving();

// The main screen's widgets the on-screen controls drive (the gain
// control's close: screen_calls.h).
// The artwork view and its browse list: false when there is no artwork
// widget (the callbacks then do nothing).
bool StepArtworkView(CPlayerInterface& player, int32_t control, int32_t newState);
bool StepArtworkBrowser(CPlayerInterface& player, int32_t step);

// Callbacks with the toolkit's slot types that controls built elsewhere
// take: the display page's stereo button its crossfeed or surround switch
// (stereo_dsp_button.cpp); the play controls, through their host
// (interface_hosts.cpp), their play or pause button, the position slider
// (value, press and release) and the progress bar's touch.
void OnCrossfeedButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnSurroundButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnPlayPauseButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnPositionSlider(int32_t value, ovix::gfx::IRenderable* slider);
void OnPositionSliderState(uint32_t newState, uint32_t oldState, uint32_t cause,
                           ovix::gfx::IRenderable* slider);
ovix::gfx::SEventAnswer OnProgressBarEvent(void* event, ovix::gfx::IObject* bar);

}  // namespace ovix::mp::ui

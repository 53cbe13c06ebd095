// The main screen's items that outlive its build: the layers the module keeps
// (the moving layer, the three pages, the hooks, the library page's list
// layers, the roller and the swipe controller) and the controls the player
// keeps (buttons, radio buttons, sliders and labels), which the widgets, the
// control callbacks and the layout passes use. Every reference is borrowed
// from the item tree the GUI manager owns; the release forgets them all.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"
#include "player/ports/screen_calls.h"
#include "util/tables/dsp_button_table.h"

namespace ovix::gfx {
class IDevice;
class IGUIButton;
class IGUIEventHook;
class IGUIManager;
class IGUISlider;
class IRenderable;
class IGUITextLabel;
class IRectangle;
class IRenderableGroup;
class IRenderer;
}  // namespace ovix::gfx

namespace ovix::mp {
class CPlayerInterface;
class CPlayerPanels;
class ListRoller;
}  // namespace ovix::mp

namespace ovix::mp::ui {

class FastScrollWidget;
struct SLetterIndex;
class SwipeController;

// One of the volume panel's sliders with its two labels.
struct SMainSlider {
    ovix::gfx::IGUISlider* slider = nullptr;
    ovix::gfx::IGUITextLabel* nameLabel = nullptr;
    ovix::gfx::IGUITextLabel* valueLabel = nullptr;
};

struct SMainScreen {
    // Layers.
    ovix::gfx::IRenderableGroup* moveLayer = nullptr;        // "Lyr[MOV-X]"
    ovix::gfx::IRectangle* background = nullptr;             // "Rec[GlobalBG]"
    ovix::gfx::IRenderableGroup* displayPage = nullptr;      // "Lyr[DISP-MAIN]"
    ovix::gfx::IRenderableGroup* middleControls = nullptr;   // "Lyr[MID-CTRL]"
    ovix::gfx::IRenderableGroup* volumePanel = nullptr;      // "Lyr[VOLUME]"
    ovix::gfx::IRenderableGroup* eqPanel = nullptr;          // "Lyr[EQ]"
    ovix::gfx::IRenderableGroup* libraryPage = nullptr;      // "Lyr[PLIST]"
    ovix::gfx::IRenderableGroup* listEntries = nullptr;      // "Lyr[PLIST-E]"
    ovix::gfx::IRenderableGroup* listRollerLayer = nullptr;  // "Lyr[PLIST-MROLLER]"
    ovix::gfx::IRenderableGroup* libraryHeader = nullptr;    // the header group
    ovix::gfx::IRenderableGroup* headerBar = nullptr;        // the header's value box
    ovix::gfx::IRenderableGroup* setLookupGroup = nullptr;   // "Lyr[SET/LUP]"
    ovix::gfx::IRenderableGroup* artworkPage = nullptr;      // "Lyr[L-DISP-LINKER]"
    ovix::gfx::IRectangle* artworkBackground = nullptr;      // "Lyr[A-BG]"
    ovix::gfx::IRenderableGroup* artworkLinker = nullptr;    // "Lyr[A-LINKER]"
    ovix::gfx::IRenderableGroup* topHook = nullptr;          // "Lyr[TOP-HOOK]"
    ovix::gfx::IRenderableGroup* vTopHook = nullptr;         // "Lyr[VTOP-HOOK]"
    ovix::gfx::IRectangle* titleBar = nullptr;               // "Lyr[A-TITLE_BAR]"
    ovix::gfx::IRectangle* sidePanelLeft = nullptr;          // "Lyr[A-SIDE_PANEL-L]"
    ovix::gfx::IRectangle* sidePanelRight = nullptr;         // "Lyr[A-SIDE_PANEL-R]"
    ListRoller* listRoller = nullptr;
    SwipeController* swipe = nullptr;
    // The library page's fast-scroll slider and letter index strip (the
    // module's own, remade by every layout pass), and whether the browser
    // wants the strip for the list it shows.
    FastScrollWidget* fastScroll = nullptr;
    SLetterIndex* letterIndex = nullptr;
    bool letterIndexEnabled = false;
    // Whether the song list shows its fast-scroll slider.
    bool songListFastScroll = false;

    // The display page's DSP buttons (EQ, PREAMP, COMPRESSOR, AGC, AGP).
    ovix::gfx::IGUIButton* eqButton = nullptr;
    ovix::gfx::IGUITextLabel* eqButtonLabel = nullptr;
    ovix::gfx::IGUIButton* preampButton = nullptr;
    ovix::gfx::IGUIButton* compressorButton = nullptr;
    ovix::gfx::IGUITextLabel* compressorButtonLabel = nullptr;
    ovix::gfx::IGUIButton* agcButton = nullptr;
    ovix::gfx::IGUITextLabel* agcButtonLabel = nullptr;
    ovix::gfx::IGUIButton* agpButton = nullptr;
    // The DSP buttons of types 0, 1, 3 and 5 in the row's configuration,
    // which other widgets make; null until they do.
    ovix::gfx::IGUIButton* widgetDspButtons[4] = {nullptr, nullptr, nullptr, nullptr};
    // The stereo stage's button with its label, which the DSP widget makes:
    // crossfeed or surround by the stereo DSP type; null until it does.
    ovix::gfx::IGUIButton* stereoDspButton = nullptr;
    ovix::gfx::IGUITextLabel* stereoDspLabel = nullptr;

    // The middle controls.
    ovix::gfx::IGUIButton* muteButton = nullptr;
    ovix::gfx::IGUITextLabel* muteLabel = nullptr;
    ovix::gfx::IGUIButton* filterButton = nullptr;  // "But[RECORDDSP]"
    ovix::gfx::IGUITextLabel* filterLabel = nullptr;
    ovix::gfx::IGUIButton* silenceButton = nullptr;  // "But[SILENCE]"
    ovix::gfx::IGUITextLabel* silenceLabel = nullptr;

    // The volume panel.
    SMainSlider volume;                                 // "Sld[VOLUME]"
    SMainSlider preamp;                                 // "Sld[PREAMP]"
    SMainSlider global;                                 // "Sld[GLOBAL]"
    ovix::gfx::IGUITextLabel* gainMinLabel = nullptr;   // "Lbl[GAIN-MIN]"
    ovix::gfx::IGUITextLabel* gainZeroLabel = nullptr;  // "Lbl[GAIN-ZERO]"
    ovix::gfx::IGUITextLabel* gainMaxLabel = nullptr;   // "Lbl[GAIN-MAX]"
    ovix::gfx::IGUIEventHook* gainHook = nullptr;       // "IEHook[GAIN-VALUE]"

    // The library header, in build order.
    ovix::gfx::IGUIButton* prevButton = nullptr;
    ovix::gfx::IGUIButton* categoryButton = nullptr;  // CATG
    ovix::gfx::IGUIButton* newButton = nullptr;
    ovix::gfx::IGUIButton* setButton = nullptr;
    ovix::gfx::IGUIButton* newUrlButton = nullptr;
    ovix::gfx::IGUIButton* multiSelectButton = nullptr;
    ovix::gfx::IGUIButton* setSearchButton = nullptr;  // SEARCH in "Lyr[SET/LUP]"
    ovix::gfx::IGUIButton* lupButton = nullptr;        // LUP
    ovix::gfx::IGUIButton* searchButton = nullptr;     // the header's SEARCH
    ovix::gfx::IGUIButton* lookupButton = nullptr;     // LOOKUP
    ovix::gfx::IGUIButton* nextButton = nullptr;

    // The artwork page's on-screen controls (the three flat radio buttons
    // only with "OnScreenCtrls" on).
    ovix::gfx::IGUIButton* onScreenVolume = nullptr;
    ovix::gfx::IGUIButton* onScreenArtwork = nullptr;
    ovix::gfx::IGUIButton* onScreenDsp = nullptr;
    ovix::gfx::IGUIButton* artworkBack = nullptr;
    ovix::gfx::IGUIButton* artworkForward = nullptr;
};

// The one main screen of the GUI; empty while no GUI is built.
SMainScreen& MainScreen();

// Item names of the main screen the layout and the tests look up.
inline constexpr const char* kMoveLayerName = "Lyr[MOV-X]";
inline constexpr const char* kGlobalBackgroundName = "Rec[GlobalBG]";

// The DSP buttons by their configuration type.
enum EDspButtonType : int32_t {
    kDspButtonEq = 2,
    kDspButtonCompressor = 4,
    kDspButtonAgc = 6,
    kDspButtonAgp = 7,
    kDspButtonPreamp = 8,
};
// One entry of the DSP-button row's configuration: a shown entry that is not
// optional always gets its place; an optional one only while places are left.
struct SDspButtonEntry {
    int32_t type = 0;
    bool shown = true;
    bool optional = false;
};

// What the main screen reads of the settings and keeps across GUI builds:
// the "Wallpaper" switch and the DSP-button row's configuration, until the
// settings give another the player's default list: EQ, the compressor (the
// one optional entry, shown while the row has room), AGC, AGP and the
// preamplifier.
struct SMainScreenSettings {
    bool wallpaper = false;
    std::vector<SDspButtonEntry> dspButtons = {{kDspButtonEq},
                                               {kDspButtonCompressor, true, true},
                                               {kDspButtonAgc},
                                               {kDspButtonAgp},
                                               {kDspButtonPreamp}};
};
SMainScreenSettings& MainScreenSettings();

// The layout values the build and the layout passes read, taken from the
// last view size the host gave (480 x 800 portrait without one), the
// display metrics' excess per axis and the screen grid's page width.
struct SMainLayout {
    int32_t layoutWidth = 480, layoutHeight = 800;
    int32_t titleBarHeight = 0, sidePanelWidth = 0;
    bool wide = false;    // the square wide layout
    bool square = false;  // the view's sides are equal
    // A layout height that is non-zero and smaller than the layout width.
    bool split = false;
    int32_t pageWidth = 480;   // the page unit width
    int32_t pageHeight = 800;  // 480 with the wide layout, a square or landscape view
    int32_t contentHeight = 720;
    // The album art's area on the artwork page: the page's width over the
    // content height (the page itself in the wide layout).
    int32_t artWidth = 480, artHeight = 720;
    float excessX = 1, excessY = 1;
    float margin = 10;
    // Added to every cell placement; the list layers' scroll origin.
    float gridOffset[2] = {0, 0};
    float listScrollOrigin[2] = {0, 0};
    // No layout height, a height not below the width, or the wide layout.
    bool Narrow() const { return layoutHeight == 0 || layoutHeight >= layoutWidth || wide; }
};
SMainLayout CurrentMainLayout();
// The layout's vertical excess (1 before the first layout).
float MainExcessY();

// The theme colours the main screen names, RGBA: background ("window_bg"),
// accent ("common_s" at `alpha`), base (the buttons' foreground colour,
// which tints thumbs and tracks) and highlight (the selected-slider colour).
void MainBackgroundColour(float out[4]);
void MainAccentColour(float alpha, float out[4]);
void MainBaseColour(float out[4]);
void MainHighlightColour(float alpha, float out[4]);

// A main-screen slider: three thumb faces (the base colour's button image
// with a face image tinted with `rgb` on it) over the long or short track
// tinted with the base colour at 95 % of its alpha; null when any image or
// item cannot be made. The caller owns the reference.
ovix::gfx::IGUISlider* CreateMainSlider(ovix::gfx::IDevice* device, ovix::gfx::IGUIManager* gui,
                                        const char* const faces[3], uint32_t rgb, bool shortTrack);
// The title bar and the side panels: 1-by-1 rectangles in the background
// colour at alpha 1 on "Lyr[VTOP-HOOK]", sized and placed by the layout.
bool CreateTitleBar();
bool CreateSidePanels();

// The main layers' event callback (page dragging).
ovix::gfx::SEventAnswer OnMainLayerEvent(void* event, ovix::gfx::IObject* layer);

// min(max(min(a, b), trunc(min(a, b) x d x excess x / c)), b): how many of
// b items designed for c units fit d units of a layout with that excess.
int32_t ScaleCount(int32_t a, int32_t b, int32_t c, int32_t d, float excessX);

// The equaliser panel "Lyr[EQ]" on the display layer: a slider per band
// shown, the band switch when the preset has more bands than sliders, the
// preset line with "Lbl[EQ]" and the gain-scale labels; the panel's items go
// into the player's equaliser panel state. False when an item cannot be
// made (what exists hangs on the display layer and goes with it).
bool BuildEqPanel(CPlayerPanels* player, ovix::gfx::IRenderableGroup* displayLayer);
// Releases "Lyr[EQ]" from its parent and forgets the panel's items.
void ResetEqPanelRefs(CPlayerPanels* player);

// The layout pass of the DSP-button row with the equaliser and volume
// panels (the whole screen's: screen_calls.h).
void LayoutDspButtons(CPlayerInterface& player);
// The DSP-button row's configuration taken from the player's list, in its
// order (dsp_button_bar.cpp); the next layout pass shows it.
void TakeDspButtonRow(const std::vector<util::SDspButtonRecord>& buttons);

}  // namespace ovix::mp::ui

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

namespace ovix::gfx {
class IDevice;
class IGUIButton;
class IGUIEventHook;
class IGUIManager;
class IGUISlider;
class IGUITextLabel;
class IRectangle;
class IRenderableGroup;
class IRenderer;
}  // namespace ovix::gfx

namespace ovix::mp {
class CPlayer;
class ListRoller;
}  // namespace ovix::mp

namespace ovix::mp::ui {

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

    // The display page's DSP buttons (EQ, PREAMP, COMPRESSOR, AGC, AGP).
    ovix::gfx::IGUIButton* eqButton = nullptr;
    ovix::gfx::IGUITextLabel* eqButtonLabel = nullptr;
    ovix::gfx::IGUIButton* preampButton = nullptr;
    ovix::gfx::IGUIButton* compressorButton = nullptr;
    ovix::gfx::IGUITextLabel* compressorButtonLabel = nullptr;
    ovix::gfx::IGUIButton* agcButton = nullptr;
    ovix::gfx::IGUITextLabel* agcButtonLabel = nullptr;
    ovix::gfx::IGUIButton* agpButton = nullptr;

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

// Builds the main screen on the device's GUI manager and renderer; false
// when a structural layer could not be made (the GUI release then frees what
// exists).
bool BuildMainScreen(ovix::gfx::IDevice* device, ovix::gfx::IRenderer* renderer,
                     ovix::gfx::IGUIManager* manager);
// Forgets every reference and frees what the module holds apart from the
// item tree (the roller, the swipe controller).
void ReleaseMainScreen(ovix::gfx::IRenderer* renderer);

// The layout passes: the DSP-button row with the equaliser and volume
// panels, and the whole main screen for a layout kind (3 portrait, 4
// landscape).
void LayoutDspButtons(CPlayer& player);
void LayoutMainScreen(CPlayer& player, int32_t layoutKind);

}  // namespace ovix::mp::ui

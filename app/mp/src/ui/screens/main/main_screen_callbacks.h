// What the main screen's controls call when they are touched: the DSP
// buttons, the middle controls, the volume panel's sliders, gain labels and
// gain hook, the library page's header buttons and the artwork page's
// on-screen controls. The build registers them; each has the exact type of
// the toolkit's callback slot it goes into:
//   buttons and radio buttons   GUIValueCallback   (new state, button)
//   slider value changes        GUIValueCallback   (value, slider)
//   slider press and release    GUIStateCallback   (new state, old state, cause,
//                                                  slider); GUISTATE_PRESSED
//                                                  set on press
//   slider repeated presses     GUIMultiPressCallback (count, slider)
//   label and hook placement    RefreshHook        (item, its layout record)
//   hook events                 EventCallback      (SGUIEvent*, hook)
// The player is the one of GetPlayer(); the kept items are those of
// ui::MainScreen().
//
// Threads: the main thread inside GUI event dispatch or the layout pass,
// under the global player lock.
#pragma once

#include <cstdint>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/object.h"
#include "ovixgfx/slider.h"

namespace ovix::mp::ui {

// The DSP buttons of the display page: a tap switches the function, a long
// press opens its set-up and leaves the switch as it was.
void OnEqButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnPreampButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnCompressorButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnAgcButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnAgpButton(int32_t newState, ovix::gfx::IRenderable* button);

// The middle controls: mute, the parametric filter ("But[RECORDDSP]") and
// silence detection ("But[SILENCE]").
void OnMuteButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnFilterButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnSilenceButton(int32_t newState, ovix::gfx::IRenderable* button);

// The volume panel's sliders: value changes ("Sld[VOLUME]" in millibel,
// "Sld[PREAMP]" in millibel, "Sld[GLOBAL]" in percent), the press and
// release of any of the three, and the preamp's double tap.
void OnVolumeSlider(int32_t value, ovix::gfx::IRenderable* slider);
void OnPreampSlider(int32_t value, ovix::gfx::IRenderable* slider);
void OnGlobalSlider(int32_t value, ovix::gfx::IRenderable* slider);
void OnVolumePanelSliderState(uint32_t newState, uint32_t oldState, uint32_t cause,
                              ovix::gfx::IRenderable* slider);
void OnPreampSliderRepeat(uint32_t count, ovix::gfx::IGUISlider* slider);

// Placement of "Lbl[GAIN-MIN]", "Lbl[GAIN-ZERO]" and "Lbl[GAIN-MAX]"; the
// record may be null.
void LayoutGainMinLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);
void LayoutGainZeroLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);
void LayoutGainMaxLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);

// "IEHook[GAIN-VALUE]": the typed gain entry, and its placement over the
// volume slider's value label.
ovix::gfx::SEventAnswer OnGainHookEvent(void* event, ovix::gfx::IObject* hook);
void LayoutGainHook(ovix::gfx::IObject* hook, ovix::IDestroyable* data);

// The library page's header buttons. LUP (in "Lyr[SET/LUP]") and the
// header's LOOKUP share one callback, as do the two SEARCH buttons.
void OnPrevButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnNextButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnCategoryButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnNewButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnSetButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnNewUrlButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnMultiSelectButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnSearchButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnLookupButton(int32_t newState, ovix::gfx::IRenderable* button);

// The artwork page's on-screen controls: the three flat radio buttons
// (volume, artwork, dsp; only with "OnScreenCtrls" on) and the two
// artwork-switch buttons.
void OnScreenVolumeButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnScreenArtworkButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnScreenDspButton(int32_t newState, ovix::gfx::IRenderable* button);
void OnArtworkSwitchBack(int32_t newState, ovix::gfx::IRenderable* button);
void OnArtworkSwitchForward(int32_t newState, ovix::gfx::IRenderable* button);

}  // namespace ovix::mp::ui

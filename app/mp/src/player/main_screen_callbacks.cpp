// The main screen's control callbacks, waiting for their bodies: each logs
// once and leaves the control and the player as they are.
#include "player/main_screen_callbacks.h"

#include "services/seam_log.h"

namespace ovix::mp::ui {

// SEAM: OnEqButton waits for the main screen's control callbacks; nothing happens yet.
void OnEqButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnEqButton"); }

// SEAM: OnPreampButton waits for the main screen's control callbacks; nothing happens yet.
void OnPreampButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnPreampButton"); }

// SEAM: OnCompressorButton waits for the main screen's control callbacks; nothing happens yet.
void OnCompressorButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnCompressorButton"); }

// SEAM: OnAgcButton waits for the main screen's control callbacks; nothing happens yet.
void OnAgcButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnAgcButton"); }

// SEAM: OnAgpButton waits for the main screen's control callbacks; nothing happens yet.
void OnAgpButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnAgpButton"); }

// SEAM: OnMuteButton waits for the main screen's control callbacks; nothing happens yet.
void OnMuteButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnMuteButton"); }

// SEAM: OnFilterButton waits for the main screen's control callbacks; nothing happens yet.
void OnFilterButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnFilterButton"); }

// SEAM: OnSilenceButton waits for the main screen's control callbacks; nothing happens yet.
void OnSilenceButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnSilenceButton"); }

// SEAM: OnVolumeSlider waits for the main screen's control callbacks; nothing happens yet.
void OnVolumeSlider(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnVolumeSlider"); }

// SEAM: OnPreampSlider waits for the main screen's control callbacks; nothing happens yet.
void OnPreampSlider(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnPreampSlider"); }

// SEAM: OnGlobalSlider waits for the main screen's control callbacks; nothing happens yet.
void OnGlobalSlider(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnGlobalSlider"); }

// SEAM: OnVolumePanelSliderState waits for the main screen's control callbacks; nothing happens
// yet.
void OnVolumePanelSliderState(uint32_t, uint32_t, uint32_t, ovix::gfx::IRenderable*) {
    MP_SEAM("ui::OnVolumePanelSliderState");
}

// SEAM: OnPreampSliderRepeat waits for the main screen's control callbacks; nothing happens yet.
void OnPreampSliderRepeat(uint32_t, ovix::gfx::IGUISlider*) { MP_SEAM("ui::OnPreampSliderRepeat"); }

// SEAM: LayoutGainMinLabel waits for the main screen's control callbacks; nothing happens yet.
void LayoutGainMinLabel(ovix::gfx::IObject*, ovix::IDestroyable*) {
    MP_SEAM("ui::LayoutGainMinLabel");
}

// SEAM: LayoutGainZeroLabel waits for the main screen's control callbacks; nothing happens yet.
void LayoutGainZeroLabel(ovix::gfx::IObject*, ovix::IDestroyable*) {
    MP_SEAM("ui::LayoutGainZeroLabel");
}

// SEAM: LayoutGainMaxLabel waits for the main screen's control callbacks; nothing happens yet.
void LayoutGainMaxLabel(ovix::gfx::IObject*, ovix::IDestroyable*) {
    MP_SEAM("ui::LayoutGainMaxLabel");
}

// SEAM: OnGainHookEvent waits for the main screen's control callbacks; nothing happens yet.
ovix::gfx::SEventAnswer OnGainHookEvent(void*, ovix::gfx::IObject*) {
    MP_SEAM("ui::OnGainHookEvent");
    return {0, 0};
}

// SEAM: LayoutGainHook waits for the main screen's control callbacks; nothing happens yet.
void LayoutGainHook(ovix::gfx::IObject*, ovix::IDestroyable*) { MP_SEAM("ui::LayoutGainHook"); }

// SEAM: OnPrevButton waits for the main screen's control callbacks; nothing happens yet.
void OnPrevButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnPrevButton"); }

// SEAM: OnNextButton waits for the main screen's control callbacks; nothing happens yet.
void OnNextButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnNextButton"); }

// SEAM: OnCategoryButton waits for the main screen's control callbacks; nothing happens yet.
void OnCategoryButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnCategoryButton"); }

// SEAM: OnNewButton waits for the main screen's control callbacks; nothing happens yet.
void OnNewButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnNewButton"); }

// SEAM: OnSetButton waits for the main screen's control callbacks; nothing happens yet.
void OnSetButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnSetButton"); }

// SEAM: OnNewUrlButton waits for the main screen's control callbacks; nothing happens yet.
void OnNewUrlButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnNewUrlButton"); }

// SEAM: OnMultiSelectButton waits for the main screen's control callbacks; nothing happens yet.
void OnMultiSelectButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnMultiSelectButton"); }

// SEAM: OnSearchButton waits for the main screen's control callbacks; nothing happens yet.
void OnSearchButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnSearchButton"); }

// SEAM: OnLookupButton waits for the main screen's control callbacks; nothing happens yet.
void OnLookupButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnLookupButton"); }

// SEAM: OnScreenVolumeButton waits for the main screen's control callbacks; nothing happens yet.
void OnScreenVolumeButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnScreenVolumeButton"); }

// SEAM: OnScreenArtworkButton waits for the main screen's control callbacks; nothing happens yet.
void OnScreenArtworkButton(int32_t, ovix::gfx::IRenderable*) {
    MP_SEAM("ui::OnScreenArtworkButton");
}

// SEAM: OnScreenDspButton waits for the main screen's control callbacks; nothing happens yet.
void OnScreenDspButton(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnScreenDspButton"); }

// SEAM: OnArtworkSwitchBack waits for the main screen's control callbacks; nothing happens yet.
void OnArtworkSwitchBack(int32_t, ovix::gfx::IRenderable*) { MP_SEAM("ui::OnArtworkSwitchBack"); }

// SEAM: OnArtworkSwitchForward waits for the main screen's control callbacks; nothing happens yet.
void OnArtworkSwitchForward(int32_t, ovix::gfx::IRenderable*) {
    MP_SEAM("ui::OnArtworkSwitchForward");
}

}  // namespace ovix::mp::ui

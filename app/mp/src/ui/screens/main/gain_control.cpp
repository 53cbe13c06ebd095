// The gain control of the main screen's volume panel: which of its three
// sliders shows (the software volume, the preamp or the device volume), the
// three scale labels beside it with the marks of the slider shown, lit while
// the level stands on a mark, the preamp button as the toggle between the
// volume and the preamp, and the refresh of all of it after the interface
// pass or an output change. The rules are in gain_scale.h.
#include <cmath>
#include <cstdio>
#include <limits>

#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/slider.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/screen_calls.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "ui/screens/main/gain_scale.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/theme_store.h"

namespace ovix::mp::ui {

namespace {

constexpr float kMarkTolerance = 1e-6f;
// The top mark of a scale that ends at 0 dB lights in this colour.
constexpr uint32_t kZeroDbTopColour = 0x9A0033;
constexpr uint32_t kWhite = 0xFFFFFF;

}  // namespace

double GainDb(float linear) {
    if (std::fabs(linear) <= std::numeric_limits<float>::min()) return -758.0;
    return 20.0 * std::log10(static_cast<double>(linear));
}

EGainSlider VisibleGainSlider(bool preamp, bool device) {
    if (preamp) return EGainSlider::kPreamp;
    return device ? EGainSlider::kDevice : EGainSlider::kVolume;
}

SGainScale GainScaleOf(EGainSlider slider) {
    switch (slider) {
        case EGainSlider::kDevice:
            return {0, 50, 100};
        case EGainSlider::kPreamp:
            return {-30, 0, 30};
        case EGainSlider::kVolume:
            break;
    }
    return {-60, -30, 0};
}

bool GainMarkReached(const SGainScale& scale, EGainMark mark, float value) {
    const auto at = [](int32_t m) { return static_cast<float>(m); };
    switch (mark) {
        case EGainMark::kBottom:
            return value >= at(scale.bottom) - kMarkTolerance &&
                   value <= at(scale.bottom) + 0.5f + kMarkTolerance;
        case EGainMark::kMiddle:
            return std::fabs(value - at(scale.middle)) <= 0.5f + kMarkTolerance;
        case EGainMark::kTop:
            break;
    }
    return value >= at(scale.top) - 0.5f - kMarkTolerance &&
           value <= at(scale.top) + kMarkTolerance;
}

EGainMarkChange GainMarkChangeOf(const SGainScale& scale, EGainMark mark, bool force,
                                 float newValue, float oldValue) {
    const bool now = GainMarkReached(scale, mark, newValue);
    if (force) return now ? EGainMarkChange::kLit : EGainMarkChange::kNormal;
    const bool before = GainMarkReached(scale, mark, oldValue);
    if (now && !before) return EGainMarkChange::kLit;
    if (before && !now) return EGainMarkChange::kNormal;
    return EGainMarkChange::kKeep;
}

uint32_t LitGainMarkColour(const SGainScale& scale, EGainMark mark, uint32_t levelColour) {
    if (mark != EGainMark::kTop) return kWhite;
    return scale.top == 0 ? kZeroDbTopColour : levelColour;
}

float DeviceVolumePercent(float level) {
    return static_cast<float>(std::lround(static_cast<double>(level) * 100.0));
}

}  // namespace ovix::mp::ui

namespace ovix::mp {

namespace {

// The player names the sliders by the screen calls' numbers.
static_assert(static_cast<int32_t>(ui::EGainSlider::kVolume) ==
              static_cast<int32_t>(ui::ELevelSlider::kVolume));
static_assert(static_cast<int32_t>(ui::EGainSlider::kPreamp) ==
              static_cast<int32_t>(ui::ELevelSlider::kPreamp));
static_assert(static_cast<int32_t>(ui::EGainSlider::kDevice) ==
              static_cast<int32_t>(ui::ELevelSlider::kGlobal));

using ui::EGainMark;
using ui::EGainMarkChange;
using ui::EGainSlider;

// An 0xRRGGBB word as RGBA at full alpha.
void ColourOf(uint32_t rgb, float out[4]) { UnpackColour(rgb, 1.0f, out); }

// The theme's level colour, which a lit top mark of the device volume and
// the preamp takes: the alert colour ("common_a").
uint32_t LevelColour() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->alertColour : CUITheme::kDefaultAlertColour;
}

// The colour of a label off its mark: the scale's colour the build gave
// (the accent), or, while the gain panel shows the layer, the widgets' text
// colour of the theme.
void NormalColour(float out[4]) {
    const CUITheme* theme = GetThemeStore();
    if (ui::WidgetHost().GetGainWidget() != nullptr && theme != nullptr &&
        theme->widgetLabel[3] > 0.0f) {
        for (int i = 0; i < 4; ++i) out[i] = theme->widgetLabel[i];
        return;
    }
    ui::MainAccentColour(1.0f, out);
}

bool Shown(const ui::SMainSlider& s) { return s.slider != nullptr && s.slider->IsVisible() != 0; }

// The slider the volume panel shows now; false when it shows none.
bool ShownGainSlider(EGainSlider& which) {
    const ui::SMainScreen& screen = ui::MainScreen();
    if (Shown(screen.global)) {
        which = EGainSlider::kDevice;
    } else if (Shown(screen.volume)) {
        which = EGainSlider::kVolume;
    } else if (Shown(screen.preamp)) {
        which = EGainSlider::kPreamp;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Which slider the volume layer shows: the preamp slider with `preamp`, else
// the device-volume slider with `device`, else the volume slider; nothing
// stored.
void CPlayerInterface::ShowGainControlSlider(bool preamp, bool device) {
    ui::SMainScreen& screen = ui::MainScreen();
    const EGainSlider shown = ui::VisibleGainSlider(preamp, device);
    const struct {
        ui::SMainSlider* slider;
        EGainSlider kind;
    } sliders[] = {{&screen.volume, EGainSlider::kVolume},
                   {&screen.preamp, EGainSlider::kPreamp},
                   {&screen.global, EGainSlider::kDevice}};
    for (const auto& s : sliders)
        if (s.slider->slider != nullptr) s.slider->slider->SetVisible(s.kind == shown ? 1 : 0);
}

float GainControlLevel(const CPlayerInterface& player) {
    EGainSlider which = EGainSlider::kVolume;
    if (!ShownGainSlider(which)) return 0.0f;
    switch (which) {
        case EGainSlider::kDevice:
            return player.InterfacePorts().PlayerDsp().VolumeLevel();
        case EGainSlider::kPreamp:
            return static_cast<float>(ui::GainDb(player.InterfacePorts().PlayerDsp().SoundGain()));
        case EGainSlider::kVolume:
            break;
    }
    return static_cast<float>(ui::GainDb(player.InterfacePorts().PlayerDsp().MasterVolume()));
}

bool CPlayerInterface::IsGainSliderShown(int32_t slider) const {
    EGainSlider which = EGainSlider::kVolume;
    return ShownGainSlider(which) && static_cast<int32_t>(which) == slider;
}

void CPlayerInterface::RefreshGainControl() {
    const bool device = InterfacePorts().PlayerHost().Settings().HWGainSlider &&
                        util::GetPlatformFeature(kFeatureHardwareVolume) != 0;
    // The gain panel, while it holds the layer, keeps its own display.
    if (ui::WidgetHost().GetGainWidget() != nullptr)
        ShowGainControlSlider(false, true);
    else
        ShowGainControlSlider(InterfacePorts().PlayerHost().RowValues().gainSliderShown, device);
    const float level = GainControlLevel(*this);
    UpdateGainScale(true, level, level);
}

void CPlayerInterface::UpdateGainScale(bool force, float newValue, float oldValue) {
    EGainSlider which = EGainSlider::kVolume;
    if (!ShownGainSlider(which)) return;
    const ui::SGainScale scale = ui::GainScaleOf(which);
    if (which == EGainSlider::kDevice) {
        newValue = ui::DeviceVolumePercent(newValue);
        oldValue = ui::DeviceVolumePercent(oldValue);
    }
    ui::SMainScreen& screen = ui::MainScreen();
    const struct {
        gfx::IGUITextLabel* label;
        EGainMark mark;
        int32_t value;
    } labels[] = {{screen.gainMinLabel, EGainMark::kBottom, scale.bottom},
                  {screen.gainZeroLabel, EGainMark::kMiddle, scale.middle},
                  {screen.gainMaxLabel, EGainMark::kTop, scale.top}};
    float normal[4];
    NormalColour(normal);
    for (const auto& l : labels) {
        if (l.label == nullptr) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(l.value));
        l.label->SetTextA(text, 0, 0);
        // Its place (bottom, middle or top of the panel) counts its height,
        // which the text just gave it.
        if (l.label->refreshHook != nullptr) l.label->refreshHook(l.label, l.label->refreshData);
        switch (ui::GainMarkChangeOf(scale, l.mark, force, newValue, oldValue)) {
            case EGainMarkChange::kLit: {
                float lit[4];
                ColourOf(ui::LitGainMarkColour(scale, l.mark, LevelColour()), lit);
                ui::SetTint(l.label, lit);
                break;
            }
            case EGainMarkChange::kNormal:
                ui::SetTint(l.label, normal);
                break;
            case EGainMarkChange::kKeep:
                break;
        }
    }
    // The value texts of the levels held.
    RefreshVolumeDisplay();
}

void CPlayerInterface::SetGainSliderShown(bool shown, bool doNotStore) {
    if (!doNotStore) InterfacePorts().PlayerHost().MutableRowValues().gainSliderShown = shown;
    if (InterfacePorts().GuiRoot() == nullptr) return;
    if (gfx::IGUIButton* toggle = ui::MainScreen().preampButton) toggle->SetValue(shown ? 1 : 0, 0);
    RefreshGainControl();
}

void CPlayerInterface::RefreshOutputControls() {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    ui::SMainScreen& screen = ui::MainScreen();
    if (screen.volume.slider != nullptr)
        screen.volume.slider->SetValue(InterfacePorts().PlayerDsp().MasterVolumeMb(), 0);
    const float volumeDb =
        static_cast<float>(ui::GainDb(InterfacePorts().PlayerDsp().MasterVolume()));
    if (IsGainSliderShown(static_cast<int32_t>(EGainSlider::kVolume)))
        UpdateGainScale(false, volumeDb, volumeDb);
    InterfacePorts().RefreshMuteDisplay();
    if (screen.preamp.slider != nullptr)
        screen.preamp.slider->SetValue(InterfacePorts().PlayerDsp().SoundGainMb(), 0);
    const float preampDb = static_cast<float>(ui::GainDb(InterfacePorts().PlayerDsp().SoundGain()));
    if (IsGainSliderShown(static_cast<int32_t>(EGainSlider::kPreamp)))
        UpdateGainScale(false, preampDb, preampDb);
    if (gfx::IGUIButton* toggle = screen.preampButton)
        toggle->SetValue(InterfacePorts().PlayerHost().RowValues().gainSliderShown ? 1 : 0, 0);
    RefreshGainControl();
    // The fade button with its label, and the stereo stage's button.
    InterfacePorts().RefreshPlaybackModeState();
    RefreshStereoDspButton(true);
    InterfacePorts().PlayerDsp().RefreshVolumeControls();
    RefreshGainControl();
}

}  // namespace ovix::mp

// The gain control's rules, apart from its items: which of the volume
// panel's three sliders shows, the scale each one has (bottom, middle and top
// marks, in the unit its values come in), when a scale label counts as
// reached and which colour a label changes to after a level change. The
// player's gain display (gain_control.cpp) applies them to the main screen.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

namespace ovix::mp::ui {

// A linear gain in dB as the gain texts show it: -758 dB for none.
double GainDb(float linear);

// The slider the gain control shows.
enum class EGainSlider : int32_t { kVolume, kPreamp, kDevice };

// The preamp slider when `preamp`, else the device-volume slider when
// `device`, else the software volume slider.
EGainSlider VisibleGainSlider(bool preamp, bool device);

// A slider's scale: its three marks (device volume in percent, the volume
// and the preamp in dB).
struct SGainScale {
    int32_t bottom = 0, middle = 0, top = 0;
};
SGainScale GainScaleOf(EGainSlider slider);

enum class EGainMark : int32_t { kBottom, kMiddle, kTop };

// Whether `value` reaches the mark: within half a unit of the middle mark,
// from the bottom mark to half a unit above it, from half a unit below the
// top mark to the mark itself (each with 1e-6 to spare).
bool GainMarkReached(const SGainScale& scale, EGainMark mark, float value);

// What a scale label does after a level change from `oldValue` to
// `newValue`: lit when the new value reaches its mark and the old did not,
// back to normal when the old reached it and the new does not; forced, the
// new value alone decides.
enum class EGainMarkChange : int32_t { kKeep, kLit, kNormal };
EGainMarkChange GainMarkChangeOf(const SGainScale& scale, EGainMark mark, bool force,
                                 float newValue, float oldValue);

// The colour a lit label takes: white for the bottom and the middle marks;
// for the top mark the level colour, or 0x9A0033 when the top mark is 0 dB.
// 0xRRGGBB.
uint32_t LitGainMarkColour(const SGainScale& scale, EGainMark mark, uint32_t levelColour);

// The device volume's scale unit: percent of a 0..1 level, rounded.
float DeviceVolumePercent(float level);

}  // namespace ovix::mp::ui

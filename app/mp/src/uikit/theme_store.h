// The theme store: the colours of the current theme that the screens read
// when they make their objects. One instance lives from the global services'
// creation to their destruction (util/global_services.h).
//
// Threads: the main thread under the player's lock; the colours are plain
// values without a lock of their own.
#pragma once

#include <cstdint>

namespace ovix::mp {

class CUITheme {
public:
    // The built-in look, in force until a theme file overrides it.
    static constexpr uint32_t kDefaultTextColour = 0xDADEF3;    // "common_d"
    static constexpr uint32_t kDefaultAccentColour = 0x7388D7;  // "common_s"
    static constexpr float kGridAlpha = 0.4f;

    // The player's control panel colour starts grey; it belongs to the
    // player's own look, so a reset of the theme keeps it.
    static constexpr float kDefaultPanelGrey = 0.4f;

    CUITheme() { ResetDefaults(); }

    // Back to the built-in colours (the panel colour stays).
    void ResetDefaults();

    // Text colour, packed RGB (red in bits 16-23, green 8-15, blue 0-7).
    uint32_t textColour = kDefaultTextColour;
    // Panel colour, RGBA in 0..1.
    float panelColour[4] = {kDefaultPanelGrey, kDefaultPanelGrey, kDefaultPanelGrey, 1};
    // Grid-line colour of plots, RGBA: the accent colour at alpha 0.4.
    float gridColour[4] = {0, 0, 0, 0};
};

// The three bytes of a packed colour as floats in 0..1, with the alpha.
void UnpackColour(uint32_t rgb, float alpha, float out[4]);

}  // namespace ovix::mp

// The theme store: the colours of the current theme that the screens read
// when they make their objects. One instance lives from the global services'
// creation to their destruction in the themes slot (services/global_services.h),
// made by the factory uikit/install.h installs.
//
// Threads: the main thread under the player's lock; the colours are plain
// values without a lock of their own.
#pragma once

#include <cstdint>

#include "services/global_services.h"
#include "util/player_context.h"

namespace ovix::mp {

class CUITheme final : public util::IGlobalService {
public:
    // The built-in look, in force until a theme file overrides it.
    static constexpr uint32_t kDefaultTextColour = util::kBuiltInTextColour;  // "common_d"
    static constexpr uint32_t kDefaultAccentColour = 0x7388D7;                // "common_s"
    static constexpr float kGridAlpha = 0.4f;
    static constexpr uint32_t kDefaultButtonLabelColour = 0xB3BDEA;  // "button_label"
    static constexpr uint32_t kDefaultButtonLedColour = 0xDF0000;    // "button_led"

    // The player's control panel colour starts grey; it belongs to the
    // player's own look, so a reset of the theme keeps it.
    static constexpr float kDefaultPanelGrey = 0.4f;

    CUITheme() { ResetDefaults(); }

    // Back to the built-in colours (the panel colour stays).
    void ResetDefaults();

    // Text colour, packed RGB (red in bits 16-23, green 8-15, blue 0-7).
    uint32_t textColour = kDefaultTextColour;
    // Button label and LED colours, packed RGB; the busy indicators take them.
    uint32_t buttonLabelColour = kDefaultButtonLabelColour;
    uint32_t buttonLedColour = kDefaultButtonLedColour;
    // Panel colour, RGBA in 0..1.
    float panelColour[4] = {kDefaultPanelGrey, kDefaultPanelGrey, kDefaultPanelGrey, 1};
    // Grid-line colour of plots, RGBA: the accent colour at alpha 0.4.
    float gridColour[4] = {0, 0, 0, 0};
};

// The theme store, or null outside the services' life.
CUITheme* GetThemeStore();
// The current theme's text colour: the store's, or the built-in one while
// there is none (what the localisation seam answers once this area is
// installed).
uint32_t GetThemeStoreTextColour();

// The three bytes of a packed colour as floats in 0..1, with the alpha.
void UnpackColour(uint32_t rgb, float alpha, float out[4]);

}  // namespace ovix::mp

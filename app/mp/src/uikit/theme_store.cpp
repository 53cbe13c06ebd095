#include "uikit/theme_store.h"

namespace ovix::mp {

void UnpackColour(uint32_t rgb, float alpha, float out[4]) {
    out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    out[3] = alpha;
}

CUITheme* GetThemeStore() { return util::GlobalServiceAs<CUITheme>(util::kServiceThemes); }

uint32_t GetThemeStoreTextColour() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->textColour : CUITheme::kDefaultTextColour;
}

void CUITheme::ResetDefaults() {
    textColour = kDefaultTextColour;
    buttonLabelColour = kDefaultButtonLabelColour;
    buttonLedColour = kDefaultButtonLedColour;
    UnpackColour(kDefaultAccentColour, kGridAlpha, gridColour);
}

}  // namespace ovix::mp

#include "util/theme_store.h"

namespace ovix::mp {

void UnpackColour(uint32_t rgb, float alpha, float out[4]) {
    out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    out[3] = alpha;
}

void CUITheme::ResetDefaults() {
    textColour = kDefaultTextColour;
    UnpackColour(kDefaultAccentColour, kGridAlpha, gridColour);
}

}  // namespace ovix::mp

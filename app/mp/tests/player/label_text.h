// The text a GUI label shows, whether it holds it wide or 8-bit; empty for
// an item that is no text label.
#pragma once

#include <cstdint>
#include <string>

#include "ovixgfx/label.h"
#include "text_fixture.h"

namespace ovix::mp::testing {

inline std::u16string ShownLabelText(gfx::IGUITextLabel* label) {
    auto* l = dynamic_cast<gfx::CGUITextLabel*>(label);
    if (l == nullptr) return u"";
    if (l->ShownText() != nullptr) return gfx::testing::Text(l->ShownText(), l->ShownLength());
    std::u16string out;
    if (l->ShownTextA() != nullptr)
        for (uint32_t i = 0; i < l->ShownLength(); ++i) out += char16_t(l->ShownTextA()[i]);
    return out;
}

}  // namespace ovix::mp::testing

// The font factory the dialog and widget tests hand their GUI manager: every
// font asked for is the toolkit tests' FixedFont (10 px a character) under
// the asked name, so that a text's width is its length.
#pragma once

#include "ovixgfx/gui.h"
#include "text_fixture.h"

namespace ovix::mp {

inline ovix::gfx::IGUIFont* MakeFixedFont(ovix::gfx::IDevice*, const char* name) {
    auto* f = new ovix::gfx::testing::FixedFont();
    f->SetName(name);
    return f;
}

}  // namespace ovix::mp

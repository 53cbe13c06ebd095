// The main screen's layout tests the panels and the artwork buttons decide
// by, from the view size the host last gave: wide (W, the view lower than
// wide), fixed (F, a layout the device fixes; this host has none), square
// (SQ) and near-square (NS, the long side one longer than the short).
//
// Threads: the main thread.
#pragma once

#include <cstdint>

namespace ovix::mp {

struct SLayoutTests {
    bool wide = false;
    bool fixed = false;
    bool square = false;
    bool nearSquare = false;
    // (W or F or SQ or NS) and (F or not NS).
    bool Restricted() const {
        return (wide || fixed || square || nearSquare) && (fixed || !nearSquare);
    }
};

// The tests of a view `width` x `height` (0 x 0: no view yet, none holds).
SLayoutTests LayoutTestsOf(int32_t width, int32_t height);
// The tests of the view the host last gave.
SLayoutTests CurrentLayoutTests();

}  // namespace ovix::mp

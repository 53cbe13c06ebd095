// The main screen's equaliser plot state (eq_plot_host.cpp), as the
// screens' part lets it go.
#pragma once

namespace ovix::mp {

struct SEqPlotState;

// Frees a plot state the screens made (null does nothing).
void FreeEqPlotState(SEqPlotState* state);

}  // namespace ovix::mp

// area: mp_ui_dsp_filters
// The filters' dialogs stand alone among the DSP dialogs' rooms: their
// headers compile without the others, and a header of another room (the
// equaliser's) is out of their sight.
// clang-format off
#include "ui/dsp/filters/dither_setup_dialog.h"
#include "ui/dsp/filters/filter_advanced_dialog.h"
#include "ui/dsp/filters/filter_setup_dialog.h"
#include "ui/dsp/filters/filter_setup_values.h"
#include "ui/dsp/filters/sound_filter_edit.h"
#include "ui/dsp/eq/eq_setup_dialog.h"
// clang-format on

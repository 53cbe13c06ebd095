// area: mp_player
// hides: player/playback
// The DSP stands below the playback: its headers compile without the
// playback's folder in sight, and a header of the playback does not.
// clang-format off
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/dsp/eq_preset_list.h"
#include "player/dsp/level_analysis.h"
#include "player/dsp/output_stage.h"
#include "player/dsp/preset_import.h"
#include "player/ports/dsp_ports.h"
#include "player/playback/playback_part.h"
// clang-format on

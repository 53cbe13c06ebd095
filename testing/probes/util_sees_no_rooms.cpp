// area: mp_util
// The utilities' base stands below its rooms: its headers compile without
// them, and a room's header is out of its sight (an area that includes one
// declares that room).
// clang-format off
#include "util/ids.h"
#include "util/player_context.h"
#include "util/player_values.h"
#include "util/text.h"
#include "util/uni_string.h"
#include "util/user_data.h"
#include "util/places/url_schemes.h"
// clang-format on

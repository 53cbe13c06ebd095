// area: mp_upnp
// Formats are the engine's own: the player opens files through the engine client.
#include "formats/flac/flac_format.h"

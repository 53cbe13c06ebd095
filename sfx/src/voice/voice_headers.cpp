// Compiles the voice headers on their own, so each stays self-contained.
#include "sfx/positional.h"
#include "sfx/voice.h"
#include "voice/positional_params.h"
#include "voice/source.h"
#include "voice/volume_matrix.h"

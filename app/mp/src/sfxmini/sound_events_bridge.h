// The bridges from each engine build's sound callback to the build-neutral
// ISoundEvents. The bridge source is compiled once per build namespace, as
// the engine's own files are, so the object a build calls is truly of that
// build's callback type.
#pragma once

#include "sfxmini/sound_events.h"

namespace ovix::sfx64 {
class ISoundCallback;
}
namespace ovix::sfx {
class ISoundCallback;
}

namespace ovix::sfx64::mini {
// The 64-bit build's callback that forwards to `events`: one per events
// object for the whole run (made on first use, never ended, so a sound may
// keep calling it until its own end); null for null events or when the
// table of bridges is full.
ISoundCallback* SoundCallbackFor(ovix::sfx::mini::ISoundEvents* events);
}  // namespace ovix::sfx64::mini

namespace ovix::sfx::mini {
// The same for the 32-bit build.
ISoundCallback* SoundCallbackFor(ISoundEvents* events);
}  // namespace ovix::sfx::mini

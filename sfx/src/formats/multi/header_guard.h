// The damaged headers the FFmpeg path refuses before FFmpeg reads a file.
//
// The engine tries this path for every file a format of its own refused, and
// for the extensions no such format claims (AIFF, ".snd"). FFmpeg reads the
// headers the engine's readers refuse as streams of no frames (or, for an AU
// data offset past any file, as the header's own bytes) and answers success:
// so the refusals of the AU, WAV, Monkey's Audio and Musepack readers are made
// here again, by the same checks and with the same texts, together with the
// check of AIFF headers, which only this path reads.
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

// 0 when the file's header is none the checks know, or one they find sound
// (and for a file that cannot seek, which is not checked); else 34
// ("unsupported format") reported with the format's damaged-header text
// (RefuseDamagedHeader). The file position is restored.
uint32_t RefuseDamagedHeaders(ovix::IFile* file);

}  // namespace ovix::OVIX_SFX_NS::plugin

// The check of a Monkey's Audio header's sizes before the file is decoded.
//
// A file of version 3.98 or later opens with a descriptor: its own size, the
// sizes of the header, of the seek table and of the stored WAV header, the
// bytes of frame data and of the stored WAV tail. The first compressed frame
// starts where those four sizes end; the seek table holds each frame's start
// (counted from "MAC ", as the sizes are), and the frame data ends where the
// file's data ends. The decoder (FFmpeg's APE demuxer) places the first frame
// by the sizes alone: a damaged size puts it past the second frame, making it
// a frame of less than no bytes that ends the stream, or puts it where no
// frame starts, so that nothing decodes. The check refuses such a header; a
// file cut short keeps sizes that agree with its seek table and passes.
//
// Files of older versions (without a descriptor) are not checked.
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <string>

#include "oxalib/file.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

// Why the Monkey's Audio header at the start of `file` (after an ID3v2 tag)
// cannot be a whole file's, as the text of the refusal; empty when it may
// be, when the file is no Monkey's Audio file of a checked version or cannot
// seek. The file position is restored.
std::string ApeHeaderDamage(ovix::IFile* file);

}  // namespace ovix::OVIX_SFX_NS::plugin

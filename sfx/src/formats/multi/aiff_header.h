// The check of an AIFF or AIFF-C file's chunk sizes before FFmpeg reads it
// (the engine plays AIFF through the FFmpeg path only).
//
// Such a file is a FORM of chunks, each an id of four printable characters,
// a big-endian size and the body, padded to an even length. The common chunk
// ("COMM", 18 bytes or more) gives the channels, the frame count, the sample
// size and rate; the sound chunk ("SSND") opens with an offset to its first
// sample and a block size, 8 bytes counted in its size. FFmpeg walks the
// chunks by their sizes: when a damaged size leads its walk past the sound
// chunk, or the sound chunk's offset or size leave it no samples, it reads a
// stream of no frames and answers success. Refused here:
//
// - in a file that holds its whole FORM (a FORM size that fits the file), a
//   walk that finds no sound chunk although the common chunk gives frames;
// - a common chunk smaller than its 18 bytes;
// - a sound chunk smaller than its 8 bytes, an offset past its end, or no
//   sample bytes at all for the common chunk's frames.
//
// A file cut short keeps its sizes and passes: its walk ends at the file's
// end, inside a FORM that the file does not hold whole.
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <string>

#include "oxalib/file.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

// Why the AIFF or AIFF-C header of `file` cannot be a whole file's, as the
// text of the refusal; empty when it may be, or when the file is no AIFF file
// or cannot seek. The file position is restored.
std::string AiffHeaderDamage(ovix::IFile* file);

}  // namespace ovix::OVIX_SFX_NS::plugin

// Where a stream's own data ends in its file: before the tags that taggers
// append to it (an APEv2 tag, then an ID3v1 block). The formats whose headers
// give the length of their data (Monkey's Audio, Musepack) compare their end
// with it to tell a whole file, whose damaged header is refused, from one that
// was merely cut short.
//
// Threads: the caller's; the file is used by one thread at a time.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "sfx/build.h"

namespace ovix::OVIX_SFX_NS::plugin {

// The offset at which the stream's data ends: the file's size less an ID3v1
// block at its end and an APEv2 tag (with its header when it has one) before
// that; -1 when the file's size is unknown or it cannot seek. The file
// position is restored.
int64_t StreamDataEnd(ovix::IFile* file);

}  // namespace ovix::OVIX_SFX_NS::plugin

// Whether a picture of album art can be shown: its kind and size read from
// its header alone, no pixel decoded. The artwork page and the library's
// rows refuse alike what they cannot show: a picture of no known kind, a
// damaged one, and one larger than 4096 x 4096 pixels (a scan of 40
// megapixels would take a frame's time, or a worker's seconds, and a few
// hundred megabytes for a picture drawn at most a screen wide).
//
// Threads: any; the file is the caller's, read from its start and left
// there.
#pragma once

namespace ovix {
class IFile;
}

namespace ovix::mp {

// Why the picture in `file` is not shown ("unreadable", "of no known kind",
// "damaged", "too large"); null when it can be.
const char* PictureRefusal(ovix::IFile* file);

}  // namespace ovix::mp

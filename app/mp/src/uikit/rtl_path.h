// Paths whose names are written right to left, made ready for the screens'
// left-to-right text drawing through the toolkit's shaping and reordering.
//
// Threads: stateless; any thread.
#pragma once

#include "util/text.h"

namespace ovix::mp::util {

// Shapes and reorders for display, in place, each component of a path whose
// first strong character is right to left. Paths without Arabic characters
// stay as they are; a trailing separator is dropped.
void ShapeRtlPath(WString& path);

}  // namespace ovix::mp::util

// Single player values for the parts of the utilities that work with the
// graphics toolkit, so that those files need not include the whole player
// context (and the engine's headers it brings in).
#pragma once

namespace ovix::mp::util {

// The player's text-size factor.
float PlayerTextSizeFactor();

}  // namespace ovix::mp::util

// Single player values for the parts of the utilities that work with the
// graphics toolkit: its headers and the engine's (which the player context
// brings in) each declare an ovix::IUserData of their own, so those files
// reach the player through these functions instead.
#pragma once

namespace ovix::mp::util {

// The player's text-size factor.
float PlayerTextSizeFactor();

}  // namespace ovix::mp::util

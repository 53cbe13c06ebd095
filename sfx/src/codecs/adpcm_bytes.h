// Little-endian 16-bit fields of ADPCM block headers: signed views of the foundation's
// unsigned loads and stores.
#pragma once

#include <cstdint>

#include "oxalib/byte_order.h"

namespace ovix::sfx::codecs {

inline int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(oxa::os::load_le16(p)); }

inline void WriteLe16(uint8_t* p, int32_t v) { oxa::os::store_le16(p, static_cast<uint16_t>(v)); }

inline int32_t ClampSample(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

}  // namespace ovix::sfx::codecs

#include "common/channel_order.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Rows by channel count (1 to 8). The rows for 1 and 2 channels are the
// identity and are never handed out.
constexpr int32_t kVorbisOrder[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 2, 1, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 0, 0, 0, 0}, {0, 2, 1, 3, 4, 0, 0, 0}, {0, 2, 1, 5, 3, 4, 0, 0},
    {0, 2, 1, 6, 3, 4, 5, 0}, {0, 2, 1, 7, 5, 6, 3, 4},
};

constexpr int32_t kAltOrder[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 0, 0, 0, 0}, {0, 1, 3, 4, 2, 0, 0, 0}, {0, 1, 4, 5, 2, 3, 0, 0},
    {0, 1, 4, 5, 2, 3, 6, 0}, {0, 1, 4, 5, 2, 3, 6, 7},
};

}  // namespace

const int32_t* GetChannelOrderMap(int32_t kind, uint32_t channels) {
    if (channels < 3 || channels > 8) return nullptr;
    if (kind == kChannelOrderVorbis) return kVorbisOrder[channels - 1];
    if (kind == kChannelOrderAlt) return kAltOrder[channels - 1];
    return nullptr;
}

}  // namespace ovix::OVIX_SFX_NS

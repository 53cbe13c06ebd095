/*
 * Hands out the player only while the process is not shutting down, and appends text to captions.
 */
#include "ui/dsp/dsp_setup_base.h"

#include "player/core/process_services.h"
#include "player/player.h"

namespace ovix::mp::dspdialogs {

CPlayer* SetupPlayer() {
    CPlayer* player = GetPlayer();
    return player != nullptr && !util::IsShuttingDown() ? player : nullptr;
}

void AppendCaption(WString& out, const char* ascii) {
    for (const char* c = ascii; *c != 0; ++c) {
        // Going through unsigned char keeps a byte above 127 from being sign-extended: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        const auto unit = static_cast<unsigned short>(static_cast<unsigned char>(*c));
        out.append(&unit, 1);
    }
}

void AppendCaption(WString& out, const WString& more) { out.append(more.data, more.length()); }

}  // namespace ovix::mp::dspdialogs

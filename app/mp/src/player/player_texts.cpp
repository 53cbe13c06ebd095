// The player's reference texts and the format facts of its current sound, as
// far as the player's own state gives them; the texts themselves are built by
// format_texts.h and stream_texts.h.
#include <cstdint>
#include <string>

#include "player/player.h"
#include "player/seam_log.h"

namespace ovix::mp {

void CPlayer::BuildResumeReference(std::string* text) {
    (void)text;
    // Without an active list there is nothing to resume, and no list text to empty.
    if (activeList == nullptr) return;
    // SEAM: the list's kind, entries, current entry and texts come with play lists, not built yet.
    MP_SEAM("CPlayer::BuildResumeReference list");
}

void CPlayer::BuildBrowserPositionString(int32_t category, std::string& text) {
    (void)category;
    text.clear();
    // SEAM: the category's layer stack belongs to the library browser, not built yet.
    MP_SEAM("CPlayer::BuildBrowserPositionString layers");
}

bool CPlayer::GetFormatInfo(uint32_t& bitrateKbps) const {
    (void)bitrateKbps;
    if (currentSound == 0) return false;
    // SEAM: the sound's format record is read through the engine's sound handles, not built yet.
    MP_SEAM("CPlayer::GetFormatInfo sound");
    return false;
}

void CPlayer::SetStreamInfo(SStreamInfo* stream) {
    // A missing record is ignored.
    if (stream == nullptr) return;
    // SEAM: stream-information records come with the library's stream tables, not built yet.
    MP_SEAM("CPlayer::SetStreamInfo record");
}

}  // namespace ovix::mp

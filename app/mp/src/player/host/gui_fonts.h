// The GUI's fonts: the provider the GUI manager calls with a font name
// ("FreeSans12", "FreeSansBold8", "DigitalExpUpright56" ...), which maps the
// name to a font file, a pixel size and a character range, and the chains of
// fallback faces for the scripts FreeSans lacks (Chinese, Japanese, Korean,
// Thai, Indic, Arabic, Myanmar, Sinhala), picked once from the font files in
// the device's image folder and again when the language preferences change.
//
// Threads: the main thread, under the global player lock (the GUI manager
// asks for fonts while it builds and draws).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ovix::gfx {
class IDevice;
class IGUIFont;
}  // namespace ovix::gfx

namespace ovix::mp::util {

// A font file to try: its name in the image folder and, for a collection,
// the family a face's name must end with (null: any face).
struct SFontCandidate {
    const char* file;
    const char* family;
};

// One face of a fallback slot: the path of the file found (empty: none) and
// the family that picks the face of a collection (empty: face 0).
struct SFontFace {
    std::string path;
    std::string family;
    int32_t index = 0;
    bool empty() const { return path.empty(); }
};

// A slot of a fallback chain: a primary and a secondary face, the characters
// the slot serves as inclusive (first, last) pairs ended by a zero pair, and
// the style flag (1: the face is emboldened).
struct SFontSlot {
    std::array<SFontFace, 2> faces;
    const uint32_t* ranges = nullptr;
    uint32_t style = 0;
};

// Fills `slot.faces[position]` with the first usable candidate of `list`
// found in `folder`: a file that exists, and for a ".ttc" collection one that
// starts with "ttc" and, when the candidate names a family, has a face whose
// name ends with it (ASCII case ignored). Leading '/' and '\' of a file name
// are dropped, so every candidate stays inside the folder. True when one was
// taken; otherwise the face is left empty. A position past the slot's two
// faces, or an empty folder, takes nothing.
bool PickFontCandidate(const std::string& folder, SFontSlot& slot, std::size_t position,
                       const SFontCandidate* list, std::size_t count);

}  // namespace ovix::mp::util

namespace ovix::mp::ui {

// The fallback slots of a chain, in the order the font tries them.
enum EFontSlot : std::size_t {
    kFontSlotCjk,
    kFontSlotJapanese,
    kFontSlotKorean,
    kFontSlotThai,
    kFontSlotIndic,
    kFontSlotArabic,
    kFontSlotMyanmar,
    kFontSlotSinhala,
    kFontSlotCount
};
using SFontChain = std::array<util::SFontSlot, kFontSlotCount>;

// The GUI manager's font provider: a new font for a name of the size table
// (letter case ignored), made at the size times the theme's font scale, with
// its fallback chain; null for an unknown name, without a device or GUI
// manager, or when the font file cannot be opened. The caller (the GUI
// manager's font table) takes the reference.
ovix::gfx::IGUIFont* LoadGuiFont(ovix::gfx::IDevice* device, const char* name);

// The chains as the last request built them (regular, or bold), for the
// checks of what was picked.
const SFontChain& GuiFontChain(bool bold);
// Forgets the chains and the remembered preferences: the next request picks
// the faces again (a new image folder, and tests).
void ForgetGuiFontChains();

}  // namespace ovix::mp::ui

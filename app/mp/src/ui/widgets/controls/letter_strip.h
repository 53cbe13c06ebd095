// The letter index strip of the library browser: a column "Z" to "A" and
// "#" at the right edge of a list. Letters the list has entries for are
// drawn brighter; a touch on a letter shows it large in the middle of the
// screen and makes the browser jump to its first entry. While the finger is
// on the strip it is fully visible, otherwise dimmed. The fast-scroll slider
// hides the strip while it shows.
//
// Ownership: the strip holds a reference of its own to its layer, beside
// its parent's; the labels and rectangles belong to the layer. Threads: the main thread inside the
// player's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"
#include "oxalib/interfaces.h"
#include "oxalib/reference_counted.h"

namespace ovix::gfx {
class IDevice;
class IGUITextLabel;
class IRectangle;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

struct SLetterIndex : public oxa::noncopyable {
    struct SLetter {
        ovix::gfx::IGUITextLabel* label = nullptr;
        uint8_t present = 0;
    };
    // The letters in creation order: "Z" (entry 0) down to "A", then "#".
    static constexpr int32_t kLetterCount = 27;
    static constexpr char16_t kOther = u'#';
    // Alphas of the letters: dimmed, present, absent.
    static constexpr float kDimmedAlpha = 0.25f;
    static constexpr float kPresentAlpha = 1.0f;
    static constexpr float kAbsentAlpha = 0.5f;

    SLetterIndex() = default;
    ~SLetterIndex();

    // Makes the strip in `parent`, hidden and dimmed; false when an item
    // cannot be made.
    bool Create(ovix::gfx::IDevice* device, ovix::gfx::IRenderableGroup* parent);
    // For a new list: the strip shows or hides; no letter is present.
    void Reset(bool show);
    // A first character of the list's entries; others than "A" to "Z" and
    // "#" are ignored.
    void MarkLetter(char16_t c);
    void SetDimmed(bool dimmed);
    // The letter entry of a character, or -1.
    static int32_t EntryOf(char16_t c);

    static ovix::gfx::SEventAnswer OnLetterTouch(void* event, ovix::gfx::IObject* label);
    static ovix::gfx::SEventAnswer OnStripTouch(void* event, ovix::gfx::IObject* layer);

    ovix::gfx::IRenderableGroup* layer = nullptr;  // held by layerRef_
    std::vector<SLetter> letters;
    uint8_t dimmed = 0;
    char16_t touched[2] = {0, 0};
    ovix::gfx::IGUITextLabel* bigLabel = nullptr;
    ovix::gfx::IRectangle* displayBack = nullptr;
    ovix::gfx::IRenderableGroup* display = nullptr;

private:
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> layerRef_;

    bool CreateLetter(char16_t c, float position[2], float bounds[4]);
    bool CreateDisplay(int32_t layout_height, bool wide);
    void ShowTouched(char16_t c);
};

}  // namespace ovix::mp::ui

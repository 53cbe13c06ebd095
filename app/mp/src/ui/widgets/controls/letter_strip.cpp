/*
 * Builds a column of touchable letter labels with a large letter display beside it, and turns a
 * press on a letter into a jump of the library browser. Create puts all items under one layer, and
 * the touch callbacks get back to the strip through the owner attached to that layer. A press
 * needs two steps: OnStripTouch undims the strip, and only then does OnLetterTouch accept the
 * letter, show it large and call the widget host. For a new list Reset comes first and MarkLetter
 * after it, since Reset clears the marks. The order of `letters` and the arithmetic in EntryOf
 * must agree.
 */
#include "ui/widgets/controls/letter_strip.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ovixgfx/primitives.h"
#include "oxalib/text.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "util/user_data.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The big letter display and where its letter sits.
constexpr float kStripLetterBox[2] = {120, 110};
// Only the y value lasts: ShowTouched centres the letter anew for its own width and keeps this
// height.
constexpr float kBigLetterPosition[2] = {22, 24};

// Replaces the whole tint by a theme colour, where SetLabelAlpha below keeps the colour the label
// already has.
void SetAlpha(gfx::IGUITextLabel* label, EThemeColour colour, float alpha) {
    if (label == nullptr) return;
    float c[4];
    GetThemeColour(colour, c, alpha);
    SetTint(label, c);
}

// Changes only the alpha of a label's tint.
void SetLabelAlpha(gfx::IGUITextLabel* label, float alpha) {
    // A label without a material is taken as white, so the alpha still takes effect.
    if (label == nullptr) return;
    const gfx::SMaterial* m = label->GetMaterial();
    float c[4] = {1, 1, 1, alpha};
    if (m != nullptr) std::copy(m->colour, m->colour + 3, c);
    SetTint(label, c);
}

// The letter the strip shows for a character: a-z as A-Z, others above "Z"
// through the case table.
char16_t StripLetter(char16_t c) {
    // The small letters lie 32 above the capitals: "a" is 97 and becomes 65, "A". "#" lies below
    // "Z" and comes back unchanged.
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c > u'Z') return static_cast<char16_t>(oxa::strings::char_to_upper(c));
    return c;
}

// The label comes back without a parent and without text; the caller adds it to a group. Null when
// there is no GUI manager or the label cannot be made.
gfx::IGUITextLabel* NewStripLabel(gfx::IGUIManager* gui, const char* font, float size) {
    if (gui == nullptr) return nullptr;
    auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
    if (label == nullptr) return nullptr;
    label->SetFont(GetGuiFont(gui, font));
    const float text_size[2] = {size, size};
    label->SetTextSize(text_size);
    return label;
}

SLetterIndex* StripOf(gfx::IObject* item) { return static_cast<SLetterIndex*>(OwnerOf(item)); }

}  // namespace

SLetterIndex::~SLetterIndex() {
    // The layer leaves the page with the strip; the strip's own reference
    // goes with its owner.
    RemoveFromParent(layer);
}

// The index into `letters`, counted down from "Z": "Z" gives 0, "A" gives 25 and "#" gives 26.
// Small letters give -1, so a caller has to pass capitals.
int32_t SLetterIndex::EntryOf(char16_t c) {
    if (c == kOther) return kLetterCount - 1;
    if (c >= u'A' && c <= u'Z') return u'Z' - c;
    return -1;
}

// On a false return the items made so far stay in the strip and its layer stays in `parent`; the
// destructor takes the layer off.
bool SLetterIndex::Create(gfx::IDevice* device, gfx::IRenderableGroup* parent) {
    gfx::IGUIManager* gui = GuiManagerOf(device);
    if (parent == nullptr || gui == nullptr) return false;
    auto* strip = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (strip == nullptr) return false;
    // OnStripTouch and OnLetterTouch find the strip through this pointer, so the strip must stay
    // at one address while its layer can be touched.
    AttachOwner(strip, this);
    // The parent takes the made reference; the strip holds one of its own,
    // so that the layer lives as long as the strip, whichever goes first.
    layerRef_ = ovix::auto_deref_ptr<gfx::IRenderableGroup>::shared(strip);
    layer = strip;
    parent->Add(strip, 0);
    strip->SetVisible(0);

    float position[2] = {0, 0};
    float bounds[4] = {0, 0, 0, 0};
    bool first = true;
    // Entry 0 must be "Z" and the rest must follow downwards, because EntryOf computes the index
    // instead of searching for it.
    for (char16_t c = u'Z'; c >= u'A'; --c) {
        if (!CreateLetter(c, position, first ? nullptr : bounds)) return false;
        if (first) {
            // The first letter's box starts the bounding box.
            const SLetter& l = letters.back();
            const float w = l.label->GetTextWidth();
            const float* ts = l.label->GetTextSize();
            const float h = ts != nullptr ? ts[1] : 12;
            bounds[0] = -5, bounds[1] = -2, bounds[2] = w + 5, bounds[3] = h + 2;
            first = false;
        }
    }
    // "#" goes last, which makes it entry 26, the one EntryOf returns for it.
    if (!CreateLetter(kOther, position, bounds)) return false;

    const float width = bounds[2] - bounds[0];
    // The 10 added units are the margins of 5 above and 5 below that SetBoxes gets in the next
    // line.
    const float height = bounds[3] - bounds[1] + 10;
    strip->SetBoxes(bounds[0], bounds[1] - 5, bounds[2], bounds[3] + 5);
    // Touches are taken 5 units further out on the left and right than the strip's box reaches; at
    // the top and bottom both end at the same place.
    strip->eventBox[0] = bounds[0] - 5, strip->eventBox[1] = bounds[1] - 5;
    strip->eventBox[2] = bounds[2] + 5, strip->eventBox[3] = bounds[3] + 5;
    strip->AddFlags(gfx::DIRTY_EVENT_BOX);
    // One handler serves both callbacks. Running twice for the same press or release does no harm,
    // as SetDimmed then sets the same state again.
    strip->SetPreEventCallback(&OnStripTouch);
    strip->SetEventCallback(&OnStripTouch);

    // The wide layout uses a fixed top of 12, the other one centres the strip: a layout height of
    // 800 and a strip height of 500 give y = 150. Taking the width off x keeps the right edge in
    // place however wide the letters are.
    const SDialogLayout l = CurrentDialogLayout();
    if (l.wide)
        SetXY(strip, 661 - width, 12);
    else
        SetXY(strip, 478 - width, std::floor((static_cast<float>(l.height) - height) / 2));

    float back[4];
    GetThemeColour(EThemeColour::WindowBg, back, 0.5f);
    // The rectangle's size and origin are scaled here and rounded to whole units, while the boxes
    // above stay in layout units: a width of 24 at a scale of 1.5 makes 36.
    const float sx = ScaleX(), sy = ScaleY();
    const float size[2] = {std::round(width * sx), std::round(height * sy)};
    const float origin[2] = {std::round(bounds[0] * sx), std::round((bounds[1] - 5) * sy)};
    gfx::IRectangle* rect = util::CreateRectItem(size, back, origin);
    if (rect == nullptr) return false;
    rect->eventBox[0] = origin[0], rect->eventBox[1] = origin[1];
    rect->eventBox[2] = origin[0] + size[0], rect->eventBox[3] = origin[1] + size[1];
    rect->AddFlags(gfx::DIRTY_EVENT_BOX);
    strip->Add(rect, 1);
    rect->SetVisible(1);

    if (!CreateDisplay(l.height, l.wide)) return false;
    // Has to come after all letters and the display exist, since it sets the alpha of each letter
    // and hides the display.
    SetDimmed(true);
    return true;
}

// Places the letter at `position` and moves that on for the next one; `bounds`, when given, grows
// to take the letter in. With a text height of 12 the letters follow each other every 17 units.
bool SLetterIndex::CreateLetter(char16_t c, float position[2], float bounds[4]) {
    gfx::IGUIManager* gui = GuiManagerOf(nullptr);
    gfx::IGUITextLabel* label = NewStripLabel(gui, "FreeSansBold12", 12);
    if (label == nullptr) return false;
    SetAlpha(label, EThemeColour::CommonD, 1.0f);
    const char16_t shown = StripLetter(c);
    const unsigned short text[2] = {static_cast<unsigned short>(shown), 0};
    label->SetText(text, 1, 0);
    // The character travels with the label, so OnLetterTouch need not search for the label in
    // `letters`.
    label->SetUserData(new UserData(UserData::kInteger, static_cast<intptr_t>(shown)));
    const float w = label->GetTextWidth();
    const float* ts = label->GetTextSize();
    const float h = ts != nullptr ? ts[1] : 12;
    label->SetBoxes(-5, -2, w + 5, h + 2);
    // Sideways the touch area is wider than the box. Up and down it spans the height plus 4, one
    // less than the step to the next letter, so neighbouring areas never overlap.
    label->eventBox[0] = -10, label->eventBox[1] = -2;
    label->eventBox[2] = w + 10, label->eventBox[3] = h + 2;
    label->AddFlags(gfx::DIRTY_EVENT_BOX);
    label->SetEventCallback(&OnLetterTouch);
    SetXY(label, position[0], position[1]);
    if (bounds != nullptr) {
        bounds[0] = std::min(bounds[0], position[0] - 5);
        bounds[1] = std::min(bounds[1], position[1] - 2);
        bounds[2] = std::max(bounds[2], position[0] + w + 5);
        bounds[3] = std::max(bounds[3], position[1] + h + 2);
    }
    position[1] += h + 5;
    letters.push_back({label, 0});
    layer->Add(label, 0);
    label->SetVisible(1);
    return true;
}

// The display is a child of the strip's layer: its position counts from there, and it disappears
// with the strip. For a layout height of 800 the y is (800 - 110) / 2 = 345, or 185 when not wide.
bool SLetterIndex::CreateDisplay(int32_t layout_height, bool wide) {
    gfx::IGUIManager* gui = GuiManagerOf(nullptr);
    auto* group = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (group == nullptr) return false;
    group->SetBoxes(0, 0, kStripLetterBox[0], kStripLetterBox[1]);
    const float base = (static_cast<float>(layout_height) - kStripLetterBox[1]) / 2;
    SetXY(group, -280, wide ? base : base - 160);
    layer->Add(group, 0);
    group->SetVisible(1);
    display = group;
    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent, 0.2f);
    const float origin[2] = {0, 0};
    displayBack = util::CreateRectItem(kStripLetterBox, accent, origin);
    if (displayBack == nullptr) return false;
    group->Add(displayBack, 0);
    bigLabel = NewStripLabel(gui, "FreeSansBold64", 64);
    if (bigLabel == nullptr) return false;
    SetAlpha(bigLabel, EThemeColour::CommonS, 0.9f);
    SetXY(bigLabel, kBigLetterPosition[0], kBigLetterPosition[1]);
    group->Add(bigLabel, 0);
    return true;
}

// Applies the state to all letters and shows the large display only while undimmed. Undimmed, a
// letter with entries gets alpha 1 and one without gets 0.5; dimmed, both get 0.25.
void SLetterIndex::SetDimmed(bool d) {
    dimmed = d ? 1 : 0;
    for (const SLetter& l : letters) {
        SetLabelAlpha(l.label, d ? kDimmedAlpha : (l.present ? kPresentAlpha : kAbsentAlpha));
    }
    if (display != nullptr) display->SetVisible(d ? 0 : 1);
}

// Leaves `dimmed` as it is and clears the marks, so the letters of the new list have to be marked
// afterwards.
void SLetterIndex::Reset(bool show) {
    if (layer != nullptr) layer->SetVisible(show ? 1 : 0);
    for (SLetter& l : letters) {
        SetAlpha(l.label, EThemeColour::Label1, kDimmedAlpha);
        l.present = 0;
    }
}

void SLetterIndex::MarkLetter(char16_t c) {
    const int32_t entry = EntryOf(c);
    // The size check also covers a strip whose Create stopped before all letters were made.
    // Marking a letter twice changes nothing.
    if (entry < 0 || entry >= static_cast<int32_t>(letters.size())) return;
    SLetter& l = letters[static_cast<size_t>(entry)];
    SetLabelAlpha(l.label, dimmed ? kDimmedAlpha : kPresentAlpha);
    l.present = 1;
}

void SLetterIndex::ShowTouched(char16_t c) {
    touched[0] = c;
    touched[1] = 0;
    if (bigLabel == nullptr) return;
    const unsigned short text[2] = {static_cast<unsigned short>(c), 0};
    bigLabel->SetText(text, 1, 0);
    // The box width is divided by the scale to match the label's width: at a scale of 1.5, 120
    // becomes 80, and a letter 44 wide goes to x = 18.
    SetXY(bigLabel, (std::round(kStripLetterBox[0] / ScaleX()) - bigLabel->GetTextWidth()) / 2,
          kBigLetterPosition[1]);
    const int32_t entry = EntryOf(c);
    const bool present = entry >= 0 && entry < static_cast<int32_t>(letters.size()) &&
                         letters[static_cast<size_t>(entry)].present != 0;
    // A letter without entries is shown large as well, only in the other colour; the backdrop
    // follows with the same colour at a lower alpha.
    const EThemeColour colour = present ? EThemeColour::CommonS : EThemeColour::Label1;
    SetAlpha(bigLabel, colour, 0.9f);
    if (displayBack != nullptr) {
        float c4[4];
        GetThemeColour(colour, c4, 0.2f);
        SetTint(displayBack, c4);
    }
}

gfx::SEventAnswer SLetterIndex::OnLetterTouch(void* event, gfx::IObject* label) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    auto* positional = dynamic_cast<gfx::IPositional*>(label);
    // The label has no owner of its own here; the strip is the owner of the layer that holds the
    // label.
    auto* parent =
        positional != nullptr ? dynamic_cast<gfx::IObject*>(positional->GetParent()) : nullptr;
    SLetterIndex* strip = parent != nullptr ? StripOf(parent) : nullptr;
    auto* data = label != nullptr ? dynamic_cast<UserData*>(label->GetUserData()) : nullptr;
    if (e == nullptr || strip == nullptr || data == nullptr || data->kind != UserData::kInteger)
        return {0, 0};
    // While dimmed, the letters take no touch, so a press counts only after SetDimmed(false) has
    // run.
    if (strip->dimmed) return {0, 0};
    // Only the press jumps; the release that follows it is the same touch.
    if ((e->flags & gfx::GUIEVENT_PRESS) == 0) return {1, label->GetId()};
    const auto c = static_cast<char16_t>(data->value);
    strip->ShowTouched(c);
    WidgetHost().JumpToLetter(c);
    return {1, label->GetId()};
}

// Answers {0, 0} in all cases: it only switches the dimming and claims no touch for itself.
gfx::SEventAnswer SLetterIndex::OnStripTouch(void* event, gfx::IObject* layer) {
    auto* e = static_cast<gfx::SGUIEvent*>(event);
    SLetterIndex* strip = StripOf(layer);
    if (e == nullptr || strip == nullptr) return {0, 0};
    if (e->flags & gfx::GUIEVENT_PRESS) strip->SetDimmed(false);
    if (e->flags & gfx::GUIEVENT_RELEASE) strip->SetDimmed(true);
    return {0, 0};
}

}  // namespace ovix::mp::ui

/*
 * Builds a list row that shows a time, and sets the text of its label with a vertical correction
 * for the digital face. BuildTimeRow works from the outside in: row, caption, value box and label,
 * then arrows. It hands the row to the view only when all the requested parts exist, so an early
 * return leaves the view as it was. It calls SetTimeText once itself, after the label has its
 * parent; dialogs call it again whenever the time changes.
 */
#include "ui/timers/time_controls.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/sliders.h"

namespace ovix::mp::general {

namespace {

constexpr float kRowUnit = 80;
constexpr float kArrowSide = 80;
constexpr float kCaptionSize = 16;
constexpr float kMinBoxWidth = 170;
constexpr float kArrowIconSide = 48;
// The digits' drawn height over the label's height (points at 96 dots an
// inch against pixels).
constexpr float kDigitInk = 96.0f / 72.0f;

// One set of images serves both directions: `down` flips the icon. Images 1 and 2 share a picture,
// so those two button states look alike.
ovix::gfx::IGUIButton* MakeArrow(IListViewDialog* dialog, ovix::gfx::IRenderableGroup* parent,
                                 const char* tag, bool down, float x, float y,
                                 ovix::gfx::GUIValueCallback click) {
    ui::SButtonParams p;
    p.device = dialog->GetDevice();
    p.parent = parent;
    p.tag = tag;
    p.click = click;
    p.owner = static_cast<IDialogWindow*>(dialog);
    p.x = static_cast<int32_t>(x);
    p.y = static_cast<int32_t>(y);
    const char* frames[3] = {"button_arrow_bg_off.png", "button_arrow_bg_on.png",
                             "button_arrow_bg_on.png"};
    const char* icons[3] = {"button_arrow_off.png", "button_arrow_sel.png", "button_arrow_sel.png"};
    for (int i = 0; i < 3; ++i) {
        p.frames[i].file = frames[i];
        p.frames[i].size[0] = p.frames[i].size[1] = kArrowSide;
        p.icons[i].file = icons[i];
        p.icons[i].size[0] = p.icons[i].size[1] = kArrowIconSide;
    }
    p.flipIcons = down;
    return ui::CreateButton(p);
}

}  // namespace

bool BuildTimeRow(IListViewDialog* dialog, ListView* view, const WString* caption,
                  const char* label_name, bool long_form, const STimeArrows* arrows,
                  STimeRowParts& out) {
    // Cleared first, so a failed call leaves null pointers here instead of those of an earlier
    // row.
    out = STimeRowParts();
    if (dialog == nullptr || view == nullptr) return false;
    // Owns the row until AddEntry below takes it; the returns before that delete it.
    std::unique_ptr<IListViewDialog::ListEntry> row(
        dialog->CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0));
    if (row == nullptr || row->rowLayer == nullptr) return false;
    const bool tall = caption != nullptr || arrows != nullptr;
    // A tall row is 2 * 80 + 40 = 200 high: the box fills 5 to 165 and the caption sits at 174,
    // clear of it.
    const float width = view->GetRowWidth(), height = tall ? 2 * kRowUnit + 40 : kRowUnit;
    const float size[2] = {width, height};
    row->SetHeight(size);
    ovix::gfx::IGUIManager* gui = ui::GuiManagerOf(dialog->GetDevice());
    if (gui == nullptr) return false;
    float text[4];
    ui::GetThemeColour(ui::EThemeColour::CommonD, text, 1);
    if (caption != nullptr) {
        ovix::gfx::IGUITextLabel* c = ui::NewFontLabel(gui, "FreeSans16", kCaptionSize, text);
        if (c == nullptr) return false;
        c->SetName("Lbl[CAPTION]");
        c->SetText(caption->c_str(), static_cast<uint32_t>(caption->length()), 0);
        ui::SetXY(c, 10, height - 26);
        ui::AddToParent(row->rowLayer, c);
    }
    // The box is as wide as the label's widest text, centred; the arrows
    // stand beside it, up above down.
    // Ours until the value box it shows in takes it.
    ovix::auto_deref_ptr<ovix::gfx::IGUITextLabel> made(
        ui::NewFontLabel(gui, "DigitalExpUpright56", long_form ? 36.0f : 48.0f, text));
    if (!made) return false;
    ovix::gfx::IGUITextLabel* label = made.get();
    label->SetName(label_name);
    const char* widest = long_form ? "88:88:88" : "88:88";
    // Set before measuring, so the box fits the widest time and does not depend on the value
    // shown.
    ui::SetLabelText(label, widest, 0);
    const float text_width = std::ceil(label->GetTextWidth() / ui::ScaleX());
    ui::SValueBoxParams box;
    box.parent = row->rowLayer;
    box.tag = label_name;
    // A text 140 wide gives 156, raised to 170; one 200 wide gives 216.
    box.size[0] = std::max(kMinBoxWidth, text_width + 16);
    box.size[1] = tall ? 2 * kArrowSide : kRowUnit - 10;
    box.position[0] = std::trunc((width - box.size[0]) / 2);
    box.position[1] = 5;
    ovix::gfx::IRenderableGroup* layer = ui::CreateValueBox(box);
    if (layer == nullptr) return false;
    // After detach `label` is a borrowed pointer, valid as long as the box holds the label.
    ui::AddToParent(layer, made.detach());
    SetTimeText(label, widest);
    if (arrows != nullptr) {
        // In a row 480 wide a box of 216 starts at 132, so the left arrows start at 42 and the
        // right ones at 358.
        const float left = box.position[0] - kArrowSide - 10;
        const float right = box.position[0] + box.size[0] + 10;
        const float up = box.position[1] + kArrowSide, down = box.position[1];
        struct {
            const char* tag;
            bool down;
            float x, y;
            ovix::gfx::GUIValueCallback click;
        } const made[] = {{"LEFT-UP", false, left, up, arrows->leftUp},
                          {"LEFT-DOWN", true, left, down, arrows->leftDown},
                          {"RIGHT-UP", false, right, up, arrows->rightUp},
                          {"RIGHT-DOWN", true, right, down, arrows->rightDown}};
        for (const auto& m : made)
            if (MakeArrow(dialog, row->rowLayer, m.tag, m.down, m.x, m.y, m.click) == nullptr)
                return false;
    }
    // Taken before release(), which empties `row`.
    out.label = label;
    out.row = row.get();
    view->AddEntry(row.release());
    view->RefitEntry(out.row);
    return true;
}

void SetTimeText(ovix::gfx::IGUITextLabel* label, const std::string& text) {
    if (label == nullptr) return;
    // Must come before the shift, which starts from the position the label has once its text is
    // set.
    ui::SetLabelText(label, text, 0);
    const float* size = label->GetTextSize();
    if (size == nullptr || label->parent == nullptr) return;
    // Lowered by half the digits' rise over the label's height, in the
    // units the centring placed it in (stretched as it is).
    const float stretch = ovix::gfx::DisplayMetrics().unitStretch[1];
    ovix::gfx::vec3 at = label->position;
    // A label 48 high goes down by 48 * (1/3) / 2 = 8, or by 4 at a stretch of 2. A stretch near
    // zero counts as 1, which avoids dividing by it.
    at.y -= (kDigitInk - 1) * size[1] / 2 / (stretch > 1e-6f ? stretch : 1.0f);
    label->SetPosition(&at);
}

}  // namespace ovix::mp::general

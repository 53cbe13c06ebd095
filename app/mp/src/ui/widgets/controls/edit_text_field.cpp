/*
 * Keeps the text being edited in the platform keyboard and mirrors it on screen. CreateWindow
 * registers the dialog with the widget host and opens the keyboard. A layout event builds the rows
 * and sends the text to the keyboard, and the message event that follows makes ShowKeyboardText
 * read it back, wrap it and place the buttons. Clear, undo and paste change just the keyboard's
 * text, so their effect arrives by that same path. Accepting sets a flag and closes the window;
 * the destructor then hands over the result, unless HandOverBeforeRebuild did so earlier.
 */
#include "ui/widgets/controls/edit_text_field.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// UTF-16 stores a character above U+FFFF as a high unit followed by a low one: U+1F600 is 0xD83D,
// 0xDE00.
bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Code units of the character at `at`: 2 for a whole surrogate pair.
size_t CharacterUnits(const std::u16string& text, size_t at) {
    // The bound is tested first, so a high surrogate at the very end is never paired with a unit
    // past the text. A lone surrogate counts as one character, which keeps the wrapping moving
    // forward.
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]) ? 2
                                                                                             : 1;
}

// Matches TextMeasure, with the font passed through `user`. Without a font the width is 0, so
// under a positive limit nothing wraps and the whole text lands in one row.
float MeasureWithFont(const char16_t* text, size_t count, void* user) {
    auto* font = static_cast<gfx::IGUIFont*>(user);
    if (font == nullptr || count == 0) return 0;
    return font->MeasureTextW(reinterpret_cast<const unsigned short*>(text),
                              static_cast<uint32_t>(count));
}

const unsigned short* Units(const char16_t* text) {
    return reinterpret_cast<const unsigned short*>(text);
}

}  // namespace

// With characters 10 wide and a limit of 35, "abcdefg" gives "abc", "def" and "g": three measure
// 30, and a fourth would make 40. Empty text gives no rows at all.
std::vector<STextRow> WrapTextRows(const std::u16string& text, size_t rows, float limit,
                                   TextMeasure measure, void* user) {
    std::vector<STextRow> out;
    size_t at = 0;
    while (out.size() < rows && at < text.size()) {
        STextRow row = {at, 0, 0};
        while (at < text.size()) {
            const size_t units = CharacterUnits(text, at);
            // Measures the row from its start with the next character included, rather than adding
            // up single widths. Reaching the limit exactly already breaks the row.
            if (measure(text.data() + row.start, row.count + units, user) >= limit) break;
            row.count += units;
            ++row.characters;
            at += units;
        }
        // An empty row is pushed too. When one character alone reaches the limit, `at` stays put,
        // and it is the growing row count that ends the outer loop.
        out.push_back(row);
    }
    return out;
}

// A null text opens as empty. `opened_` copies `text_`, which relies on `text_` being declared
// before it in the class.
EditTextFieldDialog::EditTextFieldDialog(const char16_t* text, int32_t keyboard_mode)
    : text_(text != nullptr ? text : u""), opened_(text_), keyboardMode_(keyboard_mode) {
    flags_ |= kOwnGeometry;
    const CUITheme* theme = GetThemeStore();
    // Row height in pixels, following the theme's font scale: a scale of 1.25 gives 50, and no
    // theme gives 40.
    rowHeight_ =
        static_cast<int32_t>(std::round((theme != nullptr ? theme->fontScale : 1.0f) * 40));
}

EditTextFieldDialog::~EditTextFieldDialog() {
    IWidgetHost& host = WidgetHost();
    // Clears the host's pointer only if it still names this entry, so another entry registered
    // since then stays in place.
    if (host.GetTextEntry() == this) host.SetTextEntry(nullptr);
    host.ShowKeyboard(kKeyboardOwner, keyboardMode_, u"", false);
    // The normal place where the result is delivered. It runs after the host has dropped the entry
    // and the keyboard was told to hide, and it needs `accepted_`, so a window closed in another
    // way reports nothing.
    if (!timedOut_ && result_ != nullptr && accepted_) result_(text_.c_str(), resultUser_);
}

// Finds the dialog from a button callback's item. The owner may be attached to the item itself or
// to its parent, so both are tried; callers must handle null.
EditTextFieldDialog* EditTextFieldDialog::FromItem(gfx::IRenderable* item) {
    auto* dialog = IDialogWindow::FromObjectAs<EditTextFieldDialog>(item);
    if (dialog == nullptr && item != nullptr)
        dialog = IDialogWindow::FromObjectAs<EditTextFieldDialog>(item->GetParent());
    return dialog;
}

bool EditTextFieldDialog::CreateWindow() {
    IWidgetHost& host = WidgetHost();
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t size[2] = {l.width, l.height};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnOutsideTouch,
                         host.GetMainScreenLayer("Lyr[VTOP-HOOK]")))
        return false;
    const float backdrop[2] = {800, 800};
    CreateBackdrop("lock.png", backdrop, 0.95f);
    font_ = GetGuiFont(GuiManagerOf(device_), "FreeSansBold20");
    if (font_ == nullptr) return false;

    struct SButtonLook {
        EButton which;
        const char* tag;
        const char* off;
        const char* sel;
        ovix::gfx::GUIValueCallback click;
    };
    // The order here does not set the screen order. Each button is stored under its EButton value,
    // and PlaceButtons uses that index as the column: paste, undo, clear, done.
    const SButtonLook looks[] = {
        {kClear, "CLEAR", "button_cancel_off.png", "button_cancel_sel.png", &OnClear},
        {kUndo, "UNDO", "button_undo_off.png", "button_undo_sel.png", &OnUndo},
        {kPaste, "PASTE", "button_paste_off.png", "button_paste_sel.png", &OnPaste},
        {kDone, "DONE", "button_done_off.png", "button_done_sel.png", &OnDone},
    };
    gfx::IRenderableGroup* root = window_->GetRoot();
    for (const SButtonLook& look : looks) {
        SButtonParams b;
        b.device = device_;
        b.parent = root;
        b.owner = this;
        b.tag = look.tag;
        b.frames[0].file = "button_sq_off.png";
        b.frames[1].file = "button_sq_on.png";
        b.frames[2].file = "button_sq_sel.png";
        b.icons[0].file = look.off;
        b.icons[1].file = b.icons[2].file = look.sel;
        b.click = look.click;
        buttons_[look.which] = CreateButton(b);
        if (buttons_[look.which] == nullptr) return false;
    }

    // Done after the window, font and buttons exist, so an early return above leaves the host
    // without a pointer to a half-made entry.
    host.SetTextEntry(this);
    // Makes the first text the keyboard reports the one that undo brings back.
    undoSaved_ = 0;
    host.ShowKeyboard(kKeyboardOwner, keyboardMode_, text_.c_str(), true);
    idleClock_ = FrameTime();
    return true;
}

bool EditTextFieldDialog::Create(gfx::IDevice* device) {
    // The base lays the entry out whether or not its window was made.
    return IDialogWindow::Create(device);
}

// Takes the rows out of the root layer and clears the pointers even when there is no window, so
// that later null checks hold.
void EditTextFieldDialog::ReleaseRows() {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    for (int32_t i = 0; i < kRows; ++i) {
        if (root != nullptr && backs_[i] != nullptr) root->Remove(backs_[i]);
        if (root != nullptr && labels_[i] != nullptr) root->Remove(labels_[i]);
        backs_[i] = nullptr;
        labels_[i] = nullptr;
    }
}

// Runs on each layout event, so it drops the old rows first. A failure part way leaves the
// remaining slots null, which ShowRow and PlaceButtons check for.
bool EditTextFieldDialog::BuildRows() {
    ReleaseRows();
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return false;
    const SDialogLayout l = CurrentDialogLayout();
    const float xs = ScaleX(), ys = ScaleY();
    // `rowHeight_` is in pixels while positions are in layout units: 40 pixels at a vertical scale
    // of 2 make 20 units.
    const float h = std::round(static_cast<float>(rowHeight_) / ys);
    // Y grows upwards, so rows count down from the top edge. With height 800, margin 10 and h 40,
    // row 0 sits at 750 and row 1 at 710.
    const float top = static_cast<float>(l.height) - (h + static_cast<float>(l.margin));
    float back_colour[4], text_colour[4];
    GetThemeColour(EThemeColour::CommonS, back_colour, 0.2f);
    GetThemeColour(EThemeColour::CommonD, text_colour, 1);
    const float box[2] = {std::round(xs * static_cast<float>(l.width)),
                          static_cast<float>(rowHeight_)};
    gfx::IGUIManager* gui = GuiManagerOf(device_);
    for (int32_t i = 0; i < kRows; ++i) {
        const float y = top - static_cast<float>(i) * h;
        gfx::IRectangle* back = Rect(box, back_colour);
        if (back == nullptr) return false;
        back->SetName("Lyr[BACK]");
        SetTint(back, back_colour);
        SetXY(back, 0, y);
        back->SetVisible(0);
        AttachOwner(back, this);
        back->SetEventCallback(&OnRowTouch);
        root->Add(back, 0);
        backs_[i] = back;

        auto* label = NewGuiItem<gfx::IGUITextLabel>(gui, gfx::CLSID_GUITextLabel);
        if (label == nullptr) return false;
        label->SetFont(font_);
        SetTint(label, text_colour);
        // The placeholder gives the label a text to measure, from which its box and its vertical
        // centring are worked out. With h 40 and a text 24 high at scale 1, the label sits 8 units
        // above the row's bottom.
        label->SetTextA("?", 1, 0);
        const float* ts = label->GetTextSize();
        const float label_height = ts != nullptr ? ts[1] : 0;
        label->SetBoxes(0, 0, box[0], label_height);
        SetXY(label, static_cast<float>(l.margin), y + (h - label_height / ys) * 0.5f);
        label->SetVisible(0);
        root->Add(label, 0);
        labels_[i] = label;
    }
    backs_[0]->SetVisible(1);
    labels_[0]->SetVisible(1);
    labels_[0]->SetTextA("?", 1, 0);
    // The player hands the text back as a keyboard event, which fills the rows.
    WidgetHost().SetKeyboardText(text_.c_str());
    PlaceButtons();
    return true;
}

void EditTextFieldDialog::ShowRow(int32_t i, const char16_t* text, size_t count) {
    if (backs_[i] == nullptr || labels_[i] == nullptr) return;
    backs_[i]->SetVisible(1);
    labels_[i]->SetVisible(1);
    const auto width = static_cast<uint32_t>(
        std::round(ScaleX() * static_cast<float>(CurrentDialogLayout().width)));
    labels_[i]->SetText(Units(text), static_cast<uint32_t>(count), width);
}

// Pulls the keyboard's whole text and redraws from it. `text_` keeps everything, even what does
// not fit on the eight rows.
void EditTextFieldDialog::ShowKeyboardText() {
    text_ = WidgetHost().GetKeyboardText();
    // Happens once per opening, and an empty first text counts as well, so later typing cannot
    // replace what undo restores.
    if (!undoSaved_) {
        undoText_ = text_;
        undoSaved_ = 1;
    }
    // The new text may need fewer rows than the last one, so the rows after the first are hidden
    // and ShowRow turns the needed ones on again.
    for (int32_t i = 1; i < kRows; ++i) {
        if (backs_[i] != nullptr) backs_[i]->SetVisible(0);
        if (labels_[i] != nullptr) labels_[i]->SetVisible(0);
    }
    if (text_.empty()) {
        if (backs_[0] != nullptr) backs_[0]->SetVisible(1);
        if (labels_[0] != nullptr) {
            labels_[0]->SetVisible(1);
            labels_[0]->SetTextA("?", 1, 0);
        }
        return;
    }
    // A line feed at the end is the keyboard's accept key. It is removed before accepting so that
    // the result does not carry it; line feeds elsewhere stay in the text.
    if (text_.back() == u'\n') {
        text_.pop_back();
        Accept();
    }
    const SDialogLayout l = CurrentDialogLayout();
    // The limit is in pixels, as the font measures: width 480 with margins of 10 at scale 1 leaves
    // 460.
    const float limit = static_cast<float>(l.width - 2 * l.margin) * ScaleX();
    const std::vector<STextRow> rows = WrapTextRows(text_, kRows, limit, &MeasureWithFont, font_);
    for (size_t i = 0; i < rows.size(); ++i) {
        const STextRow& row = rows[i];
        if (masked_) {
            // Uses the character count and not the unit count, so a surrogate pair shows one star.
            // The wrapping itself was measured on the real text.
            const std::u16string stars(row.characters, u'*');
            ShowRow(static_cast<int32_t>(i), stars.data(), stars.size());
        } else {
            ShowRow(static_cast<int32_t>(i), text_.data() + row.start, row.count);
        }
    }
    PlaceButtons();
}

// Puts the buttons in one line under the last visible row. Visible rows run without gaps from row
// 0, so the search stops at the first hidden one.
void EditTextFieldDialog::PlaceButtons() {
    gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr || buttons_[kClear] == nullptr) return;
    int32_t k = 0;
    for (int32_t i = 0; i < kRows; ++i) {
        if (labels_[i] == nullptr || !labels_[i]->IsVisible()) break;
        k = i;
    }
    if (backs_[k] == nullptr) return;
    const float margin = static_cast<float>(CurrentDialogLayout().margin);
    // With the last row at 710, buttons 60 high and a margin of 10, the line sits at 640.
    const float y = backs_[k]->position.y - (std::trunc(HeightInUnits(buttons_[kClear])) + margin);
    for (int32_t column = 0; column < kButtonCount; ++column) {
        gfx::IGUIButton* button = buttons_[column];
        if (button == nullptr) continue;
        const gfx::vec3 at = {CenterXInParentUnits(root, button, column, kButtonCount), y,
                              backs_[k]->position.z};
        button->SetPosition(&at);
    }
}

void EditTextFieldDialog::HandOverBeforeRebuild() {
    if (timedOut_ || result_ == nullptr) return;
    const ResultCallback callback = result_;
    // Forgotten before the call, so the destructor cannot deliver the same result a second time.
    result_ = nullptr;
    if (accepted_) {
        callback(text_.c_str(), resultUser_);
        return;
    }
    // The keyboard holds what was typed; the rows show it only on the next
    // frame. A line feed still on its end is the accepting key.
    std::u16string text = WidgetHost().GetKeyboardText();
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    if (!text.empty() && text != opened_) callback(text.c_str(), resultUser_);
}

void EditTextFieldDialog::Accept() {
    // The flag must be set before Close, because the destructor reads it to decide whether to
    // report the text.
    accepted_ = 1;
    Close(true);
}

uint32_t EditTextFieldDialog::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (IDialogWindow::OnWindowEvent(event) == 0) return 0;
    if (event == nullptr) return 1;
    switch (event->type) {
        case kWindowLayout:
            if (gfx::IRenderable* backdrop = GetBackdrop(); backdrop != nullptr && window_) {
                gfx::IRenderableGroup* root = window_->GetRoot();
                // The scale is the root's size over the backdrop's own size, so an 800 wide
                // backdrop on a 480 wide root gets 0.6. The test for sizes above zero avoids a
                // division by zero.
                const float bw = BoxWidth(backdrop), bh = BoxHeight(backdrop);
                if (root != nullptr && bw > 0 && bh > 0) {
                    const gfx::vec3 scale = {BoxWidth(root) / bw, BoxHeight(root) / bh, 1.0f};
                    backdrop->SetScale(&scale);
                }
            }
            BuildRows();
            break;
        case kWindowMessage:
            // A message with any first parameter restarts the idle time, but only parameter 0
            // means new keyboard text.
            idleClock_ = FrameTime();
            if (event->params[0] == 0) ShowKeyboardText();
            break;
        case kWindowTick:
            if (event->time > idleClock_ + kIdleMs) {
                // Set before closing, since the destructor gives no result for a timed-out entry.
                timedOut_ = 1;
                Close(true);
            }
            break;
        default:
            break;
    }
    return 1;
}

// Acts on the press alone, so the release of the same tap does nothing more. Touching outside
// keeps the text, just as Done does.
gfx::SEventAnswer EditTextFieldDialog::OnOutsideTouch(void* event, gfx::IObject* object) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    auto* dialog = IDialogWindow::FromObjectAs<EditTextFieldDialog>(object);
    if (dialog != nullptr && e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0)
        dialog->Accept();
    return {1, object != nullptr ? object->GetId() : 0};
}

gfx::SEventAnswer EditTextFieldDialog::OnRowTouch(void* event, gfx::IObject* object) {
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (e != nullptr && (e->flags & gfx::GUIEVENT_PRESS) != 0) WidgetHost().PostToggleKeyboard();
    return {1, object != nullptr ? object->GetId() : 0};
}

namespace {

// Every button first lets go of its pressed look.
void ReleaseEntryButton(gfx::IRenderable* item) {
    if (auto* button = dynamic_cast<gfx::IGUIItem*>(item)) button->SetValue(0, 0);
}

}  // namespace

void EditTextFieldDialog::OnClear(int32_t, gfx::IRenderable* item) {
    ReleaseEntryButton(item);
    WidgetHost().SetKeyboardText(u"");
    WidgetHost().HapticFeedback();
}

void EditTextFieldDialog::OnUndo(int32_t, gfx::IRenderable* item) {
    ReleaseEntryButton(item);
    if (EditTextFieldDialog* dialog = FromItem(item))
        WidgetHost().SetKeyboardText(dialog->undoText_.c_str());
    WidgetHost().HapticFeedback();
}

// Pasted text replaces the whole entry instead of being inserted. An empty pasteboard leaves the
// text alone, though the button still answers with haptic feedback.
void EditTextFieldDialog::OnPaste(int32_t, gfx::IRenderable* item) {
    ReleaseEntryButton(item);
    const std::string pasted = WidgetHost().GetPasteboardText();
    if (!pasted.empty()) {
        // A pasteboard that is not UTF-8 converts to nothing: the text stays.
        const WString wide = util::WideFromUtf8(pasted.c_str());
        const std::u16string text(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
        if (!text.empty()) WidgetHost().SetKeyboardText(text.c_str());
    }
    WidgetHost().HapticFeedback();
}

void EditTextFieldDialog::OnDone(int32_t, gfx::IRenderable* item) {
    ReleaseEntryButton(item);
    if (EditTextFieldDialog* dialog = FromItem(item)) dialog->Accept();
    WidgetHost().HapticFeedback();
}

}  // namespace ovix::mp::ui

// Value formats, value labels and the editor that makes a value label a
// tappable field opening the player's text entry.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "ovixgfx/input_event.h"
#include "ovixgfx/label.h"
#include "oxalib/fstring.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// Below these magnitudes a value prints as 0, so no "-0.00" is written.
constexpr float kFloatEpsilon = 1.1920929e-7f;            // 2^-23
constexpr double kDoubleEpsilon = 2.220446049250313e-16;  // 2^-52
// A touch that ends within this squared distance of its start is a tap.
constexpr int64_t kTapDistanceSquared = 226;

// Text entry keyboard modes.
constexpr int32_t kEntryText = 0;
constexpr int32_t kEntryNumber = 1;

// NaN is caught first because no comparison with it holds and it has no integer value. As a float,
// 2147483647 is 2^31, so the upper test stops the first float that no longer fits. 2.5 gives 3 and
// -2.5 gives -3.
int32_t RoundToInt(float v) {
    if (std::isnan(v)) return 0;
    // Halves away from zero; the ends of the range saturate.
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::lround(v));
}

// Formats 1 to 9 of a float; false for any other format.
bool FormatFixed(int32_t format, float v, std::string& out) {
    // Formats 1 to 3 print two, three and four decimals, formats 4 to 6 one, two and three: 1.5 is
    // "1.50" in format 1 and "1.5" in format 4.
    static const char* const kFloatFormats[6] = {"%.02f",   "%.03f",   "%.04f",
                                                 "%01.01f", "%01.02f", "%01.03f"};
    static const char* const kIntFormats[3] = {"%d", "%02d", "%04d"};
    // The longest text is the largest negative float in format 3: a sign, 39 digits, the point and
    // four decimals, 45 characters and the terminator, so nothing is cut.
    char buffer[64];
    if (format >= 1 && format <= 6) {
        if (std::fabs(v) < kFloatEpsilon) v = 0;
        std::snprintf(buffer, sizeof(buffer), kFloatFormats[format - 1], static_cast<double>(v));
    } else if (format >= 7 && format <= 9) {
        // Whole-number formats round rather than cut: 7.6 in format 8 prints "08".
        std::snprintf(buffer, sizeof(buffer), kIntFormats[format - 7], RoundToInt(v));
    } else {
        // `out` stays untouched here, so the callers go on to the plain text of their own type.
        return false;
    }
    out = buffer;
    return true;
}

// A typed number as C reads it in the "C" locale (a comma taken for the
// point, spaces around it allowed, anything after the number ignored): true
// with the value for a finite number of the type, false for a text that
// reads as none ("nan", "inf", "1e40" in a float, 4096 nines). A text without
// any number ("", "abc") is 0 as it always was; "-0" gives 0.
template <class F>
bool ReadTypedNumber(const char16_t* text, F& out) {
    std::string ascii;
    for (const char16_t* c = text; *c != 0; ++c) {
        // Refusing units above 0x7f keeps the narrowing to char below lossless.
        if (*c > 0x7f) return false;
        // A comma is never a thousands mark: "1,234" reads as 1.234.
        ascii += *c == u',' ? '.' : static_cast<char>(*c);
    }
    const size_t first = ascii.find_first_not_of(' ');
    if (first == std::string::npos) {
        out = 0;
        return true;
    }
    const size_t last = ascii.find_last_not_of(' ');
    const char* begin = ascii.data() + first;
    const char* end = ascii.data() + last + 1;
    // from_chars takes a leading minus but no plus, so "+5" would otherwise count as no number and
    // give 0.
    if (*begin == '+') ++begin;
    F value{};
    // The end that from_chars reports is not looked at, which is what lets "12abc" give 12.
    const std::from_chars_result r = std::from_chars(begin, end, value);
    // This error means that no number was found, unlike a number out of range, which the next test
    // refuses.
    if (r.ec == std::errc::invalid_argument) {
        out = 0;
        return true;
    }
    // from_chars accepts "inf" and "nan" without an error, so the finite test is needed besides
    // the error code.
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    // Negative zero compares equal to zero, so this also drops its sign.
    out = value == 0 ? F(0) : value;
    return true;
}

// Only the pointer type changes; nothing is copied, so the result lives as long as `text`.
const unsigned short* Units(const char16_t* text) {
    return reinterpret_cast<const unsigned short*>(text);
}

// A value in the format's fixed digits, else as the shortest text of its
// type, one within the type's `epsilon` of zero as 0.
template <class T>
std::string FormatFloating(int32_t format, T value, T epsilon,
                           std::size_t (*to_text)(T, char*) noexcept) {
    std::string out;
    if (FormatFixed(format, static_cast<float>(value), out)) return out;
    if (std::fabs(value) < epsilon) value = 0;
    // The string returned is built from the bare pointer, so `to_text` has to leave a terminated
    // text within this size.
    char buffer[oxa::strings::float_text_units];
    to_text(value, buffer);
    return buffer;
}

}  // namespace

}  // namespace ovix::mp

namespace ovix::mp::ui {

std::string FormatValue(int32_t format, float value) {
    return FormatFloating(format, value, kFloatEpsilon, &oxa::strings::float_to_text);
}

std::string FormatValue(int32_t format, double value) {
    return FormatFloating(format, value, kDoubleEpsilon, &oxa::strings::double_to_text);
}

std::string FormatValue(int32_t format, int32_t value) {
    std::string out;
    // A format outside 1 to 9 falls through to plain decimal digits: 7 is "07" in format 8 and "7"
    // in format 0.
    if (FormatFixed(format, static_cast<float>(value), out)) return out;
    oxa::strings::append_int32(out, value);
    return out;
}

std::string FormatValue(int32_t format, int64_t value) {
    std::string out;
    if (FormatFixed(format, static_cast<float>(value), out)) return out;
    oxa::strings::append_int64(out, value);
    return out;
}

// Sets the text, shrinks the label's box to it and centres the box in the parent. The answer is
// SetText's own, whether or not there was a parent to centre in.
bool SetCentredLabelText(ovix::gfx::IGUITextLabel* label, const std::string& text, uint32_t flags) {
    if (label == nullptr) return false;
    const WText wide = util::WideFromUtf8(text.c_str());
    const bool set = label->SetText(wide.c_str(), static_cast<uint32_t>(wide.length()), flags);
    // Measured only after SetText, since the box and the position must fit the new text. Without a
    // size the height counts as 0.
    const float* size = label->GetTextSize();
    const float w = label->GetTextWidth(), h = size != nullptr ? size[1] : 0;
    label->SetBoxes(0, 0, w, h);
    ovix::gfx::IPositional* parent = label->parent;
    if (parent == nullptr) return set;
    const float pw = parent->boundingBox[2] - parent->boundingBox[0];
    const float ph = parent->boundingBox[3] - parent->boundingBox[1];
    // Only the text's half height is divided by the stretch, not its width. With a stretch of 1, a
    // 50 by 20 text in a 200 by 40 parent lands at (75, 10).
    const ovix::gfx::vec3 at = {(pw - w) / 2, ph / 2 - (h / 2) / dialogs::Stretch(1), 0};
    label->SetPosition(&at);
    return set;
}

void SetLabelText(ovix::gfx::IGUITextLabel* label, const std::string& text, uint32_t flags) {
    SetCentredLabelText(label, text, flags);
}

void SetLabelValue(ovix::gfx::IGUITextLabel* label, int32_t format, int32_t value) {
    if (label != nullptr) SetLabelText(label, FormatValue(format, value), 0);
}

void SetLabelValueF(ovix::gfx::IGUITextLabel* label, int32_t format, float value) {
    if (label != nullptr) SetLabelText(label, FormatValue(format, value), 0);
}

}  // namespace ovix::mp::ui

namespace ovix::mp {

// Takes the record over from the caller: without a label it is deleted here, so it must come from
// `new` and the caller must not delete it.
void AttachLabelEditorRecord(ovix::gfx::IGUITextLabel* label, IDialogWindow::SLabelEditorUD* ud) {
    if (label == nullptr) {
        delete ud;
        return;
    }
    // A label in a group (a value box) makes the whole group the field.
    ovix::gfx::IObject* target = label;
    if (label->parent != nullptr && label->parent->GetKind() == ovix::gfx::KIND_GROUP)
        target = label->parent;
    // The record and the callback must sit on the same object, because OnLabelTouch looks for the
    // record on the object it is called with.
    target->SetUserData(ud);
    target->SetEventCallback(&OnLabelTouch);
}

void IDialogWindow::MakeLabelEditable(ovix::gfx::IGUITextLabel* label, float* variable,
                                      int32_t format) {
    if (label == nullptr) return;
    // The kind must match the type of the variable: the touch and edit callbacks cast the pointer
    // by the kind alone. The label is tested above so that no record is made for nothing.
    AttachLabelEditorRecord(label,
                            new SLabelEditorUD(SLabelEditorUD::kFloat, variable, this, format));
}

void IListViewDialog::AttachLabelEditor(ovix::gfx::IGUITextLabel* label, int32_t* variable,
                                        int32_t format) {
    if (label == nullptr) return;
    AttachLabelEditorRecord(label,
                            new SLabelEditorUD(SLabelEditorUD::kInt32, variable, this, format));
}

// A press notes where the touch began; the release decides between a drag and a tap, and a tap
// opens the text entry with the current value. {0, 0} leaves the event unhandled.
ovix::gfx::SEventAnswer OnLabelTouch(void* event, ovix::gfx::IObject* label) {
    auto* e = static_cast<ovix::gfx::SGUIEvent*>(event);
    if (e == nullptr || label == nullptr) return {0, 0};
    using UD = IDialogWindow::SLabelEditorUD;
    auto* ud = dynamic_cast<UD*>(label->GetUserData());
    if (ud == nullptr) return {0, 0};
    const ovix::gfx::SEventAnswer handled = {1, label->GetId()};
    if ((e->flags & ovix::gfx::GUIEVENT_PRESS) != 0) {
        // The capture names this label by its id, so the release can tell whether it is still the
        // holder.
        if (e->pointer != nullptr) e->pointer->SetCapture(dialogs::kTouchCapture, label->GetId());
        ud->touchStart[0] = e->x;
        ud->touchStart[1] = e->y;
        return handled;
    }
    // Events that are neither press nor release change nothing, so the start point stays as the
    // press left it.
    if ((e->flags & ovix::gfx::GUIEVENT_RELEASE) == 0) return {0, 0};
    // Given up only while this label holds it, so another object's capture is not cleared. This
    // comes before the drag test, so a drag frees it too.
    if (e->pointer != nullptr && e->pointer->IsCapturing(dialogs::kTouchCapture, label->GetId()))
        e->pointer->SetCapture(dialogs::kTouchCapture, 0);
    // Widened before subtracting so that the squares cannot overflow. An offset of (15, 0) gives
    // 225 and is a tap; (15, 1) gives 226 and is a drag.
    const int64_t dx = static_cast<int64_t>(e->x) - ud->touchStart[0];
    const int64_t dy = static_cast<int64_t>(e->y) - ud->touchStart[1];
    if (dx * dx + dy * dy >= kTapDistanceSquared) return handled;  // a drag
    std::string text;
    int32_t mode = kEntryNumber;
    // Without a variable a text field opens nothing, while a number field still opens, showing
    // "?".
    void* v = ud->variable();
    switch (ud->kind) {
        case UD::kTextValue:
            if (v == nullptr) return handled;
            text = *static_cast<std::string*>(v);
            mode = kEntryText;
            break;
        case UD::kInt32:
            text = v != nullptr ? ui::FormatValue(ud->format, *static_cast<int32_t*>(v)) : "?";
            break;
        case UD::kInt64:
            text = v != nullptr ? ui::FormatValue(ud->format, *static_cast<int64_t*>(v)) : "?";
            break;
        case UD::kFloat:
            text = v != nullptr ? ui::FormatValue(ud->format, *static_cast<float*>(v)) : "?";
            break;
        case UD::kDouble:
            text = v != nullptr ? ui::FormatValue(ud->format, *static_cast<double*>(v)) : "?";
            break;
        default:
            text = "?";
            break;
    }
    if (ud->dialog == nullptr) return handled;
    WText wide;
    ToFStringW(wide, text);
    std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
    // The record travels as the user pointer and comes back to OnLabelEdited, so it must live
    // until the entry is done. `units` is a local, so its pointer holds only until this function
    // returns.
    OpenLabelEntry(*ud->dialog, units.c_str(), mode, &OnLabelEdited, ud);
    return handled;
}

// Stores the typed text in the record's variable by its kind, then tells the dialog.
void OnLabelEdited(const char16_t* text, void* record) {
    using UD = IDialogWindow::SLabelEditorUD;
    auto* ud = static_cast<UD*>(record);
    if (ud == nullptr) return;
    // A null text counts as an empty one: it empties a text value and sets a float or double to 0.
    const char16_t* t = text != nullptr ? text : u"";
    const bool empty = *t == 0;
    void* v = ud->variable();
    if (v != nullptr) {
        switch (ud->kind) {
            case UD::kTextValue: {
                auto* s = static_cast<std::string*>(v);
                // Cleared first, so an empty text leaves the string empty without a conversion.
                s->clear();
                if (!empty) {
                    std::size_t n = 0;
                    while (t[n] != 0) ++n;
                    util::Utf16ToUtf8(*s, Units(t), n);
                }
                break;
            }
            case UD::kInt32:
                *static_cast<int32_t*>(v) = oxa::strings::to_int32_u16(Units(t));
                break;
            case UD::kInt64:
                *static_cast<int64_t*>(v) = oxa::strings::to_int64_u16(Units(t));
                break;
            case UD::kFloat: {
                // A text that gives no finite number is refused: the field
                // keeps its value, so no gain or frequency becomes infinite.
                float parsed = 0;
                if (ReadTypedNumber(t, parsed)) *static_cast<float*>(v) = parsed;
                break;
            }
            case UD::kDouble: {
                double parsed = 0;
                // The same refusal as for a float, but with the range of a double: "1e40" is
                // stored here and refused there.
                if (ReadTypedNumber(t, parsed)) *static_cast<double*>(v) = parsed;
                break;
            }
            default:
                break;
        }
    }
    // Called after the store, so the dialog finds the new value, and also when the number was
    // refused or there was no variable.
    if (ud->dialog != nullptr) ud->dialog->OnEditDone(ud);
}

// Undoes what OpenLabelEntry did to the dialog, and only for the closed event; other events pass
// without effect.
void OnLabelEditorClosed(const IDialogWindow::SCloseInfo* info, void* dialog) {
    if (info == nullptr || info->type != kWindowClosed || dialog == nullptr) return;
    auto* d = static_cast<IDialogWindow*>(dialog);
    // The dialog must not keep a pointer to an entry that has closed.
    d->SetLabelEditor(nullptr);
    if (ovix::gfx::IGUIWindow* w = d->GetWindow())
        if (w->GetRoot() != nullptr) w->GetRoot()->SetVisible(1);
}

IDialogWindow* OpenLabelEntry(IDialogWindow& dialog, const char16_t* text, int32_t mode,
                              void (*done)(const char16_t* text, void* user), void* user) {
    IDialogWindow* entry = DialogHost().OpenTextEntry(text, mode, done, user);
    // Leaving before the dialog is touched matters: a dialog hidden without an entry would have no
    // close event to show it again.
    if (entry == nullptr) return nullptr;
    dialog.SetLabelEditor(entry);
    // The callback gets the dialog as a bare pointer, so the dialog must still exist when the
    // entry closes. It is set before the dialog is hidden, since it is what brings the dialog
    // back.
    entry->SetCloseCallback(&OnLabelEditorClosed, &dialog);
    if (ovix::gfx::IGUIWindow* w = dialog.GetWindow())
        if (w->GetRoot() != nullptr) w->GetRoot()->SetVisible(0);
    return entry;
}

}  // namespace ovix::mp

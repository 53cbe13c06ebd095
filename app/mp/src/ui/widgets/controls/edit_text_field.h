// The on-screen text entry that dialogs use to edit a text or number value.
// The platform keyboard does the typing: every text it sends replaces the
// entry's whole text, which this dialog shows wrapped on up to eight rows at
// the top of a dimmed screen, "?" while empty, each character as "*" when the
// caller masks the value. Four buttons under the last row clear the text,
// bring back the text it first showed, paste the pasteboard's text, or accept.
// Done, a tap outside the rows and a line feed from the keyboard accept the
// text; 30 s without keyboard input close the entry without a result. The
// caller's result callback gets the whole text (never cut to the rows) only
// when it was accepted.
//
// Ownership: the dialog framework owns the entry (it deletes itself when its
// window closes); the widget host keeps a plain pointer to the one open entry.
// Threads: the main thread inside the player's frame; keyboard text arrives
// through the player's keyboard text and a posted user event.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_window.h"

namespace ovix::gfx {
class IGUIButton;
class IGUIFont;
class IGUITextLabel;
class IRectangle;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

// How a text is cut into the entry's rows: each row takes whole characters
// (a surrogate pair is one) from where the previous row stopped, for as long
// as the row's width stays below `limit`; the character that would reach it
// starts the next row. At most `rows` rows; the text itself is not touched.
// A character wider than the limit on its own leaves the rows after it empty.
struct STextRow {
    size_t start;  // code units into the text
    size_t count;  // code units
    size_t characters;
};
using TextMeasure = float (*)(const char16_t* text, size_t count, void* user);
std::vector<STextRow> WrapTextRows(const std::u16string& text, size_t rows, float limit,
                                   TextMeasure measure, void* user);

class IEditTextFieldDialog : public IDialogWindow {};

class EditTextFieldDialog final : public IEditTextFieldDialog {
public:
    static constexpr const char* kWindowId = "EDIT-TF-SETUP";
    // The keyboard's owner kind while it types into the entry.
    static constexpr int32_t kKeyboardOwner = 2;
    static constexpr int32_t kRows = 8;
    static constexpr uint64_t kIdleMs = 30000;
    using ResultCallback = void (*)(const char16_t* text, void* user);

    EditTextFieldDialog(const char16_t* text, int32_t keyboard_mode);
    ~EditTextFieldDialog() override;

    // Opens a new entry on `text` (null when it cannot be made).
    static IEditTextFieldDialog* Show(const char16_t* text, int32_t keyboard_mode);

    bool Create(ovix::gfx::IDevice* device) override;
    bool CreateWindow() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    // Set by the caller right after opening; null forgets it.
    void SetResultCallback(ResultCallback callback, void* user) {
        result_ = callback;
        resultUser_ = user;
    }
    void SetMasked(bool masked) { masked_ = masked ? 1 : 0; }
    // The interface is about to be made anew (the window turned or was
    // resized) with the entry open: the text typed so far goes to the result
    // callback at once, as Done gives it, while the form the entry edits for
    // still stands (the new interface opens no entry). An entry left as it
    // opened, or emptied, gives nothing. The callback is forgotten either way.
    void HandOverBeforeRebuild();

    static ovix::gfx::SEventAnswer OnOutsideTouch(void* event, ovix::gfx::IObject* object);
    static ovix::gfx::SEventAnswer OnRowTouch(void* event, ovix::gfx::IObject* object);
    static void OnClear(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndo(int32_t value, ovix::gfx::IRenderable* button);
    static void OnPaste(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDone(int32_t value, ovix::gfx::IRenderable* button);

    // State the tests read.
    const std::u16string& Text() const { return text_; }
    const std::u16string& UndoText() const { return undoText_; }
    bool IsAccepted() const { return accepted_ != 0; }
    bool IsTimedOut() const { return timedOut_ != 0; }
    int32_t RowHeight() const { return rowHeight_; }
    ovix::gfx::IRectangle* RowBack(int32_t i) { return backs_[i]; }
    ovix::gfx::IGUITextLabel* RowLabel(int32_t i) { return labels_[i]; }
    // 0 paste, 1 undo, 2 clear, 3 done.
    ovix::gfx::IGUIButton* Button(int32_t i) { return buttons_[i]; }

private:
    enum EButton : int32_t { kPaste, kUndo, kClear, kDone, kButtonCount };
    static EditTextFieldDialog* FromItem(ovix::gfx::IRenderable* item);
    bool BuildRows();
    void ReleaseRows();
    void ShowKeyboardText();
    void ShowRow(int32_t i, const char16_t* text, size_t count);
    void PlaceButtons();
    void Accept();

    ResultCallback result_ = nullptr;
    void* resultUser_ = nullptr;
    uint8_t masked_ = 0;
    std::u16string text_;
    std::u16string opened_;  // the text the entry opened on
    // Held by the window's root layer.
    ovix::gfx::IRectangle* backs_[kRows] = {};
    ovix::gfx::IGUITextLabel* labels_[kRows] = {};
    uint64_t idleClock_ = 0;
    uint8_t accepted_ = 0;
    ovix::gfx::IGUIFont* font_ = nullptr;
    uint8_t timedOut_ = 0;
    int32_t keyboardMode_ = 0;
    uint8_t undoSaved_ = 0;
    std::u16string undoText_;
    ovix::gfx::IGUIButton* buttons_[kButtonCount] = {};
    int32_t rowHeight_ = 40;
};

}  // namespace ovix::mp::ui

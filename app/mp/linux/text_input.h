// The keyboard's text-input model: a local copy of the text the core's text
// field edits, with the marked text of an input method and the selection, so
// that the desktop's text input (typed text, composition, BackSpace, Return)
// behaves as a text field expects. Every edit goes to the core as a platform
// command: 14 for each typed code unit, 15 with the whole text after marked
// text or a replaced range, 16 for each backward deletion, 13 when the last
// model goes away. Positions and lengths count UTF-16 code units.
//
// Threads: the main thread (the window's event loop).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovix::mp::host {

// A range of code units; kNoLocation marks "no marked text".
struct STextRange {
    static constexpr int64_t kNoLocation = INT64_MAX;
    int64_t location = kNoLocation;
    int64_t length = 0;
    bool operator==(const STextRange&) const = default;
};

// What the model reaches beyond itself.
struct SKeyboardHooks {
    // APP_Command(id, flags, a, b): for command 15, `b` points at the text's
    // UTF-8 bytes, alive during the call.
    std::function<void(int32_t id, int32_t flags, int32_t a, int64_t b)> send;
    // The core's setting by name ("WindowBGColor").
    std::function<std::string(const char* key)> setting;
    // Asked when the last model went away: the keyboard is hidden.
    std::function<void()> hide;
    // The number of live models; shared by every model of one host.
    std::atomic<int32_t>* views = nullptr;
};

// The keyboard kinds the core asks for.
enum class EKeyboardType : int32_t { kText = 0, kNumbers = 1, kWebAddress = 2 };
// What the desktop's input would be told (the phone's keyboard kinds).
inline constexpr int32_t kKeyboardDefault = 0;
inline constexpr int32_t kKeyboardNumbersAndPunctuation = 2;
inline constexpr int32_t kKeyboardWebAddress = 3;
inline constexpr int32_t kReturnKeyDefault = 0;
inline constexpr int32_t kReturnKeyDone = 9;
inline constexpr int32_t kAppearanceDark = 1;
inline constexpr int32_t kAppearanceLight = 2;

// Directions of the position steps.
enum class ETextDirection : int32_t { kRight = 2, kLeft = 3, kUp = 4, kDown = 5 };

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

class CKeyboardTextModel {
public:
    // `initial` is UTF-8 or null; the caret goes after its last character.
    CKeyboardTextModel(int32_t type, const char* initial, SKeyboardHooks hooks);
    ~CKeyboardTextModel();
    CKeyboardTextModel(const CKeyboardTextModel&) = delete;
    CKeyboardTextModel& operator=(const CKeyboardTextModel&) = delete;

    // The edits of the text input.
    void InsertText(std::u16string_view text);
    void DeleteBackward();
    void SetMarkedText(std::u16string_view marked, STextRange selected);
    void UnmarkText() { marked_.location = STextRange::kNoLocation; }
    void ReplaceRange(STextRange range, std::u16string_view text);
    // Sends typed text as commands 14: one unit alone whatever it is; longer
    // texts without their leading white space.
    void SendTextToCore(std::u16string_view text);
    // Forgets the edited text without telling the core.
    void CancelAndClose() { store_.reset(); }

    // The desktop's text events mapped onto the edits: committed text,
    // composition (start and length of its selection, in code points as the
    // desktop counts them), BackSpace and Return.
    void OnTextInput(const char* utf8);
    void OnTextEditing(const char* utf8, int32_t start, int32_t length);
    void OnBackspace() { DeleteBackward(); }
    void OnReturn() { InsertText(u"\n"); }

    bool HasText() const { return !text_.empty(); }
    const std::u16string& Text() const { return text_; }
    const std::optional<std::u16string>& Store() const { return store_; }
    STextRange Selection() const { return selection_; }
    void SetSelection(STextRange range) { selection_ = range; }
    // None when there is no marked text.
    std::optional<STextRange> MarkedRange() const;
    std::u16string TextInRange(STextRange range) const;

    int64_t EndOfDocument() const { return static_cast<int64_t>(text_.size()); }
    static STextRange RangeBetween(int64_t a, int64_t b);
    // None below 0 or past the end.
    std::optional<int64_t> PositionFrom(int64_t index, int64_t offset) const;
    // Clamped to the text.
    int64_t PositionFrom(int64_t index, ETextDirection direction, int64_t offset) const;

    int32_t KeyboardType() const;
    int32_t ReturnKeyType() const;
    // Light above a background luminance of 0.5 ("WindowBGColor" answers
    // "colour|luminance"), else dark.
    int32_t KeyboardAppearance() const;

private:
    bool HasMarkedText() const {
        return marked_.location != STextRange::kNoLocation && marked_.length > 0;
    }
    void Replace(int64_t location, int64_t length, std::u16string_view with);
    void SendWholeText();

    int32_t type_;
    std::optional<std::u16string> store_;  // the text after the last edit
    std::u16string text_;
    STextRange marked_;
    STextRange selection_;
    SKeyboardHooks hooks_;
};

}  // namespace ovix::mp::host

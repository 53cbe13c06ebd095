/*
 * Applies the desktop's typing, composition and deletion to a local UTF-16 text and passes each
 * edit on to the core through the send hook. The event entry points convert UTF-8 and call the
 * edits; these change the text through Replace, then set the selection and the marked range, store
 * a copy of the result and send a command last. Marked text takes precedence over the selection:
 * while there is some, the next insertion, deletion or composition replaces it. Live models share
 * a counter through the hooks, and the destructor that brings it to zero reports the closed
 * keyboard.
 */
#include "linux/text_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "linux/platform_commands.h"
#include "util/text.h"

namespace ovix::mp::host {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr int32_t kBackspaceArgument = -1;
// Command 15 runs at once under the core's lock, while the copy lives.
constexpr int32_t kTextCommandFlags = kCommandAtOnce | kCommandOrdinary;
constexpr size_t kSettingBufferSize = 128;
constexpr float kLightBackground = 0.5f;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The white space a typed text loses at its start.
bool IsKeyboardWhitespace(char16_t u) {
    // Besides spaces and line breaks this takes U+200B to U+200F, the zero-width characters and
    // direction marks, and the byte order mark U+FEFF.
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x00A0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200F) || u == 0x2028 || u == 0x2029 || u == 0x202F ||
           u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its lower ten 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Code units of the first `points` code points of `text`.
int64_t UnitsOfPoints(const std::u16string& text, int64_t points) {
    int64_t units = 0;
    for (int64_t p = 0; p < points && units < static_cast<int64_t>(text.size()); ++p) {
        // A surrogate without its partner counts as one point of one unit, so the walk goes on
        // over broken text and stays within its end.
        units += (IsHighSurrogate(text[units]) && units + 1 < static_cast<int64_t>(text.size()) &&
                  IsLowSurrogate(text[units + 1]))
                     ? 2
                     : 1;
    }
    return units;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t c = 0;
        char32_t lowest = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, lowest = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, lowest = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, lowest = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The whole sequence must fit in the text before its following bytes are read; a text cut
        // off inside a character fails here.
        bool ok = i + extra < text.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Values below `lowest` are overlong forms, and surrogates are not valid in UTF-8. A
        // failure skips just the first byte, so the bytes C0 80 give two U+FFFD: one for the
        // overlong form, one for the 80 that then starts nothing.
        if (!ok || c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        AppendUtf16(out, c);
        i += extra + 1;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) { return util::Utf8OfUtf16Lossy(text); }

CKeyboardTextModel::CKeyboardTextModel(int32_t type, const char* initial, SKeyboardHooks hooks)
    : type_(type),
      text_(initial != nullptr ? Utf16FromUtf8(initial) : std::u16string()),
      hooks_(std::move(hooks)) {
    selection_ = {EndOfDocument(), 0};
    if (hooks_.views != nullptr) hooks_.views->fetch_add(1);
}

CKeyboardTextModel::~CKeyboardTextModel() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last model.
    // Without a counter nothing is sent or hidden.
    if (hooks_.views == nullptr || hooks_.views->fetch_sub(1) != 1) return;
    if (hooks_.send) hooks_.send(PCMD_KEYBOARD_CLOSED, kCommandOrdinary, 0, 0);
    if (hooks_.hide) hooks_.hide();
}

void CKeyboardTextModel::Replace(int64_t location, int64_t length, std::u16string_view with) {
    const auto size = static_cast<int64_t>(text_.size());
    // The location is clamped first, since the limit for the length depends on it.
    // std::u16string::replace throws when the position lies past the end; here such a position
    // becomes an append.
    location = std::clamp<int64_t>(location, 0, size);
    length = std::clamp<int64_t>(length, 0, size - location);
    text_.replace(static_cast<size_t>(location), static_cast<size_t>(length), with);
}

void CKeyboardTextModel::SendWholeText() {
    if (!hooks_.send) return;
    // The core reads the copy while the command runs (flag 4).
    const std::string copy = Utf8FromUtf16(text_);
    hooks_.send(PCMD_KEYBOARD_TEXT, kTextCommandFlags, static_cast<int32_t>(copy.size()),
                static_cast<int64_t>(reinterpret_cast<intptr_t>(copy.c_str())));
}

void CKeyboardTextModel::SendTextToCore(std::u16string_view text) {
    if (text.empty() || !hooks_.send) return;
    size_t start = 0;
    // A lone space is sent, but of " a" just the "a", and of two spaces nothing.
    if (text.size() >= 2) {
        while (start < text.size() && IsKeyboardWhitespace(text[start])) ++start;
    }
    for (size_t i = start; i < text.size(); ++i)
        hooks_.send(PCMD_KEYBOARD_CHAR, kCommandOrdinary, text[i], 0);
}

void CKeyboardTextModel::InsertText(std::u16string_view text) {
    const auto length = static_cast<int64_t>(text.size());
    int64_t caret = 0;
    if (!HasMarkedText()) {
        Replace(selection_.location, selection_.length, text);
        caret = selection_.location + length;
    } else {
        // The committed text takes the place of the composition, not of the selection inside it:
        // marked text at 3 with length 2, committed as 4 units, leaves the caret at 7.
        Replace(marked_.location, marked_.length, text);
        caret = marked_.location + length;
    }
    marked_ = {};
    selection_ = {caret, 0};
    store_ = text_;
    SendTextToCore(text);
}

void CKeyboardTextModel::DeleteBackward() {
    if (!HasMarkedText()) {
        if (selection_.length > 0) {
            Replace(selection_.location, selection_.length, {});
        } else if (selection_.location > 0) {
            // The whole character before the caret: both halves of a
            // surrogate pair go together.
            const int64_t caret = std::min<int64_t>(selection_.location, EndOfDocument());
            int64_t units = 1;
            // At least two units must precede the caret before both are looked at. In "a" followed
            // by a surrogate pair, the caret goes from 3 to 1.
            if (caret >= 2 && IsLowSurrogate(text_[caret - 1]) && IsHighSurrogate(text_[caret - 2]))
                units = 2;
            Replace(caret - units, units, {});
            selection_.location = caret - units;
        }
    } else {
        Replace(marked_.location, marked_.length, {});
        selection_.location = marked_.location;
        marked_.length = 0;
    }
    marked_.location = STextRange::kNoLocation;
    selection_.length = 0;
    store_ = text_;
    // The core gets one command whichever branch ran, also when the caret stood at 0 and the text
    // did not change.
    if (hooks_.send) hooks_.send(PCMD_KEYBOARD_BACKSPACE, kCommandOrdinary, kBackspaceArgument, 0);
}

void CKeyboardTextModel::SetMarkedText(std::u16string_view marked, STextRange selected) {
    int64_t start = 0;
    if (!HasMarkedText()) {
        Replace(selection_.location, selection_.length, marked);
        start = selection_.location;
    } else {
        Replace(marked_.location, marked_.length, marked);
        start = marked_.location;
    }
    // An empty `marked` gives length 0, which HasMarkedText takes as no marked text, so the
    // composition has ended.
    marked_ = {start, static_cast<int64_t>(marked.size())};
    // `selected` counts from the start of the marked text: with the start at 5, {1, 1} becomes {6,
    // 1} in the document.
    selection_ = {start + selected.location, selected.length};
    store_ = text_;
    SendWholeText();
}

void CKeyboardTextModel::ReplaceRange(STextRange range, std::u16string_view text) {
    // A range that ends at or before the selection moves it by the difference in length: with the
    // caret at 10, 5 units in place of {2, 3} put it at 12.
    if (range.location + range.length <= selection_.location)
        selection_.location += static_cast<int64_t>(text.size()) - range.length;
    Replace(range.location, range.length, text);
    store_ = text_;
    SendWholeText();
}

void CKeyboardTextModel::OnTextInput(const char* utf8) {
    if (utf8 == nullptr) return;
    InsertText(Utf16FromUtf8(utf8));
}

void CKeyboardTextModel::OnTextEditing(const char* utf8, int32_t start, int32_t length) {
    const std::u16string marked = utf8 != nullptr ? Utf16FromUtf8(utf8) : std::u16string();
    // The desktop counts the composition's cursor in characters.
    const int64_t from = UnitsOfPoints(marked, std::max(start, 0));
    // Both ends are converted from the start of the text and then subtracted, because a character
    // may take two units. For "a", a surrogate pair and "b", start 1 and length 1 give units 1 to
    // 3, so {1, 2}.
    const int64_t to = UnitsOfPoints(marked, std::max(start, 0) + std::max(length, 0));
    // Without this return, an empty composition event would delete the selected text and send the
    // whole text again.
    if (marked.empty() && !HasMarkedText()) return;
    SetMarkedText(marked, {from, to - from});
}

std::optional<STextRange> CKeyboardTextModel::MarkedRange() const {
    if (!HasMarkedText()) return std::nullopt;
    return marked_;
}

std::u16string CKeyboardTextModel::TextInRange(STextRange range) const {
    const auto size = static_cast<int64_t>(text_.size());
    const int64_t from = std::clamp<int64_t>(range.location, 0, size);
    const int64_t length = std::clamp<int64_t>(range.length, 0, size - from);
    return text_.substr(static_cast<size_t>(from), static_cast<size_t>(length));
}

STextRange CKeyboardTextModel::RangeBetween(int64_t a, int64_t b) {
    return {std::min(a, b), a > b ? a - b : b - a};
}

std::optional<int64_t> CKeyboardTextModel::PositionFrom(int64_t index, int64_t offset) const {
    const int64_t result = index + offset;
    if (result < 0 || result > EndOfDocument()) return std::nullopt;
    return result;
}

int64_t CKeyboardTextModel::PositionFrom(int64_t index, ETextDirection direction,
                                         int64_t offset) const {
    // Up and down leave the index where it is, as the model knows no lines.
    int64_t result = index;
    if (direction == ETextDirection::kRight) result = index + offset;
    if (direction == ETextDirection::kLeft) result = index - offset;
    return std::clamp<int64_t>(result, 0, EndOfDocument());
}

int32_t CKeyboardTextModel::KeyboardType() const {
    if (type_ == static_cast<int32_t>(EKeyboardType::kNumbers))
        return kKeyboardNumbersAndPunctuation;
    if (type_ == static_cast<int32_t>(EKeyboardType::kWebAddress)) return kKeyboardWebAddress;
    return kKeyboardDefault;
}

int32_t CKeyboardTextModel::ReturnKeyType() const {
    return type_ == static_cast<int32_t>(EKeyboardType::kNumbers) ||
                   type_ == static_cast<int32_t>(EKeyboardType::kWebAddress)
               ? kReturnKeyDone
               : kReturnKeyDefault;
}

int32_t CKeyboardTextModel::KeyboardAppearance() const {
    std::string value = hooks_.setting ? hooks_.setting("WindowBGColor") : std::string();
    // The value is cut to 127 characters; a bar beyond them is not found, and the answer is dark.
    if (value.size() >= kSettingBufferSize) value.resize(kSettingBufferSize - 1);
    const size_t bar = value.find('|');
    if (bar == std::string::npos) return kAppearanceDark;
    // strtof gives 0 when no number follows the bar, which also means dark. An answer ending in
    // "|0.73" is light, one ending in "|0.5" dark.
    const float luminance = std::strtof(value.c_str() + bar + 1, nullptr);
    return luminance > kLightBackground ? kAppearanceLight : kAppearanceDark;
}

}  // namespace ovix::mp::host

// The data text of a settings row: items "key:value;" one after another,
// every item closed by its semicolon. Writers build it item by item; readers
// cut it at ";" and each piece at ":".
//
// Values taken from outside text (a theme file name, a locale, a speaker or
// format text, a name prefix, tags) may hold the item separators, so the
// writer puts them in as "%25", "%3A" and "%3B" for '%', ':' and ';'; every
// reader turns exactly these three upper-case sequences back after cutting.
// Numbers and the program's own names never hold them and go in unchanged.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovix::mp::settings {

// One piece of a data text, as cut: the key before the first colon and the
// value up to the next colon or the piece's end (still in its stored form).
struct SSettingItem {
    std::string_view key;
    std::string_view rawValue;
    // The whole piece as stored, for rewrites that copy an item unchanged.
    std::string_view piece;
    // The value with the three sequences turned back.
    std::string Value() const;
};

// Walks the pieces of a data text in order: empty pieces are skipped, the
// closing semicolon adds none.
class SettingItemReader {
public:
    explicit SettingItemReader(std::string_view text) : rest_(text) {}
    // The next item; false at the end.
    bool Next(SSettingItem& item);

private:
    std::string_view rest_;
};

// The first item of a key (exact, case-sensitive), value turned back.
bool FindSettingValue(std::string_view text, std::string_view key, std::string& out);

// '%' -> "%25", ':' -> "%3A", ';' -> "%3B"; nothing else changes.
void AppendEscapedSettingText(std::string& out, std::string_view text);
// Exactly "%25", "%3A" and "%3B" (upper case) back; anything else is kept.
std::string UnescapeSettingText(std::string_view text);

// Builds a data text item by item ("key:value;").
class SettingTextWriter {
public:
    // Text from outside, escaped.
    SettingTextWriter& AddText(std::string_view key, std::string_view value);
    // The program's own text (names, lists it built of numbers and names),
    // unchanged.
    SettingTextWriter& AddName(std::string_view key, std::string_view value);
    SettingTextWriter& AddBool(std::string_view key, bool value);
    SettingTextWriter& AddInt32(std::string_view key, int32_t value);
    SettingTextWriter& AddUInt32(std::string_view key, uint32_t value);
    SettingTextWriter& AddInt64(std::string_view key, int64_t value);
    // Seven digits in all, cut off, no exponent (SettingFloatText below).
    SettingTextWriter& AddFloat(std::string_view key, float value);

    const std::string& Text() const { return text_; }

private:
    std::string& Open(std::string_view key);
    std::string text_;
};

// A float's text as every writer of settings and preset files puts it:
// seven digits in all, cut off, no exponent (the foundation's float text).
std::string SettingFloatText(float value);

// The scalar readers of a value (already turned back). An empty value reads
// as false, 0 or 0.0.
bool ReadSettingBool(const std::string& value);
int32_t ReadSettingInt32(const std::string& value);
uint32_t ReadSettingUInt32(const std::string& value);
int64_t ReadSettingInt64(const std::string& value);
float ReadSettingFloat(const std::string& value);
// A float text as the writers above put it (seven digits, cut off) reads
// back as a float that is written again as the same text, so a value does
// not drift at each save and load. Shared by every float the settings and
// the preset files read.
float ReadFloatText(const char* text);

// An indexed key "Name_3": the name before the first "_" and the index read
// as unsigned decimal after it; a key without "_" has index 0.
void SplitIndexedKey(std::string_view key, std::string_view& name, uint32_t& index);

}  // namespace ovix::mp::settings

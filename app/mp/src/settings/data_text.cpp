/*
 * Turns settings into "key:value;" text and back again. SettingTextWriter appends item after item
 * to one string, coding outside text through the kEscapes table. SettingItemReader cuts such a
 * text into views, and Value() turns the coded separators back after the cutting, so a separator
 * inside a value cannot split its item. Floats take a longer way back: ReadFloatText looks near
 * the parsed number for a float that SettingFloatText writes as the same value.
 */
#include "settings/data_text.h"

#include <charconv>
#include <cmath>

#include "oxalib/fstring.h"

namespace ovix::mp::settings {

namespace {

// The three sequences a writer puts in for the separators; matched with
// their letters in upper case only, as written.
struct SEscape {
    char plain;
    std::string_view coded;
};
// Writing and reading both walk this table, so a sequence changed here changes in both directions
// at once; texts already stored keep the old one.
constexpr SEscape kEscapes[] = {{'%', "%25"}, {':', "%3A"}, {';', "%3B"}};

}  // namespace

std::string SSettingItem::Value() const { return UnescapeSettingText(rawValue); }

// The item's views point into the text given to the constructor, so that text must outlive the
// item. "a:b:c;" gives key "a", value "b" and the piece "a:b:c"; a piece without a colon is all
// key with an empty value. A last piece without its semicolon is still returned.
bool SettingItemReader::Next(SSettingItem& item) {
    while (!rest_.empty()) {
        const std::size_t end = rest_.find(';');
        const std::string_view piece = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        if (piece.empty()) continue;
        const std::size_t colon = piece.find(':');
        item.piece = piece;
        item.key = piece.substr(0, colon);
        if (colon == std::string_view::npos) {
            item.rawValue = {};
        } else {
            const std::string_view after = piece.substr(colon + 1);
            item.rawValue = after.substr(0, after.find(':'));
        }
        return true;
    }
    return false;
}

bool FindSettingValue(std::string_view text, std::string_view key, std::string& out) {
    // A piece such as ":x" has an empty key, so an empty search key would match it. On false,
    // `out` keeps what it held.
    if (key.empty()) return false;
    SettingItemReader reader(text);
    SSettingItem item;
    while (reader.Next(item)) {
        if (item.key == key) {
            out = item.Value();
            return true;
        }
    }
    return false;
}

void AppendEscapedSettingText(std::string& out, std::string_view text) {
    for (const char c : text) {
        bool coded = false;
        for (const SEscape& e : kEscapes) {
            if (c == e.plain) {
                out.append(e.coded);
                coded = true;
                break;
            }
        }
        if (!coded) out.push_back(c);
    }
}

// One pass, and a decoded character is not looked at again. This is why '%' must be coded too: the
// outside text "%3A" is stored as "%253A" and comes back as "%3A", not as ":".
std::string UnescapeSettingText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '%') {
            for (const SEscape& e : kEscapes) {
                // substr stops at the end of the text, so a cut-off "%2" there matches nothing and
                // is copied as it stands.
                if (text.substr(i, e.coded.size()) == e.coded) {
                    out.push_back(e.plain);
                    i += e.coded.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) out.push_back(text[i++]);
    }
    return out;
}

// Hands back the buffer itself with "key:" already in it; the caller appends the value and must
// then add the semicolon, or the next item runs into this one.
std::string& SettingTextWriter::Open(std::string_view key) {
    text_.append(key);
    text_.push_back(':');
    return text_;
}

SettingTextWriter& SettingTextWriter::AddText(std::string_view key, std::string_view value) {
    AppendEscapedSettingText(Open(key), value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddName(std::string_view key, std::string_view value) {
    // No coding here: a value "a;b" under key "K" would be read back as the item K with "a" and a
    // second item with the key "b".
    Open(key).append(value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddBool(std::string_view key, bool value) {
    oxa::strings::append_bool(Open(key), value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddInt32(std::string_view key, int32_t value) {
    oxa::strings::append_int32(Open(key), value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddUInt32(std::string_view key, uint32_t value) {
    oxa::strings::append_uint32(Open(key), value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddInt64(std::string_view key, int64_t value) {
    oxa::strings::append_int64(Open(key), value);
    text_.push_back(';');
    return *this;
}

SettingTextWriter& SettingTextWriter::AddFloat(std::string_view key, float value) {
    oxa::strings::append_float(Open(key), value);
    text_.push_back(';');
    return *this;
}

std::string SettingFloatText(float value) {
    std::string out;
    oxa::strings::append_float(out, value);
    return out;
}

bool ReadSettingBool(const std::string& value) { return oxa::strings::to_bool(value.c_str()); }
int32_t ReadSettingInt32(const std::string& value) { return oxa::strings::to_int32(value.c_str()); }
uint32_t ReadSettingUInt32(const std::string& value) {
    return oxa::strings::to_uint32(value.c_str());
}
int64_t ReadSettingInt64(const std::string& value) { return oxa::strings::to_int64(value.c_str()); }
namespace {

// The decimal value of a float text, as a double; false when it reads as none.
bool DecimalValue(std::string number, double& out) {
    // from_chars takes neither leading blanks nor a plus sign and knows the point alone as decimal
    // separator, so the text is brought into that form first: " +0,5" becomes "0.5".
    const size_t first = number.find_first_not_of(' ');
    number.erase(0, first == std::string::npos ? number.size() : first);
    const size_t comma = number.find(',');
    if (comma != std::string::npos) number[comma] = '.';
    if (!number.empty() && number[0] == '+') number.erase(0, 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), out);
    // Text after the number does not make it fail; the digits up to there count.
    return error == std::errc() && end != number.data();
}

}  // namespace

// The foundation's float parse, nudged to the float that is written back as
// the same text. The writer cuts digits off, and for values below 4 it makes
// them in float arithmetic, so the nearest float may be written one digit
// lower at the next save: of the floats within two steps of the foundation's
// value, the first whose text has the value read is taken, the one farther
// from zero tried first.
float ReadFloatText(const char* text) {
    const float nearest = oxa::strings::to_float(text);
    double exact = 0.0;
    if (!std::isfinite(nearest) || !DecimalValue(text, exact)) return nearest;
    // `away` becomes the float closest to zero that is not below the text's value in size. For
    // "0.7" the cast gives 0.69999999, whose digits cut off would read 0.69999..., so one step
    // outward gives 0.70000005, which is cut to 0.7 again.
    float away = static_cast<float>(exact);
    if (!std::isfinite(away)) return nearest;
    if (std::fabs(static_cast<double>(away)) < std::fabs(exact))
        away = std::nextafter(away, exact < 0 ? -INFINITY : INFINITY);
    // The distance to the next float grows with the value, so the limit of two steps is measured
    // at the value itself.
    const float step = std::fabs(std::nextafter(nearest, INFINITY) - nearest);
    // Only a nudge of the foundation's value, never another number.
    if (std::fabs(away - nearest) > step * 2) away = nearest;
    const float up = std::nextafter(nearest, INFINITY), down = std::nextafter(nearest, -INFINITY);
    for (const float candidate :
         {away, nearest, up, down, std::nextafter(up, INFINITY), std::nextafter(down, -INFINITY)}) {
        double written = 0.0;
        // The comparison is between numbers, not texts, so "0.7" and "0.700000" count as equal.
        if (DecimalValue(SettingFloatText(candidate), written) && written == exact)
            return candidate;
    }
    // No candidate wrote the same value, as happens when the text holds more digits than the
    // writer puts out; the value is then at most two steps from the parsed one.
    return away;
}

float ReadSettingFloat(const std::string& value) {
    return value.empty() ? 0.0f : ReadFloatText(value.c_str());
}

void SplitIndexedKey(std::string_view key, std::string_view& name, uint32_t& index) {
    const std::size_t cut = key.find('_');
    name = key.substr(0, cut);
    // The cut is at the first "_", so in "A_B_3" the name is "A" and the index is parsed from
    // "B_3".
    index = cut == std::string_view::npos
                ? 0
                : oxa::strings::dec_to_uint32(std::string(key.substr(cut + 1)).c_str());
}

}  // namespace ovix::mp::settings

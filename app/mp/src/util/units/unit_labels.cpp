/*
 * Turns raw audio values into short display texts. Numbers are scaled, rounded and joined with
 * words from Texts(), built as UTF-8 and then converted to WString. DSP labels come from one table
 * indexed by parameter kind, while format and tempo names are found by a linear search that gives
 * null for no match. Some WString functions replace their output and others append to it, so the
 * composed labels assign first and append afterwards.
 */
#include "util/units/unit_labels.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "oxalib/text.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp::util {

namespace {

struct SFormatName {
    const char* key;
    const char* name;
    const char* extension;
};

const SFormatName kFormats[] = {
    {"FMT<wav>", "WAV", "wav"},           {"FMT<flac>", "FLAC", "flac"},
    {"FMT<vorbis>", "OGG Vorbis", "ogg"}, {"FMT<mpeg>", "MP3", "mp3"},
    {"FMT<speex>", "SPEEX", "spx"},
};

const SFormatName* FindFormat(const char* key) {
    if (key == nullptr) return nullptr;
    for (const auto& f : kFormats) {
        if (std::strcmp(f.key, key) == 0) return &f;
    }
    return nullptr;
}

// A unit of 0 or more selects a localised text and hides the literal; with -1 the literal is used,
// and a null literal then means the kind has no unit.
struct SParamKind {
    int unit;  // an EUnitText, or -1
    const char* literal;
    const char* label;
    const char* label_suffix;
};

// Indexed by parameter kind, so the order is fixed: kUnitDecibel, kUnitGainPercent and
// kUnitPercent are positions 1, 2 and 9. Kind 9 has a unit but no label; kinds 11 and 12 have a
// label but no unit.
const SParamKind kParamKinds[15] = {
    {kUnitHz, nullptr, "LBL__DESC_FREQ", nullptr},
    {kUnitDb, nullptr, "LBL__GAIN", nullptr},
    {-1, "%", "LBL__GAIN", nullptr},
    {kUnitTimeUsec, nullptr, "LBL__TIME", nullptr},
    {kUnitTimeMsec, nullptr, "LBL__TIME", nullptr},
    {kUnitTimeMin, nullptr, "LBL__TIME", nullptr},
    {kUnitTimeSec, nullptr, "LBL__TIME", nullptr},
    {kUnitTimeMmSs, nullptr, "LBL__TIME", nullptr},
    {kUnitTimeHhMm, nullptr, "LBL__TIME", nullptr},
    {-1, "%", nullptr, nullptr},
    {-1, "n", "LBL__RATIO", nullptr},
    {-1, nullptr, "LBL__RATIO", " (>=)"},
    {-1, nullptr, "LBL__RATIO", " (<=)"},
    {kUnitDistM, nullptr, "LBL__DISTANCE", nullptr},
    {-1, "Kbps", "LBL__DESC_BITRATE", nullptr},
};

const char* UnitSuffix(uint32_t kind) {
    if (kind > 14) return nullptr;
    const SParamKind& k = kParamKinds[kind];
    if (k.unit >= 0) return Texts().GetUnitText(static_cast<EUnitText>(k.unit));
    return k.literal;
}

void AppendUtf8(WString& text, const std::string& utf8) {
    Utf8AppendToWide(text, utf8.data(), utf8.size());
}

std::string Localized(const char* key) { return Texts().GetLocalizedText(key); }
const char* Unit(EUnitText unit) { return Texts().GetUnitText(unit); }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// value / divisor rounded to tenths: "%d.%d unit", or "%d unit" without a tenth.
std::string Tenths(uint64_t value, uint64_t divisor, const char* unit) {
    // Adding half the divisor rounds to the nearest tenth: 44100 by 1000 gives 441500 / 1000 =
    // 441, so "44.1", while 48000 gives 480 and prints "48". The 64-bit value keeps the
    // multiplication by 10 from overflowing for 32-bit input.
    const uint64_t tenths = (value * 10 + divisor / 2) / divisor;
    if (tenths % 10 == 0) return Printf("%d %s", static_cast<int>(tenths / 10), unit);
    return Printf("%d.%d %s", static_cast<int>(tenths / 10), static_cast<int>(tenths % 10), unit);
}

// Appends at most n characters and stops at 15 in total, cutting the text without notice. The
// buffer must already hold a terminated string, as its length is measured first.
void AppendLimited(char (&buffer)[16], const char* text, std::size_t n) {
    std::size_t len = std::strlen(buffer);
    for (std::size_t i = 0; i < n && text[i] != '\0' && len < 15; ++i) buffer[len++] = text[i];
    buffer[len] = '\0';
}

void AppendLimited(char (&buffer)[16], const char* text) {
    AppendLimited(buffer, text, std::strlen(text));
}

bool TagAt(const WString& text, std::size_t i) {
    const unsigned short* p = text.data + i;
    // A tag has 3 + 8 + 3 = 14 units, so no unit is read before this check has shown that all of
    // them lie inside the text.
    if (i + 14 > text.length()) return false;
    if (p[0] != '|' || p[1] != 'c' || p[2] != '|' || p[11] != '|' || p[12] != 'e' || p[13] != '|') {
        return false;
    }
    for (int k = 3; k < 11; ++k) {
        if (!IsHexDigit(p[k])) return false;
    }
    return true;
}

struct STempo {
    const char* name;
    uint32_t from, to;
};

// "Vivace" and "Presto" overlap at 175 and 176; the first entry wins.
const STempo kTempos[] = {
    {"Larghissimo", 0, 23}, {"Adagissimo", 24, 39},     {"Largo", 40, 59},
    {"Larghetto", 60, 65},  {"Adagio", 66, 75},         {"Andante", 76, 107},
    {"Moderato", 108, 119}, {"Allegro", 120, 155},      {"Vivace", 156, 176},
    {"Presto", 175, 199},   {"Prestissimo", 200, 1000},
};

}  // namespace

const char* GetFormatDisplayName(const char* format_key) {
    const SFormatName* f = FindFormat(format_key);
    return f != nullptr ? f->name : nullptr;
}

const char* GetFormatExtension(const char* format_key) {
    const SFormatName* f = FindFormat(format_key);
    return f != nullptr ? f->extension : nullptr;
}

const char* GetDsdRateName(uint32_t rate) {
    switch (rate) {
        case 2822400:
            return "DSD64";
        case 5644800:
            return "DSD128";
        case 11289600:
            return "DSD256";
        case 22579200:
            return "DSD512";
        case 45158400:
            return "DSD1024";
        default:
            return nullptr;
    }
}

// The caller must pass a terminated string, empty when there is no earlier badge. MQA takes
// precedence over the format key, but a null key leaves the buffer untouched even then.
void AppendFormatBadge(const char* format_key, uint32_t rate, bool mqa, char (&buffer)[16]) {
    if (format_key == nullptr) return;
    buffer[15] = '\0';
    if (buffer[0] != '\0') AppendLimited(buffer, " / ");
    if (mqa) {
        AppendLimited(buffer, "MQA");
        return;
    }
    // A rate of 5644800 gives 128, so "DSD128" for the dop key and "DPCM128" for the dsd key.
    const uint32_t multiple = rate / 44100;
    const std::size_t key_length = std::strlen(format_key);
    if (std::strcmp(format_key, "FMT<dop>") == 0) {
        AppendLimited(buffer, Printf("DSD%u", multiple).c_str());
    } else if (std::strcmp(format_key, "FMT<dsd>") == 0) {
        AppendLimited(buffer, Printf("DPCM%u", multiple).c_str());
    } else if (key_length > 5 && std::strncmp(format_key, "FMT<", 4) == 0) {
        // Drops the four leading characters and the last one: "FMT<flac>" has 9, so 9 - 5 = 4 are
        // copied from offset 4, giving "flac". The key "FMT<>" is too short for this branch and is
        // appended as it stands.
        AppendLimited(buffer, format_key + 4, key_length - 5);
        for (char* p = buffer; *p != '\0'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 'a' && c <= 'z') {
                *p = static_cast<char>(c - 32);
            } else if (c > 0x7E) {
                const int32_t u = oxa::strings::char_to_upper(c);
                if (u <= 0xFF) *p = static_cast<char>(u);
            }
        }
    } else {
        AppendLimited(buffer, format_key);
    }
}

bool AppendUnitSuffix(WString& text, uint32_t kind) {
    const char* suffix = UnitSuffix(kind);
    if (suffix == nullptr) return false;
    Utf8AppendToWide(text, suffix, std::strlen(suffix));
    return true;
}

// Appends to out, whereas the Format functions that take an out replace it. A kind above 14 or
// without a label adds nothing.
void GetParamLabel(WString& out, uint32_t kind) {
    if (kind > 14 || kParamKinds[kind].label == nullptr) return;
    AppendUtf8(out, Localized(kParamKinds[kind].label));
    if (const char* suffix = kParamKinds[kind].label_suffix) AppendUtf8(out, suffix);
}

void GetParamLabelWithUnit(WString& out, uint32_t kind) {
    GetParamLabel(out, kind);
    // Tested apart from the label, so kind 9 yields just " (%)", and kind 11 ends with its "
    // (>=)".
    if (const char* suffix = UnitSuffix(kind)) AppendUtf8(out, std::string(" (") + suffix + ")");
}

void FormatKeyAndUnit(const char* key, uint32_t kind, WString& out) {
    out = WideFromUtf8((Localized(key) + ", ").c_str());
    AppendUnitSuffix(out, kind);
}

void FormatKeyAndLabel(const char* key, uint32_t kind, WString& out) {
    out = WideFromUtf8((Localized(key) + ", ").c_str());
    GetParamLabelWithUnit(out, kind);
}

void FormatFilterLabel(uint32_t filter_type, WString& out) {
    out = WideFromUtf8((Localized("LBL__FILTER") + ": ").c_str());
    const WString name = GetFilterTypeText(filter_type);
    out.append(name.data, name.length());
}

void FormatFilterFreqLabel(uint32_t filter_type, WString& out) {
    FormatFilterLabel(filter_type, out);
    AppendUtf8(out, ", ");
    GetParamLabelWithUnit(out, 0);
}

void FormatEqBandText(const SEqBand& band, std::string& out, bool slope) {
    // Picks as many decimals as the frequency needs, up to two: 1000.5 gives 100050 % 100 = 50, a
    // multiple of 10, so one decimal; 62.25 gives 25 and so two; 1000 gives 0 and so none.
    const long hundredths = std::lround(std::fabs(band.frequency) * 100.0) % 100;
    const int decimals = hundredths == 0 ? 0 : hundredths % 10 == 0 ? 1 : 2;
    const std::string gain = Localized("LBL__GAIN");
    out = Printf("%.*f %s, %s: %.02f, %s: %.02f %s", decimals, band.frequency, Unit(kUnitHz),
                 GetFilterParamName(band.type), band.width, gain.c_str(), band.gain, Unit(kUnitDb));
    if (slope) out += ", " + Printf("%s: %d %s", "S", -48, Unit(kUnitDb));
}

void FormatFrequency(uint32_t rate, WString& out) {
    std::string text;
    if (rate >= 1000000) {
        text = Tenths(rate, 1000000, Unit(kUnitMHz));
    } else if (rate >= 1000) {
        text = Tenths(rate, 1000, Unit(kUnitKHz));
    } else {
        text = Printf("%d %s", static_cast<int>(rate), Unit(kUnitHz));
    }
    out = WideFromUtf8(text.c_str());
}

void FormatBitrate(uint32_t kbps, WString& out) {
    const std::string text = kbps < 1000 ? Printf("%d %s", static_cast<int>(kbps), Unit(kUnitKbps))
                                         : Tenths(kbps, 1000, Unit(kUnitMbps));
    out = WideFromUtf8(text.c_str());
}

void FormatSizeKb(uint32_t kb, WString& out) {
    std::string text;
    if (kb < 1024) {
        text = Printf("%d %s", static_cast<int>(kb), Unit(kUnitKb));
    } else {
        const bool gb = kb >= 1048576;
        uint32_t whole = gb ? kb / 1048576 : kb / 1024;
        // For gigabytes the remainder is counted in whole megabytes, so one formula serves both
        // units: 1572864 KB is 1 GB and 512 MB, (51200 + 512) / 1024 = 50, shown as 1.50.
        const uint32_t remainder = gb ? (kb / 1024) % 1024 : kb % 1024;
        // Hundredths of the unit, rounded; 100 carries into the whole number.
        uint32_t hundredths = (remainder * 100 + 512) / 1024;
        // 2047 KB leaves a remainder of 1023, which rounds to 100 hundredths; without the carry it
        // would print 1.100 instead of 2.
        if (hundredths == 100) {
            ++whole;
            hundredths = 0;
        }
        const char* unit = Unit(gb ? kUnitGb : kUnitMb);
        text = hundredths == 0 ? Printf("%u %s", whole, unit)
                               : Printf("%u.%02u %s", whole, hundredths, unit);
    }
    out = WideFromUtf8(text.c_str());
}

void FormatBitDepth(int32_t sample_kind, uint32_t bits, WString& out) {
    std::string text;
    if (sample_kind == 0 || sample_kind == 1 || sample_kind == -1) {
        text = Printf("%d-%s", static_cast<int>(bits), Unit(kUnitBit));
    } else if (sample_kind == 2) {
        text = Printf("%d-%s fp", static_cast<int>(bits), Unit(kUnitBit));
    }
    out = WideFromUtf8(text.c_str());
}

std::string FormatChannelConfig(uint32_t layout, bool short_form) {
    static const char* const kNames[9] = {"-",   "MONO", "STEREO", "2.1", "4.0",
                                          "4.1", "5.1",  "6.1",    "7.1"};
    if (layout == 1 && short_form) return "M";
    if (layout == 2 && short_form) return "S";
    if (layout <= 8) return kNames[layout];
    return Printf("%u.1", layout - 1).substr(0, 15);
}

void AppendColourTag(WString& text, const float rgba[4]) {
    std::string tag = "|c|";
    for (int i = 0; i < 4; ++i) {
        long v = std::lround(rgba[i] * 255.0f);
        // Clamping keeps each channel at two digits, so the tag has exactly the 14 units that
        // TagAt looks for. A channel of 0.5 becomes 127.5, rounds to 128 and prints as 80.
        if (v > 255) v = 255;
        if (v < 0) v = 0;
        tag += Printf("%02X", static_cast<unsigned>(v));
    }
    tag += "|e|";
    AppendUtf8(text, tag);
}

// Callers must read the returned reference, which may be in rather than out, and keep both alive
// while they use it. The units are gathered in a separate buffer before out is written.
const WString& StripColourTags(WString& out, const WString& in) {
    std::vector<unsigned short> kept;
    kept.reserve(in.length());
    for (std::size_t i = 0; i < in.length();) {
        if (TagAt(in, i)) {
            i += 14;
        } else {
            kept.push_back(in.data[i++]);
        }
    }
    out.assign(kept.empty() ? nullptr : kept.data(), kept.size());
    if (!kept.empty() && out.empty()) return in;  // could not be sized
    return out;
}

const WString& StripColourTagsForTheme(WString& out, const WString& in) {
    if (Texts().GetThemeTextColour() == kBuiltInTextColour) return in;
    return StripColourTags(out, in);
}

// The text is cleared first, so the quiet path returns true with an empty out. A false result
// marks out as an error message, not a path.
bool GetSourcePathsText(uint32_t source_id, bool quiet, WString& out) {
    out.assign(nullptr, 0);
    std::vector<std::string> folders;
    if (Texts().GetTopLevelFolders(source_id, folders) && !folders.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (i > 0) joined += "; ";
            joined += folders[i];
        }
        out = WideFromUtf8(joined.c_str());
        return true;
    }
    if (quiet) return true;
    out = WideFromUtf8((Localized("LBL__ERROR") + ": " + Localized("LBL__ZERO_PATH")).c_str());
    return false;
}

// Action 6 divides the kinds: 2 to 5 and 13 refuse it and accept the rest, while 9 accepts it
// along with 9 and 20. Other kinds accept nothing.
bool IsGroupActionAllowed(uint32_t list_kind, uint32_t action) {
    if ((list_kind >= 2 && list_kind <= 5) || list_kind == 13) return action != 6;
    if (list_kind == 9) return action == 6 || action == 9 || action == 20;
    return false;
}

const char* GetTempoName(uint32_t bpm) {
    for (const auto& t : kTempos) {
        if (bpm >= t.from && bpm <= t.to) return t.name;
    }
    return nullptr;
}

// Walks the table in the same order as GetTempoName, so both agree where ranges overlap: 175 gives
// Vivace with 156 to 176. Above 1000 nothing matches.
const char* GetTempoRange(uint32_t bpm, uint32_t& from, uint32_t& to) {
    for (const auto& t : kTempos) {
        if (bpm >= t.from && bpm <= t.to) {
            from = t.from;
            to = t.to;
            return t.name;
        }
    }
    return nullptr;
}

}  // namespace ovix::mp::util

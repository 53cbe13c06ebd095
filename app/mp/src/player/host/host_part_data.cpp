// The host part's data (host_part_data.h). The locale's flags and the
// legacy code page: what the interface language and the device locale say
// about the layout, the fonts and the 8-bit texts that are not UTF-8 (old
// tags, file names), which the foundation decodes in the code page chosen
// here.
#include "player/host/host_part_data.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "oxalib/encoding.h"
#include "player/ports/host_ports.h"

namespace ovix::mp::host {

namespace {

// The code page of each language, by the locale's first two letters (any
// case); rows are tried in this order, and "sr" alone (tried over five
// characters, so only the bare text) is Cyrillic.
struct SCodePageRow {
    int32_t index;
    const char* prefixes[18];
};
constexpr SCodePageRow kCodePageRows[] = {
    {oxa::strings::codepage_cyrillic, {"ru", "be", "uk", "bg", "mk"}},
    {oxa::strings::codepage_central_european, {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq"}},
    {oxa::strings::codepage_western,
     {"de", "fr", "nl", "ca", "eu", "da", "fi", "is", "ga", "it", "no", "pt", "es", "af", "fo",
      "gl", "sv"}},
    {oxa::strings::codepage_greek, {"el"}},
    {oxa::strings::codepage_turkish, {"tr"}},
    {oxa::strings::codepage_hebrew, {"he"}},
    {oxa::strings::codepage_arabic, {"ar"}},
    {oxa::strings::codepage_baltic, {"lv", "lt", "et"}},
    {oxa::strings::codepage_vietnamese, {"vi"}},
    {oxa::strings::codepage_korean, {"ko"}},
    {oxa::strings::codepage_japanese, {"ja"}},
};
constexpr const char* kTraditionalChinese[] = {"zh_CHT", "zh_HK", "zh_MO",
                                               "zh_TW",  "zh_SG", "zh_TR"};

bool StartsNoCase(std::string_view text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && ::strncasecmp(text.data(), prefix, n) == 0;
}

// The row's index for the text, or -1 when no row takes it.
int32_t CodePageOf(std::string_view text, bool traditional) {
    // "sr" over five characters: the bare text only.
    if (text.size() == 2 && StartsNoCase(text, "sr")) return oxa::strings::codepage_cyrillic;
    for (const SCodePageRow& row : kCodePageRows)
        for (const char* prefix : row.prefixes)
            if (prefix != nullptr && StartsNoCase(text, prefix)) return row.index;
    if (StartsNoCase(text, "zh"))
        return traditional ? oxa::strings::codepage_chinese_traditional
                           : oxa::strings::codepage_chinese_simplified;
    return -1;
}

// Whether a locale names Traditional Chinese, matched whole.
bool IsTraditionalChinese(std::string_view locale) {
    for (const char* t : kTraditionalChinese)
        if (locale == t) return true;
    return false;
}

}  // namespace

CHostPart::CHostPart(IHostPorts& ports) : ports_(ports) {}

CHostPart::~CHostPart() = default;

void CHostPart::NoteAutoConnectId(int64_t id) {
    if (std::find(autoConnectIds_.begin(), autoConnectIds_.end(), id) != autoConnectIds_.end())
        return;
    autoConnectIds_.push_back(id);
}

void CHostPart::SetFontPreferences(const char* code) {
    preferTraditionalChinese_ = code != nullptr && IsTraditionalChinese(code);
    preferJapanese_ = code != nullptr && std::strncmp(code, "ja", 2) == 0;
}

void CHostPart::ApplyLocale(const std::string& text, bool isUiLanguage,
                            const std::string& deviceLocale) {
    if (isUiLanguage) uiLanguage_ = text;
    const std::string& uiLanguage = uiLanguage_;
    if (isUiLanguage) {
        thaiLayout_ = text == "th_TH";
        rightToLeftLayout_ = text.size() >= 3 && ::strncasecmp(text.c_str(), "ar_", 3) == 0;
        chineseLanguage_ = text.rfind("zh", 0) == 0;
        japaneseLanguage_ = text.rfind("ja", 0) == 0;
    }
    const bool traditionalChinese =
        IsTraditionalChinese(uiLanguage) || IsTraditionalChinese(deviceLocale);

    const int32_t page = CodePageOf(text, traditionalChinese);
    if (page >= 0)
        ports_.SetCodePage(page);
    else if (!isUiLanguage)
        ports_.SetCodePage(oxa::strings::codepage_western);

    frenchUnits_ = StartsNoCase(uiLanguage, "fr") || StartsNoCase(deviceLocale, "fr");

    // The fonts: the interface language's, the device locale's until one is
    // chosen; Traditional Chinese faces first when either text asks for them
    // (a reader of traditional Chinese keeps them in any language).
    SetFontPreferences(!uiLanguage.empty() ? uiLanguage.c_str() : deviceLocale.c_str());
    preferTraditionalChinese_ = preferTraditionalChinese_ || traditionalChinese;
}

void CHostPart::SetWakeRequestLyrics(bool on) {
    wakeRequestLyrics_ = on;
    ports_.PostWakeLockUpdate();
}

void CHostPart::SetWakeRequestClock(bool on) {
    wakeRequestClock_ = on;
    ports_.PostWakeLockUpdate();
}

}  // namespace ovix::mp::host

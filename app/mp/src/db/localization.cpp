/*
 * Turns text keys into the words of the chosen language. LoadLocalization drives the work: it
 * reads the string indexes of the media and data folders, picks a language, fills a table keyed by
 * hash with English first and the choice over it, then adds composed and unit texts and installs
 * itself as text provider. Lookups go through Find, which tries the table and then an optional
 * language document; the Get forms show the key itself when both fail. One non-recursive mutex
 * guards the table and the selection, so code holding it must not call the public lookups. Folders
 * and saved settings come from a replaceable host.
 */
#include "db/localization.h"

#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "oxalib/hash.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "services/app_log.h"
#include "services/unavailable_log.h"
#include "util/documents/xml.h"
#include "util/files/file_access.h"
#include "util/places/paths.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kLogCategory = "Localization";
constexpr const char* kIndexFileName = "strings.xml";
constexpr const char* kEnglishLocale = "en_US";

void LogLine(int level, const char* text) {
    // The text goes through "%s" so that a percent sign in a path or locale is not taken for a
    // format. Without a logger the line is dropped.
    if (oxalcp::CLog* log = util::GetLogger()) log->print(level, kLogCategory, "%s", text);
}

// A language file named in a log line: its path and the locale it is for.
void LogFile(int level, const char* what, const SLanguageFile& entry) {
    const std::string line = "language file \"" + entry.path + "\" (" + entry.locale + ") " + what;
    LogLine(level, line.c_str());
}

// Only en_US counts, in any case of letters. Another English such as en_GB is treated like a
// translation and loaded over it.
bool IsEnglish(const SLanguageFile& file) {
    return oxa::strings::equals_nocase(file.locale.c_str(), kEnglishLocale);
}

// Whether a text is whole UTF-8: anything else would reach the screens as
// other characters than the translator wrote.
bool IsUtf8(const char* text) {
    std::basic_string<unsigned short> units;
    // The conversion is run for its verdict only; the units are thrown away.
    return util::AssignBytesAsUtf16(text, static_cast<unsigned>(std::strlen(text)), units);
}

// The host a table answers with until the player installs its own (and in
// tests): no folders, no saved language.
ILocalizationHost g_default_host;

// The table keeps this 32-bit hash and not the key itself, so two names with the same hash are one
// entry to it.
uint32_t HashKey(const char* key) {
    return oxa::hash::hash_bytes(key, static_cast<uint32_t>(std::strlen(key)));
}

// A file name an index may give: relative and never leaving its folder. An
// absolute name or one with a ".." component is refused like a missing one.
bool IsNameInsideFolder(const char* name) {
    if (name == nullptr || *name == '\0' || *name == '/' || *name == '\\') return false;
    const char* part = name;
    // The loop has no end condition because the closing zero must also be handled as a separator;
    // otherwise a name ending in ".." would pass. "a/../b" is refused at its second slash, where
    // the component is exactly two dots, while "a..b.xml" is accepted.
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
    }
}

// Folders, missing files and files the process may not read all fail here, so ReadStringIndex does
// not offer a language that could not be opened.
bool IsReadableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           util::EffectiveAccessRefusal(path, R_OK) == 0;
}

// The text of an element's first child, or null.
const char* FirstChildText(const TiXmlElement* element) {
    // Unlike TinyXML's GetText, this takes the first child of any kind; for a child element the
    // value is its tag name.
    const TiXmlNode* child = element->FirstChild();
    return child != nullptr ? child->Value() : nullptr;
}

// A composed text: literal parts and, in braces, the current text of a key.
struct SDerivedText {
    const char* key;
    const char* pattern;
};

// With "Queue" as the text of LBL__PLL_QUEUE the first entry becomes "+ Queue". Each "{" needs its
// "}", since AddDerivedTexts relies on finding it. Entries are worked through from top to bottom,
// so a part that is itself composed has to stand above its user.
constexpr SDerivedText kDerivedTexts[] = {
    {"LBL__ENQUEUE", "+ {LBL__PLL_QUEUE}"},
    {"LBL__ENQUEUE_NEXT", "+] {LBL__PLL_QUEUE}"},
    {"LBL__DEQUEUE", "- {LBL__PLL_QUEUE}"},
    {"LBL__ADDPLIST", "+ {LBL__PLAYLIST}"},
    {"LBL__DELPLIST", "- {LBL__PLAYLIST}"},
    {"LBL__BINDEQ", "+ {LBL__EQ_PRESET}"},
    {"LBL__UNBINDEQ", "- {LBL__EQ_PRESET}"},
    {"LBL__UNIGNORE", "- {LBL__IGNORE}"},
    {"LBL__ADDSTREAMING", "+ {LBL__PLL_STREAMING}"},
    {"LBL__ADDMULTISEL", "+ {LBL__MULTISEL}"},
    {"LBL__DELMULTISEL", "- {LBL__MULTISEL}"},
    {"DLG_STGS__DSP_HW_TITLE", "{DLG_STGS__DSP_TITLE} ({LBL__DEVICE})"},
    {"DLG_EXPL__HIRES_TITLE", "{LBL__HIRES_AUDIO}"},
    {"DLG_HW__HIRES_CODEC_TITLE", "Hi-Res {LBL__CODEC}"},
    {"DLG_HW__HIRES_SPEAKER_TITLE", "Hi-Res {LBL__HW_SPEAKER}"},
    {"DLG_HW__HIRES_BT_TITLE", "Hi-Res {LBL__HW_BT}"},
    {"DLG_EXPL__HIRES_USB_TITLE", "{LBL__HIRES_AUDIO} (USB)"},
    {"DLG_EXPL__HIRES_DAP_TITLE", "{LBL__HIRES_AUDIO} (DAP)"},
    {"DLG_EXPL__HIRES_EXL_TITLE", "{LBL__HIRES_AUDIO} (PC)"},
    {"DLG_EXPL__PRIV_POLICY_TITLE", "{LBL__PRIVACY_POLICY}"},
    {"LBL__START_TIMER", "{LBL__TIMER}: {LBL__START}"},
    {"LBL__STOP_TIMER", "{LBL__TIMER}: {LBL__STOP}"},
    {"LBL__SONGS_OR_RECS", "{LBL__PLL_RECORDS}"},
    {"LBL__PLL_TEMPO", "{LBL__TEMPO}"},
    {"LBL__CROSSFADE", "{DLG_FADE__CROSSFADE_TITLE}"},
};

// The unit keys in util::EUnitText order, with their text when missing.
constexpr const char* kUnitTexts[util::kUnitTextCount][2] = {
    {"LBL__SI_DB", "dB"},
    {"LBL__SI_HZ", "Hz"},
    {"LBL__SI_KHZ", "kHz"},
    {"LBL__SI_MHZ", "MHz"},
    {"LBL__SI_BIT", "bit"},
    {"LBL__SI_KBPS", "kbps"},
    {"LBL__SI_MBPS", "Mbps"},
    {"LBL__SI_KB", "KB"},
    {"LBL__SI_MB", "MB"},
    {"LBL__SI_GB", "GB"},
    {"LBL__SI_TIME_USEC", "\xC2\xB5s"},
    {"LBL__SI_TIME_MSEC", "msec"},
    {"LBL__SI_TIME_SEC", "sec"},
    {"LBL__SI_TIME_MIN", "min"},
    {"LBL__SI_TIME_HOUR", "h"},
    {"LBL__SI_TIME_MM_SS", "mm:ss"},
    {"LBL__SI_TIME_HH_MM", "hh:mm"},
    {"LBL__SI_DIST_M", "m"},
};

}  // namespace

// The player keeps its folders and start locale; until it installs its host none are known.
ILocalizationHost::SFolders ILocalizationHost::GetFolders() {
    util::LogUnavailableOnce("Strings", "string folders");
    // Empty folder names make ReadStringIndex find nothing, so LoadLocalization fails as long as
    // this host answers.
    return {};
}

// Without the player's host no saved locale is read.
bool ILocalizationHost::GetMiscSettingValue(const char*, std::string&) {
    util::LogUnavailableOnce("Strings", "saved locale");
    return false;
}

// Without the player's host the row is not marked for saving.
void ILocalizationHost::MarkMiscSettingsChanged() {
    util::LogUnavailableOnce("Strings", "storing the locale of a new database");
}

// Without the player's host the language is not passed on.
void ILocalizationHost::SetLanguage(const char*, bool) {
    util::LogUnavailableOnce("Strings", "passing the loaded language to the player");
}

CLocalization::CLocalization() = default;

CLocalization::~CLocalization() {
    // Withdraws only its own registration: a provider installed by someone else in the meantime
    // stays in place.
    if (installed_.load() && &util::Texts() == this) util::SetTextProvider(nullptr);
}

// The host is not owned and has to outlive its use here. Null brings back the default host.
void CLocalization::SetHost(ILocalizationHost* host) { host_.store(host); }

ILocalizationHost& CLocalization::Host() const {
    // Read once into a local, so that a change by another thread cannot fall between the test and
    // the use.
    ILocalizationHost* host = host_.load();
    return host != nullptr ? *host : g_default_host;
}

// True only when at least one usable language was found; out.folder is set even when the result is
// false.
bool CLocalization::ReadStringIndex(SStringIndex& out, EStringFolder folder) {
    const ILocalizationHost::SFolders folders = Host().GetFolders();
    out.folder = folder == EStringFolder::Media ? folders.media : folders.data;
    out.files.clear();
    // No folder: no index (a relative "strings.xml" would be read from anywhere).
    if (out.folder.empty()) return false;

    std::string index_path;
    util::JoinPath(index_path, out.folder, kIndexFileName);
    TiXmlDocument document;
    if (!util::LoadXmlDocument(document, index_path)) return false;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->ValueStr() != "locale") return false;

    for (const TiXmlElement* element = root->FirstChildElement("file"); element != nullptr;
         element = element->NextSiblingElement("file")) {
        const char* locales = element->Attribute("locale");
        const char* name = element->Attribute("name");
        const char* text = element->GetText();
        // An entry needs its locales, an allowed file name and a display name; one lacking any of
        // them is skipped and the rest of the index still counts.
        if (locales == nullptr || !IsNameInsideFolder(name) || text == nullptr || *text == '\0') {
            continue;
        }
        SLanguageFile file;
        file.file_name = name;
        util::JoinPath(file.path, out.folder, file.file_name);
        if (!IsReadableFile(file.path)) continue;
        file.display_name.assign_utf8(text, std::strlen(text));
        const char* version = element->Attribute("version");
        // A file without a version counts as version 0.
        file.version = version != nullptr ? oxa::strings::to_int32(version) : 0;
        const char* is_default = element->Attribute("default");
        const bool element_default = is_default != nullptr && oxa::strings::to_bool(is_default);

        std::vector<std::string> codes;
        util::SplitString(locales, ',', codes);
        // One file can serve several locales. locale="de_DE, de_AT" with default="1" gives two
        // entries with the same path, and only the first, de_DE, is the default. Trimming removes
        // the blank after the comma, which would otherwise spoil the comparison in ChoiceFor.
        for (std::size_t i = 0; i < codes.size(); ++i) {
            file.locale = codes[i];
            oxa::strings::trim(file.locale);
            file.is_default = i == 0 && element_default;
            out.files.push_back(file);
        }
    }
    return !out.files.empty();
}

bool CLocalization::LoadStringIndexes(std::vector<SStringIndex>& out) {
    out.clear();
    // The order matters: ChoiceFor takes the last match and LoadLocalization loads English files
    // in this order, so the data folder has to come second to win.
    for (EStringFolder folder : {EStringFolder::Media, EStringFolder::Data}) {
        SStringIndex index;
        if (ReadStringIndex(index, folder)) out.push_back(std::move(index));
    }
    // The user's default wins over the shipped one.
    if (out.size() == 2) {
        bool data_default = false;
        for (const SLanguageFile& file : out[1].files) data_default |= file.is_default;
        // ChoiceFor would take the later default anyway. Clearing the earlier flags keeps the list
        // itself from naming defaults in both folders.
        if (data_default) {
            for (SLanguageFile& file : out[0].files) file.is_default = false;
        }
    }
    return !out.empty();
}

// Adds to the table without emptying it, so texts of earlier files remain where this one has none.
// The lock is held while the file is read, and lookups wait for that time.
bool CLocalization::LoadStringFile(const SLanguageFile& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    return LoadStringFileLocked(entry);
}

// The caller holds lock_. On failure the table is unchanged, because both failing checks come
// before the first text is stored.
bool CLocalization::LoadStringFileLocked(const SLanguageFile& entry) {
    TiXmlDocument document;
    bool parsed = !entry.path.empty() && util::LoadXmlDocument(document, entry.path);
    // When the entry's own path cannot be read, the file of the same name in the media folder is
    // tried. The name is checked again because an entry passed to LoadStringFile need not come
    // from an index.
    if (!parsed && IsNameInsideFolder(entry.file_name.c_str())) {
        const std::string media = Host().GetFolders().media;
        if (!media.empty()) {
            std::string fallback;
            util::JoinPath(fallback, media, entry.file_name);
            // The failed attempt may have left content or an error state in the document.
            document.Clear();
            parsed = util::LoadXmlDocument(document, fallback);
        }
    }
    if (!parsed) {
        LogFile(oxalcp::level_error, "not readable", entry);
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->ValueStr() != "resources") {
        LogFile(oxalcp::level_error, "holds no \"resources\" element", entry);
        return false;
    }
    uint32_t not_utf8 = 0;
    uint32_t twice = 0;
    // Holds the keys of this file only, so replacing a text from a file loaded before is not
    // reported as a repeat.
    std::set<uint32_t> keys;
    for (const TiXmlElement* element = root->FirstChildElement("string"); element != nullptr;
         element = element->NextSiblingElement("string")) {
        const char* name = element->Attribute("name");
        const char* text = element->GetText();
        // An empty translation is treated as absent, which leaves the text of an earlier file
        // visible.
        if (name == nullptr || text == nullptr || *text == '\0') continue;
        // Such a text keeps the one a file loaded before gave (the English).
        if (!IsUtf8(text)) {
            ++not_utf8;
            continue;
        }
        const uint32_t key = HashKey(name);
        if (!keys.insert(key).second) ++twice;
        texts_[key] = text;
    }
    if (twice != 0) {
        LogFile(oxalcp::level_warning,
                ("gives keys twice (" + std::to_string(twice) + "), the later texts kept").c_str(),
                entry);
    }
    if (not_utf8 != 0) {
        LogFile(
            oxalcp::level_warning,
            ("has texts that are not UTF-8 (" + std::to_string(not_utf8) + "), left out").c_str(),
            entry);
    }
    // Called with lock_ held, so the host must not look up texts from here. It runs for each file
    // loaded: with English first and the chosen language second, the last call names the chosen
    // one.
    Host().SetLanguage(entry.locale.c_str(), true);
    return true;
}

std::string CLocalization::SelectedLocale() const {
    std::lock_guard<std::mutex> hold(lock_);
    return selected_.locale;
}

// Differs from SelectedLocale after a fallback: with "fr_FR" saved but not offered and en_US
// shown, this gives "fr_FR" and SelectedLocale gives "en_US".
std::string CLocalization::StoredLocale() const {
    std::lock_guard<std::mutex> hold(lock_);
    return kept_locale_.empty() ? selected_.locale : kept_locale_;
}

// An empty wanted asks for the default language. The result points into indexes and is valid only
// while that list is unchanged; it is null when nothing matches.
const SLanguageFile* CLocalization::ChoiceFor(const std::vector<SStringIndex>& indexes,
                                              const std::string& wanted) {
    // The last match wins, so the data folder's languages win.
    const SLanguageFile* choice = nullptr;
    for (const SStringIndex& index : indexes) {
        for (const SLanguageFile& file : index.files) {
            const bool match =
                wanted.empty() ? file.is_default
                               : oxa::strings::equals_nocase(file.locale.c_str(), wanted.c_str());
            if (match) choice = &file;
        }
    }
    return choice;
}

bool CLocalization::LoadLocalization(bool use_saved_setting) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<SStringIndex> indexes;
        if (!LoadStringIndexes(indexes)) {
            LogLine(oxalcp::level_error, "no string index found");
            return false;
        }

        std::string wanted;
        // Without use_saved_setting the host is not asked and wanted stays empty, which makes
        // ChoiceFor look for the default file.
        const bool stored = use_saved_setting && Host().GetMiscSettingValue("Locale", wanted);
        // Only a new database takes the platform's start locale. An existing one without a saved
        // locale gets the index default and is not marked for saving.
        if (use_saved_setting && !stored && IsNewDatabase()) {
            wanted = Host().GetFolders().start_locale;
            Host().MarkMiscSettingsChanged();
        }

        const SLanguageFile* choice = ChoiceFor(indexes, wanted);
        kept_locale_.clear();
        if (choice == nullptr) {
            // There is always a first file: LoadStringIndexes succeeded, and it keeps only indexes
            // that hold at least one.
            choice = &indexes.front().files.front();
            if (!wanted.empty()) {
                // The user's stored choice (its file gone, an index entry
                // dropped) is saved again as it was, so that putting the
                // file back brings the language back; a platform's locale
                // nothing offers is not stored.
                if (stored) kept_locale_ = wanted;
                const std::string line = "language " + wanted + " not offered, " + choice->locale +
                                         " shown" + (stored ? ", the choice kept" : "");
                LogLine(oxalcp::level_warning, line.c_str());
            }
        }
        selected_ = *choice;
        // Emptied only once a choice is made, so a call that finds no index leaves the texts
        // loaded before in use.
        texts_.clear();

        // English first, so keys the chosen language lacks keep their English
        // text; a data-folder English file overrides the shipped one.
        bool english = false;
        // A chosen English file needs no base under it and is loaded on its own below.
        if (!selected_.locale.empty() && !IsEnglish(selected_)) {
            for (const SStringIndex& index : indexes) {
                for (const SLanguageFile& file : index.files) {
                    if (IsEnglish(file)) {
                        english |= LoadStringFileLocked(file);
                        // Leaves the inner loop only: one English file per folder, media first,
                        // then data over it.
                        break;
                    }
                }
            }
        }
        if (!LoadStringFileLocked(*choice)) {
            // A damaged chosen file must not leave the screens with keys for
            // texts (nor the library unopened): any other English file
            // stands in. The choice itself stays as stored, so that a file
            // put right is taken again at the next start.
            for (const SStringIndex& index : indexes) {
                for (const SLanguageFile& file : index.files) {
                    if (english) break;
                    // The path test avoids reading the file that has just failed. Once one English
                    // file has loaded, whether here or as the base above, no further one is tried.
                    if (IsEnglish(file) && file.path != choice->path)
                        english = LoadStringFileLocked(file);
                }
            }
            // With no file loaded the table is empty at this point, and this call has not
            // installed the provider.
            if (!english) return false;
            LogFile(oxalcp::level_error, "not loaded, English texts shown", *choice);
        }
    }
    // The composed texts look their parts up, which takes the lock.
    AddDerivedTexts();
    AddUnitTexts();
    // Installed after the table is filled, so the first user of the provider finds texts. Later
    // loads skip this step, as the same object is already registered.
    if (!installed_.exchange(true)) util::SetTextProvider(this);
    return true;
}

void CLocalization::AddTextIfMissing(const char* key, const char* text) {
    if (key == nullptr || text == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    // emplace leaves an existing entry alone, so a language file that gives the key itself wins
    // over the composed or built-in text.
    texts_.emplace(HashKey(key), text);
}

void CLocalization::AddDerivedTexts() {
    for (const SDerivedText& derived : kDerivedTexts) {
        std::string text;
        for (const char* p = derived.pattern; *p != '\0';) {
            const char* open = std::strchr(p, '{');
            // No further brace: the rest of the pattern is literal text.
            if (open == nullptr) {
                text.append(p);
                break;
            }
            text.append(p, open);
            const char* close = std::strchr(open, '}');
            std::string part;
            // For "{LBL__TIMER}: {LBL__START}" with the texts "Timer" and "Start" the loop builds
            // "Timer: Start". A part without a text appears as its key. The lookup takes lock_, so
            // this method must be called without it.
            GetLocalizedStdText(std::string(open + 1, close).c_str(), part);
            text += part;
            p = close + 1;
        }
        AddTextIfMissing(derived.key, text.c_str());
    }
}

void CLocalization::AddUnitTexts() {
    for (uint32_t unit = 0; unit < util::kUnitTextCount; ++unit) {
        AddTextIfMissing(kUnitTexts[unit][0], kUnitTexts[unit][1]);
        std::string text;
        // Read back through the table, so a translated unit wins over the built-in one just
        // offered.
        GetLocalizedStdText(kUnitTexts[unit][0], text);
        // Taken only now, since both calls above lock the same mutex themselves.
        std::lock_guard<std::mutex> hold(lock_);
        // GetUnitText hands out bare pointers. The store keeps each distinct string and is only
        // added to here, so a pointer given out before a language change still points to its old
        // text afterwards.
        unit_texts_[unit] = unit_store_.insert(std::move(text)).first->c_str();
    }
}

// Records the choice without loading anything; the texts stay as they are until a file is loaded.
// Dropping the kept locale makes StoredLocale report the new choice.
void CLocalization::SetSelectedLanguage(const SLanguageFile& language) {
    std::lock_guard<std::mutex> hold(lock_);
    selected_ = language;
    kept_locale_.clear();
}

SLanguageFile CLocalization::GetSelectedLanguage() const {
    std::lock_guard<std::mutex> hold(lock_);
    return selected_;
}

void CLocalization::SetLanguageDocument(std::unique_ptr<TiXmlDocument> document) {
    std::lock_guard<std::mutex> hold(lock_);
    // Ownership passes to this object. The former document is freed under the lock, when no Find
    // can be walking it; null removes the fallback.
    document_ = std::move(document);
}

// The template lets one search serve all four kinds of target string, each wrapped in a view by
// its caller. When the result is false, out has not been written.
template <class T>
bool CLocalization::Find(const char* key, IUniString<T>& out) const {
    if (key == nullptr) return false;
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = texts_.find(HashKey(key));
    if (found != texts_.end()) {
        out.AssignUtf8(found->second.data(), static_cast<uint32_t>(found->second.size()));
        return true;
    }
    // Reached only for keys the table lacks, so the document fills gaps and does not override
    // loaded texts.
    if (document_ == nullptr) return false;
    const TiXmlElement* resources = document_->FirstChildElement("resources");
    if (resources == nullptr) return false;
    for (const TiXmlElement* element = resources->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        if (element->ValueStr() != "string") continue;
        const char* name = element->Attribute("name");
        // Names are compared in full here, where the table compares hashes.
        if (name == nullptr || std::strcmp(name, key) != 0) continue;
        const char* text = FirstChildText(element);
        // An element without text does not end the search; a later one of the same name may still
        // answer.
        if (text != nullptr && *text != '\0') {
            out.AssignUtf8(text, static_cast<uint32_t>(std::strlen(text)));
            return true;
        }
    }
    return false;
}

bool CLocalization::FindLocalizedText(const char* key, oxa::strings::fstring<char>& out) const {
    CUniString<oxa::strings::fstring<char>> view(out);
    return Find(key, view);
}

bool CLocalization::FindLocalizedStdText(const char* key, std::string& out) const {
    CUniString<std::string> view(out);
    return Find(key, view);
}

bool CLocalization::FindLocalizedTextW(const char* key,
                                       oxa::strings::fstring<unsigned short>& out) const {
    CUniStringW<oxa::strings::fstring<unsigned short>> view(out);
    return Find(key, view);
}

bool CLocalization::FindLocalizedStdTextW(const char* key,
                                          std::basic_string<unsigned short>& out) const {
    CUniStringW<std::basic_string<unsigned short>> view(out);
    return Find(key, view);
}

namespace {
constexpr const char* kNullKeyText = "-";
inline const char* ShownKey(const char* key) { return key != nullptr ? key : kNullKeyText; }
}  // namespace

// The result is true even when the key stands in for a missing text. A caller that has to know
// whether a text exists uses the Find form.
bool CLocalization::GetLocalizedText(const char* key, oxa::strings::fstring<char>& out) const {
    if (!FindLocalizedText(key, out)) out.assign(ShownKey(key), std::strlen(ShownKey(key)));
    return true;
}

bool CLocalization::GetLocalizedStdText(const char* key, std::string& out) const {
    if (!FindLocalizedStdText(key, out)) out = ShownKey(key);
    return true;
}

bool CLocalization::GetLocalizedTextW(const char* key,
                                      oxa::strings::fstring<unsigned short>& out) const {
    if (!FindLocalizedTextW(key, out)) {
        // The key is a char string and has to be widened for this target.
        out.assign_codepage(ShownKey(key), std::strlen(ShownKey(key)));
    }
    return true;
}

bool CLocalization::GetLocalizedStdTextW(const char* key,
                                         std::basic_string<unsigned short>& out) const {
    if (!FindLocalizedStdTextW(key, out)) {
        util::AssignBytesAsUtf16(ShownKey(key), static_cast<unsigned>(std::strlen(ShownKey(key))),
                                 out);
    }
    return true;
}

std::string CLocalization::GetLocalizedText(const char* key) {
    std::string text;
    GetLocalizedStdText(key, text);
    return text;
}

bool CLocalization::GetTopLevelFolders(uint32_t source_id, std::vector<std::string>& out) {
    // Until a callback is set, the base class answers.
    if (!top_level_folders_) return ITextProvider::GetTopLevelFolders(source_id, out);
    return top_level_folders_(source_id, out);
}

const char* CLocalization::GetUnitText(util::EUnitText unit) {
    if (unit < util::kUnitTextCount) {
        std::lock_guard<std::mutex> hold(lock_);
        // Null until AddUnitTexts has run; the base class then gives its own unit text, as it does
        // for a unit out of range.
        if (unit_texts_[unit] != nullptr) return unit_texts_[unit];
    }
    return ITextProvider::GetUnitText(unit);
}

}  // namespace ovix::mp

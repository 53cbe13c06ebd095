// The library database's localisation table: the texts of the current
// language keyed by the lookup3 hash of their keys, the language they came
// from, the unit words, and the loader that fills them from the string
// indexes ("strings.xml") of the media folder and the data folder.
//
// The database object holds one and forwards its localisation members to it.
// While a language is loaded the table is the installed util::ITextProvider.
//
// Threads: lookups from any thread; loads on the main thread. One lock guards
// the table; the loader holds it for a whole load except while it builds the
// composed and unit texts, whose lookups take it themselves.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "oxalib/fstring.h"
#include "util/player_context.h"
#include "util/uni_string.h"

class TiXmlDocument;

namespace ovix::mp {

// One language of a string index.
struct SLanguageFile {
    oxa::strings::fstring<unsigned short> display_name;  // as shown to the user
    std::string file_name;                               // relative to the index's folder
    std::string locale;                                  // one code, such as "en_US"
    std::string path;                                    // index folder and file name joined
    bool is_default = false;
    int32_t version = 0;
};

// A string index: its folder and its languages in file order.
struct SStringIndex {
    std::string folder;
    std::vector<SLanguageFile> files;
};

// Which folder's index to read.
enum class EStringFolder : uint32_t { Media, Data };

// What the loader needs of the player and of the settings store. The
// defaults answer as a player without them: no folders, no saved locale, the
// language not told, nothing marked for saving. The player installs its own.
class ILocalizationHost {
public:
    virtual ~ILocalizationHost() = default;
    // The shipped strings' folder (resources + "/media"), the user's data
    // folder and the locale the platform gave at start.
    struct SFolders {
        std::string media;
        std::string data;
        std::string start_locale;
    };
    virtual SFolders GetFolders();
    // The value of `key` in the "SETTING__MISC" row; false when none.
    virtual bool GetMiscSettingValue(const char* key, std::string& value);
    // Marks settings area 20 ("SETTING__MISC") changed so that it is saved.
    virtual void MarkMiscSettingsChanged();
    // Tells the player the locale of a loaded language file.
    virtual void SetLanguage(const char* locale, bool from_file);
};

class CLocalization final : public util::ITextProvider {
public:
    CLocalization();
    ~CLocalization() override;
    CLocalization(const CLocalization&) = delete;
    CLocalization& operator=(const CLocalization&) = delete;

    // Installs the host (null: the defaults); it must outlive the table.
    void SetHost(ILocalizationHost* host);

    // Set when the database was created anew; the language dialog clears it.
    void SetNewDatabase(bool created) { new_database_.store(created); }
    bool IsNewDatabase() const { return new_database_.load(); }

    // The code of the language the table holds ("en_US"); empty before a load.
    std::string SelectedLocale() const;
    // The code the settings row stores: the selected language's, or the
    // stored choice that no index offers at the last load (its file gone),
    // kept so that the file, once back, is taken again.
    std::string StoredLocale() const;
    // The entry a load takes for `wanted`: the last one whose locale equals it
    // in any letter case (an empty one: the last with a default mark), indexes
    // in order; null when none does.
    static const SLanguageFile* ChoiceFor(const std::vector<SStringIndex>& indexes,
                                          const std::string& wanted);
    // Fills the table from the string indexes: the saved (or, on a new
    // database, the platform's) language over an English base, then the
    // composed and unit texts. A chosen file that does not load leaves the
    // English texts in its place (the choice stays selected). True when the
    // table holds a language; without any index nothing changes and the
    // answer is false. Main thread.
    bool LoadLocalization(bool use_saved_setting);
    // Both indexes, media folder first; true when any yielded a language.
    bool LoadStringIndexes(std::vector<SStringIndex>& out);
    // One index; true when it yielded at least one language.
    bool ReadStringIndex(SStringIndex& out, EStringFolder folder);
    // Loads one language file into the table; true on success.
    bool LoadStringFile(const SLanguageFile& entry);
    // The composed texts and the unit texts; each keeps a language's own.
    void AddDerivedTexts();
    void AddUnitTexts();
    // Stores `text` under the key's hash unless an entry for it exists.
    void AddTextIfMissing(const char* key, const char* text);

    // A copy of the selected language.
    SLanguageFile GetSelectedLanguage() const;
    // Makes a language the selected one (the language dialog's choice) before
    // it is saved and loaded, in place of a kept choice; the table's texts
    // stay until the next load.
    void SetSelectedLanguage(const SLanguageFile& language);

    // The lookups: the key's text assigned to `out` and true, else false.
    bool FindLocalizedText(const char* key, oxa::strings::fstring<char>& out) const;
    bool FindLocalizedStdText(const char* key, std::string& out) const;
    bool FindLocalizedTextW(const char* key, oxa::strings::fstring<unsigned short>& out) const;
    bool FindLocalizedStdTextW(const char* key, std::basic_string<unsigned short>& out) const;
    // As the Find forms, but a key without text yields the key itself ("-"
    // for a null key); always true.
    bool GetLocalizedText(const char* key, oxa::strings::fstring<char>& out) const;
    bool GetLocalizedStdText(const char* key, std::string& out) const;
    bool GetLocalizedTextW(const char* key, oxa::strings::fstring<unsigned short>& out) const;
    bool GetLocalizedStdTextW(const char* key, std::basic_string<unsigned short>& out) const;

    // The language document a lookup searches for keys the table lacks. The
    // loader drops every document it parsed, so only its owner sets one.
    void SetLanguageDocument(std::unique_ptr<TiXmlDocument> document);

    // The library's top-level folders, which the database that holds the
    // table answers; set once, before the table is installed.
    using TopLevelFolderReader = std::function<bool(uint32_t, std::vector<std::string>&)>;
    void SetTopLevelFolderReader(TopLevelFolderReader reader) {
        top_level_folders_ = std::move(reader);
    }

    // util::ITextProvider.
    std::string GetLocalizedText(const char* key) override;
    const char* GetUnitText(util::EUnitText unit) override;
    bool GetTopLevelFolders(uint32_t source_id, std::vector<std::string>& out) override;

private:
    template <class T>
    bool Find(const char* key, IUniString<T>& out) const;
    bool LoadStringFileLocked(const SLanguageFile& entry);
    ILocalizationHost& Host() const;

    std::atomic<ILocalizationHost*> host_{nullptr};
    std::atomic<bool> new_database_{false};
    std::atomic<bool> installed_{false};
    TopLevelFolderReader top_level_folders_;

    // Guards texts_, selected_, kept_locale_, document_, unit_texts_ and
    // unit_store_.
    mutable std::mutex lock_;
    std::unordered_map<uint32_t, std::string> texts_;
    SLanguageFile selected_;
    std::string kept_locale_;  // the stored choice no index offers; empty: none
    std::unique_ptr<TiXmlDocument> document_;
    // Unit words handed out as pointers: every word ever cached stays in the
    // store, so a pointer outlives a reload.
    std::array<const char*, util::kUnitTextCount> unit_texts_{};
    std::set<std::string> unit_store_;
};

}  // namespace ovix::mp

// The internet-radio directories: the provider objects that download a
// directory's XML documents and build its radio lists (kind 8: genres as
// groups, stations as entries), and the table's operations.
//
// What a directory sends is outside input: a document stops at 32 MiB (the
// download then failed), it nests no deeper than the XML reader allows, names
// that are not UTF-8 are read as Latin-1, and a station whose address is not
// http(s) or a raw stream scheme is dropped, so that no directory can make
// the player open a local file or a share.
//
// Threads: see radio_providers.h.
#include "player/lists/radio_providers.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "fs/url_file.h"
#include "kinds/file_kinds.h"
#include "online/install.h"
#include "online/task_records.h"
#include "oxalib/hash.h"
#include "oxalib/interfaces.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/reference_counted.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/lists/lists_part.h"
#include "player/ports/lists_ports.h"
#include "player/ports/player_hosts.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "playlists/play_list.h"
#include "playlists/resume_refs.h"
#include "services/app_log.h"
#include "util/documents/xml.h"
#include "util/ids.h"
#include "util/places/url_coding.h"
#include "util/places/url_schemes.h"
#include "util/player_context.h"
#include "util/steady_ms.h"
#include "util/text.h"

namespace ovix::mp::radio {

namespace {

constexpr uint32_t kRadioKind = 8;
constexpr uint32_t kRetryDelayMs = 5000;
// Counts retries, not attempts: OnProviderRefreshed raises the failure count first and retries
// while it is at most 2, so a directory is tried three times in a row before it is given up.
constexpr uint32_t kRetryLimit = 2;
constexpr uint32_t kIcecastReadStep = 65536;
constexpr uint32_t kXmlReadStep = 4096;
constexpr const char* kKbpsKey = "LBL__SI_KBPS";
constexpr const char* kTuneInPath = "/sbin/tunein-station.pls";

// The position in this table is the group's index in the Icecast list: ChooseIcecastGroup returns
// it and BuildPlayList uses it on its own array. The last name has to stay the catch-all, because
// kDefaultGroup points there.
constexpr const char* kIcecastGroups[kIcecastGroupCount] = {
    "60s",     "70s",    "80s",   "90s",        "Alternative", "Ambient", "Classical", "Christian",
    "Country", "Dance",  "Drum",  "Electronic", "Folk",        "Hits",    "House",     "Jazz",
    "Latin",   "Lounge", "Metal", "Misc",       "Music",       "News",    "Oldies",    "Pop",
    "Radio",   "Reggae", "Rock",  "Talk",       "Techno",      "Trance",  "Top",       "Various"};
constexpr int kDefaultGroup = kIcecastGroupCount - 1;

// Two string arguments are passed on each call. A message with one value can end in "%s", which
// then prints the empty default of b.
void LogRadio(const char* format, const char* a, const char* b = "") {
    if (oxalcp::CLog* log = util::GetLogger()) log->information("MP", format, a, b);
}

// Valid UTF-8 stays; otherwise every byte is read as Latin-1.
std::string LenientUtf8(const char* text) {
    // TinyXML returns null for an absent attribute or an element without text, so null has to be
    // accepted here and becomes an empty string.
    if (text == nullptr) return {};
    const std::string in(text);
    // An empty conversion of non-empty input is taken as the sign of invalid UTF-8.
    if (in.empty() || !util::WideFromUtf8(in.c_str()).empty()) return in;
    return util::Utf8OfLatin1(in);
}

// A missing child and an empty one give the same result, an empty string; callers test for
// emptiness only.
std::string ChildText(TiXmlElement* parent, const char* name) {
    TiXmlElement* child = parent->FirstChildElement(name);
    return child != nullptr ? LenientUtf8(child->GetText()) : std::string();
}

std::string Attribute(TiXmlElement* element, const char* name) {
    return LenientUtf8(element->Attribute(name));
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string KbpsText() {
    std::string text = util::Texts().GetLocalizedText(kKbpsKey);
    return text.empty() ? "kbps" : text;
}

// The description: the media text, then " / " rate " " kbps when a rate is given.
std::string Describe(const std::string& media, long long rate) {
    std::string out = media;
    // Media "MP3" with rate 128 gives "MP3 / 128 kbps"; with rate 0 it stays "MP3".
    // SplitStationDescription takes this text apart again at the slash, so the separator has to
    // match there.
    if (rate != 0) out += " / " + std::to_string(rate) + " " + KbpsText();
    return out;
}

// Station data is mapped onto track fields: the description goes to the album and the genre to the
// artist. Returns null when the entry cannot be allocated, and both callers then skip that one
// station.
PLEntry* MakeEntry(const std::string& title, const std::string& genre, const std::string& url,
                   const std::string& description) {
    auto* entry = new (std::nothrow) PLEntry;
    if (entry == nullptr) return nullptr;
    entry->path = url;
    entry->pathStandalone = 1;
    entry->pathIsUrl = 1;
    entry->cueId = ~0ull;
    // The id depends on the address alone, so a station listed under two genres has the same id in
    // both. The Shoutcast logo table is keyed by it.
    entry->id = util::Crc64Hash(url.data(), url.size());
    entry->titleText = util::WideFromUtf8(TrimStationTitle(title).c_str());
    entry->album = util::WideFromUtf8(description.c_str());
    entry->artist = util::WideFromUtf8(genre.c_str());
    return entry;
}

// Packs the genre hash into the upper 32 bits and the provider id into the lower: hash 0x12345678
// with provider 2 gives 0x1234567800000002. List ids use the same layout, so a group's id is also
// the id of the list showing just that genre.
int64_t GroupId(uint32_t hash, uint32_t provider_id) {
    return static_cast<int64_t>((static_cast<uint64_t>(hash) << 32) | provider_id);
}

// A new list of the provider, before its entries.
CPlayList* NewRadioList(const SRadioProviderInfo& info, int32_t sub_id) {
    auto* list = new (std::nothrow) CPlayList;
    if (list == nullptr) return nullptr;
    list->type = kRadioKind;
    // Upper half is the sub-list, lower half the provider. Sub-list 0 is the full directory, -1
    // (0xFFFFFFFF) all stations in one list, and other values are a genre hash.
    list->id = (static_cast<uint64_t>(static_cast<uint32_t>(sub_id)) << 32) | info.id;
    list->UpdateKey();
    return list;
}

// Extends the list's title by "/" and the name, so the titles read as a path: provider first, then
// the genre for a genre's list.
void AppendPathText(CPlayList& list, const std::string& name) {
    static constexpr unsigned short kSlash = '/';
    list.title.append(&kSlash, 1);
    const WString wide = util::WideFromUtf8(name.c_str());
    list.title.append(wide.data, wide.length());
}

void Destroy(CPlayList* list) {
    if (list == nullptr) return;
    list->Clear();
    delete list;
}

// Gives the groups their final ids, finalises the list and extends its path.
CPlayList* FinishList(CPlayList* list, const SRadioProviderInfo& info) {
    // Until here a group's id is the bare 32-bit genre hash. This may run once per list: a second
    // pass would take the low half, by then the provider id, for the hash.
    for (PLGroup* group : list->groups)
        group->id = GroupId(static_cast<uint32_t>(group->id), info.id);
    list->Finalize();
    AppendPathText(*list, info.name);
    return list;
}

// The group's pointer is stored in the list, so a partly built list is cleaned up through Destroy.
// On null nothing was added.
PLGroup* AddGroup(CPlayList& list, const std::string& name) {
    auto* group = new (std::nothrow) PLGroup(GenreHash(name), name);
    if (group == nullptr) return nullptr;
    group->isStreamUrl = 1;
    list.groups.push_back(group);
    return group;
}

void AddToGroup(PLGroup& group, PLEntry* entry) {
    // Ordinals count from 0 within a group and continue from its last entry, so stations keep the
    // order in which the directory named them.
    entry->ordinal = group.entries.empty() ? 0 : group.entries.back()->ordinal + 1;
    group.entries.push_back(entry);
}

// The provider object's common part: its table entry (copied when made: the
// table may change while a download runs) and the failed flag.
class CRadioProviderBase : public IRadioProvider, public oxa::pointers::reference_counted {
public:
    explicit CRadioProviderBase(const SRadioProviderInfo& info) : info_(info) {
        // The table entry's provider pointer is not kept in the copy, as this object holds no
        // reference through it.
        info_.provider = nullptr;
    }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    const SRadioProviderInfo& GetProviderInfo() const override { return info_; }
    bool HasFailed() const override { return failed_; }
    bool GetLogoUrl(uint64_t, std::string&) const override { return false; }
    // Downloads, then reports back by a task for the player whether it worked or not:
    // OnProviderRefreshed needs the failure too, to clear the busy flag and to plan the retry.
    // Without a player part nothing is posted.
    void Refresh() override {
        failed_ = !Download();
        if (failed_) LogRadio("radio: the %s directory could not be read", info_.name.c_str());
        CPlayerLists* player = GetPlayerPart<CPlayerLists>();
        if (player == nullptr) return;
        STaskPayload<kTaskRadioDirectory>* payload = nullptr;
        oxautil::EventObject* task =
            MakeTaskOf<kTaskRadioDirectory>(BodyOf<&CPlayerLists::RadioDirectoryTask>, &payload);
        if (payload == nullptr) {
            ReleaseTask(task);
            return;
        }
        // The posted task carries a bare pointer, so a reference is taken for it first; the object
        // then outlives the trip even if the table lets go of it meanwhile.
        AddRef();
        // Converted to the interface before it is stored, because RadioDirectoryTask casts back to
        // exactly that type. The class has two bases, whose addresses can differ.
        payload->reference = static_cast<IRadioProvider*>(this);
        player->Ports().PostTask(task);
    }

protected:
    // Fills the object with the directory's documents. False marks the whole object as failed, and
    // GetProviderPlayList then replaces it instead of asking it again.
    virtual bool Download() = 0;

    SRadioProviderInfo info_;
    bool failed_ = false;
};

// The directory is a single document that stays parsed in memory, so the full list can be built
// again without a new download. Stations are sorted into the fixed groups of kIcecastGroups.
class CRadioIcecast final : public CRadioProviderBase {
public:
    using CRadioProviderBase::CRadioProviderBase;

    CPlayList* BuildPlayList(int32_t sub_id) override {
        // Null means "nothing downloaded yet" to GetProviderPlayList, which then queues the
        // download.
        if (!parsed_) return nullptr;
        CPlayList* list = NewRadioList(info_, sub_id);
        if (list == nullptr) return nullptr;
        // Sub-lists are not read from the document: BuildSubList takes their stations from the
        // full list registered with the player. If that is absent, the result is an empty list
        // rather than null, so no download is queued.
        if (sub_id != 0) {
            BuildSubList(info_, *list, sub_id);
            return list;
        }
        TiXmlElement* directory = document_.FirstChildElement("directory");
        if (directory == nullptr) {
            Destroy(list);
            return nullptr;
        }
        // All groups are made before any station is read, so that the index from
        // ChooseIcecastGroup can be used directly. A genre without stations has its group too.
        PLGroup* groups[kIcecastGroupCount] = {};
        for (int i = 0; i < kIcecastGroupCount; ++i) {
            groups[i] = AddGroup(*list, kIcecastGroups[i]);
            if (groups[i] == nullptr) {
                Destroy(list);
                return nullptr;
            }
        }
        // The child's tag name is not tested; an element that lacks a name or a playable address
        // is passed over.
        for (TiXmlElement* station = directory->FirstChildElement(); station != nullptr;
             station = station->NextSiblingElement()) {
            const std::string title = ChildText(station, "server_name");
            const std::string url = Trim(ChildText(station, "listen_url"));
            if (title.empty() || url.empty() || !IsPlayableStationUrl(url)) continue;
            const std::string rawGenre = ChildText(station, "genre");
            const std::string type = Trim(ChildText(station, "server_type"));
            std::string media;
            if (const char* ext =
                    ExtensionOfMimeType(type.c_str(), static_cast<uint32_t>(type.size())))
                media = ext;
            else
                media = type;
            // The lambda takes unsigned char because toupper is undefined for negative values,
            // which plain char can hold for bytes above 0x7F.
            std::transform(media.begin(), media.end(), media.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const std::string rateText = Trim(ChildText(station, "bitrate"));
            long long rate = 0;
            // std::stoll throws on text that is not a number or is too large. Digits only, and at
            // most nine of them, rule out both: "128" gives 128, while "128 kbps" or an empty text
            // leaves 0 and the description shows no rate.
            if (!rateText.empty() &&
                rateText.find_first_not_of("0123456789") == std::string::npos &&
                rateText.size() < 10)
                rate = std::stoll(rateText);
            PLEntry* entry =
                MakeEntry(title, CapitaliseGenre(rawGenre), url, Describe(media, rate));
            if (entry == nullptr) continue;
            // The raw genre serves as well as the capitalised one, since GenreHash lowers the
            // case.
            AddToGroup(*groups[ChooseIcecastGroup(rawGenre)], entry);
        }
        return FinishList(list, info_);
    }

private:
    bool Download() override {
        // The old state goes first, so after a failed download BuildPlayList returns null instead
        // of an outdated directory.
        parsed_ = false;
        document_.Clear();
        std::string text;
        if (!FetchDocumentText(info_.siteAddress + "/yp.xml", text, kIcecastReadStep)) return false;
        parsed_ = util::ParseXmlDocument(document_, std::move(text));
        return parsed_;
    }

    TiXmlDocument document_;
    bool parsed_ = false;
};

// Built from many documents: an index of genres, then one station document for each genre kept.
// The index gives the groups, the station documents their entries, and building the full list also
// collects the logo addresses for GetLogoUrl.
class CRadioShoutcast final : public CRadioProviderBase {
public:
    CRadioShoutcast(const SRadioProviderInfo& info, const SRadioProviderSettings& settings)
        : CRadioProviderBase(info), settings_(settings) {}

    CPlayList* BuildPlayList(int32_t sub_id) override {
        // No genres means that nothing was downloaded or that the download failed; null makes
        // GetProviderPlayList queue one.
        if (genres_.empty()) return nullptr;
        CPlayList* list = NewRadioList(info_, sub_id);
        if (list == nullptr) return nullptr;
        if (sub_id != 0) {
            BuildSubList(info_, *list, sub_id);
            return list;
        }
        // Runs parallel to genres_: groups[i] receives the stations of genres_[i]. A genre whose
        // document has no station list therefore still needs its group.
        std::vector<PLGroup*> groups;
        for (const SGenre& genre : genres_) {
            PLGroup* group = AddGroup(*list, genre.name);
            if (group == nullptr) {
                Destroy(list);
                return nullptr;
            }
            groups.push_back(group);
        }
        // Reached for the full list only. A sub-list has returned above, so opening a genre does
        // not lose the logos.
        logos_.clear();
        const std::string defaultPrefix = settings_.tuneInHost + kTuneInPath + "?id=";
        for (std::size_t i = 0; i < genres_.size(); ++i) {
            TiXmlElement* stations = StationList(*genres_[i].document);
            if (stations == nullptr) continue;
            // Each genre starts again from the default path. A "tunein" element replaces it for
            // the stations that follow in the same document: base "/a.pls" and station id 77 give
            // the tune-in host followed by "/a.pls?id=77".
            std::string prefix = defaultPrefix;
            for (TiXmlElement* child = stations->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement()) {
                if (std::strcmp(child->Value(), "tunein") == 0) {
                    if (const char* base = child->Attribute("base"))
                        prefix = settings_.tuneInHost + LenientUtf8(base) + "?id=";
                    continue;
                }
                const std::string title = Attribute(child, "name");
                const std::string id = Trim(Attribute(child, "id"));
                // Without a tune-in host the address would be a bare path, so no station is added
                // then.
                if (title.empty() || id.empty() || settings_.tuneInHost.empty()) continue;
                std::string encodedId;
                util::UrlEncode(encodedId, id.data(), id.size(), false);
                const std::string url = prefix + encodedId;
                // The base attribute comes from the directory, so the composed address is tested
                // as a whole.
                if (!IsPlayableStationUrl(url)) continue;
                std::string media = Attribute(child, "mt");
                // Keeps what follows the first slash: "audio/mpeg" becomes "mpeg". Text without a
                // slash, or ending in its first one as in "audio/", stays as it is.
                if (const auto slash = media.find('/');
                    slash != std::string::npos && slash + 1 < media.size())
                    media = media.substr(slash + 1);
                long long rate = 0;
                // strtoll reads the leading number and ignores the rest: "128k" gives 128. Text
                // without a number gives 0, which Describe leaves out.
                if (const char* br = child->Attribute("br")) rate = std::strtoll(br, nullptr, 10);
                PLEntry* entry =
                    MakeEntry(title, Attribute(child, "genre"), url, Describe(media, rate));
                if (entry == nullptr) continue;
                const std::string logo = Trim(Attribute(child, "logo"));
                // A logo address also comes from the directory, so it is kept only with a web
                // scheme. When one station address occurs twice, the later logo replaces the
                // earlier under the shared id.
                if (!logo.empty() && (util::HasScheme(logo.c_str(), "http://") ||
                                      util::HasScheme(logo.c_str(), "https://")))
                    logos_[entry->id] = logo;
                AddToGroup(*groups[i], entry);
            }
        }
        return FinishList(list, info_);
    }

    // Knows logos only after the full list was built, as that fills the table. When it returns
    // false, out is left untouched.
    bool GetLogoUrl(uint64_t entry_id, std::string& out) const override {
        const auto found = logos_.find(entry_id);
        if (found == logos_.end()) return false;
        out = found->second;
        return true;
    }

private:
    struct SGenre {
        std::string name;
        std::unique_ptr<TiXmlDocument> document;
    };

    // Accepts both layouts: the list inside response/data, which is tried first, or as the
    // document's root element. Null when neither is there.
    static TiXmlElement* StationList(TiXmlDocument& document) {
        TiXmlElement* response = document.FirstChildElement("response");
        TiXmlElement* data = response != nullptr ? response->FirstChildElement("data") : nullptr;
        if (data != nullptr)
            if (TiXmlElement* list = data->FirstChildElement("stationlist")) return list;
        return document.FirstChildElement("stationlist");
    }

    bool Download() override {
        genres_.clear();
        const std::string& host = info_.siteAddress;
        std::string key;
        util::UrlEncode(key, settings_.apiKey.data(), settings_.apiKey.size(), false);
        TiXmlDocument list;
        if (!FetchXmlDocument(host + "/genre/primary?k=" + key + "&f=xml", list)) return false;
        TiXmlElement* response = list.FirstChildElement("response");
        TiXmlElement* data = response != nullptr ? response->FirstChildElement("data") : nullptr;
        TiXmlElement* genres = data != nullptr ? data->FirstChildElement("genrelist") : nullptr;
        if (genres == nullptr) return false;
        // Both totals run across all genres and bound the memory that the kept documents take,
        // whatever the index announces.
        std::size_t stations = 0;
        std::size_t bytes = 0;
        bool leftOut = false;
        for (TiXmlElement* genre = genres->FirstChildElement("genre"); genre != nullptr;
             genre = genre->NextSiblingElement("genre")) {
            const char* id = genre->Attribute("id");
            const char* name = genre->Attribute("name");
            if (id == nullptr || name == nullptr) continue;
            // Tested before a genre is fetched, so the byte total can pass its limit by the last
            // document. It also guarantees that stations is below its maximum when the remaining
            // room is computed further down.
            if (genres_.size() >= kMaxDirectoryGenres || stations >= kMaxDirectoryStations ||
                bytes >= kMaxDirectoryBytes) {
                leftOut = true;
                break;
            }
            SGenre item;
            item.name = LenientUtf8(name);
            item.document = std::make_unique<TiXmlDocument>();
            std::string encoded;
            util::UrlEncode(encoded, item.name.data(), item.name.size(), false);
            // An ampersand left in the name would end the genre parameter early: "R&B" has to go
            // out as "R%26B". The replacement contains no "&", so searching on from the same
            // position ends.
            for (std::size_t at = encoded.find('&'); at != std::string::npos;
                 at = encoded.find('&', at))
                encoded.replace(at, 1, "%26");
            std::string encodedId;
            util::UrlEncode(encodedId, id, std::strlen(id), false);
            // Asks by name first and by id when that document could not be fetched or parsed. A
            // document that parses but lists no station does not lead to the second request. If
            // both fail, the genre is kept without stations and the download goes on.
            if (!FetchGenreDocument(host + "/legacy/genresearch?k=" + key + "&genre=" + encoded,
                                    *item.document, bytes))
                FetchGenreDocument(
                    host + "/station/advancedsearch?genre_id=" + encodedId + "&f=xml&k=" + key,
                    *item.document, bytes);
            // The room is passed by value and computed before the call, so it does not change
            // while KeepStations raises the total through its reference.
            if (!KeepStations(*item.document, kMaxDirectoryStations - stations, stations))
                leftOut = true;
            genres_.push_back(std::move(item));
            // Checked after the genre is stored, so a shutdown leaves a shorter but usable set and
            // the function still reports success.
            if (util::IsShuttingDown()) break;
        }
        if (leftOut)
            LogRadio("radio: the %s directory lists more than is kept; the rest is left out%s",
                     info_.name.c_str());
        return !genres_.empty();
    }

    // FetchXmlDocument that counts the text a parsed document came from.
    static bool FetchGenreDocument(const std::string& address, TiXmlDocument& document,
                                   std::size_t& bytes) {
        document.Clear();
        std::string text;
        if (!FetchDocumentText(address, text, kXmlReadStep)) return false;
        // The size is read before the text is moved into the parser, after which the string's
        // content can no longer be relied on.
        const std::size_t size = text.size();
        if (!util::ParseXmlDocument(document, std::move(text))) return false;
        bytes += size;
        return true;
    }

    // Keeps at most `room` station elements of the document, adding them to
    // `kept`; false when some were taken out.
    static bool KeepStations(TiXmlDocument& document, std::size_t room, std::size_t& kept) {
        TiXmlElement* stations = StationList(document);
        if (stations == nullptr) return true;
        bool whole = true;
        // Only "station" elements are counted or removed; "tunein" elements stay, as BuildPlayList
        // needs their base. With room for 2 and three stations, kept rises by 2, the third is
        // removed and the result is false.
        TiXmlElement* child = stations->FirstChildElement("station");
        while (child != nullptr) {
            // RemoveChild deletes the element, so its successor has to be fetched first.
            TiXmlElement* next = child->NextSiblingElement("station");
            if (room > 0) {
                --room;
                ++kept;
            } else {
                stations->RemoveChild(child);
                whole = false;
            }
            child = next;
        }
        return whole;
    }

    SRadioProviderSettings settings_;
    std::vector<SGenre> genres_;
    std::unordered_map<uint64_t, std::string> logos_;
};

IRadioProvider* MakeIcecast(const SRadioProviderInfo& info, const SRadioProviderSettings&) {
    return new (std::nothrow) CRadioIcecast(info);
}
IRadioProvider* MakeShoutcast(const SRadioProviderInfo& info,
                              const SRadioProviderSettings& settings) {
    return new (std::nothrow) CRadioShoutcast(info, settings);
}

// Post the download of the entry's provider (one reference travels).
bool QueueRefresh(SRadioProviderInfo& entry, uint32_t delay_ms) {
    CTaskProcessor* processor = online::GetTaskProcessor();
    if (processor == nullptr || entry.provider == nullptr) return false;
    // Holds the task's own reference. If NewTask fails, this pointer gives it back on return;
    // after detach it belongs to the task.
    auto travelling = ovix::auto_deref_ptr<IRadioProvider>::shared(entry.provider);
    SLoadRadioListTask record;
    record.head.handler = &OnLoadRadioList;
    record.provider = travelling.get();
    oxautil::EventObject* task = NewTask(kBgLoadRadioList, record);
    if (task == nullptr) return false;
    travelling.detach();  // the task's from here on
    // Set before the post, so that a download which ends at once cannot have its cleared flag set
    // again afterwards.
    entry.busy = true;
    if (delay_ms < 1)
        processor->Post(task);
    else
        processor->PostDelayed(task, delay_ms);
    return true;
}

// Redraws the radio category when its current layer shows a directory.
void RedrawRadioLayer(CPlayerLists& player) {
    if (player.Ports().CurrentBrowserLayerCategory() != 7) return;
    // Going back and then forward makes the browser build the layer anew. If it cannot go back, it
    // must not go forward either.
    if (player.Ports().BrowserBack()) player.Ports().BrowserForward();
}

}  // namespace

const char* IcecastGroupName(int index) {
    return index >= 0 && index < kIcecastGroupCount ? kIcecastGroups[index] : nullptr;
}

// The name is lowered first, so "Rock" and "ROCK" give the same hash. Group ids and the hashes in
// ChooseIcecastGroup both come from here and have to be computed alike.
uint32_t GenreHash(const std::string& utf8_name) {
    WString wide = util::WideFromUtf8(utf8_name.c_str());
    util::MakeLowerWide(wide);
    // The length counts 16-bit units, hence the factor 2 for bytes.
    return oxa::hash::hash_bytes(wide.data, wide.length() * 2);
}

int ChooseIcecastGroup(const std::string& genre) {
    // Hashed once, on the first call; C++ makes the initialisation of a local static thread-safe.
    static const std::vector<uint32_t> hashes = [] {
        std::vector<uint32_t> out;
        for (const char* name : kIcecastGroups) out.push_back(GenreHash(name));
        return out;
    }();
    int chosen = kDefaultGroup;
    std::size_t at = 0;
    // Splits at spaces only and lets the last known word win: "Classic Rock" gives Rock, as
    // "Classic" is not in the table, and "rock pop" gives Pop. "Rock/Pop" is one unknown word and
    // ends up in the default group.
    while (at < genre.size()) {
        // find returns npos for the last word; min turns that into the end of the text, so at then
        // passes the size and the loop ends.
        const std::size_t end = std::min(genre.find(' ', at), genre.size());
        if (end > at) {
            const uint32_t hash = GenreHash(genre.substr(at, end - at));
            for (int i = 0; i < kIcecastGroupCount; ++i)
                if (hashes[static_cast<std::size_t>(i)] == hash) chosen = i;
        }
        at = end + 1;
    }
    return chosen;
}

std::string CapitaliseGenre(const std::string& genre) {
    WString wide = util::WideFromUtf8(genre.c_str());
    util::MakeLowerWide(wide);
    std::string lower = util::ToUtf8(wide);
    bool start = true;
    for (char& c : lower) {
        if (c == ' ') {
            start = true;
            continue;
        }
        // Only a to z are raised, and only as the first character of a word: "hip HOP" becomes
        // "Hip Hop" and "r&b" becomes "R&b". A word such as "80s" keeps its small letter, because
        // the digit already ended the word's start.
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = false;
    }
    return lower;
}

// Removes the leading run of one character, "#" or "/", whichever comes first: "##1 Radio" becomes
// "1 Radio", but "#/x" becomes "/x". A title made of that character alone becomes empty.
std::string TrimStationTitle(const std::string& title) {
    if (title.empty() || (title[0] != '#' && title[0] != '/')) return title;
    const char lead = title[0];
    const std::size_t first = title.find_first_not_of(lead);
    return first == std::string::npos ? std::string() : title.substr(first);
}

// Both directories pass their station addresses through here before an entry is made. Bytes above
// 0x7F are let through by the character test; the unsigned cast keeps them from counting as
// control characters.
bool IsPlayableStationUrl(const std::string& url) {
    // No blank or control character: the address goes out as it is.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return util::IsNetStreamUrl(url.c_str());
}

// "MP3 / 128 kbps" gives "MP3" and "128 kbps"; further parts are dropped and missing ones stay
// empty. The outputs are cleared before the description is read, so neither may be the same string
// as the input.
void SplitStationDescription(const std::string& description, std::string& first,
                             std::string& second) {
    first.clear();
    second.clear();
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t slash = description.find('/', at);
        parts.push_back(Trim(
            description.substr(at, slash == std::string::npos ? std::string::npos : slash - at)));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (!parts.empty()) first = parts[0];
    if (parts.size() > 1) second = parts[1];
}

// Delivers the whole document or nothing: on false the text is empty. The step has to be greater
// than 0, because a read shorter than the step is what ends the loop.
bool FetchDocumentText(const std::string& address, std::string& text, uint32_t step,
                       int64_t time_limit_ms) {
    text.clear();
    if (!util::HasScheme(address.c_str(), "http://") &&
        !util::HasScheme(address.c_str(), "https://"))
        return false;
    // The log names the address without its query: it carries the API key.
    const std::string shown = address.substr(0, address.find('?'));
    // Declared before the file, so it is destroyed after it and remains valid during the file's
    // whole life. A time limit of 0 or less is raised to 1 ms.
    CUrlTransferStop stop;
    stop.RequestAt(util::SteadyMs() + std::max<int64_t>(time_limit_ms, 1));
    const util::CShutdownStop listed(stop);
    const CUrlTransferStop::Scope bound(stop);
    // The address is sent as composed: its query is encoded already ("%26"
    // in a genre name must stay).
    const ovix::auto_deref_ptr<ovix::IFile> file(CFileURL::Create(CFileURL::kVerbatim, nullptr));
    if (!file) return false;
    if (file->Open(address.c_str(), "rb", 0) != 0) {
        LogRadio("radio: \"%s\" could not be opened%s", shown.c_str());
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(step);
    while (true) {
        const uint32_t got = file->Read(buffer.data(), step);
        if (got > 0) {
            // Tested before the append, so the text cannot grow past the limit even by one read.
            if (text.size() + got > kMaxDocumentBytes) {
                LogRadio("radio: \"%s\" is longer than the directory limit%s", shown.c_str());
                ok = false;
                break;
            }
            text.append(buffer.data(), got);
        }
        // A short read ends the loop, whether the document is complete, was stopped or broke off;
        // the tests after the loop tell these apart. A document whose size is a multiple of the
        // step takes one more read, which returns 0.
        if (got < step || util::IsShuttingDown()) break;
    }
    // The stop is tested before the file's error, so a transfer ended by the time limit is logged
    // as such and not as cut off by the server.
    if (ok && stop.Requested()) {
        LogRadio("radio: \"%s\" was stopped or took too long%s", shown.c_str());
        ok = false;
    } else if (ok && file->GetError() != 0) {
        // Cut off by the server: what came may parse, but it is not the list.
        LogRadio("radio: \"%s\" was cut off%s", shown.c_str());
        ok = false;
    }
    file->Close();
    if (!ok) text.clear();
    return ok;
}

bool FetchXmlDocument(const std::string& address, TiXmlDocument& document) {
    document.Clear();
    std::string text;
    if (!FetchDocumentText(address, text, kXmlReadStep)) return false;
    return util::ParseXmlDocument(document, std::move(text));
}

// ---- the table ----------------------------------------------------------------------------------

void InstallProviderFactories(CRadioDirectory& table) {
    table.Provider(CRadioDirectory::kIcecast).factory = &MakeIcecast;
    table.Provider(CRadioDirectory::kShoutcast).factory = &MakeShoutcast;
}

// An entry without a site address does not count as present, even if its id matches. Returns -1
// when none is found.
int FindProviderIndex(const CRadioDirectory& table, uint32_t id) {
    for (uint32_t i = 0; i < 2; ++i) {
        const SRadioProviderInfo& p = table.GetProvider(i);
        if (!p.siteAddress.empty() && p.id == id) return static_cast<int>(i);
    }
    return -1;
}

// The pointer is borrowed, with no reference added. It is null for an unknown id and also while
// the provider object has not been made.
IRadioProvider* FindProvider(CRadioDirectory& table, uint32_t id) {
    const int index = FindProviderIndex(table, id);
    return index < 0 ? nullptr : table.Provider(static_cast<uint32_t>(index)).provider;
}

bool NamesProvider(uint64_t list_id) {
    CRadioDirectory* table = online::GetRadioDirectory();
    // The cast keeps the lower 32 bits, the provider id, so the ids of genre lists and of the
    // all-stations list are recognised as well.
    return table != nullptr && FindProviderIndex(*table, static_cast<uint32_t>(list_id)) >= 0;
}

// Returns a new list that belongs to the caller, or null when there is none yet. In the latter
// case a download may have been queued, whose end arrives at OnProviderRefreshed.
CPlayList* GetProviderPlayList(CRadioDirectory& table, uint64_t id, uint32_t delay_ms) {
    const int index = FindProviderIndex(table, static_cast<uint32_t>(id));
    if (index < 0) return nullptr;
    SRadioProviderInfo& entry = table.Provider(static_cast<uint32_t>(index));
    if (!entry.enabled) return nullptr;
    if (entry.provider != nullptr) {
        // A download is already under way; returning here keeps a second one from being queued on
        // the same object.
        if (entry.busy) return nullptr;
        // A failed object is replaced; the browser keeps its layers, as the
        // request may come from the very layer that is being filled.
        if (entry.provider->HasFailed()) ReleaseProvider(table, entry.id, false);
    }
    if (entry.provider == nullptr) {
        // Factories are installed on first use, so the table needs no separate setup step.
        if (entry.factory == nullptr) InstallProviderFactories(table);
        entry.provider =
            entry.factory != nullptr ? entry.factory(entry, table.Settings()) : nullptr;
        if (entry.provider == nullptr) return nullptr;
    }
    // The upper half of the id selects the sub-list: 0xFFFFFFFF00000002 asks provider 2 for
    // sub-list -1, all its stations.
    if (CPlayList* list = entry.provider->BuildPlayList(static_cast<int32_t>(id >> 32)))
        return list;
    QueueRefresh(entry, delay_ms);
    return nullptr;
}

// Disabling releases the provider object and its lists at once. Enabling only sets the flag; the
// object is made by the next GetProviderPlayList.
void SetProviderEnabled(CRadioDirectory& table, uint32_t index, bool enabled) {
    if (index > 1) return;
    table.Provider(index).enabled = enabled;
    if (!enabled) ReleaseProvider(table, table.GetProvider(index).id);
}

void ReleaseProvider(CRadioDirectory& table, uint32_t provider_id, bool trim) {
    const int index = FindProviderIndex(table, provider_id);
    if (index < 0) return;
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (player != nullptr && !player->BrowserRebuildPending()) {
        if (CPlayList* full = player->FindPlayList(kRadioKind, provider_id)) {
            // The genre lists have ids equal to the full list's group ids. They are collected
            // first, so that the loop which releases lists does not walk the full list's own
            // groups.
            std::vector<uint64_t> groups;
            for (PLGroup* group : full->groups) groups.push_back(static_cast<uint64_t>(group->id));
            // The id of the all-stations list, the same value NewRadioList makes for sub-list -1.
            const uint64_t all = (static_cast<uint64_t>(0xFFFFFFFFu) << 32) | provider_id;
            groups.push_back(all);
            for (uint64_t group : groups)
                if (CPlayList* sub = player->FindPlayList(kRadioKind, group))
                    player->ReleasePlayList(sub, nullptr);
            // The full list goes last, since the others were made from it and are found through
            // its groups.
            player->ReleasePlayList(full, nullptr);
        }
    }
    // Done even without a player or while the browser's rebuild is pending; just the lists are
    // left alone then.
    table.DropProvider(static_cast<uint32_t>(index));
    if (trim && player != nullptr && !player->BrowserRebuildPending() &&
        !player->Ports().InterfaceSuspended())
        player->Ports().TrimBrowserCategory(nullptr, 2);
}

// A set bit means disabled, bit 0 for the first entry and bit 1 for the second: only the second
// disabled gives 2.
uint32_t GetDisabledMask(const CRadioDirectory& table) {
    uint32_t mask = 0;
    if (!table.GetProvider(0).enabled) mask |= 1;
    if (!table.GetProvider(1).enabled) mask |= 2;
    return mask;
}

// Works one way: a set bit disables, a clear bit leaves the entry as it is and does not enable it.
void ApplyDisabledMask(CRadioDirectory& table, uint32_t mask) {
    if ((mask & 1) != 0) SetProviderEnabled(table, 0, false);
    if ((mask & 2) != 0) SetProviderEnabled(table, 1, false);
}

bool IsAnyProviderBusy(const CRadioDirectory& table) {
    return table.GetProvider(0).busy || table.GetProvider(1).busy;
}

// The position is remembered until the directory has loaded, when OnProviderRefreshed shows it.
// Requests for an unknown or disabled provider are ignored.
void SetPendingBrowserPosition(CRadioDirectory& table, uint32_t provider_id,
                               const std::string& position) {
    const int index = FindProviderIndex(table, provider_id);
    if (index < 0 || !table.GetProvider(static_cast<uint32_t>(index)).enabled) return;
    table.SetPending(provider_id, position);
}

void OnProviderRefreshed(CRadioDirectory& table, IRadioProvider* provider) {
    if (provider == nullptr) return;
    int index = -1;
    // Matched by object, not by id: a result from an object that was dropped or replaced during
    // its download finds no entry and changes nothing.
    for (uint32_t i = 0; i < 2; ++i)
        if (table.GetProvider(i).provider == provider) index = static_cast<int>(i);
    if (index < 0) return;
    SRadioProviderInfo& entry = table.Provider(static_cast<uint32_t>(index));
    // Must come before the retry below, because GetProviderPlayList returns at once for a busy
    // entry.
    entry.busy = false;
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    if (provider->HasFailed()) {
        // One count serves the whole table, so failures of both directories add up in it. Any
        // success, or giving up, sets it back to 0.
        ++table.FailureCount();
        if (table.GetFailureCount() <= kRetryLimit) {
            LogRadio("radio: the %s directory is asked again in 5 s%s", entry.name.c_str());
            // Replaces the failed object with a new one and queues its download after the delay.
            // The new object has nothing to build from yet, so no list comes back, and the old
            // provider pointer must not be used after this call.
            GetProviderPlayList(table, entry.id, kRetryDelayMs);
            return;
        }
        table.FailureCount() = 0;
        LogRadio("radio: the %s directory failed three times; no more tries%s", entry.name.c_str());
        if (player == nullptr) return;
        player->Ports().CloseWaitWidget();
        if (player->Ports().InterfaceSuspended()) return;
        RedrawRadioLayer(*player);
        player->Ports().OnUserActivity();
        return;
    }
    table.FailureCount() = 0;
    LogRadio("radio: the %s directory is loaded%s", entry.name.c_str());
    if (player == nullptr) return;
    player->Ports().CloseWaitWidget();
    // With the interface suspended, the pending browser position and the list reference stay
    // unresolved.
    if (player->Ports().InterfaceSuspended()) return;
    // The user still stands on the directory's layer: it is filled where it is.
    const bool shown = player->Ports().RefillRadioDirectoryLayer(entry.id);
    // The start's list that had to wait for this directory, unless the user
    // has chosen another list meanwhile.
    const std::string pending = player->UnresolvedListRef();
    SResumeReference reference;
    // The order of the tests matters: reference.listId holds a value only once the parse has
    // succeeded. The cast compares the provider half, so a saved genre list matches too.
    const bool resumes = player->ActiveList() == nullptr &&
                         ParseResumeReference(reference, pending) &&
                         static_cast<uint32_t>(reference.listId) == entry.id;
    if (resumes) {
        // A genre's list and the all-stations list are made from the full one.
        if (CPlayList* full = provider->BuildPlayList(0)) {
            // A refused list still belongs to this function and has to be destroyed here.
            if (!player->RegisterPlayList(full)) Destroy(full);
        }
    }
    if (table.GetPendingProviderId() == entry.id) {
        const std::string position = table.GetPendingPosition();
        // Cleared before the browser is moved, from a copy taken above, so the position is used
        // once. If the layer was already filled in place, it is dropped without moving the
        // browser.
        table.SetPending(0, {});
        if (!shown) player->Ports().ShowListByRef(position.c_str());
    }
    // Its reference opens again now that the stations are known: the station
    // that played resumes.
    if (resumes) player->OpenPlayListByRef(pending.c_str(), false);
    player->Ports().OnUserActivity();
}

// Fills the list from the full list registered with the player and finalises it. Returns false for
// sub-list 0 only; when the full list or the genre is missing, it returns true and the list stays
// empty.
bool BuildSubList(const SRadioProviderInfo& entry, CPlayList& list, int32_t sub_id) {
    if (sub_id == 0) return false;
    CPlayerLists* player = GetPlayerPart<CPlayerLists>();
    CPlayList* full = player != nullptr ? player->FindPlayList(kRadioKind, entry.id) : nullptr;
    std::string groupName;
    if (sub_id == -1) {
        if (full != nullptr) list.AppendList(full, true);
        SGroupSort sort;
        // The all-stations list has its own sort order, stored under the provider id. It is set
        // before Finalize, and without a database or a stored order the list keeps its defaults.
        if (CDb* db = GetPlayerDatabase();
            db != nullptr && db->GetGroupSortOrder(kRadioKind, entry.id, &sort)) {
            list.sortMode = sort.sortMode;
            list.sortFlags = sort.flags;
        }
    } else if (full != nullptr) {
        // A genre hash above 0x7FFFFFFF arrives as a negative sub_id; the unsigned cast restores
        // it, so it equals the id FinishList gave the group.
        const int64_t wanted = GroupId(static_cast<uint32_t>(sub_id), entry.id);
        for (PLGroup* group : full->groups) {
            if (group->id != wanted) continue;
            for (PLEntry* station : group->entries) list.AddEntry(station, true);
            groupName = group->name;
            break;
        }
    }
    list.Finalize();
    AppendPathText(list, entry.name);
    if (!groupName.empty()) AppendPathText(list, groupName);
    return true;
}

// The background end of QueueRefresh: runs the download on the task processor. The result goes
// back through the task that Refresh posts.
void OnLoadRadioList(CTaskProcessor&, oxautil::EventObject& task) {
    auto* record = TaskPayload<SLoadRadioListTask>(task, kBgLoadRadioList);
    if (record == nullptr || record->provider == nullptr) return;
    static_cast<IRadioProvider*>(record->provider)->Refresh();
}

}  // namespace ovix::mp::radio

namespace ovix::mp {

// A directory's download ended: the table takes the result (its retries, the
// pending browser position).
void CPlayerLists::RadioDirectoryTask(oxautil::EventObject* task) {
    const auto* payload = TaskPayload<STaskPayload<kTaskRadioDirectory>>(task);
    if (payload == nullptr || payload->reference == nullptr) return;
    CRadioDirectory* table = online::GetRadioDirectory();
    // With the table gone there is nothing to update, so the result is dropped.
    if (table == nullptr) return;
    radio::OnProviderRefreshed(*table, static_cast<radio::IRadioProvider*>(payload->reference));
}

}  // namespace ovix::mp

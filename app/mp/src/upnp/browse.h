// ContentDirectory browsing: the "upnp://" address form, the names a listing
// gives to titles, the paging of a Browse into one result, and the per-server
// caches of results and resolved title paths.
//
// A server's counts are outside input and are not trusted: the index grows by
// the objects a page really held, and paging ends at the first page without
// objects, at the server's TotalMatches, or at kMaxBrowseObjects, keeping
// what it gathered. Both caches are keyed by the full object id or path
// text, so two ids never share an entry.
//
// Threads: the functions are stateless; a CBrowseCaches is safe from any
// thread (its own mutex); a result is not changed once it is shared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "upnp/didl.h"
#include "upnp/soap_answer.h"

namespace ovix::mp::upnp {

// Codes the control point adds to libupnp's (0 success, negative failure).
constexpr int kUpnpMissing = -101;     // no device, service, argument or readable page
constexpr int kUpnpUnreadable = -104;  // a result that is no DIDL-Lite

// Objects asked for with each page, and the most one Browse gathers.
constexpr uint32_t kBrowsePageSize = 512;
constexpr uint32_t kMaxBrowseObjects = 100000;
// The longest name EscapeTitle writes.
constexpr std::size_t kMaxEscapedTitle = 8192;

// Splits "upnp://UDN/path" into the server's UDN and the title path: at
// least 14 characters beginning "upnp://" (any case); backslashes count as
// slashes; a trailing "*" or "/*" is dropped; leading and trailing slashes
// of the path go. True when both parts are not empty.
bool ParseUpnpUrl(std::string_view url, std::string& udn, std::string& path);

// The listing name of a title: "/" and "\" become %2F and %5C, and a "%"
// before two hex digits becomes %25, so that decoding the name gives the
// title back. False (and `out` empty) when the name would pass
// kMaxEscapedTitle bytes.
bool EscapeTitle(std::string_view title, std::string& out);

// The last component of a path (after the last "/" or "\"), percent-decoded,
// without its extension. With `cut` the path loses that component and its
// trailing slashes. False when the name ends empty.
bool SplitItemPath(std::string& name, std::string& path, bool cut);

// One Browse of a container, all pages merged: the documents of its pages in
// order (a later page that is no DIDL-Lite is dropped) and their objects read
// as one list. The pages stay separate documents so that merging costs no
// more than reading. A page the listing read from its text (ReadDidlText)
// keeps the text, and its document is parsed only when a document is first
// asked for (an item's tags, a playlist, album art), once for all threads.
class CD_Browse_Result {
public:
    // Takes ownership of the first page's document (may be null).
    explicit CD_Browse_Result(_IXML_Document* document);
    ~CD_Browse_Result();
    CD_Browse_Result(const CD_Browse_Result&) = delete;
    CD_Browse_Result& operator=(const CD_Browse_Result&) = delete;

    // Takes ownership of a later page's document.
    void AddPage(_IXML_Document* document);
    // A page as its DIDL-Lite text with the objects ReadDidlText read from it.
    void AddPageText(std::string text, std::vector<SDidlObject> objects);
    // The pages' documents in order; a kept text libupnp's parser does not
    // take has none.
    const std::vector<_IXML_Document*>& Documents() const;
    // Reads the objects of every page once, at most kMaxBrowseObjects; true
    // when the first page is DIDL-Lite (a second call answers at once).
    bool Parse(bool with_resources);
    const std::vector<SDidlObject>& Entries() const { return entries_; }

    // A later page failed or did not read: the entries are the pages before
    // it, not the container's whole content.
    void MarkCutShort() { cut_short_ = true; }
    bool CutShort() const { return cut_short_; }

    // The first object whose title equals `title` (ignoring case), or null.
    const SDidlObject* FindByTitle(std::string_view title) const;
    // Its id / its class, or null.
    const char* FindChildIdByTitle(std::string_view title) const;
    const char* FindClassByTitle(std::string_view title) const;
    // The first resource of the first item of that title (and of that class
    // when one is given); null when there is none.
    const SDidlResource* FindResource(std::string_view title, const char* upnp_class) const;
    // The album-art address of the chosen audio item (see didl.h).
    bool FindAlbumArtUri(const char* wanted_title, std::string& out) const;
    // The chosen audio item's tags and a playlist container's entries, over
    // every page (see didl.h).
    bool ReadTags(const char* wanted_title, ovix::sfx::ITagCollection* tags) const {
        return upnp::ReadTags(Documents(), wanted_title, tags);
    }
    bool FillPlaylistFile(CPlaylistFile& list, bool album_artist_first) const {
        return upnp::FillPlaylistFile(Documents(), list, album_artist_first);
    }

private:
    struct SPage {
        _IXML_Document* document = nullptr;  // owned; for a kept text, once parsed
        std::string text;                    // a page read from its text
        std::vector<SDidlObject> objects;    // what was read from it
        bool read = false;
    };
    mutable std::vector<SPage> pages_;  // in page order; documents filled once
    mutable std::once_flag documents_once_;
    mutable std::vector<_IXML_Document*> documents_;
    std::vector<SDidlObject> entries_;
    bool parsed_ = false;
    bool cut_short_ = false;
};

using BrowseResultRef = std::shared_ptr<CD_Browse_Result>;

// Sends one Browse page request (StartingIndex `start`, RequestedCount
// `count`) and fills the page; answers libupnp's code.
using BrowsePageFetcher = std::function<int(uint32_t start, uint32_t count, SBrowsePage& page)>;

// Pages through one container (see the file comment) and reads the merged
// result with resources. 0 and the result; a failed first request gives its
// code, a first page without a readable Result -101, a result that is no
// DIDL-Lite -104. A later page that fails or does not parse ends the paging
// with what was gathered (logged), the result marked cut short. `pages`,
// when given, counts the requests.
int BrowseAllPages(const BrowsePageFetcher& fetch, BrowseResultRef& out, uint32_t* pages = nullptr);

// Reads a Browse response document: the "Result" text and the two counts
// (0 when absent or unreadable). False when there is no "Result" element.
bool ReadBrowseResponse(_IXML_Document* response, SBrowsePage& page);

// A server's two caches: title path -> object id, object id -> result.
class CBrowseCaches {
public:
    void PutPathId(const std::string& path, const std::string& object_id);
    bool GetPathId(const std::string& path, std::string& object_id) const;
    // Replaces an earlier result of the same id.
    void PutBrowseResult(const std::string& object_id, BrowseResultRef result);
    BrowseResultRef GetBrowseResult(const std::string& object_id) const;
    // Empties both; results held by callers stay valid.
    void Flush();

private:
    mutable std::mutex mutex_;  // guards both maps
    std::unordered_map<std::string, std::string> path_ids_;
    std::unordered_map<std::string, BrowseResultRef> results_;
};

}  // namespace ovix::mp::upnp

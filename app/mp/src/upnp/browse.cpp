/*
 * Turns a container's paged Browse answers into one list of objects, with the name helpers and
 * caches that go with it. BrowseAllPages runs the loop: a fetched page is first tried as text
 * through ReadDidlText, then as an XML document through ReadPageDocument, and either form becomes
 * a page of one CD_Browse_Result. Parse then merges the pages' objects into the entries that the
 * title lookups scan, so it has to run before them. Documents are built from kept texts only on
 * demand and only once, so pages must be added before Documents is first called.
 */
#include "upnp/browse.h"

#include <ixml.h>

#include "services/app_log.h"
#include "upnp/xml.h"
#include "util/places/url_coding.h"
#include "util/text.h"

namespace ovix::mp::upnp {

namespace {

// The text of the document's first element of that name, or null.
const char* FirstElementText(IXML_Document* document, const char* name) {
    IXML_NodeList* list = ixmlDocument_getElementsByTagName(document, name);
    if (list == nullptr) return nullptr;
    const char* text = nullptr;
    IXML_Node* element = ixmlNodeList_item(list, 0);
    if (element != nullptr) {
        IXML_Node* first = ixmlNode_getFirstChild(element);
        // An element without a child gives "" rather than null, so ReadBrowseResponse can tell an
        // empty Result from a missing one.
        text = first != nullptr ? ixmlNode_getNodeValue(first) : "";
        if (text == nullptr) text = "";
    }
    // This frees the list, not the nodes: a node's text still belongs to the document, and the
    // caller must copy it before freeing that.
    ixmlNodeList_free(list);
    return text;
}

uint32_t CountObjects(IXML_Node* root) {
    uint32_t count = 0;
    for (IXML_Node* node = root != nullptr ? ixmlNode_getFirstChild(root) : nullptr;
         node != nullptr; node = ixmlNode_getNextSibling(node)) {
        // Whitespace between elements appears as text nodes; counting those would push the paging
        // index past objects never received.
        if (ixmlNode_getNodeType(node) == eELEMENT_NODE) ++count;
    }
    return count;
}

}  // namespace

bool ParseUpnpUrl(std::string_view url, std::string& udn, std::string& path) {
    // The length test also keeps text[end - 1] below in range. The prefix is compared before
    // backslashes are turned, so the two slashes after "upnp:" must be real ones.
    if (url.size() < 14 || !util::EqualsNoCase(url.substr(0, 7), "upnp://")) return false;
    std::string text(url);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    std::size_t end = text.size();
    if (text[end - 1] == '*') {
        --end;
        if (end > 7 && text[end - 1] == '/') --end;
    }
    const std::size_t slash = text.find('/', 7);
    if (slash == std::string::npos || slash >= end || slash == 7) return false;
    std::size_t begin = slash;
    while (begin < end && text[begin] == '/') ++begin;
    while (end > begin + 1 && text[end - 1] == '/') --end;
    if (begin >= end) return false;
    udn.assign(text, 7, slash - 7);
    path.assign(text, begin, end - begin);
    return true;
}

// "AC/DC" gives "AC%2FDC" and "5%2F" gives "5%252F", while "100%" stays as it is because no two
// hex digits follow the sign.
bool EscapeTitle(std::string_view title, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < title.size(); ++i) {
        // Stops a very long title early. One step adds at most three bytes, so the name overshoots
        // the limit by no more than that; the test after the loop covers the last character.
        if (out.size() > kMaxEscapedTitle) {
            out.clear();
            return false;
        }
        const char c = title[i];
        if (c == '/') {
            out += "%2F";
        } else if (c == '\\') {
            out += "%5C";
        } else if (c == '%' && i + 2 < title.size() &&
                   util::IsHexDigit(static_cast<unsigned char>(title[i + 1])) &&
                   util::IsHexDigit(static_cast<unsigned char>(title[i + 2]))) {
            // Decoding the name must give the title back, so a "%" that would
            // read as an escape is itself escaped.
            out += "%25";
        } else {
            out += c;
        }
    }
    if (out.size() > kMaxEscapedTitle) {
        out.clear();
        return false;
    }
    return true;
}

// With `cut`, "Music/AC%2FDC.mp3" leaves the path "Music" and the name "AC/DC". The path may
// already be shortened when the result is false, for instance when the last component is ".mp3".
bool SplitItemPath(std::string& name, std::string& path, bool cut) {
    const std::size_t separator = path.find_last_of("/\\");
    // A path without a separator, or one that ends in a separator, is taken whole as the name;
    // with `cut` that fails below, since no parent would remain.
    if (separator == std::string::npos || separator + 1 == path.size()) {
        name = path;
    } else {
        name = path.substr(separator + 1);
    }
    if (name.empty()) return false;
    if (cut) {
        if (name.size() >= path.size()) return false;
        // The cut has to use the name's length before decoding, because the path still holds the
        // escaped form.
        path.resize(path.size() - name.size());
        while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    }
    // Decoding waits until after the split, so an escaped slash in a title is not mistaken for a
    // path separator.
    if (name.find('%') != std::string::npos) {
        std::string decoded;
        util::UrlDecode(decoded, name.data(), name.size(), false);
        name.swap(decoded);
    }
    const std::size_t point = name.rfind('.');
    if (point != std::string::npos) name.resize(point);
    return !name.empty();
}

CD_Browse_Result::CD_Browse_Result(IXML_Document* document) {
    // A null document adds no page. BrowseAllPages relies on this to start an empty result when
    // the first page was read from its text.
    if (document != nullptr) pages_.push_back(SPage{document, {}, {}, false});
}

CD_Browse_Result::~CD_Browse_Result() {
    // Pages own the documents, including those parsed later from text; documents_ only borrows the
    // same pointers and must not be freed as well.
    for (SPage& page : pages_) {
        if (page.document != nullptr) ixmlDocument_free(page.document);
    }
}

void CD_Browse_Result::AddPageText(std::string text, std::vector<SDidlObject> objects) {
    pages_.push_back(SPage{nullptr, std::move(text), std::move(objects), true});
}

const std::vector<IXML_Document*>& CD_Browse_Result::Documents() const {
    // Concurrent first callers wait here until one of them has filled the list, and later calls
    // return it unchanged.
    std::call_once(documents_once_, [this] {
        for (SPage& page : pages_) {
            if (page.document == nullptr && page.read &&
                ixmlParseBufferEx(page.text.c_str(), &page.document) != IXML_SUCCESS)
                page.document = nullptr;
            if (page.document != nullptr) documents_.push_back(page.document);
        }
    });
    return documents_;
}

void CD_Browse_Result::AddPage(IXML_Document* document) {
    if (document != nullptr) pages_.push_back(SPage{document, {}, {}, false});
}

bool CD_Browse_Result::Parse(bool with_resources) {
    // The first successful call decides whether resources are kept; a later call with another
    // `with_resources` changes nothing.
    if (parsed_) return true;
    if (pages_.empty()) return false;
    std::vector<SDidlObject> entries;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // The first page is always read, as it decides success. With full pages of 512, 195 give
        // 99840 objects, so a 196th is still read, and the resize below trims 100352 to 100000.
        if (i != 0 && entries.size() >= kMaxBrowseObjects) break;
        SPage& page = pages_[i];
        if (page.read) {
            for (SDidlObject& object : page.objects) {
                if (!with_resources) object.resources.clear();
                entries.push_back(std::move(object));
            }
            page.objects.clear();
            // The objects were moved into `entries`; this releases the emptied vector's storage,
            // while the page text stays for Documents.
            page.objects.shrink_to_fit();
        } else if (!ParseDidlObjects(page.document, with_resources, entries) && i == 0) {
            return false;
        }
    }
    if (entries.size() > kMaxBrowseObjects) entries.resize(kMaxBrowseObjects);
    // Entries are replaced only after success, so a failed first page leaves them as they were.
    entries_.swap(entries);
    parsed_ = true;
    return true;
}

bool CD_Browse_Result::FindAlbumArtUri(const char* wanted_title, std::string& out) const {
    for (IXML_Document* document : Documents()) {
        // The first page with a matching item gives the final answer, even if that item has no
        // art.
        if (ChooseAudioItem(document, wanted_title) != nullptr) {
            return upnp::FindAlbumArtUri(document, wanted_title, out);
        }
    }
    return false;
}

const SDidlObject* CD_Browse_Result::FindByTitle(std::string_view title) const {
    for (const SDidlObject& object : entries_) {
        // The pointer refers into entries_, so callers must keep the result alive while using it
        // or the strings taken from it.
        if (util::EqualsNoCase(object.title, title)) return &object;
    }
    return nullptr;
}

const char* CD_Browse_Result::FindChildIdByTitle(std::string_view title) const {
    const SDidlObject* object = FindByTitle(title);
    return object != nullptr ? object->id.c_str() : nullptr;
}

const char* CD_Browse_Result::FindClassByTitle(std::string_view title) const {
    const SDidlObject* object = FindByTitle(title);
    return object != nullptr ? object->upnp_class.c_str() : nullptr;
}

const SDidlResource* CD_Browse_Result::FindResource(std::string_view title,
                                                    const char* upnp_class) const {
    for (const SDidlObject& object : entries_) {
        // Containers and items without resources are passed over, so such an entry does not hide a
        // later item of the same title.
        if (object.kind != kDidlItem || object.resources.empty()) continue;
        if (!util::EqualsNoCase(object.title, title)) continue;
        if (upnp_class != nullptr && !util::EqualsNoCase(object.upnp_class, upnp_class)) continue;
        return &object.resources.front();
    }
    return nullptr;
}

bool ReadBrowseResponse(IXML_Document* response, SBrowsePage& page) {
    page = SBrowsePage{};
    if (response == nullptr) return false;
    const char* result = FirstElementText(response, "Result");
    if (result == nullptr) return false;
    page.result = result;
    page.number_returned = ParseBrowseCount(FirstElementText(response, "NumberReturned"));
    page.total_matches = ParseBrowseCount(FirstElementText(response, "TotalMatches"));
    return true;
}

namespace {

// A page through libupnp's parser, as every page was read before the
// listing read texts: the document joins the result (the first page's
// whatever its root) and `objects` counts its root's elements. False when
// the paging ends here (logged): a page that is not XML, a later page that
// is no DIDL-Lite; `result` stays null for a first page that is not XML.
bool ReadPageDocument(const SBrowsePage& page, uint32_t index,
                      std::shared_ptr<CD_Browse_Result>& result, uint32_t& objects) {
    IXML_Document* document = nullptr;
    if (page.result.empty() || ixmlParseBufferEx(page.result.c_str(), &document) != IXML_SUCCESS)
        document = nullptr;
    if (document == nullptr) {
        if (result == nullptr) {
            util::LogWarning("UPNP", "browse: the first page's Result is not XML (%zu bytes)",
                             page.result.size());
        } else {
            util::LogWarning("UPNP", "browse: page at %u is not XML; cut short at %u objects",
                             index, index);
        }
        return false;
    }
    IXML_Node* root = DidlRoot(document);
    // A first page that is XML but not DIDL-Lite counts 0 objects. That ends the loop in
    // BrowseAllPages, where Parse then fails and gives kUpnpUnreadable.
    objects = CountObjects(root);
    if (result == nullptr) {
        result = std::make_shared<CD_Browse_Result>(document);
    } else if (root != nullptr) {
        result->AddPage(document);
    } else {
        util::LogWarning("UPNP", "browse: page at %u is no DIDL-Lite; dropped", index);
        // The result never took this document, so it has to be freed here.
        ixmlDocument_free(document);
        return false;
    }
    return true;
}

}  // namespace

int BrowseAllPages(const BrowsePageFetcher& fetch, BrowseResultRef& out, uint32_t* pages) {
    out.reset();
    if (pages != nullptr) *pages = 0;
    std::shared_ptr<CD_Browse_Result> result;
    uint32_t index = 0;
    for (;;) {
        SBrowsePage page;
        const int code = fetch(index, kBrowsePageSize, page);
        if (pages != nullptr) ++*pages;
        if (code != 0) {
            if (result == nullptr) return code;
            util::LogWarning("UPNP", "browse: page at %u failed (%d); cut short at %u objects",
                             index, code, index);
            result->MarkCutShort();
            break;
        }
        // Most pages are read from their text at once; the document tree,
        // several times slower to build, only for what that reading leaves.
        std::vector<SDidlObject> read;
        uint32_t objects = 0;
        if (ReadDidlText(page.result, read, objects)) {
            if (result == nullptr) result = std::make_shared<CD_Browse_Result>(nullptr);
            // The text is moved away here; from now on only the page's two counts may be used.
            result->AddPageText(std::move(page.result), std::move(read));
        } else if (!ReadPageDocument(page, index, result, objects)) {
            if (result == nullptr) return kUpnpMissing;
            result->MarkCutShort();
            break;
        }
        // A wrong count is only logged. Paging goes by the objects found, so the next request
        // neither skips nor repeats any.
        if (page.number_returned != objects) {
            util::LogWarning("UPNP", "browse: page at %u says %u objects and holds %u", index,
                             page.number_returned, objects);
        }
        // Without this stop the index would not advance and the same request would repeat forever.
        // An empty container with a total of 0 ends here without a warning.
        if (objects == 0) {
            if (static_cast<uint64_t>(index) < page.total_matches) {
                util::LogWarning("UPNP", "browse: empty page at %u of %u claimed; ending", index,
                                 page.total_matches);
            }
            break;
        }
        // The sum is 64-bit so that it cannot wrap. With 1200 objects and full pages, the requests
        // start at 0, 512 and 1024, and the third reaches the total.
        const uint64_t next = static_cast<uint64_t>(index) + objects;
        if (next >= kMaxBrowseObjects) {
            if (next < page.total_matches) {
                util::LogWarning("UPNP", "browse: stopped at %u objects (%u claimed)",
                                 kMaxBrowseObjects, page.total_matches);
            }
            break;
        }
        index = static_cast<uint32_t>(next);
        if (index >= page.total_matches) break;
    }
    // `result` is not null here: the loop is left by break only after a page has been stored.
    if (!result->Parse(true)) {
        util::LogWarning("UPNP", "browse: the result is no DIDL-Lite");
        return kUpnpUnreadable;
    }
    out = std::move(result);
    return 0;
}

void CBrowseCaches::PutPathId(const std::string& path, const std::string& object_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ids_[path] = object_id;
}

bool CBrowseCaches::GetPathId(const std::string& path, std::string& object_id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = path_ids_.find(path);
    if (found == path_ids_.end()) return false;
    object_id = found->second;
    return true;
}

void CBrowseCaches::PutBrowseResult(const std::string& object_id, BrowseResultRef result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[object_id] = std::move(result);
}

BrowseResultRef CBrowseCaches::GetBrowseResult(const std::string& object_id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = results_.find(object_id);
    // The caller gets its own shared reference, so a Flush or a replacement on another thread does
    // not end the result's life.
    return found != results_.end() ? found->second : nullptr;
}

void CBrowseCaches::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ids_.clear();
    results_.clear();
}

}  // namespace ovix::mp::upnp

// The radio station list: "streaming.xml" in the library folder, loaded on
// first use into a list sorted by name, and written back on every change.
// The library's open makes an empty list when there is none, and puts one
// that does not parse aside first (fs/damaged_files.h).
//
// The file is never rewritten in place: a change goes to a new file beside
// it, which replaces the old one only once it was written whole and closed.
// A write cut short (a full disk, a file-size limit) leaves the old file as
// it was, answers false, and the document and list are loaded again from
// that file, so that memory never claims what the file does not hold.
#include "db/radio_stations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "db/db.h"
#include "fs/damaged_files.h"
#include "util/documents/xml.h"
#include "util/files/file_replace.h"
#include "util/ids.h"
#include "util/places/paths.h"

namespace ovix::mp {

namespace {

constexpr const char* kRootElement = "urls";
constexpr const char* kStationElement = "url";
constexpr mode_t kNewFileMode = 0644;

uint64_t UrlId(const char* url) { return util::Crc64Hash(url, std::strlen(url)); }

const char* AttributeOr(const TiXmlElement& element, const char* name, const char* fallback) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : fallback;
}

// The "url" child whose text's id is `id`; children without text have none.
TiXmlElement* FindStationElement(TiXmlElement& root, uint64_t id) {
    for (TiXmlElement* child = root.FirstChildElement(kStationElement); child != nullptr;
         child = child->NextSiblingElement(kStationElement)) {
        const char* text = child->GetText();
        if (text != nullptr && *text != '\0' && UrlId(text) == id) return child;
    }
    return nullptr;
}

void SetText(TiXmlElement& element, const std::string& text) {
    while (TiXmlNode* child = element.FirstChild()) element.RemoveChild(child);
    element.LinkEndChild(new TiXmlText(text.c_str()));
}

// The printed document in the target's place, whole or not at all.
bool WriteXmlReplacing(const TiXmlDocument& document, const std::string& path) {
    std::string text;
    return util::PrintXmlDocument(document, text) &&
           util::ReplaceFileContents(path, text, kNewFileMode);
}

SRadioStation* ReadStation(const TiXmlElement& element, const char* url) {
    auto* station = new SRadioStation;
    station->id = UrlId(url);
    station->url = url;
    station->info.name = util::WideFromUtf8(AttributeOr(element, "name", url));
    station->info.genre = util::WideFromUtf8(AttributeOr(element, "genre", ""));
    station->info.webAddress = util::WideFromUtf8(AttributeOr(element, "url", ""));
    station->info.description = util::WideFromUtf8(AttributeOr(element, "desc", ""));
    station->info.type = AttributeOr(element, "type", "");
    int bitrate = 0;
    if (element.QueryIntAttribute("br", &bitrate) == TIXML_SUCCESS) station->info.bitrate = bitrate;
    return station;
}

// Names compare by their 16-bit units in order, a prefix before the longer
// name, an empty name first.
bool NameBefore(const SRadioStation* a, const SRadioStation* b) {
    const unsigned short* x = a->info.name.c_str();
    const unsigned short* y = b->info.name.c_str();
    return std::lexicographical_compare(x, x + a->info.name.length(), y, y + b->info.name.length());
}

void SetStationAttributes(TiXmlElement& element, const SRadioStation& station) {
    element.SetAttribute("name", util::ToUtf8(station.info.name).c_str());
    element.SetAttribute("desc", util::ToUtf8(station.info.description).c_str());
    element.SetAttribute("genre", util::ToUtf8(station.info.genre).c_str());
    element.SetAttribute("br", station.info.bitrate);
    element.SetAttribute("type", station.info.type.c_str());
    element.SetAttribute("url", util::ToUtf8(station.info.webAddress).c_str());
}

}  // namespace

SRadioList::SRadioList() = default;
SRadioList::~SRadioList() = default;

std::string RadioStationPathIn(const std::string& folder) {
    std::string path;
    util::JoinPath(path, folder, kRadioStationFile);
    return path;
}

std::string CDb::RadioStationPath() const { return RadioStationPathIn(libraryFolder_); }

bool CDb::CreateDefaultRadioList() {
    const std::string path = RadioStationPath();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return true;
        TiXmlDocument stored;
        if (util::LoadXmlDocument(stored, path) &&
            stored.FirstChildElement(kRootElement) != nullptr)
            return true;
        // A list that would load as none: kept beside, and the empty list
        // takes its place (a file that could not be moved stays as it is).
        if (!fs::KeepDamagedFile(path, "does not parse as a station list")) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlElement(kRootElement));
    // The open does not read the list: the file goes to the background
    // writer, which its reader (LoadRadioDocument) waits for.
    std::string text;
    return util::PrintXmlDocument(document, text) &&
           util::ReplaceFileContentsInBackground(path, text, kNewFileMode);
}

TiXmlDocument* CDb::LoadRadioDocument() {
    if (!radio_) radio_ = std::make_unique<SRadioList>();
    if (radio_->document) return radio_->document.get();
    auto document = std::make_unique<TiXmlDocument>();
    if (!util::LoadXmlDocument(*document, RadioStationPath())) return nullptr;
    radio_->document = std::move(document);
    return radio_->document.get();
}

const RecordList<SRadioStation>* CDb::LoadRadioStations() {
    if (!radio_) radio_ = std::make_unique<SRadioList>();
    if (!radio_->view.empty()) return &radio_->view;
    TiXmlDocument* document = LoadRadioDocument();
    TiXmlElement* root = document != nullptr ? document->FirstChildElement(kRootElement) : nullptr;
    if (root == nullptr) return &radio_->view;
    for (TiXmlElement* child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), kStationElement) != 0) continue;
        const char* url = child->GetText();
        if (url == nullptr || *url == '\0') continue;
        radio_->owned.emplace_back(ReadStation(*child, url));
        radio_->view.push_back(radio_->owned.back().get());
    }
    std::stable_sort(radio_->view.begin(), radio_->view.end(), &NameBefore);
    return &radio_->view;
}

void CDb::DropRadioStationCache() {
    if (!radio_) return;
    radio_->view.clear();
    radio_->owned.clear();
    radio_->document.reset();
}

void CDb::ReloadRadioStations() {
    DropRadioStationCache();
    LoadRadioDocument();
}

std::uint32_t CDb::GetRadioStationCount() {
    return static_cast<std::uint32_t>(LoadRadioStations()->size());
}

bool CDb::IsRadioStationUrl(const std::string& url) {
    if (url.empty()) return false;
    return FindRadioStation(UrlId(url.c_str())) != nullptr;
}

const SRadioStation* CDb::FindRadioStation(std::uint64_t id) {
    for (const SRadioStation* station : *LoadRadioStations())
        if (station->id == id) return station;
    return nullptr;
}

bool CDb::FindRadioStation(std::uint64_t id, SRadioStation& out) {
    const SRadioStation* station = FindRadioStation(id);
    if (station == nullptr) return false;
    out = *station;
    return true;
}

bool CDb::WriteRadioDocument() {
    if (radio_ && radio_->document && WriteXmlReplacing(*radio_->document, RadioStationPath()))
        return true;
    // The document holds what the file does not: both are loaded again.
    ReloadRadioStations();
    return false;
}

bool CDb::SaveRadioStation(const SRadioStation& station, std::uint64_t id) {
    if (station.url.empty()) return false;
    TiXmlDocument* document = LoadRadioDocument();
    TiXmlElement* root = document != nullptr ? document->FirstChildElement(kRootElement) : nullptr;
    if (root == nullptr) return false;
    const uint64_t key = id != 0 ? id : UrlId(station.url.c_str());
    if (TiXmlElement* element = FindStationElement(*root, key)) {
        SetStationAttributes(*element, station);
        if (id != 0) SetText(*element, station.url);
    } else {
        auto* added = new TiXmlElement(kStationElement);
        added->SetAttribute("name", util::ToUtf8(station.info.name).c_str());
        added->SetAttribute("genre", util::ToUtf8(station.info.genre).c_str());
        added->SetAttribute("br", station.info.bitrate);
        added->SetAttribute("type", station.info.type.c_str());
        added->SetAttribute("url", util::ToUtf8(station.info.webAddress).c_str());
        added->SetAttribute("desc", util::ToUtf8(station.info.description).c_str());
        added->LinkEndChild(new TiXmlText(station.url.c_str()));
        root->LinkEndChild(added);
    }
    return WriteRadioDocument();
}

bool CDb::UpdateRadioStation(const SRadioStation& station, std::uint64_t id) {
    if (!SaveRadioStation(station, id)) return false;
    ReloadRadioStations();
    return true;
}

bool CDb::DeleteRadioStation(std::uint64_t id) {
    TiXmlDocument* document = LoadRadioDocument();
    TiXmlElement* root = document != nullptr ? document->FirstChildElement(kRootElement) : nullptr;
    if (root == nullptr) return false;
    TiXmlElement* element = FindStationElement(*root, id);
    if (element == nullptr || !root->RemoveChild(element)) return false;
    if (!WriteRadioDocument()) return false;
    // The element removed was the file's first of that id: one record goes.
    auto& view = radio_->view;
    const auto listed = std::find_if(
        view.begin(), view.end(), [id](const SRadioStation* station) { return station->id == id; });
    if (listed != view.end()) {
        const SRadioStation* gone = *listed;
        view.erase(listed);
        auto& owned = radio_->owned;
        owned.erase(std::find_if(owned.begin(), owned.end(),
                                 [gone](const std::unique_ptr<SRadioStation>& station) {
                                     return station.get() == gone;
                                 }));
    }
    return true;
}

}  // namespace ovix::mp

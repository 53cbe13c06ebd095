#include "online/news_feed.h"

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ovixsql/sql.h"
#include "util/documents/json_text.h"
#include "util/documents/xml.h"
#include "util/places/url_schemes.h"

namespace ovix::mp {

namespace {

// What an item's target and platform must name (or "all") for this player.
constexpr const char* kTargetAll = "all";
constexpr const char* kTargetThis = "recorder";
constexpr const char* kPlatformThis = "linux";
constexpr int32_t kDefaultTextSize = 14;
constexpr int32_t kRowVersion = 1;

bool Contains(const char* text, const char* word) {
    return text != nullptr && std::strstr(text, word) != nullptr;
}

// A size attribute: hexadecimal after "0x", "#" or "$", else decimal; a text
// that reads as no number is 0. The result is kept to the sizes a row can
// show, so a document cannot ask for a glyph of any size.
int32_t ReadTextSize(const char* value) {
    if (value == nullptr) return kDefaultTextSize;
    int base = 10;
    const char* digits = value;
    if (std::strncmp(digits, "0x", 2) == 0 || std::strncmp(digits, "0X", 2) == 0) {
        base = 16;
        digits += 2;
    } else if (*digits == '#' || *digits == '$') {
        base = 16;
        digits += 1;
    }
    errno = 0;
    const long long read = std::strtoll(digits, nullptr, base);
    const long long kept =
        errno == ERANGE ? (read < 0 ? CNewsFeed::kMinTextSize : CNewsFeed::kMaxTextSize) : read;
    return static_cast<int32_t>(
        std::clamp<long long>(kept, CNewsFeed::kMinTextSize, CNewsFeed::kMaxTextSize));
}

int32_t ReadAlign(const char* value) {
    if (value == nullptr) return 0;
    if (std::strcmp(value, "left") == 0) return 1;
    if (std::strcmp(value, "right") == 0) return 2;
    if (std::strcmp(value, "center") == 0) return 4;
    return 0;
}

bool IsDefaultMark(const char* value) {
    return value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0 ||
                                std::strcmp(value, "yes") == 0);
}

// The text of a block in the interface language: the first "lang" child whose
// id the language code contains, else the last one marked default.
std::string BlockText(const TiXmlElement& block, const std::string& language) {
    const char* fallback = nullptr;
    for (const TiXmlElement* lang = block.FirstChildElement("lang"); lang != nullptr;
         lang = lang->NextSiblingElement("lang")) {
        const char* id = lang->Attribute("id");
        const char* text = lang->GetText();
        if (id == nullptr || text == nullptr) continue;
        if (language.find(id) != std::string::npos) return text;
        if (IsDefaultMark(lang->Attribute("default"))) fallback = text;
    }
    return fallback != nullptr ? fallback : "";
}

// Reads the children of an item into `item`; false when a text block has no
// text in any usable language, which drops the whole item.
bool ReadItemChildren(const TiXmlElement& node, const std::string& language, SNewsItem& item) {
    for (const TiXmlElement* child = node.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string name = child->Value();
        if (name == "title") {
            const char* lang = child->Attribute("lang");
            const bool otherLanguage = lang != nullptr && language.find(lang) == std::string::npos;
            if (otherLanguage && !item.title.text.empty()) continue;
            const char* text = child->GetText();
            item.title = {SNewsElement::kTitle, kDefaultTextSize, 0, text != nullptr ? text : ""};
        } else if (name == "action") {
            const char* url = child->Attribute("url");
            // Only a web page opens from a notice: a local file or another
            // scheme named by a downloaded document is never opened.
            if (url != nullptr && IsNewsWebUrl(url))
                item.action = {SNewsElement::kAction, kDefaultTextSize, 0, url};
        } else if (name == "image") {
            const char* url = child->Attribute("url");
            if (url != nullptr && IsNewsWebUrl(url))
                item.blocks.push_back({SNewsElement::kImage, kDefaultTextSize, 0, url});
        } else if (name == "text") {
            SNewsElement block{SNewsElement::kText, ReadTextSize(child->Attribute("size")),
                               ReadAlign(child->Attribute("align")), BlockText(*child, language)};
            if (block.text.empty()) return false;
            item.blocks.push_back(std::move(block));
        }
    }
    return true;
}

}  // namespace

bool IsNewsWebUrl(const std::string& url) { return util::IsHttpUrl(url.c_str()); }

size_t CNewsFeed::Parse(const std::string& text, bool acceptAdverts, const std::string& language,
                        int64_t now) {
    items_.clear();
    last_check_ = now;
    TiXmlDocument document;
    if (!util::ParseXmlDocument(document, text)) return 0;
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Value(), "feed") != 0) return 0;
    std::set<std::string> inDocument;
    for (const TiXmlElement* node = root->FirstChildElement("item"); node != nullptr;
         node = node->NextSiblingElement("item")) {
        const char* id = node->Attribute("id");
        const char* target = node->Attribute("target");
        const char* platform = node->Attribute("platform");
        if (id == nullptr || target == nullptr || platform == nullptr) continue;
        const char* type = node->Attribute("type");
        const bool advert = type != nullptr && std::strcmp(type, "advert") == 0;
        if (advert && !acceptAdverts) continue;
        inDocument.insert(id);
        if (!Contains(target, kTargetAll) && !Contains(target, kTargetThis)) continue;
        if (!Contains(platform, kTargetAll) && !Contains(platform, kPlatformThis)) continue;
        if (seen_ids_.count(id) != 0) continue;
        auto item = std::make_shared<SNewsItem>();
        item->id = id;
        item->advert = advert;
        if (!ReadItemChildren(*node, language, *item)) continue;
        items_.push_back(std::move(item));
    }
    for (auto it = seen_ids_.begin(); it != seen_ids_.end();)
        it = inDocument.count(*it) != 0 ? std::next(it) : seen_ids_.erase(it);
    return items_.size();
}

std::string CNewsFeed::StateText() const {
    Json::Value row(Json::objectValue);
    row["last_check"] = Json::Int64{items_.empty() ? last_check_ : 0};
    Json::Value& ids = row["ids"] = Json::Value(Json::arrayValue);
    for (const std::string& id : seen_ids_) ids.append(id);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, row);
}

void CNewsFeed::Load(sql::IDevice* connection) {
    if (connection == nullptr) return;
    auto rows = sql::Select(connection,
                            "SELECT version, data FROM settings WHERE name = 'SETTING__NEWS_FEED'");
    if (!rows || rows->IsEmpty()) return;
    const sql::Row& row = rows->Next();
    if (!row.IsValid() || row[0].AsInt32() != kRowVersion || row[1].GetText() == nullptr) return;
    Json::Value stored;
    if (!util::ParseJsonText(std::string(row[1].GetText(), row[1].GetLength()), stored) ||
        !stored.isObject())
        return;
    const Json::Value& check = stored["last_check"];
    if (check.isInt64()) last_check_ = check.asInt64();
    const Json::Value& ids = stored["ids"];
    if (ids.isArray())
        for (const Json::Value& id : ids)
            if (id.isString()) seen_ids_.insert(id.asString());
}

bool CNewsFeed::Save(sql::IDevice* connection) const {
    if (connection == nullptr) return false;
    auto transaction = sql::BeginNamedTransaction(connection, "newsfeed");
    if (!transaction) return false;
    const std::string data = StateText();
    sql::Query replace;
    replace.Set("REPLACE INTO settings (name, version, data) VALUES (?, ?, ?)")
        .Bind(kSettingsRow)
        .Bind(kRowVersion)
        .Bind(data.c_str());
    if (sql::ExecuteInTransaction(transaction.get(), replace) != 0) {
        transaction->ClearPending();
        return false;
    }
    return sql::CommitNamedTransaction(transaction.get()) == 0;
}

bool CNewsFeed::Dismiss(const SNewsItem* item, sql::IDevice* connection) {
    if (shown_.get() == item) shown_.reset();
    auto it = std::find_if(items_.begin(), items_.end(),
                           [item](const NewsItemRef& entry) { return entry.get() == item; });
    if (it != items_.end()) {
        seen_ids_.insert((*it)->id);
        items_.erase(it);
        Save(connection);
    }
    return !items_.empty();
}

}  // namespace ovix::mp

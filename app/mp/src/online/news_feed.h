// The news store: the news items waiting to be shown, the ids of the items
// the user has seen and when the feed was last checked. One instance lives
// with the global services; it starts empty until the settings row is loaded.
//
// Threads: the main thread only; an item taken from the list may be kept and
// released on any thread (its count is atomic).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/global_services.h"

namespace ovix::sql {
class IDevice;
}

namespace ovix::mp {

// One piece of a news item: its title, its action, a text or an image block.
struct SNewsElement {
    enum EKind : int32_t { kNone = 0, kTitle = 1, kAction = 2, kText = 3, kImage = 4 };
    int32_t kind = kNone;
    int32_t size = 14;  // a text block's font size
    int32_t align = 0;  // bits: 1 left, 2 right, 4 center
    std::string text;   // the text, or a URL
};

struct SNewsItem {
    std::string id;
    SNewsElement title;
    std::vector<SNewsElement> blocks;  // text and image blocks in document order
    SNewsElement action;
    bool advert = false;
};

using NewsItemRef = std::shared_ptr<const SNewsItem>;

class CNewsFeed final : public util::IGlobalService {
public:
    // The settings row that keeps the seen ids and the last check.
    static constexpr const char* kSettingsRow = "SETTING__NEWS_FEED";
    // A text block's font size is kept between these.
    static constexpr int32_t kMinTextSize = 8;
    static constexpr int32_t kMaxTextSize = 48;

    // Replaces the list by the items of `text` this player shows that were
    // not seen yet: items for every target or this player, for every
    // platform or this one, adverts only when `acceptAdverts`; texts in the
    // language `language` contains, else the default one. `now` becomes the
    // last check. Ids of items that left the document are forgotten. Returns
    // the number of items listed.
    size_t Parse(const std::string& text, bool acceptAdverts, const std::string& language,
                 int64_t now);
    // Reads the settings row; anything but a version-1 JSON object leaves the
    // store as it was.
    void Load(sql::IDevice* connection);
    // Writes the settings row in one committed transaction; false when it
    // could not be written.
    bool Save(sql::IDevice* connection) const;
    // Marks `item` seen and drops it from the list, then saves; true when
    // items remain.
    bool Dismiss(const SNewsItem* item, sql::IDevice* connection);

    // The first waiting item, or null.
    NewsItemRef First() const { return items_.empty() ? nullptr : items_.front(); }
    // The notice shows the first item: it is kept as the one its close
    // dismisses, also when a newer feed replaced the list meanwhile.
    NewsItemRef MarkShown() { return shown_ = First(); }
    NewsItemRef Shown() const { return shown_; }
    size_t Count() const { return items_.size(); }
    // Ids of the items already shown and dismissed.
    const std::set<std::string>& GetSeenIds() const { return seen_ids_; }
    // Seconds since 1970 of the last parse of a downloaded document; 0 never.
    int64_t GetLastCheck() const { return last_check_; }
    // The row's JSON text as Save writes it.
    std::string StateText() const;

private:
    std::list<NewsItemRef> items_;
    NewsItemRef shown_;
    std::set<std::string> seen_ids_;
    int64_t last_check_ = 0;
};

// Whether a news URL (an action or an image) is one the player opens: http
// or https only.
bool IsNewsWebUrl(const std::string& url);

}  // namespace ovix::mp

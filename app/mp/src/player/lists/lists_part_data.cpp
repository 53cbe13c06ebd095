/*
 * Keeps the state behind the player's lists and calls out through the port in just two places,
 * DropOpenList and ReportScanState. Scan marks and pending checks are reached under their own
 * locks, taken and released within one call; the other members have no lock here. New root text or
 * granted folders change nothing derived until RebuildRoots runs. File, lyrics and sound
 * references sit in owning pointers, while open lists are raw pointers that DropOpenList or
 * DeleteOpenLists deletes.
 */
#include "player/lists/lists_part_data.h"

#include <algorithm>

#include "online/lyrics.h"
#include "oxalib/file.h"
#include "oxalib/interfaces.h"
#include "player/lists/track_ratings.h"
#include "player/ports/lists_ports.h"
#include "player/state/loop_types.h"
#include "playlists/play_list.h"
#include "sfx/sound.h"

namespace ovix::mp::lists {

namespace {

using PartLock = oxa::threads::unique_lock<oxa::threads::mutex>;

void SortUnique(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come first.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

}  // namespace

// "/a/;;/" gives "/a" and "/": the empty middle piece is dropped and the lone slash is kept.
std::vector<std::string> SplitPathList(const std::string& text) {
    std::vector<std::string> paths;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(';', begin);
        if (end == std::string::npos) end = text.size();
        std::string path = text.substr(begin, end - begin);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (!path.empty()) paths.push_back(std::move(path));
        // The last piece ends at text.size(), so begin lands one past it and the loop stops.
        begin = end + 1;
    }
    return paths;
}

CListsPart::CListsPart(IListsPorts& ports) : ports_(ports) {}

// What is still held at the end is let go by the player's end, in its order.
CListsPart::~CListsPart() = default;

bool CListsPart::RewindsCategory(int32_t loopType) const {
    return loopType == kLoopSequential && sequentialRewind_;
}

// ---- open lists ----

CPlayList* CListsPart::FindOpenList(uint64_t key) const {
    // A missing key and a null slot both answer null, so callers can't tell them apart here.
    const auto node = openLists_.find(key);
    return node != openLists_.end() ? node->second : nullptr;
}

bool CListsPart::RegisterOpenList(CPlayList* list) {
    if (list == nullptr) return false;
    const uint64_t key = list->key;
    // The lower bound serves twice: it finds an existing slot, and otherwise it is the exact
    // insertion hint.
    const auto node = openLists_.lower_bound(key);
    if (node != openLists_.end() && node->first == key) {
        // Registering the same list again succeeds and changes nothing.
        if (node->second != nullptr) return node->second == list;
        node->second = list;
        return true;
    }
    openLists_.emplace_hint(node, key, list);
    return true;
}

void CListsPart::ForgetOpenList(CPlayList* list, const OpenListMap::iterator* position) {
    if (position != nullptr && *position != openLists_.end() && (*position)->second == list) {
        // The caller's iterator is invalid after this erase; iterators to other nodes stay valid.
        openLists_.erase(*position);
        return;
    }
    for (auto node = openLists_.begin(); node != openLists_.end(); ++node) {
        if (node->second == list) {
            openLists_.erase(node);
            return;
        }
    }
}

bool CListsPart::NextOpenList(uint64_t& key, CPlayList*& list, bool first) const {
    // upper_bound needs no node at `key`: with keys 3, 7 and 9, a walk that drops 3 and 7 while at
    // 3 goes on to 9. The slot it finds may hold null.
    const auto node = first ? openLists_.begin() : openLists_.upper_bound(key);
    if (node == openLists_.end()) return false;
    key = node->first;
    list = node->second;
    return true;
}

void CListsPart::DropOpenList(CPlayList* list, const OpenListMap::iterator* position) {
    if (list == nullptr) return;
    // The list leaves the map before the port is called, so a look-up made during those calls no
    // longer finds it. The delete comes last because the steps before it still use the pointer and
    // its key.
    ForgetOpenList(list, position);
    UnbindSongList(list);
    ports_.AnnounceListInactive(list->key);
    ports_.DetachRowsOfList(list);
    ports_.DetachPlayListReferences(list);
    delete list;
}

void CListsPart::DeleteOpenLists() {
    activeList_ = nullptr;
    songList_ = nullptr;
    // The map keeps its dangling pointers until clear(), so nothing may look up a list during this
    // loop. The port isn't told of these deletions.
    for (auto& [key, list] : openLists_) delete list;
    openLists_.clear();
}

// ---- source scans ----

bool CListsPart::MarkScan(uint32_t sourceId, uint8_t state) {
    PartLock lock(scans_.mutex());
    return scans_.container().emplace(sourceId, SScanMark{state}).second;
}

bool CListsPart::UnmarkScan(uint32_t sourceId) {
    PartLock lock(scans_.mutex());
    return scans_.container().erase(sourceId) != 0;
}

bool CListsPart::ReportScanState(uint32_t sourceId, uint8_t state, bool begin) {
    // A source already marked keeps its first state.
    if (!(begin ? MarkScan(sourceId, state) : UnmarkScan(sourceId))) return false;
    // The mark's lock is already released here, so the port's handler can query the scan marks. A
    // begin with state 1 followed by one with state 0 gets here once, and the mark stays 1.
    ports_.ScanMarksChanged(sourceId);
    return true;
}

bool CListsPart::ScanState(uint32_t sourceId, uint8_t* state) const {
    PartLock lock(scans_.mutex());
    const auto& scans = scans_.container();
    const auto found = scans.find(sourceId);
    if (found == scans.end()) return false;
    // A null `state` asks only whether the scan runs.
    if (state != nullptr) *state = found->second.state;
    return true;
}

bool CListsPart::AnyScan() const {
    PartLock lock(scans_.mutex());
    return !scans_.container().empty();
}

// ---- pending checks ----

bool CListsPart::IsCheckPending(uint32_t sourceId) const {
    PartLock lock(pendingChecks_.mutex());
    return pendingChecks_.set().count(sourceId) != 0;
}

bool CListsPart::AddPendingCheck(uint32_t sourceId) {
    PartLock lock(pendingChecks_.mutex());
    // The set rejects duplicates and the list keeps the order; both change under one lock, so they
    // hold the same ids.
    if (!pendingChecks_.set().insert(sourceId).second) return false;
    pendingChecks_.list().push_back(sourceId);
    return true;
}

bool CListsPart::TakePendingCheck(uint32_t sourceId) {
    PartLock lock(pendingChecks_.mutex());
    if (pendingChecks_.set().erase(sourceId) == 0) return false;
    pendingChecks_.list().remove(sourceId);
    return true;
}

// ---- storage roots ----

void CListsPart::RebuildRoots() {
    // Text "/b;/a/;/a" gives the roots "/a" and "/b", rejoined as "/a;/b"; granted "/c" and "/a"
    // then make the browse roots "/a", "/b" and "/c".
    storageRoots_ = SplitPathList(storageRootsText_);
    SortUnique(storageRoots_);
    storageRootsJoined_.clear();
    for (const std::string& root : storageRoots_) {
        if (!storageRootsJoined_.empty()) storageRootsJoined_ += ';';
        storageRootsJoined_ += root;
    }
    browseRoots_ = storageRoots_;
    browseRoots_.insert(browseRoots_.end(), grantedFolders_.begin(), grantedFolders_.end());
    SortUnique(browseRoots_);
}

// ---- new music sources ----

void CListsPart::NoteNewMusicSources(uint32_t count) {
    newMusicSourcesPending_ += count;
    firstScanCheckDue_ = true;
}

void CListsPart::NewMusicSourceReported() {
    // The count is unsigned, so a decrement at 0 would wrap to a huge number.
    if (newMusicSourcesPending_ > 0) --newMusicSourcesPending_;
}

// ---- held share ----

void CListsPart::HoldOpenedShare(ovix::IFile* file, std::string url) {
    heldShare_.reset(file);
    heldShareUrl_ = std::move(url);
}

ovix::IFile* CListsPart::TakeHeldShare(const char* url) {
    // Another url leaves the held file in place for a later call.
    if (!heldShare_ || url == nullptr || heldShareUrl_ != url) return nullptr;
    heldShareUrl_.clear();
    return heldShare_.detach();
}

void CListsPart::ReleaseHeldShare() {
    heldShare_.reset();
    heldShareUrl_.clear();
}

// ---- lyrics ----

void CListsPart::InstallLyrics(SLyricsList* lyrics) { lyrics_.reset(lyrics); }

void CListsPart::ReleaseLyrics() { lyrics_.reset(); }

// ---- library reload ----

void CListsPart::SetReloadSound(ovix::sfx::ISound* sound) { reloadSound_.reset(sound); }

ovix::auto_deref_ptr<ovix::sfx::ISound> CListsPart::TakeReloadSound() {
    return std::move(reloadSound_);
}

// ---- rating ----

bool CListsPart::NoteRating(uint64_t trackId, int32_t rating) {
    // A record of another track is left from before the track changed: it
    // would block every rating of this one, so it goes.
    if (rating_ != nullptr && rating_->trackId != trackId) rating_.reset();
    // Rating 4 twice answers true, then false. A 0 after that drops the record and answers true,
    // so a further 4 counts as new.
    if (rating_ != nullptr && rating_->applied == rating) return false;
    if (rating == 0) {
        rating_.reset();
        return true;
    }
    if (rating_ == nullptr) {
        rating_ = std::make_shared<SRating>();
        rating_->trackId = trackId;
    }
    rating_->rating = rating;
    rating_->applied = rating;
    return true;
}

bool CListsPart::RecordedRating(uint64_t trackId, int32_t& rating) const {
    if (rating_ == nullptr) return false;
    // Another track's record still answers true, with 0; without a record `rating` is left
    // untouched.
    rating = rating_->trackId == trackId ? rating_->rating : 0;
    return true;
}

}  // namespace ovix::mp::lists

#include "ui/dialogs/song_list_fill.h"

#include <cmath>
#include <vector>

#include "ovixgfx/group.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/song_rows.h"

namespace ovix::mp {

namespace gfx = ovix::gfx;

namespace {

// The rows of a list are only ever as many as fit on the screen plus one.
int32_t VisibleRows(const ListRoller* roller) {
    const int32_t n = roller != nullptr && roller->visible > 0
                          ? roller->visible
                          : DialogHost().GetTrackListRowCount();
    return n > 0 ? n : 1;
}

bool ShowsList(const CPlayList& list) { return DialogHost().GetTrackListList() == &list; }

// The track list's top row over a rebuild: its list and entry (by its place
// in the list and its id, as a list may hold a song twice). Main thread.
struct SKeptTop {
    uint64_t listKey = 0;  // 0: nothing kept
    int32_t ordinal = 0;
    uint64_t entryId = 0;
};
SKeptTop g_keptTop;

// The position of the kept entry in `list`, when `list` is the kept one and
// still holds it; what was kept is forgotten either way.
bool TakeKeptTop(CPlayList& list, PLPosition& at) {
    const SKeptTop kept = g_keptTop;
    g_keptTop = SKeptTop();
    if (kept.listKey == 0 || kept.listKey != list.key) return false;
    for (auto group = list.groups.begin(); group != list.groups.end(); ++group) {
        if (*group == nullptr) continue;
        for (auto entry = (*group)->entries.begin(); entry != (*group)->entries.end(); ++entry) {
            const PLEntry* e = *entry;
            if (e == nullptr || e->ordinal != kept.ordinal || e->id != kept.entryId) continue;
            at = {group, entry};
            return true;
        }
    }
    return false;
}

// One record of the window into a row: a group header when the row becomes
// one (the record then goes to the next row), else the entry. True when the
// record was shown as an entry.
bool BindRecord(UIPListFileEntry* row, CPlayList& list, const PLWindowEntry& record,
                UIPListFileEntry* previous, bool ask_header) {
    if (ask_header && row->BindHeader(&list, true, previous, previous, record) == 1) return false;
    row->Bind(&list, record.group, record.node, record.entry);
    return true;
}

}  // namespace

bool IsFirstPosition(const CPlayList& list, const PLPosition& at) {
    if (list.groups.empty()) return true;
    auto first = list.groups.begin();
    if (at.group != first || first == list.groups.end()) return false;
    return at.entry == (*first)->entries.begin();
}

void ShowInListView(CPlayList& list) {
    IDialogHost& host = DialogHost();
    host.SetTrackListList(&list);
    // The kept row only places the view: the list's own position (the one
    // that plays on from there) stays as it is.
    PLPosition at = list.position;
    TakeKeptTop(list, at);
    FillListView(list, at, host.GetTrackListLayer(), host.GetTrackListRoller(),
                 &UIPListFileEntry::OnRecycle);
}

void KeepTrackListTop() {
    g_keptTop = SKeptTop();
    IDialogHost& host = DialogHost();
    CPlayList* list = host.GetTrackListList();
    ListRoller* roller = host.GetTrackListRoller();
    if (list == nullptr || list->key == 0 || roller == nullptr) return;
    // The first row that shows an entry (a group's header row may stand
    // above it).
    for (gfx::IPositional* layer : roller->Rows()) {
        const UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
        if (row == nullptr || row->ShowsHeader() || row->GetEntry() == nullptr) continue;
        if (row->GetList() != list) return;
        g_keptTop = {list->key, row->GetEntry()->ordinal, row->GetEntry()->id};
        return;
    }
}

void FillListView(CPlayList& list, const PLPosition& at, gfx::IRenderableGroup* parent,
                  ListRoller* roller, ListRoller::RecycleCallback callback) {
    IDialogHost& host = DialogHost();
    host.ReleaseSongRows();
    if (roller == nullptr) return;
    const int32_t n = VisibleRows(roller);
    const float row_size[2] = {SongRowWidth(), SongRowHeight()};
    roller->Init(parent, callback, nullptr, row_size, n);
    if (list.GetEntryCount() == 0) return;

    std::vector<PLWindowEntry> window;
    list.GetEntryWindow(at, window, static_cast<uint32_t>(n + 1));
    const bool headers_first =
        !(window.size() > static_cast<size_t>(n) && !IsFirstPosition(list, at));
    UIPListFileEntry* previous = nullptr;
    int32_t i = 0;
    for (size_t r = 0; r < window.size() && i <= n;) {
        UIPListFileEntry* row = host.NewSongRow();
        if (row == nullptr) {
            ++r;
            continue;
        }
        row->Place(i, parent);
        roller->Rows().push_back(row->GetRowLayer());
        ++i;
        const bool ask = previous != nullptr || headers_first;
        if (BindRecord(row, list, window[r], previous, ask)) ++r;
        previous = row;
    }
}

namespace {

// The roller's rows that show an entry of `list`, top first.
std::vector<UIPListFileEntry*> EntryRowsOf(const CPlayList& list, ListRoller* roller) {
    std::vector<UIPListFileEntry*> rows;
    if (!ShowsList(list) || roller == nullptr) return rows;
    for (gfx::IPositional* layer : roller->Rows()) {
        UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
        if (row == nullptr || row->ShowsHeader() || !row->HasPosition() ||
            row->GetEntry() == nullptr || row->GetList() != &list)
            continue;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::vector<PLEntry*> ShownEntries(const CPlayList& list, ListRoller* roller) {
    std::vector<PLEntry*> entries;
    for (const UIPListFileEntry* row : EntryRowsOf(list, roller))
        entries.push_back(row->GetEntry());
    return entries;
}

void RebindShownRows(CPlayList& list, ListRoller* roller) {
    for (UIPListFileEntry* row : EntryRowsOf(list, roller)) {
        const PLPosition at = row->GetPosition();
        // Bind lets go of the row's own hold on its entry first.
        PLEntry* entry = row->GetEntry();
        entry->add_ref();
        row->Bind(&list, at.group, at.entry, entry);
        entry->release();
    }
}

SVisibleEntry EnsureVisible(CPlayList& list, const PLPosition& at, ListRoller* roller, bool nudge) {
    SVisibleEntry result;
    if (list.groups.empty() || !list.IsEntryPosition(at) || roller == nullptr) return result;
    PLEntry* wanted = *at.entry;
    const std::vector<UIPListFileEntry*>* rows = DialogHost().GetSongRows();
    if (rows == nullptr) return result;
    UIPListFileEntry* showing = nullptr;
    for (UIPListFileEntry* row : *rows) {
        if (row != nullptr && !row->ShowsHeader() && row->GetEntry() != nullptr &&
            row->GetEntry()->id == wanted->id) {
            showing = row;
            break;
        }
    }
    if (showing == nullptr) return result;
    const int32_t index = roller->IndexOfRow(showing->GetRowLayer());
    if (index < 0) return result;
    if (nudge) {
        const int32_t n = VisibleRows(roller);
        const float row = roller->rowSize;
        if (index == n) {
            roller->FlingRows(1, 3);
        } else if (index == 0 && row > 0 &&
                   std::fmod(std::fabs(roller->offset), row) > row * 0.1f) {
            roller->FlingRows(-1, 1.5f);
        }
    }
    result.found = true;
    result.entry = wanted;
    return result;
}

void RefreshListView(CPlayList& list, const PLPosition& at, ListRoller* roller,
                     bool skip_visible_check, bool rebind, bool no_scroll) {
    if (!ShowsList(list) || roller == nullptr) return;
    if (!skip_visible_check && EnsureVisible(list, at, roller, true).found) return;
    // Rows are never rebound under a list that coasts on its own.
    if (!roller->held() && roller->IsCoasting()) return;
    const int32_t n = VisibleRows(roller);
    std::vector<PLWindowEntry> window;
    list.GetEntryWindow(at, window, static_cast<uint32_t>(n + 1));
    if (rebind) roller->Stop(false);
    const bool headers_first = window.size() < static_cast<size_t>(n) || IsFirstPosition(list, at);

    // The rows to reuse, in the order they are taken.
    std::vector<UIPListFileEntry*> pool;
    if (rebind) {
        if (const std::vector<UIPListFileEntry*>* rows = DialogHost().GetSongRows()) pool = *rows;
    } else {
        for (gfx::IPositional* layer : roller->Rows())
            if (UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer)) pool.push_back(row);
    }
    gfx::IRenderableGroup* parent = DialogHost().GetTrackListLayer();
    std::vector<gfx::IPositional*> used;
    UIPListFileEntry* previous = nullptr;
    size_t next = 0;
    for (size_t r = 0; r < window.size() && next < pool.size();) {
        UIPListFileEntry* row = pool[next];
        if (rebind) {
            row->Detach();
            row->Place(static_cast<int32_t>(next), parent != nullptr ? parent : row->GetParent());
        }
        ++next;
        used.push_back(row->GetRowLayer());
        const bool ask = previous != nullptr || headers_first;
        if (BindRecord(row, list, window[r], previous, ask)) ++r;
        previous = row;
    }
    if (rebind) {
        std::deque<gfx::IPositional*>& order = roller->Rows();
        size_t k = 0;
        for (; k < used.size() && k < order.size(); ++k) order[k] = used[k];
        for (; k < used.size(); ++k) order.push_back(used[k]);
        order.resize(used.size());
    }
    if (!no_scroll) EnsureVisible(list, at, roller, true);
}

void RefreshListViewAtCurrent(CPlayList& list, ListRoller* roller, bool skip_visible_check) {
    RefreshListView(list, list.position, roller, skip_visible_check, true, false);
}

}  // namespace ovix::mp

/*
 * Lets the user drag a row of a list or song list to a new place. A window over the list holds a
 * tinted copy of the row, which follows the finger, and a bar that marks the drop place. Each move
 * recomputes the scroll speed from the copy's height and finds the nearest row; window ticks
 * scroll the list while the copy is near an end. On release Drop moves the entry, either in the
 * ListView or in the playlist. `listEntry_` decides between the two: it is null for song rows. The
 * widget host keeps the one open sort widget.
 */
#include "ui/widgets/controls/list_sort.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/song_list_fill.h"
#include "ui/dialogs/song_rows.h"
#include "ui/widgets/controls/bottom_ctrls.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

namespace {

// The list-area height: 720 in portrait outside the compact layout.
float SortAreaHeight() { return static_cast<float>(CurrentDialogLayout().content); }

// The absolute position of an item, its ancestors' transforms brought up to
// date from the top (nothing may have been drawn since they moved).
gfx::vec3 AbsolutePosition(gfx::IPositional* p) {
    // A null item gives the origin. The chain runs from the item upwards and is walked backwards,
    // because an item's absolute position needs its parent's to be current. At most 64 levels are
    // brought up to date, which also ends the walk should the parents form a loop.
    if (p == nullptr) return {0, 0, 0};
    std::vector<gfx::IPositional*> chain;
    for (gfx::IPositional* at = p; at != nullptr && chain.size() < 64; at = at->parent)
        chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->UpdateTransform();
    return *p->GetAbsolutePosition();
}

float AbsY(gfx::IPositional* p) { return AbsolutePosition(p).y; }

// Sets a white tint, so the item's former tint colour is replaced along with its alpha.
void TintAlpha(gfx::IRenderable* item, float alpha) {
    const float c[4] = {1, 1, 1, alpha};
    SetTint(item, c);
}

constexpr auto SortWidgetOf = &IDialogWindow::FromObjectAs<ListSortWidget>;

gfx::SEventAnswer NotHandled(void*, gfx::IObject*) { return {0, 0}; }

}  // namespace

// The row's absolute position is taken now, so that the copy made later in CreateWindow starts
// right over the row.
ListSortWidget::ListSortWidget(ListView::ListEntryBase* entry) : listEntry_(entry) {
    flags_ |= kOwnGeometry;
    if (entry != nullptr && entry->rowLayer != nullptr) {
        const gfx::vec3 at = AbsolutePosition(entry->rowLayer);
        start_[0] = at.x;
        start_[1] = at.y;
    }
    if (entry != nullptr && entry->listView != nullptr) roller_ = &entry->listView->GetRoller();
}

// `songRow_` keeps the row, and the list's kind and id and the entry's id are noted beside it. The
// drop finds list and entry by these, not through the row, which may show another song after
// scrolling.
ListSortWidget::ListSortWidget(UIPListFileEntry* row) {
    flags_ |= kOwnGeometry;
    if (row != nullptr) {
        songRow_.reset(row);
        if (CPlayList* list = row->GetList()) {
            listKind_ = list->type;
            listId_ = list->id;
        }
        if (row->GetEntry() != nullptr) entryId_ = row->GetEntry()->id;
        if (gfx::IRenderableGroup* layer = row->GetRowLayer()) {
            const gfx::vec3 at = AbsolutePosition(layer);
            start_[0] = at.x;
            start_[1] = at.y;
        }
    }
    roller_ = DialogHost().GetTrackListRoller();
}

ListSortWidget::~ListSortWidget() {
    IWidgetHost& host = WidgetHost();
    // Clears the host's pointer only if it is this widget. Open refuses while one is set, so
    // leaving it would block later sorting.
    if (host.GetSortWidget() == this) host.SetSortWidget(nullptr);
    // OnTrackList gets this object as its listener and must not be called once it is gone.
    host.UnsubscribeAll(this);
    songRow_.reset();
}

bool ListSortWidget::CreateWindow() {
    const SDialogLayout l = CurrentDialogLayout();
    const float list_h = SortAreaHeight();
    const int32_t size[2] = {l.width, static_cast<int32_t>(list_h)};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnTouch,
                         WidgetHost().GetMainScreenLayer("Lyr[TOP-HOOK]")))
        return false;
    const float rect[4] = {0, 0, static_cast<float>(l.width), list_h};
    if (!CreateClientLayer(rect)) return false;

    // The row's size, or the roller's row when the row is gone.
    float w = 0, h = 0;
    gfx::IRenderableGroup* source = nullptr;
    auto* row = static_cast<UIPListFileEntry*>(songRow_.get());
    if (listEntry_ != nullptr)
        source = listEntry_->rowLayer;
    else if (row != nullptr)
        source = row->GetRowLayer();
    // Without a row layer the size is worked out: a width of 480 with a margin of 20 gives 460,
    // less another 143 in the wide layout; the height is the roller's row size, or 80 without a
    // roller.
    if (source != nullptr) {
        w = source->boundingBox[2] - source->boundingBox[0];
        h = source->boundingBox[3] - source->boundingBox[1];
    } else {
        h = roller_ != nullptr ? roller_->rowSize : 80;
        w = static_cast<float>(l.width - l.margin - (l.wide ? 143 : 0));
    }
    const float xs = ScaleX(), ys = ScaleY();

    float accent[4];
    GetThemeColour(EThemeColour::CommonS, accent, 0.85f);
    // The drop bar is as wide as the row and 5 layout units high; FindDropRow moves it.
    marker_ = Rect(std::round(xs * w), std::round(ys * 5), accent);
    if (marker_ == nullptr) return false;
    marker_->SetTag("Lyr[BACK]");
    clientLayer_->Add(marker_, 0);

    dragLayer_ = util::CreateGfxObject<gfx::IRenderableGroup>(gfx::CLSID_RenderableGroup);
    if (dragLayer_ == nullptr) return false;
    // The height loses its fraction before scaling: 80.6 at a scale of 1.5 gives 120, not 121.
    const float dw = std::round(xs * w), dh = std::round(ys * std::trunc(h));
    dragLayer_->SetBoxes(0, 0, dw, dh);
    clientLayer_->Add(dragLayer_, 0);
    GetThemeColour(EThemeColour::CommonS, accent, 0.45f);
    gfx::IRectangle* back = Rect(dw, dh, accent);
    if (back == nullptr) return false;
    back->SetTag("Lyr[BACK]");
    AttachOwner(back, this);
    back->SetEventCallback(&NotHandled);
    dragLayer_->Add(back, 0);

    // The copy of the row that follows the finger.
    if (listEntry_ != nullptr) {
        // Only the first label of a list entry is copied. Without one the user drags just the
        // tinted rectangle.
        if (listEntry_->firstLabel != nullptr) {
            if (gfx::IGUITextLabel* copy = listEntry_->firstLabel->Clone()) {
                TintAlpha(copy, 0.85f);
                dragLayer_->Add(copy, 0);
            }
        }
    } else {
        // A song row's copy gets fresh labels and takes over the texts, so it no longer depends on
        // what the row shows while the list scrolls.
        if (row == nullptr) return false;
        const int32_t box[4] = {0, 0, static_cast<int32_t>(dw), static_cast<int32_t>(dh)};
        gfx::IGUITextLabel *title = nullptr, *album = nullptr, *artist = nullptr;
        if (UIPListFileEntry::CreateTextBlock(dragLayer_, box, &title, &album, &artist) == nullptr)
            return false;
        const gfx::IGUITextLabel* from[3] = {row->firstLabel, row->albumLabel, row->artistLabel};
        gfx::IGUITextLabel* to[3] = {title, album, artist};
        for (int i = 0; i < 3; ++i) {
            if (to[i] == nullptr) continue;
            if (from[i] != nullptr) to[i]->CopyText(from[i]);
            TintAlpha(to[i], i == 0 ? 0.85f : 0.75f);
        }
    }

    const gfx::vec3 at = {start_[0], start_[1], 0};
    dragLayer_->SetPosition(&at);
    // Finds the first drop row and scroll speed before the finger has moved, so that the marker
    // stands at a row from the start.
    Recompute();
    return true;
}

// Null for a null entry, while another sort is open, or when the window cannot be shown. The host
// learns of the widget only after Show has succeeded.
ListSortWidget* ListSortWidget::Open(ListView::ListEntryBase* entry) {
    IWidgetHost& host = WidgetHost();
    if (entry == nullptr || host.GetSortWidget() != nullptr) return nullptr;
    auto* sort = dynamic_cast<ListSortWidget*>(Show(entry));
    if (sort != nullptr) host.SetSortWidget(sort);
    return sort;
}

// A row without a list cannot be sorted and gives null. For a playlist file the bottom controls
// open too, in their sort mode, unless some are open already.
ListSortWidget* ListSortWidget::Open(UIPListFileEntry* row) {
    IWidgetHost& host = WidgetHost();
    if (row == nullptr || row->GetList() == nullptr || host.GetSortWidget() != nullptr)
        return nullptr;
    auto* sort = dynamic_cast<ListSortWidget*>(Show(row));
    if (sort == nullptr) return nullptr;
    host.SetSortWidget(sort);
    CPlayList* list = row->GetList();
    if (list != nullptr && list->type == kListPlaylistFile &&
        host.GetBottomCtrlsWidget() == nullptr)
        BottomCtrlsWidget::Show(BottomCtrlsWidget::kModePlaylistSort, list);
    return sort;
}

bool ListSortWidget::Create(gfx::IDevice* device) {
    // The base class comes first: when it fails, nothing has been subscribed yet.
    if (!IDialogWindow::Create(device)) return false;
    SetFrameInterval(true, 0);
    WidgetHost().Subscribe(this, "DEVENT_TYPE__TRACK_LIST", &OnTrackList);
    return true;
}

// The speed by the copy's place in the list, as a percentage p: positive above 25, negative below
// 75, zero between. The factor f makes it full within 15 of either end, half in the next 5 and a
// quarter beyond. With a height of 800, y = 80 gives p = 10 and 1 + 10 * 0.04 = 1.4; y = 720 gives
// p = 90 and about -0.98.
float ListSortWidget::ScrollSpeedAt(float y, float list_height) {
    if (list_height <= 0) return 0;
    const float p = y * 100.0f / list_height;
    float f = 0.25f;
    if (p < 15 || p > 85)
        f = 1.0f;
    else if ((p >= 15 && p < 20) || (p > 80 && p <= 85))
        f = 0.5f;
    if (p > 75) return -p * 0.010869565f * f;
    if (p >= 25) return 0;
    return f + f * p * 0.04f;
}

void ListSortWidget::Recompute() {
    if (dragLayer_ == nullptr) return;
    // Dividing by the scale brings the position back to layout units, the ones SortAreaHeight
    // uses.
    scrollSpeed_ = ScrollSpeedAt(AbsY(dragLayer_) / ScaleY(), SortAreaHeight());
    FindDropRow();
}

// Picks the row whose origin is nearest to that of the copy. `dropRow_` is cleared first, so each
// early return leaves Drop with nothing to do, while the marker stays where it was.
void ListSortWidget::FindDropRow() {
    dropRow_ = nullptr;
    if (roller_ == nullptr || dragLayer_ == nullptr) return;
    const gfx::vec3 me = AbsolutePosition(dragLayer_);
    const std::deque<gfx::IPositional*>& rows = roller_->Rows();
    // The row count stands for "none found", as no row has that index.
    size_t best = rows.size();
    float best_d = std::numeric_limits<float>::max();
    for (size_t i = 0; i < rows.size(); ++i) {
        const gfx::vec3 p = AbsolutePosition(rows[i]);
        // Squared distances compare the same way as real ones, so no root is needed.
        const float d = (p.x - me.x) * (p.x - me.x) + (p.y - me.y) * (p.y - me.y);
        // The later row wins a tie.
        if (d <= best_d) {
            best_d = d;
            best = i;
        }
    }
    if (best == rows.size()) return;
    if (listEntry_ == nullptr) {
        // Headers are no drop places: the next song row is.
        while (best < rows.size()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(rows[best]);
            if (row != nullptr && !row->ShowsHeader() && row->GetEntry() != nullptr) break;
            ++best;
        }
        // Only headers or empty rows follow, so there is no drop place.
        if (best == rows.size()) return;
    } else if (ListView* view = listEntry_->listView) {
        // A row without a sort handle gives its place to the row before it.
        for (ListView::ListEntryUI* ui : view->Rows()) {
            if (ui->GetLayer() != rows[best]) continue;
            ListView::ListEntryBase* shown = ui->Column(0);
            // The first row keeps its place even without a handle, as no row lies before it. The
            // step goes back one row only; the row reached is not checked again.
            if (shown != nullptr && (shown->flags & 2u) == 0 && best > 0) --best;
            break;
        }
    }
    dropRow_ = rows[best];
    if (marker_ != nullptr) {
        // The search above has just updated the transforms of the rows, so the position can be
        // read directly. The bar sits 2 units above the row's top.
        const gfx::vec3 p = *dropRow_->GetAbsolutePosition();
        const gfx::vec3 at = {p.x, p.y - 2, p.z};
        marker_->SetPosition(&at);
    }
}

// Moves the copy up and down only; its x stays that of the row it was made from.
void ListSortWidget::MoveDragLayer(float dy) {
    if (dragLayer_ == nullptr) return;
    dragLayer_->MoveY(dy);
    dragLayer_->UpdateTransform();
    Recompute();
}

void ListSortWidget::Drop() {
    if (dropRow_ == nullptr) return;
    if (listEntry_ != nullptr)
        MoveListEntry();
    else
        MovePlayListEntry();
}

// Rows are matched by their layer, as that is all `dropRow_` holds. Dropping an entry on itself
// does nothing.
void ListSortWidget::MoveListEntry() {
    ListView* view = listEntry_->listView;
    if (view == nullptr || view->Entries().empty()) return;
    ListView::ListEntryBase* target = nullptr;
    for (ListView::ListEntryUI* ui : view->Rows())
        if (ui->GetLayer() == dropRow_) target = ui->Column(0);
    if (target == nullptr || target == listEntry_) return;
    // MoveEntry runs before the listener is tested, so the entry moves even without a listener;
    // the listener hears only of a move that succeeded.
    if (!view->MoveEntry(listEntry_, target) || view->eventListener == nullptr) return;
    const auto& entries = view->Entries();
    // Looked up after the move, so the listener gets the new index.
    const auto at = std::find(entries.begin(), entries.end(), listEntry_);
    if (at != entries.end())
        view->eventListener->OnEntryMoved(static_cast<uint32_t>(at - entries.begin()), listEntry_);
}

void ListSortWidget::MovePlayListEntry() {
    UIPListFileEntry* drop = UIPListFileEntry::FromLayer(dropRow_);
    PLEntry* target = drop != nullptr ? drop->GetEntry() : nullptr;
    if (target == nullptr || target->id == entryId_) return;
    // The list is fetched by kind and id at the time of the drop, and both entries must still be
    // in it; otherwise nothing moves.
    CPlayList* list = DialogHost().FindOrLoadPlayList(listKind_, listId_);
    if (list == nullptr) return;
    PLPosition moved{}, to{};
    if (!list->FindEntryPos(moved, entryId_) || !list->FindEntryPos(to, target->id)) return;
    // Dragged down the entry goes after the drop row, up before it.
    list->MoveEntryTo(to, moved);
    list->RebuildIndex();
    // The first row that shows a song refreshes the rows from its place.
    if (roller_ != nullptr) {
        for (gfx::IPositional* layer : roller_->Rows()) {
            UIPListFileEntry* row = UIPListFileEntry::FromLayer(layer);
            if (row == nullptr || row->ShowsHeader() || row->GetEntry() == nullptr) continue;
            const bool shows_moved = row->GetEntry()->id == entryId_;
            PLPosition from{};
            // When the row's song is not found, the loop ends and the refresh from the current
            // place below takes over.
            if (!list->FindEntryPos(from, row->GetEntry()->id)) break;
            Insert(*list, from, roller_, true, shows_moved, true);
            return;
        }
    }
    InsertAtCurrent(*list, roller_, true);
}

// Claims each touch, also without a widget, so that none is passed on as unhandled. The drop must
// come before OnBack, since it needs the drop row and the entry of an open widget.
gfx::SEventAnswer ListSortWidget::OnTouch(void* event, gfx::IObject* object) {
    ListSortWidget* w = SortWidgetOf(object);
    const auto* e = static_cast<const gfx::SGUIEvent*>(event);
    if (w == nullptr || e == nullptr) return {1, object != nullptr ? object->GetId() : 0};
    if ((e->flags & 2u) != 0) {
        w->Drop();
        w->OnBack(true);
    }
    if ((e->flags & 8u) != 0) w->MoveDragLayer(static_cast<float>(e->dy));
    return {1, object != nullptr ? object->GetId() : 0};
}

uint32_t ListSortWidget::OnWindowEvent(const gfx::SGUIWindowEvent* event) {
    if (event != nullptr) {
        // A layout change closes the widget without Drop, so the order of the list stays as it
        // was.
        if (event->type == kWindowLayout) {
            OnBack(true);
        } else if (event->type == kWindowTick && std::fabs(scrollSpeed_) > 1e-6f &&
                   roller_ != nullptr) {
            // The step is the speed times the tick's argument, and a positive one is at most a
            // row: 1.4 * 100 = 140 becomes 80 for rows of 80, and -0.98 * 16 gives -16.
            const float step = std::round(
                std::min(scrollSpeed_ * static_cast<float>(event->arg), roller_->rowSize));
            roller_->Scroll(false, 0, 8, 0, step);
            // The rows have moved under a resting copy, so the drop row must be found again; the
            // speed depends on the copy's place alone and stays.
            FindDropRow();
        }
    }
    return IDialogWindow::OnWindowEvent(event);
}

// Closes the widget on the track list event only while it is in track list mode; otherwise the
// sort goes on.
void ListSortWidget::OnTrackList(void* listener, const void*) {
    auto* w = static_cast<ListSortWidget*>(listener);
    if (w != nullptr && w->TrackListMode()) w->Close(true);
}

}  // namespace ovix::mp::ui

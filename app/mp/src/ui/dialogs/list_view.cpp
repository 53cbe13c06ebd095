/*
 * Binds the entries of a list to a small pool of row objects and keeps the top index, the row
 * positions and the roller's row list in step. Create sizes the pool and lays it out; after that
 * AddEntry fills free rows directly, SetTopIndex rebinds the whole pool from one index, and
 * OnRecycleRow rebinds one row at a time as the roller asks. Bind and Unbind move an entry's layer
 * in and out of a row, so entries must be unbound before they are deleted. Two row lists exist:
 * rows_ owns the pool, while the roller's Rows() names just the rows that show something, top
 * first.
 */
#include "ui/dialogs/list_view.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/input_event.h"
#include "ovixgfx/module.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"
#include "uikit/screen_layout.h"

namespace ovix::mp {

namespace {

// The vertical scale of layout units to pixels (1 before the player sets
// the display metrics).
float VerticalScale() {
    const float s = ovix::gfx::DisplayMetrics().unitStretch[1];
    // A scale of zero or nearly zero counts as 1, because Create divides by the result.
    return s > 1e-6f ? s : 1.0f;
}

ovix::gfx::IRenderableGroup* NewGroup(const char* name, ListView::ListEntryUI* row,
                                      ListView* view) {
    auto* group =
        util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (group == nullptr) return nullptr;
    group->SetName(name);
    // The user data holds a plain void pointer, to the row when one is given and to the view
    // otherwise. Nothing in it tells the two apart.
    group->SetUserData(new UserDataPtr(row != nullptr ? static_cast<void*>(row) : view));
    return group;
}

// Rows and layers are laid out by their boxes as they are (the toolkit's
// size operation divides by the display's stretch).
float BoxWidth(ovix::gfx::IPositional* p) { return p->boundingBox[2] - p->boundingBox[0]; }
float BoxHeight(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

using util::AddShared;
using util::RemoveShared;

// Casts the stored pointer without a check, so it may be given row layers only: the top layer
// carries a ListView in the same kind of user data. A null layer or other user data gives null.
ListView::ListEntryUI* RowOf(ovix::gfx::IObject* layer) {
    auto* data = layer != nullptr ? dynamic_cast<UserDataPtr*>(layer->GetUserData()) : nullptr;
    return data != nullptr ? static_cast<ListView::ListEntryUI*>(data->owner()) : nullptr;
}

}  // namespace

SListLayout& ListLayout() {
    static SListLayout layout;
    return layout;
}

ListView::ListView() {
    // The rows take the theme's list colours: a light theme's dark texts on
    // the built-in dark rows could not be read.
    dialogs::ListRowColour(panelColours[0]);
    dialogs::ListRowColour(panelColours[1]);
    dialogs::ListHighlightColour(panelColours[2]);
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t units = util::ScreenWidthUnits();
    // A width of 0 units falls back to 480, so the shared row width stays usable. Create reads
    // that width later, so a view takes the value written by whichever view was constructed last.
    const int32_t screen = units != 0 ? units : 480;
    ListLayout().rowWidth = static_cast<float>(screen - l.margin - (l.wide ? 143 : 0));
}

ListView::~ListView() {
    // The order matters: deleting the rows detaches their layers from the top layer, so that layer
    // must still be alive here and is released last.
    Clear();
    roller_.Reset();
    if (topLayer_ != nullptr) {
        if (attached_ && parent_ != nullptr) RemoveShared(parent_, topLayer_);
        topLayer_->Release();
    }
}

int32_t ListView::Columns() const {
    if (grid_ == 0) return 1;
    return CurrentDialogLayout().wide ? 3 : 2;
}

bool ListView::Create(ovix::gfx::IRenderableGroup* parent, ovix::gfx::IDevice* device, int32_t rows,
                      int32_t mode, int32_t grid) {
    // A rebuild starts from nothing: entries go first, then the row objects that showed them, then
    // the old top layer the rows were attached to. Entries added before a second Create are
    // deleted.
    RemoveAllEntries();
    DestroyRows();
    roller_.Reset();
    rightToLeft = DialogHost().IsRightToLeft();
    if (topLayer_ != nullptr) {
        if (attached_ && parent_ != nullptr) RemoveShared(parent_, topLayer_);
        attached_ = false;
        topLayer_->Release();
        topLayer_ = nullptr;
    }

    const SDialogLayout l = CurrentDialogLayout();
    const util::SScreenGrid& screen = util::ScreenGrid();
    const bool large_square = screen.shapeB == screen.shapeA + 1;
    device_ = device;
    parent_ = parent;
    grid_ = grid;
    rowWidth_ = ListLayout().rowWidth;
    rowHeight_ = 80;
    layoutMode_ = mode != 0 ? mode : (l.wide || l.compact ? 2 : 1);

    topLayer_ = NewGroup("Lyr[LISTVIEW-TOP]", nullptr, this);
    if (topLayer_ == nullptr) return false;
    // The row pool keeps a spare row beyond the area and the roller moves
    // rows partly out of it: only what lies inside the area may show (and
    // take touches), never over the page's buttons or header around it.
    topLayer_->SetClipping(1);

    float m = 80;
    int32_t n = rows;
    if (grid_ != 0) {
        m = 220;
        // Turns a count of 80-unit rows into the nearest count of 220-unit tiles: 8 rows are 640
        // units, 2.9 tiles, so 3.
        n = static_cast<int32_t>(static_cast<float>(n) * 80 * (1.0f / 220) + 0.5f);
    }
    const float sigma = VerticalScale();
    // Dividing by the scale keeps a row at 80 pixels (a tile at 220) whatever the display's
    // stretch. At a scale of 1.25 a row is 64 units high.
    rowHeight_ = m / sigma;
    const float u = l.wide ? 0.0f : std::max(80 - 80 / sigma, 0.0f);
    // The height freed by the shrunken rows, in units of m. For 5 rows at scale 1.25 outside the
    // wide layout, u is 16 and k is (16 * 5 + 16) / 80 = 1.2. Scales of 1 or less give no positive
    // k, and under a tenth of a row is dropped.
    float k = ((m - m / sigma) * static_cast<float>(n) + u) / m;
    if (k < 0.1f) k = 0;
    // Rounds k to whole extra rows and keeps the distance to that whole number as w. With k = 1.2
    // there is 1 extra row and w is 0.2 * 80 = 16, so the layer is 400 + 16 + 16 = 432 units high.
    const int32_t v = k > 0 ? static_cast<int32_t>(k + 0.5f) : 0;
    const float w = std::fabs((k - static_cast<float>(v)) * m);
    layerHeight_ = m * static_cast<float>(n) + u + w;
    topLayer_->SetBoxes(0, 0, rowWidth_, layerHeight_);

    const float parent_height = parent != nullptr ? BoxHeight(parent) : 0;
    float move = 0;
    tailAllowance_ = w;
    if (layoutMode_ == 2) {
        // Puts the layer's top edge on the parent's top edge. The lift below then comes out as 0
        // when there is a parent, since no room is left above.
        move = parent_height - layerHeight_;
    } else if (grid_ != 0) {
        const float d = parent_height - layerHeight_;
        move = d;
        // The layer is shifted by d here, so the roller's allowance at the end of the list is
        // changed by the same amount.
        tailAllowance_ = w - d;
        if (!l.wide && !l.compact && !large_square)
            move += util::GetListViewPlacement().values[2];  // the main list's bottom adjustment
    } else {
        move = u - w;
    }
    // The layout's nudge up lifts a list placed at its area's top edge
    // (the wide layout's lists, which have no title bar above them) out of
    // the area: its first row would be cut. It lifts a list no further than
    // to that edge.
    float lift = ListLayout().offset[1];
    if (parent != nullptr && lift > 0)
        lift = std::min(lift, std::max(parent_height - (move + layerHeight_), 0.0f));
    const ovix::gfx::vec3 at = {ListLayout().offset[0], move + lift, 0};
    topLayer_->SetPosition(&at);

    rowSlots_ = n + v;
    extraRows_ = v;
    const float row_size[2] = {rowWidth_, rowHeight_};
    roller_.Init(topLayer_, &OnRecycleRow, this, row_size, rowSlots_);
    roller_.tail = tailAllowance_;
    // One row object more than the slots, so that a row partly scrolled out at one end and one
    // coming in at the other can both be shown. On a failure the rows already added stay in rows_
    // and go with the next Create or Clear.
    for (int32_t i = 0; i < rowSlots_ + 1; ++i) {
        auto* row = new ListEntryUI(this);
        if (!row->Create() || !AddRow(row)) {
            delete row;
            return false;
        }
    }
    if (parent != nullptr && AddShared(parent, topLayer_)) attached_ = true;
    // With the layer attached just above, this does not attach it again, and no entry is bound yet
    // that could be told.
    SetVisible(true);
    return true;
}

bool ListView::AddRow(ListEntryUI* row) {
    if (topLayer_ == nullptr || row->layer_ == nullptr) return false;
    // Positions are lower edges, so slot 0 lies one row height below the layer's top. With a layer
    // of 432 and rows of 64 the first rows stand at 368, 304 and 240.
    const float y = layerHeight_ - rowHeight_ * static_cast<float>(rows_.size() + 1);
    const ovix::gfx::vec3 at = {0, y, 0};
    row->layer_->SetPosition(&at);
    if (!AddShared(topLayer_, row->layer_)) return false;
    // Set only once the layer is attached, because the row's destructor detaches from parent_
    // whenever it is not null.
    row->parent_ = topLayer_;
    rows_.push_back(row);
    return true;
}

void ListView::AddEntry(ListEntryBase* entry) {
    if (entry == nullptr) return;
    const int32_t cols = Columns();
    // The row this entry falls on when the list stands at the top. Past the pool, the entry is
    // only stored and gets a row when scrolling or SetTopIndex reaches it.
    const std::size_t b = entries_.size() / static_cast<std::size_t>(cols);
    if (b < rows_.size()) {
        ListEntryUI* row = rows_[b];
        const bool had_first = row->columns_[0] != nullptr;
        int32_t column = -1;
        if (row->columns_[0] == nullptr)
            column = 0;
        else if (grid_ != 0 && row->columns_[1] == nullptr)
            column = 1;
        else if (grid_ != 0 && cols == 3 && row->columns_[2] == nullptr)
            column = 2;
        if (column >= 0) {
            row->Bind(column, entry);
            const float height = entry->rowLayer != nullptr ? BoxHeight(entry->rowLayer) : 0;
            // The roller learns of a row with its first entry only; the second and third columns
            // of a grid row must not add the layer again.
            if (!had_first) roller_.Rows().push_back(row->layer_);
            if (!had_first && entry->rowLayer != nullptr &&
                std::fabs(height - rowHeight_) > 1e-6f) {
                if (b == 0) roller_.rowSize = height;
                // A taller or shorter entry pushes the rows below it, so the
                // top edges stay in a column.
                for (std::size_t i = b; i < rows_.size(); ++i)
                    rows_[i]->layer_->MoveY(rowHeight_ - height);
            }
        }
    }
    entries_.push_back(entry);
    entry->listView = this;
    const auto count = static_cast<int32_t>(entries_.size());
    // Rows needed, rounded up: 7 entries in 3 columns take 3 rows.
    const int32_t e = (count + cols - 1) / cols;
    if (e < rowSlots_ - (cols > 1 ? 1 : 0)) {
        roller_.shortList = true;
        if (extraRows_ > 0 && e + extraRows_ == static_cast<int32_t>(rows_.size()))
            roller_.tailRow = true;
    } else {
        roller_.shortList = roller_.tailRow = false;
    }
}

int32_t ListView::SetTopIndex(int32_t a, bool align_to_end) {
    if (entries_.empty() || rows_.empty()) return 0;
    // Keeps OnRecycleRow from telling the index listener while the rows are being laid out, and
    // must be cleared again on the way out.
    rebinding_ = true;
    const int32_t cols = Columns();
    const auto count = static_cast<int32_t>(entries_.size());
    const int32_t h = cols * static_cast<int32_t>(rows_.size());
    int32_t result = 0;
    bool last_page = false;
    // Too few entries from a on to fill the pool: the index moves back until they do. With 10
    // entries and 7 row objects, a = 8 gives 3. With fewer entries than the pool holds, the result
    // is 0 and this is no last page.
    if (count - a < h) {
        result = std::max(count - h, 0);
        last_page = count - h >= 0;
    } else {
        result = std::max(a, 0);
        last_page = a >= 1 && count - a <= h;
    }
    // A grid must start on a whole row. The last page rounds up so that the final entries are not
    // cut off: 20 entries in 4 rows of 3 give 8, then 9, and entries 9 to 19 fit. Rounding down to
    // 6 would end at entry 17. Other positions round down.
    if (cols > 1) result = last_page ? (result + cols - 1) / cols * cols : result / cols * cols;
    topIndex_ = result;
    roller_.Rewind();
    // All rows are emptied before any is bound. Otherwise an entry could move to a new row while
    // its old one still named it, and the later Unbind there would mark it hidden although it is
    // shown.
    for (ListEntryUI* row : rows_) row->UnbindAll();
    std::deque<ovix::gfx::IPositional*> list;
    float correction = 0;
    std::size_t r = 0;
    for (int32_t i = result; i < count && r < rows_.size();) {
        ListEntryUI* row = rows_[r];
        ovix::gfx::IRenderableGroup* layer = row->layer_;
        if (layer->GetParent() == nullptr && topLayer_ != nullptr) AddShared(topLayer_, layer);
        const ovix::gfx::vec3 at = {0, layerHeight_ - rowHeight_ * static_cast<float>(r + 1), 0};
        layer->SetPosition(&at);
        layer->SetVisible(1);
        list.push_back(layer);
        // Carries the height differences of the rows above. If the first row is 100 units instead
        // of 80, it moves down 20 and so does each row after it, which keeps the rows touching.
        layer->MoveY(correction);
        for (int32_t c = 0; c < cols && i < count; ++c, ++i) {
            ListEntryBase* entry = entries_[static_cast<std::size_t>(i)];
            row->Bind(c, entry);
            if (c == 0 && entry->rowLayer != nullptr) {
                const float eh = BoxHeight(entry->rowLayer);
                if (std::fabs(eh - rowHeight_) > 1e-6f) {
                    layer->MoveY(rowHeight_ - eh);
                    correction += rowHeight_ - eh;
                }
            }
        }
        ++r;
    }
    roller_.Rows() = list;
    // Read after binding, since Bind gives the layer its entry's height.
    if (!list.empty()) roller_.rowSize = BoxHeight(list.front());
    if (last_page && align_to_end) {
        ListEntryBase* last = entries_.back();
        if (last != nullptr && last->rowLayer != nullptr) roller_.ScrollToEnd(last->rowLayer);
    }
    rebinding_ = false;
    return result;
}

int32_t ListView::OnRecycleRow(ListRoller*, ovix::gfx::IPositional* layer,
                               ovix::gfx::IPositional** out, int32_t direction, void* user) {
    auto* view = static_cast<ListView*>(user);
    ListEntryUI* row = RowOf(layer);
    // The row that was passed in is also the one to put at the other end.
    if (out != nullptr) *out = layer;
    if (view == nullptr || row == nullptr) return ListRoller::kAtEnd;
    const int32_t cols = view->Columns();
    const auto count = static_cast<int32_t>(view->entries_.size());
    int32_t result = ListRoller::kFree;
    if (direction == 1) {
        // The entries after the last bound row.
        const int32_t i =
            cols * static_cast<int32_t>(view->roller_.Rows().size()) + view->topIndex_;
        // Nothing left: the row stays where it is with what it shows (the
        // roller keeps it in place at the end).
        if (i >= count) {
            result = ListRoller::kAtEnd;
        } else {
            for (int32_t c = 0; c < cols; ++c) {
                if (i + c < count) {
                    row->Bind(c, view->entries_[static_cast<std::size_t>(i + c)]);
                    ++view->topIndex_;
                } else {
                    // A last grid row that is only partly filled: the other columns are emptied,
                    // and the top index still advances by a whole row. With 3 columns and one
                    // entry left, 6 becomes 7 and is then rounded up to 9.
                    for (int32_t k = c; k < cols; ++k) row->Bind(k, nullptr);
                    view->topIndex_ = (view->topIndex_ + cols - 1) / cols * cols;
                    break;
                }
            }
        }
    } else {
        if (cols > 1 &&
            view->topIndex_ + cols * static_cast<int32_t>(view->roller_.Rows().size()) > count)
            view->topIndex_ = view->topIndex_ / cols * cols;
        if (view->topIndex_ <= 0) {
            result = ListRoller::kAtStart;
        } else {
            // Filled from the last column backwards, because the index counts down: from top index
            // 9 with 3 columns, entries 8, 7 and 6 go to columns 2, 1 and 0.
            for (int32_t c = cols - 1; c >= 0; --c) {
                if (view->topIndex_ <= 0) {
                    result = ListRoller::kAtStart;
                    break;
                }
                --view->topIndex_;
                ListEntryBase* e = view->entries_[static_cast<std::size_t>(view->topIndex_)];
                if (e == nullptr) {
                    result = ListRoller::kAtEnd;
                    break;
                }
                row->Bind(c, e);
            }
        }
    }
    // Not for the intermediate indices of SetTopIndex's own rebinding.
    if (view->indexListener != nullptr && view->indexListener->IsEnabled() && !view->rebinding_) {
        // Reached also when the answer was an edge and nothing was rebound, so the listener can
        // get the same index again.
        view->indexListener->SetTopIndex(view->topIndex_);
        view->indexListener->Show();
    }
    return result;
}

void ListView::RefitEntry(ListEntryBase* entry) {
    if (entry == nullptr || entry->rowLayer == nullptr) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ListEntryUI* row = rows_[i];
        bool shows = false;
        for (ListEntryBase* e : row->columns_) shows = shows || e == entry;
        // An entry that no row shows needs nothing here: Bind sizes the row object when the entry
        // is next shown.
        if (!shows) continue;
        const float old_h = BoxHeight(row->layer_);
        const float new_h = BoxHeight(entry->rowLayer);
        row->layer_->SetBoxes(0, 0, BoxWidth(row->layer_), new_h);
        for (std::size_t k = i; k < rows_.size(); ++k) rows_[k]->layer_->MoveY(old_h - new_h);
        // The roller keeps the top row's height separately, so it has to follow when that row
        // changes.
        if (!roller_.Rows().empty() && roller_.Rows().front() == row->layer_)
            roller_.rowSize = new_h;
        return;
    }
}

void ListView::OnRowButton(int32_t, ovix::gfx::IRenderable* control) {
    if (auto* item = dynamic_cast<ovix::gfx::IGUIItem*>(control)) item->SetValue(0, 0);
}

void ListView::PlayScrollHint() {
    if (!DialogHost().GetListHint() || topIndex_ != 0) return;
    const int32_t cols = Columns();
    const int32_t d = cols * (rowSlots_ + extraRows_);
    const auto count = static_cast<int32_t>(entries_.size());
    // Needs at least two entries beyond the rows and extra rows, so c starts at 2 or more before
    // the grid division.
    if (d + 1 >= count) return;
    int32_t c = count - d;
    if (cols > 1) c /= cols;
    c = std::min(c, 2);
    SetTopIndex(c, false);
    roller_.Stop(false);
    // In a grid the rounding to whole rows can bring the index back to 0, and then there is
    // nothing to glide over.
    if (topIndex_ == 0) return;
    // The negative impulse moves the rows down, towards the first entry. For c = 2 and rows of 64
    // units it is -0.384 units per ms; at that speed c rows pass in about a third of a second,
    // whatever their height. The lock and the missing friction apply only if the roller takes the
    // impulse.
    if (roller_.AddVelocity(static_cast<float>(c) * 3 * (-0.001f * roller_.rowSize))) {
        roller_.hintLock = true;
        roller_.noFriction = true;
    }
}

void ListView::Scroll(uint64_t time, uint32_t flags, float dx, float dy) {
    roller_.Scroll(true, time, flags, dx, dy);
}

void ListView::ScrollRows(int32_t direction, int32_t count) {
    roller_.ScrollRows(static_cast<float>(direction), static_cast<float>(count));
}

void ListView::ScrollPages(bool backwards) { roller_.ScrollPage(backwards); }

void ListView::RemoveAllEntries() {
    // Must come before the deletes: Unbind reads each entry's row layer and calls its visibility
    // callback.
    for (ListEntryUI* row : rows_) row->UnbindAll();
    std::vector<ListEntryBase*> entries;
    // The member list is already empty while the destroy callbacks run, so a callback that looks
    // at Entries() finds no half-deleted entries.
    entries.swap(entries_);
    for (ListEntryBase* e : entries) delete e;
    topIndex_ = 0;
    roller_.Rewind();
    roller_.Rows().clear();
    // The rows go back to their slots: the entries added next bind to them
    // in order, and a row a taller entry or the roller had moved would show
    // a later entry above the first ones.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->layer_ == nullptr) continue;
        const ovix::gfx::vec3 at = {0, layerHeight_ - rowHeight_ * static_cast<float>(i + 1), 0};
        rows_[i]->layer_->SetPosition(&at);
    }
}

void ListView::Clear() {
    RemoveAllEntries();
    DestroyRows();
    roller_.Reset();
}

void ListView::DestroyRows() {
    std::vector<ListEntryUI*> rows;
    rows.swap(rows_);
    for (ListEntryUI* row : rows) delete row;
}

void ListView::SetVisible(bool visible) {
    if (topLayer_ != nullptr && parent_ != nullptr && visible != attached_) {
        if (visible) {
            attached_ = AddShared(parent_, topLayer_);
        } else {
            RemoveShared(parent_, topLayer_);
            attached_ = false;
        }
    }
    // Runs even when the attachment did not change, so a visibility callback must cope with being
    // told the same state twice.
    for (ListEntryUI* row : rows_)
        for (ListEntryBase* e : row->columns_)
            if (e != nullptr && e->visibilityCallback != nullptr)
                e->visibilityCallback(e, visible ? 1 : 0);
}

ListView::ListEntryBase::~ListEntryBase() {
    // Called while the row layer still exists. The parts of a derived entry are already destroyed
    // at this point, so the callback may use the members of the base only.
    if (destroyCallback != nullptr) destroyCallback(this);
    // The layer can outlive the entry if someone else holds a reference, so it must first lose its
    // link back.
    ForgetOwner(rowLayer, this);
    if (rowLayer != nullptr) rowLayer->Release();
}

ListView::ListEntryUI::~ListEntryUI() {
    // Gives the entries' layers back before the row layer goes; the entries themselves belong to
    // the view and stay.
    UnbindAll();
    if (layer_ != nullptr) {
        ForgetOwner(layer_, this);
        if (parent_ != nullptr) RemoveShared(parent_, layer_);
        layer_->Release();
    }
}

bool ListView::ListEntryUI::Create() {
    if (layer_ != nullptr) return true;
    layer_ = NewGroup("Lyr[LIST-UI-TOP]", this, nullptr);
    if (layer_ == nullptr) return false;
    layer_->SetBoxes(0, 0, view_->rowWidth_, view_->rowHeight_);
    layer_->SetEventCallback(&OnTouch);
    layer_->SetPreEventCallback(&OnPress);
    return true;
}

ovix::gfx::SEventAnswer ListView::ListEntryUI::OnTouch(void* event, ovix::gfx::IObject* layer) {
    auto* e = static_cast<ovix::gfx::SGUIEvent*>(event);
    ListEntryUI* row = RowOf(layer);
    if (e == nullptr || row == nullptr) return {0, 0};
    // Both bits of kMove must be set; one alone is not a move.
    const bool move = (e->flags & ListRoller::kMove) == ListRoller::kMove;
    const bool down_up = (e->flags & (ListRoller::kDown | ListRoller::kUp)) != 0;
    // Events without vertical movement are not answered, so a purely sideways drag never reaches
    // the roller from here.
    if (!(move || down_up) || e->dy == 0) return {0, 0};
    row->view_->roller_.Scroll(true, e->time, e->flags, static_cast<float>(e->dx),
                               static_cast<float>(e->dy));
    return {1, layer->GetId()};
}

ovix::gfx::SEventAnswer ListView::ListEntryUI::OnPress(void* event, ovix::gfx::IObject* layer) {
    auto* e = static_cast<ovix::gfx::SGUIEvent*>(event);
    ListEntryUI* row = RowOf(layer);
    if (e == nullptr || row == nullptr || (e->flags & ListRoller::kDown) == 0) return {0, 0};
    ListRoller& roller = row->view_->roller_;
    if (!roller.IsCoasting() || roller.held()) return {0, 0};
    // A tap that stops a fling does not also select a row.
    if (!roller.hintLock) roller.SetHeld();
    return {1, layer->GetId()};
}

void ListView::ListEntryUI::Unbind(int32_t column) {
    ListEntryBase* old = columns_[column];
    if (old == nullptr) return;
    if (old->rowLayer != nullptr && layer_ != nullptr) RemoveShared(layer_, old->rowLayer);
    if (old->visibilityCallback != nullptr) old->visibilityCallback(old, 0);
    // Clears the bound bit only; the sort button bit belongs to the entry and survives rebinding.
    old->flags &= ~1u;
    columns_[column] = nullptr;
}

void ListView::ListEntryUI::Bind(int32_t column, ListEntryBase* entry) {
    if (column < 0 || column > 2) return;
    // The old entry leaves first, even when the new one is null: binding null is how a column is
    // emptied.
    Unbind(column);
    columns_[column] = entry;
    if (entry == nullptr) return;
    if (entry->rowLayer != nullptr && layer_ != nullptr) {
        AddShared(layer_, entry->rowLayer);
        // The row object takes the entry's height and keeps its own width. In a grid the column
        // bound last decides the height.
        layer_->SetBoxes(0, 0, BoxWidth(layer_), BoxHeight(entry->rowLayer));
        if (view_->grid_ != 0) {
            // Centred in its column across the row.
            const float cell = BoxWidth(layer_) / static_cast<float>(view_->Columns());
            // With a row of 465 units and 3 columns a cell is 155 wide; a tile of 135 in column 1
            // starts at 155 + 10 = 165.
            entry->rowLayer->SetX(static_cast<float>(column) * cell +
                                  (cell - BoxWidth(entry->rowLayer)) / 2);
        }
    }
    if (entry->visibilityCallback != nullptr) entry->visibilityCallback(entry, 1);
    entry->flags |= 1u;
}

void ListView::ListEntryUI::UnbindAll() {
    // Goes through all three columns whatever the grid mode, as unused ones are null and Unbind
    // skips them.
    for (int32_t c = 0; c < 3; ++c) Unbind(c);
}

bool ListView::MoveEntry(ListEntryBase* moved, ListEntryBase* target) {
    if (moved == nullptr || target == nullptr || moved == target) return false;
    auto from = std::find(entries_.begin(), entries_.end(), moved);
    auto to = std::find(entries_.begin(), entries_.end(), target);
    if (from == entries_.end() || to == entries_.end()) return false;
    const bool target_first = to == entries_.begin();
    // Both positions are compared before the erase, which invalidates the iterators; that is why
    // the target is looked up again afterwards.
    const bool target_before = to < from;
    entries_.erase(from);
    to = std::find(entries_.begin(), entries_.end(), target);
    if (target_first)
        entries_.insert(entries_.begin(), moved);
    else if (target_before)
        entries_.insert(to, moved);
    else
        entries_.insert(to + 1, moved);
    // The rows hold entry pointers, not indices, so they would go on showing the old order until
    // bound again. Of A B C D, moving D onto B gives A D B C, and moving A onto C gives B C A D.
    SetTopIndex(topIndex_, false);
    return true;
}

}  // namespace ovix::mp

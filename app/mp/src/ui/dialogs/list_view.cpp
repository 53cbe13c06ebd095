#include "ui/dialogs/list_view.h"

#include <algorithm>
#include <cmath>

#include "ovixgfx/module.h"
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
    return s > 1e-6f ? s : 1.0f;
}

ovix::gfx::IRenderableGroup* NewGroup(const char* name, ListView::ListEntryUI* row,
                                      ListView* view) {
    auto* group =
        util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (group == nullptr) return nullptr;
    group->SetName(name);
    group->SetUserData(new UserDataPtr(row != nullptr ? static_cast<void*>(row) : view));
    return group;
}

// Rows and layers are laid out by their boxes as they are (the toolkit's
// size operation divides by the display's stretch).
float BoxWidth(ovix::gfx::IPositional* p) { return p->boundingBox[2] - p->boundingBox[0]; }
float BoxHeight(ovix::gfx::IPositional* p) { return p->boundingBox[3] - p->boundingBox[1]; }

// Adds a layer to a group that takes its own reference, so the caller keeps
// one; false (and no reference taken) when the group refuses it.
bool AddShared(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* layer) {
    layer->AddRef();
    if (group->Add(layer, 0) == 0) return true;
    layer->Release();
    return false;
}

void RemoveShared(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* layer) {
    if (group->Remove(layer) == 0) layer->Release();
}

}  // namespace

SListLayout& ListLayout() {
    static SListLayout layout;
    return layout;
}

ListView::ListView() {
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t screen = util::ScreenGrid().screenW != 0 ? util::ScreenGrid().screenW : 480;
    ListLayout().rowWidth = static_cast<float>(screen - l.margin - (l.wide ? 143 : 0));
}

ListView::~ListView() {
    Clear();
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
    RemoveAllEntries();
    DestroyRows();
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

    float m = 80;
    int32_t n = rows;
    if (grid_ != 0) {
        m = 220;
        n = static_cast<int32_t>(static_cast<float>(n) * 80 * (1.0f / 220) + 0.5f);
    }
    const float sigma = VerticalScale();
    rowHeight_ = m / sigma;
    const float u = l.wide ? 0.0f : std::max(80 - 80 / sigma, 0.0f);
    float k = ((m - m / sigma) * static_cast<float>(n) + u) / m;
    if (k < 0.1f) k = 0;
    const int32_t v = k > 0 ? static_cast<int32_t>(k + 0.5f) : 0;
    const float w = std::fabs((k - static_cast<float>(v)) * m);
    layerHeight_ = m * static_cast<float>(n) + u + w;
    topLayer_->SetBoxes(0, 0, rowWidth_, layerHeight_);

    const float parent_height = parent != nullptr ? BoxHeight(parent) : 0;
    float move = 0;
    tailAllowance_ = w;
    if (layoutMode_ == 2) {
        move = parent_height - layerHeight_;
    } else if (grid_ != 0) {
        const float d = parent_height - layerHeight_;
        move = d;
        tailAllowance_ = w - d;
        if (!l.wide && !l.compact && !large_square)
            move += util::GetListViewPlacement().values[2];  // the main list's bottom adjustment
    } else {
        move = u - w;
    }
    const ovix::gfx::vec3 at = {ListLayout().offset[0], move + ListLayout().offset[1], 0};
    topLayer_->SetPosition(&at);

    rowSlots_ = n + v;
    extraRows_ = v;
    // The roller, once built, is initialised here with the visible count
    // (row slots), the row size, the layer's box and the tail allowance.
    for (int32_t i = 0; i < rowSlots_ + 1; ++i) {
        auto* row = new ListEntryUI(this);
        if (!row->Create() || !AddRow(row)) {
            delete row;
            return false;
        }
    }
    if (parent != nullptr && AddShared(parent, topLayer_)) attached_ = true;
    SetVisible(true);
    return true;
}

bool ListView::AddRow(ListEntryUI* row) {
    if (topLayer_ == nullptr || row->layer_ == nullptr) return false;
    const float y = layerHeight_ - rowHeight_ * static_cast<float>(rows_.size() + 1);
    const ovix::gfx::vec3 at = {0, y, 0};
    row->layer_->SetPosition(&at);
    if (!AddShared(topLayer_, row->layer_)) return false;
    row->parent_ = topLayer_;
    rows_.push_back(row);
    return true;
}

void ListView::AddEntry(ListEntryBase* entry) {
    if (entry == nullptr) return;
    const int32_t cols = Columns();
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
            if (!had_first && entry->rowLayer != nullptr &&
                std::fabs(height - rowHeight_) > 1e-6f) {
                // A taller or shorter entry pushes the rows below it, so the
                // top edges stay in a column.
                for (std::size_t i = b; i < rows_.size(); ++i)
                    rows_[i]->layer_->MoveY(rowHeight_ - height);
            }
        }
    }
    entries_.push_back(entry);
    entry->listView = this;
}

void ListView::RemoveAllEntries() {
    for (ListEntryUI* row : rows_) row->UnbindAll();
    std::vector<ListEntryBase*> entries;
    entries.swap(entries_);
    for (ListEntryBase* e : entries) delete e;
    topIndex_ = 0;
}

void ListView::Clear() {
    RemoveAllEntries();
    DestroyRows();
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
    for (ListEntryUI* row : rows_)
        for (ListEntryBase* e : row->columns_)
            if (e != nullptr && e->visibilityCallback != nullptr)
                e->visibilityCallback(e, visible ? 1 : 0);
}

ListView::ListEntryBase::~ListEntryBase() {
    if (destroyCallback != nullptr) destroyCallback(this);
    if (rowLayer != nullptr) rowLayer->Release();
}

ListView::ListEntryUI::~ListEntryUI() {
    UnbindAll();
    if (layer_ != nullptr) {
        if (parent_ != nullptr) RemoveShared(parent_, layer_);
        layer_->Release();
    }
}

bool ListView::ListEntryUI::Create() {
    if (layer_ != nullptr) return true;
    layer_ = NewGroup("Lyr[LIST-UI-TOP]", this, nullptr);
    if (layer_ == nullptr) return false;
    layer_->SetBoxes(0, 0, view_->rowWidth_, view_->rowHeight_);
    // The row's touch callbacks, which drive the roller, come with it.
    return true;
}

void ListView::ListEntryUI::Unbind(int32_t column) {
    ListEntryBase* old = columns_[column];
    if (old == nullptr) return;
    if (old->rowLayer != nullptr && layer_ != nullptr) RemoveShared(layer_, old->rowLayer);
    if (old->visibilityCallback != nullptr) old->visibilityCallback(old, 0);
    old->flags &= ~1u;
    columns_[column] = nullptr;
}

void ListView::ListEntryUI::Bind(int32_t column, ListEntryBase* entry) {
    if (column < 0 || column > 2) return;
    Unbind(column);
    columns_[column] = entry;
    if (entry == nullptr) return;
    if (entry->rowLayer != nullptr && layer_ != nullptr) {
        AddShared(layer_, entry->rowLayer);
        layer_->SetBoxes(0, 0, BoxWidth(layer_), BoxHeight(entry->rowLayer));
        if (view_->grid_ != 0) {
            // Centred in its column across the row.
            const float cell = BoxWidth(layer_) / static_cast<float>(view_->Columns());
            entry->rowLayer->SetX(static_cast<float>(column) * cell +
                                  (cell - BoxWidth(entry->rowLayer)) / 2);
        }
    }
    if (entry->visibilityCallback != nullptr) entry->visibilityCallback(entry, 1);
    entry->flags |= 1u;
}

void ListView::ListEntryUI::UnbindAll() {
    for (int32_t c = 0; c < 3; ++c) Unbind(c);
}

}  // namespace ovix::mp

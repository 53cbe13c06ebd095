/*
 * Lays out the top of a DSP set-up dialog, its list and response plot, and opens the filter set-up
 * on a band record. StartList reads the pin setting, settles the row count and empties the list.
 * AddPlot has to follow it, because it relies on the same pinned_ value to put the plot into a
 * list row or into a frame above the list. A pinned plot's frame is held in frame_ until the next
 * StartList or the destructor drops it.
 */
#include "ui/dsp/common/dsp_setup_base.h"

#include <algorithm>

#include "ovixgfx/group.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/dsp/dsp_part.h"
#include "player/playback/playback_part.h"
#include "player/state/settings_block.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/common/preset_setup.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/meters/plot_views.h"
#include "uikit/gfx_objects.h"

namespace ovix::mp::dspdialogs {

void MarkArea(CPlayerCore& player, uint32_t area) { player.SetDirtyFlag(area); }

void AppendCaption(WString& out, const WString& more) { out.append(more.data, more.length()); }

// Show borrows the record through get(), and release() comes only after a dialog was returned, so
// on failure the unique_ptr still frees it. `params` must not be null, as its fields are written
// first.
bool OpenRecordFilter(IDialogWindow& parent, std::unique_ptr<ui::SDSPFilterStandaloneParams> params,
                      const CPlayerCore& player) {
    params->rate = player.PlayerDsp().GetOutputFrequency();
    for (uint8_t& f : params->flags) f = 1;
    IDialogWindow* filter = DSPFilterSetupDialog::Show(0, nullptr, -1, 0, params.get(), 0);
    if (filter == nullptr) return false;
    params.release();
    parent.AttachChild(filter);
    return true;
}

// ---- The plot's place ----

void CPlotPlace::DropFrame() {
    if (frame_ == nullptr) return;
    // The frame leaves its group before the reference held here is given up. Clearing frame_
    // afterwards lets a second call do nothing.
    if (auto* parent = dynamic_cast<ovix::gfx::IRenderableGroup*>(frame_->parent))
        parent->Remove(frame_);
    frame_->Release();
    frame_ = nullptr;
}

ListView* CPlotPlace::StartList(IListViewDialog& dialog) {
    DropFrame();
    CPlayerCore* player = GetRunningPlayerPart<CPlayerCore>();
    // Without a player the plot goes into a list row. Pinning costs two rows: 8 become 6, while 2
    // become 0, which the lower bound raises to 1.
    pinned_ = player != nullptr && player->CorePorts().Settings().LockDSPPlot;
    // A list of one row at least, however few the layout gives.
    const int32_t rows = std::max(DialogHost().GetDialogRowCount() - (pinned_ ? 2 : 0), 1);
    ListView* view = dialog.EnsureListView();
    if (view == nullptr) return nullptr;
    // rows_ starts at 0 and rows is at least 1, so the first build creates the list. rows_ is
    // stored only after Create succeeded, so a failed attempt is repeated at the next build.
    if (view->Rows().empty() || rows != rows_) {
        if (!view->Create(dialog.GetClientLayer(), dialog.GetDevice(), rows, 0, 0)) return nullptr;
        rows_ = rows;
    } else {
        view->RemoveAllEntries();
    }
    return view;
}

bool CPlotPlace::AddPlot(IListViewDialog& dialog, ui::IPlot& plot, ui::SPlotOwner& owner,
                         const int32_t range[2], bool row_height_first) {
    ListView* view = dialog.GetListView();
    if (view == nullptr) return false;
    if (!pinned_) {
        IListViewDialog::ListEntry* row =
            dialog.CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0);
        // Up to SetEntryTexts the row is this function's to delete, on both failure returns;
        // deleting null does nothing.
        if (row == nullptr || row->rowLayer == nullptr) {
            delete row;
            return false;
        }
        if (row_height_first) {
            const float size[2] = {ui::LayoutBoxWidth(row->rowLayer), view->GetRowHeight()};
            row->SetHeight(size);
        }
        if (!plot.Create(&owner, row->rowLayer, row, range)) {
            delete row;
            return false;
        }
        // Flag bit 0: the row keeps the doubled height the plot gave it.
        const float none[2] = {0, 0};
        dialog.SetEntryTexts(row, "", nullptr, none, 1);
        return true;
    }
    // Pinned: a frame as wide as a row and twice as high on top of the
    // list. A list laid from the area's top edge moves down by the frame;
    // one laid from its bottom edge is already two rows shorter.
    ovix::gfx::IRenderableGroup* client = dialog.GetClientLayer();
    ovix::gfx::IRenderableGroup* top = view->GetTopLayer();
    if (client == nullptr || top == nullptr) return false;
    // The height of two rows matches the two that StartList took off the list.
    const float w = view->GetRowWidth(), h = 2 * view->GetRowHeight();
    // The move comes before the frame's place is worked out from the list's. With rows 30 high, h
    // is 60: a list at y 0 and 240 high moves to -60, and the frame goes to -60 + 240 = 180,
    // filling the space up to 240.
    if (view->GetLayoutMode() == 2) top->MoveY(-h);
    frame_ = util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (frame_ == nullptr) return false;
    frame_->SetBoxes(0, 0, w, h);
    client->Add(frame_, 0);
    const ovix::gfx::vec3 at = {top->position.x, top->position.y + ui::BoxHeight(top), 0};
    frame_->SetPosition(&at);
    return plot.Create(&owner, frame_, nullptr, range);
}

}  // namespace ovix::mp::dspdialogs

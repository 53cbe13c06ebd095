/*
 * Shows a plot of another dialog enlarged, working on copies throughout. Show clones the source
 * plot into new window data; MakeResponsePlotDialog, registered under the window id, does the same
 * from opener parameters or takes up kept data. Build clones that snapshot a second time, creates
 * the clone inside a centred frame and fills it with the curves. DropPlot undoes Build, both
 * before a new build and when the dialog goes.
 */
#include "ui/dsp/eq/response_plot_dialog.h"

#include <algorithm>
#include <array>
#include <new>

#include "ovixgfx/group.h"
#include "player/core/core_part.h"
#include "player/core/player_instance.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "uikit/gfx_objects.h"

namespace ovix::mp {

namespace {

// The dialog's layout flag: the tall header.
constexpr uint16_t kResponsePlotLayout = 4;
// The Cancel button twice as wide as a plain one.
constexpr int32_t kWideButton = 2;

// Kept window data wins over the parameters. A missing owner record leads to data without a
// snapshot, with which Build returns false.
IDialogWindow* MakeResponsePlotDialog(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CResponsePlotDialog::CreateFromWindowData(data);
    const auto* p = static_cast<const EfxPlotDialog::SParams*>(params);
    auto* owner = p != nullptr ? static_cast<ui::SPlotOwner*>(p->source) : nullptr;
    return DialogOverNewData<CResponsePlotDialog, CResponsePlotDialog::CWindowData>(
        owner != nullptr ? owner->plot : nullptr);
}

}  // namespace

// Clone gives a plot of the same kind and CopyTo fills it. A null source or a failed clone leaves
// snapshot_ null, which Build takes as nothing to show.
CResponsePlotDialog::CWindowData::CWindowData(ui::IPlot* source) {
    if (source == nullptr) return;
    snapshot_ = source->Clone();
    if (snapshot_ != nullptr) source->CopyTo(snapshot_.get());
}

IDialogWindow* CResponsePlotDialog::Show(ui::SPlotOwner* source) {
    if (source == nullptr || DialogHost().IsUISuspended()) return nullptr;
    auto* data = new CWindowData(source->plot);
    return OpenDialogEntry("EfxPlotDialog::Show", kWindowId, data, nullptr);
}

void CResponsePlotDialog::RegisterClass(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeResponsePlotDialog : nullptr);
}

IDialogWindow* CResponsePlotDialog::CreateFromWindowData(IGUIWindowData* data) {
    // The cast also turns away null, so the constructor gets data of its own type here.
    if (dynamic_cast<CWindowData*>(data) == nullptr) return nullptr;
    return new (std::nothrow) CResponsePlotDialog(data);
}

CResponsePlotDialog::CResponsePlotDialog(IGUIWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
    SetFlags(GetFlags() | kResponsePlotLayout);
    if (CPlayerCore* player = GetPlayerPart<CPlayerCore>()) player->OnUserActivity();
}

CResponsePlotDialog::~CResponsePlotDialog() { DropPlot(); }

// The plot goes before the frame it was created in. The frame then leaves its parent, which drops
// the layer's reference, and Release gives up the one held here.
void CResponsePlotDialog::DropPlot() {
    plot_.reset();
    if (frame_ == nullptr) return;
    if (auto* parent = dynamic_cast<ovix::gfx::IRenderableGroup*>(frame_->parent))
        parent->Remove(frame_);
    frame_->Release();
    frame_ = nullptr;
}

bool CResponsePlotDialog::CreateWindow() {
    if (dynamic_cast<CWindowData*>(GetWindowData()) == nullptr) return false;
    std::array<SButtonDesc, 1> bar{};
    bar[0].type = kButtonCancel;
    bar[0].variant = kWideButton;
    SButtonBar buttons;
    buttons.count = 1;
    buttons.buttons = bar.data();
    return InitWindow(kWindowId, kTitleKey, &buttons, &CreateFromWindowData);
}

bool CResponsePlotDialog::Build() {
    auto* data = dynamic_cast<CWindowData*>(GetWindowData());
    const ui::IPlot* snapshot = data != nullptr ? data->Snapshot() : nullptr;
    ovix::gfx::IRenderableGroup* client = GetClientLayer();
    DropPlot();
    if (snapshot == nullptr || client == nullptr) return false;
    // Twice the source's size, as far as the client area holds it (a row's
    // plot at twice its width is wider than a portrait screen).
    const int32_t* size = snapshot->GetPlotSize();
    const float* box = client->boundingBox;
    const float room[2] = {box[2] - box[0], box[3] - box[1]};
    // Each side is limited on its own, so the proportions can change: a 300 by 100 plot in a room
    // of 500 by 400 becomes 500 by 200 and is placed at 0, 100.
    const float w = std::min(2.0f * static_cast<float>(size[0]), room[0]);
    const float h = std::min(2.0f * static_cast<float>(size[1]), room[1]);
    // Clone and CopyTo are the copy's own; the copy itself stays as it was.
    auto* source = const_cast<ui::IPlot*>(snapshot);
    plot_ = source->Clone();
    if (plot_ == nullptr) return false;
    frame_ = util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (frame_ == nullptr) return false;
    frame_->SetBoxes(0, 0, w, h);
    client->Add(frame_, 0);
    const ovix::gfx::vec3 at = {(room[0] - w) / 2, (room[1] - h) / 2, 0};
    frame_->SetPosition(&at);
    // The clone needs its window objects before the curves are copied in. After a failure the
    // frame stays until the next DropPlot.
    if (!plot_->Create(nullptr, frame_, nullptr, snapshot->GetRange())) return false;
    source->CopyTo(plot_.get());
    return true;
}

}  // namespace ovix::mp

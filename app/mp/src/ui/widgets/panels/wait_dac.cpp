/*
 * Builds two main-screen windows, a progress strip and a text dialog, and opens both through
 * ShowDialog. The strip enters itself in the host's wait slot once its window stands and takes
 * itself out when destroyed, so a second Show finds the open one. The dialog gets its window data
 * before it opens; CreateWindow then sets up the frame with its cancel button, and Build needs the
 * client layer to place the centred text.
 */
#include "ui/widgets/panels/wait_dac.h"

#include <new>

#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/widget_host.h"

namespace ovix::mp::ui {

namespace gfx = ovix::gfx;

// ---- Wait strip ---------------------------------------------------------------------------

WaitWidget::~WaitWidget() {
    // The host answers without a player once it has gone.
    IWidgetHost& host = WidgetHost();
    // A strip whose Create failed never entered the slot, so it must not clear another strip's
    // entry.
    if (host.GetWaitWidget() == this) host.SetWaitWidget(nullptr);
}

IDialogWindow* WaitWidget::Show() {
    if (IDialogWindow* open = WidgetHost().GetWaitWidget()) return open;
    return ShowDialog(new (std::nothrow) WaitWidget());
}

bool WaitWidget::Create(gfx::IDevice* device) {
    device_ = device;
    const int32_t size[2] = {CurrentDialogLayout().width, 10};
    if (!CreateGUIWindow(device_, kWindowId, size, &OnWindowLayerEvent,
                         WidgetHost().GetMainScreenLayer("Lyr[TOP-HOOK]")))
        return false;
    ShowProgress();
    WidgetHost().SetWaitWidget(this);
    return true;
}

// ---- USB DAC mode dialog ------------------------------------------------------------------

DacModeWidget::CWindowData::~CWindowData() { WidgetHost().EndDacMode(); }

IDialogWindow* DacModeWidget::FromWindowData(IGUIWindowData* data) {
    auto* dialog = new (std::nothrow) DacModeWidget();
    if (dialog == nullptr) return nullptr;
    if (data != nullptr) {
        // Data from the caller gets one more reference before the dialog takes it; fresh data is
        // handed over without an AddRef.
        data->AddRef();
        dialog->SetWindowData(data, 0);
    } else if (auto* fresh = new (std::nothrow) CWindowData()) {
        dialog->SetWindowData(fresh, 0);
    }
    return dialog;
}

DacModeWidget::~DacModeWidget() { SetWindowData(nullptr, 0); }

IDialogWindow* DacModeWidget::Show() { return ShowDialog(FromWindowData(nullptr)); }

bool DacModeWidget::CreateWindow() {
    SButtonDesc cancel;
    cancel.type = kButtonCancel;
    SButtonBar bar = {1, &cancel};
    const bool made = InitWindow(kWindowId, kText, &bar, &FromWindowData);
    if (made) SetTitleVisible(false);
    return made;
}

bool DacModeWidget::Build() {
    if (clientLayer_ == nullptr) return false;
    float colour[4];
    GetThemeColour(EThemeColour::CommonA, colour, 1);
    label_ = NewFontLabel(GuiManagerOf(device_), "FreeSansBold20", 20, colour);
    if (label_ == nullptr) return false;
    clientLayer_->Add(label_, 0);
    const auto text = UpperText(kText, nullptr, false);
    label_->SetText(text.data, text.length(), 0);
    const float* size = label_->GetTextSize();
    // Measured only after SetText, because the box takes the text's own width and height (0 when
    // no size is known); AlignIn then centres that box.
    label_->SetBoxes(0, 0, label_->GetTextWidth(), size != nullptr ? size[1] : 0);
    const float none[2] = {0, 0};
    label_->AlignIn(gfx::ALIGN_HCENTER | gfx::ALIGN_VCENTER, clientLayer_, none);
    return true;
}

}  // namespace ovix::mp::ui

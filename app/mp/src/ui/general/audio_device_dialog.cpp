/*
 * Lists the engine's devices as radio rows and reports the chosen one to the caller by id. Build
 * stores a fresh device list in the window data, AddChoices turns it into rows, and OnRadio moves
 * the selection without telling the caller. Only OnDone passes the choice on, so the window data
 * carries everything that must survive a rebuild. CreateWindow subscribes to the device events
 * that trigger such rebuilds, and the destructor ends the subscriptions.
 */
#include "ui/general/audio_device_dialog.h"

#include <cstring>
#include <new>

#include "db/db.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "playlists/list_loaders.h"
#include "settings/audio_devices.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_host.h"
#include "util/ids.h"
#include "util/text.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

constexpr const char* kDeviceListTitleKey = "LBL__DEVICE";
constexpr const char* kDefaultKey = "LBL__DEFAULT";
// Driver kinds: network renderers and the file driver.
constexpr uint32_t kDriverUpnp = 18;
constexpr uint32_t kDriverFile = 19;
// The engine's device events: each re-lists the devices on the next frame.
constexpr const char* kDeviceEvents[] = {"DEVENT_TYPE__SFX_DEVICE", "DEVENT_TYPE__SFX_CHANGED"};

CAudioDeviceSelectionDialog::DeviceSource g_deviceSource = nullptr;

IDialogWindow* MakeDeviceSelectionDialog(IGUIWindowData* data, const void* params) {
    return new CAudioDeviceSelectionDialog(
        data, static_cast<const AudioDeviceSelectionDialog::SParams*>(params));
}

}  // namespace

void CAudioDeviceSelectionDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CAudioDeviceSelectionDialog*>(dialog);
    // -1 means no row is chosen, and a selection still on its first row means nothing changed; in
    // both cases the caller hears nothing and no settings are marked.
    if (self == nullptr || selection.current == -1 || selection.current == selection.first) return;
    // The result function runs before the opener is rebuilt, so the opener's new rows can already
    // reflect the choice.
    if (resultFunction != nullptr) resultFunction(self->IdAt(selection.current), dialog);
    if (IDialogWindow* parent = FindOpenDialog(parentWindowId.c_str())) {
        parent->Rebuild();
        DialogHost().OnUserActivity();
    }
    settings::Host().SetDirtyFlag(settings::kAreaRecorder);
}

void CAudioDeviceSelectionDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    auto* self = dynamic_cast<CAudioDeviceSelectionDialog*>(dialog);
    if (self == nullptr) return;
    // 0 is the id of the default row, which exists in output mode only; input mode takes the first
    // listed device instead.
    int64_t wanted = 0;
    if (!outputMode) {
        if (devices.empty()) return;
        wanted = devices.front().id;
    }
    // The search goes by id because row numbers and device numbers differ: in output mode the
    // default row comes first and some devices are skipped. Without a match the index stays -1.
    int32_t index = -1;
    for (size_t i = 0; i < self->Choices().size(); ++i)
        if (self->Choices()[i].id == wanted) {
            index = static_cast<int32_t>(i);
            break;
        }
    self->SetSelection(index, selection);
}

CAudioDeviceSelectionDialog::CAudioDeviceSelectionDialog(
    IGUIWindowData* data, const AudioDeviceSelectionDialog::SParams* params) {
    // Kept window data wins and params is then ignored, so a reopened dialog keeps its caller and
    // result function.
    if (data != nullptr) {
        SetWindowData(data, 1);
        return;
    }
    auto* made = new (std::nothrow) CWindowData();
    // Without window data the object still exists, but CreateWindow refuses to open it.
    if (made == nullptr) return;
    if (params != nullptr) {
        made->parentWindowId = params->callerId;
        made->outputMode = params->value != 0;
        made->resultFunction = params->callback;
        made->currentId = params->value64;
    }
    SetWindowData(made, 0);
}

// The subscriptions hold a bare pointer to this dialog; left in place, a later device event would
// call OnDeviceEvent on a destroyed object.
CAudioDeviceSelectionDialog::~CAudioDeviceSelectionDialog() { DialogHost().UnsubscribeAll(this); }

IDialogWindow* CAudioDeviceSelectionDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<CAudioDeviceSelectionDialog, CWindowData>(data, nullptr);
}

void CAudioDeviceSelectionDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &MakeDeviceSelectionDialog : nullptr);
}

// True for the drivers that stay in the list. AddChoices asks only in output mode, so inputs are
// not filtered.
bool CAudioDeviceSelectionDialog::IsListedOutput(uint32_t driver) {
    return driver != kDriverUpnp && driver != kDriverFile;
}

std::vector<CAudioDeviceSelectionDialog::SDeviceRecord> CAudioDeviceSelectionDialog::ListDevices(
    bool outputs) {
    std::vector<sfx::SAudioDeviceInfo> engine;
    // Without a library database the result is an empty list.
    if (CDb* db = LibraryDatabase()) db->GetAudioDevices(engine, outputs, false);
    std::vector<SDeviceRecord> out;
    out.reserve(engine.size());
    for (const sfx::SAudioDeviceInfo& device : engine) {
        SDeviceRecord record;
        // The name sits in a fixed-size array; strnlen stops at its end even if no terminator is
        // there.
        record.name.assign(device.name, strnlen(device.name, sizeof device.name));
        record.driver = device.driverKind;
        record.driverIndex = device.driverIndex;
        // The id depends on name and driver kind, not on driverIndex, so it stays the same when
        // the driver renumbers its devices. A renamed device gets a new id, and two devices with
        // the same name and driver share one.
        record.id = static_cast<int64_t>(util::HashName(record.name.c_str(), record.driver));
        out.push_back(std::move(record));
    }
    return out;
}

void CAudioDeviceSelectionDialog::SetDeviceSource(DeviceSource source) { g_deviceSource = source; }

void CAudioDeviceSelectionDialog::OnDeviceEvent(void* listener, const void*) {
    // The cast from void* needs exactly the pointer type that CreateWindow subscribes with; the
    // class has two bases, and a base pointer may hold another address.
    auto* self = static_cast<CAudioDeviceSelectionDialog*>(listener);
    if (self == nullptr) return;
    self->Rebuild();
    DialogHost().OnUserActivity();
}

bool CAudioDeviceSelectionDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    for (const char* event : kDeviceEvents) DialogHost().Subscribe(this, event, &OnDeviceEvent);
    return InitWindow(kWindowId, kDeviceListTitleKey, nullptr, &CreateFromWindowData);
}

bool CAudioDeviceSelectionDialog::Build() {
    CWindowData* d = Data();
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    // AddChoices and OnUndo both read this list, so it is refreshed before the choices are
    // rebuilt.
    d->devices =
        g_deviceSource != nullptr ? g_deviceSource(d->outputMode) : ListDevices(d->outputMode);
    RebuildChoices(this, d->selection);
    return true;
}

void CAudioDeviceSelectionDialog::AddChoices() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const float none[2] = {0, 0};
    auto add = [&](int64_t id, const std::string& name, const char* description) {
        ListEntry* row =
            AddListEntry(name.c_str(), description, nullptr, &OnRadio, nullptr, nullptr, none, 0);
        // A row that could not be made adds no choice, so no choice is left without a radio
        // control.
        if (row == nullptr) return;
        AddChoice(id, row, id == d->currentId, d->selection);
    };
    if (d->outputMode) add(0, util::Texts().GetLocalizedText(kDefaultKey), "");
    for (const SDeviceRecord& device : d->devices) {
        if (d->outputMode && !IsListedOutput(device.driver)) continue;
        // Only the shown text is formatted; the id still comes from the unformatted name.
        add(device.id, util::FormatOutputDeviceName(device.name),
            util::GetDriverApiName(device.driver, d->outputMode));
    }
    // Every fill starts from the device in use: a choice not confirmed with
    // Done is dropped.
    SetSelection(d->selection.first, d->selection);
}

void CAudioDeviceSelectionDialog::OnRadio(int32_t, ovix::gfx::IRenderable* radio) {
    auto* self = IDialogWindow::FromObjectAs<CAudioDeviceSelectionDialog>(radio);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    self->SetSelection(self->IndexOfRadio(radio), d->selection);
    DialogHost().HapticFeedback();
}

}  // namespace ovix::mp

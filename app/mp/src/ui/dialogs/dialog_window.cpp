/*
 * Runs a dialog from creation to deletion around one GUI window. Create stores the device, lets
 * CreateWindow build the window and furniture, then sends the layout event straight to
 * OnWindowEvent, which sizes the parts and ends in Build and Activate. Closing takes two steps:
 * Close marks the window, and the closed event that follows runs the close callback and deletes
 * the dialog. The destructor does the same clean-up for a dialog deleted without that event, so
 * callbacks and owned pointers are cleared before they are used. Window, root layer and client
 * layer carry a user data record pointing back to the dialog; FromObject reads it and ForgetOwner
 * clears it before the dialog goes.
 */
#include "ui/dialogs/dialog_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "uikit/gfx_objects.h"
#include "uikit/screen_grid.h"

namespace ovix::mp {

namespace {

using ovix::gfx::SGUIWindowEvent;

// The upper edge of a box: y grows upwards in layout units, so a bar at y 10 with height 60 ends
// at 70.
float Top(ovix::gfx::IRenderable* box) { return box->GetPosition()->y + box->GetHeight(); }

}  // namespace

// Depth first: the item's own record, then its children. An item that is no group ends the
// descent, and a null root or owner makes the call do nothing, so callers may pass a window's root
// unchecked.
void ForgetOwner(ovix::gfx::IRenderable* root, const void* owner) {
    if (root == nullptr || owner == nullptr) return;
    if (auto* data = dynamic_cast<UserData*>(root->GetUserData())) data->Forget(owner);
    auto* group = dynamic_cast<ovix::gfx::IRenderableGroup*>(root);
    if (group == nullptr) return;
    // The enumeration keeps its cursor in the group: take the children first.
    std::vector<ovix::gfx::IRenderable*> children;
    for (uint32_t more = group->First(); more != 0; more = group->Next())
        if (ovix::gfx::IRenderable* child = group->Current()) children.push_back(child);
    for (ovix::gfx::IRenderable* child : children) ForgetOwner(child, owner);
}

// A 1080 x 1920 screen with unequal shapes and no forced flag is normal: mode 1, 480 x 800,
// content 720. Turned to 1920 x 1080 it is wide: mode 3, 800 x 480, content 480. With forceCompact
// set, either gives mode 1 and 480 x 480. A zero screen height does not count as wide.
SDialogLayout CurrentDialogLayout() {
    const util::SScreenGrid& g = util::ScreenGrid();
    SDialogLayout l;
    l.compact = g.shapeA == g.shapeB || g.forceCompact != 0;
    l.wide = g.forceCompact == 0 && g.screenH != 0 && g.screenH < g.screenW;
    const bool normal = !l.compact && !l.wide;
    l.mode = l.wide ? 3 : 1;
    l.width = l.wide ? 800 : 480;
    l.height = normal ? 800 : 480;
    l.content = normal ? 720 : 480;
    return l;
}

// The host's orientation is a starting value; the first layout event replaces it with the mode it
// carries.
IDialogWindow::IDialogWindow() : layoutMode_(DialogHost().GetScreenOrientation()) {
    DialogHost().OnUserActivity();
}

// The derived part is already gone here, so virtual calls on this dialog reach the base versions,
// and a close callback run from here may treat it as a plain IDialogWindow at most. The order
// matters: the stack entry goes before the window data, and the window is unhooked last because
// the earlier steps still use it.
IDialogWindow::~IDialogWindow() {
    IDialogHost& host = DialogHost();
    if (childDialog_ != nullptr) {
        IDialogWindow* child = childDialog_;
        childDialog_ = nullptr;
        // Close marks the child's window and the child deletes itself later, so its callback is
        // dropped here: it would otherwise run with this deleted dialog as its user pointer.
        child->Close(true);
        child->SetCloseCallback(nullptr, nullptr);
    }
    host.UnsubscribeAll(this);
    CloseLabelEditor();
    host.CancelFrameInterval(frameRequest_);
    host.OnUserActivity();
    // Deleted without a closed event: the owner still hears of it, once.
    if (closeCallback_ != nullptr) {
        const CloseCallback callback = closeCallback_;
        closeCallback_ = nullptr;
        const SCloseInfo info = CloseInfo();
        callback(&info, closeUserData_);
    }
    // After the close callback, which may still reach the handler through this dialog.
    if (eventHandler_ != nullptr) {
        IDialogWindowEventListener* handler = eventHandler_;
        eventHandler_ = nullptr;
        handler->Destroy();
    }
    if (windowData_ != nullptr) {
        // The entry may go with this reference; the data lives on while the
        // stack holds another (a rebuild of the interface).
        if (CDialogStack* stack = host.GetDialogStack()) stack->Remove(this);
        IGUIWindowData* data = windowData_;
        windowData_ = nullptr;
        data->Release();
    }
    if (ovix::gfx::IGUIWindow* window = LiveWindow()) {
        // The window may outlive the dialog until the manager releases it; it
        // must not deliver to a deleted receiver meanwhile, nor a button held
        // as the dialog goes find it through its user data.
        window->SetEventReceiver(nullptr);
        ForgetOwner(window->GetRoot(), this);
        // The parent shares the root layer: without this the closed dialog
        // would stay on screen in the parent's tree.
        ovix::gfx::IRenderableGroup* root = window->GetRoot();
        // Removed if the root still hangs under the parent it was added to. The Release gives back
        // the reference taken when the root was shared with that parent, so it follows a
        // successful Remove alone.
        if (root != nullptr && rootParent_ != nullptr &&
            root->GetParent() == static_cast<ovix::gfx::IPositional*>(rootParent_) &&
            rootParent_->Remove(root) == 0)
            root->Release();
    }
}

// Looks the window up by its stored id and merely compares window_ with the result, so a pointer
// to a window already released is not followed.
ovix::gfx::IGUIWindow* IDialogWindow::LiveWindow() const {
    if (window_ == nullptr) return nullptr;
    // A GUI manager that goes first releases its windows: ask the registry.
    ovix::gfx::CBaseObject* b = ovix::gfx::FindObject(windowId_, false);
    return b != nullptr && b->object == static_cast<ovix::gfx::IObject*>(window_) ? window_
                                                                                  : nullptr;
}

// Shared by the closed event and the destructor, so an owner gets the same record either way. The
// window is null when none was made or when Destroy found it gone.
IDialogWindow::SCloseInfo IDialogWindow::CloseInfo() const {
    SCloseInfo info = {};
    info.window = window_;
    info.type = kWindowClosed;
    info.params[0] = 0xFFFFFFFFu;
    return info;
}

uint32_t IDialogWindow::OnWindowEvent(const SGUIWindowEvent* event) {
    if (event == nullptr) return 1;
    switch (event->type) {
        case kWindowClosed: {
            // Before the dialog's own teardown takes its items out of the tree.
            if (window_ != nullptr) ForgetOwner(window_->GetRoot(), this);
            // Run while the dialog is still complete, unlike a call from the destructor. The
            // member is cleared first, so the destructor does not call the owner a second time.
            if (closeCallback_ != nullptr) {
                const CloseCallback callback = closeCallback_;
                closeCallback_ = nullptr;
                const SCloseInfo info = CloseInfo();
                callback(&info, closeUserData_);
            }
            // No member may be touched after this; the destructor also detaches the window from
            // its receiver.
            delete this;
            return 0;
        }
        case kWindowTick:
            OnFrameTick(event->time, static_cast<uint32_t>(event->arg));
            // Runs round from 0 to 99: 42 becomes 43, and 99 becomes 0.
            if ((flags_ & kProgress) != 0 && progressBar_ != nullptr)
                progressBar_->SetValue((progressBar_->GetValue() + 1) % 100, 0);
            return 1;
        case kWindowLayout:
            return OnLayout(static_cast<int32_t>(event->params[0]));
        case kWindowRebuild:
            // CloseLabelEditor drops the editor's close callback, so nothing the editor does on
            // closing can show this root layer again; it is shown here before the content is
            // rebuilt.
            if (labelEditor_ != nullptr) {
                CloseLabelEditor();
                if (window_ != nullptr && window_->GetRoot() != nullptr)
                    window_->GetRoot()->SetVisible(1);
            }
            return FinishBuild();
        default:
            return 1;
    }
}

// Sizes come from the current screen while the mode comes from the event. Everything is placed
// before FinishBuild, so Build finds the new client box, title width and button positions.
uint32_t IDialogWindow::OnLayout(int32_t mode) {
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t w = l.width, h = l.height, m = l.margin;
    layoutMode_ = mode;
    // Done with kOwnGeometry too. Mode 3 sets no y of its own, so without this the offset above
    // the bottom bars from an earlier mode 1 layout would stay.
    if (clientLayer_ != nullptr) {
        const ovix::gfx::vec3 origin = {0, 0, 0};
        clientLayer_->SetPosition(&origin);
    }
    for (auto* bars : {&headerBars_, &footerBars_})
        for (ovix::gfx::IRenderable* bar : *bars) bar->SetVisible(mode == 3 ? 0 : 1);
    // In mode 3 the title gets the side column: 800 - 20 - 480 = 300. In mode 1 it gets the whole
    // width less both margins: 480 - 20 = 460.
    titleWidth_ = mode == 3 ? w - 2 * m - 480 : w - 2 * m;
    if ((flags_ & kOwnGeometry) == 0 && clientLayer_ != nullptr) {
        if (mode == 3) {
            // In the wide layout 143 units on the right stay free beside the margin: 800 - 10 -
            // 143 = 647.
            const float cw = static_cast<float>(l.wide ? w - m - 143 : w - m);
            clientLayer_->SetBoxes(0, 0, cw, static_cast<float>(h));
        } else {
            // The client area fills the space between the bars: the tallest header bar counts, and
            // the highest upper edge among the bottom bars. With a header of 80 and a bottom bar
            // ending at 90, it starts at y 90 and is 800 - 170 = 630 high in the normal layout.
            float header = 0, footer = 0;
            for (ovix::gfx::IRenderable* bar : headerBars_)
                header = std::max(header, bar->GetHeight());
            for (ovix::gfx::IRenderable* bar : footerBars_) footer = std::max(footer, Top(bar));
            clientLayer_->SetY(footer);
            clientLayer_->SetBoxes(0, 0, static_cast<float>(w),
                                   static_cast<float>(h) - (header + footer));
        }
    }
    if (titleLabel_ != nullptr) {
        // The width is clamped before the unsigned cast: mode 3 on a 480 wide layout gives 480 -
        // 20 - 480 = -20, which would wrap to a huge width.
        titleLabel_->SetText(titleText_.data, static_cast<uint32_t>(titleText_.length()),
                             static_cast<uint32_t>(std::max(titleWidth_, 0)));
        LayoutTitle(mode);
    }
    if ((flags_ & kOwnGeometry) == 0 && window_ != nullptr) {
        const int32_t size[2] = {w, h};
        window_->SetSize(size);  // the root layer takes the same box
    }
    LayoutButtons();
    return FinishBuild();
}

// The common end of the layout and rebuild events. A failed Build goes through OnBack, whose base
// version just marks the window closing, so the dialog still exists when this returns. An override
// of OnBack must not delete the dialog on the spot: Create goes on using it.
uint32_t IDialogWindow::FinishBuild() {
    if (Build()) {
        Activate(true);
        return 1;
    }
    OnBack(true);
    return 0;
}

void IDialogWindow::LayoutTitle(int32_t mode) {
    if (titleLabel_ == nullptr) return;
    const SDialogLayout l = CurrentDialogLayout();
    // The stretch is pixels per layout unit and a divisor below, so a zero or tiny value counts as
    // 1.
    const float sx = ovix::gfx::DisplayMetrics().unitStretch[0] > 1e-6f
                         ? ovix::gfx::DisplayMetrics().unitStretch[0]
                         : 1.0f;
    const float sy = ovix::gfx::DisplayMetrics().unitStretch[1] > 1e-6f
                         ? ovix::gfx::DisplayMetrics().unitStretch[1]
                         : 1.0f;
    // A text label keeps no box of its own: the title's is fitted to its
    // text in its font (pixels), and that size places it.
    const float* textSize = titleLabel_->GetTextSize();
    titleLabel_->SetBoxes(0, 0, titleLabel_->GetTextWidth(),
                          textSize != nullptr ? textSize[1] : 0.0f);
    // Back from pixels to layout units, in which the positions are reckoned.
    const float lw = titleLabel_->GetWidth() / sx;
    const float lh = titleLabel_->GetHeight() / sy;
    float x = 0, y = 0;
    if (mode == 3) {
        // The middle of the side column: 800 - 320 / 2 = 640. A label 100 wide and 30 high goes to
        // x 590 and, with the margin of 10, to y 480 - 40 = 440.
        const float centre = static_cast<float>(l.width - (l.width - 480) / 2);
        x = centre - lw / 2;
        y = static_cast<float>(l.content) - (lh + static_cast<float>(l.margin));
    } else if (mode == 1) {
        // Without a header bar there is nothing to centre on: the label keeps its fitted box and
        // its earlier position, and the strip is not moved.
        if (headerBars_.empty()) return;
        ovix::gfx::IRenderable* bar = headerBars_.front();
        x = 240 - lw / 2;
        y = bar->GetPosition()->y + (bar->GetHeight() - lh) / 2;
    } else {
        return;
    }
    const ovix::gfx::vec3 at = {std::trunc(x), std::trunc(y), 0};
    titleLabel_->SetPosition(&at);
    // Background and hook: a 38-unit strip 10 below the label, across the
    // side column in mode 3 and the whole width in mode 1.
    const float bx = mode == 3 ? 485.0f : 0.0f;
    const float bw =
        (mode == 3 ? static_cast<float>(l.width - 485) : static_cast<float>(l.width)) * sx;
    const ovix::gfx::vec3 strip = {bx, std::trunc(at.y - 10), 0};
    for (ovix::gfx::IRenderable* r : {titleBackground_, titleHook_}) {
        if (r == nullptr) continue;
        r->SetBoxes(0, 0, bw, 38);
        r->SetPosition(&strip);
    }
}

// The device is stored first because InitWindow makes the window on device_. The layout runs even
// when CreateWindow failed, and a Build that fails in it marks the window closing without changing
// the result.
bool IDialogWindow::Create(ovix::gfx::IDevice* device) {
    device_ = device;
    const bool made = CreateWindow();
    Relayout();
    DialogHost().OnUserActivity();
    if (!IsRestoring())
        if (ListView* list = GetListView()) list->PlayScrollHint();
    return made;
}

// Call it from CreateWindow, once Create has set the device. The client box made here is
// provisional: the layout event that Create sends next gives the sizes for the current mode.
bool IDialogWindow::InitWindow(const char* window_id, const char* title_key, SButtonBar* bar,
                               DialogFactory factory) {
    IDialogHost& host = DialogHost();
    const SDialogLayout l = CurrentDialogLayout();
    const int32_t size[2] = {l.width, l.height};
    // Without a window the furniture below fails quietly and IsOpen is false.
    CreateGUIWindow(device_, window_id, size, &OnWindowLayerEvent, host.GetDialogLayer());
    const float none[2] = {0, 0};
    CreateBackdrop("lock.png", none, 0.95f);
    const float client[4] = {0, 0, 480, static_cast<float>(l.content)};
    CreateClientLayer(client);
    LayoutFrame(true, true, false);
    if (title_key != nullptr && CreateTitleBar() != nullptr) SetTitle(title_key);
    std::vector<SButtonDesc> defaults = PlainButtons({kButtonCancel, kButtonUndo, kButtonDone});
    SButtonBar standard = {static_cast<uint32_t>(defaults.size()), defaults.data()};
    SetButtons(bar != nullptr ? bar : &standard);
    // Every dialog must have its window data before it is created.
    if (windowData_ == nullptr) return false;
    if (CDialogStack* stack = host.GetDialogStack()) stack->Push(this, factory);
    if ((flags_ & kProgress) != 0) CreateProgressBar();
    return IsOpen();
}

// The descriptors live until this returns, so the button pointers written back into them are lost
// to the caller; a dialog that needs them passes its own bar to InitWindow.
bool IDialogWindow::InitWindowWithButtons(const char* window_id, const char* title_key,
                                          const std::vector<uint32_t>& types,
                                          DialogFactory factory) {
    std::vector<SButtonDesc> buttons = PlainButtons(types);
    SButtonBar bar = {static_cast<uint32_t>(buttons.size()), buttons.data()};
    return InitWindow(window_id, title_key, &bar, factory);
}

std::vector<IDialogWindow::SButtonDesc> IDialogWindow::PlainButtons(
    const std::vector<uint32_t>& types) {
    std::vector<SButtonDesc> buttons(types.size());
    for (size_t i = 0; i < types.size(); ++i) buttons[i].type = types[i];
    return buttons;
}

void IDialogWindow::SetWindowData(IGUIWindowData* data, uint32_t share) {
    if (data == nullptr) {
        if (windowData_ == nullptr) return;
        if (CDialogStack* stack = DialogHost().GetDialogStack()) stack->Remove(this);
        IGUIWindowData* old = windowData_;
        windowData_ = nullptr;
        old->Release();
        return;
    }
    // The new reference is taken before the old one is given back. When the same data is attached
    // again with bit 0 set and the dialog holds its last reference, the count goes 1, 2, 1; the
    // other order would free it in between.
    if ((share & 1) != 0) data->AddRef();
    // The dialog keeps one reference: to a different earlier data, or a
    // second one to the same data, it gives one back.
    if (windowData_ != nullptr) windowData_->Release();
    windowData_ = data;
    data->OnAttach(this, share);
}

// A non-zero frameRequest_ means a request is held. Switching on again with another interval
// changes nothing: switch off first.
void IDialogWindow::SetFrameInterval(bool on, int32_t interval_ms) {
    IDialogHost& host = DialogHost();
    if (on && frameRequest_ == 0)
        host.RequestFrameInterval(frameRequest_, interval_ms);
    else if (!on && frameRequest_ != 0)
        host.CancelFrameInterval(frameRequest_);
}

// Replaces whatever close callback the child had. On false the child is left as it was, still the
// caller's to deal with.
bool IDialogWindow::AttachChild(IDialogWindow* child) {
    if (child == nullptr || childDialog_ != nullptr) return false;
    child->SetCloseCallback(&OnChildClosedCallback, this);
    childDialog_ = child;
    if (window_ != nullptr && window_->GetRoot() != nullptr) window_->GetRoot()->SetVisible(0);
    return true;
}

// The link is the child's close callback itself, so setting another callback on the child cuts it.
// It is also cut while the closed callback runs, since the callback is cleared before the call.
IDialogWindow* IDialogWindow::GetParentDialog() {
    if (closeCallback_ != &OnChildClosedCallback) return nullptr;
    return static_cast<IDialogWindow*>(closeUserData_);
}

void IDialogWindow::OnChildClosedCallback(const SCloseInfo* info, void* user) {
    if (info == nullptr || info->type != kWindowClosed || user == nullptr) return;
    auto* parent = static_cast<IDialogWindow*>(user);
    IDialogWindow* child = FromObject(info->window);
    // childDialog_ is still set during this call, so AttachChild on the parent answers false from
    // inside OnChildClosed. The parent is used again below: the handler may Close it but must not
    // delete it here.
    if (parent->eventHandler_ != nullptr) parent->eventHandler_->OnChildClosed(child);
    parent->childDialog_ = nullptr;
    if (parent->window_ != nullptr && parent->window_->GetRoot() != nullptr)
        parent->window_->GetRoot()->SetVisible(1);
}

// Takes ownership. Setting the current handler again must do nothing, or the dialog would keep a
// destroyed one.
void IDialogWindow::SetEventHandler(IDialogWindowEventListener* handler) {
    if (handler == eventHandler_) return;
    if (eventHandler_ != nullptr) eventHandler_->Destroy();
    eventHandler_ = handler;
}

void IDialogWindow::CloseLabelEditor() {
    if (labelEditor_ == nullptr) return;
    IDialogWindow* editor = labelEditor_;
    labelEditor_ = nullptr;
    // The editor's record belongs to a label of this dialog: neither of its
    // callbacks may run once the editor is let go.
    editor->SetCloseCallback(nullptr, nullptr);
    DialogHost().ClearTextEntryDone(editor);
    editor->Close(true);
}

// After a failure the caller must drop its pointer: Destroy deletes the dialog at once or leaves
// that to the closed event.
IDialogWindow* ShowDialog(IDialogWindow* dialog) {
    if (dialog == nullptr) return nullptr;
    if (!dialog->Create(DialogHost().GetDevice())) {
        dialog->Destroy();
        return nullptr;
    }
    return dialog;
}

// Also null when the window's user data names no dialog.
IDialogWindow* FindOpenDialog(const char* window_id) {
    if (window_id == nullptr || *window_id == '\0') return nullptr;
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    return gui != nullptr ? IDialogWindow::FromObject(gui->FindWindow(window_id)) : nullptr;
}

std::string DialogWindowName(IDialogWindow* dialog) {
    ovix::gfx::IGUIWindow* window = dialog != nullptr ? dialog->GetWindow() : nullptr;
    const char* name = window != nullptr ? window->GetName() : nullptr;
    return name != nullptr ? name : "";
}

// Synchronous and independent of the window: the event goes straight to this dialog, so a dialog
// without a window is laid out and built too.
void IDialogWindow::Relayout() {
    SGUIWindowEvent e = {};
    e.window = window_;
    e.type = kWindowLayout;
    e.params[0] = static_cast<uint32_t>(CurrentDialogLayout().mode);
    OnWindowEvent(&e);
}

// Posted, not run at once, so a row's callback can ask for it without its own row being taken out
// beneath it. Without a window no rebuild happens.
void IDialogWindow::Rebuild() {
    if (window_ != nullptr) window_->PostEvent(kWindowRebuild, nullptr);
    DialogHost().OnUserActivity();
}

void IDialogWindow::Close(bool closing) {
    if (window_ != nullptr) window_->SetClosing(closing ? 1 : 0);
}

// An attached window still gets its closed event, which deletes the dialog; deleting here as well
// would do it twice.
void IDialogWindow::Destroy() {
    ovix::gfx::IGUIWindow* window = LiveWindow();
    if (window != nullptr && window->IsAttached()) {
        Close(true);
        return;
    }
    // The destructor still needs the window (the stack entry is found by its
    // name); the window goes after it.
    if (window == nullptr) window_ = nullptr;
    delete this;
    if (window != nullptr) window->Release();
}

void IDialogWindow::SetCloseCallback(CloseCallback callback, void* user) {
    closeCallback_ = callback;
    closeUserData_ = user;
}

// False from the moment Close(true) marks the window, although the dialog lives on until the
// closed event.
bool IDialogWindow::IsOpen() { return window_ != nullptr && window_->IsClosing() == 0; }

uint64_t IDialogWindow::FrameTime() const {
    return device_ != nullptr ? device_->GetFrameTime() : 0;
}

bool IDialogWindow::CreateGUIWindow(ovix::gfx::IDevice* device, const char* name,
                                    const int32_t size[2], ovix::gfx::EventCallback layer_callback,
                                    ovix::gfx::IRenderableGroup* parent) {
    device_ = device;
    ovix::gfx::IGUIManager* gui = device != nullptr ? device->GetGUIManager() : nullptr;
    if (gui == nullptr) return false;
    const ovix::SIdRecord id = {ovix::gfx::CLSID_GUIWindow, 1, ovix::gfx::kModuleId};
    ovix::gfx::IGUIWindow* window = gui->CreateWindow(&id, name, size);
    if (window == nullptr) return false;
    window_ = window;
    // Kept so that LiveWindow can ask for the window without following the pointer.
    windowId_ = window->GetId();
    window->SetEventReceiver(this);
    // Window and root layer get a record each, because the object that holds a record deletes it.
    window->SetUserData(new UserDataPtr(this));
    if (ovix::gfx::IRenderableGroup* root = window->GetRoot()) {
        root->SetUserData(new UserDataPtr(this));
        root->SetEventCallback(layer_callback);
        if (parent != nullptr) {
            // The parent shares the root layer with the window.
            if (util::AddShared(parent, root)) rootParent_ = parent;
        }
    }
    return true;
}

bool IDialogWindow::CreateClientLayer(const float rect[4]) {
    ovix::gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    if (root == nullptr) return false;
    auto* layer =
        util::CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup);
    if (layer == nullptr) return false;
    layer->SetName("Lyr[WND-ENTRY]");
    layer->SetUserData(new UserDataPtr(this));
    const ovix::gfx::vec3 at = {rect[0], rect[1], 0};
    layer->SetPosition(&at);
    layer->SetBoxes(0, 0, rect[2], rect[3]);
    // The new layer goes in before the old one comes out: if Add fails, the dialog keeps its
    // earlier client layer and the new one is released. Once added, it belongs to the root layer.
    if (root->Add(layer, 0) != 0) {
        layer->Release();
        return false;
    }
    RemoveClientLayer();
    clientLayer_ = layer;
    return true;
}

void IDialogWindow::RemoveClientLayer() {
    if (clientLayer_ == nullptr) return;
    ovix::gfx::IRenderableGroup* root = window_ != nullptr ? window_->GetRoot() : nullptr;
    LetItemGo(root, clientLayer_);
    clientLayer_ = nullptr;
}

// Forgetting comes first, because letting go may free the item.
void IDialogWindow::LetItemGo(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* item) {
    ForgetOwner(item, this);
    util::RemoveShared(group, item);
}

ovix::gfx::SEventAnswer IDialogWindow::OnWindowLayerEvent(void*, ovix::gfx::IObject*) {
    return {1, 0};
}

// Null for an object whose user data is of another class. The record must have been made from an
// IDialogWindow pointer: the cast back from void* adjusts nothing, so the address of another base
// or of a derived part would give a wrong dialog.
IDialogWindow* IDialogWindow::FromObject(ovix::gfx::IObject* object) {
    if (object == nullptr) return nullptr;
    auto* data = dynamic_cast<UserDataPtr*>(object->GetUserData());
    return data != nullptr && data->kind == UserData::kPointer
               ? static_cast<IDialogWindow*>(data->owner())
               : nullptr;
}

}  // namespace ovix::mp

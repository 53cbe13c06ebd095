// The base of every dialog and main-screen widget: one GUI window whose events
// it receives, a client layer for its content, the title text and label, and
// the dialog's life (create, lay out, build, rebuild, close, close callback).
//
// The standard furniture (backdrop, header and bottom bars, title bar, button
// bar, progress bar) lives in dialog_furniture.cpp; the window data and the
// dialog stack in window_data.h. What the dialogs need of the player comes
// through the dialog host (dialog_host.h).
//
// Threads: the main thread only, inside the player's frame (window dispatch)
// and touch handling, under the player's global lock. Nothing here locks.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "ui/dialogs/window_data.h"
#include "util/user_data.h"

namespace ovix::gfx {
class IDevice;
class IGUIButton;
class IGUITextLabel;
class IGUISlider;
}  // namespace ovix::gfx

namespace ovix::mp {

class ListView;

// The user data of a dialog's window, root layer and client layer: kind 1,
// a pointer to the dialog, nothing owned. The object that holds it deletes it.
struct UserDataPtr final : public UserData {
    explicit UserDataPtr(void* owner) : UserData(kPointer, reinterpret_cast<intptr_t>(owner)) {}
    void* owner() const { return reinterpret_cast<void*>(value); }
};

// Clears the owner `owner` from the user data of `root` and of every item
// below it (UserData::Forget: the kind-1 pointer, and any record that names
// its owner in a field of its own). An item can outlive the object that made it: a pressed
// button stays with the GUI manager until its press ends, and its callbacks
// find their row or dialog through that record. An owner that goes calls
// this first, so a press ending after it finds no owner instead of a freed one.
void ForgetOwner(ovix::gfx::IRenderable* root, const void* owner);

// The screen layout a dialog lays itself out for, from the screen metrics:
// compact when the screen is square or the fixed flag is set; wide when the
// fixed flag is clear and the height is non-zero and below the width; normal
// otherwise. Sizes in layout units.
struct SDialogLayout {
    bool compact = false;
    bool wide = false;
    int32_t mode = 1;       // 3 in the wide layout, else 1
    int32_t width = 480;    // W: 800 in the wide layout
    int32_t height = 800;   // H: 800 in the normal layout, else 480
    int32_t content = 720;  // C: 720 in the normal layout, else 480
    int32_t margin = 10;    // M
};
SDialogLayout CurrentDialogLayout();

class IDialogWindow;

// The kinds of a dialog window's events (`SGUIWindowEvent::type`): it closed,
// a frame's tick (the time, and the delta in `arg`), a message posted to the
// window (`PostEvent`: its code and values in `params`), a new layout, and a
// rebuild.
enum EWindowEvent : int32_t {
    kWindowClosed = 0,
    kWindowTick = 1,
    kWindowMessage = 2,
    kWindowLayout = 3,
    kWindowRebuild = 4,
};

// A press held this long is a long press (ms): the rows', panels' and
// buttons' hold time.
inline constexpr uint32_t kLongPressMs = 1000;

// A dialog's event handler, owned by the dialog.
class IDialogWindowEventListener {
public:
    virtual ~IDialogWindowEventListener() = default;
    virtual void Destroy() { delete this; }
    // The attached child closed (null when it could not be found).
    virtual void OnChildClosed(IDialogWindow* child) {}
    // The attached child's done button was pressed.
    virtual void OnChildDone(IDialogWindow* child) {}
};

class IDialogWindow : public ovix::gfx::IGUIWindowEventReceiver {
public:
    // The record handed to the close callback: the window, type 0, the index
    // field (params[0]) -1, all else zero.
    using SCloseInfo = ovix::gfx::SGUIWindowEvent;
    using CloseCallback = void (*)(const SCloseInfo* info, void* user);

    // A row that a dialog makes; the list dialog's rows derive from it.
    class ListEntry;
    // The user data of an editable value label (list_view_dialog.h).
    struct SLabelEditorUD;

    // Button press callbacks get the pressed button; its user data names
    // the dialog.
    using ButtonCallback = ovix::gfx::GUIValueCallback;
    // One slot of the button bar: a button, or two joined in one slot.
    struct SButtonDesc {
        uint32_t type = 0;                         // kButton* of the first (or only) button
        uint32_t type2 = 0;                        // the joined second button's type; 0 for none
        ButtonCallback onPress = nullptr;          // null: the type's default
        ButtonCallback onPress2 = nullptr;         // null: the default of type2
        int32_t variant = 0;                       // 1 square, 2 double width, else the type's
        int32_t variant2 = 0;                      // background
        ovix::gfx::IGUIButton* button = nullptr;   // out
        ovix::gfx::IGUIButton* button2 = nullptr;  // out
    };
    struct SButtonBar {
        uint32_t count = 0;
        SButtonDesc* buttons = nullptr;
    };
    // Button types.
    static constexpr uint32_t kButtonCancel = 1, kButtonDone = 2, kButtonUndo = 4, kButtonNew = 8,
                              kButtonSelectAll = 16, kButtonPrevPage = 32, kButtonLookup = 64,
                              kButtonSearch = 128, kButtonSettings = 256, kButtonMore = 512;
    // What a button record of the furniture holds besides the callbacks:
    // state images (frame and icon per state), alignment and x offset.
    struct SButtonImages {
        const char* frames[3] = {nullptr, nullptr, nullptr};
        const char* icons[3] = {nullptr, nullptr, nullptr};
        uint32_t align = 0;
        int32_t x = 0;
    };

    IDialogWindow();
    IDialogWindow(const IDialogWindow&) = delete;
    IDialogWindow& operator=(const IDialogWindow&) = delete;
    // Runs a close callback that no closed event ran; unhooks the window and
    // takes its root layer out of the parent it was added to.
    ~IDialogWindow() override;

    // Types 0 closed (close callback, then the dialog deletes itself; 0),
    // 1 tick (OnFrameTick, then the progress bar's step), 3 layout (params[0] the layout mode), 4
    // rebuild (Build's result); 1 for every other type.
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    // Stores the device, runs CreateWindow, then always the layout event of
    // Relayout; CreateWindow's result.
    virtual bool Create(ovix::gfx::IDevice* device);
    // Dialogs override it to make their window; the base makes none.
    virtual bool CreateWindow() { return false; }
    // Makes or refreshes the content; false makes the dialog close.
    virtual bool Build() { return true; }
    // Called with true after each successful Build.
    virtual void Activate(bool active) {}
    // An animated widget (one the player lists through AddAnimatedWidget)
    // runs its animation while playback runs and rests otherwise; the base
    // has none to run.
    virtual void SetAnimationRunning(bool running) {}
    // Marks the window closing; its next dispatch delivers the closed event.
    virtual void Close(bool closing);
    virtual bool OnBack(bool closing) {
        Close(closing);
        return true;
    }
    // With a registered window: Close(true), the closed event deletes the
    // dialog. Otherwise releases the window and deletes the dialog now.
    virtual void Destroy();
    virtual void SetCloseCallback(CloseCallback callback, void* user);
    virtual bool IsOpen();
    virtual ovix::gfx::IDevice* GetDevice() { return device_; }
    // The list dialog answers its list view.
    virtual ListView* GetListView() { return nullptr; }

    // Builds the standard dialog: GUI window named `window_id` in the
    // player's dialog layer, backdrop, client layer, frame, title (key may be
    // null), button bar (null: cancel, undo, done) and its stack entry.
    // False when the window is not open or no window data is attached.
    bool InitWindow(const char* window_id, const char* title_key, SButtonBar* bar,
                    DialogFactory factory);
    // InitWindow with a bar of plain buttons of `types` (PlainButtons).
    bool InitWindowWithButtons(const char* window_id, const char* title_key,
                               const std::vector<uint32_t>& types, DialogFactory factory);
    // A bar's buttons: one of each of `types` (kButton*), in this order, each
    // pressing as its type does.
    static std::vector<SButtonDesc> PlainButtons(const std::vector<uint32_t>& types);
    // Attaches window data: with `share` bit 0 the data gains a reference,
    // else the caller's is handed over; a different earlier data loses the
    // dialog's. Null: the stack entry is removed and the data released.
    void SetWindowData(IGUIWindowData* data, uint32_t share);
    IGUIWindowData* GetWindowData() { return windowData_; }
    // On: asks the player for frames every `interval_ms` (0: its default)
    // unless a request is held; off: cancels the held request.
    void SetFrameInterval(bool on, int32_t interval_ms);
    // One child at a time: its close callback becomes the parent's, the
    // parent's root layer hides until the child closes.
    bool AttachChild(IDialogWindow* child);
    IDialogWindow* GetChildDialog() { return childDialog_; }
    // The dialog this one was attached to as its child, or null.
    IDialogWindow* GetParentDialog();
    // Destroys the current handler when the new one differs.
    void SetEventHandler(IDialogWindowEventListener* handler);
    IDialogWindowEventListener* GetEventHandler() { return eventHandler_; }
    // Called after a value label's editor stored a new value.
    virtual void OnEditDone(void* editor) { Activate(false); }
    // Makes a value label an editable field bound to a float; the label's
    // taps open the player's text entry (list_view_dialog.h).
    void MakeLabelEditable(ovix::gfx::IGUITextLabel* label, float* variable, int32_t format);
    // The text entry open for one of the value labels, or null.
    IDialogWindow* GetLabelEditor() { return labelEditor_; }
    void SetLabelEditor(IDialogWindow* editor) { labelEditor_ = editor; }
    // While set, Push does nothing and Create plays no scroll hint.
    void SetRestoring(bool on) { flags2_ = on ? (flags2_ | kRestoring) : (flags2_ & ~kRestoring); }
    bool IsRestoring() const { return (flags2_ & kRestoring) != 0; }
    uint16_t GetFlags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }

    // Furniture (dialog_furniture.cpp).
    // The backdrop: "lock.png" makes black rectangles ("Rec[BACK]", and
    // "Rec[BACK-C]" in the theme's panel colour when it has one), any other
    // name that image ("Img[BACK]"). A zero size is the dialog's size.
    ovix::gfx::IRenderable* CreateBackdrop(const char* image, const float size[2], float alpha);
    // The header (normal layout, or forced) and bottom bars; nothing in the
    // wide layout. False when a box cannot be made.
    bool LayoutFrame(bool header, bool footer, bool force);
    // The title label, its background and tap hook (normal layout only).
    ovix::gfx::IGUITextLabel* CreateTitleBar();
    void SetTitle(const char* key);
    // The title from a ready text instead of a key: `length` units of `text`
    // (0: up to its terminating zero), upper-cased, kept even without a
    // title label and shown whatever the title width; the title laid out
    // again for the current layout. Nothing for a null text.
    void SetTitleText(const unsigned short* text, int32_t length);
    ovix::gfx::IGUITextLabel* EnsureTitle(const char* key);
    void SetTitleVisible(bool visible);
    // Replaces the button bar; false when a button or layer cannot be made.
    bool SetButtons(const SButtonBar* bar);
    // Gives the bar's slot of `item` to `with` (null: the slot goes), an
    // item the window's root layer holds, which the layouts then place
    // there; `item` leaves the bar and its layer, which lets it go. False,
    // nothing changed, when `item` is none of the bar's.
    bool ReplaceBarItem(ovix::gfx::IRenderable* item, ovix::gfx::IRenderable* with);
    // The images and placement of a type with a background variant; false
    // for an unknown type.
    static bool SetButtonImages(uint32_t type, int32_t variant, SButtonImages* out);
    void LayoutButtons();
    // Where button `index` (from 1) of `count` of that size sits in a layout
    // mode; without the side offset when asked.
    static void GetButtonPosition(int32_t index, int32_t count, int32_t mode, float width,
                                  float height, bool no_side_offset, float out[2]);
    bool CreateProgressBar();
    // Shows the progress bar, each tick advancing it, and asks for a frame
    // every 500 ms; HideProgress takes the bar away and cancels the request.
    void ShowProgress();
    void HideProgress();
    static void OnCancelButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnCloseButton(int32_t value, ovix::gfx::IRenderable* button);
    static ovix::gfx::SEventAnswer OnTitleTap(void* event, ovix::gfx::IObject* hook);

    // Asks the device's GUI manager for a window of that name and size, makes
    // this dialog its receiver, marks window and root layer with the dialog,
    // installs the root layer's callback and adds the root layer to the parent
    // (when given). False when no window was made.
    bool CreateGUIWindow(ovix::gfx::IDevice* device, const char* name, const int32_t size[2],
                         ovix::gfx::EventCallback layer_callback,
                         ovix::gfx::IRenderableGroup* parent);
    // The client layer "Lyr[WND-ENTRY]" in the window's root layer with the
    // rectangle (x, y, width, height) as its box.
    bool CreateClientLayer(const float rect[4]);
    void RemoveClientLayer();
    // Takes `item` out of `group`, letting go of the group's reference, once
    // it and every item below it forget this dialog: a held button stays
    // with the GUI manager until its press ends, also past a rebuild that
    // takes it out, and the dialog's close walks only its window's tree.
    void LetItemGo(ovix::gfx::IRenderableGroup* group, ovix::gfx::IRenderable* item);
    // Sends this dialog the layout event of the current layout directly.
    void Relayout();
    // Posts a rebuild event: the content is rebuilt on the next frame.
    void Rebuild();
    // Places the title label for layout mode 3 (wide: at the right of the
    // content) or 1 (centred in the first header bar, when there is one).
    void LayoutTitle(int32_t mode);

    // The root-layer callback dialogs install: every event is handled there.
    static ovix::gfx::SEventAnswer OnWindowLayerEvent(void* event, ovix::gfx::IObject* object);
    // The dialog a window, layer or item belongs to, through its user data.
    static IDialogWindow* FromObject(ovix::gfx::IObject* object);
    // That dialog when it is a T, else null.
    template <class T>
    static T* FromObjectAs(ovix::gfx::IObject* object) {
        return dynamic_cast<T*>(FromObject(object));
    }

    ovix::gfx::IGUIWindow* GetWindow() { return window_; }
    ovix::gfx::IRenderableGroup* GetClientLayer() { return clientLayer_; }
    // The title as shown, upper-cased; and its label (null without title bar).
    oxa::strings::fstring<unsigned short>& TitleText() { return titleText_; }
    ovix::gfx::IGUITextLabel* GetTitleLabel() { return titleLabel_; }
    int32_t GetTitleWidth() const { return titleWidth_; }
    int32_t GetLayoutMode() const { return layoutMode_; }

    ovix::gfx::IRenderable* GetBackdrop() { return backdrop_; }
    const std::vector<ovix::gfx::IRenderable*>& HeaderBars() const { return headerBars_; }
    const std::vector<ovix::gfx::IRenderable*>& FooterBars() const { return footerBars_; }
    const std::vector<ovix::gfx::IRenderable*>& BarItems() const { return barItems_; }
    ovix::gfx::IRenderable* GetTitleBackground() { return titleBackground_; }
    ovix::gfx::IRenderable* GetTitleHook() { return titleHook_; }
    ovix::gfx::IGUIItem* GetProgressBar() { return progressBar_; }
    uint64_t GetFrameRequest() const { return frameRequest_; }

    // Bits of flags_.
    static constexpr uint16_t kOwnGeometry = 1;  // layout events keep the sizes
    static constexpr uint16_t kTallHeader = 4;
    static constexpr uint16_t kProgress = 8;
    // Bits of flags2_.
    static constexpr uint16_t kRestoring = 2;

protected:
    // The device's frame time (0 without a device): the clock the windows'
    // slides and idle checks run on.
    uint64_t FrameTime() const;
    // A frame of the window: its time and the ms since the one before. The
    // tick event calls it before its own step; a panel that slides or
    // animates by frames steps here. The base has nothing to step.
    virtual void OnFrameTick(uint64_t time, uint32_t delta) {}

    // Not owned: the GUI manager releases the window after its closed event.
    ovix::gfx::IGUIWindow* window_ = nullptr;
    uint64_t windowId_ = 0;  // its registry id
    // The group the root layer was added to (it holds its own reference).
    ovix::gfx::IRenderableGroup* rootParent_ = nullptr;
    CloseCallback closeCallback_ = nullptr;
    void* closeUserData_ = nullptr;
    // Owned by the window's root layer.
    ovix::gfx::IRenderableGroup* clientLayer_ = nullptr;
    ovix::gfx::IDevice* device_ = nullptr;
    // Owned by the window's root layer; made by the title bar code.
    ovix::gfx::IGUITextLabel* titleLabel_ = nullptr;
    oxa::strings::fstring<unsigned short> titleText_;
    int32_t titleWidth_ = 0;
    // Boxes of the frame's bars (owned by the root layer), made by the frame
    // code in the normal and compact layouts.
    std::vector<ovix::gfx::IRenderable*> headerBars_;
    std::vector<ovix::gfx::IRenderable*> footerBars_;
    uint16_t flags_ = kTallHeader;
    // Owned by the root layer; made by the progress bar code.
    ovix::gfx::IGUIItem* progressBar_ = nullptr;
    int32_t layoutMode_ = 1;
    // Owned by the dialog.
    IDialogWindowEventListener* eventHandler_ = nullptr;
    // Furniture, all held by the window's root layer.
    ovix::gfx::IRenderable* backdrop_ = nullptr;
    std::vector<ovix::gfx::IRenderable*> barItems_;
    ovix::gfx::IRenderable* titleBackground_ = nullptr;
    ovix::gfx::IRenderable* titleHook_ = nullptr;
    uint64_t frameRequest_ = 0;
    // The text entry open for one of this dialog's value labels (its own
    // window's dialog; it deletes itself).
    IDialogWindow* labelEditor_ = nullptr;
    uint16_t flags2_ = 0;
    IGUIWindowData* windowData_ = nullptr;  // one reference
    IDialogWindow* childDialog_ = nullptr;  // not owned

private:
    static void OnChildClosedCallback(const SCloseInfo* info, void* parent);
    void CloseLabelEditor();
    // The window while the object registry still holds it, else null.
    ovix::gfx::IGUIWindow* LiveWindow() const;
    uint32_t OnLayout(int32_t mode);
    uint32_t FinishBuild();
    SCloseInfo CloseInfo() const;
};

// Opens a dialog on the host's device: null in, null out; when Create fails
// the dialog is destroyed and the answer is null.
IDialogWindow* ShowDialog(IDialogWindow* dialog);

// The open dialog whose window bears that name on the host's device (found
// again by its window id, never by a kept pointer); null when none is open.
IDialogWindow* FindOpenDialog(const char* window_id);
// The name of the dialog's window, which finds it again (a chooser's owner
// is kept so); empty without a dialog or a window.
std::string DialogWindowName(IDialogWindow* dialog);

// A dialog class's makers for its registration: the dialog `D` over window
// data that is a `W` (the dialog takes a reference of its own; `rest` goes
// to its constructor after the data), or over new window data made of
// `args` (the dialog holds its only reference); null when the data is of
// another class or nothing can be made.
template <class D, class W, class... Rest>
IDialogWindow* DialogOverData(IGUIWindowData* data, Rest&&... rest) {
    auto* d = dynamic_cast<W*>(data);
    return d != nullptr ? new (std::nothrow) D(d, std::forward<Rest>(rest)...) : nullptr;
}
template <class D, class W, class... Args>
IDialogWindow* DialogOverNewData(Args&&... args) {
    auto* fresh = new (std::nothrow) W(std::forward<Args>(args)...);
    if (fresh == nullptr) return nullptr;
    auto* dialog = new (std::nothrow) D(fresh);
    fresh->Release();
    return dialog;
}

}  // namespace ovix::mp

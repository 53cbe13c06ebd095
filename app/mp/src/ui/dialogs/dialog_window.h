// The base of every dialog and main-screen widget: one GUI window whose events
// it receives, a client layer for its content, the title text and label, and
// the dialog's life (create, lay out, build, rebuild, close, close callback).
//
// The standard furniture (backdrop, header and bottom bars, title background
// and hook, button bar, progress bar), the window data and the dialog stack
// are added by the furniture and stack code; this class keeps their fields
// where the layout and window events read them, so they work as soon as that
// code fills them.
//
// Threads: the main thread only, inside the player's frame (window dispatch)
// and touch handling, under the player's global lock. Nothing here locks.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "util/user_data.h"

namespace ovix::gfx {
class IDevice;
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

class IDialogWindow : public ovix::gfx::IGUIWindowEventReceiver {
public:
    // The record handed to the close callback: the window, type 0, the index
    // field (params[0]) -1, all else zero.
    using SCloseInfo = ovix::gfx::SGUIWindowEvent;
    using CloseCallback = void (*)(const SCloseInfo* info, void* user);

    // A row that a dialog makes; the list dialog's rows derive from it.
    class ListEntry;

    IDialogWindow();
    IDialogWindow(const IDialogWindow&) = delete;
    IDialogWindow& operator=(const IDialogWindow&) = delete;
    // Runs a close callback that no closed event ran; unhooks the window and
    // takes its root layer out of the parent it was added to.
    ~IDialogWindow() override;

    // Types 0 closed (close callback, then the dialog deletes itself; 0),
    // 1 tick, 3 layout (params[0] the layout mode), 4 rebuild (Build's
    // result); 1 for every other type.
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

    ovix::gfx::IGUIWindow* GetWindow() { return window_; }
    ovix::gfx::IRenderableGroup* GetClientLayer() { return clientLayer_; }
    // The title as shown, upper-cased; and its label (null without title bar).
    oxa::strings::fstring<unsigned short>& TitleText() { return titleText_; }
    ovix::gfx::IGUITextLabel* GetTitleLabel() { return titleLabel_; }
    int32_t GetTitleWidth() const { return titleWidth_; }
    int32_t GetLayoutMode() const { return layoutMode_; }

    // Bits of flags_.
    static constexpr uint16_t kOwnGeometry = 1;  // layout events keep the sizes
    static constexpr uint16_t kTallHeader = 4;
    static constexpr uint16_t kProgress = 8;

protected:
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

private:
    // The window while the object registry still holds it, else null.
    ovix::gfx::IGUIWindow* LiveWindow() const;
    uint32_t OnLayout(int32_t mode);
    uint32_t FinishBuild();
    SCloseInfo CloseInfo() const;
};

}  // namespace ovix::mp

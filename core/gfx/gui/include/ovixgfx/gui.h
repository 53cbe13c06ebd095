#pragma once
// The GUI layer: the input-device records, the GUI pointer that keeps captures
// and listeners by registry id, windows that deliver window events to one
// receiver, and the GUI manager that decodes input messages and routes every
// event through hooks, captures and listeners to the topmost item.
//
// Threads: the frame thread only (the player's main thread under its global
// lock); nothing here locks.

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#include "ovixgfx/group.h"
#include "ovixgfx/gui_item.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/object.h"
#include "ovixgfx/vertex_buffer.h"

namespace ovix::inp {

// The kinds of input device the GUI manager serves; others it ignores.
enum DeviceKind : uint32_t {
    DEVICE_RELATIVE_POINTER = 2,  // moves the cross-hair; its buttons come as button messages
    DEVICE_TOUCH_SCREEN = 5,      // touches at screen points; the cross-hair stays hidden
};

// Description record of an input device.
struct SDeviceDesc {
    uint32_t size;
    uint32_t kind;  // DeviceKind
};

class IDevice {
public:
    virtual ~IDevice() = default;
    virtual const SDeviceDesc* GetDescription() = 0;
};

// The input device's state handed along with each message.
struct SDeviceState {
    uint32_t serial;  // changes with every change of the state
    uint32_t kind;    // DeviceKind
    IDevice* device;
    uint8_t buttonHeld;  // relative pointer: non-zero while a button is held
};

// A raw message: a type followed by 32-bit words.
struct SInputMessage {
    uint32_t type;  // 1 device state, 2 relative motion, 17 custom, 18 button, 23 touch
    int32_t words[7];
};

inline constexpr uint32_t MSG_DEVICE_STATE = 1;
inline constexpr uint32_t MSG_RELATIVE_MOTION = 2;
inline constexpr uint32_t MSG_CUSTOM = 17;
inline constexpr uint32_t MSG_BUTTON = 18;
inline constexpr uint32_t MSG_TOUCH = 23;

}  // namespace ovix::inp

namespace ovix::gfx {

class IDevice;
class IGUIPointer;
class IGUIWindow;

// The one pointer of a GUI manager: a cross-hair cursor and, above all, the
// captures (one id per kind bit) and listeners (up to 16 ids per kind bit).
class IGUIPointer : public IGUIItem {
public:
    virtual void SetCapture(uint32_t kindBit, uint64_t id) = 0;
    // The 17th id of a kind is ignored.
    virtual void AddListener(uint32_t kindBit, uint64_t id) = 0;
    virtual uint64_t GetCapture(uint32_t kindBit) = 0;
    virtual bool HasCaptures() = 0;
    virtual bool IsCapturing(uint32_t kindBit, uint64_t id) = 0;
    virtual void DropId(uint64_t id) = 0;
    virtual uint32_t GetLastFlags() = 0;
};

class CGUIPointer final : public CObjectT<IGUIPointer> {
public:
    CGUIPointer();
    ~CGUIPointer() override;

    void UpdateTransform() override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override;

    void SetCapture(uint32_t kindBit, uint64_t id) override;
    void AddListener(uint32_t kindBit, uint64_t id) override;
    uint64_t GetCapture(uint32_t kindBit) override;
    bool HasCaptures() override;
    bool IsCapturing(uint32_t kindBit, uint64_t id) override;
    void DropId(uint64_t id) override;
    uint32_t GetLastFlags() override { return lastFlags; }

    // Listener ids of a kind, in order.
    const uint64_t* Listeners(uint32_t kindBit, uint32_t* count);

    // The cross-hair is drawn only while it is visible; touch screens hide it.
    void SetCursorVisible(uint8_t value);
    uint8_t IsCursorVisible();
    CLineGroup* Cursor() { return cursor_; }

    uint8_t cursorReady = 0;
    inp::IDevice* device = nullptr;
    uint32_t lastSerial = 0;
    uint32_t lastFlags = 0;

private:
    CLineGroup* cursor_ = nullptr;
    uint64_t captures_[kGUIEventKinds] = {};
    struct {
        uint32_t count;
        uint64_t ids[16];
    } listeners_[kGUIEventKinds] = {};
};

// type 0 closed, 1 tick, 2 default posted, 3 layout, 4 rebuild.
struct SGUIWindowEvent {
    IGUIWindow* window;
    int32_t type;
    uint64_t time;
    uint64_t arg;
    uint32_t params[4];
};

#pragma pack(push, 1)
// Posted parameters: a word, a 64-bit value and a word, kept as four words.
struct SGUIWindowParams {
    uint32_t a;
    uint64_t b;
    uint32_t c;
};
#pragma pack(pop)
static_assert(sizeof(SGUIWindowParams) == 16);

class IGUIWindowEventReceiver {
public:
    virtual ~IGUIWindowEventReceiver() = default;
    // Bit 0 of the answer: 1 go on delivering, 0 stop this tick's queue.
    virtual uint32_t OnWindowEvent(const SGUIWindowEvent* event) = 0;
};

struct SGUIWindowInit {
    const char* name;
    const int32_t* size;  // width, height
};

class IGUIWindow : public IRenderable {
public:
    virtual uint32_t Init(const SGUIWindowInit* init) = 0;
    virtual IRenderableGroup* GetRoot() = 0;
    virtual uint8_t IsAttached() = 0;
    virtual uint8_t IsClosing() = 0;
    virtual bool Tick(uint64_t frameTime, uint32_t elapsed) = 0;
    virtual void SetClosing(uint8_t closing) = 0;
    virtual void SetEventReceiver(IGUIWindowEventReceiver* receiver) = 0;
    virtual void PostDefaultEvent(const SGUIWindowParams* params) = 0;
    virtual void PostEvent(int32_t type, const SGUIWindowParams* params) = 0;
    virtual void SetSize(const int32_t size[2]) = 0;
};

class CGUIWindow final : public CObjectT<IGUIWindow> {
public:
    CGUIWindow();
    ~CGUIWindow() override;

    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    uint32_t Init(const SGUIWindowInit* init) override;
    IRenderableGroup* GetRoot() override { return root_; }
    uint8_t IsAttached() override { return attached; }
    uint8_t IsClosing() override { return closing_; }
    bool Tick(uint64_t frameTime, uint32_t elapsed) override;
    void SetClosing(uint8_t closing) override { closing_ = closing; }
    void SetEventReceiver(IGUIWindowEventReceiver* r) override { receiver_ = r; }
    void PostDefaultEvent(const SGUIWindowParams* params) override { PostEvent(2, params); }
    void PostEvent(int32_t type, const SGUIWindowParams* params) override;
    void SetSize(const int32_t size[2]) override;

    size_t QueuedEvents() const { return queue_.size(); }

    uint8_t attached = 0;
    int32_t passStamp = 0;

private:
    IRenderableGroup* root_ = nullptr;
    uint8_t closing_ = 0;
    IGUIWindowEventReceiver* receiver_ = nullptr;
    std::deque<SGUIWindowEvent> queue_;
};

class IGUIFont;
struct SFontDescList;

struct SGUIManagerDevice {
    IDevice* device;
};

struct SGUIWindowList {
    IGUIWindow* const* windows;
    uint32_t count;
};

using InputHook = void (*)(SGUIEvent* event, void* user);
using FontFactory = IGUIFont* (*)(IDevice* device, const char* name);
using MessageCallback = void (*)(SGUIEvent* event, uint32_t zero);

class IGUIManager : public IRenderable {
public:
    virtual uint32_t SetDevice(const SGUIManagerDevice* record) = 0;
    virtual uint32_t AddItem(IRenderable* object) = 0;
    virtual uint32_t RemoveItem(IRenderable* object) = 0;
    virtual uint32_t AddWindow(IGUIWindow* window) = 0;
    virtual uint32_t RemoveWindow(IGUIWindow* window) = 0;
    virtual const std::list<IGUIWindow*>& GetWindows() = 0;
    virtual IGUIWindow* FindWindow(const char* name) = 0;
    virtual uint32_t AddTask(IGUIItem* task) = 0;
    virtual uint32_t RemoveTask(IGUIItem* task) = 0;
    virtual IRenderable* CreateItem(const SIdRecord* id) = 0;
    virtual IGUIWindow* CreateWindow(const SIdRecord* id, const char* name,
                                     const int32_t size[2]) = 0;
    virtual uint32_t ProcessInput(SGUIEvent* event) = 0;
    virtual void SetFontFactory(FontFactory factory) = 0;
    virtual void RegisterFont(const char* name, IGUIFont* font) = 0;
    virtual IGUIFont* GetFont(const char* name) = 0;
    virtual IGUIFont* GetFontOr(const char* name, const char* fallback) = 0;
    // Creates, initialises and registers each described font; the first
    // failing Init result (the fonts made before stay registered), else 0.
    virtual uint32_t CreateFonts(const SFontDescList* descriptions) = 0;
    virtual uint64_t GetLastInputTime() = 0;
    virtual uint32_t UpdateWindows(uint32_t elapsed) = 0;
    virtual void CloseWindows(const SGUIWindowList* list, uint32_t mode) = 0;
    virtual uint32_t CountOpenWindows() = 0;
    virtual bool HasOpenWindows() = 0;
    virtual void BroadcastEvent(const SGUIWindowEvent* event) = 0;
    virtual void SetMessageCallback(MessageCallback callback) = 0;
    // 10 when a hook with the same user data is registered.
    virtual uint32_t AddInputHook(InputHook hook, void* user) = 0;
    virtual void RemoveInputHook(void* user) = 0;
    virtual IGUIPointer* GetPointer() = 0;
};

// Item classes that later parts of the toolkit add to CreateItem.
using GUIItemFactory = IRenderable* (*)(IGUIManager* manager);
bool RegisterGUIItemClass(uint32_t classId, GUIItemFactory factory);
// Registers the toolkit's own item classes (labels, fonts, event hooks,
// buttons, sliders); every GUI manager calls it, later calls do nothing.
void RegisterStandardGUIItems();

class CGUIManager final : public CObjectT<IGUIManager> {
public:
    CGUIManager();
    ~CGUIManager() override;

    SEventAnswer OnEvent(void* event) override;
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    uint32_t SetDevice(const SGUIManagerDevice* record) override;
    uint32_t AddItem(IRenderable* object) override;
    uint32_t RemoveItem(IRenderable* object) override;
    uint32_t AddWindow(IGUIWindow* window) override;
    uint32_t RemoveWindow(IGUIWindow* window) override;
    const std::list<IGUIWindow*>& GetWindows() override { return windows_; }
    IGUIWindow* FindWindow(const char* name) override;
    uint32_t AddTask(IGUIItem* task) override;
    uint32_t RemoveTask(IGUIItem* task) override;
    IRenderable* CreateItem(const SIdRecord* id) override;
    IGUIWindow* CreateWindow(const SIdRecord* id, const char* name, const int32_t size[2]) override;
    uint32_t ProcessInput(SGUIEvent* event) override { return OnEvent(event).code; }
    void SetFontFactory(FontFactory factory) override { fontFactory_ = factory; }
    void RegisterFont(const char* name, IGUIFont* font) override;
    IGUIFont* GetFont(const char* name) override { return GetFontOr(name, nullptr); }
    IGUIFont* GetFontOr(const char* name, const char* fallback) override;
    uint32_t CreateFonts(const SFontDescList* descriptions) override;
    uint64_t GetLastInputTime() override { return lastInputTime_; }
    uint32_t UpdateWindows(uint32_t elapsed) override;
    void CloseWindows(const SGUIWindowList* list, uint32_t mode) override;
    uint32_t CountOpenWindows() override;
    bool HasOpenWindows() override { return CountOpenWindows() != 0; }
    void BroadcastEvent(const SGUIWindowEvent* event) override;
    void SetMessageCallback(MessageCallback callback) override { messageCallback_ = callback; }
    uint32_t AddInputHook(InputHook hook, void* user) override;
    void RemoveInputHook(void* user) override;
    IGUIPointer* GetPointer() override { return pointer_; }

    const ObjectList& Items() const { return items_; }
    // Items drawn above all others (the pointer's cursor among them).
    const ObjectList& OverlayItems() const { return overlay_; }
    int32_t PassCounter() const { return passCounter_; }

private:
    uint64_t FrameTime();
    void FinishClosingWindows();
    void Unlink(IGUIWindow* window);

    ObjectList items_;
    ObjectList overlay_;
    CGUIPointer* pointer_ = nullptr;
    IDevice* device_ = nullptr;
    uint64_t lastInputTime_ = 0;
    std::list<IGUIWindow*> windows_;
    std::list<IGUIItem*> tasks_;
    std::vector<std::pair<InputHook, void*>> hooks_;
    FontFactory fontFactory_ = nullptr;
    MessageCallback messageCallback_ = nullptr;
    int32_t passCounter_ = 1;
};

}  // namespace ovix::gfx

// The toolkit's own GUI item classes in the GUI manager's CreateItem, and the
// event hook.

#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/font.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/slider.h"

namespace ovix::gfx {
namespace {

// Has the signature of a GUIItemFactory. The manager argument is ignored, and the result is null
// when memory runs out.
template <class T>
IRenderable* Make(IGUIManager*) {
    return new (std::nothrow) T();
}

}  // namespace

void RegisterStandardGUIItems() {
    // The static initialiser runs once, so the constructor of every GUI manager can call this
    // function without registering the classes again.
    static const bool done = [] {
        RegisterGUIItemClass(CLSID_GUITextLabel, &Make<CGUITextLabel>);
        RegisterGUIItemClass(CLSID_GUIScrollingTextLabel, &Make<CGUIScrollingTextLabel>);
        RegisterGUIItemClass(CLSID_GUIMultiTextLabel, &Make<CGUIMultiTextLabel>);
        RegisterGUIItemClass(CLSID_GUIFont, &Make<CGUIFont>);
        RegisterGUIItemClass(CLSID_GUIEventHook, &Make<CGUIEventHook>);
        RegisterGUIItemClass(CLSID_GUIButton, &Make<CGUIButton>);
        RegisterGUIItemClass(CLSID_GUISlider, &Make<CGUISlider>);
        return true;
    }();
    (void)done;
}

// ---- event hook ----------------------------------------------------------------------------

CGUIEventHook::CGUIEventHook() { Register(KIND_GUI_POINTER, CATEGORY_GUI, this, this); }

CGUIEventHook::~CGUIEventHook() {
    if (item_ != nullptr) item_->Release();
}

// An enabled and visible item gives the final answer, even if that is "not handled". The hook's
// own callback is used only when the item is absent, disabled or hidden.
SEventAnswer CGUIEventHook::OnEvent(void* event) {
    if (item_ != nullptr && item_->IsEnabled() && item_->IsVisible()) return item_->OnEvent(event);
    if (enabled && eventCallback != nullptr) return eventCallback(event, this);
    return {0, 0};
}

// The hook draws nothing, but its transform is still kept current here.
uint32_t CGUIEventHook::Render(IRenderer*, uint32_t) {
    UpdateTransform();
    return 0;
}

void CGUIEventHook::SetItem(IGUIItem* item) {
    // The new reference is taken before the old one is dropped, so setting the same item again
    // cannot destroy it in between.
    if (item != nullptr) item->AddRef();
    IGUIItem* old = item_;
    item_ = item;
    if (old != nullptr) old->Release();
    SetParent(item);
}

}  // namespace ovix::gfx

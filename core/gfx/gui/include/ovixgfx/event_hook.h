#pragma once
// The event hook: an invisible touch area with an event box like any item. It
// answers events through the item it is attached to (when that item is
// enabled and visible) or else through its own event callback; it draws
// nothing. Frame thread only.

#include "ovixgfx/gui_item.h"

namespace ovix::gfx {

class IGUIEventHook : public IGUIItem {
public:
    // Holds a reference of its own to the item (null clears) and makes it the
    // hook's parent, so the hook's position and boxes follow the item.
    virtual void SetItem(IGUIItem* item) = 0;
    virtual IGUIItem* GetItem() = 0;
};

class CGUIEventHook final : public CObjectT<IGUIEventHook> {
public:
    CGUIEventHook();
    ~CGUIEventHook() override;

    SEventAnswer OnEvent(void* event) override;
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer*, uint32_t) override;
    void Cull(IRenderer*) override {}
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    void SetItem(IGUIItem* item) override;
    IGUIItem* GetItem() override { return item_; }

private:
    IGUIItem* item_ = nullptr;
};

}  // namespace ovix::gfx

// GUI windows: a root group, a name, and a queue of window events delivered
// to one receiver at each tick.

#include <cstdio>
#include <cstring>
#include <new>

#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"

namespace ovix::gfx {

// No root group exists until Init succeeds, so the methods below that use root_ test it first;
// before then SetRenderer and Render return 0.
CGUIWindow::CGUIWindow() { Register(KIND_GUI_WINDOW, CATEGORY_GUI, this, this); }

CGUIWindow::~CGUIWindow() {
    if (root_ != nullptr) root_->Release();
}

uint32_t CGUIWindow::SetRenderer(IRenderer* r) {
    return root_ != nullptr ? root_->SetRenderer(r) : 0;
}

uint32_t CGUIWindow::Render(IRenderer* r, uint32_t flags) {
    return root_ != nullptr ? root_->Render(r, flags) : 0;
}

void CGUIWindow::Cull(IRenderer* r) {
    if (root_ != nullptr) root_->Cull(r);
}

uint32_t CGUIWindow::Init(const SGUIWindowInit* init) {
    if (init == nullptr) return result::bad_argument;
    // The new group is allocated before the old one is released, so running out of memory leaves
    // the window as it was. A second Init replaces the root.
    IRenderableGroup* root = new (std::nothrow) CRenderableGroup();
    if (root == nullptr) return result::out_of_memory;
    if (root_ != nullptr) root_->Release();
    root_ = root;
    char generated[32];
    const char* n = init->name;
    if (n == nullptr) {
        std::snprintf(generated, sizeof generated, "Wnd[%p]", static_cast<void*>(this));
        n = generated;
    }
    root_->SetName(n);
    SetName(n);
    static const int32_t kZero[2] = {0, 0};
    SetSize(init->size != nullptr ? init->size : kZero);
    return result::ok;
}

bool CGUIWindow::Tick(uint64_t frameTime, uint32_t elapsed) {
    const bool wasClosing = closing_ != 0;
    // The event's type is 1 for a normal tick and 0 once closing_ is set. Only a type 1 tick goes
    // on to deliver the queue.
    SGUIWindowEvent e = {nullptr, wasClosing ? 0 : 1, frameTime, elapsed, {0xFFFFFFFFu, 0, 0, 0}};
    // Without a receiver the queue is kept, so events posted early wait for the first normal tick
    // that has one.
    if (receiver_ == nullptr) return wasClosing;
    receiver_->OnWindowEvent(&e);
    if (e.type == 1) {
        // The receiver may post while it handles an event: those are
        // delivered in this tick too.
        for (size_t i = 0; i < queue_.size() && receiver_ != nullptr; ++i) {
            // The event is copied out because a post from inside the handler can make queue_
            // reallocate, which would leave a reference dangling.
            const SGUIWindowEvent queued = queue_[i];
            // An answer with its low bit clear stops delivery, and the events behind it are
            // dropped by the clear below.
            if ((receiver_->OnWindowEvent(&queued) & 1) == 0) break;
        }
        queue_.clear();
    }
    return wasClosing;
}

void CGUIWindow::PostEvent(int32_t type, const SGUIWindowParams* params) {
    SGUIWindowEvent e = {this, type, 0, 0, {0, 0, 0, 0}};
    if (params != nullptr) std::memcpy(e.params, params, sizeof e.params);
    queue_.push_back(e);
}

void CGUIWindow::SetSize(const int32_t size[2]) {
    const float w = static_cast<float>(size[0]);
    const float h = static_cast<float>(size[1]);
    SetBoxes(0, 0, w, h);
    if (root_ != nullptr) root_->SetBoxes(0, 0, w, h);
}

}  // namespace ovix::gfx

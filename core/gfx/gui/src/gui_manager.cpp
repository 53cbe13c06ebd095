// The GUI manager: item and overlay lists, windows, tasks, fonts by name, and
// the input router.

#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {
namespace {

// A local static is built on first use, so classes can be registered before any manager exists.
std::map<uint32_t, GUIItemFactory>& ItemClasses() {
    static std::map<uint32_t, GUIItemFactory> m;
    return m;
}

// How a device reaches the GUI manager it holds (the GUI seam of device.h).
const SGUIManagerHooks kDeviceHooks = {
    [](IGUIManager* m) { m->AddRef(); },
    [](IGUIManager* m) { m->Release(); },
    [](IGUIManager* m, uint32_t elapsed) { m->UpdateWindows(elapsed); },
};

// Null for a window of another class. Callers then skip the attached flag and the pass stamp,
// which only CGUIWindow has here.
CGUIWindow* AsWindow(IGUIWindow* w) { return dynamic_cast<CGUIWindow*>(w); }

// The event box is refreshed before the test. All four edges count as inside, so a point on the
// border shared by two items hits both.
bool Hit(IRenderable* o, float x, float y) {
    o->UpdateEventBox();
    const float* b = o->absEventBox;
    return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
}

}  // namespace

// The first factory for an id stays: a second registration changes nothing and returns false.
bool RegisterGUIItemClass(uint32_t classId, GUIItemFactory factory) {
    return ItemClasses().emplace(classId, factory).second;
}

CGUIManager::CGUIManager() {
    Register(KIND_GUI_MANAGER, CATEGORY_GUI, this, this);
    RegisterStandardGUIItems();
    SetGUIManagerHooks(kDeviceHooks);
}

CGUIManager::~CGUIManager() {
    // Closing windows get a Tick first so they can finish in their own way. Items, fonts, tasks
    // and hooks are still in place at that point.
    for (IGUIWindow* w : windows_) w->SetClosing(1);
    FinishClosingWindows();
    // Windows that would not finish (no receiver answered) still go.
    while (!windows_.empty()) {
        IGUIWindow* w = windows_.back();
        Unlink(w);
        w->Release();
    }
    if (pointer_ != nullptr) {
        // The pointer must leave the overlay list before its release, or the loop below would
        // release it a second time.
        if (pointer_->base->OwnerList() == &overlay_) overlay_.remove(pointer_->base);
        pointer_->Release();
        pointer_ = nullptr;
    }
    for (ObjectList* list : {&items_, &overlay_}) {
        while (CBaseObject* e = list->first) {
            list->remove(e);
            e->object->Release();
        }
    }
    ClearNamedObjects();
    tasks_.clear();
    hooks_.clear();
}

uint64_t CGUIManager::FrameTime() {
    // Without a device the module's own frame time serves as the clock.
    return device_ != nullptr ? device_->GetFrameTime() : Module().frameTime;
}

uint32_t CGUIManager::SetRenderer(IRenderer* r) {
    for (ObjectList* list : {&items_, &overlay_})
        for (CBaseObject* e = list->first; e != nullptr;) {
            // The successor is read before the call, so an item that leaves the list inside
            // SetRenderer does not break the walk.
            CBaseObject* next = ObjectList::next(e);
            if (e->positional != nullptr && e->positional->IsVisible())
                e->positional->SetRenderer(r);
            e = next;
        }
    return 0;
}

// Items are drawn from first to last and the overlay after them, so the last item lies on top.
// OnEvent searches the items in the opposite order to match.
uint32_t CGUIManager::Render(IRenderer* r, uint32_t flags) {
    UpdateTransform();
    const bool pushed = PushTransform(this);
    for (ObjectList* list : {&items_, &overlay_})
        for (CBaseObject* e = list->first; e != nullptr; e = ObjectList::next(e)) {
            IRenderable* o = e->positional;
            if (o == nullptr || !o->IsVisible() || (o->culled & 1)) continue;
            o->UpdateTransform();
            o->Render(r, flags);
        }
    // The pop depends on the push having succeeded; otherwise it would take away a transform that
    // belongs to someone else.
    if (pushed) PopTransform();
    return 0;
}

void CGUIManager::Cull(IRenderer* r) {
    for (ObjectList* list : {&items_, &overlay_})
        for (CBaseObject* e = list->first; e != nullptr; e = ObjectList::next(e)) {
            IRenderable* o = e->positional;
            if (o == nullptr || !o->IsVisible()) continue;
            o->UpdateTransform();
            o->Cull(r);
        }
}

uint32_t CGUIManager::SetDevice(const SGUIManagerDevice* record) {
    if (record == nullptr) return result::bad_argument;
    device_ = record->device;
    return result::ok;
}

// An object can be in one list at a time. No reference is added: the list takes over the caller's,
// which the destructor releases. RemoveItem hands it back by unlinking without a release.
uint32_t CGUIManager::AddItem(IRenderable* object) {
    if (object == nullptr) return result::bad_argument;
    if (object->base == nullptr || object->base->OwnerList() != nullptr)
        return result::already_listed;
    items_.push_back(object->base);
    return result::ok;
}

uint32_t CGUIManager::RemoveItem(IRenderable* object) {
    if (object == nullptr) return result::bad_argument;
    if (object->base == nullptr || object->base->OwnerList() != &items_) return result::failed;
    items_.remove(object->base);
    return result::ok;
}

uint32_t CGUIManager::AddWindow(IGUIWindow* window) {
    if (window == nullptr) return result::bad_argument;
    for (IGUIWindow* w : windows_)
        if (w == window) return result::already_listed;
    windows_.push_back(window);
    if (CGUIWindow* w = AsWindow(window)) {
        w->attached = 1;
        // The stamp marks the window as already visited in the current pass, so one added from
        // another window's Tick is first ticked in the next pass.
        w->passStamp = passCounter_;
    }
    return result::ok;
}

// Takes the window out of the list but does not release it; that is left to the caller.
void CGUIManager::Unlink(IGUIWindow* window) {
    windows_.remove(window);
    if (CGUIWindow* w = AsWindow(window)) w->attached = 0;
}

uint32_t CGUIManager::RemoveWindow(IGUIWindow* window) {
    if (window == nullptr) return result::bad_argument;
    for (IGUIWindow* w : windows_)
        if (w == window) {
            Unlink(window);
            return result::ok;
        }
    return result::failed;
}

// A window answers to its own name or to that of its root group. The first match in list order
// wins.
IGUIWindow* CGUIManager::FindWindow(const char* name) {
    if (name == nullptr) return nullptr;
    for (IGUIWindow* w : windows_) {
        if (NamesEqual(w->GetName(), name)) return w;
        if (IRenderableGroup* root = w->GetRoot();
            root != nullptr && NamesEqual(root->GetName(), name))
            return w;
    }
    return nullptr;
}

// A task is listed once at most. As with items, the list adds no reference; UpdateWindows releases
// a task when it finishes.
uint32_t CGUIManager::AddTask(IGUIItem* task) {
    if (task == nullptr) return result::bad_argument;
    for (IGUIItem* t : tasks_)
        if (t == task) return result::already_listed;
    tasks_.push_back(task);
    return result::ok;
}

uint32_t CGUIManager::RemoveTask(IGUIItem* task) {
    if (task == nullptr) return result::bad_argument;
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
        if (*it == task) {
            tasks_.erase(it);
            return result::ok;
        }
    return result::failed;
}

// Null means a missing record, an unregistered class id or a factory that could not make the
// object.
IRenderable* CGUIManager::CreateItem(const SIdRecord* id) {
    if (id == nullptr) return nullptr;
    auto it = ItemClasses().find(id->class_id);
    return it == ItemClasses().end() ? nullptr : it->second(this);
}

IGUIWindow* CGUIManager::CreateWindow(const SIdRecord* id, const char* name,
                                      const int32_t size[2]) {
    if (id == nullptr || id->class_id != CLSID_GUIWindow) return nullptr;
    auto* w = new (std::nothrow) CGUIWindow();
    if (w == nullptr) return nullptr;
    const SGUIWindowInit init = {name, size};
    if (w->Init(&init) != 0 || AddWindow(w) != 0) {
        w->Release();
        return nullptr;
    }
    // The one reference belongs to the window list, which releases it when the window finishes.
    // The caller gets a plain pointer to it.
    return w;
}

// The module's named-object table holds only fonts. It compares the name's
// bytes as well as its hash, so a name whose hash equals another's neither
// replaces nor finds that font.
void CGUIManager::RegisterFont(const char* name, IGUIFont* font) {
    if (font == nullptr || name == nullptr) return;
    RegisterNamedObject(name, font);
}

namespace {
IGUIFont* FindFont(const char* name) { return dynamic_cast<IGUIFont*>(FindNamedObject(name)); }
}  // namespace

// Tries the registered fonts, then the factory, then the fallback name. A font from the factory is
// registered under the requested name, so the next request finds it without making another.
IGUIFont* CGUIManager::GetFontOr(const char* name, const char* fallback) {
    if (IGUIFont* f = FindFont(name)) return f;
    if (fontFactory_ != nullptr && name != nullptr) {
        if (IGUIFont* made = fontFactory_(device_, name)) {
            RegisterNamedObject(name, made);
            return made;
        }
    }
    if (fallback != nullptr) return FindFont(fallback);
    return nullptr;
}

// Stops at the first failure. Fonts from earlier entries stay registered, so a failed call may
// still have added some.
uint32_t CGUIManager::CreateFonts(const SFontDescList* list) {
    if (list == nullptr || (list->descriptions == nullptr && list->count != 0))
        return result::bad_argument;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SFontDesc& d = list->descriptions[i];
        IGUIFont* font = dynamic_cast<IGUIFont*>(CreateItem(&d.id));
        if (font == nullptr) return result::out_of_memory;
        if (const uint32_t r = font->Init(device_, &d.params)) {
            font->Release();
            return r;
        }
        if (d.fallbacks != nullptr) font->AddFallbackFaces(d.fallbacks);
        if (d.name == nullptr)
            font->Release();  // nothing could ever find it
        else
            RegisterFont(d.name, font);
    }
    return result::ok;
}

uint32_t CGUIManager::UpdateWindows(uint32_t elapsed) {
    const uint64_t now = FrameTime();
    // The count goes from -2 straight to 1, passing over -1 and 0.
    passCounter_ = passCounter_ == -2 ? 1 : passCounter_ + 1;
    bool restart = true;
    // Unlinking a window invalidates the iterator, and so the scan starts again from the front.
    // The pass stamp makes it skip each CGUIWindow already ticked, so none gets the elapsed time
    // twice.
    while (restart) {
        restart = false;
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            IGUIWindow* window = *it;
            CGUIWindow* w = AsWindow(window);
            if (w != nullptr && w->passStamp == passCounter_) continue;
            if (w != nullptr) w->passStamp = passCounter_;
            bool unlinked = false;
            if (window->IsClosing()) {
                Unlink(window);
                unlinked = true;
            }
            // A non-zero Tick means the window is done, and the list's reference goes with it. The
            // flag keeps a window that was closing from being unlinked twice.
            if (window->Tick(now, elapsed)) {
                if (!unlinked) Unlink(window);
                window->Release();
                unlinked = true;
            }
            if (unlinked) {
                restart = true;
                break;
            }
        }
    }
    // Tasks leave the list from inside their Tick (a button's timed click
    // removes it): walk a snapshot and skip tasks that are gone meanwhile.
    const std::vector<IGUIItem*> tasks(tasks_.begin(), tasks_.end());
    for (IGUIItem* t : tasks) {
        // Compares addresses only, so it can be asked about a task that has been destroyed since
        // the snapshot was taken.
        auto listed = [this](IGUIItem* task) {
            for (IGUIItem* x : tasks_)
                if (x == task) return true;
            return false;
        };
        if (!listed(t)) continue;
        // The second check matters because a task can remove itself in its Tick. Its reference is
        // then no longer the list's to release.
        if (t->Tick(elapsed) != 0 && listed(t)) {
            tasks_.remove(t);
            t->Release();
        }
    }
    return 0;
}

// Works from the newest window to the oldest and starts over after each removal, as the iterator
// is no longer valid. A closing window whose Tick returns zero stays listed, and the loop ends
// after a full pass that removes nothing.
void CGUIManager::FinishClosingWindows() {
    bool restart = true;
    while (restart) {
        restart = false;
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            IGUIWindow* w = *it;
            if (w->IsClosing() && w->Tick(0, 0)) {
                Unlink(w);
                w->Release();
                restart = true;
                break;
            }
        }
    }
}

// Without a list every window is closed. Otherwise bit 0 of mode inverts the choice: with windows
// A, B and C and a list holding B, mode 0 closes B and mode 1 closes A and C.
void CGUIManager::CloseWindows(const SGUIWindowList* list, uint32_t mode) {
    if (list == nullptr || list->windows == nullptr) {
        for (IGUIWindow* w : windows_) w->SetClosing(1);
    } else {
        for (IGUIWindow* w : windows_) {
            bool listed = false;
            for (uint32_t i = 0; i < list->count; ++i)
                if (list->windows[i] == w) listed = true;
            if (listed != ((mode & 1) != 0)) w->SetClosing(1);
        }
    }
    FinishClosingWindows();
}

uint32_t CGUIManager::CountOpenWindows() {
    uint32_t n = 0;
    for (IGUIWindow* w : windows_)
        if (!w->IsClosing()) ++n;
    return n;
}

// Goes from the newest window to the oldest and leaves out those already closing. The windows are
// given a local copy of the parameters, not the caller's event.
void CGUIManager::BroadcastEvent(const SGUIWindowEvent* event) {
    if (event == nullptr) return;
    SGUIWindowParams p;
    std::memcpy(&p, event->params, sizeof p);
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (!(*it)->IsClosing()) (*it)->PostEvent(event->type, &p);
}

// The user pointer is the key: each one can have a single hook, and RemoveInputHook finds it by
// that pointer alone.
uint32_t CGUIManager::AddInputHook(InputHook hook, void* user) {
    for (auto& h : hooks_)
        if (h.second == user) return result::already_listed;
    hooks_.emplace_back(hook, user);
    return result::ok;
}

void CGUIManager::RemoveInputHook(void* user) {
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it)
        if (it->second == user) {
            hooks_.erase(it);
            return;
        }
}

// ---- input routing -------------------------------------------------------------------------

SEventAnswer CGUIManager::OnEvent(void* event) {
    auto* e = static_cast<SGUIEvent*>(event);
    if (e == nullptr || !enabled) return {0, 0};
    // A time of zero counts as unset and is replaced by the current frame time.
    if (e->time == 0) e->time = FrameTime();

    // Set once a device message has been turned into GUI flags. Events that arrive with their
    // flags already filled in leave it false and so pass the pointer checks further down.
    bool decoded = false;
    const inp::SInputMessage* m = e->message;
    const inp::SDeviceState* st = e->state;
    auto movePointer = [this](float x, float y) {
        const vec3 p = {x, y, 0};
        pointer_->SetPosition(&p);
    };
    if (m != nullptr) {
        switch (m->type) {
            case inp::MSG_DEVICE_STATE: {
                if (st == nullptr || st->device == nullptr) return {0, 0};
                const inp::SDeviceDesc* desc = st->device->GetDescription();
                const uint32_t kind = desc != nullptr ? desc->kind : 0;
                if (m->words[0] == 0) {
                    if (pointer_ != nullptr && pointer_->device == st->device) return {0, 0};
                    break;
                }
                if (kind != inp::DEVICE_TOUCH_SCREEN && kind != inp::DEVICE_RELATIVE_POINTER)
                    return {0, 0};
                if (pointer_ != nullptr) break;
                auto* p = new (std::nothrow) CGUIPointer();
                if (p == nullptr) return {0, 0};
                // The flag is set at the very end of the pointer's constructor, so zero means its
                // cursor could not be built.
                if (!p->cursorReady) {
                    p->Release();
                    return {0, 0};
                }
                pointer_ = p;
                // The overlay list only links the pointer. The manager keeps the creation
                // reference in pointer_.
                overlay_.push_back(p->base);
                p->device = st->device;
                // The pointer starts hidden, and until a show event arrives, decoded input is
                // dropped below.
                p->SetVisible(0);
                // On a touch screen only the cross-hair is switched off; the pointer itself still
                // tracks position and captures.
                if (st->kind == inp::DEVICE_TOUCH_SCREEN) p->SetCursorVisible(0);
                return {0, 0};
            }
            case inp::MSG_RELATIVE_MOTION:
                // The serial check stops one device state from moving the pointer twice.
                if (pointer_ != nullptr && st != nullptr && pointer_->lastSerial != st->serial &&
                    st->kind == inp::DEVICE_RELATIVE_POINTER && m->words[0] == 3) {
                    const vec3* at = pointer_->GetPosition();
                    // Vertical motion is subtracted: from (100, 50), a motion of 5 and 3 leads to
                    // (105, 47) and a dy of -3. Any fraction in the old position is cut off.
                    const int32_t x = static_cast<int32_t>(at->x) + m->words[1];
                    const int32_t y = static_cast<int32_t>(at->y) - m->words[2];
                    movePointer(static_cast<float>(x), static_cast<float>(y));
                    e->flags = st->buttonHeld ? (GUIEVENT_MOVE | GUIEVENT_HELD) : GUIEVENT_MOVE;
                    e->x = x, e->y = y;
                    e->dx = m->words[1];
                    e->dy = -m->words[2];
                    pointer_->lastSerial = st->serial;
                    decoded = true;
                }
                break;
            case inp::MSG_CUSTOM:
                if (messageCallback_ != nullptr) messageCallback_(e, 0);
                return {0, 0};
            case inp::MSG_BUTTON:
                e->id = static_cast<uint32_t>(m->words[0]);
                // A press also counts as held, while a release carries its flag alone.
                e->flags = m->words[1] != 0 ? (GUIEVENT_PRESS | GUIEVENT_HELD) : GUIEVENT_RELEASE;
                decoded = true;
                break;
            case inp::MSG_TOUCH: {
                if (pointer_ == nullptr || st == nullptr || st->kind != inp::DEVICE_TOUCH_SCREEN)
                    return {0, 0};
                const int32_t phase = m->words[1];
                // Only moves are filtered by serial. A press or release that shares a serial with
                // an earlier message still gets through, so no touch is left half finished.
                if (phase == 2 && st->serial == pointer_->lastSerial) break;  // undecoded
                if (phase == 2) {
                    e->flags = GUIEVENT_MOVE | GUIEVENT_HELD;
                    e->dx = m->words[4], e->dy = m->words[5];
                } else if (phase == 1) {
                    e->flags = GUIEVENT_RELEASE;
                    e->dx = e->dy = 0;
                } else if (phase == 0) {
                    e->flags = GUIEVENT_PRESS;
                    e->dx = e->dy = 0;
                } else {
                    return {0, 0};
                }
                e->x = m->words[2], e->y = m->words[3];
                e->id = static_cast<uint32_t>(m->words[0]);
                pointer_->lastSerial = st->serial;
                // The pointer has to be moved here, because the event's coordinates are read back
                // from it further down.
                movePointer(static_cast<float>(e->x), static_cast<float>(e->y));
                decoded = true;
                break;
            }
            default:
                break;
        }
    }

    if (pointer_ != nullptr) {
        pointer_->lastFlags = e->flags;
        // Showing the pointer ends here: neither hooks nor items see this event.
        if (e->flags & GUIEVENT_POINTER_SHOW) {
            if (!pointer_->IsVisible()) {
                movePointer(static_cast<float>(e->x), static_cast<float>(e->y));
                pointer_->SetVisible(1);
            }
            return {0, 0};
        }
        if (e->flags & GUIEVENT_POINTER_HIDE) {
            if (!pointer_->IsVisible()) return {0, 0};
            movePointer(static_cast<float>(e->x), static_cast<float>(e->y));
            pointer_->SetVisible(0);
            // Hiding doubles as a release, so that whoever holds a capture can end its press. With
            // no captures or listeners there is nobody to tell and the event stops.
            e->flags |= GUIEVENT_RELEASE;
            if (!pointer_->HasCaptures()) return {0, 0};
            decoded = true;
        }
        // Every event takes the pointer's position, which gives button messages, having no
        // coordinates of their own, a place to be hit-tested.
        const vec3* at = pointer_->GetPosition();
        e->x = static_cast<int32_t>(at->x);
        e->y = static_cast<int32_t>(at->y);
        if (decoded) {
            // Input from a hidden pointer is dropped. The hide event is let through because the
            // pointer has just been hidden above.
            if (!pointer_->IsVisible() && !(e->flags & GUIEVENT_POINTER_HIDE)) return {0, 0};
            e->pointer = pointer_;
        }
    } else if (decoded && !(e->flags & GUIEVENT_POINTER_HIDE)) {
        // Decoded device input needs a pointer to act for it.
        return {0, 0};
    }

    // Hooks see presses and releases ahead of any item, but they have no answer to give and cannot
    // stop the event.
    if (e->flags & (GUIEVENT_PRESS | GUIEVENT_RELEASE)) {
        const auto hooks = hooks_;  // a hook may remove itself
        for (auto& h : hooks) h.first(e, h.second);
    }
    // Moves with nothing held are not routed to listeners or items, and they do not count as input
    // for lastInputTime_.
    if ((e->flags & GUIEVENT_MOVE) && !(e->flags & GUIEVENT_HELD)) return {0, 0};
    lastInputTime_ = FrameTime();

    if (pointer_ != nullptr) {
        for (uint32_t k = 0; k < kGUIEventKinds; ++k) {
            if (!(e->flags & (1u << k))) continue;
            uint32_t count = 0;
            const uint64_t* ids = pointer_->Listeners(k, &count);
            // A copy, because a handler may add or drop listeners while the loop runs.
            const std::vector<uint64_t> listeners(ids, ids + count);
            for (uint64_t id : listeners) {
                // Listeners are kept by id, so one that has been destroyed is simply not found.
                // Its id is then removed from the pointer altogether.
                CBaseObject* b = FindObject(id, false);
                if (b == nullptr) {
                    pointer_->DropId(id);
                    continue;
                }
                e->target = id;
                // OnPreEvent gets the first chance, and a code of 1 from it means OnEvent is not
                // called.
                SEventAnswer a = b->object->OnPreEvent(e);
                if (a.code != 1) a = b->object->OnEvent(e);
                // An answer of 1 ends only the listener round for this kind. The captor, if there
                // is one, still gets the event.
                if (a.code == 1) {
                    e->target = 0;
                    break;
                }
            }
            // A captor ends the routing: its answer is returned whatever it is, and neither later
            // kinds nor the items under the pointer are tried.
            const uint64_t captor = pointer_->GetCapture(k);
            if (captor != 0) {
                CBaseObject* b = FindObject(captor, false);
                if (b == nullptr) {
                    pointer_->DropId(captor);
                    // The event was meant for an object that is gone. It is reported as handled so
                    // that it does not land on whatever item lies beneath.
                    return {1, 0};
                }
                e->target = captor;
                SEventAnswer a = b->object->OnPreEvent(e);
                if (a.code == 1) return a;
                return b->object->OnEvent(e);
            }
        }
    }

    const float x = static_cast<float>(e->x), y = static_cast<float>(e->y);
    // From the topmost item down, until one answers 1. Overlay objects are not tested.
    for (CBaseObject* b = items_.last; b != nullptr;) {
        // Read before the handlers run, since an item may take itself off the list while handling
        // the event.
        CBaseObject* below = ObjectList::prev(b);
        IRenderable* o = b->positional;
        if (o != nullptr && o->IsVisible() && o->IsEnabled() && Hit(o, x, y)) {
            SEventAnswer a = o->OnPreEvent(e);
            if (a.code == 1) return a;
            a = o->OnEvent(e);
            if (a.code == 1) return a;
        }
        b = below;
    }
    // What no item handled goes to the manager's own callback.
    if (enabled && eventCallback != nullptr) return eventCallback(e, this);
    return {0, 0};
}

}  // namespace ovix::gfx

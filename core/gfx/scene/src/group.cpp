// Renderable groups and arrays.

#include "ovixgfx/group.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gl.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// Passes events, transforms, culling and drawing from a container down to its children. A group
// keeps them in a linked list, an array in numbered slots that may be empty; both hand events to
// RouteToChildren and culling to CullContainer. Cull marks what lies outside the visible area and
// Render passes over marked children, so Cull has to run first for the marks to be current. The
// container takes over one reference to a child from the caller: Remove and RemoveAt hand it back,
// while RemoveAll, DeleteByName and the destructors release it.
uint32_t IRenderableGroup::DeleteByName(const char* name) {
    IRenderable* child = FindByName(name);
    if (child == nullptr) return 0;
    Remove(child);
    return child->Release();
}

// Children are asked from last to first, the reverse of the drawing order, so the one drawn on top
// gets a touch first. Answer code 1 ends the search; another code lets the event fall through to
// the child beneath and at last to the container's own callback. An event aimed at the container's
// id skips the children. A null event is tested at 0, 0 and still passed on.
SEventAnswer RouteToChildren(IObject* container, void* event, CBaseObject* const* children,
                             size_t count) {
    auto* e = static_cast<SGUIEvent*>(event);
    if (e == nullptr || e->target != container->GetId()) {
        const float x = e != nullptr ? static_cast<float>(e->x) : 0;
        const float y = e != nullptr ? static_cast<float>(e->y) : 0;
        for (size_t i = count; i-- > 0;) {
            CBaseObject* b = children[i];
            if (b == nullptr || b->positional == nullptr) continue;
            IRenderable* c = b->positional;
            if (!c->IsVisible() || !c->IsEnabled()) continue;
            // Refreshed before absEventBox is read, since the child may have moved since the last
            // event. Edges count as inside: with a box from 10 to 20 across, x = 20 still hits.
            c->UpdateEventBox();
            const float* box = c->absEventBox;
            if (x < box[0] || x > box[2] || y < box[1] || y > box[3]) continue;
            SEventAnswer a = c->OnPreEvent(event);
            if (a.code == 1) return a;
            a = c->OnEvent(event);
            if (a.code == 1) return a;
        }
    }
    // The container's enabled flag governs its own callback alone; the children have been asked by
    // now whatever it says.
    if (container->enabled && container->eventCallback != nullptr)
        return container->eventCallback(event, container);
    return {0, 0};
}

// Encloses the group's box, as the current OpenGL matrices project it, in a rectangle of whole
// window pixels. The caller must therefore have the matrices of this drawing pass loaded. The last
// two values of out are exclusive ends.
void BoxToWindow(IPositional* o, IRenderer* r, int32_t out[4]) {
    // A group draws nothing of its own: its box is a layout box, in the
    // units its children's positions take (the pixel scale of each axis),
    // as its touches are clipped and its children placed. Taken at the
    // display's one scale, as an image's extent is, it fell short of the
    // children placed to its edge where the screen's sides scale unlike.
    const SDisplayMetrics& d = DisplayMetrics();
    const float x[2] = {
        o->absPosition.x * d.pixelScale[0] + o->boundingBox[0] * d.pixelScale[0] * o->absScale.x,
        o->absPosition.x * d.pixelScale[0] + o->boundingBox[2] * d.pixelScale[0] * o->absScale.x};
    const float y[2] = {
        o->absPosition.y * d.pixelScale[1] + o->boundingBox[1] * d.pixelScale[1] * o->absScale.y,
        o->absPosition.y * d.pixelScale[1] + o->boundingBox[3] * d.pixelScale[1] * o->absScale.y};
    const float z = o->absPosition.z * d.pixelScale[2];
    GLfloat mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    const float* vp = r->GetViewport();
    // All four corners are projected and the extremes kept, because a rotated or mirrored matrix
    // can make a different corner the leftmost or lowest. The infinite starts let the first corner
    // set both ends.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (float cx : x)
        for (float cy : y) {
            float e[4], c[4];
            for (int i = 0; i < 4; ++i)
                e[i] = mv[i] * cx + mv[4 + i] * cy + mv[8 + i] * z + mv[12 + i];
            for (int i = 0; i < 4; ++i)
                c[i] = pr[i] * e[0] + pr[4 + i] * e[1] + pr[8 + i] * e[2] + pr[12 + i] * e[3];
            // A w of almost nothing would blow the division up, so 1 takes its place.
            const float w = std::fabs(c[3]) > 1e-12f ? c[3] : 1.0f;
            // The renderer's viewport holds edges, not a size: -1 maps to vp[0] and +1 to vp[2].
            // With edges 0 and 480 a projected 0 lands at 240.
            const float wx = vp[0] + (c[0] / w + 1) * 0.5f * (vp[2] - vp[0]);
            const float wy = vp[1] + (c[1] / w + 1) * 0.5f * (vp[3] - vp[1]);
            lo[0] = std::min(lo[0], wx), hi[0] = std::max(hi[0], wx);
            lo[1] = std::min(lo[1], wy), hi[1] = std::max(hi[1], wy);
        }
    // A pixel belongs to the box when its centre does, as for filled shapes.
    out[0] = static_cast<int32_t>(std::lround(lo[0]));
    // Rounding an edge finds the first pixel whose centre lies past it: 10.4 gives 10, with its
    // centre at 10.5, and 10.6 gives 11. A far edge of 20.4 gives 20, so pixel 19 is the last one
    // in. Two boxes that share an edge thus neither overlap nor leave a gap.
    out[1] = static_cast<int32_t>(std::lround(lo[1]));
    out[2] = static_cast<int32_t>(std::lround(hi[0]));
    out[3] = static_cast<int32_t>(std::lround(hi[1]));
}

namespace {
// A snapshot of the children, so a child may leave while it handles the event.
template <class F>
void ForEach(ObjectList& list, F f) {
    for (CBaseObject* e = list.first; e != nullptr;) {
        // Read before f runs, since f may take e out of the list and its link with it.
        CBaseObject* next = ObjectList::next(e);
        f(e);
        e = next;
    }
}

// Tests the container's own box first; when that is wholly outside, the children are not visited
// at all. Otherwise visible children are tested one by one, and hidden ones keep the mark they
// had.
void CullContainer(IRenderable* self, IRenderer* r, CBaseObject* const* children, size_t count) {
    const float* area = r->GetVisibleArea();
    self->UpdateBoundingBox();
    if (BoxOutside(self->absBoundingBox, area)) {
        self->SetCulled(1);
        return;
    }
    self->SetCulled(0);
    for (size_t i = 0; i < count; ++i) {
        CBaseObject* b = children[i];
        if (b == nullptr || b->positional == nullptr || !b->positional->IsVisible()) continue;
        // The transform is settled first, so the child's test works from its present position.
        b->positional->UpdateTransform();
        b->positional->Cull(r);
    }
}

// Copies the pointers in list order and adds no reference. A loop over the copy keeps its place
// when a handler adds or removes children.
std::vector<CBaseObject*> Snapshot(const ObjectList& list) {
    std::vector<CBaseObject*> v;
    v.reserve(list.count);
    for (CBaseObject* e = list.first; e != nullptr; e = ObjectList::next(e)) v.push_back(e);
    return v;
}
}  // namespace

// ---- group ---------------------------------------------------------------------------------

CRenderableGroup::CRenderableGroup() { Register(KIND_GROUP, CATEGORY_GUI, this, this); }

CRenderableGroup::~CRenderableGroup() { RemoveAll(); }

SEventAnswer CRenderableGroup::OnEvent(void* event) {
    if (clipping_ && event != nullptr) {
        // What cannot be seen cannot be touched: a touch outside the area
        // reaches none of the children, however far they reach.
        const auto* e = static_cast<const SGUIEvent*>(event);
        // The box must be current before the touch is compared with it. An event aimed at this
        // group by id passes the test wherever it lies. On a miss the call with no children leaves
        // just the group's own callback to answer.
        UpdateBoundingBox();
        const float ex = static_cast<float>(e->x), ey = static_cast<float>(e->y);
        if (e->target != GetId() && (ex < absBoundingBox[0] || ex > absBoundingBox[2] ||
                                     ey < absBoundingBox[1] || ey > absBoundingBox[3]))
            return RouteToChildren(this, event, nullptr, 0);
    }
    const std::vector<CBaseObject*> kids = Snapshot(children_);
    return RouteToChildren(this, event, kids.data(), kids.size());
}

void CRenderableGroup::UpdateTransform() {
    // Taken before DefaultUpdateTransform, so the children receive the flags that caused this pass
    // whatever that call leaves set. With no flags the children are not visited; a change pending
    // on a child alone is picked up by the UpdateTransform calls in Render and CullContainer.
    const uint16_t flags = GetDirtyFlags();
    if (flags == 0) return;
    DefaultUpdateTransform();
    for (CBaseObject* e = children_.first; e != nullptr; e = ObjectList::next(e)) {
        if (e->positional == nullptr) continue;
        e->positional->AddFlags(flags);
        e->positional->UpdateTransform();
    }
}

uint32_t CRenderableGroup::SetRenderer(IRenderer* r) {
    ForEach(children_, [r](CBaseObject* e) {
        if (e->positional != nullptr && e->positional->IsVisible()) e->positional->SetRenderer(r);
    });
    return 0;
}

uint32_t CRenderableGroup::Render(IRenderer* r, uint32_t flags) {
    if (clipping_) {
        int32_t rect[4];
        BoxToWindow(this, r, rect);
        r->PushClip(rect);
        // The test below uses the clip the renderer reports after the push, not rect itself, so it
        // goes by what really limits the drawing.
        int32_t in_force[4] = {};
        // Nothing of the children can show through an empty clip.
        if (r->GetClip(in_force) && (in_force[2] <= in_force[0] || in_force[3] <= in_force[1])) {
            // The push is undone on this early way out too; left in place, it would go on clipping
            // whatever is drawn next.
            r->PopClip();
            return 0;
        }
    }
    for (CBaseObject* e = children_.first; e != nullptr; e = ObjectList::next(e)) {
        IRenderable* c = e->positional;
        if (c == nullptr || !c->IsVisible() || (c->culled & 1)) continue;
        c->UpdateTransform();
        c->Render(r, flags);
    }
    // clipping_ is read a second time here, so it must not change while the children draw, or push
    // and pop no longer pair up.
    if (clipping_) r->PopClip();
    return 0;
}

void CRenderableGroup::Cull(IRenderer* r) {
    const std::vector<CBaseObject*> kids = Snapshot(children_);
    CullContainer(this, r, kids.data(), kids.size());
}

void CRenderableGroup::SetChildrenCulled(uint8_t state) {
    for (CBaseObject* e = children_.first; e != nullptr; e = ObjectList::next(e)) {
        if (e->positional == nullptr) continue;
        e->positional->UpdateTransform();
        e->positional->SetCulled(state);
    }
}

// A child that sits in a list, this one or another, is refused and must be removed from there
// first. No reference is added: the group takes over the caller's. A child at the front is drawn
// first, and so lies beneath the others.
uint32_t CRenderableGroup::Add(IRenderable* child, uint32_t atFront) {
    if (child == nullptr) return result::bad_argument;
    CBaseObject* b = child->base;
    if (b == nullptr || b->OwnerList() != nullptr) return result::already_listed;
    if (atFront)
        children_.push_front(b);
    else
        children_.push_back(b);
    child->SetParent(this);
    return result::ok;
}

uint32_t CRenderableGroup::Insert(IRenderable* child, IRenderable* anchor, uint32_t after) {
    if (child == nullptr || anchor == nullptr) return result::bad_argument;
    CBaseObject* b = child->base;
    CBaseObject* a = anchor->base;
    // Tested before the anchor's list, which also turns away a child given as its own anchor once
    // it is listed.
    if (b == nullptr || b->OwnerList() != nullptr) return result::already_listed;
    // An anchor that is not a child of this group is refused.
    if (a == nullptr || a->OwnerList() != &children_) return result::not_listed;
    if (after)
        children_.insert_after(a, b);
    else
        children_.insert_before(a, b);
    child->SetParent(this);
    return result::ok;
}

uint32_t CRenderableGroup::Remove(IRenderable* child) {
    if (child == nullptr) return result::bad_argument;
    CBaseObject* b = child->base;
    if (b == nullptr || b->OwnerList() != &children_) return result::failed;
    // Done while b is still linked, as its link is needed to find the next child. With children A,
    // B, C and the cursor on A, removing A puts the cursor on B, so a walk goes on with Current;
    // calling Next would skip to C.
    if (cursor_ == b) cursor_ = ObjectList::next(b);
    children_.remove(b);
    child->SetParent(nullptr);
    return result::ok;
}

void CRenderableGroup::RemoveAll() {
    while (CBaseObject* e = children_.first) {
        // The child leaves the list before its reference goes, so code run by Release no longer
        // finds it here. Starting again from first each time keeps the loop right even if that
        // code changes the list.
        children_.remove(e);
        if (cursor_ == e) cursor_ = nullptr;
        if (e->positional != nullptr) e->positional->SetParent(nullptr);
        e->object->Release();
    }
    cursor_ = nullptr;
}

// Where several children share a name, the first in the list wins.
IRenderable* CRenderableGroup::FindByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (CBaseObject* e = children_.first; e != nullptr; e = ObjectList::next(e))
        if (NamesEqual(e->object->name, name)) return e->positional;
    return nullptr;
}

uint32_t CRenderableGroup::First() {
    if (children_.count == 0) return 0;
    cursor_ = children_.first;
    return 1;
}

// Running off the end leaves the cursor null, and further calls return 0 until First starts a new
// walk.
uint32_t CRenderableGroup::Next() {
    if (children_.count == 0 || cursor_ == nullptr) return 0;
    cursor_ = ObjectList::next(cursor_);
    return cursor_ != nullptr ? 1 : 0;
}

IRenderable* CRenderableGroup::Current() {
    if (children_.count == 0 || cursor_ == nullptr) return nullptr;
    return cursor_->positional;
}

// ---- array ---------------------------------------------------------------------------------

CRenderableArray::CRenderableArray() { Register(KIND_GROUP, CATEGORY_GUI, this, this); }

CRenderableArray::~CRenderableArray() {
    for (CBaseObject*& slot : slots_) {
        CBaseObject* b = slot;
        // The slot is emptied before the release, so code run by Release meets an empty slot and
        // not a child on its way out.
        slot = nullptr;
        if (b == nullptr) continue;
        if (b->positional != nullptr) b->positional->SetParent(nullptr);
        b->object->Release();
    }
}

SEventAnswer CRenderableArray::OnEvent(void* event) {
    // A copy, because a handler may call SetAt, which can move the slots' storage.
    const std::vector<CBaseObject*> kids = slots_;
    return RouteToChildren(this, event, kids.data(), kids.size());
}

void CRenderableArray::UpdateTransform() {
    const uint16_t flags = GetDirtyFlags();
    if (flags == 0) return;
    DefaultUpdateTransform();
    for (CBaseObject* b : slots_) {
        if (b == nullptr || b->positional == nullptr) continue;
        b->positional->AddFlags(flags);
        b->positional->UpdateTransform();
    }
}

uint32_t CRenderableArray::SetRenderer(IRenderer* r) {
    for (CBaseObject* b : std::vector<CBaseObject*>(slots_))
        if (b != nullptr && b->positional != nullptr && b->positional->IsVisible())
            b->positional->SetRenderer(r);
    return 0;
}

uint32_t CRenderableArray::Render(IRenderer* r, uint32_t flags) {
    // Goes by index and asks for the size at each step, so a child that grows the array while
    // drawing does not invalidate the loop.
    for (size_t i = 0; i < slots_.size(); ++i) {
        CBaseObject* b = slots_[i];
        if (b == nullptr || b->positional == nullptr) continue;
        IRenderable* c = b->positional;
        if (!c->IsVisible() || (c->culled & 1)) continue;
        c->UpdateTransform();
        c->Render(r, flags);
    }
    return 0;
}

void CRenderableArray::Cull(IRenderer* r) {
    const std::vector<CBaseObject*> kids = slots_;
    CullContainer(this, r, kids.data(), kids.size());
}

void CRenderableArray::SetChildrenCulled(uint8_t state) {
    for (CBaseObject* b : slots_) {
        if (b == nullptr || b->positional == nullptr) continue;
        b->positional->UpdateTransform();
        b->positional->SetCulled(state);
    }
}

uint32_t CRenderableArray::SetAt(uint32_t index, IRenderable* child) {
    if (child == nullptr) return result::bad_argument;
    // Index 0xFFFFFFFF cannot grow to index + 1 slots.
    if (index == 0xFFFFFFFFu) return result::bad_argument;
    if (index >= slots_.size()) {
        try {
            // Growing leaves the slots in between null: index 5 on an array of two gives six
            // slots, with 2 to 4 empty. That is why the loops over slots_ test for null.
            slots_.resize(static_cast<size_t>(index) + 1, nullptr);
        } catch (const std::bad_alloc&) {
            return result::out_of_memory;
        }
    }
    slots_[index] = child->base;
    child->SetParent(this);
    return result::ok;
}

// The slot stays as an empty one, so the other children keep their indices. The reference goes
// back to the caller.
uint32_t CRenderableArray::RemoveAt(uint32_t index) {
    if (index >= slots_.size() || slots_[index] == nullptr) return result::failed;
    CBaseObject* b = slots_[index];
    if (b->positional != nullptr) b->positional->SetParent(nullptr);
    slots_[index] = nullptr;
    return result::ok;
}

IRenderable* CRenderableArray::FindByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (CBaseObject* b : slots_)
        if (b != nullptr && NamesEqual(b->object->name, name)) return b->positional;
    return nullptr;
}

uint32_t CRenderableArray::First() {
    if (slots_.empty()) return 0;
    cursor_ = 0;
    return 1;
}

// Counts empty slots as steps. With A, null, B, First and two calls of Next return 1, and Current
// gives A, null, B in turn; the end is told by Next returning 0, not by a null from Current.
uint32_t CRenderableArray::Next() {
    if (slots_.empty() || cursor_ >= slots_.size()) return 0;
    ++cursor_;
    return cursor_ < slots_.size() ? 1 : 0;
}

IRenderable* CRenderableArray::Current() {
    if (slots_.empty() || cursor_ >= slots_.size() || slots_[cursor_] == nullptr) return nullptr;
    return slots_[cursor_]->positional;
}

}  // namespace ovix::gfx

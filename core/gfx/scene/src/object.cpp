// The object model's shared bodies: identity, events, transform update,
// alignment, registration and the base part's destruction.

#include "ovixgfx/object.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ovixgfx/module_services.h"
#include "oxalib/text.h"

namespace ovix::gfx {

// Gives scene objects their shared state: a name and callbacks, a local transform with a cached
// absolute one, and an entry in a global registry. Setters write the local value and raise a dirty
// bit; DefaultUpdateTransform later combines local values with the parent's absolute ones, then
// marks the absolute boxes stale for UpdateBoundingBox and UpdateEventBox. A parent therefore has
// to be updated before its children, and the boxes after the transform. PushTransform turns the
// cached result into GL matrix calls, and BoxOutside does the culling test. The float comparisons
// at the top use an absolute tolerance near zero and a relative one for large values.
bool IsZero(float v) { return std::fabs(v) <= 1e-6f * std::max(1.0f, std::fabs(v)); }
bool IsOne(float v) { return std::fabs(v - 1.0f) <= 1e-6f * std::max(1.0f, std::fabs(v)); }
bool NearlyEqual(float a, float b) {
    return std::fabs(a - b) <= 1e-6f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

namespace {
// ASCII capitals are folded inline; bytes from 0x7f up go to the library's lower-case mapping. The
// argument is unsigned so that high bytes do not arrive as negative values.
int32_t Fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    if (c >= 0x7f) return oxa::strings::char_to_lower(c);
    return c;
}
}  // namespace

// Case-insensitive comparison. A null name matches nothing, not even another null. Testing one
// string for the terminator is enough, because the folded characters have just compared equal.
bool NamesEqual(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    for (;; ++a, ++b) {
        if (Fold(static_cast<unsigned char>(*a)) != Fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

// ---- IObject -------------------------------------------------------------------------------

void IObject::SetName(const char* text) {
    // Copies at most size - 1 characters over a zeroed buffer, so the last byte stays zero and
    // longer text is cut. Null leaves an empty name. The text must not point into name itself,
    // which is wiped first.
    std::memset(name, 0, sizeof name);
    if (text != nullptr) std::strncpy(name, text, sizeof name - 1);
}

// Has an effect only in builds without NDEBUG; otherwise the text is dropped.
void IObject::SetDebugName(const char* text) {
#ifndef NDEBUG
    std::memset(debugName, 0, sizeof debugName);
    if (text != nullptr) std::strncpy(debugName, text, sizeof debugName - 1);
#else
    (void)text;
#endif
}

// A disabled object, or one without a callback, answers {0, 0}.
SEventAnswer IObject::OnEvent(void* event) {
    if (enabled && eventCallback != nullptr) return eventCallback(event, this);
    return {0, 0};
}

SEventAnswer IObject::OnPreEvent(void* event) {
    if (enabled && preEventCallback != nullptr) return preEventCallback(event, this);
    return {0, 0};
}

// The new value is stored before the callback runs, so the callback reads the current state.
// Setting the same value again does not call it.
void IObject::SetCulled(uint8_t value) {
    const uint8_t old = culled;
    culled = value;
    if (old != value && culledCallback != nullptr) culledCallback(this);
}

// ---- IPositional ---------------------------------------------------------------------------

IPositional::~IPositional() {
    // The object owns refreshData and ends its life here.
    if (refreshData != nullptr) refreshData->Destroy();
}

// Changes the local value alone; absPosition keeps its old content until the next transform
// update.
void IPositional::Move(const vec3* v) {
    position.x += v->x, position.y += v->y, position.z += v->z;
    dirtyFlags |= DIRTY_POSITION;
}
void IPositional::MoveX(float v) { position.x += v, dirtyFlags |= DIRTY_POSITION; }
void IPositional::MoveY(float v) { position.y += v, dirtyFlags |= DIRTY_POSITION; }
void IPositional::SetPosition(const vec3* v) { position = *v, dirtyFlags |= DIRTY_POSITION; }
void IPositional::SetX(float v) { position.x = v, dirtyFlags |= DIRTY_POSITION; }
void IPositional::SetY(float v) { position.y = v, dirtyFlags |= DIRTY_POSITION; }
void IPositional::SetRotation(const vec3* v) { rotation = *v, dirtyFlags |= DIRTY_ROTATION; }
void IPositional::SetScale(const vec3* v) { scale = *v, dirtyFlags |= DIRTY_SCALE; }
void IPositional::MulScale(const vec3* v) {
    scale.x *= v->x, scale.y *= v->y, scale.z *= v->z;
    dirtyFlags |= DIRTY_SCALE;
}

// Right wins over centre, and centre over left; with none of them set, x is left alone and the
// offset is ignored. For width 200, an object 50 wide and offset 5, x becomes 155, 80 or 5.
void IPositional::AlignX(uint32_t flags, float width, float offset) {
    const float w = (flags & ALIGN_BOX_SIZE) ? boundingBox[2] - boundingBox[0] : GetWidth();
    float x;
    if (flags & ALIGN_RIGHT)
        x = width - w;
    else if (flags & ALIGN_HCENTER)
        x = (width - w) * 0.5f;
    else if (flags & ALIGN_LEFT)
        x = 0;
    else
        return;
    SetX(x + offset);
}

// Y grows upwards: bottom is 0 and top is height - h. With height 100 and h 20, top gives 80,
// centre 40 and bottom 0, before the offset.
void IPositional::AlignY(uint32_t flags, float height, float offset) {
    const float h = (flags & ALIGN_BOX_SIZE) ? boundingBox[3] - boundingBox[1] : GetHeight();
    float y;
    if (flags & ALIGN_TOP)
        y = height - h;
    else if (flags & ALIGN_VCENTER)
        y = (height - h) * 0.5f;
    else if (flags & ALIGN_BOTTOM)
        y = 0;
    else
        return;
    SetY(y + offset);
}

// A null container means the parent; without either, nothing moves.
void IPositional::AlignXIn(uint32_t flags, IPositional* container, float offset) {
    if (container == nullptr) container = parent;
    if (container == nullptr) return;
    AlignX(flags, container->boundingBox[2] - container->boundingBox[0], offset);
}

void IPositional::AlignYIn(uint32_t flags, IPositional* container, float offset) {
    if (container == nullptr) container = parent;
    if (container == nullptr) return;
    AlignY(flags, container->boundingBox[3] - container->boundingBox[1], offset);
}

// The axes are independent, so flags naming only a horizontal alignment leave y untouched.
void IPositional::Align(uint32_t flags, const float size[2], const float offset[2]) {
    AlignX(flags, size[0], offset[0]);
    AlignY(flags, size[1], offset[1]);
}

void IPositional::AlignIn(uint32_t flags, IPositional* container, const float offset[2]) {
    if (container == nullptr) container = parent;
    if (container == nullptr) return;
    const float size[2] = {container->boundingBox[2] - container->boundingBox[0],
                           container->boundingBox[3] - container->boundingBox[1]};
    Align(flags, size, offset);
}

// Recomputes just the absolute parts whose dirty bits are set. The parent's absolute values are
// read as they stand and are not refreshed here.
void IPositional::DefaultUpdateTransform() {
    const uint32_t generation = Module().layoutGeneration;
    // The hook runs once per layout generation, and before the dirty test, so that any change it
    // makes to the local values is picked up in this same pass.
    if (refreshStamp != generation && refreshHook != nullptr) {
        refreshHook(this, refreshData);
        refreshStamp = generation;
    }
    if ((dirtyFlags & 0x1f) == 0) return;
    const bool hasParent = HasParent();
    const SDisplayMetrics& d = DisplayMetrics();
    if (dirtyFlags & DIRTY_POSITION) {
        absPosition = position;
        // The stretch applies to the local part only, before the parent is added. Local x 30 with
        // stretch 1.5 under a parent at 100 gives 30 / 1.5 + 100 = 120.
        if (transformBits & TRANSFORM_STRETCH_X) absPosition.x /= d.unitStretch[0];
        if (transformBits & TRANSFORM_STRETCH_Y) absPosition.y /= d.unitStretch[1];
        if (hasParent) {
            absPosition.x += parent->absPosition.x;
            absPosition.y += parent->absPosition.y;
            absPosition.z += parent->absPosition.z;
        }
        const bool any = !IsZero(absPosition.x) || !IsZero(absPosition.y) || !IsZero(absPosition.z);
        // Records whether a translation is needed at all, which lets PushTransform leave out the
        // GL call.
        transformBits = (transformBits & ~TRANSFORM_TRANSLATE) | (any ? TRANSFORM_TRANSLATE : 0);
    }
    if (dirtyFlags & DIRTY_ROTATION) {
        // Rotations are summed axis by axis with the parent's, not composed as matrices.
        absRotation = rotation;
        if (hasParent) {
            absRotation.x += parent->absRotation.x;
            absRotation.y += parent->absRotation.y;
            absRotation.z += parent->absRotation.z;
        }
        const bool any = !IsZero(absRotation.x) || !IsZero(absRotation.y) || !IsZero(absRotation.z);
        transformBits = (transformBits & ~TRANSFORM_ROTATE) | (any ? TRANSFORM_ROTATE : 0);
    }
    if (dirtyFlags & DIRTY_SCALE) {
        absScale = scale;
        if (hasParent) {
            absScale.x *= parent->absScale.x;
            absScale.y *= parent->absScale.y;
            absScale.z *= parent->absScale.z;
        }
        // Scale multiplies down the tree, so its neutral value is one rather than zero.
        const bool any = !IsOne(absScale.x) || !IsOne(absScale.y) || !IsOne(absScale.z);
        transformBits = (transformBits & ~TRANSFORM_SCALE) | (any ? TRANSFORM_SCALE : 0);
    }
    // Overwrites the whole flag set. An override that needs to know whether DIRTY_BOX was set has
    // to copy the flags before calling this.
    dirtyFlags = DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX;
}

namespace {
// Scales and then moves a box; rotation plays no part. A span of 0 to 10 with scale 2 and position
// 5 becomes 5 to 25.
void AbsBox(const float in[4], float out[4], const vec3& p, const vec3& s) {
    out[0] = in[0] * s.x + p.x;
    out[1] = in[1] * s.y + p.y;
    out[2] = in[2] * s.x + p.x;
    out[3] = in[3] * s.y + p.y;
}
}  // namespace

// Lazy: works from the absPosition and absScale of the last transform update and clears its own
// bit only, leaving the event box to its own call.
void IPositional::UpdateBoundingBox() {
    if (!(dirtyFlags & DIRTY_ABS_BOX)) return;
    AbsBox(boundingBox, absBoundingBox, absPosition, absScale);
    dirtyFlags &= ~DIRTY_ABS_BOX;
}

void IPositional::UpdateEventBox() {
    if (!(dirtyFlags & DIRTY_ABS_EVENT_BOX)) return;
    AbsBox(eventBox, absEventBox, absPosition, absScale);
    dirtyFlags &= ~DIRTY_ABS_EVENT_BOX;
}

// Position, rotation and scale are marked even for a null parent, since the absolute values depend
// on who the parent is. The box bits are raised only where a side differs from the parent's.
void IPositional::SetParent(IPositional* p) {
    parent = p;
    if (p != nullptr) {
        for (int i = 0; i < 4; ++i) {
            if (!NearlyEqual(boundingBox[i], p->boundingBox[i])) dirtyFlags |= DIRTY_BOX;
            if (!NearlyEqual(eventBox[i], p->eventBox[i])) dirtyFlags |= DIRTY_EVENT_BOX;
        }
    }
    dirtyFlags |= DIRTY_POSITION | DIRTY_ROTATION | DIRTY_SCALE;
}

// Either pointer may be null. Sizes are the local box divided by the unit stretch: a box 300 wide
// with stretch 1.5 reports 200.
void IPositional::GetSize(float* width, float* height) {
    const SDisplayMetrics& d = DisplayMetrics();
    if (width != nullptr) *width = (boundingBox[2] - boundingBox[0]) / d.unitStretch[0];
    if (height != nullptr) *height = (boundingBox[3] - boundingBox[1]) / d.unitStretch[1];
}

float IPositional::GetWidth() {
    return (boundingBox[2] - boundingBox[0]) / DisplayMetrics().unitStretch[0];
}

float IPositional::GetHeight() {
    return (boundingBox[3] - boundingBox[1]) / DisplayMetrics().unitStretch[1];
}

// The pointer refers to the object's own field, so its content changes with later updates.
const vec3* IPositional::UpdateAbsolutePosition() {
    UpdateTransform();
    return &absPosition;
}

void IPositional::SetBoxes(float x1, float y1, float x2, float y2) {
    boundingBox[0] = eventBox[0] = x1;
    boundingBox[1] = eventBox[1] = y1;
    boundingBox[2] = eventBox[2] = x2;
    boundingBox[3] = eventBox[3] = y2;
    AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX | DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX);
}

// ---- CBaseObject ---------------------------------------------------------------------------

void CBaseObject::Register(int32_t kind, uint32_t cat, IObject* obj, IRenderable* pos) {
    SObjectRegistry* r = Registry();
    const uint64_t newId = r != nullptr ? ++r->nextId : 0;
    category = cat;
    object = obj;
    positional = pos;
    obj->id = newId;
    obj->kind = kind;
    obj->base = this;
    if (pos != nullptr) {
        // Starts from the identity transform and resolves it at once, so the absolute values are
        // valid before the object is entered in the map.
        const vec3 zero = {0, 0, 0}, one = {1, 1, 1};
        pos->SetPosition(&zero);
        pos->SetRotation(&zero);
        pos->SetScale(&one);
        pos->DefaultUpdateTransform();
    }
    if (r != nullptr) {
        std::lock_guard<oxa::threads::mutex> guard(r->objects.mutex());
        r->objects.container()[newId] = this;
    }
}

CBaseObject::~CBaseObject() {
    if (SObjectRegistry* r = Registry(); r != nullptr && object != nullptr) {
        std::lock_guard<oxa::threads::mutex> guard(r->objects.mutex());
        auto it = r->objects.container().find(object->id);
        // The entry is erased only if it still points at this object, so another object stored
        // under the same id keeps its place.
        if (it != r->objects.container().end() && it->second == this)
            r->objects.container().erase(it);
    }
    // The registry lock has been released by now, so the list removal and the user data's Destroy
    // run without it.
    if (owner_list != nullptr) owner_list->remove(this);
    StoreUserData(nullptr);
}

// Takes ownership of data. The new pointer is in place before the old one is destroyed, and
// storing the same pointer again does not destroy it.
void CBaseObject::StoreUserData(IDestroyable* data) {
    IDestroyable* old = userData;
    userData = data;
    if (old != nullptr && old != data) old->Destroy();
}

// Returns true only after glPushMatrix, so the caller must call PopTransform exactly when it gets
// true; an unmatched pop would upset the matrix stack.
bool PushTransform(IPositional* owner) {
    if (owner == nullptr || (owner->transformBits & 7) == 0) return false;
    glPushMatrix();
    if (owner->transformBits & TRANSFORM_TRANSLATE) {
        const float* s = DisplayMetrics().pixelScale;
        glTranslatef(owner->absPosition.x * s[0], owner->absPosition.y * s[1],
                     owner->absPosition.z * s[2]);
    }
    if (owner->transformBits & TRANSFORM_ROTATE) {
        // GL applies the last call first: vertices are scaled, then turned about z, y and x, and
        // finally moved. Reordering these calls changes the picture. Angles are in degrees.
        glRotatef(owner->absRotation.x, 1, 0, 0);
        glRotatef(owner->absRotation.y, 0, 1, 0);
        glRotatef(owner->absRotation.z, 0, 0, 1);
    }
    if (owner->transformBits & TRANSFORM_SCALE)
        glScalef(owner->absScale.x, owner->absScale.y, owner->absScale.z);
    return true;
}

void PopTransform() { glPopMatrix(); }

// Touching edges count as outside: a box starting at x 10 is outside an area ending at x 10. An
// empty box strictly within the area is not outside.
bool BoxOutside(const float box[4], const float area[4]) {
    return box[1] >= area[3] || box[3] <= area[1] || box[0] >= area[2] || box[2] <= area[0];
}

}  // namespace ovix::gfx

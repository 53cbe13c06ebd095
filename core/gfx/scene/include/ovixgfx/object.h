#pragma once
// The object model: every graphics object is used through IObject (identity,
// name, enabled flag, event callbacks, culled flag, user data), IPositional
// (local and absolute transform, parent, boxes, alignment, the per-frame
// transform update) and IRenderable (renderer notice, drawing, culling,
// visibility, material), and carries the base part CBaseObject with its
// registry entry, reference count, list link and user data.
//
// Threads: objects are used on the frame thread only. Registration and
// destruction take the registry's mutex (the texture loader looks ids up);
// reference counts are atomic.

#include <cstdint>

#include "ovixgfx/base.h"
#include "ovixgfx/material.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::gfx {

class IObject;
class IPositional;
class IRenderable;
class IRenderer;
class CBaseObject;

// Object kinds.
enum EObjectKind : int32_t {
    KIND_PRIMITIVE = 0,
    KIND_RENDERER = 1,
    KIND_VERTEX_BUFFER = 2,
    KIND_CAMERA = 3,
    KIND_TEXTURE = 4,
    KIND_LINE_GROUP = 5,
    KIND_PARTICLE_GROUP = 6,
    KIND_VERTEX_GROUP = 7,
    KIND_GUI_MANAGER = 8,
    KIND_GUI_WINDOW = 9,
    KIND_GROUP = 10,
    KIND_GUI_POINTER = 11,
    KIND_BUTTON = 12,
    KIND_SLIDER = 13,
    KIND_TEXT_LABEL = 14,
    KIND_MULTI_TEXT_LABEL = 15,
    KIND_FONT = 16,
};

// Render categories: which renderer list an object belongs to.
enum ERenderCategory : uint32_t {
    CATEGORY_NONE = 0,
    CATEGORY_CAMERA = 1,
    CATEGORY_SCENE = 2,
    CATEGORY_GUI = 3,
};

// Transform-dirty flags.
inline constexpr uint16_t DIRTY_POSITION = 0x01;
inline constexpr uint16_t DIRTY_ROTATION = 0x02;
inline constexpr uint16_t DIRTY_SCALE = 0x04;
inline constexpr uint16_t DIRTY_BOX = 0x08;
inline constexpr uint16_t DIRTY_EVENT_BOX = 0x10;
inline constexpr uint16_t DIRTY_ABS_BOX = 0x20;
inline constexpr uint16_t DIRTY_ABS_EVENT_BOX = 0x40;

// Transform bits.
inline constexpr uint16_t TRANSFORM_TRANSLATE = 0x001;
inline constexpr uint16_t TRANSFORM_ROTATE = 0x002;
inline constexpr uint16_t TRANSFORM_SCALE = 0x004;
inline constexpr uint16_t TRANSFORM_STRETCH_X = 0x080;
inline constexpr uint16_t TRANSFORM_STRETCH_Y = 0x100;

// Align flags.
inline constexpr uint32_t ALIGN_LEFT = 0x01;
inline constexpr uint32_t ALIGN_RIGHT = 0x02;
inline constexpr uint32_t ALIGN_HCENTER = 0x04;
inline constexpr uint32_t ALIGN_VCENTER = 0x08;
inline constexpr uint32_t ALIGN_TOP = 0x10;
inline constexpr uint32_t ALIGN_BOTTOM = 0x20;
inline constexpr uint32_t ALIGN_BOX_SIZE = 0x80;

// event is the GUI input-event record (SGUIEvent) for GUI routing.
using EventCallback = SEventAnswer (*)(void* event, IObject* object);
using CulledCallback = void (*)(IObject* object);
using RefreshHook = void (*)(IObject* object, IDestroyable* refreshData);

class IObject : public IUserData, public IRefCounted {
public:
    uint64_t id = 0;
    int32_t kind = 0;
    CBaseObject* base = nullptr;
    EventCallback eventCallback = nullptr;
    EventCallback preEventCallback = nullptr;
    CulledCallback culledCallback = nullptr;
    char name[32] = {};
    // The debug name: kept only by builds with assertions, for the object
    // tree a test reads; never searched by name.
    char debugName[32] = {};
    uint8_t enabled = 1;
    uint8_t culled = 0;

    virtual int32_t GetKind() { return kind; }
    virtual uint64_t GetId() { return id; }
    virtual const char* GetName() { return name; }
    // Keeps the first 31 bytes; null empties the name.
    virtual void SetName(const char* text);
    // A name for people reading the object tree. Release builds keep nothing;
    // builds with assertions keep the first 31 bytes (null empties it).
    virtual void SetDebugName(const char* text);
    // The kept debug name, "" when none is kept.
    virtual const char* GetDebugName() { return debugName; }
    // The text is ignored by every object.
    virtual void SetTag(const char* text) {}
    virtual void SetEnabled(uint8_t value) { enabled = value; }
    virtual uint8_t IsEnabled() { return enabled; }
    virtual void SetEventCallback(EventCallback fn) { eventCallback = fn; }
    // enabled and with a callback: the callback's answer; else (0, 0).
    virtual SEventAnswer OnEvent(void* event);
    virtual void SetPreEventCallback(EventCallback fn) { preEventCallback = fn; }
    virtual SEventAnswer OnPreEvent(void* event);
    virtual void SetCulled(uint8_t value);
    virtual uint8_t IsCulled() { return culled; }
    virtual void SetCulledCallback(CulledCallback fn) { culledCallback = fn; }

protected:
    IObject() = default;
    ~IObject() override = default;
};

class IPositional : public IObject {
public:
    uint16_t dirtyFlags = 0x7f;
    uint16_t transformBits = 0;
    IPositional* parent = nullptr;  // not a reference
    uint32_t refreshStamp = 0;
    RefreshHook refreshHook = nullptr;
    IDestroyable* refreshData = nullptr;  // owned
    vec3 position = {0, 0, 0};
    vec3 rotation = {0, 0, 0};
    vec3 scale = {1, 1, 1};
    vec3 absPosition = {0, 0, 0};
    vec3 absRotation = {0, 0, 0};
    vec3 absScale = {1, 1, 1};
    float boundingBox[4] = {};
    float eventBox[4] = {};
    float absBoundingBox[4] = {};
    float absEventBox[4] = {};

    virtual IPositional* GetParent() { return parent; }
    virtual bool HasParent() { return parent != nullptr; }
    virtual void Move(const vec3* v);
    virtual void MoveX(float v);
    virtual void MoveY(float v);
    virtual void SetPosition(const vec3* v);
    virtual void SetX(float v);
    virtual void AlignX(uint32_t flags, float width, float offset);
    virtual void AlignXIn(uint32_t flags, IPositional* container, float offset);
    virtual void AlignY(uint32_t flags, float height, float offset);
    virtual void AlignYIn(uint32_t flags, IPositional* container, float offset);
    virtual void Align(uint32_t flags, const float size[2], const float offset[2]);
    virtual void AlignIn(uint32_t flags, IPositional* container, const float offset[2]);
    virtual void SetY(float v);
    virtual void SetRotation(const vec3* v);
    virtual void SetScale(const vec3* v);
    virtual void MulScale(const vec3* v);
    virtual const vec3* GetPosition() { return &position; }
    virtual const vec3* GetRotation() { return &rotation; }
    virtual const vec3* GetScale() { return &scale; }
    virtual const vec3* GetAbsolutePosition() { return &absPosition; }
    virtual const vec3* GetAbsoluteRotation() { return &absRotation; }
    virtual const vec3* GetAbsoluteScale() { return &absScale; }
    virtual void UpdateTransform() { DefaultUpdateTransform(); }
    virtual void UpdateBoundingBox();
    virtual void UpdateEventBox();
    virtual uint16_t GetDirtyFlags() { return dirtyFlags; }
    virtual void AddFlags(uint16_t bits) { dirtyFlags |= bits; }
    virtual void SetParent(IPositional* p);
    // Size in design units: the box divided by the display's unit stretch.
    virtual void GetSize(float* width, float* height);
    virtual float GetWidth();
    virtual float GetHeight();
    virtual const vec3* UpdateAbsolutePosition();

    // The shared body of UpdateTransform, which overrides call.
    void DefaultUpdateTransform();
    // Sets the four box values and marks boxes and derived boxes dirty.
    void SetBoxes(float x1, float y1, float x2, float y2);

protected:
    IPositional() = default;
    ~IPositional() override;
};

class IRenderable : public IPositional {
public:
    uint8_t visible = 1;

    // Renderer notice: given when a renderer gets (renderer) or loses (null)
    // its device; containers pass it on to visible children.
    virtual uint32_t SetRenderer(IRenderer* renderer) = 0;
    virtual uint32_t Render(IRenderer* renderer, uint32_t flags) = 0;
    virtual void Cull(IRenderer* renderer) = 0;
    // Containers set every child's culled flag.
    virtual void SetChildrenCulled(uint8_t state) {}
    virtual void SetVisible(uint8_t value) { visible = value; }
    virtual void ToggleVisible() { visible ^= 1; }
    virtual uint8_t IsVisible() { return visible; }
    virtual void SetMaterial(const SMaterial* material) = 0;
    virtual SMaterial* GetMaterial() = 0;

protected:
    IRenderable() = default;
    ~IRenderable() override = default;
};

// Base part of every graphics object: the registry entry, the reference
// count, the list link (one renderer list or one group) and the user data.
class CBaseObject : public dlist_entry<CBaseObject>,
                    public oxa::pointers::reference_counted,
                    public oxa::memory::class_linker {
public:
    uint32_t category = 0;
    IObject* object = nullptr;
    IRenderable* positional = nullptr;
    IDestroyable* userData = nullptr;

    // Called once by every object class's constructor after its fields are
    // set: takes the next registry id, stores the parts, resets the
    // transform to identity and enters the object into the registry.
    void Register(int32_t kind, uint32_t category, IObject* object, IRenderable* positional);

    void StoreUserData(IDestroyable* data);
    // The list that holds the object, or null.
    dlist<CBaseObject>* OwnerList() const { return owner_list; }

protected:
    CBaseObject() = default;
    // Leaves the registry, the owner list, and destroys the user data.
    ~CBaseObject() override;
};

using ObjectList = dlist<CBaseObject>;

// Implements the per-class boilerplate of the object model: user data in the
// base part and reference counting through it. Interface is the class's
// interface (derived from IObject).
template <class Interface>
class CObjectT : public Interface, public CBaseObject {
public:
    void SetUserData(IDestroyable* data) override { StoreUserData(data); }
    IDestroyable* GetUserData() override { return userData; }
    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }

    // class_linker's allocation operators, named here so that the interface's
    // implicit ones cannot shadow them.
    using oxa::memory::class_linker::operator new;
    using oxa::memory::class_linker::operator delete;
};

// Pass-through of the transform of the owner into the GL model-view matrix:
// pushes and applies it when any transform bit is set; answers whether it
// pushed (then call PopTransform).
bool PushTransform(IPositional* owner);
void PopTransform();

// The box lies outside the area (touching counts as outside).
bool BoxOutside(const float box[4], const float area[4]);

}  // namespace ovix::gfx

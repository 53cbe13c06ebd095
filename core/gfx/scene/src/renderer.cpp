// The renderer's lists and passes, the material cache and the module-wide
// capability cache with its state scopes.

#include "ovixgfx/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "gl.h"
#include "ovixgfx/module_services.h"
#include "redraw_regions.h"

namespace ovix::gfx {

// ---- capability cache ----------------------------------------------------------------------

namespace {

// A capability's number is its position here, used by the cache and its functions alike, so the
// order has to agree with CAP_BLEND, CAP_DEPTH_TEST and CAP_LINE_SMOOTH.
const GLenum kCapabilities[kCapabilityCount] = {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_BLEND,
                                                GL_LINE_SMOOTH};

// One scope's memory of one capability: `before` is the state ahead of the first change made in
// that scope, `changes` counts the calls. A `capability` of -1 marks an unused entry.
struct SScopeEntry {
    int32_t capability;
    uint32_t changes;
    uint8_t before;
};

// `state` mirrors what OpenGL has on or off, and `depth` counts the open scopes; the scope at
// depth n writes to levels[n - 1]. There is one cache for the whole module, shared by every
// renderer.
struct SCapabilityCache {
    uint8_t state[kCapabilityCount];
    uint32_t depth;
    SScopeEntry levels[kMaxStateScopes][kCapabilityCount];
};

SCapabilityCache& Caps() {
    static SCapabilityCache c = [] {
        SCapabilityCache x = {};
        // Zero could not mean unused: it is the number of the first capability.
        for (auto& level : x.levels)
            for (auto& e : level) e = {-1, 0, 0};
        return x;
    }();
    return c;
}

// Sends without comparing and keeps the mirror in step. Whoever enables or disables one of these
// capabilities directly has to call ReadCapabilityStates afterwards, as Initialize does.
void Send(uint32_t capability, bool on) {
    if (on)
        glEnable(kCapabilities[capability]);
    else
        glDisable(kCapabilities[capability]);
    Caps().state[capability] = on ? 1 : 0;
}

}  // namespace

void OpenStateScope() { ++Caps().depth; }

void CloseStateScope() {
    SCapabilityCache& c = Caps();
    // A close without an open is ignored; the unsigned depth would otherwise wrap round to a huge
    // count.
    if (c.depth == 0) return;
    if (--c.depth != 0) return;
    for (SScopeEntry& e : c.levels[0]) {
        if (e.capability < 0) continue;
        const uint32_t cap = static_cast<uint32_t>(e.capability);
        // A capability that was switched and switched back within the scope costs no call here.
        if (c.state[cap] != e.before) Send(cap, e.before != 0);
        // SetCapability takes `changes == 0` to mean a first change, so the entry must be emptied
        // for the next scope to record its own `before`.
        e = {-1, 0, 0};
    }
}

void SetCapability(uint32_t capability, bool on) {
    SCapabilityCache& c = Caps();
    if (capability >= kCapabilityCount) return;
    // Depth 0 has nothing to restore later, and scopes nested deeper than kMaxStateScopes have no
    // level to write to; in both cases the state changes unrecorded.
    if (c.depth > 0 && c.depth <= kMaxStateScopes) {
        SScopeEntry& e = c.levels[c.depth - 1][capability];
        // Later changes in the same scope must not overwrite `before`: with blend off, then set
        // on, off and on, it stays off.
        if (e.changes == 0) {
            e.capability = static_cast<int32_t>(capability);
            e.before = c.state[capability];
        }
        ++e.changes;
    }
    // Reaches OpenGL when the mirrored state differs, so repeated requests are free. This relies
    // on the mirror being true.
    if ((c.state[capability] != 0) != on) Send(capability, on);
}

// Answers from the mirror without asking OpenGL; a number outside the table reads as off.
bool GetCapability(uint32_t capability) {
    return capability < kCapabilityCount && Caps().state[capability] != 0;
}

uint32_t GetStateScopeDepth() { return Caps().depth; }

// Takes the mirror from OpenGL itself, after changes made past SetCapability or in a context whose
// state is not known. Needs a current context.
void ReadCapabilityStates() {
    for (uint32_t i = 0; i < kCapabilityCount; ++i) {
        GLint v = 0;
        glGetIntegerv(kCapabilities[i], &v);
        Caps().state[i] = v == 1 ? 1 : 0;
    }
}

// Abandons all open scopes without restoring what they changed. The mirrored states stay, so
// ReadCapabilityStates is still needed if OpenGL's own state may have changed.
void ResetCapabilityCache() {
    SCapabilityCache& c = Caps();
    c.depth = 0;
    for (auto& level : c.levels)
        for (auto& e : level) e = {-1, 0, 0};
}

// ---- renderer ------------------------------------------------------------------------------

CRenderer::CRenderer() { Register(KIND_RENDERER, CATEGORY_NONE, this, nullptr); }

CRenderer::~CRenderer() {
    regions_.reset();
    for (uint32_t c = 1; c < 4; ++c) {
        // Taking the head until none is left avoids walking links that the removal has just cut.
        while (CBaseObject* e = lists_[c].first) {
            lists_[c].remove(e);
            // The camera may outlive the renderer, and its destructor calls Remove through this
            // pointer, so the link has to be cut here.
            if (c == CATEGORY_CAMERA && e->positional == camera_)
                if (auto* cam = dynamic_cast<CCamera*>(camera_)) cam->renderer = nullptr;
        }
    }
    camera_ = nullptr;
}

// Bit 0 of the first option skips all OpenGL set-up, the capability read included, for a renderer
// nested in one that has done it. Null options mean the full set-up, which needs a current
// context.
uint32_t CRenderer::Initialize(const uint32_t* options, uint32_t) {
    if (options != nullptr && (options[0] & 1)) return 0;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (ext != nullptr && *ext != 0) {
        std::istringstream names(ext);
        std::string n;
        bool npot = false;
        // Whole names are compared, split at white space, so a longer extension name that merely
        // contains one of these does not count.
        while (names >> n)
            if (n == "GL_ARB_texture_non_power_of_two" || n == "GL_OES_texture_npot" ||
                n == "GL_APPLE_texture_2D_limited_npot")
                npot = true;
        // Set but never cleared here. While it is 0, CRenderableGroupTexture rounds its target up
        // to powers of two, for example 300 to 512.
        if (npot) Module().nonPowerOfTwo = 1;
    }
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glCullFace(GL_BACK);
    // Turning the y axis over mirrors every triangle's winding, so the front face has to turn with
    // it.
    glFrontFace(Module().yAxisDown ? GL_CCW : GL_CW);
    for (GLenum cap : {GL_ALPHA_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_BLEND, GL_FOG,
                       GL_TEXTURE_2D, GL_DITHER, GL_SCISSOR_TEST})
        glDisable(cap);
    // The loop above went past the capability cache; without this read the cache could take
    // blending for on and skip the call that enables it.
    ReadCapabilityStates();
    return 0;
}

// Hands the renderer, or null when the device goes, to the objects of all four lists. A camera
// answers by loading its projection and calling CaptureTarget, which overwrites target_ with the
// framebuffer bound at that moment; a texture's renderer therefore needs SetTextureTarget again
// afterwards.
uint32_t CRenderer::SetDevice(void* device) {
    device_ = device;
    for (uint32_t c = 0; c < 4; ++c)
        for (CBaseObject* e = lists_[c].first; e != nullptr;) {
            // Fetched first, so that the walk goes on even if the object leaves the list during
            // the call.
            CBaseObject* next = ObjectList::next(e);
            if (e->positional != nullptr) e->positional->SetRenderer(device ? this : nullptr);
            e = next;
        }
    return 0;
}

// `rect` holds edges (x0, y0, x1, y1), not a width and height. Nothing goes to OpenGL yet: Render
// sends the viewport, and the flag makes the camera rebuild its projection then.
void CRenderer::SetViewport(const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) viewport_[i] = static_cast<float>(rect[i]);
    changeFlags_ |= RENDER_VIEW_CHANGED;
    RecomputeVisibleArea();
}

// Points this renderer at a framebuffer object whose whole area is `rect`, given as edges.
// ApplyTarget does the binding.
void CRenderer::SetTextureTarget(uint32_t framebuffer, const int32_t rect[4]) {
    for (int i = 0; i < 4; ++i) viewport_[i] = static_cast<float>(rect[i]);
    changeFlags_ |= RENDER_VIEW_CHANGED;
    RecomputeVisibleArea();
    if (camera_ != nullptr) {
        // The depth range lies evenly about 0 and follows the height: a rect of 256 by 128 gives
        // near -64 and far 64.
        const float half = static_cast<float>(rect[3] - rect[1]) * 0.5f;
        camera_->SetProjectionMode(1);
        camera_->SetNear(-half);
        camera_->SetFar(half);
    }
    target_.framebuffer = framebuffer;
    target_.matrixMode = GL_MODELVIEW;
    // From here on Render clears and draws at once, never by regions, since a texture is not the
    // surface whose picture is kept.
    textureTarget_ = true;
}

// Works out, in the units objects are placed in, what the viewport shows, for culling against.
// With a viewport of 1000 by 600, a design size of 800 by 480 and all scales and stretches 1, the
// result is -100, 0, 900, 720. Must run again whenever the viewport, the camera or its scale
// changes.
void CRenderer::RecomputeVisibleArea() {
    vec3 s = {1, 1, 1};
    if (camera_ != nullptr) s = *camera_->GetScale();
    float w = viewport_[2] - viewport_[0];
    float h = viewport_[3] - viewport_[1];
    const SDisplayMetrics& d = DisplayMetrics();
    const float big = static_cast<float>(std::max(d.designWidth, d.designHeight));
    const float small = static_cast<float>(std::min(d.designWidth, d.designHeight));
    // The design size is turned to the viewport's orientation, so one pair of numbers serves both
    // landscape and portrait.
    const float designW = w >= h ? big : small;
    const float designH = w >= h ? small : big;
    // A camera scaled to nothing sees nothing; the area becomes empty instead of being divided by
    // zero.
    if (std::fabs(s.x) <= 1e-6f && std::fabs(s.y) <= 1e-6f && std::fabs(s.z) <= 1e-6f) {
        w = h = 0;
    } else {
        w /= s.x;
        h /= s.y;
    }
    // Height beyond the design is counted twice, downwards from 0: 600 against 480 becomes 720.
    if (IsOne(d.unitStretch[1]) && h > designH) h = h + (h - designH);
    float left = 0;
    if (IsOne(d.unitStretch[0]) && w - designW > 0) {
        const float excess = w - designW;
        // Width beyond the design is split between both sides: 1000 against 800 runs from -100 to
        // 900, still 1000 wide.
        left = -excess / 2;
        w = w - excess / 2;
    }
    visibleArea_[0] = left / d.pixelScale[0];
    visibleArea_[1] = 0;
    visibleArea_[2] = w / d.pixelScale[0];
    visibleArea_[3] = h / d.pixelScale[1];
}

// Converts the stored edges to the origin and size glViewport takes; an unseen pass is narrowed to
// a single pixel.
void CRenderer::SendViewport() const {
    if (unseen_) {
        glViewport(static_cast<GLint>(viewport_[0]), static_cast<GLint>(viewport_[1]), 1, 1);
        return;
    }
    glViewport(static_cast<GLint>(viewport_[0]), static_cast<GLint>(viewport_[1]),
               static_cast<GLsizei>(viewport_[2] - viewport_[0]),
               static_cast<GLsizei>(viewport_[3] - viewport_[1]));
}

uint32_t CRenderer::Render(void*, uint64_t flags) {
    // A clip left by an interrupted pass (or by the outer renderer of a
    // nested one) must not cut this pass's clear or drawing.
    clips_.clear();
    // Has to come before the clear, because glClear obeys the scissor. With the stack empty this
    // switches the scissor off.
    SendClip();
    SendViewport();
    glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
    glClearDepthf(1.0f);
    // Over a kept picture a seen pass of the surface holds its clear and its
    // draws, and draws them at its end where they changed.
    const bool byRegions = regions_ != nullptr && !unseen_ && !textureTarget_;
    // A pass that is unseen or goes to a texture leaves nothing the next one could be compared
    // with, so that one is drawn whole.
    if (regions_ != nullptr && !byRegions) regions_->Forget();
    if (byRegions) {
        GLint view[4];
        glGetIntegerv(GL_VIEWPORT, view);
        // Begin must receive the mask before ForgetPassState resets it, or a depth clear asked for
        // by the last pass's materials would be lost.
        regions_->Begin(clearMask_, view);
        ForgetPassState();
    } else {
        Clear();
    }
    if (camera_ != nullptr &&
        ((flags & RENDER_VIEW_CHANGED) || (camera_->dirtyFlags & DIRTY_SCALE))) {
        // The visible area depends on the camera's scale, so the camera is brought up to date
        // before it is computed.
        camera_->UpdateTransform();
        RecomputeVisibleArea();
    }
    for (uint32_t c = 1; c < 4; ++c) {
        for (CBaseObject* e = lists_[c].first; e != nullptr; e = ObjectList::next(e)) {
            IRenderable* r = e->positional;
            // Bit 0 of `culled` is what the last Cull decided; the object is passed over without
            // even updating its transform.
            if (r == nullptr || !r->IsVisible() || (r->culled & 1)) continue;
            // Read anew for each object, so a change raised in mid-pass reaches the objects after
            // it. Once in `flags` a bit stays for the rest of the pass.
            flags |= changeFlags_;
            r->UpdateTransform();
            r->Render(this, static_cast<uint32_t>(flags));
        }
    }
    // Cleared after the walk, when the objects drawn have been told of the change.
    changeFlags_ = 0;
    // Until here the pass's draws may only have been held; this is where they reach the surface.
    if (byRegions) regions_->End();
    return 0;
}

void CRenderer::SetPictureKept(bool kept) {
    if (!kept)
        regions_.reset();
    else if (regions_ == nullptr)
        regions_ = std::make_unique<CRegionRedraw>();
}

void CRenderer::ForgetPicture() {
    if (regions_ != nullptr) regions_->Forget();
}

// Null means that drawing by regions is off; an empty list means that the last pass changed
// nothing. The pointer holds until SetPictureKept(false), and the list changes with each pass.
const std::vector<std::array<int32_t, 4>>* CRenderer::GetLastRegions() const {
    return regions_ != nullptr ? &regions_->LastRegions() : nullptr;
}

void CRenderer::Cull() {
    // The objects compare their boxes with the visible area, so a changed camera scale has to be
    // taken in first.
    if (camera_ != nullptr && (camera_->dirtyFlags & DIRTY_SCALE)) {
        camera_->UpdateTransform();
        RecomputeVisibleArea();
    }
    for (uint32_t c = 1; c < 4; ++c) {
        for (CBaseObject* e = lists_[c].first; e != nullptr; e = ObjectList::next(e)) {
            IRenderable* r = e->positional;
            // Unlike in Render, `culled` is not looked at: an object out of view must be tested
            // again to come back.
            if (r == nullptr || !r->IsVisible()) continue;
            r->UpdateTransform();
            r->Cull(this);
        }
    }
}

// Null for an object without a base or with a category outside 1 to 3. `object` itself must not be
// null.
ObjectList* CRenderer::ListOf(IObject* object) {
    CBaseObject* b = object->base;
    if (b == nullptr || b->category == 0 || b->category > 3) return nullptr;
    return &lists_[b->category];
}

uint32_t CRenderer::Add(IObject* object, uint32_t atFront) {
    if (object == nullptr) return result::bad_argument;
    CBaseObject* b = object->base;
    // An object can be in one list at a time, whichever container owns it, so it has to be removed
    // there before it is added here.
    if (b == nullptr || b->OwnerList() != nullptr) return result::already_listed;
    ObjectList* list = ListOf(object);
    if (list == nullptr) return result::bad_argument;
    if (atFront)
        list->push_front(b);
    else
        list->push_back(b);
    if (b->category == CATEGORY_CAMERA) {
        // The camera added last becomes the one in use; an earlier one stays in the list.
        camera_ = dynamic_cast<ICamera*>(b->positional);
        // Lets the camera's destructor take itself out of this renderer.
        if (auto* cam = dynamic_cast<CCamera*>(camera_)) cam->renderer = this;
        changeFlags_ |= RENDER_VIEW_CHANGED;
    }
    return result::ok;
}

uint32_t CRenderer::Insert(IObject* object, IObject* anchor, uint32_t after) {
    if (object == nullptr || anchor == nullptr) return result::bad_argument;
    CBaseObject* b = object->base;
    CBaseObject* a = anchor->base;
    if (b == nullptr || b->OwnerList() != nullptr) return result::already_listed;
    if (a == nullptr || a->OwnerList() == nullptr) return result::not_listed;
    // Anchors in another container or another category's list are refused.
    ObjectList* list = ListOf(object);
    if (list == nullptr || a->OwnerList() != list) return result::not_listed;
    if (after)
        list->insert_after(a, b);
    else
        list->insert_before(a, b);
    // Same bookkeeping as in Add: the inserted camera takes over wherever in the list it lands.
    if (b->category == CATEGORY_CAMERA) {
        camera_ = dynamic_cast<ICamera*>(b->positional);
        if (auto* cam = dynamic_cast<CCamera*>(camera_)) cam->renderer = this;
        changeFlags_ |= RENDER_VIEW_CHANGED;
    }
    return result::ok;
}

uint32_t CRenderer::Remove(IObject* object) {
    if (object == nullptr) return result::bad_argument;
    CBaseObject* b = object->base;
    ObjectList* list = ListOf(object);
    // Comparing the owner with this renderer's own list refuses an object that sits in a group or
    // in another renderer.
    if (b == nullptr || list == nullptr || b->OwnerList() != list) return result::failed;
    list->remove(b);
    if (b->category == CATEGORY_CAMERA && b->positional == camera_ && object->kind == KIND_CAMERA) {
        if (auto* cam = dynamic_cast<CCamera*>(camera_)) cam->renderer = nullptr;
        // No other listed camera takes its place; until one is added the visible area is computed
        // with a scale of 1.
        camera_ = nullptr;
    }
    return result::ok;
}

// Searches the lists in category order and returns the first match. The children of groups are not
// searched.
IRenderable* CRenderer::FindByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (uint32_t c = 1; c < 4; ++c)
        for (CBaseObject* e = lists_[c].first; e != nullptr; e = ObjectList::next(e))
            if (NamesEqual(e->object->name, name)) return e->positional;
    return nullptr;
}

// Notes what a nested pass will disturb, for ApplyTarget to put back. The viewport, clear colour
// and clip need no reading, as the renderer keeps its own copies. Call it before the other
// renderer draws.
void CRenderer::CaptureTarget() {
    GLint v = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &v);
    target_.framebuffer = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MATRIX_MODE, &v);
    target_.matrixMode = static_cast<uint32_t>(v);
    glGetFloatv(GL_PROJECTION_MATRIX, target_.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, target_.modelView);
}

void CRenderer::ApplyTarget(const IRenderer* from) {
    // The cache mirrors material state that all renderers share in OpenGL. Without taking over the
    // copy of whoever drew last, ApplyMaterial would skip values that the other pass had replaced.
    if (const auto* other = dynamic_cast<const CRenderer*>(from)) cache_ = other->cache_;
    if (auto bind = gl::BindFramebufferOES()) bind(GL_FRAMEBUFFER_OES, target_.framebuffer);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(target_.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(target_.modelView);
    // Comes after both loads, which had to switch the matrix mode themselves.
    glMatrixMode(target_.matrixMode);
    SendViewport();
    glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
    glClearDepthf(1.0f);
    // A nested pass (a group drawn into a texture) ran unclipped: put this
    // pass's clip back.
    SendClip();
}

// Narrows the clip to the part of `rect` (edges, in window pixels) inside the clip in force: 80,
// 20, 150, 60 within 0, 0, 100, 100 gives 80, 20, 100, 60. Each push needs its PopClip.
void CRenderer::PushClip(const int32_t rect[4]) {
    std::array<int32_t, 4> c = {rect[0], rect[1], rect[2], rect[3]};
    if (!clips_.empty()) {
        const std::array<int32_t, 4>& outer = clips_.back();
        c[0] = std::max(c[0], outer[0]);
        c[1] = std::max(c[1], outer[1]);
        c[2] = std::min(c[2], outer[2]);
        c[3] = std::min(c[3], outer[3]);
    }
    // An empty intersection stays empty rather than turning inside out.
    c[2] = std::max(c[2], c[0]);
    // Pushing 60, 10, 90, 40 inside 0, 0, 50, 50 gives a right edge of 50 left of 60; raised to
    // 60, the width is 0 and nothing is drawn. glScissor refuses a negative size and would leave
    // the earlier box in force.
    c[3] = std::max(c[3], c[1]);
    clips_.push_back(c);
    SendClip();
}

void CRenderer::PopClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    SendClip();
}

// Gives the intersected clip in force, not the rectangle last asked for; `out` is untouched when
// there is none.
bool CRenderer::GetClip(int32_t out[4]) {
    if (clips_.empty()) return false;
    for (int i = 0; i < 4; ++i) out[i] = clips_.back()[i];
    return true;
}

void CRenderer::SendClip() const {
    if (clips_.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const std::array<int32_t, 4>& c = clips_.back();
    glEnable(GL_SCISSOR_TEST);
    glScissor(c[0], c[1], c[2] - c[0], c[3] - c[1]);
}

namespace {
// Compares bytes, so 0 and -0 count as different, which costs no more than a call that was not
// needed.
bool Differs(const float a[4], const float b[4]) { return std::memcmp(a, b, 16) != 0; }

// Stores the new value as it reports the change, so the caller has to send it whenever this
// returns true.
bool ChangedColour(float cached[4], const float value[4]) {
    if (!Differs(cached, value)) return false;
    std::memcpy(cached, value, 16);
    return true;
}

void SendBlend(uint32_t mode) {
    switch (mode) {
        case 1:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case 2:
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case 3:
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        case 4:
            glBlendFunc(GL_SRC_COLOR, GL_ONE);
            break;
        case 5:
            glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
            break;
        case 6:
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case 7:
            // Colour is composed as in mode 8, but alpha is summed: 0.25 over 0.5 stores 0.75,
            // where mode 8 stores 0.25 + 0.5 * 0.75 = 0.625.
            if (auto fn = gl::BlendFuncSeparateOES())
                fn(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
            break;
        case 8:
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        default:
            break;
    }
}

void SendDepth(uint32_t mode) {
    static const GLenum kFunctions[] = {GL_LEQUAL, GL_EQUAL,   GL_LESS,  GL_NOTEQUAL,
                                        GL_GEQUAL, GL_GREATER, GL_ALWAYS};
    // Modes count from 1; 0 means no depth test and is dealt with in ApplyMaterial.
    if (mode >= 1 && mode <= 7) glDepthFunc(kFunctions[mode - 1]);
}
}  // namespace

void CRenderer::ApplyMaterial(const SMaterial* m) {
    if (m == nullptr) return;
    // A property whose flag is not set keeps the value an earlier material gave it.
    const uint32_t f = m->flags;
    if ((f & 3) == 3) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, m->ambient);
    } else if (f & MATERIAL_AMBIENT) {
        if (ChangedColour(cache_.ambient, m->ambient))
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    } else if (f & MATERIAL_DIFFUSE) {
        if (ChangedColour(cache_.diffuse, m->diffuse))
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
    }
    if ((f & MATERIAL_SPECULAR) && ChangedColour(cache_.specular, m->specular))
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m->specular);
    if ((f & MATERIAL_EMISSION) && ChangedColour(cache_.emission, m->emission))
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m->emission);
    if ((f & MATERIAL_COLOUR) && ChangedColour(cache_.colour, m->colour))
        glColor4f(m->colour[0], m->colour[1], m->colour[2], m->colour[3]);
    if ((f & MATERIAL_SHININESS) && cache_.shininess != m->shininess) {
        cache_.shininess = m->shininess;
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m->shininess);
    }
    if ((f & MATERIAL_POINT_SIZE) && cache_.pointSize != m->pointSize) {
        cache_.pointSize = m->pointSize;
        glPointSize(m->pointSize);
        glLineWidth(m->pointSize);
    }
    // The flag can only turn smoothing on; a material without it leaves the capability as it
    // stands.
    if (f & MATERIAL_LINE_SMOOTH) SetCapability(CAP_LINE_SMOOTH, true);
    if (f & MATERIAL_BLEND) {
        const uint32_t before = cache_.blendMode;
        cache_.blendMode = m->blendMode;
        if (m->blendMode != 0) {
            SetCapability(CAP_BLEND, true);
            // Mode 0 is cached as well, so going from 8 to 0 and back to 8 sends the blend
            // function again.
            if (m->blendMode != before) SendBlend(m->blendMode);
        } else {
            SetCapability(CAP_BLEND, false);
        }
    }
    if (f & MATERIAL_DEPTH) {
        const uint32_t before = cache_.depthMode;
        cache_.depthMode = m->depthMode;
        if (m->depthMode != 0) {
            SetCapability(CAP_DEPTH_TEST, true);
            // A pass that tests depth needs the depth buffer cleared at the next clear.
            // ForgetPassState drops the bit again, so passes without depth testing do not pay for
            // it.
            clearMask_ |= GL_DEPTH_BUFFER_BIT;
            if (m->depthMode != before) SendDepth(m->depthMode);
        } else {
            SetCapability(CAP_DEPTH_TEST, false);
        }
    }
}

void CRenderer::SetClearColor(const float rgba[4]) {
    // Kept because Render and ApplyTarget send it again after another renderer may have set its
    // own.
    std::memcpy(clearColour_, rgba, sizeof clearColour_);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void CRenderer::Clear() {
    // An unseen pass leaves the surface as it is: clearing it (the clear
    // ignores the viewport) would cost a software rasteriser more than the
    // pass itself, and the next seen pass clears it whole.
    // Within a pass by regions (whose own clear is held with its draws) a
    // clear comes after what the pass has drawn so far.
    if (regions_ != nullptr && regions_->InPass()) regions_->Interrupt();
    if (!unseen_) glClear(clearMask_);
    // Must follow glClear, which still needs the mask gathered since the last clear.
    ForgetPassState();
}

// With the cached modes at 0, the first material of the pass that blends or tests depth sends its
// function again. The cached colours are kept.
void CRenderer::ForgetPassState() {
    clearMask_ = GL_COLOR_BUFFER_BIT;
    cache_.shininess = 0;
    cache_.pointSize = 0;
    cache_.depthMode = 0;
    cache_.blendMode = 0;
}

void CRenderer::Finish() { glFinish(); }

namespace {
// Whether a pixel's edge lies at v: within what a rasteriser's sub-pixel
// grid snaps to it.
bool OnPixelEdge(float v) { return std::fabs(v - std::round(v)) < 1.0f / 1024; }

// The pixels [x0, x1) x [y0, y1) of the surface that a draw of four vertices
// as a strip or a fan fills, when it is one rectangle with its corners on
// pixel edges and the pipeline writes its one colour to each of them as it
// stands: untextured, unlit, no test or fog, no colour per vertex, an alpha
// of exactly 1 under no blend or one that then weighs the destination by 0.
// Those pixels get the colour's bytes by a clear as by the draw, and a
// software rasteriser clears them for next to nothing where it shades the
// draw's every pixel (the screens lay a full-surface backdrop under all).
bool FillsWholePixels(GLint size, uint32_t mode, const void* positions, const void* colours,
                      uint32_t indexCount, uint32_t stride, uint32_t first, uint32_t count,
                      GLint rect[4], GLfloat colour[4]) {
    // On any false the caller draws in the ordinary way; `rect` and `colour` mean something only
    // on true.
    if (count != 4 || indexCount != 0 || colours != nullptr || positions == nullptr ||
        (mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN))
        return false;
    for (GLenum off : {GL_TEXTURE_2D, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_DEPTH_TEST,
                       GL_STENCIL_TEST, GL_CULL_FACE, GL_COLOR_LOGIC_OP})
        if (glIsEnabled(off)) return false;
    GLint buffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    // With a buffer bound, `positions` is an offset into it and not memory that can be read here.
    if (buffer != 0) return false;
    glGetFloatv(GL_CURRENT_COLOR, colour);
    if (colour[3] != 1.0f) return false;
    if (glIsEnabled(GL_BLEND)) {
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        // With a source alpha of 1 both accepted source factors are 1 and the destination's is 1 -
        // 1 = 0, so the blend yields the source colour unchanged.
        if ((source != GL_SRC_ALPHA && source != GL_ONE) || destination != GL_ONE_MINUS_SRC_ALPHA)
            return false;
    }
    GLfloat model[16], projection[16];
    GLint view[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, view);
    // A stride of 0 means tightly packed vertices, as in OpenGL: 8 bytes each for two components,
    // 12 for three.
    const size_t step = stride != 0 ? stride : static_cast<size_t>(size) * sizeof(float);
    float x[4], y[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const auto* v = reinterpret_cast<const float*>(static_cast<const uint8_t*>(positions) +
                                                       (first + k) * step);
        const float in[4] = {v[0], v[1], size >= 3 ? v[2] : 0.0f, 1.0f};
        // OpenGL returns its matrices column by column, so row r of column c is element 4 * c + r.
        float eye[4], clip[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = model[r] * in[0] + model[4 + r] * in[1] + model[8 + r] * in[2] +
                     model[12 + r] * in[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] +
                      projection[8 + r] * eye[2] + projection[12 + r] * eye[3];
        // Clipped by the near or far plane, or seen in perspective: drawn.
        if (clip[3] != 1.0f || clip[2] < -1.0f || clip[2] > 1.0f) return false;
        // From -1..1 to window pixels: in a viewport at 0 that is 800 wide, -0.5 lands at 0.5 *
        // 0.5 * 800 = 200.
        x[k] = static_cast<float>(view[0]) + (clip[0] + 1.0f) * 0.5f * static_cast<float>(view[2]);
        y[k] = static_cast<float>(view[1]) + (clip[1] + 1.0f) * 0.5f * static_cast<float>(view[3]);
        if (!OnPixelEdge(x[k]) || !OnPixelEdge(y[k])) return false;
        // Removes the rounding error of the matrices, so that the corners can be compared exactly
        // below.
        x[k] = std::round(x[k]);
        y[k] = std::round(y[k]);
    }
    // Both triangles halves of one rectangle: the strip's first and last
    // vertices are opposite corners, the fan's first and third.
    const int a = 0, c = mode == GL_TRIANGLE_STRIP ? 3 : 2;
    const int b = 1, d = mode == GL_TRIANGLE_STRIP ? 2 : 3;
    // The other two vertices must each share one coordinate with either corner, in one winding or
    // the other. The strip (0,0), (10,0), (0,10), (10,10) passes; a rectangle without width or
    // height does not.
    const bool corners = x[a] != x[c] && y[a] != y[c] &&
                         ((x[b] == x[a] && y[b] == y[c] && x[d] == x[c] && y[d] == y[a]) ||
                          (x[b] == x[c] && y[b] == y[a] && x[d] == x[a] && y[d] == y[c]));
    if (!corners) return false;
    // What the viewport (and the scissor, when on) leaves of it.
    GLint left = static_cast<GLint>(std::min(x[a], x[c]));
    GLint right = static_cast<GLint>(std::max(x[a], x[c]));
    GLint bottom = static_cast<GLint>(std::min(y[a], y[c]));
    GLint top = static_cast<GLint>(std::max(y[a], y[c]));
    // The viewport would have clipped the draw but does not limit glClear, so it has to be applied
    // by hand.
    left = std::max(left, view[0]);
    bottom = std::max(bottom, view[1]);
    right = std::min(right, view[0] + view[2]);
    top = std::min(top, view[1] + view[3]);
    // ClearPixels puts its own box in place of the scissor, so the one in force must be part of
    // the rectangle already.
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        left = std::max(left, box[0]);
        bottom = std::max(bottom, box[1]);
        right = std::min(right, box[0] + box[2]);
        top = std::min(top, box[1] + box[3]);
    }
    rect[0] = left;
    rect[1] = bottom;
    // From edges to a size. A rectangle wholly clipped away gets size 0 and still returns true:
    // there is nothing left to draw.
    rect[2] = std::max(0, right - left);
    rect[3] = std::max(0, top - bottom);
    return true;
}

// The clear of `rect` in `colour`, the scissor and the clear colour put back.
void ClearPixels(const GLint rect[4], const GLfloat colour[4]) {
    if (rect[2] == 0 || rect[3] == 0) return;
    // State is read back from OpenGL because the scissor and clear colour in force need not be
    // those of any one renderer.
    const bool scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    GLfloat clear[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    if (!scissored) glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissored) glDisable(GL_SCISSOR_TEST);
}

}  // namespace

// Draws at once with the OpenGL state in force, as a clear where that gives the same pixels. The
// arrays are read during the call and need not outlive it.
void SendDraw(const SDrawCall& d) {
    GLint rect[4];
    GLfloat colour[4];
    if (FillsWholePixels(d.size, d.mode, d.positions, d.colours, d.indexCount, d.stride, d.first,
                         d.count, rect, colour)) {
        ClearPixels(rect, colour);
        return;
    }
    // Client arrays are off between draws: each one enabled here is disabled at the end. One left
    // on would make a later draw read through an old pointer.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(d.size, GL_FLOAT, static_cast<GLsizei>(d.stride), d.positions);
    if (d.normals != nullptr) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, static_cast<GLsizei>(d.stride), d.normals);
    }
    if (d.colours != nullptr) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, static_cast<GLsizei>(d.stride), d.colours);
    }
    if (d.texCoords != nullptr) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(d.stride), d.texCoords);
    }
    // An indexed draw does not look at `first` and `count`.
    if (d.indexCount != 0)
        glDrawElements(d.mode, static_cast<GLsizei>(d.indexCount), GL_UNSIGNED_SHORT, d.indices);
    else
        glDrawArrays(d.mode, static_cast<GLint>(d.first), static_cast<GLsizei>(d.count));
    glDisableClientState(GL_VERTEX_ARRAY);
    if (d.normals != nullptr) glDisableClientState(GL_NORMAL_ARRAY);
    if (d.colours != nullptr) glDisableClientState(GL_COLOR_ARRAY);
    if (d.texCoords != nullptr) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Between Begin and End the draw goes to the region code, which holds it or sends it; otherwise it
// is sent now. A texture's private renderer has its own regions_, so its draws do not mix with the
// outer pass.
void CRenderer::SendOrHold(const SDrawCall& call) {
    if (regions_ != nullptr && regions_->InPass())
        regions_->Draw(call);
    else
        SendDraw(call);
}

void CRenderer::DrawArrays(uint32_t mode, const void* positions, const void* normals,
                           const void* colours, const void* texCoords, const uint16_t* indices,
                           uint32_t indexCount, uint32_t stride, uint32_t first, uint32_t count) {
    // Unseen, nothing is drawn (see SetUnseen).
    if (unseen_) return;
    // The leading 3 is the number of position components; DrawArrays2D passes 2 and no normals.
    SendOrHold({3, mode, positions, normals, colours, texCoords, indices, indexCount, stride, first,
                count});
}

void CRenderer::DrawArrays2D(uint32_t mode, const void* positions, const void* colours,
                             const void* texCoords, const uint16_t* indices, uint32_t indexCount,
                             uint32_t stride, uint32_t first, uint32_t count) {
    if (unseen_) return;
    SendOrHold({2, mode, positions, nullptr, colours, texCoords, indices, indexCount, stride, first,
                count});
}

void CRenderer::SetDrawMode(uint32_t mode) {
    if (mode == drawMode_) return;
    drawMode_ = mode;
    if (mode <= 1) glMatrixMode(GL_MODELVIEW);
}

void CRenderer::DispatchInput(const void* event) {
    // List 0 is included, though Render and Cull leave it out. Of the objects found, the visible
    // GUI managers get the event.
    for (uint32_t c = 0; c < 4; ++c)
        for (CBaseObject* e = lists_[c].first; e != nullptr;) {
            // Fetched first, because a handler may take its own object out of the list.
            CBaseObject* next = ObjectList::next(e);
            if (e->positional != nullptr && e->positional->IsVisible() &&
                e->object->kind == KIND_GUI_MANAGER)
                e->object->OnEvent(const_cast<void*>(event));
            e = next;
        }
}

// ---- camera --------------------------------------------------------------------------------

CCamera::CCamera() { Register(KIND_CAMERA, CATEGORY_CAMERA, this, this); }

CCamera::~CCamera() {
    // Otherwise the renderer would keep a pointer to a camera that is gone.
    if (renderer != nullptr) renderer->Remove(this);
}

// Loads the projection into OpenGL at once, so the context must be current and the right
// framebuffer bound. Null changes nothing.
uint32_t CCamera::SetRenderer(IRenderer* r) {
    if (r != nullptr) ApplyProjection(r);
    return 0;
}

void CCamera::ApplyProjection(IRenderer* r) {
    dirty_ = 0;
    const float* v = r->GetViewport();
    const float w = v[2] - v[0];
    const float h = v[3] - v[1];
    // The viewport must have a height by now, as it is the divisor.
    aspect_ = w / h;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (mode_ == 1) {
        // One unit is one viewport pixel, with the origin at the lower left corner.
        glOrthof(0, w, 0, h, near_, far_);
    } else if (mode_ == 0) {
        // `t` is half the near plane's height; the width follows the aspect, so at an aspect of 2
        // the view spans -2t to 2t across and -t to t upwards.
        const float t = near_ * std::tan(fov_ * 0.0087266462f);
        glFrustumf(-t * aspect_, t * aspect_, -t, t, near_, far_);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // ApplyTarget loads its matrices from this record, so it has to be taken once the new
    // projection is in place.
    r->CaptureTarget();
}

uint32_t CCamera::Render(IRenderer* r, uint32_t flags) {
    if ((flags & RENDER_VIEW_CHANGED) || dirty_) ApplyProjection(r);
    r->SetDrawMode(1);
    // A locked view keeps the model-view matrix as it stands, whatever the camera's position.
    if (viewLocked_) return 0;
    const vec3* p = GetAbsolutePosition();
    const vec3* rot = GetAbsoluteRotation();
    const vec3* s = GetAbsoluteScale();
    glLoadIdentity();
    // The world moves opposite to the camera, hence the minus signs. OpenGL applies the last call
    // to a vertex first: scale, then the rotations, then the move. With the camera at x = 10, a
    // scale of 2 and no rotation, a point at 30 lands at 60 - 10 = 50.
    glTranslatef(-p->x, -p->y, -p->z);
    glRotatef(-rot->x, 1, 0, 0);
    glRotatef(-rot->y, 0, 1, 0);
    glRotatef(-rot->z, 0, 0, 1);
    glScalef(s->x, s->y, s->z);
    return 0;
}

}  // namespace ovix::gfx

// The render-to-texture group: framebuffer object, target texture, private
// renderer and camera, and the inner group that holds the children.

#include "ovixgfx/render_target.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "gl.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/module_services.h"

namespace ovix::gfx {
namespace {

// The framebuffer entry points of GL_OES_framebuffer_object; null when absent.
struct SFramebufferCalls {
    PFNGLGENFRAMEBUFFERSOESPROC gen;
    PFNGLDELETEFRAMEBUFFERSOESPROC del;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC check;
    PFNGLBINDFRAMEBUFFEROESPROC bind;
    bool usable() const { return gen && del && attach && check && bind; }
};

const SFramebufferCalls& Framebuffers() {
    static const SFramebufferCalls calls = {
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES")),
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(
            eglGetProcAddress("glDeleteFramebuffersOES")),
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(
            eglGetProcAddress("glFramebufferTexture2DOES")),
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(
            eglGetProcAddress("glCheckFramebufferStatusOES")),
        gl::BindFramebufferOES(),
    };
    return calls;
}

int32_t NextPowerOfTwo(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30)) p <<= 1;
    return p;
}

}  // namespace

CRenderableGroupTexture::CRenderableGroupTexture() {
    target_.texture = new CRenderToTextureTarget::CTextureBUF();
    renderer_ = new CRenderer();
    camera_ = new CCamera();
    group_ = new CRenderableGroup();
    group_->SetTag("Group[RNDR-TXTR]");
    target_.renderer = renderer_;
    Register(KIND_GROUP, CATEGORY_GUI, this, this);
    const uint32_t options[1] = {1};  // no OpenGL set-up: the outer renderer did it
    renderer_->Initialize(options, sizeof options);
    renderer_->Add(camera_, 1);
    renderer_->Add(group_, 0);
}

CRenderableGroupTexture::~CRenderableGroupTexture() {
    renderer_->Release();
    camera_->Release();
    group_->Release();
    if (target_.framebuffer != 0 && Framebuffers().del != nullptr)
        Framebuffers().del(1, &target_.framebuffer);
    target_.framebuffer = 0;
    target_.texture->Release();
}

void CRenderableGroupTexture::SetUserData(IDestroyable* data) { group_->SetUserData(data); }
IDestroyable* CRenderableGroupTexture::GetUserData() { return group_->GetUserData(); }

SEventAnswer CRenderableGroupTexture::OnEvent(void* event) {
    if (event == nullptr) return group_->OnEvent(event);
    SGUIEvent copy = *static_cast<const SGUIEvent*>(event);
    const vec3* at = GetAbsolutePosition();
    copy.x -= static_cast<int32_t>(at->x);
    copy.y -= static_cast<int32_t>(at->y);
    return group_->OnEvent(&copy);
}

void CRenderableGroupTexture::UpdateTransform() {
    const uint16_t f = GetDirtyFlags();
    if (f == 0) return;
    DefaultUpdateTransform();
    if (f & DIRTY_BOX) {
        // The target holds the pixels the group covers on the screen: its
        // box drawn at the display's scale, as an image's is. A target of
        // the box's own size held a scaled screen's content cut to its
        // first part, and the quad showed that part blown up.
        const float w = boundingBox[2] - boundingBox[0], h = boundingBox[3] - boundingBox[1];
        const float s = DisplayMetrics().scale > 0 ? DisplayMetrics().scale : 1.0f;
        target_.size[0] = std::round(w * s);
        target_.size[1] = std::round(h * s);
        ResizeTarget();  // a failed resize leaves the group without a target; drawing skips it
        group_->boundingBox[0] = group_->boundingBox[1] = 0;
        group_->boundingBox[2] = w;
        group_->boundingBox[3] = h;
        group_->AddFlags(DIRTY_BOX | DIRTY_ABS_BOX);
        group_->eventBox[0] = group_->eventBox[1] = 0;
        group_->eventBox[2] = eventBox[2] - eventBox[0];
        group_->eventBox[3] = eventBox[3] - eventBox[1];
        group_->AddFlags(DIRTY_EVENT_BOX | DIRTY_ABS_EVENT_BOX);
        refresh_ |= 1;
    }
    group_->UpdateTransform();
    group_->UpdateEventBox();
}

uint32_t CRenderableGroupTexture::ResizeTarget() {
    const SFramebufferCalls& fb = Framebuffers();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    const int32_t w = static_cast<int32_t>(target_.size[0]);
    const int32_t h = static_cast<int32_t>(target_.size[1]);
    // An empty area has nothing to draw into: the group shows nothing until it has a size.
    if (w < 1 || h < 1) {
        targetReady_ = false;
        return 1;
    }
    int32_t tw = w, th = h;
    if (Module().nonPowerOfTwo == 0) {
        tw = NextPowerOfTwo(w);
        th = NextPowerOfTwo(h);
    }
    const int32_t limit = std::max(Module().maxTextureSize, 1);
    tw = std::clamp(tw, 1, limit);
    th = std::clamp(th, 1, limit);
    const bool same = tw == w && th == h;
    const float su = same ? 1.0f : static_cast<float>(w) / static_cast<float>(tw);
    const float sv = same ? 1.0f : static_cast<float>(h) / static_cast<float>(th);

    CRenderToTextureTarget::CTextureBUF* t = target_.texture;
    if (t->GLName() != 0) {
        NoteTextureWritten(t->GLName());
        glBindTexture(GL_TEXTURE_2D, t->GLName());
        // The quad as a first upload at this size would make it: corners at the area's
        // size, texture coordinates covering the area's part of the texture.
        const float corner[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
        IVertexBuffer* vb = t->GetVertexBuffer();
        for (uint32_t i = 0; i < 4 && vb != nullptr; ++i) {
            SVertex3D v = {};
            vb->GetVertex3D(i, &v);
            v.x = corner[i][0] * static_cast<float>(w);
            v.y = corner[i][1] * static_cast<float>(h);
            v.u = corner[i][0] * su;
            v.v = corner[i][1] * sv;
            vb->SetVertex3D(i, &v);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        t->SetSizeFromPixels(w, h);
    } else {
        uint32_t code = t->EnsureVertexBuffer(VB_2D, this);
        if (code != 0) return code;
        STextureImage image;
        image.gl_format = kGLFormatRGBA;
        image.image_width = w, image.image_height = h;
        image.stored_width = tw, image.stored_height = th;
        image.fitted_width = w, image.fitted_height = h;
        image.extent_u = su, image.extent_v = sv;
        image.flags = VB_2D;
        image.tiling_mode = TILE_NONE;
        code = t->Upload(&image);
        if (code != 0) return code;
        SMaterial m = {};
        m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 1;
        m.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
        m.blendMode = 8;  // premultiplied content
        t->SetMaterial(&m);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    if (!fb.usable()) return 1;
    if (target_.framebuffer == 0) fb.gen(1, &target_.framebuffer);
    fb.bind(GL_FRAMEBUFFER_OES, target_.framebuffer);
    fb.attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, t->GLName(), 0);
    if (fb.check(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES) {
        fb.bind(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
        return 1;
    }
    targetRect_[2] = tw;
    targetRect_[3] = th;
    renderer_->SetTextureTarget(target_.framebuffer, targetRect_);
    fb.bind(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    targetReady_ = true;
    return 0;
}

uint32_t CRenderableGroupTexture::SetRenderer(IRenderer* outer) {
    refresh_ |= 1;
    // The private camera answers a device with its projection, straight into OpenGL and the
    // private target record: a new device is therefore handed over at the next content render,
    // between the outer renderer's capture and its re-application.
    void* device = outer != nullptr ? outer->GetDevice() : nullptr;
    if (device == nullptr) renderer_->SetDevice(nullptr);
    target_.texture->SetRenderer(outer);
    return 0;
}

uint32_t CRenderableGroupTexture::Render(IRenderer* outer, uint32_t flags) {
    // Without a target of its own the private renderer would draw into (and clear) the
    // screen; the content waits, and so does the quad, until a resize has succeeded.
    if (!targetReady_ || outer == nullptr) return 0;
    if (group_->GetDirtyFlags() != 0 || (refresh_ & 3) != 0) {
        void* device = outer->GetDevice();
        outer->CaptureTarget();
        if (renderer_->GetDevice() != device) {
            renderer_->SetDevice(device);
            renderer_->SetTextureTarget(target_.framebuffer, targetRect_);
        }
        NoteTextureWritten(target_.texture->GLName());
        renderer_->ApplyTarget(outer);
        renderer_->Render(device, 0);
        outer->ApplyTarget(renderer_);
        refresh_ &= ~1u;
        ++contentRenders_;
    }
    return target_.texture->Render(outer, flags);
}

void CRenderableGroupTexture::Cull(IRenderer* outer) {
    if (outer == nullptr) return;
    UpdateBoundingBox();
    if (BoxOutside(absBoundingBox, outer->GetVisibleArea())) {
        SetCulled(1);
        return;
    }
    SetCulled(0);
    renderer_->Cull();
}

void CRenderableGroupTexture::SetMaterial(const SMaterial* material) {
    target_.texture->SetMaterial(material);
}
SMaterial* CRenderableGroupTexture::GetMaterial() { return target_.texture->GetMaterial(); }

uint32_t CRenderableGroupTexture::Add(IRenderable* child, uint32_t atFront) {
    return group_->Add(child, atFront);
}
uint32_t CRenderableGroupTexture::Insert(IRenderable* child, IRenderable* anchor, uint32_t after) {
    return group_->Insert(child, anchor, after);
}
uint32_t CRenderableGroupTexture::Remove(IRenderable* child) { return group_->Remove(child); }
uint32_t CRenderableGroupTexture::GetCount() { return group_->GetCount(); }
void CRenderableGroupTexture::RemoveAll() { group_->RemoveAll(); }
IRenderable* CRenderableGroupTexture::FindByName(const char* name) {
    return group_->FindByName(name);
}
void CRenderableGroupTexture::Invalidate(uint32_t always) { refresh_ |= always != 0 ? 2u : 1u; }
uint32_t CRenderableGroupTexture::First() { return group_->First(); }
uint32_t CRenderableGroupTexture::Next() { return group_->Next(); }
IRenderable* CRenderableGroupTexture::Current() { return group_->Current(); }

}  // namespace ovix::gfx

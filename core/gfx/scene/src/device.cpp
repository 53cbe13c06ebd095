// The graphics device (frame clock, interval timers, animator list, texture
// creation by extension) and the frame-rate limiter.

#include "ovixgfx/device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gl.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "oxalib/thread.h"

namespace ovix::gfx {
namespace {
STextureLoaderHooks g_loaderHooks = {};
SGUIManagerHooks g_guiHooks = {};
TextureCreateHook g_textureHook = nullptr;

// Mesa fetches interleaved client arrays (a vertex record's position and
// texture coordinates a stride apart) from one vertex buffer for a context's
// first four changes of its arrays only; from the fifth on it stops merging
// them for good, and each array is a buffer of its own. llvmpipe compiles a
// vertex fetch per layout, and its shader cache keys a shader's later
// fetches apart from its first. So a start whose first pictures came within
// the first four changes fetched them one way and its text, later, another:
// a fetch compiled for each on a second start although the first start's
// text had left its own in the cache. Four empty changes before the first
// draw give every draw of the context the later layout; nothing is drawn
// (no vertex), and other drivers just see four no-ops.
void SettleClientArrays() {
    static const GLfloat kNoVertices[8] = {};
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < 4; ++i) {
        glVertexPointer(2, GL_FLOAT, 0, kNoVertices + 2 * i);
        glDrawArrays(GL_POINTS, 0, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, nullptr);
}
}  // namespace

void SetTextureCreateHook(TextureCreateHook hook) { g_textureHook = hook; }

void SetTextureLoaderHooks(const STextureLoaderHooks& hooks) { g_loaderHooks = hooks; }

void SetGUIManagerHooks(const SGUIManagerHooks& hooks) { g_guiHooks = hooks; }

// The device is allocated with the plain system allocator, not a thread pool.
void* CDevice::operator new(size_t n) {
    void* p = oxa::memory::sys_aligned_allocate(n, 16);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* CDevice::operator new(size_t n, const std::nothrow_t&) noexcept {
    return oxa::memory::sys_aligned_allocate(n, 16);
}
void CDevice::operator delete(void* p) noexcept { oxa::memory::sys_aligned_free(p); }

CDevice::CDevice() {
    frameTime_ = oxa::time::monotonic_ms();
    Module().frameTime = frameTime_;
}

CDevice::~CDevice() = default;

void CDevice::Destroy() {
    RemoveAutoAnimators();
    // Animators still listed belong to their owners; they leave the list so
    // that they do not point into a device that is gone.
    while (CBaseAnimator* a = animators_.first) animators_.remove(a);
    if (textureLoader_ != nullptr && g_loaderHooks.destroy != nullptr)
        g_loaderHooks.destroy(textureLoader_);
    textureLoader_ = nullptr;
    if (renderer_ != nullptr) renderer_->Release();
    renderer_ = nullptr;
    if (guiManager_ != nullptr) g_guiHooks.release(guiManager_);
    guiManager_ = nullptr;
    if (owned_ != nullptr) owned_->Destroy();
    owned_ = nullptr;
    delete this;
}

uint32_t CDevice::Init(const SDeviceInitParams* p, uint32_t) {
    if (p == nullptr) return result::bad_argument;
    std::memcpy(viewport_, p->viewport, sizeof viewport_);
    std::memcpy(extra_, p->extra, sizeof extra_);
    owned_ = p->owned;
    if (g_loaderHooks.create != nullptr) {
        textureLoader_ = g_loaderHooks.create(this);
        if (textureLoader_ == nullptr) return 1;
    }
    return 0;
}

uint32_t CDevicePosix::Init(const SDeviceInitParams* p, uint32_t size) {
    const uint32_t code = CDevice::Init(p, size);
    if (code != 0) return code;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 5;
    NoteTextureWritten(name);
    glDeleteTextures(1, &name);
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    Module().maxTextureSize = max < 1 ? 1024 : max;
    SettleClientArrays();
    return 0;
}

void CDevice::AttachRenderer(IRenderer* r) {
    if (renderer_ != nullptr) {
        renderer_->SetDevice(nullptr);
        renderer_->Release();
    }
    renderer_ = r;
    if (r != nullptr) {
        r->AddRef();
        r->SetDevice(this);
        if (auto* cr = dynamic_cast<CRenderer*>(r)) cr->SetViewport(viewport_);
    }
    frameTime_ = oxa::time::monotonic_ms();
    frameDelta_ = 0;
}

void CDevice::SetCacheFolders(const char* first, const char* second) {
    cacheFolder_ = first ? first : "";
    fullPathCacheFolder_ = second ? second : "";
}

uint32_t CDevice::OnFrameTimer(uint8_t* stop) {
    if (stop != nullptr) *stop = 0;
    return 0;
}

uint64_t CDevice::Now() { return clock_ != nullptr ? clock_(this) : oxa::time::monotonic_ms(); }

void CDevice::Advance(uint64_t now) {
    frameDelta_ =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(frameTime_));
    frameTime_ = now;
}

uint8_t CDevice::Frame() {
    Advance(Now());
    for (auto& t : timers_)
        if (t.interval >= 1) t.elapsed += frameDelta_;
    Module().frameTime = frameTime_;
    uint8_t stop = 0;

    if (timers_[0].interval != 0 && timers_[0].elapsed >= timers_[0].interval) {
        const int32_t elapsed = timers_[0].elapsed;
        timers_[0].elapsed = 0;
        if (elapsed >= 1) {
            OnFrameTimer(&stop);
            if (stop != 0) return stop;
        }
    }

    int32_t tick = 0;
    if (timers_[2].interval != 0 && timers_[2].elapsed >= timers_[2].interval) {
        tick = timers_[2].elapsed;
        timers_[2].elapsed = 0;
        if (tick >= 1) {
            for (CBaseAnimator* a = animators_.first; a != nullptr;) {
                CBaseAnimator* next = AnimatorList::next(a);
                IAnimator* an = a->animator;
                if (an->IsRunning()) an->Update(tick);
                if (!an->IsRunning() && an->autoRemove) {
                    RemoveAnimator(an);
                    an->Release();
                }
                a = next;
            }
        }
    }

    if (timers_[1].interval != 0 && timers_[1].elapsed >= timers_[1].interval) {
        const int32_t elapsed = timers_[1].elapsed;
        timers_[1].elapsed = 0;
        if (elapsed >= 1 && guiManager_ != nullptr)
            g_guiHooks.updateWindows(guiManager_, static_cast<uint32_t>(tick));
    }

    if (renderer_ != nullptr) {
        const uint8_t was = oddFrame_;
        oddFrame_ ^= 1;
        if (was == 0) {
            if (textureLoader_ != nullptr && g_loaderHooks.handOver != nullptr)
                g_loaderHooks.handOver(textureLoader_);
            renderer_->Cull();
        }
        renderer_->Render(this, 0);
        if (!renderer_->IsUnseen()) NoteFrameShown();
    }
    return stop;
}

void CDevice::NoteFrameShown() {
    // A frame drawn while the build still defers its decodes is the build's own, not yet the
    // picture the host shows.
    if (decodesDeferred_ || textureLoader_ == nullptr || g_loaderHooks.frameShown == nullptr)
        return;
    g_loaderHooks.frameShown(textureLoader_);
}

uint32_t TextureClassForName(const char* name) {
    if (name == nullptr || std::strlen(name) < 2) return 0;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr || dot == name || dot[1] == 0 || std::strchr(dot, '/') != nullptr) return 0;
    const char* ext = dot + 1;
    using oxa::strings::starts_with_nocase;
    if (starts_with_nocase(ext, "png")) return CLSID_TexturePNG;
    if (starts_with_nocase(ext, "jpg") || starts_with_nocase(ext, "jpe") ||
        starts_with_nocase(ext, "jfi") || starts_with_nocase(ext, "jif"))
        return CLSID_TextureJPG;
    if (starts_with_nocase(ext, "bmp")) return CLSID_TextureBMP;
    return 0;
}

ITexture* CDevice::CreateTexture(const char* name, uint32_t flags, uint8_t noSharing,
                                 const float* maximumSize, const float* minimumSize,
                                 const float* displaySize) {
    const uint32_t cls = TextureClassForName(name);
    if (cls == 0 || g_textureHook == nullptr) return nullptr;
    const SDisplayMetrics& d = DisplayMetrics();
    const int32_t side = std::max(d.designWidth, d.designHeight);
    STextureRequest request = {this,        cls,         name,        flags, noSharing,
                               maximumSize, minimumSize, displaySize, 0};
    if (displaySize == nullptr && side > 0)
        request.scaleDivisor = 256000000u / static_cast<uint32_t>(side);
    return g_textureHook(request);
}

IAnimator* CDevice::CreateAnimator(const SIdRecord* id) {
    if (id == nullptr) return nullptr;
    switch (id->class_id) {
        case CLSID_LinearAnimator:
            return new (std::nothrow) CLinearAnimator();
        case CLSID_LinearRotator:
            return new (std::nothrow) CLinearRotator();
        case CLSID_LinearFader:
            return new (std::nothrow) CLinearFader();
        default:
            return nullptr;
    }
}

uint32_t CDevice::AddAnimator(IAnimator* a) {
    if (a == nullptr) return result::bad_argument;
    if (a->base->owner_list != nullptr) return result::already_listed;
    animators_.push_back(a->base);
    return result::ok;
}

uint32_t CDevice::RemoveAnimator(IAnimator* a) {
    if (a == nullptr) return result::bad_argument;
    if (a->base->owner_list != &animators_) return result::failed;
    animators_.remove(a->base);
    return result::ok;
}

void CDevice::RemoveAutoAnimators() {
    for (CBaseAnimator* a = animators_.first; a != nullptr;) {
        CBaseAnimator* next = AnimatorList::next(a);
        if (a->animator->autoRemove) {
            animators_.remove(a);
            a->animator->Release();
        }
        a = next;
    }
}

IAnimator* CDevice::FindAnimator(const char* name) {
    if (name == nullptr) return nullptr;
    for (CBaseAnimator* a = animators_.first; a != nullptr; a = AnimatorList::next(a))
        if (NamesEqual(a->animator->name, name)) return a->animator;
    return nullptr;
}

uint32_t CDevice::CountRunningAnimators() {
    uint32_t running = 0;
    for (CBaseAnimator* a = animators_.first; a != nullptr; a = AnimatorList::next(a))
        if (a->animator->IsRunning() != 0) ++running;
    return running;
}

void CDevice::SetGUIManager(IGUIManager* m) {
    if (m != nullptr) g_guiHooks.addRef(m);
    if (guiManager_ != nullptr) g_guiHooks.release(guiManager_);
    guiManager_ = m;
}

void CDevice::SetViewport(const int32_t rect[4]) {
    std::memcpy(viewport_, rect, sizeof viewport_);
    if (auto* cr = dynamic_cast<CRenderer*>(renderer_)) cr->SetViewport(viewport_);
}

void CDevice::SetClock(DeviceClock clock) {
    clock_ = clock;
    if (clock != nullptr) {
        Advance(clock(this));
        Advance(clock(this));
    } else {
        frameTime_ = oxa::time::monotonic_ms();
        frameDelta_ = 0;
    }
}

// ---- frame-rate limiter --------------------------------------------------------------------

void CFPSLimiter::Init(int32_t intervalMs) {
    interval_ = intervalMs;
    remaining_ = intervalMs;
    stop_ = 0;
    last_ = oxa::time::monotonic_ms();
    delta_ = 0;
}

void CFPSLimiter::Start() {
    last_ = oxa::time::monotonic_ms();
    delta_ = 0;
}

void CFPSLimiter::FrameDone() {
    const uint64_t now = oxa::time::monotonic_ms();
    delta_ = static_cast<int32_t>(now - last_);
    last_ = now;
    remaining_ = std::max(interval_ - delta_, 0);
}

void CFPSLimiter::SleepRemaining() {
    oxa::threads::sleep(static_cast<uint32_t>(std::max<int32_t>(remaining_, 0)));
}

void CFPSLimiter::Wait(int32_t stepMs, void (*afterStep)(void*), void* user) {
    WaitInSteps(
        remaining_, stepMs,
        [](void*, int32_t ms) { oxa::threads::sleep(static_cast<uint32_t>(std::max(ms, 0))); },
        afterStep, user);
}

void CFPSLimiter::WaitInSteps(int32_t total, int32_t step, void (*stepFn)(void*, int32_t),
                              void (*afterStep)(void*), void* user) {
    if (step <= 0) return;  // a step of 0 would divide by zero
    const int32_t n = total / step;
    const int32_t rest = total - n * step;
    stop_ = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (stop_ == 1) return;
        stepFn(user, step);
        if (afterStep != nullptr) afterStep(user);
    }
    if (rest != 0 && stop_ == 0) stepFn(user, rest);
}

}  // namespace ovix::gfx

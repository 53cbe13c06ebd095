#pragma once
// The graphics device drives the toolkit once per displayed frame: it owns the
// renderer, the GUI manager and (later) the texture loader, keeps the frame
// clock, runs the three 10 ms interval timers that pace the frame hook, the
// animators and the GUI windows, holds the animator list and creates
// animators and file textures. The frame-rate limiter measures how much of a
// frame interval is left and sleeps it away in steps.
//
// Threads: every device operation runs on the thread that owns the OpenGL
// context and runs the frames. The limiter's Abort may come from any thread.

#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "ovixgfx/animator.h"
#include "ovixgfx/base.h"
#include "oxalib/reference_counted.h"

namespace ovix::gfx {

class IRenderer;
class IGUIManager;
class ITexture;

struct SDeviceInitParams {
    IDestroyable* owned;  // taken over (destroyed with the device), or null
    int32_t viewport[4];  // x0, y0, x1, y1 in pixels
    const char* name;     // not read
    int32_t extra[2];     // kept, not read
};

class IDevice;
using DeviceClock = uint64_t (*)(IDevice* device);

class IDevice : public IDestroyable {
public:
    virtual uint32_t Init(const SDeviceInitParams* params, uint32_t size) = 0;
    virtual void AttachRenderer(IRenderer* renderer) = 0;
    virtual void SetResourceFolder(const char* folder) = 0;
    virtual const char* GetResourceFolder() = 0;
    virtual void SetCacheFolders(const char* first, const char* second) = 0;
    virtual const char* GetCacheFolder() = 0;
    virtual void* GetPlatformData() = 0;
    // The frame hook of timer 0; a non-zero *stop ends the frame early.
    virtual uint32_t OnFrameTimer(uint8_t* stop) = 0;
    virtual uint8_t Frame() = 0;
    virtual uint32_t EndFrame() = 0;
    virtual void SetFlag(uint8_t flag) = 0;
    virtual IRenderer* GetRenderer() = 0;
    virtual void* GetContext() = 0;
    virtual ITexture* CreateTexture(const char* name, uint32_t flags, uint8_t noSharing,
                                    const float maximumSize[2], const float minimumSize[2],
                                    const float displaySize[2]) = 0;
    virtual IAnimator* CreateAnimator(const SIdRecord* id) = 0;
    // Takes over the caller's reference. 3 null, 10 already in a list.
    virtual uint32_t AddAnimator(IAnimator* animator) = 0;
    // Hands the reference back. 3 null, 8 not in this device's list.
    virtual uint32_t RemoveAnimator(IAnimator* animator) = 0;
    virtual void RemoveAutoAnimators() = 0;
    virtual IAnimator* FindAnimator(const char* name) = 0;
    virtual uint32_t GetAnimatorCount() = 0;
    // The animators of the list that are running now (a stopped one may stay
    // listed until it is removed).
    virtual uint32_t CountRunningAnimators() = 0;
    virtual void SetGUIManager(IGUIManager* manager) = 0;
    virtual IGUIManager* GetGUIManager() = 0;
    virtual void SetViewport(const int32_t rect[4]) = 0;
    virtual const int32_t* GetViewport() = 0;
    virtual uint64_t GetFrameTime() = 0;
    // null: the monotonic clock.
    virtual void SetClock(DeviceClock clock) = 0;
};

// Loader hand-over seam: the texture loader, once it exists, is started by
// Init, stopped by Destroy and drained on every second frame.
struct STextureLoaderHooks {
    void* (*create)(IDevice* device);  // the started loader, or null when it did not start
    void (*destroy)(void* loader);     // stops and deletes
    void (*handOver)(void* loader);    // takes finished results over on the frame thread
    void (*frameShown)(void* loader);  // a frame was drawn to be seen (CDevice::NoteFrameShown)
};
void SetTextureLoaderHooks(const STextureLoaderHooks& hooks);

// GUI seam: the GUI manager stands above the device, which holds one and
// ticks its windows every 10 ms. The GUI part of the toolkit installs how;
// every GUI manager does so when it is made, so a device never holds one
// without it.
struct SGUIManagerHooks {
    void (*addRef)(IGUIManager* manager);
    void (*release)(IGUIManager* manager);
    void (*updateWindows)(IGUIManager* manager, uint32_t elapsed);
};
void SetGUIManagerHooks(const SGUIManagerHooks& hooks);

// Texture creation seam: the texture part of the toolkit installs the function
// that creates the texture of a class through the create entry, loads it with
// the request (scaleDivisor already computed) and gives it its material.
struct STextureRequest {
    IDevice* device;
    uint32_t classId;
    const char* name;
    uint32_t flags;
    uint8_t noSharing;
    const float* maximumSize;
    const float* minimumSize;
    const float* displaySize;
    uint32_t scaleDivisor;  // 256000000 / the larger design side; 0 with a display size
};
using TextureCreateHook = ITexture* (*)(const STextureRequest& request);
void SetTextureCreateHook(TextureCreateHook hook);

// The texture class a file name asks for by its extension (png, jpg/jpe/jfi/jif,
// bmp; the first three bytes, any case), or 0.
uint32_t TextureClassForName(const char* name);

class CDevice : public IDevice, public oxa::noncopyable {
public:
    CDevice();
    ~CDevice() override;

    void Destroy() override;
    uint32_t Init(const SDeviceInitParams* params, uint32_t size) override;
    void AttachRenderer(IRenderer* renderer) override;
    void SetResourceFolder(const char* folder) override { resourceFolder_ = folder ? folder : ""; }
    const char* GetResourceFolder() override { return resourceFolder_.c_str(); }
    void SetCacheFolders(const char* first, const char* second) override;
    const char* GetCacheFolder() override { return cacheFolder_.c_str(); }
    void* GetPlatformData() override { return nullptr; }
    uint32_t OnFrameTimer(uint8_t* stop) override;
    uint8_t Frame() override;
    uint32_t EndFrame() override { return 0; }
    void SetFlag(uint8_t flag) override { flag_ = flag; }
    IRenderer* GetRenderer() override { return renderer_; }
    void* GetContext() override { return nullptr; }
    ITexture* CreateTexture(const char* name, uint32_t flags, uint8_t noSharing,
                            const float maximumSize[2], const float minimumSize[2],
                            const float displaySize[2]) override;
    IAnimator* CreateAnimator(const SIdRecord* id) override;
    uint32_t AddAnimator(IAnimator* animator) override;
    uint32_t RemoveAnimator(IAnimator* animator) override;
    void RemoveAutoAnimators() override;
    IAnimator* FindAnimator(const char* name) override;
    uint32_t GetAnimatorCount() override { return animators_.count; }
    uint32_t CountRunningAnimators() override;
    void SetGUIManager(IGUIManager* manager) override;
    IGUIManager* GetGUIManager() override { return guiManager_; }
    void SetViewport(const int32_t rect[4]) override;
    const int32_t* GetViewport() override { return viewport_; }
    uint64_t GetFrameTime() override { return frameTime_; }
    void SetClock(DeviceClock clock) override;

    int32_t GetFrameDelta() const { return frameDelta_; }
    // Timer i (0 frame hook, 1 GUI windows, 2 animators): interval in ms
    // (0 switches it off).
    void SetTimerInterval(uint32_t i, int32_t ms) { timers_[i % 3].interval = ms; }
    const char* GetFullPathCacheFolder() const { return fullPathCacheFolder_.c_str(); }
    std::atomic<uint32_t>& CacheDisabled() { return cacheDisabled_; }
    // While on, a picture loaded at once by name (no callback, no open file, not only its size,
    // no average colour, no fades, no pending upload) takes its size from its header and is
    // decoded when first drawn, or before on the loader thread (SDeferredDecode): a start's
    // first frame then waits only for the pictures it shows. Frame thread.
    void SetDecodesDeferred(bool on) { decodesDeferred_ = on; }
    bool DecodesDeferred() const { return decodesDeferred_; }
    // The device's renderer drew a frame to be seen (Frame does so itself; a caller that draws
    // through the renderer alone says so here). The first one drawn while decodes are no longer
    // deferred is the device's first picture: on a single core the loader leaves the decodes
    // deferred before it until then (texture_loader.cpp). Frame thread.
    void NoteFrameShown();

    // Allocated with the plain system allocator, not a thread's pool.
    static void* operator new(size_t n);
    static void* operator new(size_t n, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;

protected:
    uint64_t Now();
    void Advance(uint64_t now);

    IRenderer* renderer_ = nullptr;
    IGUIManager* guiManager_ = nullptr;
    void* textureLoader_ = nullptr;
    IDestroyable* owned_ = nullptr;
    DeviceClock clock_ = nullptr;
    AnimatorList animators_;
    struct {
        int32_t interval;
        int32_t elapsed;
    } timers_[3] = {{10, 0}, {10, 0}, {10, 0}};
    uint64_t frameTime_ = 0;
    int32_t frameDelta_ = 0;
    std::string resourceFolder_, cacheFolder_, fullPathCacheFolder_;
    int32_t viewport_[4] = {};
    int32_t extra_[2] = {};
    std::atomic<uint32_t> cacheDisabled_{0};
    uint8_t oddFrame_ = 0;
    uint8_t flag_ = 1;
    bool decodesDeferred_ = false;
};

// The device on a POSIX system: Init also checks for a usable OpenGL context
// (5 when there is none), reads the largest texture size and makes the
// context's client arrays fetched one way from its first draw on
// (device.cpp).
class CDevicePosix final : public CDevice {
public:
    uint32_t Init(const SDeviceInitParams* params, uint32_t size) override;
};

class IFPSLimiter : public IDestroyable {
public:
    virtual void Init(int32_t intervalMs) = 0;
    virtual void SetInterval(int32_t ms) = 0;
    virtual void Start() = 0;
    virtual void FrameDone() = 0;
    virtual int32_t GetRemaining() = 0;
    virtual void SleepRemaining() = 0;
    virtual void Abort() = 0;
    virtual void Wait(int32_t stepMs, void (*afterStep)(void* user), void* user) = 0;
    virtual void WaitInSteps(int32_t total, int32_t step, void (*stepFn)(void* user, int32_t ms),
                             void (*afterStep)(void* user), void* user) = 0;
};

class CFPSLimiter final : public IFPSLimiter {
public:
    void Destroy() override { delete this; }
    void Init(int32_t intervalMs) override;
    void SetInterval(int32_t ms) override { interval_ = ms, remaining_ = ms; }
    void Start() override;
    void FrameDone() override;
    int32_t GetRemaining() override { return remaining_; }
    void SleepRemaining() override;
    void Abort() override { stop_ = 1; }
    void Wait(int32_t stepMs, void (*afterStep)(void* user), void* user) override;
    void WaitInSteps(int32_t total, int32_t step, void (*stepFn)(void* user, int32_t ms),
                     void (*afterStep)(void* user), void* user) override;

private:
    uint64_t last_ = 0;
    int32_t delta_ = 0;
    int32_t interval_ = 0;
    std::atomic<int32_t> remaining_{0};
    std::atomic<int32_t> stop_{0};
};

}  // namespace ovix::gfx

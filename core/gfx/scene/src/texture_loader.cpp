// The texture loader thread "gfx:tex_loader": requests posted by the frame
// thread are decoded one at a time in posting order; results go back through
// a spin-locked queue and are taken over on the frame thread. On a single
// core the decodes left for later wait until the device's first picture is
// drawn: before it they would only share the core with that picture.
//
// Threads and locks: the list lock guards the incoming requests and the
// pause decision; the pass lock is held by the worker for a whole pass; the
// results queue has its own spin lock; the registry's mutex is taken for each
// id lookup and never held while one of the others is taken. The loader holds
// no texture: requests and results name textures by registry id.

#include "ovixgfx/texture_loader.h"

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <queue>
#include <string>
#include <unordered_map>

#include "gfx/image/image_load.h"
#include "ovixgfx/device.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/texture.h"
#include "oxalib/file.h"
#include "oxalib/lists.h"
#include "oxalib/mutex.h"
#include "oxalib/thread.h"

namespace ovix::gfx {

struct STextureLoadRequest {
    uint64_t textureId = 0;
    uint64_t shareKey = 0;
    std::string path;
    std::string name;         // the caller's name, which forms the cache name
    std::string cacheFolder;  // the environment points at it
    ImageDecoder decoder = nullptr;
    STextureLoadParams params = {};
    SImageLoadEnvironment env;
    // A decode left for later instead of a load: no result goes back, the texture takes it.
    std::shared_ptr<SDeferredDecode> decode;
};

struct STextureLoadResult {
    uint64_t textureId = 0;
    uint32_t code = 0;
    STextureImage image;
    STextureLoadParams params = {};
};

class CTextureLoader {
public:
    class thread_worker final : public oxa::threads::thread_func {
    public:
        explicit thread_worker(CTextureLoader* loader) : loader_(loader) {}
        void on_start() override {
            if (ThreadHook hook = InitParams().threadHook) hook(1, &hookWord_);
        }
        void on_stop() override {
            if (ThreadHook hook = InitParams().threadHook) hook(0, &hookWord_);
        }
        uint32_t run() override;

    private:
        CTextureLoader* loader_;
        void* hookWord_ = nullptr;
    };

    CTextureLoader() : worker(this) {}

    bool Start();
    void Post(STextureLoadRequest* request);
    void FrameShown();
    void Pass();
    void HandOver();
    void Stop();
    ~CTextureLoader();

    thread_worker worker;
    oxa::threads::thread* thread = nullptr;
    std::deque<STextureLoadRequest*> incoming;  // guarded by listLock
    std::deque<STextureLoadRequest*> work;      // the worker's own during a pass
    oxa::threads::mutex listLock;               // guards incoming and the pause decision
    oxa::threads::mutex passLock;               // held by the worker for a whole pass
    oxa::threads::thread_queue<STextureLoadResult*, oxa::threads::spin_lock,
                               std::queue<STextureLoadResult*>>
        results;
    // Decodes left for later that wait for the first picture, while holding; frame thread only.
    std::deque<STextureLoadRequest*> held;
    bool holding = false;
};

namespace {

// Loaders by device; frame thread only.
std::unordered_map<IDevice*, CTextureLoader*>& Loaders() {
    static std::unordered_map<IDevice*, CTextureLoader*> m;
    return m;
}

void FreeRequest(STextureLoadRequest* r, bool releaseFile) {
    if (releaseFile && r->params.file != nullptr) r->params.file->Release();
    delete r;
}

void FreeResult(STextureLoadResult* r) {
    FreeTextureImagePixels(&r->image);
    delete r;
}

// Frame thread: the texture with one reference taken under the registry's lock, or null.
CTexture* TakeTexture(uint64_t id) {
    SObjectRegistry* reg = Registry();
    if (reg == nullptr) return nullptr;
    std::lock_guard<oxa::threads::mutex> guard(reg->objects.mutex());
    auto it = reg->objects.container().find(id);
    if (it == reg->objects.container().end()) return nullptr;
    auto* texture = dynamic_cast<CTexture*>(it->second->object);
    if (texture != nullptr) texture->AddRef();
    return texture;
}

bool TextureExists(uint64_t id) {
    SObjectRegistry* reg = Registry();
    if (reg == nullptr) return false;
    std::lock_guard<oxa::threads::mutex> guard(reg->objects.mutex());
    return reg->objects.container().count(id) != 0;
}

}  // namespace

#ifdef __linux__
// On a single core, above the process's own: the frame thread gets about
// nine tenths of the core both want.
constexpr int kLoaderNice = 10;
#endif

namespace {

// Whether the calling thread may run on one core only (a thread started by it too).
bool OnASingleCore() {
#ifdef __linux__
    cpu_set_t cores;
    CPU_ZERO(&cores);
    return ::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) == 1;
#else
    return false;
#endif
}

}  // namespace

uint32_t CTextureLoader::thread_worker::run() {
    if (oxa::threads::thread* t = owner()) t->set_priority(4, 0);
#ifdef __linux__
    // The time-sharing policy has no priorities, so the level above changes
    // nothing there: a higher nice value does, where it matters. A frame
    // that shows a picture decodes it itself when the loader has not; on a
    // single core the pictures not shown yet then wait for the frames,
    // instead of the first picture waiting for them. With more cores the
    // loader decodes beside the frames, as it did.
    if (OnASingleCore()) {
        const auto self = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(nice + kLoaderNice, 19));
    }
#endif
    while (sleep_unless_stopped(10)) {
        loader_->Pass();
        std::lock_guard<oxa::threads::mutex> guard(loader_->listLock);
        // Paused only when nothing came in meanwhile, so that the next post wakes it.
        if (loader_->incoming.empty()) pause();
    }
    return 0;
}

bool CTextureLoader::Start() {
    if (thread != nullptr) return true;
    // A start's build leaves most of its decodes for later, and its first picture shows few of
    // them: those the picture shows it decodes itself. With more cores the loader decodes the
    // others beside it; on one, even at its nice, it would take a tenth of the core the picture
    // waits for, and a whole one whenever the frame thread waits.
    holding = OnASingleCore();
    thread = new (std::nothrow) oxa::threads::thread(nullptr, "gfx:tex_loader");
    if (thread == nullptr) return false;
    thread->set_func(&worker);
    if (!thread->start()) {
        delete thread;
        thread = nullptr;
        return false;
    }
    return true;
}

void CTextureLoader::Post(STextureLoadRequest* request) {
    if (holding && request->decode != nullptr) {
        held.push_back(request);
        return;
    }
    std::lock_guard<oxa::threads::mutex> guard(listLock);
    incoming.push_back(request);
    worker.resume();
}

void CTextureLoader::FrameShown() {
    if (!holding) return;
    holding = false;
    if (held.empty()) return;
    std::lock_guard<oxa::threads::mutex> guard(listLock);
    incoming.insert(incoming.end(), held.begin(), held.end());
    held.clear();
    worker.resume();
}

void CTextureLoader::Pass() {
    std::lock_guard<oxa::threads::mutex> pass(passLock);
    {
        std::lock_guard<oxa::threads::mutex> guard(listLock);
        while (!incoming.empty()) {
            work.push_back(incoming.front());
            incoming.pop_front();
        }
    }
    while (!work.empty()) {
        STextureLoadRequest* r = work.front();
        work.pop_front();
        if (r->decode != nullptr) {
            RunDeferredDecode(*r->decode);
            FreeRequest(r, false);
            continue;
        }
        if (!TextureExists(r->textureId)) {
            FreeRequest(r, true);
            continue;
        }
        auto* res = new (std::nothrow) STextureLoadResult();
        if (res == nullptr) {
            FreeRequest(r, true);
            continue;
        }
        res->textureId = r->textureId;
        res->params = r->params;
        SImageLoadRequest request = ImageRequestOf(r->params);
        bool released = false;
        request.file_released = &released;
        res->code = LoadTextureImage(&res->image, r->path.c_str(), r->decoder, request, r->env,
                                     r->shareKey);
        // The load owned the file: whatever the image load did not release goes now.
        if (r->params.file != nullptr && !released) r->params.file->Release();
        res->params.file = nullptr;
        res->params.name = nullptr;
        {
            std::lock_guard<oxa::threads::spin_lock> guard(results.mutex());
            results.container().push(res);
        }
        FreeRequest(r, false);
    }
}

void CTextureLoader::HandOver() {
    for (;;) {
        STextureLoadResult* res = nullptr;
        {
            std::lock_guard<oxa::threads::spin_lock> guard(results.mutex());
            if (results.container().empty()) return;
            res = results.container().front();
            results.container().pop();
        }
        CTexture* texture = TakeTexture(res->textureId);
        if (texture == nullptr) {
            FreeResult(res);
            continue;
        }
        if (res->code != 0) {
            texture->FailLoad();
        } else if (res->params.deferredUpload) {
            texture->KeepPending(&res->image);
        } else if (res->params.dimensionsOnly) {
            // Only the size was asked for: no GL texture.
            texture->SetSizeFromPixels(res->image.image_width, res->image.image_height);
            if (ITextureCallback* cb = texture->Callback()) cb->OnTextureLoaded(texture);
        } else {
            texture->Upload(&res->image);
        }
        FreeResult(res);
        texture->Release();
    }
}

void CTextureLoader::Stop() {
    if (thread == nullptr) return;
    worker.request_stop();
    worker.resume();
    thread->join();
    delete thread;
    thread = nullptr;
}

CTextureLoader::~CTextureLoader() {
    Stop();
    {
        std::lock_guard<oxa::threads::mutex> guard(listLock);
        // Decodes left for later still run, so that the texture cache holds every picture a
        // start asked for, as it would had they been decoded at their load.
        for (std::deque<STextureLoadRequest*>* list : {&incoming, &held}) {
            for (STextureLoadRequest* r : *list) {
                if (r->decode != nullptr) RunDeferredDecode(*r->decode);
                FreeRequest(r, true);
            }
            list->clear();
        }
    }
    for (;;) {
        STextureLoadResult* res = nullptr;
        {
            std::lock_guard<oxa::threads::spin_lock> guard(results.mutex());
            if (results.container().empty()) break;
            res = results.container().front();
            results.container().pop();
        }
        // Results still queued end in a failure, also successful decodes.
        if (CTexture* texture = TakeTexture(res->textureId)) {
            texture->FailLoad();
            texture->Release();
        }
        FreeResult(res);
    }
}

uint32_t PostTextureLoad(CTexture* texture, const char* path, ImageDecoder decoder,
                         const STextureLoadParams& params) {
    auto it = Loaders().find(params.device);
    if (it == Loaders().end()) return result::failed;
    auto* r = new (std::nothrow) STextureLoadRequest();
    if (r == nullptr) return result::out_of_memory;
    r->textureId = texture->GetId();
    r->shareKey = texture->ShareKey();
    r->path = path != nullptr ? path : "";
    r->name = params.name != nullptr ? params.name : "";
    r->decoder = decoder;
    r->params = params;
    r->params.name = r->name.c_str();
    r->params.callback = nullptr;  // stays with the texture
    r->env = ImageEnvironmentOf(params, &r->cacheFolder);
    r->env.cache_folder = r->cacheFolder.c_str();
    it->second->Post(r);
    return 0;
}

bool PostTextureDecode(IDevice* device, std::shared_ptr<SDeferredDecode> decode) {
    auto it = Loaders().find(device);
    if (it == Loaders().end() || decode == nullptr) return false;
    auto* r = new (std::nothrow) STextureLoadRequest();
    if (r == nullptr) return false;
    r->decode = std::move(decode);
    it->second->Post(r);
    return true;
}

void* TextureLoaderOf(IDevice* device) {
    auto it = Loaders().find(device);
    return it == Loaders().end() ? nullptr : it->second;
}

void HandOverTextureLoads(void* loader) {
    if (loader != nullptr) static_cast<CTextureLoader*>(loader)->HandOver();
}

uint32_t TextureLoadResultCount(void* p) {
    if (p == nullptr) return 0;
    auto* loader = static_cast<CTextureLoader*>(p);
    std::lock_guard<oxa::threads::spin_lock> guard(loader->results.mutex());
    return static_cast<uint32_t>(loader->results.container().size());
}

void InstallTextureLoader() {
    STextureLoaderHooks hooks;
    hooks.create = [](IDevice* device) -> void* {
        auto* loader = new (std::nothrow) CTextureLoader();
        if (loader == nullptr) return nullptr;
        if (!loader->Start()) {
            delete loader;
            return nullptr;
        }
        Loaders()[device] = loader;
        return loader;
    };
    hooks.destroy = [](void* p) {
        auto* loader = static_cast<CTextureLoader*>(p);
        for (auto it = Loaders().begin(); it != Loaders().end(); ++it) {
            if (it->second == loader) {
                Loaders().erase(it);
                break;
            }
        }
        delete loader;
    };
    hooks.handOver = &HandOverTextureLoads;
    hooks.frameShown = [](void* p) { static_cast<CTextureLoader*>(p)->FrameShown(); };
    SetTextureLoaderHooks(hooks);
    SetTextureLoadPoster(&PostTextureLoad);
    SetTextureDecodePoster(&PostTextureDecode);
}

}  // namespace ovix::gfx

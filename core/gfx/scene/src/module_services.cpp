// The module's services: start-up and shut-down, the report channel, the
// object registry, named objects, the display metrics and the file inventory.

#include "ovixgfx/module_services.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "oxalib/fs.h"
#include "oxalib/hash.h"
#include "oxalib/module.h"
#include "oxalib/mutex.h"
#include "oxalib/oxacrypt/crc.h"
#include "oxalib/thread.h"

namespace ovix::gfx {
namespace {

// Holds the state shared by the whole module and the calls that start it, stop it and look things
// up in it. StartModule and StopModule count their callers: the first start builds the inventory,
// the parts and the registry, and the last stop takes them down. Named objects and registered
// objects are found through the registry, and lookups return null while there is none. Files come
// from the caller's factory or from the core, and the inventory lets several windows share one
// open base file. Display metrics stand apart from this and are usable before a start.
struct SModule {
    uint32_t startCount = 0;
    oxa::threads::spin_lock lock;  // guards start-up and shut-down
    SInitParams params = {};
    bool reporting = false;
    CFileInventory* inventory = nullptr;
    SObjectRegistry* registry = nullptr;
};

// Built on first use, so it is ready even for code that runs during static initialisation in
// another source.
SModule& M() {
    static SModule m;
    return m;
}

// These values hold until UpdateDisplayMetrics first runs. They are given by position, so they
// must follow the field order of SDisplayMetrics.
SDisplayMetrics g_display = {1, 480, 800, {1, 1, 1}, {1, 1}, 480, 800, {1, 1}, {1, 1}, 1, 1};
SModuleState g_state;

}  // namespace

SModuleState& Module() { return g_state; }
SDisplayMetrics& DisplayMetrics() { return g_display; }

void UpdateDisplayMetrics(int32_t width, int32_t height, bool landscape) {
    SDisplayMetrics& d = g_display;
    const float sx = static_cast<float>(width) / kDesignWidth;
    const float sy = static_cast<float>(height) / kDesignHeight;
    d.width = width;
    d.height = height;
    d.uniform = NearlyEqual(sx, sy) ? 1 : 0;
    // The smaller scale lets the design area fit on both axes. With sx 1.5 and sy 1.2, scale is
    // 1.2, the z scale 1.35, unitStretch 1.25 and 1, and maxStretch 1.25.
    d.scale = d.uniform ? sx : std::min(sx, sy);
    d.pixelScale[0] = sx;
    d.pixelScale[1] = sy;
    d.pixelScale[2] = (sx + sy) * 0.5f;
    d.pixelScale2[0] = sx;
    d.pixelScale2[1] = sy;
    d.designWidth = static_cast<int32_t>(std::lround(d.scale * kDesignWidth));
    d.designHeight = static_cast<int32_t>(std::lround(d.scale * kDesignHeight));
    d.designFill[0] = width != 0 ? static_cast<float>(d.designWidth) / width : 1.0f;
    d.designFill[1] = height != 0 ? static_cast<float>(d.designHeight) / height : 1.0f;
    d.unitStretch[0] = d.scale != 0 ? sx / d.scale : 1.0f;
    d.unitStretch[1] = d.scale != 0 ? sy / d.scale : 1.0f;
    d.maxStretch = std::max(d.unitStretch[0], d.unitStretch[1]);
    if (landscape) {
        // The pairs trade axes after everything has been derived from them. pixelScale2 is left
        // out and keeps the scales in width and height order.
        std::swap(d.pixelScale[0], d.pixelScale[1]);
        std::swap(d.designFill[0], d.designFill[1]);
        std::swap(d.unitStretch[0], d.unitStretch[1]);
    }
    if (!d.uniform) ++g_state.layoutGeneration;
}

oxa::os::callback_registry& ShutdownCallbacks() {
    static oxa::os::callback_registry r;
    return r;
}

uint32_t StartModule(const SInitParams* params, uint32_t size, const SModulePart* parts,
                     size_t partCount) {
    // The size must match exactly, which turns away a caller built with another layout of
    // SInitParams.
    if (params == nullptr || size != sizeof(SInitParams)) return result::bad_argument;
    SModule& m = M();
    std::lock_guard<oxa::threads::spin_lock> guard(m.lock);
    // Later starts just add to the count: their params are ignored, and each still needs its own
    // StopModule.
    if (++m.startCount > 1) return result::ok;
    m.params = *params;
    if (m.params.fileFactory != nullptr) m.params.fileFactory->AddRef();
    m.reporting = params->logCallback != nullptr;
    if (m.inventory == nullptr) m.inventory = new CFileInventory();
    // The parts are set up in order, after the inventory exists but before the registry is first
    // made, so on a first start a setUp function finds Registry() null.
    for (size_t i = 0; i < partCount; ++i)
        if (parts[i].setUp != nullptr && !parts[i].setUp()) return 1;
    if (m.registry == nullptr) {
        m.registry = new SObjectRegistry();
        m.registry->objects.container().max_load_factor(1.0f);
        m.registry->textures.max_load_factor(1.0f);
        m.registry->namedObjects.max_load_factor(1.0f);
    }
    g_state.frameTime = 0;
    return result::ok;
}

uint32_t StopModule(const SModulePart* parts, size_t partCount) {
    SModule& m = M();
    std::lock_guard<oxa::threads::spin_lock> guard(m.lock);
    if (m.startCount == 0) return 1;
    // The count is 0 from here on, so IsInitialized is already false while the parts and the
    // shutdown callbacks run.
    if (--m.startCount != 0) return result::ok;
    oxa::fs::remove_temp_files();
    // Objects must be gone by now: the tables are emptied, nothing released.
    delete m.registry;
    m.registry = nullptr;
    for (size_t i = 0; i < partCount; ++i)
        if (parts[i].tearDown != nullptr) parts[i].tearDown();
    struct {
        int32_t kind;
        int32_t error;
    } event = {1, oxa::os::last_error()};
    ShutdownCallbacks().run_all(&event);
    // Goes after the callbacks, which may still close files, and before the factory's reference is
    // given up.
    delete m.inventory;
    m.inventory = nullptr;
    if (m.params.fileFactory != nullptr) m.params.fileFactory->Release();
    m.params = {};
    m.reporting = false;
    oxa::threads::thread_exit_cleanup();
    return result::ok;
}

bool IsInitialized() { return M().startCount != 0; }

const SInitParams& InitParams() { return M().params; }

void Report(int32_t kind, const char* format, ...) {
    SModule& m = M();
    // Reports of kind 3 are dropped. Others are cut to 511 characters and a terminator, and the
    // text lives on the stack, so the callback must copy what it wants to keep.
    if (!m.reporting || kind == 3 || m.params.logCallback == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m.params.logCallback(kind, text, m.params.logContext);
}

uint64_t GetFrameTime() { return g_state.frameTime; }

IFile* OpenFile(const char* path, const char* mode) {
    SModule& m = M();
    if (m.params.fileFactory != nullptr) return m.params.fileFactory->Open(path, mode, 1);
    const SIdRecord id = {ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* p = nullptr;
    if (ovixcore::CreateInstance(&id, &p) != 0) return nullptr;
    IFile* f = static_cast<IFile*>(p);
    // Open returns 0 on success. On failure the new file is released, so the caller gets either an
    // opened file or null.
    if (f->Open(path, mode, 1) != 0) {
        f->Release();
        return nullptr;
    }
    return f;
}

SObjectRegistry* Registry() { return M().registry; }

// Pass lock as false when the calling thread already holds the table's mutex. The mutex is let go
// on return, and no reference is added to the result.
CBaseObject* FindObject(uint64_t id, bool lock) {
    SObjectRegistry* r = M().registry;
    if (r == nullptr) return nullptr;
    std::unique_lock<oxa::threads::mutex> guard(r->objects.mutex(), std::defer_lock);
    if (lock) guard.lock();
    auto it = r->objects.container().find(id);
    return it == r->objects.container().end() ? nullptr : it->second;
}

namespace {
uint32_t NameHash(const char* name) {
    return oxa::hash::hash_bytes(name, static_cast<uint32_t>(std::strlen(name)));
}
}  // namespace

// Takes over the caller's reference, which is released when the name is given to another object or
// the names are cleared.
void RegisterNamedObject(const char* name, IRefCounted* object) {
    SObjectRegistry* r = M().registry;
    if (r == nullptr || name == nullptr || object == nullptr) return;
    const uint32_t key = NameHash(name);
    auto range = r->namedObjects.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        // Different names can share a 32-bit hash, so the name itself decides.
        if (it->second.first == name) {
            IRefCounted* old = it->second.second;
            // The new object goes in before the old one is released, so code run by that Release
            // already finds the new one.
            it->second.second = object;
            if (old != object) old->Release();
            return;
        }
    }
    r->namedObjects.emplace(key, std::make_pair(std::string(name), object));
}

// The result is borrowed: a caller that keeps it must add a reference of its own.
IRefCounted* FindNamedObject(const char* name) {
    SObjectRegistry* r = M().registry;
    if (r == nullptr || name == nullptr) return nullptr;
    auto range = r->namedObjects.equal_range(NameHash(name));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.first == name) return it->second.second;
    return nullptr;
}

void ClearNamedObjects() {
    SObjectRegistry* r = M().registry;
    if (r == nullptr) return;
    // The table is moved out first, so a Release that looks up or registers a name works on the
    // emptied table and not on the one being walked. Call this before the last StopModule, which
    // deletes the table without releasing the objects.
    auto table = std::move(r->namedObjects);
    r->namedObjects.clear();
    for (auto& entry : table) entry.second.second->Release();
}

// ---- file inventory ------------------------------------------------------------------------

CFileInventory* FileInventory() { return M().inventory; }

CFileInventory::CFileInventory() : callback_(this) {}

CFileInventory::~CFileInventory() {
    // Windows still open keep their own references to the base files.
    for (auto& f : files_) delete f.second;
}

void CFileInventory::SFileWrapperCallback::OnFileClosed(IFile* file) { owner_->OnClose(file); }

// Returns a window on a base file that is shared by openings with the same path and mode. The mode
// is part of the key, so reading and writing the same path do not share a base.
IFile* CFileInventory::Open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    oxacrypt::CRC64 crc(~0ull);
    crc.update(path, static_cast<uint32_t>(std::strlen(path)));
    crc.update(mode, static_cast<uint32_t>(std::strlen(mode)));
    uint64_t key = 0;
    crc.finalize(&key);
    SFileEntry* entry = nullptr;
    bool fresh = false;
    auto it = files_.find(key);
    if (it != files_.end()) {
        entry = it->second;
    } else {
        IFile* base = OpenFile(path, mode);
        if (base == nullptr) return nullptr;
        entry = new SFileEntry{key, base, {}};
        // A new entry stays out of files_ until its window has opened. If that fails it can simply
        // be dropped, while an entry found in the table is left to its other windows.
        fresh = true;
    }
    const SIdRecord id = {ovixcore::kClassFileWrapper, 1, ovixcore::kModuleId};
    void* p = nullptr;
    IFile* window = nullptr;
    if (ovixcore::CreateInstance(&id, &p) == 0) {
        window = static_cast<IFile*>(p);
        SFileWrapperArgs args = {sizeof(SFileWrapperArgs), entry->base, 0, 0, &callback_};
        if (window->Open(&args, mode, 1) != 0) {
            window->Release();
            window = nullptr;
        }
    }
    if (window == nullptr) {
        if (fresh) {
            entry->base->Release();
            delete entry;
        }
        return nullptr;
    }
    entry->windows.insert(window);
    readers_[window] = entry;
    if (fresh) files_[key] = entry;
    return window;
}

// Called back when a window closes. A window that is not listed is ignored, so a second report
// changes nothing.
void CFileInventory::OnClose(IFile* window) {
    auto it = readers_.find(window);
    if (it == readers_.end()) return;
    SFileEntry* entry = it->second;
    readers_.erase(it);
    entry->windows.erase(window);
    // The last window takes the base file with it. The entry leaves files_ first, and the next
    // Open of that path makes a new base.
    if (entry->windows.empty()) {
        files_.erase(entry->key);
        entry->base->Release();
        delete entry;
    }
}

}  // namespace ovix::gfx

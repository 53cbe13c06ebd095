#pragma once
// The graphics module's services, which every part of the toolkit uses:
// start-up and shut-down with the parts set up beside them, the report
// channel, the module switches, the object registry of 64-bit ids, named
// objects, the display metrics that tie the 480 x 800 design screen to the
// view's pixels, and the file inventory. The create entry, which makes
// objects by class id, stands above every class in "ovixgfx/module.h".
//
// Threads: StartModule and StopModule may come from any thread (they
// serialise on a spin lock); the registry's object table is locked because
// the texture loader thread looks ids up; everything else belongs to the
// frame thread.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "ovixgfx/base.h"
#include "oxalib/debug.h"
#include "oxalib/file.h"
#include "oxalib/lists.h"
#include "oxalib/os.h"

namespace ovix::gfx {

class CBaseObject;

using LogCallback = void (*)(int32_t kind, const char* text, void* context);
using ErrorCallback = void (*)(int32_t id, const char* what);
using ThreadHook = void (*)(int32_t starting, void** slot);

// Start-up record; the start checks that size equals sizeof.
struct SInitParams {
    LogCallback logCallback;      // null: no report channel
    ErrorCallback errorCallback;  // kept, never called by the module
    void* logContext;             // third argument of logCallback
    IFileFactory* fileFactory;    // opens files; null: the foundation's plain file
    ThreadHook threadHook;        // called on the module's own worker threads
};

// Ties the design screen of 480 x 800 layout units to the view's pixels. The
// host fills it at every view-size change; the module reads it.
struct SDisplayMetrics {
    uint8_t uniform;
    int32_t width, height;
    float pixelScale[3];
    float pixelScale2[2];
    int32_t designWidth, designHeight;
    float designFill[2];
    float unitStretch[2];
    float maxStretch;
    float scale;
};

inline constexpr int32_t kDesignWidth = 480;
inline constexpr int32_t kDesignHeight = 800;

// Module switches and values read across the toolkit.
struct SModuleState {
    uint64_t frameTime = 0;         // ms, the current frame's time stamp
    int32_t maxTextureSize = 1024;  // largest texture side OpenGL accepts
    uint32_t layoutGeneration = 1;  // +1 at each refill with unequal scales
    uint8_t nonPowerOfTwo = 0;      // OpenGL offers textures of any size
    uint8_t anySize = 0;            // keep non-power-of-two sizes without the extension
    uint8_t yAxisDown = 0;          // counter-clockwise front faces, glyph corners flipped
};

SModuleState& Module();
SDisplayMetrics& DisplayMetrics();
// Fills the display metrics from a view size in pixels as the host does
// (landscape swaps the x and y values), adding 1 to the layout generation
// when the two scales differ.
void UpdateDisplayMetrics(int32_t width, int32_t height, bool landscape);

// Functions run once when the module shuts down, with an event record
// {int32 1, int32 last error}.
oxa::os::callback_registry& ShutdownCallbacks();

// A part of the toolkit that is set up when the module starts and torn down
// when it stops (the font library, the texture loader): setUp answers false
// when it fails, which makes the start answer 1; either may be null.
struct SModulePart {
    bool (*setUp)();
    void (*tearDown)();
};

// 3 for a missing record or a wrong size. The first start keeps the record
// and sets the parts up in order, the first that fails ending it with 1
// (the start is counted all the same); later starts only count.
uint32_t StartModule(const SInitParams* params, uint32_t size, const SModulePart* parts,
                     size_t partCount);
// 1 when not started; the last stop tears the parts down in order.
uint32_t StopModule(const SModulePart* parts, size_t partCount);
bool IsInitialized();
// The start-up record as kept (its thread hook runs on the module's own
// worker threads); all null before the first start-up.
const SInitParams& InitParams();
uint64_t GetFrameTime();
// Opens with the start-up file factory, else the foundation's plain file;
// null on failure.
IFile* OpenFile(const char* path, const char* mode);
// Reports through the module's report channel (kind 0 info .. 3 debug; kind 3
// is dropped). Nothing without a log callback.
void Report(int32_t kind, const char* format, ...) OXA_PRINTF_FORMAT(2, 3);

// The object registry: every live object by id.
struct SObjectRegistry {
    oxa::threads::thread_map<uint64_t, CBaseObject*, std::unordered_map> objects;
    std::unordered_map<uint64_t, void*> textures;  // share table, frame thread only
    // Named objects keyed by the lookup3 hash of the name; the name itself is
    // compared too, so two names of equal hash live side by side.
    std::unordered_multimap<uint32_t, std::pair<std::string, IRefCounted*>> namedObjects;
    uint64_t nextId = 0;
};

// Null before the first start-up and after the last shut-down.
SObjectRegistry* Registry();
// Looks an id up; lock when the caller is not the frame thread.
CBaseObject* FindObject(uint64_t id, bool lock);
// Registers under the name (releasing an object registered under the same
// name); the registry takes over the caller's reference. A null object does
// nothing.
void RegisterNamedObject(const char* name, IRefCounted* object);
IRefCounted* FindNamedObject(const char* name);
// Releases every named object.
void ClearNamedObjects();

// Lets several readers share one opened file, each through its own window
// file with its own position. Frame thread only.
class CFileInventory {
public:
    CFileInventory();
    ~CFileInventory();
    // A window file (the caller owns one reference) or null.
    IFile* Open(const char* path, const char* mode);
    // Number of base files open (for checks).
    size_t OpenFileCount() const { return files_.size(); }

    struct SFileEntry {
        uint64_t key;
        IFile* base;
        std::set<IFile*> windows;
    };

    class SFileWrapperCallback : public SFileWrapperArgs::ICallback {
    public:
        explicit SFileWrapperCallback(CFileInventory* owner) : owner_(owner) {}
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        void OnFileClosed(IFile* file) override;

    private:
        CFileInventory* owner_;
    };

private:
    friend class SFileWrapperCallback;
    void OnClose(IFile* window);

    std::map<uint64_t, SFileEntry*> files_;
    std::map<IFile*, SFileEntry*> readers_;
    SFileWrapperCallback callback_;
};

// The module's inventory; null when the module is not initialised.
CFileInventory* FileInventory();

}  // namespace ovix::gfx

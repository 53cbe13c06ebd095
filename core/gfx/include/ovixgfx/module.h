#pragma once
// The graphics module: start-up and shut-down, the create entry that turns an
// id record into a new object, the object registry of 64-bit ids, named
// objects, the display metrics that tie the 480 x 800 design screen to the
// view's pixels, module switches and the file inventory.
//
// Threads: Initialize and Shutdown may come from any thread (they serialise
// on a spin lock); the registry's object table is locked because the texture
// loader thread looks ids up; everything else belongs to the frame thread.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "ovixgfx/base.h"
#include "oxalib/file.h"
#include "oxalib/lists.h"
#include "oxalib/os.h"

namespace ovix::gfx {

class CBaseObject;

// Class ids of the create entry.
inline constexpr uint32_t CLSID_VertexBuffer = 0x0d931b2d;
inline constexpr uint32_t CLSID_TextureANY = 0x13fccfba;
inline constexpr uint32_t CLSID_TextureBMP = 0x1479def3;
inline constexpr uint32_t CLSID_TextureJPG = 0x186d5baf;
inline constexpr uint32_t CLSID_ParticleGroup = 0x189c0bb0;
inline constexpr uint32_t CLSID_Triangle = 0x1919a291;
inline constexpr uint32_t CLSID_TexturePNG = 0x1b5fb837;
inline constexpr uint32_t CLSID_Border = 0x26d86335;
inline constexpr uint32_t CLSID_RenderableGroup = 0x2d70b1e6;
inline constexpr uint32_t CLSID_RenderableGroupTexture = 0x3fe5b235;
inline constexpr uint32_t CLSID_Rectangle = 0x524fb666;
inline constexpr uint32_t CLSID_DevicePosix = 0x6884ff9f;
inline constexpr uint32_t CLSID_LineGroup = 0x763a198a;
inline constexpr uint32_t CLSID_FPSLimiter = 0x7d7a9ae8;
inline constexpr uint32_t CLSID_Renderer = 0x901177ec;
inline constexpr uint32_t CLSID_RenderableArray = 0x974ca180;
inline constexpr uint32_t CLSID_Camera = 0x9e00914e;
inline constexpr uint32_t CLSID_Circle = 0xa5037c99;
inline constexpr uint32_t CLSID_VertexGroup = 0xba5a7e92;
inline constexpr uint32_t CLSID_SmoothLine = 0xdc3e0f6b;
inline constexpr uint32_t CLSID_GUIManager = 0xddb815bb;
inline constexpr uint32_t CLSID_GUIWindow = 0xe9a1fd82;
inline constexpr uint32_t CLSID_Point = 0xed1c6587;
// Made by the device's CreateAnimator.
inline constexpr uint32_t CLSID_LinearAnimator = 0x9bd30275;
inline constexpr uint32_t CLSID_LinearRotator = 0xcc35969d;
inline constexpr uint32_t CLSID_LinearFader = 0xd00ff246;
// Made by the GUI manager's CreateItem.
inline constexpr uint32_t CLSID_GUIScrollingTextLabel = 0x26b89e64;
inline constexpr uint32_t CLSID_GUIMultiTextLabel = 0x35c1f2c0;
inline constexpr uint32_t CLSID_GUIButton = 0x661c53e4;
inline constexpr uint32_t CLSID_GUISlider = 0x74097f53;
inline constexpr uint32_t CLSID_GUIFont = 0x910b1f21;
inline constexpr uint32_t CLSID_GUITextLabel = 0x9e814315;
inline constexpr uint32_t CLSID_GUIEventHook = 0xc227352b;

using LogCallback = void (*)(int32_t kind, const char* text, void* context);
using ErrorCallback = void (*)(int32_t id, const char* what);
using ThreadHook = void (*)(int32_t starting, void** slot);

// Start-up record; Initialize checks that size equals sizeof.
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

// Hooks of toolkit parts that are set up with the module (the font library):
// setUp answers false when it fails, which makes Initialize answer 1.
struct SModuleHooks {
    bool (*setUp)();
    void (*tearDown)();
};
void SetFontLibraryHooks(const SModuleHooks& hooks);

uint32_t Initialize(const SInitParams* params, uint32_t size);
uint32_t Shutdown();
bool IsInitialized();
// The start-up record as kept (its thread hook runs on the module's own
// worker threads); all null before the first start-up.
const SInitParams& InitParams();
// 4 null out; the foundation's module id goes to its create entry; 8 other
// module, unknown class or wrong version; 2 no memory; 0 with one reference.
uint32_t CreateInstance(const SIdRecord* id, void** out);
uint64_t GetFrameTime();
// Opens with the start-up file factory, else the foundation's plain file;
// null on failure.
IFile* OpenFile(const char* path, const char* mode);
// Reports through the module's report channel (kind 0 info .. 3 debug; kind 3
// is dropped). Nothing without a log callback.
void Report(int32_t kind, const char* format, ...);

// Classes that other parts of the module add to the create entry later
// (textures, render-to-texture, particles): create makes the object with one
// reference in *out and answers 0, or 2.
struct SClassEntry {
    uint32_t classId;
    bool versionOne;  // only version 1 is accepted
    uint32_t (*create)(void** out);
};
// Adds a class to the create entry; answers false when the id is taken.
bool RegisterClass(const SClassEntry& entry);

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

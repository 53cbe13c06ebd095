// The module's entry: start-up and shut-down with every part of the toolkit,
// and the create entry with its class table. The one file that knows every
// class; the classes know only the module's services below them.

#include <new>
#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/font.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/line_group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/particles.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/render_target.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/texture.h"
#include "ovixgfx/texture_loader.h"
#include "ovixgfx/vertex_buffer.h"
#include "oxalib/module.h"

namespace ovix::gfx {
namespace {

// Set up in this order when the module starts: the font library first, as
// its failure ends the start before anything else is set up.
const SModulePart kParts[] = {
    {&StartFontLibrary, &StopFontLibrary},
    {[] {
         // Wrapped in a lambda because a part's start has to return a bool, and returning true
         // lets the start go on to the next part. The null second member means there is nothing to
         // undo for this part at the stop.
         InstallTextureParts();
         return true;
     },
     nullptr},
    {[] {
         InstallTextureLoader();
         return true;
     },
     nullptr},
};

// The table is built on the first call, so a class can be registered even from another file's
// static initialiser, whatever order the globals are set up in.
std::vector<SClassEntry>& ExtraClasses() {
    static std::vector<SClassEntry> v;
    return v;
}

// The pointer is converted to IObject* before it becomes a void*, since a void* carries no type
// and the address of a base can differ from that of the whole object. A caller must read it back
// as IObject*. When memory runs out, *out is left as it was.
template <class T>
uint32_t Make(void** out) {
    T* p = new (std::nothrow) T();
    if (p == nullptr) return result::out_of_memory;
    *out = static_cast<IObject*>(p);
    return result::ok;
}

// The same for the classes handed out as IDestroyable instead: the device and the frame limiter in
// the table below. Nothing in the result tells the two kinds apart, so the caller has to know from
// the class id which pointer it got.
template <class T>
uint32_t MakePlain(void** out) {
    T* p = new (std::nothrow) T();
    if (p == nullptr) return result::out_of_memory;
    *out = static_cast<IDestroyable*>(p);
    return result::ok;
}

// The built-in table: class id, version 1 only, maker.
const SClassEntry kClasses[] = {
    {CLSID_VertexBuffer, false, &Make<CVertexBuffer>},
    {CLSID_Triangle, false, &Make<CTriangle>},
    {CLSID_Border, false, &Make<CBorder>},
    {CLSID_RenderableGroup, false, &Make<CRenderableGroup>},
    {CLSID_Rectangle, false, &Make<CRectangle>},
    {CLSID_DevicePosix, true, &MakePlain<CDevicePosix>},
    {CLSID_FPSLimiter, true, &MakePlain<CFPSLimiter>},
    {CLSID_Renderer, true, &Make<CRenderer>},
    {CLSID_RenderableArray, false, &Make<CRenderableArray>},
    {CLSID_Camera, true, &Make<CCamera>},
    {CLSID_Circle, false, &Make<CCircle>},
    {CLSID_SmoothLine, false, &Make<CSmoothLine>},
    {CLSID_GUIManager, true, &Make<CGUIManager>},
    {CLSID_GUIWindow, false, &Make<CGUIWindow>},
    {CLSID_Point, false, &Make<CPoint>},
    {CLSID_TexturePNG, false, &Make<CTexturePNG>},
    {CLSID_TextureJPG, false, &Make<CTextureJPG>},
    {CLSID_TextureBMP, false, &Make<CTextureBMP>},
    {CLSID_TextureANY, false, &Make<CTextureANY>},
    {CLSID_RenderableGroupTexture, false, &Make<CRenderableGroupTexture>},
    {CLSID_LineGroup, false, &Make<CLineGroup>},
    {CLSID_VertexGroup, false, &Make<CVertexGroup>},
    {CLSID_ParticleGroup, false, &Make<CParticleGroup>},
};

}  // namespace

uint32_t Initialize(const SInitParams* params, uint32_t size) {
    return StartModule(params, size, kParts, std::size(kParts));
}

// Passes the same table and count as Initialize, so a part added to kParts takes part in both the
// start and the stop.
uint32_t Shutdown() { return StopModule(kParts, std::size(kParts)); }

// Refuses an id that either table already has and leaves the tables unchanged, so an added class
// can neither replace a built-in one nor be registered twice.
bool RegisterClass(const SClassEntry& entry) {
    for (const SClassEntry& c : kClasses)
        if (c.classId == entry.classId) return false;
    for (const SClassEntry& c : ExtraClasses())
        if (c.classId == entry.classId) return false;
    ExtraClasses().push_back(entry);
    return true;
}

// A null out has its own result, not_listed; the other refusals here give failed and do not write
// *out. Ids of the core module are passed on to its own create entry before any table is searched.
uint32_t CreateInstance(const SIdRecord* id, void** out) {
    if (out == nullptr) return result::not_listed;
    if (id == nullptr) return result::failed;
    if (id->module_id == ovixcore::kModuleId) return ovixcore::CreateInstance(id, out);
    if (id->module_id != kModuleId) return result::failed;
    const SClassEntry* found = nullptr;
    for (const SClassEntry& c : kClasses)
        if (c.classId == id->class_id) found = &c;
    for (const SClassEntry& c : ExtraClasses())
        if (c.classId == id->class_id) found = &c;
    if (found == nullptr) return result::failed;
    // The version counts only for entries marked version 1 only: CLSID_Renderer with version 2
    // fails here, while CLSID_Circle with version 2 is still made.
    if (found->versionOne && id->version != 1) return result::failed;
    return found->create(out);
}

}  // namespace ovix::gfx

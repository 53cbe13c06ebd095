/*
 * Makes the textures, filled shapes and borders that screens are built from. Four of the texture
 * makers differ just in the STextureChoice they hand to LoadTexture, which fills in the load
 * parameters, starts the load and settles who owns the callback. Asynchronous loads made there are
 * wrapped in CLoadInFlight, which keeps the shared counter behind ImageLoadsInFlight. LoadTexture
 * uses the device stored by SetPlayerDevice, so that has to be set first, while the panel and
 * image item makers are given a device by their caller. Those makers bypass the wrapper, and their
 * loads are not counted.
 */
#include "uikit/image_items.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "ovixgfx/device.h"
#include "ovixgfx/group.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "oxalib/file.h"
#include "uikit/gfx_objects.h"

namespace ovix::mp::util {

namespace {

// A plain pointer on which no reference is taken here, so the device has to outlive its use or be
// replaced through SetPlayerDevice.
ovix::gfx::IDevice* g_device = nullptr;

// Asynchronous loads still on their way to a texture that lives.
std::atomic<uint32_t> g_loadsInFlight{0};

// Stands between a texture and its caller's callback (if any) while the
// texture loads on the loader thread, so that the load counts as in flight
// until the texture is told how it ended or goes without being told. The
// caller's callback hears everything as before and ends with this one.
class CLoadInFlight final : public ovix::gfx::ITextureCallback {
public:
    // Counting starts here, before Load is called, so a load that ends very quickly cannot lower
    // the counter before it was raised.
    explicit CLoadInFlight(ovix::gfx::ITextureCallback* caller) : caller_(caller) {
        g_loadsInFlight.fetch_add(1);
    }
    // A copy would lower the counter a second time and destroy the caller's callback twice.
    CLoadInFlight(const CLoadInFlight&) = delete;
    CLoadInFlight& operator=(const CLoadInFlight&) = delete;
    ~CLoadInFlight() override {
        // Covers a texture that goes away without reporting a result; after a report this does
        // nothing.
        Ended();
        if (caller_ != nullptr) caller_->Destroy();
    }
    void Destroy() override { delete this; }
    void OnTextureLoaded(ovix::gfx::ITexture* texture) override {
        // The count drops before the caller hears of it, so a caller that asks ImageLoadsInFlight
        // from its callback no longer finds this load in the number.
        Ended();
        if (caller_ != nullptr) caller_->OnTextureLoaded(texture);
    }
    void OnTextureFailed(ovix::gfx::ITexture* texture) override {
        Ended();
        if (caller_ != nullptr) caller_->OnTextureFailed(texture);
    }

private:
    void Ended() {
        // A report is followed by destruction, so this runs twice for one load. Without the flag
        // the second pass would take the unsigned counter from 0 to 4294967295.
        if (ended_) return;
        ended_ = true;
        g_loadsInFlight.fetch_sub(1);
    }

    ovix::gfx::ITextureCallback* caller_;  // owned, may be null
    bool ended_ = false;
};

// The class must be one whose objects are textures, because the pointer is cast from void with no
// type test, unlike in CreateGfxObject.
ovix::gfx::ITexture* CreateTextureObject(const ovix::SIdRecord& image_class) {
    void* object = nullptr;
    if (ovix::gfx::CreateInstance(&image_class, &object) != 0 || object == nullptr) return nullptr;
    return static_cast<ovix::gfx::ITexture*>(object);
}

void DestroyCallback(ovix::gfx::ITextureCallback* callback) {
    if (callback != nullptr) callback->Destroy();
}

// The width travels in pointSize. Filled shapes pass 0 with flags 0x90, borders pass 1 with 0xD0.
ovix::gfx::SMaterial ShapeMaterial(const float colour[4], uint32_t flags, float width) {
    ovix::gfx::SMaterial m = {};
    std::copy(colour, colour + 4, m.colour);
    m.flags = flags;
    m.pointSize = width;
    m.blendMode = 1;
    return m;
}

// What sets the four LoadTexture callers apart: where the image comes from (an open file, or a
// name with fullPath set) and whether the texture may be shared.
struct STextureChoice {
    const char* name;
    ovix::IFile* file;
    uint8_t noSharing;
    uint32_t flags;
    uint8_t fullPath;
};

// Takes over the callback whatever happens: it goes to the texture when Load succeeds and is
// destroyed here when the texture cannot be made or Load fails. Callers must not touch it after a
// null result.
ovix::gfx::ITexture* LoadTexture(const ovix::SIdRecord& image_class, const STextureChoice& choice,
                                 const float maximum_size[2], const SFadeBlock* fade,
                                 uint8_t asynchronous, const float display_size[2],
                                 ovix::gfx::ITextureCallback* callback, uint32_t caller_flags) {
    ovix::auto_deref_ptr<ovix::gfx::ITexture> texture(CreateTextureObject(image_class));
    if (!texture) {
        DestroyCallback(callback);
        return nullptr;
    }
    ovix::gfx::STextureLoadParams p = {};
    p.device = g_device;
    p.name = choice.name;
    p.file = choice.file;
    p.noSharing = choice.noSharing;
    p.fullPath = choice.fullPath;
    // With kTextureNoPadding a choice of 0x80 becomes 0x280, and 0x480 becomes 0x680.
    p.flags = choice.flags | ((caller_flags & kTextureNoPadding) ? 0x200u : 0u);
    // Either the argument or the caller's flag is enough. The comparison comes before the
    // narrowing to eight bits, so a high flag bit is not cut off.
    p.asynchronous = static_cast<uint8_t>((asynchronous | (caller_flags & kTextureAsync)) != 0);
    p.averageColour = (caller_flags & kTextureAverageColour) ? 1 : 0;
    // Sizes and fade that are not given stay zero from the initialiser above.
    if (maximum_size != nullptr) std::memcpy(p.maximumSize, maximum_size, sizeof p.maximumSize);
    if (display_size != nullptr) std::memcpy(p.displaySize, display_size, sizeof p.displaySize);
    if (fade != nullptr) {
        p.topFade = fade->topFade;
        p.bottomFade = fade->bottomFade;
        p.user = fade->user;
    }
    // Without memory for the stand-in the load goes uncounted rather than
    // not at all.
    if (p.asynchronous != 0)
        if (auto* inFlight = new (std::nothrow) CLoadInFlight(callback)) callback = inFlight;
    p.callback = callback;
    if (texture->Load(&p, sizeof p) != 0) {
        // A failed load leaves the callback with the caller.
        DestroyCallback(callback);
        return nullptr;
    }
    ovix::gfx::SMaterial material = {};
    material.colour[0] = material.colour[1] = material.colour[2] = material.colour[3] = 1;
    material.flags = 0x90;
    material.blendMode = 1;
    texture->SetMaterial(&material);
    return texture.detach();
}

const char* FileName(ovix::IFile* file) { return file != nullptr ? file->GetName() : nullptr; }

// Size, colour and position are read without a null test, so the caller has to supply all three.
// The result carries one reference, which goes to the caller.
ovix::gfx::IRectangle* CreateFilledShape(uint32_t class_id, const float size[2],
                                         const float colour[4], const float position[2]) {
    auto* shape = CreateGfxObject<ovix::gfx::IRectangle>(class_id);
    if (shape == nullptr) return nullptr;
    const ovix::gfx::SMaterial m = ShapeMaterial(colour, 0x90, 0);
    shape->SetMaterial(&m);
    shape->boundingBox[0] = shape->boundingBox[1] = 0;
    shape->boundingBox[2] = size[0];
    shape->boundingBox[3] = size[1];
    // The event box equals the bounding box, so the area for events matches the shape's full
    // rectangle, for a triangle too.
    std::copy(shape->boundingBox, shape->boundingBox + 4, shape->eventBox);
    // The boxes were written straight into the fields, so the change has to be flagged by hand,
    // for the absolute boxes as well.
    shape->AddFlags(ovix::gfx::DIRTY_BOX | ovix::gfx::DIRTY_EVENT_BOX | ovix::gfx::DIRTY_ABS_BOX |
                    ovix::gfx::DIRTY_ABS_EVENT_BOX);
    const ovix::gfx::vec3 at = {position[0], position[1], 0};
    shape->SetPosition(&at);
    return shape;
}

// Sets no event box and no position; CreateDoubleBorder moves the inner border itself.
ovix::gfx::IRectangle* CreateBorder(float width, float height, const float colour[4]) {
    auto* border = CreateGfxObject<ovix::gfx::IRectangle>(ovix::gfx::CLSID_Border);
    if (border == nullptr) return nullptr;
    border->boundingBox[0] = border->boundingBox[1] = 0;
    border->boundingBox[2] = width;
    border->boundingBox[3] = height;
    border->AddFlags(ovix::gfx::DIRTY_BOX | ovix::gfx::DIRTY_ABS_BOX);
    const ovix::gfx::SMaterial m = ShapeMaterial(colour, 0xD0, 1.0f);
    border->SetMaterial(&m);
    return border;
}

// A null limit means that the caller sets no bound on that side. The final null is the callback,
// so nobody is told how the load ends.
ovix::gfx::ITexture* DeviceImage(ovix::gfx::IDevice* device, const char* name, uint8_t no_sharing,
                                 const float maximum[2], const float minimum[2]) {
    if (device == nullptr) return nullptr;
    return device->CreateTexture(name, 0x80, no_sharing, maximum, minimum, nullptr);
}

}  // namespace

void SetPlayerDevice(ovix::gfx::IDevice* device) { g_device = device; }
ovix::gfx::IDevice* PlayerDevice() { return g_device; }

// A snapshot that may be out of date at once, since loads can end on another thread.
uint32_t ImageLoadsInFlight() { return g_loadsInFlight.load(); }

ovix::gfx::ITexture* CreateTextureFromFile(ovix::IFile* file, const ovix::SIdRecord& image_class,
                                           const float maximum_size[2], const SFadeBlock* fade,
                                           uint8_t asynchronous, const float display_size[2],
                                           ovix::gfx::ITextureCallback* callback, uint32_t flags) {
    return LoadTexture(image_class, {FileName(file), file, 1, 0x80, 0}, maximum_size, fade,
                       asynchronous, display_size, callback, flags);
}

// Differs from CreateTextureFromFile in allowing sharing and in using flags 0x480 in place of
// 0x80.
ovix::gfx::ITexture* CreateCachedTextureFromFile(
    ovix::IFile* file, const ovix::SIdRecord& image_class, const float maximum_size[2],
    const SFadeBlock* fade, uint8_t asynchronous, const float display_size[2],
    ovix::gfx::ITextureCallback* callback, uint32_t flags) {
    return LoadTexture(image_class, {FileName(file), file, 0, 0x480, 0}, maximum_size, fade,
                       asynchronous, display_size, callback, flags);
}

ovix::gfx::ITexture* CreateTextureFromSource(const SImageSource* source,
                                             const float maximum_size[2], const SFadeBlock* fade,
                                             uint8_t asynchronous, const float display_size[2],
                                             ovix::gfx::ITextureCallback* callback,
                                             uint32_t flags) {
    // The class is worked out before the load, and a null source is passed on with a null name.
    const ovix::SIdRecord image_class = ImageClassFromSource(source, ImageClassANY());
    return LoadTexture(image_class, {source ? source->name : nullptr, nullptr, 1, 0x80, 1},
                       maximum_size, fade, asynchronous, display_size, callback, flags);
}

ovix::gfx::ITexture* CreateImageTexture(const SImageSource* source, const float maximum_size[2],
                                        const SFadeBlock* fade, uint8_t asynchronous,
                                        const float display_size[2],
                                        ovix::gfx::ITextureCallback* callback, uint32_t flags) {
    const ovix::SIdRecord image_class = ImageClassFromSource(source, ImageClassANY());
    return LoadTexture(image_class, {source ? source->name : nullptr, nullptr, 0, 0x480, 1},
                       maximum_size, fade, asynchronous, display_size, callback, flags);
}

// The image is read as PNG whatever its name says. The load is synchronous, as the asynchronous
// field stays zero.
ovix::gfx::ITexture* CreateImagePanel(ovix::gfx::IDevice* device, const char* name,
                                      const float size[2], uint32_t tiling_mode) {
    ovix::auto_deref_ptr<ovix::gfx::ITexture> texture(CreateTextureObject(ImageClassPNG()));
    if (!texture) return nullptr;
    ovix::gfx::STextureLoadParams p = {};
    p.tilingMode = tiling_mode;
    p.device = device;
    p.name = name;
    p.flags = 0x80;
    // Equal minimum and maximum pin the image to exactly the requested size.
    std::memcpy(p.minimumSize, size, sizeof p.minimumSize);
    std::memcpy(p.maximumSize, size, sizeof p.maximumSize);
    const ovix::gfx::SDisplayMetrics& metrics = ovix::gfx::DisplayMetrics();
    const int32_t larger = std::max(metrics.designWidth, metrics.designHeight);
    // An integer division by the longer design side: 1280 by 800 gives 256000000 / 1280 = 200000.
    // The test avoids dividing by zero while the metrics are unset.
    p.scaleDivisor = larger != 0 ? 256000000 / larger : 0;
    if (texture->Load(&p, sizeof p) != 0) return nullptr;
    return texture.detach();
}

ovix::gfx::ITexture* CreateImageItem(ovix::gfx::IDevice* device, const char* name,
                                     const float size[2]) {
    return DeviceImage(device, name, 0, size, nullptr);
}

// Here size is the lower bound; in CreateImageItem it is the upper one.
ovix::gfx::ITexture* CreateImageItemMin(ovix::gfx::IDevice* device, const char* name,
                                        const float size[2]) {
    return DeviceImage(device, name, 0, nullptr, size);
}

ovix::gfx::ITexture* CreateImageItemUnshared(ovix::gfx::IDevice* device, const char* name,
                                             const float size[2]) {
    return DeviceImage(device, name, 1, size, nullptr);
}

ovix::gfx::IRectangle* CreateRectItem(const float size[2], const float colour[4],
                                      const float position[2]) {
    return CreateFilledShape(ovix::gfx::CLSID_Rectangle, size, colour, position);
}

ovix::gfx::IRectangle* CreateTriangleItem(const float size[2], const float colour[4],
                                          const float position[2]) {
    return CreateFilledShape(ovix::gfx::CLSID_Triangle, size, colour, position);
}

ovix::gfx::IRenderableGroup* CreateDoubleBorder(const float size[2], const float outer[4],
                                                const float inner[4], const float position[2]) {
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> group(
        CreateGfxObject<ovix::gfx::IRenderableGroup>(ovix::gfx::CLSID_RenderableGroup));
    if (!group) return nullptr;
    const ovix::gfx::vec3 at = {position[0], position[1], 0};
    group->SetPosition(&at);
    ovix::gfx::IRectangle* first = CreateBorder(size[0], size[1], outer);
    if (first == nullptr) return nullptr;
    group->Add(first, 0);
    // Two units less in each direction and an offset of one keep the inner border centred: for 100
    // by 60 it measures 98 by 58 and runs from 1 to 99 across. A size below 2 would make it
    // negative.
    ovix::gfx::IRectangle* second = CreateBorder(size[0] - 2, size[1] - 2, inner);
    if (second == nullptr) return nullptr;
    const ovix::gfx::vec3 one = {1, 1, 0};
    second->SetPosition(&one);
    group->Add(second, 0);
    return group.detach();
}

}  // namespace ovix::mp::util

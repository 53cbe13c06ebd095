#pragma once
// The texture loader inside the toolkit: one worker thread "gfx:tex_loader"
// per device that decodes asynchronous texture loads, and the hand-over of
// its results on the frame thread. Textures are named by registry id, so a
// texture destroyed while its load is in flight is simply skipped.

#include <cstdint>
#include <memory>
#include <string>

#include "gfx/image/image_load.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {

// Frame thread: queues the texture's load on its device's loader. 0, or 8
// when the device has no loader (never initialised).
uint32_t PostTextureLoad(CTexture* texture, const char* path, ImageDecoder decoder,
                         const STextureLoadParams& params);

// Frame thread: queues a decode left for later on the device's loader. False when the device
// has no loader.
bool PostTextureDecode(IDevice* device, std::shared_ptr<SDeferredDecode> decode);

// Sets the device's loader hooks (create with Init, destroy with Destroy,
// hand-over on every second frame) and the textures' load posting.
void InstallTextureLoader();

// For tests: the loader of a device (null when none) and its hand-over.
void* TextureLoaderOf(IDevice* device);
void HandOverTextureLoads(void* loader);
// Results decoded and not yet taken over.
uint32_t TextureLoadResultCount(void* loader);

}  // namespace ovix::gfx

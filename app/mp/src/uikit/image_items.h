// The player's factories for textures, image panels, image items and simple
// framed shapes. They fix the load flags, the sharing and caching choices and
// the default material the screens rely on.
//
// Threads: the frame thread (the main thread under the player's lock).
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "util/files/art_files.h"

namespace ovix {
class IFile;
}

namespace ovix::gfx {
class IDevice;
class ITexture;
class ITextureCallback;
class IRectangle;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::util {

// Copied as it stands into the request's top fade, bottom fade and user
// pointer.
struct SFadeBlock {
    uint32_t topFade;
    uint32_t bottomFade;
    void* user;
};

// Caller flags of the texture functions.
inline constexpr uint32_t kTextureAsync = 1;          // load on the loader thread
inline constexpr uint32_t kTextureNoPadding = 2;      // request flag 0x200
inline constexpr uint32_t kTextureAverageColour = 4;  // compute the average colour

// The graphics device every texture request of the player names (not a
// reference; set by the first-frame GUI build).
void SetPlayerDevice(ovix::gfx::IDevice* device);
ovix::gfx::IDevice* PlayerDevice();

// Asynchronous loads of the functions below not ended yet: each counts from
// its post until its texture is told that it loaded or failed, or is
// destroyed first. A texture that loads will be drawn, so a picture taken
// while one is in flight may still miss it. Any thread.
uint32_t ImageLoadsInFlight();

// Textures from an open file or a named image. Each answers a texture with
// one reference, or null; on every failure the callback is destroyed.
// Unshared textures never come from the share table or the disk cache.
ovix::gfx::ITexture* CreateTextureFromFile(ovix::IFile* file, const ovix::SIdRecord& image_class,
                                           const float maximum_size[2], const SFadeBlock* fade,
                                           uint8_t asynchronous, const float display_size[2],
                                           ovix::gfx::ITextureCallback* callback, uint32_t flags);
ovix::gfx::ITexture* CreateCachedTextureFromFile(
    ovix::IFile* file, const ovix::SIdRecord& image_class, const float maximum_size[2],
    const SFadeBlock* fade, uint8_t asynchronous, const float display_size[2],
    ovix::gfx::ITextureCallback* callback, uint32_t flags);
ovix::gfx::ITexture* CreateTextureFromSource(const SImageSource* source,
                                             const float maximum_size[2], const SFadeBlock* fade,
                                             uint8_t asynchronous, const float display_size[2],
                                             ovix::gfx::ITextureCallback* callback, uint32_t flags);
ovix::gfx::ITexture* CreateImageTexture(const SImageSource* source, const float maximum_size[2],
                                        const SFadeBlock* fade, uint8_t asynchronous,
                                        const float display_size[2],
                                        ovix::gfx::ITextureCallback* callback, uint32_t flags);

// A PNG texture of a fixed size (minimum and maximum), whatever the name's
// extension, for tiled backgrounds.
ovix::gfx::ITexture* CreateImagePanel(ovix::gfx::IDevice* device, const char* name,
                                      const float size[2], uint32_t tiling_mode);
// Images through the device: shared with `size` as the maximum size, shared
// with it as the minimum size, or unshared.
ovix::gfx::ITexture* CreateImageItem(ovix::gfx::IDevice* device, const char* name,
                                     const float size[2]);
ovix::gfx::ITexture* CreateImageItemMin(ovix::gfx::IDevice* device, const char* name,
                                        const float size[2]);
ovix::gfx::ITexture* CreateImageItemUnshared(ovix::gfx::IDevice* device, const char* name,
                                             const float size[2]);

// Filled shapes of the given size and colour at a position; null on failure.
ovix::gfx::IRectangle* CreateRectItem(const float size[2], const float colour[4],
                                      const float position[2]);
ovix::gfx::IRectangle* CreateTriangleItem(const float size[2], const float colour[4],
                                          const float position[2]);
// A group with an outer border of `size` and an inner one 1 unit inside it.
ovix::gfx::IRenderableGroup* CreateDoubleBorder(const float size[2], const float outer[4],
                                                const float inner[4], const float position[2]);

}  // namespace ovix::mp::util

#pragma once
// Textures: renderables that show one image as a quad. A texture owns an
// OpenGL ES texture object and a four-vertex triangle strip, is loaded from a
// path or an open file (at once, or on the texture loader thread), may share
// one GL texture with other textures that load the same image with the same
// sizes (the share table, keyed by a CRC-64 of the path and the sizes), can be
// cloned and lives by reference count.
//
// Threads: every operation runs on the frame thread (the thread that owns the
// OpenGL context). The loader thread never touches a texture: it names it by
// registry id and asks the registry whether it still exists.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gfx/image/image_decoders.h"
#include "gfx/image/image_load.h"
#include "gfx/image/texture_image.h"
#include "ovixgfx/material.h"
#include "ovixgfx/object.h"
#include "ovixgfx/vertex_buffer.h"

namespace ovix {
class IFile;
}

namespace ovix::gfx {

class IDevice;
class ITexture;

// Told when a texture is ready or failed; owned by the texture that holds it
// (destroyed with it). Called on the frame thread.
class ITextureCallback : public IDestroyable {
public:
    virtual void OnTextureLoaded(ITexture* texture) = 0;
    virtual void OnTextureFailed(ITexture* texture) = 0;
};

// Tiling modes.
inline constexpr uint32_t TILE_NONE = 0;
inline constexpr uint32_t TILE_BOTH = 1;
inline constexpr uint32_t TILE_HORIZONTAL = 2;
inline constexpr uint32_t TILE_VERTICAL = 3;

// The load request callers fill. Sizes in layout units; (0, 0) for none.
struct STextureLoadParams {
    uint32_t tilingMode;
    IDevice* device;  // resource folder, cache folders, loader
    const char* name;
    // An open file to read instead of the name. The load takes over one
    // reference: released once decoded, when the share table already holds
    // the image, and when an asynchronous load fails; after a failed
    // synchronous load the caller keeps it.
    IFile* file;
    uint32_t flags;  // 0x100 nearest, 0x200 no padding with NPOT, 0x400 compress cache
    uint8_t noSharing;
    uint8_t deferredUpload;
    uint8_t asynchronous;
    uint8_t fullPath;
    uint8_t averageColour;
    uint8_t dimensionsOnly;
    float minimumSize[2];
    float maximumSize[2];
    float displaySize[2];
    int64_t scaleDivisor;  // 100000 keeps the decoded size; 0 for none
    ITextureCallback* callback;
    uint32_t topFade, bottomFade;  // in 1/10000 of the stored height
    void* user;                    // carried along, not used
};

class ITexture : public IRenderable {
public:
    using IPositional::GetSize;

    // 0, 2 no memory, 3 no request or no device, or a code of the image load.
    virtual uint32_t Load(const STextureLoadParams* params, uint32_t size) = 0;
    // No reference added.
    virtual IVertexBuffer* GetVertexBuffer() = 0;
    virtual STextureImage* GetPendingImage() = 0;
    // 5 when there is no pending image.
    virtual uint32_t UploadPendingImage() = 0;
    // Red, green, blue, alpha; the source's when the texture shows another.
    virtual const float* GetAverageColour() = 0;
    // Size in layout units.
    virtual void GetSize(int32_t* width, int32_t* height) = 0;
    virtual IVertexBuffer* DetachVertexBuffer() = 0;
    virtual bool IsReady() = 0;
    // A new texture (one reference) that shows this one.
    virtual ITexture* Clone() = 0;
};

// A picture's decode left for later: a texture loaded while its device defers decodes takes its
// size and quad from the image's header and decodes its pixels when it is first drawn. The
// decode is also handed to the device's loader thread at once, so that it runs beside the rest
// of the start; whichever of the two comes first decodes (and writes the texture cache), and a
// texture drawn while the loader decodes its picture waits for it. Shared by the texture and
// the loader; the loader finishes a decode even after its texture is gone, so that the cache
// is written.
struct SDeferredDecode {
    enum class EState { kWaiting, kRunning, kDone, kTaken };
    std::mutex lock;
    std::condition_variable finished;
    EState state = EState::kWaiting;  // under the lock
    std::string path, name, cacheFolder;
    ImageDecoder decoder = nullptr;
    SImageLoadRequest request;  // its name is `name`
    SImageLoadEnvironment env;  // its cache folder is `cacheFolder`
    uint64_t shareKey = 0;
    STextureImage planned;  // the sizes the texture took
    STextureImage image;    // the decoded picture, once done
    uint32_t code = 0;

    SDeferredDecode() = default;
    SDeferredDecode(const SDeferredDecode&) = delete;
    SDeferredDecode& operator=(const SDeferredDecode&) = delete;
    ~SDeferredDecode() { FreeTextureImagePixels(&image); }
};
// Any thread: decodes unless the decode has begun elsewhere.
void RunDeferredDecode(SDeferredDecode& decode);
// The picture for its texture: decoded here when nobody has begun, waited for while it runs
// elsewhere. Answers the load's code; `image` then holds the pixels (the caller's).
uint32_t TakeDeferredDecode(SDeferredDecode& decode, STextureImage* image);

// Texture-specific result code: no image to upload.
inline constexpr uint32_t kTextureNoImage = 5;

class CTexture : public CObjectT<ITexture> {
public:
    using IPositional::GetSize;
    // Created empty: no GL name, size (0, 0), no vertex buffer.
    CTexture();
    ~CTexture() override;

    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override { return &material_; }

    uint32_t Load(const STextureLoadParams* params, uint32_t size) override;
    IVertexBuffer* GetVertexBuffer() override { return buffer_; }
    STextureImage* GetPendingImage() override { return pending_; }
    uint32_t UploadPendingImage() override;
    const float* GetAverageColour() override;
    void GetSize(int32_t* width, int32_t* height) override;
    IVertexBuffer* DetachVertexBuffer() override;
    bool IsReady() override;
    ITexture* Clone() override;

    // The class's decoder choice, then the share-or-load step.
    virtual uint32_t LoadFile(const STextureLoadParams* params, const char* path);

    // Uploads a decoded image (its pixels are freed in every case). 5 for
    // null, 2 when GL gives no name or no buffer can be made.
    uint32_t Upload(STextureImage* image);
    // Keeps a copy of the image as the pending image (takes over its pixels).
    uint32_t KeepPending(STextureImage* image);
    // Gives the texture a quad vertex buffer when it has none (flags | 0x62,
    // transform of `owner`). 0, 2, or the buffer's own code.
    uint32_t EnsureVertexBuffer(uint32_t flags, IPositional* owner);
    // Size in layout units from a size in pixels; boxes (0, 0) to the size.
    void SetSizeFromPixels(int32_t w, int32_t h);
    // Tells the callback and the dependents that the load failed.
    void FailLoad();

    uint32_t GLName() const { return glName_; }
    // Whether the picture's decode is still left for its first draw (or the loader).
    bool DecodePending() const { return deferred_ != nullptr; }
    // Decodes and uploads a picture left for later now (nothing when none is).
    void FinishDeferredDecode();
    uint64_t ShareKey() const { return shareKey_; }
    CTexture* Source() const { return source_; }
    ITextureCallback* Callback() const { return callback_; }
    uint32_t DependentCount() const;

protected:
    // The decoder handed to the image load; DecodeAny makes it choose.
    virtual ImageDecoder Decoder() const { return &DecodeAny; }
    uint32_t DirectLoad(const STextureLoadParams* params, const char* path);
    void ServeDependents(bool success);
    // The GL texture of an image (its pixels stay the caller's): 0, or 2 without a name.
    uint32_t CreateGLTexture(const STextureImage& image);
    // Size, boxes and the quad of an image, as its upload gives them.
    uint32_t PlaceQuad(const STextureImage& image);
    // A load whose decode its device defers: 0 with the texture sized and its decode left.
    uint32_t DeferDecode(const STextureLoadParams* params, const char* path);

    uint32_t glName_ = 0;
    uint64_t shareKey_ = 0;
    int32_t size_[2] = {0, 0};
    CVertexBuffer* buffer_ = nullptr;
    CTexture* source_ = nullptr;
    SMaterial material_ = {};
    STextureImage* pending_ = nullptr;
    ITextureCallback* callback_ = nullptr;
    struct SDependents;
    SDependents* dependents_ = nullptr;
    float averageColour_[4] = {0, 0, 0, 0};
    std::shared_ptr<SDeferredDecode> deferred_;
    // A decode left for later that failed: the texture draws nothing.
    bool decodeFailed_ = false;
};

class CTexturePNG final : public CTexture {
protected:
    ImageDecoder Decoder() const override { return &DecodePNG; }
};
class CTextureJPG final : public CTexture {
protected:
    ImageDecoder Decoder() const override { return &DecodeJPEG; }
};
class CTextureBMP final : public CTexture {
protected:
    ImageDecoder Decoder() const override { return &DecodeBMP; }
};
// Chooses the decoder by the name's extension, then by content; also the
// class of every clone.
class CTextureANY final : public CTexture {};

// The image load's view of a texture request; `folder` keeps the cache
// folder text the environment points at.
SImageLoadRequest ImageRequestOf(const STextureLoadParams& params);
SImageLoadEnvironment ImageEnvironmentOf(const STextureLoadParams& params, std::string* folder);

// Asynchronous load seam: the texture loader, which stands above the
// textures, installs how an asynchronous load is queued on its device's
// loader thread (frame thread; 0, or 8 when the device has no loader).
// Without it asynchronous loads answer 8.
using TextureLoadPoster = uint32_t (*)(CTexture* texture, const char* path, ImageDecoder decoder,
                                       const STextureLoadParams& params);
void SetTextureLoadPoster(TextureLoadPoster poster);
// The same for a decode left for later (false when the device has no loader: the first draw
// decodes).
using TextureDecodePoster = bool (*)(IDevice* device, std::shared_ptr<SDeferredDecode> decode);
void SetTextureDecodePoster(TextureDecodePoster poster);

// The share key of a request for `path`: CRC-64 (initial all ones) over the
// path, the minimum, maximum and display sizes, the scale divisor and the
// any-size switch as a 32-bit little-endian 0 or 1.
uint64_t TextureShareKey(const char* path, const STextureLoadParams& params);

// A new texture of a texture class (CLSID_TexturePNG, ...JPG, ...BMP,
// ...ANY) with one reference; null for another class or without memory.
CTexture* NewTexture(uint32_t classId);

// Installs the device's texture creation. Called by the module's start-up;
// repeating it changes nothing.
void InstallTextureParts();

}  // namespace ovix::gfx

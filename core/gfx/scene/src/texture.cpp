// Textures: loading (at once or through the loader), the share table, upload
// to OpenGL, clones and drawing.

#include "ovixgfx/texture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "gfx/image/image_load.h"
#include "gl.h"
#include "ovixgfx/class_ids.h"
#include "ovixgfx/device.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/file.h"
#include "oxalib/oxacrypt/crc.h"

namespace ovix::gfx {

// Saves both row alignments and sets them to 1 for the object's lifetime. With OpenGL's default of
// 4, a row of 3 RGB pixels (9 bytes) would be read as 12 bytes, and each later row would start in
// the wrong place.
CTightPixelRows::CTightPixelRows() {
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

CTightPixelRows::~CTightPixelRows() {
    glPixelStorei(GL_PACK_ALIGNMENT, pack_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
}

namespace {
TextureLoadPoster g_poster = nullptr;
TextureDecodePoster g_decodePoster = nullptr;
}  // namespace

// With no load poster set, an asynchronous DirectLoad returns result::failed.
void SetTextureLoadPoster(TextureLoadPoster poster) { g_poster = poster; }
// This poster is optional: without it a deferred decode stays in kWaiting until the first draw,
// where TakeDeferredDecode does the work itself.
void SetTextureDecodePoster(TextureDecodePoster poster) { g_decodePoster = poster; }

// Claims the work by moving kWaiting to kRunning under the lock, so this function and
// TakeDeferredDecode cannot both decode the picture. The decode itself runs unlocked; a taker that
// arrives meanwhile sleeps on the condition variable.
void RunDeferredDecode(SDeferredDecode& decode) {
    {
        std::lock_guard<std::mutex> guard(decode.lock);
        if (decode.state != SDeferredDecode::EState::kWaiting) return;
        decode.state = SDeferredDecode::EState::kRunning;
    }
    STextureImage image;
    const uint32_t code = LoadTextureImage(&image, decode.path.c_str(), decode.decoder,
                                           decode.request, decode.env, decode.shareKey);
    {
        std::lock_guard<std::mutex> guard(decode.lock);
        // The pixel pointer goes into the shared record together with the rest of the struct, and
        // TakeDeferredDecode passes it on from there.
        decode.image = image;
        decode.code = code;
        decode.state = SDeferredDecode::EState::kDone;
    }
    decode.finished.notify_all();
}

// Hands the decoded picture to one caller, who must then free the pixels. A decode nobody has
// started is done here on the calling thread, a running one is waited for, and a finished one is
// moved out. A second call finds kTaken and gets kImageCannotOpen.
uint32_t TakeDeferredDecode(SDeferredDecode& decode, STextureImage* image) {
    *image = STextureImage{};
    std::unique_lock<std::mutex> guard(decode.lock);
    if (decode.state == SDeferredDecode::EState::kWaiting) {
        // Set before unlocking, so that a RunDeferredDecode arriving later returns at once instead
        // of decoding the file again.
        decode.state = SDeferredDecode::EState::kTaken;
        guard.unlock();
        return LoadTextureImage(image, decode.path.c_str(), decode.decoder, decode.request,
                                decode.env, decode.shareKey);
    }
    decode.finished.wait(guard, [&] { return decode.state != SDeferredDecode::EState::kRunning; });
    if (decode.state != SDeferredDecode::EState::kDone) return kImageCannotOpen;
    *image = decode.image;
    decode.image.pixels = nullptr;  // now the caller's
    decode.state = SDeferredDecode::EState::kTaken;
    return decode.code;
}

// Textures that found this one in the share table before it was ready. LoadFile adds them, and
// ServeDependents or the destructor lets them go.
struct CTexture::SDependents {
    std::vector<CTexture*> list;  // one reference each
};

namespace {

// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t RoundToInt(float v) { return static_cast<int32_t>(std::lround(v)); }

// A zero or negative display scale counts as 1, because SetSizeFromPixels and PlaceQuad divide by
// the result.
float PixelScale() {
    const float s = DisplayMetrics().scale;
    return s > 0 ? s : 1.0f;
}

// The share table lives in the registry; null while the module is down.
std::unordered_map<uint64_t, void*>* ShareTable() {
    SObjectRegistry* r = Registry();
    return r != nullptr ? &r->textures : nullptr;
}

}  // namespace

SImageLoadRequest ImageRequestOf(const STextureLoadParams& p) {
    SImageLoadRequest r;
    r.tiling_mode = p.tilingMode;
    r.name = p.name;
    r.file = p.file;
    r.flags = p.flags;
    r.full_path = p.fullPath != 0;
    r.average_colour = p.averageColour != 0;
    r.dimensions_only = p.dimensionsOnly != 0;
    std::memcpy(r.min_size, p.minimumSize, sizeof r.min_size);
    std::memcpy(r.max_size, p.maximumSize, sizeof r.max_size);
    std::memcpy(r.display_size, p.displaySize, sizeof r.display_size);
    r.scale_divisor = p.scaleDivisor;
    r.top_fade = p.topFade;
    r.bottom_fade = p.bottomFade;
    return r;
}

// The caller owns the folder string and must keep it alive and unchanged as long as the
// environment is used, since cache_folder points into it. For a device that is not a CDevice the
// folder is empty and cache_disabled keeps its default.
SImageLoadEnvironment ImageEnvironmentOf(const STextureLoadParams& p, std::string* folder) {
    SImageLoadEnvironment env;
    env.pixel_scale = PixelScale();
    env.npot_supported = Module().nonPowerOfTwo != 0;
    env.any_size_allowed = Module().anySize != 0;
    env.file_factory = InitParams().fileFactory;
    if (auto* d = dynamic_cast<CDevice*>(p.device)) {
        *folder = p.fullPath ? d->GetFullPathCacheFolder() : d->GetCacheFolder();
        env.cache_disabled = &d->CacheDisabled();
    } else {
        folder->clear();
    }
    env.cache_folder = folder->c_str();
    return env;
}

// Two requests share a texture when their hashed values agree: path, the three sizes, the scale
// divisor and the any-size setting. The same key is handed to LoadTextureImage, so a change in the
// order or width of the updates changes what that receives too.
uint64_t TextureShareKey(const char* path, const STextureLoadParams& p) {
    oxacrypt::CRC64 crc(~0ull);
    if (path != nullptr) crc.update(path, static_cast<uint32_t>(std::strlen(path)));
    crc.update(p.minimumSize, 8);
    crc.update(p.maximumSize, 8);
    crc.update(p.displaySize, 8);
    crc.update(&p.scaleDivisor, 8);
    // Any nonzero setting is folded to 1 and written as four fixed bytes, so equal settings give
    // equal keys.
    const uint8_t anySize[4] = {static_cast<uint8_t>(Module().anySize != 0 ? 1 : 0), 0, 0, 0};
    crc.update(anySize, 4);
    uint64_t key = 0;
    crc.finalize(&key);
    return key;
}

CTexture::CTexture() { Register(KIND_TEXTURE, CATEGORY_SCENE, this, this); }

// A load can stop at any stage, so each resource is checked before it is given up.
CTexture::~CTexture() {
    // A source destroyed with dependents still waiting releases them without callbacks.
    if (dependents_ != nullptr) {
        for (CTexture* d : dependents_->list) d->Release();
        delete dependents_;
        dependents_ = nullptr;
    }
    if (glName_ != 0) {
        // OpenGL may give a deleted name to a later texture, so the write is noted while the name
        // still belongs to this one.
        NoteTextureWritten(glName_);
        glDeleteTextures(1, &glName_);
    }
    glName_ = 0;
    if (shareKey_ != 0) {
        auto* table = ShareTable();
        if (table != nullptr) {
            auto it = table->find(shareKey_);
            // The table holds plain pointers without a reference, so an entry left behind would
            // dangle. Another texture may have taken over the key, hence the comparison with this
            // before erasing.
            if (it != table->end() && it->second == this) table->erase(it);
        }
    }
    if (source_ != nullptr) source_->Release();
    if (buffer_ != nullptr) buffer_->Release();
    if (pending_ != nullptr) {
        FreeTextureImagePixels(pending_);
        delete pending_;
    }
    // After a successful Load the texture owns the callback object; Load clears the pointer on
    // failure so that this line does not destroy the caller's object.
    if (callback_ != nullptr) callback_->Destroy();
}

// Counts the textures still waiting for this load; clones and dependents already served are not
// included.
uint32_t CTexture::DependentCount() const {
    return dependents_ != nullptr ? static_cast<uint32_t>(dependents_->list.size()) : 0;
}

// Turns pixels into display units: at scale 2, 300 pixels become 150 units, and 5 pixels become
// 2.5, rounded to 3.
void CTexture::SetSizeFromPixels(int32_t w, int32_t h) {
    const float s = PixelScale();
    size_[0] = RoundToInt(static_cast<float>(w) / s);
    size_[1] = RoundToInt(static_cast<float>(h) / s);
    SetBoxes(0, 0, static_cast<float>(size_[0]), static_cast<float>(size_[1]));
}

// A relative name is looked up under the device's resource folder: "res" and "a.png" give
// "res/a.png". With an open file or a full path, the name is used as given. The path also feeds
// the share key.
uint32_t CTexture::Load(const STextureLoadParams* params, uint32_t) {
    if (params == nullptr) return result::bad_argument;
    // Stored before loading because OnTextureLoaded can be called before LoadFile returns, from a
    // ready shared source or from Upload.
    callback_ = params->callback;
    std::string path;
    if (params->file == nullptr && params->device != nullptr && !params->fullPath) {
        path = params->device->GetResourceFolder();
        path += "/";
        if (params->name != nullptr) path += params->name;
    } else if (params->name != nullptr) {
        path = params->name;
    }
    const uint32_t code = LoadFile(params, path.c_str());
    if (code != 0) callback_ = nullptr;  // the caller keeps it
    return code;
}

// Takes one of three routes: a direct load when sharing is off or the table is gone, joining a
// texture already registered under the key, or loading here and registering. A joined texture
// keeps a reference to its source and draws through it.
uint32_t CTexture::LoadFile(const STextureLoadParams* params, const char* path) {
    if (params == nullptr) return result::bad_argument;
    auto* table = ShareTable();
    if (params->noSharing || table == nullptr) return DirectLoad(params, path);

    const uint64_t key = TextureShareKey(path, *params);
    auto it = table->find(key);
    if (it != table->end() && it->second != this) {
        auto* src = static_cast<CTexture*>(it->second);
        // The source already has or is loading the picture, so the file is not read. Its reference
        // is given up here because a successful load consumes it.
        if (params->file != nullptr) params->file->Release();
        source_ = src;
        src->AddRef();
        if (buffer_ != nullptr) buffer_->Release();
        // May still be null while the source is loading; ServeDependents then fills it in.
        buffer_ = src->buffer_;
        if (buffer_ != nullptr) buffer_->AddRef();
        size_[0] = src->size_[0];
        size_[1] = src->size_[1];
        material_ = src->material_;
        SetBoxes(0, 0, static_cast<float>(size_[0]), static_cast<float>(size_[1]));
        if (src->IsReady()) {
            if (callback_ != nullptr) callback_->OnTextureLoaded(this);
            return 0;
        }
        // This reference belongs to the dependents list and is dropped when the source serves or
        // releases the list.
        AddRef();
        if (src->dependents_ == nullptr) src->dependents_ = new SDependents();
        src->dependents_->list.push_back(this);
        return 0;
    }
    // Set before DirectLoad, which passes the key on to the image loader and to a deferred decode.
    // Zero means the texture has no table entry.
    shareKey_ = key;
    const uint32_t code = DirectLoad(params, path);
    if (code != 0) {
        shareKey_ = 0;
        return code;
    }
    // An asynchronous load that already failed inside DirectLoad cannot happen: failures of
    // the loader arrive later and take the texture out of the table (FailLoad).
    if (shareKey_ != 0) (*table)[key] = this;
    return 0;
}

// Chooses between handing the load to the poster, sizing now and decoding later, and loading at
// once. A load done at once ends with the size alone, a kept image or a full upload.
uint32_t CTexture::DirectLoad(const STextureLoadParams* params, const char* path) {
    if (params->device == nullptr) return result::bad_argument;
    if (params->asynchronous) {
        // Made before the load is posted, so textures that join meanwhile already have a buffer to
        // share.
        const uint32_t code = EnsureVertexBuffer(params->flags, this);
        if (code != 0) return code;
        if (g_poster == nullptr) return result::failed;
        return g_poster(this, path, Decoder(), *params);
    }
    auto* device = dynamic_cast<CDevice*>(params->device);
    // Deferring is limited to plain requests. That route calls no OnTextureLoaded, stores no
    // average colour, and keeps the path rather than an open file.
    if (device != nullptr && device->DecodesDeferred() && params->callback == nullptr &&
        params->file == nullptr && !params->dimensionsOnly && !params->deferredUpload &&
        !params->averageColour && params->topFade == 0 && params->bottomFade == 0)
        return DeferDecode(params, path);
    SImageLoadRequest request = ImageRequestOf(*params);
    bool released = false;
    request.file_released = &released;
    std::string folder;
    const SImageLoadEnvironment env = ImageEnvironmentOf(*params, &folder);
    // The load owns the request's file only once it succeeds: an extra reference keeps the
    // caller's one alive when a later step fails after the image was read.
    if (params->file != nullptr) params->file->AddRef();
    STextureImage image;
    const uint32_t code = LoadTextureImage(&image, path, Decoder(), request, env, shareKey_);
    // Balances the extra reference. If the load fails and the loader has already released one, the
    // caller's remains and nothing is dropped; if the loader released none, the extra one goes
    // here. A count of 1 is therefore 1 again after either failure.
    if (params->file != nullptr && (code == 0 || !released)) params->file->Release();
    if (code != 0) return code;
    if (params->dimensionsOnly) {
        SetSizeFromPixels(image.image_width, image.image_height);
        return 0;
    }
    if (params->deferredUpload) return KeepPending(&image);
    return Upload(&image);
}

// Reads the dimensions first and builds the quad from them, so size and layout are right before
// any pixels exist. When SizeTextureImage reports more than a sizing, the image is uploaded
// straight away.
uint32_t CTexture::DeferDecode(const STextureLoadParams* params, const char* path) {
    const SImageLoadRequest request = ImageRequestOf(*params);
    std::string folder;
    const SImageLoadEnvironment env = ImageEnvironmentOf(*params, &folder);
    STextureImage image;
    bool sizedOnly = false;
    uint32_t code = SizeTextureImage(&image, &sizedOnly, path, Decoder(), request, env, shareKey_);
    if (code != 0) return code;
    if (!sizedOnly) return Upload(&image);
    // Shared by this texture and the poster, so the record outlives whichever lets go first, even
    // if the texture is destroyed while the decode runs.
    std::shared_ptr<SDeferredDecode> decode(new (std::nothrow) SDeferredDecode());
    if (decode == nullptr) return result::out_of_memory;
    decode->path = path != nullptr ? path : "";
    decode->name = params->name != nullptr ? params->name : "";
    decode->cacheFolder = folder;
    decode->decoder = Decoder();
    decode->request = request;
    // The copied request and environment still point at the caller's name and the local folder
    // string, which need not outlive this call; both are pointed at the record's own copies.
    decode->request.name = params->name != nullptr ? decode->name.c_str() : nullptr;
    decode->env = env;
    decode->env.cache_folder = decode->cacheFolder.c_str();
    decode->shareKey = shareKey_;
    decode->planned = image;
    code = PlaceQuad(image);
    if (code != 0) return code;
    buffer_->Commit();
    // Assigned before posting, because the move below empties the local pointer.
    deferred_ = decode;
    if (g_decodePoster != nullptr) g_decodePoster(params->device, std::move(decode));
    return 0;
}

// Completes a deferred load with OpenGL work, so it needs a current context. It may block while
// another thread finishes decoding. Moving the record out first makes later calls return at once.
void CTexture::FinishDeferredDecode() {
    if (deferred_ == nullptr) return;
    const std::shared_ptr<SDeferredDecode> decode = std::move(deferred_);
    deferred_ = nullptr;
    STextureImage image;
    const uint32_t code = TakeDeferredDecode(*decode, &image);
    // The quad was made from the header; pixels of another shape (the file changed since)
    // would draw wrong, so they count as a failed load.
    const bool fits = code == 0 && image.pixels != nullptr && glName_ == 0 &&
                      SameTextureGeometry(image, decode->planned);
    // Only the GL texture is made here, since DeferDecode has already placed and committed the
    // quad.
    const bool uploaded = fits && CreateGLTexture(image) == 0;
    // Freed on success as well, because glTexImage2D has copied the pixels by then.
    FreeTextureImagePixels(&image);
    if (uploaded) return;
    // Makes Render skip the quad, which would otherwise be drawn with no picture bound.
    decodeFailed_ = true;
    FailLoad();
}

// Takes over the pixels whether it succeeds or not: on a failed allocation they are freed here. A
// previous pending image is replaced, not queued.
uint32_t CTexture::KeepPending(STextureImage* image) {
    if (image == nullptr) return kTextureNoImage;
    auto* copy = new (std::nothrow) STextureImage(*image);
    if (copy == nullptr) {
        FreeTextureImagePixels(image);
        return result::out_of_memory;
    }
    image->pixels = nullptr;  // now the pending image's
    if (pending_ != nullptr) {
        FreeTextureImagePixels(pending_);
        delete pending_;
    }
    pending_ = copy;
    return 0;
}

// Does nothing if a buffer exists, so the asynchronous route and PlaceQuad can both call it. On
// failure buffer_ stays null and a later call can try again.
uint32_t CTexture::EnsureVertexBuffer(uint32_t flags, IPositional* owner) {
    if (buffer_ != nullptr) return 0;
    auto* vb = new (std::nothrow) CVertexBuffer();
    if (vb == nullptr) return result::out_of_memory;
    const SVertexBufferDesc desc = {GL_TRIANGLE_STRIP, 1, 0, 0, flags | 0x62, owner};
    const uint32_t code = vb->Initialize(&desc, sizeof desc);
    if (code != 0) {
        vb->Release();
        return code;
    }
    buffer_ = vb;
    // A material given before the buffer existed applies from now on.
    if (material_.flags != 0 && source_ == nullptr) {
        // The buffer points at material_ instead of copying it, so later changes show directly.
        // Bit 0 of state goes with the pointer: set when there is a material, cleared when there
        // is none.
        buffer_->material = &material_;
        buffer_->state |= 1u;
    }
    return 0;
}

// Upload recognises pending_ as its argument and deletes it on success and failure alike, so a
// second call returns kTextureNoImage.
uint32_t CTexture::UploadPendingImage() {
    if (pending_ == nullptr) return kTextureNoImage;
    return Upload(pending_);
}

// Leaves the new texture bound and sets glName_ as the last step. The image remains the caller's
// to free.
uint32_t CTexture::CreateGLTexture(const STextureImage& image) {
    GLint wrapS = GL_CLAMP_TO_EDGE, wrapT = GL_CLAMP_TO_EDGE;
    if (image.tiling_mode == TILE_BOTH || image.tiling_mode == TILE_HORIZONTAL) wrapS = GL_REPEAT;
    if (image.tiling_mode == TILE_BOTH || image.tiling_mode == TILE_VERTICAL) wrapT = GL_REPEAT;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return result::out_of_memory;
    NoteTextureWritten(name);
    // Must live until after glTexImage2D, which reads the rows with the alignment set here.
    const CTightPixelRows tight;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL's default minifying filter expects mipmaps. Only level 0 is supplied, so without this
    // line the texture would be incomplete and not sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (image.pixels != nullptr) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
        // An empty target that rendering fills.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    const GLenum format = image.gl_format != 0 ? image.gl_format : GL_RGBA;
    // With null pixels this only reserves storage of the stored size, with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.stored_width,
                 image.stored_height, 0, format, GL_UNSIGNED_BYTE, image.pixels);
    glName_ = name;
    return 0;
}

// Sets the size in display units and builds the quad in pixels. An axis that tiles uses the fitted
// size and stretches its texture coordinate: extent 1, fitted 256 and stored 64 give 4, so
// GL_REPEAT shows the picture four times. Other axes keep the image size and the plain extent.
uint32_t CTexture::PlaceQuad(const STextureImage& image) {
    const int32_t w = image.image_width, h = image.image_height;
    const int32_t sw = image.stored_width, sh = image.stored_height;
    const int32_t fw = image.fitted_width, fh = image.fitted_height;
    const float u = image.extent_u, v = image.extent_v;
    auto scaled = [](float e, int32_t fitted, int32_t stored) {
        return stored != 0 ? e * static_cast<float>(fitted) / static_cast<float>(stored) : e;
    };
    float W = static_cast<float>(w), H = static_cast<float>(h), U = u, V = v;
    switch (image.tiling_mode) {
        case TILE_BOTH:
            W = static_cast<float>(fw), H = static_cast<float>(fh);
            U = scaled(u, fw, sw), V = scaled(v, fh, sh);
            break;
        case TILE_HORIZONTAL:
            W = static_cast<float>(fw);
            U = scaled(u, fw, sw);
            break;
        case TILE_VERTICAL:
            H = static_cast<float>(fh);
            V = scaled(v, fh, sh);
            break;
        default:
            break;
    }
    const float s = PixelScale();
    // Only the reported size is divided by the scale: a width of 300 pixels at scale 2 gives 150
    // here, while the quad stays 300 wide.
    size_[0] = RoundToInt(W / s);
    size_[1] = RoundToInt(H / s);
    SetBoxes(0, 0, static_cast<float>(size_[0]), static_cast<float>(size_[1]));

    const uint32_t code = EnsureVertexBuffer(image.flags, this);
    if (code != 0) return code;
    buffer_->Resize(4);
    // The strip forms triangles 0-1-2 and 1-2-3, which together cover the rectangle. V belongs to
    // y = H and 0 to y = 0, so the first stored row lies at y = 0.
    const SVertex3D quad[4] = {{0, H, 0, 1, 1, 1, 1, 0, V},
                               {W, H, 0, 1, 1, 1, 1, U, V},
                               {0, 0, 0, 1, 1, 1, 1, 0, 0},
                               {W, 0, 0, 1, 1, 1, 1, U, 0}};
    for (uint32_t i = 0; i < 4; ++i) buffer_->SetVertex3D(i, &quad[i]);
    return 0;
}

// Consumes the image on every path, freeing its pixels and also the struct if it is pending_. A
// texture that already has a GL name reports success without uploading again or calling back.
uint32_t CTexture::Upload(STextureImage* image) {
    if (image == nullptr) return kTextureNoImage;
    auto dropImage = [&] {
        FreeTextureImagePixels(image);
        if (image == pending_) {
            delete pending_;
            pending_ = nullptr;
        }
    };
    if (glName_ != 0) {
        dropImage();
        return 0;
    }
    uint32_t code = CreateGLTexture(*image);
    if (code == 0) code = PlaceQuad(*image);
    if (code != 0) {
        dropImage();
        return code;
    }
    // Copied before dropImage, which may delete the struct that image points to.
    std::memcpy(averageColour_, image->average_colour, sizeof averageColour_);
    if (pending_ != nullptr && pending_ != image) {
        FreeTextureImagePixels(pending_);
        delete pending_;
        pending_ = nullptr;
    }
    dropImage();
    if (callback_ != nullptr) callback_->OnTextureLoaded(this);
    ServeDependents(true);
    buffer_->Commit();
    return 0;
}

// Passes the result to each waiting texture and drops its list reference. On success the
// dependents take over size, boxes and material, as they may have joined before these were known.
void CTexture::ServeDependents(bool success) {
    if (dependents_ == nullptr) return;
    SDependents* deps = dependents_;
    // Detached before any callback runs, so a texture joining from inside a callback starts a new
    // list instead of changing the one being walked.
    dependents_ = nullptr;
    for (CTexture* d : deps->list) {
        if (success) {
            d->size_[0] = size_[0];
            d->size_[1] = size_[1];
            d->SetBoxes(0, 0, static_cast<float>(size_[0]), static_cast<float>(size_[1]));
            d->material_ = material_;
            // A dependent that joined before the quad existed shows it from now on.
            if (d->buffer_ == nullptr && buffer_ != nullptr) {
                d->buffer_ = buffer_;
                buffer_->AddRef();
            }
            if (d->callback_ != nullptr) d->callback_->OnTextureLoaded(d);
        } else if (d->callback_ != nullptr) {
            d->callback_->OnTextureFailed(d);
        }
        // Comes last for each dependent, since it may drop the final reference and destroy it.
        d->Release();
    }
    delete deps;
}

void CTexture::FailLoad() {
    // A failed image leaves the share table so that a later request loads it again instead of
    // waiting on a texture that will never be uploaded.
    if (shareKey_ != 0) {
        auto* table = ShareTable();
        if (table != nullptr) {
            auto it = table->find(shareKey_);
            if (it != table->end() && it->second == this) table->erase(it);
        }
        // The entry is gone before the callbacks run, so a retry from OnTextureFailed starts a
        // fresh load.
        shareKey_ = 0;
    }
    if (callback_ != nullptr) callback_->OnTextureFailed(this);
    ServeDependents(false);
}

// Sharers and clones hold no colour of their own, so the call follows the source chain to the
// texture that was loaded.
const float* CTexture::GetAverageColour() {
    return source_ != nullptr ? source_->GetAverageColour() : averageColour_;
}

void CTexture::GetSize(int32_t* width, int32_t* height) {
    if (width != nullptr) *width = size_[0];
    if (height != nullptr) *height = size_[1];
}

// Gives a sharer its own copy of the quad before it is changed, so the source and other sharers
// keep theirs. A texture that already has its own buffer gets that one back; if cloning fails, the
// shared buffer is returned.
IVertexBuffer* CTexture::DetachVertexBuffer() {
    if (source_ != nullptr && buffer_ != nullptr && buffer_ == source_->buffer_) {
        auto* copy = static_cast<CVertexBuffer*>(source_->buffer_->Clone());
        if (copy == nullptr) return buffer_;
        buffer_->Release();
        buffer_ = copy;
        buffer_->owner = this;
    }
    return buffer_;
}

// Tells that size and quad exist, not that pixels do: a texture with a deferred decode is ready
// before its first draw.
bool CTexture::IsReady() {
    return (size_[0] != 0 || size_[1] != 0) && buffer_ != nullptr && buffer_->GetCount() != 0;
}

// The clone decodes nothing and draws through this texture, so CTextureANY serves for every source
// class. Cloning a clone makes a chain, which Render walks. The buffer stays shared until
// DetachVertexBuffer.
ITexture* CTexture::Clone() {
    auto* c = new (std::nothrow) CTextureANY();
    if (c == nullptr) return nullptr;
    c->source_ = this;
    AddRef();
    c->buffer_ = buffer_;
    if (buffer_ != nullptr) buffer_->AddRef();
    c->size_[0] = size_[0];
    c->size_[1] = size_[1];
    std::memcpy(c->boundingBox, boundingBox, sizeof boundingBox);
    std::memcpy(c->eventBox, eventBox, sizeof eventBox);
    // The copied boxes are relative, so the absolute ones are marked for recalculation at the
    // clone's own position.
    c->AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX | DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX);
    c->material_ = material_;
    return c;
}

void CTexture::SetMaterial(const SMaterial* material) {
    if (material == nullptr) return;
    material_ = *material;
    // With a source the buffer may be shared, so it is left alone; ThroughSource applies material_
    // for the length of each call.
    if (source_ == nullptr && buffer_ != nullptr) {
        buffer_->material = &material_;
        buffer_->state |= 1u;
    }
}

namespace {

// Lends the texture's quad to its source for one call, then gives the source its own back.
template <class Fn>
uint32_t ThroughSource(CTexture* self, CTexture* source, CVertexBuffer*& sourceBuffer,
                       CVertexBuffer* mine, SMaterial* material, Fn fn) {
    // The owner and material are saved even though another buffer is usually lent, because both
    // may be the same shared one. The writes to mine then change own as well, and the restore
    // below undoes them.
    CVertexBuffer* own = sourceBuffer;
    IPositional* ownOwner = own != nullptr ? own->owner : nullptr;
    SMaterial* ownMaterial = own != nullptr ? own->material : nullptr;
    if (mine != nullptr) {
        mine->owner = self;
        mine->material = material;
        mine->state |= 1u;
    }
    // sourceBuffer refers to the source's own member, so its methods now work on the lent quad. No
    // reference counts change, because the old pointer returns right after the call. Along a chain
    // the loans nest and unwind in reverse.
    sourceBuffer = mine;
    const uint32_t code = fn(source);
    sourceBuffer = own;
    if (own != nullptr) {
        own->owner = ownOwner;
        own->material = ownMaterial;
        if (ownMaterial != nullptr)
            own->state |= 1u;
        else
            own->state &= ~1u;
    }
    return code;
}

}  // namespace

uint32_t CTexture::SetRenderer(IRenderer* renderer) {
    if (source_ == nullptr) return 0;
    return ThroughSource(this, source_, source_->buffer_, buffer_, &material_,
                         [&](CTexture* s) { return s->SetRenderer(renderer); });
}

uint32_t CTexture::Render(IRenderer* renderer, uint32_t flags) {
    // A picture whose decode was left for later is decoded at its first draw, whichever of
    // the textures that show it draws first (before a quad is lent through the chain).
    for (CTexture* t = this; t != nullptr; t = t->source_) t->FinishDeferredDecode();
    if (source_ != nullptr)
        return ThroughSource(this, source_, source_->buffer_, buffer_, &material_,
                             [&](CTexture* s) { return s->Render(renderer, flags); });
    if (buffer_ == nullptr || renderer == nullptr || decodeFailed_) return 0;
    OpenStateScope();
    SetCapability(CAP_TEXTURE_2D, true);
    // Bound after the deferred decode, since CreateGLTexture leaves its own texture bound.
    glBindTexture(GL_TEXTURE_2D, glName_);
    buffer_->Draw(renderer);
    CloseStateScope();
    return 0;
}

void CTexture::Cull(IRenderer* renderer) {
    if (renderer == nullptr) return;
    // Refreshes absBoundingBox first; otherwise the test could use the position from before a
    // move.
    UpdateBoundingBox();
    SetCulled(BoxOutside(absBoundingBox, renderer->GetVisibleArea()) ? 1 : 0);
}

// ---- installation --------------------------------------------------------------------------

CTexture* NewTexture(uint32_t classId) {
    // Null stands for an unknown class id as well as for a failed allocation.
    switch (classId) {
        case CLSID_TexturePNG:
            return new (std::nothrow) CTexturePNG();
        case CLSID_TextureJPG:
            return new (std::nothrow) CTextureJPG();
        case CLSID_TextureBMP:
            return new (std::nothrow) CTextureBMP();
        case CLSID_TextureANY:
            return new (std::nothrow) CTextureANY();
        default:
            return nullptr;
    }
}

namespace {

ITexture* CreateDeviceTexture(const STextureRequest& r) {
    CTexture* texture = NewTexture(r.classId);
    if (texture == nullptr) return nullptr;
    // Zeroed parameters mean a synchronous load with no callback, file or fades, which is the kind
    // DirectLoad can defer. Size limits not given by the request stay zero.
    STextureLoadParams p = {};
    p.device = r.device;
    p.name = r.name;
    p.flags = r.flags;
    p.noSharing = r.noSharing;
    if (r.minimumSize != nullptr) std::memcpy(p.minimumSize, r.minimumSize, 8);
    if (r.maximumSize != nullptr) std::memcpy(p.maximumSize, r.maximumSize, 8);
    if (r.displaySize != nullptr) std::memcpy(p.displaySize, r.displaySize, 8);
    p.scaleDivisor = r.scaleDivisor;
    if (texture->Load(&p, sizeof p) != 0) {
        texture->Release();
        return nullptr;
    }
    SMaterial m = {};
    // With GL_MODULATE a colour of 1 in all channels leaves the picture's own colours unchanged.
    m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 1;
    m.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
    m.blendMode = 1;
    // SetMaterial copies the struct, so the local one may go out of scope. A texture that joined a
    // source keeps the copy for ThroughSource.
    texture->SetMaterial(&m);
    return texture;
}

}  // namespace

void InstallTextureParts() { SetTextureCreateHook(&CreateDeviceTexture); }

}  // namespace ovix::gfx

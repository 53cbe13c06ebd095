// Particle groups: the swarm's vertex buffer, births and the simulation step.

#include "ovixgfx/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "gl.h"
#include "ovixgfx/device.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/fast_math.h"
#include "oxalib/random.h"
#include "oxalib/thread.h"

namespace ovix::gfx {
namespace {

// Simulates and draws a swarm of textured squares that start near the centre at depth 400 and fly
// towards depth 0, growing as they come. Init loads the texture, creates the vertex buffer and
// sets the area, and has to succeed before SetCount can build the squares. Render then measures
// the time since the last frame, and Step moves the particles, rewrites their corners through
// PlaceCorners and sends those that leave the area back through Birth. The clock is shared by the
// groups and can be replaced.
ParticleClock g_clock = nullptr;

uint64_t Now() { return g_clock != nullptr ? g_clock() : oxa::time::monotonic_ms(); }

constexpr float kPi = 3.14159265358979f;

float Rand() { return oxa::random::next_unit_float(); }

}  // namespace

// Null returns to the monotonic clock. A replacement should count milliseconds too, because
// particle speeds are per millisecond.
void SetParticleClock(ParticleClock clock) { g_clock = clock; }

CParticleGroup::CParticleGroup() { Register(KIND_PARTICLE_GROUP, CATEGORY_SCENE, this, this); }

CParticleGroup::~CParticleGroup() {
    if (glTexture_ != 0) {
        NoteTextureWritten(glTexture_);
        glDeleteTextures(1, &glTexture_);
    }
    if (buffer_ != nullptr) buffer_->Release();
    if (texture_ != nullptr) texture_->Release();
}

// Texture and buffer objects are created only while still null, so a later call loads into the
// existing ones. A result of 0 means success.
uint32_t CParticleGroup::Init(const SParticleGroupDesc* desc) {
    if (desc == nullptr) return result::bad_argument;
    const uint32_t cls = TextureClassForName(desc->fileName);
    if (cls == 0) return result::failed;
    if (texture_ == nullptr) {
        texture_ = NewTexture(cls);
        if (texture_ == nullptr) return result::out_of_memory;
    }
    STextureLoadParams p = {};
    p.device = desc->device;
    p.name = desc->fileName;
    p.noSharing = 1;
    p.deferredUpload = 1;
    uint32_t code = texture_->Load(&p, sizeof p);
    if (code != 0) return code;

    if (buffer_ == nullptr) {
        buffer_ = new (std::nothrow) CVertexBuffer();
        if (buffer_ == nullptr) return result::out_of_memory;
        const SVertexBufferDesc d = {GL_TRIANGLE_STRIP, 1, 0, 1, 0x13, this};
        code = buffer_->Initialize(&d, sizeof d);
        if (code != 0) return code;
    }
    const int32_t area[2] = {desc->areaWidth, desc->areaHeight};
    // Sets the centre and limits that Birth and Step depend on, so it comes before any particle
    // exists.
    SetArea(area);
    if (buffer_->material != nullptr) {
        SMaterial m = {};
        m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 1;
        m.flags = MATERIAL_COLOUR | MATERIAL_BLEND | MATERIAL_DEPTH;
        m.depthMode = 0;
        m.blendMode = 6;
        *buffer_->material = m;
        buffer_->state |= 1u;
    }

    // The group takes over the decoded pixels and keeps a GL texture of its own.
    STextureImage* pending = texture_->GetPendingImage();
    if (pending == nullptr || pending->pixels == nullptr) return 0;
    // The pixels change owner: the local copy takes the pointer and the source is nulled, so they
    // are not freed twice. Both ways out from here free them.
    STextureImage image = *pending;
    pending->pixels = nullptr;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) {
        FreeTextureImagePixels(&image);
        return 0;
    }
    const CTightPixelRows tight;
    NoteTextureWritten(name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint wrap = image.tiling_mode == TILE_BOTH ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // Only level 0 is uploaded. GL's default minification filter expects mipmaps and would leave
    // the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(image.gl_format), image.stored_width,
                 image.stored_height, 0, image.gl_format, GL_UNSIGNED_BYTE, image.pixels);
    FreeTextureImagePixels(&image);
    // The previous texture goes only once its replacement is filled, so the early returns above
    // leave the old one usable.
    if (glTexture_ != 0) {
        NoteTextureWritten(glTexture_);
        glDeleteTextures(1, &glTexture_);
    }
    glTexture_ = name;
    return 0;
}

// Keeps the box's near corner and moves the far one. For 320 by 240 from the origin the limits are
// 330 and 250 and the centre is 160, 120, 400.
void CParticleGroup::SetArea(const int32_t size[2]) {
    if (size == nullptr) return;
    boundingBox[2] = static_cast<float>(size[0]);
    boundingBox[3] = static_cast<float>(size[1]);
    std::memcpy(eventBox, boundingBox, sizeof eventBox);
    AddFlags(DIRTY_EVENT_BOX | DIRTY_ABS_EVENT_BOX);
    const float a = static_cast<float>(size[0]) - boundingBox[0];
    const float b = static_cast<float>(size[1]) - boundingBox[1];
    // The 10 units match the -10 bound in Step, giving the same margin on the four sides.
    limit_[0] = a + 10, limit_[1] = b + 10;
    centre_[0] = a / 2, centre_[1] = b / 2, centre_[2] = 400;
}

void CParticleGroup::Clear() {
    particles_.clear();
    if (buffer_ != nullptr) buffer_->Clear();
}

// Rebuilds the swarm from nothing, except that an unchanged count keeps the running particles.
// Does nothing before the buffer exists.
void CParticleGroup::SetCount(uint32_t n) {
    if (buffer_ == nullptr) return;
    n = std::min(n, kMaxParticles);
    if (n == GetCount()) return;
    Clear();
    buffer_->Reserve(4 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t base = static_cast<uint16_t>(4 * i);
        // Joins the squares into one strip by repeating indices, which gives triangles without
        // area between them. Two squares produce 0 1 2 3, 3 3 4, 4 5 6 7.
        if (base != 0) {
            buffer_->indices.push_back(static_cast<uint16_t>(base - 1));
            buffer_->indices.push_back(static_cast<uint16_t>(base - 1));
            buffer_->indices.push_back(base);
        }
        // f is 0 for just n % 4 particles: with n = 10 the quarter is 2, so i = 3 and 4 get 0 and
        // the others 1; with n = 8 none does.
        const float f = (i <= n / 4 || i > n - 3 * (n / 4)) ? 1.0f : 0.0f;
        const SVertex3D corners[4] = {{0, 0, 0, f, f, 1, 1, 0, 1},
                                      {0, 0, 0, 0, 0, 1, 1, 1, 1},
                                      {0, 0, 0, 1, 1, 1, 1, 0, 0},
                                      {0, 0, 0, 1 - f, 1 - f, 1, 1, 1, 0}};
        for (uint16_t k = 0; k < 4; ++k) {
            buffer_->Append(&corners[k]);
            buffer_->indices.push_back(static_cast<uint16_t>(base + k));
        }
    }
    particles_.assign(n, SParticle{});
    for (uint32_t i = 0; i < n; ++i) {
        // firstVertex must be set before Birth, which writes this particle's corners straight
        // away.
        particles_[i].firstVertex = 4 * i;
        Birth(particles_[i]);
    }
    buffer_->Commit();
}

// Reads each vertex back and changes only position and alpha, so the values given in SetCount
// survive. The corner order has to match the one there.
void CParticleGroup::PlaceCorners(const SParticle& p, float half, float alpha) {
    const float x = p.position[0], y = p.position[1], z = p.position[2];
    const float at[4][2] = {
        {x - half, y + half}, {x + half, y + half}, {x - half, y - half}, {x + half, y - half}};
    for (uint32_t k = 0; k < 4; ++k) {
        SVertex3D v = {};
        if (!buffer_->GetVertex3D(p.firstVertex + k, &v)) continue;
        v.x = at[k][0], v.y = at[k][1], v.z = z;
        v.a = alpha;
        buffer_->SetVertex3D(p.firstVertex + k, &v);
    }
}

void CParticleGroup::Birth(SParticle& p) {
    // A state of zero or more means alive; Step uses -1 to ask for a rebirth.
    p.state = Rand();
    p.size = static_cast<float>(oxa::random::below(50)) + 10;
    p.speed = Rand() * 0.09f + 0.01f;
    // dz lies between -1 and 0, so particles head towards depth 0, and r makes the direction a
    // unit vector: dz = -0.6 gives r = 0.8. The max keeps rounding from passing a negative number
    // to sqrt.
    const float dz = Rand() - 1;
    const float r = std::sqrt(std::max(0.0f, 1 - dz * dz));
    float s = 0, c = 0;
    oxa::math::fast_sincosf(&s, &c, Rand() * 2 * kPi - kPi);
    p.direction[0] = c * r, p.direction[1] = s * r, p.direction[2] = dz;
    oxa::math::fast_sincosf(&s, &c, Rand() * 2 * kPi - kPi);
    // Starts on a circle of radius 20 around the centre.
    p.position[0] = centre_[0] + 20 * c;
    p.position[1] = centre_[1] + 20 * s;
    p.position[2] = centre_[2];
    // Newborns are tiny and almost transparent until the next step: size 40 gives a half width of
    // 0.2.
    if (buffer_ != nullptr) PlaceCorners(p, 0.005f * p.size, 0.001f);
}

void CParticleGroup::Step(uint32_t elapsed) {
    for (SParticle& p : particles_) {
        // Distance is speed times milliseconds: 0.05 over 16 ms is 0.8 units.
        const float e = p.speed * static_cast<float>(elapsed);
        for (int k = 0; k < 3; ++k) p.position[k] += p.direction[k] * e;
        if (p.position[2] < 0) {
            p.position[2] = 0;
            for (int k = 0; k < 2; ++k) {
                float& d = p.direction[k];
                // A particle at depth 0 slides on sideways. The minimum of 0.1 per axis makes sure
                // it reaches an edge and is reborn; one that fell straight down would otherwise
                // stay there for good.
                if (d >= 0 && d < 0.1f) d = 0.1f;
                if (d < 0 && d > -0.1f) d = -0.1f;
            }
        }
        const float x = p.position[0], y = p.position[1], z = p.position[2];
        if (x < -10 || x > limit_[0] || y < -10 || y > limit_[1]) p.state = -1;
        if (p.state >= 0) {
            float m = p.size;
            // Size grows as depth falls: size 40 at z 100 gives 40 * (1 - 100 / 400) = 30. Below a
            // tenth of full size the alpha is ratio * 0.1, so at z 380 it is 0.005.
            if (z > 0) m = p.size * (1 - z / centre_[2]);
            const float ratio = p.size != 0 ? m / p.size : 0;
            PlaceCorners(p, m / 2, ratio >= 0.1f ? 1.0f : ratio * 0.1f);
        } else {
            Birth(p);
        }
    }
}

// Restarts the timing, so the time before this call is not simulated as one large jump in the next
// frame.
uint32_t CParticleGroup::SetRenderer(IRenderer*) {
    lastTime_ = Now();
    elapsed_ = 0;
    return 0;
}

uint32_t CParticleGroup::Render(IRenderer* renderer, uint32_t) {
    const uint64_t now = Now();
    // Unsigned 32-bit subtraction stays right when the low half wraps: from 0xFFFFFFF0 to
    // 0x100000010 is 32 ms.
    elapsed_ = static_cast<uint32_t>(now) - static_cast<uint32_t>(lastTime_);
    lastTime_ = now;
    Step(elapsed_);
    // Tested after Step, so the swarm advances even when nothing can be drawn.
    if (buffer_ == nullptr || renderer == nullptr) return 0;
    OpenStateScope();
    SetCapability(CAP_TEXTURE_2D, true);
    glBindTexture(GL_TEXTURE_2D, glTexture_);
    buffer_->Draw(renderer);
    CloseStateScope();
    return 0;
}

void CParticleGroup::Cull(IRenderer* renderer) {
    if (renderer == nullptr) return;
    // Uses the absolute transform as last updated; a null renderer leaves the culled state
    // unchanged.
    UpdateBoundingBox();
    SetCulled(BoxOutside(absBoundingBox, renderer->GetVisibleArea()) ? 1 : 0);
}

}  // namespace ovix::gfx

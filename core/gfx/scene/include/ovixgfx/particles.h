#pragma once
// Particle groups: a swarm of textured, glowing quads streaming out of the
// centre of an area (the star-field background). Each particle is born small
// and transparent high above the plane, flies outwards and downwards, grows
// and becomes opaque as it comes down, slides along the plane and is reborn
// at the centre when it leaves the area. The whole swarm is one indexed
// triangle strip in one vertex buffer. Frame thread only.

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"
#include "ovixgfx/texture.h"
#include "ovixgfx/vertex_buffer.h"

namespace ovix::gfx {

class IDevice;

struct SParticleGroupDesc {
    IDevice* device;       // its resource folder prefixes the name; may be null
    const char* fileName;  // the extension chooses the decoder
    int32_t areaWidth;
    int32_t areaHeight;
};

class IParticleGroup : public IRenderable {
public:
    // 0; 3 null record; 8 unrecognised image type; 2 no memory; or the code of
    // the texture load or the vertex buffer.
    virtual uint32_t Init(const SParticleGroupDesc* desc) = 0;
    // Rebuilds the swarm for n particles (at most 16384, the reach of 16-bit
    // indices; more are clamped).
    virtual void SetCount(uint32_t n) = 0;
    virtual void SetArea(const int32_t size[2]) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void Clear() = 0;
};

inline constexpr uint32_t kMaxParticles = 16384;

struct SParticle {
    uint32_t firstVertex;  // the four corners are this vertex and the next three
    float state;           // >= 0 alive, -1 dead
    float size;            // edge length, 10 to 60
    float speed;           // distance per millisecond
    float direction[3];
    float position[3];
};

// The clock the simulation reads (milliseconds); null: the monotonic clock.
using ParticleClock = uint64_t (*)();
void SetParticleClock(ParticleClock clock);

class CParticleGroup final : public CObjectT<IParticleGroup> {
public:
    CParticleGroup();
    ~CParticleGroup() override;

    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    // The group keeps the material Init sets.
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }

    uint32_t Init(const SParticleGroupDesc* desc) override;
    void SetCount(uint32_t n) override;
    void SetArea(const int32_t size[2]) override;
    uint32_t GetCount() override { return static_cast<uint32_t>(particles_.size()); }
    void Clear() override;

    // One simulation step of `elapsed` milliseconds (Render runs it with the clock).
    void Step(uint32_t elapsed);
    // Gives particle i a new birth (tests use it to set up cases).
    void Birth(SParticle& p);

    std::vector<SParticle>& Particles() { return particles_; }
    CVertexBuffer* Buffer() const { return buffer_; }
    uint32_t GLTexture() const { return glTexture_; }
    const float* Limit() const { return limit_; }
    const float* Centre() const { return centre_; }
    uint32_t Elapsed() const { return elapsed_; }

private:
    void PlaceCorners(const SParticle& p, float half, float alpha);

    uint32_t glTexture_ = 0;
    CVertexBuffer* buffer_ = nullptr;
    ITexture* texture_ = nullptr;
    float limit_[2] = {0, 0};
    float centre_[3] = {0, 0, 0};
    std::vector<SParticle> particles_;
    uint64_t lastTime_ = 0;
    uint32_t elapsed_ = 0;
};

}  // namespace ovix::gfx

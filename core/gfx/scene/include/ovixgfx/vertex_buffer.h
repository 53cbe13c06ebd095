#pragma once
// Vertex buffers hold the geometry of one drawable in one of four layouts,
// with optional 16-bit indices, an optional material and optional OpenGL ES
// buffer objects. They draw through the renderer with the transform of the
// object that owns them. Frame thread only; buffer objects belong to the
// current context.

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"

namespace ovix::gfx {

struct SVertex3D {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

struct SVertex2D {
    float x, y;
    float r, g, b, a;
    float u, v;
};

inline constexpr uint32_t VB_COLOURS = 0x01;
inline constexpr uint32_t VB_TEXCOORDS = 0x02;
inline constexpr uint32_t VB_STATIC = 0x04;
inline constexpr uint32_t VB_DYNAMIC = 0x08;
inline constexpr uint32_t VB_INDEX_BUFFER = 0x10;
inline constexpr uint32_t VB_KEEP_VERTICES = 0x20;
inline constexpr uint32_t VB_KEEP_INDICES = 0x40;
inline constexpr uint32_t VB_2D = 0x80;

struct SVertexBufferDesc {
    uint32_t mode;         // OpenGL primitive
    uint16_t attributes;   // non-zero: colour and texture coordinates stored
    uint16_t pushScope;    // non-zero: draw inside a state scope of its own
    uint32_t ownMaterial;  // non-zero: a material record of its own
    uint32_t flags;        // VB_*
    IPositional* owner;    // whose transform is applied; required
};

class IVertexBuffer : public IObject {
public:
    // 3 when desc or its owner is null.
    virtual uint32_t Initialize(const SVertexBufferDesc* desc, uint32_t size) = 0;
    virtual uint32_t Commit() = 0;
    virtual void Reserve(uint32_t count) = 0;
    virtual void Resize(uint32_t count) = 0;
    virtual void Append(const SVertex3D* v) = 0;
    virtual bool GetVertex3D(uint32_t index, SVertex3D* out) = 0;
    virtual bool GetVertex2D(uint32_t index, SVertex2D* out) = 0;
    virtual void SetVertex3D(uint32_t index, const SVertex3D* v) = 0;
    virtual void SetVertex2D(uint32_t index, const SVertex2D* v) = 0;
    virtual uint32_t GetCount() = 0;
    virtual void Clear() = 0;
    virtual IVertexBuffer* Clone() = 0;
};

class CVertexBuffer final : public CObjectT<IVertexBuffer> {
public:
    CVertexBuffer();
    ~CVertexBuffer() override;

    uint32_t Initialize(const SVertexBufferDesc* desc, uint32_t size) override;
    uint32_t Commit() override;
    void Reserve(uint32_t count) override;
    void Resize(uint32_t count) override;
    void Append(const SVertex3D* v) override;
    bool GetVertex3D(uint32_t index, SVertex3D* out) override;
    bool GetVertex2D(uint32_t index, SVertex2D* out) override;
    void SetVertex3D(uint32_t index, const SVertex3D* v) override;
    void SetVertex2D(uint32_t index, const SVertex2D* v) override;
    uint32_t GetCount() override { return vertexCount; }
    void Clear() override;
    IVertexBuffer* Clone() override;

    // Called by the owner's Render and Cull.
    uint32_t Draw(IRenderer* renderer);
    void Cull(IRenderer* renderer);

    // Bytes of one vertex of the current layout.
    uint32_t Stride() const;
    // Floats stored in memory for the current layout.
    size_t StoredFloats() const { return layout_ == 0 ? 0 : vertices_[layout_ - 1].size(); }

    // Open to the owner.
    uint32_t state = 0;  // bit 0: apply the material when drawing
    uint32_t flags = 0;
    IPositional* owner = nullptr;
    uint32_t mode = 0xFFFFFFFFu;
    uint32_t vertexCount = 0;
    uint32_t drawCount = 0;
    SMaterial* material = nullptr;
    std::vector<uint16_t> indices;
    uint32_t vertexBufferObject = 0;
    uint32_t indexBufferObject = 0;
    uint32_t uploadedIndexCount = 0;

    uint32_t Layout() const { return layout_; }

private:
    float* VertexAt(uint32_t index) {
        return vertices_[layout_ - 1].data() + index * (Stride() / 4);
    }
    void DeleteBufferObjects();

    uint32_t layout_ = 0;
    std::vector<float> vertices_[4];
    bool pushScope_ = true;
    bool ownsMaterial_ = false;
};

}  // namespace ovix::gfx

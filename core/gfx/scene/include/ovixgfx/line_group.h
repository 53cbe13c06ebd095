#pragma once
// Line groups (separate segments, two vertices each) and vertex groups
// (single vertices drawn in the creator's primitive mode): grids, axes,
// response curves, traces and the pointer's cross-hair. Each keeps a copy of
// every element as given, so that single elements can be read back and
// rewritten in place. Positions are units, turned into pixels with the
// display's scale, unless the set-up says they are pixels already.
// Frame thread only.

#include <cstdint>
#include <vector>

#include "ovixgfx/object.h"
#include "ovixgfx/vertex_buffer.h"

namespace ovix::gfx {

// The set-up record of both groups.
struct SVertexGroupDesc {
    uint32_t mode;         // GL primitive mode (a line group uses GL_LINES)
    uint32_t bufferFlags;  // VB_* of the vertex buffer
    uint16_t attributes;   // 1: the vertices carry what bufferFlags names
    uint16_t pixelInput;   // 1: positions are pixels; otherwise units
};

class ILineGroup : public IRenderable {
public:
    // 3 null record, 2 no memory, else the vertex buffer's answer.
    virtual uint32_t Init(const SVertexGroupDesc* desc) = 0;
    virtual void Commit() = 0;
    virtual void AddLine(const SVertex3D* start, const SVertex3D* end) = 0;
    // 1 done, 0 index out of range.
    virtual uint32_t SetLine(uint32_t i, const SVertex3D* start, const SVertex3D* end) = 0;
    // The kept line as given; 1, or 0 out of range. Null outputs are skipped.
    virtual uint32_t GetLine(uint32_t i, SVertex3D* start, SVertex3D* end) = 0;
    virtual void SetLineCount(uint32_t n) = 0;
    virtual void ReserveLines(uint32_t n) = 0;
    virtual uint32_t GetLineCount() = 0;
    virtual void SetDrawCount(uint32_t n) = 0;
    virtual uint32_t GetDrawCount() = 0;
    // Empties the vertex buffer only; the kept lines stay readable.
    virtual void Clear() = 0;
    // The lines are one-pixel columns (the fill under a curve): where the
    // pixels each lights are sure (column_pixels.h), runs of them are sent
    // as rectangles lighting the same pixels, each pixel as often, and the
    // rest as the lines they are. A software rasteriser shades a rectangle
    // a block of pixels at a time where it shades a one-pixel column block
    // by mostly empty block. Off by default.
    virtual void SetColumnRuns(uint8_t on) {}
};

class IVertexGroup : public IRenderable {
public:
    virtual uint32_t Init(const SVertexGroupDesc* desc) = 0;
    virtual void Commit() = 0;
    virtual void AddVertex(const SVertex3D* v) = 0;
    virtual uint32_t SetVertex(uint32_t i, const SVertex3D* v) = 0;
    virtual uint32_t GetVertex(uint32_t i, SVertex3D* v) = 0;
    virtual void SetVertexCount(uint32_t n) = 0;
    virtual void ReserveVertices(uint32_t n) = 0;
    virtual uint32_t GetVertexCount() = 0;
    virtual void SetDrawCount(uint32_t n) = 0;
    virtual uint32_t GetDrawCount() = 0;
    virtual void Clear() = 0;
};

// The part both groups share: the vertex buffer, the kept vertices and the
// element operations for `per` vertices per element.
class CVertexSet {
public:
    explicit CVertexSet(uint32_t per) : per_(per) {}
    ~CVertexSet();
    uint32_t Init(const SVertexGroupDesc* desc, IPositional* owner);
    void Add(IPositional* owner, const SVertex3D* const* v);
    uint32_t Set(IPositional* owner, uint32_t i, const SVertex3D* const* v);
    uint32_t Get(uint32_t i, SVertex3D* const* out) const;
    void SetCount(uint32_t n);
    void Reserve(uint32_t n);
    uint32_t Count() const;
    void SetDrawCount(uint32_t n);
    uint32_t DrawCount() const;
    bool PixelInput() const { return pixelInput_; }

    CVertexBuffer* buffer = nullptr;

private:
    void Grow(IPositional* owner, const SVertex3D& v);
    uint32_t per_;
    std::vector<SVertex3D> kept_;
    bool pixelInput_ = false;
};

template <class Interface>
class CVertexSetObjectT : public CObjectT<Interface> {
public:
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer* renderer, uint32_t) override {
        return set_.buffer != nullptr ? set_.buffer->Draw(renderer) : 0;
    }
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override;
    CVertexBuffer* Buffer() const { return set_.buffer; }

protected:
    explicit CVertexSetObjectT(uint32_t per) : set_(per) {}
    CVertexSet set_;
};

class CLineGroup final : public CVertexSetObjectT<ILineGroup> {
public:
    CLineGroup();
    ~CLineGroup() override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void SetColumnRuns(uint8_t on) override { columnRuns_ = on != 0; }
    // The rectangles and the lines the last drawing with column runs sent.
    uint32_t RunRectangles() const { return runRectangles_; }
    uint32_t RunLeftLines() const { return runLeftLines_; }
    uint32_t Init(const SVertexGroupDesc* desc) override { return set_.Init(desc, this); }
    void Commit() override;
    void AddLine(const SVertex3D* start, const SVertex3D* end) override;
    uint32_t SetLine(uint32_t i, const SVertex3D* start, const SVertex3D* end) override;
    uint32_t GetLine(uint32_t i, SVertex3D* start, SVertex3D* end) override;
    void SetLineCount(uint32_t n) override { set_.SetCount(n); }
    void ReserveLines(uint32_t n) override { set_.Reserve(n); }
    uint32_t GetLineCount() override { return set_.Count(); }
    void SetDrawCount(uint32_t n) override { set_.SetDrawCount(n); }
    uint32_t GetDrawCount() override { return set_.DrawCount(); }
    void Clear() override;

private:
    // Window x = scale[0] * x + offset[0], y likewise, of the buffer's
    // positions; false when the transform is no such mapping.
    struct SWindowMap {
        double scale[2] = {0, 0}, offset[2] = {0, 0};
        bool operator==(const SWindowMap&) const = default;
    };
    bool ReadWindowMap(IRenderer* renderer, SWindowMap* map);
    bool BuildRuns(const SWindowMap& map);

    bool columnRuns_ = false;
    // Bumped by every change of the lines; the runs were built at `builtAt`
    // for `builtMap` and `builtCount` lines drawn.
    uint64_t version_ = 1, builtAt_ = 0;
    uint32_t builtCount_ = 0;
    SWindowMap builtMap_;
    bool runsUsable_ = false;
    CVertexBuffer* runs_ = nullptr;
    CVertexBuffer* left_ = nullptr;
    uint32_t runRectangles_ = 0, runLeftLines_ = 0;
};

class CVertexGroup final : public CVertexSetObjectT<IVertexGroup> {
public:
    CVertexGroup();
    uint32_t Init(const SVertexGroupDesc* desc) override { return set_.Init(desc, this); }
    void Commit() override;
    void AddVertex(const SVertex3D* v) override;
    uint32_t SetVertex(uint32_t i, const SVertex3D* v) override;
    uint32_t GetVertex(uint32_t i, SVertex3D* v) override;
    void SetVertexCount(uint32_t n) override { set_.SetCount(n); }
    void ReserveVertices(uint32_t n) override { set_.Reserve(n); }
    uint32_t GetVertexCount() override { return set_.Count(); }
    void SetDrawCount(uint32_t n) override { set_.SetDrawCount(n); }
    uint32_t GetDrawCount() override { return set_.DrawCount(); }
    void Clear() override;
};

}  // namespace ovix::gfx

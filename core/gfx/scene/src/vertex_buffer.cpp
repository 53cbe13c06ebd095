// Vertex buffers: four layouts, conversion between records and layouts,
// buffer objects and drawing through the renderer.

#include "ovixgfx/vertex_buffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "gl.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {
namespace {
// Floats per vertex by layout 1..4.
constexpr uint32_t kFloats[5] = {0, 9, 8, 3, 2};
}  // namespace

CVertexBuffer::CVertexBuffer() { Register(KIND_VERTEX_BUFFER, CATEGORY_SCENE, this, nullptr); }

// Any buffer objects still alive are deleted here, so the GL context that made them has to be
// current. The material is deleted only when this object allocated it; one set from outside is
// merely forgotten.
CVertexBuffer::~CVertexBuffer() {
    DeleteBufferObjects();
    if (ownsMaterial_) delete material;
    material = nullptr;
}

// Bytes per vertex, at four bytes a float: layout 1 gives 9 * 4 = 36, layout 2 gives 32, layout 3
// gives 12 and layout 4 gives 8.
uint32_t CVertexBuffer::Stride() const { return kFloats[layout_] * 4; }

// The owner is required but stays a plain pointer that the destructor does not free. The layout
// chosen here sets the float count used by all later index arithmetic.
uint32_t CVertexBuffer::Initialize(const SVertexBufferDesc* desc, uint32_t) {
    if (desc == nullptr) return result::bad_argument;
    owner = desc->owner;
    if (owner == nullptr) return result::bad_argument;
    flags = desc->flags;
    mode = desc->mode;
    pushScope_ = desc->pushScope != 0;
    const bool flat = (flags & VB_2D) != 0;
    // Odd layouts hold three position floats, even ones two; 1 and 2 add six attribute floats. A
    // flat buffer with attributes thus gets layout 2, a flat one without them layout 4.
    layout_ = desc->attributes != 0 ? (flat ? 2 : 1) : (flat ? 4 : 3);
    // The ownership test keeps a repeated call from allocating a second material and losing the
    // first.
    if (desc->ownMaterial != 0 && !ownsMaterial_) {
        material = new (std::nothrow) SMaterial();
        if (material == nullptr) return result::out_of_memory;
        ownsMaterial_ = true;
    }
    return result::ok;
}

// Names are zeroed after deletion, so a repeated call does nothing and Draw falls back to the
// arrays in memory.
void CVertexBuffer::DeleteBufferObjects() {
    for (GLuint name : {vertexBufferObject, indexBufferObject})
        if (name != 0) {
            NoteBufferWritten(name);
            glDeleteBuffers(1, &name);
        }
    vertexBufferObject = indexBufferObject = 0;
    uploadedIndexCount = 0;
}

// Brings the buffer objects in line with the flags, then uploads the arrays. An object whose flag
// is gone is deleted; with none of the three flags set nothing is touched.
uint32_t CVertexBuffer::Commit() {
    if ((flags & (VB_STATIC | VB_DYNAMIC | VB_INDEX_BUFFER)) == 0) return 0;
    bool vboFailed = false;
    if (flags & (VB_STATIC | VB_DYNAMIC)) {
        // Fewer than five vertices get no buffer object and are drawn from memory; an object that
        // already exists is kept and refilled whatever the count.
        if (vertexBufferObject == 0 && vertexCount >= 5) {
            glGenBuffers(1, &vertexBufferObject);
            vboFailed = vertexBufferObject == 0;
        }
    } else if (vertexBufferObject != 0) {
        NoteBufferWritten(vertexBufferObject);
        glDeleteBuffers(1, &vertexBufferObject);
        vertexBufferObject = 0;
    }
    if (flags & VB_INDEX_BUFFER) {
        // When creating the vertex buffer object has just failed, no index buffer object is
        // started either, so both arrays stay in memory.
        if (indexBufferObject == 0 && indices.size() >= 5 && !vboFailed)
            glGenBuffers(1, &indexBufferObject);
    } else if (indexBufferObject != 0) {
        NoteBufferWritten(indexBufferObject);
        glDeleteBuffers(1, &indexBufferObject);
        indexBufferObject = 0;
        uploadedIndexCount = 0;
    }
    if (vertexBufferObject != 0 && layout_ != 0) {
        const std::vector<float>& v = vertices_[layout_ - 1];
        NoteBufferWritten(vertexBufferObject);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferObject);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                     (flags & VB_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // Reads the positions from the array, so it has to come before the array is cleared
        // further down.
        NoteBufferPositions(vertexBufferObject, v.data(), v.size(), kFloats[layout_],
                            (layout_ == 1 || layout_ == 3) ? 3 : 2);
    }
    if (indexBufferObject != 0) {
        // Kept separately because the index array may be emptied below, while Draw still needs the
        // count. Indices take two bytes each: six of them upload 12 bytes.
        uploadedIndexCount = static_cast<uint32_t>(indices.size());
        NoteBufferWritten(indexBufferObject);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferObject);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(2 * uploadedIndexCount),
                     indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // glBufferData has copied the data, so the array can go unless the flags ask to keep it.
    // vertexCount stays as it was, which is why the accessors also check the array's size.
    if (vertexBufferObject != 0 && !(flags & VB_KEEP_VERTICES) && layout_ != 0)
        vertices_[layout_ - 1].clear();
    if (indexBufferObject != 0 && !(flags & VB_KEEP_INDICES)) indices.clear();
    return 0;
}

// Only capacity grows; the counts stay. For 100 vertices in layout 1 this makes room for 900
// floats.
void CVertexBuffer::Reserve(uint32_t count) {
    if (layout_ != 0) vertices_[layout_ - 1].reserve(static_cast<size_t>(count) * kFloats[layout_]);
}

void CVertexBuffer::Resize(uint32_t count) {
    if (layout_ == 0) return;
    vertices_[layout_ - 1].resize(static_cast<size_t>(count) * kFloats[layout_], 0.0f);
    vertexCount = drawCount = count;
}

// The array grows by one zeroed vertex and the count is taken from its new size before SetVertex3D
// runs, since that call rejects an index outside the count. In layout 2, 16 floats become 24, the
// count becomes 3 and index 2 is written.
void CVertexBuffer::Append(const SVertex3D* v) {
    if (layout_ == 0 || v == nullptr) return;
    std::vector<float>& a = vertices_[layout_ - 1];
    a.resize(a.size() + kFloats[layout_], 0.0f);
    vertexCount = drawCount = static_cast<uint32_t>(a.size() / kFloats[layout_]);
    SetVertex3D(vertexCount - 1, v);
}

// Fields the layout does not store are left as the caller had them, except z, which becomes 0 in
// the flat layouts. On false the output is untouched.
bool CVertexBuffer::GetVertex3D(uint32_t index, SVertex3D* out) {
    if (layout_ == 0 || index >= vertexCount || out == nullptr) return false;
    if (static_cast<size_t>(index + 1) * kFloats[layout_] > vertices_[layout_ - 1].size())
        return false;  // emptied by a commit that kept no copy
    const float* p = VertexAt(index);
    switch (layout_) {
        case 1:
            // Relies on SVertex3D being the nine stored floats in the same order; a change to the
            // struct has to change layout 1 too.
            std::memcpy(out, p, sizeof(SVertex3D));
            break;
        case 2:
            out->x = p[0], out->y = p[1], out->z = 0;
            std::memcpy(&out->r, p + 2, 6 * sizeof(float));
            break;
        case 3:
            out->x = p[0], out->y = p[1], out->z = p[2];
            break;
        case 4:
            out->x = p[0], out->y = p[1], out->z = 0;
            break;
    }
    return true;
}

bool CVertexBuffer::GetVertex2D(uint32_t index, SVertex2D* out) {
    if (layout_ == 0 || index >= vertexCount || out == nullptr) return false;
    if (static_cast<size_t>(index + 1) * kFloats[layout_] > vertices_[layout_ - 1].size())
        return false;
    const float* p = VertexAt(index);
    switch (layout_) {
        case 1:
            out->x = p[0], out->y = p[1];
            // Skips the stored z: the six attribute floats start at float 3 here, but at float 2
            // in layout 2.
            std::memcpy(&out->r, p + 3, 6 * sizeof(float));
            break;
        case 2:
            std::memcpy(out, p, sizeof(SVertex2D));
            break;
        case 3:
        case 4:
            out->x = p[0], out->y = p[1];
            break;
    }
    return true;
}

// Values the layout has no room for are dropped, and a bad index is ignored silently. Only the
// array in memory changes; an existing buffer object gets the new values at the next Commit.
void CVertexBuffer::SetVertex3D(uint32_t index, const SVertex3D* v) {
    if (layout_ == 0 || index >= vertexCount || v == nullptr) return;
    if (static_cast<size_t>(index + 1) * kFloats[layout_] > vertices_[layout_ - 1].size()) return;
    float* p = VertexAt(index);
    switch (layout_) {
        case 1:
            std::memcpy(p, v, sizeof(SVertex3D));
            break;
        case 2:
            p[0] = v->x, p[1] = v->y;
            std::memcpy(p + 2, &v->r, 6 * sizeof(float));
            break;
        case 3:
            p[0] = v->x, p[1] = v->y, p[2] = v->z;
            break;
        case 4:
            p[0] = v->x, p[1] = v->y;
            break;
    }
}

void CVertexBuffer::SetVertex2D(uint32_t index, const SVertex2D* v) {
    if (layout_ == 0 || index >= vertexCount || v == nullptr) return;
    if (static_cast<size_t>(index + 1) * kFloats[layout_] > vertices_[layout_ - 1].size()) return;
    float* p = VertexAt(index);
    switch (layout_) {
        case 1:
            // A 2D record has no z, so the stored one is overwritten with 0.
            p[0] = v->x, p[1] = v->y, p[2] = 0;
            std::memcpy(p + 3, &v->r, 6 * sizeof(float));
            break;
        case 2:
            std::memcpy(p, v, sizeof(SVertex2D));
            break;
        case 3:
            p[0] = v->x, p[1] = v->y, p[2] = 0;
            break;
        case 4:
            p[0] = v->x, p[1] = v->y;
            break;
    }
}

void CVertexBuffer::Clear() {
    for (auto& v : vertices_) v.clear();
    indices.clear();
    DeleteBufferObjects();
    vertexCount = 0;
}

// Buffer object names are not copied, since both destructors would then delete the same objects.
// The arrays are copied as they stand.
IVertexBuffer* CVertexBuffer::Clone() {
    auto* c = new (std::nothrow) CVertexBuffer();
    if (c == nullptr) return nullptr;
    c->mode = mode;
    c->layout_ = layout_;
    c->vertexCount = vertexCount;
    c->drawCount = drawCount;
    for (int i = 0; i < 4; ++i) c->vertices_[i] = vertices_[i];
    c->indices = indices;
    c->pushScope_ = pushScope_;
    c->state = state;
    c->flags = flags;
    // An owned material is duplicated so that each destructor deletes its own; a borrowed one is
    // shared by pointer.
    if (ownsMaterial_ && material != nullptr) {
        c->material = new (std::nothrow) SMaterial(*material);
        if (c->material == nullptr) {
            c->Release();
            return nullptr;
        }
        c->ownsMaterial_ = true;
    } else {
        c->material = material;
    }
    return c;
}

// Vertices and indices each come from their buffer object if there is one, otherwise from memory.
// State scope and transform are undone at the end even when the draw itself is skipped.
uint32_t CVertexBuffer::Draw(IRenderer* r) {
    if (vertexCount == 0 || layout_ == 0) return 0;
    if (pushScope_) OpenStateScope();
    r->SetDrawMode((flags & VB_2D) ? 0 : 1);
    if ((state & 1) && material != nullptr) r->ApplyMaterial(material);
    const bool pushed = PushTransform(owner);

    const uint32_t stride = (layout_ <= 2) ? Stride() : 0;
    // Byte offsets within a vertex. In layout 1 the position fills 12 bytes and the colour 16, so
    // texture coordinates start at 28; the flat layout has 8 + 16 = 24.
    const size_t colourOffset = layout_ == 1 ? 12 : 8;
    const size_t texOffset = layout_ == 1 ? 28 : 24;
    const bool attrs = layout_ <= 2;
    const bool useColours = attrs && (flags & VB_COLOURS);
    const bool useTex = attrs && (flags & VB_TEXCOORDS);

    const uint8_t* basePtr = nullptr;
    bool draw = true;
    if (vertexBufferObject != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferObject);
    } else {
        const std::vector<float>& v = vertices_[layout_ - 1];
        if (v.empty()) draw = false;
        basePtr = reinterpret_cast<const uint8_t*>(v.data());
    }
    const uint16_t* idx = nullptr;
    uint32_t idxCount = 0;
    if (indexBufferObject != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferObject);
        // The index pointer stays null here, with the count taken from the last upload, because
        // the array may have been emptied since.
        idxCount = uploadedIndexCount;
    } else if (!indices.empty()) {
        idx = indices.data();
        idxCount = static_cast<uint32_t>(indices.size());
    }
    if (draw) {
        // With a buffer object bound the addresses are byte offsets into it.
        const uintptr_t at = reinterpret_cast<uintptr_t>(basePtr);
        const void* pos = basePtr;
        const void* col = useColours ? reinterpret_cast<const void*>(at + colourOffset) : nullptr;
        const void* tex = useTex ? reinterpret_cast<const void*>(at + texOffset) : nullptr;
        if (layout_ == 1 || layout_ == 3)
            r->DrawArrays(mode, pos, nullptr, col, tex, idx, idxCount, stride, 0, drawCount);
        else
            r->DrawArrays2D(mode, pos, col, tex, idx, idxCount, stride, 0, drawCount);
    }
    if (vertexBufferObject != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (indexBufferObject != 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    if (pushed) PopTransform();
    if (pushScope_) CloseStateScope();
    return 0;
}

// The owner's box is refreshed before the test reads it. Without an owner the culled mark keeps
// its value.
void CVertexBuffer::Cull(IRenderer* r) {
    if (owner == nullptr) return;
    owner->UpdateBoundingBox();
    SetCulled(BoxOutside(owner->absBoundingBox, r->GetVisibleArea()) ? 1 : 0);
}

}  // namespace ovix::gfx

// Rectangle, triangle, border, smooth line, circle and point.

#include "ovixgfx/primitives.h"

#include <cmath>
#include <cstring>
#include <new>

#include "gl.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// Draws simple shapes, mostly from a small vertex buffer created in the constructor and refilled
// when the shape changes. If the buffer cannot be set up, the pointer stays null, the error is
// kept in setup_, and the methods that use the buffer check for null. The rectangle, triangle,
// border and circle refill it in UpdateTransform when their box has changed, while the smooth line
// does so in Rebuild. The point has no buffer and draws directly.
template <class I>
CBufferPrimitiveT<I>::~CBufferPrimitiveT() {
    if (buffer_ != nullptr) buffer_->Release();
}

// Creates the buffer with a fixed number of vertices, which later code overwrites by index. A
// failed Initialize releases it again, so a non-null buffer_ has been initialized.
template <class I>
void CBufferPrimitiveT<I>::SetUpBuffer(uint32_t mode, uint16_t attributes, uint32_t flags,
                                       uint32_t vertices) {
    buffer_ = new (std::nothrow) CVertexBuffer();
    if (buffer_ == nullptr) {
        setup_ = result::out_of_memory;
        return;
    }
    const SVertexBufferDesc desc = {mode, attributes, 1, 1, flags, this};
    setup_ = buffer_->Initialize(&desc, sizeof desc);
    if (setup_ != 0) {
        buffer_->Release();
        buffer_ = nullptr;
        return;
    }
    buffer_->Resize(vertices);
}

// The buffer decides, and the result is copied through SetCulled so that the object's own callback
// fires on a change.
template <class I>
void CBufferPrimitiveT<I>::Cull(IRenderer* renderer) {
    if (buffer_ == nullptr) return;
    buffer_->Cull(renderer);
    this->SetCulled(buffer_->IsCulled());
}

// Copies the material. Null only clears the in-use bit; the stored values stay in the buffer.
template <class I>
void CBufferPrimitiveT<I>::SetMaterial(const SMaterial* material) {
    if (buffer_ == nullptr || buffer_->material == nullptr) return;
    if (material == nullptr) {
        buffer_->state &= ~1u;
        return;
    }
    *buffer_->material = *material;
    buffer_->state |= 1u;
}

// Returns the live material, not a copy, or null while the in-use bit is clear.
template <class I>
SMaterial* CBufferPrimitiveT<I>::GetMaterial() {
    if (buffer_ == nullptr || !(buffer_->state & 1u)) return nullptr;
    return buffer_->material;
}

// The template bodies are defined here, not in a header, so each interface used with the template
// needs an instantiation.
template class CBufferPrimitiveT<IRectangle>;
template class CBufferPrimitiveT<ISmoothLine>;
template class CBufferPrimitiveT<ICircle>;

namespace {

// Corner table entry: which box value feeds x and y (0 x1, 1 y1, 2 x2, 3 y2).
struct SCorner {
    uint8_t x, y;
};

// Builds n vertices by picking box values through the table, then commits once. With scale 2 and
// box {0, 0, 10, 5}, entry {2, 3} gives (20, 10). The buffer must already hold n vertices.
void WriteCorners(IPositional* self, CVertexBuffer* vb, const SCorner* corners, uint32_t n) {
    const float s = DisplayMetrics().scale;
    for (uint32_t i = 0; i < n; ++i) {
        SVertex2D v = {};
        v.x = self->boundingBox[corners[i].x] * s;
        v.y = self->boundingBox[corners[i].y] * s;
        vb->SetVertex2D(i, &v);
    }
    vb->Commit();
}

// Strip order: upper left, upper right, lower left, lower right, so two triangles share a
// diagonal.
constexpr SCorner kRectangle[4] = {{0, 3}, {2, 3}, {0, 1}, {2, 1}};
// A right-angled triangle with its square corner at x1, y1.
constexpr SCorner kTriangle[3] = {{0, 3}, {0, 1}, {2, 1}};
// Walks round the outline. The rectangle's strip order would make a line loop cross itself.
constexpr SCorner kBorder[4] = {{0, 1}, {0, 3}, {2, 3}, {2, 1}};

constexpr uint32_t kFlat = VB_2D | VB_KEEP_VERTICES;  // 0xA0

}  // namespace

// ---- rectangle family ----------------------------------------------------------------------

CRectangle::CRectangle() {
    Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this);
    SetUpBuffer(GL_TRIANGLE_STRIP, 0, kFlat, 4);
}

// The flags are copied first because DefaultUpdateTransform overwrites them. A pure move, turn or
// rescale leaves DIRTY_BOX clear and the vertices as they are.
void CRectangle::UpdateTransform() {
    const uint16_t f = GetDirtyFlags();
    if (f == 0) return;
    DefaultUpdateTransform();
    if ((f & DIRTY_BOX) && buffer_ != nullptr) WriteCorners(this, buffer_, kRectangle, 4);
}

CTriangle::CTriangle() {
    Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this);
    SetUpBuffer(GL_TRIANGLE_STRIP, 0, kFlat, 3);
}

void CTriangle::UpdateTransform() {
    const uint16_t f = GetDirtyFlags();
    if (f == 0) return;
    DefaultUpdateTransform();
    if ((f & DIRTY_BOX) && buffer_ != nullptr) WriteCorners(this, buffer_, kTriangle, 3);
}

CBorder::CBorder() {
    Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this);
    // A line loop joins the last vertex to the first, so four vertices give four edges.
    SetUpBuffer(GL_LINE_LOOP, 0, kFlat, 4);
}

void CBorder::UpdateTransform() {
    const uint16_t f = GetDirtyFlags();
    if (f == 0) return;
    DefaultUpdateTransform();
    if ((f & DIRTY_BOX) && buffer_ != nullptr) WriteCorners(this, buffer_, kBorder, 4);
}

// ---- smooth line ---------------------------------------------------------------------------

CSmoothLine::CSmoothLine() {
    Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this);
    // Six vertices form two bands along the line, with colour stored per vertex for the fading
    // edges.
    SetUpBuffer(GL_TRIANGLE_STRIP, 1, kFlat | VB_COLOURS, 6);
}

// Gives direct access to an end point, or null for an index above 1. Changes show up in the
// vertices only after Rebuild.
float* CSmoothLine::GetPoint(uint32_t index) { return index < 2 ? points_[index] : nullptr; }

void CSmoothLine::SetEndOffset(const float offset[2]) {
    endOffset_[0] = offset[0];
    endOffset_[1] = offset[1];
}

// Lays three rows of vertices along the line: the middle carries the material's alpha and the two
// edges alpha 0, so the line fades out sideways. Colour and width are baked in, so a changed
// material needs another call.
void CSmoothLine::Rebuild() {
    if (buffer_ == nullptr || buffer_->material == nullptr) return;
    const float s = DisplayMetrics().scale;
    const SMaterial& m = *buffer_->material;
    const float ax = s * points_[0][0], ay = s * points_[0][1];
    const float bx = s * points_[1][0], by = s * points_[1][1];
    const float w = s * m.pointSize;
    float ux = bx - ax, uy = by - ay;
    // Coincident end points skip the division by a zero length; the strip then collapses to almost
    // nothing.
    if (std::fabs(ux) > 1e-6f || std::fabs(uy) > 1e-6f) {
        const float len = std::sqrt(ux * ux + uy * uy);
        ux /= len, uy /= len;
    }
    // The normal is the direction turned by 90 degrees. From (0,0) to (10,0) with scale 1 and
    // pointSize 2 it is (0, 2), so the strip is 4 wide in total.
    const float nx = -uy * w, ny = ux * w;
    const float ex = endOffset_[0], ey = endOffset_[1];
    const float r = m.colour[0], g = m.colour[1], b = m.colour[2], a = m.colour[3];
    // The end offset is taken from one edge and added to the other, which slants the far end. In
    // the example above, offset (1, 0) gives corners (9, 2) and (11, -2).
    const SVertex2D v[6] = {
        {ax + nx, ay + ny, r, g, b, 0, 0, 0}, {bx + nx - ex, by + ny - ey, r, g, b, 0, 0, 0},
        {ax, ay, r, g, b, a, 0, 0},           {bx, by, r, g, b, a, 0, 0},
        {ax - nx, ay - ny, r, g, b, 0, 0, 0}, {bx - nx + ex, by - ny + ey, r, g, b, 0, 0, 0},
    };
    for (uint32_t i = 0; i < 6; ++i) buffer_->SetVertex2D(i, &v[i]);
    buffer_->Commit();
}

// ---- circle --------------------------------------------------------------------------------

CCircle::CCircle() {
    Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this);
    // 61 vertices are 60 segments plus the closing one.
    SetUpBuffer(GL_LINE_LOOP, 0, kFlat | VB_STATIC, 61);
    SetFilled(false);
    SetSegments(60);
}

// Only the draw mode changes; outline and filled disc share the same ring of vertices.
void CCircle::SetFilled(bool filled) {
    if (buffer_ != nullptr) buffer_->mode = filled ? GL_TRIANGLE_FAN : GL_LINE_LOOP;
}

uint32_t CCircle::SetSegments(uint32_t segments) {
    if (buffer_ == nullptr) return result::out_of_memory;
    // The ring steps in whole degrees: every angle 0, step, 2 step ... below 360
    // needs a vertex, and the last vertex closes the ring. A count whose step
    // leaves more angles than that (above 360, or such as 26 and 100) is refused.
    if (segments == 0 || segments > 360) return result::bad_argument;
    // 60 segments give step 6 and 60 angles. 7 give step 51 and 8 angles, which just fits the 8
    // vertices; 26 give step 13 and 28 angles for 27, too many.
    const uint32_t step = 360 / segments;
    const uint32_t angles = (360 + step - 1) / step;
    if (angles > segments + 1) return result::bad_argument;
    buffer_->Resize(segments + 1);
    // The count is read back to find out whether the resize took effect.
    return buffer_->GetCount() == segments + 1 ? result::ok : result::out_of_memory;
}

void CCircle::UpdateTransform() {
    const uint16_t f = GetDirtyFlags();
    if (f == 0) return;
    DefaultUpdateTransform();
    if (!(f & DIRTY_BOX) || buffer_ == nullptr) return;
    const uint32_t n = buffer_->GetCount();
    // Fewer than two vertices would make segments zero and the division below invalid.
    if (n < 2) return;
    const uint32_t segments = n - 1;
    // The radius is half the box width; height is not used, and the ring is centred on the
    // object's own origin.
    const float radius = (boundingBox[2] - boundingBox[0]) * 0.5f;
    const uint32_t step = 360 / segments;
    if (step == 0) return;
    uint32_t i = 0;
    for (uint32_t a = 0; a < 360 && i <= segments; a += step, ++i) {
        // Starts at the top and runs clockwise with y upwards: a = 0 gives -270 degrees, which is
        // (0, radius), and a = 90 gives (radius, 0).
        const double theta = -static_cast<double>(a + 270) * M_PI / 180.0;
        SVertex2D v = {};
        v.x = radius * static_cast<float>(std::cos(theta));
        v.y = radius * static_cast<float>(std::sin(theta));
        buffer_->SetVertex2D(i, &v);
    }
    // Copies the first vertex into the last slot to close the ring. With 7 segments this replaces
    // the vertex written for 357 degrees.
    SVertex2D first = {};
    buffer_->GetVertex2D(0, &first);
    buffer_->SetVertex2D(segments, &first);
    buffer_->Commit();
}

// ---- point ---------------------------------------------------------------------------------

CPoint::CPoint() { Register(KIND_PRIMITIVE, CATEGORY_SCENE, this, this); }

CPoint::~CPoint() = default;

// Null keeps the current material, whereas the buffered shapes switch theirs off.
void CPoint::SetMaterial(const SMaterial* material) {
    if (material != nullptr) material_ = *material;
}

// Draws one vertex at the origin, so the point's place comes entirely from the matrix. The pop
// depends on pushed because PushTransform leaves the stack alone for an identity transform.
uint32_t CPoint::Render(IRenderer* r, uint32_t) {
    OpenStateScope();
    r->SetDrawMode(0);
    r->ApplyMaterial(&material_);
    const bool pushed = PushTransform(this);
    static const float kOrigin[2] = {0, 0};
    r->DrawArrays2D(GL_POINTS, kOrigin, nullptr, nullptr, nullptr, 0, 0, 0, 1);
    if (pushed) PopTransform();
    CloseStateScope();
    return 0;
}

// Tests the box from the last transform update; the renderer must not be null.
void CPoint::Cull(IRenderer* r) {
    UpdateBoundingBox();
    SetCulled(BoxOutside(absBoundingBox, r->GetVisibleArea()) ? 1 : 0);
}

}  // namespace ovix::gfx

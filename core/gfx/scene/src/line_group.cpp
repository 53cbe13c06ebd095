// Line groups and vertex groups over one vertex buffer each.

#include "ovixgfx/line_group.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "ovixgfx/column_pixels.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// Keeps lines or single vertices both as the caller gave them and scaled for drawing in a vertex
// buffer. CVertexSet does the storing, growing the owner's box with what is added; CLineGroup and
// CVertexGroup wrap it with two vertices and one vertex to an item. A line group can also draw
// neighbouring vertical lines as rectangles: Render checks that the OpenGL state allows it,
// ReadWindowMap finds how positions map to pixels, and BuildRuns fills two further buffers. Those
// are kept until the lines, the map or the draw count change. Init has to come before items can be
// added.
CVertexSet::~CVertexSet() {
    if (buffer != nullptr) buffer->Release();
}

uint32_t CVertexSet::Init(const SVertexGroupDesc* desc, IPositional* owner) {
    if (desc == nullptr) return result::bad_argument;
    // A later Init keeps the buffer object and sets it up anew, so pointers to it stay good.
    if (buffer == nullptr) {
        buffer = new (std::nothrow) CVertexBuffer();
        if (buffer == nullptr) return result::out_of_memory;
    }
    pixelInput_ = desc->pixelInput == 1;
    const SVertexBufferDesc vb = {desc->mode, desc->attributes, 1, 1, desc->bufferFlags, owner};
    return buffer->Initialize(&vb, sizeof vb);
}

// Widens the owner's box, which is kept in unscaled units, so pixel input is divided by the
// display scale. At scale 1.5 a pixel x of 150 and a unit x of 100 both reach 100 in the box and
// 150 in the buffer. The box does not shrink when Set moves a vertex inward.
void CVertexSet::Grow(IPositional* owner, const SVertex3D& v) {
    const float s = DisplayMetrics().scale;
    float x = v.x, y = v.y;
    if (pixelInput_ && s != 0) x /= s, y /= s;
    float* box = owner->boundingBox;
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
    // Touches use the same extent as drawing; the two flags mark the boxes derived from these as
    // stale.
    std::copy(box, box + 4, owner->eventBox);
    owner->AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX);
}

namespace {
// Gives a vertex as it goes into the buffer: pixel input unchanged, other input multiplied by the
// display scale. The scale is the one in force at the call, so a later change of scale does not
// reach vertices already stored.
SVertex3D Working(const SVertex3D& v, bool pixelInput) {
    SVertex3D w = v;
    if (!pixelInput) {
        const float s = DisplayMetrics().scale;
        w.x *= s, w.y *= s, w.z *= s;
    }
    return w;
}
}  // namespace

// v must point to per_ vertices, none of them null.
void CVertexSet::Add(IPositional* owner, const SVertex3D* const* v) {
    if (buffer == nullptr) return;  // not set up
    for (uint32_t k = 0; k < per_; ++k) kept_.push_back(*v[k]);
    for (uint32_t k = 0; k < per_; ++k) {
        const SVertex3D w = Working(*v[k], pixelInput_);
        buffer->Append(&w);
    }
    for (uint32_t k = 0; k < per_; ++k) Grow(owner, *v[k]);
}

uint32_t CVertexSet::Set(IPositional* owner, uint32_t i, const SVertex3D* const* v) {
    if (buffer == nullptr) return 0;
    // Worked out in 64 bits: with two vertices to an item, i = 0x80000000 would wrap to 0 in 32
    // bits and overwrite the first item. The buffer and the kept vertices must both reach this far
    // before either is written.
    const uint64_t last = static_cast<uint64_t>(i) * per_ + per_ - 1;
    if (last >= buffer->GetCount() || static_cast<uint64_t>(i) * per_ + per_ > kept_.size())
        return 0;
    for (uint32_t k = 0; k < per_; ++k) {
        kept_[i * per_ + k] = *v[k];
        const SVertex3D w = Working(*v[k], pixelInput_);
        buffer->SetVertex3D(i * per_ + k, &w);
    }
    for (uint32_t k = 0; k < per_; ++k) Grow(owner, *v[k]);
    return 1;
}

// Answers from the kept vertices, so the caller gets back the numbers it gave, with no rounding
// from the scale. A null entry in out is passed over, which lets a caller ask for one end of a
// line.
uint32_t CVertexSet::Get(uint32_t i, SVertex3D* const* out) const {
    if (static_cast<uint64_t>(i) * per_ + per_ > kept_.size()) return 0;
    for (uint32_t k = 0; k < per_; ++k)
        if (out[k] != nullptr) *out[k] = kept_[i * per_ + k];
    return 1;
}

void CVertexSet::SetCount(uint32_t n) {
    // Items added by growing start as zeros and do not widen the owner's box; those dropped by
    // shrinking are lost.
    kept_.resize(size_t{n} * per_, SVertex3D{});
    if (buffer != nullptr) buffer->Resize(n * per_);
}

void CVertexSet::Reserve(uint32_t n) {
    kept_.reserve(size_t{n} * per_);
    if (buffer != nullptr) buffer->Reserve(n * per_);
}

uint32_t CVertexSet::Count() const { return buffer != nullptr ? buffer->GetCount() / per_ : 0; }

void CVertexSet::SetDrawCount(uint32_t n) {
    if (buffer == nullptr) return;
    // Limited to the vertices present, with the product taken in 64 bits. With 6 vertices and two
    // to an item, asking for 5 items gives min(6, 10) = 6, which DrawCount reports as 3.
    buffer->drawCount =
        static_cast<uint32_t>(std::min<uint64_t>(buffer->vertexCount, uint64_t{n} * per_));
}

uint32_t CVertexSet::DrawCount() const { return buffer != nullptr ? buffer->drawCount / per_ : 0; }

template <class I>
void CVertexSetObjectT<I>::Cull(IRenderer* renderer) {
    if (set_.buffer == nullptr) return;
    // The buffer makes the test and the object takes over its answer, since a parent group looks
    // at the object's mark when drawing.
    set_.buffer->Cull(renderer);
    this->SetCulled(set_.buffer->IsCulled());
}

template <class I>
void CVertexSetObjectT<I>::SetMaterial(const SMaterial* material) {
    // Bit 0 of state says whether the material applies. A null argument clears the bit and leaves
    // the stored material alone; otherwise the values are copied, so the caller's struct need not
    // outlive the call.
    CVertexBuffer* b = set_.buffer;
    if (b == nullptr || b->material == nullptr) return;
    if (material == nullptr) {
        b->state &= ~1u;
        return;
    }
    *b->material = *material;
    b->state |= 1u;
}

template <class I>
SMaterial* CVertexSetObjectT<I>::GetMaterial() {
    CVertexBuffer* b = set_.buffer;
    if (b == nullptr || !(b->state & 1u)) return nullptr;
    // This is the buffer's own material, so writing through the pointer changes what is drawn
    // next.
    return b->material;
}

// The member templates are defined in this source alone, so the two instances must be made here
// for other sources to link against.
template class CVertexSetObjectT<ILineGroup>;
template class CVertexSetObjectT<IVertexGroup>;

CLineGroup::CLineGroup() : CVertexSetObjectT<ILineGroup>(2) {
    Register(KIND_LINE_GROUP, CATEGORY_SCENE, this, this);
}

CLineGroup::~CLineGroup() {
    // Both are null until BuildRuns first needs them.
    if (runs_ != nullptr) runs_->Release();
    if (left_ != nullptr) left_->Release();
}

void CLineGroup::Commit() {
    // Render compares version_ with the one its runs were built at, so the edits here raise it. A
    // raise for an edit that is then refused costs no more than one rebuild.
    ++version_;
    if (set_.buffer != nullptr) set_.buffer->Commit();
}

void CLineGroup::AddLine(const SVertex3D* start, const SVertex3D* end) {
    if (start == nullptr || end == nullptr) return;
    ++version_;
    const SVertex3D* v[2] = {start, end};
    set_.Add(this, v);
}

uint32_t CLineGroup::SetLine(uint32_t i, const SVertex3D* start, const SVertex3D* end) {
    if (start == nullptr || end == nullptr) return 0;
    ++version_;
    const SVertex3D* v[2] = {start, end};
    return set_.Set(this, i, v);
}

uint32_t CLineGroup::GetLine(uint32_t i, SVertex3D* start, SVertex3D* end) {
    SVertex3D* out[2] = {start, end};
    return set_.Get(i, out);
}

void CLineGroup::Clear() {
    ++version_;
    if (set_.buffer != nullptr) set_.buffer->Clear();
}

// Reduces the whole transform to a scale and an offset for each axis, and returns false when it
// cannot be put that way. The matrices are read between push and pop, so they include the group's
// own transform, and the draw mode is set first because the matrices depend on it.
bool CLineGroup::ReadWindowMap(IRenderer* r, SWindowMap* map) {
    CVertexBuffer* b = set_.buffer;
    // The transform the buffer's own drawing applies, read back from OpenGL.
    r->SetDrawMode((b->flags & VB_2D) ? 0 : 1);
    const bool pushed = PushTransform(this);
    GLfloat mv[16], pj[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pj);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (pushed) PopTransform();
    double a[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            // OpenGL stores matrices by column, so a[c * 4 + row] is projection times modelview.
            // Summing in doubles keeps the pixel positions from picking up float rounding.
            for (int k = 0; k < 4; ++k) sum += double{pj[k * 4 + row]} * mv[c * 4 + k];
            a[c * 4 + row] = sum;
        }
    // Columns stay columns and rows rows, with no perspective: window x
    // follows x alone and y follows y alone. Positions drawn flat have z 0;
    // others take the z of their lines, checked equal when the runs are built.
    if (a[1] != 0 || a[4] != 0 || a[3] != 0 || a[7] != 0 || a[11] != 0) return false;
    // With the terms above at zero, w is the same for every position. A zero scale is refused
    // because BuildRuns divides by it.
    const double w = a[15];
    if (w == 0 || a[0] == 0 || a[5] == 0) return false;
    // The viewport here is x, y, width and height. With width 480, x 0, a[0] / w = 2 / 480 and
    // a[12] / w = -1, the scale is 1 and the offset 0.
    map->scale[0] = a[0] / w * vp[2] / 2;
    map->scale[1] = a[5] / w * vp[3] / 2;
    map->offset[0] = vp[0] + (a[12] / w + 1) * vp[2] / 2;
    map->offset[1] = vp[1] + (a[13] / w + 1) * vp[3] / 2;
    // z moves a position across the surface only through a[8] and a[9].
    return a[8] == 0 && a[9] == 0;
}

// Sorts the drawn lines into vertical ones, which become rectangles in runs_, and the rest, which
// stay lines in left_. On false Render draws the plain lines, and goes on doing so until something
// in its comparison changes.
bool CLineGroup::BuildRuns(const SWindowMap& map) {
    CVertexBuffer* b = set_.buffer;
    runRectangles_ = runLeftLines_ = 0;
    for (CVertexBuffer** own : {&runs_, &left_}) {
        if (*own == nullptr) {
            *own = new (std::nothrow) CVertexBuffer();
            if (*own == nullptr) return false;
            const uint32_t mode = own == &runs_ ? GL_TRIANGLES : GL_LINES;
            const SVertexBufferDesc desc = {mode, 1, 1, 1, b->flags, this};
            if ((*own)->Initialize(&desc, sizeof desc) != result::ok) return false;
        }
        (*own)->Clear();
    }
    struct SColumn {
        SColumnPixels pixels;
        float z;
        SVertex3D from, to;  // the line as drawn
    };
    std::vector<SColumn> columns;
    const bool flat = (b->flags & VB_2D) != 0;
    const uint32_t count = b->drawCount / 2;
    columns.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        SVertex3D k0, k1;
        SVertex3D* ends[2] = {&k0, &k1};
        if (set_.Get(i, ends) == 0) return false;
        // Scaled as the buffer's vertices are, so the pixels worked out here belong to the
        // positions really drawn.
        const SVertex3D w0 = Working(k0, set_.PixelInput()), w1 = Working(k1, set_.PixelInput());
        SColumnPixels p;
        if (w0.x == w1.x && (flat || w0.z == w1.z) &&
            VerticalLinePixels(map.scale[0] * w0.x + map.offset[0],
                               map.scale[1] * w0.y + map.offset[1],
                               map.scale[1] * w1.y + map.offset[1], &p)) {
            // An empty span has no rows to fill, so such a line stays a line.
            if (p.last >= p.first) {
                columns.push_back({p, flat ? 0.0f : w0.z, w0, w1});
                continue;
            }
        }
        left_->Append(&w0);
        left_->Append(&w1);
        ++runLeftLines_;
    }
    // Left to right; a column lit twice keeps its second line as a line.
    std::stable_sort(columns.begin(), columns.end(), [](const SColumn& x, const SColumn& y) {
        return x.pixels.column < y.pixels.column;
    });
    // Runs the window map backwards, from a pixel edge to a position. Starting from c.from carries
    // over the colour and the other fields of the line.
    auto corner = [&](double wx, double wy, const SColumn& c) {
        SVertex3D v = c.from;
        v.x = static_cast<float>((wx - map.offset[0]) / map.scale[0]);
        v.y = static_cast<float>((wy - map.offset[1]) / map.scale[1]);
        v.z = c.z;
        return v;
    };
    // Rows first + low .. first + high - 1 of columns from..to, corners on
    // pixel edges (half a pixel from every centre the rasteriser samples).
    // llvmpipe shades a 64-pixel tile whose commands are all rectangles (and
    // whole tiles) by a faster path that blends with other roundings; the
    // lines never made such a tile, so neither must these: each rectangle
    // goes as strips lower than a tile (none covers a whole tile), each
    // strip as four triangles about its middle (no pair of them a
    // rectangle).
    auto rectangle = [&](int32_t from, int32_t to, int32_t first, int32_t low, int32_t high,
                         const SColumn& c) {
        // A height of 150 is cut into strips of 63, 63 and 24 rows, each of 12 vertices.
        constexpr int32_t kStrip = 63;
        // The right edge is one past the last column: columns 3 to 7 span the edges 3 and 8.
        const double x0 = from, x1 = to + 1.0;
        for (int32_t at = low; at < high; at += kStrip) {
            const double y0 = first + at, y1 = first + std::min(high, at + kStrip);
            const SVertex3D mid = corner((x0 + x1) / 2, (y0 + y1) / 2, c);
            const SVertex3D ring[4] = {corner(x0, y0, c), corner(x1, y0, c), corner(x1, y1, c),
                                       corner(x0, y1, c)};
            for (int k = 0; k < 4; ++k) {
                runs_->Append(&mid);
                runs_->Append(&ring[k]);
                runs_->Append(&ring[(k + 1) % 4]);
            }
        }
        ++runRectangles_;
    };
    // A column alone, or lit again, is cheaper as the line it is.
    auto line = [&](const SColumn& c) {
        left_->Append(&c.from);
        left_->Append(&c.to);
        ++runLeftLines_;
    };
    // Runs of neighbouring columns standing on one row (or hanging from
    // one, the group upside down), of one z and one colour: each cut into
    // rectangles under its outline (a stack of the heights still open, each
    // closed where a shorter column comes).
    struct SOpen {
        int32_t column, height;
    };
    std::vector<SOpen> open;
    // These point into columns, which must not be resized or sorted from here on.
    std::vector<const SColumn*> run;
    // Collects the longest run starting at column i and returns the index after it. Second lines
    // of a column go to again and do not break the run: columns 4, 5, 5, 6 with matching ends give
    // 4, 5, 6 in out and one 5 in again.
    auto extend = [&](size_t i, bool hanging, std::vector<const SColumn*>& out,
                      std::vector<const SColumn*>& again) {
        const SColumn& base = columns[i];
        out.assign(1, &base);
        again.clear();
        size_t j = i + 1;
        for (; j < columns.size(); ++j) {
            const SColumn& c = columns[j];
            if (c.pixels.column == out.back()->pixels.column) {
                again.push_back(&c);
                continue;
            }
            const bool sameEnd =
                hanging ? c.pixels.last == base.pixels.last : c.pixels.first == base.pixels.first;
            // Comparing bytes means that 0 and -0 count as different, which merely ends the run
            // sooner.
            if (c.pixels.column != out.back()->pixels.column + 1 || !sameEnd || c.z != base.z ||
                std::memcmp(&c.from.r, &base.from.r, 6 * sizeof(float)) != 0)
                break;
            out.push_back(&c);
        }
        return j;
    };
    std::vector<const SColumn*> other, again, otherAgain;
    size_t i = 0;
    while (i < columns.size()) {
        // The run is tried both ways, with a common first row and with a common last row, and the
        // longer is taken; on a tie the standing one stays.
        size_t j = extend(i, false, run, again);
        bool hanging = false;
        const size_t k = extend(i, true, other, otherAgain);
        if (other.size() > run.size()) {
            run.swap(other);
            again.swap(otherAgain);
            j = k;
            hanging = true;
        }
        const SColumn& base = columns[i];
        i = j;
        for (const SColumn* c : again) line(*c);
        if (run.size() == 1) {
            line(base);
            continue;
        }
        open.clear();
        const size_t n = run.size();
        // The extra step at m == n has height 0 and so closes whatever is still open. Heights 5,
        // 3, 3 from column 10: at 11 the two rows above 3 close as a rectangle one column wide,
        // and at 13 the three rows below close across columns 10 to 12. That is 2 + 9 = 11 pixels,
        // the sum of the heights.
        for (size_t m = 0; m <= n; ++m) {
            const int32_t at = m < n ? run[m]->pixels.column : run[n - 1]->pixels.column + 1;
            const int32_t height = m < n ? run[m]->pixels.last - run[m]->pixels.first + 1 : 0;
            int32_t start = at;
            while (!open.empty() && open.back().height > height) {
                const SOpen top = open.back();
                open.pop_back();
                // Cuts down just to the next height still open, or to the new column's. Rows
                // beneath belong to a later rectangle, so no pixel of the run is filled twice,
                // which would show with blending.
                const int32_t below = std::max(height, open.empty() ? 0 : open.back().height);
                // Hanging rows count back from the common end. With last 99, a height of 5 and
                // below 3, they run from 100 - 5 = 95 to 100 - 3 - 1 = 96.
                if (hanging)
                    rectangle(top.column, at - 1, base.pixels.last + 1, -top.height, -below, base);
                else
                    rectangle(top.column, at - 1, base.pixels.first, below, top.height, base);
                start = top.column;
            }
            // start reaches back to the first taller column just closed, since this height
            // continues under it. Equal heights push nothing, so heights on the stack strictly
            // rise.
            if (height > 0 && (open.empty() || open.back().height < height))
                open.push_back({start, height});
        }
    }
    runs_->Commit();
    left_->Commit();
    return true;
}

uint32_t CLineGroup::Render(IRenderer* r, uint32_t flags) {
    CVertexBuffer* b = set_.buffer;
    if (!columnRuns_ || b == nullptr || b->mode != GL_LINES || r == nullptr || r->IsUnseen() ||
        (b->flags & VB_COLOURS) != 0)
        return CVertexSetObjectT<ILineGroup>::Render(r, flags);
    // Plain one-pixel lines only: a wide or smoothed line lights other pixels.
    const SMaterial* m = (b->state & 1u) != 0 ? b->material : nullptr;
    if (m != nullptr && (m->flags & MATERIAL_LINE_SMOOTH) != 0)
        return CVertexSetObjectT<ILineGroup>::Render(r, flags);
    GLfloat width = 1;
    if (m != nullptr && (m->flags & MATERIAL_POINT_SIZE) != 0)
        width = m->pointSize;
    else
        glGetFloatv(GL_LINE_WIDTH, &width);
    // Multisampling (on by default) counts only on a surface with samples.
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (width != 1 || glIsEnabled(GL_LINE_SMOOTH) ||
        (sampleBuffers != 0 && glIsEnabled(GL_MULTISAMPLE)))
        return CVertexSetObjectT<ILineGroup>::Render(r, flags);
    SWindowMap map;
    if (!ReadWindowMap(r, &map)) return CVertexSetObjectT<ILineGroup>::Render(r, flags);
    // An unchanged group skips the rebuild. The map is part of the comparison because moving or
    // scaling the group changes which pixels its lines light.
    if (builtAt_ != version_ || !(builtMap_ == map) || builtCount_ != b->drawCount) {
        runsUsable_ = BuildRuns(map);
        builtAt_ = version_;
        builtMap_ = map;
        builtCount_ = b->drawCount;
    }
    if (!runsUsable_) return CVertexSetObjectT<ILineGroup>::Render(r, flags);
    // Lines have no face to cull; the rectangles standing in for them must
    // not lose theirs either way round.
    const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    for (CVertexBuffer* own : {runs_, left_}) {
        if (own->vertexCount == 0) continue;
        // State and material are copied at each drawing, so a new material takes effect without a
        // rebuild.
        own->state = b->state;
        if (m != nullptr) *own->material = *m;
        if (culling && own == runs_) glDisable(GL_CULL_FACE);
        own->Draw(r);
        if (culling && own == runs_) glEnable(GL_CULL_FACE);
    }
    return 0;
}

// Its buffer is drawn directly, with nothing derived from it, so edits need no version count.
CVertexGroup::CVertexGroup() : CVertexSetObjectT<IVertexGroup>(1) {
    Register(KIND_VERTEX_GROUP, CATEGORY_SCENE, this, this);
}

void CVertexGroup::Commit() {
    if (set_.buffer != nullptr) set_.buffer->Commit();
}

void CVertexGroup::AddVertex(const SVertex3D* v) {
    if (v == nullptr) return;
    const SVertex3D* p[1] = {v};
    set_.Add(this, p);
}

uint32_t CVertexGroup::SetVertex(uint32_t i, const SVertex3D* v) {
    if (v == nullptr) return 0;
    const SVertex3D* p[1] = {v};
    return set_.Set(this, i, p);
}

uint32_t CVertexGroup::GetVertex(uint32_t i, SVertex3D* v) {
    SVertex3D* out[1] = {v};
    return set_.Get(i, out);
}

void CVertexGroup::Clear() {
    if (set_.buffer != nullptr) set_.buffer->Clear();
}

}  // namespace ovix::gfx

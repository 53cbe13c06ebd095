// Line groups and vertex groups over one vertex buffer each.

#include "ovixgfx/line_group.h"

#include <algorithm>
#include <new>

#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

CVertexSet::~CVertexSet() {
    if (buffer != nullptr) buffer->Release();
}

uint32_t CVertexSet::Init(const SVertexGroupDesc* desc, IPositional* owner) {
    if (desc == nullptr) return result::bad_argument;
    if (buffer == nullptr) {
        buffer = new (std::nothrow) CVertexBuffer();
        if (buffer == nullptr) return result::out_of_memory;
    }
    pixelInput_ = desc->pixelInput == 1;
    const SVertexBufferDesc vb = {desc->mode, desc->attributes, 1, 1, desc->bufferFlags, owner};
    return buffer->Initialize(&vb, sizeof vb);
}

void CVertexSet::Grow(IPositional* owner, const SVertex3D& v) {
    const float s = DisplayMetrics().scale;
    float x = v.x, y = v.y;
    if (pixelInput_ && s != 0) x /= s, y /= s;
    float* box = owner->boundingBox;
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
    std::copy(box, box + 4, owner->eventBox);
    owner->AddFlags(DIRTY_BOX | DIRTY_EVENT_BOX);
}

namespace {
SVertex3D Working(const SVertex3D& v, bool pixelInput) {
    SVertex3D w = v;
    if (!pixelInput) {
        const float s = DisplayMetrics().scale;
        w.x *= s, w.y *= s, w.z *= s;
    }
    return w;
}
}  // namespace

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

uint32_t CVertexSet::Get(uint32_t i, SVertex3D* const* out) const {
    if (static_cast<uint64_t>(i) * per_ + per_ > kept_.size()) return 0;
    for (uint32_t k = 0; k < per_; ++k)
        if (out[k] != nullptr) *out[k] = kept_[i * per_ + k];
    return 1;
}

void CVertexSet::SetCount(uint32_t n) {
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
    buffer->drawCount =
        static_cast<uint32_t>(std::min<uint64_t>(buffer->vertexCount, uint64_t{n} * per_));
}

uint32_t CVertexSet::DrawCount() const { return buffer != nullptr ? buffer->drawCount / per_ : 0; }

template <class I>
void CVertexSetObjectT<I>::Cull(IRenderer* renderer) {
    if (set_.buffer == nullptr) return;
    set_.buffer->Cull(renderer);
    this->SetCulled(set_.buffer->IsCulled());
}

template <class I>
void CVertexSetObjectT<I>::SetMaterial(const SMaterial* material) {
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
    return b->material;
}

template class CVertexSetObjectT<ILineGroup>;
template class CVertexSetObjectT<IVertexGroup>;

CLineGroup::CLineGroup() : CVertexSetObjectT<ILineGroup>(2) {
    Register(KIND_LINE_GROUP, CATEGORY_SCENE, this, this);
}

void CLineGroup::Commit() {
    if (set_.buffer != nullptr) set_.buffer->Commit();
}

void CLineGroup::AddLine(const SVertex3D* start, const SVertex3D* end) {
    if (start == nullptr || end == nullptr) return;
    const SVertex3D* v[2] = {start, end};
    set_.Add(this, v);
}

uint32_t CLineGroup::SetLine(uint32_t i, const SVertex3D* start, const SVertex3D* end) {
    if (start == nullptr || end == nullptr) return 0;
    const SVertex3D* v[2] = {start, end};
    return set_.Set(this, i, v);
}

uint32_t CLineGroup::GetLine(uint32_t i, SVertex3D* start, SVertex3D* end) {
    SVertex3D* out[2] = {start, end};
    return set_.Get(i, out);
}

void CLineGroup::Clear() {
    if (set_.buffer != nullptr) set_.buffer->Clear();
}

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

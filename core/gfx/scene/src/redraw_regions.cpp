// A pass drawn by regions over the kept picture: the draws held with their
// state, compared with the last pass's by a longest common subsequence, and
// sent again only within the rectangles that changed.

#include "redraw_regions.h"

#include <GLES/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "gl.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {

// The draw's OpenGL state: every setting the toolkit changes that decides
// a drawn pixel, with the versions of the contents it reads. No padding, so
// that its bytes hash alike whenever its settings are alike.
struct CRegionRedraw::SState {
    uint64_t textureVersion, arrayVersion, elementVersion;
    GLfloat modelView[16], projection[16], colour[4], lineWidth, pointSize;
    GLint viewport[4], scissor[4];
    GLint enabled;   // bits of kHeldCaps
    GLint blend[4];  // source and destination colour, source and destination alpha
    GLint depthFunc, cullFace, frontFace, matrixMode;
    GLint texture, textureEnv, textureParams[4];
    GLint arrayBuffer, elementBuffer;
};
static_assert(sizeof(CRegionRedraw::SState) == 3 * 8 + 38 * 4 + 26 * 4, "no padding");

struct CRegionRedraw::SHeld {
    SState state;
    SDrawCall call;  // its arrays' addresses as offsets into the arena, where copied
    uint8_t copied;  // bits: positions, normals, colours, texture coordinates, indices
    SRegion box;
};

namespace {

const GLenum kHeldCaps[] = {GL_TEXTURE_2D,  GL_BLEND,     GL_DEPTH_TEST,
                            GL_LINE_SMOOTH, GL_CULL_FACE, GL_SCISSOR_TEST};
constexpr GLint kScissorBit = 1 << 5;
constexpr GLint kTextureBit = 1 << 0;
constexpr GLint kBlendBit = 1 << 1;
constexpr GLint kDepthBit = 1 << 2;
constexpr GLint kLineSmoothBit = 1 << 3;
constexpr GLint kCullBit = 1 << 4;
// Settings the toolkit never turns on; a draw under one is not compared.
const GLenum kForeignCaps[] = {GL_LIGHTING,
                               GL_FOG,
                               GL_ALPHA_TEST,
                               GL_STENCIL_TEST,
                               GL_COLOR_LOGIC_OP,
                               GL_POINT_SMOOTH,
                               GL_POLYGON_OFFSET_FILL,
                               GL_CLIP_PLANE0,
                               GL_SAMPLE_ALPHA_TO_COVERAGE,
                               GL_SAMPLE_COVERAGE,
                               GL_COLOR_MATERIAL,
                               GL_DITHER};
// The separate blend factors' queries (OES_blend_func_separate).
constexpr GLenum kBlendSrcRgb = 0x80C9, kBlendDstRgb = 0x80C8, kBlendSrcAlpha = 0x80CB,
                 kBlendDstAlpha = 0x80CA;
// Held draws whose changed area is at least this share of the viewport are
// drawn whole; regions at most this many (each pixel in one).
constexpr int64_t kWholeShareOutOf4 = 3;
constexpr size_t kMostRegions = 4;
// Overlapping regions become one where their bounding box adds at most this
// share (one out of) of it past the two.
constexpr int64_t kMostWasteOutOf = 8;
// Regions cut apart at most this many; more overlap as bounding boxes.
constexpr size_t kMostPieces = 12;
constexpr size_t kMostParts = 8;
// Comparisons of longer draw lists than this (old times new) give up.
constexpr size_t kMostComparisons = 4'000'000;

std::unordered_map<uint32_t, uint64_t> g_textureVersions, g_bufferVersions;
// The positions a buffer object was last given (x, y, z a vertex), where
// known, with the layout its draws read them by.
struct SBufferPositions {
    std::vector<float> xyz;
    size_t stride, offset;
    GLint size;
};
std::unordered_map<uint32_t, SBufferPositions> g_bufferPositions;
CRegionRedraw* g_pass = nullptr;

uint64_t VersionOf(const std::unordered_map<uint32_t, uint64_t>& versions, uint32_t name) {
    const auto it = versions.find(name);
    return it != versions.end() ? it->second : 0;
}

uint64_t Mix(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (; n >= 8; b += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, b, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; n > 0; ++b, --n) h = (h ^ *b) * 0x100000001B3ull;
    return h;
}

bool Overlap(const SRegion& a, const SRegion& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

bool Empty(const SRegion& a) { return a[2] <= a[0] || a[3] <= a[1]; }

SRegion Intersect(const SRegion& a, const SRegion& b) {
    SRegion c = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]),
                 std::min(a[3], b[3])};
    c[2] = std::max(c[2], c[0]);
    c[3] = std::max(c[3], c[1]);
    return c;
}

SRegion Union(const SRegion& a, const SRegion& b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

int64_t Area(const SRegion& a) {
    return Empty(a) ? 0 : int64_t{a[2] - a[0]} * int64_t{a[3] - a[1]};
}

// The pixels the bounding box of two rectangles holds past the two.
int64_t BoundingWaste(const SRegion& a, const SRegion& b) {
    return Area(Union(a, b)) - Area(a) - Area(b) + Area(Intersect(a, b));
}

// Appends what of `r` lies outside `a`: up to four rectangles apart (the
// bands above and below it, the parts left and right of it between them).
void CutAway(const SRegion& r, const SRegion& a, std::vector<SRegion>& out) {
    if (!Overlap(r, a)) {
        out.push_back(r);
        return;
    }
    const int32_t y0 = std::max(r[1], a[1]), y1 = std::min(r[3], a[3]);
    const SRegion pieces[4] = {{r[0], r[1], r[2], y0},
                               {r[0], y1, r[2], r[3]},
                               {r[0], y0, std::min(r[2], a[0]), y1},
                               {std::max(r[0], a[2]), y0, r[2], y1}};
    for (const SRegion& p : pieces)
        if (!Empty(p)) out.push_back(p);
}

SRegion OfBox(const GLint box[4]) { return {box[0], box[1], box[0] + box[2], box[1] + box[3]}; }

// Whether the separate blend factors can be read back here.
bool SeparateBlendReadable() {
    static const bool readable = [] {
        if (gl::BlendFuncSeparateOES() == nullptr) return false;
        while (glGetError() != GL_NO_ERROR) {
        }
        GLint v = 0;
        glGetIntegerv(kBlendSrcAlpha, &v);
        return glGetError() == GL_NO_ERROR;
    }();
    return readable;
}

// The points (x, y, z each) in window pixels (x, y each) as the state's
// matrices and viewport place them; false for a point behind the eye or far
// out, which may reach anywhere.
bool WindowPoints(const CRegionRedraw::SState& s, const std::vector<float>& points,
                  std::vector<float>& out) {
    // The rows of projection times model-view that give clip x, y and w.
    float c[3][4];
    const int rows[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k)
        for (int col = 0; col < 4; ++col) {
            const int r = rows[k];
            c[k][col] = s.projection[r] * s.modelView[col * 4] +
                        s.projection[4 + r] * s.modelView[col * 4 + 1] +
                        s.projection[8 + r] * s.modelView[col * 4 + 2] +
                        s.projection[12 + r] * s.modelView[col * 4 + 3];
        }
    const float halfW = 0.5f * static_cast<float>(s.viewport[2]);
    const float halfH = 0.5f * static_cast<float>(s.viewport[3]);
    const float midX = static_cast<float>(s.viewport[0]) + halfW;
    const float midY = static_cast<float>(s.viewport[1]) + halfH;
    out.resize(points.size() / 3 * 2);
    for (size_t i = 0, o = 0; i + 2 < points.size(); i += 3, o += 2) {
        const float x = points[i], y = points[i + 1], z = points[i + 2];
        const float w = c[2][0] * x + c[2][1] * y + c[2][2] * z + c[2][3];
        if (!(w > 1e-6f)) return false;
        const float wx = midX + halfW * (c[0][0] * x + c[0][1] * y + c[0][2] * z + c[0][3]) / w;
        const float wy = midY + halfH * (c[1][0] * x + c[1][1] * y + c[1][2] * z + c[1][3]) / w;
        if (!(std::fabs(wx) < 1e7f) || !(std::fabs(wy) < 1e7f)) return false;
        out[o] = wx;
        out[o + 1] = wy;
    }
    return true;
}

// The pixels around `count` window points (x, y each).
SRegion WindowBox(const float* xy, size_t count) {
    if (count == 0) return {0, 0, 0, 0};
    float lo[2] = {xy[0], xy[1]}, hi[2] = {xy[0], xy[1]};
    for (size_t i = 2; i < count * 2; i += 2) {
        lo[0] = std::min(lo[0], xy[i]), hi[0] = std::max(hi[0], xy[i]);
        lo[1] = std::min(lo[1], xy[i + 1]), hi[1] = std::max(hi[1], xy[i + 1]);
    }
    return {static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::floor(lo[1])),
            static_cast<int32_t>(std::ceil(hi[0])), static_cast<int32_t>(std::ceil(hi[1]))};
}

// Adds the box to the draw's parts: to one it meets, or as one more, or to
// the one it grows least once there are kMostParts.
void AddPart(std::vector<SRegion>& parts, const SRegion& b) {
    if (Empty(b)) return;
    for (SRegion& p : parts)
        if (b[0] <= p[2] && p[0] <= b[2] && b[1] <= p[3] && p[1] <= b[3]) {
            p = Union(p, b);
            return;
        }
    if (parts.size() < kMostParts) {
        parts.push_back(b);
        return;
    }
    SRegion* best = &parts[0];
    int64_t least = INT64_MAX;
    for (SRegion& p : parts) {
        const int64_t grows = Area(Union(p, b)) - Area(p);
        if (grows < least) least = grows, best = &p;
    }
    *best = Union(*best, b);
}

// What of the draw's state decides its pixels: a setting that is off, or
// unused by its kind of primitive, is left out (the texture still bound
// under an untextured draw, the scissor box with the test off, the blend
// factors with blending off, the line width of triangles), so that a draw
// whose neighbours changed what they leave bound is seen as the same draw.
CRegionRedraw::SState PixelKey(const CRegionRedraw::SState& s, uint32_t mode, bool indexed) {
    CRegionRedraw::SState k = s;
    if ((k.enabled & kTextureBit) == 0) {
        k.texture = 0;
        k.textureEnv = 0;
        std::memset(k.textureParams, 0, sizeof k.textureParams);
        k.textureVersion = 0;
    }
    if ((k.enabled & kScissorBit) == 0) std::memset(k.scissor, 0, sizeof k.scissor);
    if ((k.enabled & kBlendBit) == 0) std::memset(k.blend, 0, sizeof k.blend);
    if ((k.enabled & kDepthBit) == 0) k.depthFunc = 0;
    if ((k.enabled & kCullBit) == 0) k.cullFace = k.frontFace = 0;
    k.matrixMode = 0;
    const bool lines = mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP;
    if (!lines) {
        k.lineWidth = 0;
        k.enabled &= ~kLineSmoothBit;
    }
    if (mode != GL_POINTS) k.pointSize = 0;
    if (!indexed) {
        k.elementBuffer = 0;
        k.elementVersion = 0;
    }
    return k;
}

}  // namespace

void NoteTextureWritten(uint32_t name) {
    if (g_pass != nullptr) g_pass->TextureWritten(name);
    ++g_textureVersions[name];
}

void NoteBufferWritten(uint32_t name) {
    if (g_pass != nullptr) g_pass->BufferWritten(name);
    ++g_bufferVersions[name];
    g_bufferPositions.erase(name);
}

void NoteBufferPositions(uint32_t name, const float* data, size_t floats, uint32_t stride,
                         uint32_t size) {
    SBufferPositions& p = g_bufferPositions[name];
    p.stride = stride * sizeof(float);
    p.offset = 0;
    p.size = static_cast<GLint>(size);
    p.xyz.clear();
    for (size_t i = 0; i + stride <= floats; i += stride)
        for (uint32_t k = 0; k < 3; ++k) p.xyz.push_back(k < size ? data[i + k] : 0.0f);
}

CRegionRedraw::CRegionRedraw() = default;

CRegionRedraw::~CRegionRedraw() {
    if (g_pass == this) g_pass = nullptr;
    delete applied_;
}

bool CRegionRedraw::Capture(SState& s) const {
    std::memset(&s, 0, sizeof s);
    bool comparable = true;
    for (GLenum cap : kForeignCaps)
        if (glIsEnabled(cap)) comparable = false;
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) comparable = false;
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    if (unit != GL_TEXTURE0) comparable = false;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples != 0 && glIsEnabled(GL_MULTISAMPLE)) comparable = false;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    if (framebuffer != framebuffer_) comparable = false;
    for (size_t i = 0; i < std::size(kHeldCaps); ++i)
        if (glIsEnabled(kHeldCaps[i])) s.enabled |= GLint{1} << i;
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    glGetFloatv(GL_POINT_SIZE, &s.pointSize);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    if (SeparateBlendReadable()) {
        glGetIntegerv(kBlendSrcRgb, &s.blend[0]);
        glGetIntegerv(kBlendDstRgb, &s.blend[1]);
        glGetIntegerv(kBlendSrcAlpha, &s.blend[2]);
        glGetIntegerv(kBlendDstAlpha, &s.blend[3]);
    } else {
        glGetIntegerv(GL_BLEND_SRC, &s.blend[0]);
        glGetIntegerv(GL_BLEND_DST, &s.blend[1]);
        s.blend[2] = s.blend[0];
        s.blend[3] = s.blend[1];
    }
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &s.cullFace);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.textureEnv);
    if (s.enabled & kTextureBit) {
        const GLenum params[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                  GL_TEXTURE_WRAP_T};
        for (int i = 0; i < 4; ++i)
            glGetTexParameteriv(GL_TEXTURE_2D, params[i], &s.textureParams[i]);
        s.textureVersion = VersionOf(g_textureVersions, static_cast<uint32_t>(s.texture));
    }
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
    s.arrayVersion = VersionOf(g_bufferVersions, static_cast<uint32_t>(s.arrayBuffer));
    s.elementVersion = VersionOf(g_bufferVersions, static_cast<uint32_t>(s.elementBuffer));
    return comparable;
}

void CRegionRedraw::Apply(const SState& s, bool now) {
    bool all = now;
    GLint bound = -1;  // the texture bound, unknown before anything is sent
    if (applied_ == nullptr) {
        applied_ = new SState(s);
        all = true;
    } else {
        bound = applied_->texture;
    }
    SState& a = *applied_;
    for (size_t i = 0; i < std::size(kHeldCaps); ++i) {
        const GLint bit = GLint{1} << i;
        if (all || ((a.enabled ^ s.enabled) & bit) != 0) {
            if (s.enabled & bit)
                glEnable(kHeldCaps[i]);
            else
                glDisable(kHeldCaps[i]);
        }
    }
    if (all || std::memcmp(a.projection, s.projection, sizeof s.projection) != 0) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(s.projection);
        a.matrixMode = -1;
    }
    if (all || std::memcmp(a.modelView, s.modelView, sizeof s.modelView) != 0) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(s.modelView);
        a.matrixMode = -1;
    }
    if (all || a.matrixMode != s.matrixMode) glMatrixMode(static_cast<GLenum>(s.matrixMode));
    if (all || std::memcmp(a.colour, s.colour, sizeof s.colour) != 0)
        glColor4f(s.colour[0], s.colour[1], s.colour[2], s.colour[3]);
    if (all || a.lineWidth != s.lineWidth) glLineWidth(s.lineWidth);
    if (all || a.pointSize != s.pointSize) glPointSize(s.pointSize);
    if (all || std::memcmp(a.viewport, s.viewport, sizeof s.viewport) != 0)
        glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    if (all || std::memcmp(a.scissor, s.scissor, sizeof s.scissor) != 0)
        glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    if (all || std::memcmp(a.blend, s.blend, sizeof s.blend) != 0) {
        if (auto separate = gl::BlendFuncSeparateOES();
            separate != nullptr && SeparateBlendReadable())
            separate(static_cast<GLenum>(s.blend[0]), static_cast<GLenum>(s.blend[1]),
                     static_cast<GLenum>(s.blend[2]), static_cast<GLenum>(s.blend[3]));
        else
            glBlendFunc(static_cast<GLenum>(s.blend[0]), static_cast<GLenum>(s.blend[1]));
    }
    if (all || a.depthFunc != s.depthFunc) glDepthFunc(static_cast<GLenum>(s.depthFunc));
    if (all || a.cullFace != s.cullFace) glCullFace(static_cast<GLenum>(s.cullFace));
    if (all || a.frontFace != s.frontFace) glFrontFace(static_cast<GLenum>(s.frontFace));
    // A held draw's texture is bound only where it draws with it: bound and
    // unused, it may have been deleted since (the state of the pass's end,
    // sent whole, has what is bound now).
    const bool textured = (s.enabled & kTextureBit) != 0 || now;
    if (textured && (all || bound != s.texture))
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
    if (all || a.textureEnv != s.textureEnv)
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, s.textureEnv);
    if (all || a.arrayBuffer != s.arrayBuffer)
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
    if (all || a.elementBuffer != s.elementBuffer)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(s.elementBuffer));
    a = s;
    if (!textured) a.texture = bound;
}

void CRegionRedraw::Begin(uint32_t mask, const GLint view[4]) {
    inPass_ = true;
    holding_ = true;
    usable_ = true;
    mask_ = mask;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer_);
    // Black over black is black whatever the blend: on a surface that keeps
    // no alpha, such a draw over the clear leaves every byte as it was.
    GLint alphaBits = -1;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    clearBlack_ = alphaBits == 0 && (mask & GL_COLOR_BUFFER_BIT) != 0 && clearColour_[0] == 0 &&
                  clearColour_[1] == 0 && clearColour_[2] == 0;
    written_.clear();
    std::memcpy(view_, view, sizeof view_);
    held_.clear();
    arena_.clear();
    now_.clear();
    heldTextures_.clear();
    heldBuffers_.clear();
    g_pass = this;
}

void CRegionRedraw::Draw(const SDrawCall& call) {
    SHeld d = {};
    const bool comparable = Capture(d.state);
    const bool fromBuffer = d.state.arrayBuffer != 0;
    const bool indicesFromBuffer = d.state.elementBuffer != 0 && call.indexCount != 0;
    // Indices in a buffer over arrays in memory: which vertices they reach is unknown here.
    if (!comparable || (indicesFromBuffer && !fromBuffer) ||
        (call.positions == nullptr && !fromBuffer)) {
        usable_ = false;
        DrawWhole();
        SendDraw(call);
        return;
    }
    d.call = call;
    const SState key = PixelKey(d.state, call.mode, call.indexCount != 0);
    uint64_t h = Mix(0xCBF29CE484222325ull, &key, sizeof key);
    const uint32_t shape[6] = {static_cast<uint32_t>(call.size),
                               call.mode,
                               call.indexCount,
                               call.stride,
                               call.first,
                               call.count};
    h = Mix(h, shape, sizeof shape);
    // The vertices the draw reads: those its indices name, or its run.
    uint32_t from = call.first, vertices = call.count;
    if (call.indexCount != 0) {
        from = 0;
        vertices = 0;
        if (!indicesFromBuffer)
            for (uint32_t i = 0; i < call.indexCount; ++i)
                vertices = std::max<uint32_t>(vertices, call.indices[i] + 1u);
    }
    const void* arrays[4] = {call.positions, call.normals, call.colours, call.texCoords};
    const size_t sizes[4] = {static_cast<size_t>(call.size) * sizeof(float), 3 * sizeof(float),
                             4 * sizeof(float), 2 * sizeof(float)};
    const void** held[4] = {&d.call.positions, &d.call.normals, &d.call.colours, &d.call.texCoords};
    auto keep = [&](const void* data, size_t bytes) {
        const size_t at = (arena_.size() + 15) & ~size_t{15};
        arena_.resize(at + bytes);
        if (bytes != 0) std::memcpy(arena_.data() + at, data, bytes);
        h = Mix(h, data, bytes);
        return at;
    };
    for (int k = 0; k < 4; ++k) {
        // In a buffer the positions' offset may be 0.
        const bool present = arrays[k] != nullptr || k == 0;
        const uint32_t presence = present ? 1u : 0u;
        h = Mix(h, &presence, sizeof presence);
        if (!present) continue;
        if (fromBuffer) {
            // An offset into the buffer, whose name and version the state holds.
            const uintptr_t offset = reinterpret_cast<uintptr_t>(arrays[k]);
            h = Mix(h, &offset, sizeof offset);
            continue;
        }
        const size_t step = call.stride != 0 ? call.stride : sizes[k];
        const size_t bytes = vertices == 0 ? 0 : (vertices - 1) * step + sizes[k];
        const auto* start = static_cast<const unsigned char*>(arrays[k]) + from * step;
        *held[k] = reinterpret_cast<const void*>(keep(start, bytes));
        d.copied |= 1u << k;
    }
    if (!fromBuffer && call.indexCount == 0) d.call.first = 0;
    if (call.indexCount != 0) {
        if (indicesFromBuffer) {
            const uintptr_t offset = reinterpret_cast<uintptr_t>(call.indices);
            h = Mix(h, &offset, sizeof offset);
        } else {
            d.call.indices = reinterpret_cast<const uint16_t*>(
                keep(call.indices, call.indexCount * sizeof(uint16_t)));
            d.copied |= 1u << 4;
        }
    }
    // The pixels it may reach: its vertices' window positions (the corners
    // of their bounds, for a buffer's) widened by its line width or point
    // size and a pixel's rounding, within the viewport and the scissor.
    const SRegion viewBox = OfBox(d.state.viewport);
    SRegion box = viewBox;
    std::vector<float>& points = points_;
    points.clear();
    bool known = true;
    if (fromBuffer) {
        // The positions the buffer was last given, those the draw reads.
        const auto it = g_bufferPositions.find(static_cast<uint32_t>(d.state.arrayBuffer));
        const size_t offset = reinterpret_cast<uintptr_t>(call.positions);
        const size_t step = call.stride != 0 ? call.stride : sizes[0];
        known = it != g_bufferPositions.end() && call.indexCount == 0 &&
                step == it->second.stride && offset == it->second.offset &&
                call.size == it->second.size;
        if (known) {
            const std::vector<float>& xyz = it->second.xyz;
            const size_t from3 = size_t{call.first} * 3, to3 = from3 + size_t{call.count} * 3;
            known = to3 <= xyz.size();
            if (known)
                points.assign(xyz.begin() + static_cast<std::ptrdiff_t>(from3),
                              xyz.begin() + static_cast<std::ptrdiff_t>(to3));
        }
    } else {
        const size_t step = call.stride != 0 ? call.stride : sizes[0];
        for (uint32_t i = 0; i < vertices; ++i) {
            float v[3] = {0, 0, 0};
            std::memcpy(v, arena_.data() + reinterpret_cast<uintptr_t>(d.call.positions) + i * step,
                        sizes[0]);
            points.insert(points.end(), v, v + 3);
        }
    }
    // Lines, points and triangles apart are boxed in groups of neighbours
    // (a row of bars, a mark far off), up to kMostParts a draw.
    std::vector<SRegion> parts;
    if (known) {
        const uint32_t per = call.mode == GL_POINTS      ? 1
                             : call.mode == GL_LINES     ? 2
                             : call.mode == GL_TRIANGLES ? 3
                                                         : 0;
        const size_t n = points.size() / 3;
        const int32_t margin =
            static_cast<int32_t>(std::ceil(std::max(d.state.lineWidth, d.state.pointSize))) + 2;
        auto widened = [&](SRegion b) {
            if (Empty(b) || b == viewBox) return b;
            return SRegion{b[0] - margin, b[1] - margin, b[2] + margin, b[3] + margin};
        };
        std::vector<float>& xy = windowPoints_;
        if (n != 0 && !WindowPoints(d.state, points, xy)) {
            parts.push_back(viewBox);
        } else if (per != 0 && call.indexCount == 0 && n >= 2 * per) {
            for (size_t i = 0; i + per <= n; i += per)
                AddPart(parts, Intersect(widened(WindowBox(&xy[i * 2], per)), viewBox));
        } else if (n != 0) {
            AddPart(parts, Intersect(widened(WindowBox(xy.data(), n)), viewBox));
        }
    } else {
        parts.push_back(viewBox);
    }
    box = {0, 0, 0, 0};
    for (SRegion& part : parts) {
        if (d.state.enabled & kScissorBit) part = Intersect(part, OfBox(d.state.scissor));
        if (!Empty(part)) box = Empty(box) ? part : Union(box, part);
    }
    parts.erase(std::remove_if(parts.begin(), parts.end(), Empty), parts.end());
    d.box = box;
    if (holding_ && WritesNothing(d, parts)) return;
    written_.insert(written_.end(), parts.begin(), parts.end());
    now_.push_back({h, box, std::move(parts)});
    if (!holding_) {
        SendDraw(call);
        return;
    }
    if (d.state.enabled & kTextureBit)
        heldTextures_.push_back(static_cast<uint32_t>(d.state.texture));
    if (d.state.arrayBuffer != 0)
        heldBuffers_.push_back(static_cast<uint32_t>(d.state.arrayBuffer));
    if (d.state.elementBuffer != 0)
        heldBuffers_.push_back(static_cast<uint32_t>(d.state.elementBuffer));
    held_.push_back(d);
}

bool CRegionRedraw::WritesNothing(const SHeld& d, const std::vector<SRegion>& parts) const {
    // One black colour, untextured, no depth written: over pixels that
    // nothing but the black clear has reached yet in this pass it writes
    // each one's bytes again (a dark panel, a scroll track fading).
    const SState& s = d.state;
    if (!clearBlack_ || (s.enabled & (kTextureBit | kDepthBit)) != 0 || d.call.colours != nullptr ||
        s.colour[0] != 0 || s.colour[1] != 0 || s.colour[2] != 0)
        return false;
    for (const SRegion& part : parts)
        for (const SRegion& w : written_)
            if (Overlap(part, w)) return false;
    return true;
}

void CRegionRedraw::SendHeld(const SHeld& d, const SRegion* region) {
    SRegion scissor = {};
    if (region != nullptr) {
        if (!Overlap(d.box, *region)) return;
        scissor =
            (d.state.enabled & kScissorBit) ? Intersect(OfBox(d.state.scissor), *region) : *region;
        if (Empty(scissor)) return;
    }
    Apply(d.state, false);
    if (region != nullptr) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(scissor[0], scissor[1], scissor[2] - scissor[0], scissor[3] - scissor[1]);
        applied_->enabled |= kScissorBit;
        applied_->scissor[0] = scissor[0];
        applied_->scissor[1] = scissor[1];
        applied_->scissor[2] = scissor[2] - scissor[0];
        applied_->scissor[3] = scissor[3] - scissor[1];
    }
    SDrawCall c = d.call;
    const unsigned char* base = arena_.data();
    const void** arrays[4] = {&c.positions, &c.normals, &c.colours, &c.texCoords};
    for (int k = 0; k < 4; ++k)
        if (d.copied & (1u << k)) *arrays[k] = base + reinterpret_cast<uintptr_t>(*arrays[k]);
    if (d.copied & (1u << 4))
        c.indices =
            reinterpret_cast<const uint16_t*>(base + reinterpret_cast<uintptr_t>(c.indices));
    SendDraw(c);
}

void CRegionRedraw::DrawWhole() {
    if (!holding_) return;
    holding_ = false;
    SState now;
    Capture(now);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
    glClear(mask_);
    delete applied_;
    applied_ = nullptr;
    for (const SHeld& d : held_) SendHeld(d, nullptr);
    Apply(now, true);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    held_.clear();
    arena_.clear();
    heldTextures_.clear();
    heldBuffers_.clear();
}

void CRegionRedraw::TextureWritten(uint32_t name) {
    if (holding_ &&
        std::find(heldTextures_.begin(), heldTextures_.end(), name) != heldTextures_.end())
        DrawWhole();
}

void CRegionRedraw::BufferWritten(uint32_t name) {
    if (holding_ && std::find(heldBuffers_.begin(), heldBuffers_.end(), name) != heldBuffers_.end())
        DrawWhole();
}

void CRegionRedraw::FindRegions() {
    regions_.clear();
    const SRegion viewBox = OfBox(view_);
    bool whole = !lastUsable_ || !usable_ || lastMask_ != mask_ ||
                 std::memcmp(lastClear_, clearColour_, sizeof lastClear_) != 0 ||
                 std::memcmp(lastView_, view_, sizeof lastView_) != 0;
    // The draws in order that both passes have alike; the others' pixels changed.
    const size_t n = last_.size(), m = now_.size();
    auto same = [&](size_t i, size_t j) {
        return last_[i].hash == now_[j].hash && last_[i].box == now_[j].box;
    };
    size_t head = 0;
    while (!whole && head < n && head < m && same(head, head)) ++head;
    size_t tail = 0;
    while (!whole && tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail)) ++tail;
    const size_t a = n - head - tail, b = m - head - tail;
    if (!whole && (a + 1) * (b + 1) > kMostComparisons) whole = true;
    std::vector<SRegion> changed;
    if (!whole) {
        std::vector<uint32_t> common((a + 1) * (b + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return common[i * (b + 1) + j]; };
        for (size_t i = a; i-- > 0;)
            for (size_t j = b; j-- > 0;)
                at(i, j) = same(head + i, head + j) ? at(i + 1, j + 1) + 1
                                                    : std::max(at(i + 1, j), at(i, j + 1));
        size_t i = 0, j = 0;
        while (i < a || j < b) {
            if (i < a && j < b && same(head + i, head + j)) {
                ++i, ++j;
            } else if (j == b || (i < a && at(i + 1, j) >= at(i, j + 1))) {
                const SSeen& gone = last_[head + i++];
                changed.insert(changed.end(), gone.parts.begin(), gone.parts.end());
            } else {
                const SSeen& come = now_[head + j++];
                changed.insert(changed.end(), come.parts.begin(), come.parts.end());
            }
        }
    }
    changed.erase(std::remove_if(changed.begin(), changed.end(), Empty), changed.end());
    // Overlapping ones become their bounding box where it reaches little
    // past the two (a row's parts, each other's neighbours), and the nearest
    // pairs too while there are too many; those that still overlap are then
    // cut apart, so that no pixel is drawn twice (the bounding box of a
    // changed row and a scroll bar's strip down the side is the screen).
    for (bool merged = true; merged && !whole;) {
        merged = false;
        for (size_t i = 0; i < changed.size() && !merged; ++i)
            for (size_t j = i + 1; j < changed.size() && !merged; ++j)
                if (Overlap(changed[i], changed[j]) &&
                    BoundingWaste(changed[i], changed[j]) * kMostWasteOutOf <=
                        Area(Union(changed[i], changed[j]))) {
                    changed[i] = Union(changed[i], changed[j]);
                    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
        if (!merged && changed.size() > kMostRegions) {
            size_t bi = 0, bj = 1;
            int64_t least = INT64_MAX;
            for (size_t i = 0; i < changed.size(); ++i)
                for (size_t j = i + 1; j < changed.size(); ++j) {
                    const int64_t grows =
                        Area(Union(changed[i], changed[j])) - Area(changed[i]) - Area(changed[j]);
                    if (grows < least) least = grows, bi = i, bj = j;
                }
            changed[bi] = Union(changed[bi], changed[bj]);
            changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(bj));
            merged = true;
        }
    }
    if (!whole) {
        std::vector<SRegion> apart;
        for (const SRegion& r : changed) {
            std::vector<SRegion> pieces(1, r), rest;
            for (const SRegion& a : apart) {
                rest.clear();
                for (const SRegion& p : pieces) CutAway(p, a, rest);
                pieces.swap(rest);
            }
            apart.insert(apart.end(), pieces.begin(), pieces.end());
        }
        if (apart.size() <= kMostPieces) {
            changed.swap(apart);
        } else {
            // Too many to send: overlapping ones become their bounding box.
            for (bool merged = true; merged;) {
                merged = false;
                for (size_t i = 0; i < changed.size() && !merged; ++i)
                    for (size_t j = i + 1; j < changed.size() && !merged; ++j)
                        if (Overlap(changed[i], changed[j])) {
                            changed[i] = Union(changed[i], changed[j]);
                            changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(j));
                            merged = true;
                        }
            }
        }
    }
    int64_t area = 0;
    for (SRegion& r : changed) {
        r = Intersect(r, viewBox);
        area += Area(r);
    }
    if (area * 4 >= Area(viewBox) * kWholeShareOutOf4) whole = true;
    lastWhole_ = whole;
    if (whole)
        regions_.push_back(viewBox);
    else
        regions_ = std::move(changed);
}

void CRegionRedraw::End() {
    if (!inPass_) return;
    inPass_ = false;
    g_pass = nullptr;
    if (holding_) {
        holding_ = false;
        SState after;
        Capture(after);
        GLfloat clear[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        FindRegions();
        delete applied_;
        applied_ = nullptr;
        glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
        if (lastWhole_) {
            glDisable(GL_SCISSOR_TEST);
            glClear(mask_);
            for (const SHeld& d : held_) SendHeld(d, nullptr);
        } else {
            for (const SRegion& r : regions_) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
                glClear(mask_);
                delete applied_;
                applied_ = nullptr;
                for (const SHeld& d : held_) SendHeld(d, &r);
            }
        }
        Apply(after, true);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
    } else {
        lastWhole_ = true;
        regions_.assign(1, OfBox(view_));
    }
    delete applied_;
    applied_ = nullptr;
    last_.swap(now_);
    now_.clear();
    lastUsable_ = usable_;
    lastMask_ = mask_;
    std::memcpy(lastClear_, clearColour_, sizeof lastClear_);
    std::memcpy(lastView_, view_, sizeof lastView_);
    held_.clear();
    arena_.clear();
    heldTextures_.clear();
    heldBuffers_.clear();
}

}  // namespace ovix::gfx

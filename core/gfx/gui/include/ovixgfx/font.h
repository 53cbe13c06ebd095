#pragma once
// Fonts: one face of a font file opened through FreeType, glyphs rendered on
// demand into atlas pages (RGBA textures of power-of-two sizes, one vertical
// strip of glyphs per page), text measured by glyph advances and drawn for whoever
// sets text, material, transform, slant and scale right before Render (a text
// label, normally). Fallback faces cover character ranges the own face lacks
// and are tried first. The module owns the FreeType library handle.
//
// Threads: the frame thread only (OpenGL calls), under the player's lock.

#include <cstdint>
#include <vector>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/material.h"
#include "oxalib/fstring.h"

namespace ovix::gfx {

class IDevice;

struct SFontParams {
    const char* file;
    const char* face;  // matched against the end of a family name; null: face 0
    uint32_t first;    // first character code of the glyph table
    uint32_t last;     // last character code (inclusive)
    int32_t width;     // points; 0 means 16
    int32_t height;    // points; 0 means 16
    int16_t bold;      // synthetic emboldening
    int16_t absolute;  // zero: file is relative to the device's resource folder
};

struct SFontFallback {
    const char* file;
    const char* face;
    uint32_t absolute;
    const char* secondFile;
    const char* secondFace;
    uint32_t secondAbsolute;
    const uint32_t* ranges;  // (first, last) pairs, ended by a pair with a 0
    int32_t sizePercent;
    uint32_t bold;
};

// The quads of one built text, kept by its owner (a text label): one batch
// per atlas page, or more where a page's glyphs would not fit one.
struct STextGeometry {
    // Quads of one batch at most: their four vertices each are reached by
    // 16-bit indices.
    static constexpr uint32_t kMaxBatchGlyphs = 16384;
    // A vertex is laid out as the 2D vertex buffers' (x, y, four floats of
    // colour left unused, u, v: 32 bytes), so that text and the pictures
    // share llvmpipe's compiled vertex fetch; text in a layout of its own
    // had a fetch compiled for it at every start, the disk cache's entry
    // notwithstanding.
    static constexpr uint32_t kVertexFloats = 8;
    static constexpr uint32_t kQuadFloats = 4 * kVertexFloats;
    struct SBatch {
        uint32_t texture;
        std::vector<float> vertices;  // kVertexFloats a vertex: x, y, unused x4, u, v
        std::vector<uint16_t> indices;
    };
    std::vector<SBatch> batches;
    bool valid = false;
    uint32_t generation = 0;

    void Clear() {
        batches.clear();
        valid = false;
    }
};

class IGUIFont : public IGUIItem {
public:
    // 3 null parameters, 2 no face cache, 8 the face cannot be opened.
    virtual uint32_t Init(IDevice* device, const SFontParams* params) = 0;
    // 3 for a null table.
    virtual uint32_t AddFallbackFaces(const SFontFallback* const* table) = 0;
    virtual void SetMaterialOverride(const SMaterial* material) = 0;
    virtual void SetText(const char* text, uint32_t length) = 0;
    virtual void SetTextW(const unsigned short* text, uint32_t length) = 0;
    virtual void PrepareGlyphs(const char* text, uint32_t length) = 0;
    virtual void PrepareGlyphsW(const unsigned short* text, uint32_t count) = 0;
    virtual void SetTransformSource(IPositional* source) = 0;
    virtual void SetSlant(float slant) = 0;
    virtual void SetBaseSlant(float slant) = 0;
    virtual void SetScale(const float scale[2]) = 0;
    virtual void SetBaseScale(const float scale[2]) = 0;
    virtual const float* GetPixelSize() = 0;
    virtual float GetAdvance(uint32_t c) = 0;
    virtual float MeasureText(const char* text, uint32_t length) = 0;
    virtual float MeasureTextW(const unsigned short* text, uint32_t count) = 0;

    // Per-draw: the caller's geometry for the next Render; reset by Render.
    STextGeometry* textGeometry = nullptr;
};

// Description of a font for the GUI manager's CreateFonts.
struct SFontDesc {
    SIdRecord id;
    const char* name;
    SFontParams params;
    const SFontFallback* const* fallbacks;  // null-terminated, or null
};

struct SFontDescList {
    const SFontDesc* descriptions;
    uint32_t count;
};

class CGUIFont : public CObjectT<IGUIFont> {
public:
    CGUIFont();
    ~CGUIFont() override;

    void UpdateTransform() override {}
    uint32_t SetRenderer(IRenderer*) override { return 0; }
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer*) override {}
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override { return &material_; }

    uint32_t Init(IDevice* device, const SFontParams* params) override;
    uint32_t AddFallbackFaces(const SFontFallback* const* table) override;
    void SetMaterialOverride(const SMaterial* material) override { override_ = material; }
    void SetText(const char* text, uint32_t length) override;
    void SetTextW(const unsigned short* text, uint32_t length) override;
    void PrepareGlyphs(const char* text, uint32_t length) override;
    void PrepareGlyphsW(const unsigned short* text, uint32_t count) override;
    void SetTransformSource(IPositional* source) override { source_ = source ? source : this; }
    void SetSlant(float slant) override { slant_ = baseSlant_ + slant; }
    void SetBaseSlant(float slant) override { baseSlant_ = slant; }
    void SetScale(const float scale[2]) override;
    void SetBaseScale(const float scale[2]) override;
    const float* GetPixelSize() override { return pixelSize_; }
    float GetAdvance(uint32_t c) override;
    float MeasureText(const char* text, uint32_t length) override;
    float MeasureTextW(const unsigned short* text, uint32_t count) override;

    uint32_t GlyphGeneration() const { return generation_; }
    // Atlas pages of all faces (for checks).
    size_t PageCount() const;

    struct SGlyph;
    struct SPage;
    struct SFace;
    struct SFallback;

private:
    // The glyph record of c, rendered on first use; null when none exists.
    SGlyph* Lookup(uint32_t c);
    bool RenderGlyph(SFace* face, uint32_t c, bool bold, SGlyph** out);
    void FlushPages();
    void BuildGeometry(STextGeometry* geometry);

    const char* textA_ = nullptr;
    const unsigned short* textW_ = nullptr;
    uint32_t length_ = 0;
    SMaterial material_ = {};
    const SMaterial* override_ = nullptr;
    std::vector<SGlyph*> glyphs_;
    IPositional* source_ = this;
    float baseSlant_ = 0, slant_ = 0;
    float baseScale_[2] = {1, 1}, scale_[2] = {1, 1};
    uint32_t first_ = 0, last_ = 0;
    SFace* main_ = nullptr;
    float pixelSize_[2] = {0, 0};
    bool bold_ = false;
    IDevice* device_ = nullptr;
    uint32_t generation_ = 0;
    std::vector<SFallback*> fallbacks_;
    std::vector<SPage*> dirty_;
};

// Appends the family name of every face of the font file (an empty text for
// a face without one). 3 null path, 1 the file cannot be read by FreeType.
uint32_t EnumFontFaces(const char* path, std::vector<oxa::strings::fstring<char>>* names);

// The module's FreeType handle: made at module start-up, released at the
// last shut-down.
bool StartFontLibrary();
void StopFontLibrary();

}  // namespace ovix::gfx

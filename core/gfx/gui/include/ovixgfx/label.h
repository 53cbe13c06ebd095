#pragma once
// Text labels: one line of UTF-16 text drawn by a font (a copy of its own or a
// reference to the caller's buffer, which must then stay valid and unchanged
// while shown), fitted to a width with three full stops, right-to-left text
// shaped and reordered first; the scrolling label moves an overlong text back
// and forth one character at a time as a GUI manager task; the multi-line
// label breaks a text into lines of single-line labels within a width, with
// inline colour and size tags ("|c|RRGGBBAA|e|", "|s|XX|e|"), each of which
// sets the colour or size of the text after it: as one line is drawn in one
// colour and size, a tag after text on a line begins a new line.
//
// Threads: the frame thread only.

#include <cstdint>

#include "ovixgfx/font.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui_item.h"
#include "oxalib/fstring.h"

namespace ovix::gfx {

class IGUIManager;

class IGUITextLabel : public IGUIItem {
public:
    virtual void SetFont(IGUIFont* font) = 0;
    // length 0: up to the terminator. Text is referenced, not copied.
    virtual void SetTextRef(const char* text, uint32_t length, uint32_t precache) = 0;
    virtual void SetTextRefW(const unsigned short* text, uint32_t length, uint32_t precache) = 0;
    // References the caller's text when it fits (or no width is given);
    // reads at most `length` characters, ending earlier at a terminator.
    virtual bool SetTextFast(const unsigned short* text, uint32_t length, uint32_t maxWidth,
                             uint32_t precache) = 0;
    // false when the text was cut to fit (or there is no font).
    virtual bool SetTextA(const char* text, uint32_t length, uint32_t maxWidth) = 0;
    virtual bool SetText(const unsigned short* text, uint32_t length, uint32_t maxWidth) = 0;
    virtual void CopyText(const IGUITextLabel* other) = 0;
    virtual void SetSlant(int32_t units) = 0;
    virtual void SetTextScale(float scale) = 0;
    virtual void SetTextSize(const float size[2]) = 0;
    virtual const float* GetTextSize() = 0;
    virtual void ScaleByCount(uint32_t n) = 0;
    virtual float GetTextWidth() = 0;
    virtual void ClearText() = 0;
    // A new plain label (one reference) with the same font, slant, text size,
    // text and position.
    virtual IGUITextLabel* Clone() = 0;
};

class IGUIScrollingTextLabel : public IGUITextLabel {
public:
    virtual void SetScrollingText(IGUIManager* host, const unsigned short* text, uint32_t length,
                                  int32_t maxWidth) = 0;
};

class CGUITextLabel : public CObjectT<IGUIScrollingTextLabel> {
public:
    CGUITextLabel();
    ~CGUITextLabel() override;

    void SetScale(const vec3* v) override;
    void GetSize(float* width, float* height) override;
    float GetWidth() override { return boundingBox[2] - boundingBox[0]; }
    float GetHeight() override { return boundingBox[3] - boundingBox[1]; }
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override { return &material_; }

    void SetFont(IGUIFont* font) override;
    void SetTextRef(const char* text, uint32_t length, uint32_t precache) override;
    void SetTextRefW(const unsigned short* text, uint32_t length, uint32_t precache) override;
    bool SetTextFast(const unsigned short* text, uint32_t length, uint32_t maxWidth,
                     uint32_t precache) override;
    bool SetTextA(const char* text, uint32_t length, uint32_t maxWidth) override;
    bool SetText(const unsigned short* text, uint32_t length, uint32_t maxWidth) override;
    void CopyText(const IGUITextLabel* other) override;
    void SetSlant(int32_t units) override;
    void SetTextScale(float scale) override;
    void SetTextSize(const float size[2]) override;
    const float* GetTextSize() override { return textSize_; }
    void ScaleByCount(uint32_t n) override;
    float GetTextWidth() override;
    void ClearText() override;
    IGUITextLabel* Clone() override;
    void SetScrollingText(IGUIManager*, const unsigned short*, uint32_t, int32_t) override {}

    IGUIFont* GetFont() const { return font_; }
    // The text shown (wide form; null for 8-bit text) and its length.
    const unsigned short* ShownText() const { return textRefW_; }
    const char* ShownTextA() const { return textRefA_; }
    uint32_t ShownLength() const { return textLength_; }
    // The text is the label's own copy (not a reference to the caller's).
    bool OwnsText() const { return textRefW_ != nullptr && textRefW_ == ownText_.data; }
    const STextGeometry& Geometry() const { return geometry_; }
    // Shows a copy of the text as it stands (no script detection, no
    // reordering, no fitting): the lines of a right-to-left layout.
    void SetTextCopy(const unsigned short* text, uint32_t length);

protected:
    // Also fits the box to the text: (0, 0) to its width and height in
    // pixels, empty without text. A box set by the caller holds until the
    // text, its font, size, scale or slant change.
    void ClearCaches();
    // Keeps the own text as shown text.
    void ShowOwnText();
    // Fits `text` into ownText_ (the first characters, or with fromEnd the
    // last ones behind the stops); the fitting answer.
    bool FitInto(const unsigned short* text, uint32_t length, uint32_t maxWidth, bool fromEnd);
    // Copy, shape and reorder, trim, fit from the end.
    bool SetRightToLeft(const unsigned short* text, uint32_t length, uint32_t maxWidth);

    IGUIFont* font_ = nullptr;
    oxa::strings::fstring<unsigned short> ownText_;
    const char* textRefA_ = nullptr;
    const unsigned short* textRefW_ = nullptr;
    uint32_t textLength_ = 0;
    SMaterial material_ = {};
    float slant_ = 0;
    float textScale_[2] = {1, 1};
    float textSize_[2] = {0, 0};
    float cachedWidth_ = 0;
    STextGeometry geometry_;
};

class CGUIScrollingTextLabel final : public CGUITextLabel {
public:
    CGUIScrollingTextLabel() = default;
    ~CGUIScrollingTextLabel() override;

    int32_t Tick(uint32_t elapsedMs) override;
    void SetScrollingText(IGUIManager* host, const unsigned short* text, uint32_t length,
                          int32_t maxWidth) override;

    // Index of the first character shown inside the scrolled text.
    uint32_t Cursor() const { return cursor_; }

private:
    IGUIManager* host_ = nullptr;
    int32_t maxWidth_ = 0;
    uint64_t lastTurnTime_ = 0;
    int32_t timerPeriod_ = 0;
    int32_t timerElapsed_ = 0;
    oxa::strings::fstring<unsigned short> scrollText_;
    uint32_t cursor_ = 0;
    bool backwards_ = false;
};

// Script detection of label texts: the first character that is not plain
// (ASCII letters, digits, punctuation and their full-width forms) decides.
bool IsRightToLeftChar(unsigned short c);
bool IsPlainChar(unsigned short c);

class IGUIMultiTextLabel : public IGUIItem {
public:
    virtual void SetWidth(float width) = 0;
    virtual float GetWidth() = 0;
    virtual void SetMaxLines(int32_t n) = 0;
    virtual int32_t GetLineCount() = 0;
    virtual void SetFont(IGUIFont* font) = 0;
    // Both setters answer the new height.
    virtual float SetTextA(const char* text, uint32_t length) = 0;
    virtual float SetText(const unsigned short* text, uint32_t length) = 0;
    virtual void CopyText(const IGUIMultiTextLabel* other) = 0;
    virtual void SetSlant(int32_t slant) = 0;
    virtual void SetTextSize(const float size[2]) = 0;
    virtual const float* GetTextSize() = 0;
    virtual float SetLineSpacing(float spacing) = 0;
    virtual float GetLineSpacing() = 0;
    virtual float SetBreakAnywhere(int32_t on) = 0;
    // 1 left, 2 right, 4 centred.
    virtual float SetAlignment(int32_t alignment) = 0;
    virtual IRenderableArray* GetLines() = 0;
    virtual float ClearText() = 0;
    virtual IGUIMultiTextLabel* Clone() = 0;
};

class CGUIMultiTextLabel final : public CObjectT<IGUIMultiTextLabel> {
public:
    CGUIMultiTextLabel();
    ~CGUIMultiTextLabel() override;

    void UpdateTransform() override;
    void GetSize(float* width, float* height) override;
    float GetHeight() override { return boundingBox[3] - boundingBox[1]; }
    uint32_t SetRenderer(IRenderer* renderer) override;
    uint32_t Render(IRenderer* renderer, uint32_t flags) override;
    void Cull(IRenderer* renderer) override;
    void SetMaterial(const SMaterial* material) override;
    SMaterial* GetMaterial() override { return &material_; }

    void SetWidth(float width) override;
    // The layout width (the object model's width in units is the box's).
    float GetWidth() override { return width_; }
    void SetMaxLines(int32_t n) override;
    int32_t GetLineCount() override;
    void SetFont(IGUIFont* font) override;
    float SetTextA(const char* text, uint32_t length) override;
    float SetText(const unsigned short* text, uint32_t length) override;
    void CopyText(const IGUIMultiTextLabel* other) override;
    void SetSlant(int32_t slant) override;
    void SetTextSize(const float size[2]) override;
    const float* GetTextSize() override { return textSize_; }
    float SetLineSpacing(float spacing) override;
    float GetLineSpacing() override { return lineSpacing_; }
    float SetBreakAnywhere(int32_t on) override;
    float SetAlignment(int32_t alignment) override;
    IRenderableArray* GetLines() override { return lines_; }
    float ClearText() override;
    IGUIMultiTextLabel* Clone() override;

    // The line label at index i, or null.
    CGUITextLabel* Line(uint32_t i);

private:
    static void LayoutHook(IObject* object, IDestroyable* data);
    float Relayout();
    void Layout();
    void LayoutLeftToRight();
    void LayoutRightToLeft();
    // Takes in a tag at i (colour or size) and answers its length, else 0.
    uint32_t TakeTag(uint32_t i, SMaterial* material, float* size);
    CGUITextLabel* PlaceLine(uint32_t i, const SMaterial& material, float size);
    float Advance(unsigned short c);

    IGUIFont* font_ = nullptr;
    int32_t slant_ = 0;
    float lineSpacing_ = 0;
    CRenderableArray* lines_ = nullptr;
    uint32_t maxLines_ = 128;
    oxa::strings::fstring<unsigned short> text_;
    SMaterial material_ = {};
    float width_ = 0;
    float textSize_[2] = {0, 0};
    int32_t alignment_ = 1;
    bool breakAnywhere_ = false;
    bool rightToLeft_ = false;
};

}  // namespace ovix::gfx

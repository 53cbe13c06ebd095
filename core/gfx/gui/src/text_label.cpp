// Single-line text labels and the scrolling label.

#include <cmath>
#include <cstring>
#include <new>

#include "gfx/image/rtl_text.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/text.h"

namespace ovix::gfx {
namespace {

// Holds a line of text, draws it through a font object and keeps its measured extent; the
// characters are either borrowed from the caller or copied into the label. Setters that may
// shorten a text build the copy in FitInto and then point the label at it through ShowOwnText,
// with right-to-left text reordered beforehand. Changes to text, slant or size end in ClearCaches,
// which drops the cached width and geometry and writes the box anew. SetText, SetTextFast and
// SetTextA need a font first, because they measure with it. The scrolling label adds a timed task
// that shows the text from a moving cursor.
constexpr unsigned short kStop = 0x2E;

// A non-zero length is taken as given, so the text then needs no terminator. 0 means "count up to
// the terminator", so an empty stretch of a longer text cannot be asked for by passing 0.
uint32_t LengthW(const unsigned short* text, uint32_t length) {
    return length != 0 ? length : static_cast<uint32_t>(oxa::strings::length_u16(text));
}

// At most `length` characters, ending earlier at a terminator; length 0: up
// to the terminator.
uint32_t BoundedLengthW(const unsigned short* text, uint32_t length) {
    if (length == 0) return static_cast<uint32_t>(oxa::strings::length_u16(text));
    uint32_t n = 0;
    while (n < length && text[n] != 0) ++n;
    return n;
}

// SetTextFast sends text whose first script character lies in this range through the same
// reordering path as right-to-left text.
bool IsMyanmar(unsigned short c) { return c >= 0x1000 && c <= 0x109F; }

// The first character that is not plain, or 0.
unsigned short FirstScriptChar(const unsigned short* text, uint32_t n) {
    for (uint32_t i = 0; i < n && text[i] != 0; ++i)
        if (!IsPlainChar(text[i])) return text[i];
    return 0;
}

}  // namespace

// Plain characters say nothing about direction and are skipped when looking for the script: "12 +
// " before a Hebrew word still gives Hebrew. Full-width punctuation is plain too, but full-width
// digits (0xFF10 to 0xFF19) and letters are not, so one of those settles the script.
bool IsPlainChar(unsigned short c) {
    return (c >= 0x20 && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E) ||
           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xFF01 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40);
}

// Covers the Hebrew and Arabic blocks with their presentation forms; the last range ends at
// 0xFEFC, which keeps the byte order mark 0xFEFF out. 0, the answer for text of plain characters
// alone, falls in no range, so such text runs left to right.
bool IsRightToLeftChar(unsigned short c) {
    return (c >= 0x0590 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFB4F) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

CGUITextLabel::CGUITextLabel() { Register(KIND_TEXT_LABEL, CATEGORY_GUI, this, this); }

CGUITextLabel::~CGUITextLabel() {
    if (font_ != nullptr) font_->Release();
}

void CGUITextLabel::ClearCaches() {
    cachedWidth_ = 0;
    geometry_.Clear();
    // Whoever centres or aligns a label by its box (a layout pass, a value
    // read-out under its button) reads the text's extent from it; a box left
    // empty put every such label's start on the centre line.
    const float width = textLength_ != 0 ? GetTextWidth() : 0;
    SetBoxes(0, 0, width, textLength_ != 0 ? textSize_[1] : 0);
}

void CGUITextLabel::SetScale(const vec3* v) {
    IPositional::SetScale(v);
    ClearCaches();
}

void CGUITextLabel::GetSize(float* width, float* height) {
    if (width != nullptr) *width = boundingBox[2] - boundingBox[0];
    if (height != nullptr) *height = boundingBox[3] - boundingBox[1];
}

uint32_t CGUITextLabel::SetRenderer(IRenderer* renderer) {
    return font_ != nullptr ? font_->SetRenderer(renderer) : 0;
}

uint32_t CGUITextLabel::Render(IRenderer* renderer, uint32_t flags) {
    if (font_ == nullptr) return 0;
    // One font can serve several labels (Clone shares it), so the label hands over its text,
    // material, slant, scale and geometry before each draw; a value left out here would be the one
    // another label set last.
    if (textRefA_ != nullptr)
        font_->SetText(textRefA_, textLength_);
    else
        font_->SetTextW(textRefW_, textLength_);
    font_->SetMaterialOverride(&material_);
    font_->SetTransformSource(this);
    font_->SetSlant(slant_);
    font_->SetScale(textScale_);
    font_->textGeometry = &geometry_;
    return font_->Render(renderer, flags);
}

void CGUITextLabel::Cull(IRenderer* renderer) {
    UpdateBoundingBox();
    SetCulled(BoxOutside(absBoundingBox, renderer->GetVisibleArea()) ? 1 : 0);
}

void CGUITextLabel::SetMaterial(const SMaterial* material) {
    if (material != nullptr)
        material_ = *material;
    else
        material_ = {};
}

void CGUITextLabel::SetFont(IGUIFont* font) {
    // The new font is referenced before the old one is released, so that setting the same font
    // again cannot drop its last reference in between.
    if (font != nullptr) font->AddRef();
    IGUIFont* old = font_;
    font_ = font;
    if (old != nullptr) old->Release();
    if (font == nullptr) return;
    if (textRefA_ != nullptr)
        font->PrepareGlyphs(textRefA_, textLength_);
    else if (textRefW_ != nullptr)
        font->PrepareGlyphsW(textRefW_, textLength_);
    const float* px = font->GetPixelSize();
    // A new font resets the size to its own pixel size and the scale to 1, so a size wanted by the
    // caller has to be set after the font.
    textSize_[0] = px[0], textSize_[1] = px[1];
    textScale_[0] = textScale_[1] = 1;
    ClearCaches();
}

void CGUITextLabel::SetTextRef(const char* text, uint32_t length, uint32_t precache) {
    ownText_.assign(static_cast<const unsigned short*>(nullptr), 0);
    textRefW_ = nullptr;
    // Only the pointer is kept: the caller's characters must stay in place until the label is
    // given other text.
    textRefA_ = text;
    textLength_ = text == nullptr ? 0
                  : length != 0   ? length
                                  : static_cast<uint32_t>(std::strlen(text));
    if (text != nullptr && precache && font_ != nullptr) font_->PrepareGlyphs(text, textLength_);
    ClearCaches();
}

void CGUITextLabel::SetTextRefW(const unsigned short* text, uint32_t length, uint32_t precache) {
    textRefA_ = nullptr;
    // The own copy is dropped only for a null text, because a non-null one may point into that
    // copy. As in SetTextRef, the characters are borrowed.
    if (text == nullptr) ownText_.assign(static_cast<const unsigned short*>(nullptr), 0);
    textRefW_ = text;
    textLength_ = text == nullptr ? 0 : LengthW(text, length);
    if (text != nullptr && precache && font_ != nullptr) font_->PrepareGlyphsW(text, textLength_);
    ClearCaches();
}

// Has to follow a change to ownText_, whose buffer may have moved; until then textRefW_ and
// textLength_ still describe the former text.
void CGUITextLabel::ShowOwnText() {
    textRefW_ = ownText_.data;
    textLength_ = ownText_.length();
    textRefA_ = nullptr;
    ClearCaches();
}

// Stores the text in ownText_, whole (true) or shortened with three stops (false). Callers make
// sure that font_ is set, pass text that lies outside ownText_, and call ShowOwnText afterwards. A
// maxWidth of 0 means no limit.
bool CGUITextLabel::FitInto(const unsigned short* text, uint32_t length, uint32_t maxWidth,
                            bool fromEnd) {
    static const unsigned short kStops[3] = {kStop, kStop, kStop};
    if (maxWidth == 0) {
        ownText_.assign(text, length);
        font_->PrepareGlyphsW(ownText_.data, ownText_.length());
        return true;
    }
    // Room for the three stops is set aside before measuring. If maxWidth is narrower than the
    // stops, the limit is negative, the first character already exceeds it and the stops alone
    // remain.
    const float limit = static_cast<float>(maxWidth) - 3 * font_->GetAdvance(kStop);
    float sum = 0;
    for (uint32_t k = 0; k < length; ++k) {
        sum += font_->GetAdvance(text[k]);
        if (sum > limit) {
            // One character fewer is kept than fitted. With advances of 10, stops of 5 and
            // maxWidth 100 the limit is 85; the sum reaches 90 at k = 8, so 7 characters stay and
            // the result is 70 + 15 = 85 wide.
            const uint32_t keep = k >= 1 ? k - 1 : 0;
            oxa::strings::fstring<unsigned short> out;
            if (fromEnd) {
                out.assign(kStops, 3);
                out.append(text + (length - keep), keep);
            } else {
                out.assign(text, keep);
                out.append(kStops, 3);
            }
            ownText_ = std::move(out);
            return false;
        }
    }
    ownText_.assign(text, length);
    return true;
}

bool CGUITextLabel::SetRightToLeft(const unsigned short* text, uint32_t length, uint32_t maxWidth) {
    oxa::strings::fstring<unsigned short> work;
    work.assign(text, length);
    // Works in place, hence on a copy of the caller's text. It comes before the measuring, so that
    // FitInto adds up the advances of the characters that will be drawn.
    if (work.data != nullptr) ShapeAndReorderText(work.data, work.length());
    work.trim();
    // Reordered text is read from its right end, so a shortened one keeps its last characters and
    // gets the stops in front. The length is asked for again because trim may have changed it.
    const bool fits = FitInto(work.c_str(), work.length(), maxWidth, true);
    ShowOwnText();
    return fits;
}

// True means that the whole text is shown; false means that it was shortened, or that there is no
// font and nothing changed.
bool CGUITextLabel::SetText(const unsigned short* text, uint32_t length, uint32_t maxWidth) {
    if (font_ == nullptr) return false;
    if (text == nullptr) {
        ClearText();
        return true;
    }
    const uint32_t n = LengthW(text, length);
    if (IsRightToLeftChar(FirstScriptChar(text, n))) return SetRightToLeft(text, n, maxWidth);
    // The text may lie inside the label's own copy.
    oxa::strings::fstring<unsigned short> copy;
    copy.assign(text, n);
    const bool fits = FitInto(copy.c_str(), n, maxWidth, false);
    ShowOwnText();
    return fits;
}

// Avoids the copy where it can: text that fits and needs no reordering is borrowed, so the
// caller's buffer must outlive its use here. Text that is too wide or needs reordering ends up in
// the label's own copy.
bool CGUITextLabel::SetTextFast(const unsigned short* text, uint32_t length, uint32_t maxWidth,
                                uint32_t precache) {
    if (font_ == nullptr) return false;
    if (text == nullptr) {
        ClearText();
        return true;
    }
    const uint32_t n = BoundedLengthW(text, length);
    const unsigned short first = FirstScriptChar(text, n);
    if (IsRightToLeftChar(first) || IsMyanmar(first)) return SetRightToLeft(text, n, maxWidth);
    if (maxWidth != 0) {
        // The same limit as in FitInto, so text that passes here is text FitInto would have kept
        // whole.
        const float limit = static_cast<float>(maxWidth) - 3 * font_->GetAdvance(kStop);
        float sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sum += font_->GetAdvance(text[i]);
            if (sum > limit) return SetText(text, n, maxWidth);
        }
    }
    // Empty text is cleared and not borrowed, so no pointer to the caller's buffer stays behind.
    if (n == 0) {
        ClearText();
        return true;
    }
    SetTextRefW(text, n, precache);
    return true;
}

bool CGUITextLabel::SetTextA(const char* text, uint32_t length, uint32_t maxWidth) {
    if (font_ == nullptr) return false;
    if (text == nullptr) {
        ClearText();
        return true;
    }
    const uint32_t n = length != 0 ? length : static_cast<uint32_t>(std::strlen(text));
    oxa::strings::fstring<unsigned short> wide;
    wide.assign_codepage(text, n);
    // From here on the count is that of the converted characters, not of the input bytes.
    const bool fits = FitInto(wide.c_str(), wide.length(), maxWidth, false);
    ShowOwnText();
    return fits;
}

void CGUITextLabel::SetTextCopy(const unsigned short* text, uint32_t length) {
    ownText_.assign(text, length);
    ShowOwnText();
}

void CGUITextLabel::CopyText(const IGUITextLabel* other) {
    const auto* o = dynamic_cast<const CGUITextLabel*>(other);
    if (o == nullptr) {
        ClearText();
        return;
    }
    if (o == this) return;
    // An owned text is copied, since a pointer into the other label's buffer would dangle once
    // that label changes its text. A borrowed text is shared as a pointer, and both labels then
    // depend on the same caller's buffer.
    if (o->OwnsText()) {
        ownText_.assign(o->ownText_.data, o->ownText_.length());
        ShowOwnText();
        return;
    }
    ownText_.assign(static_cast<const unsigned short*>(nullptr), 0);
    textRefA_ = o->textRefA_;
    textRefW_ = o->textRefW_;
    textLength_ = o->textLength_;
    ClearCaches();
}

void CGUITextLabel::SetSlant(int32_t units) {
    slant_ = static_cast<float>(units);
    ClearCaches();
}

void CGUITextLabel::SetTextScale(float scale) {
    textScale_[0] = textScale_[1] = scale;
    ClearCaches();
}

void CGUITextLabel::SetTextSize(const float size[2]) {
    if (size == nullptr) return;
    textSize_[0] = size[0], textSize_[1] = size[1];
    if (font_ == nullptr) return;
    // The scale is the wanted size over the font's pixel size: 24 on a 16-pixel font gives 1.5. A
    // size of zero both ways means the font's natural size, scale 1.
    if (std::fabs(textSize_[0]) > 1e-6f || std::fabs(textSize_[1]) > 1e-6f) {
        const float* px = font_->GetPixelSize();
        if (std::fabs(px[0]) > 1e-6f || std::fabs(px[1]) > 1e-6f) {
            textScale_[0] = textSize_[0] / px[0];
            textScale_[1] = textSize_[1] / px[1];
        }
    } else {
        textScale_[0] = textScale_[1] = 1;
    }
    ClearCaches();
}

void CGUITextLabel::ScaleByCount(uint32_t n) {
    // Showing 3 of 12 characters gives an x factor of 0.25. For n at or above the length the
    // factor is 1, which also keeps an empty label from dividing by 0.
    const vec3 f = {n < textLength_ ? static_cast<float>(n) / textLength_ : 1.0f, 1, 1};
    MulScale(&f);
    ClearCaches();
}

float CGUITextLabel::GetTextWidth() {
    if (font_ == nullptr) return 0;
    // ClearCaches sets 0 to force a new measurement, so setters that touch a factor of the width
    // must call it. A width below 1 is never taken from the cache but measured at each call.
    if (cachedWidth_ >= 1) return cachedWidth_;
    float measure = 0;
    if (textRefA_ != nullptr)
        measure = font_->MeasureText(textRefA_, textLength_);
    else if (textRefW_ != nullptr)
        measure = font_->MeasureTextW(textRefW_, textLength_);
    cachedWidth_ = measure * scale.x * textScale_[0];
    return cachedWidth_;
}

void CGUITextLabel::ClearText() {
    ownText_.assign(static_cast<const unsigned short*>(nullptr), 0);
    textRefA_ = nullptr;
    textRefW_ = nullptr;
    textLength_ = 0;
    ClearCaches();
}

IGUITextLabel* CGUITextLabel::Clone() {
    auto* c = new (std::nothrow) CGUITextLabel();
    if (c == nullptr) return nullptr;
    // The font goes first: SetFont resets the size and scale, and SetTextSize needs the font's
    // pixel size to work out the scale.
    c->SetFont(font_);
    c->SetSlant(static_cast<int32_t>(slant_));
    c->SetTextSize(textSize_);
    c->CopyText(this);
    c->SetPosition(&position);
    return c;
}

// ---- scrolling label -----------------------------------------------------------------------

CGUIScrollingTextLabel::~CGUIScrollingTextLabel() {
    // The host holds a pointer to this label as its task, so it must be taken off before the label
    // is gone.
    if (host_ != nullptr) host_->RemoveTask(this);
}

void CGUIScrollingTextLabel::SetScrollingText(IGUIManager* host, const unsigned short* text,
                                              uint32_t length, int32_t maxWidth) {
    if (host == nullptr || text == nullptr) return;
    const uint32_t n = LengthW(text, length);
    // No width limit, so the whole text is measured below and not a shortened one.
    SetText(text, n, 0);
    backwards_ = false;
    // Counts as a turn, so the text rests at its start before the first step.
    lastTurnTime_ = GetFrameTime();
    const auto w = static_cast<int32_t>(std::lround(GetTextWidth()));
    if (maxWidth >= w) {
        host->RemoveTask(this);
        return;
    }
    host_ = host;
    maxWidth_ = maxWidth;
    scrollText_.assign(text, n);
    cursor_ = 0;
    timerPeriod_ = 500;
    timerElapsed_ = 0;
    host->AddTask(this);
}

// Moves the text by at most one character per elapsed period, forwards until the rest fits and
// then back to the start, with a rest at both ends. A period of 0 stops it; a negative one skips
// the wait between steps.
int32_t CGUIScrollingTextLabel::Tick(uint32_t elapsedMs) {
    if (timerPeriod_ == 0 || font_ == nullptr) return 0;
    if (timerPeriod_ > 0) {
        timerElapsed_ += static_cast<int32_t>(elapsedMs);
        if (timerElapsed_ < timerPeriod_) return 0;
    }
    // The surplus is dropped, not carried over: with a period of 500 and calls 300 ms apart, a
    // step is due every 600 ms.
    timerElapsed_ = 0;
    const uint64_t now = GetFrameTime();
    if (now - lastTurnTime_ < 2001) return 0;
    const uint32_t len = scrollText_.length();
    if (len == 0) return 0;
    const float rest = font_->MeasureTextW(scrollText_.data + cursor_, len - cursor_);
    if (backwards_) {
        if (cursor_ > 0) --cursor_;
        if (cursor_ == 0) {
            backwards_ = false;
            lastTurnTime_ = now;
        }
    } else {
        // With ten characters of 10 each and maxWidth_ 60, the cursor moves from 0 to 4; the rest
        // is then 60, no longer wider than the limit, and the direction turns.
        if (static_cast<float>(maxWidth_) < std::round(rest))
            ++cursor_;
        else {
            backwards_ = true;
            lastTurnTime_ = now;
        }
        // Reached when even the last character is wider than maxWidth_; the cursor is held on it
        // so that the label never runs empty. The check for len == 0 above keeps len - 1 from
        // wrapping.
        if (cursor_ >= len) {
            backwards_ = true;
            lastTurnTime_ = now;
            cursor_ = len - 1;
        }
    }
    SetText(scrollText_.data + cursor_, len - cursor_, 0);
    return 0;
}

}  // namespace ovix::gfx

// Multi-line text labels: line breaking, inline tags, alignment, and the
// right-to-left layout from the right end of each reordered segment.

#include <cstring>
#include <new>

#include "gfx/image/rtl_text.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/text.h"

namespace ovix::gfx {
namespace {

// A tab ends a line just as a line feed, form feed or carriage return does.
bool IsHardBreak(unsigned short c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D; }
bool IsPlusMinus(unsigned short c) { return c == 0x2B || c == 0x2D || c == 0xFF0B || c == 0xFF0D; }

int HexDigit(unsigned short c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Compares up to the end of ascii and does not check the length of t, so the caller must first
// make sure that enough characters remain.
bool Matches(const unsigned short* t, const char* ascii) {
    for (; *ascii; ++ascii, ++t)
        if (*t != static_cast<unsigned char>(*ascii)) return false;
    return true;
}

// Characters after which a line ends without looking for a word boundary.
bool IsBreakAfterEveryChar(unsigned short c) {
    return (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xE000 && c <= 0xF8FF) ||
           (c >= 0x4E00 && c <= 0x9FC3) || (c >= 0x3400 && c <= 0x4DB5) ||
           (c >= 0xFF01 && c <= 0xFFEE) || (c >= 0x31F0 && c <= 0x31FF) ||
           (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3200 && c <= 0x32FF) ||
           (c >= 0xF900 && c <= 0xF9FF) || (c >= 0xD7B0 && c <= 0xD7FF) ||
           (c >= 0x3131 && c <= 0x318E) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0x1100 && c <= 0x11F9) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0x1000 && c <= 0x109F) || (c >= 0x0E00 && c <= 0x0E7F);
}

// The left-to-right layout cuts after one of these marks, while the right-to-left layout cuts in
// front of it in the reordered text.
bool IsBreakPunctuation(unsigned short c) {
    return c == 0x21 || c == 0x2C || c == 0x2F || c == 0x3F || c == 0x5C || c == 0x5F || c == 0x7C;
}

bool IsWideBreakMark(unsigned short c) {
    return c == 0xFF01 || c == 0xFF0C || c == 0xFF0E || c == 0xFF0F || c == 0xFF1F || c == 0xFF3C ||
           c == 0x3001 || c == 0x3002 || c == 0xFF5C;
}

const unsigned short kSpace[2] = {0x20, 0};

}  // namespace

CGUIMultiTextLabel::CGUIMultiTextLabel() {
    Register(KIND_MULTI_TEXT_LABEL, CATEGORY_GUI, this, this);
    refreshHook = &LayoutHook;
    refreshStamp = Module().layoutGeneration;
}

CGUIMultiTextLabel::~CGUIMultiTextLabel() {
    if (lines_ != nullptr) lines_->Release();
    if (font_ != nullptr) font_->Release();
}

// A static function so that it can be stored in refreshHook. An object of another type is ignored.
void CGUIMultiTextLabel::LayoutHook(IObject* object, IDestroyable*) {
    if (auto* self = dynamic_cast<CGUIMultiTextLabel*>(object)) self->Relayout();
}

void CGUIMultiTextLabel::UpdateTransform() {
    // The flags are read before the label's own update, so that the lines are given the same set
    // that the label started with.
    const uint16_t flags = GetDirtyFlags();
    if (flags == 0) return;
    DefaultUpdateTransform();
    if (lines_ != nullptr) {
        lines_->AddFlags(flags);
        lines_->UpdateTransform();
    }
}

// The size is that of the box set by Relayout: the width is the wrapping width, not the width of
// the longest line.
void CGUIMultiTextLabel::GetSize(float* width, float* height) {
    if (width != nullptr) *width = boundingBox[2] - boundingBox[0];
    if (height != nullptr) *height = boundingBox[3] - boundingBox[1];
}

uint32_t CGUIMultiTextLabel::SetRenderer(IRenderer* renderer) {
    return lines_ != nullptr ? lines_->SetRenderer(renderer) : 0;
}

uint32_t CGUIMultiTextLabel::Render(IRenderer* renderer, uint32_t flags) {
    return lines_ != nullptr ? lines_->Render(renderer, flags) : 0;
}

void CGUIMultiTextLabel::Cull(IRenderer* renderer) {
    if (lines_ != nullptr) lines_->Cull(renderer);
}

// Moves the array's own cursor from the first entry on each call, so a loop over the lines must
// not rely on that cursor elsewhere. Visiting 4 lines takes 0 + 1 + 2 + 3 = 6 steps. The result is
// null past the end or for an entry of another type, and callers test for it.
CGUITextLabel* CGUIMultiTextLabel::Line(uint32_t i) {
    if (lines_ == nullptr || i >= lines_->GetSize()) return nullptr;
    lines_->First();
    for (uint32_t k = 0; k < i; ++k) lines_->Next();
    return dynamic_cast<CGUITextLabel*>(lines_->Current());
}

void CGUIMultiTextLabel::SetMaterial(const SMaterial* material) {
    if (material != nullptr)
        material_ = *material;
    else
        material_ = {};
    if (lines_ == nullptr) return;
    for (uint32_t i = 0; i < lines_->GetSize(); ++i)
        if (CGUITextLabel* l = Line(i)) l->SetMaterial(&material_);
}

// A negative width is ignored. Zero is accepted and leaves the label without lines, because Layout
// stops on it.
void CGUIMultiTextLabel::SetWidth(float width) {
    if (width < 0) return;
    width_ = width;
    Relayout();
}

void CGUIMultiTextLabel::SetMaxLines(int32_t n) {
    if (n < 0) return;
    maxLines_ = static_cast<uint32_t>(n);
    Relayout();
}

int32_t CGUIMultiTextLabel::GetLineCount() {
    return lines_ != nullptr ? static_cast<int32_t>(lines_->GetSize()) : 0;
}

void CGUIMultiTextLabel::SetFont(IGUIFont* font) {
    // The new font is referenced before the old one is released, so that setting the same font
    // again cannot free it in between.
    if (font != nullptr) font->AddRef();
    IGUIFont* old = font_;
    font_ = font;
    if (old != nullptr) old->Release();
    // A new font also resets the text size to its own pixel size, so a caller wanting another size
    // must call SetTextSize afterwards.
    if (font != nullptr) {
        const float* px = font->GetPixelSize();
        textSize_[0] = px[0], textSize_[1] = px[1];
    }
    // Existing lines take the font in place and keep their breaks until the next Relayout. Without
    // lines a layout is tried, since a missing font may be what kept Layout from building them.
    if (lines_ != nullptr) {
        for (uint32_t i = 0; i < lines_->GetSize(); ++i)
            if (CGUITextLabel* l = Line(i)) l->SetFont(font);
        return;
    }
    Relayout();
}

float CGUIMultiTextLabel::SetTextA(const char* text, uint32_t length) {
    if (text == nullptr) return ClearText();
    // A length of 0 means that the text runs to its terminator. If the UTF-8 conversion fails, the
    // label ends up with empty text.
    const uint32_t n = length != 0 ? length : static_cast<uint32_t>(std::strlen(text));
    if (!text_.assign_utf8(text, n)) text_.assign(static_cast<const unsigned short*>(nullptr), 0);
    rightToLeft_ = false;
    return Relayout();
}

float CGUIMultiTextLabel::SetText(const unsigned short* text, uint32_t length) {
    if (text == nullptr) return ClearText();
    const uint32_t n = length != 0 ? length : static_cast<uint32_t>(oxa::strings::length_u16(text));
    // The copy is complete before text_ is replaced, so the argument may point into this label's
    // own text.
    oxa::strings::fstring<unsigned short> copy;
    copy.assign(text, n);
    text_ = std::move(copy);
    rightToLeft_ = false;
    // The first character that IsPlainChar rejects decides the direction for the whole text. Text
    // made up of plain characters alone stays left to right.
    for (uint32_t i = 0; i < n && text_.data[i] != 0; ++i) {
        if (IsPlainChar(text_.data[i])) continue;
        rightToLeft_ = IsRightToLeftChar(text_.data[i]);
        break;
    }
    // Alignment 2 makes PositionLine put the end of each line at the label's width.
    if (rightToLeft_) alignment_ = 2;
    return Relayout();
}

void CGUIMultiTextLabel::CopyText(const IGUIMultiTextLabel* other) {
    const auto* o = dynamic_cast<const CGUIMultiTextLabel*>(other);
    // A source of another type is treated like an empty one: both clear this label.
    if (o == nullptr || o->text_.empty()) {
        ClearText();
        return;
    }
    if (o == this) return;
    SetText(o->text_.data, o->text_.length());
}

void CGUIMultiTextLabel::SetSlant(int32_t slant) {
    slant_ = slant;
    if (lines_ == nullptr) return;
    for (uint32_t i = 0; i < lines_->GetSize(); ++i)
        if (CGUITextLabel* l = Line(i)) l->SetSlant(slant);
}

void CGUIMultiTextLabel::SetTextSize(const float size[2]) {
    if (size == nullptr) return;
    textSize_[0] = size[0], textSize_[1] = size[1];
    if (lines_ == nullptr) return;
    for (uint32_t i = 0; i < lines_->GetSize(); ++i)
        if (CGUITextLabel* l = Line(i)) l->SetTextSize(textSize_);
}

float CGUIMultiTextLabel::SetLineSpacing(float spacing) {
    lineSpacing_ = spacing;
    return Relayout();
}

float CGUIMultiTextLabel::SetBreakAnywhere(int32_t on) {
    breakAnywhere_ = on != 0;
    return Relayout();
}

float CGUIMultiTextLabel::SetAlignment(int32_t alignment) {
    alignment_ = alignment;
    return Relayout();
}

float CGUIMultiTextLabel::ClearText() {
    text_.assign(static_cast<const unsigned short*>(nullptr), 0);
    return Relayout();
}

IGUIMultiTextLabel* CGUIMultiTextLabel::Clone() {
    auto* c = new (std::nothrow) CGUIMultiTextLabel();
    if (c == nullptr) return nullptr;
    // The order matters: SetFont overwrites the text size, so SetTextSize comes later. The text is
    // still empty during these setters, so their layouts build no lines; CopyText runs the one
    // that does, with the measures already in place.
    c->SetFont(font_);
    c->SetSlant(slant_);
    c->SetMaxLines(static_cast<int32_t>(maxLines_));
    c->SetWidth(width_);
    c->SetLineSpacing(lineSpacing_);
    c->SetBreakAnywhere(breakAnywhere_ ? 1 : 0);
    c->SetTextSize(textSize_);
    c->SetAlignment(alignment_);
    c->CopyText(this);
    c->SetPosition(&position);
    return c;
}

// Rebuilds the lines and then fits the box to their number. Text size 20, spacing 2, three lines
// and a stretch of 2 give 2 * 2 / 2 + 20 * 3 / 2 = 32. A label without lines still gets the height
// of one, here 10. Sizes set by tags do not enter the sum.
float CGUIMultiTextLabel::Relayout() {
    Layout();
    const uint32_t n = lines_ != nullptr ? lines_->GetSize() : 0;
    const float count = static_cast<float>(n > 1 ? n : 1);
    const float unit = DisplayMetrics().unitStretch[1];
    const float height = lineSpacing_ * (count - 1) / unit + textSize_[1] * count / unit;
    SetBoxes(0, 0, width_, height);
    return height;
}

// Scales the font's advance to the label's text size: a font of 16 pixels shown at 24 has scale
// 1.5, so an advance of 10 counts as 15. font_ must not be null, which Layout checks before either
// direction runs.
float CGUIMultiTextLabel::Advance(unsigned short c) {
    const float* px = font_->GetPixelSize();
    const float scale = px[0] != 0 ? textSize_[0] / px[0] : 1.0f;
    return font_->GetAdvance(c) * scale;
}

// Returns the number of characters the tag at i takes up, or 0 if there is none. The outputs are
// written only for a complete, valid tag, so a malformed one changes nothing and its characters
// are laid out as text.
uint32_t CGUIMultiTextLabel::TakeTag(uint32_t i, SMaterial* material, float* size) {
    const uint32_t len = text_.length();
    const unsigned short* t = text_.data + i;
    // Three characters, eight hex digits and three more make 14. The length test comes first
    // because Matches does not check bounds.
    if (i + 14 <= len && Matches(t, "|c|") && Matches(t + 11, "|e|")) {
        int v[8];
        bool ok = true;
        // After the first bad digit ok stays false and the remaining entries of v are not filled
        // in, so v may be read only when ok is true.
        for (int k = 0; k < 8; ++k) ok = ok && (v[k] = HexDigit(t[3 + k])) >= 0;
        if (ok) {
            // Each pair of digits is one channel from 0 to 1: FF gives 255 / 255 = 1, and 80 gives
            // 128 / 255, about 0.5.
            for (int k = 0; k < 4; ++k)
                material->colour[k] = static_cast<float>(v[k * 2] * 16 + v[k * 2 + 1]) / 255.0f;
            material->flags |= MATERIAL_COLOUR;
            return 14;
        }
    }
    if (i + 8 <= len && Matches(t, "|s|") && Matches(t + 5, "|e|")) {
        const int hi = HexDigit(t[3]), lo = HexDigit(t[4]);
        if (hi >= 0 && lo >= 0) {
            *size = static_cast<float>(hi * 16 + lo);
            // The size is hexadecimal, so the digits 18 mean 1 * 16 + 8 = 24. The digits 00 give
            // 0, which PlaceLine takes as the label's own text size.
            return 8;
        }
    }
    return 0;
}

// Creates the label for line i without text or position. The caller must set the text before
// PositionLine, which measures it. On failure the result is null, and both layouts then stop with
// the lines placed so far.
CGUITextLabel* CGUIMultiTextLabel::PlaceLine(uint32_t i, const SMaterial& material, float size) {
    auto* line = new (std::nothrow) CGUITextLabel();
    if (line == nullptr) return nullptr;
    // A non-zero answer means that the array did not take the label, so it is released here.
    if (lines_->SetAt(i, line) != 0) {
        line->Release();
        return nullptr;
    }
    line->SetFont(font_);
    line->SetSlant(slant_);
    const float own[2] = {size, size};
    line->SetTextSize(size != 0 ? own : textSize_);
    line->SetMaterial(&material);
    return line;
}

namespace {
void PositionLine(CGUITextLabel* line, uint32_t i, int32_t alignment, float width,
                  const float textSize[2], float spacing) {
    // With a width of 200 and text 120 wide, alignment 2 starts the line at 80, alignment 4 at 40,
    // and other values at 0.
    float x = 0;
    if (alignment == 2)
        x = width - line->GetTextWidth();
    else if (alignment == 4)
        x = (width - line->GetTextWidth()) * 0.5f;
    const float y = -(textSize[1] * static_cast<float>(i + 1) + spacing * static_cast<float>(i)) /
                    DisplayMetrics().unitStretch[1];
    const vec3 at = {x, y, 0};
    line->SetPosition(&at);
    // The line's box covers its text, as a single label's does once it is
    // shown: hit tests, alignment and the tree's dump see what is drawn.
    const float* own = line->GetTextSize();
    const float height = own != nullptr ? own[1] : textSize[1];
    line->SetBoxes(0, 0, line->GetTextWidth(), height / DisplayMetrics().unitStretch[1]);
}
}  // namespace

void CGUIMultiTextLabel::Layout() {
    // The old lines go before the tests below, so a label that has lost its text, width or font
    // shows nothing rather than its former lines.
    if (lines_ != nullptr) {
        lines_->Release();
        lines_ = nullptr;
    }
    if (text_.empty() || width_ == 0 || font_ == nullptr) return;
    lines_ = new (std::nothrow) CRenderableArray();
    if (lines_ == nullptr) return;
    lines_->SetParent(this);
    if (rightToLeft_)
        LayoutRightToLeft();
    else
        LayoutLeftToRight();
}

void CGUIMultiTextLabel::LayoutLeftToRight() {
    const unsigned short* t = text_.data;
    const uint32_t len = text_.length();
    // Material and size live outside the loop because a tag stays in force on later lines until
    // another tag replaces it.
    SMaterial material = material_;
    float size = 0;
    uint32_t start = 0, i = 0;
    while (start < len && i < maxLines_) {
        float sum = 0;
        // The scan position is j. The shown text stops before end, the next line begins at next,
        // and tags counts the tag characters skipped at the front.
        uint32_t tags = 0, j = start, end = len, next = len;
        uint32_t first = len;  // first character of the line that is not a tag
        while (true) {
            if (j >= len) {
                end = next = len;
                break;
            }
            // The tag is read into copies because it may belong to the next line. In ab|s|18|e|cd
            // the tag at 2 ends the first line without changing its size; the second line starts
            // at 2, reads the tag again and shows its text from 2 + 8 = 10.
            SMaterial tagged = material;
            float tagged_size = size;
            if (const uint32_t n = TakeTag(j, &tagged, &tagged_size)) {
                // A line is drawn in one colour and size: a tag after the
                // line's text ends the line and colours what follows it,
                // never the text before it (whose first characters the
                // tag's length skipped).
                if (first != len) {
                    end = next = j;
                    break;
                }
                material = tagged;
                size = tagged_size;
                tags += n;
                j += n;
                continue;
            }
            const unsigned short c = t[j];
            if (IsHardBreak(c)) {
                end = j;
                next = j + 1;
                // A carriage return followed by a line feed is one break, not two.
                if (c == 0x0D && j + 1 < len && t[j + 1] == 0x0A) ++next;
                break;
            }
            if (first == len) first = j;
            sum += Advance(c);
            if (sum <= width_) {
                ++j;
                continue;
            }
            // Overflow at j. A line always takes at least one character:
            // without it a character wider than the line would make no
            // progress (blank lines up to the maximum).
            if (j == 0 || j - 1 <= first) {
                end = first + 1;
            } else {
                const uint32_t e = j - 1;
                end = e;
                if (!breakAnywhere_ && !IsBreakAfterEveryChar(t[e])) {
                    bool found = false;
                    // Walks back from e, the last character that fitted, to the nearest place for
                    // a break. If hello big world overflows at 11, e is 10 and the space at 9 is
                    // found: the line is hello big and, with that space skipped, the next starts
                    // at 10 with world.
                    for (uint32_t k = e; k > start && !found; --k) {
                        const unsigned short ck = t[k];
                        if (ck == 0x20) {
                            // Here k can only be 1, since it is greater than start, so the cut is
                            // at the space as usual. The branch keeps t[k - 2] below from reading
                            // before the text.
                            if (k < 2) {
                                end = 1, found = true;
                            } else if (!(t[k - 2] == 0x5B && IsPlusMinus(t[k - 1]))) {
                                end = k, found = true;
                            }
                        } else if (IsBreakPunctuation(ck)) {
                            end = k + 1, found = true;
                        } else if (IsPlusMinus(ck)) {
                            if (!(k >= 2 && t[k - 1] == 0x5B)) end = k + 1, found = true;
                        } else if (ck == 0x2E) {
                            // A full stop inside a number or name does not end the line: in v 3.14
                            // the stop at 3 is followed by a digit and the search goes on.
                            if (k < 2 || k + 1 >= len || t[k + 1] == 0x20)
                                end = k + 1, found = true;
                        } else if (IsWideBreakMark(ck) || (ck >= 0x2000 && ck <= 0x2C00)) {
                            end = k + 1, found = true;
                        }
                    }
                    if (!found) end = e;
                }
                // Whatever the search found, the line takes at least one character beyond its
                // leading tags. As next follows end, this also keeps the layout moving forward.
                if (end <= first) end = first + 1;
            }
            next = end;
            // The space at the cut belongs to neither line. Only one is skipped, so further spaces
            // would open the next line.
            if (end < len && t[end] == 0x20) next = end + 1;
            break;
        }
        // Tags are taken in only ahead of the line's first character, so adding their total length
        // to start gives the first shown character.
        const uint32_t shownStart = start + tags;
        // The end is held at shownStart or later, so the unsigned length passed on below cannot
        // wrap around.
        uint32_t shownEnd = end > shownStart ? end : shownStart;
        while (shownEnd > shownStart && t[shownEnd - 1] == 0x20) --shownEnd;
        CGUITextLabel* line = PlaceLine(i, material, size);
        if (line == nullptr) return;
        // A blank line still gets a label, holding a single space, so line numbers and array
        // entries stay in step in this direction.
        if (shownEnd > shownStart)
            line->SetTextRefW(t + shownStart, shownEnd - shownStart, 1);
        else
            line->SetTextRefW(kSpace, 1, 1);
        PositionLine(line, i, alignment_, width_, textSize_, lineSpacing_);
        ++i;
        start = next > start ? next : start + 1;
    }
}

void CGUIMultiTextLabel::LayoutRightToLeft() {
    const unsigned short* t = text_.data;
    const uint32_t len = text_.length();
    SMaterial material = material_;
    float size = 0;
    uint32_t start = 0, i = 0;
    bool more = true;
    while (more && i < maxLines_) {
        // One segment: up to the next hard break, tags taken in and left out.
        oxa::strings::fstring<unsigned short> seg;
        uint32_t j = start;
        bool tag_ends = false;
        while (j < len && !IsHardBreak(t[j])) {
            // Copies again: a tag that ends the segment is left unread at j, and the next segment
            // takes it in as its leading tag.
            SMaterial tagged = material;
            float tagged_size = size;
            if (const uint32_t n = TakeTag(j, &tagged, &tagged_size)) {
                // As from the left: a tag after text ends the segment.
                if (!seg.empty()) {
                    tag_ends = true;
                    break;
                }
                material = tagged;
                size = tagged_size;
                j += n;
                continue;
            }
            seg.append(t + j, 1);
            ++j;
        }
        if (tag_ends) {
            start = j;
        } else if (j < len) {
            start = j + 1;
            if (t[j] == 0x0D && j + 1 < len && t[j + 1] == 0x0A) ++start;
            // A hard break at the very end of the text opens no further line.
            more = start < len;
        } else {
            more = false;
        }
        if (seg.empty()) {
            ++i;  // an empty line counts but gets no label
            continue;
        }
        unsigned short* s = seg.data;
        // The whole segment is reordered before it is wrapped. Its reading start is then at the
        // right end, which is why the first line is cut from there.
        ShapeAndReorderText(s, seg.length());
        // Wrap from the right end: each line is the rightmost part that fits.
        uint32_t right = seg.length();  // one past the last character of the rest
        while (right > 0 && i < maxLines_) {
            float sum = 0;
            uint32_t lineStart = 0;
            // Adds up widths leftwards from right. If everything fits, lineStart stays 0, and the
            // segment is finished after this line.
            for (uint32_t p = right; p-- > 0;) {
                sum += Advance(s[p]);
                if (sum <= width_) continue;
                // p overflows. At least one character per line.
                lineStart = p + 1 < right ? p + 1 : right - 1;
                if (!breakAnywhere_ && p + 1 < right) {
                    // Searches rightwards from the overflow for the first boundary, which keeps as
                    // much on the line as whole words allow. With room for 6 equal characters, ccc
                    // bb aaaa overflows at 4 and is cut at the space at 6: the first line is aaaa
                    // and the next is ccc bb.
                    for (uint32_t q = p; q < right; ++q) {
                        const unsigned short c = s[q];
                        // The mirror of the left-to-right rule: in reordered text the sign and its
                        // bracket stand to the right of the space, and such a space is not a
                        // boundary.
                        const bool space = c == 0x20 && !(q + 2 < right && IsPlusMinus(s[q + 1]) &&
                                                          s[q + 2] == 0x5D);
                        if (space || IsBreakPunctuation(c) || IsWideBreakMark(c)) {
                            lineStart = q;
                            break;
                        }
                    }
                }
                break;
            }
            oxa::strings::fstring<unsigned short> line;
            line.assign(s + lineStart, right - lineStart);
            // The cut keeps the boundary character, so a space there is removed here and does not
            // disturb the measured width.
            line.trim();
            if (!line.empty()) {
                CGUITextLabel* label = PlaceLine(i, material, size);
                if (label == nullptr) return;
                // The label needs its own copy because line is destroyed at the end of this pass.
                label->SetTextCopy(line.data, line.length());
                PositionLine(label, i, alignment_, width_, textSize_, lineSpacing_);
            }
            // A part that was only spaces gets no label but still uses up a line number, so the
            // lines after it keep their distance.
            ++i;
            right = lineStart;
        }
    }
}

}  // namespace ovix::gfx

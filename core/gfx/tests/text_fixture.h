#pragma once
// Fonts for the text tests: the real FreeSans faces of fonts-freefont-ttf, and
// a font of fixed advances (every character 10 units) whose glyph
// preparation is counted, for exact fitting and line-breaking cases.

#include <string>
#include <vector>

#include "ovixgfx/font.h"

namespace ovix::gfx::testing {

inline const std::string kFontDir = "/usr/share/fonts/truetype/freefont/";

// An initialised FreeSans (or another face file of the folder) at `points`
// points, characters 0 to 0xFFFF; null when it cannot be opened.
inline CGUIFont* MakeFont(const char* file = "FreeSans.ttf", int32_t points = 12,
                          int16_t bold = 0) {
    auto* f = new CGUIFont();
    const std::string path = kFontDir + file;
    const SFontParams p = {path.c_str(), nullptr, 0, 0xFFFF, points, points, bold, 1};
    if (f->Init(nullptr, &p) != 0) {
        f->Release();
        return nullptr;
    }
    return f;
}

class FixedFont : public CGUIFont {
public:
    FixedFont() {
        const float px[2] = {10, 10};
        size_[0] = px[0], size_[1] = px[1];
    }
    const float* GetPixelSize() override { return size_; }
    float GetAdvance(uint32_t c) override { return c == 0xE000 ? 0 : 10; }
    float MeasureTextW(const unsigned short* t, uint32_t n) override {
        return t != nullptr ? 10.0f * n : 0;
    }
    float MeasureText(const char* t, uint32_t n) override { return t != nullptr ? 10.0f * n : 0; }
    void PrepareGlyphsW(const unsigned short*, uint32_t) override { ++prepared; }
    void PrepareGlyphs(const char*, uint32_t) override { ++prepared; }

    int prepared = 0;
    float size_[2];
};

inline std::u16string U(const std::u16string& s) { return s; }
inline const unsigned short* W(const std::u16string& s) {
    return reinterpret_cast<const unsigned short*>(s.c_str());
}
inline std::u16string Text(const unsigned short* t, uint32_t n) {
    return t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t), n) : u"";
}

}  // namespace ovix::gfx::testing

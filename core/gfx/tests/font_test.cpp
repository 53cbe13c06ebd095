// Fonts: FreeSans opened through the module's files, advances compared with
// FreeType's own (light hinting at 96 dpi, read here without the toolkit),
// fallback ranges, the GUI manager's CreateFonts and the font table, and text
// drawn headless where its label is.

#include "ovixgfx/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/vertex_buffer.h"
#include "oxalib/hash.h"
#include "scene_fixture.h"
#include "text_fixture.h"

namespace ovix::gfx {
namespace {

using testing::kFontDir;
using testing::kSurface;
using testing::MakeFont;

// FreeType's advance of a character in whole pixels: the reference.
struct Reference {
    // The library and the face belong to this object, so it must outlive direct uses of its face.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    Reference(const std::string& file, int points) {
        FT_Init_FreeType(&lib);
        FT_New_Face(lib, (kFontDir + file).c_str(), 0, &face);
        // FreeType takes sizes in 64ths of a point. At 96 dpi, 12 points become 12 x 96 / 72 = 16
        // pixels.
        FT_Set_Char_Size(face, points * 64, points * 64, 96, 96);
    }
    ~Reference() {
        // The face goes before its library: closing the library frees the faces opened from it,
        // and closing a face after that would touch freed memory.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    float Advance(uint32_t c) {
        // A character without a glyph doesn't fail here, as FreeType loads the face's
        // missing-glyph shape in its place. The 0 is for real load errors only.
        if (FT_Load_Char(face, c, FT_LOAD_TARGET_LIGHT) != 0) return 0;
        // Advances are in 64ths of a pixel; the integer division leaves whole pixels, so 704
        // becomes 11.
        return static_cast<float>(face->glyph->advance.x / 64);
    }
};

class GfxFontTest : public testing::GfxModuleTest {};

// Null parameters answer 3 and a file that can't be opened answers 8. The same font object is used
// throughout, so a failed Init must leave it fit for another try.
TEST_F(GfxFontTest, InitAnswersAndDefaultSize) {
    auto* f = new CGUIFont();
    EXPECT_EQ(3u, f->Init(nullptr, nullptr));
    const SFontParams missing = {"/nonexistent/none.ttf", nullptr, 0, 255, 0, 0, 0, 1};
    EXPECT_EQ(8u, f->Init(nullptr, &missing));
    EXPECT_EQ(0.0f, f->GetAdvance('A')) << "a font that failed Init measures 0";
    const std::string path = kFontDir + "FreeSans.ttf";
    const SFontParams p = {path.c_str(), nullptr, 0, 255, 0, 0, 0, 1};
    ASSERT_EQ(0u, f->Init(nullptr, &p));
    EXPECT_FLOAT_EQ(16, f->GetPixelSize()[0]) << "width 0 means 16";
    EXPECT_FLOAT_EQ(16, f->GetPixelSize()[1]);
    // The default of 16 is a size in points like the others, so the expected advance comes from a
    // face opened at 16 points.
    Reference ref("FreeSans.ttf", 16);
    EXPECT_EQ(ref.Advance('W'), f->GetAdvance('W'));
    EXPECT_EQ(KIND_FONT, f->GetKind());
    f->Release();
}

TEST_F(GfxFontTest, RelativeNamesUseTheDeviceResourceFolder) {
    CDevice device;
    // Cuts the closing slash off the folder, so the font has to put a separator between folder and
    // file name itself.
    device.SetResourceFolder(kFontDir.substr(0, kFontDir.size() - 1).c_str());
    auto* f = new CGUIFont();
    const SFontParams p = {"FreeSansBold.ttf", nullptr, 0, 255, 12, 12, 0, 0};
    EXPECT_EQ(0u, f->Init(&device, &p));
    Reference ref("FreeSansBold.ttf", 12);
    EXPECT_EQ(ref.Advance('m'), f->GetAdvance('m'));
    f->Release();
}

TEST_F(GfxFontTest, AdvancesAndMeasuresMatchFreeType) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    Reference ref("FreeSans.ttf", 12);
    // The last three characters lie outside ASCII, two in Latin-1 and one in Cyrillic, so the
    // lookup is tried with more than single-byte codes.
    const std::u16string text = u"Hello, World! 0123 \u00e9\u00df\u0416";
    float sum = 0;
    for (char16_t c : text) {
        EXPECT_EQ(ref.Advance(c), f->GetAdvance(c)) << "U+" << std::hex << int(c);
        sum += ref.Advance(c);
    }
    EXPECT_FLOAT_EQ(sum, f->MeasureTextW(testing::W(text), static_cast<uint32_t>(text.size())));
    // 8-bit text: only codes 0 to 127 count.
    const char bytes[] = "Ab\xc3\xa9z";
    // The text is five bytes long, but the two in the middle are above 127 and add nothing, which
    // leaves A, b and z.
    EXPECT_FLOAT_EQ(ref.Advance('A') + ref.Advance('b') + ref.Advance('z'),
                    f->MeasureText(bytes, 5));
    // A null text measures 0 even when the length says 3, so the pointer is checked before the
    // length is used.
    EXPECT_EQ(0.0f, f->MeasureTextW(nullptr, 3));
    // A space has an advance but no quad; private use never has a glyph.
    EXPECT_GT(f->GetAdvance(' '), 0);
    EXPECT_EQ(0.0f, f->GetAdvance(0xE000));
    // Halved pixel scale doubles the units.
    DisplayMetrics().pixelScale[0] = 2;
    // W was measured before the scale changed, as part of "World", so the scale must be applied
    // when the advance is asked for and not stored with the glyph.
    EXPECT_FLOAT_EQ(ref.Advance('W') / 2, f->GetAdvance('W'));
    f->Release();
}

// A range in the table takes precedence over the font's own face: 'm' must measure as bold
// although the regular face is the one opened first. Ranges are pairs of first and last character,
// closed by zeros.
TEST_F(GfxFontTest, FallbackRangesAreRefusedOnlyForTheFirstFile) {
    // Regular own face; fallbacks from the bold face (wider 'm') and the
    // serif face, to tell which face drew a character.
    Reference sans("FreeSans.ttf", 12), bold("FreeSansBold.ttf", 12), serif("FreeSerif.ttf", 12);
    // If two faces had equal advances for these letters, the checks below couldn't tell which face
    // answered, so the test stops here.
    ASSERT_NE(sans.Advance('m'), bold.Advance('m'));
    ASSERT_NE(sans.Advance('w'), serif.Advance('w'));
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    const std::string b = kFontDir + "FreeSansBold.ttf", s = kFontDir + "FreeSerif.ttf";
    const uint32_t r1[] = {'a', 'm', 0xE000, 0xF8FF, 0, 0};
    const uint32_t r2[] = {'k', 'z', 0, 0};  // starts inside 'a'..'m'
    const uint32_t r3[] = {'0', '9', 0, 0};
    const SFontFallback e1 = {b.c_str(), nullptr, 1, nullptr, nullptr, 0, r1, 0, 0};
    // First file refused for 'k'..'z'; the second file is taken all the same.
    const SFontFallback e2 = {b.c_str(), nullptr, 1, s.c_str(), nullptr, 1, r2, 0, 0};
    // Has a second file but no first one. The whole entry is passed over, and '5' keeps the
    // advance of the font's own face.
    const SFontFallback e3 = {nullptr, nullptr, 0, s.c_str(), nullptr, 1, r3, 0, 0};
    // The table has no count; the null entry ends it.
    const SFontFallback* table[] = {&e1, &e2, &e3, nullptr};
    EXPECT_EQ(3u, f->AddFallbackFaces(nullptr));
    EXPECT_EQ(0u, f->AddFallbackFaces(table));
    // 'm' lies in both 'a'..'m' and 'k'..'z'. The bold face had it first and keeps it, although
    // the serif face was accepted for the later range.
    EXPECT_EQ(bold.Advance('m'), f->GetAdvance('m'));
    EXPECT_EQ(serif.Advance('w'), f->GetAdvance('w')) << "the second file covers k..z";
    EXPECT_EQ(sans.Advance('5'), f->GetAdvance('5'))
        << "an entry without a first file adds nothing";
    EXPECT_EQ(0.0f, f->GetAdvance(0xE001)) << "private use never gets a glyph";
    f->Release();
}

// The 50 in the entry is a percentage added to the font's size, so the fallback face is opened at
// 18 points and its W compared with one of that size.
TEST_F(GfxFontTest, FallbackSizeFollowsThePercent) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    const std::string b = kFontDir + "FreeSansBold.ttf";
    const uint32_t r[] = {'A', 'Z', 0, 0};
    const SFontFallback e = {b.c_str(), nullptr, 1, nullptr, nullptr, 0, r, 50, 0};
    const SFontFallback* table[] = {&e, nullptr};
    f->AddFallbackFaces(table);
    Reference big("FreeSansBold.ttf", 18);  // 12 x 1.5
    EXPECT_EQ(big.Advance('W'), f->GetAdvance('W'));
    f->Release();
}

TEST_F(GfxFontTest, EnumeratesFaceNames) {
    std::vector<oxa::strings::fstring<char>> names;
    // A null path answers 3 and a file that can't be opened answers 1. Neither adds a name, or the
    // list would hold more than one entry after the good call.
    EXPECT_EQ(3u, EnumFontFaces(nullptr, &names));
    EXPECT_EQ(1u, EnumFontFaces("/nonexistent.ttf", &names));
    EXPECT_EQ(0u, EnumFontFaces((kFontDir + "FreeSerif.ttf").c_str(), &names));
    ASSERT_EQ(1u, names.size());
    EXPECT_STREQ("FreeSerif", names[0].c_str());
}

// The family is FreeSans, so "SANS" matches its end and "Serif" doesn't. A file without a matching
// face answers 8, the same as a file that can't be opened.
TEST_F(GfxFontTest, FaceNamesPickByTheEndOfTheFamilyIgnoringCase) {
    auto* f = new CGUIFont();
    const std::string path = kFontDir + "FreeSans.ttf";
    SFontParams p = {path.c_str(), "SANS", 0, 255, 12, 12, 0, 1};
    EXPECT_EQ(0u, f->Init(nullptr, &p));
    p.face = "Serif";
    EXPECT_EQ(8u, f->Init(nullptr, &p));
    f->Release();
}

// ---- the GUI manager's fonts ---------------------------------------------------------------

class GfxFontTableTest : public testing::GfxModuleTest {
protected:
    // The manager is made once the module is up and released before it goes down, so the fonts it
    // holds are let go while the module still runs.
    void SetUp() override {
        GfxModuleTest::SetUp();
        gui = new CGUIManager();
    }
    void TearDown() override {
        gui->Release();
        GfxModuleTest::TearDown();
    }
    CGUIManager* gui = nullptr;
};

// The three entries are good, bad and good. The failing Init's code 8 comes back, the font before
// it stays registered, and the one after it isn't tried although its file is fine.
TEST_F(GfxFontTableTest, CreateFontsInitialisesAndRegistersUntilTheFirstFailure) {
    const std::string sans = kFontDir + "FreeSans.ttf", bad = kFontDir + "Missing.ttf";
    const SIdRecord id = {CLSID_GUIFont, 1, kModuleId};
    const SFontDesc descs[] = {
        {id, "Sans12", {sans.c_str(), nullptr, 0, 255, 12, 12, 0, 1}, nullptr},
        {id, "Broken", {bad.c_str(), nullptr, 0, 255, 12, 12, 0, 1}, nullptr},
        {id, "Never", {sans.c_str(), nullptr, 0, 255, 12, 12, 0, 1}, nullptr},
    };
    const SFontDescList list = {descs, 3};
    EXPECT_EQ(3u, gui->CreateFonts(nullptr));
    EXPECT_EQ(8u, gui->CreateFonts(&list));
    IGUIFont* f = gui->GetFont("Sans12");
    ASSERT_NE(nullptr, f);
    EXPECT_FLOAT_EQ(12, f->GetPixelSize()[0]);
    EXPECT_EQ(nullptr, gui->GetFont("Broken"));
    EXPECT_EQ(nullptr, gui->GetFont("Never"));
}

TEST_F(GfxFontTableTest, NamesOfEqualHashLiveSideBySide) {
    // Find two names with the same lookup3 hash by brute force over a small
    // space, so that the table has to tell them apart by their bytes.
    std::unordered_map<uint32_t, std::string> seen;
    std::string a, b;
    char name[16];
    // With 32-bit hashes, a first collision is to be expected after some 80,000 names, so the
    // limit of 2,000,000 only ends a search that has gone wrong.
    for (uint32_t i = 0; a.empty(); ++i) {
        std::snprintf(name, sizeof name, "F%u", i);
        const uint32_t h = oxa::hash::hash_bytes(name, static_cast<uint32_t>(std::strlen(name)));
        auto [it, fresh] = seen.emplace(h, name);
        // emplace keeps the entry that is there, so it->second is the earlier name with this hash
        // and name the new one. Filling a ends the loop.
        if (!fresh) a = it->second, b = name;
        ASSERT_LT(i, 2000000u) << "no collision found";
    }
    // These fonts are never initialised: the table deals only in names, pointers and references.
    auto* fa = new CGUIFont();
    auto* fb = new CGUIFont();
    auto* fa2 = new CGUIFont();
    fa->AddRef();  // watch the first font's count across the replacement
    gui->RegisterFont(a.c_str(), fa);
    gui->RegisterFont(b.c_str(), fb);
    EXPECT_EQ(fa, gui->GetFont(a.c_str()));
    EXPECT_EQ(fb, gui->GetFont(b.c_str()));
    // A name that was never registered finds nothing, although it begins with one that was.
    EXPECT_EQ(nullptr, gui->GetFont((a + "x").c_str()));
    gui->RegisterFont(a.c_str(), fa2);  // the same name: the old font is released
    EXPECT_EQ(fa2, gui->GetFont(a.c_str()));
    EXPECT_EQ(fb, gui->GetFont(b.c_str()));
    // The count was 2 after AddRef, and registering took over one of these without adding any. The
    // replacement gave that one back, so this Release drops the last.
    EXPECT_EQ(0u, fa->Release()) << "the table gave its reference back";
}

// ---- drawing -------------------------------------------------------------------------------

class GfxTextDrawTest : public testing::GfxSceneTest {
protected:
    // A white label of `f` at `at`, added to the renderer, showing `text`
    // (which it refers to: the caller keeps it).
    CGUITextLabel* AddWhiteLabel(CGUIFont* f, const std::u16string& text, vec3 at) {
        // The caller owns the returned label and must release it, and f and the text have to stay
        // alive as long as it is drawn.
        auto* label = new CGUITextLabel();
        label->SetFont(f);
        const SMaterial white = Flat(1, 1, 1);
        label->SetMaterial(&white);
        label->SetTextRefW(testing::W(text), 0, 1);
        label->SetPosition(&at);
        renderer->Add(label, 0);
        return label;
    }
};

TEST_F(GfxTextDrawTest, TextIsDrawnWhereTheLabelIs) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 24);
    ASSERT_NE(nullptr, f);
    const std::u16string text = u"HHHH";
    CGUITextLabel* label = AddWhiteLabel(f, text, {40, 100, 0});
    const testing::Pixels p = Draw();
    const int width = static_cast<int>(label->GetTextWidth());
    Reference ref("FreeSans.ttf", 24);
    // bitmap_top is filled in when the glyph is rendered, hence the render flag. It is the height
    // of the H above the baseline, which lies at the label's y.
    FT_Load_Char(ref.face, 'H', FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
    const int capHeight = ref.face->glyph->bitmap_top;
    const uint8_t lit[3] = {255, 255, 255};
    const int inside = testing::CountNear(p, 40, 100, 40 + width + 1, 100 + capHeight + 1, lit, 60);
    // Asks for more than one lit pixel per letter and row on average, a low bar that thin or
    // blurred stems still pass.
    EXPECT_GT(inside, 4 * capHeight) << testing::SaveFrame(p);
    const uint8_t black[3] = {0, 0, 0};
    const int all = kSurface * kSurface;
    const int dark = testing::CountNear(p, 0, 0, kSurface, kSurface, black, 8);
    const int box = (width + 1) * (capHeight + 1);
    // Counts black over the whole surface. If all pixels outside the box are black, the count is
    // at least the surface less the box, whatever is lit inside it.
    EXPECT_GE(dark, all - box) << "nothing lit outside the text's box " << testing::SaveFrame(p);
    // The four H have equal stems: the lit columns repeat with the advance.
    const int adv = static_cast<int>(f->GetAdvance('H'));
    // A row halfway up the letters crosses both stems. The first and the fourth H are compared,
    // three advances apart, so an error in the spacing would have added up by then.
    int row = 100 + capHeight / 2, lit0 = 0, lit3 = 0;
    for (int x = 40; x < 40 + adv; ++x) lit0 += p.at(x, row)[0] > 128;
    for (int x = 40 + 3 * adv; x < 40 + 4 * adv; ++x) lit3 += p.at(x, row)[0] > 128;
    EXPECT_EQ(lit0, lit3);
    // Without this, two empty stretches would pass as equal.
    EXPECT_GT(lit0, 0);
    renderer->Remove(label);
    label->Release();
    f->Release();
}

// 16-bit indices reach 65,536 vertices, which is 16,384 quads of four, so 20,000 characters can't
// fit in one draw. The head falls in the first batch and the tail in the last.
TEST_F(GfxTextDrawTest, LabelsLongerThanOneBatchDrawEveryGlyphOnce) {
    // 20,000 characters on one atlas page: more quads than 16-bit indices
    // reach in one draw. A head and a tail, set apart by spaces, are compared
    // with the same characters drawn alone at the same place; half-transparent
    // white shows a glyph drawn twice as brighter edges.
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    const std::u16string head = u"HeadOfLabel1", tail = u"TailOfLabel2", gap(8, u' ');
    const std::u16string cycle = u"abcdefghijklmnopqrstuvwxyz0123456789";
    std::u16string body;
    // The head and tail take 24 characters and the gaps 16, so the body grows to 19,960, repeating
    // the cycle of 36.
    while (body.size() < 20000 - 2 * head.size() - 2 * gap.size())
        body += cycle[body.size() % cycle.size()];
    const std::u16string text = head + gap + body + gap + tail;
    ASSERT_EQ(20000u, text.size());
    Reference ref("FreeSans.ttf", 12);
    auto advances = [&ref](const std::u16string& t) {
        float sum = 0;
        // Advances are whole pixels, so even the sum over 20,000 of them is exact in a float. The
        // tail of the long label therefore lands on the same pixels as the tail drawn alone.
        for (char16_t c : t) sum += ref.Advance(c);
        return sum;
    };
    const SMaterial halfWhite = Flat(1, 1, 1, 0.5f);
    auto makeLabel = [&](const std::u16string& t) {
        auto* label = new CGUITextLabel();
        label->SetFont(f);
        label->SetMaterial(&halfWhite);
        label->SetTextRefW(testing::W(t), 0, 1);
        return label;
    };
    CGUITextLabel* whole = makeLabel(text);
    EXPECT_FLOAT_EQ(advances(text), whole->GetTextWidth());
    // Each label drawn alone, its left edge at x.
    auto drawAt = [&](CGUITextLabel* label, float x) {
        const vec3 at = {x, 100, 0};
        label->SetPosition(&at);
        renderer->Add(label, 0);
        testing::Pixels p = Draw();
        renderer->Remove(label);
        return p;
    };
    // Pixels that differ in the columns [x0, x1), and pixels lit there.
    auto differ = [](const testing::Pixels& a, const testing::Pixels& b, int x0, int x1) {
        // Compares three bytes per pixel, red, green and blue, without any tolerance.
        int n = 0;
        for (int y = 0; y < kSurface; ++y)
            for (int x = x0; x < x1; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 3) != 0;
        return n;
    };
    const uint8_t black[3] = {0, 0, 0};
    const float space = ref.Advance(' ');
    struct Case {
        const char* what;
        const std::u16string& part;
        float left;  // where the whole label starts
        float partLeft;
    };
    const float end = 220;  // where the tail ends
    const Case cases[] = {
        {"head", head, 40, 40},
        {"tail", tail, end - advances(text), end - advances(tail)},
    };
    for (const Case& c : cases) {
        // The columns of the part and half of its gap on either side.
        const int x0 = std::max(0, static_cast<int>(c.partLeft - 4 * space));
        const int x1 =
            std::min(kSurface, static_cast<int>(c.partLeft + advances(c.part) + 4 * space));
        CGUITextLabel* alone = makeLabel(c.part);
        const testing::Pixels expected = drawAt(alone, c.partLeft);
        const testing::Pixels drawn = drawAt(whole, c.left);
        alone->Release();
        const int lit =
            (x1 - x0) * kSurface - testing::CountNear(expected, x0, 0, x1, kSurface, black, 0);
        EXPECT_GT(lit, 100) << c.what;
        EXPECT_EQ(0, differ(expected, drawn, x0, x1)) << c.what << " " << testing::SaveFrame(drawn);
    }
    size_t quads = 0;
    for (const auto& b : whole->Geometry().batches) {
        EXPECT_LE(b.vertices.size() / STextGeometry::kQuadFloats, STextGeometry::kMaxBatchGlyphs);
        quads += b.vertices.size() / STextGeometry::kQuadFloats;
    }
    // Only the two gaps hold spaces, so 20,000 less 16 gives 19,984 quads over all batches.
    EXPECT_EQ(text.size() - 2 * gap.size(), quads) << "every glyph but the spaces has a quad";
    whole->Release();
    f->Release();
}

TEST_F(GfxTextDrawTest, TextVerticesTakeTheTwoDimensionalVertexBuffersLayout) {
    // Text is drawn from vertices laid out as the 2D vertex buffers' records
    // (SVertex2D: the pictures' quads), so that llvmpipe fetches both with
    // one compiled vertex fetch; the colour slots stay unused.
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    const std::u16string text = u"AB";
    CGUITextLabel* label = AddWhiteLabel(f, text, {10, 10, 0});
    Draw();
    ASSERT_EQ(1u, label->Geometry().batches.size());
    const STextGeometry::SBatch& b = label->Geometry().batches[0];
    // The vertices are a flat array of floats, so a record is counted in floats and copied out
    // with memcpy rather than read through a cast pointer.
    const size_t perRecord = sizeof(SVertex2D) / sizeof(float);
    ASSERT_EQ(2u * 4u * perRecord, b.vertices.size()) << "two quads of four SVertex2D records";
    for (size_t i = 0; i < 8; ++i) {
        SVertex2D v;
        std::memcpy(&v, b.vertices.data() + i * perRecord, sizeof v);
        EXPECT_EQ(0.0f, v.r + v.g + v.b + v.a) << i;
        EXPECT_GE(v.u, 0.0f) << i;
        EXPECT_LE(v.u, 1.0f) << i;
        EXPECT_GE(v.v, 0.0f) << i;
        EXPECT_LE(v.v, 1.0f) << i;
    }
    SVertex2D first, second;
    std::memcpy(&first, b.vertices.data(), sizeof first);
    // A quad takes four records, so the B starts at the fifth.
    std::memcpy(&second, b.vertices.data() + 4 * perRecord, sizeof second);
    EXPECT_LT(first.x, second.x) << "the B's quad after the A's";
    label->Release();
    f->Release();
}

// The geometry remembers the font's glyph generation it was built from. Loading another glyph
// moves the font's number on, and the next draw has to notice the difference and rebuild, although
// the label's own text is the same.
TEST_F(GfxTextDrawTest, NewGlyphsRebuildGeometryBuiltBefore) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    const std::u16string text = u"AB";
    CGUITextLabel* label = AddWhiteLabel(f, text, {10, 10, 0});
    Draw();
    const uint32_t built = label->Geometry().generation;
    EXPECT_TRUE(label->Geometry().valid);
    size_t quads = 0;
    for (const auto& b : label->Geometry().batches)
        quads += b.vertices.size() / STextGeometry::kQuadFloats;
    EXPECT_EQ(2u, quads);
    // Q isn't in the label's text, so asking for its advance is what brings the glyph in.
    f->GetAdvance('Q');  // a new glyph on a page uploaded already
    EXPECT_NE(built, f->GlyphGeneration());
    Draw();
    EXPECT_EQ(f->GlyphGeneration(), label->Geometry().generation);
    renderer->Remove(label);
    label->Release();
    f->Release();
}

TEST_F(GfxTextDrawTest, AnUnseenPassBuildsTheTextAndDrawsNone) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 24);
    ASSERT_NE(nullptr, f);
    const std::u16string text = u"HHHH";
    CGUITextLabel* label = AddWhiteLabel(f, text, {40, 100, 0});
    // The surface is filled with green by hand, a colour that neither the text nor an empty frame
    // has. If all pixels are still green afterwards, the unseen pass neither drew nor cleared.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer->SetUnseen(true);
    const testing::Pixels unseen = Draw();
    const uint8_t green[3] = {0, 255, 0};
    EXPECT_EQ(kSurface * kSurface, testing::CountNear(unseen, 0, 0, kSurface, kSurface, green, 0))
        << testing::SaveFrame(unseen);
    EXPECT_TRUE(label->Geometry().valid) << "the text's geometry waits ready for a seen pass";
    EXPECT_FALSE(label->Geometry().batches.empty());
    renderer->SetUnseen(false);
    const testing::Pixels seen = Draw();
    const uint8_t lit[3] = {255, 255, 255};
    const int width = static_cast<int>(label->GetTextWidth());
    // 24 points are 32 pixels at 96 dpi, so the 40 rows from 100 to 140 have room for the letters.
    EXPECT_GT(testing::CountNear(seen, 40, 100, 40 + width + 1, 140, lit, 60), 4 * 4)
        << testing::SaveFrame(seen);
    renderer->Remove(label);
    label->Release();
    f->Release();
}

// Spaces count towards the width but leave no batch behind, so the label must cope with having
// text and no geometry. The tolerance of 0 allows not even a faint pixel.
TEST_F(GfxTextDrawTest, SpacesDrawNothing) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 12);
    ASSERT_NE(nullptr, f);
    auto* label = new CGUITextLabel();
    label->SetFont(f);
    const SMaterial white = Flat(1, 1, 1);
    label->SetMaterial(&white);
    const std::u16string text = u"   ";
    label->SetTextRefW(testing::W(text), 0, 1);
    EXPECT_FLOAT_EQ(3 * f->GetAdvance(' '), label->GetTextWidth());
    const vec3 at = {10, 10, 0};
    label->SetPosition(&at);
    renderer->Add(label, 0);
    const testing::Pixels p = Draw();
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(kSurface * kSurface, testing::CountNear(p, 0, 0, kSurface, kSurface, black, 0));
    EXPECT_TRUE(label->Geometry().batches.empty());
    renderer->Remove(label);
    label->Release();
    f->Release();
}

TEST_F(GfxTextDrawTest, AButtonDrawsItsFaceAndItsCaptionThroughTheGUIManager) {
    CGUIFont* f = MakeFont("FreeSans.ttf", 24);
    ASSERT_NE(nullptr, f);
    auto* gui = new CGUIManager();
    renderer->Add(gui, 0);
    auto* button = new CGUIButton();
    auto* face = new CRectangle();
    face->SetBoxes(0, 0, 120, 40);
    const SMaterial blue = Flat(0, 0, 1);
    face->SetMaterial(&blue);
    // The face's box is relative to the button. With the button at 50, 60, it covers 50 to 170
    // across and 60 to 100 up.
    button->SetFace(0, face);
    auto* caption = new CGUITextLabel();
    caption->SetFont(f);
    const SMaterial white = Flat(1, 1, 1);
    caption->SetMaterial(&white);
    const std::u16string text = u"OK";
    caption->SetTextRefW(testing::W(text), 0, 1);
    // The caption is drawn before the faces (a face would cover it): put it
    // beside the face to see it.
    const vec3 inset = {130, 10, 0};
    // The caption's position is relative to the button too: 50 + 130 and 60 + 10 put it at 180,
    // 70, clear of the face, which ends at 170.
    caption->SetPosition(&inset);
    button->SetCaption(caption);
    const vec3 at = {50, 60, 0};
    button->SetPosition(&at);
    gui->AddItem(button);
    const testing::Pixels p = Draw();
    const uint8_t blueRGB[3] = {0, 0, 255}, whiteRGB[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // Half of the face's 4,800 pixels is enough to show that it was drawn in the right place.
    EXPECT_GT(testing::CountNear(p, 50, 60, 170, 100, blueRGB, 8), 120 * 40 / 2)
        << testing::SaveFrame(p);
    const int w = static_cast<int>(caption->GetTextWidth());
    EXPECT_GT(testing::CountNear(p, 180, 70, 180 + w + 1, 100, whiteRGB, 60), 20)
        << "the caption at its place in the button " << testing::SaveFrame(p);
    // The caption would show up here if its position were taken without the button's, or if it
    // were drawn at the origin.
    EXPECT_EQ(0, testing::CountNear(p, 0, 0, 50, kSurface, whiteRGB, 100));
    EXPECT_EQ(kSurface * 50, testing::CountNear(p, 0, 0, kSurface, 50, black, 8))
        << "nothing below the button";
    renderer->Remove(gui);
    gui->Release();
    f->Release();
}

}  // namespace
}  // namespace ovix::gfx

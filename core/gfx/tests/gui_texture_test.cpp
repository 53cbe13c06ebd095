// GUI items with texture parts, drawn headless: button faces re-anchored on
// their centres and slider rails laid out from their pixel size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ovixgfx/button.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/slider.h"
#include "ovixgfx/texture.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

// A w x h picture, red left of `split` and green from there.
void WriteSplitPng(const std::string& path, int w, int h, int split) {
    Pixels p;
    p.width = w, p.height = h;
    // The cast comes first so that the whole product is worked out in size_t rather than int.
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = &p.rgba[(static_cast<size_t>(y) * w + x) * 4];
            // Every pixel is opaque. With w = 48 and split = 24, columns 0 to 23 are red and 24 to
            // 47 green, so a picture that is shifted, mirrored or scaled gives itself away by
            // colour.
            d[0] = x < split ? 255 : 0, d[1] = x < split ? 0 : 255, d[2] = 0, d[3] = 255;
        }
    ASSERT_TRUE(testing::WritePng(path, p));
}

// Gives each test a temporary folder of its own holding split.png, and makes it the device's
// resource folder so that Load can ask for the picture by its bare name.
class GfxGUITextureTest : public testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        // mkdtemp writes the chosen name over the six X's in place, so this has to be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/gfx_guitexXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder = dir;
        device->SetResourceFolder(folder.c_str());
        WriteSplitPng(folder + "/split.png", 48, 24, 24);
    }
    void TearDown() override {
        GfxSceneTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    CTexture* Load() {
        auto* t = new CTexturePNG();
        STextureLoadParams p = {};
        p.device = device;
        p.name = "split.png";
        p.noSharing = 1;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return.
        EXPECT_EQ(0u, t->Load(&p, sizeof p));
        return t;
    }
    // Reads a vertex back from the texture's own buffer, in local units: a face standing at x =
    // 124 can still have its first corner at -24.
    static SVertex3D Corner(ITexture* t, uint32_t i) {
        SVertex3D v = {};
        EXPECT_TRUE(t->GetVertexBuffer()->GetVertex3D(i, &v));
        return v;
    }
    // Red and green halves of the 48 x 24 picture with its corner at (x, y).
    static void ExpectPicture(const Pixels& px, int x, int y) {
        const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
        // Each half is 24 x 24; leaving out one pixel on every side gives 22 x 22, so edge pixels
        // do not decide the result. The upper bounds are exclusive: x + 1 to x + 23 is 22 columns.
        EXPECT_EQ(22 * 22, testing::CountNear(px, x + 1, y + 1, x + 23, y + 23, red, 8))
            << testing::SaveFrame(px);
        EXPECT_EQ(22 * 22, testing::CountNear(px, x + 25, y + 1, x + 47, y + 23, green, 8))
            << testing::SaveFrame(px);
    }

    std::string folder;
};

TEST_F(GfxGUITextureTest, CentreFacesReanchorsTextureFacesWithoutMovingThePicture) {
    auto* button = new CGUIButton();
    CTexture* faces[2] = {Load(), Load()};
    const vec3 at = {100, 100, 0};
    for (uint32_t i = 0; i < 2; ++i) {
        faces[i]->SetPosition(&at);
        button->SetFace(i, faces[i]);
    }
    auto* plain = new CRectangle();
    // This box has its corner at the origin just like the textures' boxes, so it would move
    // visibly if the centring took in every kind of face.
    plain->SetBoxes(0, 0, 10, 10);
    const vec3 corner = {10, 10, 0};
    plain->SetPosition(&corner);
    button->SetFace(2, plain);

    button->CentreFaces();
    // Half of 48 x 24 is (24, 12). The vertices and boxes shift by minus that and the position by
    // plus that, so the left edge is still at 124 - 24 = 100.
    for (CTexture* t : faces) {
        const SVertex3D first = Corner(t, 0), second = Corner(t, 1), third = Corner(t, 2);
        EXPECT_FLOAT_EQ(-24, first.x);
        EXPECT_FLOAT_EQ(12, first.y);
        EXPECT_FLOAT_EQ(24, second.x);
        EXPECT_FLOAT_EQ(-12, third.y);
        EXPECT_FLOAT_EQ(0, first.u) << "texture coordinates stay";
        EXPECT_FLOAT_EQ(-24, t->boundingBox[0]);
        EXPECT_FLOAT_EQ(-12, t->boundingBox[1]);
        EXPECT_FLOAT_EQ(24, t->boundingBox[2]);
        EXPECT_FLOAT_EQ(12, t->boundingBox[3]);
        EXPECT_FLOAT_EQ(-24, t->eventBox[0]);
        EXPECT_FLOAT_EQ(12, t->eventBox[3]);
        EXPECT_FLOAT_EQ(124, t->GetPosition()->x);
        EXPECT_FLOAT_EQ(112, t->GetPosition()->y);
    }
    EXPECT_FLOAT_EQ(10, plain->GetPosition()->x) << "only textures are re-anchored";
    EXPECT_FLOAT_EQ(10, plain->boundingBox[2]);

    // The box is already centred on the origin, so a second call has nothing left to shift. Adding
    // half the size again would put the face at 148.
    button->CentreFaces();
    EXPECT_FLOAT_EQ(124, faces[0]->GetPosition()->x) << "a centred face stays where it is";
    EXPECT_FLOAT_EQ(-24, Corner(faces[0], 0).x);

    // The picture is where it was before.
    button->SetVisible(1);
    renderer->Add(button, 0);
    ExpectPicture(Draw(), 100, 100);

    // Scaled by 2 it now grows about its centre (124, 112).
    const vec3 twice = {2, 2, 1};
    // At twice the size the picture covers 124 - 48 = 76 to 172 across and 112 - 24 = 88 to 136 in
    // height. The two windows below stay one pixel inside the outer edges and three away from the
    // colour change at 124.
    faces[0]->SetScale(&twice);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0};
    EXPECT_EQ(44 * 44, testing::CountNear(px, 77, 89, 121, 133, red, 8)) << testing::SaveFrame(px);
    EXPECT_EQ(44 * 44, testing::CountNear(px, 127, 89, 171, 133, green, 8));
    renderer->Remove(button);
    button->Release();
}

TEST_F(GfxGUITextureTest, TextureRailTakesItsBoxesFromItsPixelSizeAtTheSlidersScale) {
    struct Case {
        // The expected box is 48 * sx + 1 wide and 24 * sy high: 97 x 12 at scale 2 x 0.5. The
        // extra unit is in the width only. The third case shows that margins leave this box alone.
        float sx, sy;
        float margins[4];
        float width, height;  // of the rail's bounding box
    } cases[] = {
        {1, 1, {0, 0, 0, 0}, 49, 24},
        {2, 0.5f, {0, 0, 0, 0}, 97, 12},
        {1, 1, {-2, -3, 4, 5}, 49, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.sx << " x " << c.sy);
        auto* slider = new CGUISlider();
        const vec3 s = {c.sx, c.sy, 1};
        slider->SetScale(&s);
        slider->SetThumbMargins(c.margins);
        auto* thumb = new CRectangle();
        // The thumb is taller than the rail in all cases, so the rail has to be moved to sit on
        // its middle: by (40 - 24) / 2 = 8, or by 14 when the rail is 12 high.
        thumb->SetBoxes(0, 0, 8, 40);
        slider->SetFace(0, thumb);
        CTexture* rail = Load();
        // A scale other than 1 is put on the rail beforehand, so the checks below can tell a reset
        // from a value that was simply never touched.
        const vec3 big = {3, 3, 3};
        rail->SetScale(&big);
        slider->SetCaption(rail);
        EXPECT_TRUE(slider->IsHorizontal());
        const vec3* rs = rail->GetScale();
        EXPECT_FLOAT_EQ(1, rs->x) << "the rail is drawn at its own size";
        EXPECT_FLOAT_EQ(1, rs->y);
        EXPECT_FLOAT_EQ(1, rs->z);
        EXPECT_FLOAT_EQ(0, rail->boundingBox[0]);
        EXPECT_FLOAT_EQ(0, rail->boundingBox[1]);
        EXPECT_FLOAT_EQ(c.width, rail->boundingBox[2]);
        EXPECT_FLOAT_EQ(c.height, rail->boundingBox[3]);
        // The event box is the bounding box with a margin added to each edge. In the third case
        // that gives -2, -3, 4 + 49 = 53 and 5 + 24 = 29.
        EXPECT_FLOAT_EQ(c.margins[0], rail->eventBox[0]);
        EXPECT_FLOAT_EQ(c.margins[1], rail->eventBox[1]);
        EXPECT_FLOAT_EQ(c.margins[2] + c.width, rail->eventBox[2]);
        EXPECT_FLOAT_EQ(c.margins[3] + c.height, rail->eventBox[3]);
        // The rail length is the texture's 48 units: the thumb of 8 travels 40
        // (and the margins' difference, which the layout's box no longer holds).
        const float travel = 40 + c.margins[2] - c.margins[0];
        slider->SetValue(100, 0);
        EXPECT_FLOAT_EQ(travel, thumb->GetPosition()->x);
        EXPECT_FLOAT_EQ((40 - c.height) * 0.5f, rail->GetPosition()->y) << "centred on the thumb";
        // Laid out again (a later update pass), the boxes do not creep.
        slider->SetRange(0, 100);
        // A layout that started from its own last result would add the extra unit again and give
        // 50 instead of 49.
        EXPECT_FLOAT_EQ(c.width, rail->boundingBox[2]);
        EXPECT_FLOAT_EQ(travel, thumb->GetPosition()->x);
        slider->Release();
    }
}

TEST_F(GfxGUITextureTest, SliderDrawsItsTextureRailUnderTheThumb) {
    auto* slider = new CGUISlider();
    auto* thumb = new CRectangle();
    // As high as the rail, so centring moves neither of them and both stand with their lower edge
    // at y = 100.
    thumb->SetBoxes(0, 0, 8, 24);
    SMaterial blue = Flat(0, 0, 1);
    thumb->SetMaterial(&blue);
    slider->SetFace(0, thumb);
    slider->SetCaption(Load());
    // The range equals the travel of 40, so one step of the value is one unit of movement and the
    // value 40 puts the thumb at the far end.
    slider->SetRange(0, 40);
    slider->SetValue(40, 0);
    const vec3 at = {100, 100, 0};
    slider->SetPosition(&at);
    renderer->Add(slider, 0);
    const Pixels px = Draw();
    const uint8_t red[3] = {255, 0, 0}, bluePx[3] = {0, 0, 255};
    EXPECT_EQ(22 * 22, testing::CountNear(px, 101, 101, 123, 123, red, 8))
        << testing::SaveFrame(px);
    // Travel 48 - 8 = 40: the thumb sits over the rail's last 8 units.
    EXPECT_EQ(6 * 22, testing::CountNear(px, 141, 101, 147, 123, bluePx, 8))
        << testing::SaveFrame(px);
    renderer->Remove(slider);
    slider->Release();
}

}  // namespace
}  // namespace ovix::gfx

// The control builders on the headless toolkit: square buttons' default
// frames and icons, group areas that show nothing until switched on, radio
// rows spaced and labelled by position, LED cross-fades that start only on a
// real change, labelled sliders with their derived track and mirrored rows,
// and value boxes.
#include "ui/widgets/controls/builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ovixgfx/animator.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"
#include "ui/widgets/controls/radio_buttons.h"
#include "ui/widgets/controls/sliders.h"
#include "ui/widgets/widget_fixture.h"
#include "util/player_context.h"

namespace ovix::mp::ui {
namespace {

namespace gfx = ovix::gfx;
using testing::WidgetTest;

// Reinterprets the pointer without copying, so the result lives as long as the text passed in; the
// string literals used here last for the whole run.
const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

TEST(ControlNames, FontNamesAndThaiTexts) {
    // A null name stands for a size that has no font: 13 is found, while 15 is refused in both
    // weights and nothing nearer is substituted.
    struct FontCase {
        int32_t size;
        bool bold;
        const char* name;
    } fonts[] = {{10, false, "FreeSans10"}, {20, true, "FreeSansBold20"}, {13, false, "FreeSans13"},
                 {15, false, nullptr},      {15, true, nullptr},          {0, false, nullptr}};
    for (const FontCase& c : fonts) {
        const char* got = GetFontName(c.size, c.bold);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, got) << c.size;
        else
            EXPECT_STREQ(c.name, got) << c.size;
    }
    struct ThaiCase {
        const char16_t* text;
        bool thai;
    } texts[] = {
        {u"", false},
        {u"\u0E2A\u0E27\u0E31", true},  // three Thai letters
        {u"\u0E2A 12, !?", true},       // digits, spaces and punctuation are neutral
        {u"\u0E2AAB", false},           // one Thai letter against two Latin
        {u"\u0E2A\u0E27A", true},
        {u"\u0E2A\uFF01\uFF1A\uFF3B", true},  // full-width punctuation is neutral
        {u"ABC", false},
    };
    for (const ThaiCase& c : texts) EXPECT_EQ(c.thai, IsMostlyThai(W(c.text)));
    // Null counts as no text and gives the same answer as the empty string.
    EXPECT_FALSE(IsMostlyThai(nullptr));
    char buffer[128];
    EXPECT_EQ(5, FormatNameNumber(buffer, "Pin", 12));
    EXPECT_STREQ("Pin12", buffer);
    const std::string long_tag(300, 'x');
    // The whole name would need 300 + 5 = 305 characters. The result is the length actually
    // stored, 127 plus the terminator in the 128-byte buffer, not the wanted length that snprintf
    // would return.
    EXPECT_EQ(127, FormatName128(buffer, "But[%s]", long_tag.c_str()));
    EXPECT_EQ(127u, std::strlen(buffer));
}

class ControlBuildersTest : public WidgetTest {};

TEST_F(ControlBuildersTest, SquareButtonFramesIconsAndLabels) {
    gfx::IRenderableGroup* parent = Parent(200, 100);
    struct Case {
        const char* name;
        bool icon;         // the record names only icons
        bool withText;     // a UTF-8 label
        bool faceIsGroup;  // the state image is a frame group (else the icon itself)
    } cases[] = {
        {"tag and callback only", false, false, true},
        {"icons only", true, false, false},
        {"with text", false, true, true},
    };
    for (const Case& c : cases) {
        // The parameters are built anew for every case because CreateButton writes the label it
        // made back into them, and a label from the case before would spoil the check for none.
        SButtonParams p;
        p.device = device;
        p.parent = parent;
        p.tag = "T";
        p.click = [](int32_t, gfx::IRenderable*) {};
        if (c.icon)
            for (auto& icon : p.icons) icon.file = "icon_search.png";
        if (c.withText) p.text = "ok";
        gfx::IGUIButton* b = CreateButton(p);
        ASSERT_NE(nullptr, b) << c.name;
        EXPECT_STREQ("But[T]", b->GetName());
        for (uint32_t i = 0; i < 3; ++i) {
            gfx::IRenderable* face = b->GetFace(i);
            ASSERT_NE(nullptr, face) << c.name << " state " << i;
            // With icons alone the icon's texture is the face itself; without icons the builder
            // makes a frame, which is a group. Code that treats a face as a texture has to check
            // its kind first.
            EXPECT_EQ(c.faceIsGroup ? gfx::KIND_GROUP : gfx::KIND_TEXTURE, face->GetKind())
                << c.name;
        }
        EXPECT_EQ(c.withText, p.label != nullptr) << c.name;
        if (c.withText) {
            EXPECT_EQ(u"OK", TextOf(p.label)) << "labels are upper-cased";
            EXPECT_EQ("FreeSansBold12", FontOf(p.label));
            EXPECT_NE(nullptr, b->GetOverlayGroup()->FindByName("Label-BACK"));
        }
        // Touch area from the origin over the button's size in units.
        EXPECT_FLOAT_EQ(0, b->eventBox[0]);
        EXPECT_FLOAT_EQ(30, b->eventBox[2]);
    }
}

TEST_F(ControlBuildersTest, ThaiFontFollowsTheWideLabelOnly) {
    host.thai = true;
    gfx::IRenderableGroup* parent = Parent(200, 100);
    struct Case {
        const char* text;
        const char16_t* textW;
        const char* font;
        const char* expected;
    } cases[] = {
        {nullptr, u"\u0E2A\u0E27\u0E31", "FreeSansBold12", "FreeSansBold14"},
        {"\xE0\xB8\xAA\xE0\xB8\xA7", nullptr, "FreeSansBold12", "FreeSansBold12"},  // UTF-8 only
        {nullptr, u"\u0E2A\u0E27\u0E31", "FreeSans16", "FreeSans16"},  // not the default font
        {nullptr, u"ABC", "FreeSansBold12", "FreeSansBold12"},
    };
    for (const Case& c : cases) {
        SButtonParams p;
        p.device = device;
        p.parent = parent;
        p.text = c.text;
        p.textW = c.textW != nullptr ? W(c.textW) : nullptr;
        p.font = c.font;
        ASSERT_NE(nullptr, CreateButton(p));
        EXPECT_EQ(c.expected, FontOf(p.label)) << c.font;
    }
}

TEST_F(ControlBuildersTest, TextLabelOfAMissingKeyShowsTheKeyUpperCased) {
    gfx::IRenderableGroup* parent = Parent(200, 40);
    gfx::IGUITextLabel* label = CreateTextLabel(parent, "lbl__no_such_key", 0, 6);
    ASSERT_NE(nullptr, label);
    // The lookup of an unknown key ends with the key itself as the text, so a missing translation
    // stays visible on the screen.
    EXPECT_EQ(u"LBL__NO_SUCH_KEY", TextOf(label));
    EXPECT_EQ("FreeSansBold8", FontOf(label));
    // Above the parent's top edge, centred: 16 characters of 10 units.
    EXPECT_FLOAT_EQ((200 - 160) / 2.0f, label->GetPosition()->x);
    // 46 is the parent's height of 40 plus the offset of 6 passed to the builder.
    EXPECT_FLOAT_EQ(46, label->GetPosition()->y);
    EXPECT_EQ(nullptr, CreateTextLabel(nullptr, "X", 0, 0));
}

// A caption too wide for its room is cut as list rows cut theirs (the first
// letters and three full stops within the room) and centred again; a wider
// room, or none, gives the whole text back, and one that fits is kept.
TEST_F(ControlBuildersTest, FittedCaptionsAreCutToTheirRoomAndWholeAgainWhenItGrows) {
    gfx::IRenderableGroup* parent = Parent(200, 40);
    gfx::IGUITextLabel* label = CreateTextLabel(parent, "lbl__no_such_key", 0, 6);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(label, CaptionOf(parent));
    // One label goes through all rooms in this order, so most rows start from text that is already
    // cut. Going from 100 to 159.5 must bring letters back, which works only if the full caption
    // is remembered. At 159.5 the stops leave 129.5, room for 12 letters, of which 11 are kept.
    const struct {
        float room;
        const char16_t* text;
    } cases[] = {
        {160, u"LBL__NO_SUCH_KEY"},  // 16 characters of 10 units fit exactly
        {100, u"LBL__N..."},         // 100 less the stops' 30 hold 7, one fewer kept
        {159.5f, u"LBL__NO_SUC..."}, {300, u"LBL__NO_SUCH_KEY"}, {50, u"L..."},
        {0, u"LBL__NO_SUCH_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        FitTextLabel(label, c.room);
        const std::u16string text = TextOf(label);
        EXPECT_EQ(c.text, text);
        const float width = label->boundingBox[2] - label->boundingBox[0];
        EXPECT_FLOAT_EQ(10.0f * static_cast<float>(text.size()), width);
        // A room of 0 means no limit, so the width has nothing to be compared with.
        if (c.room > 0) {
            EXPECT_LE(width, c.room);
        }
        // The centring uses the cut width: "LBL__N..." is 90 units wide and so moves to x 55,
        // where the full caption of 160 stands at 20.
        EXPECT_FLOAT_EQ((200 - width) / 2, label->GetPosition()->x);
        EXPECT_FLOAT_EQ(46, label->GetPosition()->y);
    }
    // A label of another maker is left alone.
    FitTextLabel(nullptr, 10);
    // Asking for the caption of no parent is allowed and finds none.
    EXPECT_EQ(nullptr, CaptionOf(nullptr));
}

TEST_F(ControlBuildersTest, GroupAreaShowsNothingUntilSwitchedOn) {
    gfx::IRenderableGroup* parent = Parent(256, 256);
    SAreaParams p;
    p.device = device;
    p.parent = parent;
    p.tag = "AREA";
    p.position[0] = 40, p.position[1] = 40;
    p.size[0] = 100, p.size[1] = 60;
    // Three clearly different colours, so that the drawn pixels tell which state's colour was
    // used. The first one must not appear: with the defaults the off state has no face at all.
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    std::copy(red, red + 4, p.colours[0]);
    std::copy(green, green + 4, p.colours[1]);
    std::copy(blue, blue + 4, p.colours[2]);
    gfx::IGUIButton* area = CreateGroupArea(p);
    ASSERT_NE(nullptr, area);
    EXPECT_STREQ("GArea[AREA]", area->GetName());
    EXPECT_EQ(nullptr, area->GetFace(0)) << "no off image with the defaults";
    const uint8_t black[3] = {0, 0, 0}, g8[3] = {0, 255, 0};
    gfxt::Pixels px = Draw();
    // All 6000 pixels of the area still have the background's black. The frame is saved only when
    // the check fails, since the streamed message is not evaluated otherwise.
    EXPECT_EQ(100 * 60, gfxt::CountNear(px, 40, 40, 140, 100, black, 8)) << gfxt::SaveFrame(px);
    // Value 1 selects the second colour, green.
    area->SetValue(1, 0);
    px = Draw();
    EXPECT_EQ(100 * 60, gfxt::CountNear(px, 40, 40, 140, 100, g8, 8)) << gfxt::SaveFrame(px);
    // The strip to the right of the area must stay free of green, which shows that the fill keeps
    // to the given size.
    EXPECT_EQ(0, gfxt::CountNear(px, 141, 40, 200, 100, g8, 8));
}

TEST_F(ControlBuildersTest, PlacementHelpers) {
    gfx::IRenderableGroup* parent = Parent(300, 100);
    auto* item = new gfx::CRectangle();
    item->SetBoxes(0, 0, 20, 10);
    // cell (300 - 20) / 4 = 70: index 1 at 70 + (70 - 20 + 20) / 2.
    EXPECT_FLOAT_EQ(105, CenterX(item, 0, 1, 4, 300, 20));
    EXPECT_FLOAT_EQ(105, CenterXInParent(parent, item, 1, 4, 20));
    // Without the margin a cell is 300 / 4 = 75 wide, so index 1 starts at 75 and the 20-unit item
    // is moved in by (75 - 20) / 2 = 27.5.
    EXPECT_FLOAT_EQ(75 + 27.5f, CenterXInParentUnits(parent, item, 1, 4));
    float xy[2];
    // Here both axes are centred: cell 0 of 2 is 150 wide, giving (150 - 20) / 2 = 65, and the
    // height gives (100 - 10) / 2 = 45.
    CenterXYInParentUnits(parent, item, 0, 2, xy);
    EXPECT_FLOAT_EQ(65, xy[0]);
    EXPECT_FLOAT_EQ(45, xy[1]);
    item->eventBox[0] = 0, item->eventBox[1] = 0, item->eventBox[2] = 40, item->eventBox[3] = 20;
    // The 40 x 20 touch area becomes 20 x 10 around the same centre, so x runs from 10 to 30 and y
    // from 5 to 15.
    ShrinkTouchArea(item);
    EXPECT_FLOAT_EQ(10, item->eventBox[0]);
    EXPECT_FLOAT_EQ(30, item->eventBox[2]);
    EXPECT_FLOAT_EQ(5, item->eventBox[1]);
    EXPECT_FLOAT_EQ(15, item->eventBox[3]);
    // The test made the item with new and gives its own reference back through Release instead of
    // deleting it.
    item->Release();
}

// Radio rows and LED fades.
class RadioButtonsTest : public WidgetTest {
protected:
    static SRadioGroupParams Group(gfx::IDevice* device, gfx::IRenderableGroup* parent, int n) {
        SRadioGroupParams g;
        g.device = device;
        g.parent = parent;
        // A width of 0 asks the builder to derive the spacing from the parent's width.
        g.itemWidth = 0;
        g.items.resize(n);
        return g;
    }
};

TEST_F(RadioButtonsTest, RowsOfDerivedWidthAreSpacedAsFourOrMore) {
    gfx::IRenderableGroup* parent = Parent(300, 100);
    // The parent's 300 less 20 leaves 280, divided by the number of items but by at least 4. One
    // to four items therefore stand 70 apart, five stand 56 apart and six about 46.67, so short
    // rows keep the same grid as a row of four.
    struct Case {
        int count;
        float spacing;
    } cases[] = {
        {1, 70}, {3, 70}, {4, 70}, {5, 56}, {6, 280.0f / 6},
    };
    for (const Case& c : cases) {
        SRadioGroupParams g = Group(device, parent, c.count);
        ASSERT_NE(nullptr, CreateRadioGroup(g)) << c.count;
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(c.spacing * i, g.items[i].button->GetPosition()->x, 1e-3)
                << c.count << " items, item " << i;
    }
}

// Knows a single key and returns any other key unchanged, which is how the provider says that it
// has no text.
class GermanTexts : public util::ITextProvider {
public:
    std::string GetLocalizedText(const char* key) override {
        return std::strcmp(key, "LBL__LOUD") == 0 ? "Laut" : key;
    }
};

TEST_F(RadioButtonsTest, ItemsAreLabelledByTextKeyOrPosition) {
    GermanTexts texts;
    util::SetTextProvider(&texts);
    gfx::IRenderableGroup* parent = Parent(300, 100);
    SRadioGroupParams g = Group(device, parent, 4);
    // The selection counts from 0, so this is the item labelled "#3".
    g.selected = 2;
    g.items[1].key = "LBL__LOUD";
    g.items[3].text.assign(W(u"Own"), 3);
    g.items[3].key = "LBL__LOUD";  // the own text wins
    ASSERT_NE(nullptr, CreateRadioGroup(g));
    // The provider is a local object, so the shared pointer is cleared before it goes out of
    // scope. The checks below read texts the labels already hold.
    util::SetTextProvider(nullptr);
    const char16_t* expected[] = {u"#1", u"Laut", u"#3", u"Own"};
    // A label made from a key or a position is named after the text it shows; one with its own
    // text gets an empty name and cannot be found by it.
    const char* names[] = {"Lbl[#1]", "Lbl[Laut]", "Lbl[#3]", ""};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(nullptr, g.items[i].label) << i;
        EXPECT_EQ(expected[i], TextOf(g.items[i].label)) << i;
        EXPECT_STREQ(names[i], g.items[i].label->GetName()) << i;
        char pin[32];
        // Button names count from 0 while the fallback labels count from 1: "Pin[ID-0]" belongs to
        // "#1".
        std::snprintf(pin, sizeof pin, "Pin[ID-%d]", i);
        EXPECT_STREQ(pin, g.items[i].button->GetName());
        EXPECT_EQ(i == 2 ? 1 : 0, g.items[i].button->GetValue()) << i;
    }
    EXPECT_EQ(0u, device->GetAnimatorCount()) << "the builder sets states without fades";
}

TEST_F(RadioButtonsTest, SwitchingFadesOnlyOnARealChange) {
    gfx::IRenderableGroup* parent = Parent(256, 256);
    // The steps build on each other, since one button runs through all of them. A touch that
    // changes the value starts two fades, one for each image, from the full alphas of the old
    // state; that is why the touch back to 0 in the fifth row begins at 1 and 0 although the
    // fade-in was not finished.
    struct Step {
        int32_t value;
        uint32_t cause;           // 1: a touch toggled it, 0: code set it
        uint32_t animators;       // running afterwards
        float onAlpha, offAlpha;  // the LED alphas right after the call
    } steps[] = {
        {1, 0, 0, 1, 0},                   // code: the alphas jump, no animator
        {0, 0, 0, 0, 1}, {1, 1, 2, 0, 1},  // a touch: both images fade, the on image from 0
        {1, 1, 2, 0, 1},                   // on again: nothing starts
        {0, 1, 2, 1, 0},                   // off while fading in: the new fades replace the old
        {1, 0, 0, 1, 0},                   // code cuts the fades short
        {0, 1, 2, 1, 0},
    };
    SRadioButtonParams p;
    p.device = device;
    p.parent = parent;
    gfx::IGUIButton* b = CreateRadioButton(p);
    ASSERT_NE(nullptr, b);
    for (const Step& s : steps) {
        b->SetValue(s.value, s.cause);
        EXPECT_EQ(s.animators, device->GetAnimatorCount()) << s.value << "/" << s.cause;
        EXPECT_FLOAT_EQ(s.onAlpha, ImageAlpha(b->GetFace(1)));
        EXPECT_FLOAT_EQ(s.offAlpha, ImageAlpha(b->GetFace(0)));
        // The number of held frame-rate requests must follow the animators even when fades are
        // replaced or cut short, otherwise the host would be kept drawing fast for nothing.
        EXPECT_EQ(static_cast<int>(s.animators), host.held) << "one 10 ms request per fade";
    }
    // Three of the steps are touches with a real change, and two fades each make six requests. The
    // repeated touch on value 1 adds none.
    EXPECT_EQ(std::vector<int32_t>(6, 10), host.requests);
    // The fades run out within 500 ms and give their requests back.
    for (int i = 0; i < 60; ++i) Draw();
    EXPECT_EQ(0u, device->GetAnimatorCount());
    EXPECT_EQ(0, host.held);
    // Once the fades are over both alphas are 1 and visibility alone decides which LED is seen, so
    // a later switch by code does not find an image left transparent.
    EXPECT_FLOAT_EQ(1, ImageAlpha(b->GetFace(0))) << "alphas return to full";
    EXPECT_FLOAT_EQ(1, ImageAlpha(b->GetFace(1)));
    EXPECT_FALSE(b->GetFace(1)->IsVisible()) << "the faded-out LED is hidden";
    EXPECT_TRUE(b->GetFace(0)->IsVisible());
    // Off: the grey LED tinted with "button_fg"; on: the white one in "button_led".
    const uint8_t off[3] = {54, 55, 61}, on[3] = {223, 0, 0};
    gfxt::Pixels px = Draw();
    // The counted square leaves out a rim of 2 pixels around the 30 x 30 LED, so its edge does not
    // affect the count.
    EXPECT_EQ(26 * 26, gfxt::CountNear(px, 2, 2, 28, 28, off, 12)) << gfxt::SaveFrame(px);
    b->SetValue(1, 0);
    px = Draw();
    EXPECT_EQ(26 * 26, gfxt::CountNear(px, 2, 2, 28, 28, on, 12)) << gfxt::SaveFrame(px);
}

TEST_F(RadioButtonsTest, LabelPlacementTenPutsTheLabelRightOfTheLed) {
    gfx::IRenderableGroup* parent = Parent(300, 100);
    struct Case {
        // Placements 0 and 20 centre the label across the LED, (30 - 20) / 2 = 5, and put it 10
        // past its height, at 40. Placement 10 turns this round: x is 30 + 10 = 40 and y is (30 -
        // 10) / 2 = 10.
        int32_t placement;
        float x, y;  // for a 30 x 30 LED and a label 2 characters of 10 wide, 10 high
    } cases[] = {{0, 5, 40}, {20, 5, 40}, {10, 40, 10}, {5, 30, 30}};
    for (const Case& c : cases) {
        SRadioButtonParams p;
        p.device = device;
        p.parent = parent;
        p.text = "ab";
        p.labelPlacement = c.placement;
        ASSERT_NE(nullptr, CreateRadioButton(p));
        ASSERT_NE(nullptr, p.label);
        EXPECT_FLOAT_EQ(c.x, p.label->GetPosition()->x) << c.placement;
        EXPECT_FLOAT_EQ(c.y, p.label->GetPosition()->y) << c.placement;
    }
}

// Sliders and value boxes.
class SlidersTest : public WidgetTest {};

TEST_F(SlidersTest, DerivedTrackWidthRangeAndValueText) {
    // With a value box the row's 280 units are stretched and the box's 80 are then taken off
    // unstretched: at 1.5 that is 420 - 80 = 340. Without a box the track is 290 units times the
    // stretch.
    struct Case {
        float sx;
        bool valueBox;
        float trackWidth;
    } cases[] = {
        {1, true, 280 * 1 - 80},
        {1.5f, true, 280 * 1.5f - 80},
        {1, false, 290},
        {2, false, 2 * 290},
    };
    for (const Case& c : cases) {
        // The stretch is read from shared display metrics, so it is set before the parent and the
        // slider are built.
        gfx::DisplayMetrics().unitStretch[0] = c.sx;
        gfx::IRenderableGroup* parent = Parent(300, 60);
        SSliderParams p;
        p.device = device;
        p.parent = parent;
        p.tag = "VOL";
        p.valueBox = c.valueBox;
        ASSERT_NE(nullptr, CreateSlider(p)) << c.sx;
        ASSERT_NE(nullptr, p.slider);
        EXPECT_STREQ("Sld[VOL]", p.slider->GetName());
        // The slider keeps its track in the caption slot, which is where its width can be
        // measured.
        gfx::IRenderable* track = p.slider->GetCaption();
        ASSERT_NE(nullptr, track);
        auto* texture = dynamic_cast<gfx::ITexture*>(track);
        ASSERT_NE(nullptr, texture);
        int32_t w = 0, h = 0;
        texture->GetSize(&w, &h);
        // The texture's size is in whole pixels, so a difference of 1 is accepted.
        EXPECT_NEAR(c.trackWidth, w, 1) << c.sx << " box " << c.valueBox;
        EXPECT_EQ(12, h);
        // Values beyond the range are clamped at either end, not refused: 20000 becomes 10000 and
        // -5 becomes 0.
        p.slider->SetValue(20000, 0);
        EXPECT_EQ(10000, p.slider->GetValue()) << "range 0..10000";
        p.slider->SetValue(-5, 0);
        EXPECT_EQ(0, p.slider->GetValue());
        EXPECT_EQ(c.valueBox, p.valueLabel != nullptr);
        if (p.valueLabel != nullptr) {
            // The two SetValue calls above have not touched this text; filling the label is left
            // to the slider's user.
            EXPECT_EQ(u"--", TextOf(p.valueLabel));
        }
    }
}

TEST_F(SlidersTest, TrackOnlyHidesTheKnob) {
    gfx::IRenderableGroup* parent = Parent(300, 60);
    SSliderParams p;
    p.device = device;
    p.parent = parent;
    p.trackOnly = true;
    ASSERT_NE(nullptr, CreateSlider(p));
    ASSERT_NE(nullptr, p.slider->GetFace(0));
    // The knob stays in place as face 0 but fully transparent, so code that asks for that face
    // still gets one. The other two states have no face.
    EXPECT_FLOAT_EQ(0, ImageAlpha(p.slider->GetFace(0)));
    EXPECT_EQ(nullptr, p.slider->GetFace(1));
    EXPECT_EQ(nullptr, p.slider->GetFace(2));
}

TEST_F(SlidersTest, RightToLeftMirrorsTheRowUnlessKeptLeftToRight) {
    struct Case {
        bool rtl, keep;
        bool mirrored;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const Case& c : cases) {
        // The direction is set before the slider is created because the positions are worked out
        // while the row is built.
        host.rtl = c.rtl;
        gfx::IRenderableGroup* parent = Parent(300, 60);
        SSliderParams p;
        p.device = device;
        p.parent = parent;
        p.label = "Gain";
        p.keepLeftToRight = c.keep;
        ASSERT_NE(nullptr, CreateSlider(p));
        ASSERT_NE(nullptr, p.labelItem);
        const float track = WidthInUnits(p.slider->GetCaption());
        EXPECT_NEAR(200, track, 1) << "280 - 80 at stretch 1";
        if (c.mirrored) {
            // The label is placed from the right by its width (4 characters
            // of 10) while the slider still stood at x 0.
            EXPECT_FLOAT_EQ(300 - (40 + 10 + 0 + 0), p.labelItem->GetPosition()->x);
            EXPECT_FLOAT_EQ(0, p.valueLayer->GetPosition()->x) << "box left of the slider";
            // Mirrored, the slider starts at 300 - (200 + 10) = 90, which leaves room for the
            // 80-unit box at 0 and a gap of 10.
            EXPECT_FLOAT_EQ(300 - (track + 10), p.slider->GetPosition()->x);
        } else {
            EXPECT_FLOAT_EQ(5, p.labelItem->GetPosition()->x);
            // Left to right, the box follows the track after the same gap, at 10 + 200 = 210.
            EXPECT_FLOAT_EQ(10 + track, p.valueLayer->GetPosition()->x);
            EXPECT_FLOAT_EQ(0, p.slider->GetPosition()->x);
        }
    }
}

TEST_F(SlidersTest, ValueBoxWithoutFlagsIsAnEmptyLayerOfItsSize) {
    gfx::IRenderableGroup* parent = Parent(300, 60);
    SValueBoxParams none;
    none.parent = parent;
    none.tag = "X";
    none.size[0] = 80, none.size[1] = 39;
    gfx::IRenderableGroup* layer = CreateValueBox(none);
    ASSERT_NE(nullptr, layer);
    EXPECT_STREQ("Lyr[X-V]", layer->GetName());
    EXPECT_EQ(0u, layer->GetCount());
    // The layer has its full size although it holds nothing, so a caller can still lay out a row
    // by it.
    EXPECT_FLOAT_EQ(80, layer->boundingBox[2]);
    EXPECT_FLOAT_EQ(39, layer->boundingBox[3]);
    // The copy takes over parent, tag and size, and the second build reports its own layer in
    // `all.layer`, which the checks below read.
    SValueBoxParams all = none;
    all.background = all.bordered = all.shadow = true;
    ASSERT_NE(nullptr, CreateValueBox(all));
    // Background, border and shadow add one item each. The count is what covers the shadow, as the
    // two lookups by name below find the background and the border.
    EXPECT_EQ(3u, all.layer->GetCount());
    EXPECT_NE(nullptr, all.layer->FindByName("Rect[X-BG]"));
    EXPECT_NE(nullptr, all.layer->FindByName("Rect[X-B]"));
}

}  // namespace
}  // namespace ovix::mp::ui

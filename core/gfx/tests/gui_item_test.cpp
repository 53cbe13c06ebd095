// The GUI item part shared by buttons and sliders (faces shown by state bits,
// fitting, groups, debug boxes, culling through the parts), the event hook,
// and the pointer and manager tasks as GUI items.

#include "ovixgfx/gui_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/button.h"
#include "ovixgfx/event_hook.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

// The shared item part with only the material methods filled in, so its behaviour can be tested
// apart from buttons and sliders.
class Item final : public CBaseGUIItem<IGUIItem> {
public:
    Item() : CBaseGUIItem<IGUIItem>(KIND_BUTTON) {}
    void SetMaterial(const SMaterial*) override {}
    SMaterial* GetMaterial() override { return nullptr; }
};

struct Change {
    uint32_t now, old, cause;
};
// The state callback gets no user pointer, so the changes are collected in a global that SetUp
// empties for each test.
std::vector<Change> g_changes;
void OnState(uint32_t now, uint32_t old, uint32_t cause, IRenderable*) {
    g_changes.push_back({now, old, cause});
}

CRectangle* Face(float w, float h) {
    auto* r = new CRectangle();
    r->SetBoxes(0, 0, w, h);
    return r;
}

class GfxGUIItemTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        g_changes.clear();
        item = new Item();
        item->SetStateCallback(&OnState);
    }
    // The item goes before the base class shuts the module down, since the shutdown is expected to
    // answer 0.
    void TearDown() override {
        item->Release();
        GfxModuleTest::TearDown();
    }
    Item* item = nullptr;
};

TEST_F(GfxGUIItemTest, FacesFollowTheStateBitsFromTheFirstChange) {
    CRectangle* faces[3] = {Face(10, 10), Face(10, 10), Face(10, 10)};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(0u, item->SetFace(i, faces[i]));
    for (CRectangle* f : faces) EXPECT_EQ(1, f->IsVisible()) << "kept until the first change";
    // Sets the bits the item already has. This is the call that first brings the faces in line
    // with the state: until now all three were visible.
    item->SetStateBits(0, 9);
    EXPECT_TRUE(g_changes.empty()) << "no change, no callback";
    EXPECT_EQ(0, faces[1]->IsVisible()) << "but the faces follow the bits now";
    // 33 modulo 32 is 1, so the ON bit joins the OFF bit that was set from the start.
    item->SetStateBit(33, 9);  // bit 1: the shift is taken modulo 32
    EXPECT_EQ(GUISTATE_OFF | GUISTATE_ON, item->GetState());
    ASSERT_EQ(1u, g_changes.size());
    EXPECT_EQ(1u, g_changes[0].cause) << "cause 1 whatever the caller gives";
    EXPECT_EQ(GUISTATE_OFF, g_changes[0].old);
    // Only ON is left, and with it only face 1.
    item->ClearStateBits(GUISTATE_OFF, 5);
    EXPECT_EQ(0, faces[0]->IsVisible());
    EXPECT_EQ(1, faces[1]->IsVisible());
    EXPECT_EQ(0, faces[2]->IsVisible());
    EXPECT_EQ(3u, item->SetFace(3, Face(1, 1))) << "three faces only";
}

TEST_F(GfxGUIItemTest, LargerFacesGrowTheBoxesSmallerOnesDoNot) {
    item->SetBoxes(0, 0, 20, 20);
    // The child group is made before any face is set, so that the later checks can show it follows
    // the growing boxes.
    IRenderableGroup* child = item->GetChildGroup();
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(child, item->GetChildGroup());
    item->SetFace(0, Face(10, 10));
    EXPECT_FLOAT_EQ(20, item->boundingBox[2]);
    // The boxes grow to hold the face: from 20 by 20 to 40 by 30. The 10 by 10 face before it and
    // the 20 by 20 face after it change nothing.
    item->SetFace(1, Face(40, 30));
    EXPECT_FLOAT_EQ(40, item->boundingBox[2]);
    EXPECT_FLOAT_EQ(30, item->eventBox[3]);
    EXPECT_FLOAT_EQ(40, child->boundingBox[2]) << "the child group takes the new boxes";
    item->SetFace(2, Face(20, 20));
    EXPECT_FLOAT_EQ(40, item->boundingBox[2]) << "no shrinking back";
    EXPECT_EQ(nullptr, item->GetFaceGroup(1));
    // A null face is a valid argument that empties the slot, unlike a null child given to a group.
    EXPECT_EQ(0u, item->SetFace(1, nullptr));
    EXPECT_EQ(nullptr, item->GetFace(1));
}

TEST_F(GfxGUIItemTest, TheExistingGroupsAreOnlyThoseMadeAndAskingMakesNone) {
    // These questions must come before the first GetChildGroup or GetOverlayGroup, as those create
    // the group they return.
    EXPECT_EQ(nullptr, item->ExistingChildGroup());
    EXPECT_EQ(nullptr, item->ExistingOverlayGroup());
    EXPECT_EQ(nullptr, item->ExistingChildGroup()) << "asking made no group";
    IRenderableGroup* child = item->GetChildGroup();
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(child, item->ExistingChildGroup());
    EXPECT_EQ(nullptr, item->ExistingOverlayGroup()) << "the other group is still not made";
    IRenderableGroup* overlay = item->GetOverlayGroup();
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(overlay, item->ExistingOverlayGroup());
}

TEST_F(GfxGUIItemTest, DebugBoxesAreReplacedNotDuplicated) {
    const float red[4] = {1, 0, 0, 1};
    item->SetBoxes(2, 3, 12, 23);
    item->ShowBoundingBox(red);
    item->ShowBoundingBox(red);
    item->ShowEventBox(red);
    IRenderableGroup* overlay = item->GetOverlayGroup();
    ASSERT_EQ(overlay, item->GetDebugGroup());
    // Three calls leave two boxes: the second bounding box replaced the first, and the event box
    // has its own entry.
    EXPECT_EQ(2u, overlay->GetCount());
    char name[32];
    // The debug box is named after the item's address, so the lookup has to format the same
    // pointer in the same way.
    std::snprintf(name, sizeof name, "DBG[BND-BOX:%p]", static_cast<void*>(item));
    IRenderable* box = overlay->FindByName(name);
    ASSERT_NE(nullptr, box);
    // The box is stored from its own origin, with the corner moved into its position: 12 - 2 = 10
    // wide, 23 - 3 = 20 high, placed at x = 2.
    EXPECT_FLOAT_EQ(10, box->boundingBox[2]);
    EXPECT_FLOAT_EQ(20, box->boundingBox[3]);
    EXPECT_FLOAT_EQ(2, box->GetPosition()->x);
    EXPECT_EQ(MATERIAL_COLOUR | MATERIAL_BLEND, box->GetMaterial()->flags);
}

TEST_F(GfxGUIItemTest, TheEventHookAnswersThroughItsItemOrItsCallback) {
    auto* hook = new CGUIEventHook();
    SGUIEvent e = {};
    EXPECT_EQ(0u, hook->OnEvent(&e).code) << "neither item nor callback";
    hook->SetEventCallback([](void*, IObject* o) -> SEventAnswer { return {1, 77}; });
    EXPECT_EQ(77u, hook->OnEvent(&e).value);
    auto* target = new Item();
    // Answers code 0 with value 5, so the check below can tell that the hook passes on the item's
    // whole answer and does not fall back to its own callback when the code is 0.
    target->SetEventCallback([](void*, IObject*) -> SEventAnswer { return {0, 5}; });
    hook->SetItem(target);
    EXPECT_EQ(target, hook->GetItem());
    EXPECT_EQ(target, hook->GetParent());
    EXPECT_EQ(5u, hook->OnEvent(&e).value) << "exactly what the visible item answers";
    target->SetVisible(0);
    EXPECT_EQ(77u, hook->OnEvent(&e).value) << "a hidden item: the hook's own callback";
    EXPECT_EQ(7u, hook->SetFace(0, nullptr));
    // Drops the test's reference; the target lives on until the hook is released on the next line.
    target->Release();  // the hook keeps its own reference
    hook->Release();
}

TEST_F(GfxGUIItemTest, ThePointerIsAnItemWithoutFaces) {
    CGUIPointer p;
    IGUIItem* asItem = &p;
    // Code 7 is the answer of items that have no faces at all, as with the event hook; a face
    // index out of range gives 3.
    EXPECT_EQ(7u, asItem->SetFace(0, nullptr));
    EXPECT_EQ(0, asItem->Tick(10));
    EXPECT_EQ(nullptr, asItem->GetCaption());
    EXPECT_EQ(0, asItem->GetValue());
}

TEST_F(GfxGUIItemTest, TheManagerCreatesTheItemClasses) {
    auto* gui = new CGUIManager();
    for (uint32_t id : {CLSID_GUITextLabel, CLSID_GUIScrollingTextLabel, CLSID_GUIMultiTextLabel,
                        CLSID_GUIFont, CLSID_GUIEventHook}) {
        const SIdRecord r = {id, 1, kModuleId};
        IRenderable* made = gui->CreateItem(&r);
        ASSERT_NE(nullptr, made) << std::hex << id;
        // CreateItem returns the general renderable type, so the cast at run time checks that the
        // object is a GUI item as well.
        EXPECT_NE(nullptr, dynamic_cast<IGUIItem*>(made));
        made->Release();
    }
    gui->Release();
}

// The base fixture makes an OpenGL context current before the test initialises its renderer.
class GfxGUIItemCullTest : public testing::GfxGLTest {};

TEST_F(GfxGUIItemCullTest, AnItemOutsideIsKeptWhenAPartIsInView) {
    CRenderer renderer;
    renderer.Initialize(nullptr, 0);
    const int32_t vp[4] = {0, 0, 100, 100};
    renderer.SetViewport(vp);
    Item* item = new Item();
    // The item's own box lies outside the 0..100 view on both axes, so only its parts can keep it
    // from being culled.
    item->SetBoxes(-50, -50, -40, -40);
    IRenderableGroup* child = item->GetChildGroup();
    auto* inside = Face(10, 10);
    // Puts the 10 by 10 face at 60..70 on both axes, inside the view.
    const vec3 at = {60, 60, 0};
    inside->SetPosition(&at);
    child->SetBoxes(0, 0, 100, 100);
    child->Add(inside, 0);
    item->UpdateTransform();
    item->Cull(&renderer);
    EXPECT_EQ(0, item->IsCulled());
    child->Remove(inside);
    inside->Release();
    // With the face gone, the child group's box must leave the view too, or the group itself could
    // still keep the item.
    child->SetBoxes(-50, -50, -40, -40);
    item->UpdateTransform();
    item->Cull(&renderer);
    EXPECT_EQ(1, item->IsCulled());
    item->Release();
}

class GfxGUIItemDrawTest : public testing::GfxSceneTest {};

// A button's name label lives in its overlay group and must show on top of
// an opaque face, not be painted over by it.
TEST_F(GfxGUIItemDrawTest, TheOverlayDrawsOverTheFaces) {
    auto* button = new CGUIButton();
    CRectangle* face = Face(100, 100);
    const SMaterial red = Flat(1, 0, 0);
    face->SetMaterial(&red);
    ASSERT_EQ(0u, button->SetFace(0, face));
    // Applies the state bits to the faces, so that face 0 is shown for the OFF state.
    button->SetStateBits(1, 0);
    auto* mark = new CRectangle();
    mark->SetBoxes(0, 0, 60, 20);
    const vec3 at = {20, 60, 0};
    mark->SetPosition(&at);
    const SMaterial green = Flat(0, 1, 0);
    mark->SetMaterial(&green);
    IRenderableGroup* overlay = button->GetOverlayGroup();
    ASSERT_NE(nullptr, overlay);
    ASSERT_EQ(0u, overlay->Add(mark, 0));
    const vec3 place = {50, 50, 0};
    button->SetPosition(&place);
    renderer->Add(button, 0);
    const uint8_t g8[3] = {0, 255, 0}, r8[3] = {255, 0, 0};
    // Both counted areas stay 2 pixels inside the outer edges of their shapes, and each count may
    // fall 8 pixels short, which leaves room for differences in rasterising.
    const testing::Pixels px = Draw();
    // The mark covers x 70..130, y 110..130 of the surface; the face the
    // rest of 50..150.
    EXPECT_GE(testing::CountNear(px, 72, 112, 128, 128, g8, 8), 56 * 16 - 8);
    // This area is 96 wide and 48 high and ends at y = 100, below the mark that starts at 110, so
    // all of it should show the face.
    EXPECT_GE(testing::CountNear(px, 52, 52, 148, 100, r8, 8), 96 * 48 - 8);
}

}  // namespace
}  // namespace ovix::gfx

// The object model's shared behaviour: names, events, culling, the transform
// update with its tolerances, alignment, parents, boxes and lifetime.

#include <gtest/gtest.h>

#include <cstring>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/module.h"

namespace ovix::gfx {
namespace {

// Checks what every object gets from the base model, using two bare groups, a and b, made new for
// each test. SetUp runs the base fixture first and then makes the groups; TearDown releases them
// before the base is torn down. Many tests write dirtyFlags or transformBits by hand to fix a
// starting state, run one update and read what is left. The parent tests link b under a, so a has
// to be updated before b reads its absolute values.
class GfxObjectModelTest : public testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        a = new CRenderableGroup();
        b = new CRenderableGroup();
    }
    void TearDown() override {
        a->Release();
        b->Release();
        GfxModuleTest::TearDown();
    }
    CRenderableGroup* a = nullptr;
    CRenderableGroup* b = nullptr;
};

// Lives at file scope because Handled is passed as a plain function and can capture nothing; the
// test that uses it sets it to 0 first.
int g_calls = 0;
// Code 1 tells this answer from the default 0, and the id shows which object was handed to the
// callback.
SEventAnswer Handled(void*, IObject* o) {
    ++g_calls;
    return {1, o->GetId()};
}

TEST_F(GfxObjectModelTest, NewObjectsHaveIdentityTransformAndDefaults) {
    // The same 0x60 is left behind by a transform update, see UpdateLeavesOnlyTheStaleBoxBits.
    EXPECT_EQ(0x60, a->GetDirtyFlags());
    EXPECT_EQ(0, a->transformBits);
    EXPECT_EQ(1, a->IsEnabled());
    EXPECT_EQ(1, a->IsVisible());
    EXPECT_EQ(0, a->IsCulled());
    EXPECT_STREQ("", a->GetName());
    EXPECT_EQ(1.0f, a->GetAbsoluteScale()->x);
}

TEST_F(GfxObjectModelTest, NameKeepsThirtyOneBytes) {
    // 40 characters go in and the first 31 stay; the rest is cut without an error.
    a->SetName("0123456789012345678901234567890123456789");
    EXPECT_STREQ("0123456789012345678901234567890", a->GetName());
    a->SetName(nullptr);
    EXPECT_STREQ("", a->GetName());
}

TEST_F(GfxObjectModelTest, EventsReachTheCallbackOnlyWhenEnabled) {
    g_calls = 0;
    // The qualified call runs IObject's own version, whatever the group may override.
    EXPECT_EQ(0u, b->IObject::OnEvent(nullptr).code) << "no callback";
    b->SetEventCallback(&Handled);
    b->SetPreEventCallback(&Handled);
    SEventAnswer r = b->IObject::OnEvent(nullptr);
    EXPECT_EQ(1u, r.code);
    EXPECT_EQ(b->GetId(), r.value);
    EXPECT_EQ(1u, b->OnPreEvent(nullptr).code);
    b->SetEnabled(0);
    r = b->IObject::OnEvent(nullptr);
    EXPECT_EQ(0u, r.code);
    EXPECT_EQ(0u, r.value);
    EXPECT_EQ(0u, b->OnPreEvent(nullptr).code);
    // One call from OnEvent and one from OnPreEvent, both while enabled; the two calls after
    // SetEnabled(0) never reached Handled although it was still set.
    EXPECT_EQ(2, g_calls);
}

TEST_F(GfxObjectModelTest, CulledCallbackRunsOnChangesOnly) {
    static int changes = 0;
    // Reset here because a static keeps its value if the test is repeated in one process.
    changes = 0;
    a->SetCulledCallback([](IObject*) { ++changes; });
    a->SetCulled(0);
    EXPECT_EQ(0, changes);
    a->SetCulled(1);
    a->SetCulled(1);
    EXPECT_EQ(1, changes);
}

TEST_F(GfxObjectModelTest, ChildTransformAddsTheParentsAbsolutePosition) {
    const vec3 p = {5, 5, 0}, c = {10, 0, 0};
    a->SetPosition(&p);
    // The parent goes first: the child's update adds to the parent's absolute position, 10 + 5 =
    // 15 in x and 0 + 5 = 5 in y.
    a->UpdateTransform();
    b->SetPosition(&c);
    b->SetParent(a);
    b->DefaultUpdateTransform();
    EXPECT_FLOAT_EQ(15, b->GetAbsolutePosition()->x);
    EXPECT_FLOAT_EQ(5, b->GetAbsolutePosition()->y);
    EXPECT_EQ(TRANSFORM_TRANSLATE, b->transformBits & 7);

    DisplayMetrics().unitStretch[0] = 2.0f;
    const vec3 origin = {0, 0, 0};
    // With the parent at 0, the 5 expected below can only be the child's own x of 10 divided by
    // the stretch of 2.
    a->SetPosition(&origin);
    a->UpdateTransform();
    b->transformBits |= TRANSFORM_STRETCH_X;
    // The update above has cleared the position flag, and without a flag to work on the next one
    // would change nothing.
    b->AddFlags(DIRTY_POSITION);
    b->DefaultUpdateTransform();
    EXPECT_FLOAT_EQ(5, b->GetAbsolutePosition()->x);
}

TEST_F(GfxObjectModelTest, TransformBitsUseTheTolerance) {
    const struct {
        vec3 scale;
        bool bit;
    } cases[] = {{{1, 1, 1.0000005f}, false}, {{1, 1, 1.001f}, true}, {{2, 1, 1}, true}};
    // A scale 0.0000005 away from 1 still counts as 1, while 0.001 away sets the bit; one
    // differing axis is enough. The rotation of 1e-7 below likewise counts as none.
    for (const auto& c : cases) {
        a->SetScale(&c.scale);
        a->DefaultUpdateTransform();
        EXPECT_EQ(c.bit, (a->transformBits & TRANSFORM_SCALE) != 0) << c.scale.z;
    }
    const vec3 rot = {0, 0, 1e-7f};
    a->SetRotation(&rot);
    a->DefaultUpdateTransform();
    EXPECT_EQ(0, a->transformBits & TRANSFORM_ROTATE);
}

TEST_F(GfxObjectModelTest, UpdateLeavesOnlyTheStaleBoxBits) {
    for (uint16_t bits : {0x01, 0x08, 0x10, 0x1f}) {
        a->dirtyFlags = bits;
        a->DefaultUpdateTransform();
        EXPECT_EQ(0x60, a->GetDirtyFlags()) << bits;
    }
    // 0x40 asks for no transform work, so the update returns without adding 0x20; in the loop
    // above each value ended as 0x60.
    a->dirtyFlags = 0x40;
    a->DefaultUpdateTransform();
    EXPECT_EQ(0x40, a->GetDirtyFlags()) << "nothing to do: flags unchanged";
}

TEST_F(GfxObjectModelTest, AlignmentTestsRightThenCentreThenLeft) {
    a->SetBoxes(0, 0, 20, 10);
    const struct {
        uint32_t flags;
        float x, y;
    } cases[] = {
        {ALIGN_RIGHT | ALIGN_HCENTER, 80, 0},
        {ALIGN_HCENTER, 40, 0},
        {ALIGN_LEFT | ALIGN_TOP | ALIGN_BOTTOM, 0, 40},
        {ALIGN_VCENTER | ALIGN_BOTTOM, 0, 20},
        {ALIGN_BOTTOM, 0, 0},
    };
    // The object is 20 by 10 in an area of 100 by 50: right is 100 - 20 = 80, centred is 80 / 2 =
    // 40. In y, ALIGN_TOP is the high end, 50 - 10 = 40, and ALIGN_BOTTOM is 0. Where flags of one
    // axis are combined, the earlier test wins.
    const float size[2] = {100, 50}, none[2] = {0, 0};
    for (const auto& c : cases) {
        // An axis without a flag keeps its position, so a value from the case before would carry
        // over.
        const vec3 origin = {0, 0, 0};
        a->SetPosition(&origin);
        a->Align(c.flags, size, none);
        EXPECT_FLOAT_EQ(c.x, a->GetPosition()->x) << c.flags;
        EXPECT_FLOAT_EQ(c.y, a->GetPosition()->y) << c.flags;
    }
    const vec3 at = {7, 7, 0};
    a->SetPosition(&at);
    a->dirtyFlags = 0;
    a->AlignX(0, 100, 5);
    EXPECT_FLOAT_EQ(7, a->GetPosition()->x);
    EXPECT_EQ(0, a->GetDirtyFlags()) << "flags 0 move nothing";
    a->AlignX(ALIGN_LEFT, 100, 5);
    EXPECT_FLOAT_EQ(5, a->GetPosition()->x) << "the offset is added";
}

TEST_F(GfxObjectModelTest, AlignInUsesTheParentsBoxAndStretchedWidth) {
    a->SetBoxes(0, 0, 200, 100);
    b->SetBoxes(0, 0, 40, 20);
    b->SetParent(a);
    DisplayMetrics().unitStretch[0] = 2.0f;
    // With the stretch of 2 the width counts as 20, giving 200 - 20 = 180; ALIGN_BOX_SIZE takes
    // the box's full 40, giving 160.
    b->AlignXIn(ALIGN_RIGHT, nullptr, 0);
    EXPECT_FLOAT_EQ(180, b->GetPosition()->x) << "own width 40 / stretch 2";
    b->AlignXIn(ALIGN_RIGHT | ALIGN_BOX_SIZE, nullptr, 0);
    EXPECT_FLOAT_EQ(160, b->GetPosition()->x);
}

TEST_F(GfxObjectModelTest, SetParentMarksTransformAndDifferingBoxes) {
    b->dirtyFlags = 0;
    // 0x07 is marked even when the parent does not change; 0x18 joins it, making 0x1f, only when
    // the boxes differ from the new parent's.
    b->SetParent(nullptr);
    EXPECT_EQ(0x07, b->GetDirtyFlags());
    b->dirtyFlags = 0;
    a->SetBoxes(0, 0, 10, 10);
    b->SetParent(a);
    EXPECT_EQ(0x1f, b->GetDirtyFlags());
    b->SetBoxes(0, 0, 10, 10);
    b->dirtyFlags = 0;
    b->SetParent(a);
    EXPECT_EQ(0x07, b->GetDirtyFlags()) << "equal boxes are not marked";
}

TEST_F(GfxObjectModelTest, AbsoluteBoxesAreScaledAndMoved) {
    a->SetBoxes(1, 2, 11, 22);
    const vec3 p = {100, 50, 0}, s = {2, 3, 1};
    a->SetPosition(&p);
    a->SetScale(&s);
    // The boxes are built from the absolute scale and position, so the transform has to be updated
    // before them.
    a->UpdateTransform();
    a->UpdateBoundingBox();
    a->UpdateEventBox();
    // Scaled first, then moved: 1 * 2 + 100 = 102, 2 * 3 + 50 = 56, 11 * 2 + 100 = 122, 22 * 3 +
    // 50 = 116.
    const float expect[4] = {102, 56, 122, 116};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expect[i], a->absBoundingBox[i]);
        EXPECT_FLOAT_EQ(expect[i], a->absEventBox[i]);
    }
    EXPECT_EQ(0, a->GetDirtyFlags() & (DIRTY_ABS_BOX | DIRTY_ABS_EVENT_BOX));
}

TEST_F(GfxObjectModelTest, RefreshHookRunsOncePerLayoutGeneration) {
    static int runs = 0;
    runs = 0;
    a->refreshHook = [](IObject*, IDestroyable*) { ++runs; };
    a->DefaultUpdateTransform();
    a->DefaultUpdateTransform();
    EXPECT_EQ(1, runs);
    // Raising the generation is enough to run the hook again; no dirty flag is added for it.
    ++Module().layoutGeneration;
    a->DefaultUpdateTransform();
    EXPECT_EQ(2, runs);
}

// Deletes itself in Destroy, so it must come from new, and the counter it points to must outlive
// it.
struct Tracked : SUserData {
    explicit Tracked(int* count) : destroyed(count) {}
    void Destroy() override {
        ++*destroyed;
        delete this;
    }
    int* destroyed;
};

TEST_F(GfxObjectModelTest, UserDataIsDestroyedWhenReplacedAndWithTheObject) {
    int destroyed = 0;
    auto* g = new CRenderableGroup();
    g->SetUserData(new Tracked(&destroyed));
    g->SetUserData(new Tracked(&destroyed));
    EXPECT_EQ(1, destroyed);
    g->refreshData = new Tracked(&destroyed);
    EXPECT_EQ(0u, g->Release());
    // The replaced one, the user data still held at release, and refreshData, which was assigned
    // straight to the field.
    EXPECT_EQ(3, destroyed);
}

TEST_F(GfxObjectModelTest, ReferenceCountingDeletesAtZero) {
    auto* g = new CRenderableGroup();
    // Saved before the last Release: g may not be read after that, so the lookup by id shows
    // whether the object is gone.
    const uint64_t id = g->GetId();
    EXPECT_EQ(2u, g->AddRef());
    EXPECT_EQ(1u, static_cast<IRefCounted*>(g)->Release());
    EXPECT_NE(nullptr, FindObject(id, true));
    EXPECT_EQ(0u, g->Release());
    EXPECT_EQ(nullptr, FindObject(id, true));
}

}  // namespace
}  // namespace ovix::gfx

// Renderable groups and arrays: order, codes, names, ownership, culling,
// transform propagation and event routing through children.

#include "ovixgfx/group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/renderer.h"

namespace ovix::gfx {
namespace {

// The event callbacks are plain function pointers with no fixture to write to, so the names they
// see go into a static list. It outlives a single test, hence the clear before each sequence that
// is checked.
class GfxGroupTest : public testing::GfxModuleTest {
protected:
    // A child with a box and a name whose event answer is chosen by the test.
    CRenderableGroup* Child(const char* name, float x1, float y1, float x2, float y2) {
        // The new object's one reference passes to the container on a successful Add, Insert or
        // SetAt, and Remove hands it back. A child that was removed or never linked must therefore
        // be released by the test.
        auto* c = new CRenderableGroup();
        c->SetName(name);
        c->SetBoxes(x1, y1, x2, y2);
        return c;
    }
    static std::vector<std::string> hits;
    static SEventAnswer Record(void*, IObject* o) {
        hits.emplace_back(o->GetName());
        return {0, 0};
    }
    // A code other than 0 means the event is taken and ends the routing; the value carries the id
    // of the object that took it.
    static SEventAnswer Take(void*, IObject* o) {
        hits.emplace_back(o->GetName());
        return {1, o->GetId()};
    }
};
std::vector<std::string> GfxGroupTest::hits;

TEST_F(GfxGroupTest, TheLastChildIsOfferedTouchesFirst) {
    hits.clear();
    auto* g = new CRenderableGroup();
    g->SetName("root");
    g->SetEventCallback(&Record);
    for (const char* n : {"a", "b", "c"}) {
        auto* c = Child(n, 0, 0, 10, 10);
        c->SetEventCallback(&Record);
        ASSERT_EQ(0u, g->Add(c, 0));
    }
    auto* top = Child("top", 0, 0, 10, 10);
    top->SetEventCallback(&Take);
    g->Add(top, 0);
    g->UpdateTransform();
    SGUIEvent e = {};
    e.x = 10, e.y = 0;  // on the box's edge: inclusive
    SEventAnswer r = g->OnEvent(&e);
    EXPECT_EQ(1u, r.code);
    EXPECT_EQ(top->GetId(), r.value);
    EXPECT_EQ(std::vector<std::string>{"top"}, hits);

    hits.clear();
    // A hidden child is passed over, so the same event now reaches the three that only record, in
    // the reverse of the order they were added.
    top->SetVisible(0);
    r = g->OnEvent(&e);
    EXPECT_EQ(0u, r.code);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "root"}), hits)
        << "from the top down, then the group's own callback";

    hits.clear();
    e.x = 11;
    g->OnEvent(&e);
    EXPECT_EQ(std::vector<std::string>{"root"}, hits) << "a miss reaches only the group";

    hits.clear();
    // The point is back inside all the child boxes, so only the target id can keep the children
    // from being asked.
    e.x = 5;
    e.target = g->GetId();
    g->OnEvent(&e);
    EXPECT_EQ(std::vector<std::string>{"root"}, hits) << "addressed to the group itself";
    g->Release();
}

// The codes checked here are 0 for success, 3 for a null object, 10 for a child that already sits
// in a list, 8 for one this group does not hold, and 4 when the reference child of an insertion is
// not in the group.
TEST_F(GfxGroupTest, LinkingCodesAndOrder) {
    auto* g = new CRenderableGroup();
    auto* other = new CRenderableGroup();
    auto* a = Child("a", 0, 0, 1, 1);
    auto* b = Child("b", 0, 0, 1, 1);
    auto* c = Child("c", 0, 0, 1, 1);
    EXPECT_EQ(3u, g->Add(nullptr, 0));
    EXPECT_EQ(0u, g->Add(a, 0));
    EXPECT_EQ(10u, other->Add(a, 0));
    EXPECT_EQ(8u, other->Remove(a));
    // The last argument picks the side of the reference child: 0 puts b before a, 1 puts c after
    // it, so the list grows from a to b, a and then to b, a, c.
    EXPECT_EQ(0u, g->Insert(b, a, 0));
    EXPECT_EQ(0u, g->Insert(c, a, 1));
    EXPECT_EQ(g, a->GetParent());
    std::vector<std::string> order;
    for (uint32_t more = g->First(); more; more = g->Next())
        order.emplace_back(g->Current()->GetName());
    EXPECT_EQ((std::vector<std::string>{"b", "a", "c"}), order);
    EXPECT_EQ(nullptr, g->Current()) << "the cursor stands past the end";
    auto* loose = Child("x", 0, 0, 1, 1);
    auto* unlisted = Child("y", 0, 0, 1, 1);
    EXPECT_EQ(4u, g->Insert(loose, unlisted, 0));
    EXPECT_EQ(3u, g->Insert(loose, nullptr, 0));
    EXPECT_EQ(0u, g->Remove(a));
    EXPECT_EQ(nullptr, a->GetParent());
    // The refused insertions left nothing behind: of b, a, c only a has gone.
    EXPECT_EQ(2u, g->GetCount());
    EXPECT_EQ(0u, other->First());
    // These three belong to the test, as a was removed and the other two were never linked; b and
    // c go with the group.
    a->Release();
    loose->Release();
    unlisted->Release();
    g->Release();
    other->Release();
}

TEST_F(GfxGroupTest, FindAndDeleteByNameLookAtDirectChildren) {
    auto* g = new CRenderableGroup();
    auto* first = Child("Lbl[TITLE]", 0, 0, 1, 1);
    auto* second = Child("lbl[title]", 0, 0, 1, 1);
    auto* inner = Child("Inner", 0, 0, 1, 1);
    g->Add(first, 0);
    g->Add(second, 0);
    first->Add(inner, 0);
    // Both children match when case is ignored, so the one added earlier wins.
    EXPECT_EQ(first, g->FindByName("LBL[TITLE]"));
    EXPECT_EQ(nullptr, g->FindByName("inner"));
    EXPECT_EQ(nullptr, g->FindByName(nullptr));
    EXPECT_EQ(0u, g->DeleteByName("missing"));
    EXPECT_EQ(2u, g->GetCount());
    // The extra references keep both objects alive when the group lets go of them, so the pointers
    // can still be compared and released below.
    second->AddRef();
    first->AddRef();
    // One call deletes one child, even though two names match; the second stays and is found by
    // the next lookup.
    EXPECT_EQ(1u, g->DeleteByName("lbl[title]")) << "the earlier child, with our reference left";
    EXPECT_EQ(second, g->FindByName("lbl[title]"));
    first->Release();
    second->Release();
    g->Release();
}

TEST_F(GfxGroupTest, ADebugNameIsNeverFoundByName) {
    auto* g = new CRenderableGroup();
    auto* plain = Child("", 0, 0, 1, 1);
    plain->SetDebugName("Lyr[PL-SONG]");
    g->Add(plain, 0);
    EXPECT_EQ(nullptr, g->FindByName("Lyr[PL-SONG]"));
    EXPECT_STREQ("", plain->GetName());
#ifndef NDEBUG
    // Builds with assertions keep it for the object tree, cut to 31 bytes.
    EXPECT_STREQ("Lyr[PL-SONG]", plain->GetDebugName());
    // The name is 39 characters long (4 before the digits, 34 digits and the bracket), so it
    // passes the limit by 8.
    plain->SetDebugName("Lbl[0123456789012345678901234567890123]");
    EXPECT_EQ(31u, std::string(plain->GetDebugName()).size());
    plain->SetDebugName(nullptr);
#endif
    // Holds in both kinds of build: with assertions the null has just cleared the name, without
    // them none was kept.
    EXPECT_STREQ("", plain->GetDebugName());
    g->Release();
}

// Counts how often user data is destroyed. It deletes itself, so it must come from new, and the
// counter it points to must outlive it.
class Life : public SUserData {
public:
    explicit Life(int* count) : count_(count) {}
    void Destroy() override {
        ++*count_;
        delete this;
    }

private:
    int* count_;
};

TEST_F(GfxGroupTest, DestroyingAContainerReleasesWhatItOwns) {
    int destroyed = 0;
    auto* g = new CRenderableGroup();
    auto* kept = Child("kept", 0, 0, 1, 1);
    for (int i = 0; i < 3; ++i) {
        auto* c = Child("c", 0, 0, 1, 1);
        c->SetUserData(new Life(&destroyed));
        g->Add(c, 0);
    }
    g->Add(kept, 0);
    // Removal returns the reference to the test, so kept must survive the group with a count of 1
    // while the three others are destroyed with it.
    g->Remove(kept);
    g->Release();
    EXPECT_EQ(3, destroyed);
    EXPECT_EQ(1, kept->base->ref_count());
    kept->Release();

    auto* arr = new CRenderableArray();
    auto* c = Child("slot", 0, 0, 1, 1);
    c->SetUserData(new Life(&destroyed));
    // Slot 2 of an empty array leaves slots 0 and 1 empty, and releasing the array has to pass
    // over them to reach this object, the fourth one destroyed.
    arr->SetAt(2, c);
    arr->Release();
    EXPECT_EQ(4, destroyed);
}

TEST_F(GfxGroupTest, ArraySlotsMayBeEmpty) {
    auto* arr = new CRenderableArray();
    auto* c = Child("five", 0, 0, 1, 1);
    EXPECT_EQ(3u, arr->SetAt(0, nullptr));
    // Setting slot 5 grows the array to 6 and leaves slots 0 to 4 empty. First then answers 1
    // while Current is null, so a walk over an array must check each object.
    EXPECT_EQ(0u, arr->SetAt(5, c));
    EXPECT_EQ(6u, arr->GetSize());
    EXPECT_EQ(1u, arr->First());
    EXPECT_EQ(nullptr, arr->Current());
    EXPECT_EQ(8u, arr->RemoveAt(0));
    EXPECT_EQ(8u, arr->RemoveAt(9));
    EXPECT_EQ(c, arr->FindByName("FIVE"));
    EXPECT_EQ(arr, c->GetParent());
    // An object in an array may also be in a list.
    auto* g = new CRenderableGroup();
    // The array and the group each own a reference, so the object needs a second one before it is
    // added to the group.
    c->AddRef();
    EXPECT_EQ(0u, g->Add(c, 0));
    EXPECT_EQ(0u, arr->RemoveAt(5));
    // Leaving the array clears the parent although the object is still in the group's list.
    EXPECT_EQ(nullptr, c->GetParent());
    c->Release();  // the array's reference, handed back
    // The highest 32-bit index is refused; the size it would need, index + 1, wraps to 0.
    EXPECT_EQ(3u, arr->SetAt(0xFFFFFFFFu, c));
    g->Release();
    arr->Release();
}

TEST_F(GfxGroupTest, DirtyFlagsFlowDownOnlyFromADirtyContainer) {
    auto* g = new CRenderableGroup();
    auto* c = Child("c", 0, 0, 1, 1);
    g->Add(c, 0);
    const vec3 p = {100, 0, 0};
    g->SetPosition(&p);
    g->UpdateTransform();
    EXPECT_FLOAT_EQ(100, c->GetAbsolutePosition()->x);
    const vec3 q = {3, 0, 0};
    c->SetPosition(&q);
    // Cleared by hand so that the container counts as clean whatever the earlier update left in
    // its flags. The child's own change alone is then not enough to have it visited.
    g->dirtyFlags = 0;
    g->UpdateTransform();
    EXPECT_FLOAT_EQ(100, c->GetAbsolutePosition()->x) << "a clean container skips its children";
    // Setting the same position again still marks the container dirty, so the child's pending
    // offset is taken up: 100 + 3 = 103.
    g->SetPosition(&p);
    g->UpdateTransform();
    EXPECT_FLOAT_EQ(103, c->GetAbsolutePosition()->x);
    g->Release();
}

TEST_F(GfxGroupTest, CullingStopsAtAContainerOutsideTheView) {
    auto* r = new CRenderer();
    const int32_t vp[4] = {0, 0, 480, 800};
    r->SetViewport(vp);
    auto* g = new CRenderableGroup();
    g->SetBoxes(0, 0, 480, 800);
    auto* in = Child("in", 10, 10, 20, 20);
    auto* out = Child("out", 500, 10, 520, 20);
    g->Add(in, 0);
    g->Add(out, 0);
    g->UpdateTransform();
    g->Cull(r);
    EXPECT_EQ(0, g->IsCulled());
    EXPECT_EQ(0, in->IsCulled());
    EXPECT_EQ(1, out->IsCulled());
    // Moves the group's box from 0..800 to -900..-100 in y, wholly outside the view.
    const vec3 away = {0, -900, 0};
    g->SetPosition(&away);
    g->UpdateTransform();
    // The child now lies outside too and would turn to 1 if it were visited; starting from 0 shows
    // that the cull stopped at the group.
    in->SetCulled(0);
    g->Cull(r);
    EXPECT_EQ(1, g->IsCulled());
    EXPECT_EQ(0, in->IsCulled()) << "children keep their states";
    EXPECT_EQ(1, out->IsCulled());
    // Sets the state of the children directly, without testing their boxes against the view.
    g->SetChildrenCulled(1);
    EXPECT_EQ(1, in->IsCulled());
    g->Release();
    r->Release();
}

}  // namespace
}  // namespace ovix::gfx

namespace ovix::gfx {
namespace {

TEST_F(GfxGroupTest, ChildrenAreCulledAgainOnceTheGroupIsBackInside) {
    auto* r = new CRenderer();
    const int32_t vp[4] = {0, 0, 480, 800};
    r->SetViewport(vp);
    auto* g = new CRenderableGroup();
    g->SetBoxes(0, 0, 100, 100);
    auto* child = new CRenderableGroup();
    child->SetBoxes(0, 0, 10, 10);
    g->Add(child, 0);
    const vec3 out = {-500, 0, 0}, in = {0, 0, 0};
    g->SetPosition(&out);
    g->UpdateTransform();
    g->Cull(r);
    ASSERT_EQ(1, g->IsCulled());
    EXPECT_EQ(0, child->IsCulled()) << "not visited while the group is out";
    g->SetPosition(&in);
    const vec3 childOut = {200, 0, 0};  // outside the group's box, still in view
    child->SetPosition(&childOut);
    g->UpdateTransform();
    g->Cull(r);
    EXPECT_EQ(0, g->IsCulled());
    EXPECT_EQ(0, child->IsCulled());
    const vec3 childGone = {600, 0, 0};
    child->SetPosition(&childGone);
    // No UpdateTransform comes between the move and this call, so the cull has to take account of
    // the new position itself: 600 lies past the right edge at 480.
    g->Cull(r);
    EXPECT_EQ(1, child->IsCulled()) << "each child is culled by its own box";
    g->Release();
    r->Release();
}

}  // namespace
}  // namespace ovix::gfx

// Vertex buffers: layouts and conversions, buffer objects, clones, and the
// same geometry drawn from memory and from a buffer object.

#include "ovixgfx/vertex_buffer.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include "ovixgfx/group.h"
#include "ovixgfx/primitives.h"
#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

// Exercises vertex buffers through one shared fixture: each test gets a fresh buffer and a group
// to own it, and most shape the buffer through Init before filling it. Checks then read vertices
// back through the 2D and 3D records, inspect the GL buffer names and sizes after Commit, or
// compare pixels read from the test surface. Tests change flags and indices directly on the
// buffer, so the order of Resize, flag change and Commit decides what each check sees.
class GfxVertexBufferTest : public testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        owner = new CRenderableGroup();
        vb = new CVertexBuffer();
    }
    // The buffer was given a raw pointer to the group, so it is released first, while the group
    // still exists.
    void TearDown() override {
        vb->Release();
        owner->Release();
        GfxSceneTest::TearDown();
    }
    // Both middle descriptor fields are 1, which gives the buffer a material; the layout test
    // passes 0 for both and gets none. A failed ASSERT here leaves only this helper, and the
    // calling test carries on.
    void Init(uint16_t attributes, uint32_t flags, uint32_t mode = GL_TRIANGLE_STRIP) {
        const SVertexBufferDesc d = {mode, attributes, 1, 1, flags, owner};
        ASSERT_EQ(0u, vb->Initialize(&d, sizeof d));
    }
    CRenderableGroup* owner = nullptr;
    CVertexBuffer* vb = nullptr;
};

TEST_F(GfxVertexBufferTest, LayoutsFollowAttributesAndTheTwoDimensionalFlag) {
    const struct {
        uint16_t attributes;
        uint32_t flags;
        // Stride is the float count times four: 9 floats give 36 bytes, 8 without z give 32, a
        // bare x, y, z gives 12 and a bare x, y gives 8.
        uint32_t layout, stride;
    } cases[] = {{1, 0x00, 1, 36}, {1, 0x83, 2, 32}, {0, 0x00, 3, 12}, {0, 0x80, 4, 8}};
    for (const auto& c : cases) {
        auto* b = new CVertexBuffer();
        const SVertexBufferDesc d = {GL_POINTS, c.attributes, 0, 0, c.flags, owner};
        ASSERT_EQ(0u, b->Initialize(&d, sizeof d));
        EXPECT_EQ(c.layout, b->Layout());
        EXPECT_EQ(c.stride, b->Stride());
        EXPECT_EQ(nullptr, b->material);
        b->Release();
    }
    const SVertexBufferDesc noOwner = {GL_POINTS, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(3u, vb->Initialize(&noOwner, sizeof noOwner));
    EXPECT_EQ(3u, vb->Initialize(nullptr, 0));
}

TEST_F(GfxVertexBufferTest, ConversionsBetweenRecordsAndLayouts) {
    Init(1, VB_2D | VB_COLOURS | VB_TEXCOORDS);
    const SVertex3D v = {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.4f, 5, 6};
    vb->Append(&v);
    SVertex3D out3 = {};
    ASSERT_TRUE(vb->GetVertex3D(0, &out3));
    EXPECT_EQ(0, out3.z) << "a two-dimensional layout drops z";
    EXPECT_EQ(0.3f, out3.b);
    EXPECT_EQ(6, out3.v);
    // Filled with nines so that a write by the failing call would show. One vertex was appended,
    // so index 1 is already out of range.
    SVertex2D out2 = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(vb->GetVertex2D(1, &out2));
    EXPECT_EQ(9, out2.x) << "untouched";

    auto* flat = new CVertexBuffer();
    const SVertexBufferDesc d = {GL_POINTS, 0, 0, 0, 0, owner};
    flat->Initialize(&d, sizeof d);
    flat->Resize(1);
    const SVertex2D p = {4, 5, 1, 1, 1, 1, 1, 1};
    flat->SetVertex2D(0, &p);
    // Sevens tell stored fields from skipped ones: z comes back as 0 because layout 3 holds it,
    // while r keeps its 7.
    SVertex3D back = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    ASSERT_TRUE(flat->GetVertex3D(0, &back));
    EXPECT_EQ(4, back.x);
    EXPECT_EQ(0, back.z);
    EXPECT_EQ(7, back.r) << "layout 3 stores no colour";
    flat->Release();
}

TEST_F(GfxVertexBufferTest, ResizeZeroesAndCuts) {
    Init(1, 0);
    vb->Resize(4);
    EXPECT_EQ(4u, vb->GetCount());
    EXPECT_EQ(4u, vb->drawCount);
    // Starts at ones, so the zeros read back must come from the vertices Resize added.
    SVertex3D v = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(vb->GetVertex3D(3, &v));
    EXPECT_EQ(0, v.x);
    EXPECT_EQ(0, v.v);
    v.x = 8;
    // Index 1 is the last vertex to survive the cut to two.
    vb->SetVertex3D(1, &v);
    vb->Resize(2);
    EXPECT_EQ(2u, vb->GetCount());
    ASSERT_TRUE(vb->GetVertex3D(1, &v));
    EXPECT_EQ(8, v.x);
}

// Leaves no array buffer bound, because with one bound GL would take later vertex pointers as
// offsets into it.
GLint BufferSize(GLuint name) {
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

TEST_F(GfxVertexBufferTest, BufferObjectsOnlyForFiveOrMoreVertices) {
    Init(1, VB_2D | VB_STATIC | VB_COLOURS);
    vb->Resize(4);
    vb->Commit();
    EXPECT_EQ(0u, vb->vertexBufferObject) << "a quad stays in memory";
    vb->Resize(5);
    vb->Commit();
    ASSERT_NE(0u, vb->vertexBufferObject);
    EXPECT_EQ(5 * 32, BufferSize(vb->vertexBufferObject));
    EXPECT_EQ(0u, vb->StoredFloats()) << "no keep flag: the memory copy goes";
    // The count outlives the memory copy, so it cannot be derived from the stored floats.
    EXPECT_EQ(5u, vb->GetCount());
    SVertex3D v;
    EXPECT_FALSE(vb->GetVertex3D(0, &v)) << "nothing to read once dropped";

    const uint32_t name = vb->vertexBufferObject;
    vb->flags = VB_2D;  // no buffer-object bit at all: Commit does nothing
    vb->Commit();
    EXPECT_EQ(name, vb->vertexBufferObject);
    vb->flags = VB_2D | VB_INDEX_BUFFER;  // indices only: the vertex buffer object goes
    vb->Resize(5);
    vb->Commit();
    EXPECT_EQ(0u, vb->vertexBufferObject);
    EXPECT_EQ(0u, vb->indexBufferObject) << "fewer than five indices";

    vb->flags = VB_2D | VB_DYNAMIC | VB_INDEX_BUFFER | VB_KEEP_VERTICES | VB_KEEP_INDICES;
    // Five indices reach the same threshold as five vertices, and the keep flag leaves the list
    // filled after the upload.
    vb->indices = {0, 1, 2, 3, 4};
    vb->Commit();
    EXPECT_NE(0u, vb->vertexBufferObject);
    EXPECT_NE(0u, vb->indexBufferObject);
    EXPECT_EQ(5u, vb->uploadedIndexCount);
    EXPECT_EQ(5u, vb->indices.size());
    vb->Clear();
    EXPECT_EQ(0u, vb->vertexBufferObject);
    EXPECT_EQ(0u, vb->GetCount());
    EXPECT_EQ(5u, vb->drawCount) << "Clear leaves the draw count";
    // With a draw count of 5 and no vertices left, Draw must add nothing, so the frame taken
    // before it has to match the one after.
    const testing::Pixels before = Draw();
    vb->Draw(renderer);
    EXPECT_EQ(before.rgba, testing::ReadPixels(testing::kSurface, testing::kSurface).rgba);
}

TEST_F(GfxVertexBufferTest, ACloneOwnsACopyOfItsMaterial) {
    Init(0, VB_2D);
    vb->Resize(3);
    vb->material->colour[0] = 0.5f;
    vb->state = 1;
    auto* clone = static_cast<CVertexBuffer*>(vb->Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(3u, clone->GetCount());
    EXPECT_EQ(nullptr, clone->owner);
    ASSERT_NE(vb->material, clone->material);
    EXPECT_EQ(0.5f, clone->material->colour[0]);
    // Writing through the clone shows the material is not shared: the original still reads 0.5.
    clone->material->colour[0] = 1;
    EXPECT_EQ(0.5f, vb->material->colour[0]);
    clone->Release();
}

TEST_F(GfxVertexBufferTest, MemoryAndBufferObjectDrawTheSamePixels) {
    // A coloured six-vertex strip: the same pixels from memory and from a
    // buffer object, with the colour array and the owner's translation.
    Init(1, VB_2D | VB_COLOURS | VB_KEEP_VERTICES);
    // Each x adds a red vertex at y 20 and a blue one at y 80. Six vertices also pass the
    // five-vertex minimum for a buffer object.
    const float xs[3] = {20, 60, 100};
    for (float x : xs) {
        const SVertex3D lo = {x, 20, 0, 1, 0, 0, 1, 0, 0};
        const SVertex3D hi = {x, 80, 0, 0, 0, 1, 1, 0, 0};
        vb->Append(&lo);
        vb->Append(&hi);
    }
    // Moves the strip from x 20..100, y 20..80 to x 50..130, y 30..90.
    const vec3 at = {30, 10, 0};
    owner->SetPosition(&at);
    owner->UpdateTransform();
    // Both runs share this sequence, so the source of the vertices is the only thing that differs
    // between the two frames.
    auto draw = [&] {
        Draw();
        camera->Render(renderer, RENDER_VIEW_CHANGED);
        vb->Draw(renderer);
        renderer->Finish();
        return testing::ReadPixels(testing::kSurface, testing::kSurface);
    };
    const testing::Pixels fromMemory = draw();
    vb->flags |= VB_STATIC;
    vb->Commit();
    ASSERT_NE(0u, vb->vertexBufferObject);
    const testing::Pixels fromBuffer = draw();
    EXPECT_EQ(fromMemory.rgba, fromBuffer.rgba);
    const uint8_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    EXPECT_GE(testing::CountNear(fromMemory, 52, 30, 128, 32, red, 40), 60)
        << "red bottom edge moved by (30, 10): " << testing::SaveFrame(fromMemory);
    EXPECT_GE(testing::CountNear(fromMemory, 52, 88, 128, 90, blue, 40), 60);
    // Untranslated, the strip would start at x 20, so any red left of x 49 would mean the owner's
    // position was ignored.
    EXPECT_EQ(0, testing::CountNear(fromMemory, 0, 0, 49, 256, red, 40));
}

}  // namespace
}  // namespace ovix::gfx

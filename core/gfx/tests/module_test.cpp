// Module start-up and shut-down, the create entry, ids, named objects, the
// file inventory and the display metrics.

#include "oxalib/module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx_fixture.h"
#include "ovixgfx/group.h"
#include "ovixgfx/module.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"
#include "oxalib/file.h"
#include "oxalib/hash.h"

namespace ovix::gfx {
namespace {

using testing::GfxModuleTest;

// Serves as the log callback for start-up. Write is static, so it reaches its sink only through
// the context pointer, which the tests pass as the third field of SInitParams. Each message is
// kept as "kind:text", for example "0:hello 7".
struct LogSink {
    std::vector<std::string> lines;
    static void Write(int32_t kind, const char* text, void* context) {
        static_cast<LogSink*>(context)->lines.push_back(std::to_string(kind) + ":" + text);
    }
};

TEST(GfxModuleStartTest, RecordSizeIsChecked) {
    SInitParams params = {};
    EXPECT_EQ(3u, Initialize(nullptr, sizeof params));
    // 55 and 57 lie on either side of 56, so a record that is one byte short is refused just like
    // one that is one byte long.
    EXPECT_EQ(3u, Initialize(&params, 55));
    EXPECT_EQ(3u, Initialize(&params, 57));
    EXPECT_FALSE(IsInitialized());
    // The refused start-ups above left nothing to undo, so a shut-down here reports 1 instead of
    // 0.
    EXPECT_EQ(1u, Shutdown());
}

TEST(GfxModuleStartTest, StartUpsCountAndKeepTheFirstRecord) {
    LogSink first, second;
    SInitParams a = {&LogSink::Write, nullptr, &first, nullptr, nullptr};
    SInitParams b = {&LogSink::Write, nullptr, &second, nullptr, nullptr};
    ASSERT_EQ(0u, Initialize(&a, sizeof a));
    // The second start-up succeeds but only raises the count. Its record is ignored, which is why
    // the sink named second stays empty below.
    ASSERT_EQ(0u, Initialize(&b, sizeof b));
    SObjectRegistry* registry = Registry();
    ASSERT_NE(nullptr, registry);
    Report(0, "hello %d", 7);
    // The sink receives the message of kind 0 but not this one of kind 3, so the expected list
    // holds a single line.
    Report(3, "dropped");
    EXPECT_EQ(std::vector<std::string>{"0:hello 7"}, first.lines);
    EXPECT_TRUE(second.lines.empty());
    EXPECT_EQ(0u, Shutdown());
    EXPECT_EQ(registry, Registry()) << "the first shut-down only counts";
    // Two start-ups need two shut-downs: the count goes from 2 to 1 with the registry kept, then
    // to 0 with the registry gone. A third call returns 1.
    EXPECT_EQ(0u, Shutdown());
    EXPECT_EQ(nullptr, Registry());
    EXPECT_EQ(1u, Shutdown());
}

TEST(GfxModuleStartTest, ShutDownCallbacksRunOnceAtTheLastShutDown) {
    // Static because the callback below captures nothing. The reset on the next line matters when
    // the test is repeated in one process, since the initialiser runs only once.
    static int runs = 0;
    runs = 0;
    SInitParams p = {};
    ASSERT_EQ(0u, Initialize(&p, sizeof p));
    // The callback gets a pointer to an int32_t holding 1 and must cast it back itself.
    ShutdownCallbacks().add([](void* event) {
        EXPECT_EQ(1, *static_cast<int32_t*>(event));
        ++runs;
    });
    ASSERT_EQ(0u, Shutdown());
    EXPECT_EQ(1, runs);
}

TEST_F(GfxModuleTest, CreateEntryChecksModuleClassAndVersion) {
    void* out = nullptr;
    const SIdRecord camera2 = {CLSID_Camera, 2, kModuleId};
    // The null output pointer is reported as 4 although version 2 of this class would also be
    // refused, with 8, as the next call shows.
    EXPECT_EQ(4u, CreateInstance(&camera2, nullptr));
    EXPECT_EQ(8u, CreateInstance(&camera2, &out));
    const SIdRecord unknown = {0x12345678, 1, kModuleId};
    EXPECT_EQ(8u, CreateInstance(&unknown, &out));
    // Class and version are valid here, so the 8 can only come from the module id.
    const SIdRecord otherModule = {CLSID_Rectangle, 1, 0x11111111};
    EXPECT_EQ(8u, CreateInstance(&otherModule, &out));
    // Texture classes join the entry at start-up and ignore the version.
    const SIdRecord texture = {CLSID_TexturePNG, 3, kModuleId};
    ASSERT_EQ(0u, CreateInstance(&texture, &out));
    EXPECT_EQ(KIND_TEXTURE, static_cast<IObject*>(out)->GetKind());
    EXPECT_EQ(0u, static_cast<IObject*>(out)->Release());

    // Version checks depend on the class: a rectangle is made for version 7, while a camera is
    // refused for version 2.
    const SIdRecord rect7 = {CLSID_Rectangle, 7, kModuleId};
    ASSERT_EQ(0u, CreateInstance(&rect7, &out));
    auto* rect = static_cast<IObject*>(out);
    EXPECT_EQ(KIND_PRIMITIVE, rect->GetKind());
    EXPECT_NE(nullptr, dynamic_cast<CRectangle*>(rect));
    EXPECT_EQ(0u, rect->Release());
}

TEST_F(GfxModuleTest, EveryBuiltClassIsMadeWithItsKind) {
    const struct {
        uint32_t id;
        int32_t kind;
    } cases[] = {
        {CLSID_VertexBuffer, KIND_VERTEX_BUFFER},
        {CLSID_Triangle, KIND_PRIMITIVE},
        {CLSID_Border, KIND_PRIMITIVE},
        {CLSID_RenderableGroup, KIND_GROUP},
        {CLSID_Rectangle, KIND_PRIMITIVE},
        {CLSID_Renderer, KIND_RENDERER},
        {CLSID_RenderableArray, KIND_GROUP},
        {CLSID_Camera, KIND_CAMERA},
        {CLSID_Circle, KIND_PRIMITIVE},
        {CLSID_SmoothLine, KIND_PRIMITIVE},
        {CLSID_GUIManager, KIND_GUI_MANAGER},
        {CLSID_GUIWindow, KIND_GUI_WINDOW},
        {CLSID_Point, KIND_PRIMITIVE},
    };
    for (const auto& c : cases) {
        const SIdRecord id = {c.id, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(0u, CreateInstance(&id, &out)) << std::hex << c.id;
        // The cast from void* is valid only if the create entry stored the address of the IObject
        // base, so every class in the table has to be handed out through that base.
        auto* o = static_cast<IObject*>(out);
        EXPECT_EQ(c.kind, o->GetKind()) << std::hex << c.id;
        // Creation also enters the object in the registry, under its own id and with the same
        // address.
        EXPECT_EQ(o, FindObject(o->GetId(), true)->object);
        o->Release();
    }
    // These two classes are handed out as IDestroyable, so they are freed with Destroy instead of
    // Release. They accept version 1 and refuse 2.
    for (uint32_t plain : {CLSID_DevicePosix, CLSID_FPSLimiter}) {
        const SIdRecord id = {plain, 1, kModuleId};
        void* out = nullptr;
        ASSERT_EQ(0u, CreateInstance(&id, &out));
        static_cast<IDestroyable*>(out)->Destroy();
        const SIdRecord v2 = {plain, 2, kModuleId};
        EXPECT_EQ(8u, CreateInstance(&v2, &out));
    }
}

TEST_F(GfxModuleTest, FoundationRequestsGoToTheFoundation) {
    // The module id in the record selects who builds the object. An unknown class there still
    // gives 8, as it does for this module.
    const SIdRecord file = {ovixcore::kClassFile, 1, ovixcore::kModuleId};
    void* out = nullptr;
    ASSERT_EQ(0u, CreateInstance(&file, &out));
    auto* f = static_cast<IFile*>(out);
    EXPECT_FALSE(f->IsOpen());
    f->Release();
    const SIdRecord bad = {0x1, 1, ovixcore::kModuleId};
    EXPECT_EQ(8u, CreateInstance(&bad, &out));
}

// Starts the module itself instead of using the fixture, because the expected ids hold only when
// nothing has been created since start-up.
TEST(GfxModuleIdsTest, IdsStartAtOneAndAreNeverReused) {
    SInitParams p = {};
    ASSERT_EQ(0u, Initialize(&p, sizeof p));
    auto* a = new CRenderableGroup();
    auto* b = new CRectangle();  // its vertex buffer takes the next id
    auto* c = new CRenderableArray();
    EXPECT_EQ(1u, a->GetId());
    EXPECT_EQ(2u, b->GetId());
    EXPECT_EQ(3u, b->Buffer()->GetId());
    EXPECT_EQ(4u, c->GetId());
    const uint64_t idA = a->GetId();
    EXPECT_EQ(0u, a->Release());
    EXPECT_EQ(nullptr, FindObject(idA, true));
    // Id 1 is free again by now, yet the new group gets 5, the next after 4.
    auto* d = new CRenderableGroup();
    EXPECT_EQ(5u, d->GetId());
    b->Release();
    c->Release();
    d->Release();
    // Four objects were released by hand, but the rectangle's vertex buffer had an entry too, so
    // releasing the rectangle must also remove id 3.
    EXPECT_TRUE(Registry()->objects.container().empty());
    ASSERT_EQ(0u, Shutdown());
}

// Counts releases without deleting anything, so instances can live on the stack and be registered
// again after a release.
class Counted : public IRefCounted {
public:
    explicit Counted(int* released) : released_(released) {}
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override {
        ++*released_;
        return 0;
    }

private:
    int* released_;
};

TEST_F(GfxModuleTest, NamedObjectsReplaceOnlyTheSameName) {
    int releasedA = 0, releasedB = 0, releasedC = 0;
    Counted a(&releasedA), b(&releasedB), c(&releasedC);
    RegisterNamedObject("FreeSans12", &a);
    RegisterNamedObject("FreeSans12", &b);
    EXPECT_EQ(1, releasedA) << "the same name releases the old object";
    EXPECT_EQ(&b, FindNamedObject("FreeSans12"));

    // Two names of equal lookup3 hash live side by side.
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    // Searches for a real collision instead of hard-coding one. With 32-bit hashes, one is
    // expected after roughly 80,000 names. The names are never empty, so a filled first ends the
    // loop.
    for (int i = 0; first.empty(); ++i) {
        const std::string name = "font" + std::to_string(i);
        const uint32_t h = oxa::hash::hash_bytes(name.data(), static_cast<uint32_t>(name.size()));
        auto [it, inserted] = seen.emplace(h, name);
        // A failed emplace returns the entry already stored under that hash, which is the earlier
        // name of the colliding pair.
        if (!inserted) first = it->second, second = name;
    }
    RegisterNamedObject(first.c_str(), &c);
    RegisterNamedObject(second.c_str(), &a);
    EXPECT_EQ(0, releasedC);
    EXPECT_EQ(&c, FindNamedObject(first.c_str()));
    EXPECT_EQ(&a, FindNamedObject(second.c_str()));
    EXPECT_EQ(nullptr, FindNamedObject("FreeSans13"));
    ClearNamedObjects();
    // One release came from the replacement by b and one from the clearing, where a was held under
    // the second colliding name.
    EXPECT_EQ(2, releasedA);
    EXPECT_EQ(1, releasedB);
    EXPECT_EQ(1, releasedC);
    EXPECT_EQ(nullptr, FindNamedObject("FreeSans12"));
}

TEST_F(GfxModuleTest, FileInventorySharesOneOpenFilePerPathAndMode) {
    const std::string path = ::testing::TempDir() + "gfx_inventory.bin";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("0123456789", f);
        std::fclose(f);
    }
    CFileInventory* inv = FileInventory();
    ASSERT_NE(nullptr, inv);
    IFile* w1 = inv->Open(path.c_str(), "rb");
    IFile* w2 = inv->Open(path.c_str(), "rb");
    ASSERT_NE(nullptr, w1);
    ASSERT_NE(nullptr, w2);
    EXPECT_EQ(1u, inv->OpenFileCount());
    char buf[4] = {};
    // Moves only the first window, to offset 4. The second still reads from offset 0 and gets
    // "01".
    EXPECT_EQ(4u, w1->Read(buf, 4));
    EXPECT_EQ(std::string("0123"), std::string(buf, 4));
    EXPECT_EQ(2u, w2->Read(buf, 2)) << "each window keeps its own position";
    EXPECT_EQ(std::string("01"), std::string(buf, 2));
    // Modes are compared as text: "r" and "rb" count as different, even where the platform treats
    // them alike.
    IFile* other = inv->Open(path.c_str(), "r");
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(2u, inv->OpenFileCount()) << "another mode opens the file again";
    other->Release();
    w1->Release();
    // The shared file stays open while one window remains, and the last release closes it.
    EXPECT_EQ(1u, inv->OpenFileCount());
    w2->Release();
    EXPECT_EQ(0u, inv->OpenFileCount());
    EXPECT_EQ(nullptr, inv->Open((path + ".missing").c_str(), "rb"));
    // A failed open must not leave an entry behind in the count.
    EXPECT_EQ(0u, inv->OpenFileCount());
    std::remove(path.c_str());
}

TEST_F(GfxModuleTest, OpenFileUsesThePlainFileWithoutFactory) {
    EXPECT_EQ(nullptr, OpenFile("/nonexistent/gfx/file.png", "rb"));
    const std::string path = ::testing::TempDir() + "gfx_open.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    IFile* file = OpenFile(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(file->IsOpen());
    file->Release();
    std::remove(path.c_str());
}

TEST_F(GfxModuleTest, DisplayMetricsFollowTheViewSize) {
    const uint32_t generation = Module().layoutGeneration;
    UpdateDisplayMetrics(960, 1600, false);
    // Held by reference, so the later checks read the values of each new update without fetching
    // them again.
    const SDisplayMetrics& d = DisplayMetrics();
    // 960 / 480 and 1600 / 800 both give 2, so the axes agree and the design size fills the view.
    EXPECT_EQ(1, d.uniform);
    EXPECT_FLOAT_EQ(2.0f, d.scale);
    EXPECT_EQ(960, d.designWidth);
    EXPECT_EQ(1600, d.designHeight);
    EXPECT_EQ(generation, Module().layoutGeneration) << "equal scales keep the generation";

    // The axes now differ: 640 / 480 is about 1.33 and 960 / 800 is 1.2. The smaller becomes the
    // scale, giving a design size of 480 * 1.2 = 576 by 800 * 1.2 = 960.
    UpdateDisplayMetrics(640, 960, false);
    EXPECT_EQ(0, d.uniform);
    EXPECT_FLOAT_EQ(1.2f, d.scale);
    EXPECT_EQ(576, d.designWidth);
    EXPECT_EQ(960, d.designHeight);
    // The stretch is what an axis has left over the common scale, here 1.33 / 1.2, or about 1.11.
    // The limiting axis stays at 1.
    EXPECT_FLOAT_EQ(640.0f / 480 / 1.2f, d.unitStretch[0]);
    EXPECT_FLOAT_EQ(1.0f, d.unitStretch[1]);
    EXPECT_FLOAT_EQ(d.unitStretch[0], d.maxStretch);
    // The share of the view width that the design covers: 576 / 640.
    EXPECT_FLOAT_EQ(0.9f, d.designFill[0]);
    EXPECT_EQ(generation + 1, Module().layoutGeneration);

    UpdateDisplayMetrics(640, 960, true);
    EXPECT_FLOAT_EQ(1.2f, d.pixelScale[0]) << "landscape swaps x and y";
    EXPECT_FLOAT_EQ(1.0f, d.unitStretch[0]);
}

}  // namespace
}  // namespace ovix::gfx

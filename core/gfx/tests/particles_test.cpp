// Particle groups: image choice by extension, the swarm's index strip and
// colours, the simulation rules (height scale, the plane, rebirth), the
// renderer notice and the injected clock, and a particle drawn headless.

#include "ovixgfx/particles.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "scene_fixture.h"

namespace ovix::gfx {
namespace {

using testing::Pixels;

// Runs particle groups under a clock the tests own: SetParticleClock installs a function that
// reads this variable, and tests move time by assigning it or pass a duration straight to Step.
// The fixture writes small images into a temporary folder and points the device there before a
// group is made, since Init loads its picture from it. Tests then overwrite a particle's fields,
// let one step or frame run, and read the vertices back with Corner or the pixels with Draw.
uint64_t g_particleClock = 0;

class GfxParticlesTest : public testing::GfxSceneTest {
protected:
    void SetUp() override {
        GfxSceneTest::SetUp();
        // A writable array, because mkdtemp replaces the six X's in place with the name it made.
        char dir[] = "/tmp/gfx_partXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder = dir;
        device->SetResourceFolder(folder.c_str());
        Pixels white;
        white.width = white.height = 8;
        // All bytes 255: a white, opaque picture brings no colour of its own.
        white.rgba.assign(8 * 8 * 4, 255);
        ASSERT_TRUE(testing::WritePng(folder + "/star.png", white));
        ASSERT_TRUE(testing::WritePng(folder + "/caps.PNG", white));
        SetParticleClock([] { return g_particleClock; });
    }
    void TearDown() override {
        SetParticleClock(nullptr);
        GfxSceneTest::TearDown();
        std::system(("rm -rf " + folder).c_str());
    }
    // The caller owns the group and must release it. The default area of 256 by 256 puts the
    // centre at (128, 128), which the birth checks count on.
    CParticleGroup* Make(const char* name = "star.png", int32_t w = 256, int32_t h = 256) {
        auto* g = new CParticleGroup();
        const SParticleGroupDesc d = {device, name, w, h};
        EXPECT_EQ(0u, g->Init(&d));
        return g;
    }
    // i counts over the whole swarm: particle k has the four vertices from 4k on.
    static SVertex3D Corner(CParticleGroup* g, uint32_t i) {
        SVertex3D v = {};
        g->Buffer()->GetVertex3D(i, &v);
        return v;
    }

    std::string folder;
};

TEST_F(GfxParticlesTest, InitChoosesTheImageByExtension) {
    struct Case {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"caps.PNG", 0}, {"star.png", 0}, {"dir.v2/star", 8},
        {".png", 8},     {"star.gif", 8}, {"missing.jpeg", 8},  // a JPEG name that cannot be opened
    };
    // An extension matches in upper case too, and a dot in a folder name is not taken for one. A
    // name without a usable picture gives 8, a null description 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* g = new CParticleGroup();
        const SParticleGroupDesc d = {device, c.name, 100, 50};
        EXPECT_EQ(c.code, g->Init(&d));
        if (c.code == 0) {
            EXPECT_NE(0u, g->GLTexture());
            // The limit lies 10 beyond the area on both axes, 100 to 110 and 50 to 60; the centre
            // is half the area, at the birth height of 400.
            EXPECT_FLOAT_EQ(110, g->Limit()[0]);
            EXPECT_FLOAT_EQ(60, g->Limit()[1]);
            EXPECT_FLOAT_EQ(50, g->Centre()[0]);
            EXPECT_FLOAT_EQ(25, g->Centre()[1]);
            EXPECT_FLOAT_EQ(400, g->Centre()[2]);
            // The material sits on the vertex buffer, so the group itself reports none.
            EXPECT_EQ(nullptr, g->GetMaterial());
            ASSERT_NE(nullptr, g->Buffer()->material);
            EXPECT_EQ(0x290u, g->Buffer()->material->flags);
            EXPECT_EQ(6u, g->Buffer()->material->blendMode);
        }
        g->Release();
    }
    auto* g = new CParticleGroup();
    EXPECT_EQ(3u, g->Init(nullptr));
    g->Release();
}

TEST_F(GfxParticlesTest, SwarmIsOneIndexedStripWithFixedColours) {
    CParticleGroup* g = Make();
    g->SetCount(1);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3}), g->Buffer()->indices);
    g->SetCount(2);
    // For two particles 4 * 2 + 3 * 1 = 11: three extra indices join one quad to the next in a
    // single strip.
    EXPECT_EQ(11u, g->Buffer()->uploadedIndexCount) << "4n + 3(n - 1) in an index buffer";
    EXPECT_NE(0u, g->Buffer()->indexBufferObject);
    g->SetCount(8);
    EXPECT_EQ(32u, g->Buffer()->GetCount());
    // f is 1 for i <= n / 4 or i > n - 3 (n / 4): with 9 particles only particle 3 has 0.
    g->SetCount(9);
    // 9 / 4 is 2 in whole numbers, so particle 3 is neither at most 2 nor above 9 - 6 = 3. Its
    // vertices start at 4 * 3.
    EXPECT_FLOAT_EQ(0, Corner(g, 4 * 3).r);
    EXPECT_FLOAT_EQ(1, Corner(g, 4 * 3 + 3).r);
    EXPECT_FLOAT_EQ(1, Corner(g, 0).r);
    EXPECT_FLOAT_EQ(0, Corner(g, 1).r);
    EXPECT_FLOAT_EQ(1, Corner(g, 1).b);
    for (const SParticle& p : g->Particles()) {
        EXPECT_FLOAT_EQ(400, p.position[2]) << "born high above the plane";
        // Births lie on a circle of radius 20 around the centre.
        EXPECT_NEAR(20, std::hypot(p.position[0] - 128, p.position[1] - 128), 1e-3);
        EXPECT_GE(p.size, 10);
        EXPECT_LE(p.size, 60);
        EXPECT_FLOAT_EQ(0.001f, Corner(g, p.firstVertex).a);
    }
    CVertexBuffer* before = g->Buffer();
    g->SetCount(9);
    EXPECT_EQ(before, g->Buffer());
    EXPECT_EQ(9u, g->GetCount());
    g->SetCount(0);
    EXPECT_EQ(0u, g->GetCount());
    EXPECT_EQ(0u, g->Buffer()->GetCount());
    // A count above the limit is cut down to it, not refused.
    g->SetCount(kMaxParticles + 5);
    EXPECT_EQ(kMaxParticles, g->GetCount()) << "16-bit indices reach no further";
    g->Release();
}

TEST_F(GfxParticlesTest, HeightScalesSizeAndAlpha) {
    CParticleGroup* g = Make();
    g->SetCount(1);
    struct Case {
        float z, half, alpha;
    } cases[] = {{400, 0, 0}, {390, 0.5f, 0.0025f}, {200, 10, 1}, {0, 20, 1}};
    // The half side is size / 2 * (400 - z) / 400: at z = 390 it is 20 * 10 / 400 = 0.5, at z =
    // 200 it is 10. Alpha rises faster and is already full at 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        SParticle& p = g->Particles()[0];
        // With speed 0 the step rebuilds the vertices but leaves the particle where it was put.
        p.state = 0, p.size = 40, p.speed = 0;
        p.position[0] = 100, p.position[1] = 100, p.position[2] = c.z;
        g->Step(16);
        const SVertex3D v0 = Corner(g, 0), v3 = Corner(g, 3);
        EXPECT_NEAR(100 - c.half, v0.x, 1e-4);
        EXPECT_NEAR(100 + c.half, v0.y, 1e-4);
        EXPECT_NEAR(100 + c.half, v3.x, 1e-4);
        EXPECT_NEAR(c.alpha, v3.a, 1e-6);
        EXPECT_FLOAT_EQ(c.z, v0.z);
    }
    g->Release();
}

TEST_F(GfxParticlesTest, ThePlaneAndTheAreaEdges) {
    CParticleGroup* g = Make();
    g->SetCount(1);
    SParticle& p = g->Particles()[0];
    p.state = 0, p.size = 20, p.speed = 0.01f;
    p.position[0] = 50, p.position[1] = 50, p.position[2] = 0.05f;
    p.direction[0] = 0.05f, p.direction[1] = -0.02f, p.direction[2] = -0.7f;
    // The fall is 0.7 * 0.01 * 10 = 0.07 from a height of 0.05, so z would be -0.02 and is held at
    // 0. On the plane the sideways directions are raised to a magnitude of at least 0.1 with their
    // sign kept: 0.05 becomes 0.1 and -0.02 becomes -0.1.
    g->Step(10);
    EXPECT_FLOAT_EQ(0, p.position[2]);
    EXPECT_FLOAT_EQ(0.1f, p.direction[0]);
    EXPECT_FLOAT_EQ(-0.1f, p.direction[1]);
    EXPECT_FLOAT_EQ(-0.7f, p.direction[2]);

    // Crossing the limit gives a new birth in the same step.
    p.position[0] = 265, p.position[1] = 50, p.position[2] = 0;
    p.direction[0] = 1, p.direction[1] = 0, p.direction[2] = 0, p.speed = 0.1f;
    // x goes from 265 to 265 + 0.1 * 20 = 267, past the limit of 256 + 10 = 266.
    g->Step(20);
    EXPECT_FLOAT_EQ(400, p.position[2]);
    EXPECT_NEAR(20, std::hypot(p.position[0] - 128, p.position[1] - 128), 1e-3);
    g->Release();
}

TEST_F(GfxParticlesTest, RendererNoticeDropsTheTimeWithoutARenderer) {
    CParticleGroup* g = Make();
    g->SetCount(4);
    g_particleClock = 1000;
    g->SetRenderer(renderer);
    g_particleClock = 1016;
    g->Render(renderer, 0);
    EXPECT_EQ(16u, g->Elapsed());
    g_particleClock = 9000;  // a long pause
    // The notice sets the start of the time count to 9000; without it this frame would simulate
    // 9000 - 1016 = 7984.
    g->SetRenderer(renderer);
    g->Render(renderer, 0);
    EXPECT_EQ(0u, g->Elapsed());
    g_particleClock = 14000;
    g->Render(renderer, 0);
    EXPECT_EQ(5000u, g->Elapsed()) << "without a notice the whole pause is simulated";
    g->Release();
}

TEST_F(GfxParticlesTest, ParticleIsDrawnAsATexturedQuad) {
    CParticleGroup* g = Make();
    g->SetCount(1);
    SParticle& p = g->Particles()[0];
    p.state = 0, p.size = 40, p.speed = 0;
    // At height 0 the particle has its full size, so it covers 108 to 148 on both axes. The count
    // below stays 4 pixels inside that, and the probe at x = 100 is 8 pixels outside.
    p.position[0] = 128, p.position[1] = 128, p.position[2] = 0;
    renderer->Add(g, 0);
    const Pixels px = Draw();
    int blue = 0;
    for (int y = 112; y < 144; ++y)
        for (int x = 112; x < 144; ++x) blue += px.at(x, y)[2] > 200 ? 1 : 0;
    EXPECT_EQ(32 * 32, blue) << testing::SaveFrame(px);
    EXPECT_EQ(0, px.at(100, 128)[2]) << "nothing outside the quad";
    renderer->Remove(g);
    g->Release();
}

}  // namespace
}  // namespace ovix::gfx

// Frame time of a screen of many primitives drawn headless (llvmpipe): the
// device's frame (timers, cull every second frame, render) up to glFinish,
// beside the same geometry drawn straight through OpenGL ES as the floor.

#include <GLES/gl.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_drawing.h"
#include "drawing_scene.h"
#include "ovixgfx/group.h"
#include "ovixgfx/primitives.h"

namespace ovix::gfx {
namespace {

constexpr int kSurface = testing::kBenchSurface;

struct Scene {
    // Must stay declared before device, which is initialised from it: members are initialised in
    // declaration order.
    testing::DrawingScene scene{kSurface};
    CDevice* device = scene.device;
    CRenderableGroup* layer = nullptr;

    explicit Scene(int count) {
        layer = new CRenderableGroup();
        layer->SetBoxes(0, 0, kSurface, kSurface);
        scene.renderer->Add(layer, 0);
        for (int i = 0; i < count; ++i) {
            // Positions stay below 440, so a 30 x 20 primitive ends by 469, 459 and lies wholly on
            // the surface. Primitive 12 goes to x 4, y 196. The pattern repeats after 440
            // primitives, so with 2000 each spot is used four or five times and the blending
            // overlaps.
            const float x = static_cast<float>((i * 37) % (kSurface - 40));
            const float y = static_cast<float>((i * 53) % (kSurface - 40));
            SMaterial m = {};
            // Red steps through 0, 0.5 and 1, green through quarters from 0 to 1; primitive 4 gets
            // red 0.5 and green 1.
            m.colour[0] = (i % 3) / 2.0f, m.colour[1] = (i % 5) / 4.0f, m.colour[2] = 0.5f;
            m.colour[3] = 0.8f;
            m.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
            m.blendMode = 1;
            IRenderable* o;
            // Consecutive primitives differ in kind, and a count of 100 gives 25 of each. The
            // default case takes remainder 3 and also ensures that o is set on every path.
            switch (i % 4) {
                case 0:
                    o = new CRectangle();
                    break;
                case 1:
                    o = new CBorder();
                    break;
                case 2:
                    o = new CTriangle();
                    break;
                default: {
                    auto* c = new CCircle();
                    c->SetFilled(true);
                    o = c;
                }
            }
            o->SetBoxes(0, 0, 30, 20);
            const vec3 p = {x, y, 0};
            o->SetPosition(&p);
            o->SetMaterial(&m);
            layer->Add(o, 0);
        }
    }
    ~Scene() { layer->Release(); }
};

void BM_SceneFrame(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    Scene scene(static_cast<int>(state.range(0)));
    // With culling done every second frame, the reported time is an average over frames with and
    // without it.
    for (auto _ : state) {
        scene.device->Frame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SceneFrame)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// An unseen frame (headless, between pictures): the same scene walked and
// transformed but neither cleared nor drawn; beside it what clearing the
// whole surface alone costs.
void BM_UnseenSceneFrame(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    Scene scene(static_cast<int>(state.range(0)));
    // Set once the scene is built and before timing starts, so that no timed frame is a drawn one.
    scene.scene.renderer->SetUnseen(true);
    for (auto _ : state) {
        scene.device->Frame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnseenSceneFrame)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_WholeSurfaceClear(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    for (auto _ : state) {
        // glClear is not limited by the viewport, so none is set here.
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_WholeSurfaceClear)->Unit(benchmark::kMillisecond);

// The floor: the same number of quads drawn by hand, one draw call each.
void BM_RawQuads(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    // No device frame runs in this benchmark, so it sets its own viewport, projection and
    // blending. The projection spans one unit per pixel with y growing upwards.
    glViewport(0, 0, kSurface, kSurface);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kSurface, 0, kSurface, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int count = static_cast<int>(state.range(0));
    std::vector<float> quads;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>((i * 37) % (kSurface - 40));
        const float y = static_cast<float>((i * 53) % (kSurface - 40));
        // Corners in strip order: top left, top right, bottom left, bottom right, so four vertices
        // make both triangles. Positions and the 30 x 20 size follow the same formulas as Scene.
        const float q[8] = {x, y + 20, x + 30, y + 20, x, y, x + 30, y};
        quads.insert(quads.end(), q, q + 8);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < count; ++i) {
            glColor4f((i % 3) / 2.0f, (i % 5) / 4.0f, 0.5f, 0.8f);
            // Eight floats a quad, tightly packed: quad 2 starts at float 16. OpenGL ES reads this
            // memory at the draw call, so quads must not grow or be freed inside the loop.
            glVertexPointer(2, GL_FLOAT, 0, &quads[static_cast<size_t>(i) * 8]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    // The context is shared by the whole run, so the vertex array and blending are switched off
    // again for the benchmarks that follow.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawQuads)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::gfx

// Defines main for the program; benchmarks registered in other sources linked with it run from
// here too, so those sources must not define a main of their own.
BENCHMARK_MAIN();

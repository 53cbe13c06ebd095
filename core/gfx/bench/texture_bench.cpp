// Texture load times on llvmpipe: a 512 x 512 PNG decoded and uploaded each
// time, the same image read back from the texture cache file and uploaded,
// and a load answered by the share table (no decode, no upload). They load
// on the run's one context and surface, with the module the run started.

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bench_drawing.h"
#include "gl_test_context.h"
#include "ovixgfx/device.h"
#include "ovixgfx/module.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {
namespace {

struct STextureBench {
    CDevice* device = nullptr;
    std::string folder;
    bool ready = false;

    // The scratch folder and its image; `ready` is false when they cannot be made.
    STextureBench() {
        char dir[] = "/tmp/gfx_texbenchXXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        folder = dir;
        if (mkdir((folder + "/cache").c_str(), 0700) != 0) return;
        testing::Pixels px;
        px.width = px.height = 512;
        px.rgba.resize(512 * 512 * 4);
        for (size_t i = 0; i < px.rgba.size(); ++i)
            px.rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        if (!testing::WritePng(folder + "/art.png", px)) return;
        ready = true;
        device = new CDevice();
        device->SetResourceFolder(folder.c_str());
        device->SetCacheFolders((folder + "/cache").c_str(), (folder + "/cache").c_str());
    }
    ~STextureBench() {
        if (device != nullptr) device->Destroy();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    CTexture* Load(uint8_t noSharing) {
        auto* t = new CTexturePNG();
        STextureLoadParams p = {};
        p.device = device;
        p.name = "art.png";
        p.noSharing = noSharing;
        if (t->Load(&p, sizeof p) != 0) {
            t->Release();
            return nullptr;
        }
        return t;
    }
};

void BM_TextureLoadDecoded(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, testing::kBenchSurface, true)) return;
    STextureBench b;
    if (!b.ready) return state.SkipWithError("no scratch folder");
    for (auto _ : state) {
        CTexture* t = b.Load(1);  // no sharing: no share key, so no cache file either
        if (t == nullptr) return state.SkipWithError("load failed");
        glFinish();
        t->Release();
    }
}
BENCHMARK(BM_TextureLoadDecoded)->Unit(benchmark::kMillisecond);

void BM_TextureLoadCacheHit(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, testing::kBenchSurface, true)) return;
    STextureBench b;
    if (!b.ready) return state.SkipWithError("no scratch folder");
    if (CTexture* first = b.Load(0)) first->Release();  // writes the cache file
    for (auto _ : state) {
        CTexture* t = b.Load(0);  // the table is empty again: read from the cache file
        if (t == nullptr) return state.SkipWithError("load failed");
        glFinish();
        t->Release();
    }
}
BENCHMARK(BM_TextureLoadCacheHit)->Unit(benchmark::kMillisecond);

void BM_TextureLoadShared(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, testing::kBenchSurface, true)) return;
    STextureBench b;
    if (!b.ready) return state.SkipWithError("no scratch folder");
    CTexture* keep = b.Load(0);
    if (keep == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state) {
        CTexture* t = b.Load(0);
        if (t == nullptr) {
            keep->Release();
            return state.SkipWithError("load failed");
        }
        t->Release();
    }
    keep->Release();
}
BENCHMARK(BM_TextureLoadShared)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ovix::gfx

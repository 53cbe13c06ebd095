// Frame time of a screen of labelled items drawn headless (llvmpipe): 500
// buttons, each a face rectangle with a text label as its caption, beside 10
// textured panels, or 500 bare text labels, all under a GUI manager, through
// the device's frame up to glFinish. Text geometry is built on the first frame
// and kept.

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "bench_drawing.h"
#include "drawing_scene.h"
#include "ovixgfx/button.h"
#include "ovixgfx/font.h"
#include "ovixgfx/group.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/texture.h"

namespace ovix::gfx {
namespace {

constexpr int kSurface = testing::kBenchSurface;
const char* kFont = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";

struct Screen {
    testing::DrawingScene scene{kSurface};
    CDevice* device = scene.device;
    CGUIManager* gui = nullptr;
    CGUIFont* font = nullptr;
    // SetTextRefW gets pointers into these strings, and short strings can keep their characters
    // inside the object, so the array must not move while labels use it. Its size also caps count
    // at 500.
    std::u16string texts[500];
    std::string folder;  // the panels' picture

    Screen(int count, bool buttons, int panels = 0) {
        gui = new CGUIManager();
        const SGUIManagerDevice rec = {device};
        gui->SetDevice(&rec);
        scene.renderer->Add(gui, 0);
        font = new CGUIFont();
        const SFontParams p = {kFont, nullptr, 0, 0xFFFF, 10, 10, 0, 1};
        font->Init(device, &p);
        auto* layer = new CRenderableGroup();
        layer->SetBoxes(0, 0, kSurface, kSurface);
        gui->AddItem(layer);
        if (panels > 0) AddPanels(layer, panels);
        SMaterial text = {};
        text.colour[0] = text.colour[1] = text.colour[2] = text.colour[3] = 1;
        text.flags = MATERIAL_COLOUR | MATERIAL_BLEND;
        text.blendMode = 1;
        // Copied from the text material to keep its flags and blend mode; only red and alpha
        // change, giving (0.2, 1, 1, 0.8).
        SMaterial face = text;
        face.colour[0] = 0.2f, face.colour[3] = 0.8f;
        for (int i = 0; i < count; ++i) {
            // Ten columns of 48 fill the 480 wide surface and fifty rows of 9 take 450 of its
            // height. Item 499 lands at x 432, y 441, where a 46 x 8 face still ends on the
            // surface, at 478, 449.
            const float x = static_cast<float>((i % 10) * 48);
            const float y = static_cast<float>((i / 10) % 50 * 9);
            // Letter and digit repeat together only after 130 items: item 27 reads "Item B7", and
            // item 130 reads "Item A0" like item 0.
            texts[i] = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                       std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            auto* label = new CGUITextLabel();
            label->SetFont(font);
            label->SetMaterial(&text);
            label->SetTextRefW(reinterpret_cast<const unsigned short*>(texts[i].c_str()), 0, 1);
            const vec3 at = {x, y, 0};
            if (buttons) {
                auto* b = new CGUIButton();
                auto* r = new CRectangle();
                r->SetBoxes(0, 0, 46, 8);
                r->SetMaterial(&face);
                b->SetFace(0, r);
                b->SetCaption(label);
                b->SetPosition(&at);
                layer->Add(b, 0);
            } else {
                label->SetPosition(&at);
                layer->Add(label, 0);
            }
        }
    }
    // Panels of a 128 x 128 picture, each its own texture (no sharing), in a
    // row over the buttons.
    void AddPanels(CRenderableGroup* layer, int panels) {
        char dir[] = "/tmp/gfx_labelbenchXXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        // Stored before the picture is written, so the destructor removes the folder even when
        // WritePng fails.
        folder = dir;
        testing::Pixels px;
        px.width = px.height = 128;
        px.rgba.resize(128 * 128 * 4);
        // Fixed arithmetic instead of random numbers, so each run decodes the same picture: bytes
        // 0, 1 and 2 are 0, 187 and 119.
        for (size_t i = 0; i < px.rgba.size(); ++i)
            px.rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        if (!testing::WritePng(folder + "/panel.png", px)) return;
        device->SetResourceFolder(folder.c_str());
        for (int i = 0; i < panels; ++i) {
            auto* t = new CTexturePNG();
            STextureLoadParams p = {};
            p.device = device;
            p.name = "panel.png";
            p.noSharing = 1;
            if (t->Load(&p, sizeof p) != 0) {
                // A failed load leaves a gap: positions come from i, so later panels do not move
                // up.
                t->Release();
                continue;
            }
            // Five columns of 96 fill the surface width, so ten panels make two rows; panel 7 goes
            // to x 192, y 96.
            const vec3 at = {static_cast<float>(i % 5 * 96), static_cast<float>(i / 5 * 96), 0};
            t->SetPosition(&at);
            layer->Add(t, 0);
        }
    }
    ~Screen() {
        if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
        // The scene member is destroyed after this body, so the renderer and device still exist
        // here and must let go of the manager before its reference is released.
        scene.renderer->Remove(gui);
        device->SetGUIManager(nullptr);
        gui->Release();
        font->Release();
    }
};

void BM_LabelledButtonsFrame(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    Screen screen(static_cast<int>(state.range(0)), true, 10);
    // Building the screen stays outside the timed loop, but no warm-up frame is run, so the first
    // iteration also pays for building the text geometry.
    for (auto _ : state) {
        screen.device->Frame();
        glFinish();
    }
    // Counts buttons only; the ten panels add to the frame time but not to the item rate.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LabelledButtonsFrame)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_TextLabelsFrame(benchmark::State& state) {
    if (!testing::ReadyToDraw(state, kSurface, true)) return;
    // With panels left at 0 no scratch folder is made, and the frame holds text without faces or
    // pictures.
    Screen screen(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        screen.device->Frame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TextLabelsFrame)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::gfx

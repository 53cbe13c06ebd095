// Labelled sliders with a value box to their right, and stand-alone value
// boxes (a layer with up to three background rectangles) that radio groups
// and plot grids use as their frame. Layout callbacks keep the label and
// the value box in place and mirror the row for right-to-left languages.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>

#include "ovixgfx/slider.h"
#include "ui/widgets/controls/builders.h"

namespace ovix::gfx {
class IRectangle;
}

namespace ovix::mp::ui {

// The value box of a slider and where its text sits.
inline constexpr float kSliderValueBoxWidth = 80;
inline constexpr float kSliderValueBoxHeight = 39;

struct SSliderParams {
    SSliderParams();
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    const char* tag = nullptr;
    const char* font = "FreeSansBold13";
    const char* label = nullptr;
    const unsigned short* labelW = nullptr;
    ovix::gfx::GUIValueCallback valueCallback = nullptr;
    void* owner = nullptr;
    float position[2] = {0, 0};
    float sliderPosition[2] = {0, 10};
    float trackSize[2] = {0, 12};  // width 0: derived from the parent
    // How high the caption stands over the slider beside the track's own
    // height, in layout units.
    float labelLift = 60;
    float widthAdjust = 0, heightAdjust = 0;
    int32_t initialValue = 0;
    float valueColour[4];
    bool valueBoxFrame = true;
    bool valueBox = true;
    bool keepLeftToRight = false;
    bool trackOnly = false;
    int32_t minimum = 0, maximum = 10000;
    SImageRequest track;
    SImageRequest knobs[3];
    // Out.
    ovix::gfx::IGUISlider* slider = nullptr;
    ovix::gfx::IRenderableGroup* valueLayer = nullptr;
    ovix::gfx::IGUITextLabel* valueLabel = nullptr;
    ovix::gfx::IGUITextLabel* labelItem = nullptr;
};

struct SValueBoxParams {
    SValueBoxParams();
    ovix::gfx::IRenderableGroup* parent = nullptr;
    const char* tag = nullptr;
    bool background = false, bordered = false, shadow = false;
    float size[2] = {0, 0};
    float colour[4];
    float secondColour[4] = {0, 0, 0, 1};
    float position[2] = {0, 0};
    // Out.
    ovix::gfx::IRenderableGroup* layer = nullptr;
    ovix::gfx::IRectangle* backgroundRect = nullptr;
    ovix::gfx::IRectangle* shadowRect = nullptr;
    ovix::gfx::IRenderableGroup* border = nullptr;
};

struct SSliderLabelPositionUD : public IUserDataBase {
    ovix::gfx::IGUISlider* slider = nullptr;
    float parentSize[2] = {0, 0};
    float layerPosition[2] = {0, 0};
    ovix::gfx::IRenderable* track = nullptr;
    float labelLift = 60;
    bool keepLeftToRight = false;
};
struct SSliderVLayerPositionUD : public IUserDataBase {
    ovix::gfx::IGUISlider* slider = nullptr;
    float parentSize[2] = {0, 0};
    float layerPosition[2] = {0, 0};
    bool keepLeftToRight = false;
};

ovix::gfx::IRenderableGroup* CreateSlider(SSliderParams& params);
// Places a set-up row's slider: the caption above the track, both inside
// the row (layer units grow upwards), and the caption between the row's top
// and the thumb: higher, it touches the thumb of the row above.
void PlaceInSetupRow(SSliderParams& params);
ovix::gfx::IRenderableGroup* CreateValueBox(SValueBoxParams& params);

void OnSliderState(uint32_t new_state, uint32_t old_state, uint32_t cause,
                   ovix::gfx::IRenderable* slider);
void LayoutSliderLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);
void LayoutSliderValueLayer(ovix::gfx::IObject* layer, ovix::IDestroyable* data);

}  // namespace ovix::mp::ui

// LED-style radio buttons and numbered rows of them: switching a button on
// or off cross-fades its "on" and "off" images through named faders, each
// holding a 10 ms frame-interval request while it runs.
//
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/widgets/controls/builders.h"

namespace ovix::gfx {
class IAnimator;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

struct SRadioButtonParams {
    SRadioButtonParams();
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    int32_t labelFontSize = 10;
    const char* text = nullptr;  // also the tag of the names
    const unsigned short* textW = nullptr;
    int32_t labelOffsetX = 0, labelOffsetY = 0;
    int32_t labelPlacement = 0;  // 0 or 20 centred above, 10 right of the button
    bool upperCase = true;
    bool pinOnly = false;
    ovix::gfx::GUIValueCallback click = nullptr;
    void* owner = nullptr;
    float position[2] = {0, 0};
    const char* description = nullptr;
    const unsigned short* descriptionW = nullptr;
    float descriptionPos[2] = {0, 0};
    int32_t initialState = 0;
    SImageRequest off, on, pressed, pin;
    // Out.
    ovix::gfx::IGUITextLabel* label = nullptr;
    ovix::gfx::IGUIMultiTextLabel* descriptionItem = nullptr;
};

struct SRadioGroupParams {
    struct Item {
        ovix::gfx::GUIValueCallback click = nullptr;
        ovix::IDestroyable* userData = nullptr;  // handed to the button
        const char* key = nullptr;
        oxa::strings::fstring<unsigned short> text;
        ovix::gfx::IGUIButton* button = nullptr;    // out
        ovix::gfx::IGUITextLabel* label = nullptr;  // out
    };
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::IRenderableGroup* parent = nullptr;
    bool background = false, bordered = false;
    int32_t position[2] = {0, 0};
    int32_t itemWidth = 56;  // 0: derived from the parent
    int32_t selected = 0;
    int32_t labelFontSize = 12;
    bool upperCase = false;
    std::vector<Item> items;
};

// The full alpha of an LED image whose own alpha is not 1.
struct SRadioButtonTextureUD : public IUserDataBase {
    float fullAlpha = 1;
};
struct SRadioButtonLabelUD : public IUserDataBase {
    int32_t offset[2] = {0, 0};
    int32_t placement = 0;
};
// The frame-interval request a running fade holds.
struct FadeInOutRadioButtonTexture_AnimatorUserData : public IUserDataBase {
    ~FadeInOutRadioButtonTexture_AnimatorUserData() override;
    uint64_t request = 0;
};

ovix::gfx::IGUIButton* CreateRadioButton(SRadioButtonParams& params);
// The value box layer holding the row, or null.
ovix::gfx::IRenderableGroup* CreateRadioGroup(SRadioGroupParams& params);

void OnRadioButtonState(uint32_t new_state, uint32_t old_state, uint32_t animate,
                        ovix::gfx::IRenderable* button);
void LayoutRadioButtonLabel(ovix::gfx::IObject* label, ovix::IDestroyable* data);
void FadeRadioButtonImage(ovix::gfx::IRenderable* image, const char* name, float target);
void OnRadioFadeStep(ovix::gfx::IAnimator* fader, ovix::gfx::IRenderable* image, const void* step);
void OnRadioFadeFinished(ovix::gfx::IAnimator* fader, ovix::gfx::IRenderable* image,
                         const void* step);

// The material alpha of an image (1 without material).
float ImageAlpha(ovix::gfx::IRenderable* image);
void SetImageAlpha(ovix::gfx::IRenderable* image, float alpha);

}  // namespace ovix::mp::ui

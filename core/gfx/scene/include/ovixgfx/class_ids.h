#pragma once
// The toolkit's class ids: one catalogue, so that no two classes share an id.
// The create entry makes the first group; the device and the GUI manager make
// the others themselves. Only numbers: a part that names a class by id needs
// none of the classes.

#include <cstdint>

namespace ovix::gfx {

// Class ids of the create entry.
inline constexpr uint32_t CLSID_VertexBuffer = 0x0d931b2d;
inline constexpr uint32_t CLSID_TextureANY = 0x13fccfba;
inline constexpr uint32_t CLSID_TextureBMP = 0x1479def3;
inline constexpr uint32_t CLSID_TextureJPG = 0x186d5baf;
inline constexpr uint32_t CLSID_ParticleGroup = 0x189c0bb0;
inline constexpr uint32_t CLSID_Triangle = 0x1919a291;
inline constexpr uint32_t CLSID_TexturePNG = 0x1b5fb837;
inline constexpr uint32_t CLSID_Border = 0x26d86335;
inline constexpr uint32_t CLSID_RenderableGroup = 0x2d70b1e6;
inline constexpr uint32_t CLSID_RenderableGroupTexture = 0x3fe5b235;
inline constexpr uint32_t CLSID_Rectangle = 0x524fb666;
inline constexpr uint32_t CLSID_DevicePosix = 0x6884ff9f;
inline constexpr uint32_t CLSID_LineGroup = 0x763a198a;
inline constexpr uint32_t CLSID_FPSLimiter = 0x7d7a9ae8;
inline constexpr uint32_t CLSID_Renderer = 0x901177ec;
inline constexpr uint32_t CLSID_RenderableArray = 0x974ca180;
inline constexpr uint32_t CLSID_Camera = 0x9e00914e;
inline constexpr uint32_t CLSID_Circle = 0xa5037c99;
inline constexpr uint32_t CLSID_VertexGroup = 0xba5a7e92;
inline constexpr uint32_t CLSID_SmoothLine = 0xdc3e0f6b;
inline constexpr uint32_t CLSID_GUIManager = 0xddb815bb;
inline constexpr uint32_t CLSID_GUIWindow = 0xe9a1fd82;
inline constexpr uint32_t CLSID_Point = 0xed1c6587;
// Made by the device's CreateAnimator.
inline constexpr uint32_t CLSID_LinearAnimator = 0x9bd30275;
inline constexpr uint32_t CLSID_LinearRotator = 0xcc35969d;
inline constexpr uint32_t CLSID_LinearFader = 0xd00ff246;
// Made by the GUI manager's CreateItem.
inline constexpr uint32_t CLSID_GUIScrollingTextLabel = 0x26b89e64;
inline constexpr uint32_t CLSID_GUIMultiTextLabel = 0x35c1f2c0;
inline constexpr uint32_t CLSID_GUIButton = 0x661c53e4;
inline constexpr uint32_t CLSID_GUISlider = 0x74097f53;
inline constexpr uint32_t CLSID_GUIFont = 0x910b1f21;
inline constexpr uint32_t CLSID_GUITextLabel = 0x9e814315;
inline constexpr uint32_t CLSID_GUIEventHook = 0xc227352b;

}  // namespace ovix::gfx

#pragma once
// The material record every renderable accepts, and the module-wide
// capability cache with its state scopes, through which drawing code switches
// 2D texturing, depth testing, blending and line smoothing and gets them put
// back. Frame thread only, with the OpenGL context current.

#include <cstdint>

namespace ovix::gfx {

inline constexpr uint32_t MATERIAL_AMBIENT = 0x1;
inline constexpr uint32_t MATERIAL_DIFFUSE = 0x2;
inline constexpr uint32_t MATERIAL_SPECULAR = 0x4;
inline constexpr uint32_t MATERIAL_EMISSION = 0x8;
inline constexpr uint32_t MATERIAL_COLOUR = 0x10;
inline constexpr uint32_t MATERIAL_SHININESS = 0x20;
inline constexpr uint32_t MATERIAL_POINT_SIZE = 0x40;
inline constexpr uint32_t MATERIAL_BLEND = 0x80;
inline constexpr uint32_t MATERIAL_LINE_SMOOTH = 0x100;
inline constexpr uint32_t MATERIAL_DEPTH = 0x200;

// Copied as a whole record. All zeros applies nothing.
struct SMaterial {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float colour[4];  // current vertex colour: tints geometry without per-vertex colours
    float shininess;
    float pointSize;  // point size and line width
    uint32_t flags;   // MATERIAL_*
    uint32_t
        depthMode;  // 0 off, 1 LEQUAL, 2 EQUAL, 3 LESS, 4 NOTEQUAL, 5 GEQUAL, 6 GREATER, 7 ALWAYS
    uint32_t blendMode;  // 0 off, 1..8 the blend table, above 8 on with factors untouched
};

// The last material values a renderer sent to OpenGL.
struct SMaterialCache {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emission[4];
    float colour[4];
    float shininess;
    float pointSize;
    uint32_t depthMode;
    uint32_t blendMode;
};

// Tracked capabilities, by index.
enum ECapability : uint32_t {
    CAP_TEXTURE_2D = 0,
    CAP_DEPTH_TEST = 1,
    CAP_BLEND = 2,
    CAP_LINE_SMOOTH = 3,
};

inline constexpr uint32_t kCapabilityCount = 4;
inline constexpr uint32_t kMaxStateScopes = 256;

// Opens a scope: capability changes made in the outermost scope are put back
// when it closes. Opening beyond 256 nested scopes only counts (no record).
void OpenStateScope();
// Closes a scope; nothing when none is open.
void CloseStateScope();
// Turns a capability on or off through the cache (glEnable/glDisable only
// when the cached state differs), recording it in the open scope.
void SetCapability(uint32_t capability, bool on);
// The cached state of a capability.
bool GetCapability(uint32_t capability);
// Current scope depth.
uint32_t GetStateScopeDepth();
// Reads the current states from OpenGL (renderer start-up).
void ReadCapabilityStates();
// Back to the load-time state: every entry empty, depth 0.
void ResetCapabilityCache();

}  // namespace ovix::gfx

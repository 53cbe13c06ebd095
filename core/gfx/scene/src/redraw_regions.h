#pragma once
// A pass drawn by regions over the picture the surface kept from the last.
//
// A software rasteriser spends a frame shading pixels, and on most screens
// most of them are what they were a frame before (the meters and the scope
// move; the backdrop, the rows and the labels stand). So a pass's draws are
// held until its end, each with the OpenGL state it would have been drawn in
// and a copy of its arrays, and compared with the last pass's: a draw whose
// state, arrays and the content of what it reads are as they were, in the
// same order among the others, writes the same bytes to the same pixels. The
// pixels no changed, new or gone draw reaches are left as the surface kept
// them; the rest (a few rectangles apart, each pixel in at most one) are
// cleared and drawn again with every held draw that reaches them, scissored
// to them. A pass whose draws cannot be compared is drawn whole. On a surface
// without alpha cleared to black, a black draw over what is still the clear
// (a row's dark panel, a fading scroll track) writes the bytes that are
// there: it is dropped, from the drawing and from the comparison.
//
// Only for a surface that keeps its picture between passes (a preserved
// back buffer) and a pass of the surface itself (not a texture's).

#include <GLES/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovix::gfx {

// One draw as the renderer sends it.
struct SDrawCall {
    GLint size;  // position components: 2 or 3
    uint32_t mode;
    const void* positions;
    const void* normals;
    const void* colours;
    const void* texCoords;
    const uint16_t* indices;
    uint32_t indexCount, stride, first, count;
};

// Sends the draw to OpenGL now (in renderer.cpp, beside the rectangles it
// sends as clears).
void SendDraw(const SDrawCall& call);

using SRegion = std::array<int32_t, 4>;  // window pixels x0, y0, x1, y1, the far edges out

class CRegionRedraw {
public:
    CRegionRedraw();
    ~CRegionRedraw();
    CRegionRedraw(const CRegionRedraw&) = delete;
    CRegionRedraw& operator=(const CRegionRedraw&) = delete;

    // A pass starts with its clear (the clear colour in force, `mask`) over
    // the viewport `view` (x, y, width, height).
    void Begin(uint32_t mask, const GLint view[4]);
    // A draw of the pass: held, or sent now once the pass is drawn whole.
    void Draw(const SDrawCall& call);
    // The pass ends: what it holds is drawn where the picture changed, the
    // OpenGL state left as the pass left it.
    void End();
    bool InPass() const { return inPass_; }
    // The surface no longer holds the last pass's picture: the next is whole.
    void Forget() { lastUsable_ = false; }
    // Something this pass sends past its draws (a clear): what it holds is
    // drawn now, the rest as it comes, and the next pass is whole.
    void Interrupt() {
        usable_ = false;
        DrawWhole();
    }

    // What a draw may read changed (an upload, a render into a texture, a
    // deletion): draws that read it no longer match; a held one is drawn
    // before the change.
    void TextureWritten(uint32_t name);
    void BufferWritten(uint32_t name);

    // The regions the last pass drew, or one of the whole viewport when it
    // drew whole; none when nothing had changed.
    const std::vector<SRegion>& LastRegions() const { return regions_; }
    bool LastWhole() const { return lastWhole_; }

    struct SState;
    struct SHeld;

private:
    bool Capture(SState& s) const;
    // Sends what differs from what the sending has set; `now` the state as
    // it stands at the pass's end (or before a write), all of it.
    void Apply(const SState& s, bool now);
    void SendHeld(const SHeld& d, const SRegion* region);
    // Whether the held draw, reaching `parts`, would leave every pixel as
    // the pass has it: then it is neither sent nor compared.
    bool WritesNothing(const SHeld& d, const std::vector<SRegion>& parts) const;
    // Draws what is held now, whole, and the rest of the pass as it comes.
    void DrawWhole();
    void FindRegions();

    bool inPass_ = false;
    bool holding_ = false;  // draws wait for the pass's end
    bool usable_ = true;    // every draw of this pass could be compared
    bool lastUsable_ = false;
    bool lastWhole_ = true;
    bool clearBlack_ = false;  // the pass clears to black bytes, keeping no alpha
    GLint framebuffer_ = 0;    // the pass's own
    uint32_t mask_ = 0;
    GLfloat clearColour_[4] = {};
    GLint view_[4] = {};
    std::vector<SHeld> held_;
    std::vector<unsigned char> arena_;
    // The last pass's and this pass's draws by what decides their pixels.
    struct SSeen {
        uint64_t hash;
        SRegion box;                 // all it may reach
        std::vector<SRegion> parts;  // within which it reaches all
    };
    std::vector<SSeen> last_, now_;
    uint32_t lastMask_ = 0;
    GLfloat lastClear_[4] = {};
    GLint lastView_[4] = {};
    std::vector<SRegion> regions_;
    std::vector<uint32_t> heldTextures_, heldBuffers_;
    // Where this pass's draws so far may have written other than black.
    std::vector<SRegion> written_;
    SState* applied_ = nullptr;  // what the sending of held draws has set
    std::vector<float> points_, windowPoints_;
};

}  // namespace ovix::gfx

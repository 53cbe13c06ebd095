// Fonts: FreeType faces read through the module's files, glyph atlas pages,
// measuring and drawing of text.

#include "ovixgfx/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "ovixgfx/device.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/renderer.h"
#include "oxalib/text.h"
#include "oxalib/thread.h"

namespace ovix::gfx {
namespace {

// Null means the library is not started. OpenIndex then refuses to open anything, and ~SFace
// leaves its face alone.
FT_Library g_library = nullptr;
// Moves on at every shut-down of the library, which frees every face with it.
uint32_t g_libraryEpoch = 0;

// Gives the smallest power of two that is not below v: 5 gives 8, 64 stays 64, and 0 gives 1.
// Above 0x80000000 the result stays at 0x80000000, since one more shift would wrap to 0 and the
// loop would not end.
uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p;
}

// FreeType calls this in two ways. With a count of 0 it only wants a seek, and any non-zero result
// means failure; with a larger count the result is the number of bytes read, so 0 is the failure
// there.
unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
    auto* file = static_cast<IFile*>(stream->descriptor.pointer);
    if (file == nullptr) return 0;
    if (offset != stream->pos && !file->Seek(static_cast<int64_t>(offset), 0))
        return count == 0 ? 1 : 0;  // a failed pure seek is an error for FreeType
    if (count == 0) return 0;
    // The file takes a 32-bit count while unsigned long may have 64 bits, so the request is
    // clamped rather than cut to its low bits.
    return file->Read(buffer, static_cast<uint32_t>(std::min<unsigned long>(count, 0xFFFFFFFFu)));
}

// Gives back the file reference that OpenIndex took. The cleared pointer marks the stream as
// closed, so a second call releases nothing and the other functions can tell whether FreeType has
// already been here. The record itself is not freed; that stays with whoever holds it.
void CloseStream(FT_Stream stream) {
    if (auto* file = static_cast<IFile*>(stream->descriptor.pointer)) file->Release();
    stream->descriptor.pointer = nullptr;
    stream->base = nullptr;
    stream->pos = 0;
}

// When there is an inventory its answer is final: a file it cannot open is not tried again through
// OpenFile.
IFile* OpenFontFile(const char* path) {
    if (CFileInventory* inv = FileInventory()) return inv->Open(path, "rb");
    return OpenFile(path, "rb");
}

}  // namespace

// May be called repeatedly, but the calls are not counted: a single StopFontLibrary ends the
// library however often it was started.
bool StartFontLibrary() {
    if (g_library != nullptr) return true;
    return FT_Init_FreeType(&g_library) == 0;
}

void StopFontLibrary() {
    if (g_library == nullptr) return;
    FT_Done_FreeType(g_library);
    g_library = nullptr;
    // Faces opened before this point carry the old number, which tells ~SFace that FreeType has
    // already freed them.
    ++g_libraryEpoch;
}

// A rendered character, owned by glyphs_. Blank characters keep texture and rows at 0 and carry
// just an advance. Corners are in pixels relative to the pen and the baseline; uv is filled by
// FlushPages, so it is not usable before the page has been flushed.
struct CGUIFont::SGlyph {
    uint32_t texture;
    uint16_t width, rows;
    float uv[4][2];
    float corner[4][2];
    float advance;
};

// An atlas page is one vertical strip. Glyphs are stacked under each other from column 0, each
// followed by one empty row, so a glyph's place follows from the heights of those before it and is
// not stored.
struct CGUIFont::SPage {
    uint32_t texture = 0;
    // The most rows the texture may grow to, fixed when the page is made.
    uint32_t rowLimit = 0;
    uint32_t stripWidth = 0;
    // Counts the spacer row after each glyph too, so it is the row where the next glyph starts.
    uint32_t rowsUsed = 0;
    uint32_t texWidth = 0, texHeight = 0;
    uint32_t tallest = 0;
    std::vector<uint8_t> pixels;  // RGBA, texWidth texels a row
    bool full = false;            // the pixel buffer is gone; the texture stays
    // In stacking order, which FlushPages relies on to find each glyph's first row. The pointers
    // are borrowed; the font deletes the glyphs.
    std::vector<SGlyph*> glyphs;
    uint64_t lastAdd = 0;
    // Set while the page waits in dirty_, so that it is listed there once however many glyphs
    // arrive.
    bool dirty = false;
};

// One opened face: its stream over a module file, the FreeType face and the
// atlas pages of its glyphs.
struct CGUIFont::SFace {
    FT_StreamRec* stream = nullptr;
    FT_Face face = nullptr;
    // The value of g_libraryEpoch when the face was opened.
    uint32_t epoch = 0;
    std::vector<SPage*> pages;

    ~SFace() {
        // The null test alone is not enough: after a stop and a new start g_library is set again,
        // yet a face from epoch 0 died with the first library while the counter is now 1. Freeing
        // it again would corrupt the heap.
        if (face != nullptr && epoch == g_libraryEpoch && g_library != nullptr) FT_Done_Face(face);
        // Must come after FT_Done_Face, which still uses the record to call CloseStream.
        delete stream;
        for (SPage* p : pages) {
            if (p->texture != 0) {
                NoteTextureWritten(p->texture);
                glDeleteTextures(1, &p->texture);
            }
            delete p;
        }
    }
};

// One inclusive range of characters served by one file. A table entry with three ranges makes
// three of these, and each opens a face and fills pages of its own. The strings are copies, so the
// caller's table is not needed afterwards.
struct CGUIFont::SFallback {
    std::string path;
    std::string faceName;
    uint32_t first, last;
    int32_t width, height;
    bool bold;
    SFace* face = nullptr;  // opened on first use
};

namespace {

// Opens face `index` of the file through a stream record of its own; the
// stream keeps a reference to the file. Null when FreeType refuses it.
FT_Face OpenIndex(IFile* file, FT_Long index, FT_StreamRec** streamOut) {
    if (g_library == nullptr) return nullptr;
    auto* stream = new (std::nothrow) FT_StreamRec();
    if (stream == nullptr) return nullptr;
    // This reference belongs to the stream and is given back in CloseStream; the caller keeps its
    // own and releases it separately.
    file->AddRef();
    // A new stream record starts at position 0, and ReadStream leaves out the seek when the wanted
    // offset equals that position, so the file has to start there as well.
    file->Seek(0, 0);
    const int64_t size = file->GetSize();
    stream->size = size > 0 ? static_cast<unsigned long>(size) : 0;
    stream->descriptor.pointer = file;
    stream->read = &ReadStream;
    stream->close = &CloseStream;
    FT_Open_Args args = {};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    if (FT_Open_Face(g_library, &args, index, &face) != 0) {
        // FreeType normally closes the stream itself when opening fails, which clears the pointer.
        // The test keeps the file from being released twice.
        if (stream->descriptor.pointer != nullptr) CloseStream(stream);
        delete stream;
        return nullptr;
    }
    *streamOut = stream;
    return face;
}

// The face goes first because closing it reads through the record; the record is deleted last, and
// the file is released here only if FreeType has not done so.
void DoneIndex(FT_Face face, FT_StreamRec* stream) {
    FT_Done_Face(face);
    if (stream->descriptor.pointer != nullptr) CloseStream(stream);
    delete stream;
}

// 0 opened (into *out when given), -1 the file cannot be opened, -2 FreeType
// refuses it or no face matches.
int OpenFace(const char* path, const char* faceName,
             std::vector<oxa::strings::fstring<char>>* names, FT_Face* out,
             FT_StreamRec** streamOut) {
    IFile* file = OpenFontFile(path);
    if (file == nullptr) return -1;
    int result = -2;
    // With neither a name nor a list the first face is taken directly, without the probing below.
    if (faceName == nullptr && names == nullptr) {
        if (FT_Face f = OpenIndex(file, 0, streamOut)) {
            *out = f;
            result = 0;
        }
    } else {
        FT_StreamRec* probeStream = nullptr;
        // Index -1 opens no usable face; FreeType only checks the format and reports the number of
        // faces in the file.
        FT_Face probe = OpenIndex(file, -1, &probeStream);
        if (probe != nullptr) {
            const FT_Long count = probe->num_faces;
            DoneIndex(probe, probeStream);
            // A caller that passes a list gets just the listing: the result is 0 from here on, and
            // the match below needs a non-zero result to keep a face.
            if (names != nullptr) result = 0;
            for (FT_Long i = 0; i < count; ++i) {
                FT_StreamRec* s = nullptr;
                FT_Face f = OpenIndex(file, i, &s);
                // A face that does not open is left out, so a position in the list need not equal
                // the face index.
                if (f == nullptr) continue;
                // FreeType leaves the family name null when the font has none.
                const char* family = f->family_name != nullptr ? f->family_name : "";
                if (names != nullptr) {
                    names->emplace_back();
                    names->back().assign(family, std::strlen(family));
                }
                if (faceName != nullptr && out != nullptr && result != 0 &&
                    // FreeType hands Type 1, BDF and PCF family names over in Latin-1.
                    oxa::strings::ends_with_nocase_latin1(family, faceName)) {
                    *out = f;
                    *streamOut = s;
                    // The first match wins, because a result of 0 blocks later ones. The continue
                    // skips DoneIndex, so this face stays open for the caller.
                    result = 0;
                    continue;
                }
                DoneIndex(f, s);
            }
        }
    }
    // Drops the reference from OpenFontFile. A face that was kept holds the file through its
    // stream.
    file->Release();
    return result;
}

// Sizes are points in 26.6 fixed point, hence the 64. At scale 1 the resolution is 96 dpi, so a
// size of 16 becomes 16 * 96 / 72, about 21.3 pixels. The scale is read at this moment; a face
// that is already open does not follow later changes.
void SetSize(FT_Face face, int32_t width, int32_t height) {
    const FT_UInt r = static_cast<FT_UInt>(std::lround(DisplayMetrics().scale * 96.0));
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(width) * 64,
                     static_cast<FT_F26Dot6>(height) * 64, r, r);
}

}  // namespace

// Names are appended to what the list already holds. An unreadable file and one FreeType refuses
// both give 1.
uint32_t EnumFontFaces(const char* path, std::vector<oxa::strings::fstring<char>>* names) {
    if (path == nullptr || names == nullptr) return result::bad_argument;
    return OpenFace(path, nullptr, names, nullptr, nullptr) == 0 ? 0 : 1;
}

// ---- the font ------------------------------------------------------------------------------

CGUIFont::CGUIFont() {
    Register(KIND_FONT, CATEGORY_GUI, this, this);
    // A failed allocation is not reported here; Init returns out_of_memory for it.
    main_ = new (std::nothrow) SFace();
}

CGUIFont::~CGUIFont() {
    // Pages still point at these glyphs, but ~SFace does not look at them, so the order is
    // harmless. It does delete textures, so the GL context must be current.
    for (SGlyph* g : glyphs_) delete g;
    delete main_;
    for (SFallback* f : fallbacks_) {
        delete f->face;
        delete f;
    }
}

void CGUIFont::SetMaterial(const SMaterial* material) {
    if (material != nullptr)
        material_ = *material;
    else
        material_ = {};
}

// Multiplies by the base scale of this moment: base 2 and scale 1.5 store 3. A later SetBaseScale
// does not change the stored product; the new base takes effect with the next SetScale or when
// Render resets the scale.
void CGUIFont::SetScale(const float scale[2]) {
    scale_[0] = scale[0] * baseScale_[0];
    scale_[1] = scale[1] * baseScale_[1];
}

void CGUIFont::SetBaseScale(const float scale[2]) {
    baseScale_[0] = scale[0];
    baseScale_[1] = scale[1];
}

// Keeps the pointer, not a copy, so the text must live until Render has run. Setting one kind of
// text clears the other, which is how Render and BuildGeometry know which one to read.
void CGUIFont::SetText(const char* text, uint32_t length) {
    textA_ = text;
    textW_ = nullptr;
    length_ = length;
}

void CGUIFont::SetTextW(const unsigned short* text, uint32_t length) {
    textW_ = text;
    textA_ = nullptr;
    length_ = length;
}

uint32_t CGUIFont::Init(IDevice* device, const SFontParams* params) {
    if (params == nullptr || params->file == nullptr) return result::bad_argument;
    if (main_ == nullptr) return result::out_of_memory;
    bold_ = params->bold != 0;
    device_ = device;
    std::string path = params->file;
    // Only a relative path with a device gets the resource folder in front. With no device, or an
    // empty folder, the name is used as given.
    if (device != nullptr && params->absolute == 0) {
        const char* folder = device->GetResourceFolder();
        if (folder != nullptr && *folder != 0) path = std::string(folder) + "/" + params->file;
    }
    if (main_->face != nullptr) {
        delete main_;
        main_ = new (std::nothrow) SFace();
        if (main_ == nullptr) return result::out_of_memory;
        for (SGlyph*& g : glyphs_) {
            delete g;
            g = nullptr;
        }
    }
    if (OpenFace(path.c_str(), params->face, nullptr, &main_->face, &main_->stream) != 0)
        return result::failed;
    main_->epoch = g_libraryEpoch;
    // Width and height fall back to 16 independently of each other.
    const int32_t w = params->width != 0 ? params->width : 16;
    const int32_t h = params->height != 0 ? params->height : 16;
    SetSize(main_->face, w, h);
    // Holds the requested size, not the pixels that SetSize works out from it. AddFallbackFaces
    // scales from these values.
    pixelSize_[0] = static_cast<float>(w);
    pixelSize_[1] = static_cast<float>(h);
    // Both ends belong to the range. Lookup gives nothing outside it, even when a fallback covers
    // the character.
    first_ = params->first;
    last_ = params->last;
    return result::ok;
}

// Call it after Init, which sets the size and the device used here. No file is opened yet, so a
// wrong path does not show in the result.
uint32_t CGUIFont::AddFallbackFaces(const SFontFallback* const* table) {
    if (table == nullptr) return result::bad_argument;
    const double w = pixelSize_[0], h = pixelSize_[1];
    for (; *table != nullptr; ++table) {
        const SFontFallback& e = **table;
        if (e.file == nullptr || e.ranges == nullptr) continue;
        // The percentage is added to the main size: 25 on a size of 16 gives a factor of 1.25 and
        // a size of 20.
        const double factor = 1.0 + e.sizePercent / 100.0;
        const int32_t fw = static_cast<int32_t>(std::lround(w * factor));
        const int32_t fh = static_cast<int32_t>(std::lround(h * factor));
        auto add = [&](const char* file, const char* face, uint32_t absolute, uint32_t lo,
                       uint32_t hi) {
            auto* f = new (std::nothrow) SFallback();
            if (f == nullptr) return;
            f->path = file;
            if (device_ != nullptr && absolute == 0) {
                const char* folder = device_->GetResourceFolder();
                if (folder != nullptr && *folder != 0) f->path = std::string(folder) + "/" + file;
            }
            f->faceName = face != nullptr ? face : "";
            f->first = lo, f->last = hi;
            f->width = fw, f->height = fh;
            f->bold = e.bold != 0;
            fallbacks_.push_back(f);
        };
        // Ranges are pairs of first and last, and a zero in either place ends the list, so a range
        // cannot start at character 0.
        for (const uint32_t* r = e.ranges; r[0] != 0 && r[1] != 0; r += 2) {
            bool overlaps = false;
            for (const SFallback* f : fallbacks_)
                if ((r[0] >= f->first && r[0] <= f->last) || (r[1] >= f->first && r[1] <= f->last))
                    overlaps = true;
            if (!overlaps) add(e.file, e.face, e.absolute, r[0], r[1]);
            // Added whether or not the first file was. It stands later in the list, so Lookup
            // reaches it for characters the earlier faces lack.
            if (e.secondFile != nullptr)
                add(e.secondFile, e.secondFace, e.secondAbsolute, r[0], r[1]);
        }
    }
    return result::ok;
}

// Renders one character and puts it on a page of this face. False means the face has nothing to
// offer and the caller may try another; true means *out is set, possibly to a glyph with an
// advance and no picture. The caller takes ownership.
bool CGUIFont::RenderGlyph(SFace* sf, uint32_t c, bool bold, SGlyph** out) {
    FT_Face face = sf->face;
    if (face == nullptr) return false;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the font's placeholder for missing characters. Refusing it lets another face
    // supply the character instead of drawing a box.
    if (index == 0) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) != 0) return false;
    // Has to happen before FT_Get_Glyph copies the outline, and it widens the slot's advance that
    // is read further down.
    if (bold) FT_GlyphSlot_Embolden(face->glyph);
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return false;
    // The final 1 lets FreeType destroy the outline once the bitmap exists. On failure the outline
    // is left in place and must be freed here.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_LIGHT, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bm = bg->bitmap;
    auto* g = new (std::nothrow) SGlyph();
    if (g == nullptr) {
        FT_Done_Glyph(glyph);
        return false;
    }
    // The advance is in 1/64 pixel and is cut to whole pixels: 650 / 64 gives 10.
    g->advance = static_cast<float>(static_cast<uint16_t>(face->glyph->advance.x / 64));
    *out = g;
    const uint32_t width = bm.width, rows = bm.rows;
    // A space ends here: its advance counts, but it takes no room on a page.
    if (width == 0 || rows == 0 || bm.buffer == nullptr) {
        FT_Done_Glyph(glyph);
        return true;
    }
    // Both settings show the same picture; they differ in row order and vertex order. Corners 0
    // and 1 go with the last stored row. For left 1, top 10 and a 6 by 12 bitmap, bottom is -2.
    // With yAxisDown the rows are stored top first and corners 0 and 1 lie at -2; otherwise the
    // rows are stored bottom first and they lie at 10.
    const bool down = Module().yAxisDown != 0;
    const float left = static_cast<float>(bg->left), right = left + static_cast<float>(width);
    const float top = static_cast<float>(bg->top), bottom = top - static_cast<float>(rows);
    const float a = down ? bottom : top, b = down ? top : bottom;
    const float corners[4][2] = {{left, a}, {right, a}, {left, b}, {right, b}};
    std::memcpy(g->corner, corners, sizeof corners);
    g->width = static_cast<uint16_t>(width);
    g->rows = static_cast<uint16_t>(rows);

    const bool npot = Module().nonPowerOfTwo != 0;
    SPage* page = nullptr;
    for (SPage* p : sf->pages) {
        // A narrower glyph may share a wider strip, never the other way round, because the strip
        // width fixes the row layout of the buffer.
        if (p->full || p->stripWidth < width) continue;
        const bool fits = npot ? p->rowsUsed + rows + 1 <= p->rowLimit
                               : NextPowerOfTwo(p->rowsUsed + rows) <= p->rowLimit;
        if (fits) {
            page = p;
            break;
        }
    }
    if (page == nullptr) {
        page = new (std::nothrow) SPage();
        if (page == nullptr) {
            FT_Done_Glyph(glyph);
            return true;  // the advance still counts
        }
        page->stripWidth = npot ? width : NextPowerOfTwo(width);
        uint32_t limit = 2048;
        const float s = DisplayMetrics().scale;
        // The scale is cut to an integer first: 1.5 keeps 2048 rows, 2 gives 4096 and 3 gives
        // 8192. The device's texture limit then caps the result.
        if (s > 1) limit = NextPowerOfTwo(static_cast<uint32_t>(s)) * 2048;
        limit =
            std::min<uint32_t>(limit, static_cast<uint32_t>(std::max(1, Module().maxTextureSize)));
        page->rowLimit = limit;
        sf->pages.push_back(page);
    }
    // A page is stored as RGBA in power-of-two sizes, the pictures' own
    // format and size class: a software rasteriser compiles a shader variant
    // for every texture format and every power-of-two class it samples, so
    // text drawn like the pictures costs no compiles of its own at a start.
    // The rows and columns past the strip sample as the strip's edge would:
    // the columns repeat the strip's last one (what clamping to the edge
    // gave), and the rows below stay empty like the spacer row.
    const uint32_t rowsNeeded = npot ? page->rowsUsed + rows + 1 : page->rowsUsed + rows;
    // A strip of 11 becomes 16 texels wide. The outer maximum matters when the texture limit would
    // otherwise push the width below the strip.
    const uint32_t texW =
        std::max(page->stripWidth,
                 std::min<uint32_t>(NextPowerOfTwo(page->stripWidth),
                                    static_cast<uint32_t>(std::max(1, Module().maxTextureSize))));
    // The height grows in steps: 21 rows give 32, 42 give 64. Growth changes the v coordinates of
    // glyphs already on the page, which is why FlushPages works them all out again.
    const uint32_t texH =
        std::max(rowsNeeded, std::min(NextPowerOfTwo(rowsNeeded), page->rowLimit));
    const size_t need = static_cast<size_t>(texW) * texH * 4;
    if (page->pixels.size() < need) {
        // Rows keep their place when the width stays; a page's strip width
        // never changes after its first glyph.
        page->pixels.resize(need, 0);
    }
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t src = down ? r : rows - 1 - r;
        const uint8_t* line = bm.buffer + static_cast<ptrdiff_t>(src) * bm.pitch;
        uint8_t* dst = page->pixels.data() + (static_cast<size_t>(page->rowsUsed + r) * texW) * 4;
        for (uint32_t x = 0; x < texW; ++x) {
            // With a strip of 11 in 16 texels, columns 11 to 15 repeat column 10. For a glyph only
            // 7 wide, column 10 is already past its bitmap, so everything from column 7 on is
            // transparent.
            const uint32_t from = std::min(x, page->stripWidth - 1);
            // Colour is plain white and the coverage goes into alpha, so the material's colour
            // comes through when the texture is modulated.
            dst[x * 4] = dst[x * 4 + 1] = dst[x * 4 + 2] = 255;
            dst[x * 4 + 3] = from < width ? line[from] : 0;
        }
    }
    // Only the name is made here; the pixels follow in FlushPages. Since measuring also ends up
    // here for new characters, it needs a current GL context as well.
    if (page->texture == 0) glGenTextures(1, &page->texture);
    g->texture = page->texture;
    // The extra row keeps linear filtering from mixing neighbouring glyphs. FlushPages steps by
    // the same amount, and the two must stay equal.
    page->rowsUsed += rows + 1;
    page->texWidth = texW;
    page->texHeight = texH;
    page->glyphs.push_back(g);
    page->tallest = std::max(page->tallest, rows);
    page->lastAdd = oxa::time::monotonic_ms();
    if (!page->dirty) {
        page->dirty = true;
        dirty_.push_back(page);
        // Makes geometry built earlier stale, as its texture coordinates may no longer fit the
        // page. One step per flush is enough, because Render flushes before it builds.
        ++generation_;
    }
    FT_Done_Glyph(glyph);
    return true;
}

// Returns the cached glyph or renders it on first use. Fallbacks are asked before the main face,
// in the order they were added. A null slot means not rendered or not found, so a character no
// face has is searched for again on each call. The font keeps ownership.
CGUIFont::SGlyph* CGUIFont::Lookup(uint32_t c) {
    if (c < first_ || c > last_ || main_ == nullptr) return nullptr;
    const size_t index = c - first_;
    if (index < glyphs_.size() && glyphs_[index] != nullptr) return glyphs_[index];
    if (c >= 0xE000 && c <= 0xF8FF) return nullptr;  // private use never gets a glyph
    if (index >= glyphs_.size()) {
        try {
            glyphs_.resize(index + 1, nullptr);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    SGlyph* g = nullptr;
    for (SFallback* f : fallbacks_) {
        if (c < f->first || c > f->last) continue;
        if (f->face == nullptr) {
            auto* sf = new (std::nothrow) SFace();
            if (sf == nullptr) continue;
            if (OpenFace(f->path.c_str(), f->faceName.empty() ? nullptr : f->faceName.c_str(),
                         nullptr, &sf->face, &sf->stream) != 0) {
                delete sf;
                // The face stays null, so the next character in this range tries to open the file
                // again.
                continue;
            }
            sf->epoch = g_libraryEpoch;
            SetSize(sf->face, f->width, f->height);
            f->face = sf;
        }
        if (RenderGlyph(f->face, c, f->bold, &g)) break;
    }
    if (g == nullptr) RenderGlyph(main_, c, bold_, &g);
    glyphs_[index] = g;
    return g;
}

void CGUIFont::PrepareGlyphs(const char* text, uint32_t length) {
    if (text == nullptr) return;
    for (uint32_t i = 0; i < length; ++i) {
        const auto c = static_cast<signed char>(text[i]);
        // Bytes from 0x80 up are negative as signed char and are skipped. MeasureText and
        // BuildGeometry skip the same bytes, so measured and drawn widths agree.
        if (c >= 0) Lookup(static_cast<uint32_t>(c));
    }
}

void CGUIFont::PrepareGlyphsW(const unsigned short* text, uint32_t count) {
    if (text == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) Lookup(text[i]);
}

float CGUIFont::GetAdvance(uint32_t c) {
    const SGlyph* g = Lookup(c);
    // Advances are kept in device pixels; dividing by the pixel scale gives layout units, so 10 at
    // a scale of 2 reports 5. The font's own scale_ is not included.
    return g != nullptr ? g->advance / DisplayMetrics().pixelScale[0] : 0.0f;
}

float CGUIFont::MeasureText(const char* text, uint32_t length) {
    if (text == nullptr) return 0;
    float sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const auto c = static_cast<signed char>(text[i]);
        if (c < 0) continue;
        if (const SGlyph* g = Lookup(static_cast<uint32_t>(c))) sum += g->advance;
    }
    return sum / DisplayMetrics().pixelScale[0];
}

float CGUIFont::MeasureTextW(const unsigned short* text, uint32_t count) {
    if (text == nullptr) return 0;
    float sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const SGlyph* g = Lookup(text[i])) sum += g->advance;
    return sum / DisplayMetrics().pixelScale[0];
}

size_t CGUIFont::PageCount() const {
    size_t n = main_ != nullptr ? main_->pages.size() : 0;
    for (const SFallback* f : fallbacks_)
        if (f->face != nullptr) n += f->face->pages.size();
    return n;
}

// Recomputes the texture coordinates of every glyph on each changed page and uploads the page
// whole. It must run before BuildGeometry, which copies those coordinates.
void CGUIFont::FlushPages() {
    const bool npot = Module().nonPowerOfTwo != 0;
    for (SPage* p : dirty_) {
        uint32_t y = 0;
        for (SGlyph* g : p->glyphs) {
            const float th = static_cast<float>(p->texHeight);
            // On a 16 by 32 page, a first glyph 8 wide and 20 high gets u 0.5 and v from 0 to
            // 0.625; the next one starts at row 21.
            const float v1 = (y + g->rows) / th, v2 = y / th;
            const float u = static_cast<float>(g->width) / static_cast<float>(p->texWidth);
            const float uv[4][2] = {{0, v1}, {u, v1}, {0, v2}, {u, v2}};
            std::memcpy(g->uv, uv, sizeof uv);
            y += g->rows + 1u;
        }
        if (!p->full) {
            const CTightPixelRows tight;
            if (p->texture == 0) glGenTextures(1, &p->texture);
            for (SGlyph* g : p->glyphs) g->texture = p->texture;
            NoteTextureWritten(p->texture);
            glBindTexture(GL_TEXTURE_2D, p->texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(p->texWidth),
                         static_cast<GLsizei>(p->texHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         p->pixels.data());
            // Asks whether another glyph as tall as the tallest so far would still fit. With a
            // limit of 2048, 2018 rows used and a tallest of 30, the first form needs 2049, so the
            // page is closed.
            const uint32_t need =
                npot ? p->rowsUsed + p->tallest + 1 : NextPowerOfTwo(p->rowsUsed + p->tallest);
            if (p->rowLimit < need) {
                p->full = true;
                // Swapping with an empty vector gives the memory back, whereas clear would keep
                // the capacity.
                std::vector<uint8_t>().swap(p->pixels);
            }
        }
        p->dirty = false;
    }
    dirty_.clear();
}

// Turns the current text into triangle strips, one or more batches per page texture. It renders no
// glyphs itself: characters missing from the cache are skipped without moving the pen, so they
// have to be prepared and flushed first.
void CGUIFont::BuildGeometry(STextGeometry* geo) {
    geo->batches.clear();
    float pen = 0;
    const bool scaled = !NearlyEqual(scale_[0], 1) || !NearlyEqual(scale_[1], 1);
    const float sx = scaled ? scale_[0] : 1, sy = scaled ? scale_[1] : 1;
    const float slant = std::fabs(slant_) > 1e-6f ? slant_ : 0;
    for (uint32_t i = 0; i < length_; ++i) {
        uint32_t c;
        if (textA_ != nullptr) {
            const auto b = static_cast<signed char>(textA_[i]);
            if (b < 0) continue;
            c = static_cast<uint32_t>(b);
        } else {
            c = textW_[i];
        }
        if (c < first_ || c - first_ >= glyphs_.size()) continue;
        const SGlyph* g = glyphs_[c - first_];
        if (g == nullptr) continue;
        if (g->texture != 0 && g->rows != 0) {
            // The last batch of the glyph's page, unless it is full: a batch
            // holds at most kMaxBatchGlyphs quads, so that its 16-bit indices
            // reach every vertex (OpenGL ES 1.1 draws no wider indices).
            STextGeometry::SBatch* batch = nullptr;
            for (auto& b : geo->batches)
                if (b.texture == g->texture) batch = &b;
            if (batch != nullptr && batch->vertices.size() / STextGeometry::kQuadFloats >=
                                        STextGeometry::kMaxBatchGlyphs)
                batch = nullptr;
            if (batch == nullptr) {
                geo->batches.push_back({g->texture, {}, {}});
                batch = &geo->batches.back();
            }
            const auto base =
                static_cast<uint16_t>(batch->vertices.size() / STextGeometry::kVertexFloats);
            for (int k = 0; k < 4; ++k) {
                const float x = g->corner[k][0] + pen + (k >= 2 ? slant : 0);
                // Position sits at floats 0 and 1 and the texture coordinates at 6 and 7, the
                // offset Render passes on. Scaling includes the pen, so spacing grows with the
                // glyphs.
                batch->vertices.insert(batch->vertices.end(), {sx * x, sy * g->corner[k][1], 0, 0,
                                                               0, 0, g->uv[k][0], g->uv[k][1]});
            }
            if (!batch->indices.empty()) {
                // Joins the quads into one strip by repeating an index on each side: two quads
                // give 0 1 2 3 3 4 4 5 6 7. The triangles in between have no area and draw
                // nothing.
                batch->indices.push_back(batch->indices.back());
                batch->indices.push_back(base);
            }
            for (uint16_t k = 0; k < 4; ++k)
                batch->indices.push_back(static_cast<uint16_t>(base + k));
        }
        pen += g->advance;
    }
    geo->valid = true;
    geo->generation = generation_;
}

// Draws the text set beforehand and then puts the per-draw settings back to their defaults.
uint32_t CGUIFont::Render(IRenderer* renderer, uint32_t) {
    FlushPages();
    OpenStateScope();
    SetCapability(CAP_TEXTURE_2D, true);
    glMatrixMode(GL_MODELVIEW);
    if (renderer != nullptr) renderer->ApplyMaterial(override_ != nullptr ? override_ : &material_);
    const bool pushed = source_ != nullptr && source_ != this && PushTransform(source_);
    if ((textA_ != nullptr || textW_ != nullptr) && length_ != 0) {
        STextGeometry local;
        STextGeometry* geo = textGeometry != nullptr ? textGeometry : &local;
        // Only the flag and the generation are compared, not the text, scale or slant. Whoever
        // keeps the geometry must clear valid when one of those changes.
        if (!geo->valid || geo->generation != generation_) {
            // Glyphs of the text that were never rendered (a text referenced
            // without preparing) are made now, and their pages uploaded, so
            // that no character is silently missing from the first draw.
            if (textA_ != nullptr)
                PrepareGlyphs(textA_, length_);
            else
                PrepareGlyphsW(textW_, length_);
            // Preparing may have added glyphs to pages flushed at the top, so their coordinates
            // and pixels are brought up to date before the geometry copies them.
            if (!dirty_.empty()) FlushPages();
            BuildGeometry(geo);
        }
        // With a buffer bound, GL would read the pointers below as offsets into it instead of as
        // client memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The geometry is built all the same: a seen pass finds it ready.
        const bool unseen = renderer != nullptr && renderer->IsUnseen();
        for (const auto& b : geo->batches) {
            if (unseen || b.indices.empty()) continue;
            glBindTexture(GL_TEXTURE_2D, b.texture);
            constexpr GLsizei kStride = STextGeometry::kVertexFloats * sizeof(float);
            const auto count = static_cast<uint32_t>(b.indices.size());
            // Through the renderer, which may hold the draw to its pass's end.
            if (renderer != nullptr) {
                renderer->DrawArrays2D(GL_TRIANGLE_STRIP, b.vertices.data(), nullptr,
                                       b.vertices.data() + 6, b.indices.data(), count, kStride, 0,
                                       0);
                continue;
            }
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glVertexPointer(2, GL_FLOAT, kStride, b.vertices.data());
            glTexCoordPointer(2, GL_FLOAT, kStride, b.vertices.data() + 6);
            glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                           b.indices.data());
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (pushed) PopTransform();
    // Text, material override, transform source, slant, scale and geometry hold for one draw. They
    // are reset even when nothing was drawn, so a caller sets them again before each Render.
    override_ = nullptr;
    textA_ = nullptr;
    textW_ = nullptr;
    length_ = 0;
    source_ = this;
    slant_ = baseSlant_;
    scale_[0] = baseScale_[0], scale_[1] = baseScale_[1];
    textGeometry = nullptr;
    CloseStateScope();
    return 0;
}

}  // namespace ovix::gfx

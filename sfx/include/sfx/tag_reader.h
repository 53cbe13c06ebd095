// The engine's own tag readers: ID3v1, ID3v2 (2.2, 2.3, 2.4) and APEv2 into an
// ITagCollection, with the gain, gapless and length side results, and the one
// call that reads all tags of a stream in the engine's order.
//
// The readers only read. They run on the caller's thread and take no lock;
// neither the stream nor the collection may be used elsewhere meanwhile. Every
// size read from a file is checked against the bytes left in its tag, frame
// and stream before anything is allocated, so damaged or hostile files cost
// at most their own size in memory.
#pragma once

#include <cstdint>

#include "oxalib/file.h"
#include "sfx/build.h"
#include "sfx/tag_collection.h"

namespace ovix::OVIX_SFX_NS {

// Gain record: starts all zero; each source that yields a gain stores it and
// ORs in its bit.
struct STagGainInfo {
    uint32_t flags;    // bit 0 track gain present, bit 1 album gain present
    float track_gain;  // dB
    float album_gain;  // dB
};
static_assert(sizeof(STagGainInfo) == 12);

inline constexpr uint32_t kGainTrack = 0x1;
inline constexpr uint32_t kGainAlbum = 0x2;

// Gapless record from the iTunes comments of an ID3v2 tag; all zero without them.
struct STagGaplessInfo {
    uint32_t gapless;          // 0 or 1 ("iTunPGAP")
    uint64_t sample_count;     // the stream's samples ("iTunSMPB", fourth value)
    uint32_t encoder_delay;    // samples to drop at the start
    uint32_t encoder_padding;  // samples to drop at the end
};
static_assert(sizeof(STagGaplessInfo) == 24);

// ---- ID3 -------------------------------------------------------------------------------------

// True when a 128-byte ID3v1 block ends the stream; its items are then added.
bool ReadID3v1Tag(ITagCollection* collection, ovix::IFile* file);

// State of one ID3v2 reading. The caller sets no_pictures and zeroes the rest.
struct SID3v2ReaderState {
    uint8_t header[10];  // as read, bytes 6 to 9 replaced by the decoded tag size
    STagGainInfo gain;
    STagGaplessInfo gapless;
    uint64_t length_ms;  // from TLEN, 0 when absent
    bool no_pictures;    // picture frames are skipped unread
};

// The decoded tag size held in a header that went through DecodeID3v2TagSize.
uint32_t ID3v2TagSize(const SID3v2ReaderState& state);

// Reads the tag whose header starts at `position`. True when it was read; only
// then do the state's side results count (items added before a failure stay).
bool ReadID3v2Tag(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                  int64_t position);

// The frame loop of a version 2.2 tag; the stream stands just after the header.
bool ParseID3v22Frames(SID3v2ReaderState* state, ITagCollection* collection, ovix::IFile* file);

// Decodes one frame of the kinds COMM/COM, USLT/ULT, SYLT/SLT, APIC/PIC, POPM,
// RVA2 and RVA whose payload (after the encoding byte) starts at the stream
// position: 0 done (the stream at the end of the payload), 1 failed, 8 for any
// other id (nothing read). Ids carry their first character in the lowest byte.
inline constexpr uint32_t kID3v2FrameNotHandled = 8;
uint32_t ParseID3v2Frame(ITagCollection* collection, STagGainInfo* gain, STagGaplessInfo* gapless,
                         uint32_t id, uint8_t encoding, ovix::IFile* file, int64_t payload);

// Decodes a text frame (TIT2, TPE1, ..., TLEN, TXXX and their 2.2 ids) whose
// payload starts at the stream position; `payload` in: its bytes, out: the
// bytes left unread. 1 only when no buffer could be had or the payload could
// not be read whole, else 0.
uint32_t ReadID3v2TextFrame(ITagCollection* collection, STagGainInfo* gain, uint64_t* length_ms,
                            uint32_t id, uint8_t encoding, ovix::IFile* file, int64_t* payload);

// ---- APEv2 -----------------------------------------------------------------------------------

// State of one APEv2 reading. The caller sets the switches and zeroes the rest.
struct SAPEv2ReaderState {
    uint8_t block[32];  // the header or footer as read
    STagGainInfo gain;
    bool no_pictures;        // binary items are skipped unread
    bool front_cover_taken;  // a type-3 picture came from this tag
    bool gains_only;         // only the gain keys count (never set by the engine's readers)
};

// Finds the tag (at the end of the stream for position 0, else around that
// position; header-less: the 24 bytes after the preamble stand at the stream
// position) and reads its items. True when found and every item was read.
bool ParseAPEv2Tag(SAPEv2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                   int64_t position, bool headerless);

// Reads the item at the stream position: the bytes it accounts for
// (8 + key length + value size), or 0 when reading must stop.
uint32_t ParseAPEv2Item(SAPEv2ReaderState* state, ITagCollection* collection, ovix::IFile* file,
                        uint32_t bytes_left);

// One tag with a fresh state; on true, a gain found is copied to `gain`.
bool ReadAPEv2Tag(ITagCollection* collection, ovix::IFile* file, int64_t position, bool no_pictures,
                  STagGainInfo* gain, bool headerless);

// ---- all tags of a stream --------------------------------------------------------------------

// Reads the ID3v2 tag at id3v2_position and the APEv2 tag (before it when
// ape_position is not 0, else after it at the end of the stream), and the
// ID3v1 block only when neither was found. Clears the outputs given; the
// gapless record and length come from ID3v2 only, the gain record whole from
// the later reader that had one. The stream position is restored. True when
// any tag was found.
bool ReadTagsAt(ITagCollection* collection, ovix::IFile* file, int64_t id3v2_position,
                int64_t ape_position, bool no_pictures, STagGainInfo* gain,
                STagGaplessInfo* gapless, uint64_t* length_ms);

// ---- bodies of the exported IUtil entries ----------------------------------------------------

// ReadTagsAt with the ID3v2 tag at 0: 0 when any tag was found, 1 when none was.
uint32_t ReadTags(ITagCollection* collection, ovix::IFile* file, int64_t ape_position,
                  bool no_pictures, STagGainInfo* gain, STagGaplessInfo* gapless,
                  uint64_t* length_ms);

// Adds 8-bit text as a kind-1 item. Length above 0: that many bytes less their
// trailing zero bytes; 0: up to the first zero byte. False for a missing
// collection, name or text, an empty name or an empty text, or when Add fails
// (the caller then still owns a buffer it meant to hand over with 0x10). The
// text must hold a zero byte after its length.
bool TagAddStringC(ITagCollection* collection, const char* name, const char* text, uint32_t length,
                   uint32_t flags);
// The same for UTF-16 units (kind 2, size (length + 1) x 2).
bool TagAddStringW16(ITagCollection* collection, const char* name, const uint16_t* text,
                     uint32_t length, uint32_t flags);
// UTF-32 text (length as above) converted to UTF-16 and added as kind 2, always
// copied: byte-order marks of either order are dropped, code points from
// U+10000 to U+10FFFF become surrogate pairs, 0xD800 to 0xD8FF become 191,
// every other value keeps its low 16 bits.
bool TagAddStringW32(ITagCollection* collection, const char* name, const uint32_t* text,
                     uint32_t length, uint32_t flags);
// A kind-3 item holding the value, copied.
bool TagAddNumber(ITagCollection* collection, const char* name, uint32_t value);

// The ID3v1 genre name of an index (0 to 147), "None" for 148 and above. Static text.
const char* GetID3GenreName(uint32_t index);
inline constexpr uint32_t kID3GenreNameCount = 149;

}  // namespace ovix::OVIX_SFX_NS

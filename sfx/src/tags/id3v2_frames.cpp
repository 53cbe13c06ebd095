// Decoders of single ID3v2 frames: texts, comments (with the iTunes gapless
// and normalisation comments), lyrics, synchronised lyrics, pictures, ratings
// and relative volume adjustments. Each reads only inside its payload.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/byte_order.h"
#include "oxalib/format.h"
#include "oxalib/fstring.h"
#include "oxalib/module.h"
#include "oxalib/text.h"
#include "sfx/tag_keys.h"
#include "sfx/tag_reader.h"
#include "tags/tag_buffer.h"
#include "tags/tag_helpers.h"

namespace ovix::OVIX_SFX_NS {
namespace {

namespace tags = ::ovix::sfx::tags;
namespace key = ::ovix::sfx::tag_key;

using tag_detail::TagBuffer;
using tags::FrameId;

// These codes tell whether the payload could be read as the decoder needed. kDone doesn't promise
// that an item was added: an empty text or an iTunes comment that isn't used also ends in kDone.
constexpr uint32_t kDone = 0;
constexpr uint32_t kFailed = 1;
// Static names; the text is handed over (from ReallocData).
constexpr uint32_t kHandOver = kTagNameBorrowed | kTagDataHandedOver;

// In ID3v2, encoding 0 is Latin-1, 1 is UTF-16 with a byte-order mark, 2 is big-endian UTF-16
// without one and 3 is UTF-8. Values above 3 also give false here, so the callers test for them
// separately.
bool IsWide(uint8_t encoding) { return encoding == 1 || encoding == 2; }

// The bytes of one frame's payload, read only inside it.
class Payload {
public:
    // A negative size counts as an empty payload. Without the clamp it would turn into a huge
    // unsigned count and the bounds tests below would let reads run on.
    Payload(ovix::IFile* file, int64_t bytes) : file_(file), left_(bytes > 0 ? bytes : 0) {}

    uint64_t left() const { return left_; }

    // The size is compared with what is left before the file is touched, and left_ falls only
    // after success.
    bool Read(void* buffer, uint64_t n) {
        if (n > left_ || !tags::ReadExact(file_, buffer, n)) return false;
        left_ -= n;
        return true;
    }
    bool Skip(uint64_t n) {
        if (n > left_ || !tags::SkipForward(file_, n)) return false;
        left_ -= n;
        return true;
    }
    bool SkipRest() { return Skip(left_); }
    // Passes over a string ended by the encoding's terminator; false when it
    // runs past the payload.
    bool SkipString(uint8_t encoding) {
        // Whole units are read, so a terminator counts only on a unit boundary. The wide bytes 41
        // 00 00 42 are the units 41 00 and 00 42, and the two zeros in the middle don't end the
        // string.
        const uint64_t unit = IsWide(encoding) ? 2 : 1;
        for (;;) {
            uint8_t u[2] = {1, 1};
            if (!Read(u, unit)) return false;
            if (u[0] == 0 && (unit == 1 || u[1] == 0)) return true;
        }
    }
    // The rest of the payload into a new block with `extra` zero bytes after it.
    bool ReadRest(TagBuffer& buffer, uint32_t extra) {
        // The text decoders ask for 2 extra bytes, enough for a UTF-16 terminator, and so can use
        // string functions on the block. Pictures ask for 0.
        if (!buffer.ReadFrom(file_, left_, extra)) return false;
        left_ = 0;
        return true;
    }

private:
    ovix::IFile* file_;
    uint64_t left_;
};

// A null collection gives false, the same as a refused item, so a caller that hands over a block
// keeps it in both cases.
bool AddItem(ITagCollection* collection, const STagItem& item) {
    return collection != nullptr && collection->Add(&item) == ovix::result::ok;
}

void SetGain(STagGainInfo* gain, bool album, float value) {
    // The negated comparison also turns away NaN, for which `value > 64.0f` would be false. There
    // is no lower limit.
    if (gain == nullptr || !(value <= 64.0f)) return;
    if (album) {
        gain->album_gain = value;
        // The flag is what tells a stored gain of 0 dB from no gain at all. A later frame of the
        // same kind overwrites the value.
        gain->flags |= kGainAlbum;
    } else {
        gain->track_gain = value;
        gain->flags |= kGainTrack;
    }
}

// The number, list and item helpers for one width of frame text: 8-bit units
// (Latin-1 or UTF-8, T = char) or UTF-16 units already in native order
// (T = uint16_t).
template <class T>
struct TextOps {
    using Range = std::pair<const T*, const T*>;
    // These conversions get no length, so the text passed to them must end in a zero unit.
    bool (*to_bool)(const T*) noexcept;
    uint32_t (*hex32)(const T*) noexcept;
    uint64_t (*hex64)(const T*) noexcept;
    uint64_t (*decimal64)(const T*) noexcept;
    void (*split)(const T*, T, std::vector<Range>&) noexcept;
    // Adds `count` units under a name (see TagAddStringC).
    bool (*add)(ITagCollection*, const char*, const T*, uint32_t, uint32_t);
    // UseComment builds its item by hand instead of calling `add`, and takes the kind from here.
    uint32_t kind;  // of the items `add` makes
};

// The general form holds null pointers. Only the specialisations for char and uint16_t can be
// called, so a new unit type needs its own table.
template <class T>
constexpr TextOps<T> kTextOps{};
template <>
constexpr TextOps<char> kTextOps<char>{oxa::strings::to_bool,
                                       oxa::strings::hex_to_uint32,
                                       oxa::strings::hex_to_uint64,
                                       oxa::strings::to_uint64,
                                       oxa::strings::split_to_ranges<char>,
                                       TagAddStringC,
                                       kTagKindText};
template <>
constexpr TextOps<uint16_t> kTextOps<uint16_t>{oxa::strings::to_bool_u16,
                                               oxa::strings::hex_to_uint32_u16,
                                               oxa::strings::hex_to_uint64_u16,
                                               oxa::strings::to_uint64_u16,
                                               oxa::strings::split_to_ranges<uint16_t>,
                                               TagAddStringW16,
                                               kTagKindText16};

// ---- text frames -----------------------------------------------------------------------------

const char* TextFrameName(uint32_t id) {
    // Three-letter ids come from ID3v2.2, four-letter ids from the later versions. The year and
    // the recording time share one name. An id that isn't listed gives null, and UseTextFrame then
    // makes no item of it.
    switch (id) {
        case FrameId("TIT2"):
        case FrameId("TT2"):
            return key::kTitle;
        case FrameId("TPE1"):
        case FrameId("TP1"):
            return key::kArtist;
        case FrameId("TPE2"):
        case FrameId("TP2"):
            return key::kPerformer;
        case FrameId("TALB"):
        case FrameId("TAL"):
            return key::kAlbum;
        case FrameId("TCOM"):
        case FrameId("TCM"):
            return key::kComposer;
        case FrameId("TRCK"):
        case FrameId("TRK"):
            return key::kTrackNumber;
        case FrameId("TPOS"):
        case FrameId("TPA"):
            return key::kPartOfSet;
        case FrameId("TCON"):
        case FrameId("TCO"):
            return key::kGenre;
        case FrameId("TYER"):
        case FrameId("TYE"):
        case FrameId("TDRC"):
        case FrameId("TDR"):
            return key::kDate;
        case FrameId("TCMP"):
        case FrameId("TCP"):
            return key::kCompilation;
        default:
            return nullptr;
    }
}

// UseTextFrame tests for these frames before it looks at the name, since they feed the length and
// gain records and have no entry in TextFrameName.
bool IsLengthFrame(uint32_t id) { return id == FrameId("TLEN") || id == FrameId("TLE"); }
bool IsUserTextFrame(uint32_t id) { return id == FrameId("TXXX") || id == FrameId("TXX"); }

// The ReplayGain user texts: description of 21 characters, its terminator,
// then the value in dB.
template <class T>
void ReadUserTextGain(T* text, uint32_t count, STagGainInfo* gain) {
    // 21 characters and a terminator take 22 units, so more than 22 are needed for the value to
    // have at least one.
    if (count <= 22) return;
    bool album;
    if (tags::StartsWithNoCase(text, count, "REPLAYGAIN_ALBUM_GAIN"))
        album = true;
    else if (tags::StartsWithNoCase(text, count, "REPLAYGAIN_TRACK_GAIN"))
        album = false;
    else
        return;
    // Units 0 to 20 hold the description and unit 21 its terminator, so the value starts at 22.
    T* value = text + 22;
    float v;
    if constexpr (sizeof(T) == 1) {
        v = oxa::strings::to_float(value);
    } else {
        // The value may carry its own byte-order mark.
        if (value[0] == 0xFEFF) {
            // 0xFEFF means the units are already in native order, and stepping over the mark is
            // enough.
            ++value;
        } else if (value[0] == 0xFFFE) {
            ++value;
            // A mark that reads 0xFFFE shows that the value has the opposite byte order from the
            // rest of the text. The units are swapped in place up to the terminator: 0x2D00
            // becomes 0x002D, a minus sign.
            for (T* p = value; *p != 0; ++p) *p = static_cast<T>((*p << 8) | (*p >> 8));
        }
        v = oxa::strings::to_float_u16(value);
    }
    SetGain(gain, album, v);
}

// A text of several values, each ended by a zero unit (ID3v2.4's lists, as
// TagLib and mutagen write several artists): an item per value, in order,
// as a Vorbis comment's repeated name gives them. A value's own byte-order
// mark (each UTF-16 value may carry one; the text's order is already
// applied, so it reads 0xFEFF) is not part of it.
template <class T>
void AddTextValues(ITagCollection* collection, const char* name, const T* text, uint32_t count) {
    // For the units A, 0, 0, B the loop adds A, finds an empty value at index 2, which it passes
    // over, and then adds B. The values share one block, so they are added without the hand-over
    // flag and the block stays with the caller's TagBuffer.
    uint32_t start = 0;
    while (start < count) {
        uint32_t end = start;
        while (end < count && text[end] != 0) ++end;
        uint32_t from = start;
        if constexpr (sizeof(T) == 2) {
            // The mark is looked for inside the value's own range. A value that holds nothing but
            // a mark becomes empty and is not added.
            if (from < end && text[from] == 0xFEFF) ++from;
        }
        if (end > from)
            kTextOps<T>.add(collection, name, text + from, end - from, kTagNameBorrowed);
        start = end + 1;
    }
}

// What a text frame's decoded text becomes: the length, a ReplayGain value,
// or items under the frame's name (a single value takes over the buffer).
template <class T>
void UseTextFrame(ITagCollection* collection, STagGainInfo* gain, uint64_t* length_ms, uint32_t id,
                  T* text, uint32_t count, TagBuffer& buffer) {
    // `text` has to be the start of the block in `buffer`, because the single-value case hands
    // that pointer over. The callers have cut trailing zero units from `count`, so a zero found
    // inside it separates two values.
    const char* name = TextFrameName(id);
    if (IsLengthFrame(id)) {
        // The frame gives the length as decimal digits in milliseconds, so it is stored without
        // conversion.
        if (length_ms != nullptr) *length_ms = kTextOps<T>.decimal64(text);
    } else if (IsUserTextFrame(id)) {
        ReadUserTextGain(text, count, gain);
    } else if (name != nullptr && std::find(text, text + count, T(0)) != text + count) {
        AddTextValues(collection, name, text, count);
    } else if (name != nullptr && kTextOps<T>.add(collection, name, text, count, kHandOver)) {
        // The block is let go only after the add has succeeded. If the add fails, `buffer` still
        // owns it.
        buffer.Release();
    }
}

// ---- comments --------------------------------------------------------------------------------

template <class T>
const T* SkipSpaces(const T* text) {
    while (*text == ' ') ++text;
    return text;
}

template <class T>
void ParseITunesComment(const char* which, const T* text, STagGainInfo* gain,
                        STagGaplessInfo* gapless) {
    // `which` must be one of the literals from ClassifyDescription, since it is compared with
    // exact case here.
    const TextOps<T>& ops = kTextOps<T>;
    // These comments often begin with a space. Skipping it keeps the first field at token 0, which
    // the fixed indexes below rely on.
    text = SkipSpaces(text);
    if (*text == 0) return;
    if (std::strcmp(which, "iTunPGAP") == 0) {
        // This case needs a single value, so it is settled before the text is split.
        if (gapless != nullptr) gapless->gapless = ops.to_bool(text) ? 1 : 0;
        return;
    }
    std::vector<typename TextOps<T>::Range> tokens;
    ops.split(text, ' ', tokens);
    if (std::strcmp(which, "iTunSMPB") == 0) {
        // The first token is not used, the next three are, and later ones are ignored. With
        // "00000000 00000840 000001C0 ..." the delay is 0x840 = 2112 and the padding 0x1C0 = 448
        // samples.
        if (tokens.size() < 4 || gapless == nullptr) return;
        gapless->encoder_delay = ops.hex32(tokens[1].first);
        gapless->encoder_padding = ops.hex32(tokens[2].first);
        gapless->sample_count = ops.hex64(tokens[3].first);
        return;
    }
    // What remains is iTunNORM, which is accepted with exactly ten values. The first two, for the
    // two channels, are the ones used.
    if (tokens.size() != 10) return;
    const uint32_t a = ops.hex32(tokens[0].first);
    const uint32_t b = ops.hex32(tokens[1].first);
    // The larger number gives the lower gain, so the louder channel decides.
    uint32_t m = a > b ? a : b;
    // Zero has no logarithm. 1000 stands for no change, so the gain becomes 0 and the test below
    // drops it.
    if (m == 0) m = 1000;
    // The numbers count in thousandths: 2000 (hex 7D0) gives about -3.01 dB and 500 about +3.01
    // dB.
    const double g = -10.0 * std::log10(m * 0.001);
    // A result of practically zero is not stored, so it neither sets the track flag nor replaces
    // an earlier gain.
    if (std::fabs(g) > 1e-6) SetGain(gain, false, static_cast<float>(g));
}

// What a comment's description makes of it.
enum class CommentUse { kStore, kITunes, kDrop };

template <class T>
CommentUse ClassifyDescription(const T* description, uint32_t count, const char** which) {
    // A comment without a description is an ordinary one and is kept.
    if (count == 0) return CommentUse::kStore;
    // The three names also begin with "itun", so they have to be tried before the general test
    // below, which would drop them. `which` receives the literal and not the file's own spelling.
    for (const char* name : {"iTunPGAP", "iTunNORM", "iTunSMPB"}) {
        if (tags::StartsWithNoCase(description, count, name)) {
            *which = name;
            return CommentUse::kITunes;
        }
    }
    return tags::StartsWithNoCase(description, count, "itun") ? CommentUse::kDrop
                                                              : CommentUse::kStore;
}

// Stores a comment's text, reads an iTunes comment into the gain and gapless
// records, or drops it, by its description.
template <class T>
void UseComment(ITagCollection* collection, STagGainInfo* gain, STagGaplessInfo* gapless,
                const T* description, uint32_t description_count, const T* text,
                uint32_t text_count) {
    const char* which = nullptr;
    switch (ClassifyDescription(description, description_count, &which)) {
        case CommentUse::kITunes:
            ParseITunesComment(which, text, gain, gapless);
            return;
        case CommentUse::kDrop:
            return;
        case CommentUse::kStore:
            // The size is in bytes and includes the terminator: 5 UTF-16 units give 12. The text
            // lies inside the block, not at its start, so it isn't handed over.
            AddItem(collection,
                    {key::kDescription, kTextOps<T>.kind, 0, text,
                     static_cast<uint32_t>(sizeof(T) * (text_count + 1)), kTagNameBorrowed});
            return;
    }
}

uint32_t ReadComment(ITagCollection* collection, STagGainInfo* gain, STagGaplessInfo* gapless,
                     uint8_t encoding, Payload& payload) {
    const uint64_t n = payload.left();
    const uint64_t terminator = IsWide(encoding) ? 2 : 1;
    // A usable comment needs the 3 language bytes, a terminator for the description and something
    // after it. Comments outside these limits are skipped and count as done, unless the skip
    // itself fails.
    if (encoding > 3 || n >= 65536 || n <= 3 + terminator)
        return payload.SkipRest() ? kDone : kFailed;
    TagBuffer buffer(collection);
    if (!payload.ReadRest(buffer, 2)) return kFailed;
    uint8_t* data = buffer.data();

    if (!IsWide(encoding)) {
        // Language, description, terminator, text.
        const char* description = reinterpret_cast<const char*>(data + 3);
        // For "eng", "a", 0, "Hi" n is 7: the description has length 1, the text starts at 5 and
        // has length 2.
        const size_t description_length = ::strnlen(description, n - 3);
        const size_t text_start = 3 + description_length + 1;
        // A length of n - 3 means that no terminator was found, so the description can't be told
        // from the text.
        if (description_length == n - 3 || text_start >= n) return kDone;
        const char* text = reinterpret_cast<const char*>(data + text_start);
        const size_t text_length = ::strnlen(text, n - text_start);
        if (text_length == 0) return kDone;
        UseComment(collection, gain, gapless, description,
                   static_cast<uint32_t>(description_length), text,
                   static_cast<uint32_t>(text_length));
        return kDone;
    }

    // UTF-16: an even payload is taken to have no language. The strings are
    // moved to the start of the block so that their units are aligned.
    const uint64_t start = (n % 2 == 0) ? 0 : 3;
    const uint64_t bytes = n - start;
    // The ranges overlap, which memmove allows and memcpy does not.
    std::memmove(data, data + start, bytes);
    auto* units = reinterpret_cast<uint16_t*>(data);
    const uint32_t total = static_cast<uint32_t>(bytes / 2);
    // After a move by 3 bytes, old text still lies behind the strings, so the terminator has to be
    // written again. It fits within the payload and its 2 extra bytes.
    units[total] = 0;
    uint32_t description_end = 0;
    while (description_end < total && units[description_end] != 0) ++description_end;
    const uint32_t text_start = description_end + 1;
    if (description_end == total || text_start >= total) return kDone;
    uint16_t* text = units + text_start;
    uint32_t text_count = 0;
    while (text_start + text_count < total && text[text_count] != 0) ++text_count;
    // Both ends were found before this step, which works because a zero unit reads the same in
    // either byte order. Description and text are treated separately since each may carry its own
    // mark, and the returned counts replace the old ones.
    const uint32_t description_count = tags::ApplyUtf16ByteOrder(encoding, units, description_end);
    text_count = tags::ApplyUtf16ByteOrder(encoding, text, text_count);
    if (text_count == 0) return kDone;
    UseComment<uint16_t>(collection, gain, gapless, units, description_count, text, text_count);
    return kDone;
}

// ---- lyrics ----------------------------------------------------------------------------------

// UTF-16 units of a block (any odd last byte ignored) through the byte-order
// step, without trailing zero units; the count.
uint32_t PrepareUnits(uint8_t encoding, uint8_t* data, uint64_t bytes) {
    // The block needs 2 writable bytes after `bytes`. With 7 bytes the count is 3, and the
    // terminator covers byte 6, the odd one, and byte 7.
    auto* units = reinterpret_cast<uint16_t*>(data);
    uint32_t count = static_cast<uint32_t>(bytes / 2);
    units[count] = 0;
    count = tags::ApplyUtf16ByteOrder(encoding, units, count);
    while (count > 0 && units[count - 1] == 0) --count;
    return count;
}

uint32_t ReadLyrics(ITagCollection* collection, uint8_t encoding, Payload& payload) {
    uint8_t language[3];
    // The language is read but not kept. At least one byte must follow for the content
    // description.
    if (!payload.Read(language, 3) || payload.left() < 1) return kFailed;
    // The description is passed over in the file, so the block read below begins with the lyrics
    // themselves and can be handed over whole.
    if (encoding > 3 || !payload.SkipString(encoding)) return kFailed;
    if (payload.left() == 0) return kDone;
    const uint64_t n = payload.left();
    TagBuffer buffer(collection);
    if (!payload.ReadRest(buffer, 2)) return kFailed;
    if (!IsWide(encoding)) {
        if (TagAddStringC(collection, key::kLyrics, reinterpret_cast<char*>(buffer.data()),
                          static_cast<uint32_t>(n), kHandOver))
            buffer.Release();
        return kDone;
    }
    const uint32_t count = PrepareUnits(encoding, buffer.data(), n);
    if (count == 0) return kDone;
    // UTF-16 lyrics are stored as UTF-8, so this frame yields 8-bit text in every encoding.
    oxa::strings::fstring<char> utf8;
    utf8.assign_utf16(reinterpret_cast<const unsigned short*>(buffer.data()), count);
    // UTF-8 can need more room than UTF-16, as one 2-byte unit may become 3 bytes. The converted
    // text is held in `utf8`, so the block can be resized and overwritten.
    if (utf8.empty() || !buffer.Resize(uint64_t{utf8.length()} + 1)) return kDone;
    // The text goes back into the block because the hand-over needs memory from that source. The
    // pointer is fetched again, since resizing may have moved the block.
    std::memcpy(buffer.data(), utf8.data, utf8.length() + 1);
    if (TagAddStringC(collection, key::kLyrics, reinterpret_cast<char*>(buffer.data()),
                      utf8.length(), kHandOver))
        buffer.Release();
    return kDone;
}

uint32_t ReadSyncLyrics(ITagCollection* collection, uint8_t encoding, Payload& payload) {
    uint8_t head[5];  // language, time-stamp format, content type
    if (!payload.Read(head, sizeof head)) return kFailed;
    if (encoding > 3 || !payload.SkipString(encoding)) return kFailed;
    const uint64_t n = payload.left();
    if (n == 0) return kDone;
    TagBuffer buffer(collection);
    if (!payload.ReadRest(buffer, 2)) return kFailed;
    uint8_t* data = buffer.data();
    const bool wide = IsWide(encoding);
    const uint64_t unit = wide ? 2 : 1;
    // Format 2 means milliseconds. With another format the lines are kept without a time.
    const bool milliseconds = head[3] == 2;

    std::string lyrics;
    try {
        uint64_t pos = 0;
        while (pos < n) {
            uint64_t end = pos;
            // An entry is a text, its terminator and a 4-byte time. The end is searched in whole
            // units from the entry's start, so a wide terminator is matched only on a unit
            // boundary.
            while (end + unit <= n && !(data[end] == 0 && (!wide || data[end + 1] == 0)))
                end += unit;
            const uint64_t stamp = end + unit;
            if (end + unit > n || stamp + 4 > n) break;  // no complete time stamp: dropped
            const uint32_t t = oxa::os::load_be32(data + stamp);
            // A stamp of 83456 ms is 1 minute, 23 seconds and 456 ms, written as "[01.23.45]".
            if (milliseconds) {
                char text[32];
                oxa::strings::format_fixed32(
                    text, "[%02d.%02d.%02d]", static_cast<int>(t / 60000 % 60),
                    static_cast<int>(t / 1000 % 60), static_cast<int>(t % 1000 / 10));
                lyrics += text;
            }
            if (!wide) {
                // Line breaks inside an entry are left out, because one is added after it below.
                // That keeps one output line to a time stamp.
                for (uint64_t i = pos; i < end; ++i)
                    if (data[i] != '\n') lyrics += static_cast<char>(data[i]);
            } else {
                // Entries keep an even offset, so the units are aligned.
                auto* units = reinterpret_cast<uint16_t*>(data + pos);
                // Byte order is settled entry by entry, as each text may begin with its own mark.
                const uint32_t count = tags::ApplyUtf16ByteOrder(
                    encoding, units, static_cast<uint32_t>((end - pos) / 2));
                uint32_t kept = 0;
                // The units are closed up in place. `kept` can't pass `i`, so no unit is
                // overwritten before it is read.
                for (uint32_t i = 0; i < count; ++i)
                    if (units[i] != '\n') units[kept++] = units[i];
                oxa::strings::append_utf16_as_utf8(lyrics, units, kept);
            }
            lyrics += '\n';
            pos = stamp + 4;
        }
    } catch (...) {
        // Growing the string can throw when memory runs out. The exception ends here as a failure
        // code.
        return kFailed;
    }
    // The item's size is 32 bits wide and counts the terminator, hence the strict limit.
    if (!lyrics.empty() && lyrics.size() < UINT32_MAX) {
        // The text belongs to the local string, so the item carries no hand-over flag.
        AddItem(collection, {key::kLyrics, kTagKindText, 0, lyrics.c_str(),
                             static_cast<uint32_t>(lyrics.size() + 1), kTagNameBorrowed});
    }
    return kDone;
}

// ---- pictures --------------------------------------------------------------------------------

uint32_t ReadPicture(ITagCollection* collection, uint32_t id, uint8_t encoding, Payload& payload) {
    // The array starts as zeros and at most 255 bytes are read into it, so it stays terminated.
    char mime[256] = {};
    // ID3v2.2 has a three-character format here in place of a terminated MIME type. An unknown
    // format leaves `mime` empty and gets the general type further down.
    if (id == FrameId("PIC")) {
        char format[3];
        if (!payload.Read(format, 3)) return kFailed;
        if (tags::EqualsNoCase(format, 3, "png"))
            std::strcpy(mime, "image/png");
        else if (tags::EqualsNoCase(format, 3, "jpg"))
            std::strcpy(mime, "image/jpeg");
        else if (tags::EqualsNoCase(format, 3, "bmp"))
            std::strcpy(mime, "image/bmp");
    } else {
        const uint64_t limit = payload.left() < 255 ? payload.left() : 255;
        bool ended = false;
        for (uint64_t i = 0; i < limit && !ended; ++i) {
            if (!payload.Read(&mime[i], 1)) return kFailed;
            ended = mime[i] == 0;
        }
        // No terminator within 255 bytes or before the payload's end means the fields after it
        // can't be located.
        if (!ended) return kFailed;
    }
    if (mime[0] == 0) std::strcpy(mime, "image/*");
    uint8_t type;
    if (!payload.Read(&type, 1)) return kFailed;
    // ID3v2 defines picture types 0 to 20. Higher values become 0, "other".
    if (type > 20) type = 0;
    if (encoding > 3 || !payload.SkipString(encoding)) return kFailed;
    if (payload.left() == 0) return kDone;
    // File icons and the bright coloured fish are not kept.
    if (type == 1 || type == 2 || type == 17) return payload.SkipRest() ? kDone : kFailed;
    // The size is tested before ReadRest, so an oversized picture does not cause an allocation.
    if (payload.left() >= tags::kMaxPictureBytes) return kFailed;
    uint64_t n = payload.left();
    TagBuffer buffer(collection);
    if (!payload.ReadRest(buffer, 0)) return kFailed;
    uint8_t* data = buffer.data();
    uint64_t zeros = 0;
    while (zeros < n && data[zeros] == 0) ++zeros;
    // Leading zero bytes are removed by moving the picture down, not by advancing the pointer,
    // because the block is handed over by its start. A payload of zeros alone is left as it is.
    if (zeros < n && zeros > 0) {
        std::memmove(data, data + zeros, n - zeros);
        n -= zeros;
    }
    // The record and `mime` live on the stack. Only the block with the picture's data changes
    // owner.
    const STagPicture picture{type, 0, mime, nullptr, 0, 0, 0, static_cast<uint32_t>(n), data};
    if (AddItem(collection, {key::kPicture, kTagKindPicture, 0, &picture, sizeof picture,
                             kTagNameBorrowed | kTagPictureHandedOver}))
        buffer.Release();
    return kDone;
}

// ---- ratings and volume adjustments ----------------------------------------------------------

uint32_t ReadRating(ITagCollection* collection, Payload& payload) {
    char email[9];
    uint64_t length = 0;
    while (payload.left() > 0) {
        char c;
        if (!payload.Read(&c, 1)) return kFailed;
        if (c == 0) break;
        // At most 9 characters are stored while `length` keeps counting, so a longer address can't
        // pass for one of 8.
        if (length < sizeof email) email[length] = c;
        ++length;
    }
    // This also covers an address whose terminator is missing: the loop has then used up the
    // payload.
    if (payload.left() == 0) return kDone;
    uint8_t rating;
    // What follows the rating is the play counter, which is passed over.
    if (!payload.Read(&rating, 1) || !payload.SkipRest()) return kFailed;
    char text[32];
    // The length test comes first, so memcmp sees only bytes that were written. For this writer
    // the number is stored unchanged, zero included.
    if (length == 8 && std::memcmp(email, "MusicBee", 8) == 0) {
        oxa::strings::format_fixed32(text, "%d", static_cast<int>(rating));
    } else if (rating == 0) {
        return kDone;
    } else {
        // The byte is mapped to five steps: 255 gives 100, 196 gives 80, 128 gives 60, 64 gives 40
        // and 1 gives 20. Zero was treated as unrated above.
        const char* stars = rating >= 224   ? "100"
                            : rating >= 160 ? "80"
                            : rating >= 96  ? "60"
                            : rating >= 32  ? "40"
                                            : "20";
        std::strcpy(text, stars);
    }
    TagAddStringC(collection, key::kRating, text, 0, kTagNameBorrowed);
    return kDone;
}

uint32_t ReadVolumeAdjustment2(STagGainInfo* gain, Payload& payload) {
    char identification[63];
    uint32_t length = 0;
    for (;;) {
        char c;
        if (!payload.Read(&c, 1)) return kFailed;
        if (c == 0) break;
        // The test comes before the store, so the array is not overrun. The name isn't terminated
        // and is compared by `length`.
        if (length == 62) return kFailed;
        identification[length++] = c;
    }
    bool album;
    // An empty name counts as a track adjustment. Names in neither list are skipped without an
    // error.
    if (length == 0 || tags::EqualsNoCase(identification, length, "track") ||
        tags::EqualsNoCase(identification, length, "radio"))
        album = false;
    else if (tags::EqualsNoCase(identification, length, "album") ||
             tags::EqualsNoCase(identification, length, "user") ||
             tags::EqualsNoCase(identification, length, "audiophile"))
        album = true;
    else
        return payload.SkipRest() ? kDone : kFailed;
    uint8_t channel[4];  // type, adjustment (signed 16-bit big-endian), peak bits
    if (!payload.Read(channel, sizeof channel)) return kFailed;
    // Channel type 1 is the master volume. Just the first channel entry is looked at; any others
    // fall under SkipRest.
    if (channel[0] == 1) {
        // The cast restores the sign. 0xFA00 is -1536, which gives -3.0 dB; read as unsigned it
        // would be 125 dB and SetGain would refuse it.
        const auto adjustment = static_cast<int16_t>(oxa::os::load_be16(channel + 1));
        SetGain(gain, album, adjustment / 512.0f);
    }
    return payload.SkipRest() ? kDone : kFailed;
}

uint32_t ReadVolumeAdjustment(STagGainInfo* gain, Payload& payload) {
    uint8_t head[2];  // increment flags, bits per value
    if (!payload.Read(head, sizeof head)) return kFailed;
    // The decoding below is for 16-bit values. Frames with another width are skipped and count as
    // done.
    if (head[1] != 16) return payload.SkipRest() ? kDone : kFailed;
    uint8_t values[4];  // right, then left
    if (!payload.Read(values, sizeof values)) return kFailed;
    constexpr float kStep = 1.5318628e-5f;  // the float nearest 1/65280
    auto channel_gain = [&](int index, bool increment) {
        const uint32_t v = oxa::os::load_be16(values + 2 * index);
        // The value is a relative change of amplitude: 0 gives 0 dB and 65280 doubles it, about
        // 6.02 dB. The flag bit then chooses the sign.
        const double g = 20.0 * std::log10(1.0 + v * static_cast<double>(kStep));
        return increment ? g : -g;
    };
    const double right = channel_gain(0, (head[0] & 0x01) != 0);
    const double left = channel_gain(1, (head[0] & 0x02) != 0);
    // The two channels are averaged in dB, so +6 and 0 give +3, and the result is stored as a
    // track gain.
    SetGain(gain, false, static_cast<float>((right + left) / 2.0));
    return payload.SkipRest() ? kDone : kFailed;
}

}  // namespace

uint32_t ParseID3v2Frame(ITagCollection* collection, STagGainInfo* gain, STagGaplessInfo* gapless,
                         uint32_t id, uint8_t encoding, ovix::IFile* file, int64_t payload) {
    if (file == nullptr) return kFailed;
    // The file must stand at the first byte after the encoding byte, where the frame has one. The
    // count is kept in this local object, so the caller isn't told how much was used.
    Payload bytes(file, payload);
    switch (id) {
        case FrameId("COMM"):
        case FrameId("COM"):
            return ReadComment(collection, gain, gapless, encoding, bytes);
        case FrameId("USLT"):
        case FrameId("ULT"):
            return ReadLyrics(collection, encoding, bytes);
        case FrameId("SYLT"):
        case FrameId("SLT"):
            return ReadSyncLyrics(collection, encoding, bytes);
        case FrameId("APIC"):
        case FrameId("PIC"):
            return ReadPicture(collection, id, encoding, bytes);
        // Ratings and volume adjustments have no text encoding, so `encoding` is ignored for them.
        case FrameId("POPM"):
            return ReadRating(collection, bytes);
        case FrameId("RVA2"):
            return ReadVolumeAdjustment2(gain, bytes);
        case FrameId("RVA"):
            return ReadVolumeAdjustment(gain, bytes);
        default:
            // Nothing has been read at this point, so the caller can still pass the same payload
            // to another decoder.
            return kID3v2FrameNotHandled;
    }
}

uint32_t ReadID3v2TextFrame(ITagCollection* collection, STagGainInfo* gain, uint64_t* length_ms,
                            uint32_t id, uint8_t encoding, ovix::IFile* file, int64_t* payload) {
    if (file == nullptr || payload == nullptr) return kFailed;
    // *payload becomes 0 once the bytes have been consumed. On failure it keeps its value.
    const int64_t n = *payload;
    if (n <= 0) return kDone;
    if (encoding > 3) {
        if (!tags::SkipForward(file, static_cast<uint64_t>(n))) return kFailed;
        *payload = 0;
        return kDone;
    }
    TagBuffer buffer(collection);
    // The 2 extra bytes are needed for the terminator that PrepareUnits writes and for the
    // conversions that stop at a zero unit.
    if (!buffer.ReadFrom(file, static_cast<uint64_t>(n), 2)) return kFailed;
    *payload = 0;

    if (IsWide(encoding)) {
        auto* units = reinterpret_cast<uint16_t*>(buffer.data());
        // The units are changed in place and the block doesn't move, so `units` stays valid.
        const uint32_t count = PrepareUnits(encoding, buffer.data(), static_cast<uint64_t>(n));
        if (count == 0) return kDone;
        UseTextFrame(collection, gain, length_ms, id, units, count, buffer);
        return kDone;
    }

    auto* text = reinterpret_cast<char*>(buffer.data());
    // Zeros at the end are padding or a last terminator, those inside separate values: "A", 0,
    // "B", 0 has n = 4 and count = 3, and still gives two items.
    uint32_t count = static_cast<uint32_t>(n);
    while (count > 0 && text[count - 1] == 0) --count;
    if (count == 0) return kDone;
    // Text marked as UTF-8 that isn't valid is dropped, but the frame counts as done, so it
    // doesn't stop the reading of the tag as a failure would.
    if (encoding == 3 && !tags::IsValidUtf8(text, count)) return kDone;
    UseTextFrame(collection, gain, length_ms, id, text, count, buffer);
    return kDone;
}

}  // namespace ovix::OVIX_SFX_NS

// Device-library items: the persistent id, what the format makes of the
// library's answers, and the format that cannot reach the library here.
#include "formats/devlib/devlib_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "oxalib/fstring.h"
#include "oxalib/text.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// The single plug-in object of this format: ITUNESPlugin_Init starts it and ITUNESPlugin_Close
// closes it, so both entries must work on this same instance.
CFormatPlugin g_plugin;

void AddText(ITagCollection* tags, const char* key, const char* text) {
    if (text != nullptr && text[0] != 0) IUtil::TagAddStringC(tags, key, text, 0, 1);
}

// `format` must consume exactly one long long, as "%lld" does; the callers' 32-bit values are
// widened by the parameter, signed or unsigned without loss. The longest 64-bit decimal takes 20
// characters and a terminator, so 32 bytes suffice.
void AddNumber(ITagCollection* tags, const char* key, const char* format, long long value) {
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    IUtil::TagAddStringC(tags, key, text, 0, 1);
}

}  // namespace

// ---- what the format computes ----------------------------------------------------------------

uint64_t PersistentIdFromName(const char* name, uint32_t length) {
    if (name == nullptr) return 0;
    // A given length is only an upper bound: the name ends at an earlier terminator, and with a
    // length it needs no terminator at all.
    const size_t n = length != 0 ? ::strnlen(name, length) : std::strlen(name);
    const std::string whole(name, n);
    const size_t dot = whole.rfind('.');
    if (dot == std::string::npos) return 0;
    const size_t slash = whole.rfind('/');
    std::string text;
    // "/a/12345.itrk" has its slash at 2 and its dot at 8, so five characters from 3 are taken:
    // "12345". Without a slash, "12345.itrk" gives the same text by the other branch, which also
    // takes names whose last dot comes before the slash or right after it.
    if (slash != std::string::npos && dot > slash + 1)
        text = whole.substr(slash + 1, dot - slash - 1);
    else
        text = whole.substr(0, dot);
    return text.empty() ? 0 : oxa::strings::to_uint64(text.c_str());
}

void DecodedFormatFromDescription(const SAudioStreamDescription& description, uint32_t outputIndex,
                                  SAudioFormat* out) {
    if (out == nullptr) return;
    const bool presetInteger = outputIndex == 1;
    // A width of 0 replaces the flags as well as the bits, so a compressed source always comes out
    // as 32-bit float, even when outputIndex is 1. The preset therefore decides only for
    // descriptions with a width and neither flag.
    const uint32_t bits = description.bitsPerChannel != 0 ? description.bitsPerChannel : 32;
    const uint32_t flags =
        description.bitsPerChannel != 0 ? description.formatFlags : kDescriptionFlagFloat;
    SAudioFormat f = kUnsetAudioFormat;
    // Float is tested first and wins when both flags are set; its width is kept as described.
    if ((flags & kDescriptionFlagFloat) != 0) {
        f.sampleKind = kSampleKindFloat;
        f.bitsPerSample = static_cast<uint16_t>(bits);
    } else if ((flags & kDescriptionFlagSignedInteger) != 0) {
        // Only 16-bit signed samples stay integer. Any other signed width, such as 24, is asked
        // for as 32-bit float.
        f.sampleKind = bits == 16 ? kSampleKindSigned : kSampleKindFloat;
        f.bitsPerSample = bits == 16 ? 16 : 32;
    } else if (presetInteger) {
        f.sampleKind = kSampleKindSigned;
        f.bitsPerSample = static_cast<uint16_t>(bits);
    } else {
        // The float preset: float samples are 32 bits whatever width the
        // integer source had.
        f.sampleKind = kSampleKindFloat;
        f.bitsPerSample = 32;
    }
    // Converting a NaN, negative or too large double to uint32_t is undefined, so such rates
    // become 0 first. The bound is strict, yet 4294967294.5 still rounds to a value that fits.
    // 44099.6 gives 44100.
    const double rate = std::isfinite(description.sampleRate) && description.sampleRate > 0 &&
                                description.sampleRate < 4294967295.0
                            ? std::round(description.sampleRate)
                            : 0;
    f.sampleRate = static_cast<uint32_t>(rate);
    f.channels = description.channelsPerFrame;
    f.channelMask = 0;
    NormalizeAudioFormat(out, &f);
}

int64_t TrackLengthFrames(double assetSeconds, double itemSeconds, uint32_t rate) {
    double seconds = assetSeconds;
    // An item duration this close to 0 counts as unknown, which also keeps it out of the division.
    // A NaN fails the comparison too and leaves the asset's duration in use.
    if (std::fabs(itemSeconds) > 0.00000001) {
        const double ratio = assetSeconds / itemSeconds;
        // Written as a negated range so that a NaN ratio also selects the item's duration. Asset
        // 200 s against item 210 s gives 0.95 and keeps 200; asset 100 s gives 0.48 and takes 210,
        // which at 44100 Hz is 9261000 frames.
        if (!(ratio >= 0.8 && ratio <= 1.2)) seconds = itemSeconds;
    }
    const double frames = seconds * rate;
    // The upper limit lies below the int64_t maximum of about 9.22e18, so llround cannot overflow.
    // Unusable, zero and negative lengths all answer 0.
    if (!std::isfinite(frames) || frames <= 0 || frames > 9.0e18) return 0;
    return std::llround(frames);
}

uint32_t TrackBitRate(float estimatedDataRate, const SAudioFormat& format) {
    const double rounded = std::isfinite(estimatedDataRate) ? std::round(estimatedDataRate) : 0;
    // An estimate that rounds to 0, is negative, not finite or beyond 32 bits falls through to the
    // PCM rate: 44100 Hz, 2 channels and 16 bits give 1411200.
    if (rounded >= 1 && rounded <= 4294967295.0) return static_cast<uint32_t>(rounded);
    const uint32_t bits = format.validBits != 0 ? format.validBits : format.bitsPerSample;
    return format.sampleRate * format.channels * bits;
}

void AddLibraryItemTags(ITagCollection* tags, const SLibraryItemTags& item) {
    if (tags == nullptr) return;
    AddText(tags, "TNID__TITLE", item.title);
    AddText(tags, "TNID__ARTIST", item.artist);
    AddText(tags, "TNID__COMPOSER", item.composer);
    AddText(tags, "TNID__ALBUM", item.album);
    AddText(tags, "TNID__PERFORMER", item.albumArtist);
    // The flag decides, not the value: a track number of 0 is still added when the library
    // supplies one. The rating below works the same way.
    if (item.hasTrackNumber) AddNumber(tags, "TNID__TRACKNUMBER", "%lld", item.trackNumber);
    AddText(tags, "TNID__GENRE", item.genre);
    // Disc 1 with a count of 2 becomes "1/2"; without a usable count it is just "1". A count
    // without a positive disc number adds nothing.
    if (item.discNumber > 0) {
        char text[32];
        if (item.hasDiscCount && item.discCount >= 1)
            std::snprintf(text, sizeof(text), "%d/%d", item.discNumber, item.discCount);
        else
            std::snprintf(text, sizeof(text), "%d", item.discNumber);
        IUtil::TagAddStringC(tags, "TNID__PARTOFSET", text, 0, 1);
    }
    AddText(tags, "TNID__LYRICS", item.lyrics);
    if (item.year >= 1) AddNumber(tags, "TNID__DATE", "%lld", item.year);
    // Only a true value makes a tag; a known "not a compilation" adds nothing.
    if (item.hasCompilation && item.compilation)
        IUtil::TagAddStringC(tags, "TNID__COMPILATION", "1", 0, 1);
    if (item.hasRating) AddNumber(tags, "TNID__RATING", "%lld", item.rating);
}

uint32_t ReplayGainOfIdentifier(const char* identifier, bool prefixed) {
    if (identifier == nullptr) return 0;
    // The two spellings do not mix: a bare key answers 0 when `prefixed` is set, and a prefixed
    // key answers 0 when it is not. Case is ignored in both.
    if (prefixed) {
        if (oxa::strings::equals_nocase(identifier, "com.apple.iTunes.REPLAYGAIN_TRACK_GAIN"))
            return kGainTrack;
        if (oxa::strings::equals_nocase(identifier, "com.apple.iTunes.REPLAYGAIN_ALBUM_GAIN"))
            return kGainAlbum;
        return 0;
    }
    if (oxa::strings::equals_nocase(identifier, "REPLAYGAIN_TRACK_GAIN")) return kGainTrack;
    if (oxa::strings::equals_nocase(identifier, "REPLAYGAIN_ALBUM_GAIN")) return kGainAlbum;
    return 0;
}

const char* TagOfId3Frame(const char* frame) {
    if (frame == nullptr) return nullptr;
    struct Map {
        const char* frame;
        const char* tag;
    };
    // Holds both the three-letter frame ids of ID3v2.2 and four-letter ids of later versions. The
    // match is exact and case-sensitive, and the answers are string literals the caller must not
    // free. TPE2 maps to the same tag that AddLibraryItemTags gives the album artist.
    static const Map kMap[] = {{"TP2", "TNID__PERFORMER"},   {"TPE2", "TNID__PERFORMER"},
                               {"TPA", "TNID__PARTOFSET"},   {"TPOS", "TNID__PARTOFSET"},
                               {"TYE", "TNID__DATE"},        {"TDR", "TNID__DATE"},
                               {"TDRC", "TNID__DATE"},       {"TYER", "TNID__DATE"},
                               {"TRK", "TNID__TRACKNUMBER"}, {"TRCK", "TNID__TRACKNUMBER"}};
    for (const Map& m : kMap)
        if (std::strcmp(frame, m.frame) == 0) return m.tag;
    return nullptr;
}

// ---- the format -------------------------------------------------------------------------------

CStreamFormat_ITUNES::CStreamFormat_ITUNES(IFactory* registry)
    : CStreamFormat_ReadOnly(kLibraryItemFormatKey, registry) {}

uint32_t CStreamFormat_ITUNES::Open(const SStreamFormatRequest* request, uint32_t size) {
    const uint32_t answer = CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    // The decoded kind and width are preset from the output-interface index
    // before anything else, as the platform's description is read into them.
    info_.decoded.sampleKind = request->selector == 1 ? kSampleKindSigned : kSampleKindFloat;
    info_.decoded.bitsPerSample = request->selector == 1 ? 16 : 32;
    const uint32_t opened = OpenSource(this, registry_, request->source, request->fileOrPath);
    if (opened != result::kOk) return opened;
    // The name is read from file_, so this has to come before GiveUpFile. The id stays available
    // through PersistentId() although Open goes on to answer kNotFound.
    persistentId_ =
        file_ != nullptr ? PersistentIdFromName(file_->GetName(), file_->GetNameLength()) : 0;
    // The device's media library does not exist in this build: no item can
    // be found by its id, as for an item that is not on the device.
    GiveUpFile(this);
    return result::kNotFound;
}

uint32_t CStreamFormat_ITUNES::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    // Cleared before any early return, so a caller that gets 0 sees no frames and no flags left
    // from an earlier request.
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0) return 0;
    // A pending seek is handled before the end is reported; when it answers 0, the read stops
    // without kReadEnd and without the failure report.
    if (ApplyPendingSeek(this) == 0) return 0;
    // Never opened: no reader can be made; the end, with the report.
    Fail(result::kReadFailed, "ITUNES: Read: _RecreateReader() failed");
    request->flags = kReadEnd;
    return 1;
}

// Answers 0 without writing through the second pointer, so the caller's value there stays as it
// was.
uint32_t CStreamFormat_ITUNES::Seek(int64_t, int64_t*) {
    return 0;  // no reader state
}

uint32_t CStreamFormat_ITUNES::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const uint32_t w = wanted->bitsPerSample;
    // The only formats taken as they are: signed 8 or 16 bits and float 32 bits. Rate and channels
    // are not checked.
    if ((wanted->sampleKind == kSampleKindSigned && (w == 8 || w == 16)) ||
        (wanted->sampleKind == kSampleKindFloat && w == 32))
        return result::kOk;
    SAudioFormat n = *wanted;
    uint32_t width = w;
    // Widths of 8 and 16 arrive here only with the wrong kind, so the width is kept and the kind
    // corrected below: 16-bit float is answered with 16-bit signed.
    if (w != 8 && w != 16) {
        // The nearest of 8, 16 and 32 by |1 - candidate / wanted|, a later
        // candidate only when strictly nearer. With the same denominator the
        // distances compare exactly as |wanted - candidate| (24 bits: 16 and
        // 32 tie, 16 stays).
        width = 8;
        // Starting at w means a candidate must be nearer than 0 would be. For 3 bits none is, and
        // the default of 8 stays, as it does for 0. For 20 bits the distances are 12, 4 and 12,
        // giving 16; for 64 they are 56, 48 and 32, giving 32.
        uint32_t best = w;  // |1 - 8 / w| < 1 exactly when |w - 8| < w
        for (const uint32_t candidate : {8u, 16u, 32u}) {
            if (w == 0) break;
            const uint32_t distance = w > candidate ? w - candidate : candidate - w;
            if (distance < best) {
                best = distance;
                width = candidate;
            }
        }
    }
    n.bitsPerSample = static_cast<uint16_t>(width);
    // The kind follows from the width, so the suggestion is always one that the check at the top
    // accepts, before normalising.
    n.sampleKind = width == 32 ? kSampleKindFloat : kSampleKindSigned;
    if (nearest != nullptr) NormalizeAudioFormat(nearest, &n);
    return result::kUnsupportedFormat;
}

// ---- factory and plug-in --------------------------------------------------------------------

uint32_t ITUNESPlugin_Init(const SPluginInit* init, uint32_t size) {
    // Both arrays are static because the registration holds pointers to them, which must not
    // dangle once this function returns. The extension list ends at the null; the signatures are
    // counted instead.
    static const char* const kExtensions[] = {"ITRK", nullptr};
    static const uint32_t kSignatures[] = {kLibraryItemFormatId};
    SFormatRegistration info = {};
    info.key = kLibraryItemFormatKey;
    info.extensions = kExtensions;
    info.signatures = kSignatures;
    info.signatureCount = 1;
    info.label = "ITUNES (multi)";
    info.failureLine = "   !! audio format: ITUNES (multi) failed";
    // The tag reader is required of the engine, though items bring their own tags.
    info.needsReadTags = true;
    return g_plugin.Start(init, size, info, &CreateFormatFactoryFor<CStreamFormat_ITUNES>);
}

void ITUNESPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin

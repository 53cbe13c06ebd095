// The device-library item stream format ("FMT<itunes>"): plays a track of the
// device's own music library, found by the persistent id that the stream
// file's name carries ("/.../12345.itrk"). The library and its decoder are
// platform services that this build does not have: the format registers as
// usual, works out the persistent id, and Open then answers 8 (the item
// cannot be reached), as for an item that is not on the device. What the
// format computes from the library's answers (the decoded format, the
// length, the bit rate, the tags of the item, the ReplayGain keys, the read
// formats it takes) is here so that a build with the platform uses it.
//
// Threads: one thread at a time runs Open, Read, Seek and Close (the sound's
// decode lock); SetPosition and GetStatus may come from any thread. The
// helpers are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/base/format_plugin.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kLibraryItemFormatKey[] = "FMT<itunes>";
// The signature id: the four bytes "itrk" as a little-endian u32.
inline constexpr uint32_t kLibraryItemFormatId = 0x6b727469u;

// The platform's description of a decoded track's samples (the layout of an
// audio stream basic description).
struct SAudioStreamDescription {
    double sampleRate;
    uint32_t formatId;  // four-character code, most significant byte first
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;  // 0 for compressed sources
    uint32_t reserved;
};
static_assert(sizeof(SAudioStreamDescription) == 40);

inline constexpr uint32_t kDescriptionFlagFloat = 0x1;
inline constexpr uint32_t kDescriptionFlagSignedInteger = 0x4;

// What the library says of an item, as the format turns it into tags. Null or
// empty texts add nothing.
struct SLibraryItemTags {
    const char* title;
    const char* artist;
    const char* composer;
    const char* album;
    const char* albumArtist;
    bool hasTrackNumber;
    int32_t trackNumber;
    const char* genre;
    int32_t discNumber;
    bool hasDiscCount;
    int32_t discCount;
    const char* lyrics;
    int32_t year;  // from the item's year, else its release date; below 1: none
    bool hasCompilation;
    bool compilation;
    bool hasRating;
    uint32_t rating;
};

// The persistent id in a stream file's name: the text between the last "/"
// and the last "." when that "." lies more than one character after the "/";
// otherwise the text before the "."; a name without "." gives an empty text.
// Read as a decimal number, or hexadecimal after "#", "$" or "0x"; empty or
// malformed texts give 0. `length` 0: up to the terminator.
uint64_t PersistentIdFromName(const char* name, uint32_t length);

// The format the platform is asked to decode to (interleaved little-endian
// linear PCM): the kind and width from the description's flags and bits,
// with the preset for descriptions that carry neither flag; the rate rounded
// to the nearest integer; normalised. `outputIndex` is the request's
// output-interface index: 1 presets 16-bit integer, any other 32-bit float.
void DecodedFormatFromDescription(const SAudioStreamDescription& description, uint32_t outputIndex,
                                  SAudioFormat* out);

// The track's length in frames: the asset's duration, unless the library's
// own playback duration is not 0 and the asset's lies outside 0.8 to 1.2
// times it; then the library's.
int64_t TrackLengthFrames(double assetSeconds, double itemSeconds, uint32_t rate);

// The stream's bit rate: the track's estimated data rate rounded, or rate x
// channels x bits (valid bits when set) when that is 0.
uint32_t TrackBitRate(float estimatedDataRate, const SAudioFormat& format);

// Adds the item's tags: title, artist, composer, album, performer, track
// number, genre, part of set, lyrics, date, compilation, rating.
void AddLibraryItemTags(ITagCollection* tags, const SLibraryItemTags& item);

// Which ReplayGain value a metadata identifier names: kGainTrack, kGainAlbum
// or 0. `prefixed`: the key carries the library's "com.apple.iTunes." prefix.
uint32_t ReplayGainOfIdentifier(const char* identifier, bool prefixed);

// The tag an ID3 frame of the asset's metadata maps to, or null.
const char* TagOfId3Frame(const char* frame);

class CStreamFormat_ITUNES final : public CStreamFormat_ReadOnly {
public:
    explicit CStreamFormat_ITUNES(IFactory* registry);

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Close() override { return result::kOk; }
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

    // The persistent id the last Open looked for.
    uint64_t PersistentId() const { return persistentId_; }

private:
    uint64_t persistentId_ = 0;
};

using CStreamFormatFactory_ITUNES = CStreamFormatFactory_For<CStreamFormat_ITUNES>;

// The plug-in's start and close entries (a built-in plug-in).
uint32_t ITUNESPlugin_Init(const SPluginInit* init, uint32_t size);
void ITUNESPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin

// The Ogg Vorbis stream format: reads through vorbisfile over the format's
// stream file, delivering interleaved float frames in WAVE channel order with
// the Vorbis comments as tags (refreshable for chained live streams); writes
// interleaved PCM through libvorbis and vorbisenc into Ogg pages.
//
// Threads: one thread at a time runs Open, Read, Seek, UpdateTags, Create,
// Write and Finalize; SetPosition and GetStatus may come from any thread.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <memory>

#include "formats/base/format_plugin.h"
#include "formats/base/held_frames.h"
#include "formats/base/stream_format_base.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kVorbisFormatKey[] = "FMT<vorbis>";

struct SOggSource;

// Encoder parameters that SStreamFormatTarget::encoderParams points to (at
// most 16 bytes are copied over the defaults).
struct SOggEncodeParams {
    const char* key;  // "FMT<vorbis>" in any letter case
    float quality;    // -0.1..1.0, default 0.7
    float lowpass;    // kHz, 0: the library's default
};
static_assert(sizeof(SOggEncodeParams) == 16);

// An opened vorbisfile reader, cleared and freed together. A reader whose open failed is only
// freed: the failed open leaves nothing to clear.
struct VorbisFileCloser {
    void operator()(OggVorbis_File* vf) const {
        ov_clear(vf);
        delete vf;
    }
};
using VorbisFilePtr = std::unique_ptr<OggVorbis_File, VorbisFileCloser>;

class CStreamFormat_OGG final : public CStreamFormat_Base {
public:
    // `floatWidth`: the width of float output for request selector 0 (32 or 64).
    CStreamFormat_OGG(IFactory* registry, uint32_t floatWidth);
    ~CStreamFormat_OGG() override;

    uint32_t UpdateTags() override;
    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

private:
    // The encoder's libogg and libvorbis records; each is cleared when it was set up.
    struct OggEncodeState {
        ~OggEncodeState();

        ogg_stream_state stream;
        vorbis_comment comment;
        vorbis_info info;
        vorbis_dsp_state dsp;
        vorbis_block block;
        bool infoReady = false;
        bool commentReady = false;
        bool dspReady = false;
        bool blockReady = false;
        bool streamReady = false;
        // A page the file did not take whole (a full disk): the stream is
        // broken from there, and every later write is refused.
        bool writeFailed = false;
        // Where each page ends and the frames up to its last packet: what
        // the file holds after such a page.
        ::ovix::sfx::HeldFrames held;
    };

    bool WritePage(const ogg_page& page);
    void Encode(int frames);
    uint32_t OpenBody(const SStreamFormatRequest* request);
    uint32_t CreateBody();

    uint32_t floatWidth_;
    // What vf_ reads through (declared first: vf_ goes first).
    std::unique_ptr<SOggSource> source_;
    VorbisFilePtr vf_;
    std::unique_ptr<OggEncodeState> encoder_;
};

class CStreamFormatFactory_OGG final : public CStreamFormatFactory_Base {
public:
    CStreamFormatFactory_OGG(IFactory* registry, uint32_t floatWidth)
        : CStreamFormatFactory_Base(registry, true), floatWidth_(floatWidth) {}
    IStreamFormat* CreateFormat() override;
    void SetFloatWidth(uint32_t width) { floatWidth_ = width; }

private:
    uint32_t floatWidth_;
};

uint32_t OGGPlugin_Init(const SPluginInit* init, uint32_t size);
void OGGPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin

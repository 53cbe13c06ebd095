// The AU stream format ("FMT<au>"): reads big-endian ".snd" and little-endian
// "dns." files (linear PCM, IEEE float, and A-law or mu-law through the codec
// registry) and writes big-endian files.
//
// Threads: one thread at a time per stream; SetPosition and GetStatus from
// any thread. The stream owns its buffers and codec information; the base
// owns file, codec and tags (AU files carry no tags: the collection stays empty).
#pragma once

#include <cstdint>
#include <string>

#include "formats/base/stream_format_base.h"
#include "formats/wav/pcm_container.h"
#include "formats/wav/pcm_reader.h"
#include "formats/wav/sample_converter.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

class CStreamFormat_AU final : public CPcmContainerFormat {
public:
    explicit CStreamFormat_AU(IFactory* registry);

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Create(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Finalize() override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t Write(const void* data, uint32_t bytes) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody();
    uint32_t CreateBody();

    // Signature, data offset, data size, encoding, rate, channels (host order).
    uint32_t header_[6] = {};
    bool bigEndian_ = false;
    uint64_t dataSize_ = 0;
};

// The bytes of an AU header: the signature and five 32-bit fields.
inline constexpr uint32_t kAuHeaderBytes = 24;
// The largest data offset an AU header may give. From 2^31 - 1 on no file of
// the format's 32-bit sizes holds sound there (read as a signed offset, as
// readers take it, it is negative): the field is damaged. A smaller offset
// past the file's end may be a file cut inside its annotation.
inline constexpr uint32_t kAuMaxDataOffset = 0x7FFFFFFEu;
// Why the kAuHeaderBytes bytes of an AU header (".snd", or "dns." with the
// fields little-endian) cannot open a file of the format, as the text of the
// refusal; empty when they may, or when they are no AU header.
std::string AuHeaderDamage(const uint8_t* header);

using CStreamFormatFactory_AU = plugin::CStreamFormatFactory_For<CStreamFormat_AU>;

// The factory behind "FMT<au>" (one reference for the caller), registered with
// the started library's factory for the signature ".snd", the extension "AU"
// and the AU codecs; null without a library or memory.
IStreamFormatFactory* CreateAuFormatFactory();
IStreamFormatFactory* CreateAuFormatFactoryFor(IFactory* registry);

}  // namespace ovix::OVIX_SFX_NS

// The Monkey's Audio stream format ("FMT<ape>"): decodes APE lossless files
// through the decompressor of formats/ape/ape_decompress.h, which reads the
// format's stream file through APE::CFileWrapper. 16-bit files are delivered
// as they are; other widths become the build's float samples unless the open
// only describes the stream. The file's ID3 and APEv2 tags are loaded.
// Read-only.
//
// It is a built-in plug-in: APEPlugin_Init registers the factory with the
// engine, APEPlugin_Close releases what the init took.
//
// Threads: one thread at a time runs Open, Read, Seek and Close (the sound's
// decode lock); SetPosition and GetStatus may come from any thread. The
// plug-in globals are written only by init and close.
#pragma once

#include <cstdint>

#include "formats/base/stream_format_base.h"
#include "formats/wav/sample_converter.h"
#include "sfx/build.h"
#include "sfx/library.h"

namespace APE {
class IAPEDecompress;
class CFileWrapper;
}  // namespace APE

namespace ovix::OVIX_SFX_NS::plugin {

inline constexpr char kApeFormatKey[] = "FMT<ape>";

class CStreamFormat_APE;

// What an open format keeps: made by Open, freed by Close and the destructor
// (also after a failed Open). Owns the decompressor, the wrapper it reads
// through, and the converter with its scratch buffer.
struct APEDecodeState {
    CStreamFormat_APE* owner = nullptr;
    APE::IAPEDecompress* decoder = nullptr;
    APE::CFileWrapper* io = nullptr;
    SSampleConverter converter;

    APEDecodeState() = default;
    APEDecodeState(const APEDecodeState&) = delete;
    APEDecodeState& operator=(const APEDecodeState&) = delete;
    ~APEDecodeState();
};

class CStreamFormat_APE final : public CStreamFormat_WithState<APEDecodeState> {
public:
    explicit CStreamFormat_APE(IFactory* registry);

    uint32_t Open(const SStreamFormatRequest* request, uint32_t size) override;
    uint32_t Read(SStreamReadRequest* request) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t Seek(int64_t frame, int64_t* reached) override;

private:
    uint32_t OpenBody();
};

using CStreamFormatFactory_APE = CStreamFormatFactory_For<CStreamFormat_APE>;

// The plug-in's start and close entries (a built-in plug-in).
uint32_t APEPlugin_Init(const SPluginInit* init, uint32_t size);
void APEPlugin_Close();

}  // namespace ovix::OVIX_SFX_NS::plugin

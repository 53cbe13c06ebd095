// What the engine's sample codecs share: the checks of a set-up record and of
// a PCM layout for encoding, the description of a block codec and its copy,
// and the factory that makes codecs of one kind for one container name and
// number.
#pragma once

#include <cstdint>
#include <new>

#include "oxalib/memory.h"
#include "sfx/build.h"
#include "sfx/codec.h"

namespace ovix::OVIX_SFX_NS {

// The encodable PCM of every engine codec: integer samples of 16 bits in 1 or
// 2 channels. Answers 3 for a null `pcm`, 0 when it is encodable as it is,
// else 34 with the nearest encodable layout (normalised) in `closest` when
// that is not null.
uint32_t CheckEncodableFormat(const SAudioFormat* pcm, SAudioFormat* closest);

// The checks every codec's Setup starts with: 3 for a null record or a size
// other than 48, 34 for a channel count other than 1 or 2; 0 with the count
// in `channels` otherwise.
uint32_t CheckCodecSetup(const SCodecSetup* setup, uint32_t size, uint32_t* channels);

// The description of a codec whose blocks of `block_bytes` bytes hold
// `frames_per_block` frames at `coded_bits` per sample, from and to 16-bit
// PCM, alike for decoding and encoding. The caller adds the hint, any
// extension and the whole-blocks mark.
SCodecInfo BlockCodecInfo(const char* name, uint32_t coded_bits, uint32_t frames_per_block,
                          uint32_t block_bytes);

// Copies the smaller of `size` and 72 bytes of `info` to `out` (nothing for a
// null `out`); answers 0.
uint32_t CopyCodecInfo(const SCodecInfo& info, void* out, uint32_t size);

// A codec factory: its own copy of the container name and its number. Made
// with the ordinary allocator; the factory registry owns it once registered
// and ends it with Destroy. Read-only after construction, so any thread may
// use it. Each codec names its own as an alias of this template.
template <class Codec>
class CCodecFactoryT final : public ICodecFactory {
public:
    ~CCodecFactoryT() override { delete[] container_; }
    CCodecFactoryT(const CCodecFactoryT&) = delete;
    CCodecFactoryT& operator=(const CCodecFactoryT&) = delete;

    // Null when memory runs out.
    static CCodecFactoryT* Create(const char* container, uint32_t codec_id) {
        auto* factory = new (std::nothrow) CCodecFactoryT();
        if (factory != nullptr && !factory->Init(container, codec_id)) {
            delete factory;
            factory = nullptr;
        }
        return factory;
    }

    void Destroy() override { delete this; }
    const char* GetContainer() override { return container_; }
    uint32_t GetCodecId() override { return codec_id_; }
    // A new codec with all state zero, owned by the caller; null when memory runs out.
    ICodec* CreateCodec() override { return new (std::nothrow) Codec(); }

private:
    CCodecFactoryT() = default;
    // False when the name cannot be copied.
    bool Init(const char* container, uint32_t codec_id) {
        size_t length = 0;
        while (container[length] != '\0') ++length;
        container_ = new (std::nothrow) char[length + 1];
        if (container_ == nullptr) return false;
        for (size_t i = 0; i <= length; ++i) container_[i] = container[i];
        codec_id_ = codec_id;
        return true;
    }

    char* container_ = nullptr;
    uint32_t codec_id_ = 0;
};

}  // namespace ovix::OVIX_SFX_NS

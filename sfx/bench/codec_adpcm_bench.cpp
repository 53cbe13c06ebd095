// Decode throughput of the engine's sample codecs beside FFmpeg's decoders for
// the same codings (what a player would otherwise use). Input is a two-channel
// test signal coded by the engine's own encoders (G.711 by the codec, ADPCM
// in the codecs' default blocks); items are decoded samples.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "codecs/g711_codec.h"
#include "codecs/ima_adpcm_codec.h"
#include "codecs/ms_adpcm_codec.h"

namespace {

using namespace ::ovix::sfx64;

// Interleaved samples per frame, used for the encoder's input, both decoders and the item counts,
// so the two sides stay comparable.
constexpr uint32_t kChannels = 2;
constexpr uint32_t kRate = 44100;
// Coded bytes handed over per call, as a reader would: about 32 KiB.
constexpr uint32_t kChunkTarget = 32768;

// The values index `cache` in MaterialFor and `ids` in DecodeFfmpeg, so a new coding or a changed
// order has to be carried into both arrays.
enum class Coding { kALaw, kULaw, kMsAdpcm, kImaAdpcm };

// Codecs are given back through their own Destroy call instead of `delete`.
struct CodecDeleter {
    void operator()(ICodec* c) const { c->Destroy(); }
};
using CodecPtr = std::unique_ptr<ICodec, CodecDeleter>;

CodecPtr MakeCodec(Coding coding) {
    switch (coding) {
        case Coding::kALaw:
            return CodecPtr(new CCodec_ALaw());
        case Coding::kULaw:
            return CodecPtr(new CCodec_ULaw());
        case Coding::kMsAdpcm:
            return CodecPtr(new CCodec_MsAdpcm());
        case Coding::kImaAdpcm:
            return CodecPtr(new CCodec_ImaAdpcm());
    }
    return nullptr;
}

// Builds a codec for one direction; the answer is null when Setup refuses. The encoder passes a
// `block_align` of 0 to get the default blocks, the decoder passes the alignment the encoder
// reported.
CodecPtr ReadyCodec(Coding coding, bool encode, uint32_t block_align) {
    SCodecSetup setup{};
    setup.channels = kChannels;
    setup.blockAlign = block_align;
    setup.container = "WAV";
    setup.encode = encode ? 1 : 0;
    setup.quality = 70;
    CodecPtr codec = MakeCodec(coding);
    if (codec->Setup(&setup, sizeof(setup)) != 0) return nullptr;
    return codec;
}

// About four seconds of coded stereo, whole blocks, with the codec's description.
struct Material {
    SCodecInfo info{};
    std::vector<uint8_t> coded;
    // A copy of its own, because the encoder that `info.extension` came from is gone once
    // MaterialFor returns.
    std::vector<uint8_t> extension;
    uint32_t chunk = 0;  // whole blocks per call
};

// Encodes the signal on the first request for a coding and answers the cached result afterwards; a
// non-empty `coded` marks an entry as built. Both decoders therefore read identical bytes, and the
// encoding happens before their timed loops.
const Material& MaterialFor(Coding coding) {
    static Material cache[4];
    Material& m = cache[static_cast<int>(coding)];
    if (!m.coded.empty()) return m;
    CodecPtr encoder = ReadyCodec(coding, true, 0);
    encoder->GetInfo(&m.info, sizeof(m.info));
    const uint32_t frames_per_block = m.info.encodeFramesPerBlock;
    // Rounds up to whole blocks: 4 * 44100 is 176400 frames, so blocks of 1000 frames would give
    // 177.
    const uint32_t blocks = (4 * kRate + frames_per_block - 1) / frames_per_block;
    std::vector<int16_t> pcm(static_cast<size_t>(blocks) * frames_per_block * kChannels);
    // The fixed seed makes the noise repeat from run to run.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-800, 800);
    for (size_t i = 0; i < pcm.size(); ++i) {
        // The integer division gives both samples of a frame the same time; only the noise differs
        // between channels.
        const double t = static_cast<double>(i / kChannels) / kRate;
        // The peak is at most 20000 + 6000 + 800 = 26800, which fits 16 bits without clipping.
        pcm[i] = static_cast<int16_t>(20000.0 * std::sin(2 * M_PI * 440.0 * t) +
                                      6000.0 * std::sin(2 * M_PI * 2900.0 * t) + noise(rng));
    }
    m.coded.resize(static_cast<size_t>(blocks) * m.info.encodeBlockBytes);
    encoder->Encode(m.coded.data(), pcm.data(), static_cast<uint32_t>(m.coded.size()));
    const auto* ext = static_cast<const uint8_t*>(m.info.extension);
    m.extension.assign(ext, ext + m.info.extensionSize);
    // Rounds down to whole blocks: 1000-byte blocks would give 32000. A block must not exceed
    // kChunkTarget, since a chunk of 0 would keep the decode loops from advancing.
    m.chunk = (kChunkTarget / m.info.encodeBlockBytes) * m.info.encodeBlockBytes;
    return m;
}

void DecodeEngine(benchmark::State& state, Coding coding) {
    const Material& m = MaterialFor(coding);
    CodecPtr decoder = ReadyCodec(coding, false, m.info.encodeBlockAlign);
    std::vector<int16_t> pcm(static_cast<size_t>(m.chunk / m.info.encodeBlockBytes) *
                             m.info.encodeFramesPerBlock * kChannels);
    size_t samples = 0;
    for (auto _ : state) {
        // A tail shorter than a chunk is left out, here and in DecodeFfmpeg alike.
        for (size_t at = 0; at + m.chunk <= m.coded.size(); at += m.chunk) {
            // Decode's result is taken as bytes; halving it gives 16-bit samples over both
            // channels.
            samples += decoder->Decode(pcm.data(), m.coded.data() + at, m.chunk) / 2;
            benchmark::DoNotOptimize(pcm.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(samples));
}

// FFmpeg's free functions take the pointer's address in order to null it, so these deleters pass
// their by-value parameter.
struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

void DecodeFfmpeg(benchmark::State& state, Coding coding) {
    const Material& m = MaterialFor(coding);
    const AVCodecID ids[] = {AV_CODEC_ID_PCM_ALAW, AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_ADPCM_MS,
                             AV_CODEC_ID_ADPCM_IMA_WAV};
    // FFmpeg notes every packet that holds several blocks; that is how a reader feeds it.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_decoder(ids[static_cast<int>(coding)]);
    std::unique_ptr<AVCodecContext, ContextDeleter> context(avcodec_alloc_context3(codec));
    if (codec == nullptr || !context) {
        state.SkipWithError("no FFmpeg decoder");
        return;
    }
    // No demuxer fills in the stream parameters here, so they are set by hand before the decoder
    // opens.
    av_channel_layout_default(&context->ch_layout, kChannels);
    context->sample_rate = kRate;
    context->block_align = static_cast<int>(m.info.encodeBlockAlign);
    context->bits_per_coded_sample = static_cast<int>(m.info.encodeOutBits);
    // The context frees its extradata, so this must come from FFmpeg's allocator; av_mallocz also
    // zeroes the required padding.
    if (!m.extension.empty()) {
        context->extradata =
            static_cast<uint8_t*>(av_mallocz(m.extension.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context->extradata, m.extension.data(), m.extension.size());
        context->extradata_size = static_cast<int>(m.extension.size());
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        state.SkipWithError("FFmpeg decoder does not open");
        return;
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    // Packets of the same size as the engine's calls, made once.
    std::vector<uint8_t> padded(m.coded.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(padded.data(), m.coded.data(), m.coded.size());
    size_t samples = 0;
    for (auto _ : state) {
        for (size_t at = 0; at + m.chunk <= m.coded.size(); at += m.chunk) {
            // The packet only points into `padded`, which keeps ownership and must outlive the
            // loop.
            packet->data = padded.data() + at;
            packet->size = static_cast<int>(m.chunk);
            if (avcodec_send_packet(context.get(), packet.get()) < 0) {
                state.SkipWithError("FFmpeg refused a packet");
                return;
            }
            // One packet may yield several frames; taking them all leaves the decoder ready for
            // the next packet.
            while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
                // `nb_samples` counts per channel, so the multiplication matches DecodeEngine's
                // unit.
                samples += static_cast<size_t>(frame->nb_samples) * kChannels;
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame.get());
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(samples));
}

BENCHMARK_CAPTURE(DecodeEngine, alaw, Coding::kALaw);
BENCHMARK_CAPTURE(DecodeFfmpeg, alaw, Coding::kALaw);
BENCHMARK_CAPTURE(DecodeEngine, mulaw, Coding::kULaw);
BENCHMARK_CAPTURE(DecodeFfmpeg, mulaw, Coding::kULaw);
BENCHMARK_CAPTURE(DecodeEngine, ms_adpcm, Coding::kMsAdpcm);
BENCHMARK_CAPTURE(DecodeFfmpeg, ms_adpcm, Coding::kMsAdpcm);
BENCHMARK_CAPTURE(DecodeEngine, ima_adpcm, Coding::kImaAdpcm);
BENCHMARK_CAPTURE(DecodeFfmpeg, ima_adpcm, Coding::kImaAdpcm);

}  // namespace

// The Monkey's Audio decompressor over FFmpeg's APE demuxer and decoder. It is
// built into the codec module (formats/codec_module), which the engine opens
// on first use, and reached through the module's C entry below.
#include "ape_decompress.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ovixcodec/av_handles.h"

namespace APE {

namespace {

constexpr int kIoBufferBytes = 32768;

// FFmpeg's read callback. The end of the data is judged by the count alone, and it must be
// reported as AVERROR_EOF because FFmpeg does not accept 0 bytes as an end mark.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    if (size <= 0) return 0;
    uint32_t n = 0;
    static_cast<CIO*>(opaque)->Read(buffer, static_cast<uint32_t>(size), &n);
    if (n == 0) return AVERROR_EOF;
    // The clamp keeps the answer within the size FFmpeg asked for, whatever count the I/O object
    // gives.
    return static_cast<int>(n > static_cast<uint32_t>(size) ? static_cast<uint32_t>(size) : n);
}

// FFmpeg's seek callback, which must answer the new absolute position, or a negative value on
// failure.
int64_t SeekStream(void* opaque, int64_t offset, int whence) {
    CIO* io = static_cast<CIO*>(opaque);
    // AVSEEK_SIZE is a query, not a move: it has to be answered before the switch and must leave
    // the stream position alone.
    if ((whence & AVSEEK_SIZE) != 0) return io->GetSize();
    int32_t method;
    // AVSEEK_FORCE is only a hint that may be combined with the origin, so it is masked off before
    // the comparison.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            method = kSeekFromBeginning;
            break;
        case SEEK_CUR:
            method = kSeekFromCurrent;
            break;
        case SEEK_END:
            method = kSeekFromEnd;
            break;
        default:
            return -1;
    }
    if (io->Seek(offset, method) != 0) return -1;
    return io->GetPosition();
}

// Pulls packets from the demuxer through the decoder one frame at a time. GetData drains the
// current frame and asks NextFrame for another; Seek only repositions and leaves a target, which
// NextFrame turns into a count of blocks that GetData then drops. Init must have succeeded before
// the other methods are used.
class CDecompress final : public IAPEDecompress {
public:
    explicit CDecompress(CIO* io) : io_(io) {}

    int Init();
    int GetData(void* buffer, int64_t blocks, int64_t* retrieved) override;
    int Seek(int64_t block) override;
    int64_t GetInfo(int32_t field) override;

private:
    // Makes the next decoded frame current; false at the end (error stays 0)
    // or on a decoding error (error set).
    bool NextFrame(int* error);
    void CopyBlocks(uint8_t* out, int offset, int count) const;

    // Borrowed, never deleted here. The demuxer reads through it, so it has to stay valid as long
    // as this object.
    CIO* io_;
    // Freed in the reverse order: frame, packet, decoder, demuxer, and last the I/O context the
    // demuxer reads through.
    ovix::codec::AvioContextPtr avio_;
    ovix::codec::FormatContextPtr format_;
    ovix::codec::CodecContextPtr codec_;
    ovix::codec::PacketPtr packet_;
    ovix::codec::FramePtr frame_;
    int streamIndex_ = 0;
    AVSampleFormat packedFormat_ = AV_SAMPLE_FMT_NONE;  // the decoder's, interleaved

    int channels_ = 0;
    int bits_ = 0;
    int rate_ = 0;
    // Block counts; 0 when the demuxer reports no positive duration. It is also the upper limit
    // for Seek.
    int64_t totalBlocks_ = 0;
    int64_t compressedFrames_ = 0;
    int64_t blocksPerFrame_ = 0;
    int64_t finalFrameBlocks_ = 0;
    int64_t averageKbps_ = 0;

    int frameOffset_ = 0;  // blocks of frame_ already delivered
    // False until a frame has been decoded, and again after a seek, at the end or on an error.
    // frame_ may be read only while this is true.
    bool frameValid_ = false;
    bool inputEnded_ = false;  // the demuxer has no more packets; the decoder is drained
    bool decoderEnded_ = false;
    // After a seek: the block wanted next, placed once the first packet tells
    // where the demuxer landed; -1 when no seek is pending.
    int64_t seekTarget_ = -1;
    // Blocks still to be decoded and thrown away before delivery starts again after a seek.
    int64_t skipBlocks_ = 0;
};

// Builds the chain from I/O context to demuxer to decoder, then caches the stream values for
// GetInfo. Each object goes into its member as soon as it exists, so an early return leaves the
// cleanup to the destructor.
int CDecompress::Init() {
    if (io_->Seek(0, kSeekFromBeginning) != 0) return kErrorSeek;
    // The local owner frees the buffer if the I/O context cannot be allocated. The buffer must
    // come from av_malloc because FFmpeg may free or replace it.
    ovix::codec::AvBufferPtr buffer(static_cast<uint8_t*>(av_malloc(kIoBufferBytes)));
    if (buffer == nullptr) return kErrorNoMemory;
    avio_.reset(avio_alloc_context(buffer.get(), kIoBufferBytes, 0, io_, &ReadPacket, nullptr,
                                   &SeekStream));
    if (avio_ == nullptr) return kErrorNoMemory;
    buffer.release();  // the I/O context's now
    format_.reset(avformat_alloc_context());
    if (format_ == nullptr) return kErrorNoMemory;
    format_->pb = avio_.get();
    // Tells FFmpeg that pb belongs to the caller, so closing the demuxer leaves the I/O context
    // for avio_ to free.
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the APE demuxer may read the stream: nothing is probed.
    const AVInputFormat* ape = av_find_input_format("ape");
    if (ape == nullptr) return kErrorNotApe;
    if (ovix::codec::OpenInput(&format_, nullptr, ape, nullptr) < 0) return kErrorNotApe;
    if (format_->nb_streams < 1) return kErrorNotApe;
    AVStream* stream = format_->streams[0];
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_id != AV_CODEC_ID_APE) return kErrorNotApe;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_APE);
    if (decoder == nullptr) return kErrorNotApe;
    codec_.reset(avcodec_alloc_context3(decoder));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) return kErrorNoMemory;
    if (avcodec_parameters_to_context(codec_.get(), par) < 0) return kErrorNoMemory;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) return kErrorNotApe;

    // Taken from the container's parameters. bits_ is the width in the file, which can be smaller
    // than the decoder's sample: a 24-bit file decodes to 32-bit words.
    channels_ = par->ch_layout.nb_channels;
    bits_ = par->bits_per_coded_sample;
    rate_ = par->sample_rate;
    if (channels_ < 1 || rate_ < 1 || (bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32))
        return kErrorNotApe;
    const enum AVSampleFormat sf = codec_->sample_fmt;
    const enum AVSampleFormat packed = av_get_packed_sample_fmt(sf);
    // CopyBlocks relies on this pairing: 8, 16 and 32 bits are copied unchanged, and 24 bits are
    // cut out of a 32-bit word. The planar or interleaved layout does not matter here, since the
    // packed equivalent is compared.
    const bool fits = (bits_ == 8 && packed == AV_SAMPLE_FMT_U8) ||
                      (bits_ == 16 && packed == AV_SAMPLE_FMT_S16) ||
                      (bits_ >= 24 && packed == AV_SAMPLE_FMT_S32);
    if (!fits) return kErrorNotApe;
    packedFormat_ = packed;

    // Duration, index timestamps and packet times are all used directly as block counts, without a
    // time base conversion.
    totalBlocks_ = stream->duration > 0 ? stream->duration : 0;
    compressedFrames_ = stream->nb_frames > 0 ? stream->nb_frames : 0;
    // The demuxer indexes every compressed frame by its first block.
    const int entries = avformat_index_get_entries_count(stream);
    // The distance between the first two entries is the length of a full frame. With fewer than
    // two entries the whole stream counts as one frame.
    if (entries >= 2) {
        blocksPerFrame_ = avformat_index_get_entry(stream, 1)->timestamp -
                          avformat_index_get_entry(stream, 0)->timestamp;
    } else {
        blocksPerFrame_ = totalBlocks_;
    }
    if (blocksPerFrame_ <= 0) blocksPerFrame_ = totalBlocks_;
    // What remains after the full frames: 200000 blocks in 3 frames of 73728 leave 200000 - 2 *
    // 73728 = 52544.
    finalFrameBlocks_ =
        compressedFrames_ > 0 ? totalBlocks_ - (compressedFrames_ - 1) * blocksPerFrame_ : 0;
    const int64_t size = io_->GetSize();
    // Bits divided by playing time, rounded to the nearest kilobit. 30000000 bytes with 7938000
    // blocks at 44100 Hz last 180 s, giving 1333.3 and so 1333. The value stays 0 when the size or
    // length is unknown.
    if (size > 0 && totalBlocks_ > 0)
        averageKbps_ = static_cast<int64_t>(static_cast<double>(size) * 8.0 * rate_ /
                                                static_cast<double>(totalBlocks_) / 1000.0 +
                                            0.5);
    streamIndex_ = stream->index;
    return kErrorNone;
}

int64_t CDecompress::GetInfo(int32_t field) {
    switch (field) {
        case kInfoSampleRate:
            return rate_;
        case kInfoBitsPerSample:
            return bits_;
        case kInfoChannels:
            return channels_;
        case kInfoBlockAlign:
            return int64_t{channels_} * bits_ / 8;
        case kInfoBlocksPerFrame:
            return blocksPerFrame_;
        case kInfoFinalFrameBlocks:
            return finalFrameBlocks_;
        case kInfoTotalFrames:
            return compressedFrames_;
        case kInfoAverageBitrate:
            return averageKbps_;
        default:
            return -1;
    }
}

// Asks the decoder first and feeds it a packet only when it wants input, because one packet can
// yield several frames. Feeding before the frames are taken out could make the decoder refuse the
// packet.
bool CDecompress::NextFrame(int* error) {
    *error = kErrorNone;
    // Cleared before any work, so that a failed call leaves no stale frame for GetData to deliver.
    frameValid_ = false;
    frameOffset_ = 0;
    while (!decoderEnded_) {
        const int got = avcodec_receive_frame(codec_.get(), frame_.get());
        if (got == 0) {
            // An empty frame would give GetData nothing to consume, so it is passed over.
            if (frame_->nb_samples <= 0) continue;
            // Every frame must have the layout CopyBlocks was set up for.
            if (frame_->ch_layout.nb_channels != channels_ ||
                av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame_->format)) !=
                    packedFormat_) {
                *error = kErrorDecoding;
                return false;
            }
            frameValid_ = true;
            return true;
        }
        if (got == AVERROR_EOF) {
            decoderEnded_ = true;
            break;
        }
        if (got != AVERROR(EAGAIN)) {
            *error = kErrorDecoding;
            return false;
        }
        if (inputEnded_) {
            // Drained but the decoder asks for more: nothing is left.
            decoderEnded_ = true;
            break;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read < 0) {
            // A cut or unreadable stream ends where the readable data ends.
            inputEnded_ = true;
            // The null packet puts the decoder into draining mode. The loop goes on, so frames it
            // still holds are delivered before the end is reported.
            if (avcodec_send_packet(codec_.get(), nullptr) < 0) decoderEnded_ = true;
            continue;
        }
        // Packets of other streams are dropped; the reference must be released before packet_ is
        // filled again.
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        // Only the first packet after a seek shows where the demuxer landed. For target 100000 and
        // a packet starting at 73728, 26272 blocks are to be skipped. A packet without a time
        // counts as starting at block 0.
        if (seekTarget_ >= 0) {
            const int64_t start = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : 0;
            skipBlocks_ = seekTarget_ > start ? seekTarget_ - start : 0;
            seekTarget_ = -1;
        }
        const int sent = avcodec_send_packet(codec_.get(), packet_.get());
        // The decoder keeps its own reference to the data, so this one is released whether or not
        // the send succeeded.
        av_packet_unref(packet_.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            *error = kErrorDecoding;
            return false;
        }
    }
    return false;
}

// Writes count blocks, interleaved and packed, starting at block offset of the current frame. The
// caller guarantees that the range lies inside the frame and that out has room for it.
void CDecompress::CopyBlocks(uint8_t* out, int offset, int count) const {
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame_->format)) != 0;
    const int bytesIn = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame_->format));
    const int bytesOut = bits_ / 8;
    for (int i = 0; i < count; ++i) {
        const int block = offset + i;
        for (int c = 0; c < channels_; ++c) {
            // Planar frames have one plane per channel, indexed by block alone. Interleaved frames
            // have a single plane: in stereo, block 5 of channel 1 is sample 11.
            const size_t index =
                planar ? static_cast<size_t>(block) : static_cast<size_t>(block) * channels_ + c;
            const uint8_t* in = frame_->extended_data[planar ? c : 0] + index * bytesIn;
            if (bytesIn == 4 && bits_ == 24) {
                // The decoder puts 24-bit values in the top of 32-bit words.
                int32_t v;
                std::memcpy(&v, in, 4);
                // Drops the empty low byte and writes the rest low byte first: 0x12345600 becomes
                // 0x123456, stored as 56 34 12.
                const uint32_t u = static_cast<uint32_t>(v >> 8);
                out[0] = static_cast<uint8_t>(u);
                out[1] = static_cast<uint8_t>(u >> 8);
                out[2] = static_cast<uint8_t>(u >> 16);
            } else {
                std::memcpy(out, in, static_cast<size_t>(bytesOut));
            }
            out += bytesOut;
        }
    }
}

// Fills the buffer across as many frames as needed. Fewer blocks than asked, with no error, means
// that the stream ended.
int CDecompress::GetData(void* buffer, int64_t blocks, int64_t* retrieved) {
    // Zeroed first, so every error return reports 0 blocks, even if some were already copied.
    if (retrieved != nullptr) *retrieved = 0;
    if (blocks < 0 || (buffer == nullptr && blocks > 0)) return kErrorBadArgument;
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t blockBytes = int64_t{channels_} * bits_ / 8;
    int64_t done = 0;
    while (done < blocks) {
        // Covers the first call, the first call after a seek, and a frame that has been used up.
        if (!frameValid_ || frameOffset_ >= frame_->nb_samples) {
            int error = kErrorNone;
            if (!NextFrame(&error)) {
                if (error != kErrorNone) return error;
                break;
            }
        }
        int available = frame_->nb_samples - frameOffset_;
        // Must come after NextFrame, which sets skipBlocks_ from the packet time. A skip may span
        // frames: with frames of 4608 blocks, a skip of 26272 uses up five (23040) and 3232 blocks
        // of the sixth.
        if (skipBlocks_ > 0) {
            const int skip = skipBlocks_ < available ? static_cast<int>(skipBlocks_) : available;
            frameOffset_ += skip;
            skipBlocks_ -= skip;
            continue;
        }
        const int count = blocks - done < available ? static_cast<int>(blocks - done) : available;
        CopyBlocks(out + done * blockBytes, frameOffset_, count);
        frameOffset_ += count;
        done += count;
    }
    if (retrieved != nullptr) *retrieved = done;
    return kErrorNone;
}

// State changes only after the demuxer has moved, so a refused seek leaves the current frame and
// offset as they were.
int CDecompress::Seek(int64_t block) {
    if (block < 0) return kErrorBadArgument;
    if (block > totalBlocks_) block = totalBlocks_;
    // The backward flag asks for a landing point at or before the block. That is essential, since
    // the remaining distance can only be covered by decoding forward.
    if (av_seek_frame(format_.get(), streamIndex_, block, AVSEEK_FLAG_BACKWARD) < 0)
        return kErrorSeek;
    // Discards frames from the old position and ends draining mode; without it, a seek after the
    // end of the stream could deliver nothing.
    avcodec_flush_buffers(codec_.get());
    av_frame_unref(frame_.get());
    frameValid_ = false;
    frameOffset_ = 0;
    inputEnded_ = false;
    decoderEnded_ = false;
    // The skip is still unknown here. NextFrame works it out from the next packet, and any skip
    // left from an earlier seek is cancelled.
    seekTarget_ = block;
    skipBlocks_ = 0;
    return kErrorNone;
}

}  // namespace

}  // namespace APE

// The module's entry: CreateIAPEDecompressEx's contract, the decompressor
// handed over as an IAPEDecompress pointer.
extern "C" __attribute__((visibility("default"))) void* ovix_ape_decompress_create(void* cio,
                                                                                   int* error) {
    using namespace APE;
    auto* io = static_cast<CIO*>(cio);
    int code = kErrorBadArgument;
    CDecompress* decompress = nullptr;
    if (io != nullptr) {
        decompress = new (std::nothrow) CDecompress(io);
        code = decompress != nullptr ? decompress->Init() : kErrorNoMemory;
        // A half-built decompressor is never handed out: after a failed Init it is deleted and the
        // caller gets null and the error code.
        if (code != kErrorNone) {
            delete decompress;
            decompress = nullptr;
        }
    }
    if (error != nullptr) *error = code;
    // The cast to the interface must precede the conversion to void*, because the receiver takes
    // the pointer as an IAPEDecompress*. Null stays null.
    return static_cast<IAPEDecompress*>(decompress);
}

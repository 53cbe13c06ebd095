// Owning holders of FFmpeg objects, for the code that links FFmpeg: the codec library and the
// decoders built into the codec module with it (Monkey's Audio). The rest of the engine reaches
// FFmpeg only through xcodec.h and never includes this header.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace ovix::codec {

// Each holder frees its object once, through the FFmpeg call made for it.
struct AvFreer {
    void operator()(void* memory) const { av_free(memory); }
};
using AvBufferPtr = std::unique_ptr<uint8_t, AvFreer>;
struct AvioContextFreer {
    // The context's buffer is the one FFmpeg last gave it, not necessarily the one it was made
    // with: it is freed through the context.
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using AvioContextPtr = std::unique_ptr<AVIOContext, AvioContextFreer>;
struct FormatContextCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
struct CodecContextFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// avformat_open_input on a held context: FFmpeg frees the context itself when the open fails,
// so the holder lets go of it for the call and takes back what is left (null after a failure).
inline int OpenInput(FormatContextPtr* format, const char* url, const AVInputFormat* demuxer,
                     AVDictionary** options) {
    AVFormatContext* raw = format->release();
    const int answer = avformat_open_input(&raw, url, demuxer, options);
    format->reset(raw);
    return answer;
}

}  // namespace ovix::codec

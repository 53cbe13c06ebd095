// Inside of the codec library: the decoder handle, the per-stream state and the helpers the two
// halves (library set-up in codec_lib.cpp, streams in codec_stream.cpp) share. Only the library
// and its own tests include this header; everything else sees ovixcodec/xcodec.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "ovixcodec/av_handles.h"
#include "ovixcodec/xcodec.h"

struct xCodecDecHandle;

namespace ovix::codec {

// Number of picture slots and of "METADATA_BLOCK_PICTURE" texts the info record holds.
inline constexpr int kPictureSlots = 21;

// Component sets: the only demuxers, decoders and protocols an open may use. They are handed to
// FFmpeg as whitelists on every open (FFmpeg has no registries to start empty any more).
extern const char* const kDemuxerWhitelist;
extern const char* const kDecoderWhitelist;
extern const char* const kNetworkProtocolWhitelist;
// Whitelist for local paths, and for callback streams (no protocol at all: a name no protocol
// has, so that nested opens of a callback stream are all refused).
inline constexpr const char* kLocalProtocolWhitelist = "file";
inline constexpr const char* kNoProtocolWhitelist = "none";

// One open stream. Owned by its handle; created by xCodecDecCreateFd, freed by CloseStream.
struct DecState {
    FormatContextPtr fmt;
    AvioContextPtr io;        // our I/O context over the caller's callbacks, or none
    bool close_owed = false;  // the caller's close callback still has to run
    PacketPtr packet;
    bool packet_pending = false;  // read (peeked at open, or the decoder asked to drain first)
    int audio_index = -1;
    int video_index = -1;
    int timing_index = -1;
    double time_base = 0.0;  // seconds per tick of the timing stream
    CodecContextPtr decoder;
    FramePtr frame;

    // Delivered format (packed) and what the decoder produces.
    AVSampleFormat packed_format = AV_SAMPLE_FMT_NONE;
    int bytes_per_sample = 0;
    int channels = 0;

    // Rest of the last frame that did not fit the caller's buffer.
    const uint8_t* leftover = nullptr;
    uint32_t leftover_total = 0;
    uint32_t leftover_done = 0;
    uint8_t* scratch = nullptr;  // interleaved copy of a planar frame
    unsigned int scratch_size = 0;

    // Copies of the metadata the info record points into, so that a demuxer updating its own
    // metadata while reading cannot leave the record with freed texts.
    AVDictionary* stream_meta = nullptr;
    AVDictionary* format_meta = nullptr;
    AVDictionary* id3v1_meta = nullptr;  // container metadata with a trailing ID3v1 tag read in
    PacketPtr pictures[kPictureSlots];   // references to the filed picture bytes

    xDecStreamInfo info = {};
    void* user = nullptr;
    const xCodecDecHandle* callbacks = nullptr;
    bool ended = false;    // the container has no more packets
    bool drained = false;  // ... and the decoder has given its last frame

    // Where the presentation ends, in ticks of the audio stream's time base, when the container
    // states it exactly (MP4's edit list or track duration): samples past it are the encoder's
    // padding. AV_NOPTS_VALUE when the container gives no such end.
    int64_t end_ticks = AV_NOPTS_VALUE;
    int64_t next_ticks = AV_NOPTS_VALUE;  // the start of the frame after the last one decoded
};

// Library state queries used by the stream half.
bool LibraryInitialised();

// Opens a stream on a handle that has none (steps of the stream open); answers 1 or 0.
int32_t OpenStream(xCodecDecHandle* handle, void* source, const char* mime);
// Closes and frees a handle's open stream, if any (runs the caller's close callback once).
void CloseStream(xCodecDecHandle* handle);
int32_t ProcessStream(xCodecDecHandle* handle, void* buffer, uint32_t size, uint32_t* bytes_out);
int32_t SeekStream(xCodecDecHandle* handle, double seconds);

// One pass of the metadata mapping over a dictionary; with parse_duration set, the result of
// the "DURATION" parse (milliseconds, 0 when none) is stored in *duration_ms.
void MapMetadata(xDecStreamInfo* info, const AVDictionary* dict, bool parse_duration,
                 double* duration_ms);
// Files a picture under its description (ID3v2 type text or "Cover Art (...)" name).
// Answers the slot used, or -1 when nothing was filed.
int AddPicture(xDecStreamInfo* info, const char* description, const uint8_t* data, uint32_t size);
// Packed equivalent of a decoder's sample format and its (sample type, bits); false for a
// format that has none.
bool PackedSampleFormat(AVSampleFormat format, AVSampleFormat* packed, int32_t* type,
                        int32_t* bits);
// Seek flags for a tick position and codec.
int SeekFlags(int64_t ticks, AVCodecID codec);
// The two messages of an open that fails on the decoder's sample format.
void LogUnsupportedFormat(int sample_format, const char* url);
// Interleaves `samples` frames of `channels` planes into dst (sample size `bytes`).
void Interleave(uint8_t* dst, const uint8_t* const* planes, int channels, int samples, int bytes);

}  // namespace ovix::codec

// The decoder handle: the caller's callbacks, the output configuration and the open stream.
struct xCodecDecHandle {
    int32_t (*read)(void*, void*, uint32_t) = nullptr;
    int32_t (*write)(void*, const void*, uint32_t) = nullptr;  // never taken over
    int64_t (*seek)(void*, int64_t, int32_t) = nullptr;
    int32_t (*close)(void*) = nullptr;
    int32_t config = 0;                      // output configuration, 0 until configured
    ovix::codec::DecState* state = nullptr;  // the open stream, or none
};

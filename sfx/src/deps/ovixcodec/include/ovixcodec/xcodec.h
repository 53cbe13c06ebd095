// The codec library: decoding of every container and audio codec the engine has no stream format
// of its own for, behind a table of named functions. No FFmpeg type crosses this interface; the
// engine reaches the library only through the records and functions declared here.
//
// Typical use (both engine builds' multi-format streams):
//   xCodecLibInit(&version, log)            -> go on only when version == XCODEC_LIB_VERSION
//   xCodecLibGetMethod("xCodecLibMethods")  -> the method record; address the functions through it
//   per stream: DecCreate(io or null), DecConfigure(4), DecCreateFd(source, mime),
//               DecGetInfo(buffer of 1080 bytes, kind 0), then DecProcess / DecSeek,
//               DecDestroy (also after a failed DecCreateFd)
//   xCodecLibClose() once for every xCodecLibInit
//
// Threads: xCodecLibInit and xCodecLibClose are never called concurrently with each other. A
// decoder handle is used by one thread at a time; different handles may decode on different
// threads at once. The I/O callbacks run on the thread that is inside a call for their handle;
// the log function may run on any thread that uses FFmpeg.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XCODEC_LIB_VERSION 0x20003u

// Log sink: component is the logging object's name (null for messages without an object),
// level is FFmpeg's log level, text is at most 2047 bytes. Every message is passed on unfiltered.
typedef void (*xCodecLogFunc)(const char* component, int32_t level, const char* text);

// Caller's I/O callbacks over a user value (the source argument of xCodecDecCreateFd).
//   read:  bytes placed (at most size), 0 at the end of the data, negative on failure.
//   write: ignored; the library never writes.
//   seek:  whence 0/1/2 as SEEK_SET/SEEK_CUR/SEEK_END, 65536 asks for the total size; returns
//          the new position (or the size), negative on failure. Null marks the data streamed
//          (not seekable).
//   close: called exactly once when the library is done with an opened stream.
typedef struct xCodecIO {
    int32_t (*read)(void* user, void* buffer, uint32_t size);
    int32_t (*write)(void* user, const void* buffer, uint32_t size);
    int64_t (*seek)(void* user, int64_t offset, int32_t whence);
    int32_t (*close)(void* user);
} xCodecIO;

typedef struct xCodecDecHandle xCodecDecHandle;  // opaque decoder handle

// One picture slot (slot k holds the picture of ID3v2 picture type k).
typedef struct xDecPicture {
    char mime[16];        // "image/*"
    const uint8_t* data;  // picture bytes, owned by the open stream
    uint32_t size;
    uint32_t reserved;
} xDecPicture;

// The stream info record, filled once when a stream opens and copied out by xCodecDecGetInfo.
// Its layout is fixed (1080 bytes, little-endian, 64-bit addresses). All text and picture
// addresses belong to the open stream and stay valid until the handle is reset or destroyed.
typedef struct xDecStreamInfo {
    int32_t codec_id;         // FFmpeg codec id of the audio stream
    char codec_name[32];      // name of the decoder in use, zero-padded
    int32_t channels;         // of the delivered samples
    uint32_t channel_layout;  // low 32 bits of the channel-layout mask (0 unknown)
    int32_t sample_rate;
    int32_t bit_rate;     // bits per second, 0 unknown
    int32_t source_bits;  // coded/raw bits of the source, 0 unknown
    int32_t sample_type;  // delivered samples: 0 signed, 1 unsigned, 2 float
    int32_t sample_bits;  // delivered bits per sample: 8, 16, 32 or 64
    double duration_ms;   // -1.0 when unknown
    const char* title;
    const char* artist;
    const char* album_artist;
    const char* composer;
    const char* album;
    const char* disc;
    const char* track;
    const char* year;
    const char* genre;
    const char* cuesheet;
    const char* lyrics;
    const char* comment;
    const char* rating;
    float track_gain;                // dB
    float album_gain;                // dB
    const char* picture_blocks[21];  // "METADATA_BLOCK_PICTURE" texts in the order met
    uint32_t picture_block_count;
    uint32_t reserved0;
    uint32_t picture_mask;  // bit k: pictures[k] is filled
    uint32_t reserved1;
    xDecPicture pictures[21];
    int64_t frame_count;  // frames of the audio stream as the container states it, 0 absent
    int32_t frame_size;   // decoder frame size in samples per channel
    uint32_t reserved2;
    uint64_t gapless_total;
    uint32_t gapless_delay;
    uint32_t gapless_padding;
    int32_t decoder_delay;  // 528 for MP3, else 0
    // Samples FFmpeg itself drops at the start of the stream from the container's own gapless
    // information (MP4 edit list, LAME/Xing header, ...), 0 when it drops none. When nonzero the
    // delivered samples are already trimmed at the start (and, where the container says so, at
    // the end): a caller must not cut the encoder delay a second time. A stream of the MP4
    // family ends where its container's length (edit list, track duration) ends: the encoder's
    // padding after it is never delivered.
    uint32_t library_skip;
} xDecStreamInfo;

// Function types, in the order of the method record.
typedef int32_t (*xCodecLibInitFunc)(uint32_t* version_out, xCodecLogFunc log);
typedef int32_t (*xCodecLibCloseFunc)(void);
typedef int32_t (*xCodecLibGetEnumFunc)(const char* name, int32_t* value_out);
typedef void* (*xCodecLibGetMethodFunc)(const char* name);
typedef xCodecDecHandle* (*xCodecDecCreateFunc)(const xCodecIO* io);
typedef int32_t (*xCodecDecCreateFdFunc)(xCodecDecHandle* handle, void* source, const char* mime);
typedef int32_t (*xCodecDecDestroyFunc)(xCodecDecHandle* handle);
typedef int32_t (*xCodecDecResetFunc)(xCodecDecHandle* handle);
typedef int32_t (*xCodecDecConfigureFunc)(xCodecDecHandle* handle, const int32_t* config);
typedef int32_t (*xCodecDecGetInfoFunc)(xCodecDecHandle* handle, void* buffer, uint32_t size,
                                        int32_t kind);
typedef int32_t (*xCodecDecProcessFunc)(xCodecDecHandle* handle, void* buffer, uint32_t size,
                                        uint32_t* bytes_out);
typedef int32_t (*xCodecDecSeekFunc)(xCodecDecHandle* handle, int32_t mode, double seconds);
typedef void* (*xCodecEncCreateFunc)(const void* params);
typedef int32_t (*xCodecEncDestroyFunc)(void* encoder);
typedef int32_t (*xCodecEncConfigureFunc)(void* encoder, const void* config);
typedef int32_t (*xCodecEncProcessFunc)(void* encoder, const void* input, uint32_t input_size,
                                        uint32_t* output_size);
typedef int32_t (*xCodecEncFlushFunc)(void* encoder, void* output, uint32_t size,
                                      uint32_t* bytes_out);
typedef int32_t (*xCodecEncAddTagFunc)(void* encoder, const char* key, const char* value);
typedef int32_t (*xCodecEncGetTagFunc)(void* encoder, const char* key, char* value, uint32_t size);

// The method record "xCodecLibMethods": static and read-only.
typedef struct xCodecLibMethods {
    uint64_t version;  // XCODEC_LIB_VERSION
    xCodecLibInitFunc xCodecLibInit;
    xCodecLibCloseFunc xCodecLibClose;
    xCodecLibGetEnumFunc xCodecLibGetEnum;
    xCodecLibGetMethodFunc xCodecLibGetMethod;
    xCodecDecCreateFunc xCodecDecCreate;
    xCodecDecCreateFdFunc xCodecDecCreateFd;
    xCodecDecDestroyFunc xCodecDecDestroy;
    xCodecDecResetFunc xCodecDecReset;
    xCodecDecConfigureFunc xCodecDecConfigure;
    xCodecDecGetInfoFunc xCodecDecGetInfo;
    xCodecDecProcessFunc xCodecDecProcess;
    xCodecDecSeekFunc xCodecDecSeek;
    xCodecEncCreateFunc xCodecEncCreate;
    xCodecEncDestroyFunc xCodecEncDestroy;
    xCodecEncConfigureFunc xCodecEncConfigure;
    xCodecEncProcessFunc xCodecEncProcess;
    xCodecEncFlushFunc xCodecEncFlush;
    xCodecEncAddTagFunc xCodecEncAddTag;
    xCodecEncGetTagFunc xCodecEncGetTag;
} xCodecLibMethods;

// The two entry points a caller needs before it has the method record; every function is also
// reachable through the record and by name through xCodecLibGetMethod.
int32_t xCodecLibInit(uint32_t* version_out, xCodecLogFunc log);
int32_t xCodecLibClose(void);
int32_t xCodecLibGetEnum(const char* name, int32_t* value_out);
void* xCodecLibGetMethod(const char* name);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(void*) == 8, "the stream info record carries 64-bit addresses");
static_assert(sizeof(xDecPicture) == 32);
static_assert(sizeof(xDecStreamInfo) == 1080);
static_assert(__builtin_offsetof(xDecStreamInfo, channels) == 36);
static_assert(__builtin_offsetof(xDecStreamInfo, sample_type) == 56);
static_assert(__builtin_offsetof(xDecStreamInfo, duration_ms) == 64);
static_assert(__builtin_offsetof(xDecStreamInfo, title) == 72);
static_assert(__builtin_offsetof(xDecStreamInfo, rating) == 168);
static_assert(__builtin_offsetof(xDecStreamInfo, track_gain) == 176);
static_assert(__builtin_offsetof(xDecStreamInfo, picture_blocks) == 184);
static_assert(__builtin_offsetof(xDecStreamInfo, picture_block_count) == 352);
static_assert(__builtin_offsetof(xDecStreamInfo, picture_mask) == 360);
static_assert(__builtin_offsetof(xDecStreamInfo, pictures) == 368);
static_assert(__builtin_offsetof(xDecStreamInfo, frame_count) == 1040);
static_assert(__builtin_offsetof(xDecStreamInfo, frame_size) == 1048);
static_assert(__builtin_offsetof(xDecStreamInfo, gapless_total) == 1056);
static_assert(__builtin_offsetof(xDecStreamInfo, gapless_delay) == 1064);
static_assert(__builtin_offsetof(xDecStreamInfo, decoder_delay) == 1072);
static_assert(__builtin_offsetof(xDecStreamInfo, library_skip) == 1076);
static_assert(sizeof(xCodecLibMethods) == 20 * 8);
#endif

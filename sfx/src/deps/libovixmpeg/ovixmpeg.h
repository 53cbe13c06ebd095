/*
 * MPEG codec module: MPEG audio decoding (layers I, II and III) and MP3
 * encoding behind one table of named functions.
 *
 * Engine code does not call these functions by their link names. It calls
 * xMpegLibInit once, asks xMpegLibGetMethod("xMpegLibMethods") for the
 * method table and goes through that table, so one copy of the module serves
 * both engine builds. Neither the decoder nor the encoder library leaks
 * through this header.
 *
 * Threads: xMpegLibInit and xMpegLibClose belong to the thread that loads and
 * unloads the formats. A decoder or encoder handle is used by one thread at a
 * time; different handles are independent.
 *
 * Ownership: every handle is allocated by the module (C heap) and owned by
 * the caller until it passes it to the matching destroy function. No function
 * logs or throws; every failure is a return value.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version answered by xMpegLibInit and stored first in the method table. */
#define XMPEG_LIB_VERSION 0x20001u

/* Named constants; xMpegLibGetEnum answers the same values by name. */
enum { xFalse = 0, xTrue = 1 };
enum {
    xDEC_INFO_STREAM = 0, /* xMpegDecStreamInfo, 72 bytes */
    xDEC_INFO_TAG = 1,    /* not served */
    xDEC_INFO_CONFIG = 2, /* the last xMpegDecConfig, 12 bytes */
    xDEC_INFO_BITRATE = 3 /* bitrate of the current frame, u32 bits per second */
};
enum { xDEC_CFG_16BIT = 0, xDEC_CFG_24BIT = 1, xDEC_CFG_32BIT = 2, xDEC_CFG_FLOAT = 3 };
enum { xDEC_CFG_ST_SIGNED = 0, xDEC_CFG_ST_UNSIGNED = 1, xDEC_CFG_ST_FLOAT = 2 };
enum { xSEEK_BYTES = 0, xSEEK_SAMPLES = 1, xSEEK_SECONDS = 2 };

/* Byte I/O given to a decoder or encoder. Each function gets the handle's
 * user value first (a descriptor, a pointer cast to 64 bits, ...).
 *  read:  bytes read, 0 at the end, negative on error; never more than asked.
 *  write: bytes written.
 *  seek:  origin 0 from the start, 1 from the current position, 2 from the
 *         end; answers the new position, negative on error (not seekable).
 *  close: result ignored. */
typedef struct xMpegIo {
    int32_t (*read)(int64_t user, void* buffer, uint32_t bytes);
    int32_t (*write)(int64_t user, const void* buffer, uint32_t bytes);
    int64_t (*seek)(int64_t user, int64_t offset, int32_t origin);
    int32_t (*close)(int64_t user);
} xMpegIo;

/* Decoder configuration, given to xMpegDecConfigure before opening. */
typedef struct xMpegDecConfig {
    uint32_t output;           /* xDEC_CFG_*; only xDEC_CFG_FLOAT changes anything */
    uint32_t reserved;         /* zero */
    uint8_t scan;              /* count the frames of a file whose count is unknown */
    uint8_t keep_resync_limit; /* 0: look up to 0x8000 bytes for the next frame */
    uint8_t stream;            /* the source is not seekable (a network stream) */
} xMpegDecConfig;

/* Stream information of an open decoder (72 bytes). */
typedef struct xMpegDecStreamInfo {
    uint32_t layer; /* 1, 2 or 3 */
    uint32_t channels;
    uint32_t sample_rate;      /* Hz, from the frame header */
    uint32_t sample_type;      /* xDEC_CFG_ST_* */
    uint32_t bytes_per_sample; /* 1, 2, 3, 4 or 8; 0 when unknown */
    uint32_t bitrate;          /* bits per second */
    uint8_t channel_mode;      /* 0 stereo, 1 joint stereo, 2 dual channel, 3 mono */
    uint8_t copyright;
    uint8_t original;
    uint8_t emphasis;
    uint8_t reserved0[4];
    int64_t length;       /* samples: exact when the frame count is known, else
                             estimated from the file size (0 for a stream) */
    uint32_t block_bytes; /* bytes of 1152 output samples */
    uint8_t reserved1[4];
    int64_t frame_samples;    /* frame count times samples per frame when the
                                 count is known (LAME header or scan), else 0 */
    uint32_t encoder_delay;   /* from the LAME header, 0 when absent */
    uint32_t encoder_padding; /* from the LAME header, 0 when absent */
    uint32_t decoder_delay;   /* 529 */
    uint8_t reserved2[4];
} xMpegDecStreamInfo;

/* Encoder configuration, given to xMpegEncConfigure. Booleans are 8-bit. */
typedef struct xMpegEncConfig {
    int32_t channels;        /* 1 or 2 */
    int32_t in_rate;         /* Hz, not 0 */
    int32_t out_rate;        /* Hz, 0: the encoder chooses */
    int32_t mode;            /* 0 stereo, 1 joint stereo, 2 dual channel, 3 mono, 4 not set */
    int32_t quality;         /* 0..9 */
    int32_t psy_tune;        /* psychoacoustic tuning bits */
    float compression_ratio; /* used when its integer part is not 0 */
    uint8_t write_id3v2;
    uint8_t id3_automatic;
    uint8_t replay_gain;
    uint8_t strict_iso; /* 0..2 */
    uint8_t error_protection;
    uint8_t copyright;
    uint8_t original;
    uint8_t extension;
    float scale;
    float scale_left;
    float scale_right;
    uint8_t highpass_enabled;
    int32_t highpass_freq;
    int32_t highpass_width;
    uint8_t lowpass_enabled;
    int32_t lowpass_freq;
    int32_t lowpass_width;
    int32_t rate_control; /* 0 constant, 1 variable, 2 average, other: none */
    int32_t preset;       /* 0: none */
    int32_t bitrate;      /* kbit/s: constant rate, variable mean or average target */
    int32_t vbr_max;      /* kbit/s */
    int32_t vbr_min;      /* kbit/s */
    int32_t vbr_hard_min; /* 0 or 1 */
    int32_t vbr_mode;     /* the encoder's variable-bitrate mode number */
    float vbr_quality;    /* 0..9.999 */
    uint8_t write_vbr_header;
} xMpegEncConfig;

/* What xMpegEncConfigure reports. */
typedef struct xMpegEncFrameInfo {
    uint32_t channels;          /* channels as encoded */
    uint32_t samples_per_frame; /* per channel: 1152 (MPEG-1) or 576 */
    uint32_t output_bytes;      /* output room that one frame of input can need */
} xMpegEncFrameInfo;

typedef struct xMpegDec xMpegDec; /* opaque decoder handle */
typedef struct xMpegEnc xMpegEnc; /* opaque encoder handle */

/* Success is 1 and failure 0 unless noted. Null handles and null pointer
 * arguments fail. */
int xMpegLibInit(uint32_t* version);
int xMpegLibClose(void);
int xMpegLibGetEnum(const char* name, uint32_t* value);
void* xMpegLibGetMethod(const char* name);

xMpegDec* xMpegDecCreate(const xMpegIo* io);
/* Opens the stream on the user value. On failure the user value is left
 * alone: its close function is not called for it. */
int xMpegDecCreateFd(xMpegDec* dec, int64_t user, int32_t unused, int32_t gapless);
int xMpegDecDestroy(xMpegDec* dec);
int xMpegDecReset(xMpegDec* dec);
int xMpegDecConfigure(xMpegDec* dec, const xMpegDecConfig* config);
int xMpegDecGetInfo(xMpegDec* dec, void* buffer, uint32_t length, uint32_t kind);
/* 1: one frame's bytes in the buffer; 2: end of stream (out holds the last
 * frame's bytes, possibly 0); 0: error or a format change in mid-stream.
 * The buffer must hold one decoded frame (block_bytes is enough). */
int xMpegDecProcess(xMpegDec* dec, void* buffer, uint32_t size, uint32_t* out_bytes);
/* xSEEK_SAMPLES only: the new sample offset, or negative. */
int64_t xMpegDecSeek(xMpegDec* dec, int64_t offset, uint32_t unit);

xMpegEnc* xMpegEncCreate(const xMpegIo* io);
int xMpegEncDestroy(xMpegEnc* enc);
int xMpegEncConfigure(xMpegEnc* enc, const xMpegEncConfig* config, xMpegEncFrameInfo* info);
/* The next functions answer the encoder's byte count or its negative error
 * code, and -1 for bad arguments. An output size of 0 is refused. */
int xMpegEncProcess(xMpegEnc* enc, const int16_t* pcm, uint32_t samples_per_channel, uint8_t* out,
                    uint32_t out_size);
int xMpegEncFlush(xMpegEnc* enc, int32_t full, uint8_t* out, uint32_t out_size);
int xMpegEncAddTag(xMpegEnc* enc, const char* key, const char* value, uint32_t length);
/* kind 0: ID3v1 tag, 1: ID3v2 tag, 2: the LAME header frame for the start of
 * the file. Bytes written, or the size needed when the buffer is too small
 * (a null buffer asks for the size). */
int xMpegEncGetTag(xMpegEnc* enc, uint32_t kind, uint8_t* buffer, uint32_t size);

/* The method table answered under "xMpegLibMethods". */
typedef struct xMpegLibMethodTable {
    uint32_t version; /* XMPEG_LIB_VERSION; a user that finds another does not use it */
    int (*xMpegLibInit)(uint32_t* version);
    int (*xMpegLibClose)(void);
    int (*xMpegLibGetEnum)(const char* name, uint32_t* value);
    void* (*xMpegLibGetMethod)(const char* name);
    xMpegDec* (*xMpegDecCreate)(const xMpegIo* io);
    int (*xMpegDecCreateFd)(xMpegDec* dec, int64_t user, int32_t unused, int32_t gapless);
    int (*xMpegDecDestroy)(xMpegDec* dec);
    int (*xMpegDecReset)(xMpegDec* dec);
    int (*xMpegDecConfigure)(xMpegDec* dec, const xMpegDecConfig* config);
    int (*xMpegDecGetInfo)(xMpegDec* dec, void* buffer, uint32_t length, uint32_t kind);
    int (*xMpegDecProcess)(xMpegDec* dec, void* buffer, uint32_t size, uint32_t* out_bytes);
    int64_t (*xMpegDecSeek)(xMpegDec* dec, int64_t offset, uint32_t unit);
    xMpegEnc* (*xMpegEncCreate)(const xMpegIo* io);
    int (*xMpegEncDestroy)(xMpegEnc* enc);
    int (*xMpegEncConfigure)(xMpegEnc* enc, const xMpegEncConfig* config, xMpegEncFrameInfo* info);
    int (*xMpegEncProcess)(xMpegEnc* enc, const int16_t* pcm, uint32_t samples_per_channel,
                           uint8_t* out, uint32_t out_size);
    int (*xMpegEncFlush)(xMpegEnc* enc, int32_t full, uint8_t* out, uint32_t out_size);
    int (*xMpegEncAddTag)(xMpegEnc* enc, const char* key, const char* value, uint32_t length);
    int (*xMpegEncGetTag)(xMpegEnc* enc, uint32_t kind, uint8_t* buffer, uint32_t size);
} xMpegLibMethodTable;

#ifdef __cplusplus
}
#endif

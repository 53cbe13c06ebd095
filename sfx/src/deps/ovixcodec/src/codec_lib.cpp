// The codec library's outer layer: initialisation count, log bridge, names of functions and
// enumerations, the method record, decoder handles and the encoder stubs.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec_internal.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace ovix::codec {

// Demuxers an open may use, FFmpeg names (a name may itself hold several comma-separated
// names; the whitelist matches any of them).
const char* const kDemuxerWhitelist =
    "aac,ac3,aea,aiff,au,wv,ape,caf,xwma,wav,asf,mov,mp4,m4a,3gp,3g2,mj2,mp3,gsm,amr,dv,rm,ogg,"
    "oma,mlp,truehd,tta,dts,shn,nsv,flac,mpc,mpc8,matroska,webm,tak,dsf,flv,alaw,mulaw,f64be,"
    "f64le,f32be,f32le,s32be,s32le,s24be,s24le,s16be,s16le,s8,u32be,u32le,u24be,u24le,u16be,"
    "u16le,u8,mpegvideo,mpeg,mpegts,mpegtsraw,avi,rtp,rtsp,sdp,hls,applehttp";

// Decoders, in the order in which they are preferred for a codec (MPEG audio only in its
// floating-point decoders).
const char* const kDecoderWhitelist =
    "aac,aac_latm,ac3,eac3,alac,ape,wavpack,wmalossless,wmapro,wmav1,wmav2,wmavoice,mp3adu,"
    "mp3on4,mp1float,mp2float,mp3float,mp3adufloat,mp3on4float,mace3,mace6,adpcm_ima_qt,"
    "adpcm_ima_wav,adpcm_ms,g726,gsm,gsm_ms,qcelp,amrnb,amrwb,vorbis,mlp,truehd,tta,dca,als,"
    "libopus,mpc7,mpc8,tak,pcm_alaw,pcm_dvd,pcm_f32be,pcm_f32le,pcm_f64be,pcm_f64le,pcm_lxf,"
    "pcm_mulaw,pcm_s8,pcm_s16be,pcm_s16le,pcm_s16le_planar,pcm_s24be,pcm_s24daud,pcm_s24le,"
    "pcm_s32be,pcm_s32le,pcm_u8,pcm_u16be,pcm_u16le,pcm_u24be,pcm_u24le,pcm_u32be,pcm_u32le,"
    "pcm_zork,dsd_lsbf,dsd_msbf,dsd_lsbf_planar,dsd_msbf_planar,real_144,real_288,atrac1,"
    "atrac3,atrac3plus,cook,sipr,shorten,flac,mpeg1video,mpeg2video,mpegvideo";

// Network protocols for URLs. Never "file": a URL must not reach the local file system.
const char* const kNetworkProtocolWhitelist =
    "http,https,httpproxy,tls,tcp,udp,rtp,mmsh,mmst,ffrtmpcrypt,ffrtmphttp,rtmp,rtmpe,rtmps,"
    "rtmpt,rtmpte,rtmpts,hls,applehttp";

namespace {

// Process-wide state. Init and Close are never concurrent with each other, but the count is
// read by opens and the log function by FFmpeg's logging on any thread.
std::atomic<uint32_t> g_init_count{0};
std::atomic<xCodecLogFunc> g_log_func{nullptr};

void LogBridge(void* object, int level, const char* format, va_list args) {
    char text[2048];
    std::memset(text, 0, sizeof(text));
    xCodecLogFunc log = g_log_func.load(std::memory_order_acquire);
    if (!log) return;
    const char* component = nullptr;
    if (object) {
        const AVClass* cls = *static_cast<const AVClass* const*>(object);
        if (cls) component = cls->item_name ? cls->item_name(object) : cls->class_name;
    }
    std::vsnprintf(text, sizeof(text), format, args);
    log(component, level, text);
}

struct EnumEntry {
    const char* name;
    int32_t value;
};

constexpr EnumEntry kEnums[] = {
    {"xFalse", 0},
    {"xTrue", 1},
    {"xDEC_INFO_STREAM", 0},
    {"xDEC_INFO_TAG", 1},
    {"xDEC_INFO_CONFIG", 2},
    {"xDEC_CFG_8BIT", 0},
    {"xDEC_CFG_16BIT", 1},
    {"xDEC_CFG_24BIT", 2},
    {"xDEC_CFG_32BIT", 3},
    {"xDEC_CFG_FLOAT", 4},
    {"xDEC_CFG_ST_SIGNED", 0},
    {"xDEC_CFG_ST_UNSIGNED", 1},
    {"xDEC_CFG_ST_FLOAT", 2},
    {"xSEEK_BYTES", 0},
    {"xSEEK_SAMPLES", 1},
    {"xSEEK_SECONDS", 2},
};

}  // namespace

bool LibraryInitialised() { return g_init_count.load(std::memory_order_acquire) != 0; }

void LogUnsupportedFormat(int sample_format, const char* url) {
    av_log(nullptr, AV_LOG_ERROR, "xStream_GetInfo: unsupported audio format id: %d",
           sample_format);
    av_log(nullptr, AV_LOG_WARNING, "xFile_Open: unsupported audio format: file[%s]", url);
}

}  // namespace ovix::codec

using namespace ovix::codec;

extern "C" {

static xCodecDecHandle* xCodecDecCreate(const xCodecIO* io);
static int32_t xCodecDecCreateFd(xCodecDecHandle* handle, void* source, const char* mime);
static int32_t xCodecDecDestroy(xCodecDecHandle* handle);
static int32_t xCodecDecReset(xCodecDecHandle* handle);
static int32_t xCodecDecConfigure(xCodecDecHandle* handle, const int32_t* config);
static int32_t xCodecDecGetInfo(xCodecDecHandle* handle, void* buffer, uint32_t size, int32_t kind);
static int32_t xCodecDecProcess(xCodecDecHandle* handle, void* buffer, uint32_t size,
                                uint32_t* bytes_out);
static int32_t xCodecDecSeek(xCodecDecHandle* handle, int32_t mode, double seconds);
static void* xCodecEncCreate(const void* params);
static int32_t xCodecEncDestroy(void* encoder);
static int32_t xCodecEncConfigure(void* encoder, const void* config);
static int32_t xCodecEncProcess(void* encoder, const void* input, uint32_t input_size,
                                uint32_t* output_size);
static int32_t xCodecEncFlush(void* encoder, void* output, uint32_t size, uint32_t* bytes_out);
static int32_t xCodecEncAddTag(void* encoder, const char* key, const char* value);
static int32_t xCodecEncGetTag(void* encoder, const char* key, char* value, uint32_t size);

static const xCodecLibMethods kMethods = {
    XCODEC_LIB_VERSION, xCodecLibInit,     xCodecLibClose,   xCodecLibGetEnum, xCodecLibGetMethod,
    xCodecDecCreate,    xCodecDecCreateFd, xCodecDecDestroy, xCodecDecReset,   xCodecDecConfigure,
    xCodecDecGetInfo,   xCodecDecProcess,  xCodecDecSeek,    xCodecEncCreate,  xCodecEncDestroy,
    xCodecEncConfigure, xCodecEncProcess,  xCodecEncFlush,   xCodecEncAddTag,  xCodecEncGetTag,
};

int32_t xCodecLibInit(uint32_t* version_out, xCodecLogFunc log) {
    if (version_out) *version_out = XCODEC_LIB_VERSION;
    if (g_init_count.fetch_add(1, std::memory_order_acq_rel) != 0) return 1;
    // The component sets are fixed per open (whitelists); what remains process-wide is the
    // logging and FFmpeg's networking.
    if (log) {
        g_log_func.store(log, std::memory_order_release);
        av_log_set_callback(LogBridge);
    } else {
        av_log_set_callback(av_log_default_callback);
    }
    av_log_set_level(AV_LOG_INFO);
    avformat_network_init();
    return 1;
}

int32_t xCodecLibClose(void) {
    uint32_t count = g_init_count.load(std::memory_order_acquire);
    do {
        if (count == 0) return 0;
    } while (!g_init_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count == 1) {
        avformat_network_deinit();
        // FFmpeg keeps the bridge as its log callback; without a function it drops every message.
        g_log_func.store(nullptr, std::memory_order_release);
    }
    return 1;
}

int32_t xCodecLibGetEnum(const char* name, int32_t* value_out) {
    if (!name || !value_out) return 0;
    for (const EnumEntry& entry : kEnums) {
        if (std::strcmp(entry.name, name) == 0) {
            *value_out = entry.value;
            return 1;
        }
    }
    return 0;
}

void* xCodecLibGetMethod(const char* name) {
    if (!name) return nullptr;
    struct Named {
        const char* name;
        void* address;
    };
    const Named table[] = {
        {"xCodecLibMethods", const_cast<xCodecLibMethods*>(&kMethods)},
        {"xCodecLibInit", reinterpret_cast<void*>(kMethods.xCodecLibInit)},
        {"xCodecLibClose", reinterpret_cast<void*>(kMethods.xCodecLibClose)},
        {"xCodecLibGetEnum", reinterpret_cast<void*>(kMethods.xCodecLibGetEnum)},
        {"xCodecLibGetMethod", reinterpret_cast<void*>(kMethods.xCodecLibGetMethod)},
        {"xCodecDecCreate", reinterpret_cast<void*>(kMethods.xCodecDecCreate)},
        {"xCodecDecCreateFd", reinterpret_cast<void*>(kMethods.xCodecDecCreateFd)},
        {"xCodecDecDestroy", reinterpret_cast<void*>(kMethods.xCodecDecDestroy)},
        {"xCodecDecReset", reinterpret_cast<void*>(kMethods.xCodecDecReset)},
        {"xCodecDecConfigure", reinterpret_cast<void*>(kMethods.xCodecDecConfigure)},
        {"xCodecDecGetInfo", reinterpret_cast<void*>(kMethods.xCodecDecGetInfo)},
        {"xCodecDecProcess", reinterpret_cast<void*>(kMethods.xCodecDecProcess)},
        {"xCodecDecSeek", reinterpret_cast<void*>(kMethods.xCodecDecSeek)},
        {"xCodecEncCreate", reinterpret_cast<void*>(kMethods.xCodecEncCreate)},
        {"xCodecEncDestroy", reinterpret_cast<void*>(kMethods.xCodecEncDestroy)},
        {"xCodecEncConfigure", reinterpret_cast<void*>(kMethods.xCodecEncConfigure)},
        {"xCodecEncProcess", reinterpret_cast<void*>(kMethods.xCodecEncProcess)},
        {"xCodecEncFlush", reinterpret_cast<void*>(kMethods.xCodecEncFlush)},
        {"xCodecEncAddTag", reinterpret_cast<void*>(kMethods.xCodecEncAddTag)},
        {"xCodecEncGetTag", reinterpret_cast<void*>(kMethods.xCodecEncGetTag)},
    };
    for (const Named& entry : table) {
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    }
    return nullptr;
}

static xCodecDecHandle* xCodecDecCreate(const xCodecIO* io) {
    void* memory = av_mallocz(sizeof(xCodecDecHandle));
    if (!memory) return nullptr;
    auto* handle = new (memory) xCodecDecHandle();
    if (io) {
        handle->read = io->read;
        handle->seek = io->seek;
        handle->close = io->close;
    }
    return handle;
}

static int32_t xCodecDecCreateFd(xCodecDecHandle* handle, void* source, const char* mime) {
    return OpenStream(handle, source, mime);
}

static int32_t xCodecDecDestroy(xCodecDecHandle* handle) {
    if (!handle) return 1;
    CloseStream(handle);
    handle->~xCodecDecHandle();
    av_free(handle);
    return 1;
}

static int32_t xCodecDecReset(xCodecDecHandle* handle) {
    if (!handle) return 0;
    CloseStream(handle);
    return 1;
}

static int32_t xCodecDecConfigure(xCodecDecHandle* handle, const int32_t* config) {
    if (!handle || !config) return 0;
    handle->config = *config;
    return 1;
}

static int32_t xCodecDecGetInfo(xCodecDecHandle* handle, void* buffer, uint32_t size,
                                int32_t kind) {
    if (!handle || !buffer || size == 0 || kind != 0 || !handle->state) return 0;
    std::memset(buffer, 0, size);
    std::memcpy(buffer, &handle->state->info,
                size < sizeof(xDecStreamInfo) ? size : sizeof(xDecStreamInfo));
    return 1;
}

static int32_t xCodecDecProcess(xCodecDecHandle* handle, void* buffer, uint32_t size,
                                uint32_t* bytes_out) {
    return ProcessStream(handle, buffer, size, bytes_out);
}

static int32_t xCodecDecSeek(xCodecDecHandle* handle, int32_t /*mode*/, double seconds) {
    return SeekStream(handle, seconds);
}

// The library decodes only: the encoder entries create nothing and do nothing.
static void* xCodecEncCreate(const void*) { return nullptr; }
static int32_t xCodecEncDestroy(void*) { return 0; }
static int32_t xCodecEncConfigure(void*, const void*) { return 0; }
static int32_t xCodecEncProcess(void* encoder, const void* input, uint32_t input_size,
                                uint32_t* output_size) {
    return (encoder && input && input_size != 0 && output_size) ? 0 : -1;
}
static int32_t xCodecEncFlush(void*, void*, uint32_t, uint32_t*) { return 0; }
static int32_t xCodecEncAddTag(void*, const char*, const char*) { return 0; }
static int32_t xCodecEncGetTag(void* encoder, const char*, char*, uint32_t) {
    return encoder ? 0 : -1;
}

}  // extern "C"

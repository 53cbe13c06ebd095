// MPEG codec module: libmpg123 decoding and LAME encoding behind a table of
// named functions. Handles are plain C allocations (calloc/free) because the
// callers own them through a C interface; inside, each handle owns exactly
// one library handle and releases it in its destroy function.

#include "libovixmpeg/ovixmpeg.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(xMpegDecStreamInfo) == 72, "stream information is a 72-byte record");
static_assert(offsetof(xMpegDecStreamInfo, channel_mode) == 24);
static_assert(offsetof(xMpegDecStreamInfo, length) == 32);
static_assert(offsetof(xMpegDecStreamInfo, block_bytes) == 40);
static_assert(offsetof(xMpegDecStreamInfo, frame_samples) == 48);
static_assert(offsetof(xMpegDecStreamInfo, encoder_delay) == 56);
static_assert(offsetof(xMpegDecStreamInfo, decoder_delay) == 64);
static_assert(sizeof(xMpegDecConfig) == 12, "the configuration area is 12 bytes");
static_assert(sizeof(xMpegEncFrameInfo) == 12);

struct xMpegDec {
    int64_t user;  // handed to every I/O call; -1 while no stream owns a value
    int32_t (*read)(int64_t, void*, uint32_t);
    int64_t (*seek)(int64_t, int64_t, int32_t);
    int32_t (*close)(int64_t);
    mpg123_handle* mh;
    xMpegDecStreamInfo info;
    xMpegDecConfig config;  // the last configuration given
    uint8_t scan;
    uint8_t seeked;  // the next frame is the first after a seek
};

struct xMpegEnc {
    lame_global_flags* lame;
    xMpegIo io;  // kept for the record; all output goes to caller buffers
    uint32_t channels;
    uint32_t samples_per_frame;
    uint32_t output_bytes;
};

namespace {

constexpr uint32_t kDecoderDelay = 529;
constexpr uint32_t kBlockSamples = 1152;
constexpr int kMaxDecodeRounds = 9064;
constexpr long kResyncLimit = 0x8000;
constexpr long kPreframes = 8;

// Plain global: initialisation and shut-down happen on the thread that loads
// and unloads the formats.
int g_use_count = 0;

// ---- default I/O over a POSIX descriptor ----------------------------------

int32_t PosixRead(int64_t fd, void* buffer, uint32_t bytes) {
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    return static_cast<int32_t>(::read(static_cast<int>(fd), buffer, bytes));
}
int32_t PosixWrite(int64_t fd, const void* buffer, uint32_t bytes) {
    if (bytes > INT32_MAX) bytes = INT32_MAX;
    return static_cast<int32_t>(::write(static_cast<int>(fd), buffer, bytes));
}
int64_t PosixSeek(int64_t fd, int64_t offset, int32_t origin) {
    return ::lseek(static_cast<int>(fd), static_cast<off_t>(offset), origin);
}
int32_t PosixClose(int64_t fd) { return ::close(static_cast<int>(fd)); }

const xMpegIo kPosixIo = {PosixRead, PosixWrite, PosixSeek, PosixClose};

// ---- libmpg123 reader adapters (the I/O handle is the decoder) ------------

ssize_t ReadAdapter(void* handle, void* buffer, size_t bytes) {
    auto* dec = static_cast<xMpegDec*>(handle);
    if (dec == nullptr || dec->read == nullptr || buffer == nullptr) return -1;
    const uint32_t ask = bytes > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(bytes);
    const int32_t got = dec->read(dec->user, buffer, ask);
    // A reader that claims more than it was given room for is broken.
    if (got < 0 || static_cast<uint32_t>(got) > ask) return -1;
    return got;
}

off_t SeekAdapter(void* handle, off_t offset, int whence) {
    auto* dec = static_cast<xMpegDec*>(handle);
    if (dec == nullptr || dec->seek == nullptr) return -1;
    const int64_t pos = dec->seek(dec->user, offset, whence);
    return pos < 0 ? -1 : static_cast<off_t>(pos);
}

// The library calls this whenever it lets go of a stream. The value is
// forgotten first so that it can never be closed twice (a descriptor number
// may have been reused by then).
void CloseAdapter(void* handle) {
    auto* dec = static_cast<xMpegDec*>(handle);
    if (dec == nullptr) return;
    const int64_t user = dec->user;
    dec->user = -1;
    if (dec->close != nullptr && user != -1) dec->close(user);
}

bool LibraryHasFloat() {
    const int* list = nullptr;
    size_t count = 0;
    mpg123_encodings(&list, &count);
    for (size_t i = 0; i < count; ++i)
        if (list[i] == MPG123_ENC_FLOAT_32 || list[i] == MPG123_ENC_FLOAT_64) return true;
    return false;
}

// A failed open leaves the user value to the caller: it is detached before
// the library's stream is closed, so the close function does not run for it.
int FailOpen(xMpegDec* dec) {
    dec->user = -1;
    mpg123_close(dec->mh);
    std::memset(&dec->info, 0, sizeof(dec->info));
    return 0;
}

int FillStreamInfo(xMpegDec* dec) {
    mpg123_handle* mh = dec->mh;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) return 0;
    mpg123_frameinfo2 frame{};
    if (mpg123_info(mh, &frame) != MPG123_OK) return 0;
    if (encoding == MPG123_ENC_ULAW_8 || encoding == MPG123_ENC_ALAW_8) return 0;
    if (channels < 1 || channels > 2) return 0;

    long delay = -1;
    long padding = -1;
    double unused = 0;
    if (mpg123_getstate(mh, MPG123_ENC_DELAY, &delay, &unused) != MPG123_OK) return 0;
    if (mpg123_getstate(mh, MPG123_ENC_PADDING, &padding, &unused) != MPG123_OK) return 0;

    // The library's frame count is exact only when it came from the LAME
    // header or from counting; otherwise it is a guess from the file size.
    // A stream ignores the header's count altogether.
    bool count_known = !dec->config.stream && delay >= 0;
    if (!count_known && dec->scan && mpg123_scan(mh) == MPG123_OK) count_known = true;

    xMpegDecStreamInfo& info = dec->info;
    std::memset(&info, 0, sizeof(info));
    const int bytes_per_sample = mpg123_encsize(encoding);
    info.channels = static_cast<uint32_t>(channels);
    info.bytes_per_sample = bytes_per_sample > 0 ? static_cast<uint32_t>(bytes_per_sample) : 0;
    if (encoding & MPG123_ENC_SIGNED)
        info.sample_type = xDEC_CFG_ST_SIGNED;
    else if ((encoding & ~0xe00) == 0)
        info.sample_type = xDEC_CFG_ST_FLOAT;
    else
        info.sample_type = xDEC_CFG_ST_UNSIGNED;
    info.channel_mode = static_cast<uint8_t>(frame.mode);
    info.layer = static_cast<uint32_t>(frame.layer);
    int kbps = frame.bitrate;
    // A first frame of only 32 kbit/s in 44.1 kHz stereo layer III says little
    // about the stream (it is typically the quiet lead-in of a variable-rate
    // file), so a usual rate is reported instead.
    if (frame.layer == 3 && frame.rate == 44100 && channels >= 2 && kbps == 32) kbps = 160;
    info.bitrate = static_cast<uint32_t>(kbps > 0 ? kbps : 0) * 1000u;
    info.sample_rate = static_cast<uint32_t>(frame.rate);
    info.emphasis = static_cast<uint8_t>(frame.emphasis);
    info.copyright = (frame.flags & MPG123_COPYRIGHT) ? 1 : 0;
    info.original = (frame.flags & MPG123_ORIGINAL) ? 1 : 0;

    const off_t length = mpg123_length(mh);
    if (length < 0) return 0;
    info.length = static_cast<int64_t>(length);
    info.block_bytes = info.bytes_per_sample * info.channels * kBlockSamples;
    if (count_known) {
        const off_t frames = mpg123_framelength(mh);
        const int spf = mpg123_spf(mh);
        if (frames < 0 || spf <= 0) return 0;
        info.frame_samples = static_cast<int64_t>(frames) * spf;
    }
    info.encoder_delay = delay > 0 ? static_cast<uint32_t>(delay) : 0;
    info.encoder_padding = padding > 0 ? static_cast<uint32_t>(padding) : 0;
    info.decoder_delay = kDecoderDelay;
    return 1;
}

int StoreDecoded(void* buffer, uint32_t size, const unsigned char* audio, size_t bytes,
                 uint32_t* out_bytes) {
    if (bytes == 0) return 1;
    if (audio == nullptr || bytes > size) return 0;
    if (audio != buffer) std::memmove(buffer, audio, bytes);
    *out_bytes = static_cast<uint32_t>(bytes);
    return 1;
}

int Fails(int lame_result) { return lame_result < 0; }

int ClampSize(uint32_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

}  // namespace

extern "C" {

// ---- module -----------------------------------------------------------------

int xMpegLibInit(uint32_t* version) {
    if (version != nullptr) *version = XMPEG_LIB_VERSION;
    ++g_use_count;
    if (g_use_count == 1 && mpg123_init() != MPG123_OK) return 0;
    return 1;
}

int xMpegLibClose(void) {
    if (g_use_count == 0) return 0;
    if (--g_use_count == 0) mpg123_exit();
    return 1;
}

int xMpegLibGetEnum(const char* name, uint32_t* value) {
    struct Entry {
        const char* name;
        uint32_t value;
    };
    static const Entry kEnums[] = {
        {"xFalse", xFalse},
        {"xTrue", xTrue},
        {"xDEC_INFO_STREAM", xDEC_INFO_STREAM},
        {"xDEC_INFO_TAG", xDEC_INFO_TAG},
        {"xDEC_INFO_CONFIG", xDEC_INFO_CONFIG},
        {"xDEC_INFO_BITRATE", xDEC_INFO_BITRATE},
        {"xDEC_CFG_16BIT", xDEC_CFG_16BIT},
        {"xDEC_CFG_24BIT", xDEC_CFG_24BIT},
        {"xDEC_CFG_32BIT", xDEC_CFG_32BIT},
        {"xDEC_CFG_FLOAT", xDEC_CFG_FLOAT},
        {"xDEC_CFG_ST_SIGNED", xDEC_CFG_ST_SIGNED},
        {"xDEC_CFG_ST_UNSIGNED", xDEC_CFG_ST_UNSIGNED},
        {"xDEC_CFG_ST_FLOAT", xDEC_CFG_ST_FLOAT},
        {"xSEEK_BYTES", xSEEK_BYTES},
        {"xSEEK_SAMPLES", xSEEK_SAMPLES},
        {"xSEEK_SECONDS", xSEEK_SECONDS},
    };
    if (name == nullptr || value == nullptr) return 0;
    for (const Entry& e : kEnums) {
        if (std::strcmp(e.name, name) == 0) {
            *value = e.value;
            return 1;
        }
    }
    return 0;
}

// ---- decoder ----------------------------------------------------------------

xMpegDec* xMpegDecCreate(const xMpegIo* io) {
    if (io == nullptr) return nullptr;
    auto* dec = static_cast<xMpegDec*>(std::calloc(1, sizeof(xMpegDec)));
    if (dec == nullptr) return nullptr;
    dec->user = -1;
    dec->read = io->read;
    dec->seek = io->seek;
    dec->close = io->close;
    int error = MPG123_OK;
    dec->mh = mpg123_new(nullptr, &error);
    if (dec->mh == nullptr || mpg123_replace_reader_handle(dec->mh, ReadAdapter, SeekAdapter,
                                                           CloseAdapter) != MPG123_OK) {
        if (dec->mh != nullptr) mpg123_delete(dec->mh);
        std::free(dec);
        return nullptr;
    }
    return dec;
}

int xMpegDecCreateFd(xMpegDec* dec, int64_t user, int32_t /*unused*/, int32_t gapless) {
    if (dec == nullptr) return 0;
    // A stream still open is let go with its own user value first.
    mpg123_close(dec->mh);
    std::memset(&dec->info, 0, sizeof(dec->info));
    dec->seeked = 0;
    dec->user = user;
    // Refused by libraries built without gapless support; trimming can be
    // done by the caller from the stream information.
    mpg123_param(dec->mh, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    if (mpg123_open_handle(dec->mh, dec) != MPG123_OK) return FailOpen(dec);
    if (!FillStreamInfo(dec)) return FailOpen(dec);
    return 1;
}

int xMpegDecDestroy(xMpegDec* dec) {
    if (dec == nullptr) return 0;
    mpg123_delete(dec->mh);  // closes an open stream through CloseAdapter
    std::free(dec);
    return 1;
}

int xMpegDecReset(xMpegDec* dec) {
    if (dec == nullptr) return 0;
    const int result = mpg123_close(dec->mh);
    std::memset(&dec->info, 0, sizeof(dec->info));
    return result == MPG123_OK ? 1 : 0;
}

int xMpegDecConfigure(xMpegDec* dec, const xMpegDecConfig* config) {
    if (dec == nullptr || config == nullptr) return 0;
    long flags = MPG123_QUIET | MPG123_SKIP_ID3V2;
    if (config->stream)
        flags |= MPG123_SEEKBUFFER | MPG123_IGNORE_STREAMLENGTH | MPG123_NO_PEEK_END;
    if (config->output == xDEC_CFG_FLOAT && LibraryHasFloat()) flags |= MPG123_FORCE_FLOAT;
    if (mpg123_param(dec->mh, MPG123_FLAGS, flags, 0) != MPG123_OK) return 0;
    dec->config = *config;
    dec->scan = config->scan;
    if (!config->keep_resync_limit) mpg123_param(dec->mh, MPG123_RESYNC_LIMIT, kResyncLimit, 0);
    mpg123_param(dec->mh, MPG123_PREFRAMES, kPreframes, 0);
    return 1;
}

int xMpegDecGetInfo(xMpegDec* dec, void* buffer, uint32_t length, uint32_t kind) {
    if (dec == nullptr || buffer == nullptr || length == 0) return 0;
    switch (kind) {
        case xDEC_INFO_STREAM:
            if (length < sizeof(xMpegDecStreamInfo)) return 0;
            std::memcpy(buffer, &dec->info, sizeof(xMpegDecStreamInfo));
            return 1;
        case xDEC_INFO_CONFIG:
            if (length < sizeof(xMpegDecConfig)) return 0;
            std::memcpy(buffer, &dec->config, sizeof(xMpegDecConfig));
            return 1;
        case xDEC_INFO_BITRATE: {
            if (length < sizeof(uint32_t)) return 0;
            mpg123_frameinfo2 frame{};
            if (mpg123_info(dec->mh, &frame) != MPG123_OK) return 0;
            const uint32_t bps =
                static_cast<uint32_t>(frame.bitrate > 0 ? frame.bitrate : 0) * 1000u;
            std::memcpy(buffer, &bps, sizeof(bps));
            return 1;
        }
        default:
            return 0;
    }
}

int xMpegDecProcess(xMpegDec* dec, void* buffer, uint32_t size, uint32_t* out_bytes) {
    if (dec == nullptr || buffer == nullptr || out_bytes == nullptr) return 0;
    *out_bytes = 0;
    // The library checks the room of this buffer against the frames it
    // decodes, also when the format changes.
    if (mpg123_replace_buffer(dec->mh, buffer, size) != MPG123_OK) return 0;
    for (int round = 0; round < kMaxDecodeRounds; ++round) {
        off_t frame_number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        int decoded;
        if (dec->seeked) {
            // A seek leaves the library on the first of the frames it decodes
            // only to settle the bit reservoir and the filter banks; moving on
            // frame by frame would skip that one undecoded, and a target in
            // the first frames of the stream would start from a half-filled
            // reservoir. Decoding this one frame the library's usual way keeps
            // all of them.
            dec->seeked = 0;
            decoded = mpg123_decode_frame(dec->mh, &frame_number, &audio, &bytes);
            if (decoded == MPG123_DONE) return 2;
        } else {
            decoded = mpg123_framebyframe_decode(dec->mh, &frame_number, &audio, &bytes);
        }
        if (!StoreDecoded(buffer, size, audio, bytes, out_bytes) || decoded != MPG123_OK) return 0;
        const int next = mpg123_framebyframe_next(dec->mh);
        if (next == MPG123_DONE) return 2;
        if (next != MPG123_OK) return 0;  // an error or a new output format
        if (bytes != 0) return 1;
    }
    return 0;
}

int64_t xMpegDecSeek(xMpegDec* dec, int64_t offset, uint32_t unit) {
    if (dec == nullptr || unit != xSEEK_SAMPLES) return -1;
    const off_t reached = mpg123_seek(dec->mh, static_cast<off_t>(offset), SEEK_SET);
    if (reached >= 0) dec->seeked = 1;
    return reached;
}

// ---- encoder ----------------------------------------------------------------

xMpegEnc* xMpegEncCreate(const xMpegIo* io) {
    if (io != nullptr && (io->read == nullptr || io->write == nullptr || io->seek == nullptr ||
                          io->close == nullptr))
        return nullptr;
    auto* enc = static_cast<xMpegEnc*>(std::calloc(1, sizeof(xMpegEnc)));
    if (enc == nullptr) return nullptr;
    enc->io = io != nullptr ? *io : kPosixIo;
    enc->lame = lame_init();
    if (enc->lame == nullptr) {
        std::free(enc);
        return nullptr;
    }
    return enc;
}

// The encoder library releases all its state even when it complains (it
// does for every encoder that was never configured successfully), so the
// handle is freed in every case and the destroy succeeds: keeping the handle
// would leak it, and a second destroy would close freed state.
int xMpegEncDestroy(xMpegEnc* enc) {
    if (enc == nullptr) return 0;
    lame_close(enc->lame);
    std::free(enc);
    return 1;
}

int xMpegEncConfigure(xMpegEnc* enc, const xMpegEncConfig* config, xMpegEncFrameInfo* info) {
    if (enc == nullptr || config == nullptr || info == nullptr) return 0;
    const xMpegEncConfig& c = *config;
    if ((c.mode == MONO && c.channels != 1) || c.in_rate == 0) return 0;
    // Numbers outside the encoder's enumerations are refused before they are
    // turned into them (the encoder would refuse them too).
    if (c.mode < STEREO || c.mode > NOT_SET) return 0;
    if (c.rate_control == 1 && (c.vbr_mode < vbr_off || c.vbr_mode >= vbr_max_indicator)) return 0;
    lame_global_flags* gf = enc->lame;

    if (Fails(lame_set_num_channels(gf, c.channels)) ||
        Fails(lame_set_mode(gf, static_cast<MPEG_mode>(c.mode))) ||
        Fails(lame_set_in_samplerate(gf, c.in_rate)))
        return 0;
    if (c.out_rate != 0 && Fails(lame_set_out_samplerate(gf, c.out_rate))) return 0;

    switch (c.rate_control) {
        case 0:  // constant
            if (Fails(lame_set_VBR(gf, vbr_off)) || Fails(lame_set_brate(gf, c.bitrate))) return 0;
            break;
        case 2: {  // average: the preset of that bitrate
            const int target = c.bitrate < 8 ? 8 : (c.bitrate > 320 ? 320 : c.bitrate);
            if (Fails(lame_set_VBR(gf, vbr_abr)) || Fails(lame_set_preset(gf, target))) return 0;
            break;
        }
        case 1:  // variable
            if (Fails(lame_set_VBR(gf, static_cast<vbr_mode>(c.vbr_mode)))) return 0;
            // Out-of-range qualities are clamped by the encoder, which also
            // reports them; the clamped value is the documented behaviour.
            lame_set_VBR_quality(gf, c.vbr_quality);
            if (Fails(lame_set_VBR_mean_bitrate_kbps(gf, c.bitrate)) ||
                Fails(lame_set_VBR_min_bitrate_kbps(gf, c.vbr_min)) ||
                Fails(lame_set_VBR_max_bitrate_kbps(gf, c.vbr_max)) ||
                Fails(lame_set_VBR_hard_min(gf, c.vbr_hard_min)) ||
                Fails(lame_set_bWriteVbrTag(gf, c.write_vbr_header ? 1 : 0)))
                return 0;
            break;
        default:
            break;
    }
    if (c.preset != 0 && Fails(lame_set_preset(gf, c.preset))) return 0;

    if (Fails(lame_set_quality(gf, c.quality)) ||
        Fails(lame_set_error_protection(gf, c.error_protection ? 1 : 0)) ||
        Fails(lame_set_exp_nspsytune(gf, c.psy_tune)) || Fails(lame_set_scale(gf, c.scale)) ||
        Fails(lame_set_scale_left(gf, c.scale_left)) ||
        Fails(lame_set_scale_right(gf, c.scale_right)) ||
        Fails(lame_set_findReplayGain(gf, c.replay_gain ? 1 : 0)) ||
        Fails(lame_set_strict_ISO(gf, c.strict_iso)) ||
        Fails(lame_set_copyright(gf, c.copyright ? 1 : 0)) ||
        Fails(lame_set_original(gf, c.original ? 1 : 0)) ||
        Fails(lame_set_extension(gf, c.extension ? 1 : 0)))
        return 0;
    if (static_cast<int>(c.compression_ratio) != 0 &&
        Fails(lame_set_compression_ratio(gf, c.compression_ratio)))
        return 0;
    if (c.highpass_enabled && (Fails(lame_set_highpassfreq(gf, c.highpass_freq)) ||
                               Fails(lame_set_highpasswidth(gf, c.highpass_width))))
        return 0;
    if (c.lowpass_enabled && (Fails(lame_set_lowpassfreq(gf, c.lowpass_freq)) ||
                              Fails(lame_set_lowpasswidth(gf, c.lowpass_width))))
        return 0;
    lame_set_write_id3tag_automatic(gf, c.id3_automatic ? 1 : 0);
    if (c.write_id3v2) {
        id3tag_init(gf);
        id3tag_add_v2(gf);
        id3tag_pad_v2(gf);
    }
    if (Fails(lame_init_params(gf))) return 0;

    enc->channels = static_cast<uint32_t>(lame_get_num_channels(gf));
    enc->samples_per_frame = lame_get_version(gf) == 1 ? 1152u : 576u;
    enc->output_bytes = static_cast<uint32_t>(1.25 * enc->samples_per_frame + 7200);
    info->channels = enc->channels;
    info->samples_per_frame = enc->samples_per_frame;
    info->output_bytes = enc->output_bytes;
    return 1;
}

// The encoder library reads an output size of 0 as "unlimited", so a zero
// size is refused here rather than letting it write past the buffer.
int xMpegEncProcess(xMpegEnc* enc, const int16_t* pcm, uint32_t samples_per_channel, uint8_t* out,
                    uint32_t out_size) {
    if (enc == nullptr || pcm == nullptr || samples_per_channel == 0 || out == nullptr ||
        out_size == 0 || samples_per_channel > INT_MAX)
        return -1;
    auto* samples = const_cast<short*>(reinterpret_cast<const short*>(pcm));
    const int count = static_cast<int>(samples_per_channel);
    if (enc->channels == 1)
        return lame_encode_buffer(enc->lame, samples, samples, count, out, ClampSize(out_size));
    return lame_encode_buffer_interleaved(enc->lame, samples, count, out, ClampSize(out_size));
}

int xMpegEncFlush(xMpegEnc* enc, int32_t full, uint8_t* out, uint32_t out_size) {
    if (enc == nullptr || out == nullptr || out_size == 0) return -1;
    if (full) return lame_encode_flush(enc->lame, out, ClampSize(out_size));
    return lame_encode_flush_nogap(enc->lame, out, ClampSize(out_size));
}

int xMpegEncAddTag(xMpegEnc* enc, const char* key, const char* value, uint32_t length) {
    if (enc == nullptr || key == nullptr || value == nullptr) return 0;
    lame_global_flags* gf = enc->lame;
    if (std::strcmp(key, "ALBUMART") == 0)
        return id3tag_set_albumart(gf, value, length) == 0 ? 1 : 0;

    // The text setters want a terminated text; the value comes with a length.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) return 0;
    std::memcpy(text, value, length);
    text[length] = '\0';
    int result = 1;
    if (std::strcmp(key, "TITLE") == 0)
        id3tag_set_title(gf, text);
    else if (std::strcmp(key, "ARTIST") == 0)
        id3tag_set_artist(gf, text);
    else if (std::strcmp(key, "ALBUM") == 0)
        id3tag_set_album(gf, text);
    else if (std::strcmp(key, "YEAR") == 0)
        id3tag_set_year(gf, text);
    else if (std::strcmp(key, "COMMENT") == 0)
        id3tag_set_comment(gf, text);
    else if (std::strcmp(key, "TRACK") == 0)
        id3tag_set_track(gf, text);  // out of the ID3v1 range: still kept for ID3v2
    else if (std::strcmp(key, "GENRE") == 0)
        result = id3tag_set_genre(gf, text) == -1 ? 0 : 1;  // -1: genre number out of range
    else if (std::strcmp(key, "FIELDVALUE") == 0)
        result = id3tag_set_fieldvalue(gf, text) == 0 ? 1 : 0;
    std::free(text);
    return result;
}

int xMpegEncGetTag(xMpegEnc* enc, uint32_t kind, uint8_t* buffer, uint32_t size) {
    if (enc == nullptr) return -1;
    const size_t room = buffer != nullptr ? size : 0;
    size_t result = 0;
    switch (kind) {
        case 0:
            result = lame_get_id3v1_tag(enc->lame, buffer, room);
            break;
        case 1:
            result = lame_get_id3v2_tag(enc->lame, buffer, room);
            break;
        case 2:
            result = lame_get_lametag_frame(enc->lame, buffer, room);
            break;
        default:
            return -1;
    }
    return result > INT_MAX ? -1 : static_cast<int>(result);
}

// ---- name table ---------------------------------------------------------------

static const xMpegLibMethodTable kMethods = {
    XMPEG_LIB_VERSION, xMpegLibInit,     xMpegLibClose,   xMpegLibGetEnum, xMpegLibGetMethod,
    xMpegDecCreate,    xMpegDecCreateFd, xMpegDecDestroy, xMpegDecReset,   xMpegDecConfigure,
    xMpegDecGetInfo,   xMpegDecProcess,  xMpegDecSeek,    xMpegEncCreate,  xMpegEncDestroy,
    xMpegEncConfigure, xMpegEncProcess,  xMpegEncFlush,   xMpegEncAddTag,  xMpegEncGetTag,
};

void* xMpegLibGetMethod(const char* name) {
    struct Entry {
        const char* name;
        const void* target;
    };
    static const Entry kNames[] = {
        {"xMpegDecCreate", reinterpret_cast<const void*>(&xMpegDecCreate)},
        {"xMpegDecCreateFd", reinterpret_cast<const void*>(&xMpegDecCreateFd)},
        {"xMpegDecDestroy", reinterpret_cast<const void*>(&xMpegDecDestroy)},
        {"xMpegDecReset", reinterpret_cast<const void*>(&xMpegDecReset)},
        {"xMpegDecConfigure", reinterpret_cast<const void*>(&xMpegDecConfigure)},
        {"xMpegDecGetInfo", reinterpret_cast<const void*>(&xMpegDecGetInfo)},
        {"xMpegDecProcess", reinterpret_cast<const void*>(&xMpegDecProcess)},
        {"xMpegDecSeek", reinterpret_cast<const void*>(&xMpegDecSeek)},
        {"xMpegEncCreate", reinterpret_cast<const void*>(&xMpegEncCreate)},
        {"xMpegEncDestroy", reinterpret_cast<const void*>(&xMpegEncDestroy)},
        {"xMpegEncConfigure", reinterpret_cast<const void*>(&xMpegEncConfigure)},
        {"xMpegEncProcess", reinterpret_cast<const void*>(&xMpegEncProcess)},
        {"xMpegEncFlush", reinterpret_cast<const void*>(&xMpegEncFlush)},
        {"xMpegEncAddTag", reinterpret_cast<const void*>(&xMpegEncAddTag)},
        {"xMpegEncGetTag", reinterpret_cast<const void*>(&xMpegEncGetTag)},
        {"xMpegLibInit", reinterpret_cast<const void*>(&xMpegLibInit)},
        {"xMpegLibClose", reinterpret_cast<const void*>(&xMpegLibClose)},
        {"xMpegLibGetEnum", reinterpret_cast<const void*>(&xMpegLibGetEnum)},
        {"xMpegLibGetMethod", reinterpret_cast<const void*>(&xMpegLibGetMethod)},
        {"xMpegLibMethods", &kMethods},
    };
    if (name == nullptr) return nullptr;
    for (const Entry& e : kNames)
        if (std::strcmp(e.name, name) == 0) return const_cast<void*>(e.target);
    return nullptr;
}

}  // extern "C"

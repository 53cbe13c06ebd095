// One open stream of the codec library: opening a path, URL or caller's stream through FFmpeg,
// choosing the audio stream and its decoder, filling the stream info record, decoding into the
// caller's buffer (interleaved) and seeking.
#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "codec_internal.h"
#include "ovixcodec/picture_types.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace ovix::codec {
namespace {

constexpr int kIoBufferSize = 32768;
// How much of a stream that cannot seek FFmpeg may read to find its format and
// its streams' parameters. Its own limits (1 MiB to probe, 5 MB to analyse)
// hold a radio station's open for minutes when its bytes are not what they
// claim to be; a real station's parameters come within its first frames.
constexpr const char* kStreamProbeBytes = "131072";
constexpr const char* kStreamAnalyseMicroseconds = "2000000";
constexpr int32_t kConfigFloat = 4;  // "xDEC_CFG_FLOAT"
constexpr int32_t kConfig16Bit = 1;  // "xDEC_CFG_16BIT"
constexpr int kProfileHeAacV2 = 28;  // FFmpeg's profile number of HE-AAC version 2
constexpr int32_t kMp3DecoderDelay = 528;
constexpr int64_t kLargestDuration = 0x7FFFFFFF00000000LL;

// ---------------------------------------------------------------------------------------------
// Numbers in tag values. The C library's conversions follow the process locale; tag values are
// always written with a decimal point, so they are read in the C locale.

locale_t CLocale() {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c_locale;
}

double ParseDouble(const char* text) {  // leading decimal number, 0 when none (as atof)
    locale_t loc = CLocale();
    return loc ? strtod_l(text, nullptr, loc) : std::strtod(text, nullptr);
}

int ParseInt(const char* text) {  // leading integer (as atoi), saturated instead of undefined
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// "%d:%d:%f" hours, minutes, seconds; 0 when the three are not all there or the sum is not
// above 0.
double ParseDurationTag(const char* text) {
    char* end = nullptr;
    long hours = std::strtol(text, &end, 10);
    if (end == text || *end != ':') return 0.0;
    const char* p = end + 1;
    long minutes = std::strtol(p, &end, 10);
    if (end == p || *end != ':') return 0.0;
    p = end + 1;
    locale_t loc = CLocale();
    float seconds = loc ? strtof_l(p, &end, loc) : std::strtof(p, &end);
    if (end == p) return 0.0;
    hours = hours > INT_MAX ? INT_MAX : (hours < INT_MIN ? INT_MIN : hours);
    minutes = minutes > INT_MAX ? INT_MAX : (minutes < INT_MIN ? INT_MIN : minutes);
    float sum = static_cast<float>(static_cast<int64_t>(hours) * 3600 +
                                   static_cast<int64_t>(minutes) * 60) +
                seconds;
    if (!(sum > 0.0f)) return 0.0;
    float ms = sum * 1000.0f;
    return std::isfinite(ms) ? static_cast<double>(ms) : 0.0;
}

bool KeyIs(const char* key, const char* name) { return av_strcasecmp(key, name) == 0; }

// A gain read from a tag; values that are not finite would poison the gain sum.
void AddGain(float* gain, double value) {
    if (!std::isfinite(value)) return;
    float sum = static_cast<float>(*gain + value);
    if (std::isfinite(sum)) *gain = sum;
}

// ---------------------------------------------------------------------------------------------
// Pictures

static_assert(kPictureTypeCount == kPictureSlots);

// FFmpeg gives a picture's type as the stream's comment, in texts of its own that differ from the
// table's in two entries.
const char* FfmpegPictureTypeText(int type) {
    if (type == 1) return "32x32 pixels 'file icon'";
    if (type == 6) return "Media (e.g. label side of CD)";
    return kPictureTypeTexts[type];
}

constexpr const char* kPictureTypeNames[kPictureSlots] = {
    "Cover Art (other)",        "Cover Art (icon)",        "Cover Art (other icon)",
    "Cover Art (front)",        "Cover Art (back)",        "Cover Art (leaflet)",
    "Cover Art (media)",        "Cover Art (lead)",        "Cover Art (artist)",
    "Cover Art (conductor)",    "Cover Art (band)",        "Cover Art (composer)",
    "Cover Art (lyricist)",     "Cover Art (studio)",      "Cover Art (recording)",
    "Cover Art (performance)",  "Cover Art (movie scene)", "Cover Art (colored fish)",
    "Cover Art (illustration)", "Cover Art (band logo)",   "Cover Art (publisher logo)",
};

constexpr int kFrontCover = 3;

// Files the bytes of an attached-picture packet; the info record points into a reference the
// stream keeps, so the bytes live as long as the open stream.
bool FilePicture(DecState* st, const char* description, const AVPacket* picture) {
    PacketPtr ref(av_packet_alloc());
    if (!ref) return false;
    if (av_packet_ref(ref.get(), picture) < 0) return false;
    int slot = AddPicture(&st->info, description, ref->data, static_cast<uint32_t>(ref->size));
    if (slot < 0) return true;
    st->pictures[slot] = std::move(ref);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Callback I/O

int IoRead(void* opaque, uint8_t* buffer, int size) {
    auto* st = static_cast<DecState*>(opaque);
    int32_t got = st->callbacks->read(st->user, buffer, static_cast<uint32_t>(size));
    // A count beyond the buffer would make FFmpeg read bytes nobody wrote.
    if (got < 0 || got > size) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    return got;
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
    auto* st = static_cast<DecState*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END && whence != AVSEEK_SIZE) {
        return -1;
    }
    int64_t result = st->callbacks->seek(st->user, offset, whence);
    return result < 0 ? AVERROR(EIO) : result;
}

// A read-only view of a few bytes in memory, for FFmpeg's reading of an ID3v1 tag.
struct MemorySource {
    const uint8_t* data;
    int64_t size;
    int64_t pos;
};

int MemoryRead(void* opaque, uint8_t* buffer, int size) {
    auto* src = static_cast<MemorySource*>(opaque);
    int64_t left = src->size - src->pos;
    if (left <= 0) return AVERROR_EOF;
    int n = left < size ? static_cast<int>(left) : size;
    std::memcpy(buffer, src->data + src->pos, static_cast<size_t>(n));
    src->pos += n;
    return n;
}

int64_t MemorySeek(void* opaque, int64_t offset, int whence) {
    auto* src = static_cast<MemorySource*>(opaque);
    whence &= ~AVSEEK_FORCE;
    int64_t base;
    switch (whence) {
        case AVSEEK_SIZE:
            return src->size;
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = src->pos;
            break;
        case SEEK_END:
            base = src->size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < -base || offset > src->size - base) return AVERROR(EINVAL);
    src->pos = base + offset;
    return src->pos;
}

// FFmpeg's protocol lookup takes a leading scheme followed by ':' as a URL; everything else
// is a file path.
bool IsUrl(const char* source) {
    size_t scheme =
        std::strspn(source, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    return source[scheme] == ':' || std::strncmp(source, "subfile,", 8) == 0;
}

// Demuxer named by a MIME text "audio/<name>", when it is one the library may use.
const AVInputFormat* HintedDemuxer(const char* mime) {
    if (!mime || av_strncasecmp(mime, "audio/", 6) != 0) return nullptr;
    const char* name = mime + 6;
    if (KeyIs(name, "aacp")) {
        name = "aac";
    } else if (KeyIs(name, "mpeg")) {
        name = "mp3";
    }
    if (!*name) return nullptr;
    const AVInputFormat* format = av_find_input_format(name);
    if (!format || av_match_list(format->name, kDemuxerWhitelist, ',') <= 0) return nullptr;
    return format;
}

// The first decoder of the library's list that decodes the codec.
const AVCodec* ListedDecoder(AVCodecID id) {
    char name[32];
    const char* p = kDecoderWhitelist;
    while (*p) {
        size_t len = std::strcspn(p, ",");
        if (len < sizeof(name)) {
            std::memcpy(name, p, len);
            name[len] = '\0';
            const AVCodec* codec = avcodec_find_decoder_by_name(name);
            if (codec && codec->id == id) return codec;
        }
        p += len;
        if (*p == ',') ++p;
    }
    return nullptr;
}

// Frees a dictionary on scope exit.
struct DictGuard {
    AVDictionary* dict = nullptr;
    ~DictGuard() { av_dict_free(&dict); }
};

// ---------------------------------------------------------------------------------------------
// State lifetime

DecState* NewState() {
    void* memory = av_mallocz(sizeof(DecState));
    if (!memory) return nullptr;
    auto* st = new (memory) DecState();
    st->packet.reset(av_packet_alloc());
    st->frame.reset(av_frame_alloc());
    st->info.duration_ms = -1.0;
    if (!st->packet || !st->frame) {
        st->~DecState();
        av_free(memory);
        return nullptr;
    }
    return st;
}

void DestroyState(DecState* st) {
    // The decoder, the demuxer and the I/O context it reads through go first and in this order:
    // the caller's close may run only when nothing reads the caller's stream any more.
    st->decoder.reset();
    st->fmt.reset();
    st->io.reset();
    if (st->close_owed && st->callbacks && st->callbacks->close) {
        st->callbacks->close(st->user);
    }
    st->packet.reset();
    st->frame.reset();
    av_freep(&st->scratch);
    av_dict_free(&st->stream_meta);
    av_dict_free(&st->format_meta);
    av_dict_free(&st->id3v1_meta);
    for (PacketPtr& picture : st->pictures) picture.reset();
    st->~DecState();
    av_free(st);
}

// ---------------------------------------------------------------------------------------------
// Opening

bool DurationCounts(int64_t ticks) {
    return ticks != AV_NOPTS_VALUE && ticks >= 0 && ticks <= kLargestDuration;
}

double TimeBase(AVRational r) {
    return r.den != 0 ? static_cast<double>(r.num) / static_cast<double>(r.den) : 1.0;
}

void SetTiming(DecState* st, int index) {
    const AVStream* stream = st->fmt->streams[index];
    st->timing_index = index;
    st->time_base = TimeBase(stream->time_base);
    st->info.duration_ms = static_cast<double>(stream->duration) * 1000.0 * st->time_base;
}

// Lets FFmpeg read the ID3v1 tag at the end of the data into the container metadata. FFmpeg's
// MP3 reader reads a trailing ID3v1 tag when the data has no other tag, and only data in which
// it finds MPEG audio frames; so the tag is handed to it in a few bytes of memory behind three
// empty frames (MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes each).
constexpr size_t kEmptyFrameBytes = 417;
constexpr size_t kEmptyFrames = 3;

bool ReadId3v1(DecState* st) {
    AVIOContext* pb = st->fmt->pb;
    if (!pb || !(pb->seekable & AVIO_SEEKABLE_NORMAL)) return true;
    int64_t size = avio_size(pb);
    if (size <= 128) return true;
    int64_t pos = avio_tell(pb);
    uint8_t tail[kEmptyFrames * kEmptyFrameBytes + 128] = {};
    uint8_t* tag_bytes = tail + kEmptyFrames * kEmptyFrameBytes;
    if (avio_seek(pb, size - 128, SEEK_SET) < 0) return true;
    int got = avio_read(pb, tag_bytes, 128);
    avio_seek(pb, pos, SEEK_SET);
    if (got != 128 || std::memcmp(tag_bytes, "TAG", 3) != 0) return true;
    for (size_t k = 0; k < kEmptyFrames; ++k) {
        static constexpr uint8_t kHeader[4] = {0xFF, 0xFB, 0x90, 0x00};
        std::memcpy(tail + k * kEmptyFrameBytes, kHeader, sizeof(kHeader));
    }

    MemorySource source{tail, static_cast<int64_t>(sizeof(tail)), 0};
    AvBufferPtr buffer(static_cast<uint8_t*>(av_malloc(1024)));
    if (!buffer) return false;
    AvioContextPtr io(
        avio_alloc_context(buffer.get(), 1024, 0, &source, MemoryRead, nullptr, MemorySeek));
    if (!io) return false;
    buffer.release();  // the I/O context's now
    // Declared after the I/O context, so it closes before the context goes.
    FormatContextPtr tag(avformat_alloc_context());
    bool ok = false;
    if (tag) {
        tag->pb = io.get();
        tag->flags |= AVFMT_FLAG_CUSTOM_IO;
        DictGuard options;
        av_dict_set(&options.dict, "protocol_whitelist", kNoProtocolWhitelist, 0);
        av_dict_set(&options.dict, "format_whitelist", "mp3", 0);
        if (OpenInput(&tag, "", av_find_input_format("mp3"), &options.dict) >= 0) {
            // Into a copy of the container metadata, as FFmpeg adds the tag to it (replacing
            // entries of the same key): texts the record already points to stay allocated.
            ok = av_dict_copy(&st->id3v1_meta, st->format_meta, AV_DICT_MULTIKEY) >= 0;
            const AVDictionaryEntry* e = nullptr;
            while (ok && (e = av_dict_get(tag->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
                ok = av_dict_set(&st->id3v1_meta, e->key, e->value, 0) >= 0;
            }
        } else {
            ok = true;  // nothing readable: not a failure of the open
        }
    }
    return ok;
}

// The end of the presentation in the audio stream's ticks where the container states it exactly:
// the MP4 family's track duration, which its edit list sets (FFmpeg cuts the encoder's delay at
// the start by the edit list, but decodes the last frame whole, padding and all). Other
// containers give no length, or one estimated from the bit rate: AV_NOPTS_VALUE.
int64_t PresentationEnd(const AVFormatContext* fmt, const AVStream* stream) {
    if (fmt->iformat == nullptr || std::strncmp(fmt->iformat->name, "mov,", 4) != 0) {
        return AV_NOPTS_VALUE;
    }
    if (!DurationCounts(stream->duration) || stream->duration == 0) return AV_NOPTS_VALUE;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (start < 0 || start > kLargestDuration - stream->duration) return AV_NOPTS_VALUE;
    return start + stream->duration;
}

bool EndsWithMp3(const char* url) {
    size_t n = std::strlen(url);
    return n >= 3 && std::memcmp(url + n - 3, "mp3", 3) == 0;
}

// Reads the first packet of the audio stream and keeps it for the first decode. FFmpeg marks
// that packet with the samples it will drop (the container's priming or encoder delay: an MP4
// edit list, a LAME/Xing header); the count goes into the info record, so that the caller does
// not trim the same samples again. A stream that ends or fails here is left to the first
// decode, which meets the same answer.
void PeekFirstPacket(DecState* st) {
    for (int tries = 0; tries < 64; ++tries) {
        av_packet_unref(st->packet.get());
        const int r = av_read_frame(st->fmt.get(), st->packet.get());
        if (r < 0) {
            if (r == AVERROR_EOF || r == AVERROR(EIO) || (st->fmt->pb && avio_feof(st->fmt->pb))) {
                st->ended = true;
                avcodec_send_packet(st->decoder.get(), nullptr);
            }
            return;
        }
        if (st->packet->stream_index != st->audio_index || st->packet->size <= 0) continue;
        size_t size = 0;
        const uint8_t* skip =
            av_packet_get_side_data(st->packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (skip && size >= 4) {
            st->info.library_skip =
                static_cast<uint32_t>(skip[0]) | static_cast<uint32_t>(skip[1]) << 8 |
                static_cast<uint32_t>(skip[2]) << 16 | static_cast<uint32_t>(skip[3]) << 24;
        }
        st->packet_pending = true;
        return;
    }
    av_packet_unref(st->packet.get());
}

bool OpenInto(DecState* st, xCodecDecHandle* handle, void* source, const char* mime) {
    const char* url;          // name of the source in messages and for the ID3v1 rule
    const char* ffmpeg_name;  // what FFmpeg opens
    const char* protocols;
    if (handle->read) {
        st->user = source;
        st->callbacks = handle;
        AvBufferPtr buffer(static_cast<uint8_t*>(av_malloc(kIoBufferSize)));
        if (!buffer) return false;
        // Without a seek callback the data is streamed: FFmpeg must not seek it.
        st->io.reset(avio_alloc_context(buffer.get(), kIoBufferSize, 0, st, IoRead, nullptr,
                                        handle->seek ? IoSeek : nullptr));
        if (!st->io) return false;
        buffer.release();  // the I/O context's now
        st->fmt.reset(avformat_alloc_context());
        if (!st->fmt) return false;
        st->fmt->pb = st->io.get();
        st->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        url = handle->seek ? "xFile:" : "xStream:";
        ffmpeg_name = "";
        protocols = kNoProtocolWhitelist;
    } else {
        url = static_cast<const char*>(source);
        ffmpeg_name = url;
        protocols = IsUrl(url) ? kNetworkProtocolWhitelist : kLocalProtocolWhitelist;
    }

    // The decoders FFmpeg runs while it probes the streams are its own choice (a decoder the
    // library does not list can be the only one that finds a stream's parameters); only the
    // decoder that delivers samples is restricted to the library's list, below.
    DictGuard options;
    if (av_dict_set(&options.dict, "protocol_whitelist", protocols, 0) < 0 ||
        av_dict_set(&options.dict, "format_whitelist", kDemuxerWhitelist, 0) < 0) {
        return false;
    }
    if (handle->read && !handle->seek &&
        (av_dict_set(&options.dict, "formatprobesize", kStreamProbeBytes, 0) < 0 ||
         av_dict_set(&options.dict, "probesize", kStreamProbeBytes, 0) < 0 ||
         av_dict_set(&options.dict, "analyzeduration", kStreamAnalyseMicroseconds, 0) < 0)) {
        return false;
    }
    if (st->io) st->close_owed = true;
    if (OpenInput(&st->fmt, ffmpeg_name, HintedDemuxer(mime), &options.dict) < 0) {
        return false;
    }
    AVFormatContext* fmt = st->fmt.get();
    fmt->flags |= AVFMT_FLAG_FAST_SEEK;
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;

    // Streams: drop every packet until the audio stream is chosen; file attached pictures.
    bool picture_met = false;
    bool video_counted = false;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* stream = fmt->streams[i];
        stream->discard = AVDISCARD_ALL;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (stream->attached_pic.data && stream->attached_pic.size > 0) {
                const AVDictionaryEntry* comment =
                    av_dict_get(stream->metadata, "comment", nullptr, AV_DICT_IGNORE_SUFFIX);
                if (!FilePicture(st, comment ? comment->value : kPictureTypeNames[kFrontCover],
                                 &stream->attached_pic)) {
                    return false;
                }
                picture_met = true;
            }
            continue;
        }
        const AVCodecParameters* par = stream->codecpar;
        st->info.source_bits = par->bits_per_coded_sample > par->bits_per_raw_sample
                                   ? par->bits_per_coded_sample
                                   : par->bits_per_raw_sample;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !picture_met) video_counted = true;
    }
    if (video_counted) {
        st->video_index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }

    // The audio stream: FFmpeg's choice when the library may decode its codec, else the first
    // other audio stream FFmpeg accepts whose codec it may decode.
    const AVCodec* any = nullptr;
    int audio = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, st->video_index, &any, 0);
    const AVCodec* codec =
        audio >= 0 ? ListedDecoder(fmt->streams[audio]->codecpar->codec_id) : nullptr;
    if (audio >= 0 && !codec) {
        for (unsigned i = 0; i < fmt->nb_streams && !codec; ++i) {
            if (static_cast<int>(i) == audio ||
                fmt->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
                continue;
            }
            int other = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, static_cast<int>(i),
                                            st->video_index, &any, 0);
            if (other >= 0) {
                codec = ListedDecoder(fmt->streams[other]->codecpar->codec_id);
                if (codec) audio = other;
            }
        }
    }
    if (audio < 0 || !codec) return false;
    st->audio_index = audio;
    AVStream* stream = fmt->streams[audio];

    // The decoder.
    st->decoder.reset(avcodec_alloc_context3(codec));
    if (!st->decoder) return false;
    AVCodecContext* dec = st->decoder.get();
    if (avcodec_parameters_to_context(dec, stream->codecpar) < 0) return false;
    dec->pkt_timebase = stream->time_base;
    if (handle->config == kConfigFloat) {
        dec->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    } else if (handle->config == kConfig16Bit) {
        dec->request_sample_fmt = AV_SAMPLE_FMT_S16;
    }
    {
        DictGuard codec_options;
        if (av_dict_set(&codec_options.dict, "codec_whitelist", kDecoderWhitelist, 0) < 0) {
            return false;
        }
        if (avcodec_open2(dec, codec, &codec_options.dict) < 0) return false;
    }

    xDecStreamInfo& info = st->info;
    info.codec_id = dec->codec_id;
    av_strlcpy(info.codec_name, codec->name, sizeof(info.codec_name));
    info.channels = dec->ch_layout.nb_channels;
    if (info.channels == 1 && dec->profile == kProfileHeAacV2) info.channels = 2;
    info.channel_layout = dec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                              ? static_cast<uint32_t>(dec->ch_layout.u.mask)
                              : 0;
    info.sample_rate = dec->sample_rate;
    info.bit_rate = dec->bit_rate > INT32_MAX
                        ? INT32_MAX
                        : static_cast<int32_t>(dec->bit_rate < 0 ? 0 : dec->bit_rate);
    info.frame_count = stream->nb_frames;
    info.frame_size = dec->frame_size;

    if (info.channels <= 0) return false;
    if (!PackedSampleFormat(dec->sample_fmt, &st->packed_format, &info.sample_type,
                            &info.sample_bits)) {
        LogUnsupportedFormat(dec->sample_fmt, url);
        return false;
    }
    st->bytes_per_sample = av_get_bytes_per_sample(st->packed_format);
    st->channels = info.channels;
    if (dec->codec_id == AV_CODEC_ID_MP3) info.decoder_delay = kMp3DecoderDelay;
    stream->discard = AVDISCARD_DEFAULT;

    // Stream metadata, with the "DURATION" tag that some containers give instead of a duration.
    if (av_dict_copy(&st->stream_meta, stream->metadata, AV_DICT_MULTIKEY) < 0) return false;
    double tagged_ms = 0.0;
    MapMetadata(&info, st->stream_meta, true, &tagged_ms);

    if (stream->duration != AV_NOPTS_VALUE) {
        if (DurationCounts(stream->duration)) SetTiming(st, audio);
    } else if (st->video_index < 0) {
        if (tagged_ms != 0.0) {
            st->timing_index = audio;
            st->time_base = TimeBase(stream->time_base);
            info.duration_ms = tagged_ms;
        }
    } else if (DurationCounts(fmt->streams[st->video_index]->duration)) {
        SetTiming(st, st->video_index);
    }

    st->end_ticks = PresentationEnd(fmt, stream);

    if (av_dict_copy(&st->format_meta, fmt->metadata, AV_DICT_MULTIKEY) < 0) return false;
    MapMetadata(&info, st->format_meta, false, nullptr);
    if (!info.artist && EndsWithMp3(url)) {
        if (!ReadId3v1(st)) return false;
        if (st->id3v1_meta) MapMetadata(&info, st->id3v1_meta, false, nullptr);
    }
    PeekFirstPacket(st);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Decoding

template <typename T>
void InterleaveScalar(uint8_t* dst, const uint8_t* const* planes, int channels, int first,
                      int samples) {
    const size_t stride = static_cast<size_t>(channels) * sizeof(T);
    for (int c = 0; c < channels; ++c) {
        const uint8_t* src = planes[c];
        uint8_t* out = dst + c * sizeof(T);
        for (int i = first; i < samples; ++i) {
            std::memcpy(out + i * stride, src + i * sizeof(T), sizeof(T));
        }
    }
}

#if defined(__SSE2__)
// Two planes: 16 bytes of each plane per step, unpacked into 32 interleaved bytes.
template <typename T>
int InterleavePairSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int samples) {
    constexpr int kStep = 16 / sizeof(T);
    int i = 0;
    for (; i + kStep <= samples; i += kStep) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i * sizeof(T)));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i * sizeof(T)));
        __m128i lo, hi;
        if constexpr (sizeof(T) == 1) {
            lo = _mm_unpacklo_epi8(x, y);
            hi = _mm_unpackhi_epi8(x, y);
        } else if constexpr (sizeof(T) == 2) {
            lo = _mm_unpacklo_epi16(x, y);
            hi = _mm_unpackhi_epi16(x, y);
        } else if constexpr (sizeof(T) == 4) {
            lo = _mm_unpacklo_epi32(x, y);
            hi = _mm_unpackhi_epi32(x, y);
        } else {
            static_assert(sizeof(T) == 8);
            lo = _mm_unpacklo_epi64(x, y);
            hi = _mm_unpackhi_epi64(x, y);
        }
        __m128i* out = reinterpret_cast<__m128i*>(dst + 2 * i * sizeof(T));
        _mm_storeu_si128(out, lo);
        _mm_storeu_si128(out + 1, hi);
    }
    return i;
}

// Six planes of 32-bit samples (5.1), four samples at a time: one 4x4 transpose and one pair
// unpack give 24 samples that are stored as six contiguous vectors.
int InterleaveSix32Sse2(uint8_t* dst, const uint8_t* const* plane_table, int samples) {
    const uint8_t* p[6];
    for (int c = 0; c < 6; ++c) p[c] = plane_table[c];
    int i = 0;
    for (; i + 4 <= samples; i += 4) {
        __m128 t0 = _mm_loadu_ps(reinterpret_cast<const float*>(p[0] + i * 4));
        __m128 t1 = _mm_loadu_ps(reinterpret_cast<const float*>(p[1] + i * 4));
        __m128 t2 = _mm_loadu_ps(reinterpret_cast<const float*>(p[2] + i * 4));
        __m128 t3 = _mm_loadu_ps(reinterpret_cast<const float*>(p[3] + i * 4));
        __m128 e = _mm_loadu_ps(reinterpret_cast<const float*>(p[4] + i * 4));
        __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(p[5] + i * 4));
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);  // t_k: channels 0-3 of sample k
        __m128 ef01 = _mm_unpacklo_ps(e, f);
        __m128 ef23 = _mm_unpackhi_ps(e, f);
        auto* out = reinterpret_cast<float*>(dst + i * 24);
        _mm_storeu_ps(out, t0);
        _mm_storeu_ps(out + 4, _mm_movelh_ps(ef01, t1));
        _mm_storeu_ps(out + 8, _mm_movehl_ps(ef01, t1));
        _mm_storeu_ps(out + 12, t2);
        _mm_storeu_ps(out + 16, _mm_movelh_ps(ef23, t3));
        _mm_storeu_ps(out + 20, _mm_movehl_ps(ef23, t3));
    }
    return i;
}

// 32-bit samples of three or more planes, four samples at a time: groups of four channels by
// 4x4 transposes, a remaining pair by unpacking, a last channel alone.
int InterleaveBlocks32Sse2(uint8_t* dst, const uint8_t* const* plane_table, int channels,
                           int samples) {
    // The plane addresses in locals: stores through dst (bytes) could otherwise alias them.
    constexpr int kMaxChannels = 32;
    if (channels > kMaxChannels) return 0;
    const uint8_t* planes[kMaxChannels];
    for (int c = 0; c < channels; ++c) planes[c] = plane_table[c];
    const size_t stride = static_cast<size_t>(channels) * 4;
    int i = 0;
    for (; i + 4 <= samples; i += 4) {
        uint8_t* frame = dst + i * stride;
        int c = 0;
        for (; c + 4 <= channels; c += 4) {
            __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float*>(planes[c] + i * 4));
            __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float*>(planes[c + 1] + i * 4));
            __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float*>(planes[c + 2] + i * 4));
            __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float*>(planes[c + 3] + i * 4));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            uint8_t* out = frame + c * 4;
            _mm_storeu_ps(reinterpret_cast<float*>(out), r0);
            _mm_storeu_ps(reinterpret_cast<float*>(out + stride), r1);
            _mm_storeu_ps(reinterpret_cast<float*>(out + 2 * stride), r2);
            _mm_storeu_ps(reinterpret_cast<float*>(out + 3 * stride), r3);
        }
        if (c + 2 <= channels) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c] + i * 4));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(planes[c + 1] + i * 4));
            __m128i lo = _mm_unpacklo_epi32(x, y);
            __m128i hi = _mm_unpackhi_epi32(x, y);
            uint8_t* out = frame + c * 4;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_srli_si128(lo, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * stride), hi);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_srli_si128(hi, 8));
            c += 2;
        }
        if (c < channels) {
            for (int k = 0; k < 4; ++k) {
                std::memcpy(frame + k * stride + c * 4, planes[c] + (i + k) * 4, 4);
            }
        }
    }
    return i;
}
#endif

template <typename T>
void InterleaveAs(uint8_t* dst, const uint8_t* const* planes, int channels, int samples) {
    int done = 0;
#if defined(__SSE2__)
    if (channels == 2) {
        done = InterleavePairSse2<T>(dst, planes[0], planes[1], samples);
    } else if constexpr (sizeof(T) == 4) {
        if (channels == 6) {
            done = InterleaveSix32Sse2(dst, planes, samples);
        } else if (channels > 2) {
            done = InterleaveBlocks32Sse2(dst, planes, channels, samples);
        }
    }
#endif
    InterleaveScalar<T>(dst, planes, channels, done, samples);
}

// Places a frame's samples, interleaved, at dst (bytes of them). The frame has the delivered
// sample format's packed or planar form; a one-channel frame of a stream reported as two
// channels is doubled.
bool WriteFrame(DecState* st, uint8_t* dst, size_t bytes) {
    const AVFrame* frame = st->frame.get();
    const int channels = st->channels;
    const int source_channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    if (!planar && source_channels == channels) {
        std::memcpy(dst, frame->data[0], bytes);
        return true;
    }
    const uint8_t* stack_planes[16];
    const uint8_t** planes = stack_planes;
    if (channels > 16) {
        planes = static_cast<const uint8_t**>(av_malloc_array(channels, sizeof(*planes)));
        if (!planes) return false;
    }
    for (int c = 0; c < channels; ++c) {
        planes[c] = frame->extended_data[source_channels == channels && planar ? c : 0];
    }
    Interleave(dst, planes, channels, frame->nb_samples, st->bytes_per_sample);
    if (planes != stack_planes) av_free(planes);
    return true;
}

// Delivers the decoder's current frame into the caller's buffer; what does not fit becomes the
// leftover. False when the frame cannot be delivered in the reported format.
bool DeliverFrame(DecState* st, uint8_t*& dst, uint32_t& room, uint32_t* bytes_out) {
    const AVFrame* frame = st->frame.get();
    AVSampleFormat packed;
    int32_t type, bits;
    if (!PackedSampleFormat(static_cast<AVSampleFormat>(frame->format), &packed, &type, &bits) ||
        packed != st->packed_format) {
        return false;
    }
    const int source_channels = frame->ch_layout.nb_channels;
    if (source_channels != st->channels && !(source_channels == 1 && st->channels == 2)) {
        return false;
    }
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const uint64_t plane_bytes = static_cast<uint64_t>(frame->nb_samples) * st->bytes_per_sample *
                                 (planar ? 1 : source_channels);
    if (frame->linesize[0] < 0 || plane_bytes > static_cast<uint64_t>(frame->linesize[0])) {
        return false;
    }
    const uint64_t bytes =
        static_cast<uint64_t>(frame->nb_samples) * st->bytes_per_sample * st->channels;
    if (bytes > UINT32_MAX) return false;

    if (bytes <= room) {
        if (!WriteFrame(st, dst, bytes)) return false;
        dst += bytes;
        room -= static_cast<uint32_t>(bytes);
        *bytes_out += static_cast<uint32_t>(bytes);
        return true;
    }
    const uint8_t* source;
    if (!planar && source_channels == st->channels) {
        source = frame->data[0];  // the frame stays referenced until its rest is delivered
    } else {
        av_fast_malloc(&st->scratch, &st->scratch_size, bytes);
        if (!st->scratch) {
            st->scratch_size = 0;
            return false;
        }
        if (!WriteFrame(st, st->scratch, bytes)) return false;
        source = st->scratch;
    }
    std::memcpy(dst, source, room);
    st->leftover = source;
    st->leftover_total = static_cast<uint32_t>(bytes);
    st->leftover_done = room;
    *bytes_out += room;
    dst += room;
    room = 0;
    return true;
}

// Shortens the decoded frame to the samples before the presentation's end, where the container
// states one; false when none of its samples comes before it. A frame without a time of its own
// follows the previous one.
bool CutAtPresentationEnd(DecState* st) {
    if (st->end_ticks == AV_NOPTS_VALUE) return true;
    AVFrame* frame = st->frame.get();
    const AVRational time_base = st->fmt->streams[st->audio_index]->time_base;
    const AVRational sample_base = {1, frame->sample_rate > 0 ? frame->sample_rate : 1};
    const int64_t start = frame->pts != AV_NOPTS_VALUE ? frame->pts : st->next_ticks;
    if (start == AV_NOPTS_VALUE) return true;
    st->next_ticks = start + av_rescale_q(frame->nb_samples, sample_base, time_base);
    if (start >= st->end_ticks) return false;
    const int64_t before = av_rescale_q(st->end_ticks - start, time_base, sample_base);
    if (before <= 0) return false;
    if (before < frame->nb_samples) frame->nb_samples = static_cast<int>(before);
    return true;
}

void DropLeftover(DecState* st) {
    st->leftover = nullptr;
    st->leftover_total = 0;
    st->leftover_done = 0;
}

int64_t ToTicks(double value) {
    constexpr double kLimit = 4611686018427387904.0;  // 2^62, far from overflowing FFmpeg's maths
    if (std::isnan(value)) return 0;
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    return static_cast<int64_t>(value);
}

}  // namespace

// -------------------------------------------------------------------------------------------------

void MapMetadata(xDecStreamInfo* info, const AVDictionary* dict, bool parse_duration,
                 double* duration_ms) {
    bool year_set = false;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const char* key = e->key;
        const char* value = e->value;
        if (KeyIs(key, "title")) {
            info->title = value;
        } else if (KeyIs(key, "artist")) {
            info->artist = value;
        } else if (KeyIs(key, "album_artist") || KeyIs(key, "Album Artist")) {
            info->album_artist = value;
        } else if (KeyIs(key, "composer")) {
            info->composer = value;
        } else if (KeyIs(key, "album")) {
            info->album = value;
        } else if (KeyIs(key, "disc") || KeyIs(key, "Discnumber")) {
            info->disc = value;
        } else if (KeyIs(key, "genre")) {
            info->genre = value;
        } else if (KeyIs(key, "track")) {
            info->track = value;
        } else if (KeyIs(key, "date") || KeyIs(key, "Year")) {
            info->year = value;
            year_set = true;
        } else if (KeyIs(key, "WM/Year")) {
            if (!year_set) {
                info->year = value;
                year_set = true;
            }
        } else if (KeyIs(key, "comment")) {
            info->comment = value;
        } else if (KeyIs(key, "replaygain_track_gain") || KeyIs(key, "Replay Gain (track)") ||
                   KeyIs(key, "Replay Gain (radio)")) {
            AddGain(&info->track_gain, ParseDouble(value));
        } else if (KeyIs(key, "replaygain_album_gain") || KeyIs(key, "Replay Gain (album)")) {
            AddGain(&info->album_gain, ParseDouble(value));
        } else if (KeyIs(key, "R128_TRACK_GAIN")) {
            int q8 = ParseInt(value);
            if (q8 != 0 && q8 >= -32768 && q8 <= 32767) {
                float db = static_cast<float>(q8) / 256.0f;
                AddGain(&info->track_gain, db);
                AddGain(&info->album_gain, db);
            }
        } else if (KeyIs(key, "cuesheet")) {
            info->cuesheet = value;
        } else if (KeyIs(key, "rating") || KeyIs(key, "rate")) {
            info->rating = value;
        } else if (KeyIs(key, "lyrics") || KeyIs(key, "WM/Lyrics")) {
            info->lyrics = value;
        } else if (KeyIs(key, "gapless_frames_enc_delay")) {
            info->gapless_delay = static_cast<uint32_t>(std::strtoull(value, nullptr, 0));
        } else if (KeyIs(key, "gapless_frames_enc_padding")) {
            info->gapless_padding = static_cast<uint32_t>(std::strtoull(value, nullptr, 0));
        } else if (KeyIs(key, "gapless_frames_total")) {
            info->gapless_total = std::strtoull(value, nullptr, 0);
        } else if (KeyIs(key, "METADATA_BLOCK_PICTURE")) {
            if (info->picture_block_count < static_cast<uint32_t>(kPictureSlots)) {
                info->picture_blocks[info->picture_block_count++] = value;
            }
        } else if (KeyIs(key, "DURATION")) {
            if (parse_duration && duration_ms) {
                double ms = ParseDurationTag(value);
                if (ms != 0.0) *duration_ms = ms;
            }
        }
    }
}

int AddPicture(xDecStreamInfo* info, const char* description, const uint8_t* data, uint32_t size) {
    if (!description || !data || size == 0) return -1;
    int type = -1;
    for (int k = 0; k < kPictureSlots && type < 0; ++k) {
        if (KeyIs(description, FfmpegPictureTypeText(k))) type = k;
    }
    for (int k = 0; k < kPictureSlots && type < 0; ++k) {
        if (KeyIs(description, kPictureTypeNames[k])) type = k;
    }
    if (type < 0) type = kFrontCover;
    xDecPicture& slot = info->pictures[type];
    std::memset(slot.mime, 0, sizeof(slot.mime));
    av_strlcpy(slot.mime, "image/*", 8);
    slot.data = data;
    slot.size = size;
    info->picture_mask |= 1u << type;
    return type;
}

bool PackedSampleFormat(AVSampleFormat format, AVSampleFormat* packed, int32_t* type,
                        int32_t* bits) {
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            *packed = AV_SAMPLE_FMT_U8, *type = 1, *bits = 8;
            return true;
        case AV_SAMPLE_FMT_S16:
            *packed = AV_SAMPLE_FMT_S16, *type = 0, *bits = 16;
            return true;
        case AV_SAMPLE_FMT_S32:
            *packed = AV_SAMPLE_FMT_S32, *type = 0, *bits = 32;
            return true;
        case AV_SAMPLE_FMT_FLT:
            *packed = AV_SAMPLE_FMT_FLT, *type = 2, *bits = 32;
            return true;
        case AV_SAMPLE_FMT_DBL:
            *packed = AV_SAMPLE_FMT_DBL, *type = 2, *bits = 64;
            return true;
        default:
            return false;
    }
}

int SeekFlags(int64_t ticks, AVCodecID codec) {
    return (ticks != 0 && codec != AV_CODEC_ID_APE) ? AVSEEK_FLAG_ANY : AVSEEK_FLAG_BACKWARD;
}

void Interleave(uint8_t* dst, const uint8_t* const* planes, int channels, int samples, int bytes) {
    switch (bytes) {
        case 1:
            InterleaveAs<uint8_t>(dst, planes, channels, samples);
            break;
        case 2:
            InterleaveAs<uint16_t>(dst, planes, channels, samples);
            break;
        case 4:
            InterleaveAs<uint32_t>(dst, planes, channels, samples);
            break;
        case 8:
            InterleaveAs<uint64_t>(dst, planes, channels, samples);
            break;
        default:
            break;
    }
}

int32_t OpenStream(xCodecDecHandle* handle, void* source, const char* mime) {
    // A handle holds one stream; opening another first needs a reset.
    if (!handle || !source || handle->state || !LibraryInitialised()) return 0;
    DecState* st = NewState();
    if (!st) return 0;
    if (!OpenInto(st, handle, source, mime)) {
        DestroyState(st);
        return 0;
    }
    handle->state = st;
    return 1;
}

void CloseStream(xCodecDecHandle* handle) {
    if (!handle || !handle->state) return;
    DecState* st = handle->state;
    handle->state = nullptr;
    DestroyState(st);
}

int32_t ProcessStream(xCodecDecHandle* handle, void* buffer, uint32_t size, uint32_t* bytes_out) {
    if (!bytes_out) return 0;
    *bytes_out = 0;
    if (!handle || !handle->state || (!buffer && size != 0)) return 0;
    DecState* st = handle->state;
    auto* dst = static_cast<uint8_t*>(buffer);
    uint32_t room = size;

    if (st->leftover_total != 0) {
        uint32_t available = st->leftover_total - st->leftover_done;
        if (room < available) {
            if (room == 0) return 1;
            std::memcpy(dst, st->leftover + st->leftover_done, room);
            st->leftover_done += room;
            *bytes_out = room;
            return 1;
        }
        std::memcpy(dst, st->leftover + st->leftover_done, available);
        *bytes_out = available;
        dst += available;
        room -= available;
        DropLeftover(st);
    }
    if (room == 0) return 1;
    if (st->drained) return 2;

    AVCodecContext* dec = st->decoder.get();
    int idle = 0;  // receive and send both refusing: never expected, but must not spin
    for (;;) {
        int r = avcodec_receive_frame(dec, st->frame.get());
        if (r == 0) {
            if (st->frame->nb_samples <= 0) continue;
            if (!CutAtPresentationEnd(st)) {
                // The rest is the encoder's padding: the stream ends here.
                st->drained = true;
                return 2;
            }
            if (!DeliverFrame(st, dst, room, bytes_out)) return 0;
            return 1;
        }
        if (r == AVERROR_EOF) {
            st->drained = true;
            return 2;
        }
        if (r != AVERROR(EAGAIN)) return 0;  // a decoding error
        if (st->ended) {                     // draining never asks for more input
            st->drained = true;
            return 2;
        }
        if (!st->packet_pending) {
            av_packet_unref(st->packet.get());
            r = av_read_frame(st->fmt.get(), st->packet.get());
            if (r < 0) {
                if (r == AVERROR_EOF || r == AVERROR(EIO) ||
                    (st->fmt->pb && avio_feof(st->fmt->pb))) {
                    // The container is done: let the decoder give the frames it still holds.
                    st->ended = true;
                    avcodec_send_packet(dec, nullptr);
                    continue;
                }
                return 0;
            }
            // Other streams' packets, and empty ones (an empty packet would tell the decoder
            // that the data has ended).
            if (st->packet->stream_index != st->audio_index || st->packet->size <= 0) {
                av_packet_unref(st->packet.get());
                continue;
            }
        }
        r = avcodec_send_packet(dec, st->packet.get());
        if (r == AVERROR(EAGAIN)) {
            st->packet_pending = true;
            if (++idle > 1) return 0;
            continue;
        }
        idle = 0;
        st->packet_pending = false;
        av_packet_unref(st->packet.get());
        if (r < 0) return 0;  // the decoder refused the packet; the next call goes on after it
    }
}

int32_t SeekStream(xCodecDecHandle* handle, double seconds) {
    if (!handle || !handle->state) return 0;
    DecState* st = handle->state;
    int index = st->timing_index;
    int64_t ticks;
    if (index >= 0 && st->time_base > 0.0) {
        ticks = ToTicks(seconds / st->time_base);
    } else {
        // No timing stream: seek in FFmpeg's own time units.
        index = -1;
        ticks = ToTicks(seconds * AV_TIME_BASE);
    }
    int flags = SeekFlags(ticks, st->decoder->codec_id);
    st->ended = false;
    st->drained = false;
    // A failed seek decodes on from where it stands.
    av_seek_frame(st->fmt.get(), index, ticks, flags);
    st->next_ticks = AV_NOPTS_VALUE;
    DropLeftover(st);
    av_packet_unref(st->packet.get());
    st->packet_pending = false;
    avcodec_flush_buffers(st->decoder.get());
    return 1;
}

}  // namespace ovix::codec

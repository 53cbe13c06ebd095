// The multi-format stream over the codec library.
#include "formats/multi/multi_format.h"

#include <ovixcodec/xcodec.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "formats/base/file_adapter.h"
#include "formats/base/format_plugin.h"
#include "formats/base/gapless_trim.h"
#include "formats/codec_module/codec_module.h"
#include "formats/multi/header_guard.h"
#include "formats/vorbis_comment/vorbis_comment.h"
#include "formats/wav/sample_converter.h"
#include "formats/wav/wav_chunks.h"
#include "oxalib/text.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

// The user value of the reader adapters: the caller's file, and whether the
// library's close may close it (not after a failed Open: the file then stays
// the caller's as it was given). Named outside the file's own namespace: the
// decoder record declared in the header holds one.
struct SReaderUser {
    ovix::IFile* file = nullptr;
    bool closeFile = false;  // set once Open succeeded
};

namespace {

constexpr int32_t kConfigFloat = 4;  // the codec library's float-output setting
constexpr int32_t kSeekSeconds = 2;
constexpr int32_t kProcessFailed = 0;
constexpr int32_t kProcessEnd = 2;

// Codec ids in FFmpeg's numbering that the format treats specially.
enum : uint32_t {
    kCodecMp2 = 86016,
    kCodecMp3 = 86017,
    kCodecDts = 86020,
    kCodecFlac = 86028,
    kCodecAlac = 86032,
    kCodecTta = 86038,
    kCodecWavPack = 86041,
    kCodecApe = 86048,
    kCodecWmaLossless = 86054,
};

CFormatPlugin g_plugin;
// The codec library's methods: set by the first open while the factory lives
// (StartLibrary), cleared when the factory ends.
std::atomic<const xCodecLibMethods*> g_methods{nullptr};

ovix::IFile* FileOf(void* user) {
    if (user == nullptr || user == reinterpret_cast<void*>(intptr_t{-1})) return nullptr;
    return static_cast<SReaderUser*>(user)->file;
}

int32_t ReaderRead(void* user, void* buffer, uint32_t size) {
    return static_cast<int32_t>(file_adapter::Read(FileOf(user), buffer, size));
}

int32_t ReaderWrite(void*, const void*, uint32_t) { return -1; }

// The codec library's seek: the new position, the size for its size request, -1 on failure.
int64_t ReaderSeek(void* user, int64_t offset, int32_t whence) {
    ovix::IFile* file = FileOf(user);
    if (file == nullptr) return -1;
    if (whence == 0x10000) return file->GetSize();
    if (!file_adapter::Seek(file, offset, whence)) return -1;
    return file->Tell();
}

int32_t ReaderClose(void* user) {
    ovix::IFile* file = FileOf(user);
    if (file == nullptr || !static_cast<SReaderUser*>(user)->closeFile) return 0;
    return file->Close();
}

void IgnoreLog(const char*, int32_t, const char*) {}

// True when the URL's extension (after the last "." of the last path element,
// before any query) begins with "m3u" in any case: a live playlist.
bool IsPlaylistUrl(const char* url) {
    if (url == nullptr) return false;
    const char* end = url + std::strcspn(url, "?#");
    const char* element = url;
    for (const char* p = url; p < end; ++p)
        if (*p == '/') element = p + 1;
    const char* dot = nullptr;
    for (const char* p = element; p < end; ++p)
        if (*p == '.') dot = p;
    if (dot == nullptr || end - dot < 4) return false;
    for (int i = 0; i < 3; ++i) {
        char c = dot[1 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != "m3u"[i]) return false;
    }
    return true;
}

class CStreamFormatFactory_MULTI;

// Guards g_factory and the codec library's start and end.
std::mutex g_start_lock;
CStreamFormatFactory_MULTI* g_factory = nullptr;  // the living factory, if any

class CStreamFormatFactory_MULTI final : public CStreamFormatFactory_Base {
public:
    explicit CStreamFormatFactory_MULTI(IFactory* registry)
        : CStreamFormatFactory_Base(registry, false) {}
    ~CStreamFormatFactory_MULTI() override {
        std::lock_guard<std::mutex> guard(g_start_lock);
        if (g_factory == this) g_factory = nullptr;
        if (library_ != nullptr) library_->close();
        g_methods.store(nullptr);
    }

    // The format is offered at once; the codec library (and FFmpeg with it)
    // starts with the first stream that opens (StartLibrary).
    void Start() {
        std::lock_guard<std::mutex> guard(g_start_lock);
        g_factory = this;
        SetAvailable(true);
    }

    // Opens the codec module and starts the codec library, once; the methods,
    // null when the module cannot be opened, is not the expected version or
    // answers no method table. Called with g_start_lock held.
    const xCodecLibMethods* StartLibrary() {
        if (tried_) return g_methods.load();
        tried_ = true;
        const codec_module::SEntries* module = codec_module::Entries();
        if (module == nullptr) return nullptr;
        uint32_t version = 0;
        const int32_t answer = module->init(&version, &IgnoreLog);
        library_ = module;
        auto* methods = static_cast<const xCodecLibMethods*>(module->getMethod("xCodecLibMethods"));
        if (answer == 0 || version != XCODEC_LIB_VERSION || methods == nullptr) return nullptr;
        g_methods.store(methods);
        return methods;
    }

    IStreamFormat* CreateFormat() override {
        return new (std::nothrow) CStreamFormat_MULTI(registry_);
    }

private:
    bool tried_ = false;                               // guarded by g_start_lock
    const codec_module::SEntries* library_ = nullptr;  // started: closed with the factory
};

// The codec library's methods, started on the first call while the factory
// lives; null when it cannot start.
const xCodecLibMethods* Methods() {
    if (const xCodecLibMethods* methods = g_methods.load()) return methods;
    std::lock_guard<std::mutex> guard(g_start_lock);
    return g_factory != nullptr ? g_factory->StartLibrary() : nullptr;
}

IStreamFormatFactory* CreateFactory(IFactory* registry) {
    auto* factory = new (std::nothrow) CStreamFormatFactory_MULTI(registry);
    if (factory == nullptr) return nullptr;
    factory->Start();
    return factory;
}

struct SCodecKey {
    uint32_t first;
    uint32_t last;
    const char* key;
};

constexpr SCodecKey kCodecKeys[] = {
    {65536, 65561, "FMT<pcm>"},    {69632, 69660, "FMT<adpcm>"},   {73728, 73728, "FMT<amrnb>"},
    {73729, 73729, "FMT<amrwb>"},  {77824, 77825, "FMT<ra>"},      {86016, 86017, "FMT<mpeg>"},
    {86058, 86058, "FMT<mpeg>"},   {86018, 86018, "FMT<aac>"},     {86019, 86019, "FMT<ac3>"},
    {86020, 86020, "FMT<dts>"},    {86021, 86021, "FMT<vorbis>"},  {86023, 86023, "FMT<wma1>"},
    {86024, 86024, "FMT<wma2>"},   {86025, 86026, "FMT<mace>"},    {86028, 86028, "FMT<flac>"},
    {86031, 86031, "FMT<shn>"},    {86032, 86032, "FMT<alac>"},    {86034, 86034, "FMT<gsm>"},
    {86046, 86046, "FMT<gsm>"},    {86036, 86036, "FMT<cook>"},    {86038, 86038, "FMT<tta>"},
    {86041, 86041, "FMT<wv>"},     {86045, 86045, "FMT<mlp>"},     {86047, 86047, "FMT<atrac3>"},
    {86048, 86048, "FMT<ape>"},    {86052, 86052, "FMT<wmav>"},    {86053, 86053, "FMT<wmap>"},
    {86054, 86054, "FMT<wmal>"},   {86055, 86055, "FMT<atrac3+>"}, {86057, 86057, "FMT<sipr>"},
    {86060, 86060, "FMT<truehd>"}, {86061, 86061, "FMT<mp4als>"},  {86062, 86062, "FMT<atrac1>"},
    {86065, 86065, "FMT<aacl>"},   {86073, 86073, "FMT<ralf>"},    {86076, 86076, "FMT<opus>"},
    {86078, 86078, "FMT<tak>"},
};

// DSD codecs are told by the decoder's name: FFmpeg renumbered their ids
// between releases, so a fixed number would name other codecs.
bool IsDsdDecoder(const char* name) { return std::strncmp(name, "dsd_", 4) == 0; }

}  // namespace

const char* MultiCodecKey(uint32_t codecId) {
    for (const SCodecKey& k : kCodecKeys)
        if (codecId >= k.first && codecId <= k.last) return k.key;
    return nullptr;
}

struct SMultiDecoder {
    STrimState trim{};
    xCodecDecHandle* handle = nullptr;
    const xCodecLibMethods* methods = nullptr;  // the library's, as this decoder opened
    SReaderUser user;
    SSampleConverter converter;
    uint32_t sourceFrameBytes = 0;
    uint32_t codecId = 0;
};

CStreamFormat_MULTI::CStreamFormat_MULTI(IFactory* registry)
    : CStreamFormat_ReadOnly("FMT<multi>", registry) {}

CStreamFormat_MULTI::~CStreamFormat_MULTI() { DestroyDecoder(false); }

void CStreamFormat_MULTI::DestroyDecoder(bool forgetCallersFile) {
    if (decoder_ == nullptr) return;
    if (forgetCallersFile) decoder_->user.closeFile = false;
    const xCodecLibMethods* methods = g_methods.load();
    if (decoder_->handle != nullptr && methods != nullptr)
        methods->xCodecDecDestroy(decoder_->handle);
    delete decoder_;
    decoder_ = nullptr;
}

uint32_t CStreamFormat_MULTI::Open(const SStreamFormatRequest* request, uint32_t size) {
    if (Methods() == nullptr) return result::kLibraryNotFound;
    uint32_t answer = CheckRequest(this, request, size);
    if (answer != result::kOk) return answer;
    if (decoder_ != nullptr) return result::kNameExists;
    const bool url = oxa::strings::equals_nocase(request->source, "SRC<url>");
    if (!url) {
        answer = OpenSource(this, registry_, request->source, request->fileOrPath);
        if (answer != result::kOk) return answer;
    } else if (request->fileOrPath == nullptr) {
        return result::kBadArgument;
    }
    answer = OpenBody(request, url);
    if (answer != result::kOk) {
        DestroyDecoder(true);
        GiveUpFile(this);
    }
    return answer;
}

uint32_t CStreamFormat_MULTI::OpenBody(const SStreamFormatRequest* request, bool url) {
    if (!url) {
        const uint32_t refused = RefuseDamagedHeaders(file_);
        if (refused != result::kOk) return refused;
    }
    const bool callersFile = oxa::strings::equals_nocase(request->source, kSourceStreamFile);
    decoder_ = new (std::nothrow) SMultiDecoder();
    if (decoder_ == nullptr) return result::kNoMemory;
    SMultiDecoder& d = *decoder_;
    d.methods = g_methods.load();
    if (d.methods == nullptr) return result::kLibraryNotFound;  // the factory has ended

    if (callersFile) {
        d.user.file = file_;
        xCodecIO io{&ReaderRead, &ReaderWrite, file_->IsSeekable() ? &ReaderSeek : nullptr,
                    &ReaderClose};
        d.handle = d.methods->xCodecDecCreate(&io);
    } else {
        d.handle = d.methods->xCodecDecCreate(nullptr);
    }
    if (d.handle == nullptr) return Fail(result::kThirdPartyFailed, "failed creating decoder");

    info_.decoded = kUnsetAudioFormat;
    info_.decoded.sampleKind = kSampleKindFloat;
    info_.decoded.bitsPerSample = 32;
    const int32_t config = kConfigFloat;
    if (d.methods->xCodecDecConfigure(d.handle, &config) == 0)
        return Fail(result::kThirdPartyFailed,
                    "failed setting configuration parameters to decoder");

    const int32_t opened =
        callersFile ? d.methods->xCodecDecCreateFd(d.handle, &d.user, file_->GetAttachedText())
                    : d.methods->xCodecDecCreateFd(d.handle, const_cast<void*>(request->fileOrPath),
                                                   nullptr);
    if (opened == 0) return result::kNotFound;

    xDecStreamInfo si;
    if (d.methods->xCodecDecGetInfo(d.handle, &si, sizeof(si), 0) == 0)
        return result::kThirdPartyFailed;
    d.codecId = static_cast<uint32_t>(si.codec_id);
    si.codec_name[sizeof(si.codec_name) - 1] = '\0';

    SAudioFormat& decoded = info_.decoded;
    if (si.sample_type >= 0 && si.sample_type <= 2) decoded.sampleKind = si.sample_type;
    decoded.bitsPerSample = static_cast<uint16_t>(si.sample_bits > 0 ? si.sample_bits : 0);
    decoded.sampleRate = si.sample_rate > 0 ? static_cast<uint32_t>(si.sample_rate) : 0;
    decoded.channels = si.channels > 0 ? static_cast<uint32_t>(si.channels) : 0;
    int64_t length = -1;
    if (si.duration_ms > 0 && decoded.sampleRate != 0)
        length =
            static_cast<int64_t>(static_cast<double>(decoded.sampleRate) * si.duration_ms / 1000.0);
    if (url && IsPlaylistUrl(static_cast<const char*>(request->fileOrPath))) length = -1;
    decoded.totalFrames = length;
    NormalizeAudioFormat(&decoded, nullptr);
    if (decoded.sampleKind < 0 || decoded.bitsPerSample == 0 || decoded.sampleRate == 0 ||
        decoded.channels == 0 || decoded.bitsPerSample % 8 != 0)
        return Fail(result::kUnsupportedFormat, "invalid PCM format");
    const uint32_t playable = CheckPlayableRate(name_, decoded.sampleRate, openFlags_);
    if (playable != result::kOk) return playable;
    SAudioFormat& stored = info_.stored;
    stored = decoded;
    if (si.source_bits > 0) stored.bitsPerSample = static_cast<uint16_t>(si.source_bits);
    if (IsDsdDecoder(si.codec_name)) {
        // The codec counts the bits packed eight to a byte; the track itself
        // is one bit at eight times that rate (DSD64: 2.8224 MHz).
        stored.sampleKind = kSampleKindSigned;
        stored.bitsPerSample = 1;
        stored.validBits = 0;
        stored.sampleRate = decoded.sampleRate * 8;
    }
    NormalizeAudioFormat(&stored, nullptr);
    d.sourceFrameBytes = decoded.channels * decoded.bitsPerSample / 8;

    if ((openFlags_ & kOpenDescribeOnly) == 0) {
        if (!IsConvertibleLayout(decoded))
            return Fail(result::kUnsupportedFormat, "invalid PCM format");
        SetupConverter(&d.converter, &decoded);
    }

    const uint32_t uncompressed = stored.sampleRate * stored.channels * stored.bitsPerSample;
    switch (d.codecId) {
        case kCodecFlac:
        case kCodecAlac:
        case kCodecWavPack:
        case kCodecApe:
        case kCodecWmaLossless:
            info_.bitRate = uncompressed;
            break;
        default:
            info_.bitRate = si.bit_rate > 0 ? static_cast<uint32_t>(si.bit_rate) : uncompressed;
    }
    if (si.frame_size > 0 && si.frame_size <= 1 << 20)
        decoded.blockAlign *= static_cast<uint32_t>(si.frame_size);

    if (IsDsdDecoder(si.codec_name))
        SetName("FMT<dsd>");
    else
        SetName(MultiCodecKey(d.codecId));

    // Tags, and with them the own-file gapless record.
    STagGaplessInfo tagGapless{};
    bool tagTotal = false;
    if (tags_ != nullptr && (openFlags_ & kOpenNoTags) == 0) {
        bool ownFirst = d.codecId == kCodecMp3 || d.codecId == kCodecTta ||
                        d.codecId == kCodecWavPack || d.codecId == kCodecApe;
        bool haveTags = ownFirst && ReadOwnFileTags(&tagGapless);
        // DTS is mostly carried in WAVE files, whose INFO and ID3 chunks hold the tags.
        if (!haveTags && d.codecId == kCodecDts) haveTags = ReadRiffTags();
        if (!haveTags) {
            static const char* const kKeys[13] = {
                "TNID__TITLE", "TNID__ARTIST",    "TNID__PERFORMER",   "TNID__COMPOSER",
                "TNID__ALBUM", "TNID__PARTOFSET", "TNID__TRACKNUMBER", "TNID__DATE",
                "TNID__GENRE", "TNID__CUESHEET",  "TNID__LYRICS",      "TNID__DESCRIPTION",
                "TNID__RATING"};
            // The record's order: title, artist, performer, composer, album,
            // part of set, track, date, genre, cue sheet, lyrics, description, rating.
            const char* texts[13] = {
                si.title, si.artist, si.album_artist, si.composer, si.album,   si.disc,  si.track,
                si.year,  si.genre,  si.cuesheet,     si.lyrics,   si.comment, si.rating};
            // Added in the order title, artist, performer, composer, album,
            // part of set, genre, track number, date, cue sheet, lyrics,
            // description, rating.
            static const int kOrder[13] = {0, 1, 2, 3, 4, 5, 8, 6, 7, 9, 10, 11, 12};
            for (int i : kOrder)
                if (texts[i] != nullptr) IUtil::TagAddStringC(tags_, kKeys[i], texts[i], 0, 1);
            if (std::fabs(si.track_gain) > 0.000001f) {
                info_.gain.track_gain = si.track_gain;
                info_.gain.flags |= kGainTrack;
            }
            if (std::fabs(si.album_gain) > 0.000001f) {
                info_.gain.album_gain = si.album_gain;
                info_.gain.flags |= kGainAlbum;
            }
            if ((openFlags_ & kOpenNoPictures) == 0) {
                for (uint32_t type = 0; type < 21; ++type) {
                    if (type == 1 || type == 2 || type == 17) continue;
                    if ((si.picture_mask & (1u << type)) == 0) continue;
                    const xDecPicture& p = si.pictures[type];
                    if (p.data != nullptr && p.size != 0 && p.size < kMaxPictureBytes)
                        AddPictureTag(tags_, type, nullptr, p.data, p.size);
                }
                const uint32_t blocks = si.picture_block_count < 21 ? si.picture_block_count : 21;
                for (uint32_t i = 0; i < blocks; ++i)
                    if (si.picture_blocks[i] != nullptr)
                        AddPictureBlockTag(tags_, si.picture_blocks[i]);
            }
            if (si.title == nullptr || si.artist == nullptr || si.album == nullptr)
                ReadOwnFileTags(&tagGapless);
        }
        tagTotal = tagGapless.sample_count != 0;
    }

    // Gapless trimming. When FFmpeg already drops the container's priming samples (MP4 edit
    // list, LAME/Xing header) its output is trimmed: a cut of our own on top would lose real
    // samples, so the stream is delivered as the codec library gives it (which also ends an MP4
    // stream at its container's length). AAC without gapless information (ADTS) has no delay
    // that could be known: a guess would cut real samples at the start or the end, so such a
    // stream is delivered whole, as ffmpeg decodes it.
    const int64_t delay = si.decoder_delay;
    auto nonNegative = [](int64_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v); };
    if (si.library_skip != 0) {
        // no cut of our own
    } else if (tagTotal) {
        SetGaplessTrim(this, nonNegative(delay + tagGapless.encoder_delay),
                       nonNegative(int64_t{tagGapless.encoder_padding} - delay),
                       tagGapless.sample_count, kGaplessCut);
    } else if (si.gapless_total != 0) {
        SetGaplessTrim(this, nonNegative(int64_t{si.gapless_delay} + delay),
                       nonNegative(int64_t{si.gapless_padding} - delay), si.gapless_total,
                       kGaplessCut);
    } else if (d.codecId == kCodecMp3) {
        const int64_t assumed = 528;
        const uint32_t mode = kGaplessCut | kGaplessLeadingSilence | kGaplessTrailingSilence;
        const uint32_t start = nonNegative(assumed + delay);
        const uint32_t end = nonNegative(-delay);
        const int64_t total = length - int64_t{start} - int64_t{end};
        SetGaplessTrim(this, start, end, static_cast<uint64_t>(total < 0 ? 0 : total), mode);
    }
    InitTrimState(&d.trim, this, decoded.blockAlign);
    SetTotalFrames(this, decoded.totalFrames);
    ResetStatus(this, 0);
    info_.unitValue = kUnitValueCompressed;
    d.user.closeFile = true;
    return result::kOk;
}

bool CStreamFormat_MULTI::ReadOwnFileTags(STagGaplessInfo* gapless) {
    ReadTagsFn readTags = g_plugin.ReadTags();
    if (file_ == nullptr || !file_->IsSeekable() || readTags == nullptr || tags_ == nullptr)
        return false;
    const int64_t position = file_->Tell();
    file_->Seek(0, ovix::kSeekBegin);
    STagGainInfo gain{};
    const uint32_t answer =
        readTags(tags_, file_, 0, (openFlags_ & kOpenNoPictures) != 0, &gain, gapless, nullptr);
    if (gain.flags != 0) info_.gain = gain;
    file_->Seek(position, ovix::kSeekBegin);
    return answer == 0 && tags_->GetCount() != 0;
}

// The tags of the format's own file walked as RIFF WAVE by the WAV chunk
// reader; true when the walk succeeded (the file is RIFF WAVE). The file
// position is restored: a caller's file is also the codec library's.
bool CStreamFormat_MULTI::ReadRiffTags() {
    if (file_ == nullptr || !file_->IsSeekable() || tags_ == nullptr) return false;
    const int64_t position = file_->Tell();
    if (position < 0 || !file_->Seek(0, ovix::kSeekBegin)) return false;
    SWavChunkState chunks;
    STagGainInfo gain{};
    const uint32_t answer =
        ReadWavChunks(&chunks, file_, tags_, openFlags_ & kOpenNoPictures, &gain);
    if (gain.flags != 0) info_.gain = gain;
    file_->Seek(position, ovix::kSeekBegin);
    return answer == result::kOk;
}

uint32_t CStreamFormat_MULTI::Decode(uint8_t* out, uint32_t capacity, bool* atEnd,
                                     bool* stoppedShort) {
    SMultiDecoder& d = *decoder_;
    const uint32_t block = info_.decoded.blockAlign != 0 ? info_.decoded.blockAlign : 1;
    const uint32_t targetFrameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    uint32_t done = 0;
    while (capacity - done >= block) {
        uint32_t frames = (capacity - done) / targetFrameBytes;
        void* into = out + done;
        if (d.converter.needed) {
            if (!GrowConverterBuffer(&d.converter, frames) && d.converter.capacityFrames == 0) {
                *stoppedShort = true;
                break;
            }
            if (frames > d.converter.capacityFrames) frames = d.converter.capacityFrames;
            into = d.converter.buffer;
        }
        uint32_t bytes = 0;
        const int32_t answer =
            d.methods->xCodecDecProcess(d.handle, into, frames * d.sourceFrameBytes, &bytes);
        if (answer == kProcessFailed) {
            Fail(result::kReadFailed, "MULTI: Read() error in stream");
            *stoppedShort = true;
            break;
        }
        uint32_t got = bytes / d.sourceFrameBytes;
        if (got > frames) got = frames;
        if (d.converter.needed && got != 0)
            ConvertSamples(d.converter, reinterpret_cast<bus_sample_t*>(out + done),
                           d.converter.buffer, got);
        done += got * targetFrameBytes;
        if (answer == kProcessEnd) {
            *atEnd = true;
            break;
        }
        if (got == 0) {
            Fail(result::kReadFailed, "MULTI: Read() returned 0, check decoder logic");
            *stoppedShort = true;
            break;
        }
    }
    return done;
}

uint32_t CStreamFormat_MULTI::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    const uint32_t seek = ApplyPendingSeek(this);
    if (seek == 0) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (decoder_ == nullptr || request->buffer == nullptr) return 0;
    if (seek == 1) ResetTrimState(&decoder_->trim, this);
    const uint32_t frameBytes = info_.decoded.channels * info_.decoded.bitsPerSample / 8;
    auto* out = static_cast<uint8_t*>(request->buffer);
    for (;;) {
        bool atEnd = false, stoppedShort = false;
        uint32_t bytes = Decode(out, request->capacity, &atEnd, &stoppedShort);
        uint32_t flags = 0;
        if (atEnd) flags |= kReadEnd;
        if (stoppedShort) {
            if (bytes == 0) return 0;
            flags |= kReadShort;
        }
        const uint32_t before = bytes;
        ApplyGaplessTrim(this, &decoder_->trim.record, out, &bytes, &flags, atEnd, true);
        if (bytes == 0 && before != 0 && (flags & kReadShort) != 0 && (flags & kReadEnd) == 0)
            continue;
        request->delivered = bytes;
        request->flags = flags;
        break;
    }
    AdvancePosition(this, request->delivered / frameBytes, true, true);
    if (request->delivered < request->capacity) request->flags |= kReadShort;
    return 1;
}

uint32_t CStreamFormat_MULTI::Seek(int64_t frame, int64_t* reached) {
    if (decoder_ == nullptr || info_.decoded.sampleRate == 0) return 0;
    const double seconds = static_cast<double>(frame) / info_.decoded.sampleRate;
    if (decoder_->methods->xCodecDecSeek(decoder_->handle, kSeekSeconds, seconds) == 0) return 0;
    ResetTrimState(&decoder_->trim, this);
    if (reached != nullptr) *reached = frame;
    return 1;
}

uint32_t CStreamFormat_MULTI::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const uint32_t bits = wanted->bitsPerSample;
    if ((wanted->sampleKind == kSampleKindSigned && (bits == 8 || bits == 16)) ||
        (wanted->sampleKind == kSampleKindFloat && (bits == 32 || bits == 64)))
        return result::kOk;
    if (nearest != nullptr) {
        static const uint16_t kWidths[4] = {8, 16, 32, 64};
        uint16_t best = kWidths[0];
        double bestDistance = 0;
        for (int i = 0; i < 4; ++i) {
            const double distance = bits == 0
                                        ? static_cast<double>(i)
                                        : std::fabs(1.0 - static_cast<double>(kWidths[i]) / bits);
            if (i == 0 || distance < bestDistance) {
                best = kWidths[i];
                bestDistance = distance;
            }
        }
        SAudioFormat suggestion = *wanted;
        suggestion.bitsPerSample = best;
        suggestion.validBits = 0;
        suggestion.sampleKind = best <= 16 ? kSampleKindSigned : kSampleKindFloat;
        NormalizeAudioFormat(nearest, &suggestion);
    }
    return result::kUnsupportedFormat;
}

// ---- plug-in entries ------------------------------------------------------------------------

uint32_t MULTIPluginInit(const SPluginInit* init, uint32_t size) {
    static const char* const kAlways[] = {
        "WMA", "XWMA", "AC3", "AAC", "ADTS", "M4A", "M4B", "M4R", "MOV", "AIFF", "AIF", "AIFC",
        "GSM", "AMR",  "DV",  "RM",  "RA",   "CAF", "OMA", "OAM", "OMG", "AA3",  "AEA", "AT3",
        "AT9", "MLP",  "AOB", "THD", "TTA",  "DTS", "VOB", "SHN", "ALS", "MKA",  "TAK", "SND"};
    static const char* const kVideo[] = {"3GP", "3GPP", "3G2", "AWB", "MPG", "MPEG", "M2V",
                                         "AVI", "MKV",  "M4V", "ASF", "MP4", "WEBM"};
    // The order of registration: the fixed list, DSF when free, the video
    // containers, then each of the others when free.
    static const char*
        list[sizeof(kAlways) / sizeof(*kAlways) + 1 + sizeof(kVideo) / sizeof(*kVideo) + 16 + 1];
    if (init == nullptr || init->factory == nullptr) return result::kInvalidHandle;
    IFactory* registry = init->factory;
    size_t n = 0;
    for (const char* e : kAlways) list[n++] = e;
    if (registry->FindFormatByExtension("DSF") == nullptr) list[n++] = "DSF";
    for (const char* e : kVideo) list[n++] = e;
    static const char* const kUnclaimedOrder[] = {"MP1", "MP2",  "MP3",  "MPA",  "M2A", "APE",
                                                  "OGG", "OGA",  "FLAC", "OPUS", "AU",  "WV",
                                                  "MPC", "MPC8", "MP+",  "MPP"};
    for (const char* e : kUnclaimedOrder)
        if (registry->FindFormatByExtension(e) == nullptr) list[n++] = e;
    list[n] = nullptr;
    static const SFormatRegistration kRegistration = {
        "FMT<multi>", list, nullptr, 0, "MULTI", "   !! audio format: MULTI failed", true};
    return g_plugin.Start(init, size, kRegistration, &CreateFactory);
}

void MULTIPluginClose() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin

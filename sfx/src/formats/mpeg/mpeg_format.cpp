// MPEG audio reading and MP3 writing through the MPEG codec module.
#include "formats/mpeg/mpeg_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "formats/base/file_adapter.h"
#include "oxalib/memory.h"
#include "oxalib/text.h"
#include "sfx/result.h"
#include "sfx/tag_item.h"

namespace ovix::OVIX_SFX_NS::plugin {

namespace {

// The single plug-in object of this module: MPEGPlugin_Init starts it, the factory lambda there
// asks it for the tag reader, and MPEGPlugin_Close closes it.
CFormatPlugin g_plugin;

// LAME's final flush can give up to this many bytes at once.
constexpr uint32_t kFlushRoom = 16384;

// ---- reader adapters (user value: the format's IFile) -----------------------------------------

ovix::IFile* FileOf(int64_t user) {
    // -1 is the user value that stands for no file; any other value is the IFile pointer that
    // OpenBody passed to xMpegDecCreateFd, turned back into a pointer.
    return user == -1 ? nullptr : reinterpret_cast<ovix::IFile*>(static_cast<intptr_t>(user));
}

int32_t IoRead(int64_t user, void* buffer, uint32_t bytes) {
    return static_cast<int32_t>(file_adapter::Read(FileOf(user), buffer, bytes));
}

// This table serves the decoder alone, which has nothing to write. The encoder hands its bytes
// back in a buffer, and WriteFile puts them into the file.
int32_t IoWrite(int64_t, const void*, uint32_t) { return -1; }

// The new position, -1 on failure.
int64_t IoSeek(int64_t user, int64_t offset, int32_t origin) {
    // The adapter only reports success or failure, so the new position has to be asked for
    // separately with Tell.
    ovix::IFile* file = FileOf(user);
    return file_adapter::Seek(file, offset, origin) ? file->Tell() : -1;
}

// The file stays open: the base releases the format's own file, and a file
// the caller handed in stays the caller's, also after a failed Open.
int32_t IoClose(int64_t user) { return user == -1 ? -1 : 0; }

// The order of the entries must match the fields of xMpegIo: read, write, seek, close. The table
// is static, so its address stays valid for as long as any decoder lives.
const xMpegIo kReaderIo = {IoRead, IoWrite, IoSeek, IoClose};

// CheckReadFormat offers only these rates. The first entry doubles as the answer to a request that
// leaves the rate at 0.
constexpr uint32_t kReadRates[] = {16000, 22050, 24000, 32000, 44100, 48000};
// The encoder writes MPEG-1 at 32 to 48 kHz, MPEG-2 at 16 to 24 kHz and
// MPEG-2.5 at 8 to 12 kHz.
constexpr uint32_t kWriteRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Distance of the candidate from the wanted value as a share of the wanted value. It divides by
// wanted, so callers must deal with 0 before they get here, as both format checks do.
double Ratio(double candidate, double wanted) {
    const double r = 1.0 - candidate / wanted;
    return r < 0 ? -r : r;
}

// Linear search for the entry with the smallest relative distance. For a wanted 40000 in the write
// rates, 32000 is off by 0.2 and 44100 by about 0.1, so 44100 wins. The comparison is strict, so
// on a tie the earlier entry stays.
template <size_t N>
uint32_t Closest(const uint32_t (&list)[N], uint32_t wanted) {
    uint32_t best = list[0];
    double bestDiff = Ratio(list[0], wanted);
    for (size_t i = 1; i < N; ++i) {
        const double d = Ratio(list[i], wanted);
        if (d < bestDiff) {
            bestDiff = d;
            best = list[i];
        }
    }
    return best;
}

bool InList(const uint32_t* list, size_t n, uint32_t v) {
    return std::find(list, list + n, v) != list + n;
}

// The bytes and the sample rate of the layer III frame whose header this is
// (the encoder writes no other); false for anything else or a free-format
// bit rate, whose size the header does not give.
bool LayerThreeFrameSize(const uint8_t* header, uint32_t* bytes, uint32_t* rate) {
    // Both tables have 15 entries because index 15 is refused below, before either is read. Index
    // 0 is refused too and only keeps the positions aligned.
    static constexpr uint32_t kMpeg1Kbps[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                                112, 128, 160, 192, 224, 256, 320};
    static constexpr uint32_t kMpeg2Kbps[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                                64, 80, 96, 112, 128, 144, 160};
    static constexpr uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};
    const uint32_t h = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                       (uint32_t{header[2]} << 8) | header[3];
    const uint32_t version = (h >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const uint32_t layer = (h >> 17) & 3;    // 1: layer III
    const uint32_t kbpsIndex = (h >> 12) & 15;
    const uint32_t rateIndex = (h >> 10) & 3;
    // The eleven sync bits must all be set, and version 1 and rate index 3 are reserved values.
    // The outputs are written only after this test, so a caller must not use them when the result
    // is false.
    if ((h >> 21) != 0x7FF || version == 1 || layer != 1 || kbpsIndex == 0 || kbpsIndex == 15 ||
        rateIndex == 3)
        return false;
    const bool mpeg1 = version == 3;
    // Worked example: FF FB 90 00 is MPEG-1 with bit rate index 9 (128 kbit/s) and rate index 0
    // (44100 Hz), so the size is 144000 * 128 / 44100 = 417 bytes, or 418 with the padding bit
    // set. For MPEG-2 the rates are halved and for MPEG-2.5 quartered, for example 44100 to 22050
    // and 11025, and the factor is 72000.
    const uint32_t kbps = mpeg1 ? kMpeg1Kbps[kbpsIndex] : kMpeg2Kbps[kbpsIndex];
    *rate = kMpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    *bytes = (mpeg1 ? 144000 : 72000) * kbps / *rate + ((h >> 9) & 1);
    return true;
}

}  // namespace

// The method table is borrowed from the factory and may be null when the codec module did not
// start; Open and Create then answer kLibraryNotFound.
CStreamFormat_MPEG::CStreamFormat_MPEG(IFactory* registry, const xMpegLibMethodTable* methods,
                                       ReadTagsFn readTags)
    : CStreamFormat_Base(kMpegFormatKey, registry), methods_(methods), readTags_(readTags) {}

// Covers a format dropped without Finalize: the codec handles and buffers are released, but
// pending samples are not encoded.
CStreamFormat_MPEG::~CStreamFormat_MPEG() {
    DestroyDecoder();
    DestroyEncoder();
}

// Copes with a half-built decoder, because OpenBody can fail after any of its steps: each part is
// released only if it exists. Clearing the pointer makes a second call harmless and lets Open
// accept a new source.
void CStreamFormat_MPEG::DestroyDecoder() {
    if (decoder_ == nullptr) return;
    if (decoder_->handle != nullptr && methods_ != nullptr)
        methods_->xMpegDecDestroy(decoder_->handle);
    if (decoder_->leftover != nullptr) oxa::memory::aligned_free(decoder_->leftover);
    delete decoder_;
    decoder_ = nullptr;
}

// Works like DestroyDecoder and copes with an encoder that CreateBody left half built. It does not
// flush, so Finalize must take the last frames out of the encoder before it calls this.
void CStreamFormat_MPEG::DestroyEncoder() {
    if (encoder_ == nullptr) return;
    if (encoder_->handle != nullptr && methods_ != nullptr)
        methods_->xMpegEncDestroy(encoder_->handle);
    if (encoder_->output != nullptr) oxa::memory::aligned_free(encoder_->output);
    if (encoder_->tail != nullptr) oxa::memory::aligned_free(encoder_->tail);
    delete encoder_;
    encoder_ = nullptr;
}

// ---- reading ----------------------------------------------------------------------------------

uint32_t CStreamFormat_MPEG::Open(const SStreamFormatRequest* request, uint32_t size) {
    // One object either reads or writes: refuse turns the request down while a decoder or an
    // encoder exists. OpenBody returns on errors without cleaning up, and undo is the step that
    // removes the decoder it may have left.
    if (methods_ == nullptr) return result::kLibraryNotFound;
    auto refuse = [this] {
        return decoder_ != nullptr || encoder_ != nullptr ? result::kNameExists : result::kOk;
    };
    auto undo = [this] { DestroyDecoder(); };
    return OpenFromSource(
        request, size, refuse, [this] { return OpenBody(); }, undo);
}

uint32_t CStreamFormat_MPEG::OpenBody() {
    const bool seekable = file_->IsSeekable();
    // An MP4 file has "ftyp" at bytes 4 to 7, and a decoder hunting for sync words could take its
    // contents for MPEG frames. The look needs a seekable source, since the eight bytes must be
    // given back by seeking to where they began.
    if (seekable) {
        uint8_t head[8] = {};
        const int64_t at = file_->Tell();
        const uint32_t got = file_->Read(head, 8);
        file_->Seek(at, ovix::kSeekBegin);
        if (got == 8 && std::memcmp(head + 4, "ftyp", 4) == 0) return result::kUnsupportedFormat;
    }

    // Stays all zero when no tags are read. A sample_count of 0 then means that the tags say
    // nothing about gapless playback, which the scan setting and the trimming below both test.
    STagGaplessInfo tagGapless = {};
    uint64_t lengthMs = 0;
    if (seekable && (openFlags_ & kOpenNoTags) == 0 && readTags_ != nullptr && tags_ != nullptr)
        readTags_(tags_, file_, 0, (openFlags_ & kOpenNoPictures) != 0, &info_.gain, &tagGapless,
                  &lengthMs);

    decoder_ = new (std::nothrow) Decoder();
    if (decoder_ == nullptr) return result::kNoMemory;
    decoder_->handle = methods_->xMpegDecCreate(&kReaderIo);
    if (decoder_->handle == nullptr) {
        Fail(result::kThirdPartyFailed, "failed creating decoder");
        return result::kThirdPartyFailed;
    }
    // Output is float. The scan is skipped when the tags already give the sample count, as the
    // length is then known without it. A source that cannot seek is decoded as a stream.
    xMpegDecConfig config = {};
    config.output = xDEC_CFG_FLOAT;
    config.scan = (openFlags_ & 0x20) != 0 && tagGapless.sample_count == 0;
    config.keep_resync_limit = (openFlags_ & 0x10) != 0;
    config.stream = !seekable;
    if (!methods_->xMpegDecConfigure(decoder_->handle, &config)) {
        Fail(result::kThirdPartyFailed, "failed setting configuration parameters to decoder");
        return result::kThirdPartyFailed;
    }
    // The file travels as an integer user value, which FileOf turns back into a pointer in each
    // I/O callback. The file must therefore outlive the decoder handle.
    if (!methods_->xMpegDecCreateFd(decoder_->handle,
                                    static_cast<int64_t>(reinterpret_cast<intptr_t>(file_)), 0, 0))
        return result::kThirdPartyFailed;
    xMpegDecStreamInfo si = {};
    if (!methods_->xMpegDecGetInfo(decoder_->handle, &si, sizeof(si), xDEC_INFO_STREAM))
        return result::kThirdPartyFailed;
    if (si.layer == 1) return result::kUnsupportedFormat;

    SAudioFormat& d = info_.decoded;
    d.sampleKind = si.sample_type <= 2 ? static_cast<int32_t>(si.sample_type) : kSampleKindFloat;
    d.bitsPerSample = static_cast<uint16_t>(si.bytes_per_sample * 8);
    d.validBits = 0;
    d.channels = si.channels;
    d.sampleRate = si.sample_rate;
    d.channelMask = 0;
    d.totalFrames = si.length;
    NormalizeAudioFormat(&d, nullptr);
    d.blockAlign = si.block_bytes;
    info_.bitRate = si.bitrate;
    // These values are divisors and buffer sizes later on: ReadOnce measures free room in units of
    // block_bytes, and Read divides by the frame size. A zero must not get past this point.
    if (d.sampleKind == kSampleKindUnknown || d.bitsPerSample == 0 || d.sampleRate == 0 ||
        d.channels == 0 || si.block_bytes == 0) {
        Fail(result::kUnsupportedFormat, "invalid PCM format");
        return result::kUnsupportedFormat;
    }
    // blockBytes_ is the smallest room the decoder is given for a call in ReadOnce. It also marks
    // the format as ready, since Read refuses while it is 0.
    info_.stored = d;
    blockBytes_ = si.block_bytes;

    // Gapless trimming.
    const int64_t delay = si.decoder_delay;
    int64_t startCut, endCut, total;
    uint32_t mode = kGaplessCut;
    // The stream's own header comes first. With a decoder delay of 529, an encoder delay of 576, a
    // padding of 1105 and 46080 samples, the start cut is 1105, the end cut is 1105 - 529 = 576
    // and the total is 44399. The decoder delay shifts all audio later, so it adds to the start
    // and takes from the end.
    if (si.frame_samples > 0 && tagGapless.sample_count == 0) {
        startCut = std::max<int64_t>(0, delay + si.encoder_delay);
        endCut = std::max<int64_t>(0, int64_t{si.encoder_padding} - delay);
        total = si.frame_samples - startCut - endCut;
    } else if (tagGapless.sample_count != 0) {
        // The tags give the true sample count directly, so nothing is subtracted from it; only the
        // cuts are derived, in the same way as above.
        startCut = std::max<int64_t>(0, delay + tagGapless.encoder_delay);
        endCut = std::max<int64_t>(0, int64_t{tagGapless.encoder_padding} - delay);
        total = static_cast<int64_t>(tagGapless.sample_count);
    } else {
        // Without gapless data, a length from the tags may correct the decoder's estimate, but
        // only when both agree within 20 percent, either directly or with the tag ten times too
        // small. At 44100 Hz, 10000 ms is 441000 frames: an estimate of 450000 becomes 441000, one
        // of 4500000 becomes 4410000, and one of 900000 stays.
        if (lengthMs != 0) {
            const int64_t e = static_cast<int64_t>(uint64_t{d.sampleRate} * lengthMs / 1000);
            if (e > 0) {
                const double r = static_cast<double>(d.totalFrames) / static_cast<double>(e);
                const double r10 = r / 10.0;
                if (r >= 0.8 && r <= 1.2)
                    d.totalFrames = e;
                else if (r10 >= 0.8 && r10 <= 1.2)
                    d.totalFrames = 10 * e;
            }
        }
        // No delay is known here, so 528 samples are assumed on top of the decoder's: a delay of
        // 529 gives a start cut of 1057, and one below -528 gives 0. As the cuts are a guess, the
        // mode also asks for silence handling at both ends.
        startCut = std::max<int64_t>(-528, delay) + 528;
        endCut = std::max<int64_t>(0, -delay);
        total = d.totalFrames - startCut - endCut;
        mode = kGaplessCut | kGaplessLeadingSilence | kGaplessTrailingSilence;
    }
    // The cuts can exceed the length of a very short stream. A negative total would turn into a
    // huge count in the unsigned cast below.
    if (total < 0) total = 0;
    // The cuts above are Layer III's: its decoder's delay and the encoder
    // delay of an MP3 encoder. A Layer II stream has neither; cut, it would
    // lose its first 24 ms of audio. It plays whole, as its reference
    // decoder gives it.
    if (si.layer == 2) startCut = endCut = 0;
    // The cuts are held as 64-bit values and limited here, because the trim record takes 32 bits
    // and a plain cast would wrap.
    SetGaplessTrim(this, static_cast<uint32_t>(std::min<int64_t>(startCut, UINT32_MAX)),
                   static_cast<uint32_t>(std::min<int64_t>(endCut, UINT32_MAX)),
                   static_cast<uint64_t>(total), mode);
    InitTrimState(&decoder_->trim, this, blockBytes_);
    ResetStatus(this, 0);
    info_.unitValue = kUnitValueCompressed;
    return result::kOk;
}

// Fills the leftover buffer with the audio that follows what ReadOnce has just decoded, so that
// the end of the stream is noticed before that audio is handed out. False with failed unset means
// that there was no room or memory, and ReadOnce carries on without look-ahead. False with failed
// set is a decoding error that ends the read.
bool CStreamFormat_MPEG::DecodeAhead(bool* ended, bool* failed) {
    Decoder& dec = *decoder_;
    STrimState& trim = dec.trim;
    // Room for the look-ahead plus one frame the decoder may need whole.
    const uint64_t want = uint64_t{trim.lookAheadSize} + blockBytes_;
    if (want > 0x7FFFFFFFu) return false;
    // The old contents are not copied into the larger buffer: ReadOnce calls this only while
    // leftoverBytes is 0. The new block is allocated first, so the old one survives a failed
    // allocation.
    if (dec.leftoverCapacity < want) {
        uint8_t* grown =
            static_cast<uint8_t*>(oxa::memory::aligned_allocate(static_cast<size_t>(want), 16));
        if (grown == nullptr) return false;
        if (dec.leftover != nullptr) oxa::memory::aligned_free(dec.leftover);
        dec.leftover = grown;
        dec.leftoverCapacity = static_cast<uint32_t>(want);
    }
    uint32_t have = 0;
    bool end = false;
    while (have < trim.lookAheadSize) {
        uint32_t n = 0;
        const int r = methods_->xMpegDecProcess(dec.handle, dec.leftover + have,
                                                dec.leftoverCapacity - have, &n);
        // Result 2 is the end of the stream and may still bring bytes. Result 1 counts as progress
        // only with bytes; without them the loop would never finish, so that case is treated as an
        // error.
        if (r == 2) {
            have += std::min(n, dec.leftoverCapacity - have);
            end = true;
            break;
        }
        if (r == 1 && n > 0) {
            have += std::min(n, dec.leftoverCapacity - have);
            continue;
        }
        Fail(result::kReadFailed, r == 1 ? "MPEG: Read() returned 0, check decoder logic"
                                         : "MPEG: Read() error in stream");
        *failed = true;
        return false;
    }
    if (end) {
        const SAudioFormat& f = info_.decoded;
        const uint32_t frameBytes = f.channels * f.bitsPerSample / 8;
        uint32_t bytes = have, flags = 0;
        // Trims the end of the data held back, so bytes can become smaller than have.
        ApplyGaplessTrim(this, &trim.record, dec.leftover, &bytes, &flags, true, true);
        // What was cut here must not be cut again from the block ReadOnce is about to deliver.
        // With 8-byte frames, 9216 bytes trimmed to 4608 means 576 frames removed, and a remaining
        // padding of 700 drops to 124. The min keeps the unsigned value from wrapping.
        const uint32_t removed = frameBytes != 0 ? (have - bytes) / frameBytes : 0;
        trim.record.encoder_padding -= std::min(trim.record.encoder_padding, removed);
        trim.endReached = true;
        dec.leftoverBytes = bytes;
        // Nothing is left after trimming, so the block already decoded by ReadOnce is the last one
        // and must carry the end flag.
        if (bytes == 0) *ended = true;
    } else {
        dec.leftoverBytes = have;
    }
    return true;
}

// One pass of Read: it hands out leftover bytes first, then decodes straight into the caller's
// buffer, looks ahead when the end is near, and trims last. It returns 0 on failure. A pass may
// succeed with nothing delivered when trimming removed it all, and Read then repeats it.
uint32_t CStreamFormat_MPEG::ReadOnce(SStreamReadRequest* request) {
    Decoder& dec = *decoder_;
    uint8_t* out = static_cast<uint8_t*>(request->buffer);
    const uint32_t capacity = request->capacity;
    uint32_t delivered = 0;
    bool ended = false;

    // Audio decoded ahead comes before anything new from the decoder. If the buffer takes 4000 of
    // 9216 bytes, the other 5216 move to the front for the next call, and no decoding happens in
    // this pass. The end is reported only when the last leftover byte goes out.
    if (dec.leftoverBytes != 0) {
        const uint32_t n = std::min(dec.leftoverBytes, capacity);
        std::memcpy(out, dec.leftover, n);
        dec.leftoverBytes -= n;
        if (dec.leftoverBytes != 0) std::memmove(dec.leftover, dec.leftover + n, dec.leftoverBytes);
        delivered = n;
        if (dec.leftoverBytes == 0 && dec.trim.endReached) ended = true;
    } else if (dec.trim.endReached) {
        ended = true;
    }
    if (!ended && dec.leftoverBytes == 0) {
        // A buffer smaller than one decoder block cannot make progress, so the read fails. If
        // leftovers have already filled part of it, the pass succeeds with those.
        if (capacity - delivered < blockBytes_ && delivered == 0) return 0;
        while (capacity - delivered >= blockBytes_) {
            uint32_t n = 0;
            const int r =
                methods_->xMpegDecProcess(dec.handle, out + delivered, capacity - delivered, &n);
            // The last call may bring data along with the end. endReached is remembered in the
            // trim state, so the next pass does not call the decoder again.
            if (r == 2) {
                delivered += std::min(n, capacity - delivered);
                ended = true;
                dec.trim.endReached = true;
                break;
            }
            if (r == 1 && n > 0) {
                delivered += std::min(n, capacity - delivered);
                continue;
            }
            Fail(result::kReadFailed, r == 1 ? "MPEG: Read() returned 0, check decoder logic"
                                             : "MPEG: Read() error in stream");
            return 0;
        }
    }

    // Decode ahead near the end so that the end cut can be taken from data
    // not yet delivered.
    const SStreamFormatStatus status = Status();
    // Looks ahead only once the position has reached lookAheadStart, where 0 turns it off. The
    // leftover buffer must be empty because DecodeAhead overwrites it from the start, and after
    // the end there is nothing more to decode.
    if (info_.gapless.gapless != 0 && dec.trim.lookAheadStart >= 1 &&
        status.currentFrame >= dec.trim.lookAheadStart && dec.leftoverBytes == 0 && !ended &&
        !dec.trim.endReached) {
        bool failed = false;
        DecodeAhead(&ended, &failed);
        if (failed) return 0;
    }

    uint32_t flags = ended ? kReadEnd : 0;
    // Trims the output in place and lowers delivered to match. This comes after the look-ahead,
    // since ended and the remaining padding may have changed there.
    if (info_.gapless.gapless != 0)
        ApplyGaplessTrim(this, &dec.trim.record, out, &delivered, &flags, ended, true);
    request->delivered = delivered;
    request->flags = flags;
    return 1;
}

// Applies a waiting seek, runs ReadOnce until there is something to report, then moves the
// position and refreshes the bit rate. The result is 1 on success, also at the end of the stream,
// which shows only as kReadEnd in the flags.
uint32_t CStreamFormat_MPEG::Read(SStreamReadRequest* request) {
    if (request == nullptr) return 0;
    request->delivered = 0;
    request->flags = 0;
    if (request->capacity == 0 || request->buffer == nullptr) return 0;
    if (decoder_ == nullptr || methods_ == nullptr || blockBytes_ == 0) return 0;
    // A result of 0 is a failed seek. After a result of 1 the stream continues from another place,
    // so the trim state must be set up again before decoding.
    const uint32_t sought = ApplyPendingSeek(this);
    if (sought == 0) return 0;
    if (sought == 1) ResetTrimState(&decoder_->trim, this);

    // Trimming may take everything a pass decoded; go on until something is
    // delivered or the stream ends (each pass decodes or ends).
    for (;;) {
        if (ReadOnce(request) == 0) return 0;
        // Goes round again only when nothing was delivered, the end was not reached and trimming
        // marked the pass as short. Any other empty pass is returned as it is.
        if (request->delivered != 0 || (request->flags & kReadEnd) != 0 ||
            (request->flags & kReadShort) == 0)
            break;
    }
    const SAudioFormat& f = info_.decoded;
    const uint32_t frameBytes = f.channels * f.bitsPerSample / 8;
    // Counts frames after trimming, so the position follows what the caller received and not what
    // was decoded: 4608 bytes of stereo float are 576 frames.
    if (frameBytes != 0) AdvancePosition(this, request->delivered / frameBytes, true, true);
    if (request->delivered < request->capacity) request->flags |= kReadShort;
    // With a variable bit rate the value changes along the stream, so it is asked for after each
    // read. If the query fails, the previous value stays.
    uint32_t bitrate = 0;
    if (methods_->xMpegDecGetInfo(decoder_->handle, &bitrate, sizeof(bitrate), xDEC_INFO_BITRATE))
        info_.bitRate = bitrate;
    return 1;
}

// The decoder may land on another frame than the one asked for, so the position it returns goes
// into reached. On failure the leftovers and the trim state are untouched.
uint32_t CStreamFormat_MPEG::Seek(int64_t frame, int64_t* reached) {
    if (decoder_ == nullptr || methods_ == nullptr) return 0;
    const int64_t at = methods_->xMpegDecSeek(decoder_->handle, frame, xSEEK_SAMPLES);
    if (at < 0) return 0;
    ResetTrimState(&decoder_->trim, this);
    // The audio decoded ahead belongs to the old position; kept, it would be played before the
    // data at the new one.
    decoder_->leftoverBytes = 0;
    if (reached != nullptr) *reached = at;
    return 1;
}

// Says whether the wanted format is among those offered: 16 or 24 bit signed or 32 bit float, at a
// listed rate. Otherwise it fills nearest, if given, and still returns kUnsupportedFormat, so the
// caller has to ask again with the proposal.
uint32_t CStreamFormat_MPEG::CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    const uint32_t bits = wanted->bitsPerSample;
    const bool kindOk = (wanted->sampleKind == kSampleKindSigned && (bits == 16 || bits == 24)) ||
                        (wanted->sampleKind == kSampleKindFloat && bits == 32);
    if (kindOk && InList(kReadRates, 6, wanted->sampleRate)) return result::kOk;
    if (nearest != nullptr) {
        static constexpr uint32_t kBits[] = {16, 24, 32};
        SAudioFormat n = *wanted;
        // The kind follows from the chosen width, so the proposal is a valid pair. A request for 8
        // bit at 8000 Hz leads to 16 bit signed at 16000 Hz. Zero fields get a default, since
        // Closest divides by the wanted value.
        n.bitsPerSample = static_cast<uint16_t>(bits == 0 ? 16 : Closest(kBits, bits));
        n.sampleKind = n.bitsPerSample == 32 ? kSampleKindFloat : kSampleKindSigned;
        n.validBits = 0;
        n.sampleRate =
            wanted->sampleRate == 0 ? kReadRates[0] : Closest(kReadRates, wanted->sampleRate);
        NormalizeAudioFormat(nearest, &n);
    }
    return result::kUnsupportedFormat;
}

// Same contract as CheckReadFormat, but stricter, because EncodePcm passes its input on as 16-bit
// samples: only 16-bit signed with one or two channels is accepted. A request for 24 bit, 96000 Hz
// and 6 channels is answered with 16 bit, 48000 Hz and 2 channels.
uint32_t CStreamFormat_MPEG::CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    if (wanted->sampleKind == kSampleKindSigned && wanted->bitsPerSample == 16 &&
        InList(kWriteRates, std::size(kWriteRates), wanted->sampleRate) &&
        (wanted->channels == 1 || wanted->channels == 2))
        return result::kOk;
    if (nearest != nullptr) {
        static constexpr uint32_t kChannels[] = {1, 2};
        SAudioFormat n = *wanted;
        n.sampleKind = kSampleKindSigned;
        n.bitsPerSample = 16;
        n.validBits = 0;
        n.sampleRate =
            wanted->sampleRate == 0 ? kWriteRates[0] : Closest(kWriteRates, wanted->sampleRate);
        n.channels = wanted->channels == 0 ? 1 : Closest(kChannels, wanted->channels);
        NormalizeAudioFormat(nearest, &n);
    }
    return result::kUnsupportedFormat;
}

// ---- writing ----------------------------------------------------------------------------------

uint32_t CStreamFormat_MPEG::Create(const SStreamFormatRequest* request, uint32_t size) {
    // The counterpart of Open, with the same arrangement: refuse takes over the target and is told
    // whether this object is already in use, CreateBody builds the encoder, and undo removes it.
    if (methods_ == nullptr) return result::kLibraryNotFound;
    auto refuse = [&] {
        return TakeWriteTarget(request, decoder_ != nullptr || encoder_ != nullptr);
    };
    auto undo = [this] { DestroyEncoder(); };
    return CreateToTarget(
        request, size, refuse, [this] { return CreateBody(); }, undo);
}

uint32_t CStreamFormat_MPEG::CreateBody() {
    info_.decoded = target_.format;
    SMpegEncoderSettings s = MpegDefaultSettings();
    if (target_.encoderParams != nullptr && target_.encoderParamsSize != 0) {
        // The caller's block may be shorter than the structure; fields it does not reach keep
        // their defaults, and extra bytes are ignored. The key pointer must have been copied whole
        // before it can be compared, and the key must name this format.
        const uint32_t take =
            std::min<uint32_t>(target_.encoderParamsSize, sizeof(SMpegEncoderSettings));
        std::memcpy(&s, target_.encoderParams, take);
        if (take < sizeof(const char*) || !oxa::strings::equals_nocase(s.key, kMpegFormatKey))
            return result::kBadArgument;
    }

    // Without a nominal rate one is derived from the limits: 128000 and 192000 give 160000, a
    // maximum of 320000 alone gives 280000, and a minimum alone is used as it is. With none of
    // them the result is 0.
    uint32_t bitrate = target_.nominalBitRate;
    if (bitrate == 0) {
        if (target_.minBitRate != 0 && target_.maxBitRate != 0)
            bitrate = (target_.minBitRate + target_.maxBitRate) / 2;
        else if (target_.maxBitRate != 0)
            bitrate = static_cast<uint32_t>(0.875 * target_.maxBitRate);
        else
            bitrate = target_.minBitRate;
    }

    const SAudioFormat& f = target_.format;
    xMpegEncConfig c = {};
    c.channels = static_cast<int32_t>(f.channels);
    c.in_rate = static_cast<int32_t>(f.sampleRate);
    c.out_rate = static_cast<int32_t>(s.outRate);
    // One channel overrides the joint stereo setting, which has meaning only for two.
    c.mode = f.channels == 1 ? 3 : (s.jointStereo != 0 ? 1 : 0);
    c.quality = static_cast<int32_t>(s.quality);
    c.psy_tune = static_cast<int32_t>(s.psyTune);
    c.compression_ratio = s.compressionRatio;
    c.id3_automatic = 0;
    c.replay_gain = s.replayGain != 0;
    c.strict_iso = static_cast<uint8_t>(s.strictIso);
    c.error_protection = s.errorProtection != 0;
    c.copyright = s.copyright != 0;
    c.original = s.original != 0;
    c.extension = s.extension != 0;
    c.scale = s.scale;
    c.scale_left = s.scaleLeft;
    c.scale_right = s.scaleRight;
    c.highpass_enabled = s.highpassEnabled != 0;
    c.highpass_freq = static_cast<int32_t>(s.highpassFreq);
    c.highpass_width = static_cast<int32_t>(s.highpassWidth);
    c.lowpass_enabled = s.lowpassEnabled != 0;
    c.lowpass_freq = static_cast<int32_t>(s.lowpassFreq);
    c.lowpass_width = static_cast<int32_t>(s.lowpassWidth);
    c.preset = static_cast<int32_t>(s.preset);
    // The target counts in bits per second and the encoder in kilobits, hence the divisions by
    // 1000. The limits and the quality are passed on only in mode 1. An unknown mode leaves the
    // bit rate at 0.
    switch (target_.bitRateMode) {
        case 0:
            c.rate_control = 0;
            c.bitrate = static_cast<int32_t>(bitrate / 1000);
            break;
        case 2:
            c.rate_control = 2;
            c.bitrate = static_cast<int32_t>(bitrate / 1000);
            break;
        case 1:
            c.rate_control = 1;
            c.bitrate = static_cast<int32_t>(bitrate / 1000);
            c.vbr_max = static_cast<int32_t>(target_.maxBitRate / 1000);
            c.vbr_min = static_cast<int32_t>(target_.minBitRate / 1000);
            c.vbr_hard_min = static_cast<int32_t>(s.vbrHardMin / 1000);
            c.vbr_mode = static_cast<int32_t>(s.vbrMode);
            c.vbr_quality = s.vbrQuality;
            c.write_vbr_header = s.writeLameHeader != 0;
            break;
        default:
            c.rate_control = 0;
            c.bitrate = 0;
            break;
    }

    encoder_ = new (std::nothrow) Encoder();
    if (encoder_ == nullptr) return result::kNoMemory;
    Encoder& e = *encoder_;
    // Both switches are kept in the encoder state, because EncodePcm and Finalize need them long
    // after the settings are gone. Asking for the header frame turns tag writing on even without
    // any tags.
    e.writeLameHeader = s.writeLameHeader != 0;
    e.writeTags = (tags_ != nullptr && tags_->GetCount() != 0) || e.writeLameHeader;
    c.write_id3v2 = e.writeTags;
    if (c.rate_control != 1) c.write_vbr_header = e.writeLameHeader;

    e.handle = methods_->xMpegEncCreate(nullptr);
    if (e.handle == nullptr) return result::kEncoderFailed;
    // Configuring also fills e.frame with the samples per frame and the output size, from which
    // the buffers below are sized. It therefore has to come before them.
    if (!methods_->xMpegEncConfigure(e.handle, &c, &e.frame)) return result::kUnsupportedFormat;

    // Tags are given to the encoder before the first block, because EncodePcm fetches the finished
    // leading tag on its first call.
    if (tags_ != nullptr && tags_->First()) {
        static const char* const kMap[][2] = {
            {"TNID__TITLE", "TITLE"},       {"TNID__ARTIST", "ARTIST"},
            {"TNID__ALBUM", "ALBUM"},       {"TNID__GENRE", "GENRE"},
            {"TNID__DATE", "YEAR"},         {"TNID__DESCRIPTION", "COMMENT"},
            {"TNID__TRACKNUMBER", "TRACK"},
        };
        do {
            const STagItem* item = tags_->Current();
            // In a do-while loop, continue jumps to the condition, so Next still runs and the walk
            // moves past items that are skipped.
            if (item == nullptr || item->name == nullptr || item->data == nullptr ||
                item->kind != ::ovix::sfx::kTagKindText || item->size == 0)
                continue;
            const char* value = static_cast<const char*>(item->data);
            // The text may lack a terminator, so its length is limited by the size of the item.
            const uint32_t length = static_cast<uint32_t>(::strnlen(value, item->size));
            for (const auto& m : kMap)
                if (oxa::strings::equals_nocase(item->name, m[0]))
                    methods_->xMpegEncAddTag(e.handle, m[1], value, length);
        } while (tags_->Next());
    }

    // Bytes of 16-bit input for one encoder frame: 1152 samples in stereo are 1152 * 2 * 2 = 4608.
    // The product is formed in 64 bits and limited before it is narrowed and used for an
    // allocation.
    const uint64_t block = uint64_t{e.frame.samples_per_frame} * f.channels * 2;
    if (block == 0 || block > 0x100000) return result::kUnsupportedFormat;
    info_.decoded.blockAlign = static_cast<uint32_t>(block);
    // One buffer serves both normal encoding and the final flush, so it gets the larger of the two
    // needs.
    e.outputCapacity = std::max<uint32_t>(e.frame.output_bytes, kFlushRoom);
    e.output = static_cast<uint8_t*>(oxa::memory::aligned_allocate(e.outputCapacity, 16));
    e.tail = static_cast<uint8_t*>(oxa::memory::aligned_allocate(static_cast<size_t>(block), 16));
    if (e.output == nullptr || e.tail == nullptr) return result::kNoMemory;
    // From here on the writer cuts the input into blocks of this size and calls EncodeBlock for
    // each. The owner pointer leads the static callback back to this object.
    e.writer.callback = &CStreamFormat_MPEG::EncodeBlock;
    e.writer.blockSize = static_cast<uint32_t>(block);
    e.writer.owner = this;
    e.writer.run = false;
    ResetStatus(this, 0);
    return result::kOk;
}

// A partly taken write counts as failed. The failure is remembered in writeFailed, which makes
// Write refuse more input and sends Finalize to KeepWholeFrames.
bool CStreamFormat_MPEG::WriteFile(const uint8_t* data, uint32_t bytes) {
    if (bytes == 0) return true;
    if (file_ != nullptr && file_->Write(data, bytes) == bytes) return true;
    if (encoder_ != nullptr) encoder_->writeFailed = true;
    return false;
}

// Writes encoder output and follows the frame boundaries in it, since one write can end in the
// middle of a frame. For 1000 bytes at offset 1000 with 417-byte frames, it notes frames ending at
// 1417, 1834 and 2251, and the next write at 2000 finds a header at its byte 251.
bool CStreamFormat_MPEG::WriteFrames(const uint8_t* data, uint32_t bytes) {
    Encoder& e = *encoder_;
    const int64_t at = file_ != nullptr ? file_->Tell() : -1;
    if (!WriteFile(data, bytes)) return false;
    if (e.walkLost || at < 0) return true;
    if (e.nextFrame < 0) e.nextFrame = at;
    const int64_t end = at + bytes;
    // The next header may begin before this write only by the header bytes already collected. If
    // it starts at 1998 and the last write ended at 2000, two bytes are in e.header and the third
    // is data[0] of this write.
    while (e.nextFrame < end && e.nextFrame >= at - e.headerBytes) {
        while (e.headerBytes < 4 && e.nextFrame + e.headerBytes < end) {
            e.header[e.headerBytes] = data[e.nextFrame + e.headerBytes - at];
            ++e.headerBytes;
        }
        if (e.headerBytes < 4) break;  // the header goes on in the next write
        uint32_t size = 0, rate = 0;
        if (!LayerThreeFrameSize(e.header, &size, &rate)) {
            // Without a readable header the next boundary is unknown. The audio is still written,
            // but the walk stops for good and KeepWholeFrames then leaves the file alone.
            e.walkLost = true;
            break;
        }
        if (e.frames == 0) {
            // The first header is kept because WriteKeptDescription rebuilds that frame from it,
            // with the same size.
            std::memcpy(e.firstHeader, e.header, sizeof e.header);
            e.firstFrameBytes = size;
        }
        e.headerBytes = 0;
        e.nextFrame += size;
        // Pairs the offset where the frame ends with the number of frames so far. The end may lie
        // beyond what has been written yet, so KeepWholeFrames compares it with the real file
        // size.
        e.held.Note(e.nextFrame, ++e.frames);
        e.fileRate = rate;
    }
    return true;
}

// Tidies up after a failed write: cuts the file behind its last whole frame, describes what is
// left in the header frame and sets the position to the samples the file really holds.
void CStreamFormat_MPEG::KeepWholeFrames() {
    Encoder& e = *encoder_;
    // A buffered file fails a write only when it reaches the disk: settled
    // by the seek, its size is what the disk took.
    if (e.walkLost || e.fileRate == 0 || file_ == nullptr || !file_->Seek(0, ovix::kSeekBegin))
        return;
    const int64_t size = file_adapter::Size(file_);
    int64_t whole = e.held.Within(size);
    const int64_t end = e.held.EndWithin(size);
    // An incomplete last frame is removed. When no whole frame fits, end is not positive and
    // nothing is cut.
    if (end > 0 && end < size) file_->Truncate(end);
    // The header frame LAME left blank describes the stream the file keeps,
    // as a WAV or FLAC file's header is written for what its file took;
    // decoders read it as that, not as audio. Every other whole frame
    // decodes to its samples. Counted at the writer's input rate.
    const int64_t kept = end > 0 && end < size ? end : size;
    // The header frame is not audio, so it is left out of the count both in the description and,
    // once that is written, in the samples below. If the description cannot be written, the frame
    // stays counted.
    if (e.firstFramePosition >= 0 && whole >= 1 &&
        WriteKeptDescription(whole - 1, kept - e.firstFramePosition))
        --whole;
    const uint64_t samples = static_cast<uint64_t>(whole) * encoder_->frame.samples_per_frame;
    const uint64_t inRate = info_.decoded.sampleRate;
    // Frames are counted at the file's rate but the position at the input rate. 100 frames of 1152
    // samples at 44100 Hz with input at 48000 Hz give 115200 * 48000 / 44100 = 125387.
    const int64_t held = static_cast<int64_t>(
        inRate != 0 && inRate != e.fileRate ? samples * inRate / e.fileRate : samples);
    if (held > 0) AdvancePosition(this, held, false, false);
}

bool CStreamFormat_MPEG::WriteKeptDescription(int64_t frames, int64_t bytes) {
    Encoder& e = *encoder_;
    // After the frame's side information (MPEG-1: 32 bytes, 17 for one
    // channel; MPEG-2 and 2.5: 17 and 9): the tag, the flags (frames and
    // bytes given) and the two counts, big-endian.
    const bool mpeg1 = ((e.firstHeader[1] >> 3) & 3) == 3;
    const bool mono = (e.firstHeader[3] >> 6) == 3;
    const uint32_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    // The 16 bytes must fit into the frame, and both counts are stored in 32 bits. Refusing here
    // leaves the file unchanged.
    if (e.firstFrameBytes < at + 16 || frames < 0 || frames > UINT32_MAX || bytes < 0 ||
        bytes > UINT32_MAX)
        return false;
    std::vector<uint8_t> frame(e.firstFrameBytes, 0);
    std::memcpy(frame.data(), e.firstHeader, sizeof e.firstHeader);
    const auto put = [&frame](uint32_t offset, uint32_t value) {
        // Most significant byte first: 1000 is stored as 00 00 03 E8.
        for (int i = 0; i < 4; ++i) frame[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    std::memcpy(&frame[at], "Xing", 4);
    put(at + 4, 3);
    put(at + 8, static_cast<uint32_t>(frames));
    put(at + 12, static_cast<uint32_t>(bytes));
    // Written over bytes the file holds already: a full disk takes it.
    return file_->Seek(e.firstFramePosition, ovix::kSeekBegin) &&
           file_->Write(frame.data(), e.firstFrameBytes) == e.firstFrameBytes;
}

// A static function, as the writer takes a plain callback; it finds the object through the owner
// set in CreateBody and passes the block on.
bool CStreamFormat_MPEG::EncodeBlock(ovix::sfx::BlockWriter* writer, const uint8_t* block,
                                     uint32_t bytes) {
    auto* self = static_cast<CStreamFormat_MPEG*>(writer->owner);
    return self != nullptr && self->EncodePcm(block, bytes);
}

// Encodes one block and, before the first one, writes the leading tag. False does not always mean
// an error: the encoder may only have buffered the input. Failed writes are recognised by
// writeFailed instead.
bool CStreamFormat_MPEG::EncodePcm(const uint8_t* block, uint32_t bytes) {
    Encoder& e = *encoder_;
    bool wrote = false;
    // The flag is set before the attempt, so the tag is tried once and can never land between
    // audio frames.
    if (!e.tagWritten) {
        e.tagWritten = true;
        if (e.writeTags) {
            // The first call, without a buffer, asks for the size and the second fetches the tag.
            // If there is no tag, the header frame is given up as well, and no position is
            // recorded for it.
            const int need = methods_->xMpegEncGetTag(e.handle, 1, nullptr, 0);
            if (need <= 0) {
                e.writeLameHeader = false;
            } else {
                uint8_t* tag = static_cast<uint8_t*>(oxa::memory::aligned_allocate(need, 16));
                if (tag != nullptr) {
                    const int got = methods_->xMpegEncGetTag(e.handle, 1, tag, need);
                    if (got > 0 && got <= need) wrote = WriteFile(tag, static_cast<uint32_t>(got));
                    oxa::memory::aligned_free(tag);
                }
            }
        }
        // Taken after the tag and before any audio, so it is the offset of the first frame, the
        // one Finalize or KeepWholeFrames overwrites later.
        if (e.writeLameHeader && file_ != nullptr) e.firstFramePosition = file_->Tell();
    }
    const uint32_t frameBytes = info_.decoded.channels * 2;
    // Samples per channel: 4608 bytes in stereo are 1152. A block shorter than one sample frame is
    // not passed to the encoder.
    const uint32_t samples = frameBytes != 0 ? bytes / frameBytes : 0;
    if (samples == 0) return wrote;
    const int n = methods_->xMpegEncProcess(e.handle, reinterpret_cast<const int16_t*>(block),
                                            samples, e.output, e.outputCapacity);
    if (n < 0) return false;
    if (n > 0) {
        if (!WriteFrames(e.output, static_cast<uint32_t>(n))) return false;
        wrote = true;
    }
    return wrote;
}

// Feeds the block writer, which encodes whole blocks through EncodeBlock, and keeps a copy of the
// latest input for Finalize. It returns 0 once any write has failed, otherwise the full byte
// count, including bytes still waiting for a block.
uint32_t CStreamFormat_MPEG::Write(const void* data, uint32_t bytes) {
    // After a short write the caller learns of it (a recording ends as
    // failed) instead of its audio going on into nothing.
    if (encoder_ == nullptr || data == nullptr || encoder_->writeFailed) return 0;
    Encoder& e = *encoder_;
    const uint32_t taken = e.writer.Write(data, bytes);
    // The failure happens inside the callback, so it can only be seen through the flag after the
    // writer returns.
    if (e.writeFailed) return 0;
    // Keep the last block's worth of input for the partial block at the end.
    const uint32_t block = e.writer.blockSize;
    const auto* in = static_cast<const uint8_t*>(data);
    // The tail always ends with the newest input and holds at most one block. With a full tail of
    // 4608 bytes and 1000 new ones, the last 3608 move to the front and the 1000 follow. The
    // ranges can overlap, hence memmove.
    if (bytes >= block) {
        std::memcpy(e.tail, in + bytes - block, block);
        e.tailBytes = block;
    } else {
        const uint32_t keep = std::min(e.tailBytes, block - bytes);
        std::memmove(e.tail, e.tail + e.tailBytes - keep, keep);
        std::memcpy(e.tail + keep, in, bytes);
        e.tailBytes = keep + bytes;
    }
    const uint32_t frameBytes = info_.decoded.channels * 2;
    if (frameBytes != 0) AdvancePosition(this, taken / frameBytes, true, false);
    return bytes;
}

// Ends the stream in a fixed order: remaining samples, flush, closing tag, header frame. It then
// destroys the encoder and closes the file, so a second call returns kNotPrepared.
uint32_t CStreamFormat_MPEG::Finalize() {
    if (encoder_ == nullptr) return result::kNotPrepared;
    Encoder& e = *encoder_;
    if (!e.writeFailed && file_ != nullptr && e.handle != nullptr) {
        // The samples still waiting for a whole block are encoded as a short
        // last block, so that every sample written reaches the file.
        const uint32_t pending = e.writer.Pending();
        // The waiting bytes are the newest input and so the end of the tail: with 1000 pending and
        // 4608 kept, they start at byte 3608.
        if (pending != 0 && pending <= e.tailBytes)
            EncodePcm(e.tail + e.tailBytes - pending, pending);
        // A full flush: LAME pads the last frame and records the true length
        // in its header frame.
        const int n = methods_->xMpegEncFlush(e.handle, 1, e.output, e.outputCapacity);
        if (n > 0) WriteFrames(e.output, static_cast<uint32_t>(n));
    }
    if (e.writeFailed) {
        // The stream broke at a write the file did not take: nothing more
        // of it (the tags, the header frame's count of a stream the file
        // does not hold) goes after the frames the file keeps.
        KeepWholeFrames();
    } else if (file_ != nullptr && e.handle != nullptr) {
        if (e.writeTags) {
            uint8_t tag[128];
            // Tag kind 0 goes at the end of the file, so it must be written before the seek back
            // to the header frame moves the position.
            const int got = methods_->xMpegEncGetTag(e.handle, 0, tag, sizeof(tag));
            if (got > 0 && got <= static_cast<int>(sizeof(tag)))
                WriteFile(tag, static_cast<uint32_t>(got));
        }
        // The first frame was written before the length was known. Now that the flush is done, the
        // encoder gives its final form, which replaces it in place.
        if (e.firstFramePosition >= 0) {
            const int need = methods_->xMpegEncGetTag(e.handle, 2, nullptr, 0);
            if (need > 0) {
                uint8_t* frame = static_cast<uint8_t*>(oxa::memory::aligned_allocate(need, 16));
                if (frame != nullptr) {
                    const int got = methods_->xMpegEncGetTag(e.handle, 2, frame, need);
                    if (got > 0 && got <= need &&
                        file_->Seek(e.firstFramePosition, ovix::kSeekBegin))
                        WriteFile(frame, static_cast<uint32_t>(got));
                    oxa::memory::aligned_free(frame);
                }
            }
        }
    }
    DestroyEncoder();
    if (file_ != nullptr) file_->Close();
    return result::kOk;
}

// ---- factory and plug-in ----------------------------------------------------------------------

CStreamFormatFactory_MPEG::CStreamFormatFactory_MPEG(IFactory* registry, ReadTagsFn readTags)
    : CStreamFormatFactory_Base(registry, false), readTags_(readTags) {}

// Closes the codec library only if InitModule succeeded, as its failing paths have already closed
// it. Formats hold a copy of the table pointer, so they must be gone by now.
CStreamFormatFactory_MPEG::~CStreamFormatFactory_MPEG() {
    if (methods_ != nullptr) xMpegLibClose();
    methods_ = nullptr;
}

// Starts the codec library once; later calls return at once. The version is checked both for the
// library and for its method table, since a table with another layout would send calls to wrong
// entries. The factory counts as available only after both match.
bool CStreamFormatFactory_MPEG::InitModule() {
    if (methods_ != nullptr) return true;
    uint32_t version = 0;
    if (!xMpegLibInit(&version) || version != XMPEG_LIB_VERSION) {
        xMpegLibClose();
        return false;
    }
    const auto* table =
        static_cast<const xMpegLibMethodTable*>(xMpegLibGetMethod("xMpegLibMethods"));
    if (table == nullptr || table->version != XMPEG_LIB_VERSION) {
        xMpegLibClose();
        return false;
    }
    methods_ = table;
    SetAvailable(true);
    return true;
}

// Hands the current table to the format, also when it is null. The result is null when memory runs
// out.
IStreamFormat* CStreamFormatFactory_MPEG::CreateFormat() {
    return new (std::nothrow) CStreamFormat_MPEG(registry_, methods_, readTags_);
}

uint32_t MPEGPlugin_Init(const SPluginInit* init, uint32_t size) {
    // The list is ended by a null pointer and is static, so it stays valid after this function
    // returns.
    static const char* const kExtensions[] = {"MP1", "MP2", "MP3", "MPA", "M2A", nullptr};
    SFormatRegistration info = {};
    info.key = kMpegFormatKey;
    info.extensions = kExtensions;
    info.signatures = nullptr;
    info.signatureCount = 0;
    info.label = "MPEG (compressed)";
    info.failureLine = nullptr;
    info.needsReadTags = true;
    return g_plugin.Start(init, size, info, [](IFactory* registry) -> IStreamFormatFactory* {
        auto* factory = new (std::nothrow) CStreamFormatFactory_MPEG(registry, g_plugin.ReadTags());
        // The result is not needed here: a factory whose module did not start is still returned,
        // but without having been marked as available.
        if (factory != nullptr) factory->InitModule();
        return factory;
    });
}

void MPEGPlugin_Close() { g_plugin.Close(); }

}  // namespace ovix::OVIX_SFX_NS::plugin

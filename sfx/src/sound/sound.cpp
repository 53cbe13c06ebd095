// The software sound: open, play control, range, gain and pan, outputs,
// playback information and teardown.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "core/cfactory.h"
#include "core/services.h"
#include "oxalib/text.h"
#include "resample/sound_resampler.h"
#include "sfx/codec.h"
#include "sfx/device_info.h"
#include "sfx/library.h"
#include "sfx/result.h"
#include "sfx/tag_collection.h"
#include "sound/sound_impl.h"
#include "voice/volume_matrix.h"

namespace ovix::OVIX_SFX_NS {

// The power of ten of a gain in decibels: decibels / 20 in double in the
// 64-bit build, decibels x 0.05 in single precision in the 32-bit one; the
// power in double, rounded to a 32-bit factor.
static float DecibelsToFactor(float decibels) {
    // 20 dB gives the exponent 1 and the factor 10; -6 dB gives -0.3 and about 0.501; 0 dB gives
    // exactly 1.
    const double exponent =
        kWideBuild ? static_cast<double>(decibels) / 20.0 : static_cast<double>(decibels * 0.05f);
    return static_cast<float>(std::pow(10.0, exponent));
}

// The factor for a gain read from a file's tags. A result that is infinite, NaN or below the
// smallest normal float becomes 1, so an absurd tag leaves the sound at its own level instead of
// silencing it.
float TagDecibelsToFactor(float decibels) {
    const float factor = DecibelsToFactor(decibels);
    if (!std::isfinite(factor) || factor < FLT_MIN) return 1.0f;
    return factor;
}

// The factor for a gain the host sets. Unlike the tag version, a factor too small for a normal
// float (below about -758 dB, minus infinity included) means silence and gives 0. A result that is
// not finite gives 1.
float GainDecibelsToFactor(float decibels) {
    const float factor = DecibelsToFactor(decibels);
    if (factor < FLT_MIN) return 0.0f;
    if (!std::isfinite(factor)) return 1.0f;
    return factor;
}

namespace {

using Guard = VoiceGuard;

constexpr char kSourceUrl[] = "SRC<url>";
constexpr char kFormatMulti[] = "FMT<multi>";
constexpr char kFormatDop[] = "FMT<dop>";

// At most 64 characters, zero-terminated when shorter (the rest stays 0).
void CopyName(char (&out)[64], const char* name) {
    // No terminator is written here, so the array must be zeroed beforehand, as FillStreamInfo
    // does. A name of 64 characters or more fills the array to its last byte, and a reader has to
    // stop at the array's size.
    const size_t n = strnlen(name, sizeof(out));
    std::memcpy(out, name, n);
}

// Lengths and positions come from files and reach 2^63 - 1 (an Ogg granule):
// their conversions are done in 128 bits and limited to the 64-bit range.
int64_t Saturate(__int128 value) {
    if (value > INT64_MAX) return INT64_MAX;
    return value < INT64_MIN ? INT64_MIN : static_cast<int64_t>(value);
}

// The product is formed in 128 bits before the division, so neither a long length nor the
// multiplier can overflow it. The quotient is cut towards zero: 100 frames at 44100 Hz are 2 ms.
// The divisor must not be 0.
int64_t Scale(int64_t value, int64_t multiplier, int64_t divisor) {
    return Saturate(static_cast<__int128>(value) * multiplier / divisor);
}

// A rate of 0, as before a format is known, answers 0 instead of dividing by it. At ordinary rates
// the unknown length -1 also comes out as 0 ms, since -1000 / 44100 is cut to 0.
int64_t FramesToMs(int64_t frames, uint32_t rate) {
    return rate == 0 ? 0 : Scale(frames, 1000, rate);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CSoundSW::CSoundSW() : CSound(kVoiceKindSound) { status_ |= kSndNotOpened; }

uint32_t CSound::InitPositional(uint32_t flags) { return CSource::InitPositional(flags); }

// Lack of memory is answered with a code, not an exception, and *out is written on success alone.
// The caller gets the interface pointer, which may differ from the object's address;
// CSound::FromInterface turns it back.
uint32_t CreateSound(const ovix::SIdRecord* /*id*/, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    auto* sound = new (std::nothrow) CSoundSW;
    if (sound == nullptr) return result::kNoMemory;
    *out = sound->Interface();
    return result::kOk;
}

ISystemVoice* SoundSystemVoice(ISound* sound) {
    if (sound == nullptr) return nullptr;
    // Goes down to the concrete class first and then up to the voice base, so that the compiler
    // adjusts the pointer at each step. The casts are unchecked: the sound must be a CSoundSW, as
    // those from CreateSound are.
    return static_cast<ISystemVoice*>(static_cast<CSoundSW*>(CSound::FromInterface(sound)));
}

// ---------------------------------------------------------------------------------------------
// Open

uint32_t CSoundSW::Open(const SSoundDesc* d, uint32_t /*size*/) {
    if (d == nullptr || d->system == nullptr) return result::kBadArgument;
    {
        Guard lock(*this);
        // The constructor sets this flag and a successfully opened source clears it below, so a
        // sound that has its source refuses a second Open.
        if ((status_ & kSndNotOpened) == 0) return result::kAlreadyRegistered;
        // The source key decides how the untyped pathOrFile is read: as an open file object under
        // this key, as path text under the others.
        const bool caller_file = oxa::strings::equals_nocase(d->sourceKey, kSourceStreamFile);
        ovix::IFile* file = nullptr;
        if (caller_file) {
            if (d->pathOrFile == nullptr) return result::kBadArgument;
            file = static_cast<ovix::IFile*>(const_cast<void*>(d->pathOrFile));
        }
        // Set before the source is opened, because OpenSource and OpenMemoryPcm ask the system for
        // its state and sample selector. A failure sets it back to null, which Play and Stop
        // answer with an error.
        system_ = static_cast<CSystem*>(d->system);
        if (d->name != nullptr) {
            name_ = d->name;
            hasName_ = true;
        }
        if (d->openFlags & kSoundOpenSyncFill) status_ |= kSndSyncFill;
        formatOpenFlags_ = d->formatOpenFlags;
        // Stored ahead of the source: OpenStream hands this length to PrepareBuffers while it
        // runs.
        bufferMs_ = d->bufferMilliseconds;

        uint32_t code;
        // When a description carries both a path or file and memory data, the path or file wins.
        if (d->pathOrFile != nullptr) {
            code = OpenSource(d, file);
        } else if (d->memoryData != nullptr) {
            code = OpenMemoryPcm(d);
        } else {
            code = result::kBadArgument;
        }
        if (code == result::kOk) {
            // Taken after the source has opened: Teardown destroys the callback it finds here, so
            // a source that fails to open leaves the caller's callback alone.
            callback_ = d->callback;
            status_ &= ~kSndNotOpened;
            if (d->openFlags & kSoundOpenMarked) status_ |= kSndMarked;
            // PrepareFormat works on a copy, so whatever it writes through the pointer does not
            // reach openFlags_.
            uint32_t flags = openFlags_;
            code = PrepareFormat(static_cast<ISource*>(static_cast<CSource*>(this)), &flags);
        }
        if (code != result::kOk) {
            ReleaseStreamObjects();
            system_ = nullptr;
            return code;
        }
    }
    // Children register with the system themselves: not under this sound's lock.
    const uint32_t children = OpenChildren(d);
    {
        Guard lock(*this);
        if (children != 0) {
            system_ = nullptr;
            return children;
        }
        // A new sound counts as stopped, so a Stop before the first play returns at once and
        // raises no event.
        status_ |= kSndStopped;
    }
    // Registered without the sound lock: the system lock comes first.
    static_cast<CSystem*>(d->system)->AddSound(this);
    // The event is queued under the lock and delivered as this guard lets go, by which time the
    // system already lists the sound.
    Guard lock(*this);
    QueueEvent(EEvent::kOpened);
    return result::kOk;
}

// Opens the file, picks a format for it and hands the file over, with one retry through the multi
// format if the first one fails. Until a stream has opened, `file` carries one reference that
// belongs to this method, so every return after the file is obtained has to release it.
uint32_t CSoundSW::OpenSource(const SSoundDesc* d, ovix::IFile* caller_file) {
    if (!system_->IsInitialized()) return result::kInvalidDevice;
    sourceKeyCopy_ = d->sourceKey != nullptr ? d->sourceKey : kSourceFile;
    // Points into the member copy, so the caller's string may go after Open. The copy must not be
    // changed while sourceKey_ is in use.
    sourceKey_ = sourceKeyCopy_.c_str();
    CFactory* factory = LibraryFactory();
    if (factory == nullptr) return result::kUnsupportedFormat;

    ovix::IFile* file = nullptr;  // the file handed to the stream (one reference)
    // A URL is taken as given, without the base path, and no file is opened here: `file` stays
    // null, and the format receives the key and the path instead.
    if (oxa::strings::equals_nocase(sourceKey_, kSourceUrl)) {
        path_ = static_cast<const char*>(d->pathOrFile);
    } else {
        path_ = system_->GetBasePathPrefix();
        if (caller_file != nullptr) {
            // Refused before AddRef, so there is no reference to give back on this path.
            if (!caller_file->IsOpen()) return result::kInvalidFile;
            if (const char* name = caller_file->GetName()) path_ += name;
            // The stream will own one reference; this one is made for it, and the caller keeps its
            // own.
            caller_file->AddRef();
            file = caller_file;
        } else {
            path_ += static_cast<const char*>(d->pathOrFile);
            ovix::IFileFactory* source = factory->FindSource(sourceKey_);
            if (source == nullptr) return result::kNotFound;
            file = source->Open(path_.c_str(), "rb", ovix::kFileSeekable);
            if (file == nullptr) return result::kInvalidFile;
            // The source can return a file object whose opening failed; the object still has to be
            // released.
            if (!file->IsOpen()) {
                file->Release();
                return result::kInvalidFile;
            }
        }
    }

    IStreamFormatFactory* format = nullptr;
    // The choice runs from the named format to one found for the file, then to the multi format.
    // An unknown key is not an error: it falls through to the next step. A URL has no file to look
    // at, so without a usable key it goes straight to multi.
    if (d->formatKey != nullptr) format = factory->FindFormat(d->formatKey);
    if (format == nullptr && file != nullptr) format = factory->FindFormatForFile(file, 0);
    if (format == nullptr) format = factory->FindFormat(kFormatMulti);
    if (format == nullptr) {
        if (file != nullptr) file->Release();
        return result::kUnsupportedFormat;
    }
    IStreamFormat* stream = format->CreateFormat();
    if (stream == nullptr) {
        if (file != nullptr) file->Release();
        return result::kNoMemory;
    }

    // Zeroed first, so the members that a given source does not use stay 0 or null.
    SStreamFormatRequest request{};
    request.selector = system_->SampleSelector();
    if (file != nullptr) {
        request.source = kSourceStreamFile;
        request.fileOrPath = file;
    } else {
        request.source = sourceKey_;
        request.fileOrPath = path_.c_str();
    }
    request.value = d->openFlags;
    request.flags = d->formatOpenFlags;
    if (d->deviceInfo != nullptr) {
        // The device's format and the two masks after it have the layout of
        // the output record the formats read.
        const auto* info = static_cast<const SAudioDeviceInfo*>(d->deviceInfo);
        request.format = &info->format;
        request.output = reinterpret_cast<const SOutputDeviceInfo*>(&info->format);
    }
    uint32_t code = stream->Open(&request, kStreamFormatRequestSize);
    if (code != result::kOk) {
        // A failed open gives the file back.
        const bool was_multi = oxa::strings::equals_nocase(stream->GetName(), kFormatMulti);
        stream->Release();
        if (was_multi) {
            if (file != nullptr) file->Release();
            return code;
        }
        // The failed format may have moved the read position, so the second format needs the file
        // from its start. The request still names this file and stays as it is. A URL takes
        // neither branch and is tried again with the same key and path.
        if (file != nullptr && file == caller_file) {
            // The caller's file stays open: it is the caller's.
            caller_file->Seek(0, ovix::kSeekBegin);
        } else if (file != nullptr) {
            // A file opened here is closed and opened afresh for the second format. It is nulled
            // in between, so no later return can release it twice.
            file->Close();
            file->Release();
            file = nullptr;
            ovix::IFileFactory* source = factory->FindSource(sourceKey_);
            if (source == nullptr) return result::kFormatNotFound;
            file = source->Open(path_.c_str(), "rb", ovix::kFileSeekable);
            if (file == nullptr) return code;
            if (!file->IsOpen()) {
                file->Release();
                return code;
            }
            // The old file object has been released, so the request has to name the new one before
            // the second open.
            request.source = kSourceStreamFile;
            request.fileOrPath = file;
        }
        IStreamFormatFactory* multi = factory->FindFormat(kFormatMulti);
        stream = multi != nullptr ? multi->CreateFormat() : nullptr;
        if (stream == nullptr) {
            if (file != nullptr) file->Release();
            return multi != nullptr ? result::kNoMemory
                                    : code;  // no fallback format: the first answer
        }
        code = stream->Open(&request, kStreamFormatRequestSize);
        if (code != result::kOk) {
            stream->Release();
            if (file != nullptr) file->Release();
            return code;
        }
    }
    stream_ = stream;  // the stream owns the file now
    // With a snapshot, GetPlaybackInfo answers from this copy and does not wait for the voice
    // lock. It says "unknown" (-1) until RefreshSnapshot fills it at the end of OpenStream.
    if (d->openFlags & kSoundOpenSnapshot) {
        hasSnapshot_ = true;
        snapshot_ = {-1, -1, 0, 0};
    }
    return OpenStream(d);
}

// Opens samples that the caller has in memory, through the memory format, with the format taken
// from the description. There is no file, hence no reference to track and no second format to try.
uint32_t CSoundSW::OpenMemoryPcm(const SSoundDesc* d) {
    if (!system_->IsInitialized()) return result::kInvalidDevice;
    path_ = kFormatMemPcm;
    sourceKey_ = kFormatMemPcm;
    status_ |= kSndSyncFill;
    // A 0 here is allowed: BlockRecord then chooses a quarter of a second.
    blockFrames_ = d->memoryFramesPerBlock;
    CFactory* factory = LibraryFactory();
    IStreamFormatFactory* format =
        factory != nullptr ? factory->FindFormat(kFormatMemPcm) : nullptr;
    if (format == nullptr) return result::kUnsupportedFormat;
    IStreamFormat* stream = format->CreateFormat();
    if (stream == nullptr) return result::kNoMemory;
    SStreamFormatRequest request{};
    request.selector = system_->SampleSelector();
    request.source = kFormatMemPcm;
    request.object = const_cast<void*>(d->memoryData);
    request.format = &d->memoryFormat;
    request.flags = d->formatOpenFlags;
    const uint32_t code = stream->Open(&request, kStreamFormatRequestSize);
    if (code != result::kOk) {
        stream->Release();
        return code;
    }
    stream_ = stream;
    return OpenStream(d);
}

// Turns the tag gain into gainFactor_. The kind asked for is preferred and the other one stands in
// when it is missing: with track gain asked and just an album gain of -6 dB present, the factor is
// about 0.501. With neither, 0 dB gives 1. Reads openFlags_, so OpenStream sets those first.
void CSoundSW::ComputeGainFactor(const SStreamFormatInfo& info) {
    const SGainInfo& gain = info.gain;
    const bool track = (gain.flags & kGainTrack) != 0;
    const bool album = (gain.flags & kGainAlbum) != 0;
    float decibels = 0.0f;
    // If both flags are set, the track gain is the one preferred.
    if (openFlags_ & kSoundOpenTrackGain) {
        if (track) {
            decibels = gain.track_gain;
        } else if (album) {
            decibels = gain.album_gain;
        }
    } else if (openFlags_ & kSoundOpenAlbumGain) {
        if (album) {
            decibels = gain.album_gain;
        } else if (track) {
            decibels = gain.track_gain;
        }
    }
    gainFactor_ = TagDecibelsToFactor(decibels);
}

// Settles the size of a frame and of a block from format_. The frame size the format states wins;
// without one it is computed, so 2 channels of 16 bits give 4 bytes.
uint32_t CSoundSW::BlockRecord() {
    blockChannels_ = format_.channels;
    blockBits_ = format_.bitsPerSample;
    blockBytesPerFrame_ = format_.blockAlign;
    if (blockBytesPerFrame_ == 0) blockBytesPerFrame_ = blockBits_ * blockChannels_ / 8;
    // Less than 8 bits a frame comes out as 0 bytes, which nothing later could count with.
    if (blockBytesPerFrame_ == 0) return result::kFailed;
    // A quarter of a second, 12000 frames at 48000 Hz. A count given by the caller or set by an
    // earlier call is kept.
    if (blockFrames_ == 0) blockFrames_ = format_.sampleRate / 4;
    format_.blockAlign = blockBytesPerFrame_;
    return result::kOk;
}

// The part common to both ways of opening; stream_ must be set. The order matters: the format and
// gain come first, then the choice between streaming and loading whole, then the buffers, and last
// the records that describe the result.
uint32_t CSoundSW::OpenStream(const SSoundDesc* d) {
    // From here on the member counts, not the description: the streaming bit may be changed below
    // to suit the length.
    openFlags_ = d->openFlags;
    SStreamFormatInfo info{};
    stream_->GetFormat(&info, kInfoAll);
    format_ = info.decoded;
    // A length of 0 or less is unknown and is kept as -1 throughout.
    if (format_.totalFrames < 1) format_.totalFrames = -1;
    // speakerMap_ is filled for at most 8 channels.
    if (format_.channels > 8) return result::kUnsupportedFormat;
    // A mask that does not name one speaker per channel (0, or a bit count
    // other than the channel count) becomes the default mask of the count, so
    // the speaker positions below, the voice's matrices and the mixer's index
    // tables all see one speaker per channel. Top-speaker bits are kept: the
    // matrices are sized for them.
    format_.channelMask = NormalizeChannelMask(format_.channelMask, format_.channels);
    // -1 marks a channel without a speaker; PanIntoMatrix then uses the channel's own number as
    // the column.
    for (int32_t& s : speakerMap_) s = -1;
    uint32_t slot = 0;
    // The set bits, from the lowest up, become the speakers of channels 0, 1 and so on: a mask of
    // 0x33 with four channels gives 0, 1, 4, 5.
    for (uint32_t bit = 0; bit < 32 && slot < format_.channels && slot < 8; ++bit) {
        if (format_.channelMask & (1u << bit)) speakerMap_[slot++] = static_cast<int32_t>(bit);
    }
    ComputeGainFactor(info);

    const uint64_t frame_bytes =
        static_cast<uint64_t>(format_.channels) * format_.bitsPerSample / 8;
    // Unsigned on purpose: the unknown length -1 wraps to a huge size, 2^64 - 4 bytes for 16-bit
    // stereo, and so lands on the streaming side of the limit below.
    const uint64_t bytes = static_cast<uint64_t>(format_.totalFrames) * frame_bytes;
    if (openFlags_ & kSoundOpenStream) {
        // True for 1 to 4096 bytes: a stream that short is loaded whole, for example up to 1024
        // frames of 16-bit stereo. A size of 0 wraps round to the largest value and keeps its
        // streaming bit.
        if (bytes - 1 < 4096) openFlags_ &= ~kSoundOpenStream;
    } else if (bytes > 0xC7FFFFFull) {
        openFlags_ |= kSoundOpenStream;
    }
    if (openFlags_ & kSoundOpenStream) status_ |= kSndStreamed;

    uint32_t code = BlockRecord();
    if (code != result::kOk) return code;
    status_ |= kSndStreamOpen;
    inMemory_ = false;
    if (!Streaming()) {
        code = (openFlags_ & kSoundOpenMemoryCopy) != 0 ? MakeMemoryCopy() : LoadWholeStream();
        if (code != result::kOk) return code;
        // Loading can leave the sound in memory or without its stream. If it still reads the
        // stream, the block record is taken again from format_ as it stands after the load.
        if (stream_ != nullptr && !inMemory_) {
            code = BlockRecord();
            if (code != result::kOk) return code;
        }
    }
    // A streamed sound reads a block at a time, a loaded one its whole length at once.
    framesPerRead_ =
        Streaming() ? blockFrames_ : static_cast<uint32_t>(format_.totalFrames & 0xFFFFFFFF);
    if (!inMemory_) {
        code = PrepareBuffers(bufferMs_);
        if (code != result::kOk) return code;
    }
    id_ = MakeObjectId(kTagSound, NextObjectId(kKindSound));
    // Comes after the decision on streaming, so the flags it records are the ones in force, not
    // the ones asked for.
    FillStreamInfo();
    // The limit is in bits per frame: 8 channels of 64 bits make 512 and pass.
    if (static_cast<uint64_t>(format_.channels) * format_.bitsPerSample > 519)
        return result::kUnsupportedFormat;
    if (stream_ != nullptr && oxa::strings::equals_nocase(stream_->GetName(), kFormatDop)) {
        // Such a stream is never given a resampler: CreateResampler returns at once when this is
        // set.
        isDop_ = 1;
    } else {
        resamplerKind_ = static_cast<int32_t>(ResamplingQualityFromFlags(openFlags_));
    }
    if (d->formatOpenFlags & 0x10) readFailureLimit_ = 4;
    // Remembered for RewindLocked, which does not decode a remote file on the calling thread.
    if (stream_ != nullptr) {
        ovix::IFile* file = stream_->GetFile();
        remoteFile_ = file != nullptr && file->IsRemote();
    }
    // Last, when the length and position can be read: it replaces the unknown values the snapshot
    // started with.
    RefreshSnapshot();
    return result::kOk;
}

void CSoundSW::FillStreamInfo() {
    // CopyName writes no terminator and relies on these zeros.
    std::memset(&streamInfo_, 0, sizeof(streamInfo_));
    streamInfo_.selector = system_ != nullptr ? system_->SampleSelector() : 0;
    streamInfo_.sourceKey = kSourceFile;
    // A pointer into path_, which GetStreamInfo passes on to callers. path_ must therefore stay
    // unchanged once the sound is open, and the pointer is good for as long as the sound lives.
    streamInfo_.path = path_.c_str();
    streamInfo_.openFlags = openFlags_;
    // A sound loaded whole may have no stream left; it then reports the memory format's name.
    const char* name = stream_ != nullptr ? stream_->GetName() : kFormatMemPcm;
    if (name == nullptr) name = kFormatMemPcm;
    CopyName(streamInfo_.formatName, name);
    if (stream_ != nullptr) {
        if (ICodec* codec = stream_->GetCodec()) {
            SCodecInfo codec_info{};
            // The codec's name is optional: if the codec fails or has none, the field stays empty
            // and the open goes on.
            if (codec->GetInfo(&codec_info, sizeof(codec_info)) == result::kOk &&
                codec_info.name != nullptr) {
                CopyName(streamInfo_.codecName, codec_info.name);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Simple accessors

uint32_t CSoundSW::GetFormat(SAudioFormat* out) {
    if (out == nullptr) return result::kBadArgument;
    Guard lock(*this);
    *out = format_;
    return result::kOk;
}

uint32_t CSoundSW::MatrixMapping() {
    // Called with the voice lock held, as the matrix is built.
    return (openFlags_ & kSoundOpenDirectChannels) != 0 ? 1 : 0;
}

// The sound owns its callback: the one replaced is destroyed here, or set aside while another
// thread is inside it. Setting the same pointer again destroys nothing.
uint32_t CSoundSW::SetCallback(ISoundCallback* callback) {
    ISoundCallback* dropped = nullptr;
    {
        Guard lock(*this);
        if (callback_ != nullptr && callback_ != callback) {
            // One that a thread is calling now goes when that thread is done.
            if (callback_ == deliveringTo_) {
                retiredCallback_ = callback_;
            } else {
                dropped = callback_;
            }
        }
        callback_ = callback;
    }
    // Destroy runs the host's code, so it is called after the lock is let go.
    if (dropped != nullptr) dropped->Destroy();
    return result::kOk;
}

const char* CSoundSW::GetName() {
    Guard lock(*this);
    // Null means that no name was given, which differs from an empty name. The pointer leads into
    // the sound and ends with it.
    return hasName_ ? name_.c_str() : nullptr;
}

ITagCollection* CSoundSW::GetTags() {
    Guard lock(*this);
    return stream_ != nullptr ? stream_->GetTags() : nullptr;
}

uint32_t CSoundSW::UpdateTags() {
    Guard lock(*this);
    return stream_ != nullptr ? stream_->UpdateTags() : result::kNotPrepared;
}

uint32_t CSoundSW::GetStreamInfo(SSoundStreamInfo* out, uint32_t size) {
    if (out == nullptr) return result::kBadArgument;
    Guard lock(*this);
    // A caller with a shorter record gets its leading part; a longer one is filled up to the size
    // known here and its rest is left alone. The strings are passed as pointers, not copied.
    std::memcpy(out, &streamInfo_, size < sizeof(streamInfo_) ? size : sizeof(streamInfo_));
    return result::kOk;
}

// Needs the voice lock. A sound in memory knows its length; otherwise the stream is asked each
// time, so the answer follows whatever the stream now reports. -1 means unknown.
int64_t CSoundSW::TotalFrames() {
    if (status_ & kSndInMemory) return format_.totalFrames;
    if (stream_ == nullptr) return -1;
    SStreamFormatStatus st{};
    stream_->GetStatus(&st);
    return st.totalFrames;
}

void CSoundSW::GetLengthAndPosition(SSoundPlaybackInfo* out) {
    if (stream_ == nullptr && !inMemory_) {
        out->totalFrames = -1;
        out->positionFrames = -1;
        return;
    }
    out->totalFrames = TotalFrames();
    // After a rewind that lets the last block play out, position_ no longer matches what is heard,
    // so the position is counted back from the end: 48000 frames with 480 pending give 47520.
    out->positionFrames = pendingFrames_ != 0 ? out->totalFrames - pendingFrames_ : position_;
}

// Needs the voice lock. At 44100 Hz, 88200 frames with the position at 22050 give 500 ms played
// and 1500 ms remaining. The subtraction is done in 128 bits, as both terms may already be at a
// limit.
void CSoundSW::FillPlaybackInfo(SSoundPlaybackInfo* info) {
    *info = {-1, -1, 0, 0};
    if (stream_ == nullptr && !inMemory_) return;
    GetLengthAndPosition(info);
    const uint32_t rate = format_.sampleRate;
    info->positionMs = FramesToMs(info->positionFrames, rate);
    info->remainingMs =
        Saturate(static_cast<__int128>(FramesToMs(info->totalFrames, rate)) - info->positionMs);
}

// Called with the voice lock held after the position has changed. The values are worked out first,
// so the spin lock covers just the copy and a reader hardly waits.
void CSoundSW::RefreshSnapshot() {
    if (!hasSnapshot_) return;
    SSoundPlaybackInfo info;
    FillPlaybackInfo(&info);
    std::lock_guard<oxa::threads::spin_lock> g(snapshotLock_);
    snapshot_ = info;
}

uint32_t CSoundSW::GetPlaybackInfo(SSoundPlaybackInfo* out, uint32_t size, bool no_wait) {
    if (out == nullptr) return result::kBadArgument;
    const uint32_t n = size < sizeof(SSoundPlaybackInfo) ? size : sizeof(SSoundPlaybackInfo);
    if (hasSnapshot_) {
        std::lock_guard<oxa::threads::spin_lock> g(snapshotLock_);
        std::memcpy(out, &snapshot_, n);
        return result::kOk;
    }
    // Without a snapshot the voice lock is needed. A caller that must not wait gets kNoRoom when
    // another thread has it, and *out stays untouched.
    if (no_wait) {
        if (!try_lock()) return result::kNoRoom;
    } else {
        lock();
    }
    SSoundPlaybackInfo info;
    FillPlaybackInfo(&info);
    unlock();
    std::memcpy(out, &info, n);
    return result::kOk;
}

uint32_t CSoundSW::GetPlayState() {
    Guard lock(*this);
    uint32_t state = 0;
    // The order decides: not opened hides playing, and playing hides stopped. The bits below are
    // then added to any of these.
    if (status_ & kSndNotOpened) {
        state = kPlayStateNotOpened;
    } else if (status_ & kSndPlaying) {
        state = kPlayStatePlaying;
    } else if (status_ & kSndStopped) {
        state = kPlayStateStopped;
    }
    if (status_ & kSndMuted) state |= kPlayStateMuted;
    if (status_ & kSndRange) state |= kPlayStateRange;
    if (status_ & kSndStreamed) state |= kPlayStateStreamed;
    if (status_ & kSndHeadRelative) state |= kPlayStateHeadRelative;
    if (status_ & 0x800000) state |= 0x100;
    if (status_ & kSndMarked) state |= 0x200;
    // A hold that was asked for but not yet reached is not reported; until then the sound shows as
    // merely playing.
    if (hold_ == EHold::kHolding) state |= kPlayStateHeld;
    return state;
}

// ---------------------------------------------------------------------------------------------
// Play control

void CSoundSW::PostFill() {
    // Posts a fill when there is an empty buffer to fill and data left to read. A synchronous
    // sound does not use the task thread.
    if (system_ != nullptr && !Synchronous() && !free_.Empty() && (status_ & kSndEndOfData) == 0) {
        system_->PostFillTask(this);
    }
}

void CSoundSW::CreateResampler() {
    if (isDop_) return;
    // The kinds 1 and 5 to 10 have a resampler object; for the others resampler_ stays null. One
    // that is already there is kept, with what it holds.
    if (resampler_ == nullptr &&
        (resamplerKind_ == 1 || (resamplerKind_ >= 5 && resamplerKind_ <= 10))) {
        resampler_ = CreateSoundResampler(static_cast<uint32_t>(resamplerKind_));
    }
    // Also for a resampler handed on by the sound before: this sound's end
    // is pushed out of its delay line as any sound's is.
    PrepareTail();
}

// Long enough for the resampler's delay line (some 27 ms) plus one mix
// block of input that its kernel may still be collecting.
constexpr uint32_t kResamplerTailMs = 60;

// Prepares the silence that pushes the end of the sound out of the resampler. At 48000 Hz it is
// 2880 frames, 11520 bytes in 16-bit stereo.
void CSoundSW::PrepareTail() {
    if (resampler_ == nullptr) return;
    const uint32_t frame_bytes = format_.channels * format_.bitsPerSample / 8;
    const uint32_t frames = format_.sampleRate * kResamplerTailMs / 1000;
    const size_t bytes = static_cast<size_t>(frames) * frame_bytes;
    // Each play comes through here; silence that already fits is reused, so a replay allocates
    // nothing.
    if (tailSilence_.size() >= bytes && tailFrames_ == frames) return;
    try {
        tailSilence_.assign(bytes, 0);  // zero in every integer and float format
        tailFrames_ = frames;
    } catch (const std::bad_alloc&) {
        // Without memory there is simply no tail: the sound still plays, and no exception leaves
        // this method.
        tailSilence_.clear();
        tailFrames_ = 0;
    }
}

void CSoundSW::DestroyResampler() {
    if (resampler_ != nullptr) resampler_->Destroy();
    resampler_ = nullptr;
    ResetOutputStates(true);
}

// Starts a stopped sound. One already playing is not restarted: it is let out of its hold, or the
// call goes on to PlayChild.
uint32_t CSoundSW::PlayWithOffset(uint32_t flags, int32_t start_offset) {
    Guard lock(*this);
    if (system_ == nullptr) return result::kInvalidDevice;
    if (status_ & kSndPlaying) {
        // A held sound goes on from where it holds.
        if (hold_ != EHold::kNone) {
            // Also withdraws a hold that was asked for and has not been reached.
            hold_ = EHold::kNone;
            return result::kOk;
        }
        return PlayChild();
    }
    endMark_ = 0;
    if (Streaming()) {
        // Stop empties the free list of a streamed sound, and PostFill posts nothing while that
        // list is empty; so the buffers go back first.
        RequeueUnlisted();
        PostFill();
    }
    status_ &= ~(kSndStopped | kSndPlaying | kSndRewindPlay);
    status_ |= kSndPlaying;
    // Remembered until the stop: a sound started this way that has played to its end is rewound by
    // Stop without being asked.
    if (flags & kPlayRewind) status_ |= kSndRewindPlay;
    if (positional_ != nullptr) {
        if (status_ & kSndPositionalDeferred) {
            status_ &= ~kSndPositionalDeferred;
            system_->PostPositionalTask(this);
        }
        system_->AddToSoundUpdater(this);
    }
    // A play begins with no tail fed or playing; marks left by the last play would make the new
    // end count as already pushed out.
    startOffset_ = start_offset;
    tailFed_ = false;
    RestartOutputTails();
    inTail_ = false;
    CreateResampler();
    OnStartedEvent(flags);
    return result::kOk;
}

uint32_t CSoundSW::Stop(uint32_t flags) {
    Guard lock(*this);
    if (system_ == nullptr) return result::kInvalidDevice;
    if (status_ & kSndStopped) return result::kOk;
    // Holding is not stopping: the request is just noted, and the sound keeps its playing state
    // until its block is done. It is ignored for a sound that is not playing or already has a
    // hold.
    if (flags & kStopHoldAfterBlock) {
        if ((status_ & kSndPlaying) != 0 && hold_ == EHold::kNone) hold_ = EHold::kAsked;
        return result::kOk;
    }
    hold_ = EHold::kNone;
    status_ |= kSndStopped;
    status_ &= ~kSndPlaying;
    if ((status_ & kSndRewindPlay) && (status_ & kSndFinished)) flags |= kPlayRewind;
    if (flags & kPlayRewind) {
        // A sound that played to its end keeps its last block's frames.
        RewindLocked((status_ & kSndFinished) == 0);
    } else if (Streaming()) {
        // With the free list empty, PostFill has nothing to post for a stopped sound.
        // PlayWithOffset calls RequeueUnlisted before it fills again.
        free_.Clear();
        fillingBuffer_ = nullptr;
    }
    // Cleared last, because both the choice to rewind and the way of rewinding above depend on the
    // finished mark.
    status_ &= ~(kSndEndOfData | kSndFinished);
    if (positional_ != nullptr) system_->RemoveFromSoundUpdater(this);
    OnStoppedEvent(flags);
    return result::kOk;
}

void CSoundSW::ClearEndMarks() {
    // The end of the data and of the range were reached from the old
    // position: a fetch finds them again from the new one. Kept, the end of
    // the range that a sound in memory reaches with its last chunk (long
    // before that chunk has played) would end the sound at once on its next
    // play, and a linked next sound would start in its place.
    status_ &= ~(kSndEndOfData | kSndEndOfRange);
}

uint32_t CSoundSW::Rewind() {
    Guard lock(*this);
    RewindLocked(true);
    return result::kOk;
}

// Goes back to the start of the data or of the range; the voice lock must be held. With `flush`
// the block now playing is dropped, without it the block's rest is still heard.
void CSoundSW::RewindLocked(bool flush) {
    tailFed_ = false;
    RestartOutputTails();
    // In the tail the current block is silence, not data. Dropping it here keeps its frames from
    // being counted as pending below.
    if (inTail_) {
        inTail_ = false;
        block_ = nullptr;
        blockLeft_ = 0;
    }
    // Within a range the current block is dropped even without `flush`.
    if (flush || (status_ & kSndRange)) {
        block_ = nullptr;
        blockLeft_ = 0;
        blockExtra_ = 0;
        pendingFrames_ = 0;
    } else {
        // The rest of the current block plays out before the rewound data.
        pendingFrames_ = blockLeft_;
    }
    const int64_t target = (status_ & kSndRange) ? rangeStart_ : 0;
    if (inMemory_) {
        PositionReader(target);
    } else if (stream_ != nullptr) {
        RepositionStream(target, flush);
    }
    // Taken after the move, when both the new position and the pending frames are in place.
    RefreshSnapshot();
    endMark_ = 0;
    ClearEndMarks();
    OnRewoundEvent();
    if (Streaming()) {
        // The render thread does not decode, and a host thread does not
        // decode a file that comes over the network: its bytes may wait for
        // a server (and a fill of the task thread that waits for one holds
        // the stream lock the decode would wait for). The task thread fills,
        // as it does after a seek.
        if (renderThread_ || (remoteFile_ && !Synchronous())) {
            // The test of PostFill without its end-of-data part, as ClearEndMarks has just cleared
            // that mark.
            if (!free_.Empty() && !Synchronous() && system_ != nullptr) system_->PostFillTask(this);
        } else {
            FillNow();
        }
    }
}

// At 48000 Hz, 1500 ms are 72000 frames; 4000 bytes of 16-bit stereo are 1000. A part of a frame
// is dropped, and any other unit is taken as frames already.
int64_t CSoundSW::ToFrames(uint32_t unit, int64_t value) const {
    if (unit == kUnitMilliseconds) return Scale(value, format_.sampleRate, 1000);
    if (unit == kUnitBytes) {
        const int64_t frame = static_cast<int64_t>(format_.channels) * format_.bitsPerSample / 8;
        return frame == 0 ? 0 : value / frame;
    }
    return value;
}

// Moves the position; origin 0 counts from the start, 1 back from the end, 2 from the current
// position. The target is limited to the data and then to the play range. Without a known length
// there is no limit to apply, so the seek is refused.
uint32_t CSoundSW::Seek(uint32_t unit, uint32_t origin, int64_t value) {
    Guard lock(*this);
    if (system_ == nullptr) return result::kNotPrepared;
    if (stream_ == nullptr && !inMemory_) return result::kNotSupported;
    SSoundPlaybackInfo info;
    GetLengthAndPosition(&info);
    const int64_t total = info.totalFrames;
    if (total == -1) return result::kNotSupported;
    const int64_t v = ToFrames(unit, value);
    // The end itself is a valid target: a seek past the data stops at `total`.
    auto clamp = [total](int64_t x) { return x < 0 ? 0 : (x > total ? total : x); };
    int64_t target;
    switch (origin) {
        case 0:
            target = clamp(v);
            break;
        case 1:
            // With 1000 frames, a value of 200 lands on 800. A value above the length lands on 0.
            target = clamp(total - (v < total ? v : total));
            break;
        case 2:
            target = clamp(info.positionFrames + v);
            break;
        default:
            target = 0;
    }
    // SetPlayRange sets this bit around its own seek, whose target it has already chosen, so the
    // range does not limit that seek.
    const bool in_set_range = (flags2_ & 2) != 0;
    if ((status_ & kSndRange) && !in_set_range) {
        const int64_t end = rangeStart_ + rangeLength_;
        if (end != 0) {
            // For a range of 500 frames from 1000, a target of 200 or of 1500 becomes 1000, while
            // 1499 is kept.
            if (target < rangeStart_) target = rangeStart_;
            // A range of length 0 runs to the end of the data: it bounds seeks
            // from below only. Its end would be its start, and every seek
            // would land there.
            if (rangeLength_ != 0 && target >= end) target = rangeStart_;
        }
    }
    // A seek to where the sound already is keeps the current block and raises no event.
    if (target == info.positionFrames) return result::kOk;
    // The current block holds frames of the old position, so it goes before the reader or stream
    // is moved.
    block_ = nullptr;
    blockLeft_ = 0;
    pendingFrames_ = 0;
    tailFed_ = false;
    RestartOutputTails();
    inTail_ = false;
    if (inMemory_) {
        PositionReader(target);
    } else {
        RepositionStream(target, true);
    }
    RefreshSnapshot();
    endMark_ = 0;
    ClearEndMarks();
    OnSoughtEvent();
    // Reaching the start of the range counts as a rewind too, except when SetPlayRange itself does
    // the seek.
    if (!in_set_range && target == rangeStart_ && (status_ & kSndRange)) OnRewoundEvent();
    return result::kOk;
}

// Sets a looped range, or removes it when the range is null or its loop count is 0. The values are
// converted and checked before any member of the range changes, so a refused range leaves the old
// one in force.
uint32_t CSoundSW::SetPlayRange(const SSoundPlayRange* range) {
    Guard lock(*this);
    const uint32_t saved = flags2_;
    flags2_ |= 2;
    // Puts flags2_ back on every way out, the early returns included. The bit tells Seek that the
    // range is just being set.
    struct Restore {
        uint32_t& word;
        uint32_t value;
        ~Restore() { word = value; }
    } restore{flags2_, saved};

    SSoundPlaybackInfo info;
    FillPlaybackInfo(&info);
    const int64_t total = info.totalFrames;
    int64_t start = 0, length = 0, end = 0;
    uint32_t loops = 0;
    if (range != nullptr) {
        if (range->start < 0 || range->length < 0) return result::kBadArgument;
        loops = range->loopCount;
        start = ToFrames(range->unit, range->start);
        // The end is the range's own end in frames: a start and a length
        // converted apart would each drop their part of a frame, and the range
        // would end a frame before the point it names.
        const int64_t value_end =
            range->length > INT64_MAX - range->start ? INT64_MAX : range->start + range->length;
        // At 44100 Hz, 5 ms from 5 ms run from frame 220 to 441, 221 frames. Converted apart, the
        // two would give 220 + 220 and end at 440.
        end = ToFrames(range->unit, value_end);
        if (end > total) {
            // With an unknown length of -1 any end is greater, so such a sound takes no range.
            if (total < 0) return result::kBadArgument;
            end = total;
        }
        length = end - start;
        // A start beyond the data gives a negative length once the end is limited: with 1000
        // frames, a range from 1200 comes out as -200.
        if (length < 0) return result::kBadArgument;
    } else if (total < 0) {
        return result::kBadArgument;
    }
    if (loops != 0) {
        rangeUnit_ = kUnitFrames;
        rangeLoops_ = loops;
        loopsLeft_ = loops;
        rangeStart_ = start;
        rangeLength_ = length;
        status_ |= kSndRange;
    } else {
        status_ &= ~kSndRange;
        rangeUnit_ = rangeLoops_ = loopsLeft_ = 0;
        rangeStart_ = rangeLength_ = 0;
        // Zeroed so that the check below leaves a sound whose range was removed where it is.
        start = 0;
        end = 0;
    }
    // A position outside the new range moves to its start. A length of 0 sets no upper bound, so
    // there just the start is compared.
    if (info.positionFrames < start || (end != 0 && length != 0 && info.positionFrames > end)) {
        // Seek takes the voice lock again under this one, so the lock has to allow the same thread
        // in twice.
        const uint32_t code = Seek(kUnitFrames, 0, start);
        if (code != result::kOk) return code;
    } else if (loops != 0 && length != 0 && blockLeft_ != 0 && pendingFrames_ == 0 && !inTail_ &&
               (status_ & kSndEndOfRange) == 0 && end < position_ + blockLeft_) {
        // A range set while the sound plays may end inside the block that
        // plays: the block is cut there, as a fetch cuts the block that
        // reaches the end.
        blockExtra_ = static_cast<uint32_t>(position_ + blockLeft_ - end);
        blockLeft_ = static_cast<uint32_t>(end - position_);
        status_ |= kSndEndOfData | kSndEndOfRange;
    }
    // The children get the caller's own range, not the converted one: each converts it with its
    // own rate and length.
    for (CSoundSW* child : children_) child->SetPlayRange(range);
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Gain, pitch, pan, resampler

uint32_t CSoundSW::SetGainDecibels(float decibels) {
    if (std::isnan(decibels)) return result::kBadArgument;
    Guard lock(*this);
    // Replaces the factor that ComputeGainFactor took from the tags; the two are not multiplied.
    gainFactor_ = GainDecibelsToFactor(decibels);
    return result::kOk;
}

uint32_t CSoundSW::SetPitch(float pitch) {
    Guard lock(*this);
    bool still;
    if constexpr (kWideBuild) {
        double p = pitch;
        if (!(p >= 0.0)) p = 0.0;  // NaN counts as 0
        if (p > 1024.0) p = 1024.0;
        pitch_ = p;
        still = std::fabs(p) <= 1e-8;
    } else {
        // Only the top is limited (NaN counts as the top); a negative pitch is
        // kept as given and answered by GetPitch. The mixer's ratio runs from
        // 0 to 1024, so a negative one holds the sound still like pitch 0
        // instead of stepping its kernels backwards out of their block.
        const float p = std::isnan(pitch) ? 1024.0f : std::min(pitch, 1024.0f);
        pitch_ = p;
        still = std::fabs(p) <= 1e-6f || p < 0.0f;
    }
    // The flag marks a sound that stands still, while pitch_ keeps its value for GetPitch.
    if (still) {
        status_ |= kSndPitchZero;
    } else {
        status_ &= ~kSndPitchZero;
    }
    return result::kOk;
}

float CSoundSW::GetPitch() {
    Guard lock(*this);
    return static_cast<float>(pitch_);
}

// Takes the resampler kind from open flags. The same kind changes nothing, so a running resampler
// keeps its delay line.
uint32_t CSoundSW::SetResamplerQuality(uint32_t open_flags) {
    Guard lock(*this);
    const int32_t kind = static_cast<int32_t>(ResamplingQualityFromFlags(open_flags));
    if (kind != resamplerKind_) {
        const bool had = resampler_ != nullptr;
        DestroyResampler();
        resamplerKind_ = kind;
        // A sound that is not playing and had no resampler waits for its next play, which creates
        // one.
        if (had || (status_ & kSndPlaying)) CreateResampler();
    }
    return result::kOk;
}

// Pans by writing gains into the matrix towards the one output. A positional sound, or one with no
// output or several, is refused.
uint32_t CSoundSW::SetPan(uint32_t mode, float pan) {
    Guard lock(*this);
    if (kind_ != kVoiceKindSound) return result::kNotSupported;
    if (positional_ != nullptr || outputs_.size() != 1) return result::kAlreadyRegistered;
    IRenderTarget* target = RenderTargetOf(outputs_[0]);
    OutputMatrix* matrix = target != nullptr ? FindOutputMatrix(target) : nullptr;
    if (matrix == nullptr) return result::kNotFound;
    if constexpr (!kWideBuild) return PanIntoMatrix(matrix, mode, pan);
    double x = pan;
    // NaN fails the comparison and so counts as -1, fully left.
    if (!(x >= -1.0)) x = -1.0;
    if (x > 1.0) x = 1.0;
    const bool centre = std::fabs(x) <= 1e-6;
    float gains[2][2] = {};  // [output][input]: rows left/right
    if (format_.channels == 1) {
        if (mode != 0) return result::kBadArgument;
        // The two gains add up to 2: 0.5 gives 0.5 left and 1.5 right, and fully right gives 0 and
        // 2.
        gains[0][0] = centre ? 1.0f : static_cast<float>(1.0 - x);
        gains[1][0] = centre ? 1.0f : static_cast<float>(1.0 + x);
        return CSource::SetOutputMatrix(outputs_[0], &gains[0][0], 2, 1);
    }
    if (format_.channels != 2) return result::kOk;
    if (mode > 1) return result::kBadArgument;
    // Starts as left to left and right to right, then takes the matrix in force, so the other
    // channel's column goes back as it was.
    float current[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    CSource::GetOutputMatrix(outputs_[0], current, 2, 2);
    const uint32_t input = mode;
    // In stereo `mode` names the input channel. At the centre that channel goes whole to its own
    // side; elsewhere it is spread, so -0.5 gives 1.5 left and 0.5 right.
    const float to_left = centre ? (input == 0 ? 1.0f : 0.0f) : static_cast<float>(1.0 - x);
    const float to_right = centre ? (input == 0 ? 0.0f : 1.0f) : static_cast<float>(1.0 + x);
    current[0 * 2 + input] = to_left;
    current[1 * 2 + input] = to_right;
    return CSource::SetOutputMatrix(outputs_[0], current, 2, 2);
}

// The pan of the 32-bit build: the two gains of the channel are written into
// the matrix elements towards front left and front right, every other element
// stays as it is; a pan below -1 changes nothing. The direct flag is cleared,
// as a caller's matrix clears it: with it set the mixer would route channel to
// channel and never read the gains just written.
uint32_t CSoundSW::PanIntoMatrix(OutputMatrix* matrix, uint32_t channel, float pan) {
    // NaN counts as 1 here, fully right.
    float p = std::isnan(pan) ? 1.0f : std::min(pan, 1.0f);
    const bool centre = std::fabs(p) <= 1e-6f;
    if (format_.channels == 2) {
        if (channel > 1) return result::kBadArgument;
    } else if (format_.channels == 1) {
        if (channel != 0) return result::kBadArgument;
    } else {
        return result::kOk;
    }
    if (p < -1.0f) return result::kOk;
    float to_left = 1.0f - p, to_right = 1.0f + p;
    if (centre) {
        to_left = format_.channels == 1 || channel == 0 ? 1.0f : 0.0f;
        to_right = format_.channels == 1 || channel == 1 ? 1.0f : 0.0f;
    }
    const int32_t position = speakerMap_[channel];
    // Columns go by speaker, not by channel: in a stereo sound whose mask has bits 4 and 5,
    // channel 1 writes to column 5.
    const uint32_t column = position >= 0 ? static_cast<uint32_t>(position) : channel;
    CVolumeMatrixT<bus_sample_t>& mx = matrix->matrix;
    mx.Set(0, column, static_cast<bus_sample_t>(to_left));
    mx.Set(1, column, static_cast<bus_sample_t>(to_right));
    // A new stamp marks the matrix as changed, since the gains were written into it directly.
    mx.changeStamp = NextChangeStamp();
    mx.passThrough = 0;
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Outputs

void CSoundSW::Attach() {
    // Once attached, a second call does nothing, so no mix gets the same input twice.
    if (status_ & kSndAttached) return;
    for (IVoice* bus : outputs_) {
        const uint32_t kind = bus->GetType();
        // Outputs of any other kind are passed over; Detach makes the same test, so the two stay
        // in step.
        if (kind != kVoiceKindSubMix && kind != kVoiceKindMasterMix) continue;
        IRenderTarget* target = RenderTargetOf(bus);
        if (target == nullptr) continue;
        target->AddInput(this, 0);
        for (CSoundSW* child : children_) target->AddInput(child, 0);
    }
    if (!outputs_.empty()) status_ |= kSndAttached;
}

void CSoundSW::Detach() {
    if ((status_ & kSndAttached) == 0) return;
    for (IVoice* bus : outputs_) {
        const uint32_t kind = bus->GetType();
        if (kind != kVoiceKindSubMix && kind != kVoiceKindMasterMix) continue;
        IRenderTarget* target = RenderTargetOf(bus);
        if (target == nullptr) continue;
        target->RemoveInput(this);
        for (CSoundSW* child : children_) target->RemoveInput(child);
    }
    // The delay line still holds samples from the old outputs; they must not be heard when the
    // sound is attached again.
    if (resampler_ != nullptr) resampler_->Reset();
    ResetOutputStates(true);
    status_ &= ~kSndAttached;
}

// A null list removes all outputs, whatever the count; a list with a count of 0 is refused.
uint32_t CSoundSW::SetOutputs(IVoice* const* buses, uint32_t count) {
    if (buses != nullptr && count == 0) return result::kBadArgument;
    Guard lock(*this);
    if (buses == nullptr) {
        // Stopped and detached while outputs_ still lists the old buses, since Detach walks that
        // list to find the mixes to leave.
        if ((status_ & kSndStopped) == 0 && system_ != nullptr) Stop(0);
        Detach();
    }
    uint32_t code = CSource::SetOutputs(buses, buses != nullptr ? count : 0);
    if (code != result::kOk) return code;
    // Every child is given the outputs even after one has failed; the first failure is the answer.
    for (CSoundSW* child : children_) {
        const uint32_t c = child->SetOutputs(buses, count);
        if (code == result::kOk) code = c;
    }
    if (code != result::kOk) return code;
    if (buses != nullptr) Attach();
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Positional operations

uint32_t CSoundSW::MakePositional(uint32_t flags) {
    Guard lock(*this);
    if (openFlags_ & kSoundOpenPositional) return result::kOk;
    return InitPositional(flags & 0x3C);
}

// Like the other positional setters, it does nothing and answers kOk on a sound that is not
// positional. The change flag records which values are new, added to those already noted.
uint32_t CSoundSW::SetDistanceRange(double minimum, double maximum) {
    Guard lock(*this);
    if (positional_ == nullptr) return result::kOk;
    positional_->minDistance = static_cast<float>(minimum);
    positional_->maxDistance = static_cast<float>(maximum);
    positional_->changeFlags |= kPosChangeDistanceRange;
    return result::kOk;
}

// A sound that is not positional leaves both outputs unwritten and still answers kOk.
uint32_t CSoundSW::GetDistanceRange(double* minimum, double* maximum) {
    Guard lock(*this);
    if (positional_ == nullptr) return result::kOk;
    if (minimum != nullptr) *minimum = positional_->minDistance;
    if (maximum != nullptr) *maximum = positional_->maxDistance;
    return result::kOk;
}

uint32_t CSoundSW::SetDistanceCurve(const SCurvePoints* curve) {
    Guard lock(*this);
    if (positional_ != nullptr) {
        distanceCurve_.clear();
        if (curve != nullptr && curve->points != nullptr && curve->count != 0) {
            // Each point is two values, so 3 points copy 6. A null or empty curve leaves the list
            // empty.
            distanceCurve_.assign(curve->points, curve->points + 2 * curve->count);
        }
    }
    for (CSoundSW* child : children_) child->SetDistanceCurve(curve);
    return result::kOk;
}

uint32_t CSoundSW::SetRolloffFactor(float factor) {
    Guard lock(*this);
    if (positional_ == nullptr) return result::kOk;
    positional_->rolloff = factor;
    positional_->changeFlags |= kPosChangeRolloff;
    return result::kOk;
}

float CSoundSW::GetRolloffFactor() {
    Guard lock(*this);
    return positional_ != nullptr ? positional_->rolloff : 0.0f;
}

uint32_t CSoundSW::SetAirAbsorption(float factor) {
    Guard lock(*this);
    if (positional_ == nullptr) return result::kOk;
    positional_->airAbsorption = factor;
    positional_->changeFlags |= kPosChangeAbsorption;
    return result::kOk;
}

float CSoundSW::GetAirAbsorption() {
    Guard lock(*this);
    return positional_ != nullptr ? positional_->airAbsorption : 0.0f;
}

uint32_t CSoundSW::SetHeadRelative(bool head_relative) {
    Guard lock(*this);
    if (positional_ == nullptr) return result::kOk;
    positional_->headRelative = head_relative ? 1 : 0;
    // Kept twice: in the positional record, and in status_, from which GetPlayState reports it.
    if (head_relative) {
        status_ |= kSndHeadRelative;
    } else {
        status_ &= ~kSndHeadRelative;
    }
    positional_->changeFlags |= 0x3;
    return result::kOk;
}

uint32_t CSoundSW::SetDirectGains(int32_t mode, float direct, float filter) {
    Guard lock(*this);
    if (kind_ != kVoiceKindSound || positional_ == nullptr) return result::kOk;
    // NaN counts as 0: it would otherwise reach every gain of the panning.
    auto unit = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // The sense is turned round: mode 0 stores 1 and mode 1 stores 0.
    positional_->directGainsOverride = static_cast<uint8_t>(mode ^ 1);
    positional_->directGain = unit(direct);
    positional_->filterGain = unit(filter);
    positional_->changeFlags = kPosChangeAbsorption;
    if (system_ != nullptr) system_->PostPositionalTask(this);
    return result::kOk;
}

uint32_t CSoundSW::SetPosition(const float* position) {
    Guard lock(*this);
    SetPositionalParams(position, nullptr, nullptr, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::GetPosition(float* position) {
    Guard lock(*this);
    GetPositionalParams(position, nullptr, nullptr, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::SetVelocity(const float* velocity) {
    Guard lock(*this);
    SetPositionalParams(nullptr, velocity, nullptr, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::GetVelocity(float* velocity) {
    Guard lock(*this);
    GetPositionalParams(nullptr, velocity, nullptr, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::SetOrientation(const float* orientation) {
    Guard lock(*this);
    float defaults[6];
    // Null asks for the default orientation. It is filled in before the call, where null stands
    // for a part that is not being set. The array lies outside this block because the call below
    // still reads it.
    if (orientation == nullptr) {
        DefaultOrientation(defaults);
        orientation = defaults;
    }
    SetPositionalParams(nullptr, nullptr, orientation, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::GetOrientation(float* orientation) {
    Guard lock(*this);
    GetPositionalParams(nullptr, nullptr, orientation, nullptr);
    return result::kOk;
}
uint32_t CSoundSW::SetDirectivity(const float* directivity) {
    Guard lock(*this);
    SetPositionalParams(nullptr, nullptr, nullptr,
                        directivity != nullptr ? directivity : kDefaultDirectivity);
    return result::kOk;
}
uint32_t CSoundSW::GetDirectivity(float* directivity) {
    Guard lock(*this);
    GetPositionalParams(nullptr, nullptr, nullptr, directivity);
    return result::kOk;
}
uint32_t CSoundSW::SetPositional(const float* position, const float* velocity,
                                 const float* orientation, const float* directivity) {
    Guard lock(*this);
    SetPositionalParams(position, velocity, orientation, directivity);
    return result::kOk;
}
uint32_t CSoundSW::GetPositional(float* position, float* velocity, float* orientation,
                                 float* directivity) {
    Guard lock(*this);
    GetPositionalParams(position, velocity, orientation, directivity);
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Teardown

CSoundSW::~CSoundSW() { Teardown(); }

// Used by a failed Open and by Teardown, so it has to cope with parts that were never made. The
// buffers go before the stream that fills them.
void CSoundSW::ReleaseStreamObjects() {
    DropBuffers();
    if (stream_ != nullptr) {
        stream_->Close();
        stream_->Release();
        stream_ = nullptr;
    }
    // A memory copy outlives the stream that reads it.
    ReleaseMemData(memData_);
    // Cleared so that Teardown after a failed Open does not release the same copy again.
    memData_ = nullptr;
    if (reader_.container != nullptr) {
        ReleaseBuffer(reader_.container);
        reader_.container = nullptr;
    }
    unpacked_.reset();
    inMemory_ = false;
}

// Takes the sound apart from the outside in: tasks, outputs, stream, callback, system table,
// children. The blocks take the lock and let it go again so that steps needing the system lock, or
// running the host's code, run without it.
void CSoundSW::Teardown() {
    CSystem* system = system_;
    // Queued tasks point at this sound: take them out before it goes.
    if (system != nullptr) system->CancelTasks(this);
    {
        Guard lock(*this);
        RetireEffectSubMix();
    }
    // The sub-mixes leave the system's table: not under this sound's lock.
    ReleaseRetiredSubMixes();
    {
        Guard lock(*this);
        status_ |= kSndMarked;
        // Stops the sound and takes it out of its mixes, before the stream and buffers they read
        // from are released below.
        if (!outputs_.empty()) SetOutputs(nullptr, 0);
        if (system_ != nullptr && positional_ != nullptr) system_->RemoveFromSoundUpdater(this);
        ReleaseStreamObjects();
        posState_.reset();
        DestroyResampler();
        status_ &= ~kSndStreamOpen;
    }
    // The events raised above ran as the lock was let go; the callback's
    // last one runs without the lock too.
    ISoundCallback* callback = nullptr;
    {
        Guard lock(*this);
        // Taken out under the lock and used outside it, so no other thread can find a callback
        // that is about to be destroyed.
        callback = std::exchange(callback_, nullptr);
    }
    if (callback != nullptr) {
        callback->OnReleased(this);
        callback->Destroy();
    }
    // Without the sound lock, because the system lock comes first.
    if (system_ != nullptr) system_->RemoveSound(this);
    std::vector<CSoundSW*> children;
    {
        Guard lock(*this);
        for (CSoundSW* child : children_) {
            Guard child_lock(*child);
            child->Stop(0);
            // A child may live on through other references, so it must no longer point at this
            // sound.
            child->parent_ = nullptr;
        }
        // Moved to a local list, so the children can be released after the lock is let go.
        children.swap(children_);
    }
    // A child's last release leaves the system's table (the system lock
    // comes before any sound lock): not under this sound's lock.
    for (CSoundSW* child : children) child->Release();
    Guard lock(*this);
    {
        // The buffer lists have a lock of their own, taken inside the voice lock.
        std::lock_guard<oxa::threads::spin_lock> g(poolLock_);
        busy_.clear();
        idle_.clear();
    }
    delete fade_;
    fade_ = nullptr;
    if (file_ != nullptr) {
        file_->Release();
        file_ = nullptr;
    }
    // Nothing runs the queue any more: a resampler still waiting to be
    // handed over goes with the sound.
    for (size_t i = 0; i < queuedCount_; ++i)
        if (queued_[i].resampler != nullptr) queued_[i].resampler->Destroy();
    queuedCount_ = 0;
}

}  // namespace ovix::OVIX_SFX_NS

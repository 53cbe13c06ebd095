// The base every stream format derives from: name, file, codec, tags, the
// stream information, the creation record, the pending seek target and the
// status under its spin lock, with the default behaviour of every slot that a
// format does not override; the factory base; and the companion operations
// that every format's Open, Create, Read and Write use.
//
// Threads: as IStreamFormat. The companion operations run on the stream's own
// thread, except that the status they change is read by GetStatus from any
// thread under the spin lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"
#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/result.h"
#include "sfx/stream_format.h"

namespace ovix::OVIX_SFX_NS::plugin {

class CStreamFormat_Base;
struct STrimState;

// ---- companion operations -------------------------------------------------------------------

// 3 unless the request is given and size is 72; else keeps its open flags and answers 0.
uint32_t CheckRequest(CStreamFormat_Base* format, const SStreamFormatRequest* request,
                      uint32_t size);
// Gives the format its file to read. "SRC<IFile>" (any case): the given file
// must be open (else 12) and becomes the format's file without a new
// reference; any other key (null: "SRC<file>"): the source's file factory (none:
// 22) opens the path "rb" seekable (failure: 8). 0 on success.
uint32_t OpenSource(CStreamFormat_Base* format, IFactory* registry, const char* key,
                    const void* fileOrPath);
// As OpenSource, for writing: the path is opened "wb".
uint32_t CreateTarget(CStreamFormat_Base* format, IFactory* registry, const char* key,
                      const void* fileOrPath);
// After a failed Open or Create: a file the caller handed in goes back to the
// caller (forgotten without a release); a file the format opened stays.
void GiveUpFile(CStreamFormat_Base* format);
// Takes the pending seek target: 2 when there was none; else Seek(target):
// 0 when it failed, 1 when it succeeded (the status position is then the frame
// reached, limited to a known total).
uint32_t ApplyPendingSeek(CStreamFormat_Base* format);
// Status position to position + frames (relative) or frames; with limit, a
// position above a known total becomes the total.
void AdvancePosition(CStreamFormat_Base* format, int64_t frames, bool relative, bool limit);
// The decoded format's total frames; 0 becomes -1.
void SetTotalFrames(CStreamFormat_Base* format, int64_t frames);
// Status total to the decoded total (0 with flags bit 0), position to 0.
void ResetStatus(CStreamFormat_Base* format, uint32_t flags);
// Names the format "FMT<....>" after a four-character code held as a u32
// (most significant byte first; zero bytes and a leading "." left out, a to z
// upper-cased).
void SetNameFromFourCC(CStreamFormat_Base* format, const uint32_t* code);
// The most channels a stream may declare. Far more than any layout the
// engine plays (a sound takes at most 8), and few enough that a frame of
// 64-bit samples, and a block of such frames, stays small: header fields
// multiplied together can then neither wrap nor size a huge buffer.
inline constexpr uint32_t kMaxStreamChannels = 1024;
// Bytes per frame of `channels` samples of `bits` each, computed in 64 bits;
// 0 when the channel count is 0 or above kMaxStreamChannels, or a frame
// holds less than a byte. A format opens nothing with a frame size of 0.
inline uint32_t BoundedFrameBytes(uint64_t channels, uint64_t bits) {
    if (channels == 0 || channels > kMaxStreamChannels || bits > 64) return 0;
    return static_cast<uint32_t>(channels * bits / 8);
}
// The highest sample rate the engine runs (its mix and output take no more;
// a rate read from a damaged header may be anything up to 2^32 - 1 Hz).
inline constexpr uint32_t kMaxPlayableRate = 3072000;
// Whether a stream opened with `openFlags` may deliver `rate`: up to
// kMaxPlayableRate, or DSD carried in PCM frames (DoP, 16 DSD bits a frame)
// at a DSD rate the open flags say the output takes natively.
bool IsPlayableRate(uint32_t rate, uint32_t openFlags);
// 0 when the decoded rate of a stream named `name` is playable, else 34
// ("unsupported format") reported with a text that names the rate and the
// limit.
uint32_t CheckPlayableRate(const char* name, uint32_t rate, uint32_t openFlags);
// 34 ("unsupported format") reported with the text "<format>: damaged header
// (<what>), file: <the file's name>": a header field that no file of the
// format holds, refused at open by the format's reader and by the FFmpeg path
// the engine tries after it, so that neither plays such a file as empty.
uint32_t RefuseDamagedHeader(const char* format, const char* what, ovix::IFile* file);
// A total read from a stream's own fields (an Ogg granule position, a header
// count) when the file can hold it: at most `maxFramesPerByte` frames for each
// of its `fileBytes` bytes (a size below 0, unknown, sets no limit); else 0,
// which SetTotalFrames records as an unknown length.
inline int64_t HoldableTotal(int64_t frames, int64_t fileBytes, uint32_t maxFramesPerByte) {
    if (frames <= 0) return 0;
    if (fileBytes < 0) return frames;
    return static_cast<unsigned __int128>(fileBytes) * maxFramesPerByte <
                   static_cast<unsigned __int128>(frames)
               ? 0
               : frames;
}
// The width among `widths` (ascending, the first being 8) nearest to `bits` by
// the relative difference |1 - t / bits|, one fused step each; the smaller
// width wins a tie, and 8 is never farther than 1, so 0 bits gives 8.
uint16_t NearestSampleWidth(uint32_t bits, const uint16_t* widths, size_t count);
// The read check of a decoder that delivers 16-bit integer or 32-bit float
// samples in 1 to 8 channels: 0 when `wanted` is one of them, else 34 with
// the nearest such format (validBits cleared) in `nearest` when given; 3
// without `wanted`.
uint32_t CheckInt16OrFloat32Read(const SAudioFormat* wanted, SAudioFormat* nearest);
// Its two halves, for checks that look at more (Ogg Vorbis also at the rate):
// moves `n`, a copy of `wanted`, to the nearest 16-bit integer or 32-bit float
// format in 1 to 8 channels and answers whether nothing had to move; then
// the answer: 0 when nothing moved, else 34 with `n` (validBits cleared) in
// `nearest` when given.
bool NearestInt16OrFloat32(const SAudioFormat& wanted, SAudioFormat& n);
uint32_t AnswerFormatCheck(bool ok, SAudioFormat& n, SAudioFormat* nearest);

// ---- the base -------------------------------------------------------------------------------

class CStreamFormat_Base : public IStreamFormat,
                           public oxa::memory::class_linker,
                           public oxa::pointers::reference_counted {
public:
    // The longest name kept; longer names are cut.
    static constexpr uint32_t kMaxNameLength = 254;

    // `name`: the format key. `registry`: the factory registry whose
    // QueryInterface supplies the tag collection (none when null or refused).
    CStreamFormat_Base(const char* name, IFactory* registry);
    ~CStreamFormat_Base() override;

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    const char* GetName() override { return name_; }
    void GetStatus(SStreamFormatStatus* status) override;
    void GetFormat(SStreamFormatInfo* info, uint32_t what) override;
    void GetTargetFormat(SStreamFormatTarget* target) override;
    ovix::IFile* GetFile() override { return file_; }
    ITagCollection* GetTags() override { return tags_; }
    uint32_t UpdateTags() override;
    ICodec* GetCodec() override { return codec_; }
    uint32_t Close() override { return result::kOk; }
    uint32_t SetPosition(int64_t frame) override;
    uint32_t CheckReadFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;
    uint32_t CheckWriteFormat(const SAudioFormat* wanted, SAudioFormat* nearest) override;

    // Renames the format (content found: "FMT<dts>"); null keeps the name.
    void SetName(const char* name);
    // Reports `code` with `text` (which begins with the format's name) through
    // the engine's error call and answers `code`.
    static uint32_t Fail(uint32_t code, const char* text);

    // The status as GetStatus copies it, under the spin lock.
    SStreamFormatStatus Status();

protected:
    friend uint32_t CheckRequest(CStreamFormat_Base*, const SStreamFormatRequest*, uint32_t);
    friend uint32_t OpenSource(CStreamFormat_Base*, IFactory*, const char*, const void*);
    friend uint32_t CreateTarget(CStreamFormat_Base*, IFactory*, const char*, const void*);
    friend void GiveUpFile(CStreamFormat_Base*);
    friend uint32_t ApplyPendingSeek(CStreamFormat_Base*);
    friend void AdvancePosition(CStreamFormat_Base*, int64_t, bool, bool);
    friend void ResetStatus(CStreamFormat_Base*, uint32_t);
    friend void SetTotalFrames(CStreamFormat_Base*, int64_t);
    friend void SetGaplessTrim(CStreamFormat_Base*, uint32_t, uint32_t, uint64_t, uint32_t);
    friend void InitTrimState(STrimState*, CStreamFormat_Base*, uint32_t);
    friend void ResetTrimState(STrimState*, CStreamFormat_Base*);
    friend void ApplyGaplessTrim(CStreamFormat_Base*, SGaplessInfo*, uint8_t*, uint32_t*, uint32_t*,
                                 bool, bool);

    // Takes over `file` (one reference) as the format's own; the previous file
    // is released unless it was the caller's.
    void AdoptFile(ovix::IFile* file, bool callers);

    // The open every file-reading format goes through: the request is checked
    // (its flags kept); `refuse` may turn the open down before a file is
    // taken (a second Open, say: its code, 0 to go on); the request's source
    // becomes the format's file; `body` reads the stream from it. When the
    // body fails, `undo` first frees what the body made that still reads the
    // file, and only then does a file the caller handed in go back to the
    // caller (GiveUpFile). Answers the first failing step's code, else 0.
    // A stream whose decoded rate is above what the engine runs is refused
    // as the body's failure (CheckPlayableRate).
    template <class Refuse, class Body, class Undo>
    uint32_t OpenFromSource(const SStreamFormatRequest* request, uint32_t size, Refuse&& refuse,
                            Body&& body, Undo&& undo) {
        auto checked = [&] {
            const uint32_t answer = body();
            return answer != result::kOk
                       ? answer
                       : CheckPlayableRate(name_, info_.decoded.sampleRate, openFlags_);
        };
        return AttachAndRun(request, size, &OpenSource, refuse, checked, undo);
    }
    // As above, for a format that refuses no open before the file is taken.
    template <class Body, class Undo>
    uint32_t OpenFromSource(const SStreamFormatRequest* request, uint32_t size, Body&& body,
                            Undo&& undo) {
        return OpenFromSource(request, size, NothingToRefuse, body, undo);
    }
    // The same for Create: `refuse` checks the target (and may keep it) before
    // the request's path is created for writing ("wb"); `body` writes the
    // stream's start, `undo` frees the writer of a failed one.
    template <class Refuse, class Body, class Undo>
    uint32_t CreateToTarget(const SStreamFormatRequest* request, uint32_t size, Refuse&& refuse,
                            Body&& body, Undo&& undo) {
        return AttachAndRun(request, size, &CreateTarget, refuse, body, undo);
    }

    // The target check of an encoding format's Create, before its file is
    // created: a bad argument without a path or a target, "name exists" while
    // `busy` (a stream already open or created), "unsupported format" for a
    // target CheckWriteFormat refuses; else the target is kept (normalised)
    // and 0 answered.
    uint32_t TakeWriteTarget(const SStreamFormatRequest* request, bool busy);

    // The end of an open: the file's tags from byte `offset` on, through
    // `read` (the format plugin's tag reader), with their gain and gapless
    // records; none when the request asked for none (kOpenNoTags) or without
    // a reader or a collection, and no pictures under kOpenNoPictures.
    template <class ReadTags>
    void ReadTagsAfterOpen(ReadTags read, int64_t offset) {
        if ((openFlags_ & kOpenNoTags) == 0 && tags_ != nullptr && read != nullptr)
            read(tags_, file_, offset, (openFlags_ & kOpenNoPictures) != 0, &info_.gain,
                 &info_.gapless, nullptr);
    }

    // For OpenFromSource and CreateToTarget: nothing to refuse, nothing to undo.
    static uint32_t NothingToRefuse() { return result::kOk; }
    static void NothingToUndo() {}

    // The engine's factory registry: where the sources are found and the tag
    // collection came from; borrowed (it outlives every format), may be null.
    IFactory* registry_ = nullptr;
    char name_[kMaxNameLength + 1] = {};
    ovix::IFile* file_ = nullptr;     // released by the destructor unless given up
    ICodec* codec_ = nullptr;         // destroyed by the destructor
    ITagCollection* tags_ = nullptr;  // released by the destructor
    uint32_t openFlags_ = 0;          // kOpen* bits of the request
    SStreamFormatInfo info_ = {};
    SStreamFormatTarget target_ = {};
    // The frame the next Read seeks to; -1 when none. Any thread.
    std::atomic<int64_t> pendingSeek_{-1};
    // Guards status_ (the foundation's spin word).
    std::atomic<uint32_t> statusLock_{0};
    SStreamFormatStatus status_ = {-1, -1, {0, 0}};

private:
    using AttachFn = uint32_t (*)(CStreamFormat_Base*, IFactory*, const char*, const void*);

    template <class Refuse, class Body, class Undo>
    uint32_t AttachAndRun(const SStreamFormatRequest* request, uint32_t size, AttachFn attach,
                          Refuse& refuse, Body& body, Undo& undo) {
        uint32_t answer = CheckRequest(this, request, size);
        if (answer != result::kOk) return answer;
        answer = refuse();
        if (answer != result::kOk) return answer;
        answer = attach(this, registry_, request->source, request->fileOrPath);
        if (answer != result::kOk) return answer;
        answer = body();
        if (answer != result::kOk) {
            undo();
            GiveUpFile(this);
        }
        return answer;
    }

    bool fileIsCallers_ = false;  // file_ came with "SRC<IFile>"
};

// The base of a format that only reads: Create, Finalize and the write check
// answer "not supported", and Write takes nothing (it answers its failure
// value, all bits set).
class CStreamFormat_ReadOnly : public CStreamFormat_Base {
public:
    using CStreamFormat_Base::CStreamFormat_Base;

    uint32_t Create(const SStreamFormatRequest*, uint32_t) override {
        return result::kNotSupported;
    }
    uint32_t Finalize() override { return result::kNotSupported; }
    uint32_t Write(const void*, uint32_t) override { return 0xFFFFFFFFu; }
    uint32_t CheckWriteFormat(const SAudioFormat*, SAudioFormat*) override {
        return result::kNotSupported;
    }
};

// A read-only format whose open stream lives in one record of `State`: made
// anew by each Open (RenewState), freed by Close (which a failed Open runs
// too) and by the destructor. `State` need be complete only where the
// format's constructor and destructor are defined.
template <class State>
class CStreamFormat_WithState : public CStreamFormat_ReadOnly {
public:
    using CStreamFormat_ReadOnly::CStreamFormat_ReadOnly;
    ~CStreamFormat_WithState() override { delete state_; }

    uint32_t Close() override {
        delete state_;
        state_ = nullptr;
        return result::kOk;
    }

protected:
    // Frees the previous record and makes an empty one; false without memory.
    bool RenewState() {
        delete state_;
        state_ = new (std::nothrow) State();
        return state_ != nullptr;
    }

    State* state_ = nullptr;
};

// ---- the factory base -----------------------------------------------------------------------

class CStreamFormatFactory_Base : public IStreamFormatFactory,
                                  public oxa::memory::class_linker,
                                  public oxa::pointers::reference_counted {
public:
    // `registry`: the factory registry the formats ask for their tag
    // collections; borrowed, it outlives the format plug-in.
    explicit CStreamFormatFactory_Base(IFactory* registry, bool available = false)
        : registry_(registry), available_(available) {}

    uint32_t AddRef() override { return add_ref(); }
    uint32_t Release() override { return release(); }
    bool IsAvailable() override { return available_; }
    void SetAvailable(bool available) { available_ = available; }
    IFactory* Registry() const { return registry_; }

protected:
    IFactory* registry_;
    bool available_;
};

// The factory of a format made from the registry alone: available from the
// start, and each CreateFormat makes one format (count 1, owned by the
// caller; null without memory).
template <class Format>
class CStreamFormatFactory_For final : public CStreamFormatFactory_Base {
public:
    explicit CStreamFormatFactory_For(IFactory* registry)
        : CStreamFormatFactory_Base(registry, true) {}
    IStreamFormat* CreateFormat() override { return new (std::nothrow) Format(registry_); }
};

// Makes that factory (count 1, owned by the caller; null without memory): the
// factory maker a format plug-in starts with.
template <class Format>
IStreamFormatFactory* CreateFormatFactoryFor(IFactory* registry) {
    return new (std::nothrow) CStreamFormatFactory_For<Format>(registry);
}

}  // namespace ovix::OVIX_SFX_NS::plugin

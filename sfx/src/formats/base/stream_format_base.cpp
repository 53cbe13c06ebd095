// The stream-format base, its factory base and the companion operations.
#include "formats/base/stream_format_base.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/audio_rates.h"
#include "core/services.h"
#include "oxalib/mutex.h"
#include "oxalib/text.h"
#include "sfx/library.h"
#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {
namespace {

using StatusGuard = oxa::threads::spin_guard<std::atomic<uint32_t>>;

// The shared part of OpenSource and CreateTarget.
uint32_t AttachFile(CStreamFormat_Base* format, IFactory* registry, const char* key,
                    const void* fileOrPath, const char* mode, ovix::IFile** file, bool* callers) {
    // This branch returns before the registry is consulted, so a handed-in file works without one.
    // The open mode is not applied to it either: the file is used as the caller opened it.
    if (oxa::strings::equals_nocase(key, kSourceStreamFile)) {
        auto* given = static_cast<ovix::IFile*>(const_cast<void*>(fileOrPath));
        if (given == nullptr || !given->IsOpen()) return result::kInvalidFile;
        *file = given;
        *callers = true;
        return result::kOk;
    }
    (void)format;
    // A null registry and an unknown key end alike, as a source that was not found.
    ovix::IFileFactory* source =
        registry != nullptr ? registry->FindSource(key != nullptr ? key : kSourceFile) : nullptr;
    if (source == nullptr) return result::kFormatNotFound;
    if (fileOrPath == nullptr) return result::kNotFound;
    ovix::IFile* opened = source->Open(fileOrPath, mode, ovix::kFileSeekable);
    if (opened == nullptr) return result::kNotFound;
    *file = opened;
    *callers = false;
    return result::kOk;
}

}  // namespace

// ---- the base -------------------------------------------------------------------------------

CStreamFormat_Base::CStreamFormat_Base(const char* name, IFactory* registry) : registry_(registry) {
    SetName(name);
    info_.decoded = kUnsetAudioFormat;
    info_.stored = kUnsetAudioFormat;
    info_.unitValue = kUnitValueDefault;
    target_.format = kUnsetAudioFormat;
    if (registry != nullptr) {
        const ovix::SIdRecord id = {kIdTagCollection, 1, kEngineFamily};
        void* tags = nullptr;
        // When the registry refuses, tags_ stays null and ReadTagsAfterOpen then reads nothing.
        if (registry->QueryInterface(&id, &tags) == result::kOk)
            tags_ = static_cast<ITagCollection*>(tags);
    }
}

CStreamFormat_Base::~CStreamFormat_Base() {
    if (tags_ != nullptr) tags_->Release();
    // The file is released whether the format opened it or the caller handed it in; only
    // GiveUpFile, which clears file_, keeps a caller's file out of this.
    if (file_ != nullptr) file_->Release();
    if (codec_ != nullptr) codec_->Destroy();
}

void CStreamFormat_Base::SetName(const char* name) {
    if (name == nullptr) return;
    // At most 254 bytes are looked at, so the terminator lands at index 254 at the latest, the
    // last byte of name_. GetName returns this same buffer, so a pointer fetched earlier shows the
    // new name.
    const size_t length = strnlen(name, kMaxNameLength);
    std::memcpy(name_, name, length);
    name_[length] = '\0';
}

uint32_t CStreamFormat_Base::Fail(uint32_t code, const char* text) {
    ReportError(code, text, false);
    return code;
}

SStreamFormatStatus CStreamFormat_Base::Status() {
    // The whole record is copied under the lock, so total and position belong to the same moment.
    StatusGuard g(statusLock_);
    return status_;
}

void CStreamFormat_Base::GetStatus(SStreamFormatStatus* status) {
    if (status == nullptr) return;
    *status = Status();
}

void CStreamFormat_Base::GetFormat(SStreamFormatInfo* info, uint32_t what) {
    if (info == nullptr) return;
    if (what == kInfoAll) {
        *info = info_;
        return;
    }
    // Only the fields asked for are written; the rest of the caller's record keeps its contents.
    // The bit rate asked for alone returns early, and combined with other bits it is handled
    // further down.
    if (what == kInfoBitRate) {
        info->bitRate = info_.bitRate;
        return;
    }
    if (what & kInfoDecoded) info->decoded = info_.decoded;
    if (what & kInfoStored) info->stored = info_.stored;
    if (what & kInfoRequestValue) info->requestValue = info_.requestValue;
    if (what & kInfoUnitValue) info->unitValue = info_.unitValue;
    if (what & kInfoBitRate) info->bitRate = info_.bitRate;
    if (what & kInfoGain) info->gain = info_.gain;
    if (what & kInfoGapless) info->gapless = info_.gapless;
}

void CStreamFormat_Base::GetTargetFormat(SStreamFormatTarget* target) {
    if (target != nullptr) *target = target_;
}

uint32_t CStreamFormat_Base::UpdateTags() { return result::kNotSupported; }

uint32_t CStreamFormat_Base::SetPosition(int64_t frame) {
    // Nothing seeks here: the target waits for ApplyPendingSeek on the stream's thread. A later
    // call replaces a target not yet taken, and -1 withdraws it, since that value means none.
    pendingSeek_.exchange(frame);
    return 1;
}

uint32_t CStreamFormat_Base::CheckReadFormat(const SAudioFormat*, SAudioFormat*) {
    return result::kOk;
}

uint32_t CStreamFormat_Base::CheckWriteFormat(const SAudioFormat*, SAudioFormat*) {
    // A format that encodes must override this, or TakeWriteTarget refuses every target.
    return result::kNotSupported;
}

void CStreamFormat_Base::AdoptFile(ovix::IFile* file, bool callers) {
    ovix::IFile* old = file_;
    const bool oldIsCallers = fileIsCallers_;
    file_ = file;
    fileIsCallers_ = callers;
    // Adopting the file already held must not release it, hence the comparison with the new one.
    if (old != nullptr && old != file && !oldIsCallers) old->Release();
}

uint32_t CStreamFormat_Base::TakeWriteTarget(const SStreamFormatRequest* request, bool busy) {
    // The request itself is not tested: AttachAndRun runs CheckRequest before the refuse step that
    // calls this.
    if (request->fileOrPath == nullptr || request->target == nullptr) return result::kBadArgument;
    if (busy) return result::kNameExists;
    if (CheckWriteFormat(&request->target->format, nullptr) != result::kOk)
        return result::kUnsupportedFormat;
    // Stored only after all checks have passed, so a refused request leaves the previous target as
    // it was.
    target_ = *request->target;
    NormalizeAudioFormat(&target_.format, nullptr);
    return result::kOk;
}

// ---- companion operations -------------------------------------------------------------------

uint32_t CheckRequest(CStreamFormat_Base* format, const SStreamFormatRequest* request,
                      uint32_t size) {
    if (format == nullptr || request == nullptr || size != kStreamFormatRequestSize)
        return result::kBadArgument;
    // Kept before the open goes on, because CheckPlayableRate and ReadTagsAfterOpen are steered by
    // these flags.
    format->openFlags_ = request->flags;
    return result::kOk;
}

uint32_t OpenSource(CStreamFormat_Base* format, IFactory* registry, const char* key,
                    const void* fileOrPath) {
    if (format == nullptr) return result::kBadArgument;
    ovix::IFile* file = nullptr;
    bool callers = false;
    const uint32_t answer = AttachFile(format, registry, key, fileOrPath, "rb", &file, &callers);
    // The format changes hands only on success; after a failure it still holds its previous file.
    if (answer == result::kOk) format->AdoptFile(file, callers);
    return answer;
}

uint32_t CreateTarget(CStreamFormat_Base* format, IFactory* registry, const char* key,
                      const void* fileOrPath) {
    if (format == nullptr) return result::kBadArgument;
    ovix::IFile* file = nullptr;
    bool callers = false;
    const uint32_t answer = AttachFile(format, registry, key, fileOrPath, "wb", &file, &callers);
    if (answer == result::kOk) format->AdoptFile(file, callers);
    return answer;
}

void GiveUpFile(CStreamFormat_Base* format) {
    if (format == nullptr || !format->fileIsCallers_) return;
    // Clearing the pointer is what stops the destructor from releasing the caller's file.
    format->file_ = nullptr;
    format->fileIsCallers_ = false;
}

uint32_t ApplyPendingSeek(CStreamFormat_Base* format) {
    // Taking and clearing the target in one atomic step means that a SetPosition arriving during
    // the seek is kept for the next call. A failed seek is not retried, as its target is already
    // gone.
    const int64_t target = format->pendingSeek_.exchange(-1);
    if (target == -1) return 2;
    int64_t reached = target;
    // Seek runs outside the spin lock, so threads calling GetStatus do not spin while it works.
    // reached starts as the target in case Seek leaves it unset.
    if (format->Seek(target, &reached) == 0) return 0;
    StatusGuard g(format->statusLock_);
    const int64_t total = format->status_.totalFrames;
    format->status_.currentFrame = (total != -1 && reached > total) ? total : reached;
    return 1;
}

void AdvancePosition(CStreamFormat_Base* format, int64_t frames, bool relative, bool limit) {
    StatusGuard g(format->statusLock_);
    // A relative step needs ResetStatus first: the position starts at -1, so adding 576 would give
    // 575. With total 1000, moving 200 on from 900 gives 1000 when limited and 1100 when not.
    int64_t position = relative ? format->status_.currentFrame + frames : frames;
    const int64_t total = format->status_.totalFrames;
    if (limit && total != -1 && position > total) position = total;
    format->status_.currentFrame = position;
}

void SetTotalFrames(CStreamFormat_Base* format, int64_t frames) {
    // Only the decoded format changes here. The status total follows when ResetStatus copies it,
    // so that call has to come after this one and after SetGaplessTrim.
    format->info_.decoded.totalFrames = frames == 0 ? -1 : frames;
}

void ResetStatus(CStreamFormat_Base* format, uint32_t flags) {
    StatusGuard g(format->statusLock_);
    format->status_.totalFrames = (flags & 1) != 0 ? 0 : format->info_.decoded.totalFrames;
    format->status_.currentFrame = 0;
}

bool IsPlayableRate(uint32_t rate, uint32_t openFlags) {
    if (rate <= kMaxPlayableRate) return true;
    // Reached only above the limit. At 44100 Hz per multiple, 1024 gives 2822400 frames a second
    // and has already passed, while 2048 gives 5644800 and depends on the open flags.
    for (uint32_t multiple = 64; multiple <= 2048; multiple *= 2)
        if (rate == ::ovix::sfx::DsdRateOfMultiple(multiple) / 16)
            return ::ovix::sfx::IsNativeDsdRate(openFlags, multiple);
    return false;
}

uint32_t CheckPlayableRate(const char* name, uint32_t rate, uint32_t openFlags) {
    if (IsPlayableRate(rate, openFlags)) return result::kOk;
    char text[160];
    std::snprintf(text, sizeof(text),
                  "%s: the stream's sample rate of %u Hz is above %u Hz, the most the engine plays",
                  name != nullptr ? name : "", rate, kMaxPlayableRate);
    return CStreamFormat_Base::Fail(result::kUnsupportedFormat, text);
}

uint32_t RefuseDamagedHeader(const char* format, const char* what, ovix::IFile* file) {
    const char* name = file != nullptr ? file->GetName() : nullptr;
    char text[512];
    // Text that does not fit is cut; the file name stands last, so a long path loses its tail
    // first.
    std::snprintf(text, sizeof(text), "%s: damaged header (%s), file: %s",
                  format != nullptr ? format : "", what != nullptr ? what : "",
                  name != nullptr ? name : "");
    return CStreamFormat_Base::Fail(result::kUnsupportedFormat, text);
}

uint16_t NearestSampleWidth(uint32_t bits, const uint16_t* widths, size_t count) {
    // Zero bits make this infinite, and so every distance; the cap for width 8 then brings that
    // one to 1.0, the only value below the starting 2.0. For 22 bits, 16 is about 0.27 away and 24
    // about 0.09, so 24 wins.
    const double reciprocal = 1.0 / static_cast<double>(bits);
    uint16_t best = widths[0];
    double bestDistance = 2.0;
    for (size_t i = 0; i < count; ++i) {
        double distance = std::fabs(std::fma(-static_cast<double>(widths[i]), reciprocal, 1.0));
        if (widths[i] == 8 && !(distance <= 1.0)) distance = 1.0;
        // The strict comparison keeps the earlier, smaller width on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = widths[i];
        }
    }
    return best;
}

bool NearestInt16OrFloat32(const SAudioFormat& wanted, SAudioFormat& n) {
    bool ok = true;
    const uint32_t w = wanted.bitsPerSample;
    if (w != 16 && w != 32) {
        uint16_t width = 16;
        // Zero bits would divide by zero, so they keep the default of 16.
        if (w != 0) {
            const double d32 = std::fabs(1.0 - 32.0 / static_cast<double>(w));
            const double d16 = std::fabs(1.0 - 16.0 / static_cast<double>(w));
            // For 24 bits both distances are one third, but rounding in doubles leaves the 32-bit
            // one slightly smaller (0.33333333333333326 against 0.33333333333333337), so 24 bits
            // moves to 32-bit float. For 20 bits it is 0.6 against 0.2, giving 16-bit integer.
            if (d32 < std::fmin(d16, 1.0)) width = 32;
        }
        n.bitsPerSample = width;
        n.sampleKind = width == 32 ? kSampleKindFloat : kSampleKindSigned;
        ok = false;
    } else {
        const int32_t kind = w == 32 ? kSampleKindFloat : kSampleKindSigned;
        if (wanted.sampleKind != kind) {
            n.sampleKind = kind;
            ok = false;
        }
    }
    // Checked whatever the width did, so one pass corrects everything: 0 channels become 1 and 12
    // become 8.
    if (wanted.channels < 1 || wanted.channels > 8) {
        n.channels = wanted.channels < 1 ? 1 : 8;
        ok = false;
    }
    return ok;
}

uint32_t AnswerFormatCheck(bool ok, SAudioFormat& n, SAudioFormat* nearest) {
    if (ok) return result::kOk;
    if (nearest != nullptr) {
        // The valid bits were stated for the width asked for, which may just have changed. A
        // format accepted as it is leaves nearest unwritten.
        n.validBits = 0;
        NormalizeAudioFormat(nearest, &n);
    }
    return result::kUnsupportedFormat;
}

uint32_t CheckInt16OrFloat32Read(const SAudioFormat* wanted, SAudioFormat* nearest) {
    if (wanted == nullptr) return result::kBadArgument;
    SAudioFormat n = *wanted;
    // n is passed by reference and the inner call finishes first, so AnswerFormatCheck sees the
    // corrected format.
    return AnswerFormatCheck(NearestInt16OrFloat32(*wanted, n), n, nearest);
}

void SetNameFromFourCC(CStreamFormat_Base* format, const uint32_t* code) {
    if (format == nullptr || code == nullptr) return;
    // Exactly the longest result: four characters of prefix, four of code, the closing bracket and
    // the terminator. The code 0x2E6D7033 (".mp3") gives "FMT<MP3>", and 0 gives "FMT<>".
    char name[10] = "FMT<";
    size_t at = 4;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((*code >> shift) & 0xFF);
        if (c == 0) continue;
        if (c == '.' && shift == 24) continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        name[at++] = c;
    }
    name[at++] = '>';
    name[at] = '\0';
    format->SetName(name);
}

}  // namespace ovix::OVIX_SFX_NS::plugin

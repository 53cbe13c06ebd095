// ovix::CFileWrapper: a window onto another stream file.

#include <cstdint>
#include <mutex>

#include "oxalib/file.h"
#include "oxalib/module.h"

namespace ovix {

namespace {

// Presents the part of another IFile that begins at start_ as a file of its own. Open takes a
// reference on the inner file, and close_locked gives it back after telling the callback.
// position_ is counted from start_, and Read and Write go through transfer, which seeks the inner
// file before it moves bytes. A length_ of 0 means that the window runs to the inner file's end
// and follows its size. Public calls take mutex_ before they touch this state, so the _locked
// helpers expect it to be held.
constexpr char kWrapperDefaultName[] = "IFileWrapper";

using guard = std::lock_guard<oxa::threads::mutex>;

}  // namespace

CFileWrapper::~CFileWrapper() {
    guard hold(mutex_);
    close_locked();
}

uint32_t CFileWrapper::Open(const void* source, const char* mode, uint32_t flags) {
    const auto* args = static_cast<const SFileWrapperArgs*>(source);
    if (args == nullptr || args->size != sizeof(SFileWrapperArgs) || mode == nullptr)
        return result::bad_argument;
    // Inner offsets are start + a position within the window: they must stay representable.
    if (args->start < 0 || args->length < 0 || args->length > INT64_MAX - args->start)
        return result::bad_argument;
    IFile* inner = args->file;
    // Tested before the old window is closed, so a refused Open leaves the current one as it was.
    if (inner == nullptr || !inner->IsOpen() || inner->GetError() != 0) return result::missing_out;

    guard hold(mutex_);
    // The record's references may be the ones this window holds now; take ours first.
    inner->AddRef();
    close_locked();
    file_ = inner;
    start_ = args->start;
    position_ = 0;
    access_ = access_from_mode(mode) | ((flags & kFileSeekable) ? kSeekable : 0);
    length_ = args->length;
    // Taken over without AddRef: close_locked calls Release on it once, so the caller's reference
    // passes to the window.
    callback_ = args->callback;
    last_error_ = 0;
    return result::ok;
}

int32_t CFileWrapper::close_locked() {
    if (callback_ != nullptr) {
        SFileWrapperArgs::ICallback* cb = callback_;
        // Emptied before the call, so the same callback cannot be told twice.
        callback_ = nullptr;
        cb->OnFileClosed(this);
        cb->Release();
    }
    if (file_ != nullptr) {
        IFile* inner = file_;
        file_ = nullptr;
        inner->Release();
    }
    access_ = 0;
    position_ = 0;
    return 0;
}

int32_t CFileWrapper::Close() {
    guard hold(mutex_);
    return close_locked();
}

// With length_ 0, start_ 100 and an inner size of 250 the window is 150 bytes; an inner size of 80
// gives 0. When the answer is -1, Seek refuses every target, since even offset 0 is greater than
// -1.
int64_t CFileWrapper::window_size_locked() {
    if (length_ != 0) return length_;
    if (file_ == nullptr) return 0;
    int64_t inner = file_->GetSize();
    if (inner < 0) return -1;  // unknown
    return inner > start_ ? inner - start_ : 0;
}

// Shared body of Read and Write: need is the right the call requires, and move does the inner
// transfer while mutex_ is held. position_ advances by the count really moved, so after a short
// read it stands right behind the last byte read.
template <class Move>
uint32_t CFileWrapper::transfer(int32_t need, uint32_t length, Move move) {
    guard hold(mutex_);
    if (file_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return 0;
    }
    if (!(access_ & need)) {
        last_error_ = kFileErrorNotAllowed;
        return 0;
    }
    // Others may have moved the inner file since the last call, so its own position is not relied
    // on.
    if (!file_->Seek(start_ + position_, kSeekBegin)) {
        last_error_ = file_->GetError();
        return 0;
    }
    if (length_ != 0) {
        // With length_ 100 and position_ 90 a request for 20 bytes is cut to 10; from 100 on it is
        // cut to 0 and move is not called.
        int64_t left = length_ > position_ ? length_ - position_ : 0;
        if (static_cast<int64_t>(length) > left) length = static_cast<uint32_t>(left);
    }
    uint32_t n = length != 0 ? move(length) : 0;
    position_ += n;
    // A partial move counts as success; the inner error is looked at only when nothing moved.
    last_error_ = n != 0 ? 0 : file_->GetError();
    return n;
}

uint32_t CFileWrapper::Read(void* buffer, uint32_t length) {
    return transfer(kRead, length, [&](uint32_t n) { return file_->Read(buffer, n); });
}

uint32_t CFileWrapper::Write(const void* buffer, uint32_t length) {
    return transfer(kWrite, length, [&](uint32_t n) { return file_->Write(buffer, n); });
}

uint32_t CFileWrapper::GetMemory(void** data, int64_t* size) {
    guard hold(mutex_);
    if (file_ == nullptr) return kFileErrorNotOpen;
    return file_->GetMemory(data, size);
}

bool CFileWrapper::Seek(int64_t offset, int32_t origin) {
    guard hold(mutex_);
    if (file_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return false;
    }
    if (!(access_ & kSeekable)) {
        last_error_ = kFileErrorNotAllowed;
        return false;
    }
    const int64_t size = window_size_locked();
    int64_t target;
    switch (origin) {
        case kSeekBegin:
            if (offset < 0 || offset > size) {
                last_error_ = kFileErrorBadSeek;
                return false;
            }
            target = offset;
            break;
        case kSeekEnd: {
            // Back from the end by the offset's absolute value, whatever its sign.
            if (offset == INT64_MIN || (offset < 0 ? -offset : offset) > size) {
                last_error_ = kFileErrorOutsideWindow;
                return false;
            }
            // In a 100-byte window both 10 and -10 give 90.
            target = size - (offset < 0 ? -offset : offset);
            break;
        }
        case kSeekCurrent:
            // Tested without adding the offset to position_, so a huge offset is refused before
            // the sum could overflow: at position_ 30 of 100 the allowed range is -30 to 70.
            if (offset < -position_ || offset > size - position_) {
                last_error_ = kFileErrorOutsideWindow;
                return false;
            }
            target = position_ + offset;
            break;
        default:
            last_error_ = kFileErrorBadSeek;
            return false;
    }
    position_ = target;
    if (file_->Seek(start_ + target, kSeekBegin)) {
        last_error_ = 0;
        return true;
    }
    last_error_ = file_->GetError();
    return false;
}

int64_t CFileWrapper::Tell() {
    guard hold(mutex_);
    if (file_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return -1;
    }
    return position_;
}

bool CFileWrapper::Truncate(int64_t size) {
    guard hold(mutex_);
    if (file_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return false;
    }
    // Only an open-ended window can be resized; CanWrite below answers by the same rule.
    if (length_ != 0 || !file_->CanWrite()) {
        last_error_ = kFileErrorNotAllowed;
        return false;
    }
    if (size < 0) {
        last_error_ = kFileErrorBadSeek;
        return false;
    }
    if (!file_->Truncate(start_ + size)) {
        last_error_ = file_->GetError();
        return false;
    }
    if (position_ > size) position_ = size;
    return true;
}

int64_t CFileWrapper::GetSize() {
    guard hold(mutex_);
    if (file_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return -1;
    }
    return window_size_locked();
}

const char* CFileWrapper::GetName() {
    guard hold(mutex_);
    const char* name = file_ != nullptr ? file_->GetName() : nullptr;
    return name != nullptr ? name : kWrapperDefaultName;
}

// Uses the same test as GetName, so the length fits the name returned there; the default name
// counts 12 characters without its terminating null.
uint32_t CFileWrapper::GetNameLength() {
    guard hold(mutex_);
    if (file_ != nullptr && file_->GetName() != nullptr) return file_->GetNameLength();
    return static_cast<uint32_t>(sizeof kWrapperDefaultName - 1);
}

void* CFileWrapper::GetHandle() {
    guard hold(mutex_);
    return file_;
}

int64_t CFileWrapper::GetTime() {
    guard hold(mutex_);
    return file_ != nullptr ? file_->GetTime() : 0;
}

int32_t CFileWrapper::GetError() {
    guard hold(mutex_);
    return last_error_;
}

void CFileWrapper::ClearError() {
    guard hold(mutex_);
    last_error_ = 0;
}

bool CFileWrapper::IsOpen() {
    guard hold(mutex_);
    return file_ != nullptr;
}

// Decided by position, so it turns true as soon as the last byte is read, without a further read.
// A closed window or an unknown size also counts as the end.
bool CFileWrapper::IsEof() {
    guard hold(mutex_);
    if (file_ == nullptr) return true;
    return position_ >= window_size_locked();
}

bool CFileWrapper::IsSeekable() {
    guard hold(mutex_);
    return (access_ & kSeekable) != 0;
}

bool CFileWrapper::CanWrite() {
    guard hold(mutex_);
    return file_ != nullptr && length_ == 0 && file_->CanWrite();
}

}  // namespace ovix

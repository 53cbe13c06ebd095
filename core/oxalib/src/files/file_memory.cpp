// ovix::CFileMemoryStatic: a stream file over a fixed memory block.

#include <cstdint>
#include <cstring>

#include "oxalib/file.h"
#include "oxalib/memory.h"
#include "oxalib/memory_file.h"
#include "oxalib/module.h"

namespace ovix {

namespace {

constexpr char kDefaultName[] = "IFileMemoryStatic";

}  // namespace

CFileMemoryStatic::~CFileMemoryStatic() { Close(); }

uint32_t CFileMemoryStatic::Open(const void* source, const char* mode, uint32_t flags) {
    const auto* args = static_cast<const SFileMemoryArgs*>(source);
    if (args == nullptr || args->size != sizeof(SFileMemoryArgs) || mode == nullptr)
        return result::bad_argument;
    // The position and size are 32-bit, and bytes must exist behind a non-empty block.
    if (args->length > UINT32_MAX || (args->data == nullptr && args->length != 0))
        return result::bad_argument;
    // Reopening an open object must not leak its copy or owner.
    if (state_ != nullptr) Close();

    flags_ = static_cast<int32_t>(flags);
    int32_t access = access_from_mode(mode);
    const auto length = static_cast<uint32_t>(args->length);
    uint8_t* data = args->data;
    if (args->copy != 0 && length != 0) {
        auto* copy = static_cast<uint8_t*>(oxa::memory::sys_aligned_allocate(length, 16));
        if (copy == nullptr) {
            last_error_ = kFileErrorNoMemory;
            flags_ = 0;
            return result::out_of_memory;
        }
        std::memcpy(copy, data, length);
        data = copy;
        access |= kOwnedCopy;
    }
    access_ = access;
    storage_ = state_record{0, length, data};
    state_ = &storage_;
    last_error_ = 0;
    if (args->name != nullptr) {
        size_t n = args->name_length != 0 ? args->name_length : std::strlen(args->name);
        name_.assign(args->name, n);
    }
    owner_ = args->owner;
    return result::ok;
}

int32_t CFileMemoryStatic::Close() {
    if (state_ != nullptr && (access_ & kOwnedCopy)) oxa::memory::sys_aligned_free(state_->data);
    if (owner_ != nullptr) {
        IRefCounted* owner = owner_;
        owner_ = nullptr;
        owner->Release();
    }
    state_ = nullptr;
    storage_ = state_record{};
    flags_ = 0;
    last_error_ = 0;
    access_ = 0;
    return 0;
}

template <class Move>
uint32_t CFileMemoryStatic::transfer(int32_t need, uint32_t length, bool has_buffer, Move move) {
    if (state_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return 0;
    }
    if (!(access_ & need)) {
        last_error_ = kFileErrorNotAllowed;
        return 0;
    }
    uint32_t n = state_->size - state_->position;
    if (length < n) n = length;
    if (n == 0 || !has_buffer) return 0;
    move(state_->data + state_->position, n);
    state_->position += n;
    return n;
}

uint32_t CFileMemoryStatic::Read(void* buffer, uint32_t length) {
    return transfer(kRead, length, buffer != nullptr,
                    [&](const uint8_t* at, uint32_t n) { std::memcpy(buffer, at, n); });
}

uint32_t CFileMemoryStatic::Write(const void* buffer, uint32_t length) {
    // memmove: the caller may write bytes of this very block back into it.
    return transfer(kWrite, length, buffer != nullptr,
                    [&](uint8_t* at, uint32_t n) { std::memmove(at, buffer, n); });
}

uint32_t CFileMemoryStatic::GetMemory(void** data, int64_t* size) {
    if (data == nullptr || size == nullptr) return result::bad_argument;
    if (state_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return kFileErrorNotOpen;
    }
    *data = state_->data;
    *size = state_->size;
    return result::ok;
}

bool CFileMemoryStatic::Seek(int64_t offset, int32_t origin) {
    if (state_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return false;
    }
    if (!(flags_ & kFileSeekable)) {
        last_error_ = kFileErrorNotAllowed;
        return false;
    }
    // Every target from 0 to the size inclusive is valid: the end of the data is a position
    // like any other (IsEof is then true), and an empty block has the one position 0.
    const uint64_t size = state_->size;
    uint64_t target;
    switch (origin) {
        case kSeekBegin:
            if (offset < 0 || static_cast<uint64_t>(offset) > size) {
                last_error_ = kFileErrorBadSeek;
                return false;
            }
            target = static_cast<uint64_t>(offset);
            break;
        case kSeekEnd: {
            // Back from the end by the offset's absolute value, whatever its sign.
            uint64_t back =
                offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset);
            if (back > size) {
                last_error_ = kFileErrorBadSeek;
                return false;
            }
            target = size - back;
            break;
        }
        case kSeekCurrent: {
            const int64_t pos = state_->position;
            if (offset < -pos || offset > static_cast<int64_t>(size) - pos) {
                last_error_ = kFileErrorBadSeek;
                return false;
            }
            target = static_cast<uint64_t>(pos + offset);
            break;
        }
        default:
            last_error_ = kFileErrorBadSeek;
            return false;
    }
    state_->position = static_cast<uint32_t>(target);
    last_error_ = 0;
    return true;
}

int64_t CFileMemoryStatic::Tell() {
    if (state_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return -1;
    }
    return state_->position;
}

bool CFileMemoryStatic::Truncate(int64_t) { return false; }

int64_t CFileMemoryStatic::GetSize() {
    if (state_ == nullptr) {
        last_error_ = kFileErrorNotOpen;
        return -1;
    }
    return state_->size;
}

const char* CFileMemoryStatic::GetName() { return name_.empty() ? kDefaultName : name_.data; }

uint32_t CFileMemoryStatic::GetNameLength() {
    return name_.empty() ? static_cast<uint32_t>(sizeof kDefaultName - 1) : name_.length();
}

void* CFileMemoryStatic::GetHandle() { return state_; }

int64_t CFileMemoryStatic::GetTime() { return 0; }

int32_t CFileMemoryStatic::GetError() { return last_error_; }

void CFileMemoryStatic::ClearError() { last_error_ = 0; }

bool CFileMemoryStatic::IsOpen() { return state_ != nullptr; }

bool CFileMemoryStatic::IsEof() { return state_ == nullptr || state_->position >= state_->size; }

bool CFileMemoryStatic::IsSeekable() { return (flags_ & kFileSeekable) != 0; }

bool CFileMemoryStatic::CanWrite() { return false; }

IFile* OpenMemoryFile(const void* data, uint64_t length, const char* mode, bool copy) {
    void* made = nullptr;
    const SIdRecord id{ovixcore::kClassFileMemoryStatic, 1, ovixcore::kModuleId};
    if (ovixcore::CreateInstance(&id, &made) != result::ok || made == nullptr) return nullptr;
    auto* file = static_cast<IFile*>(made);
    SFileMemoryArgs args{};
    args.size = sizeof args;
    args.copy = copy ? 1 : 0;
    args.data = static_cast<uint8_t*>(const_cast<void*>(data));
    args.length = length;
    if (file->Open(&args, mode, kFileSeekable) != result::ok) {
        file->Release();
        return nullptr;
    }
    return file;
}

}  // namespace ovix

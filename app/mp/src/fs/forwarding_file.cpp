/*
 * Passes each call on to the one file in inner_, testing the pointer first and giving a fixed
 * answer when it is null. Only Hold changes inner_, so the answers switch when a derived class
 * calls it, as CFileMP::Open does with null and then with the source it opened.
 */
#include "fs/forwarding_file.h"

#include <utility>

namespace ovix::mp {

namespace {
// GetMemory's answer for a file without a memory block.
constexpr uint32_t kNoMemory = 7;
}  // namespace

CForwardingFile::~CForwardingFile() = default;

void CForwardingFile::Hold(ovix::IFile* file) { inner_.reset(file); }

void CForwardingFile::Hold(ovix::auto_deref_ptr<ovix::IFile> file) { inner_ = std::move(file); }

// Closing leaves inner_ held: later calls still go to the closed file, and its reference ends with
// the next Hold or the destructor.
int32_t CForwardingFile::Close() { return inner_ ? inner_->Close() : 0; }
uint32_t CForwardingFile::Read(void* buffer, uint32_t length) {
    return inner_ ? inner_->Read(buffer, length) : 0;
}
uint32_t CForwardingFile::Write(const void* buffer, uint32_t length) {
    return inner_ ? inner_->Write(buffer, length) : 0;
}
uint32_t CForwardingFile::GetMemory(void** data, int64_t* size) {
    return inner_ ? inner_->GetMemory(data, size) : kNoMemory;
}
bool CForwardingFile::Seek(int64_t offset, int32_t origin) {
    return inner_ && inner_->Seek(offset, origin);
}
int64_t CForwardingFile::Tell() { return inner_ ? inner_->Tell() : -1; }
bool CForwardingFile::Truncate(int64_t size) { return inner_ && inner_->Truncate(size); }
// The -1 sets no file apart from an empty one, whose size is 0.
int64_t CForwardingFile::GetSize() { return inner_ ? inner_->GetSize() : -1; }
const char* CForwardingFile::GetName() { return inner_ ? inner_->GetName() : nullptr; }
uint32_t CForwardingFile::GetNameLength() { return inner_ ? inner_->GetNameLength() : 0; }
void* CForwardingFile::GetHandle() { return inner_ ? inner_->GetHandle() : nullptr; }
int64_t CForwardingFile::GetTime() { return inner_ ? inner_->GetTime() : 0; }
int32_t CForwardingFile::GetError() { return inner_ ? inner_->GetError() : 0; }
void CForwardingFile::ClearError() {
    if (inner_) inner_->ClearError();
}
bool CForwardingFile::IsOpen() { return inner_ && inner_->IsOpen(); }
// True without a file, so a loop that tests for the end before reading stops at once.
bool CForwardingFile::IsEof() { return !inner_ || inner_->IsEof(); }
bool CForwardingFile::IsSeekable() { return inner_ && inner_->IsSeekable(); }
bool CForwardingFile::CanWrite() { return inner_ && inner_->CanWrite(); }
bool CForwardingFile::IsRemote() { return inner_ && inner_->IsRemote(); }

}  // namespace ovix::mp

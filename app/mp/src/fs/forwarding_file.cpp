#include "fs/forwarding_file.h"

namespace ovix::mp {

namespace {
// GetMemory's answer for a file without a memory block.
constexpr uint32_t kNoMemory = 7;
}  // namespace

CForwardingFile::~CForwardingFile() { Hold(nullptr); }

void CForwardingFile::Hold(ovix::IFile* file) {
    if (inner_ != nullptr) inner_->Release();
    inner_ = file;
}

int32_t CForwardingFile::Close() { return inner_ != nullptr ? inner_->Close() : 0; }
uint32_t CForwardingFile::Read(void* buffer, uint32_t length) {
    return inner_ != nullptr ? inner_->Read(buffer, length) : 0;
}
uint32_t CForwardingFile::Write(const void* buffer, uint32_t length) {
    return inner_ != nullptr ? inner_->Write(buffer, length) : 0;
}
uint32_t CForwardingFile::GetMemory(void** data, int64_t* size) {
    return inner_ != nullptr ? inner_->GetMemory(data, size) : kNoMemory;
}
bool CForwardingFile::Seek(int64_t offset, int32_t origin) {
    return inner_ != nullptr && inner_->Seek(offset, origin);
}
int64_t CForwardingFile::Tell() { return inner_ != nullptr ? inner_->Tell() : -1; }
bool CForwardingFile::Truncate(int64_t size) { return inner_ != nullptr && inner_->Truncate(size); }
int64_t CForwardingFile::GetSize() { return inner_ != nullptr ? inner_->GetSize() : -1; }
const char* CForwardingFile::GetName() { return inner_ != nullptr ? inner_->GetName() : nullptr; }
uint32_t CForwardingFile::GetNameLength() {
    return inner_ != nullptr ? inner_->GetNameLength() : 0;
}
void* CForwardingFile::GetHandle() { return inner_ != nullptr ? inner_->GetHandle() : nullptr; }
int64_t CForwardingFile::GetTime() { return inner_ != nullptr ? inner_->GetTime() : 0; }
int32_t CForwardingFile::GetError() { return inner_ != nullptr ? inner_->GetError() : 0; }
void CForwardingFile::ClearError() {
    if (inner_ != nullptr) inner_->ClearError();
}
bool CForwardingFile::IsOpen() { return inner_ != nullptr && inner_->IsOpen(); }
bool CForwardingFile::IsEof() { return inner_ == nullptr || inner_->IsEof(); }
bool CForwardingFile::IsSeekable() { return inner_ != nullptr && inner_->IsSeekable(); }
bool CForwardingFile::CanWrite() { return inner_ != nullptr && inner_->CanWrite(); }
bool CForwardingFile::IsRemote() { return inner_ != nullptr && inner_->IsRemote(); }

}  // namespace ovix::mp

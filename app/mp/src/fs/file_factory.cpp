#include "fs/file_factory.h"

#include <cstring>
#include <new>

#include "fs/file_dispatch.h"
#include "fs/install.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {
constexpr uint32_t kOpened = 0;
constexpr uint32_t kNotOpened = 8;
constexpr uint32_t kNoMemory = 7;
}  // namespace

CFileMP::~CFileMP() {
    if (source_ != nullptr) source_->Release();
}

// Out of line, as the foundation's stream files: an inlined deleting release
// trips GCC's -Wfree-nonheap-object.
uint32_t CFileMP::Release() { return release(); }

uint32_t CFileMP::Open(const void* path, const char* mode, uint32_t) {
    if (source_ != nullptr) {
        source_->Release();
        source_ = nullptr;
    }
    const auto* text = static_cast<const char*>(path);
    if (text == nullptr) return kNotOpened;
    source_ = fs::OpenFile(text, static_cast<uint32_t>(std::strlen(text)), mode, nullptr);
    return source_ != nullptr ? kOpened : kNotOpened;
}

int32_t CFileMP::Close() { return source_ != nullptr ? source_->Close() : 0; }
uint32_t CFileMP::Read(void* buffer, uint32_t length) {
    return source_ != nullptr ? source_->Read(buffer, length) : 0;
}
uint32_t CFileMP::Write(const void* buffer, uint32_t length) {
    return source_ != nullptr ? source_->Write(buffer, length) : 0;
}
uint32_t CFileMP::GetMemory(void** data, int64_t* size) {
    return source_ != nullptr ? source_->GetMemory(data, size) : kNoMemory;
}
bool CFileMP::Seek(int64_t offset, int32_t origin) {
    return source_ != nullptr && source_->Seek(offset, origin);
}
int64_t CFileMP::Tell() { return source_ != nullptr ? source_->Tell() : -1; }
bool CFileMP::Truncate(int64_t size) { return source_ != nullptr && source_->Truncate(size); }
int64_t CFileMP::GetSize() { return source_ != nullptr ? source_->GetSize() : -1; }
const char* CFileMP::GetName() { return source_ != nullptr ? source_->GetName() : nullptr; }
uint32_t CFileMP::GetNameLength() { return source_ != nullptr ? source_->GetNameLength() : 0; }
void* CFileMP::GetHandle() { return source_ != nullptr ? source_->GetHandle() : nullptr; }
int64_t CFileMP::GetTime() { return source_ != nullptr ? source_->GetTime() : 0; }
int32_t CFileMP::GetError() { return source_ != nullptr ? source_->GetError() : 0; }
void CFileMP::ClearError() {
    if (source_ != nullptr) source_->ClearError();
}
bool CFileMP::IsOpen() { return source_ != nullptr && source_->IsOpen(); }
bool CFileMP::IsEof() { return source_ == nullptr || source_->IsEof(); }
bool CFileMP::IsSeekable() { return source_ != nullptr && source_->IsSeekable(); }
bool CFileMP::CanWrite() { return source_ != nullptr && source_->CanWrite(); }
bool CFileMP::IsRemote() { return source_ != nullptr && source_->IsRemote(); }

namespace fs {

namespace {

// The utilities' opener, answered by the dispatchers. The network test keeps
// the default (no network layer serves a path yet).
class CMediaSources final : public util::IMediaSources {
public:
    ovix::IFile* OpenFile(const char* path, const char* mode) override {
        return path != nullptr ? fs::OpenFile(path, 0, mode, nullptr) : nullptr;
    }
};

}  // namespace

ovix::IFile* CFileFactory::Create() { return new (std::nothrow) CFileMP; }

ovix::IFile* CFileFactory::Open(const void* path, const char* mode, uint32_t) {
    return fs::OpenFile(static_cast<const char*>(path), 0, mode, nullptr);
}

bool CFileFactory::FileExists(const char* path) { return fs::FileExists(path, 0, -1); }

bool CFileFactory::DirectoryExists(const char* path) { return fs::DirectoryExists(path, 0); }

CFileFactory& CFileFactory::Instance() {
    static CFileFactory factory;
    return factory;
}

void InstallMediaSources() {
    static CMediaSources sources;
    util::SetMediaSources(&sources);
}

}  // namespace fs

}  // namespace ovix::mp

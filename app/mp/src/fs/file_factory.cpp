#include "fs/file_factory.h"

#include <cstring>
#include <new>

#include "fs/file_dispatch.h"
#include "fs/install.h"
#include "fs/source_kind_ops.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {
constexpr uint32_t kOpened = 0;
constexpr uint32_t kNotOpened = 8;
}  // namespace

uint32_t CFileMP::Open(const void* path, const char* mode, uint32_t) {
    Hold(nullptr);
    const auto* text = static_cast<const char*>(path);
    if (text == nullptr) return kNotOpened;
    Hold(fs::OpenFile(text, static_cast<uint32_t>(std::strlen(text)), mode, nullptr));
    return Inner() != nullptr ? kOpened : kNotOpened;
}

namespace fs {

namespace {

// The utilities' opener, answered by the dispatchers. The network test keeps
// the default (no network layer serves a path there).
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

bool CFileFactory::FileExists(const char* path) { return fs::FileExists(path, 0); }

bool CFileFactory::DirectoryExists(const char* path) { return fs::DirectoryExists(path, 0); }

CFileFactory& CFileFactory::Instance() {
    static CFileFactory factory;
    return factory;
}

void InstallMediaSources() {
    // The kinds the file layer adds are classified from here on, by the
    // layers below too.
    BindSourceKinds();
    static CMediaSources sources;
    util::SetMediaSources(&sources);
}

}  // namespace fs

}  // namespace ovix::mp

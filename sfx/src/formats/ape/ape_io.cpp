// The file wrapper the Monkey's Audio decompressor reads through, and the
// decompressor's factory, which opens the codec module on first use: the
// decoder itself lives there, beside FFmpeg.
#include <cstdio>

#include "formats/ape/ape_decompress.h"
#include "formats/base/file_adapter.h"
#include "formats/codec_module/codec_module.h"

namespace APE {

// ---- CFileWrapper ---------------------------------------------------------------------------

int CFileWrapper::Close() {
    if (file_ != nullptr) file_->Close();
    return 0;
}

int CFileWrapper::Read(void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    const uint32_t n = ovix::file_adapter::Read(file_, buffer, bytes);
    if (bytesRead != nullptr) *bytesRead = n;
    return 0;
}

int CFileWrapper::Write(const void* buffer, uint32_t bytes, uint32_t* bytesWritten) {
    const uint32_t n = file_ != nullptr ? file_->Write(buffer, bytes) : 0;
    if (bytesWritten != nullptr) *bytesWritten = n;
    return 0;
}

// The seek methods are numbered as the C origins.
static_assert(kSeekFromBeginning == SEEK_SET && kSeekFromCurrent == SEEK_CUR &&
              kSeekFromEnd == SEEK_END);

int CFileWrapper::PerformSeek() {
    return ovix::file_adapter::Seek(file_, seekPosition_, seekMethod_) ? 0 : -1;
}

int64_t CFileWrapper::GetPosition() { return ovix::file_adapter::Tell(file_); }

int64_t CFileWrapper::GetSize() { return ovix::file_adapter::Size(file_); }

// ---- the decompressor -----------------------------------------------------------------------

IAPEDecompress* CreateIAPEDecompressEx(CIO* io, int* error) {
    const ovix::codec_module::SEntries* module = ovix::codec_module::Entries();
    if (module == nullptr) {
        if (error != nullptr) *error = kErrorNoDecoder;
        return nullptr;
    }
    return static_cast<IAPEDecompress*>(module->createApeDecompress(io, error));
}

}  // namespace APE

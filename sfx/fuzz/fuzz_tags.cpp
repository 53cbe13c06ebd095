// Fuzz target of the tag readers (ID3v1, ID3v2, APEv2): the bytes as a
// stream read every way the engine reads tags, into a real collection.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"

namespace {

namespace engine = ovix::sfx64;

engine::ITagCollection* NewCollection() {
    void* out = nullptr;
    if (engine::CreateTagCollection(nullptr, &out) != 0 || out == nullptr) std::abort();
    return static_cast<engine::ITagCollection*>(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int way = 0; way < 3; ++way) {
        ovix::IFile* file = sfx_fuzz::OpenBytes(data, size);
        engine::ITagCollection* tags = NewCollection();
        engine::STagGainInfo gain{};
        engine::STagGaplessInfo gapless{};
        uint64_t length = 0;
        // The APEv2 tag at the end, at a position taken from the input, and
        // header-less at the start; pictures kept or left out.
        const int64_t ape = way == 1 && size > 8 ? static_cast<int64_t>(data[size - 1] % size) : 0;
        engine::ReadTagsAt(tags, file, 0, ape, way == 2, &gain, &gapless, &length);
        if (way == 2) {
            file->Seek(0, ovix::kSeekBegin);
            engine::ReadAPEv2Tag(tags, file, 0, false, &gain, true);
        }
        tags->Release();
        file->Release();
    }
    return 0;
}

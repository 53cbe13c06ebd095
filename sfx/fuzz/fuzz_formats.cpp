// Fuzz target of the stream formats: the first byte chooses the format (by a
// letter, see kFormats; other values pick one by their remainder), the rest
// is the file. Opened as the engine opens a file, read to its end in
// pieces, sought back and read again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/builtins.h"
#include "fuzz_input.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"

namespace {

// The build this target links (both engine builds have a target).
namespace engine = ovix::OVIX_SFX_NS;

constexpr struct {
    char letter;
    const char* key;
} kFormats[] = {
    {'w', "FMT<wav>"},    {'a', "FMT<au>"},   {'f', "FMT<flac>"},  {'m', "FMT<mpeg>"},
    {'v', "FMT<vorbis>"}, {'o', "FMT<opus>"}, {'s', "FMT<speex>"}, {'c', "FMT<mpc>"},
    {'k', "FMT<wv>"},     {'e', "FMT<ape>"},  {'t', "FMT<mod>"},   {'x', "FMT<multi>"},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

engine::IStreamFormatFactory* g_factories[kFormatCount] = {};

// The library with every built-in part, started once; the formats never
// reach an audio device, so a token stands in for the audio API.
void StartLibrary() {
    engine::SEngineBuiltins& b = engine::Builtins();
    b.create_native_api = [] {
        static int token = 0;
        return reinterpret_cast<engine::IOSApi*>(&token);
    };
    b.destroy_api = [](engine::IOSApi*) {};
    engine::SLibraryInit init{};
    init.api_flags = 1;
    init.plugin_folders = "";
    if (engine::ILibrary::Initialize(&init, sizeof init) != 0) std::abort();
    void* out = nullptr;
    const ovix::SIdRecord id{engine::kIdFactory, 1, engine::kEngineFamily};
    if (engine::ILibrary::QueryInterface(&id, &out) != 0 || out == nullptr) std::abort();
    auto* factory = static_cast<engine::IFactory*>(out);
    for (size_t i = 0; i < kFormatCount; ++i) {
        g_factories[i] = factory->FindFormat(kFormats[i].key);
        // A format renamed or lost from the table would otherwise go unfuzzed.
        if (g_factories[i] == nullptr) {
            std::fprintf(stderr, "fuzz: no format %s\n", kFormats[i].key);
            std::abort();
        }
    }
}

size_t FormatOf(uint8_t selector) {
    for (size_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].letter == static_cast<char>(selector)) return i;
    return selector % kFormatCount;
}

// Reads until the end, a failure or a bound: a stream that never ends is
// caught by the bound on what it may deliver for its input.
void ReadSome(engine::IStreamFormat* stream, uint32_t capacity, int reads) {
    std::vector<uint8_t> buffer(capacity);
    for (int i = 0; i < reads; ++i) {
        engine::SStreamReadRequest r{buffer.data(), capacity, nullptr, 0, 0};
        if (stream->Read(&r) != 1 || r.delivered > capacity) return;
        if ((r.flags & engine::kReadEnd) != 0) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (StartLibrary(), true);
    (void)started;
    if (size == 0) return 0;
    engine::IStreamFormatFactory* factory = g_factories[FormatOf(data[0])];
    ovix::IFile* file = sfx_fuzz::OpenBytes(data + 1, size - 1);
    engine::IStreamFormat* stream = factory->CreateFormat();
    if (file == nullptr || stream == nullptr) std::abort();
    engine::SStreamFormatRequest request{};
    request.source = engine::kSourceStreamFile;
    request.fileOrPath = file;
    file->AddRef();  // an opened stream takes this reference over
    if (stream->Open(&request, sizeof request) == 0) {
        engine::SStreamFormatInfo info{};
        stream->GetFormat(&info, engine::kInfoAll);
        // Room for a few natural units of the stream, within reason.
        const uint64_t unit = info.decoded.blockAlign != 0 ? info.decoded.blockAlign : 4096;
        const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(unit * 4, 1u << 22));
        ReadSome(stream, capacity, 4000);
        stream->SetPosition(info.decoded.totalFrames > 2 ? info.decoded.totalFrames / 2 : 1);
        ReadSome(stream, capacity, 50);
        (void)stream->UpdateTags();
    } else {
        file->Release();
    }
    stream->Release();
    file->Release();
    return 0;
}

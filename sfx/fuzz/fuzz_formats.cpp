// Fuzz target of the stream formats: the first byte chooses the format (by a
// letter, see kFormats; other values pick one by their remainder), the rest
// is the file. Opened as the engine opens a file, read to its end in
// pieces, sought back and read again.
//
// The library is started with the formats' own parts only (as the formats'
// tests start it), not through the engine's entry: the mixer, its kernels,
// the effects and the drivers parse nothing from files, and leaving them out
// keeps the sanitized libFuzzer build of this target small.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/builtins_table.h"
#include "formats/ape/ape_format.h"
#include "formats/au/au_format.h"
#include "formats/flac/flac_format.h"
#include "formats/mpeg/mpeg_format.h"
#include "formats/multi/multi_format.h"
#include "formats/musepack/musepack_format.h"
#include "formats/opus/opus_format.h"
#include "formats/speex/speex_format.h"
#include "formats/tracker/tracker_format.h"
#include "formats/vorbis/vorbis_format.h"
#include "formats/wav/wav_format.h"
#include "formats/wavpack/wavpack_format.h"
#include "fuzz_input.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"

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

// The tag reader the format plug-ins look up by name before they register.
const engine::SLibraryEntry kExports[] = {
    {"IUtil::ReadTags", reinterpret_cast<void*>(&engine::IUtil::ReadTags)}, {nullptr, nullptr}};

// The library with the built-in formats and the tag readers, started once;
// the formats never reach an audio device, so a token stands in for the
// audio API.
void StartLibrary() {
    namespace plugin = engine::plugin;
    engine::SEngineBuiltins& b = engine::Builtins();
    b.export_table = kExports;
    b.create_tag_collection = &engine::CreateTagCollection;
    b.id3_genre_name = &engine::GetID3GenreName;
    b.read_tags = &engine::ReadTags;
    b.tag_add_string_c = &engine::TagAddStringC;
    b.tag_add_string_w16 = &engine::TagAddStringW16;
    b.tag_add_string_w32 = &engine::TagAddStringW32;
    b.tag_add_number = &engine::TagAddNumber;
    b.create_wav_format = &engine::CreateWavFormatFactory;
    b.create_au_format = &engine::CreateAuFormatFactory;
    b.plugins[engine::kPluginMpeg] = {"MPEG audio", &plugin::MPEGPlugin_Init,
                                      &plugin::MPEGPlugin_Close};
    b.plugins[engine::kPluginFlac] = {"FLAC", &plugin::FLACPlugin_Init, &plugin::FLACPlugin_Close};
    b.plugins[engine::kPluginVorbis] = {"Ogg Vorbis", &plugin::OGGPlugin_Init,
                                        &plugin::OGGPlugin_Close};
    b.plugins[engine::kPluginOpus] = {"Opus", &plugin::OPUSPlugin_Init, &plugin::OPUSPlugin_Close};
    b.plugins[engine::kPluginSpeex] = {"Speex", &plugin::SPEEXPlugin_Init,
                                       &plugin::SPEEXPlugin_Close};
    b.plugins[engine::kPluginMusepack] = {"Musepack", &plugin::MPCPlugin_Init,
                                          &plugin::MPCPlugin_Close};
    b.plugins[engine::kPluginWavPack] = {"WavPack", &plugin::WavPackPluginInit,
                                         &plugin::WavPackPluginClose};
    b.plugins[engine::kPluginApe] = {"APE", &plugin::APEPlugin_Init, &plugin::APEPlugin_Close};
    b.plugins[engine::kPluginTracker] = {"tracker modules", &plugin::MIDIPlugin_Init,
                                         &plugin::MIDIPlugin_Close};
    b.plugins[engine::kPluginMulti] = {"multi-format", &plugin::MULTIPluginInit,
                                       &plugin::MULTIPluginClose};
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

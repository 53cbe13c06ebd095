// Opens the codec module on first use.
#include "formats/codec_module/codec_module.h"

#include <dlfcn.h>

namespace ovix::codec_module {
namespace {

const SEntries* Open() {
    static SEntries entries{};
    // Local: the module's FFmpeg stays out of the process's global symbol
    // scope. Lazy: of FFmpeg's many functions only those a decode calls get
    // bound. Never closed: decoders and FFmpeg's own state outlive any caller.
    void* module = ::dlopen(ModulePath(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    entries.init = reinterpret_cast<xCodecLibInitFunc>(::dlsym(module, "xCodecLibInit"));
    entries.close = reinterpret_cast<xCodecLibCloseFunc>(::dlsym(module, "xCodecLibClose"));
    entries.getMethod =
        reinterpret_cast<xCodecLibGetMethodFunc>(::dlsym(module, "xCodecLibGetMethod"));
    entries.createApeDecompress =
        reinterpret_cast<void* (*)(void*, int*)>(::dlsym(module, "ovix_ape_decompress_create"));
    const bool whole = entries.init != nullptr && entries.close != nullptr &&
                       entries.getMethod != nullptr && entries.createApeDecompress != nullptr;
    return whole ? &entries : nullptr;
}

}  // namespace

const SEntries* Entries() {
    static const SEntries* const opened = Open();
    return opened;
}

// The build places the module at a fixed absolute path (never one looked up
// through the library search path or the working folder).
const char* ModulePath() { return KESTROV_CODEC_MODULE; }

}  // namespace ovix::codec_module

// Opens the codec module on first use.
#include "formats/codec_module/codec_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace ovix::codec_module {
namespace {

// The module lies at one place relative to the running program's folder
// (KESTROV_CODEC_MODULE, "../lib/kestrov/..." as an installed tree has it, and
// the build tree is laid out to match), so a tree may be installed anywhere
// and moved. The program's own file comes from the kernel, never from argv[0],
// the working folder or the library search path: nothing else can put a
// module in its way. Empty when the program's path cannot be read.
std::string BesideProgram() {
    char program[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof program) return {};
    const std::string path(program, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (path[0] != '/' || slash == std::string::npos) return {};
    return path.substr(0, slash + 1) + KESTROV_CODEC_MODULE;
}

const SEntries* Open() {
    static SEntries entries{};
    if (ModulePath()[0] == '\0') return nullptr;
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

const char* ModulePath() {
    static const std::string path = BesideProgram();
    return path.c_str();
}

}  // namespace ovix::codec_module

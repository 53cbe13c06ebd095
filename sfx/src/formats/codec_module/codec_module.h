// The codec module: the one shared object that links FFmpeg, holding the codec
// library (xcodec.h) and the Monkey's Audio decompressor. The engine opens it
// on first use rather than linking it: FFmpeg brings some 120 shared libraries
// whose loading and binding cost every process about 40 ms of start-up, most
// of the CPU a short file takes to play, whether or not it ever plays a file
// FFmpeg decodes.
//
// Threads: any thread may call Entries(); the first call opens the module
// (once, for the process: it is never closed), later calls answer the same.
#pragma once

#include <ovixcodec/xcodec.h>

namespace ovix::codec_module {

// The module's entry points.
struct SEntries {
    xCodecLibInitFunc init;
    xCodecLibCloseFunc close;
    xCodecLibGetMethodFunc getMethod;
    // APE::CreateIAPEDecompressEx's contract: takes an APE::CIO*, answers an
    // APE::IAPEDecompress* (null on failure, the error in *error).
    void* (*createApeDecompress)(void* io, int* error);
};

// The module's entries; null when it cannot be opened or lacks one of them.
const SEntries* Entries();

// The file the module is opened from: a fixed place relative to the running
// program's folder (empty when the program's own path cannot be read). Lives
// as long as the process.
const char* ModulePath();

}  // namespace ovix::codec_module

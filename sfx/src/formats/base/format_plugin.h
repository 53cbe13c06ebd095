// Registration of a stream-format plug-in with the engine's factory registry,
// and what the plug-in keeps while it is registered: the system back-end it
// logs through, the float width of its output and, for formats that read tags
// of other kinds, the engine's tag reader.
//
// Threads: Start and Close run on the library's start and stop (serialised by
// the library); the accessors may then be read from any thread.
#pragma once

#include <cstdint>

#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS::plugin {

// The engine's exported tag reader.
using ReadTagsFn = decltype(&IUtil::ReadTags);

// What a format registers.
struct SFormatRegistration {
    const char* key;                // "FMT<flac>"
    const char* const* extensions;  // null-terminated list of extension texts, or null
    const uint32_t* signatures;     // content signatures: 4 bytes read as a little-endian u32
    uint32_t signatureCount;
    const char* label;        // "FLAC (lossless)": "  ++ audio format: " + label
    const char* failureLine;  // logged on failure; null: "  !! audio format: " + label + " failed"
    bool needsReadTags;       // look up "IUtil::ReadTags" first (missing: 7)
};

// Makes the format's factory (count 1, owned by the caller), null without memory.
using CreateFormatFactoryFn = IStreamFormatFactory* (*)(IFactory* registry);

class CFormatPlugin {
public:
    CFormatPlugin() = default;
    CFormatPlugin(const CFormatPlugin&) = delete;
    CFormatPlugin& operator=(const CFormatPlugin&) = delete;
    ~CFormatPlugin() { Close(); }

    // The start entry's work: 4 without a factory; the back-end query's code
    // when it fails; 7 when the tag reader is needed and missing; 1 when the
    // factory could not be made or registered (it is released); else 0.
    uint32_t Start(const SPluginInit* init, uint32_t size, const SFormatRegistration& info,
                   CreateFormatFactoryFn create);
    // The close entry's work: destroys the back-end and forgets the rest.
    void Close();

    // One line into the engine log; nothing before Start.
    void Log(uint32_t level, const char* text) const;

    IFactory* Registry() const { return registry_; }
    ISystemBackend* Backend() const { return backend_; }
    uint32_t FloatWidth() const { return floatWidth_; }
    ReadTagsFn ReadTags() const { return readTags_; }

private:
    IFactory* registry_ = nullptr;       // borrowed from the start block
    ISystemBackend* backend_ = nullptr;  // owned: destroyed by Close
    uint32_t floatWidth_ = 0;
    ReadTagsFn readTags_ = nullptr;
};

// The engine's exported "IUtil::ReadTags", looked up in the export table that
// the registry's QueryInterface hands out; null when either is missing.
ReadTagsFn FindReadTags(IFactory* registry);

}  // namespace ovix::OVIX_SFX_NS::plugin

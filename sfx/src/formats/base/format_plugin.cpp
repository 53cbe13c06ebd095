// Registration of a stream-format plug-in.
#include "formats/base/format_plugin.h"

#include <cstdio>
#include <cstring>

#include "sfx/result.h"

namespace ovix::OVIX_SFX_NS::plugin {

// Connects a format plug-in to its host: Start fetches the logging backend, looks up the tag
// reader in the host's export table if the format needs it, then creates the format's factory and
// registers it. Start, Log and Close share the backend pointer, which Close gives up. The table
// search runs to the first entry with a null address, and entries without a name are passed over.
ReadTagsFn FindReadTags(IFactory* registry) {
    if (registry == nullptr) return nullptr;
    const ovix::SIdRecord id = {kIdExportTable, 1, kEngineFamily};
    void* table = nullptr;
    if (registry->QueryInterface(&id, &table) != result::kOk || table == nullptr) return nullptr;
    for (auto* entry = static_cast<const SLibraryEntry*>(table); entry->address != nullptr;
         ++entry) {
        if (entry->name != nullptr && std::strcmp(entry->name, "IUtil::ReadTags") == 0)
            return reinterpret_cast<ReadTagsFn>(entry->address);
    }
    return nullptr;
}

uint32_t CFormatPlugin::Start(const SPluginInit* init, uint32_t size,
                              const SFormatRegistration& info, CreateFormatFactoryFn create) {
    (void)size;
    if (init == nullptr || init->factory == nullptr) return result::kInvalidHandle;
    // A repeated Start must first destroy the backend of the previous one, whose pointer is
    // overwritten below.
    Close();
    IFactory* registry = init->factory;

    const ovix::SIdRecord backendId = {kIdSystemBackend, 1, kEngineFamily};
    void* backend = nullptr;
    const uint32_t answer = registry->QueryInterface(&backendId, &backend);
    if (answer != result::kOk) return answer;
    // Stored before the steps that can fail, so that Log can report them. After such a failure the
    // backend is kept until Close or the next Start.
    registry_ = registry;
    backend_ = static_cast<ISystemBackend*>(backend);

    if (info.needsReadTags) {
        readTags_ = FindReadTags(registry);
        if (readTags_ == nullptr) {
            Log(2, "IUtil::ReadTags not found in interface");
            return result::kNotSupported;
        }
    }

    const char* label = info.label != nullptr ? info.label : "";
    char line[320];
    IStreamFormatFactory* factory = create != nullptr ? create(registry) : nullptr;
    bool registered = false;
    if (factory != nullptr) {
        // The first refused extension or signature clears `ok`, which ends both loops and skips
        // RegisterFormat.
        bool ok = true;
        if (info.extensions != nullptr)
            for (const char* const* e = info.extensions; ok && *e != nullptr; ++e)
                ok = registry->RegisterExtension(*e, factory) == result::kOk;
        for (uint32_t i = 0; ok && i < info.signatureCount; ++i)
            ok = registry->RegisterFormatId(&info.signatures[i], factory) == result::kOk;
        // The registry takes over the factory's own reference.
        if (ok && factory->IsAvailable())
            registered = registry->RegisterFormat(info.key, factory) == result::kOk;
        // Without a successful RegisterFormat the reference is still ours and has to be released
        // here.
        if (!registered) factory->Release();
    }
    if (!registered) {
        if (info.failureLine != nullptr) {
            Log(3, info.failureLine);
        } else {
            std::snprintf(line, sizeof(line), "  !! audio format: %s failed", label);
            Log(3, line);
        }
        return result::kFailed;
    }
    std::snprintf(line, sizeof(line), "  ++ audio format: %s", label);
    Log(3, line);
    floatWidth_ = init->setup.widths[1];
    return result::kOk;
}

// Can be called repeatedly or before Start, as the pointer is cleared after Destroy.
void CFormatPlugin::Close() {
    if (backend_ != nullptr) backend_->Destroy();
    backend_ = nullptr;
    registry_ = nullptr;
    readTags_ = nullptr;
    floatWidth_ = 0;
}

// Drops the line silently when no backend is held.
void CFormatPlugin::Log(uint32_t level, const char* text) const {
    if (backend_ != nullptr && text != nullptr) backend_->Log(level, text);
}

}  // namespace ovix::OVIX_SFX_NS::plugin

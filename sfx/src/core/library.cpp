// The library: start and stop, object creation by interface id, and the
// library services. The export table lives with the engine's entry.
#include "sfx/library.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/builtins_table.h"
#include "core/cfactory.h"
#include "core/library_state.h"
#include "core/log_channel.h"
#include "core/named_collection_impl.h"
#include "core/services.h"
#include "core/system_impl.h"
#include "oxalib/format.h"
#include "oxalib/module.h"
#include "oxalib/mutex.h"
#include "oxalib/os.h"
#include "oxalib/thread.h"

namespace sfxcore = ::ovix::sfx::core;

namespace ovix::OVIX_SFX_NS {
namespace {

constexpr SLibraryDescription kDescription = {
    4,
    4,
    7224,
    0,
    "4.4.7224",
    "4.4.7224-arm64-gcc-ios-release",
    "KESTROV SFX: audio engine ver. 4.4.7224-arm64-gcc-ios-release",
};

// Serialises start and stop, including all their work (plug-in loading too).
std::atomic<uint32_t> g_library_flag{0};
uint32_t g_start_count = 0;          // guarded by g_library_flag
SLibraryInit g_init{};               // copy of the start block; guarded by g_library_flag
std::atomic<uint32_t> g_options{0};  // the copy of the option flags the trap report reads

struct SHostLog {
    LogCallback log;
    void* user_data;
};
SHostLog g_host_log{};  // written at start before the channel forwards to it

std::atomic<ErrorCallback> g_error_callback{nullptr};
std::atomic<void*> g_error_user{nullptr};
std::atomic<void*> g_opaque{nullptr};
std::atomic<sfxcore::CLogChannel*> g_log{nullptr};
std::atomic<CLibraryState*> g_state{nullptr};

// Passes every line to the host's log callback, except progress notes (3).
void ForwardToHost(uint32_t level, const char*, const char* text, size_t, void* user) {
    const auto* host = static_cast<const SHostLog*>(user);
    if (level == 3 || host == nullptr || host->log == nullptr) return;
    host->log(level, text, host->user_data);
}

// Step 8 of the start: name, id counters, factory, audio APIs.
uint32_t OpenState(CLibraryState& state, const SLibraryInit& init) {
    if (init.name != nullptr) state.name = init.name;
    for (auto& counter : state.object_ids) counter.store(0);

    auto* factory = new (std::nothrow) CFactory(init.plugin_folders);
    if (factory == nullptr) return result::kNoMemory;
    state.factory = factory;
    state.plugin_folder_text = factory->FolderListText();
    state.setup.plugin_folders = state.plugin_folder_text.c_str();
    factory->Start(kDescription, state.setup);

    for (auto& api : state.apis) api = nullptr;
    if ((state.setup.api_flags & kApiNative) != 0 && Builtins().create_native_api != nullptr)
        state.apis[0] = Builtins().create_native_api();
    // API<openal> and API<xaudio2> do not exist in this build: their slots stay empty.
    for (IOSApi* api : state.apis)
        if (api != nullptr) return result::kOk;
    return result::kNotFound;
}

// Step 9 of the start: the library-wide modules.
void StartModules(CLibraryState& state) {
    CreateTaskPool();
    const SEngineBuiltins& b = Builtins();
    if (b.start_resampler_caches != nullptr) b.start_resampler_caches();
    if (b.init_positional_defaults != nullptr) b.init_positional_defaults();
    if (b.start_effects != nullptr) b.start_effects(state.cleanup);
    if (b.create_audio_buffer_registry != nullptr) b.create_audio_buffer_registry();
    if (b.create_memory_data_registry != nullptr) b.create_memory_data_registry();
}

void CloseState(CLibraryState& state) {
    const SEngineBuiltins& b = Builtins();
    if (state.factory != nullptr) {
        state.factory->Teardown();
        delete state.factory;
        state.factory = nullptr;
    }
    for (IOSApi*& api : state.apis) {
        if (api != nullptr && b.destroy_api != nullptr) b.destroy_api(api);
        api = nullptr;
    }
    if (b.destroy_audio_buffer_registry != nullptr) b.destroy_audio_buffer_registry();
    if (b.destroy_memory_data_registry != nullptr) b.destroy_memory_data_registry();
    oxa::os::exit_record record{1, oxa::os::last_error()};
    state.cleanup.run_all(&record);
}

template <class T>
uint32_t CreateOwn(void** out) {
    T* object = new (std::nothrow) T();
    if (object == nullptr) return result::kNoMemory;
    *out = object->Interface();
    return result::kOk;
}

uint32_t CreateByHook(ObjectCreateFn create, const ovix::SIdRecord* id, void** out) {
    return create != nullptr ? create(id, out) : result::kNotSupported;
}

// Writes plug-in and stream-format lines into the engine log.
class CSystemBackend final : public ISystemBackend, public oxa::memory::class_linker {
public:
    ISystemBackend* Interface() { return this; }
    void Destroy() override { delete this; }
    void Log(uint32_t level, const char* text) override {
        if (text != nullptr) ovix::OVIX_SFX_NS::Log(level, "%s", text);
    }
    void ReportException(int32_t id, const char* text, int32_t throw_value) override {
        ovix::OVIX_SFX_NS::Log(2, "id[%d] throw[%d] %s", id, throw_value,
                               text != nullptr ? text : "");
    }
};

}  // namespace

CLibraryState::~CLibraryState() {
    oxa::os::exit_record record{1, oxa::os::last_error()};
    cleanup.run_all(&record);
}

CLibraryState* LibraryState() { return g_state.load(std::memory_order_acquire); }

int32_t LastErrorCode() {
    CLibraryState* state = LibraryState();
    if (state == nullptr) return 0;
    oxa::threads::spin_guard g(state->error_lock);
    return state->last_error;
}

// ---------------------------------------------------------------------------------------------
// ILibrary

uint32_t ILibrary::Initialize(const SLibraryInit* init, uint32_t size) {
    if (init == nullptr || size != sizeof(SLibraryInit)) return result::kBadArgument;
    oxa::threads::spin_guard g(g_library_flag);
    // A start that fails still counts: the host closes the library after it.
    if (++g_start_count > 1) return result::kOk;

    g_init = *init;
    g_options.store(init->options);
    if (init->log != nullptr) {
        g_host_log = SHostLog{init->log, init->user_data};
        if (auto* channel = new (std::nothrow) sfxcore::CLogChannel("sfx", stdout, stderr)) {
            channel->SetLineCallback(&ForwardToHost, &g_host_log);
            g_log.store(channel, std::memory_order_release);
        }
    }
    if (init->opaque != nullptr) g_opaque.store(init->opaque);
    g_error_user.store(init->user_data);
    g_error_callback.store(init->error);

    auto* state = new (std::nothrow) CLibraryState();
    if (state == nullptr) return result::kNoMemory;
    g_state.store(state, std::memory_order_release);
    state->setup.api_flags = init->api_flags <= kApiNative ? kApiNative : init->api_flags;
    state->setup.options = init->options;
    // The build's sample width: plug-in formats deliver floats of it when the
    // opener asks for the engine's own samples (FLAC, tracker modules, Vorbis).
    state->setup.widths[0] = state->setup.widths[1] = state->setup.widths[2] = kBusSampleBits;

    const uint32_t answer = OpenState(*state, g_init);
    if (answer == result::kOk) StartModules(*state);
    return answer;
}

uint32_t ILibrary::Close() {
    oxa::threads::spin_guard g(g_library_flag);
    if (g_start_count == 0) return result::kFailed;
    if (--g_start_count > 0) return result::kOk;

    if (CLibraryState* state = g_state.load(std::memory_order_acquire)) {
        CloseState(*state);
        g_state.store(nullptr, std::memory_order_release);
        delete state;
    }
    DeleteTaskPool();
    if (Builtins().stop_resampler_caches != nullptr) Builtins().stop_resampler_caches();
    g_error_callback.store(nullptr);
    g_error_user.store(nullptr);
    g_opaque.store(nullptr);
    delete g_log.exchange(nullptr, std::memory_order_acq_rel);
    oxa::threads::thread_exit_cleanup();
    return result::kOk;
}

void ILibrary::ThreadCleanup() { oxa::threads::thread_exit_cleanup(); }

uint32_t ILibrary::QueryInterface(const ovix::SIdRecord* id, void** out) {
    if (out == nullptr) return result::kInvalidHandle;
    if (id == nullptr) return result::kBadArgument;
    if (id->module_id == ovix::ovixcore::kModuleId) return ovix::ovixcore::CreateInstance(id, out);

    const SEngineBuiltins& b = Builtins();
    if (id->module_id == kEngineFamily && id->version == 1) {
        switch (id->class_id) {
            case kIdFactory: {
                CFactory* factory = LibraryFactory();
                if (factory == nullptr) return result::kNoMemory;
                *out = static_cast<IFactory*>(factory);
                return result::kOk;
            }
            case kIdExportTable:
                if (b.export_table == nullptr) return result::kNotSupported;
                *out = const_cast<SLibraryEntry*>(b.export_table);
                return result::kOk;
            case kIdNamedCollection:
                return CreateOwn<CNamedCollection>(out);
            case kIdSystem:
                return CreateOwn<CSystem>(out);
            case kIdSystemBackend:
                return CreateOwn<CSystemBackend>(out);
            case kIdDeviceInfoCollection:
                return CreateByHook(b.create_device_info_collection, id, out);
            case kIdSubMix:
                return CreateByHook(b.create_sub_mix, id, out);
            case kIdTagCollection:
                return CreateByHook(b.create_tag_collection, id, out);
            case kIdSound:
                return CreateByHook(b.create_sound, id, out);
            case kIdMasterMix:
                return CreateByHook(b.create_master_mix, id, out);
            case kIdEffect:
                return CreateByHook(b.create_effect, id, out);
            case kIdCapture:
                return CreateByHook(b.create_capture, id, out);
            default:
                break;
        }
    }
    CFactory* factory = LibraryFactory();
    if (factory == nullptr) return result::kNotFound;
    return factory->FindClass(id, out) == result::kOk ? result::kOk : result::kNotFound;
}

uint32_t ILibrary::QueryDescription(void* destination, uint32_t length) {
    if (destination == nullptr) return result::kBadArgument;
    std::memcpy(destination, &kDescription,
                length < sizeof(kDescription) ? length : sizeof(kDescription));
    return result::kOk;
}

uint32_t ILibrary::QuerySetup(void* destination, uint32_t length) {
    if (destination == nullptr) return result::kBadArgument;
    CLibraryState* state = LibraryState();
    if (state == nullptr) return result::kInvalidHandle;
    std::memcpy(destination, &state->setup,
                length < sizeof(state->setup) ? length : sizeof(state->setup));
    return result::kOk;
}

// ---------------------------------------------------------------------------------------------
// Services

uint32_t ReportError(uint32_t code, const char* message, bool raise) {
    CLibraryState* state = LibraryState();
    if (state == nullptr) return result::kInvalidHandle;
    {
        oxa::threads::spin_guard g(state->error_lock);
        state->last_error = static_cast<int32_t>(code);
        code = static_cast<uint32_t>(state->last_error);
    }
    if (code == result::kOk) return result::kOk;

    std::string text = ResultText(code);
    if (message != nullptr) {
        text += " [";
        text += message;
        text += "]";
    }
    if (ErrorCallback callback = g_error_callback.load()) {
        try {
            callback(code, text.c_str(), g_error_user.load());
        } catch (...) {
            std::fputs(
                "failed while calling error handler method: function pointer vanished under foot",
                stderr);
            g_error_callback.store(nullptr);
        }
    }
    if (raise) throw oxa::exception("NotifyError(): execution failed on error", __FILE__, __LINE__);
    return code;
}

void Log(uint32_t level, const char* format, ...) {
    sfxcore::CLogChannel* channel = g_log.load(std::memory_order_acquire);
    if (channel == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    channel->Write(level, format, args);
    va_end(args);
}

uint32_t ReportTrap(uint32_t id, const char* function, const char* format, ...) {
    if ((g_options.load() & kOptionTrapReports) == 0) return id;
    sfxcore::CLogChannel* channel = g_log.load(std::memory_order_acquire);
    if (channel == nullptr) return id;

    static constexpr const char* kHead =
        "\n|================ oVixSFX Debugger Trap ==================|\n";
    static constexpr const char* kFoot =
        "|=========================================================|\n";
    const char* name = function != nullptr ? function : "undefined";
    if (format == nullptr) {
        channel->Print(2, "%s| Function: %s\n| Error Id: %d\n%s\n", kHead, name,
                       static_cast<int32_t>(id), kFoot);
        return id;
    }
    // The message goes through a 2048-byte stack buffer; longer ones through the heap.
    va_list args;
    va_start(args, format);
    char stack_text[2048];
    std::string heap_text;
    const char* message = stack_text;
    va_list first;
    va_copy(first, args);
    const int fitted = oxa::strings::vformat(stack_text, sizeof(stack_text), format, first);
    va_end(first);
    if (fitted < 0 || static_cast<size_t>(fitted) >= sizeof(stack_text)) {
        va_list measure;
        va_copy(measure, args);
        const size_t length = oxa::strings::vformat_length(format, measure);
        va_end(measure);
        try {
            heap_text.resize(length + 1);
            oxa::strings::vformat(heap_text.data(), length + 1, format, args);
            heap_text.resize(length);
            message = heap_text.c_str();
        } catch (...) {
            // No memory for the long message: report the cut one.
        }
    }
    va_end(args);
    channel->Print(2, "%s| Function: %s\n| Error Id: %d\n| Message: %s\n%s\n", kHead, name,
                   static_cast<int32_t>(id), message, kFoot);
    return id;
}

uint32_t NextObjectId(uint32_t kind) {
    CLibraryState* state = LibraryState();
    if (state == nullptr || kind >= kObjectKindCount) return 0;
    return state->object_ids[kind].fetch_add(1) + 1;
}

uint64_t NextChangeStamp() {
    CLibraryState* state = LibraryState();
    if (state == nullptr) return 0;
    oxa::threads::spin_guard g(state->stamp_lock);
    return ++state->change_stamp;
}

uint32_t NextMasterMixNumber() {
    CLibraryState* state = LibraryState();
    if (state == nullptr) return 0;
    oxa::threads::spin_guard g(state->master_mix_lock);
    return ++state->master_mix_number;
}

CFactory* LibraryFactory() {
    CLibraryState* state = LibraryState();
    return state != nullptr ? state->factory : nullptr;
}

IOSApi* LibraryApi(uint32_t index) {
    CLibraryState* state = LibraryState();
    return state != nullptr && index < kApiSlotCount ? state->apis[index] : nullptr;
}

ICodec* CreateCodec(const char* container, uint32_t codec_id, const SCodecSetup* setup) {
    CFactory* factory = LibraryFactory();
    return factory != nullptr ? factory->CreateCodec(container, codec_id, setup) : nullptr;
}

bool PrepareChannelBuffers(ChannelBuffers* buffers, bus_sample_t** pointers, uint32_t channels,
                           uint32_t frames) {
    if (buffers == nullptr || (pointers == nullptr && channels != 0)) return false;
    try {
        buffers->resize(channels);
        for (ChannelBuffer& channel : *buffers) channel.resize(frames, bus_sample_t(0));
    } catch (...) {
        return false;
    }
    for (uint32_t c = 0; c < channels; ++c) pointers[c] = (*buffers)[c].data();
    return true;
}

}  // namespace ovix::OVIX_SFX_NS

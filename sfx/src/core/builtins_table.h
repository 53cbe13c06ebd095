// The engine parts that the library entry, the factory and the system object
// call into but that other areas of the engine build: objects created by
// interface id, the built-in stream-format and driver factories, the built-in
// format plug-ins, the library-wide modules started and stopped with the
// library, the listener, and the bodies of some exported entries.
//
// Each area fills its own entries in entry/builtins.cpp, the one unit that
// sees every area; the services reach them only through this table. An entry left null means
// that part is not in this build: the caller then answers as the engine does
// for something absent (7 for an object, no registration, no work).
//
// The table is read by the library start and stop, the factory and the system
// object. It is written only before the library starts (tests put stand-ins in).
#pragma once

#include <cstdint>

#include "oxalib/interfaces.h"
#include "oxalib/os.h"
#include "sfx/build.h"
#include "sfx/factory.h"
#include "sfx/library.h"

namespace ovix::OVIX_SFX_NS {

class IOSApi;
class IListener;
class ISound;
class ISystemVoice;

// Creates the object an id record names (the record may be the start of a
// larger request, such as an effect descriptor); 0 with *out set, 2 without memory.
using ObjectCreateFn = uint32_t (*)(const ovix::SIdRecord* id, void** out);

struct SBuiltinPlugin {
    const char* name;  // what the plug-in reads, for messages and tests
    PluginInitFn init;
    PluginCloseFn close;
};

inline constexpr uint32_t kBuiltinPluginCount = 11;
// Positions in SEngineBuiltins::plugins: the start order.
enum : uint32_t {
    kPluginMpeg,
    kPluginFlac,
    kPluginVorbis,
    kPluginOpus,
    kPluginSpeex,
    kPluginMusepack,
    kPluginWavPack,
    kPluginApe,
    kPluginTracker,
    kPluginDeviceLibrary,
    kPluginMulti,
};

struct SEngineBuiltins {
    // The build's export table (ILibrary::QueryInterface hands it out).
    const SLibraryEntry* export_table;

    // Objects of ILibrary::QueryInterface.
    ObjectCreateFn create_device_info_collection;
    ObjectCreateFn create_sub_mix;
    ObjectCreateFn create_tag_collection;
    ObjectCreateFn create_sound;
    ObjectCreateFn create_master_mix;
    ObjectCreateFn create_effect;
    ObjectCreateFn create_capture;

    // Factories registered at library start ("FMT<null>", "FMT<mempcm>",
    // "FMT<wav>", "FMT<au>"), each with one reference for the factory.
    IStreamFormatFactory* (*create_null_format)();
    IStreamFormatFactory* (*create_memory_format)();
    IStreamFormatFactory* (*create_wav_format)();
    IStreamFormatFactory* (*create_au_format)();
    // The drivers behind "DRV<default>" (output or input) and "DRV<file>".
    IDriver* (*create_platform_driver)(bool output);
    IDriver* (*create_file_driver)();

    // Built-in format plug-ins, in start order.
    SBuiltinPlugin plugins[kBuiltinPluginCount];

    // The engine's own audio API ("API<ovixsfx>"): a ready object or null (the
    // creator destroys an API that is not ready); destroyed at the last stop.
    IOSApi* (*create_native_api)();
    void (*destroy_api)(IOSApi* api);
    // The resampler's shared filter caches, made at start and released at the last stop.
    void (*start_resampler_caches)();
    void (*stop_resampler_caches)();
    // Defaults of positional panning, set at start.
    void (*init_positional_defaults)();
    // The effect module's start: registers its clean-up on the library's list; 0 when done.
    uint32_t (*start_effects)(oxa::os::callback_registry& cleanup);
    // The audio-buffer registry and the memory-data registry: made at start
    // when absent, deleted at the last stop.
    void (*create_audio_buffer_registry)();
    void (*destroy_audio_buffer_registry)();
    void (*create_memory_data_registry)();
    void (*destroy_memory_data_registry)();

    // The system object's listener: made with the coordinate convention and
    // its start values, destroyed with the system.
    IListener* (*create_listener)(uint32_t coordinate_convention);
    void (*destroy_listener)(IListener* listener);
    // Stores the distance scale into the listener under the listener's lock.
    void (*set_listener_distance_scale)(IListener* listener, float scale);
    // The system face of a sound handed in by a host (null for anything else).
    ISystemVoice* (*sound_voice)(ISound* sound);

    // Bodies of exported entries.
    const char* (*id3_genre_name)(uint32_t index);
    decltype(&IUtil::ReadTags) read_tags;
    decltype(&IUtil::TagAddStringC) tag_add_string_c;
    decltype(&IUtil::TagAddStringW16) tag_add_string_w16;
    decltype(&IUtil::TagAddStringW32) tag_add_string_w32;
    decltype(&IUtil::TagAddNumber) tag_add_number;
    decltype(&IUtil::ConvertDataEndianness) convert_data_endianness;
    decltype(&IUtil::GetFilterSetupFromFrequencyRange) filter_setup_from_range;
    decltype(&IUtil::GetFilter) get_filter;
    decltype(&IUtil::GetFilterFrequencyResponse) filter_frequency_response;
    decltype(&IUtil::IsFilterActive) is_filter_active;
};

// The build's table: empty (every entry null) until the engine's entry, linked
// into the program, installs its own at static initialisation.
SEngineBuiltins& Builtins();
// Makes `table` the build's table; it must outlive every use.
void InstallBuiltins(SEngineBuiltins& table);

}  // namespace ovix::OVIX_SFX_NS

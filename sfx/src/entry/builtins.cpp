// The engine parts that other areas provide, one entry each; see builtins_table.h.
#include "core/builtins_table.h"
#include "drivers/alsa_driver.h"
#include "drivers/capture.h"
#include "drivers/device_info_collection.h"
#include "drivers/file_output_driver.h"
#include "drivers/os_api.h"
#include "effects/effect_host.h"
#include "formats/ape/ape_format.h"
#include "formats/au/au_format.h"
#include "formats/devlib/devlib_format.h"
#include "formats/flac/flac_format.h"
#include "formats/memory/memory_format.h"
#include "formats/mpeg/mpeg_format.h"
#include "formats/multi/multi_format.h"
#include "formats/musepack/musepack_format.h"
#include "formats/null/null_format.h"
#include "formats/opus/opus_format.h"
#include "formats/pcm/pcm_content.h"
#include "formats/speex/speex_format.h"
#include "formats/tracker/tracker_format.h"
#include "formats/vorbis/vorbis_format.h"
#include "formats/wav/wav_format.h"
#include "formats/wavpack/wavpack_format.h"
#include "mixer/master_mix.h"
#include "mixer/sub_mix.h"
#include "resample/lowpass_kernel.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"
#include "sound/audio_buffer.h"
#include "sound/sound_impl.h"
#include "voice/filter_util.h"
#include "voice/listener.h"
#include "voice/positional.h"

namespace ovix::OVIX_SFX_NS {
namespace {

// Binds each engine entry point to the function that implements it, so code holding the table can
// reach formats, drivers, effects and tags without including their headers. Nothing is called
// here; only addresses are stored, and the compiler checks each signature against its field.
// Designated initialisers must follow the order in which SEngineBuiltins declares its fields, and
// a pointer field left out would quietly be null unless the struct gives it a default. Each
// plug-in row pairs a start function with its own close function, and moving a row changes the
// start order. The table is not const because export_table is written later.
SEngineBuiltins g_builtins = {
    // Filled in when the table is installed (exports.cpp).
    .export_table = nullptr,
    // Objects by interface id.
    .create_device_info_collection = &CreateDeviceInfoCollection,
    .create_sub_mix = &CreateSubMix,
    .create_tag_collection = &CreateTagCollection,
    .create_sound = &CreateSound,
    .create_master_mix = &CreateMasterMix,
    .create_effect = &CreateEffectObject,
    .create_capture = &CreateCapture,
    // Built-in formats and drivers.
    .create_null_format = &CreateNullFormatFactory,
    .create_memory_format = &CreateMemoryFormatFactory,
    .create_wav_format = &CreateWavFormatFactory,
    .create_au_format = &CreateAuFormatFactory,
    .create_platform_driver = &CreatePlatformDriver,
    .create_file_driver = &CreateFileDriver,
    // Built-in format plug-ins, start order.
    .plugins =
        {
            {"MPEG audio", &plugin::MPEGPlugin_Init, &plugin::MPEGPlugin_Close},
            {"FLAC", &plugin::FLACPlugin_Init, &plugin::FLACPlugin_Close},
            {"Ogg Vorbis", &plugin::OGGPlugin_Init, &plugin::OGGPlugin_Close},
            {"Opus", &plugin::OPUSPlugin_Init, &plugin::OPUSPlugin_Close},
            {"Speex", &plugin::SPEEXPlugin_Init, &plugin::SPEEXPlugin_Close},
            {"Musepack", &plugin::MPCPlugin_Init, &plugin::MPCPlugin_Close},
            {"WavPack", &plugin::WavPackPluginInit, &plugin::WavPackPluginClose},
            {"APE", &plugin::APEPlugin_Init, &plugin::APEPlugin_Close},
            {"tracker modules", &plugin::MIDIPlugin_Init, &plugin::MIDIPlugin_Close},
            {"device-library items", &plugin::ITUNESPlugin_Init, &plugin::ITUNESPlugin_Close},
            {"multi-format", &plugin::MULTIPluginInit, &plugin::MULTIPluginClose},
        },
    // Library-wide modules.
    .create_native_api = &CreateNativeApi,
    .destroy_api = &DestroyApi,
    .start_resampler_caches = &r8b::SetupStatics,
    .stop_resampler_caches = &r8b::TeardownStatics,
    .init_positional_defaults = &InitPositionalDefaults,
    .start_effects = &StartEffects,
    .create_audio_buffer_registry = &CreateAudioBufferRegistry,
    .destroy_audio_buffer_registry = &DestroyAudioBufferRegistry,
    .create_memory_data_registry = &CreateMemoryDataRegistry,
    .destroy_memory_data_registry = &DestroyMemoryDataRegistry,
    // The system object's partners.
    .create_listener = &CreateListener,
    .destroy_listener = &DestroyListener,
    .set_listener_distance_scale = &SetListenerDistanceScale,
    .sound_voice = &SoundSystemVoice,
    // Exported entry bodies.
    .id3_genre_name = &GetID3GenreName,
    .read_tags = &ReadTags,
    .tag_add_string_c = &TagAddStringC,
    .tag_add_string_w16 = &TagAddStringW16,
    .tag_add_string_w32 = &TagAddStringW32,
    .tag_add_number = &TagAddNumber,
    .convert_data_endianness = &SwapSampleBytes,
    .filter_setup_from_range = &FilterSetupFromFrequencyRange,
    .get_filter = &GetFilterCoefficients,
    .filter_frequency_response = &FilterFrequencyResponse,
    .is_filter_active = &FilterIsActive,
};

}  // namespace

// The table sits in an unnamed namespace, so other files reach it through this function. It
// returns a reference to the one static object, not a copy: a field written through it, as
// export_table is on installation, is seen by each later caller, and the caller must not free it.
// Until that write export_table is null, so code that needs the exports has to run after the table
// is installed. There is no lock here, so writes belong in start-up, before other threads read the
// table; after that, plain concurrent reads need no further care.
SEngineBuiltins& EngineBuiltins() { return g_builtins; }

}  // namespace ovix::OVIX_SFX_NS

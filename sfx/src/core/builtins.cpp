// The engine parts that other areas provide, one entry each; see builtins.h.
// An area that lands includes its header here and fills its entries.
#include "core/builtins.h"

#include "effects/effect_host.h"
#include "formats/pcm/pcm_content.h"
#include "resample/lowpass_kernel.h"
#include "sfx/tag_collection.h"
#include "sfx/tag_reader.h"

namespace ovix::OVIX_SFX_NS {
namespace {

SEngineBuiltins g_builtins = {
    // Objects by interface id.
    .create_device_info_collection = nullptr,  // device lists
    .create_sub_mix = nullptr,                 // mixer
    .create_tag_collection = &CreateTagCollection,
    .create_sound = nullptr,                   // sounds
    .create_master_mix = nullptr,              // mixer
    .create_effect = &CreateEffectObject,
    .create_capture = nullptr,                 // capture
    // Built-in formats and drivers.
    .create_null_format = nullptr,
    .create_memory_format = nullptr,
    .create_wav_format = nullptr,
    .create_au_format = nullptr,
    .create_platform_driver = nullptr,
    .create_file_driver = nullptr,
    // Built-in format plug-ins, start order.
    .plugins =
        {
            {"MPEG audio", nullptr, nullptr},
            {"FLAC", nullptr, nullptr},
            {"Ogg Vorbis", nullptr, nullptr},
            {"Opus", nullptr, nullptr},
            {"Speex", nullptr, nullptr},
            {"Musepack", nullptr, nullptr},
            {"WavPack", nullptr, nullptr},
            {"APE", nullptr, nullptr},
            {"tracker modules", nullptr, nullptr},
            {"device-library items", nullptr, nullptr},
            {"multi-format", nullptr, nullptr},
        },
    // Library-wide modules.
    .create_native_api = nullptr,
    .destroy_api = nullptr,
    .start_resampler_caches = &r8b::SetupStatics,
    .stop_resampler_caches = &r8b::TeardownStatics,
    .init_positional_defaults = nullptr,
    .start_effects = &StartEffects,
    .create_audio_buffer_registry = nullptr,
    .destroy_audio_buffer_registry = nullptr,
    .create_memory_data_registry = nullptr,
    .destroy_memory_data_registry = nullptr,
    // The system object's partners.
    .create_listener = nullptr,
    .destroy_listener = nullptr,
    .set_listener_distance_scale = nullptr,
    .sound_voice = nullptr,
    // Exported entry bodies.
    .id3_genre_name = &GetID3GenreName,
    .read_tags = &ReadTags,
    .tag_add_string_c = &TagAddStringC,
    .tag_add_string_w16 = &TagAddStringW16,
    .tag_add_string_w32 = &TagAddStringW32,
    .tag_add_number = &TagAddNumber,
    .convert_data_endianness = &SwapSampleBytes,
    .filter_setup_from_range = nullptr,
    .get_filter = nullptr,
    .filter_frequency_response = nullptr,
    .is_filter_active = nullptr,
};

}  // namespace

SEngineBuiltins& Builtins() { return g_builtins; }

}  // namespace ovix::OVIX_SFX_NS

#include "util/tables/effect_menu_table.h"

#include <iterator>

#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

constexpr char kPlainMenuIcon[] = "button_settings_off.png";

// By effect type id, from 0 (the null effect) to 20 (a plug-in).
constexpr const char* kMenuTitleKeys[] = {
    nullptr,                       // null
    "DLG_STGS__REVERB_TITLE",      // reverb
    nullptr,                       // chorus
    nullptr,                       // distortion
    nullptr,                       // echo
    nullptr,                       // flanger
    nullptr,                       // phaser
    nullptr,                       // frequency shifter
    nullptr,                       // vocal morpher
    "DLG_STGS__PITCH_TITLE",       // pitch shifter
    nullptr,                       // ring modulator
    nullptr,                       // auto-wah
    "DLG_STGS__AGC_TITLE",         // automatic gain control
    "DLG_STGS__COMPRESSOR_TITLE",  // compressor
    "DLG_STGS__EQ_TITLE",          // equaliser
    nullptr,                       // EAX reverb
    "DLG_STGS__MCDELAY_TITLE",     // crossover
    nullptr,                       // surround
    nullptr,                       // crossfeed
    nullptr,                       // pseudo-stereo
    nullptr,                       // plug-in
};

constexpr const char* kMenuIcons[] = {
    kPlainMenuIcon,                    // null
    "button_sq_reverb_sel.png",        // reverb
    kPlainMenuIcon,                    // chorus
    kPlainMenuIcon,                    // distortion
    kPlainMenuIcon,                    // echo
    kPlainMenuIcon,                    // flanger
    kPlainMenuIcon,                    // phaser
    kPlainMenuIcon,                    // frequency shifter
    kPlainMenuIcon,                    // vocal morpher
    "button_sq_tempo_sel.png",         // pitch shifter
    kPlainMenuIcon,                    // ring modulator
    kPlainMenuIcon,                    // auto-wah
    "button_sq_agc_sel.png",           // automatic gain control
    "button_sq_compressor_sel.png",    // compressor
    "button_sq_eq_sel.png",            // equaliser
    kPlainMenuIcon,                    // EAX reverb
    "button_sq_mcd_sel.png",           // crossover
    "button_sq_surround_sel.png",      // surround
    "button_sq_crossfeed_sel.png",     // crossfeed
    "button_sq_pseudostereo_sel.png",  // pseudo-stereo
    kPlainMenuIcon,                    // plug-in
};
static_assert(std::size(kMenuTitleKeys) == std::size(kMenuIcons));

}  // namespace

const char* GetEffectMenuTitleKey(uint32_t effectType) {
    return effectType < std::size(kMenuTitleKeys) ? kMenuTitleKeys[effectType] : nullptr;
}

std::string GetEffectMenuTitle(uint32_t effectType) {
    return LabelText(GetEffectMenuTitleKey(effectType));
}

const char* GetEffectMenuIcon(uint32_t effectType) {
    return effectType < std::size(kMenuIcons) ? kMenuIcons[effectType] : kPlainMenuIcon;
}

}  // namespace ovix::mp::util

#include "settings/setting_areas.h"

namespace ovix::mp::settings {

namespace {

using P = ELoadPass;

// Writers and parsers come from the areas' owners (InstallSettingArea).
SSettingArea g_areas[kSettingAreaCount] = {
    {"SETTING__OPT", 1, P::kFirst},
    {"SETTING__DSP_COMMON", 1, P::kFirst},
    {"SETTING__EQ", 3, P::kFirst},
    {nullptr, 0, P::kNone},  // "eq_presets.xml", written by the preset file writer
    {"SETTING__DSP_FRC", 1, P::kFirst},
    {nullptr, 0, P::kNone},  // "fc_presets.xml"
    {"SETTING__DSP_CF", 1, P::kFirst},
    {"SETTING__DSP_RACE", 1, P::kFirst},
    {"SETTING__DSP_CROSSOVER", 1, P::kFirst},
    {"SETTING__DSP_TEMPO", 1, P::kFirst},
    {"SETTING__DSP_COMPRESSOR", 1, P::kFirst},
    {"SETTING__DSP_AGC", 1, P::kFirst},
    {"SETTING__DSP_REVERB", 1, P::kFirst},
    {"SETTING__GAIN", 3, P::kFirst},
    {"SETTING__GAIN", 3, P::kNone},  // bit 14 shares bit 13's row and writer
    {"SETTING__WAKE", 2, P::kFirst},
    {"SETTING__PLISTBHVR", 3, P::kFirst},
    {"SETTING__PLIST", 1, P::kSecond},
    {"SETTING__PLIST_POS", 1, P::kSecond},
    {"SETTING__QUEUE", 1, P::kSecond},
    {"SETTING__MISC", 2, P::kFirst},
    {"SETTING__MLIBRARY", 1, P::kFirst},
    {"SETTING__UI", 1, P::kFirst},
    {"SETTING__UI_DSP", 1, P::kFirst},
    {"SETTING__OUTPUT_TO_AUTOCONNECT", 1, P::kFirst},
    {"SETTING__AI", 1, P::kFirst},
    {"SETTING__DEV_VOLUME", 1, P::kNone},
    {"SETTING__PROFILE_MGR", 1, P::kFirst},
    {"SETTING__RECORDER", 1, P::kFirst},
    {"SETTING__RECORDER_FORMATS", 1, P::kFirst},
    {nullptr, 0, P::kNone},  // the DSP profiles, written to their own table
    {nullptr, 0, P::kNone},  // no area
};

const SSettingArea kNoArea{};

}  // namespace

const SSettingArea& GetSettingArea(uint32_t bit) {
    return bit < kSettingAreaCount ? g_areas[bit] : kNoArea;
}

SSettingArea InstallSettingArea(uint32_t bit, const SSettingArea& area) {
    if (bit >= kSettingAreaCount) return kNoArea;
    const SSettingArea previous = g_areas[bit];
    g_areas[bit] = area;
    return previous;
}

}  // namespace ovix::mp::settings

/*
 * Answers lookups in both directions over one constant table whose position is the button's id.
 * The getters by id share a range check that gives null outside the table, while the lookup by
 * name scans the rows. The localised label is built on the label key's getter.
 */
#include "util/tables/dsp_button_table.h"

#include <iterator>

#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

struct SDspButtonInfo {
    const char* rowName;
    const char* label;
    const char* image;
};

// By id, from 0.
constexpr SDspButtonInfo kDspButtonInfo[] = {
    {"TEMPO", "LBL__TEMPO", "button_sq_tempo_on.png"},
    {"FADE", "LBL__FADE", "button_sq_fade_on.png"},
    {"EQ", "LBL__EQ", "button_sq_eq_on.png"},
    {"FRC", "LBL__FRC", "button_sq_frc_on.png"},
    {"COMPRESSOR", "DLG_STGS__COMPRESSOR_TITLE", "button_sq_compressor_on.png"},
    {"CROSSOVER", "LBL__HW_SPEAKER", "button_sq_mcd_on.png"},
    {"AGC", "LBL__AGC", "button_sq_agc_on.png"},
    {"AGP", "LBL__AGP", "button_sq_agp_on.png"},
    {"PREAMP", "LBL__PREAMP", "button_sq_preamp_on.png"},
};
// Adding a button without moving kDspButtonLast stops the build; the order of the rows is not
// checked and has to follow the ids.
static_assert(std::size(kDspButtonInfo) == kDspButtonLast + 1);

const SDspButtonInfo* FindInfo(int32_t id) {
    return id >= kDspButtonFirst && id <= kDspButtonLast ? &kDspButtonInfo[id] : nullptr;
}

}  // namespace

const char* GetDspButtonRowName(int32_t id) {
    const SDspButtonInfo* b = FindInfo(id);
    return b != nullptr ? b->rowName : nullptr;
}

int32_t FindDspButtonId(const std::string& name) {
    for (int32_t id = kDspButtonFirst; id <= kDspButtonLast; ++id)
        if (name == kDspButtonInfo[id].rowName) return id;
    // This value lies one past the last id, so passing it on to the getters yields null instead of
    // some button's texts.
    return kUnknownDspButton;
}

const char* GetDspButtonLabelKey(int32_t id) {
    const SDspButtonInfo* b = FindInfo(id);
    return b != nullptr ? b->label : nullptr;
}

const char* GetDspButtonImage(int32_t id) {
    const SDspButtonInfo* b = FindInfo(id);
    return b != nullptr ? b->image : nullptr;
}

std::string GetDspButtonLabel(int32_t id) { return LabelText(GetDspButtonLabelKey(id)); }

std::vector<SDspButtonRecord> DefaultDspButtonRow() {
    return {{2, 1, 0}, {4, 1, 1}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}};
}

}  // namespace ovix::mp::util

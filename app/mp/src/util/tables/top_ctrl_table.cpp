/*
 * Serves the names, labels and icons of the top strip's actions from one constant table, and the
 * labels of the optional features from a second one. The getters by action id share one range
 * check and give null outside it; the lookup by name scans the same table. Localised labels are
 * looked up at each call, on top of the label keys.
 */
#include "util/tables/top_ctrl_table.h"

#include <cstring>
#include <iterator>

#include "util/player_context.h"

namespace ovix::mp::util {

namespace {

struct STopCtrl {
    const char* name;
    const char* label;
    const char* icon;
};

// Id 1 first; ids 15 to 28 wear their library category's label and icon.
constexpr STopCtrl kTopCtrls[] = {
    {"TIMER_SLEEP", "LBL__STOP_TIMER", "icon_timer.png"},
    {"TIMER_WAKE", "LBL__START_TIMER", "icon_timer_wake.png"},
    {"RG", "DLG_STGS__RG_TITLE", "icon_rg.png"},
    {"LYRICS", "DLG_STGS__LYRICS_TITLE", "icon_lyrics.png"},
    {"OUTPUT_TO", "LBL__OUTPUT_TO", "icon_output_to.png"},
    {"ENQUEUE", "LBL__ENQUEUE", "icon_addqueue.png"},
    {"ADDPLIST", "LBL__ADDPLIST", "icon_addplist.png"},
    {"REMOVE", "LBL__REMOVE", "icon_cancel.png"},
    {"SEARCH", "LBL__SEARCH", "icon_search.png"},
    {"TEMPO", "LBL__TEMPO", "icon_tempo.png"},
    {"EQ_PRST", "DLG_EQ_PRST__TITLE", "icon_eq_preset.png"},
    {"FRC", "DLG_STGS__FRC_TITLE", "icon_filter.png"},
    {"DSP_HW", "DLG_STGS__DSP_HW_TITLE", "icon_dsp_hw.png"},
    {"POWER_OFF", "LBL__POWER_OFF", "icon_power.png"},
    {"LIST_PLIST", "LBL__PLL_PLAYLISTS", "icon_plist.png"},
    {"LIST_ARTISTS", "LBL__PLL_ARTISTS", "icon_artist.png"},
    {"LIST_COMPOSERS", "LBL__PLL_COMPOSERS", "icon_composer.png"},
    {"LIST_ALBUMS", "LBL__PLL_ALBUMS", "icon_album.png"},
    {"LIST_GENRES", "LBL__PLL_GENRES", "icon_genre.png"},
    {"LIST_FOLDERS", "LBL__PLL_FOLDERS", "icon_folder.png"},
    {"LIST_FOLDERS_1L", "PLS__ALL_FOLDERS", "icon_folder.png"},
    {"LIST_YEARS", "LBL__PLL_YEARS", "icon_year.png"},
    {"LIST_RATINGS", "LBL__PLL_RATINGS", "icon_rating.png"},
    {"LIST_STREAMS", "LBL__PLL_STREAMING", "icon_radio.png"},
    {"LIST_SONGS", "LBL__SONGS_OR_RECS", "icon_song.png"},
    {"LIST_QUEUE", "LBL__PLL_QUEUE", "icon_queue.png"},
    {"LIST_SOURCES", "LBL__PLL_SOURCES", "icon_source.png"},
    {"LIST_TEMPO", "LBL__PLL_TEMPO", "icon_cat_tempo.png"},
};
// The length equals the last id only because ids start at 1. The order of the rows is not checked,
// and a misplaced row would give its neighbours wrong names.
static_assert(std::size(kTopCtrls) == kTopCtrlLast);

// Indexed by feature id from 0; entry 5, the network's label, has to stay in step with
// kNetworkFeature.
constexpr const char* kOptFeatureLabels[] = {
    "DLG_STGS__CLOCK_TITLE",   "LBL__STOP_TIMER",          "LBL__START_TIMER",
    "LBL__PLL_PLAYLISTS",      "LBL__PLL_QUEUE",           "LBL__NETWORK",
    "LBL__PLL_RECENTLY_ADDED", "LBL__PLL_RECENTLY_PLAYED", "LBL__PLL_MOST_PLAYED"};

// The optional feature that needs the platform's network features.
constexpr int32_t kNetworkFeature = 5;

// Id 28 reads entry 27. Id 0 gives null, so the "not found" answer of FindTopCtrlByName can be
// passed on to the getters.
const STopCtrl* Find(int32_t id) {
    return id >= kTopCtrlFirst && id <= kTopCtrlLast ? &kTopCtrls[id - 1] : nullptr;
}

}  // namespace

const char* GetTopCtrlName(int32_t id) {
    const STopCtrl* c = Find(id);
    return c != nullptr ? c->name : nullptr;
}

// The null test comes first because strcmp needs a real string; the comparison is exact, including
// case.
int32_t FindTopCtrlByName(const char* name) {
    if (name == nullptr) return 0;
    for (int32_t id = kTopCtrlFirst; id <= kTopCtrlLast; ++id)
        if (std::strcmp(kTopCtrls[id - 1].name, name) == 0) return id;
    return 0;
}

const char* GetTopCtrlIcon(int32_t id) {
    const STopCtrl* c = Find(id);
    return c != nullptr ? c->icon : nullptr;
}

const char* GetTopCtrlLabelKey(int32_t id) {
    const STopCtrl* c = Find(id);
    return c != nullptr ? c->label : nullptr;
}

std::string GetTopCtrlLabel(int32_t id) { return LabelText(GetTopCtrlLabelKey(id)); }

std::string GetOptFeatureLabel(int32_t id) {
    // The size is cast to signed so that the comparison with the signed id stays signed. "UNK" is
    // returned as it stands, without localisation.
    if (id < 0 || id >= static_cast<int32_t>(std::size(kOptFeatureLabels))) return "UNK";
    return Texts().GetLocalizedText(kOptFeatureLabels[id]);
}

// Features 0, 7 and 8 have labels but are not offered. The flag matters for feature 5 alone:
// without network, 5 gives false while 4 still gives true.
bool IsOptFeatureOffered(int32_t id, bool networkAllowed) {
    if (id < 1 || id > 6) return false;
    return id != kNetworkFeature || networkAllowed;
}

}  // namespace ovix::mp::util

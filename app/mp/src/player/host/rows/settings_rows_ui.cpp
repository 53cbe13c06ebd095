// The interface rows: "SETTING__UI" (version 1, bit 22), the display and list
// options of the screens, and "SETTING__UI_DSP" (version 1, bit 23), the main
// screen's row of DSP control buttons as a JSON array.
#include <json/json.h>

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/host/rows/settings_rows_support.h"
#include "player/ports/gui_build.h"
#include "player/state/settings_block.h"
#include "settings/data_text.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "uikit/theme_store.h"
#include "util/documents/json_text.h"
#include "util/tables/dsp_button_table.h"
#include "util/tables/library_tables.h"
#include "util/tables/top_ctrl_table.h"

namespace ovix::mp {

// Named, not anonymous: the unity build joins the player's files.
namespace ui_rows {

using settings::ReadSettingBool;
using settings::ReadSettingInt32;
using settings::ReadSettingUInt32;
using settings::SettingTextWriter;

constexpr char kUiRow[] = "SETTING__UI";
constexpr char kUiDspRow[] = "SETTING__UI_DSP";
constexpr char kButtonKey[] = "DspCtrlButton";
constexpr int32_t kMinDisplaySide = 480;

// The tag fields of the song search, bit 0 first.
constexpr const char* kSearchTags[] = {
    "TNID__TITLE",        "TNID__VERSION",     "TNID__ALBUM",       "TNID__TRACKNUMBER",
    "TNID__ARTIST",       "TNID__PERFORMER",   "TNID__COMPOSER",    "TNID__COPYRIGHT",
    "TNID__ORGANIZATION", "TNID__DESCRIPTION", "TNID__GENRE",       "TNID__DATE",
    "TNID__LOCATION",     "TNID__RATING",      "TNID__COMPILATION", "TNID__PICTURE",
    "TNID__CUESHEET",     "TNID__LYRICS",      "TNID__PARTOFSET",   "TNID__ALBUMARTIST"};

std::string JoinNames(const std::vector<const char*>& names) {
    std::string text;
    for (const char* n : names) {
        if (!text.empty()) text += '|';
        text += n;
    }
    return text;
}

// ---- SETTING__UI ---------------------------------------------------------------

bool WriteUi(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    const CPlayer& p = *player;
    const SSettingsBlock& s = p.Settings();
    const SSettingRowValues& r = p.RowValues();
    SettingTextWriter w;
    w.AddInt32("TrackFmt", s.TrackFmt).AddBool("TrackNr", s.TrackNr);
    w.AddBool("LargeTimerLbl", r.LargeTimerLbl).AddBool("HideAlbumArt", r.HideAlbumArt);
    w.AddInt32("DspWidgets", s.DspWidgets).AddInt32("FreqScaleType", s.FreqScaleType);
    w.AddBool("SpectrDelayedPeaks", r.SpectrDelayedPeaks).AddUInt32("SpectrDelay", r.SpectrDelay);
    w.AddBool("SpectrTrackFreqMax", p.SoundOptions().SpectrTrackFreqMax);
    w.AddBool("SpectrFlattener", r.SpectrFlattener).AddFloat("SpectrScale", s.SpectrScale);
    w.AddInt32("LastSleepTime", r.LastSleepTime).AddBool("IgnoreDefChoice", r.IgnoreDefChoice);
    w.AddBool("LockDSPPlot", s.LockDSPPlot);

    std::vector<const char*> names;
    for (const int32_t c : p.CategoryOrder())
        if (const char* n = util::GetBrowseCategoryToken(static_cast<uint32_t>(c)))
            names.push_back(n);
    w.AddName("MediaLibraryOrder", JoinNames(names));
    names.clear();
    for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c)
        if (p.IsLibraryCategoryOptional(c) && p.CategoryShown(c))
            if (const char* n = util::GetBrowseCategoryToken(static_cast<uint32_t>(c)))
                names.push_back(n);
    w.AddName("MediaLibrary", JoinNames(names));

    w.AddUInt32("EQBandMin", static_cast<uint32_t>(p.DspOptions().eqBandOffset));
    names.clear();
    for (const int32_t id : r.panelTopControls)
        if (const char* name = util::GetTopCtrlName(id)) names.push_back(name);
    w.AddName("PanelTopCtrls", JoinNames(names));
    names.clear();
    for (uint32_t bit = 0; bit < std::size(kSearchTags); ++bit)
        if (r.searchSongDetails & (1u << bit)) names.push_back(kSearchTags[bit]);
    w.AddName("SearchSongDetails", JoinNames(names));

    w.AddInt32("PbTimer", p.PlaybackPart().TimeLabelMode()).AddBool("PbModeToggle", s.PbModeToggle);
    w.AddInt32("BodePlotMin", s.BodePlotMin).AddBool("PNowColorBG", s.PNowColorBG);
    w.AddBool("PbModeButton", s.PbModeButton).AddBool("ShuffleModeButton", s.ShuffleModeButton);
    w.AddBool("GroupSwitchModeButton", s.GroupSwitchModeButton);
    w.AddBool("ScrollTags", s.ScrollTags).AddBool("OnScreenCtrls", s.OnScreenCtrls);
    const CUITheme* theme = GetThemeStore();
    w.AddText("UIThemeFile", theme != nullptr ? theme->ThemeFile() : std::string());
    // The display as the host last gave it, else the size the last run saved.
    const ui::SViewSize* view = ui::GetLastViewSize();
    const bool viewKnown = view != nullptr && view->viewWidth > 0 && view->viewHeight > 0;
    w.AddInt32("DisplayHWSize.x", viewKnown ? view->viewWidth : r.displayWidth);
    w.AddInt32("DisplayHWSize.y", viewKnown ? view->viewHeight : r.displayHeight);
    const SWindowRect& rect = r.windowRect;
    if (rect.left >= 0 || rect.right >= 0 || rect.top >= 0 || rect.bottom >= 0)
        w.AddName("DisplayWindowRect",
                  std::to_string(rect.left) + " " + std::to_string(rect.right) + " " +
                      std::to_string(rect.top) + " " + std::to_string(rect.bottom));
    return settings::WriteSettingRow(connection, transaction, kUiRow, 1, w.Text());
}

void ReadCategoryOrder(CPlayer& p, const std::string& value) {
    if (rows::SplitText(value, '|').size() != static_cast<size_t>(CPlayer::kCategoryCount)) return;
    std::array<int32_t, CPlayer::kCategoryCount> order{};
    // A list that does not name every category once would leave a category
    // out of the browser or show one twice: the default order then.
    if (!util::ParseBrowseCategoryOrder(value.c_str(), order))
        for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c) order[c] = c;
    p.SetCategoryOrder(order);
}

void ReadCategoriesShown(CPlayer& p, const std::string& value) {
    const std::vector<std::string> pieces = rows::SplitText(value, '|');
    for (int32_t c = 0; c < CPlayer::kCategoryCount; ++c) {
        if (!p.IsLibraryCategoryOptional(c)) continue;
        const char* name = util::GetBrowseCategoryToken(static_cast<uint32_t>(c));
        bool shown = false;
        for (const std::string& piece : pieces) shown = shown || (name != nullptr && piece == name);
        p.SetCategoryShown(c, shown);
    }
}

void ReadPanelControls(CPlayer& p, const std::string& value) {
    std::vector<int32_t>& list = p.MutableRowValues().panelTopControls;
    list.clear();
    for (const std::string& piece : rows::SplitText(value, '|'))
        if (const int32_t id = util::FindTopCtrlByName(piece.c_str())) list.push_back(id);
}

void ReadSearchFields(CPlayer& p, const std::string& value) {
    uint32_t mask = 0;
    for (const std::string& piece : rows::SplitText(value, '|'))
        for (uint32_t bit = 0; bit < std::size(kSearchTags); ++bit)
            if (piece == kSearchTags[bit]) mask |= 1u << bit;
    p.MutableRowValues().searchSongDetails = mask != 0 ? mask : 1u;
}

void ReadWindowRect(CPlayer& p, const std::string& value) {
    SWindowRect& rect = p.MutableRowValues().windowRect;
    const std::vector<std::string> parts = rows::SplitText(value, ' ');
    rect = {};
    if (parts.size() != 4) return;
    const int64_t a = ReadSettingInt32(parts[0]), b = ReadSettingInt32(parts[1]);
    const int64_t c = ReadSettingInt32(parts[2]), d = ReadSettingInt32(parts[3]);
    // A negative left or top moves the rectangle right or down; the width
    // is computed in 64 bits so an extreme value cannot overflow.
    const int64_t left = a > 0 ? a : 0, right = b - (a < 0 ? a : 0);
    const int64_t top = c > 0 ? c : 0, bottom = d - (c < 0 ? c : 0);
    if (right <= left || bottom <= top || right > INT32_MAX || bottom > INT32_MAX) return;
    rect = {static_cast<int32_t>(left), static_cast<int32_t>(right), static_cast<int32_t>(top),
            static_cast<int32_t>(bottom)};
}

void ParseUi(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != 1) return;
    CPlayer& p = *player;
    SSettingsBlock& s = p.MutableSettings();
    SSettingRowValues& r = p.MutableRowValues();
    settings::SettingItemReader reader(data != nullptr ? data : "");
    settings::SSettingItem item;
    while (reader.Next(item)) {
        const std::string_view k = item.key;
        const std::string v = item.Value();
        if (k == "TrackFmt")
            s.TrackFmt = ReadSettingInt32(v);
        else if (k == "TrackNr")
            s.TrackNr = ReadSettingBool(v);
        else if (k == "LargeTimerLbl")
            r.LargeTimerLbl = ReadSettingBool(v);
        else if (k == "HideAlbumArt")
            r.HideAlbumArt = ReadSettingBool(v);
        else if (k == "DspWidgets")
            s.DspWidgets = ReadSettingInt32(v);
        else if (k == "FreqScaleType")
            s.FreqScaleType = ReadSettingInt32(v);
        else if (k == "SpectrDelayedPeaks")
            r.SpectrDelayedPeaks = ReadSettingBool(v);
        else if (k == "SpectrDelay")
            r.SpectrDelay = ReadSettingUInt32(v);
        else if (k == "SpectrTrackFreqMax")
            p.MutableSoundOptions().SpectrTrackFreqMax = ReadSettingBool(v);
        else if (k == "SpectrFlattener")
            r.SpectrFlattener = ReadSettingBool(v);
        else if (k == "SpectrScale")
            s.SpectrScale = rows::ReadFloat(v, 0.615f);
        else if (k == "LastSleepTime")
            r.LastSleepTime = ReadSettingInt32(v);
        else if (k == "IgnoreDefChoice")
            r.IgnoreDefChoice = ReadSettingBool(v);
        else if (k == "LockDSPPlot")
            s.LockDSPPlot = ReadSettingBool(v);
        else if (k == "MediaLibraryOrder")
            ReadCategoryOrder(p, v);
        else if (k == "MediaLibrary")
            ReadCategoriesShown(p, v);
        else if (k == "EQBandMin")
            p.MutableDspOptions().eqBandOffset = static_cast<int32_t>(ReadSettingUInt32(v));
        else if (k == "PanelTopCtrls")
            ReadPanelControls(p, v);
        else if (k == "SearchSongDetails")
            ReadSearchFields(p, v);
        else if (k == "PbTimer") {
            p.PlaybackPart().SetTimeLabelMode(ReadSettingInt32(v));
        } else if (k == "PbModeToggle")
            s.PbModeToggle = ReadSettingBool(v);
        else if (k == "BodePlotMin")
            s.BodePlotMin = ReadSettingInt32(v);
        else if (k == "PNowColorBG")
            s.PNowColorBG = ReadSettingBool(v);
        else if (k == "PbModeButton")
            s.PbModeButton = ReadSettingBool(v);
        else if (k == "ShuffleModeButton")
            s.ShuffleModeButton = ReadSettingBool(v);
        else if (k == "GroupSwitchModeButton")
            s.GroupSwitchModeButton = ReadSettingBool(v);
        else if (k == "ScrollTags")
            s.ScrollTags = ReadSettingBool(v);
        else if (k == "OnScreenCtrls")
            s.OnScreenCtrls = ReadSettingBool(v);
        else if (k == "UIThemeFile") {
            // The theme itself loads once, after all rows.
            if (CUITheme* theme = GetThemeStore()) theme->SetThemeFile(v, false);
        } else if (k == "DisplayHWSize.x" || k == "DisplayHWSize.y") {
            const int32_t side = ReadSettingInt32(v);
            (k.back() == 'x' ? r.displayWidth : r.displayHeight) =
                side < kMinDisplaySide + 1 ? kMinDisplaySide : side;
        } else if (k == "DisplayWindowRect")
            ReadWindowRect(p, v);
    }
}

// ---- SETTING__UI_DSP -------------------------------------------------------------

bool WriteUiDsp(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return false;
    Json::Value list(Json::arrayValue);
    for (const SDspButton& b : player->RowValues().dspButtons) {
        Json::Value button(Json::objectValue);
        button["en"] = b.enabled;
        const char* name = util::GetDspButtonRowName(b.id);
        button["id"] = name != nullptr ? name : "";
        button["opt"] = b.optional;
        list.append(button);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::string json = Json::writeString(builder, list) + "\n";
    // ":" separates key and value in the row.
    for (char& c : json)
        if (c == ':') c = '|';
    return settings::WriteSettingRow(connection, transaction, kUiDspRow, 1,
                                     std::string(kButtonKey) + ":" + json);
}

bool ReadButton(const Json::Value& e, SDspButton& out) {
    if (!e.isObject() || !e.isMember("id") || !e.isMember("en") || !e.isMember("opt")) return false;
    if (!e["id"].isString() || !e["en"].isNumeric() || !e["opt"].isNumeric()) return false;
    out.id = util::FindDspButtonId(e["id"].asString());
    if (out.id == util::kUnknownDspButton) return false;
    out.enabled = e["en"].asDouble() != 0 ? 1 : 0;
    out.optional = e["opt"].asDouble() != 0 ? 1 : 0;
    return true;
}

void ParseUiDsp(uint32_t version, const char* data) {
    CPlayer* player = GetPlayer();
    if (player == nullptr || version != 1 || data == nullptr) return;
    settings::SettingItemReader reader(data);
    settings::SSettingItem item;
    while (reader.Next(item)) {
        if (item.key != kButtonKey) continue;
        std::string json = item.Value();
        for (char& c : json)
            if (c == '|') c = ':';
        Json::Value list;
        if (!util::ParseJsonText(json, list) || !list.isArray())
            continue;  // broken JSON: the list stays as it was
        const std::vector<SDspButton> defaults = DefaultDspButtons();
        std::vector<SDspButton> result;
        bool broken = false;
        for (const Json::Value& e : list) {
            SDspButton b;
            if (!ReadButton(e, b)) {
                broken = true;
                break;
            }
            bool known = false;
            for (const SDspButton& d : defaults) known = known || d.id == b.id;
            if (known) result.push_back(b);
        }
        if (broken) continue;
        for (const SDspButton& d : defaults) {
            bool held = false;
            for (const SDspButton& b : result) held = held || b.id == d.id;
            if (!held) result.push_back(d);
        }
        player->MutableRowValues().dspButtons = std::move(result);
    }
}

void Install() {
    settings::InstallSettingArea(22, {kUiRow, 1, settings::ELoadPass::kFirst, &WriteUi, &ParseUi});
    settings::InstallSettingArea(
        23, {kUiDspRow, 1, settings::ELoadPass::kFirst, &WriteUiDsp, &ParseUiDsp});
}

}  // namespace ui_rows

void InstallUiRows() { ui_rows::Install(); }

}  // namespace ovix::mp

// The DSP settings rows: the effect order ("SETTING__DSP_COMMON"), the
// equaliser ("SETTING__EQ", read in versions 1 to 3), frequency-response
// correction, crossfeed, surround, tempo, reverb, and the preset rows of the
// crossover, the compressor and the automatic gain control. Each writer
// builds its whole row from the player's live options; each parser reads its
// keys into the player and ends with the stage's setter, which installs or
// removes the stage with what was read.
//
// The reverb row is read back at start-up too (the load would otherwise drop
// the reverb switch and its preset at every restart). The equaliser row's
// ranges and slider step are taken only within what its layout dialog sets:
// a gain range with its ends out of order left the set-up's sliders stuck
// and its plot empty.
//
// Threads: the main thread under the global player lock, as the store calls
// them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "oxalib/fstring.h"
#include "player/host/player_object.h"
#include "player/host/rows/settings_rows.h"
#include "player/state/dsp_options.h"
#include "player/state/settings_block.h"
#include "settings/data_text.h"
#include "settings/effect_chain.h"
#include "settings/eq_presets.h"
#include "settings/install.h"
#include "settings/setting_areas.h"
#include "settings/settings_store.h"
#include "sfx/effect_types.h"
#include "util/tables/library_tables.h"
#include "util/units/output_names.h"

namespace ovix::mp {

namespace {

using settings::ReadSettingBool;
using settings::ReadSettingFloat;
using settings::ReadSettingInt32;
using settings::ReadSettingUInt32;
using settings::SettingFloatText;
using settings::SettingItemReader;
using settings::SettingTextWriter;
using settings::SSettingItem;

// Filter kind 15 has no name: written with an empty one.
constexpr uint32_t kUnnamedFilterKind = 15;
// Both the writer and the parser of the correction row index frcBindings with this bound, so that
// table needs at least six entries.
constexpr uint32_t kOutputKinds = 6;
// Outputs are bits 0 to 10 of a preset's outputMask; the parser refuses output index 11 and above.
constexpr uint32_t kCrossoverOutputs = 11;

// Looked up at each call and not kept, since the answer may be null; the savers and parsers test
// it before use.
CPlayer* Player() { return GetPlayer(); }

// The player a version-1 row with data is read into; none (the row is left
// alone) without a player, for another version or for an empty row.
CPlayer* RowPlayer(uint32_t version, const char* data) {
    // The null test must come before the character is read. A caller that gets a player back also
    // knows that its data is a real, non-empty string and may hand it to a reader as it is.
    if (version != 1 || data == nullptr || *data == '\0') return nullptr;
    return Player();
}

// A band text: "1|name|frequency|form|value|gain".
void AppendBandText(std::string& out, const SFilterRecord& band) {
    // The leading 1 is the mark ParseBandText insists on, and it also insists on six fields, so a
    // field added here must be added there too.
    out.append("1|");
    // A kind without a name leaves its field empty but keeps both bars, so the text begins "1||"
    // and still splits into six fields.
    if (const char* name = EqFilterKindName(band.kind)) out.append(name);
    out.push_back('|');
    oxa::strings::append_float(out, band.frequency);
    out.push_back('|');
    // Written as signed and read back as signed, then cast to unsigned again by ParseBandText, so
    // the bits survive the round trip.
    oxa::strings::append_int32(out, static_cast<int32_t>(band.widthForm));
    out.push_back('|');
    oxa::strings::append_float(out, band.width);
    out.push_back('|');
    oxa::strings::append_float(out, band.gain);
}

// "name[value]" into a bracketed list.
void AppendSub(std::string& out, std::string_view name, const std::string& value) {
    // Entries follow one another with nothing between them, as in "Gain_0[2]Delay_0[5]". A value
    // must not contain "]", because ForEachSub cuts there.
    out.append(name);
    out.push_back('[');
    out.append(value);
    out.push_back(']');
}
// This and the two helpers after it turn one value into a string of its own, so that it can be
// passed straight to AppendSub.
std::string Int32Text(int32_t v) {
    std::string s;
    oxa::strings::append_int32(s, v);
    return s;
}
std::string UInt32Text(uint32_t v) {
    std::string s;
    oxa::strings::append_uint32(s, v);
    return s;
}
// The bars in a band text do no harm inside a bracketed list, which is cut at brackets only.
std::string BandText(const SFilterRecord& band) {
    std::string s;
    AppendBandText(s, band);
    return s;
}

// Walks a bracketed list "name[value]name[value]": cut at every "]", each
// piece at its first "[".
template <class F>
void ForEachSub(std::string_view list, F&& each) {
    // With "Gain_0[2]Delay_0[5]" the first cut gives the piece "Gain_0[2", hence the name "Gain_0"
    // and the value "2"; the second pass does the same with the rest. The callback ends the walk
    // by answering false, but the walk itself returns nothing, so a caller who needs to know must
    // note it in a variable.
    while (!list.empty()) {
        const size_t end = list.find(']');
        const std::string_view piece = list.substr(0, end);
        // When the last "]" is missing, the piece is all that remains and the list is emptied
        // here, which ends the loop.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        // Two closing brackets in a row give an empty piece, which is passed over and does not end
        // the walk.
        if (piece.empty()) continue;
        // A piece without "[" is handed on as a name with an empty value.
        const size_t open = piece.find('[');
        const std::string_view name = piece.substr(0, open);
        const std::string_view value =
            open == std::string_view::npos ? std::string_view() : piece.substr(open + 1);
        if (!each(name, std::string(value))) return;
    }
}

// An item of a row whose keys may carry a preset index ("Level_2").
struct SIndexedItem {
    // The key and the name are views of text held elsewhere, good for the length of the callback
    // only; the value is a copy of its own.
    std::string_view key;   // the whole key
    std::string_view name;  // the key before its index
    uint32_t index = 0;     // 0 for a key without one
    std::string value;      // turned back
};

// Hands every item of a row with indexed keys to `each`. A preset past the
// table (`presets` of them) ends the row, as does `each` answering false:
// what was read stays, and the answer false says the stage is not applied.
template <class F>
bool ReadIndexedRow(const char* data, size_t presets, F&& each) {
    // Reads one item at a time and applies it at once, so nothing is undone when a later item ends
    // the row.
    SettingItemReader reader(data);
    SSettingItem row;
    while (reader.Next(row)) {
        SIndexedItem item;
        item.key = row.key;
        settings::SplitIndexedKey(row.key, item.name, item.index);
        // This test lets the callbacks index their preset table without checking again. With three
        // presets "Level_2" passes and "Level_3" ends the row. Keys without an index, such as
        // "Enabled", carry 0 and pass as long as the table is not empty.
        if (item.index >= presets) return false;
        item.value = row.Value();
        if (!each(item)) return false;
    }
    return true;
}

// The row's name and version come from the registered area, not from the writer. A writer that
// changes its format therefore depends on the registered version and on the version test in its
// parser moving together.
bool Write(sql::IDevice* connection, sql::INamedTransaction* transaction, uint32_t bit,
           const std::string& data) {
    const settings::SSettingArea& area = settings::GetSettingArea(bit);
    return settings::WriteSettingRow(connection, transaction, area.row, area.version, data);
}

// Writes the row of area `bit` with what `fill` adds from the player's live
// options; false without a player.
template <class F>
bool SaveRow(sql::IDevice* connection, sql::INamedTransaction* transaction, uint32_t bit,
             F&& fill) {
    // The player is taken as const, so a fill function can read options but not change them.
    const CPlayer* player = Player();
    if (player == nullptr) return false;
    SettingTextWriter w;
    // The whole text is put together before anything is written, so the row goes out in a single
    // write.
    fill(*player, w);
    return Write(connection, transaction, bit, w.Text());
}

// Hands every item of a row to `each`, its value turned back.
template <class F>
void ReadRow(const char* data, F&& each) {
    // Unlike ReadIndexedRow this has no way to stop early: each item reaches the callback, which
    // skips the keys it does not know.
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) each(item.key, item.Value());
}

// ---- SETTING__DSP_COMMON ----------------------------------------------------

bool SaveDspCommonSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    // The order is stored as effect names joined by bars, so the row does not depend on the
    // numbers of the kinds.
    return SaveRow(connection, transaction, settings::kAreaDspCommon,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       std::string order;
                       // Kinds are signed 64-bit here, so the range is tested before the cast to
                       // unsigned; a negative kind would otherwise become a large index. A kind
                       // out of range or without a name is left out of the text.
                       for (const int64_t kind : player.DspOptions().effectOrder) {
                           const char* name = kind >= 0 && kind < sfx::kEffectTypeCount
                                                  ? sfx::EffectTypeName(static_cast<uint32_t>(kind))
                                                  : nullptr;
                           if (name == nullptr) continue;
                           // The bar is added only once something has been written, so a skipped
                           // kind leaves no empty name behind.
                           if (!order.empty()) order.push_back('|');
                           order.append(name);
                       }
                       w.AddName("EffectChainOrder", order);
                   });
}

// Makes a full order out of whatever the row holds: known names in stored order first, then the
// missing defaults, each at its default place. With defaults A, B, C and the stored text "C|A",
// the list becomes C, A, and B goes in at position 1, giving C, B, A.
void ReadEffectChainOrder(std::vector<int64_t>& list, std::string_view value) {
    const std::vector<int64_t> defaults = DefaultEffectOrder();
    list.clear();
    while (true) {
        const size_t bar = value.find('|');
        const std::string_view name = value.substr(0, bar);
        // The name must match exactly. An unknown name adds nothing, and neither does a known
        // effect that is absent from the defaults, as one unavailable here is.
        for (uint32_t kind = 0; kind < sfx::kEffectTypeCount; ++kind) {
            const char* known = sfx::EffectTypeName(kind);
            if (known == nullptr || name != known) continue;
            for (const int64_t d : defaults) {
                if (d == kind) list.push_back(kind);
            }
            break;
        }
        // The last name has no bar after it, so the test stands after the name is handled and
        // before the text is cut.
        if (bar == std::string_view::npos) break;
        value.remove_prefix(bar + 1);
    }
    // Taken in ascending order, so the earlier defaults are in the list by the time a later one
    // looks for its place. The smaller of j and the size keeps the insert position inside a list
    // that is still short.
    for (size_t j = 0; j < defaults.size(); ++j) {
        bool present = false;
        for (const int64_t k : list) present = present || k == defaults[j];
        if (!present)
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(j, list.size())),
                        defaults[j]);
    }
    // Only a repeated name can make the sizes differ at this point. With defaults A, B, C the text
    // "A|A" grows to A, B, C, A; four entries against three, so the default order is used.
    if (list.size() != defaults.size()) list = defaults;
}

// The order is changed in place in the live options, and the chain is updated once after the last
// item.
void ParseDspCommonSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    ReadRow(data, [&](std::string_view key, const std::string& value) {
        if (key == "EffectChainOrder") {
            ReadEffectChainOrder(player->MutableDspOptions().effectOrder, value);
        } else if (key == "VSTEffectState") {
            // A JSON array whose colons were stored as "|"; the plug-in
            // chain store takes it when it parses.
            std::string json = value;
            std::replace(json.begin(), json.end(), '|', ':');
            // Without a plug-in manager the item is passed over and the rest of the row is still
            // read.
            if (CVstMgr* plugins = settings::GetVstMgr()) plugins->ReadEffectStates(json);
        }
    });
    // Runs even when the row held no order, so the chain is brought in line with the options
    // either way.
    player->UpdateEffectOrder();
}

// ---- SETTING__EQ --------------------------------------------------------------

bool SaveEqSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(
        connection, transaction, settings::kAreaEq,
        [](const CPlayer& player, SettingTextWriter& w) {
            const SSettingsBlock& s = player.Settings();
            // The preset ids are signed fields written as unsigned: -1 is stored as 4294967295 and
            // the parser's cast turns it back into -1. The gain limits come from the shared
            // equaliser ranges, not from the settings block, and are rounded to whole numbers,
            // halves away from zero, so 12.5 is stored as 13 and -12.4 as -12.
            w.AddBool("Enabled", s.EqEnabled)
                .AddUInt32("PresetIdUnb", static_cast<uint32_t>(s.PresetIdUnb))
                .AddUInt32("PresetBindSpeaker", static_cast<uint32_t>(s.PresetBindSpeaker))
                .AddUInt32("PresetBindJack", static_cast<uint32_t>(s.PresetBindJack))
                .AddUInt32("PresetBindA2DP", static_cast<uint32_t>(s.PresetBindA2DP))
                .AddUInt32("PresetBindHDMI", static_cast<uint32_t>(s.PresetBindHDMI))
                .AddUInt32("PresetBindUSB", static_cast<uint32_t>(s.PresetBindUSB))
                .AddUInt32("PresetBindUPNP", static_cast<uint32_t>(s.PresetBindUPNP))
                .AddInt32("GainRangeMin", static_cast<int32_t>(std::lround(g_eqRanges.gainMin)))
                .AddInt32("GainRangeMax", static_cast<int32_t>(std::lround(g_eqRanges.gainMax)))
                .AddFloat("QRangeMin", g_eqRanges.qMin)
                .AddFloat("QRangeMax", g_eqRanges.qMax)
                .AddBool("BodePlotSpec", s.BodePlotSpec)
                .AddBool("PlotEQSumm", s.PlotEQSumm)
                .AddFloat("SliderStep", s.SliderStep);
        });
}

// The end of every version: the gain range (versions 2 and 3), the preset
// list reloaded (selecting the preset to select), the switch.
void FinishEqRow(CPlayer& player, bool enabled, const int32_t* range) {
    // A null range says that the row carried none, and the present gain range is then left alone.
    if (range != nullptr)
        player.SetEqGainRange(static_cast<float>(range[0]), static_cast<float>(range[1]));
    // The parsers must have stored eqPresetToSelect by now, since this reload is what acts on it.
    // The gain range is set before it, and the switch comes last, when the presets are in place.
    player.ReloadEqPresets(false);
    player.SetEqEnabled(enabled);
}

// A stored Q bound that is no positive number leaves the bound as it was.
void TakePositive(float value, float& bound) {
    // Turns away NaN, infinities, zero and negative numbers, so a damaged value cannot reach the
    // shared range.
    if (std::isfinite(value) && value > 0.0f) bound = value;
}

// Items may come in any order, so the ranges are judged only after the last one, and FinishEqRow
// then applies the lot. Null or empty data is treated as a row without items, not as a row to
// ignore: it still reaches the end and sets the switch to off.
void ParseEqSettingsV23(CPlayer& player, uint32_t version, const char* data) {
    SSettingsBlock& s = player.MutableSettings();
    // A row without "Enabled" therefore turns the equaliser off.
    bool enabled = false;
    // Starts from the range in use, so a row that has only one end keeps the other. The fraction
    // is dropped towards zero: -12.5 becomes -12.
    int32_t range[2] = {static_cast<int32_t>(std::trunc(g_eqRanges.gainMin)),
                        static_cast<int32_t>(std::trunc(g_eqRanges.gainMax))};
    // The Q bounds are written to the shared range while the row is read, so the old pair is kept
    // for putting back.
    const float qRange[2] = {g_eqRanges.qMin, g_eqRanges.qMax};
    SettingItemReader reader(data != nullptr ? data : "");
    SSettingItem item;
    // Answers the field a binding key stands for. Null for any other key lets the chain of tests
    // below carry on, so one branch serves all six outputs.
    const auto binding = [](std::string_view key, SSettingsBlock& b) -> int32_t* {
        if (key == "PresetBindSpeaker") return &b.PresetBindSpeaker;
        if (key == "PresetBindJack") return &b.PresetBindJack;
        if (key == "PresetBindA2DP") return &b.PresetBindA2DP;
        if (key == "PresetBindHDMI") return &b.PresetBindHDMI;
        if (key == "PresetBindUSB") return &b.PresetBindUSB;
        if (key == "PresetBindUPNP") return &b.PresetBindUPNP;
        return nullptr;
    };
    while (reader.Next(item)) {
        const std::string value = item.Value();
        if (item.key == "Enabled") {
            enabled = ReadSettingBool(value);
        } else if (item.key == "PresetIdUnb") {
            // Only noted here; the selection itself waits for the reload in FinishEqRow.
            player.MutableDspOptions().eqPresetToSelect = ReadSettingUInt32(value);
        } else if (int32_t* bound = binding(item.key, s)) {
            *bound = static_cast<int32_t>(ReadSettingUInt32(value));
        } else if (item.key == "GainRangeMin") {
            // Taken without a check, because the other end may not have been read yet; the pair is
            // compared after the loop.
            range[0] = ReadSettingInt32(value);
        } else if (item.key == "GainRangeMax") {
            range[1] = ReadSettingInt32(value);
        } else if (version < 3) {
            // The place of this test matters: keys read in both versions stand above it, and those
            // below are seen by version 3 alone.
            continue;  // the keys below came with version 3
        } else if (item.key == "QRangeMin") {
            // Each bound is checked only by itself here. A minimum of 5 beside a maximum of 2
            // passes both checks and is caught by the comparison after the loop.
            TakePositive(ReadSettingFloat(value), g_eqRanges.qMin);
        } else if (item.key == "QRangeMax") {
            TakePositive(ReadSettingFloat(value), g_eqRanges.qMax);
        } else if (item.key == "BodePlotSpec") {
            s.BodePlotSpec = ReadSettingBool(value);
        } else if (item.key == "PlotEQSumm") {
            s.PlotEQSumm = ReadSettingBool(value);
        } else if (item.key == "SliderStep") {
            // The layout dialog's 0 to 1: the sliders round each band gain
            // to the step, so a huge one gives every band 0 dB.
            const float step = ReadSettingFloat(value);
            // A step of 0.5 is kept, while 2, a negative number or NaN becomes 0.
            s.SliderStep = std::isfinite(step) && step >= 0.0f && step <= 1.0f ? step : 0.0f;
        }
    }
    // A range whose ends are out of order leaves the equaliser's sliders
    // and plot without a span: the ranges the program had stay.
    if (range[0] >= range[1]) {
        // Both ends are put back, even if the row named only one of them. Equal ends are refused
        // as well, so 12 and 12 does not get through.
        range[0] = static_cast<int32_t>(std::trunc(g_eqRanges.gainMin));
        range[1] = static_cast<int32_t>(std::trunc(g_eqRanges.gainMax));
    }
    // Put as a negated less-than so that equal bounds fail too; the old pair then comes back as a
    // whole.
    if (!(g_eqRanges.qMin < g_eqRanges.qMax)) {
        g_eqRanges.qMin = qRange[0];
        g_eqRanges.qMax = qRange[1];
    }
    FinishEqRow(player, enabled, range);
}

// This version is a plain list of numbers split at white space, and its meaning lies in the
// position: the first is the switch and the twelfth the preset to select. The numbers between are
// not used.
void ParseEqSettingsV1(CPlayer& player, const char* data) {
    if (data == nullptr) return;
    std::istringstream in(data);
    std::vector<std::string> numbers;
    for (std::string n; in >> n;) numbers.push_back(n);
    // With fewer than eleven numbers the row is dropped whole and not even the switch changes.
    if (numbers.size() < 11) return;
    const bool enabled = ReadSettingInt32(numbers[0]) != 0;
    // Eleven numbers are enough for the switch; the preset needs a twelfth, and without it the
    // earlier choice stands.
    if (numbers.size() >= 12)
        player.MutableDspOptions().eqPresetToSelect = ReadSettingUInt32(numbers[11]);
    // The list holds no gain range, hence the null.
    FinishEqRow(player, enabled, nullptr);
}

// Does not go through RowPlayer, which accepts version 1 only and refuses empty data, while
// versions 2 and 3 are read here even when empty. An unknown version changes nothing.
void ParseEqSettings(uint32_t version, const char* data) {
    CPlayer* player = Player();
    if (player == nullptr) return;
    if (version == 1) {
        ParseEqSettingsV1(*player, data);
    } else if (version == 2 || version == 3) {
        ParseEqSettingsV23(*player, version, data);
    }
}

// ---- SETTING__DSP_FRC -----------------------------------------------------------

bool SaveDspFrcSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(
        connection, transaction, settings::kAreaDspFrc,
        [](const CPlayer& player, SettingTextWriter& w) {
            std::string bindings;
            // Gives one pair for each output kind, token and preset id, as "token|id,token|id". A
            // comma goes before each pair but the first, so the parser finds exactly six.
            for (uint32_t kind = 0; kind < kOutputKinds; ++kind) {
                if (kind != 0) bindings.push_back(',');
                bindings.append(util::GetOutputKindToken(kind));
                bindings.push_back('|');
                oxa::strings::append_uint32(bindings, player.DspOptions().frcBindings[kind]);
            }
            w.AddBool("Enabled", player.DspOptions().frcEnabled).AddName("DeviceBinding", bindings);
        });
}

void ParseDspFrcSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    // A row without "Enabled" turns the correction on, the opposite of the equaliser row.
    bool enabled = true;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) {
        const std::string value = item.Value();
        if (item.key == "Enabled") {
            enabled = ReadSettingBool(value);
        } else if (item.key == "DeviceBinding") {
            std::string_view rest = value;
            while (true) {
                const size_t comma = rest.find(',');
                const std::string_view pair = rest.substr(0, comma);
                const size_t bar = pair.find('|');
                // Copied into a string because the token parser wants a terminated text, which a
                // view into the middle of the value is not.
                const std::string name(pair.substr(0, bar));
                const std::string id(bar == std::string_view::npos ? std::string_view()
                                                                   : pair.substr(bar + 1));
                uint32_t kind = util::ParseOutputKindToken(name.c_str());
                if (kind >= kOutputKinds) kind = 0;  // unknown names bind the speaker
                // The kind is below kOutputKinds by now, so the index stays inside the table. When
                // two pairs name the same output, the later one wins.
                player->MutableDspOptions().frcBindings[kind] = ReadSettingUInt32(id);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    // Comes after the loop, so the bindings are all stored before the stage is switched.
    player->SetFrcEnabled(enabled);
}

// ---- SETTING__DSP_CF ------------------------------------------------------------

bool SaveDspCfSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(connection, transaction, settings::kAreaDspCrossfeed,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       const SDspOptions& d = player.DspOptions();
                       w.AddBool("Enabled", d.crossfeedEnabled)
                           .AddUInt32("Id", static_cast<uint32_t>(d.crossfeedId));
                       // Preset n is spread over keys ending in its number, such as "Frequency_0"
                       // and "Level_0"; SplitIndexedKey takes them apart again on reading.
                       for (size_t n = 0; n < d.crossfeedPresets.size(); ++n) {
                           const std::string i = std::to_string(n);
                           w.AddFloat("Frequency_" + i, d.crossfeedPresets[n].Frequency)
                               .AddFloat("Level_" + i, d.crossfeedPresets[n].Level);
                       }
                   });
}

void ParseDspCfSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    SDspOptions& d = player->MutableDspOptions();
    // Starts from the present switch, so a row without the key leaves the stage as it was.
    bool enabled = d.crossfeedEnabled;
    const bool whole =
        ReadIndexedRow(data, d.crossfeedPresets.size(), [&](const SIndexedItem& item) {
            if (item.key == "Enabled") {
                enabled = ReadSettingBool(item.value);
            } else if (item.key == "Id") {
                const int32_t id = ReadSettingInt32(item.value);
                // Only 0, 1 and 2 are taken; a stored 3 or -1 selects preset 0.
                d.crossfeedId = id >= 0 && id <= 2 ? id : 0;
            } else if (item.name == "Frequency") {
                d.crossfeedPresets[item.index].Frequency = ReadSettingFloat(item.value);
            } else if (item.name == "Level") {
                d.crossfeedPresets[item.index].Level = ReadSettingFloat(item.value);
            }
            // Unknown keys also end up here, so an item this parser does not know does not stop
            // the row.
            return true;
        });
    // After an early end the switch is left alone, though the values read before it are already in
    // the options.
    if (whole) player->SetCrossfeedEnabled(enabled);
}

// ---- SETTING__DSP_RACE ----------------------------------------------------------

bool SaveDspRaceSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(connection, transaction, settings::kAreaDspSurround,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       const SDspOptions& d = player.DspOptions();
                       w.AddBool("Enabled", d.surroundEnabled)
                           .AddUInt32("Id", static_cast<uint32_t>(d.surroundId));
                       for (size_t n = 0; n < d.surroundPresets.size(); ++n) {
                           const std::string i = std::to_string(n);
                           const SSurroundPreset& p = d.surroundPresets[n];
                           // One set of values serves both channels.
                           w.AddInt32("ModeId_" + i, static_cast<int32_t>(p.ModeId));
                           for (const char* channel : {"ChL", "ChR"}) {
                               // The channel comes first, then the field and the preset number:
                               // "ChL" with "LFreq_" gives "ChLLFreq_0", where the second L
                               // belongs to the frequency and not to the channel.
                               const std::string c(channel);
                               w.AddFloat(c + "Attenuation_" + i, p.attenuation)
                                   .AddFloat(c + "Delay_" + i, p.delay)
                                   .AddInt32(c + "LFreq_" + i, static_cast<int32_t>(p.lowFrequency))
                                   .AddInt32(c + "HFreq_" + i,
                                             static_cast<int32_t>(p.highFrequency));
                           }
                       }
                   });
}

void ParseDspRaceSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    SDspOptions& d = player->MutableDspOptions();
    bool enabled = d.surroundEnabled;
    const bool whole =
        ReadIndexedRow(data, d.surroundPresets.size(), [&](const SIndexedItem& item) {
            // Bound before the key is looked at. For "Enabled" and "Id" the index is 0, so this
            // names the first preset and is simply not used.
            SSurroundPreset& p = d.surroundPresets[item.index];
            if (item.key == "Enabled") {
                enabled = ReadSettingBool(item.value);
            } else if (item.key == "Id") {
                const int32_t id = ReadSettingInt32(item.value);
                // Eight choices here, 0 to 7, where crossfeed has three; anything else becomes 0.
                d.surroundId = id >= 0 && id <= 7 ? id : 0;
            } else if (item.name == "ModeId") {
                p.ModeId = static_cast<uint32_t>(ReadSettingInt32(item.value));
            } else if (item.name == "ChLAttenuation") {
                // Only the left channel's keys are read. The writer stores the same values under
                // both channels, so the right ones fall through as unknown keys.
                p.attenuation = ReadSettingFloat(item.value);
            } else if (item.name == "ChLDelay") {
                p.delay = ReadSettingFloat(item.value);
            } else if (item.name == "ChLLFreq") {
                p.lowFrequency = ReadSettingUInt32(item.value);
            } else if (item.name == "ChLHFreq") {
                p.highFrequency = ReadSettingUInt32(item.value);
            }
            return true;
        });
    if (whole) player->SetSurroundEnabled(enabled);
}

// ---- SETTING__DSP_TEMPO ---------------------------------------------------------

bool SaveDspTempoSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(connection, transaction, settings::kAreaDspTempo,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       // The two switches live in the DSP options and the two values in the
                       // settings block, so the parser below writes to both places.
                       w.AddBool("Enabled", player.DspOptions().tempoEnabled)
                           .AddBool("SaveTone", player.DspOptions().tempoSaveTone)
                           .AddFloat("Value", player.Settings().TempoValue)
                           .AddFloat("ValuePS", player.Settings().TempoValuePS);
                   });
}

void ParseDspTempoSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    // These four are what the setters get for a key the row lacks. A row without "Value" thus sets
    // the tempo to 1, not to the value in use.
    bool enabled = false;
    bool keepPitch = false;
    float tempo = 1.0f;
    float pitch = 1.0f;
    ReadRow(data, [&](std::string_view key, const std::string& value) {
        if (key == "Enabled") {
            enabled = ReadSettingBool(value);
        } else if (key == "SaveTone") {
            keepPitch = ReadSettingBool(value);
            player->MutableDspOptions().tempoSaveTone = keepPitch;
        } else if (key == "Value") {
            tempo = ReadSettingFloat(value);
            player->MutableSettings().TempoValue = tempo;
        } else if (key == "ValuePS") {
            pitch = ReadSettingFloat(value);
            player->MutableSettings().TempoValuePS = pitch;
        }
    });
    // All four setters run whatever the row held, and only after the whole row is read, so the
    // fields are already stored when the first one is called.
    player->SetTempoEnabled(enabled);
    player->SetTempoKeepPitch(keepPitch);
    player->SetPitchValue(pitch);
    player->SetTempoValue(tempo);
}

// ---- SETTING__DSP_REVERB --------------------------------------------------------

bool SaveDspReverbSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(connection, transaction, settings::kAreaDspReverb,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       w.AddBool("Enabled", player.DspOptions().reverbEnabled)
                           .AddInt32("Id", player.Settings().ReverbId)
                           .AddFloat("MixLevel", player.Settings().ReverbMixLevel);
                   });
}

void ParseDspReverbSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    // Like crossfeed and unlike tempo, a missing key keeps the present switch.
    bool enabled = player->DspOptions().reverbEnabled;
    ReadRow(data, [&](std::string_view key, const std::string& value) {
        if (key == "Enabled") {
            enabled = ReadSettingBool(value);
        } else if (key == "Id") {
            player->MutableSettings().ReverbId = ReadSettingInt32(value);
        } else if (key == "MixLevel") {
            player->MutableSettings().ReverbMixLevel = ReadSettingFloat(value);
        }
    });
    // Called last so that the id and the mix level are in the settings before the stage is set up
    // or taken out.
    player->SetReverbEnabled(enabled);
}

// ---- SETTING__DSP_CROSSOVER -----------------------------------------------------

bool SaveDspCrossoverSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(
        connection, transaction, settings::kAreaDspCrossover,
        [](const CPlayer& player, SettingTextWriter& w) {
            const SDspOptions& d = player.DspOptions();
            w.AddBool("Enabled", d.crossoverEnabled)
                .AddBool("DelayHF", d.crossoverDelayHF)
                .AddInt32("DelayType", d.crossoverDelayType)
                .AddUInt32("Id", static_cast<uint32_t>(d.crossoverId));
            for (size_t c = 0; c < d.crossoverPresets.size(); ++c) {
                const SCrossoverPreset& p = d.crossoverPresets[c];
                const std::string i = std::to_string(c);
                std::string outputs;
                // Two indexes are nested: the outer key carries the preset and the inner ones the
                // output, as in "PrChannels_1" holding "Gain_3[...]".
                for (uint32_t j = 0; j < kCrossoverOutputs; ++j) {
                    // Only outputs in the mask are written. A mask of 5 has bits 0 and 2 set, so
                    // outputs 0 and 2 appear and the rest are left out; a mask of 0 gives an empty
                    // list.
                    if ((p.outputMask & (1u << j)) == 0) continue;
                    const SCrossoverOutputRecord& o = p.outputs[j];
                    const std::string k = "_" + std::to_string(j);
                    AppendSub(outputs, "Delay" + k, SettingFloatText(o.Delay));
                    AppendSub(outputs, "Gain" + k, SettingFloatText(o.Gain));
                    AppendSub(outputs, "RangeHF" + k, SettingFloatText(o.RangeHF));
                    AppendSub(outputs, "FltEnabled" + k,
                              Int32Text(static_cast<int32_t>(o.FltEnabled)));
                    AppendSub(outputs, "FltOrder" + k, UInt32Text(o.FltOrder));
                    // The band goes in as one value. Its fields are parted by bars, so the list
                    // around it still splits correctly.
                    AppendSub(outputs, "FltArg" + k, BandText(o.band));
                }
                w.AddUInt32("PrChannelMask_" + i, p.outputMask).AddName("PrChannels_" + i, outputs);
            }
        });
}

void ParseDspCrossoverSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    SDspOptions& d = player->MutableDspOptions();
    bool enabled = d.crossoverEnabled;
    const bool whole =
        ReadIndexedRow(data, d.crossoverPresets.size(), [&](const SIndexedItem& item) {
            if (item.key == "Enabled") {
                enabled = ReadSettingBool(item.value);
            } else if (item.key == "DelayHF") {
                d.crossoverDelayHF = ReadSettingBool(item.value);
            } else if (item.key == "DelayType") {
                d.crossoverDelayType = ReadSettingInt32(item.value);
            } else if (item.key == "Id") {
                const uint32_t id = ReadSettingUInt32(item.value);
                // Read as unsigned, so one comparison covers the range: 0 to 2 are kept and the
                // rest select preset 0.
                d.crossoverId = id <= 2 ? static_cast<int32_t>(id) : 0;
            } else if (item.name == "PrChannelMask") {
                // Sets the mask alone. The record of an output that the row does not mention keeps
                // its earlier values, since nothing clears the table first.
                d.crossoverPresets[item.index].outputMask = ReadSettingUInt32(item.value);
            } else if (item.name == "PrChannels") {
                SCrossoverPreset& p = d.crossoverPresets[item.index];
                // The false answered inside the list stops only that list. This flag carries the
                // news out, so that the row ends as well.
                bool outOfRange = false;
                ForEachSub(item.value, [&](std::string_view subKey, const std::string& subValue) {
                    std::string_view sub;
                    uint32_t j = 0;
                    // Splits "Gain_3" into "Gain" and 3. A sub-key without a number counts as
                    // output 0.
                    settings::SplitIndexedKey(subKey, sub, j);
                    // Checked before the record is bound below, so the table is never indexed past
                    // output 10.
                    if (j >= kCrossoverOutputs) {
                        outOfRange = true;
                        return false;
                    }
                    SCrossoverOutputRecord& o = p.outputs[j];
                    if (sub == "Delay") {
                        o.Delay = ReadSettingFloat(subValue);
                    } else if (sub == "Gain") {
                        o.Gain = ReadSettingFloat(subValue);
                    } else if (sub == "RangeHF") {
                        o.RangeHF = ReadSettingFloat(subValue);
                    } else if (sub == "FltEnabled") {
                        o.FltEnabled = ReadSettingBool(subValue) ? 1 : 0;
                    } else if (sub == "FltOrder") {
                        o.FltOrder = ReadSettingUInt32(subValue);
                    } else if (sub == "FltArg") {
                        // A malformed text still changes the band: ParseBandText resets it first,
                        // so the old band does not survive.
                        ParseBandText(subValue.c_str(), o.band);
                    }
                    return true;
                });
                // An output past the table ends the row as a preset past it does.
                return !outOfRange;
            }
            return true;
        });
    if (whole) player->SetCrossoverEnabled(enabled);
}

// ---- SETTING__DSP_COMPRESSOR and SETTING__DSP_AGC -------------------------------

// The preset index of a "Preset_n" key (any letter case), or -1.
int64_t PresetKeyIndex(std::string_view key) {
    // Held in lower case, because the key's letters are lowered before they are compared:
    // "PRESET_2" and "Preset_2" both give 2. The 64-bit result has room for each 32-bit number and
    // for -1 beside them.
    constexpr std::string_view kPrefix = "preset_";
    if (key.size() < kPrefix.size()) return -1;
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        const char c = key[i];
        // Lowers only the letters A to Z by arithmetic, so the result does not change with the
        // locale.
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kPrefix[i]) return -1;
    }
    // The digits are copied into a string because the conversion reads a terminated text.
    return oxa::strings::dec_to_uint32(std::string(key.substr(kPrefix.size())).c_str());
}

// The float values of a preset list, by their sub-keys, in the order written.
template <class P>
struct SFloatSub {
    // Ties a sub-key to the field it stands for. Writer and reader go through the same table, so a
    // float added to it is both saved and read with no further code.
    std::string_view key;
    float P::*member;
};
// The order here sets the order in the written text only; reading goes by name, so rows written in
// another order are still understood.
constexpr SFloatSub<SCompressorPreset> kCompressorFloats[] = {
    {"Ratio", &SCompressorPreset::Ratio},     {"Threshold", &SCompressorPreset::Threshold},
    {"Knee", &SCompressorPreset::Knee},       {"Attack", &SCompressorPreset::Attack},
    {"Release", &SCompressorPreset::Release}, {"Lookahead", &SCompressorPreset::Lookahead},
    {"Window", &SCompressorPreset::Window},   {"OutputGain", &SCompressorPreset::OutputGain}};
// The automatic gain preset consists of these floats alone, so its row needs no sub-keys outside
// the table.
constexpr SFloatSub<SAgcPreset> kAgcFloats[] = {{"TargetGain", &SAgcPreset::TargetGain},
                                                {"Window", &SAgcPreset::Window},
                                                {"AmpGainMin", &SAgcPreset::AmpGainMin},
                                                {"AmpGainMax", &SAgcPreset::AmpGainMax}};

// The array size is deduced from the table, so a longer table needs no change here.
template <class P, size_t N>
void AppendFloatSubs(std::string& list, const P& preset, const SFloatSub<P> (&subs)[N]) {
    for (const SFloatSub<P>& f : subs) AppendSub(list, f.key, SettingFloatText(preset.*f.member));
}

// True when `sub` is one of the float keys (its value read into the preset).
template <class P, size_t N>
bool ReadFloatSub(P& preset, const SFloatSub<P> (&subs)[N], std::string_view sub,
                  const std::string& value) {
    // False leaves the preset untouched and lets the caller try its other sub-keys. The compressor
    // does so; the gain control ignores the answer.
    for (const SFloatSub<P>& f : subs) {
        if (sub == f.key) {
            preset.*f.member = ReadSettingFloat(value);
            return true;
        }
    }
    return false;
}

// What a preset row holds besides its presets: the switch (on unless the
// row says otherwise) and the selected preset (0 unless it says otherwise).
struct SPresetRow {
    bool enabled = true;
    int32_t selection = 0;
};

// Reads "Enabled", "Id" and the lists "Preset_n" of the first three presets,
// each sub-key of a list handed to `readSub` with its preset.
template <class Presets, class F>
SPresetRow ReadPresetRow(const char* data, Presets& presets, F&& readSub) {
    // More lenient than ReadIndexedRow: a list for preset 3 or higher is skipped and the rest of
    // the row is still read, and a complete result always comes back.
    SPresetRow row;
    SettingItemReader reader(data);
    SSettingItem item;
    while (reader.Next(item)) {
        const std::string value = item.Value();
        if (item.key == "Enabled") {
            row.enabled = ReadSettingBool(value);
        } else if (item.key == "Id") {
            // Returned as it was stored; each caller checks the range before using it.
            row.selection = ReadSettingInt32(value);
        } else if (const int64_t n = PresetKeyIndex(item.key); n >= 0 && n < 3) {
            // The index is 0, 1 or 2 here, so any table passed in must have at least three
            // entries.
            auto& preset = presets[static_cast<size_t>(n)];
            ForEachSub(value, [&](std::string_view sub, const std::string& v) {
                readSub(preset, sub, v);
                // The walk is never cut short, so one unknown sub-key does not cost the ones after
                // it.
                return true;
            });
        }
    }
    return row;
}

bool SaveDspCompressorSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(connection, transaction, settings::kAreaDspCompressor,
                   [](const CPlayer& player, SettingTextWriter& w) {
                       const SDspOptions& d = player.DspOptions();
                       w.AddBool("Enabled", d.compressorEnabled)
                           .AddUInt32("Id", static_cast<uint32_t>(d.compressorId));
                       for (size_t n = 0; n < d.compressorPresets.size(); ++n) {
                           const SCompressorPreset& p = d.compressorPresets[n];
                           // The preset keeps its filter in five separate fields. They are
                           // gathered into a band in the order kind, frequency, form, width, gain,
                           // so that the shared band text can be used.
                           const SFilterRecord band{p.filterKind, p.filterFrequency, p.filterForm,
                                                    p.filterQ, p.filterGain};
                           std::string list;
                           AppendFloatSubs(list, p, kCompressorFloats);
                           AppendSub(list, "Filter", Int32Text(static_cast<int32_t>(p.Filter)));
                           AppendSub(list, "FilterArgs", BandText(band));
                           w.AddName("Preset_" + std::to_string(n), list);
                       }
                   });
}

void ParseDspCompressorSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    SDspOptions& d = player->MutableDspOptions();
    const SPresetRow row =
        ReadPresetRow(data, d.compressorPresets,
                      [](SCompressorPreset& p, std::string_view sub, const std::string& v) {
                          // The plain floats are tried first; only the two filter sub-keys need
                          // handling of their own.
                          if (ReadFloatSub(p, kCompressorFloats, sub, v)) return;
                          if (sub == "Filter") {
                              p.Filter = ReadSettingBool(v) ? 1 : 0;
                          } else if (sub == "FilterArgs") {
                              // Read into a band of its own and copied out field by field, the
                              // reverse of the writer. If the text is malformed, the empty band's
                              // values replace the old filter.
                              SFilterRecord band;
                              ParseBandText(v.c_str(), band);
                              p.filterKind = band.kind;
                              p.filterFrequency = band.frequency;
                              p.filterForm = band.widthForm;
                              p.filterQ = band.width;
                              p.filterGain = band.gain;
                          }
                      });
    // The cast makes one comparison enough: -1 becomes 4294967295 and fails. A selection out of
    // range keeps the present preset, where the crossfeed row would fall back to 0.
    if (static_cast<uint32_t>(row.selection) < 3) d.compressorId = row.selection;
    player->SetCompressorEnabled(row.enabled);
}

bool SaveDspAgcSettings(sql::IDevice* connection, sql::INamedTransaction* transaction) {
    return SaveRow(
        connection, transaction, settings::kAreaDspAgc,
        [](const CPlayer& player, SettingTextWriter& w) {
            const SDspOptions& d = player.DspOptions();
            w.AddBool("Enabled", d.agcEnabled).AddUInt32("Id", static_cast<uint32_t>(d.agcId));
            for (size_t n = 0; n < d.agcPresets.size(); ++n) {
                const SAgcPreset& p = d.agcPresets[n];
                std::string list;
                // Uses the same table as the parser below, which keeps the two in step.
                AppendFloatSubs(list, p, kAgcFloats);
                w.AddName("Preset_" + std::to_string(n), list);
            }
        });
}

void ParseDspAgcSettings(uint32_t version, const char* data) {
    CPlayer* player = RowPlayer(version, data);
    if (player == nullptr) return;
    SDspOptions& d = player->MutableDspOptions();
    const SPresetRow row = ReadPresetRow(
        data, d.agcPresets, [](SAgcPreset& p, std::string_view sub, const std::string& v) {
            // The answer is dropped on purpose of the loop's sake: a sub-key that is not in the
            // table is simply skipped.
            ReadFloatSub(p, kAgcFloats, sub, v);
        });
    // Same rule as for the compressor: only 0 to 2 replaces the selection, and the switch is set
    // in either case.
    if (static_cast<uint32_t>(row.selection) < 3) d.agcId = row.selection;
    player->SetAgcEnabled(row.enabled);
}

void Install(uint32_t bit, settings::SettingAreaWriter writer, settings::SettingAreaParser parser) {
    // Works on a copy of the registered area and changes three fields of it, so the row name and
    // version that Write relies on stay as registered.
    settings::SSettingArea area = settings::GetSettingArea(bit);
    area.writer = writer;
    area.parser = parser;
    // All the rows installed through here are put in the first load pass.
    area.pass = settings::ELoadPass::kFirst;
    settings::InstallSettingArea(bit, area);
}

}  // namespace

// Built anew at each call from what is available. If the compressor is not, the other four come
// back in this same sequence. ReadEffectChainOrder uses the result both as the list of permitted
// effects and as the order to fall back on.
std::vector<int64_t> DefaultEffectOrder() {
    constexpr uint32_t kOrdered[] = {sfx::kEffectPitchShifter, sfx::kEffectEqualiser,
                                     sfx::kEffectCompressor, sfx::kEffectCrossover,
                                     sfx::kEffectAgc};
    std::vector<int64_t> order;
    for (const uint32_t kind : kOrdered)
        if (util::IsEffectTypeAvailable(kind)) order.push_back(kind);
    return order;
}

void ParseBandText(const char* text, SFilterRecord& band) {
    // Resetting first means that each early return below leaves the empty band and nothing of the
    // caller's old one.
    band = SFilterRecord{};
    // A view must not be made from a null pointer, so null is turned into an empty text, which
    // then fails the field count.
    const std::string_view all = text != nullptr ? text : "";
    std::vector<std::string> fields;
    size_t start = 0;
    // Keeps empty fields, so five bars always give six fields; a text beginning "1||" has its
    // empty name in place and the frequency still in the third field.
    while (true) {
        const size_t bar = all.find('|', start);
        // On the last field the length works out far too large, and substr cuts it to what is
        // left.
        fields.emplace_back(all.substr(start, bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // Both the count and the leading 1 must fit, or the band stays empty.
    if (fields.size() != 6 || ReadSettingInt32(fields[0]) != 1) return;
    if (fields[1].empty()) {
        band.kind = kUnnamedFilterKind;
    } else {
        // An unknown name matches nothing and leaves the reset kind, while the four numbers below
        // are still read.
        for (uint32_t kind = 0; kind < kEqFilterKindCount; ++kind) {
            const char* name = EqFilterKindName(kind);
            if (name != nullptr && fields[1] == name) {
                band.kind = kind;
                break;
            }
        }
    }
    band.frequency = ReadSettingFloat(fields[2]);
    band.widthForm = static_cast<uint32_t>(ReadSettingInt32(fields[3]));
    band.width = ReadSettingFloat(fields[4]);
    band.gain = ReadSettingFloat(fields[5]);
}

// Each line ties an area to its writer and parser, and a new row has to be added here to be saved
// and loaded. The two functions share no list of keys except the float tables, so a key renamed in
// one must be renamed in the other.
void InstallDspRows() {
    Install(settings::kAreaDspCommon, &SaveDspCommonSettings, &ParseDspCommonSettings);
    Install(settings::kAreaEq, &SaveEqSettings, &ParseEqSettings);
    Install(settings::kAreaDspFrc, &SaveDspFrcSettings, &ParseDspFrcSettings);
    Install(settings::kAreaDspCrossfeed, &SaveDspCfSettings, &ParseDspCfSettings);
    Install(settings::kAreaDspSurround, &SaveDspRaceSettings, &ParseDspRaceSettings);
    Install(settings::kAreaDspCrossover, &SaveDspCrossoverSettings, &ParseDspCrossoverSettings);
    Install(settings::kAreaDspTempo, &SaveDspTempoSettings, &ParseDspTempoSettings);
    Install(settings::kAreaDspCompressor, &SaveDspCompressorSettings, &ParseDspCompressorSettings);
    Install(settings::kAreaDspAgc, &SaveDspAgcSettings, &ParseDspAgcSettings);
    Install(settings::kAreaDspReverb, &SaveDspReverbSettings, &ParseDspReverbSettings);
}

}  // namespace ovix::mp

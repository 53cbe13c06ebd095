// The DSP settings rows against a real library database: options set by
// their setters (with their areas marked as the owning dialogs mark them)
// are saved, sqlite3 reads the rows in their stored forms, and a new player
// that loads the rows gets the same values; rows written by sqlite3 with the
// edge cases of each area give the areas' results. Also the output stage's
// and the stereo stage's rules in process.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_host.h"
#include "kestrov/testing.h"
#include "online/install.h"
#include "player/dsp/eq_preset_list.h"
#include "player/dsp/output_stage.h"
#include "player/host/rows/settings_rows.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/settings_block.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_types.h"
#include "services/global_services.h"
#include "settings/eq_presets.h"
#include "settings/setting_areas.h"
#include "settings_db_fixture.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

using settings_db_testing::SettingsDbHost;

// The DSP areas this file's rows own.
constexpr uint32_t kDspBits[] = {1, 2, 4, 6, 7, 8, 9, 10, 11, 12};

// Each test gets its own open library database and works in a cycle: a player saves or PutRow
// writes a row, then LoadedPlayer reads it into a fresh player that is checked. Two things outlive
// a single player and are shared by the players of a test: the database and the global g_eqRanges.
// Both are set up and taken down here, so a test that changes the ranges does not affect the next
// one.
class DspRows : public settings_db_testing::SettingsDbTest {
protected:
    void SetUp() override {
        // The areas are kept before InstallPlayerSettingRows runs and are given back by Restore in
        // TearDown, so a row added to this suite needs its area's bit in kDspBits as well.
        for (const uint32_t bit : kDspBits) areas_.Keep(bit);
        // A fatal failure inside OpenDb only returns from OpenDb. The wrapper ends SetUp too, so
        // that db_ is not used below when the database did not open.
        ASSERT_NO_FATAL_FAILURE(OpenDb({DataFolder(), dir_.File("caches/tmp")}));
        online::InstallGlobalServiceFactories();
        util::MakeGlobalServices();
        SetPlayerDatabase(db_.get());
        InstallPlayerSettingRows();
        // The equaliser ranges are a global, not a member of the player. They start from their
        // defaults here because ResetDspDefaults is called on a player and the tests below expect
        // default ranges at their start.
        g_eqRanges = SEqRanges{};
    }
    void TearDown() override {
        // The global pointer is cleared while the database is still open, so nothing can reach db_
        // through it once CloseDb has run.
        SetPlayerDatabase(nullptr);
        settings_db_testing::EndGlobalServices();
        CloseDb();
        areas_.Restore();
        g_eqRanges = SEqRanges{};
    }

    // What sqlite3 prints for a statement (rows "a|b|c", one per line).
    std::string Sqlite(const std::string& statement) {
        // All newlines at the end are cut, not just one, so a one-row answer can be compared
        // directly and a statement that prints nothing gives an empty string.
        std::string text = SqliteOutput(statement + "\n");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    // The stored "version|data" of a row.
    std::string Row(const std::string& name) {
        // sqlite3 puts "|" between the two columns, so the text up to the first "|" is the
        // version. Any later "|" belongs to the data: "1|Enabled:0;DeviceBinding:speaker|11" is
        // version 1 with a list in it. A row that is not stored reads as an empty string.
        return Sqlite("SELECT version, data FROM settings WHERE name = '" + name + "';");
    }
    // Replaces the table's DSP rows by one row, as sqlite3 writes it.
    void PutRow(const std::string& name, int version, const std::string& data) {
        // The DELETE has no WHERE, so the new row is the only one left in the whole settings
        // table, and a second PutRow also removes the first one's row. The name and the data are
        // pasted between single quotes, so neither may hold a single quote.
        Sqlite("DELETE FROM settings; INSERT INTO settings(name, version, data) VALUES('" + name +
               "', " + std::to_string(version) + ", '" + data + "');");
    }

    // A player with the player's hosts installed (its folders in the test's
    // folder): the settings load's steps and the preset files are its.
    struct SPlayerDeleter {
        SettingsDbHost* host;
        // The order matters: the player's hosts are uninstalled while the player still exists, the
        // fixture's own database host is put back in their place, and only then is the player
        // deleted. The hosts are process-wide, so destroying one player also removes the hosts of
        // a second one made in the meantime. Let one player go before the next is made.
        void operator()(CPlayer* player) const {
            UninstallPlayerHosts();
            db::SetHost(host);
            delete player;
        }
    };
    using PlayerPtr = std::unique_ptr<CPlayer, SPlayerDeleter>;
    PlayerPtr NewPlayer() {
        PlayerPtr player(new CPlayer(), SPlayerDeleter{&host_});
        // All folders are filled in before the hosts are installed. The data folder is the same
        // for every player of a test, so the preset file that one player writes is found by the
        // next, and preset ids read from the first remain valid for the later ones.
        SStartValues& v = player->StartValues();
        v.dataFolder = DataFolder();
        v.libraryFolder = host_.library;
        v.resourcesFolder = KESTROV_MEDIA_DIR;
        v.mediaFolder = KESTROV_MEDIA_DIR;
        v.cachesFolder = dir_.File("caches");
        v.tempFolder = v.cachesFolder + "/tmp";
        v.startLocale = "en_US";
        InstallPlayerHosts(*player);
        // The defaults are set last, so a test starts from known option values, and a stored row
        // that is read afterwards overrides them.
        player->ResetDspDefaults();
        return player;
    }

    // A fresh player with its defaults, the stored rows loaded into it.
    PlayerPtr LoadedPlayer() {
        PlayerPtr player = NewPlayer();
        // LoadSettings is given no player; the rows reach the one whose hosts NewPlayer has just
        // installed. The flag is up only for the length of that call. Tests that load a second
        // time into the same player call db_->LoadSettings() themselves, without the flag.
        player->MutableDspOptions().loadingSettings = true;
        db_->LoadSettings();
        player->MutableDspOptions().loadingSettings = false;
        return player;
    }

    // The product-data folder of the players: the preset file the preset
    // list reads (the catalogue, written at the first load).
    std::string DataFolder() const { return dir_.File("data"); }
    // Players that never go through LoadSettings need this call before PresetIds, since it is what
    // fills the list from the preset file.
    static void UsePresetFile(CPlayer& player) { player.ReloadEqPresets(false); }
    // The ids of the presets the list holds, in list order.
    static std::vector<int32_t> PresetIds(CPlayer& player) {
        std::vector<int32_t> ids;
        // Empty boxes and boxes without a preset are skipped, so an index into the result counts
        // usable presets and can differ from the position in the player's own list.
        for (const SEQPresetRef* box : player.GetEqPresetList())
            if (box != nullptr && box->object != nullptr)
                ids.push_back(static_cast<int32_t>(box->object->id));
        return ids;
    }

    settings_db_testing::KeptSettingAreas areas_;
};

// One player sets a value in each of the ten DSP areas and saves, sqlite3 checks the text of the
// rows, and a second player loads them. The first player lives in an inner block, so it and its
// hosts are gone before the second is made, and nothing can carry over in memory except the global
// ranges.
TEST_F(DspRows, OptionsSetBySettersAreStoredInTheirFormsAndComeBack) {
    int32_t chosen = -1;
    {
        auto holder = NewPlayer();
        CPlayer& player = *holder;
        UsePresetFile(player);
        const std::vector<int32_t> ids = PresetIds(player);
        ASSERT_GE(ids.size(), 3u);
        // The third preset is used because the first is what a load falls back to when the stored
        // id is missing or unknown. With the first one, the check after the reload would pass even
        // if PresetIdUnb were never read.
        chosen = ids[2];
        player.SelectEqPresetById(chosen, false);
        SDspOptions& d = player.MutableDspOptions();
        // Effect order (the effect order dialog's list).
        d.effectOrder = {sfx::kEffectAgc, sfx::kEffectEqualiser, sfx::kEffectCompressor};
        // Assigning through the reference from MutableDspOptions is a plain member write and marks
        // nothing, so the area is marked by hand. The same holds for the other direct writes in
        // this block.
        player.SetDirtyFlag(settings::kAreaDspCommon);
        // Equaliser.
        player.SetEqEnabled(true);
        ASSERT_TRUE(player.Settings().EqEnabled);
        ASSERT_EQ(player.Settings().PresetIdUnb, chosen);
        player.MutableSettings().PresetBindSpeaker = 4;
        player.MutableSettings().PresetBindJack = 5;
        // A binding of -1 is stored as an unsigned 32-bit number: 2^32 - 1 = 4294967295 in the row
        // below. The reload has to turn that back into -1.
        player.MutableSettings().PresetBindA2DP = -1;
        player.MutableSettings().PresetBindHDMI = 6;
        player.MutableSettings().PresetBindUSB = 7;
        player.MutableSettings().PresetBindUPNP = 8;
        // The two ends show how the range is rounded for storage: -6.5 becomes -7, so a half goes
        // away from zero, and 6.4 becomes 6.
        player.SetEqGainRange(-6.5f, 6.4f);
        g_eqRanges.qMin = 0.01f;
        g_eqRanges.qMax = 4.0f;
        player.SetBodePlotSpec(false);
        player.SetPlotEqSumm(true);
        player.MutableSettings().SliderStep = 0.5f;
        player.SetDirtyFlag(settings::kAreaEq);
        // Correction.
        d.frcBindings = {11, 12, 0, 13, 14, 15};
        // No SetDirtyFlag follows in this section, yet the loop below expects the bit of each
        // area, so the mark has to come from the setter. The bindings above are in slot order:
        // speaker, lineout, a2dp, digital, usb, upnp.
        player.SetFrcEnabled(false);
        // Crossfeed and surround.
        d.crossfeedPresets[1] = {650.0f, 7.25f};
        player.SetCrossfeedPreset(1);
        player.SetCrossfeedEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspCrossfeed);
        // The fields are mode, attenuation, delay, low and high frequency. There is one set of
        // values for both channels; the row writes it twice, under the ChL and the ChR keys.
        d.surroundPresets[6] = {1, 2.25f, 40.0f, 850, 9500};
        player.SetSurroundPreset(6);
        player.SetSurroundEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspSurround);
        // Tempo.
        player.SetTempoEnabled(true);
        player.SetTempoKeepPitch(true);
        // The pitch value and the tempo value are separate settings: 1.25 ends up under ValuePS
        // and 0.75 under Value. They differ here so that swapped keys would show.
        player.SetPitchValue(1.25f);
        player.SetTempoValue(0.75f);
        player.SetDirtyFlag(settings::kAreaDspTempo);
        // Reverb.
        player.MutableSettings().ReverbId = 7;
        player.MutableSettings().ReverbMixLevel = 0.25f;
        player.SetReverbEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspReverb);
        // Crossover: outputs 0 and 2 in use in preset 2.
        d.crossoverDelayHF = true;
        d.crossoverDelayType = 1;
        // 0x5 is binary 101, bits 0 and 2. The row lists items for these two outputs only, as the
        // expected text below shows.
        d.crossoverPresets[2].outputMask = 0x5;
        // The record's order is delay, gain, filter switch, filter order, band, and RangeHF last,
        // while the row writes RangeHF third, right after the gain. The band's first number is its
        // kind: 1 is written as FILTER__LOWPASS, and the 4 on output 2 as FILTER__HIGHPASS.
        d.crossoverPresets[2].outputs[0] = {1.5f, -1.0f, 1, 4, {1, 2000.0f, 0, 0.5f, 0.0f}, 20.0f};
        d.crossoverPresets[2].outputs[2] = {0.0f, -2.5f, 0, 2, {4, 2000.0f, 0, 0.5f, 0.0f}, 0.0f};
        player.MutableDspOptions().crossoverId = 2;
        player.SetCrossoverEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspCrossover);
        // Compressor and AGC.
        d.compressorPresets[1].Ratio = 3.5f;
        d.compressorPresets[1].Filter = 1;
        d.compressorPresets[1].filterKind = kEqFilterLowShelf;
        d.compressorPresets[1].filterFrequency = 150.0f;
        d.compressorPresets[1].filterForm = kEqFormSlope;
        d.compressorPresets[1].filterQ = 1.0f;
        d.compressorPresets[1].filterGain = -3.0f;
        player.MutableDspOptions().compressorId = 1;
        player.SetCompressorEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspCompressor);
        d.agcPresets[2].TargetGain = -0.5f;
        player.MutableDspOptions().agcId = 2;
        player.SetAgcEnabled(true);
        player.SetDirtyFlag(settings::kAreaDspAgc);

        // The areas are bit positions, hence the shift. This has to run before the save, which
        // clears the whole word; an area left unmarked is then reported by its bit instead of only
        // as a wrong row further down.
        for (const uint32_t bit : kDspBits)
            EXPECT_NE(player.DirtyAreas() & (1u << bit), 0u) << "bit " << bit;
        ASSERT_TRUE(player.SaveSettings(true));
        EXPECT_EQ(player.DirtyAreas(), 0u);
    }

    // The stored forms: the settings' floats (seven digits, cut), "|" lists and
    // pairs, bracketed sub-items.
    EXPECT_EQ(Row("SETTING__DSP_COMMON"),
              "1|EffectChainOrder:EFFECT__AGC|EFFECT__EQUALISER|EFFECT__COMPRESSOR;");
    // The equaliser row is stored as version 3, the others as version 1. The floats are cut to
    // seven digits, not rounded: 0.01f is slightly below 0.01, so it comes out as 0.009999, while
    // 4.0f gives 4.000000.
    EXPECT_EQ(Row("SETTING__EQ"),
              "3|Enabled:1;PresetIdUnb:" + std::to_string(chosen) +
                  ";PresetBindSpeaker:4;PresetBindJack:5;"
                  "PresetBindA2DP:4294967295;PresetBindHDMI:6;PresetBindUSB:7;PresetBindUPNP:8;"
                  "GainRangeMin:-7;GainRangeMax:6;QRangeMin:0.009999;QRangeMax:4.000000;"
                  "BodePlotSpec:0;PlotEQSumm:1;SliderStep:0.500000;");
    EXPECT_EQ(Row("SETTING__DSP_FRC"),
              "1|Enabled:0;DeviceBinding:speaker|11,lineout|12,a2dp|0,digital|13,usb|14,upnp|15;");
    EXPECT_EQ(Row("SETTING__DSP_CF"),
              "1|Enabled:1;Id:1;Frequency_0:700.0000;Level_0:4.500000;Frequency_1:650.0000;"
              "Level_1:7.250000;Frequency_2:650.0000;Level_2:9.500000;");
    EXPECT_EQ(Row("SETTING__DSP_TEMPO"), "1|Enabled:1;SaveTone:1;Value:0.750000;ValuePS:1.250000;");
    EXPECT_EQ(Row("SETTING__DSP_REVERB"), "1|Enabled:1;Id:7;MixLevel:0.250000;");
    const std::string race = Row("SETTING__DSP_RACE");
    // rfind with a start position of 0 can match only at index 0, so this is a "starts with" test.
    // The row holds values for each preset, and just its beginning and the changed preset 6 are
    // compared.
    EXPECT_EQ(race.rfind("1|Enabled:1;Id:6;ModeId_0:0;ChLAttenuation_0:5.500000;", 0), 0u) << race;
    EXPECT_NE(race.find("ModeId_6:1;ChLAttenuation_6:2.250000;ChLDelay_6:40.00000;ChLLFreq_6:850;"
                        "ChLHFreq_6:9500;ChRAttenuation_6:2.250000;ChRDelay_6:40.00000;"
                        "ChRLFreq_6:850;ChRHFreq_6:9500;"),
              std::string::npos)
        << race;
    const std::string crossover = Row("SETTING__DSP_CROSSOVER");
    EXPECT_EQ(crossover.rfind("1|Enabled:1;DelayHF:1;DelayType:1;Id:2;PrChannelMask_0:3;", 0), 0u)
        << crossover;
    EXPECT_NE(
        crossover.find(
            "PrChannelMask_2:5;PrChannels_2:Delay_0[1.500000]Gain_0[-1.000000]"
            "RangeHF_0[20.00000]FltEnabled_0[1]FltOrder_0[4]"
            "FltArg_0[1|FILTER__LOWPASS|2000.000|0|0.500000|0.000000]"
            "Delay_2[0.000000]Gain_2[-2.500000]RangeHF_2[0.000000]FltEnabled_2[0]FltOrder_2[2]"
            "FltArg_2[1|FILTER__HIGHPASS|2000.000|0|0.500000|0.000000];"),
        std::string::npos)
        << crossover;
    const std::string compressor = Row("SETTING__DSP_COMPRESSOR");
    EXPECT_NE(compressor.find("Preset_1:Ratio[3.500000]Threshold[-12.00000]"), std::string::npos)
        << compressor;
    // The filter text is a leading 1, the kind's name, the frequency, the form, the Q and the
    // gain. The form is stored as a number, so kEqFormSlope appears as 2, whereas the kind is
    // stored by name.
    EXPECT_NE(
        compressor.find("Filter[1]FilterArgs[1|FILTER__LOWSHELF|150.0000|2|1.000000|-3.000000]"),
        std::string::npos)
        << compressor;
    EXPECT_EQ(compressor.rfind("1|Enabled:1;Id:1;Preset_0:", 0), 0u) << compressor;
    const std::string agc = Row("SETTING__DSP_AGC");
    EXPECT_EQ(agc.rfind("1|Enabled:1;Id:2;Preset_0:TargetGain[0.000000]Window[0.100000]"
                        "AmpGainMin[-18.00000]AmpGainMax[18.00000];",
                        0),
              0u)
        << agc;
    EXPECT_NE(agc.find("Preset_2:TargetGain[-0.500000]"), std::string::npos) << agc;

    // A new player loads the same values.
    g_eqRanges = SEqRanges{};
    // The ranges were put back to their defaults just above because they are global: without that,
    // qMax would still be the 4.0 set by the first player, and its check below would pass even if
    // the row were not read.
    auto player = LoadedPlayer();
    const SDspOptions& d = player->DspOptions();
    const SSettingsBlock& s = player->Settings();
    EXPECT_EQ(d.effectOrder, (std::vector<int64_t>{sfx::kEffectAgc, sfx::kEffectEqualiser,
                                                   sfx::kEffectCompressor}));
    EXPECT_TRUE(s.EqEnabled);
    // The setting and the preset in use are two values. This one shows that the load really
    // selected the preset, the next line that the setting still names it afterwards.
    EXPECT_EQ(d.currentEqPresetId, chosen) << "PresetIdUnb is the preset the reload selects";
    EXPECT_EQ(player->Settings().PresetIdUnb, chosen);
    EXPECT_EQ(s.PresetBindSpeaker, 4);
    EXPECT_EQ(s.PresetBindJack, 5);
    EXPECT_EQ(s.PresetBindA2DP, -1);
    EXPECT_EQ(s.PresetBindHDMI, 6);
    EXPECT_EQ(s.PresetBindUSB, 7);
    EXPECT_EQ(s.PresetBindUPNP, 8);
    // Only the upper Q bound is compared. The lower one was cut to 0.009999 when it was stored, so
    // it does not come back as exactly 0.01.
    EXPECT_FLOAT_EQ(g_eqRanges.qMax, 4.0f);
    EXPECT_FALSE(s.BodePlotSpec);
    EXPECT_TRUE(s.PlotEQSumm);
    EXPECT_FLOAT_EQ(s.SliderStep, 0.5f);
    EXPECT_FALSE(d.frcEnabled);
    EXPECT_EQ(d.frcBindings, (std::array<uint32_t, 6>{11, 12, 0, 13, 14, 15}));
    EXPECT_TRUE(d.crossfeedEnabled);
    EXPECT_EQ(d.crossfeedId, 1);
    EXPECT_FLOAT_EQ(d.crossfeedPresets[1].Frequency, 650.0f);
    EXPECT_FLOAT_EQ(d.crossfeedPresets[1].Level, 7.25f);
    EXPECT_TRUE(d.surroundEnabled);
    EXPECT_EQ(d.surroundId, 6);
    EXPECT_EQ(d.surroundPresets[6].ModeId, 1u);
    EXPECT_FLOAT_EQ(d.surroundPresets[6].attenuation, 2.25f);
    EXPECT_FLOAT_EQ(d.surroundPresets[6].delay, 40.0f);
    EXPECT_EQ(d.surroundPresets[6].lowFrequency, 850u);
    EXPECT_EQ(d.surroundPresets[6].highFrequency, 9500u);
    EXPECT_TRUE(d.tempoEnabled);
    EXPECT_TRUE(d.tempoSaveTone);
    EXPECT_FLOAT_EQ(s.TempoValue, 0.75f);
    EXPECT_FLOAT_EQ(s.TempoValuePS, 1.25f);
    EXPECT_TRUE(d.reverbEnabled) << "the reverb row is read back";
    EXPECT_EQ(s.ReverbId, 7);
    EXPECT_FLOAT_EQ(s.ReverbMixLevel, 0.25f);
    EXPECT_TRUE(d.crossoverEnabled);
    EXPECT_TRUE(d.crossoverDelayHF);
    EXPECT_EQ(d.crossoverDelayType, 1);
    EXPECT_EQ(d.crossoverId, 2);
    EXPECT_EQ(d.crossoverPresets[2].outputMask, 0x5u);
    const SCrossoverOutputRecord& o = d.crossoverPresets[2].outputs[0];
    EXPECT_FLOAT_EQ(o.Delay, 1.5f);
    EXPECT_FLOAT_EQ(o.Gain, -1.0f);
    EXPECT_EQ(o.FltEnabled, 1u);
    EXPECT_EQ(o.FltOrder, 4u);
    EXPECT_EQ(o.band.kind, 1u);
    EXPECT_FLOAT_EQ(o.band.frequency, 2000.0f);
    EXPECT_FLOAT_EQ(o.band.width, 0.5f);
    EXPECT_FLOAT_EQ(o.RangeHF, 20.0f);
    EXPECT_EQ(d.crossoverPresets[2].outputs[2].band.kind, 4u);
    EXPECT_TRUE(d.compressorEnabled);
    EXPECT_EQ(d.compressorId, 1);
    EXPECT_FLOAT_EQ(d.compressorPresets[1].Ratio, 3.5f);
    EXPECT_EQ(d.compressorPresets[1].Filter, 1u);
    EXPECT_EQ(d.compressorPresets[1].filterKind, uint32_t{kEqFilterLowShelf});
    EXPECT_FLOAT_EQ(d.compressorPresets[1].filterFrequency, 150.0f);
    EXPECT_EQ(d.compressorPresets[1].filterForm, uint32_t{kEqFormSlope});
    EXPECT_FLOAT_EQ(d.compressorPresets[1].filterGain, -3.0f);
    EXPECT_TRUE(d.agcEnabled);
    EXPECT_EQ(d.agcId, 2);
    EXPECT_FLOAT_EQ(d.agcPresets[2].TargetGain, -0.5f);
    EXPECT_FLOAT_EQ(d.agcPresets[0].AmpGainMax, 18.0f);
}

TEST_F(DspRows, EffectChainOrderRowsGiveTheListsOfTheirRule) {
    // In the expected lists 12 is the AGC, 13 the equaliser and 14 the compressor. "AGC|EQUALISER"
    // keeps its order and the missing compressor goes to the end: 12, 13, 14. A repeated name, an
    // unknown one or an effect outside these three gives the standard order 14, 13, 12, and so
    // does an empty value.
    const struct {
        const char* order;
        std::vector<int64_t> list;
    } cases[] = {
        {"EFFECT__AGC|EFFECT__EQUALISER", {12, 13, 14}},
        {"EFFECT__COMPRESSOR", {14, 13, 12}},
        {"EFFECT__EQUALISER|EFFECT__EQUALISER", {14, 13, 12}},
        {"EFFECT__CROSSOVER|EFFECT__AGC|EFFECT__PITCH_SHIFTER", {14, 13, 12}},
        {"EFFECT__COMPRESSOR|EFFECT__AGC|EFFECT__EQUALISER", {13, 12, 14}},
        {"", {14, 13, 12}},
        {"EFFECT__NOSUCH|EFFECT__AGC", {14, 13, 12}},
        // Plug-in states beside the order (not JSON, and an empty array).
        {"EFFECT__COMPRESSOR|EFFECT__AGC|EFFECT__EQUALISER;VSTEffectState:[{\"type\"|",
         {13, 12, 14}},
        {"EFFECT__COMPRESSOR|EFFECT__AGC|EFFECT__EQUALISER;VSTEffectState:[]", {13, 12, 14}},
    };
    for (const auto& c : cases) {
        PutRow("SETTING__DSP_COMMON", 1, std::string("EffectChainOrder:") + c.order + ";");
        // A new player for each case starts from the defaults, so the list cannot be a leftover
        // from the case before.
        auto player = LoadedPlayer();
        EXPECT_EQ(player->DspOptions().effectOrder, c.list) << c.order;
    }
    // A row without the key leaves the list the player had.
    PutRow("SETTING__DSP_COMMON", 1, "Other:1;");
    // The list of a player with defaults is empty, so an absent key can be told from a key with an
    // empty value, which gave 14, 13, 12 in the cases above.
    auto player = LoadedPlayer();
    EXPECT_TRUE(player->DspOptions().effectOrder.empty());
}

TEST_F(DspRows, EqualiserRowsOfEachVersion) {
    std::vector<int32_t> ids;
    {
        // This player is there only to write the preset file and tell its ids. It is gone before
        // the rows are loaded, but the file stays in the test's data folder, so the ids still name
        // the same presets.
        auto holder = NewPlayer();
        CPlayer& player = *holder;
        UsePresetFile(player);
        ids = PresetIds(player);
    }
    ASSERT_GE(ids.size(), 5u);
    // Neither id is the first in the list. The first is the fallback in the cases below, so these
    // two prove that the stored id was used.
    const std::string wanted = std::to_string(ids[2]), other = std::to_string(ids[4]);
    struct SCase {
        std::string what;
        int version;
        std::string data;
        bool enabled;
        int32_t current;
        int32_t bindJack;
        float qMax;
        float sliderStep;
    };
    // Version 3 reads all keys. Version 2 takes the switch, preset and bindings but not the Q
    // range or the slider step, so these keep 5.0 and 0. Version 1 is a list of numbers: the first
    // is the switch and the twelfth the preset id; eleven still set the switch, ten change
    // nothing. Whether or not a row is used, a preset is selected, the first one if none is named.
    const SCase cases[] = {
        {"version 3", 3,
         "Enabled:1;PresetIdUnb:" + wanted + ";PresetBindJack:2;QRangeMax:3.5;SliderStep:1;", true,
         ids[2], 2, 3.5f, 1.0f},
        {"version 3 empty: off", 3, "", false, ids[0], -1, 5.0f, 0.0f},
        {"version 2 ignores version 3 keys", 2,
         "Enabled:1;PresetIdUnb:" + other + ";PresetBindJack:6;QRangeMax:3.5;SliderStep:1;", true,
         ids[4], 6, 5.0f, 0.0f},
        {"version 3 naming no preset takes the first", 3, "Enabled:1;PresetIdUnb:987654;", true,
         ids[0], -1, 5.0f, 0.0f},
        {"version 1 with 12 numbers", 1, "1 0 0 0 0 0 0 0 0 0 0 " + wanted, true, ids[2], -1, 5.0f,
         0.0f},
        {"version 1 with 11 numbers", 1, "1 0 0 0 0 0 0 0 0 0 0", true, ids[0], -1, 5.0f, 0.0f},
        {"version 1 with 10 numbers changes nothing", 1, "1 0 0 0 0 0 0 0 0 " + wanted, false,
         ids[0], -1, 5.0f, 0.0f},
        {"version 4 is skipped", 4, "Enabled:1;PresetIdUnb:" + wanted + ";", false, ids[0], -1,
         5.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        // Needed for each case: the first one leaves qMax at 3.5, and the version 2 case, which
        // must not touch it, expects 5.0.
        g_eqRanges = SEqRanges{};
        PutRow("SETTING__EQ", c.version, c.data);
        auto player = LoadedPlayer();
        EXPECT_EQ(player->Settings().EqEnabled, c.enabled) << c.what;
        EXPECT_EQ(player->DspOptions().currentEqPresetId, c.current) << c.what;
        EXPECT_EQ(player->Settings().PresetBindJack, c.bindJack) << c.what;
        EXPECT_FLOAT_EQ(g_eqRanges.qMax, c.qMax) << c.what;
        EXPECT_FLOAT_EQ(player->Settings().SliderStep, c.sliderStep) << c.what;
    }
}

TEST_F(DspRows, TheGainRangeIsStoredRoundedAndReadCut) {
    const struct {
        // Halves are rounded away from zero on the way into the row: -6.5 is stored as -7 and 12.5
        // as 13, while 6.4 goes down to 6.
        float min, max;
        const char* stored;
    } cases[] = {{-6.5f, 6.4f, "GainRangeMin:-7;GainRangeMax:6;"},
                 {-12.0f, 12.5f, "GainRangeMin:-12;GainRangeMax:13;"}};
    for (const auto& c : cases) {
        {
            auto holder = NewPlayer();
            CPlayer& player = *holder;
            player.SetEqGainRange(c.min, c.max);
            player.SetDirtyFlag(settings::kAreaEq);
            ASSERT_TRUE(player.SaveSettings(true));
        }
        EXPECT_NE(Row("SETTING__EQ").find(c.stored), std::string::npos) << Row("SETTING__EQ");
    }
    // A version 3 row without the range keeps the range as it was, cut to
    // whole numbers; a row with them sets it.
    g_eqRanges.gainMin = -9.7f;
    g_eqRanges.gainMax = 9.7f;
    PutRow("SETTING__EQ", 3, "Enabled:0;");
    // The player is destroyed at the end of this statement, but the ranges are global and can
    // still be checked. Reading cuts toward zero, so -9.7 becomes -9 and 9.7 becomes 9; rounding
    // would have given -10 and 10.
    LoadedPlayer();
    EXPECT_FLOAT_EQ(g_eqRanges.gainMin, -9.0f);
    EXPECT_FLOAT_EQ(g_eqRanges.gainMax, 9.0f);
    // A version 2 row does set the gain range, although it ignores the Q range and the slider
    // step.
    PutRow("SETTING__EQ", 2, "GainRangeMin:-3;GainRangeMax:4;");
    LoadedPlayer();
    EXPECT_FLOAT_EQ(g_eqRanges.gainMin, -3.0f);
    EXPECT_FLOAT_EQ(g_eqRanges.gainMax, 4.0f);

    // Ends out of order, Q bounds that are no positive numbers or out of
    // order, a slider step past the layout dialog's 0 to 1: the ranges stay
    // as they were, the step is the free one; sound values are taken.
    const struct {
        // The first three rows must leave the ranges at the -3 to 4 and 0.01 to 5 set before each
        // load. Equal ends count as out of order too, as in 5 and 5. A step of inf, 2 or -0.5
        // turns into 0, the free step. The last row is valid throughout and is taken as it stands.
        const char* data;
        float gainMin, gainMax, qMin, qMax, step;
    } stored[] = {
        {"GainRangeMin:5;GainRangeMax:5;QRangeMin:nan;QRangeMax:-5;SliderStep:inf;", -3, 4, 0.01f,
         5, 0},
        {"GainRangeMin:2147483647;GainRangeMax:-2147483648;QRangeMin:7;QRangeMax:3;"
         "SliderStep:2;",
         -3, 4, 0.01f, 5, 0},
        {"QRangeMin:0;QRangeMax:inf;SliderStep:-0.5;", -3, 4, 0.01f, 5, 0},
        {"GainRangeMin:-24;GainRangeMax:18;QRangeMin:0.1;QRangeMax:10;SliderStep:0.5;", -24, 18,
         0.1f, 10, 0.5f},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.data);
        // Known ranges before each load, so that "unchanged" has exact numbers to compare with,
        // whatever the case before left behind.
        g_eqRanges = {-3.0f, 4.0f, 0.01f, 5.0f};
        PutRow("SETTING__EQ", 3, c.data);
        auto player = LoadedPlayer();
        EXPECT_FLOAT_EQ(g_eqRanges.gainMin, c.gainMin);
        EXPECT_FLOAT_EQ(g_eqRanges.gainMax, c.gainMax);
        EXPECT_FLOAT_EQ(g_eqRanges.qMin, c.qMin);
        EXPECT_FLOAT_EQ(g_eqRanges.qMax, c.qMax);
        EXPECT_FLOAT_EQ(player->Settings().SliderStep, c.step);
    }
}

TEST_F(DspRows, StageRowsEdgeCases) {
    {
        SCOPED_TRACE("tempo with only Enabled");
        // The keys that are missing give neutral values: the tone is not kept, and both tempo
        // values are 1.0.
        PutRow("SETTING__DSP_TEMPO", 1, "Enabled:1;");
        auto p = LoadedPlayer();
        EXPECT_TRUE(p->DspOptions().tempoEnabled);
        EXPECT_FALSE(p->DspOptions().tempoSaveTone);
        EXPECT_FLOAT_EQ(p->Settings().TempoValue, 1.0f);
        EXPECT_FLOAT_EQ(p->Settings().TempoValuePS, 1.0f);
    }
    {
        SCOPED_TRACE("correction without Enabled, an unknown kind binds the speaker");
        PutRow("SETTING__DSP_FRC", 1, "DeviceBinding:hdmi|5,headphones|9,usb|3;");
        auto p = LoadedPlayer();
        // Switched off by hand before a second load, so that the true checked afterwards must come
        // from a row without Enabled and not from the player's earlier state.
        p->MutableDspOptions().frcEnabled = false;
        PutRow("SETTING__DSP_FRC", 1, "DeviceBinding:hdmi|5,headphones|9,usb|3;");
        db_->LoadSettings();
        EXPECT_TRUE(p->DspOptions().frcEnabled);
        // "hdmi" fills the fourth slot, the one that is written as "digital"; "usb" fills the
        // fifth. "headphones" is no known kind, so its 9 lands in the speaker slot. Slots that are
        // not named are 0.
        EXPECT_EQ(p->DspOptions().frcBindings, (std::array<uint32_t, 6>{9, 0, 0, 5, 3, 0}));
    }
    {
        SCOPED_TRACE("crossfeed: an index of 3 first leaves the stage unapplied");
        // The crossfeed has presets 0 to 2. The bad index ends the reading at the first key, so
        // Enabled and Id behind it are never seen.
        PutRow("SETTING__DSP_CF", 1, "Frequency_3:100;Enabled:1;Id:2;");
        auto p = LoadedPlayer();
        EXPECT_FALSE(p->DspOptions().crossfeedEnabled);
        EXPECT_EQ(p->DspOptions().crossfeedId, 0);
    }
    {
        SCOPED_TRACE("crossfeed: an index of 3 last keeps what was read, no setter");
        // Here the bad key comes last. The Id and the preset values were written straight into the
        // options as they were read and stay there, but the switch is applied through its setter
        // after the whole row, and that point is not reached.
        PutRow("SETTING__DSP_CF", 1, "Enabled:1;Id:2;Frequency_0:100;Level_2:3;Frequency_3:5;");
        auto p = LoadedPlayer();
        EXPECT_FALSE(p->DspOptions().crossfeedEnabled) << "the setter was not called";
        EXPECT_EQ(p->DspOptions().crossfeedId, 2);
        EXPECT_FLOAT_EQ(p->DspOptions().crossfeedPresets[0].Frequency, 100.0f);
        EXPECT_FLOAT_EQ(p->DspOptions().crossfeedPresets[2].Level, 3.0f);
    }
    {
        SCOPED_TRACE("crossfeed Id out of range, surround Id out of range");
        PutRow("SETTING__DSP_CF", 1, "Enabled:1;Id:3;");
        auto p = LoadedPlayer();
        EXPECT_TRUE(p->DspOptions().crossfeedEnabled);
        // A stored index past the last preset falls back to 0. This differs from
        // SetCrossfeedPreset, which takes the nearest valid index, so that 5 becomes 2.
        EXPECT_EQ(p->DspOptions().crossfeedId, 0);
        PutRow("SETTING__DSP_RACE", 1, "Enabled:1;Id:8;");
        // This loads into the same player. PutRow has removed the crossfeed row, so the surround
        // row is the only one read.
        db_->LoadSettings();
        EXPECT_EQ(p->DspOptions().surroundId, 0);
    }
    {
        SCOPED_TRACE("surround reads the ChL values only");
        PutRow("SETTING__DSP_RACE", 1,
               "Enabled:1;Id:1;ModeId_1:2;ChLAttenuation_1:3.5;ChLDelay_1:20;ChLLFreq_1:100;"
               "ChLHFreq_1:8000;ChRAttenuation_1:9;ChRDelay_1:99;ChRLFreq_1:999;ChRHFreq_1:999;");
        auto p = LoadedPlayer();
        const SSurroundPreset& s = p->DspOptions().surroundPresets[1];
        EXPECT_EQ(s.ModeId, 2u);
        EXPECT_FLOAT_EQ(s.attenuation, 3.5f);
        EXPECT_FLOAT_EQ(s.delay, 20.0f);
        EXPECT_EQ(s.lowFrequency, 100u);
        EXPECT_EQ(s.highFrequency, 8000u);
        EXPECT_TRUE(p->DspOptions().surroundEnabled);
    }
    {
        SCOPED_TRACE("compressor: preset_1 in lower case, Preset_3, no Enabled, Id 5");
        PutRow("SETTING__DSP_COMPRESSOR", 1,
               "Id:5;preset_1:Ratio[7]Knee[2]Filter[1]FilterArgs[1|FILTER__PEAKEQ|1000|0|2|3]"
               "Unknown[4];Preset_3:Ratio[9];");
        auto p = LoadedPlayer();
        // A selection other than the fallback 0, so that "Id 5 keeps the selection" can be told
        // from "Id 5 selects preset 0". The row is then loaded a second time.
        p->MutableDspOptions().compressorId = 2;
        PutRow("SETTING__DSP_COMPRESSOR", 1,
               "Id:5;preset_1:Ratio[7]Knee[2]Filter[1]FilterArgs[1|FILTER__PEAKEQ|1000|0|2|3]"
               "Unknown[4];Preset_3:Ratio[9];");
        db_->LoadSettings();
        EXPECT_TRUE(p->DspOptions().compressorEnabled) << "switched on without Enabled";
        EXPECT_EQ(p->DspOptions().compressorId, 2) << "Id 5 keeps the selection";
        const SCompressorPreset& c = p->DspOptions().compressorPresets[1];
        EXPECT_FLOAT_EQ(c.Ratio, 7.0f);
        EXPECT_FLOAT_EQ(c.Knee, 2.0f);
        EXPECT_EQ(c.Filter, 1u);
        EXPECT_EQ(c.filterKind, uint32_t{kEqFilterPeaking});
        EXPECT_FLOAT_EQ(c.filterGain, 3.0f);
        // Preset 1 is left out because the row changes it. The other two must still have their
        // built-in ratios: Preset_3 is passed over, and unlike a bad crossfeed index it does not
        // stop the stage from being switched on.
        for (size_t i : {0u, 2u}) {
            EXPECT_FLOAT_EQ(p->DspOptions().compressorPresets[i].Ratio,
                            dsp::BuiltInCompressorPreset(i).Ratio)
                << "Preset_3 changes no preset";
        }
    }
    {
        SCOPED_TRACE("AGC without Enabled, Id 4");
        // The key is accepted in capitals, as preset_1 was in lower case above. Id 4 names no
        // preset, and the fresh player stays on 0.
        PutRow("SETTING__DSP_AGC", 1, "Id:4;PRESET_0:TargetGain[1.5]AmpGainMax[12];");
        auto p = LoadedPlayer();
        EXPECT_TRUE(p->DspOptions().agcEnabled);
        EXPECT_EQ(p->DspOptions().agcId, 0);
        EXPECT_FLOAT_EQ(p->DspOptions().agcPresets[0].TargetGain, 1.5f);
        EXPECT_FLOAT_EQ(p->DspOptions().agcPresets[0].AmpGainMax, 12.0f);
        EXPECT_FLOAT_EQ(p->DspOptions().agcPresets[0].Window, 0.1f) << "unnamed sub-items stay";
    }
    {
        SCOPED_TRACE("crossover: an output index of 11 stops the row, no setter");
        // Items are applied from left to right: Delay_3 is stored, Delay_11 ends the row, and
        // Gain_3 behind it is not read, so output 3 has a delay of 2.5 and a gain of 0. Id is
        // already stored by then, but the switch is not applied.
        PutRow("SETTING__DSP_CROSSOVER", 1,
               "Enabled:1;Id:1;PrChannels_0:Delay_3[2.5]Delay_11[1]Gain_3[-1];");
        auto p = LoadedPlayer();
        EXPECT_FALSE(p->DspOptions().crossoverEnabled);
        EXPECT_EQ(p->DspOptions().crossoverId, 1);
        EXPECT_FLOAT_EQ(p->DspOptions().crossoverPresets[0].outputs[3].Delay, 2.5f);
        EXPECT_FLOAT_EQ(p->DspOptions().crossoverPresets[0].outputs[3].Gain, 0.0f);
    }
    {
        SCOPED_TRACE("crossover: an output the mask leaves out is filled when listed");
        // Mask 1 covers output 0 only, yet the values listed for output 5 are stored; the mask
        // limits what is written, not what is read. The empty kind name in FltArg_5 gives kind 15,
        // and Id 7 falls back to 0 without stopping the row.
        PutRow("SETTING__DSP_CROSSOVER", 1,
               "Enabled:1;Id:7;PrChannelMask_1:1;PrChannels_1:Gain_5[-2]FltArg_5[1||50|3|0|0];");
        auto p = LoadedPlayer();
        EXPECT_TRUE(p->DspOptions().crossoverEnabled);
        EXPECT_EQ(p->DspOptions().crossoverId, 0);
        EXPECT_FLOAT_EQ(p->DspOptions().crossoverPresets[1].outputs[5].Gain, -2.0f);
        EXPECT_EQ(p->DspOptions().crossoverPresets[1].outputs[5].band.kind, 15u);
        EXPECT_EQ(p->DspOptions().crossoverPresets[1].outputMask, 1u);
    }
    {
        SCOPED_TRACE("reverb row and an empty row");
        PutRow("SETTING__DSP_REVERB", 1, "Enabled:1;Id:12;MixLevel:0.4;");
        auto p = LoadedPlayer();
        EXPECT_TRUE(p->DspOptions().reverbEnabled);
        EXPECT_EQ(p->Settings().ReverbId, 12);
        EXPECT_FLOAT_EQ(p->Settings().ReverbMixLevel, 0.4f);
        // The first player has to go before the second is made. Otherwise it would be destroyed
        // later, at the end of the block, and take away the hosts the second one had installed.
        p.reset();
        PutRow("SETTING__DSP_REVERB", 1, "");
        auto q = LoadedPlayer();
        EXPECT_FALSE(q->DspOptions().reverbEnabled);
        EXPECT_EQ(q->Settings().ReverbId, 2);
    }
}

TEST_F(DspRows, AMaskedOutputIsNotWrittenAndAnEmptyKindNameIsWrittenEmpty) {
    {
        auto holder = NewPlayer();
        CPlayer& player = *holder;
        SCrossoverPreset& p = player.MutableDspOptions().crossoverPresets[0];
        p.outputMask = 0x2;
        // Output 0 is masked out but gets a gain other than the default, so if it were written
        // after all, the row would show it.
        p.outputs[0].Gain = -3.0f;
        p.outputs[1].band = {15, 60.0f, 3, 0.0f, 0.0f};
        player.SetDirtyFlag(settings::kAreaDspCrossover);
        ASSERT_TRUE(player.SaveSettings(true));
    }
    const std::string row = Row("SETTING__DSP_CROSSOVER");
    // The text runs from the mask straight into Delay_1, so any item of output 0 written in
    // between would break the match. Kind 15 has no name, which leaves two "|" side by side in
    // FltArg_1.
    const std::string first =
        "PrChannelMask_0:2;PrChannels_0:Delay_1[0.000000]Gain_1[0.000000]"
        "RangeHF_1[0.000000]FltEnabled_1[0]FltOrder_1[0]"
        "FltArg_1[1||60.00000|3|0.000000|0.000000];";
    EXPECT_NE(row.find(first), std::string::npos) << row << "\n(output 0 is masked out)";
}

TEST(DspBandText, BandTextsGiveTheirBands) {
    const struct {
        const char* text;
        SFilterRecord band;
    } cases[] = {
        {"1|FILTER__PEAKEQ|1000|0|1.5|-3", {11, 1000.0f, 0, 1.5f, -3.0f}},
        {"1|FILTER__LOWPASS_OCCLUSION|500|3|0|0", {2, 500.0f, 3, 0.0f, 0.0f}},
        {"1|FILTER__LOWPASS|500|1|2|0", {1, 500.0f, 1, 2.0f, 0.0f}},
        {"1||60|2|0.5|1", {15, 60.0f, 2, 0.5f, 1.0f}},
        {"1|FILTER__NOSUCH|60|2|0.5|1", {0, 60.0f, 2, 0.5f, 1.0f}},
        {"1|||||", {15, 0.0f, 0, 0.0f, 0.0f}},
        {"1|FILTER__LOWPASS|500|1|2", {0, 0.0f, 3, 0.0f, 0.0f}},
        {"1|FILTER__LOWPASS|500|1|2|0|9", {0, 0.0f, 3, 0.0f, 0.0f}},
        {"2|FILTER__LOWPASS|500|1|2|0", {0, 0.0f, 3, 0.0f, 0.0f}},
        {"", {0, 0.0f, 3, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        // The band starts with values that no case expects in full, so a field the parser left
        // alone would show. A text is taken only with a leading 1 and exactly six parts; otherwise
        // the band becomes kind 0 with form 3 and zeros. An unknown name gives kind 0 but keeps
        // the numbers, and an empty name gives 15.
        SFilterRecord band{7, 1.0f, 1, 1.0f, 1.0f};
        ParseBandText(c.text, band);
        EXPECT_EQ(band.kind, c.band.kind) << c.text;
        EXPECT_FLOAT_EQ(band.frequency, c.band.frequency) << c.text;
        EXPECT_EQ(band.widthForm, c.band.widthForm) << c.text;
        EXPECT_FLOAT_EQ(band.width, c.band.width) << c.text;
        EXPECT_FLOAT_EQ(band.gain, c.band.gain) << c.text;
    }
}

TEST(OutputStageRules, PhaseMaskBalanceAndPresetIndexes) {
    // A bit brings in its partner, but a partner that was added does not bring in another: 0x10
    // gives 0x210 and stops there, although 0x200 is also paired with 0x40. When 0x200 is in the
    // input itself, as in 0x210 below, 0x40 is added.
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x10), 0x210u);
    EXPECT_EQ(dsp::PhaseInversionMask(false, 0x10), 0u);
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x1), 0x1u);
    // The pairs overlap: 0x210 is whole, but holds one bit of 0x240.
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x210), 0x250u);
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x3), 0x3u) << "the stereo pair is no pair here";
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x80), 0x480u);
    EXPECT_EQ(dsp::PhaseInversionMask(true, 0x20 | 0x40), 0x20u | 0x40u | 0x400u | 0x200u);

    const struct {
        float in;
        float stored;
        float left;
        float right;
    } balances[] = {
        {0.3456f, 0.35f, 0.65f, 1.0f}, {-0.0004f, 0.0f, 1.0f, 1.0f},   {1.5f, 1.5f, 0.0f, 1.0f},
        {-0.25f, -0.25f, 1.0f, 0.75f}, {-0.006f, -0.01f, 1.0f, 0.99f}, {0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& b : balances) {
        // Rounding to two decimals and limiting are separate steps. 1.5 passes through
        // RoundBalance unchanged, and BalanceGains then stops the left gain at 0. A positive
        // balance lowers the left side only, 1 - 0.35 = 0.65, and a negative one the right side
        // only.
        const float v = dsp::RoundBalance(b.in);
        EXPECT_FLOAT_EQ(v, b.stored) << b.in;
        const dsp::SBalanceGains g = dsp::BalanceGains(v);
        EXPECT_FLOAT_EQ(g.left, b.left) << b.in;
        EXPECT_FLOAT_EQ(g.right, b.right) << b.in;
    }

    // This player has no hosts and no database. The setters below must work without them.
    CPlayer player;
    player.ResetDspDefaults();
    // The setters take the nearest valid index: 12 becomes 7, the last surround preset, and -4
    // becomes 0 for the crossfeed.
    player.SetSurroundPreset(12);
    EXPECT_EQ(player.DspOptions().surroundId, 7);
    player.SetCrossfeedPreset(5);
    EXPECT_EQ(player.DspOptions().crossfeedId, 2);
    player.SetCrossfeedPreset(-4);
    EXPECT_EQ(player.DspOptions().crossfeedId, 0);
    player.SetBalance(0.3456f);
    EXPECT_FLOAT_EQ(player.Settings().Balance, 0.35f) << "stored without an output";

    // A reset preset takes its built-in values back.
    player.MutableDspOptions().surroundPresets[3].delay = 1.0f;
    player.ResetSurroundPreset(3);
    EXPECT_FLOAT_EQ(player.DspOptions().surroundPresets[3].delay, 35.0f);
    player.MutableDspOptions().compressorPresets[1].Ratio = 1.0f;
    // 4 modulo 3 is 1, so this restores the preset whose ratio was changed on the line before.
    player.ResetCompressorPreset(4);  // modulo 3
    EXPECT_FLOAT_EQ(player.DspOptions().compressorPresets[1].Ratio, 4.0f);
}

TEST(OutputStageRules, DynamicsDefaultsGoByThePresetIndexModuloThree) {
    // The published defaults: ratio and output gain 2, 4, 6 dB; AGC targets
    // 0, 0.5, 1 dB with windows 0.1, 0.2, 0.4 s and limits 18, 18, 36 dB.
    struct Case {
        uint32_t index;
        float ratio, outputGain, target, window, limit;
    } cases[] = {{0, 2, 2, 0, 0.1f, 18}, {1, 4, 4, 0.5f, 0.2f, 18},
                 {2, 6, 6, 1, 0.4f, 36}, {4, 4, 4, 0.5f, 0.2f, 18},
                 {5, 6, 6, 1, 0.4f, 36}, {4294967295u, 2, 2, 0, 0.1f, 18}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        const SCompressorPreset* c = GetCompressorPresetDefaults(k.index);
        ASSERT_NE(nullptr, c);
        // The pointers themselves are compared, not just the values: indexes of the same slot must
        // return the same record. The largest index, 4294967295, is divisible by 3 and therefore
        // gives slot 0.
        EXPECT_EQ(c, GetCompressorPresetDefaults(k.index % 3)) << "one record per slot, kept";
        EXPECT_FLOAT_EQ(k.ratio, c->Ratio);
        EXPECT_FLOAT_EQ(k.outputGain, c->OutputGain);
        EXPECT_FLOAT_EQ(-12.0f, c->Threshold);
        EXPECT_FLOAT_EQ(100.0f, c->Knee);
        EXPECT_FLOAT_EQ(60.0f, c->Attack);
        EXPECT_FLOAT_EQ(260.0f, c->Release);
        EXPECT_FLOAT_EQ(30.0f, c->Lookahead);
        EXPECT_FLOAT_EQ(5.0f, c->Window);
        // The side chain is off, and a high-pass at 100 Hz with Q 1/sqrt(2)
        // when switched on.
        EXPECT_EQ(0u, c->Filter);
        EXPECT_EQ(4u, c->filterKind);
        EXPECT_FLOAT_EQ(100.0f, c->filterFrequency);
        EXPECT_EQ(0u, c->filterForm);
        EXPECT_FLOAT_EQ(0.70710677f, c->filterQ);
        EXPECT_FLOAT_EQ(0.0f, c->filterGain);
        const SAgcPreset a = dsp::BuiltInAgcPreset(k.index);
        EXPECT_FLOAT_EQ(k.target, a.TargetGain);
        EXPECT_FLOAT_EQ(k.window, a.Window);
        // The table has one limit per preset; the lower bound is the same number with its sign
        // turned, for example -36 and 36 for index 2.
        EXPECT_FLOAT_EQ(-k.limit, a.AmpGainMin);
        EXPECT_FLOAT_EQ(k.limit, a.AmpGainMax);
    }

    CPlayer player;
    player.ResetDspDefaults();
    SCompressorPreset got;
    player.GetDefaultCompressorPreset(4, got);
    EXPECT_FLOAT_EQ(4.0f, got.Ratio);
    // The slot is cleared first, so the values checked below can only come from the reset.
    player.MutableDspOptions().agcPresets[2] = {};
    player.ResetAgcPreset(2);
    EXPECT_FLOAT_EQ(1.0f, player.DspOptions().agcPresets[2].TargetGain);
    EXPECT_FLOAT_EQ(0.4f, player.DspOptions().agcPresets[2].Window);
    EXPECT_FLOAT_EQ(-36.0f, player.DspOptions().agcPresets[2].AmpGainMin);
    EXPECT_FLOAT_EQ(36.0f, player.DspOptions().agcPresets[2].AmpGainMax);
    player.MutableDspOptions().agcPresets[1] = {};
    player.ResetAgcPreset(4);
    EXPECT_FLOAT_EQ(0.5f, player.DspOptions().agcPresets[1].TargetGain) << "mode 4 is mode 1";
}

TEST(OutputStageRules, SameSwitchValuesChangeNothing) {
    CPlayer player;
    player.ResetDspDefaults();
    const bool was = player.EngineOptions().Sfx64Bit;
    EXPECT_FALSE(player.Set64BitEngine(was));
    // RemoveTasks takes the tasks out and returns how many there were. That makes it a counter
    // here, and it leaves the queue empty for the next count.
    EXPECT_EQ(player.TaskQueue().RemoveTasks(kTaskEngineRestart), 0u);
    // A change restarts the engine once; the same value again posts nothing.
    EXPECT_TRUE(player.Set64BitEngine(!was));
    EXPECT_FALSE(player.Set64BitEngine(!was));
    // Exactly one restart is waiting: the first of the two calls above posted it, and the second,
    // with the value already set, added none.
    EXPECT_EQ(player.TaskQueue().RemoveTasks(kTaskEngineRestart), 1u);
    EXPECT_EQ(player.EngineOptions().Sfx64Bit, !was);
    EXPECT_FALSE(player.SetFollowSourceRate(player.EngineOptions().followSourceRate, true));
    EXPECT_TRUE(player.SetFollowSourceRate(!player.EngineOptions().followSourceRate, false));
    EXPECT_FALSE(player.SetDsdOptions(player.EngineOptions().DSDDoP,
                                      player.EngineOptions().SfxDoPToDSD,
                                      player.Settings().SfxDSDVolCtrl));
    EXPECT_TRUE(player.SetDsdOptions(!player.EngineOptions().DSDDoP,
                                     player.EngineOptions().SfxDoPToDSD,
                                     player.Settings().SfxDSDVolCtrl));
    // Each argument is read back from the current options, with the two switches turned into 1 or
    // 0, so nothing differs and the call must report no change.
    EXPECT_FALSE(player.SetPcmToDsdOptions(player.EngineOptions().SfxPCMToDSD ? 1 : 0,
                                           player.EngineOptions().SfxPCMToDSDType,
                                           player.EngineOptions().SfxPCMToDSDThread ? 1 : 0));
    player.SetDitherKind(1);
    EXPECT_EQ(player.Settings().DitherType, 1);
    EXPECT_FALSE(player.SetDirectUsb(player.EngineOptions().SfxDirectUSB));
    EXPECT_TRUE(player.SetDirectUsb(!player.EngineOptions().SfxDirectUSB));
    player.SetUpnpServices(true, false);
    EXPECT_TRUE(player.Settings().UPnPDMR);
    EXPECT_FALSE(player.Settings().UPnPDMS);
}

TEST(OutputStageRules, SliderStepRoundsTheBandGain) {
    CPlayer player;
    player.ResetDspDefaults();
    auto* preset = new SEQPreset();
    preset->SetBandCount(10);
    // The test holds this box until ReleaseEqPresetRef at the end, and until then it reads the
    // bands through the plain preset pointer. There is no separate delete of the preset.
    SEQPresetRef* box = MakeEqPresetRef(preset);
    player.SelectEqPreset(box, false);
    player.MutableSettings().SliderStep = 0.5f;
    const struct {
        float gain;
        float stored;
    } cases[] = {{1.26f, 1.5f}, {1.24f, 1.0f}, {-1.26f, -1.5f}, {-0.25f, -0.5f}};
    for (const auto& c : cases) {
        // The gain goes to the nearest multiple of the step: 1.26 / 0.5 = 2.52 gives 3 steps, or
        // 1.5, and 1.24 / 0.5 = 2.48 gives 2 steps, or 1.0. A half goes away from zero, so -0.25
        // becomes -0.5.
        player.SetEqBandGain(2, c.gain);
        EXPECT_FLOAT_EQ(preset->GetBand(-1, 2).gain, c.stored) << c.gain;
    }
    // A step of 0 means free movement, so the gain is stored as it was given. Dividing by the step
    // has to be avoided in this case.
    player.MutableSettings().SliderStep = 0.0f;
    player.SetEqBandGain(2, 1.26f);
    EXPECT_FLOAT_EQ(preset->GetBand(-1, 2).gain, 1.26f);
    // Band gains belong to the preset, so a change marks the preset file's area; that area is
    // separate from kAreaEq, which the equaliser row uses.
    EXPECT_NE(player.DirtyAreas() & (1u << settings::kAreaEqPresetFile), 0u);
    ReleaseEqPresetRef(box);
}

}  // namespace
}  // namespace ovix::mp

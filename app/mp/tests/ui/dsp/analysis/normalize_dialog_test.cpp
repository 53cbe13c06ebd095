// The analysis results screen on a real GUI manager with the list dialogs'
// test host, over a real player and library database:
// - the row texts at their edges (unity gain, zero gain, tiny and positive
//   DC offsets, an unknown gain);
// - a row's switch: a track without an equaliser binding springs back,
//   one with a binding is queued in the gain worker's table;
// - Undo drops every listed track's stored result (read back by sqlite3)
//   and the playing track's applied gain;
// - an empty list opens the "NORMALIZE" explanation over the screen;
// - an idle worker: the title has no count, the progress bar is hidden;
//   waiting jobs: the bar shows and the title counts them (both modes);
// - a result event rereads its row;
// - the tempo mode: a row's switch queues the track in the tempo worker's
//   table (not the gain worker's), off drops the job, a stored tempo's row
//   off deletes the tempo (sqlite3), Select all and Undo act on every row.
#include "ui/dsp/analysis/normalize_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "../../../db/db_test_support.h"
#include "../../../sfxmini/file_render.h"
#include "analysis/normalize.h"
#include "gfx_fixture.h"
#include "kestrov/testing.h"
#include "ovixgfx/label.h"
#include "player/dsp/dsp_part_data.h"
#include "player/host/screens_part_data.h"
#include "player/playback/playback_part_data.h"
#include "player/player.h"
#include "player/ports/player_hosts.h"
#include "playlists/play_list.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/list_dialog_host.h"
#include "ui/dialogs/test_font.h"
#include "ui/dialogs/test_screen.h"
#include "ui/dsp/analysis/normalize_setup_dialog.h"
#include "ui/general/explain_dialog.h"
#include "ui/general/setup_rows.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp {
namespace {

using NResults = CNormalizeDialog;

TEST(NormalizeResultTexts, EdgesOfTheGainAndOffsetTexts) {
    const struct {
        bool known;
        float gain;
        const char* shown;
    } gains[] = {
        {true, 1.0f, "0.000000 dB"},
        {true, 0.0f, "-758.0000 dB"},
        {true, 1e-39f, "-758.0000 dB"},
        {true, 1.00001f, "0.000000 dB"},  // under a thousandth of a dB
        {true, 10.0f, "20.00000 dB"},
        {false, 2.0f, "-"},
    };
    for (const auto& g : gains) EXPECT_EQ(NResults::GainText(g.known, g.gain), g.shown) << g.gain;
    const struct {
        float dc;
        const char* shown;
    } offsets[] = {{0.00005f, "0.000000"},
                   {-0.00005f, "0.000000"},
                   {0.25f, "+0.250000"},
                   {-0.25f, "-0.250000"},
                   {0.0f, "0.000000"}};
    for (const auto& o : offsets) EXPECT_EQ(NResults::DcText(o.dc), o.shown) << o.dc;
    EXPECT_EQ(NResults::GainLine("Gain", "DC offset", false, 0.0f, 0.5f),
              "Gain: -, DC offset: +0.500000");
    EXPECT_EQ(NResults::TempoLine(-1), "BPM: -");
    EXPECT_EQ(NResults::TempoLine(128), "BPM: 128");
}

class NormalizeResults : public ovix::gfx::testing::GfxModuleTest {
protected:
    void SetUp() override {
        GfxModuleTest::SetUp();
        scratch_ = std::make_unique<kestrov::testing::TempDir>("normalize-results");
        dir_ = scratch_->path();
        dbHost_.MakeFolders(dir_);
        db::SetHost(&dbHost_);
        db_ = std::make_unique<CDb>();
        ASSERT_TRUE(db_->Open());
        SetPlayerDatabase(db_.get());
        saved_ = util::ScreenGrid();
        SetTestScreen(480, 800);
        host_ = new ListDialogHost();
        host_->gui->SetFontFactory(&MakeFixedFont);
        util::SetPlayerDevice(host_->device);
        // The engine's mix, where the playing track's gain applies.
        ASSERT_EQ(engine_.InitializeBegin("test", "_32", nullptr, nullptr, nullptr), 0u);
        player_ = new CPlayer();
        NResults::Register(true);
        CNormalizeSetupDialog::Register(true);
    }
    void TearDown() override {
        host_->Frame();
        NResults::Register(false);
        CNormalizeSetupDialog::Register(false);
        delete host_;
        if (player_ != nullptr) player_->PlaybackPart().SetCurrentEntry(nullptr);
        for (PLEntry* e : entries_) e->release();
        // The worker stops before its library goes.
        delete player_;
        engine_.Shutdown();
        util::SetPlayerDevice(nullptr);
        util::ScreenGrid() = saved_;
        SetPlayerDatabase(nullptr);
        db_.reset();
        db::SetHost(nullptr);
        scratch_.reset();
        GfxModuleTest::TearDown();
    }

    PLEntry* Track(uint64_t id, const char* title, uint64_t album) {
        auto* e = new PLEntry();
        e->id = id;
        e->albumId = album;
        e->path = dir_ + "/" + title + ".flac";
        e->pathStandalone = 1;
        e->titleText = util::WideFromUtf8(title);
        entries_.push_back(e);
        return e;
    }
    CPlayList* List(std::initializer_list<PLEntry*> tracks) {
        auto* list = new CPlayList();
        for (PLEntry* e : tracks) EXPECT_TRUE(list->AddEntry(e, false));
        list->RebuildIndex();
        return list;
    }
    NResults* Open(CPlayList* list, int32_t mode = NResults::kModeGain) {
        auto* d = dynamic_cast<NResults*>(NResults::Show(mode, list, nullptr));
        host_->Frame();
        return d;
    }
    void StoreGain(uint64_t id, float gain, float dc) {
        ASSERT_TRUE(db_->SaveDspResult(id, false, gain, dc));
    }
    std::string Ask(const std::string& query) {
        std::string out;
        EXPECT_TRUE(kestrov::testing::RunCapture(
            {"sqlite3", CDb::DatabasePath(dbHost_.library), query}, out))
            << query;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The row's description as its lines show it, spaces and line breaks
    // left out (the lines wrap where the width ends).
    static std::string Description(const NResults::SResultRow& r) {
        auto* label = r.row != nullptr
                          ? dynamic_cast<ovix::gfx::CGUIMultiTextLabel*>(r.row->description)
                          : nullptr;
        if (label == nullptr) return "?";
        std::string all;
        for (int32_t i = 0; i < label->GetLineCount(); ++i)
            if (ovix::gfx::CGUITextLabel* line = label->Line(static_cast<uint32_t>(i));
                line != nullptr && line->ShownText() != nullptr) {
                WText t;
                t.assign(line->ShownText(), line->ShownLength());
                all += util::ToUtf8(t);
            }
        return Packed(all);
    }
    // The row text with the labels as the player localises them.
    static std::string Localised(std::string text) {
        for (const auto& [shown, key] : {std::pair<std::string, const char*>{"Gain", "LBL__GAIN"},
                                         {"DC offset", "DLG_NORMALIZE__DCOFF_LABEL"}}) {
            const size_t at = text.find(shown);
            if (at != std::string::npos) text.replace(at, shown.size(), SetupText(key));
        }
        return text;
    }
    static std::string Packed(std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
    }
    static std::string Title(IDialogWindow* d) {
        WText t;
        t.assign(d->TitleText().c_str(), d->TitleText().length());
        return util::ToUtf8(t);
    }
    static void Tap(NResults* d, size_t index, int32_t value) {
        ovix::gfx::IGUIItem* sw = d->Rows()[index].row->control;
        sw->SetValue(value, 1);
        NResults::OnRowSwitch(value, sw);
    }

    std::unique_ptr<kestrov::testing::TempDir> scratch_;
    std::string dir_;
    test_support::TestHost dbHost_;
    std::unique_ptr<CDb> db_;
    ListDialogHost* host_ = nullptr;
    CPlayer* player_ = nullptr;
    std::vector<PLEntry*> entries_;
    sfx::mini::System& engine_ = sfx::mini::System::Instance();

private:
    util::SScreenGrid saved_{};
};

TEST_F(NormalizeResults, RowsShowStoredResultsAndAnIdleWorkerShowsNoProgress) {
    StoreGain(11, 1.0f, 0.00005f);
    StoreGain(12, 0.0f, 0.25f);
    NResults* d = Open(List({Track(11, "One", 0), Track(12, "Two", 0), Track(13, "Three", 0)}));
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(d->Rows().size(), 3u);
    const struct {
        int32_t on;
        const char* second;
    } rows[] = {
        {1, "Gain: 0.000000 dB, DC offset: 0.000000"},
        {1, "Gain: -758.0000 dB, DC offset: +0.250000"},
        {0, "Gain: -, DC offset: 0.000000"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d->Rows()[i].row->control->GetValue(), rows[i].on) << i;
        const std::string text = Description(d->Rows()[i]);
        EXPECT_NE(text.find(Packed(Localised(rows[i].second))), std::string::npos) << text;
    }
    d->RefreshProgress();
    EXPECT_FALSE(Title(d).empty());
    EXPECT_EQ(Title(d).find(" ("), std::string::npos) << Title(d);
    ASSERT_NE(nullptr, d->GetProgressBar());
    EXPECT_EQ(d->GetProgressBar()->IsVisible(), 0);
    EXPECT_EQ(d->HighlightedTrack(), 0u);
}

TEST_F(NormalizeResults, OnlyABoundTrackIsQueuedAndUndoDropsEveryResult) {
    SEqBinding bind;
    bind.category = 5;
    bind.id = 700;
    bind.presetId = 3;
    ASSERT_TRUE(db_->BindAlbumEqPreset(700, bind));
    StoreGain(21, 0.5f, 0.0f);
    StoreGain(22, 2.0f, -0.1f);
    PLEntry* playing = Track(22, "Playing", 0);
    // The bound track lies on a server while the network is away: its job
    // waits, so the queue can be read.
    PLEntry* bound = Track(24, "Bound", 700);
    bound->path = "smb://server/music/bound.flac";
    bound->pathIsUrl = 1;
    NResults* d = Open(List({Track(21, "Stored", 0), playing, Track(23, "Free", 0), bound}));
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(d->Rows().size(), 4u);
    ASSERT_NE(nullptr, player_->PeekNormalizer());
    player_->PeekNormalizer()->SetNetworkUsable(false);
    // Unbound: the switch springs back, nothing is queued.
    Tap(d, 2, 1);
    EXPECT_EQ(d->Rows()[2].row->control->GetValue(), 0);
    Tap(d, 3, 1);
    EXPECT_EQ(d->Rows()[3].row->control->GetValue(), 1);
    CNormalize* worker = player_->PeekNormalizer();
    ASSERT_NE(nullptr, worker);
    std::unordered_set<uint64_t> ids;
    worker->CollectJobIds(ids);
    EXPECT_EQ(ids.count(24), 1u);
    EXPECT_EQ(ids.count(23), 0u);
    // Its row names the album's preset.
    EXPECT_EQ(Ask("SELECT guid || ' ' || eq_preset FROM normalize_queue;"), "24 3");
    worker->RemoveJob(24);

    // An output for the mix the playing track's gain applies in.
    sfx::SAudioFormat format{};
    format.sampleKind = sfx::kSampleKindFloat;
    format.channels = 2;
    format.bitsPerSample = 32;
    format.sampleRate = 44100;
    format.blockAlign = 8;
    format.totalFrames = -1;
    ASSERT_TRUE(sfx_mini_testing::OpenWavOutput(engine_, format, 44100, 22, dir_ + "/out.wav"));
    player_->PlaybackPart().SetCurrentEntry(playing);
    player_->MutableDspOptions().trackGainInForce = true;
    player_->DspPart().TakeTrackGain(22, 1.0f, 0.0f, false);
    d->DropAll();
    for (const auto& r : d->Rows()) {
        EXPECT_EQ(r.row->control->GetValue(), 0);
        EXPECT_FALSE(r.known);
    }
    EXPECT_FALSE(db_->FindDSPProto(21).has_value());
    EXPECT_FALSE(db_->FindDSPProto(22).has_value());
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_music_dsp WHERE guid IN (21, 22);"), "0");
    EXPECT_FALSE(player_->DspOptions().trackGainInForce);
    EXPECT_EQ(player_->DspPart().TrackGain().trackId, 0u);
    IDialogWindow::OnDoneButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(nullptr, host_->gui->FindWindow(NResults::kWindowId));
    engine_.CloseBackend(0);
}

TEST_F(NormalizeResults, AnEmptyListOpensTheExplanationOverTheScreen) {
    ui::RegisterExplainDialog(true);
    player_->ScreensPart().GuiRoot().Attach(host_->gui);
    NResults* d = Open(List({}));
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->GetChildDialog());
    EXPECT_NE(nullptr, host_->gui->FindWindow("EXPLAIN-DLG"));
    host_->Frame();
    player_->ScreensPart().GuiRoot().Drop();
    ui::RegisterExplainDialog(false);
}

TEST_F(NormalizeResults, AResultEventRereadsItsRow) {
    NResults* d = Open(List({Track(31, "Later", 0)}));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(d->Rows()[0].row->control->GetValue(), 0);
    StoreGain(31, 2.0f, 0.0f);
    ovix::gfx::IGUIWindow* window = host_->gui->FindWindow(NResults::kWindowId);
    ASSERT_NE(nullptr, window);
    const ovix::gfx::SGUIWindowParams params{0, 31, 0};
    window->PostEvent(NResults::kResultEvent, &params);
    host_->Frame();
    EXPECT_EQ(d->Rows()[0].row->control->GetValue(), 1);
    EXPECT_NE(Description(d->Rows()[0]).find(Packed(Localised("Gain: 6.020600 dB"))),
              std::string::npos)
        << Description(d->Rows()[0]);
}

// Tracks on a server while the network is away: their jobs wait in the
// worker, so its queue and its busy state can be read.
PLEntry* OnServer(PLEntry* e) {
    e->path = "smb://server/music/" + util::ToUtf8(e->titleText) + ".flac";
    e->pathIsUrl = 1;
    return e;
}

TEST_F(NormalizeResults, TheTempoModeQueuesInTheTempoWorkerAndDropsStoredTempos) {
    ASSERT_TRUE(db_->SaveBpm(41, 128));
    PLEntry* known = OnServer(Track(41, "Known", 0));
    PLEntry* free = OnServer(Track(42, "Free", 0));
    PLEntry* other = OnServer(Track(43, "Other", 0));
    NResults* d = Open(List({known, free, other}), NResults::kModeTempo);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(d->Rows().size(), 3u);
    CNormalize* worker = player_->PeekBpmAnalyzer();
    ASSERT_NE(nullptr, worker);
    worker->SetNetworkUsable(false);
    EXPECT_EQ(Title(d), SetupText("DLG_STGS__BPM_ANALYSIS_TITLE"));
    EXPECT_EQ(d->Rows()[0].row->control->GetValue(), 1);
    EXPECT_EQ(d->Rows()[1].row->control->GetValue(), 0);
    EXPECT_NE(Description(d->Rows()[0]).find("BPM:128"), std::string::npos)
        << Description(d->Rows()[0]);
    EXPECT_NE(Description(d->Rows()[1]).find("BPM:-"), std::string::npos)
        << Description(d->Rows()[1]);

    // No binding is needed for a tempo: the switch stays on, the tempo
    // worker's table holds the track, the gain worker's none.
    Tap(d, 1, 1);
    EXPECT_EQ(d->Rows()[1].row->control->GetValue(), 1);
    std::unordered_set<uint64_t> ids;
    worker->CollectJobIds(ids);
    EXPECT_EQ(ids, (std::unordered_set<uint64_t>{42}));
    EXPECT_EQ(Ask("SELECT guid || ' ' || fullpath FROM bpm_analysis_queue;"),
              "42 " + free->FullPath());
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM normalize_queue;"), "0");
    // Off again: the job and its row go.
    Tap(d, 1, 0);
    ids.clear();
    EXPECT_FALSE(worker->CollectJobIds(ids));
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM bpm_analysis_queue;"), "0");
    // A stored tempo switched off is deleted.
    Tap(d, 0, 0);
    EXPECT_EQ(d->Rows()[0].row->control->GetValue(), 0);
    EXPECT_EQ(d->Rows()[0].bpm, -1);
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM plist_music_bpm WHERE guid = 41;"), "0");
    EXPECT_NE(Description(d->Rows()[0]).find("BPM:-"), std::string::npos)
        << Description(d->Rows()[0]);

    // Select all queues every row without a tempo; Undo drops them all.
    d->QueueAll();
    EXPECT_EQ(Ask("SELECT group_concat(guid, ' ') FROM (SELECT guid FROM bpm_analysis_queue "
                  "ORDER BY guid);"),
              "41 42 43");
    for (const auto& r : d->Rows()) EXPECT_EQ(r.row->control->GetValue(), 1);
    d->DropAll();
    EXPECT_EQ(Ask("SELECT COUNT(*) FROM bpm_analysis_queue;"), "0");
    for (const auto& r : d->Rows()) EXPECT_EQ(r.row->control->GetValue(), 0);
    EXPECT_EQ(nullptr, player_->PeekNormalizer());
}

// Waiting jobs make the screen busy in either mode: the bar shows, the title
// counts the jobs; once they are dropped it is idle again.
TEST_F(NormalizeResults, WaitingJobsShowTheBarAndTheirCountInEitherMode) {
    SEqBinding bind;
    bind.category = 5;
    bind.id = 800;
    bind.presetId = 3;
    ASSERT_TRUE(db_->BindAlbumEqPreset(800, bind));
    const struct {
        int32_t mode;
        const char* titleKey;
    } modes[] = {{NResults::kModeGain, "DLG_STGS__NRMLZ_TITLE"},
                 {NResults::kModeTempo, "DLG_STGS__BPM_ANALYSIS_TITLE"}};
    uint64_t id = 50;
    for (const auto& m : modes) {
        const uint64_t first = ++id, second = ++id;
        PLEntry* a = OnServer(Track(first, ("A" + std::to_string(first)).c_str(), 800));
        PLEntry* b = OnServer(Track(second, ("B" + std::to_string(second)).c_str(), 800));
        NResults* d = Open(List({a, b}), m.mode);
        ASSERT_NE(nullptr, d) << m.mode;
        CNormalize* worker =
            m.mode == NResults::kModeGain ? player_->PeekNormalizer() : player_->PeekBpmAnalyzer();
        ASSERT_NE(nullptr, worker) << m.mode;
        worker->SetNetworkUsable(false);
        const std::string title = SetupText(m.titleKey);
        d->QueueAll();
        ASSERT_EQ(worker->GetPendingCount(), 2) << m.mode;
        d->RefreshProgress();
        EXPECT_EQ(Title(d), title + " (2)") << m.mode;
        ASSERT_NE(nullptr, d->GetProgressBar());
        EXPECT_EQ(d->GetProgressBar()->IsVisible(), 1) << m.mode;
        EXPECT_EQ(d->GetProgressBar()->GetValue(), 0) << m.mode;
        d->SetRowSelected(0, false);
        d->RefreshProgress();
        EXPECT_EQ(Title(d), title + " (1)") << m.mode;
        d->DropAll();
        d->RefreshProgress();
        EXPECT_EQ(Title(d), title) << m.mode;
        EXPECT_EQ(d->GetProgressBar()->IsVisible(), 0) << m.mode;
        IDialogWindow::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
        EXPECT_EQ(nullptr, host_->gui->FindWindow(NResults::kWindowId)) << m.mode;
    }
}

// The running job's track shows in the theme's accent colour, only its row;
// when the worker moves on, the row it left goes back to the text colour,
// and an idle worker leaves no row highlighted.
TEST_F(NormalizeResults, TheRunningTracksRowIsHighlightedUntilTheWorkerMovesOn) {
    NResults* d = Open(List({Track(31, "One", 0), Track(32, "Two", 0), Track(33, "Three", 0)}));
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(d->Rows().size(), 3u);
    float accent[4], normal[4];
    UnpackColour(dialogs::ThemeAccent(), 1.0f, accent);
    const CUITheme* theme = GetThemeStore();
    UnpackColour(theme != nullptr ? theme->textColour : CUITheme::kDefaultTextColour, 1.0f, normal);
    // The colour row i's name shows: "accent", "normal" or "other".
    const auto shown = [&](size_t i) -> std::string {
        ovix::gfx::IGUITextLabel* label = d->Rows()[i].row->firstLabel;
        const ovix::gfx::SMaterial* m = label != nullptr ? label->GetMaterial() : nullptr;
        if (m == nullptr || (m->flags & ovix::gfx::MATERIAL_COLOUR) == 0) return "unset";
        if (std::equal(m->colour, m->colour + 4, accent)) return "accent";
        if (std::equal(m->colour, m->colour + 4, normal)) return "normal";
        return "other";
    };
    d->ShowProgress(32, 25, 100, 2);
    EXPECT_EQ(d->HighlightedTrack(), 32u);
    EXPECT_EQ(shown(1), "accent");
    EXPECT_NE(shown(0), "accent");
    EXPECT_NE(shown(2), "accent");
    ASSERT_NE(nullptr, d->GetProgressBar());
    EXPECT_EQ(d->GetProgressBar()->IsVisible(), 1);
    EXPECT_EQ(d->GetProgressBar()->GetValue(), 25);
    EXPECT_NE(Title(d).find(" (2)"), std::string::npos) << Title(d);
    // The next track: the highlight moves.
    d->ShowProgress(33, 0, 100, 1);
    EXPECT_EQ(d->HighlightedTrack(), 33u);
    EXPECT_EQ(shown(1), "normal");
    EXPECT_EQ(shown(2), "accent");
    // Idle (the real worker has nothing queued): nothing highlighted.
    d->RefreshProgress();
    EXPECT_EQ(d->HighlightedTrack(), 0u);
    EXPECT_EQ(shown(2), "normal");
    EXPECT_EQ(d->GetProgressBar()->IsVisible(), 0);
    EXPECT_EQ(Title(d).find(" ("), std::string::npos) << Title(d);
}

}  // namespace
}  // namespace ovix::mp

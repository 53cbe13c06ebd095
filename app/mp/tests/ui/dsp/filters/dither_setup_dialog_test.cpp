// The dither set-up over a real player: Done hands a changed kind to the
// player (a running dither off and on again, dither that is off left off)
// and marks the gain settings, an unchanged switch touches nothing, Undo
// switches noise shaping on. Then the kind it set on the engine's output
// stage (the 32-bit build through the engine client, pumped into the file
// driver): a sine at -100 dBFS, under a 16-bit step, written as 16-bit
// integers is all zeros without dither, as sox's undithered conversion
// writes it, and dithered noise with it; written as floats the dither
// changes nothing.
#include "ui/dsp/filters/dither_setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../../sfxmini/file_render.h"
#include "kestrov/testing.h"
#include "player/player.h"
#include "player/state/settings_block.h"
#include "settings/setting_areas.h"
#include "sfx/mix.h"
#include "sfxmini/sfx_mini.h"
#include "text_fixture.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_screen_test.h"
#include "ui/dialogs/list_dialog_host.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

class DitherSetupDialogTest : public DialogScreenTest {
protected:
    void SetUp() override {
        DialogScreenTest::SetUp();
        player_ = new CPlayer();
        CDitherSetupDialog::Register(true);
    }
    void TearDown() override {
        host_->Frame();
        CDitherSetupDialog::Register(false);
        DeleteHost();
        delete player_;
        DialogScreenTest::TearDown();
    }
    CDitherSetupDialog* Open() {
        host_->settings.dither = player_->Settings().DitherType;
        auto* d = dynamic_cast<CDitherSetupDialog*>(DitherSetupDialog::Show());
        host_->Frame();
        return d;
    }
    void Flip(CDitherSetupDialog* d) {
        ASSERT_NE(nullptr, d->Switch());
        const int32_t v = d->Switch()->GetValue() != 0 ? 0 : 1;
        d->Switch()->SetValue(v, 1);
        CDitherSetupDialog::OnSwitch(v, d->Switch());
    }
    void Done(CDitherSetupDialog* d) {
        CDitherSetupDialog::OnDoneButton(0, d->GetClientLayer());
        host_->Frame();
    }

    CPlayer* player_ = nullptr;
};

TEST_F(DitherSetupDialogTest, DoneHandsAChangedKindToThePlayer) {
    struct Case {
        int32_t kind;
        bool on;
        bool flip;
        int32_t kindAfter;
        bool marked;
    } cases[] = {
        {1, true, true, 2, true},     // plain to noise-shaped, dither running
        {2, true, true, 1, true},     // and back
        {1, false, true, 2, true},    // dither off: only the kind
        {2, false, false, 2, false},  // nothing changed: nothing marked
        {1, true, false, 1, false},
    };
    for (const Case& c : cases) {
        player_->MutableSettings().DitherType = c.kind;
        player_->MutableDspOptions().ditherEnabled = c.on;
        player_->TakeDirtyAreas();
        CDitherSetupDialog* d = Open();
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.kind == 2 ? 1 : 0, d->Switch()->GetValue()) << "the switch shows the kind";
        if (c.flip) Flip(d);
        Done(d);
        EXPECT_EQ(c.kindAfter, player_->Settings().DitherType) << c.kind << " " << c.on;
        EXPECT_EQ(c.on, player_->DspOptions().ditherEnabled) << "dither stays as it was";
        EXPECT_EQ(c.marked, (player_->DirtyAreas() & (1u << settings::kAreaGain)) != 0) << c.kind;
        EXPECT_EQ(nullptr, FindOpenDialog(CDitherSetupDialog::kWindowId));
    }
}

TEST_F(DitherSetupDialogTest, UndoSwitchesNoiseShapingOnAndCancelDropsIt) {
    player_->MutableSettings().DitherType = 1;
    CDitherSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    CDitherSetupDialog::OnUndoButton(0, d->GetClientLayer());
    EXPECT_EQ(1, d->Switch()->GetValue());
    IDialogWindow::OnCancelButton(0, d->GetClientLayer());
    host_->Frame();
    EXPECT_EQ(1, player_->Settings().DitherType) << "Cancel hands nothing over";
}

// The engine's output of a -100 dBFS sine at `format_index` (3: 16-bit
// integers, 22: 64-bit floats) with dither `kind`, as ffmpeg reads it.
std::vector<double> RenderQuiet(const std::string& source, uint32_t format_index, uint32_t kind,
                                const std::string& target) {
    sfx::mini::System client;
    std::vector<double> out;
    if (client.InitializeBegin("dither", "_32", nullptr, nullptr, nullptr) != 0) return out;
    client.system->SetBasePath(nullptr);
    sfx::ISound* sound =
        client.CreateSound2D(source.c_str(), sfx::kSoundOpenShared | sfx::kSoundOpenSyncFill, 0,
                             "SRC<file>", 0, nullptr);
    if (sound != nullptr) {
        sfx::SAudioFormat format{};
        sound->GetFormat(&format);
        if (sfx_mini_testing::OpenWavOutput(client, format, format.sampleRate, format_index,
                                            target)) {
            client.masters[0]->SetDither(kind);
            sfx_mini_testing::PlayToEnd(client, sound, 100000);
            client.CloseBackend(0);
            out = sfx_mini_testing::SamplesOf(target);
        }
        sound->Release();
    }
    client.Shutdown();
    return out;
}

TEST_F(DitherSetupDialogTest, TheChosenDitherActsOnlyOnIntegerOutput) {
    const std::string dir = kt::MakeScratchFolder("/tmp/dither-XXXXXX");
    const std::string quiet = dir + "/quiet.wav", sox16 = dir + "/sox16.wav";
    ASSERT_TRUE(kt::Run({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e",
                         "floating-point", quiet, "synth", "0.5", "sine", "1000", "gain", "-100"}));
    ASSERT_TRUE(kt::Run({"sox", "-D", quiet, "-b", "16", "-e", "signed-integer", sox16}));
    const std::vector<double> reference = sfx_mini_testing::SamplesOf(sox16);
    ASSERT_FALSE(reference.empty());
    ASSERT_TRUE(std::all_of(reference.begin(), reference.end(), [](double v) { return v == 0; }))
        << "under a 16-bit step sox writes silence";

    // The dialog chooses noise shaping.
    player_->MutableSettings().DitherType = 1;
    CDitherSetupDialog* d = Open();
    ASSERT_NE(nullptr, d);
    Flip(d);
    Done(d);
    ASSERT_EQ(2, player_->Settings().DitherType);
    const auto kind = static_cast<uint32_t>(player_->Settings().DitherType);

    const std::vector<double> plain16 = RenderQuiet(quiet, 3, 0, dir + "/plain16.wav");
    const std::vector<double> dithered16 = RenderQuiet(quiet, 3, kind, dir + "/dither16.wav");
    ASSERT_FALSE(plain16.empty());
    ASSERT_EQ(plain16.size(), dithered16.size());
    EXPECT_TRUE(std::all_of(plain16.begin(), plain16.end(), [](double v) { return v == 0; }))
        << "without dither the engine writes silence, as sox does";
    const auto nonzero =
        std::count_if(dithered16.begin(), dithered16.end(), [](double v) { return v != 0; });
    EXPECT_GT(nonzero, static_cast<long>(dithered16.size() / 20)) << "dither noise in the steps";

    const std::vector<double> plainFloat = RenderQuiet(quiet, 22, 0, dir + "/plainf.wav");
    const std::vector<double> ditheredFloat = RenderQuiet(quiet, 22, kind, dir + "/ditherf.wav");
    ASSERT_FALSE(plainFloat.empty());
    EXPECT_EQ(plainFloat, ditheredFloat) << "float output is never dithered";
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace ovix::mp

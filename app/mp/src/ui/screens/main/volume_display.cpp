// The volume panel's value texts: each slider's value label shows the level
// it stands for, the volume and the playback gain in dB ("%+02.02f", -758
// for silence), the global gain in percent ("%d"). Labels the main screen
// does not have (no GUI, a label that could not be made) are skipped.
#include <cmath>
#include <cstdio>
#include <limits>

#include "ovixgfx/label.h"
#include "player/host/interface_screens.h"
#include "ui/screens/main/gain_scale.h"
#include "ui/screens/main/main_screen.h"

namespace ovix::mp {

namespace {

void ShowText(ovix::gfx::IGUITextLabel* label, const char* text) {
    if (label != nullptr) label->SetTextA(text, 0, 0);
}

}  // namespace

void CPlayerInterface::RefreshVolumeDisplay() {
    ui::SMainScreen& screen = ui::MainScreen();
    char text[32];
    std::snprintf(text, sizeof text, "%+02.02f",
                  ui::GainDb(InterfacePorts().PlayerDsp().MasterVolume()));
    ShowText(screen.volume.valueLabel, text);
    std::snprintf(text, sizeof text, "%+02.02f",
                  ui::GainDb(InterfacePorts().PlayerDsp().SoundGain()));
    ShowText(screen.preamp.valueLabel, text);
    std::snprintf(
        text, sizeof text, "%d",
        static_cast<int>(std::lround(InterfacePorts().PlayerDsp().VolumeLevel() * 100.0f)));
    ShowText(screen.global.valueLabel, text);
}

}  // namespace ovix::mp

// The volume panel's value texts: each slider's value label shows the level
// it stands for, the volume and the playback gain in dB ("%+02.02f", -758
// for silence), the global gain in percent ("%d"). Labels the main screen
// does not have (no GUI, a label that could not be made) are skipped.
#include <cmath>
#include <cstdio>
#include <limits>

#include "ovixgfx/label.h"
#include "player/host/screens_part.h"
#include "ui/screens/main/main_screen.h"

namespace ovix::mp {

namespace {

double ShownDb(float linear) {
    if (std::fabs(linear) <= std::numeric_limits<float>::min()) return -758.0;
    return 20.0 * std::log10(static_cast<double>(linear));
}

void ShowText(ovix::gfx::IGUITextLabel* label, const char* text) {
    if (label != nullptr) label->SetTextA(text, 0, 0);
}

}  // namespace

void CPlayerScreens::RefreshVolumeDisplay() {
    ui::SMainScreen& screen = ui::MainScreen();
    char text[32];
    std::snprintf(text, sizeof text, "%+02.02f", ShownDb(MasterVolume()));
    ShowText(screen.volume.valueLabel, text);
    std::snprintf(text, sizeof text, "%+02.02f", ShownDb(SoundGain()));
    ShowText(screen.preamp.valueLabel, text);
    std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(VolumeLevel() * 100.0f)));
    ShowText(screen.global.valueLabel, text);
}

}  // namespace ovix::mp

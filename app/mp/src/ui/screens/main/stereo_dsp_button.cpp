// The stereo stage's button: one button for the crossfeed or the surround,
// whichever the stereo DSP type selects, with that stage's label, its switch
// as the button's state and its set-up behind a long press.
#include "ovixgfx/button.h"
#include "ovixgfx/label.h"
#include "player/host/interface_screens.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_controls.h"
#include "ui/widgets/controls/builders.h"
#include "util/player_context.h"

namespace ovix::mp {

namespace {

constexpr int32_t kStereoCrossfeed = 0;
constexpr int32_t kStereoSurround = 1;

// The label's text: the key's localised text in capitals, as the builders
// give every button label.
void ShowKey(gfx::IGUITextLabel* label, const char* key) {
    if (label == nullptr) return;
    label->SetName(key);
    const std::string text = util::Texts().GetLocalizedText(key);
    const oxa::strings::fstring<unsigned short> wide = ui::UpperText(text.c_str(), nullptr);
    label->SetText(wide.data, wide.length(), 0);
}

}  // namespace

void CPlayerInterface::RefreshStereoDspButton(bool relabel) {
    if (InterfacePorts().GuiRoot() == nullptr) return;
    ui::SMainScreen& screen = ui::MainScreen();
    gfx::IGUIButton* button = screen.stereoDspButton;
    if (button == nullptr) return;
    const int32_t type = InterfacePorts().PlayerDsp().DspOptions().stereoDspType;
    if (relabel && type == kStereoSurround) {
        ShowKey(screen.stereoDspLabel, "LBL__SURROUND");
        button->SetValueCallback(&ui::OnSurroundButton);
    } else if (relabel && type == kStereoCrossfeed) {
        ShowKey(screen.stereoDspLabel, "LBL__CROSSFEED");
        button->SetValueCallback(&ui::OnCrossfeedButton);
    }
    if (type == kStereoSurround)
        button->SetValue(InterfacePorts().PlayerDsp().DspOptions().surroundEnabled ? 1 : 0, 0);
    else if (type == kStereoCrossfeed)
        button->SetValue(InterfacePorts().PlayerDsp().DspOptions().crossfeedEnabled ? 1 : 0, 0);
}

}  // namespace ovix::mp

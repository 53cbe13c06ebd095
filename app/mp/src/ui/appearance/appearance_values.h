// The appearance set-up's values: the 28 coloured elements of the look (the
// theme entry each is kept in, how it is kept, its default), the window data
// that loads them from the theme store and the player, writes back on Done
// only what differs and has the whole interface rebuilt once the dialog is
// gone, the slider maps of its four sliders, and the reading of typed values
// (a typed per cent or opacity is brought into its slider's range; a text
// that gives no finite number keeps the value before it).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_entries.h"
#include "uikit/theme_store.h"

namespace ovix::mp {
class CPlayerInterface;
}

namespace ovix::mp::general {

using SAppearanceFields = AppearanceSetupDialog::SFields;

// The elements in the order the window data keeps them.
enum EAppearanceElement : int32_t {
    kLookWindowBg = 0,
    kLookPanel,
    kLookForegroundL,
    kLookForegroundS,
    kLookForegroundA,
    kLookLabelBg,
    kLookButtonFg,
    kLookButtonBg,
    kLookButtonLabel,
    kLookButtonLed,
    kLookIconGroup,
    kLookIconItem,
    kLookListRow,
    kLookListSelected,
    kLookLabel1,
    kLookLabel2,
    kLookNowText,
    kLookNowTextBg,
    kLookNowFormat,
    kLookSlider,
    kLookSliderSelected,
    kLookSliderProgress,
    kLookSpectrumBars,
    kLookSpectrumTops,
    kLookSpectrumBottoms,
    kLookDspLine,
    kLookDspArea,
    kLookDspBackground,
    kLookElementCount,
};
static_assert(kLookElementCount == AppearanceSetupDialog::kColourElements);

// How an element is kept: four floats; one 24-bit colour (its opacity is
// not kept: it loads as 1); the player's panel colour (packed, loading with
// the top panel's opacity).
enum class ELookKind { kRgba, kPacked, kPanel };

struct SLookElement {
    const char* element;  // the theme file's element and id
    const char* id;
    ELookKind kind;
};
// Null for an index outside the table.
const SLookElement* LookElement(int32_t index);

// Colour arithmetic: a channel's byte is round(channel x 255), halves away
// from zero, above 255 taken as 255 (below 0 and NaN as 0); the 24-bit colour
// is red x 65536 + green x 256 + blue of the bytes.
int32_t ChannelByte(float channel);
uint32_t PackColour(const float rgba[4]);

// Loads every value and default from the theme store (the player keeps its
// panel colour, opacities and scales there).
void LoadAppearance(const CUITheme& theme, SAppearanceFields& f);
// Undo: the built-in values (font and bar 100 per cent, both opacities 0.7,
// every colour its default).
void ResetAppearance(SAppearanceFields& f);
// Done's comparison and writes: every value that differs from the theme's
// goes into it (the panel's through the player when there is one, which
// repaints both panels). True when anything differed; the caller saves.
bool ApplyAppearance(SAppearanceFields& f, CUITheme& theme, CPlayerInterface* player);

// The whole look changed: the platform hears that "Wallpaper" changed and
// gets "WIDGET_UI_UPDATED", and the next frame rebuilds the interface.
void NotifyLookChanged();

// The appearance set-up's window data: loads at every attach, Done applies
// and saves the theme, Undo resets and rebuilds the dialog; released after a
// Done that changed something it has the interface rebuilt.
class CAppearanceWindowData final : public AppearanceSetupDialog::CWindowData {
public:
    void OnAttach(IDialogWindow* dialog, uint32_t flags) override;
    void OnDone(IDialogWindow* dialog) override;
    void OnUndo(IDialogWindow* dialog) override;

protected:
    ~CAppearanceWindowData() override;
};

// The sliders' ranges and maps (positions 0 to 10000).
inline constexpr int32_t kFontSizeMin = 50, kFontSizeMax = 140;
inline constexpr int32_t kBarHeightMin = 100, kBarHeightMax = 250;
inline constexpr int32_t kSliderPositions = 10000;
int32_t FontSizeOfPosition(int32_t position);
int32_t PositionOfFontSize(int32_t size);
int32_t BarHeightOfPosition(int32_t position);
int32_t PositionOfBarHeight(int32_t height);
float OpacityOfPosition(int32_t position);
int32_t PositionOfOpacity(float opacity);

// A typed number: the text's decimal number (blanks around it allowed, as
// strtod reads it); false when the text gives no finite number.
bool ReadTypedNumber(const std::string& text, double& out);
// A typed value brought into [low, high]; `old` when the text gives no
// finite number.
int32_t TypedPercent(const std::string& text, int32_t old, int32_t low, int32_t high);
float TypedOpacity(const std::string& text, float old);

}  // namespace ovix::mp::general

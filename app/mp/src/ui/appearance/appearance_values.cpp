/*
 * Moves the look of the interface between the theme store and the editable fields of a dialog.
 * Attaching the window data fills the fields with current values and defaults; sliders and typed
 * text are then turned into field values by the conversion functions at the end. Done compares the
 * fields with the theme, writes the differences and saves, while Undo only overwrites fields. Two
 * tables and two slot lookups, all indexed by the same element number, decide where a colour lives
 * and in which form. The changed flag set by Done is read when the data is destroyed, and only
 * then is the interface told to rebuild.
 */
#include "ui/appearance/appearance_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

#include "oxalib/oxalcp/log.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/gui_build.h"
#include "player/ports/platform_callbacks.h"
#include "services/app_log.h"
#include "settings/setting_areas.h"
#include "util/player_context.h"

namespace ovix::mp::general {

namespace {

// Indexed by EAppearanceElement, so rows must stay in the enum's order. The kind must also agree
// with the slot lookups below: LoadAppearance dereferences RgbaSlot for a kRgba row and PackedSlot
// for a kPacked row without testing for null.
constexpr SLookElement kLookElements[kLookElementCount] = {
    {"color", "window_bg", ELookKind::kRgba},
    {"panel", "top", ELookKind::kPanel},
    {"color", "common_d", ELookKind::kPacked},
    {"color", "common_s", ELookKind::kPacked},
    {"color", "common_a", ELookKind::kPacked},
    {"color", "label_bg", ELookKind::kRgba},
    {"color", "button_fg", ELookKind::kRgba},
    {"color", "button_bg", ELookKind::kRgba},
    {"color", "button_label", ELookKind::kPacked},
    {"color", "button_led", ELookKind::kPacked},
    {"icon", "group", ELookKind::kRgba},
    {"icon", "item", ELookKind::kRgba},
    {"list", "default", ELookKind::kRgba},
    {"list", "select", ELookKind::kRgba},
    {"color", "label_1", ELookKind::kPacked},
    {"color", "label_2", ELookKind::kPacked},
    {"pnow", "text", ELookKind::kRgba},
    {"pnow", "text_bg", ELookKind::kRgba},
    {"pnow", "format", ELookKind::kRgba},
    {"slider", "default", ELookKind::kRgba},
    {"slider", "select", ELookKind::kRgba},
    {"slider", "progress", ELookKind::kRgba},
    {"spectrum", "bar_main", ELookKind::kRgba},
    {"spectrum", "bar_top", ELookKind::kRgba},
    {"spectrum", "bar_bottom", ELookKind::kRgba},
    {"dsp_graph", "line", ELookKind::kRgba},
    {"dsp_graph", "surface", ELookKind::kRgba},
    {"dsp_graph", "bg", ELookKind::kRgba},
};

// A default given as bytes and an opacity; a negative red names the theme
// store's built-in table entry in `entry` instead.
struct SLookDefault {
    int32_t r, g, b;
    float alpha;
    int32_t entry;
};
// LoadAppearance tests red for exactly this value; with it, the other numbers of the row are
// ignored and only the entry counts.
constexpr int32_t kStoreDefault = -1;
// Runs parallel to kLookElements, one row per element in the same order. For the panel row
// LoadAppearance first copies store entry 0 and then overwrites all four floats in its kPanel
// case.
constexpr SLookDefault kLookDefaults[kLookElementCount] = {
    {kStoreDefault, 0, 0, 0, kThemeWindowBg},
    {kStoreDefault, 0, 0, 0, 0},  // grey 0.4 at the top panel's opacity (below)
    {218, 222, 243, 1, 0},
    {115, 136, 215, 1, 0},
    {205, 1, 34, 1, 0},
    {0, 0, 0, 0.6f, 0},
    {kStoreDefault, 0, 0, 0, kThemeButtonFg},
    {kStoreDefault, 0, 0, 0, kThemeButtonBg},
    {179, 189, 234, 1, 0},
    {223, 0, 0, 1, 0},
    {218, 222, 243, 0.8f, 0},
    {115, 136, 215, 0.5f, 0},
    {0, 0, 0, 0.8f, 0},
    {115, 136, 215, 0.4f, 0},
    {155, 154, 160, 1, 0},
    {179, 189, 234, 1, 0},
    {kStoreDefault, 0, 0, 0, kThemeNowText},
    {kStoreDefault, 0, 0, 0, kThemeNowTextBg},
    {kStoreDefault, 0, 0, 0, kThemeNowFormat},
    {96, 121, 159, 0.8f, 0},
    {122, 145, 175, 0.8f, 0},
    {237, 239, 250, 0.95f, 0},
    {218, 222, 243, 1, 0},
    {205, 1, 34, 1, 0},
    {115, 136, 215, 1, 0},
    {kStoreDefault, 0, 0, 0, kThemeDspLine},
    {kStoreDefault, 0, 0, 0, kThemeDspSurface},
    {kStoreDefault, 0, 0, 0, kThemeDspBackground},
};

constexpr float kByteToChannel = 1.0f / 255.0f;
constexpr float kPanelGrey = CUITheme::kDefaultPanelGrey;
constexpr float kDefaultOpacity = CUITheme::kDefaultPanelAlpha;

// The theme's four floats of an RGBA element, null for the others.
float* RgbaSlot(CUITheme& t, int32_t i) {
    // Returns a pointer into the theme itself, so writing through it changes the theme at once.
    // Null for packed elements and the panel is what lets ApplyAppearance move on to PackedSlot.
    switch (i) {
        case kLookWindowBg:
            return t.colourTable[kThemeWindowBg];
        case kLookLabelBg:
            return t.labelBg;
        case kLookButtonFg:
            return t.colourTable[kThemeButtonFg];
        case kLookButtonBg:
            return t.colourTable[kThemeButtonBg];
        case kLookIconGroup:
            return t.iconGroup;
        case kLookIconItem:
            return t.iconItem;
        case kLookListRow:
            return t.listDefault;
        case kLookListSelected:
            return t.listSelected;
        case kLookNowText:
            return t.colourTable[kThemeNowText];
        case kLookNowTextBg:
            return t.colourTable[kThemeNowTextBg];
        case kLookNowFormat:
            return t.colourTable[kThemeNowFormat];
        case kLookSlider:
            return t.sliderDefault;
        case kLookSliderSelected:
            return t.sliderSelected;
        case kLookSliderProgress:
            return t.sliderProgress;
        case kLookSpectrumBars:
            return t.spectrumMain;
        case kLookSpectrumTops:
            return t.spectrumTop;
        case kLookSpectrumBottoms:
            return t.spectrumBottom;
        case kLookDspLine:
            return t.colourTable[kThemeDspLine];
        case kLookDspArea:
            return t.colourTable[kThemeDspSurface];
        case kLookDspBackground:
            return t.colourTable[kThemeDspBackground];
        default:
            return nullptr;
    }
}

uint32_t* PackedSlot(CUITheme& t, int32_t i) {
    // The panel is in neither lookup; it gets null here too, because ApplyAppearance handles it
    // separately.
    switch (i) {
        case kLookForegroundL:
            return &t.textColour;
        case kLookForegroundS:
            return &t.accentColour;
        case kLookForegroundA:
            return &t.alertColour;
        case kLookButtonLabel:
            return &t.buttonLabelColour;
        case kLookButtonLed:
            return &t.buttonLedColour;
        case kLookLabel1:
            return &t.label1Colour;
        case kLookLabel2:
            return &t.label2Colour;
        default:
            return nullptr;
    }
}

void SetBytes(float out[4], int32_t r, int32_t g, int32_t b, float alpha) {
    out[0] = static_cast<float>(r) * kByteToChannel;
    out[1] = static_cast<float>(g) * kByteToChannel;
    out[2] = static_cast<float>(b) * kByteToChannel;
    // Alpha is already a fraction from 0 to 1 and is not scaled like the bytes.
    out[3] = alpha;
}

bool SameRgba(const float a[4], const float b[4]) {
    // Exact comparison is enough: an unedited colour was copied float for float from its slot, so
    // it compares equal. A NaN channel would always count as different.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Rounds a finite value into [low, high]; NaN gives `low`.
int32_t RoundInto(double v, int32_t low, int32_t high) {
    // Written as a negation so that NaN, which fails every comparison, takes this branch. Both
    // limits are tested before lround, which keeps its argument within the int32_t range.
    if (!(v >= low)) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(std::lround(v));
}

// Whether a decimal number (digits, an optional point and fraction, an
// optional exponent) is 1 or more in magnitude, without converting it.
bool MagnitudeAboveOne(const char* p, const char* end) {
    // Finds the power of ten of the first nonzero digit and adds the exponent. For "0.05e3" there
    // are no integer digits and one zero after the point, giving -2; adding 3 gives 1, so the
    // number (50) is at least 1.
    int64_t integer_digits = 0, leading_zeros = 0;
    bool nonzero = false, point = false;
    for (; p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'); ++p) {
        if (*p == '.') {
            point = true;
        } else if (!point) {
            // Zeros ahead of the first nonzero integer digit are not counted, so "007" has one
            // integer digit.
            if (nonzero || *p != '0') nonzero = true, ++integer_digits;
        } else if (!nonzero) {
            if (*p == '0')
                ++leading_zeros;
            else
                nonzero = true;
        }
    }
    int64_t exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        // The cap of 2^40 keeps the next multiplication by ten within int64_t however many
        // exponent digits are typed.
        for (; p < end && std::isdigit(static_cast<unsigned char>(*p)); ++p)
            exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t{1} << 40);
        if (negative) exponent = -exponent;
    }
    // Zero stays zero under any exponent, so "0e999" is not above one.
    if (!nonzero) return false;
    const int64_t magnitude = integer_digits > 0 ? integer_digits - 1 : -(leading_zeros + 1);
    return magnitude + exponent >= 0;
}

}  // namespace

const SLookElement* LookElement(int32_t index) {
    return index >= 0 && index < kLookElementCount ? &kLookElements[index] : nullptr;
}

int32_t ChannelByte(float channel) {
    // Also catches NaN, which is not greater than 0.
    if (!(channel > 0)) return 0;
    const float scaled = channel * 255.0f;
    // Tested before rounding so that an infinite or huge channel never reaches lround. A channel
    // of 0.5 scales to 127.5 and gives 128.
    if (scaled >= 255.0f) return 255;
    return static_cast<int32_t>(std::lround(scaled));
}

// The fourth float is ignored. For example, channels 1, 0.5 and 0 give bytes 255, 128 and 0,
// packed as 0xFF8000.
uint32_t PackColour(const float rgba[4]) {
    return static_cast<uint32_t>(ChannelByte(rgba[0])) << 16 |
           static_cast<uint32_t>(ChannelByte(rgba[1])) << 8 |
           static_cast<uint32_t>(ChannelByte(rgba[2]));
}

void LoadAppearance(const CUITheme& theme, SAppearanceFields& f) {
    // The slots are read only; the accessors take the store as writable.
    auto& t = const_cast<CUITheme&>(theme);
    // A scale of 1.25 loads as 125. The limits only guard the integer conversion: a scale outside
    // the slider's range is kept as it is, not pulled into it.
    f.fontSize = RoundInto(static_cast<double>(t.fontScale) * 100.0, INT32_MIN, INT32_MAX);
    f.barHeight = RoundInto(static_cast<double>(t.progressScale) * 100.0, INT32_MIN, INT32_MAX);
    // Remembered so that ApplyAppearance can tell an edit from rounding: a scale of 1.004 loads as
    // 100, and writing 100 back unedited would turn it into 1.
    f.loadedFontSize = f.fontSize;
    f.loadedBarHeight = f.barHeight;
    f.topOpacity = t.panelAlphaTop;
    f.bottomOpacity = t.panelAlphaBottom;
    for (int32_t i = 0; i < kLookElementCount; ++i) {
        // Index 0 of each pair is the colour being edited, index 1 its default, which
        // ResetAppearance copies over it.
        float* current = f.colours[i][0];
        float* standard = f.colours[i][1];
        const SLookDefault& d = kLookDefaults[i];
        if (d.r == kStoreDefault)
            std::copy(t.defaultTable[d.entry], t.defaultTable[d.entry] + 4, standard);
        else
            SetBytes(standard, d.r, d.g, d.b, d.alpha);
        switch (kLookElements[i].kind) {
            case ELookKind::kRgba: {
                const float* slot = RgbaSlot(t, i);
                std::copy(slot, slot + 4, current);
                break;
            }
            case ELookKind::kPacked:
                UnpackColour(*PackedSlot(t, i), 1.0f, current);
                break;
            case ELookKind::kPanel:
                // Shown and picked with the top panel's opacity.
                UnpackColour(PackColour(t.panelColour), t.panelAlphaTop, current);
                std::fill(standard, standard + 3, kPanelGrey);
                // This opacity is for display only. ApplyAppearance packs the panel colour, which
                // drops it, and takes the real opacity from topOpacity.
                standard[3] = t.panelAlphaTop;
                break;
        }
    }
}

// Touches the fields only; the theme keeps its values until ApplyAppearance runs.
void ResetAppearance(SAppearanceFields& f) {
    f.fontSize = 100;
    f.barHeight = 100;
    f.topOpacity = kDefaultOpacity;
    f.bottomOpacity = kDefaultOpacity;
    for (auto& pair : f.colours) std::copy(pair[1], pair[1] + 4, pair[0]);
}

bool ApplyAppearance(SAppearanceFields& f, CUITheme& theme, CPlayerInterface* player) {
    bool differed = false;
    // A per cent that was not edited keeps the scale it came from, which no
    // per cent may give exactly.
    if (f.fontSize != f.loadedFontSize) {
        const float scale = static_cast<float>(f.fontSize) * 0.01f;
        // An edited per cent is still compared with the theme, so moving a slider away and back to
        // a matching scale does not count as a change.
        if (scale != theme.fontScale) theme.fontScale = scale, differed = true;
    }
    if (f.barHeight != f.loadedBarHeight) {
        const float scale = static_cast<float>(f.barHeight) * 0.01f;
        if (scale != theme.progressScale) theme.progressScale = scale, differed = true;
    }
    // Compared as 24-bit colours, so differences smaller than a byte step and the opacity do not
    // count.
    const uint32_t panel = PackColour(f.colours[kLookPanel][0]);
    if (panel != PackColour(theme.panelColour)) {
        if (player != nullptr) {
            player->SetPanelColor(panel);
        } else {
            float rgba[4];
            UnpackColour(panel, 1.0f, rgba);
            // Only three floats are copied, since the panels' opacities are kept in their own
            // theme fields.
            std::copy(rgba, rgba + 3, theme.panelColour);
        }
        differed = true;
    }
    for (int32_t i = 0; i < kLookElementCount; ++i) {
        const float* current = f.colours[i][0];
        if (float* slot = RgbaSlot(theme, i)) {
            if (SameRgba(slot, current)) continue;
            std::copy(current, current + 4, slot);
            differed = true;
        } else if (uint32_t* packed = PackedSlot(theme, i)) {
            // The edited floats are reduced to bytes before comparing, because the theme holds
            // only the packed form; an opacity picked for such an element is lost here.
            const uint32_t value = PackColour(current);
            if (value == *packed) continue;
            *packed = value;
            differed = true;
        }
    }
    // Goes through the player when there is one, as the panel colour does, and writes the theme
    // directly otherwise.
    const auto storeAlpha = [&](bool top, float opacity) {
        if (player != nullptr)
            player->SetPanelAlpha(top, opacity);
        else
            (top ? theme.panelAlphaTop : theme.panelAlphaBottom) = opacity;
        differed = true;
    };
    if (f.topOpacity != theme.panelAlphaTop) storeAlpha(true, f.topOpacity);
    if (f.bottomOpacity != theme.panelAlphaBottom) storeAlpha(false, f.bottomOpacity);
    return differed;
}

void NotifyLookChanged() {
    platform::NotifySettingChanged("Wallpaper");
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->InterfacePorts().PlayerHost().PostPlatformMessage("WIDGET_UI_UPDATED", false);
    // Requested even without a running player; only the widget message depends on one.
    ui::SetRebuildRequested(true);
}

void CAppearanceWindowData::OnAttach(IDialogWindow*, uint32_t) {
    // Fresh and kept data alike show the current look.
    if (const CUITheme* theme = GetThemeStore()) LoadAppearance(*theme, fields);
}

void CAppearanceWindowData::OnDone(IDialogWindow*) {
    CUITheme* theme = GetThemeStore();
    if (theme == nullptr) return;
    fields.changed = ApplyAppearance(fields, *theme, GetRunningPlayerPart<CPlayerInterface>());
    if (!fields.changed) return;
    // Reached only when something differed. A failed save is just logged: the theme in memory has
    // already changed, so the changed flag stays set and the interface is still rebuilt.
    const bool saved = theme->Save();
    if (oxalcp::CLog* log = util::GetLogger())
        log->information("MP", "appearance applied, theme %s %s", theme->ThemeFile().c_str(),
                         saved ? "saved" : "not saved");
}

void CAppearanceWindowData::OnUndo(IDialogWindow* dialog) {
    ResetAppearance(fields);
    if (dialog != nullptr) dialog->Rebuild();
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->InterfacePorts().OnUserActivity();
}

CAppearanceWindowData::~CAppearanceWindowData() {
    // An Undo or edit that was never followed by Done does not set the flag, so it causes no
    // notification by itself.
    if (fields.changed) NotifyLookChanged();
}

int32_t FontSizeOfPosition(int32_t position) {
    // Position 0 gives 50, 5000 gives 95 and 10000 gives 140.
    return RoundInto(position * 0.009 + 50, INT32_MIN, INT32_MAX);
}

int32_t PositionOfFontSize(int32_t size) {
    // Inverse of the map above: 100 lands on 5556, which maps back to 100.004 and rounds to 100.
    // Sizes outside the slider's range stop at its ends.
    return RoundInto(size * 111.111115 - 5555.5557, 0, kSliderPositions);
}

int32_t BarHeightOfPosition(int32_t position) {
    // Position 0 gives 100, 5000 gives 175 and 10000 gives 250.
    return RoundInto(position * 0.015 + 100, INT32_MIN, INT32_MAX);
}

int32_t PositionOfBarHeight(int32_t height) {
    // A height of 101 gives position 67, which maps back to 101. Heights below 100 sit at position
    // 0.
    return RoundInto(height * 66.66667 - 6666.667, 0, kSliderPositions);
}

float OpacityOfPosition(int32_t position) {
    return std::clamp(static_cast<float>(position) * 0.0001f, 0.0f, 1.0f);
}

int32_t PositionOfOpacity(float opacity) {
    // An opacity of 0.7 gives 7000; NaN gives 0.
    return RoundInto(static_cast<double>(opacity) * 10000.0, 0, kSliderPositions);
}

bool ReadTypedNumber(const std::string& text, double& out) {
    // Read as the C locale writes numbers, whatever the process's locale.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // std::from_chars does not accept a leading plus, so it is skipped first.
    if (p < end && *p == '+') ++p;
    double v = 0;
    const auto [stop, error] = std::from_chars(p, end, v);
    // The whole text must be consumed, so "12px" is refused, as is a text of blanks only.
    if (stop != end || p == end) return false;
    // from_chars leaves v unchanged on overflow and underflow alike, so the text itself has to
    // tell them apart. "1e999" becomes the largest double, which the callers clamp to their upper
    // limit, and "1e-999" becomes 0.
    if (error == std::errc::result_out_of_range) {
        // A number past the double's range saturates: its largest value
        // above 1 in magnitude, 0 below.
        const bool negative = *p == '-';
        out = MagnitudeAboveOne(negative ? p + 1 : p, end)
                  ? (negative ? -std::numeric_limits<double>::max()
                              : std::numeric_limits<double>::max())
                  : 0.0;
        return true;
    }
    // "inf" and "nan" give no finite number.
    if (error != std::errc() || !std::isfinite(v)) return false;
    // The output is written only when true is returned.
    out = v;
    return true;
}

int32_t TypedPercent(const std::string& text, int32_t old, int32_t low, int32_t high) {
    double v = 0;
    if (!ReadTypedNumber(text, v)) return old;
    // With limits 50 and 140, "99.5" gives 100 and "200" gives 140. The old value returned above
    // is not clamped.
    return RoundInto(v, low, high);
}

float TypedOpacity(const std::string& text, float old) {
    double v = 0;
    if (!ReadTypedNumber(text, v)) return old;
    // The text is read as a fraction, not a per cent: "0.7" gives 0.7, while "70" is clamped to 1.
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace ovix::mp::general

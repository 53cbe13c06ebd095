// The theme store: the colours of the current theme that the screens read
// when they make their objects, the theme file they come from, and the
// theme's values kept for the player (control panel, font and progress-bar
// scales, equaliser band colours). One instance lives from the global
// services' creation to their destruction in the themes slot
// (services/global_services.h), made by the factory uikit/install.h installs.
//
// Theme files are XML ("theme" root, format version 5). They are read from
// the player's data folder, else from its media folder (the shipped ones),
// and written to the data folder only; both folders come from the media
// sources' host (fs/sources_host.h). A theme is written to a new file beside
// the old one and renamed over it once complete, so a failed write leaves
// the old file as it was.
//
// Threads: the main thread under the player's lock; the colours are plain
// values without a lock of their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "services/global_services.h"
#include "util/player_context.h"

class TiXmlDocument;
class TiXmlElement;

namespace ovix::mp {

// Entries of the theme colour table (RGBA each). Entries 2 and 4 are derived
// from the text and accent colours on every load; the odd ones between are
// not named by the theme file and stay as the defaults leave them.
enum EThemeEntry : uint32_t {
    kThemeDspLine = 0,        // "dsp_graph" "line"
    kThemeDspSurface = 1,     // "dsp_graph" "surface"
    kThemeTextSoft = 2,       // "common_d" at alpha 0.6
    kThemeAccentSoft = 4,     // "common_s" at alpha 0.4 (plot grid lines)
    kThemeDspBackground = 6,  // "dsp_graph" "bg"
    kThemeNowText = 8,        // "pnow" "text"
    kThemeNowTextBg = 9,      // "pnow" "text_bg"
    kThemeNowFormat = 10,     // "pnow" "format"
    kThemeButtonFg = 12,      // "color" "button_fg"
    kThemeButtonBg = 14,      // "color" "button_bg"
    kThemeWindowBg = 16,      // "color" "window_bg"
    kThemeTableSize = 18,
};

// Rating colours 0 to 5.
inline constexpr int kThemeRatingCount = 6;
// Equaliser bands 0 to 59.
inline constexpr int32_t kThemeLastEqBand = 59;

// The line and area colour of one equaliser band, RGBA.
struct SEqBandColours {
    float line[4] = {0, 0, 0, 0};
    float area[4] = {0, 0, 0, 0};
};

class CUITheme final : public util::IGlobalService {
public:
    // The format version the store writes; files of other versions are
    // brought to it when loaded.
    static constexpr int32_t kThemeFormatVersion = 5;
    static constexpr const char* kDefaultThemeFile = "theme.xml";
    static constexpr const char* kDefaultThemeName = "Default";

    // The built-in look, in force until a theme file overrides it.
    static constexpr uint32_t kDefaultTextColour = util::kBuiltInTextColour;  // "common_d"
    static constexpr uint32_t kDefaultAccentColour = 0x7388D7;                // "common_s"
    static constexpr uint32_t kDefaultAlertColour = 0xCD0122;                 // "common_a"
    static constexpr uint32_t kDefaultLabel1Colour = 0x9B9AA0;                // "label_1"
    static constexpr uint32_t kDefaultLabel2Colour = 0xB3BDEA;                // "label_2"
    static constexpr float kGridAlpha = 0.4f;
    static constexpr uint32_t kDefaultButtonLabelColour = 0xB3BDEA;  // "button_label"
    static constexpr uint32_t kDefaultButtonLedColour = 0xDF0000;    // "button_led"

    // The player's control panel colour starts grey; it belongs to the
    // player's own look, so a reset of the theme keeps it.
    static constexpr float kDefaultPanelGrey = 0.4f;

    // Zeroes the store, then sets the built-in look; current file
    // "theme.xml", name "Default".
    CUITheme() { ResetDefaults(); }

    // Back to the built-in colours (the panel colour, the scales and the
    // band colours are the player's and stay).
    void ResetDefaults();

    // Makes `file` the current theme file (a plain file name: one with a
    // folder part, "." or ".." is refused, in the log, and nothing
    // changes); the same name does nothing. With `load` the new file is
    // loaded at once.
    void SetThemeFile(const std::string& file, bool load);
    const std::string& ThemeFile() const { return themeFile_; }

    // Resets to the defaults and reads the current file (data folder, else
    // media folder). True when a theme file was found and read. Without one
    // the defaults stay (the log says so), and the default file "theme.xml"
    // is written with
    // them by the background writer (its readers wait for it); a file of
    // another format version is written again as version 5. A data-folder
    // file that does not parse as a theme is first kept beside as
    // "<file>.bad" (fs/damaged_files.h); one that cannot be moved is read
    // past and never written over.
    bool Load();
    // Writes the current colours as the current file in the data folder.
    // False when there is no data folder or the file could not be written
    // whole; the old file then stays as it was.
    bool Save();

    // Parses folder + file (with `mediaFallback`, the media folder + file
    // when that fails) into `document`; the root "theme" element or null.
    // `version` 0 and `timestamp` -1 when the root does not say; `name` is
    // set only when the root has one.
    TiXmlElement* ReadThemeHeader(TiXmlDocument& document, int32_t& version, int64_t& timestamp,
                                  std::string& name, const std::string& folder,
                                  const std::string& file, bool mediaFallback);
    // Gives the theme in folder + file (media fallback) the name `newName`
    // and writes it to folder + file; true when written.
    bool RenameThemeFile(const std::string& newName, const std::string& folder,
                         const std::string& file);
    // Copies the shipped built-in themes into the data folder: an existing
    // copy stays when the data version is above 8 or when the user changed
    // it; an unchanged copy of a shipped version is replaced, and a damaged
    // one is kept beside as "<name>.bad" and replaced.
    void InstallBuiltInThemes(int32_t dataVersion);

    // The theme's name as shown.
    std::string themeName = kDefaultThemeName;

    // The theme colour table the widgets read, and the defaults it is reset
    // to.
    float colourTable[kThemeTableSize][4] = {};
    float defaultTable[kThemeTableSize][4] = {};

    // Packed RGB slots (red in bits 16-23, green 8-15, blue 0-7).
    uint32_t textColour = kDefaultTextColour;      // "common_d"
    uint32_t accentColour = kDefaultAccentColour;  // "common_s"
    uint32_t alertColour = kDefaultAlertColour;    // "common_a"
    uint32_t label1Colour = kDefaultLabel1Colour;  // "label_1"
    uint32_t label2Colour = kDefaultLabel2Colour;  // "label_2"
    // Button label and LED colours; the busy indicators take them.
    uint32_t buttonLabelColour = kDefaultButtonLabelColour;
    uint32_t buttonLedColour = kDefaultButtonLedColour;

    // RGBA slots.
    float labelBg[4] = {};
    float widgetButtonFg[4] = {};
    float widgetLabel[4] = {};
    float widgetLabelBg[4] = {};
    float widgetBg[4] = {};
    float sliderDefault[4] = {};
    float sliderSelected[4] = {};
    float sliderProgress[4] = {};
    float spectrumMain[4] = {};
    float spectrumTop[4] = {};
    float spectrumBottom[4] = {};
    float iconGroup[4] = {};
    float iconItem[4] = {};
    float listDefault[4] = {};
    float listSelected[4] = {};
    float rating[kThemeRatingCount][4] = {};

    // The player's values the theme carries. Panel colour, RGBA in 0..1
    // (the theme sets its colour; its alpha stays 1), with the alphas of the
    // top and bottom panels (the player's built-in 0.7 until a theme sets
    // them). The panels are tinted from these.
    static constexpr float kDefaultPanelAlpha = 0.7f;
    float panelColour[4] = {kDefaultPanelGrey, kDefaultPanelGrey, kDefaultPanelGrey, 1};
    float panelAlphaTop = kDefaultPanelAlpha;
    float panelAlphaBottom = kDefaultPanelAlpha;
    float fontScale = 1.0f;
    float progressScale = 1.0f;
    std::map<int32_t, SEqBandColours> eqBandColours;

    // Grid-line colour of plots, RGBA: the accent colour at alpha 0.4.
    float* GridColour() { return colourTable[kThemeAccentSoft]; }
    const float* GridColour() const { return colourTable[kThemeAccentSoft]; }

private:
    // Save, or with `inBackground` the same file handed to the background
    // writer (util/file_replace.h): true once it is handed over.
    bool Save(bool inBackground);

    std::string themeFile_ = kDefaultThemeFile;
};

// The built-in colour words and vectors, and the built-in colour table
// (entries the theme file never names are left as they are).
void SetDefaultThemeColours(CUITheme& theme);
void SetDefaultThemeTable(CUITheme& theme);

// The theme store, or null outside the services' life.
CUITheme* GetThemeStore();
// The store's theme, or the built-in look while there is no store; and a
// colour of its table, copied.
const CUITheme& CurrentTheme();
void CurrentThemeColour(uint32_t entry, float out[4]);
// The current theme's text colour: the store's, or the built-in one while
// there is none (what the localisation seam answers once this area is
// installed).
uint32_t GetThemeStoreTextColour();
// The store's load and installation for the settings load and the data
// fix-ups; false while there is no store.
bool LoadStoreTheme();
bool InstallStoreThemes(int32_t dataVersion);

// A file name without a folder part ("." and ".." are none): what the
// settings and the theme list may name, so a stored name never reaches
// outside the theme folders.
bool IsPlainThemeFileName(const std::string& name);

// The three bytes of a packed colour as floats in 0..1, with the alpha.
void UnpackColour(uint32_t rgb, float alpha, float out[4]);

// Writes `bytes` as the file `path`: into a new file in the same folder,
// renamed over `path` once written, flushed and closed (taking the old
// file's permission bits). False when any step failed; the new file is then
// removed and an old file at `path` is left untouched.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

}  // namespace ovix::mp

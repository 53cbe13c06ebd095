#include "uikit/theme_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "fs/damaged_files.h"
#include "fs/file_utils.h"
#include "fs/sources_host.h"
#include "oxalib/fs.h"
#include "oxalib/fstring.h"
#include "services/app_log.h"
#include "util/documents/xml.h"
#include "util/files/file_replace.h"

namespace ovix::mp {

namespace {

// A byte of a colour channel as a float.
constexpr float kByteToFloat = 0.003921569f;

// The built-in themes copied into the data folder, and the CRC-32 of every
// version of them that was shipped: a copy with one of these values is the
// user's unchanged copy and may be replaced by the current one.
constexpr const char* kBuiltInThemes[] = {"theme_grey.xml", "theme_light.xml"};
constexpr uint32_t kShippedThemeCrcs[] = {
    0xF451397F,  // theme_grey.xml, first version
    0xC7D2252A,  // theme_light.xml, first version
};
// From this data version on the copies are never replaced.
constexpr int32_t kLastReplacingDataVersion = 8;

std::string Join(const std::string& folder, const std::string& file) {
    if (folder.empty() || folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

std::string DataFolder() { return fs::SourcesHost().GetProductDataFolder(); }
std::string MediaFolder() { return fs::SourcesHost().GetMediaFolder(); }

void SetRgba(float out[4], int r, int g, int b, float alpha) {
    out[0] = static_cast<float>(r) / 255.0f;
    out[1] = static_cast<float>(g) / 255.0f;
    out[2] = static_cast<float>(b) / 255.0f;
    out[3] = alpha;
}

void Copy(const float from[4], float to[4]) { std::copy(from, from + 4, to); }

// A WCAG 2.0 channel made linear.
double Linear(double c) { return std::pow((c + 0.055) / 1.055, 2.4); }

// The accent of the plots: the base colour pushed away from its relative
// luminance by a quarter, so lines stand out on the dark background.
void DerivedAccent(float out[3]) {
    const double base[3] = {0.40954912, 0.3666667, 0.8431373};
    const double y = 0.2126 * Linear(base[0]) + 0.7152 * Linear(base[1]) + 0.0722 * Linear(base[2]);
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(y + 1.25 * (base[i] - y));
}

// A decimal number with at least one digit (after blanks and a sign).
bool ParseIndex(const char* text, int32_t& out) {
    if (text == nullptr) return false;
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    out = oxa::strings::dec_to_int32(text);
    return true;
}

float Clamp01(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f); }

// An RGB attribute: hexadecimal up to the first other character. A value
// that does not begin with a hexadecimal digit ("#1E90FF", "red") is no
// colour: read as 0 it would draw texts black on the dark screens, so the
// slot keeps what it had and the log names the element (the document's
// value is the theme file's name, which Load sets).
bool ReadRgb(const TiXmlElement& element, const char* rgbName, uint32_t& out) {
    const char* rgb = element.Attribute(rgbName);
    if (rgb == nullptr) return false;
    if (std::isxdigit(static_cast<unsigned char>(rgb[0])) == 0) {
        const TiXmlDocument* document = element.GetDocument();
        const char* id = element.Attribute("id");
        util::LogWarning("MP", "theme %s: %s \"%s\" %s=\"%s\" is no colour, the default kept",
                         document != nullptr ? document->Value() : "", element.Value(),
                         id != nullptr ? id : "", rgbName, rgb);
        return false;
    }
    out = oxa::strings::hex_to_uint32(rgb) & 0xFFFFFF;
    return true;
}

// "rgb" (see ReadRgb) and the alpha; false without a colour in "rgb", and
// the colour is left alone.
bool ReadColour(const TiXmlElement& element, const char* rgbName, const char* alphaName,
                float defaultAlpha, float out[4]) {
    uint32_t value = 0;
    if (!ReadRgb(element, rgbName, value)) return false;
    const char* alpha = element.Attribute(alphaName);
    out[3] = Clamp01(alpha != nullptr ? oxa::strings::to_float(alpha) : defaultAlpha);
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<float>((value >> (16 - 8 * i)) & 0xFF) * kByteToFloat;
    }
    return true;
}

int ChannelByte(float v) {
    if (!(v > 0)) return 0;
    return std::min(static_cast<int>(std::lround(v * 255.0f)), 255);
}

std::string Hex(uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFF);
    return text;
}

std::string Fixed(const char* format, float v) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(v));
    return text;
}

std::string PackedHex(const float c[4]) {
    return Hex(static_cast<uint32_t>(ChannelByte(c[0]) << 16 | ChannelByte(c[1]) << 8 |
                                     ChannelByte(c[2])));
}

void WriteColour(TiXmlElement& element, const char* rgbName, const char* alphaName,
                 const float c[4]) {
    element.SetAttribute(rgbName, PackedHex(c).c_str());
    element.SetAttribute(alphaName, Fixed("%.03f", c[3]).c_str());
}

// A theme slot the file names by element and id: RGBA or packed RGB.
struct SSlot {
    const char* element;
    const char* id;
    float* rgba;
    uint32_t* packed;
};

// Every plain colour slot, in the order the file is written.
std::vector<SSlot> Slots(CUITheme& t) {
    float(&table)[kThemeTableSize][4] = t.colourTable;
    return {
        {"slider", "default", t.sliderDefault, nullptr},
        {"slider", "select", t.sliderSelected, nullptr},
        {"slider", "progress", t.sliderProgress, nullptr},
        {"spectrum", "bar_main", t.spectrumMain, nullptr},
        {"spectrum", "bar_top", t.spectrumTop, nullptr},
        {"spectrum", "bar_bottom", t.spectrumBottom, nullptr},
        {"dsp_graph", "line", table[kThemeDspLine], nullptr},
        {"dsp_graph", "surface", table[kThemeDspSurface], nullptr},
        {"dsp_graph", "bg", table[kThemeDspBackground], nullptr},
        {"pnow", "text", table[kThemeNowText], nullptr},
        {"pnow", "text_bg", table[kThemeNowTextBg], nullptr},
        {"pnow", "format", table[kThemeNowFormat], nullptr},
        {"color", "window_bg", table[kThemeWindowBg], nullptr},
        {"color", "common_d", nullptr, &t.textColour},
        {"color", "common_s", nullptr, &t.accentColour},
        {"color", "common_a", nullptr, &t.alertColour},
        {"color", "label_1", nullptr, &t.label1Colour},
        {"color", "label_2", nullptr, &t.label2Colour},
        {"color", "label_bg", t.labelBg, nullptr},
        {"color", "button_fg", table[kThemeButtonFg], nullptr},
        {"color", "button_bg", table[kThemeButtonBg], nullptr},
        {"color", "button_label", nullptr, &t.buttonLabelColour},
        {"color", "button_led", nullptr, &t.buttonLedColour},
        {"color", "widget_button_fg", t.widgetButtonFg, nullptr},
        {"color", "widget_label", t.widgetLabel, nullptr},
        {"color", "widget_label_bg", t.widgetLabelBg, nullptr},
        {"color", "widget_bg", t.widgetBg, nullptr},
        {"icon", "group", t.iconGroup, nullptr},
        {"icon", "item", t.iconItem, nullptr},
        {"list", "default", t.listDefault, nullptr},
        {"list", "select", t.listSelected, nullptr},
    };
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void ApplyElement(CUITheme& t, const TiXmlElement& element) {
    const char* tag = element.Value();
    const char* id = element.Attribute("id");
    if (tag == nullptr || id == nullptr) return;
    if (Is(tag, "font")) {
        const char* scale = element.Attribute("scale");
        if (!Is(id, "default") || scale == nullptr) return;
        const float value = oxa::strings::to_float(scale);
        // A scale of zero or less would draw no text at all.
        if (std::isfinite(value) && value > 0) t.fontScale = value;
        return;
    }
    if (Is(tag, "panel")) {
        float colour[4];
        if (Is(id, "metadata_pn_bg")) {
            ReadColour(element, "rgb", "a", 1.0f, t.colourTable[kThemeNowTextBg]);
        } else if (Is(id, "top") || Is(id, "bottom")) {
            if (!ReadColour(element, "rgb", "a", 1.0f, colour)) return;
            // Both panels share one colour; each has its own alpha.
            std::copy(colour, colour + 3, t.panelColour);
            (Is(id, "top") ? t.panelAlphaTop : t.panelAlphaBottom) = colour[3];
        }
        return;
    }
    if (Is(tag, "rating")) {
        int32_t n = 0;
        // Numbers below 0 name no rating colour.
        if (!ParseIndex(id, n) || n < 0) return;
        ReadColour(element, "rgb", "a", 1.0f, t.rating[std::min(n, kThemeRatingCount - 1)]);
        return;
    }
    if (Is(tag, "eq_band")) {
        int32_t band = 0;
        if (!ParseIndex(id, band) || band < 0) return;
        SEqBandColours colours;
        if (!ReadColour(element, "line_rgb", "line_a", 0.9f, colours.line) ||
            !ReadColour(element, "area_rgb", "area_a", 0.08f, colours.area))
            return;
        t.eqBandColours[std::min(band, kThemeLastEqBand)] = colours;
        return;
    }
    for (const SSlot& slot : Slots(t)) {
        if (!Is(tag, slot.element) || !Is(id, slot.id)) continue;
        if (slot.packed != nullptr) {
            ReadRgb(element, "rgb", *slot.packed);
            return;
        }
        if (!ReadColour(element, "rgb", "a", 1.0f, slot.rgba)) return;
        if (slot.rgba == t.sliderProgress) {
            const char* scale = element.Attribute("scale_h");
            const float value = scale != nullptr ? oxa::strings::to_float(scale) : 0.0f;
            if (std::isfinite(value) && value > 0) t.progressScale = value;
        }
        return;
    }
}

// The two table entries every load takes from the colour words.
void DeriveColours(CUITheme& t) {
    UnpackColour(t.textColour, 0.6f, t.colourTable[kThemeTextSoft]);
    UnpackColour(t.accentColour, 0.4f, t.colourTable[kThemeAccentSoft]);
}

// Older files lack colours that later versions added; they take them from
// the colours those files had.
void Migrate(CUITheme& t, int32_t version) {
    float(&table)[kThemeTableSize][4] = t.colourTable;
    if (version < 2) {
        UnpackColour(t.textColour, 1, t.spectrumMain);
        UnpackColour(t.alertColour, 1, t.spectrumTop);
        UnpackColour(t.accentColour, 1, t.spectrumBottom);
    }
    if (version <= 2) {
        float* fg = table[kThemeButtonFg];
        if (fg[0] == 1 && fg[1] == 1 && fg[2] == 1 && fg[3] == 1) UnpackColour(0xDADEF3, 1, fg);
    }
    if (version <= 3) {
        UnpackColour(t.textColour, 0.8f, t.iconGroup);
        UnpackColour(t.accentColour, 0.5f, t.iconItem);
    }
    if (version <= 4) {
        Copy(table[kThemeButtonFg], t.widgetButtonFg);
        UnpackColour(t.textColour, 1, t.widgetLabel);
        UnpackColour(t.textColour, 1, table[kThemeNowText]);
        UnpackColour(t.label2Colour, 1, table[kThemeNowFormat]);
        float& bgAlpha = table[kThemeDspBackground][3];
        if (std::fabs(bgAlpha - 0.05f) <= 0.05f * 1e-6f) bgAlpha = 0.1f;
    }
    DeriveColours(t);
}

TiXmlElement* AddChild(TiXmlElement& root, const char* tag, const char* id) {
    auto* child = new TiXmlElement(tag);
    child->SetAttribute("id", id);
    root.LinkEndChild(child);
    return child;
}

// The document as the file holds it: our declaration line, then the
// document printed with tabs (a declaration it was read with is dropped).
bool PrintDocument(TiXmlDocument& document, std::string& out) {
    TiXmlNode* first = document.FirstChild();
    if (first != nullptr && first->ToDeclaration() != nullptr) document.RemoveChild(first);
    return util::PrintXmlDocument(document, out);
}

// Whether the file parses as a theme: XML with the "theme" root.
bool IsThemeFile(const std::string& path) {
    TiXmlDocument document;
    if (!fs::LoadXmlFile(document, path)) return false;
    const TiXmlElement* root = document.RootElement();
    return root != nullptr && Is(root->Value(), "theme");
}

// A theme file of the data folder that is there but is no theme is kept
// beside (fs/damaged_files.h), so the default or the shipped copy takes its
// place. False when such a file could not be moved: it must not be written
// over then.
bool SetAsideDamagedTheme(const std::string& path) {
    if (!fs::StoredFileExists(path) || IsThemeFile(path)) return true;
    return fs::KeepDamagedFile(path, "does not parse as a theme");
}

}  // namespace

bool IsPlainThemeFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void UnpackColour(uint32_t rgb, float alpha, float out[4]) {
    out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
    out[3] = alpha;
}

CUITheme* GetThemeStore() { return util::GlobalServiceAs<CUITheme>(util::kServiceThemes); }

const CUITheme& CurrentTheme() {
    static const CUITheme kBuiltIn;
    const CUITheme* store = GetThemeStore();
    return store != nullptr ? *store : kBuiltIn;
}

void CurrentThemeColour(uint32_t entry, float out[4]) {
    const float* c = CurrentTheme().colourTable[entry];
    std::copy(c, c + 4, out);
}

uint32_t GetThemeStoreTextColour() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->textColour : CUITheme::kDefaultTextColour;
}

bool LoadStoreTheme() {
    CUITheme* theme = GetThemeStore();
    return theme != nullptr && theme->Load();
}

bool InstallStoreThemes(int32_t dataVersion) {
    CUITheme* theme = GetThemeStore();
    if (theme == nullptr) return false;
    theme->InstallBuiltInThemes(dataVersion);
    return true;
}

void SetDefaultThemeColours(CUITheme& t) {
    t.textColour = CUITheme::kDefaultTextColour;
    t.accentColour = CUITheme::kDefaultAccentColour;
    t.alertColour = CUITheme::kDefaultAlertColour;
    t.label1Colour = CUITheme::kDefaultLabel1Colour;
    t.label2Colour = CUITheme::kDefaultLabel2Colour;
    t.buttonLabelColour = CUITheme::kDefaultButtonLabelColour;
    t.buttonLedColour = CUITheme::kDefaultButtonLedColour;

    SetRgba(t.widgetButtonFg, 218, 222, 243, 1);
    SetRgba(t.widgetLabel, 218, 222, 243, 1);
    SetRgba(t.widgetLabelBg, 0, 0, 0, 0.4f);
    SetRgba(t.widgetBg, 0, 0, 0, 0.25f);
    SetRgba(t.labelBg, 0, 0, 0, 0.6f);
    SetRgba(t.sliderProgress, 237, 239, 250, 0.95f);
    SetRgba(t.spectrumMain, 218, 222, 243, 1);
    SetRgba(t.spectrumTop, 205, 1, 34, 1);
    SetRgba(t.spectrumBottom, 115, 136, 215, 1);
    SetRgba(t.listDefault, 0, 0, 0, 0.8f);
    SetRgba(t.listSelected, 115, 136, 215, 0.4f);
    // Rating colours 0 to 5: black, red, yellow, magenta, cyan, green.
    const int ratings[kThemeRatingCount][3] = {{0, 0, 0},     {255, 0, 0},   {255, 255, 0},
                                               {255, 0, 255}, {0, 255, 255}, {0, 255, 0}};
    for (int i = 0; i < kThemeRatingCount; ++i) {
        SetRgba(t.rating[i], ratings[i][0], ratings[i][1], ratings[i][2], 0.5f);
    }
    SetRgba(t.sliderDefault, 96, 121, 159, 0.8f);
    SetRgba(t.sliderSelected, 122, 145, 175, 0.8f);
    SetRgba(t.iconGroup, 218, 222, 243, 0.8f);
    SetRgba(t.iconItem, 115, 136, 215, 0.5f);
}

void SetDefaultThemeTable(CUITheme& t) {
    float(&table)[kThemeTableSize][4] = t.defaultTable;
    float accent[3];
    DerivedAccent(accent);
    for (int i = 0; i < 3; ++i) table[kThemeDspLine][i] = table[kThemeDspSurface][i] = accent[i];
    table[kThemeDspLine][3] = 1;
    table[kThemeDspSurface][3] = 0.4f;
    const float textSoft[4] = {0.854902f, 0.8705883f, 0.95294124f, 0.6f};
    const float accentSoft[4] = {0.45098042f, 0.53333336f, 0.8431373f, 0.4f};
    const float format[4] = {0.7019608f, 0.7411765f, 0.9176471f, 1};
    Copy(textSoft, table[kThemeTextSoft]);
    Copy(accentSoft, table[kThemeAccentSoft]);
    SetRgba(table[kThemeDspBackground], 115, 136, 215, 0.1f);
    SetRgba(table[kThemeNowText], 218, 222, 243, 1);
    SetRgba(table[kThemeNowTextBg], 0, 0, 0, 0.2f);
    Copy(format, table[kThemeNowFormat]);
    SetRgba(table[kThemeButtonFg], 218, 222, 243, 1);
    SetRgba(table[kThemeButtonBg], 255, 255, 255, 1);
    SetRgba(table[kThemeWindowBg], 0, 0, 0, 0);
}

void CUITheme::ResetDefaults() {
    SetDefaultThemeColours(*this);
    SetDefaultThemeTable(*this);
    std::copy(&defaultTable[0][0], &defaultTable[0][0] + kThemeTableSize * 4, &colourTable[0][0]);
}

void CUITheme::SetThemeFile(const std::string& file, bool load) {
    if (file == themeFile_) return;
    if (!IsPlainThemeFileName(file)) {
        util::LogWarning("MP", "theme file name \"%s\" refused: not a file of the folder",
                         file.c_str());
        return;
    }
    themeFile_ = file;
    if (load) Load();
}

TiXmlElement* CUITheme::ReadThemeHeader(TiXmlDocument& document, int32_t& version,
                                        int64_t& timestamp, std::string& name,
                                        const std::string& folder, const std::string& file,
                                        bool mediaFallback) {
    version = 0;
    timestamp = -1;
    if (!IsPlainThemeFileName(file)) return nullptr;
    bool read = !folder.empty() && fs::LoadXmlFile(document, Join(folder, file));
    if (!read && mediaFallback) {
        const std::string media = MediaFolder();
        document.Clear();
        document.ClearError();
        read = !media.empty() && fs::LoadXmlFile(document, Join(media, file));
    }
    if (!read) return nullptr;
    TiXmlElement* root = document.RootElement();
    if (root == nullptr || !Is(root->Value(), "theme")) return nullptr;
    if (const char* v = root->Attribute("version")) version = oxa::strings::to_int32(v);
    if (const char* ts = root->Attribute("timestamp")) timestamp = oxa::strings::to_int64(ts);
    if (const char* n = root->Attribute("name")) name = n;
    return root;
}

bool CUITheme::Load() {
    ResetDefaults();
    themeName = kDefaultThemeName;
    const std::string data = DataFolder();
    const bool writable = data.empty() || !IsPlainThemeFileName(themeFile_) ||
                          SetAsideDamagedTheme(Join(data, themeFile_));
    TiXmlDocument document;
    int32_t version = 0;
    int64_t timestamp = -1;
    const TiXmlElement* root =
        ReadThemeHeader(document, version, timestamp, themeName, data, themeFile_, true);
    if (root == nullptr) {
        // The colours are in memory already: nothing here waits for the
        // file, whose readers wait for the background writer.
        if (themeFile_ == kDefaultThemeFile && writable) {
            Save(true);
        } else {
            // The choice stays, so that the file, once back, is taken again.
            util::LogWarning("MP", "theme %s not found or no theme, the built-in look used",
                             themeFile_.c_str());
        }
        return false;
    }
    document.SetValue(themeFile_);
    for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr;
         e = e->NextSiblingElement()) {
        ApplyElement(*this, *e);
    }
    Migrate(*this, version);
    if (version != kThemeFormatVersion && writable) Save();
    return true;
}

bool CUITheme::Save() { return Save(false); }

bool CUITheme::Save(bool inBackground) {
    DeriveColours(*this);
    const std::string folder = DataFolder();
    if (folder.empty()) return false;

    TiXmlDocument document;
    auto* root = new TiXmlElement("theme");
    document.LinkEndChild(root);
    root->SetAttribute("name", themeName.c_str());
    root->SetAttribute("version", kThemeFormatVersion);
    root->SetAttribute("timestamp",
                       std::to_string(static_cast<long long>(std::time(nullptr))).c_str());

    AddChild(*root, "font", "default")->SetAttribute("scale", Fixed("%.02f", fontScale).c_str());
    float panel[4];
    Copy(panelColour, panel);
    panel[3] = panelAlphaTop;
    WriteColour(*AddChild(*root, "panel", "top"), "rgb", "a", panel);
    panel[3] = panelAlphaBottom;
    WriteColour(*AddChild(*root, "panel", "bottom"), "rgb", "a", panel);
    for (const SSlot& slot : Slots(*this)) {
        TiXmlElement* child = AddChild(*root, slot.element, slot.id);
        if (slot.packed != nullptr) {
            child->SetAttribute("rgb", Hex(*slot.packed).c_str());
            child->SetAttribute("a", "1.000");
            continue;
        }
        WriteColour(*child, "rgb", "a", slot.rgba);
        if (slot.rgba == sliderProgress)
            child->SetAttribute("scale_h", Fixed("%.02f", progressScale).c_str());
    }
    // Every rating colour, 0 included: the reader takes 0 to 5.
    for (int i = 0; i < kThemeRatingCount; ++i) {
        WriteColour(*AddChild(*root, "rating", std::to_string(i).c_str()), "rgb", "a", rating[i]);
    }
    for (const auto& [band, colours] : eqBandColours) {
        TiXmlElement* child = AddChild(*root, "eq_band", std::to_string(band).c_str());
        WriteColour(*child, "line_rgb", "line_a", colours.line);
        WriteColour(*child, "area_rgb", "area_a", colours.area);
    }

    std::string text;
    if (!PrintDocument(document, text)) return false;
    if (!inBackground) return ReplaceFileContents(Join(folder, themeFile_), text);
    return util::ReplaceFileContentsInBackground(Join(folder, themeFile_), text);
}

bool CUITheme::RenameThemeFile(const std::string& newName, const std::string& folder,
                               const std::string& file) {
    if (folder.empty()) return false;
    TiXmlDocument document;
    int32_t version = 0;
    int64_t timestamp = -1;
    std::string name;
    TiXmlElement* root = ReadThemeHeader(document, version, timestamp, name, folder, file, true);
    if (root == nullptr) return false;
    root->SetAttribute("name", newName.c_str());
    std::string text;
    return PrintDocument(document, text) && ReplaceFileContents(Join(folder, file), text);
}

void CUITheme::InstallBuiltInThemes(int32_t dataVersion) {
    const std::string data = DataFolder();
    const std::string media = MediaFolder();
    if (data.empty() || media.empty()) return;
    for (const char* name : kBuiltInThemes) {
        const std::string target = Join(data, name);
        // A damaged copy goes aside and the shipped one takes its place,
        // whatever the data version.
        if (!SetAsideDamagedTheme(target)) continue;
        if (oxa::fs::file_exists(target.c_str())) {
            if (dataVersion > kLastReplacingDataVersion) continue;
            const uint32_t crc = fs::FileCrc32(target.c_str(), "rb");
            // Any other value: the user changed the copy, which is theirs now.
            if (std::find(std::begin(kShippedThemeCrcs), std::end(kShippedThemeCrcs), crc) ==
                std::end(kShippedThemeCrcs))
                continue;
            oxa::fs::remove_file(target.c_str());
        }
        const uint32_t mode = 0666;
        oxa::fs::copy_file(target.c_str(), Join(media, name).c_str(), false, &mode);
    }
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    return util::ReplaceFileContents(path, bytes);
}

}  // namespace ovix::mp

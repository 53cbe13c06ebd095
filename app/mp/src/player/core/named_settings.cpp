// Player settings the platform shell reads as text, one name at a time: a
// table of readers keyed by the name's hash for the values the player
// announces, then a fixed list of names compared with case, then the device
// identifier. Every value is read live; the caller holds the player lock.
#include "player/core/named_settings.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "db/db.h"
#include "oxalib/fstring.h"
#include "player/core/core_part.h"
#include "player/core/core_part_data.h"
#include "player/core/process_services.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "player/state/loop_types.h"
#include "player/state/settings_block.h"
#include "sfxmini/sfx_mini.h"
#include "uikit/theme_store.h"
#include "util/places/url_schemes.h"
#include "util/tables/colour_argb.h"
#include "util/text.h"
#include "util/time/time_text.h"

namespace ovix::mp {
namespace {

// PbModeType indexes this table in ReadLoopMode, so the order is part of the setting's meaning:
// index 3 reads as "LoopAB", and a name put in the middle would shift those after it.
constexpr const char* kLoopTypeNames[] = {"List",     "Track",      "Single",    "LoopAB",
                                          "ListOnce", "Sequential", "SingleNext"};
// Taken from the table itself, so the range check in ReadLoopMode follows when a name is added;
// signed to compare with the stored type without a cast.
constexpr int32_t kLoopTypeCount = static_cast<int32_t>(std::size(kLoopTypeNames));

// Appends, as the other readers do, so the caller starts with an empty string. Off is written as
// "0", not as nothing, and therefore still counts as an answer.
void Switch(std::string& out, bool on) { out += on ? '1' : '0'; }
void Integer(std::string& out, int64_t value) { out += std::to_string(value); }

// The driver API id of the output device the engine has open.
uint32_t OpenDriverApi() { return sfx::mini::System::Instance().device.driverKind; }

const CUITheme* Theme() { return GetThemeStore(); }

// A theme colour as its ARGB word; nothing when no theme is loaded.
void ThemeColour(std::string& out, float (CUITheme::*colour)[4]) {
    // Without a theme the text stays empty, which ReadSettingText reports as false; the shell can
    // tell this from a real colour.
    if (const CUITheme* theme = Theme()) out += std::to_string(util::ColourToArgb(theme->*colour));
}

// Components run red, green, blue, alpha. It is the backdrop for the notification and window
// colours, which are blended before they are given out.
constexpr float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void ReadShuffle(const CPlayerCore& p, std::string& out) {
    Switch(out, p.CorePorts().Settings().Shuffle);
}
void ReadLoop(const CPlayerCore& p, std::string& out) {
    Switch(out, p.CorePorts().Settings().PbMode);
}
void ReadLoopMode(const CPlayerCore& p, std::string& out) {
    const int32_t type = p.CorePorts().Settings().PbModeType;
    // The mode's name counts only while looping is on, and the range check comes before the table
    // is indexed. With PbMode on, type 2 gives "Single" and type 7 gives "None"; with PbMode off
    // any type gives "None".
    out += p.CorePorts().Settings().PbMode && type >= 0 && type < kLoopTypeCount
               ? kLoopTypeNames[type]
               : "None";
}
void ReadAlbumArt(const CPlayerCore&, std::string& out) { out += '0'; }
void ReadAudioSession(const CPlayerCore& p, std::string& out) {
    Integer(out, p.OutputAudioSession());
}

// The local folders of the library sources: "id|folder;" for each top-level
// folder of each source whose first folder is not on the network.
void ReadSources(std::string& out) {
    CDb* db = GetPlayerDatabase();
    // No database and a failed listing both leave the text empty, the same answer as a library
    // without local sources.
    if (db == nullptr) return;
    std::vector<uint32_t> ids;
    if (!db->GetPlaylistIds(ids)) return;
    for (uint32_t id : ids) {
        std::vector<std::string> folders;
        fs::SSourcePath first;
        // A source whose folders cannot be read is skipped and the rest are still listed. Only the
        // first path is tested for the network, and it decides for the whole source.
        if (!db->GetTopLevelFolders(id, folders, first) || first.IsNetwork()) continue;
        for (const std::string& folder : folders) {
            // The id is repeated for each folder: source 7 with folders /a and /b gives
            // "7|/a;7|/b;".
            out += std::to_string(id);
            out += '|';
            out += folder;
            out += ';';
        }
    }
}

// The slider setting and the platform feature must both be there before the driver matters. A
// network output then says yes, USB follows its own setting, and other drivers leave the answer to
// the open output.
bool RemoteVolume(const CPlayerCore& p) {
    if (!p.CorePorts().Settings().HWGainSlider ||
        util::GetPlatformFeature(kFeatureHardwareVolume) == 0)
        return false;
    const uint32_t api = OpenDriverApi();
    if (api == static_cast<uint32_t>(kOutputNetwork)) return true;
    if (api == static_cast<uint32_t>(kOutputUsb)) return p.CorePorts().Settings().USBVolumeCtrl;
    return p.OutputOwnVolume();
}

void ReadWindowColour(std::string& out) {
    const CUITheme* theme = Theme();
    if (theme == nullptr) return;
    // The luminance below is computed from this blended word, not from the theme's own colour, so
    // both halves of the answer describe the same colour.
    const uint32_t word = util::BlendColourArgb(kOpaqueBlack, theme->colourTable[kThemeWindowBg]);
    // Unpacks the ARGB word into red, green, blue, alpha from 0 to 1. For 0xFF336699 the bytes 51,
    // 102, 153 and 255 become 0.2, 0.4, 0.6 and 1.0.
    const float blended[4] = {static_cast<float>(word >> 16 & 0xFF) / 255.0f,
                              static_cast<float>(word >> 8 & 0xFF) / 255.0f,
                              static_cast<float>(word & 0xFF) / 255.0f,
                              static_cast<float>(word >> 24) / 255.0f};
    out += std::to_string(word);
    out += '|';
    oxa::strings::append_float(out, util::RelativeLuminance(blended));
}

void AppendUtf16(std::string& out, const std::u16string& text) {
    if (text.empty()) return;
    std::string utf8;
    // The length is in UTF-16 units, not characters. The conversion goes to a string of its own,
    // which is then appended.
    util::Utf16ToUtf8(utf8, reinterpret_cast<const unsigned short*>(text.data()), text.size());
    out += utf8;
}

}  // namespace

bool ReadDeviceSetting(const char* name, std::string& value) {
    if (name == nullptr || std::strcmp(name, "DeviceId") != 0) return false;
    // Assigns where the other readers append, so earlier content is replaced here; on another name
    // it is left untouched.
    value = util::GetDeviceFingerprint();
    return !value.empty();
}

// Has to run before these names are read: none of them is in ReadSettingText's list, so an
// unregistered one falls through to the device identifier and reads as false.
void CPlayerCore::RegisterNamedSettings() {
    // The storage roots are the lists': the reader asks them through the
    // core's port.
    const core::CCorePart::NamedSettingReader readExtStorage = [](const CPlayerCore& p,
                                                                  std::string& out) {
        for (const std::string& folder : p.CorePorts().StorageRoots()) {
            out += folder;
            out += ';';
        }
    };
    const std::pair<const char*, core::CCorePart::NamedSettingReader> entries[] = {
        {"Shuffle", &ReadShuffle},      {"Loop", &ReadLoop},
        {"LoopMode", &ReadLoopMode},    {"AlbumArt", &ReadAlbumArt},
        {"ExtStorage", readExtStorage}, {"AudioSession", &ReadAudioSession},
    };
    for (const auto& [name, reader] : entries) CorePart().AddNamedSetting(name, reader);
}

bool CPlayerCore::ReadNamedSetting(const char* name, std::string& value) {
    if (name == nullptr) return false;
    if (const auto reader = CorePart().FindNamedSetting(name)) {
        reader(*this, value);
        // A registered name ends here even if its reader wrote nothing; the fixed list is not
        // tried. Text left in value by the caller would count as an answer.
        return !value.empty();
    }
    return ReadSettingText(name, value);
}

bool CPlayerCore::ReadSettingText(const char* name, std::string& value) {
    if (name == nullptr) return false;
    const auto is = [name](const char* listed) { return std::strcmp(name, listed) == 0; };
    const SSettingsBlock& s = CorePorts().Settings();
    const SSettingRowValues& r = CorePorts().RowValues();
    if (is("AVRCP")) {
        Switch(value, s.AVRCP);
    } else if (is("AutoRotate")) {
        Switch(value, s.AutoRotate);
    } else if (is("RotateDockLandscape")) {
        Switch(value, s.RotateDockLandscape);
    } else if (is("ForceDisplayMode")) {
        // AutoRotate wins over the dock setting: on gives 0 either way; off gives 3 with
        // RotateDockLandscape and 1 without.
        Integer(value, s.AutoRotate ? 0 : (s.RotateDockLandscape ? 3 : 1));
    } else if (is("FullScreen")) {
        Switch(value, util::GetPlatformFeature(kFeatureFullScreen) != 0 && r.FullScreen);
    } else if (is("SfxDirectUSB")) {
        Switch(value, EngineOptions().SfxDirectUSB);
    } else if (is("ServiceAlive")) {
        Switch(value, s.Service != 0);
    } else if (is("Wallpaper")) {
        Switch(value, CorePorts().IsWallpaperShown());
    } else if (is("LockScreen")) {
        Switch(value, r.LockScreen);
    } else if (is("LockScreenAArt")) {
        Switch(value, s.LockScreenAArt);
    } else if (is("MediaButton")) {
        Switch(value, s.MediaButton);
    } else if (is("MediaButtonLPress")) {
        Switch(value, r.MediaButtonLPress);
    } else if (is("TrackNr")) {
        Switch(value, s.TrackNr);
    } else if (is("JackAutoStop")) {
        Switch(value, s.JackAutoStop);
    } else if (is("JackAutoPlay")) {
        Switch(value, EngineOptions().DevAutoPlay != 0);
    } else if (is("A2DP")) {
        // Without the platform feature this reads "1" whatever is stored; the setting decides only
        // where the feature exists.
        Switch(value, util::GetPlatformFeature(kFeatureA2dp) == 0 || s.A2DP);
    } else if (is("ScrobbleLastFM")) {
        Switch(value, r.ScrobbleLastFM);
    } else if (is("AudioFocus")) {
        Switch(value, r.AudioFocus);
    } else if (is("EfxHW")) {
        // Reads "1" only if the option is on, low latency is off and the open device uses the
        // AudioTrack driver, so the answer can change with the output.
        Switch(value, EngineOptions().EfxHW && !EngineOptions().SfxLowLatency &&
                          OpenDriverApi() == static_cast<uint32_t>(kOutputAudioTrack));
    } else if (is("ProximityCtrl")) {
        Switch(value, CorePorts().ProximityControlOption());
    } else if (is("Vibrator")) {
        Switch(value, CorePorts().VibratorOption());
    } else if (is("Sources")) {
        ReadSources(value);
    } else if (is("RemoteVolume")) {
        Switch(value, RemoteVolume(*this));
    } else if (is("WidgetBGColor")) {
        ThemeColour(value, &CUITheme::widgetBg);
    } else if (is("WidgetButtonFGColor")) {
        ThemeColour(value, &CUITheme::widgetButtonFg);
    } else if (is("WidgetMetadataColor")) {
        ThemeColour(value, &CUITheme::widgetLabel);
    } else if (is("WidgetLabelBGColor")) {
        ThemeColour(value, &CUITheme::widgetLabelBg);
    } else if (is("NotifcBGColor")) {
        if (const CUITheme* theme = Theme())
            value += std::to_string(util::BlendColourArgb(kOpaqueBlack, theme->widgetBg));
    } else if (is("WindowBGColor")) {
        ReadWindowColour(value);
    } else if (is("EditText")) {
        AppendUtf16(value, CorePorts().KeyboardText());
    } else if (is("BGTaskDesc")) {
        AppendUtf16(value, CorePorts().BackgroundActivityText());
    } else if (is("PbTimer")) {
        Integer(value, TimeLabelMode());
    } else if (is("ClockMode")) {
        Integer(value, r.ClockMode);
    } else if (is("NoMusicBackup")) {
        Switch(value, s.NoMusicBackup);
    } else if (is("GroupSwitch")) {
        Switch(value, s.GroupSwitchModeButton);
    } else {
        return ReadDeviceSetting(name, value);
    }
    // Switches and numbers write at least one character; only the sources, colours and UTF-16
    // texts can end up empty and return false.
    return !value.empty();
}

}  // namespace ovix::mp

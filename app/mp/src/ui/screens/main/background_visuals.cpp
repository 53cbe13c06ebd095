// What lies behind and around the album art: the background that takes the
// art's colour, the wallpaper switch, the pulsation option and the star
// field over the screen's background; and the library folder of the current
// track.
//
// Ownership: the star layers belong to the renderer's list, the colour
// background to the artwork page; the player finds them by name.
//
// Threads: main thread, under the global player lock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "db/db.h"
#include "ovixgfx/device.h"
#include "ovixgfx/material.h"
#include "ovixgfx/module_services.h"
#include "ovixgfx/particles.h"
#include "ovixgfx/primitives.h"
#include "ovixgfx/renderer.h"
#include "ovixgfx/texture.h"
#include "oxalib/text.h"
#include "player/core/task_body_helpers.h"
#include "player/host/interface_screens.h"
#include "player/host/screens_part_data.h"
#include "player/lists/album_art.h"
#include "player/ports/platform_callbacks.h"
#include "player/state/settings_block.h"
#include "playlists/play_list.h"
#include "settings/setting_areas.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "ui/screens/main/main_screen.h"
#include "ui/screens/main/main_screen_calls.h"
#include "ui/widgets/widget_host.h"
#include "uikit/gfx_objects.h"
#include "uikit/image_items.h"
#include "uikit/theme_store.h"

namespace ovix::mp {

namespace {

namespace gfx = ovix::gfx;

constexpr const char* kStarLayerNames[2] = {"Prt[STARS-1]", "Prt[STARS-2]"};
constexpr const char* kStarImage = "widget_cosmos__star%d.png";
constexpr float kPanelAlphaScale = 1.4285715f;

// The unity tolerance of the setters.
bool IsOne(float v) { return std::fabs(v - 1.0f) <= 1e-6f * std::fmax(std::fabs(v), 1.0f); }

// The theme's panel alpha (its window background's); 1 without a theme.
float PanelAlpha() {
    const CUITheme* theme = GetThemeStore();
    return theme != nullptr ? theme->colourTable[kThemeWindowBg][3] : 1.0f;
}

gfx::IRenderer* Renderer() {
    gfx::IDevice* device = util::PlayerDevice();
    return device != nullptr ? device->GetRenderer() : nullptr;
}

void RemoveStarLayers() {
    gfx::IRenderer* renderer = Renderer();
    if (renderer == nullptr) return;
    for (const char* name : kStarLayerNames) {
        if (gfx::IRenderable* layer = renderer->FindByName(name)) {
            if (renderer->Remove(layer) == gfx::result::ok) layer->Release();
        }
    }
}

}  // namespace

// While the playing-now card is open it takes the art and its background.
bool PlayingNowShowsArt() { return ui::WidgetHost().GetPlayingNowWidget() != nullptr; }

bool CPlayerInterface::UseArtColourBackground() const {
    if (!InterfacePorts().PlayerHost().Settings().PNowColorBG || PlayingNowShowsArt()) return false;
    return !InterfacePorts().PlayerHost().RowValues().Wallpaper || IsOne(PanelAlpha());
}

bool CPlayerInterface::IsWallpaperShown() const {
    return InterfacePorts().PlayerHost().RowValues().Wallpaper && !IsOne(PanelAlpha());
}

void CPlayerInterface::AnimateAlbumArt() {
    gfx::IRectangle* background = ui::MainScreen().artworkBackground;
    if (background == nullptr) return;
    const float* colour = InterfacePorts().Art().item != nullptr
                              ? InterfacePorts().Art().item->GetAverageColour()
                              : nullptr;
    const bool coloured =
        colour != nullptr && (colour[0] != 0 || colour[1] != 0 || colour[2] != 0 || colour[3] != 0);
    if (InterfacePorts().Art().item == nullptr || !UseArtColourBackground() || !coloured) {
        background->SetVisible(0);
        InterfacePorts().Art().backgroundTarget = InterfacePorts().Art().backgroundAlpha = 0;
        return;
    }
    float target = 1.0f;
    if (IsTopControlsOpen() || InterfacePorts().ScreensPart().PlayControls() != nullptr)
        target =
            std::min(1.0f, 0.25f + std::min(PanelOpacity(*this, false), PanelOpacity(*this, true)) *
                                       kPanelAlphaScale);
    // The frame step moves the alpha towards the target.
    InterfacePorts().Art().backgroundTarget = target;
    // The background covers the art area behind the art.
    background->boundingBox[0] = background->boundingBox[1] = 0;
    background->boundingBox[2] = InterfacePorts().Art().frame.size[0];
    background->boundingBox[3] = InterfacePorts().Art().frame.size[1];
    std::copy(background->boundingBox, background->boundingBox + 4, background->eventBox);
    background->AddFlags(gfx::DIRTY_BOX | gfx::DIRTY_EVENT_BOX | gfx::DIRTY_ABS_BOX |
                         gfx::DIRTY_ABS_EVENT_BOX);
    if (gfx::SMaterial* m = background->GetMaterial()) {
        gfx::SMaterial copy = *m;
        std::copy(colour, colour + 3, copy.colour);
        copy.colour[3] = InterfacePorts().Art().backgroundAlpha;
        background->SetMaterial(&copy);
    }
    background->SetVisible(1);
}

void CPlayerInterface::ResetAlbumArtArea() {
    if (InterfacePorts().Art().item == nullptr) return;
    // The card's default art that comes back from a closed card makes way
    // for the artwork page's own.
    if (InterfacePorts().Art().shown.signature == kDefaultArtSignature &&
        !InterfacePorts().Art().pending &&
        !InterfacePorts().Art().shown.Same(kDefaultArtSignature, DefaultAlbumArtImage())) {
        ShowDefaultAlbumArt(DefaultAlbumArtImage());
        return;
    }
    LayoutAlbumArt();
}

void CPlayerInterface::SetArtPulsation(float amount) {
    InterfacePorts().PlayerHost().MutableRowValues().ArtPulsation =
        std::isfinite(amount) ? amount : 0.0f;
    InterfacePorts().Art().baseScale = 1.0f;
    if (InterfacePorts().Art().item != nullptr) LayoutAlbumArt();
    // The level analysis runs while the art pulses on the artwork page.
    InterfacePorts().PostAnalysisUpdate(0);
}

void CPlayerInterface::SetWallpaper(bool on) {
    if (InterfacePorts().PlayerHost().RowValues().Wallpaper == on) return;
    InterfacePorts().PlayerHost().MutableRowValues().Wallpaper = on;
    ui::MainScreenSettings().wallpaper = on;
    InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    // The background is made again with the screen.
    if (InterfacePorts().GuiRoot() != nullptr) RequestLayout();
    platform::NotifySettingChanged("Wallpaper");
}

void CPlayerInterface::SetBackgroundStars(int32_t intensity, bool doNotStore) {
    if (!doNotStore) {
        InterfacePorts().PlayerHost().MutableRowValues().WDGIntensity =
            static_cast<uint32_t>(std::clamp(intensity, 0, 100));
        InterfacePorts().SetDirtyFlag(settings::kAreaMisc);
    }
    if (InterfacePorts().GuiRoot() == nullptr) return;
    RemoveStarLayers();
    const SStarCounts counts = StarCountsFor(intensity);
    if (counts.first + counts.second == 0) return;
    gfx::IRenderer* renderer = Renderer();
    if (renderer == nullptr) return;
    const gfx::SDisplayMetrics& metrics = gfx::DisplayMetrics();
    const float scale = metrics.scale > 0 ? metrics.scale : 1.0f;
    const int32_t area[2] = {static_cast<int32_t>(std::lround(metrics.width * scale)),
                             static_cast<int32_t>(std::lround(metrics.height * scale))};
    gfx::IRenderable* background = ui::MainScreen().background;
    const int32_t stars[2] = {counts.first, counts.second};
    for (int i = 0; i < 2; ++i) {
        char image[64];
        std::snprintf(image, sizeof image, kStarImage, i + 1);
        ovix::auto_deref_ptr<gfx::IParticleGroup> layer(
            util::CreateGfxObject<gfx::IParticleGroup>(gfx::CLSID_ParticleGroup));
        if (!layer) continue;
        const gfx::SParticleGroupDesc desc = {util::PlayerDevice(), image, area[0], area[1]};
        if (layer->Init(&desc) != 0) continue;
        layer->SetName(kStarLayerNames[i]);
        layer->SetCount(static_cast<uint32_t>(stars[i]));
        layer->SetVisible(1);
        // Just above the screen's background (drawn first), else first.
        const uint32_t placed = background != nullptr ? renderer->Insert(layer.get(), background, 1)
                                                      : renderer->Add(layer.get(), 1);
        if (placed == gfx::result::ok) layer.detach();  // the renderer's now
    }
}

uint64_t CPlayerInterface::GetCurrentFolderId() const {
    if (InterfacePorts().CurrentEntry() != nullptr &&
        InterfacePorts().CurrentEntry()->group != nullptr &&
        InterfacePorts().CurrentEntry()->group->id > 0)
        return static_cast<uint64_t>(InterfacePorts().CurrentEntry()->group->id);
    ovix::sfx::ISound* sound = task_bodies::CurrentSoundObject(InterfacePorts().State());
    if (sound == nullptr) return 0;
    ovix::sfx::SSoundStreamInfo info{};
    info.selector = sizeof info;
    if (sound->GetStreamInfo(&info, sizeof info) != 0 || info.sourceKey == nullptr ||
        info.path == nullptr)
        return 0;
    const std::string_view key = info.sourceKey;
    if (key.size() != 9 || !oxa::strings::starts_with_nocase(key, "SRC<file>")) return 0;
    const std::string path = info.path;
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return 0;
    CDb* db = GetPlayerDatabase();
    return db != nullptr ? db->FindFolderByPath(path.substr(0, cut)) : 0;
}

}  // namespace ovix::mp

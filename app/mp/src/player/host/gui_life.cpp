// The GUI's life: the graphics device with its renderer, camera and GUI
// manager made on the first frame after the surface exists, the main screen
// and the touch pointer built on them, and the release that takes all of it
// down again (at stop, when the surface goes, before a rebuild). Also the
// small posts the entry points use: the view size, the peak overshoot and the
// frame-rate boost. The entry points see all of it through ports/gui_build.h.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "ovixgfx/renderer.h"
#include "oxalib/fs.h"
#include "player/core/player_posts.h"
#include "player/core/process_services.h"
#include "player/host/gui_fonts.h"
#include "player/host/player_object.h"
#include "player/host/screens_part_data.h"
#include "player/host/touch_pointer.h"
#include "player/host/view_size.h"
#include "player/ports/gui_build.h"
#include "player/ports/host_ports.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/ports/ui_hosts.h"
#include "player/tasks/service_tasks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "services/app_log.h"
#include "uikit/image_items.h"
#include "uikit/screen_grid.h"

namespace ovix::mp::ui {

namespace {

// Main thread under the global player lock; atomics so that the frame-rate
// query may read them without it.
std::atomic<bool> g_guiBuilt{false};
std::atomic<bool> g_releaseRequested{false};
std::atomic<bool> g_rebuildRequested{false};
// Frames DrawFrame drew (any thread may read it).
std::atomic<uint64_t> g_drawnFrames{0};

// Main thread under the global player lock.
struct SGuiState {
    bool graphicsReady = true;
    bool clearTextureCache = false;
    ovix::gfx::IDevice* device = nullptr;
    ovix::gfx::ICamera* camera = nullptr;
    // The touch pointer the GUI manager reads; owned here.
    ovix::IDestroyable* touchPointer = nullptr;
    int32_t displayPoints = 0;
    // The last view size the host gave; a rebuild posts it again.
    bool viewSizeKnown = false;
    SViewSize viewSize;
    // Whether the last frame that drew was an unseen one.
    bool lastFrameUnseen = false;
    // The place in the library the browser showed at the last release,
    // shown again by the next build.
    std::string browserPosition;
    // Whether the interface showed or was hidden at the last release: the
    // release marks it gone, and the next build gives it back its state (the
    // top strip and the play controls open only on a shown interface).
    int32_t visibility = -1;
};
SGuiState g_gui;

constexpr int32_t kDisplayPointCount = 128;
constexpr int32_t kBaseSize = 480;
constexpr const char* kDeviceTitle = "KestrovPX";
constexpr const char* kClearScreenMessage = "UI_CLEAR_SCREEN";
constexpr const char* kGlobalBackground = "Rec[GlobalBG]";

template <class Interface, class Made>
Interface* Create(uint32_t classId) {
    const ovix::SIdRecord id = {classId, 1, ovix::gfx::kModuleId};
    void* out = nullptr;
    if (ovix::gfx::CreateInstance(&id, &out) != ovix::gfx::result::ok || out == nullptr)
        return nullptr;
    return static_cast<Interface*>(static_cast<Made*>(out));
}

void GfxLogOutput(int32_t kind, const char* text, void*) {
    util::LogGfxText(static_cast<uint32_t>(kind), text != nullptr ? text : "");
}
void GfxErrorOutput(int32_t id, const char* what) {
    util::LogGfxError(id, what != nullptr ? what : "");
}

// The device's clock: the frame's time stamp as the player keeps it.
uint64_t PlayerFrameClock(ovix::gfx::IDevice*) {
    CPlayer* player = GetPlayer();
    return player != nullptr ? static_cast<uint64_t>(player->SharedNow()) : 0;
}

// The layout as the host gave it: absolute layout sizes, the wide (square)
// layout when both were negative.
struct SLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool wide = false;
};
SLayout LayoutOf(const SViewSize& size) {
    return {std::abs(size.layoutWidth), std::abs(size.layoutHeight),
            size.layoutWidth < 0 && size.layoutHeight < 0};
}

// Nothing of the player outlives the release holding a texture: the album
// art and the list images went with the GUI objects, and the next build
// makes them anew from the emptied cache.
void RefreshTextureDependants(CPlayer&) {}

// Every release step, each for what exists; a failed build runs them too.
void ReleaseAll(bool save) {
    g_releaseRequested.store(true);
    // A new size rebuilds the whole interface: without its place the
    // browser would come back on the TOP list, the song list the user was
    // in and its category button gone. (Naming the place clears the
    // position kept for the next start, which stays as it was.)
    // Only a release the player comes back from keeps it: the stop's (no
    // save) must not hand one player's place to the next.
    g_gui.browserPosition.clear();
    g_gui.visibility = -1;
    if (CPlayer* player = GetPlayer(); save && player != nullptr && g_guiBuilt.load()) {
        g_gui.visibility = player->InterfaceVisibility();
        const std::string kept = player->ScreensPart().KeptBrowserPosition();
        player->BuildBrowserReference(g_gui.browserPosition);
        player->ScreensPart().KeepBrowserPosition(kept);
    }
    if (CPlayer* player = GetPlayer()) {
        if (player->InBackground()) {
            player->SetInBackground(false);
            player->SetUiSuspended(false, 1);
        }
        if (save)
            player->ReleaseUiAndSave();
        else
            player->ReleaseUi();
    }
    ovix::gfx::IDevice* device = g_gui.device;
    ovix::gfx::IGUIManager* manager = device != nullptr ? device->GetGUIManager() : nullptr;
    ovix::gfx::IRenderer* renderer = device != nullptr ? device->GetRenderer() : nullptr;
    // The open dialogs keep their state for the next build before their
    // windows close (a failed build opened none).
    if (g_guiBuilt.load()) SaveDialogs();
    if (manager != nullptr) {
        const ovix::gfx::SGUIWindowList none = {nullptr, 0};
        manager->CloseWindows(&none, 0);
    }
    // The browser's views hang in the main screen's layers: they go first.
    if (CPlayer* player = GetPlayer()) player->ReleaseBrowser();
    ReleaseMainScreen(renderer);
    if (renderer != nullptr) {
        if (ovix::gfx::IRenderable* background = renderer->FindByName(kGlobalBackground)) {
            renderer->Remove(background);
            background->Release();
        }
    }
    util::SPlayerScene& scene = util::PlayerScene();
    scene.scrollLayer = nullptr;
    for (ovix::gfx::IPositional*& panel : scene.panels) panel = nullptr;

    const bool shuttingDown = util::IsShuttingDown();
    if (!shuttingDown) {
        if (renderer != nullptr) renderer->Clear();
        platform::PostUiMessage(kClearScreenMessage, "");
    }

    scene.camera = nullptr;
    if (g_gui.camera != nullptr) g_gui.camera->Release();
    g_gui.camera = nullptr;
    if (device != nullptr) device->AttachRenderer(nullptr);
    if (g_gui.touchPointer != nullptr) g_gui.touchPointer->Destroy();
    g_gui.touchPointer = nullptr;
    util::SetPlayerDevice(nullptr);
    if (device != nullptr) device->Destroy();
    g_gui.device = nullptr;
    // The dialogs went with the device's GUI manager; only now may their
    // host go.
    RemoveUiHosts();

    if (g_gui.clearTextureCache) {
        if (CPlayer* player = GetPlayer()) {
            const std::string folder = player->StartValues().cachesFolder + "/ui";
            oxa::fs::remove_dir_tree(folder.c_str(), false);
            RefreshTextureDependants(*player);
        }
        g_gui.clearTextureCache = false;
    }

    ovix::gfx::Shutdown();
    if (!shuttingDown) {
        const ovix::gfx::SInitParams params = {&GfxLogOutput, &GfxErrorOutput, nullptr, nullptr,
                                               nullptr};
        g_gui.graphicsReady = ovix::gfx::Initialize(&params, sizeof params) == 0;
    }
    g_releaseRequested.store(false);
    g_guiBuilt.store(false);
}

// The build's steps after the flags are cleared; false at the first that fails.
bool BuildSteps(CPlayer& player) {
    const SViewSize& size = g_gui.viewSize;
    const SLayout layout = LayoutOf(size);
    if (!g_gui.viewSizeKnown || (size.viewWidth == 0 && size.viewHeight == 0) ||
        (layout.width == 0 && layout.height == 0))
        return false;

    ovix::gfx::IDevice* device =
        Create<ovix::gfx::IDevice, ovix::IDestroyable>(ovix::gfx::CLSID_DevicePosix);
    if (device == nullptr) return false;
    const std::string media = player.StartValues().resourcesFolder + "/media";
    const std::string uiCache = player.StartValues().cachesFolder + "/ui";
    const std::string absoluteCache = player.StartValues().cachesFolder + "/ui_absolute";
    device->SetResourceFolder(media.c_str());
    device->SetCacheFolders(uiCache.c_str(), absoluteCache.c_str());
    ovix::gfx::SDeviceInitParams init = {};
    init.owned = nullptr;
    ComputeViewport(size, init.viewport);
    init.name = kDeviceTitle;
    init.extra[0] = kBaseSize;
    init.extra[1] = kBaseSize;
    if (device->Init(&init, sizeof init) != ovix::gfx::result::ok) {
        device->Destroy();
        return false;
    }
    g_gui.device = device;
    util::SetPlayerDevice(device);
    // The build's pictures are decoded when first drawn (or before, on the loader thread):
    // the first frame waits only for those it shows. A first start's language choice shows
    // eight of the main screen's 84.
    auto* deferring = dynamic_cast<ovix::gfx::CDevice*>(device);
    if (deferring != nullptr) deferring->SetDecodesDeferred(true);

    auto* renderer = Create<ovix::gfx::IRenderer, ovix::gfx::IObject>(ovix::gfx::CLSID_Renderer);
    if (renderer == nullptr) return false;
    const uint32_t rendererOptions = 0;
    if (renderer->Initialize(&rendererOptions, sizeof rendererOptions) != ovix::gfx::result::ok) {
        renderer->Release();
        return false;
    }

    auto* camera = Create<ovix::gfx::ICamera, ovix::gfx::IObject>(ovix::gfx::CLSID_Camera);
    if (camera == nullptr) {
        renderer->Release();
        return false;
    }
    camera->SetProjectionMode(1);
    const int32_t halfHeight = layout.height / 2;
    camera->SetNear(static_cast<float>(-halfHeight));
    camera->SetFar(static_cast<float>(halfHeight));
    g_gui.camera = camera;
    util::PlayerScene().camera = camera;

    auto* manager = Create<ovix::gfx::IGUIManager, ovix::gfx::IObject>(ovix::gfx::CLSID_GUIManager);
    if (manager == nullptr) {
        renderer->Release();
        return false;
    }
    const ovix::gfx::SGUIManagerDevice binding = {device};
    if (manager->SetDevice(&binding) != ovix::gfx::result::ok) {
        manager->Release();
        renderer->Release();
        return false;
    }
    // The device keeps the manager and the renderer from here on.
    device->SetGUIManager(manager);
    manager->Release();
    device->AttachRenderer(renderer);
    renderer->Release();
    renderer->Add(camera, 0);
    renderer->Add(manager, 0);

    player.ScreensPart().GuiRoot().Attach(manager);
    g_gui.displayPoints = kDisplayPointCount;
    manager->SetFontFactory(&LoadGuiFont);
    InstallUiHosts(player);

    if (!BuildMainScreen(device, renderer, manager)) return false;
    if (!AttachDialogLayer(manager)) return false;

    g_gui.touchPointer = CreateTouchPointer(device, manager);
    if (g_gui.touchPointer == nullptr) return false;

    // A release left the interface suspended; the new one is active.
    player.SetUiActive(true);
    // The start-up pass lays the library page out: the browser takes its size.
    const bool up = player.RunStartupPass(true, false) && player.RebuildBrowser();
    g_guiBuilt.store(up);
    if (!up) return false;
    if (!g_gui.browserPosition.empty()) {
        const std::string kept = player.ScreensPart().KeptBrowserPosition();
        player.ShowListByRef(g_gui.browserPosition.c_str());
        player.ScreensPart().KeepBrowserPosition(kept);
        g_gui.browserPosition.clear();
    }
    if (g_gui.visibility >= 0) {
        player.SetUiVisibility(g_gui.visibility);
        g_gui.visibility = -1;
    }

    // The panels of the page the screen rests on (a rebuild may keep the
    // first page, whose play controls are made anew). Before the dialogs
    // come back: arranging the page closes the browser's lookup bar and the
    // keyboard, which a dialog made again (the search window with its typed
    // text, a text entry) opens for itself.
    player.ArrangePanels();
    // The dialogs open at the last release come back over the new screen.
    RestoreDialogs();
    // The library page's lookup bar, no dialog, after them: it stays shut
    // under a window made again.
    player.ReopenKeptLookup();
    device->SetClock(&PlayerFrameClock);
    player.UpdateNowPlayingInfo();
    // The star field of the stored intensity, and the art chosen before
    // the interface existed.
    player.SetBackgroundStars(static_cast<int32_t>(player.RowValues().WDGIntensity), true);
    if (player.ScreensPart().Art().pending) player.PostAlbumArtRefresh();
    device->Frame();
    if (deferring != nullptr) deferring->SetDecodesDeferred(false);
    return true;
}

// The device's own renderer (null without a device).
ovix::gfx::CRenderer* DeviceRenderer() {
    return g_gui.device != nullptr
               ? dynamic_cast<ovix::gfx::CRenderer*>(g_gui.device->GetRenderer())
               : nullptr;
}

}  // namespace

bool IsGuiBuilt() { return g_guiBuilt.load(); }
void SetGuiBuilt(bool built) { g_guiBuilt.store(built); }
bool IsReleaseRequested() { return g_releaseRequested.load(); }
void SetReleaseRequested(bool requested) { g_releaseRequested.store(requested); }
bool IsRebuildRequested() { return g_rebuildRequested.load(); }
void SetRebuildRequested(bool requested) { g_rebuildRequested.store(requested); }

bool BuildGui() {
    CPlayer* player = GetPlayer();
    if (g_guiBuilt.load() || player == nullptr) return false;
    g_guiBuilt.store(false);
    g_releaseRequested.store(false);
    g_rebuildRequested.store(false);
    if (BuildSteps(*player)) return true;
    // What the failed build made goes again; before the device nothing was made.
    if (g_gui.device != nullptr) ReleaseAll(false);
    return false;
}

void ReleaseGui(bool save) {
    if (!save) g_gui.browserPosition.clear();
    if (!g_guiBuilt.load()) return;
    ReleaseAll(save);
}

bool RebuildGui(CPlayer& player) {
    ReleaseGui(true);
    player.RepostViewSize();
    return BuildGui();
}

bool IsGuiBusy(const CPlayerScreens& player) {
    return g_releaseRequested.load() || player.ScreensPart().GuiReleasing();
}

bool IsGraphicsModuleReady() { return g_gui.graphicsReady; }

void ComputeViewport(const SViewSize& size, int32_t viewport[4]) {
    const SLayout layout = LayoutOf(size);
    const int32_t shortSide = std::min(size.viewWidth, size.viewHeight);
    const int32_t longSide = std::max(size.viewWidth, size.viewHeight);
    int32_t width = layout.width;
    if (longSide == shortSide + 1 && !layout.wide) width += 1;
    width += 2 * size.sidePanelWidth;
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = width;
    viewport[3] = layout.height + size.titleBarHeight;
}

void SetClearTextureCache(bool clear) { g_gui.clearTextureCache = clear; }

int32_t GetDisplayPointCount() { return g_gui.displayPoints; }

void PostViewSize(const SViewSize& size) {
    CPlayer* player = GetPlayer();
    if (player == nullptr) return;
    g_gui.viewSize = size;
    g_gui.viewSizeKnown = true;
    oxautil::EventObject* task = MakeViewSizeTask(ViewSizeArgsOf(size));
    if (g_guiBuilt.load()) {
        // The next frame lays the GUI out once for the latest size.
        player->PostTaskReplace(task);
    } else {
        player->ViewSizeTask(task);
        ReleaseTask(task);
    }
    RequestFrameBoost();
}

const SViewSize* GetLastViewSize() { return g_gui.viewSizeKnown ? &g_gui.viewSize : nullptr; }

void ForgetViewSize() {
    g_gui.viewSizeKnown = false;
    g_gui.viewSize = {};
}

void RequestFrameBoost() { platform::BoostFrameRate(); }

bool DrawFrame(bool unseen) {
    if (g_gui.device == nullptr) return true;
    if (ovix::gfx::CRenderer* renderer = DeviceRenderer()) {
        renderer->SetUnseen(unseen);
        // A surface that keeps its picture is drawn again only where it
        // changed; a new or resized one is drawn whole.
        bool unchanged = false;
        renderer->SetPictureKept(ovix::gfx::SurfaceKeepsPicture(&unchanged));
        if (!unchanged) renderer->ForgetPicture();
    }
    const uint8_t stop = g_gui.device->Frame();
    if (stop == 0) {
        g_gui.lastFrameUnseen = unseen;
        g_drawnFrames.fetch_add(1, std::memory_order_relaxed);
    }
    return stop == 0;
}

uint64_t DrawnFrameCount() { return g_drawnFrames.load(std::memory_order_relaxed); }

void RedrawIfLastUnseen() {
    if (!g_gui.lastFrameUnseen) return;
    g_gui.lastFrameUnseen = false;
    ovix::gfx::CRenderer* renderer = DeviceRenderer();
    if (renderer == nullptr) return;
    renderer->SetUnseen(false);
    renderer->Render(g_gui.device, 0);
    if (auto* device = dynamic_cast<ovix::gfx::CDevice*>(g_gui.device)) device->NoteFrameShown();
}

}  // namespace ovix::mp::ui

namespace ovix::mp {

void CPlayerHost::RepostViewSize() {
    if (const ui::SViewSize* size = ui::GetLastViewSize()) ui::PostViewSize(*size);
}

void CPlayerHost::PostPeakOvershoot(float overshootDb) {
    STaskPayload<kTaskAgpCorrection>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskAgpCorrection>(BodyOf<&CPlayer::PeakOvershootTask>, &payload);
    SetTaskArgs(payload, SPeakOvershootArgs{overshootDb});
    HostPorts().TaskQueue().PostTaskMerge(
        task, [overshootDb](oxautil::EventObject* queued, oxautil::EventObject*) {
            SPeakOvershootArgs args;
            auto* queuedPayload = TaskPayload<STaskPayload<kTaskAgpCorrection>>(queued);
            if (queuedPayload == nullptr || !GetTaskArgs<kTaskAgpCorrection>(queued, args)) return;
            args.overshootDb = std::max(args.overshootDb, overshootDb);
            SetTaskArgs(queuedPayload, args);
        });
    ui::RequestFrameBoost();
}

// The host's GUI release closes every window right after the player's
// release, once the open dialogs have kept their state for the next build;
// no directory watch is tied to the interface. Nothing to close here.
void CPlayerHost::CloseGuiWindows() {}

// The interface's release has freed the song rows, the browser's layers and
// the list view, and frees the meters after this; the host's GUI release then
// drops the browser, the main screen and the shared background, whose
// windows' closed events clear the panels' slots. Nothing else is held.
void CPlayerHost::ReleaseGuiObjects() {}

}  // namespace ovix::mp

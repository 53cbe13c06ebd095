// The GUI flags, and the GUI's build and release, which wait for the
// graphics device, main screen and touch pointer they make.
#include "player/gui_build.h"

#include <atomic>

#include "services/seam_log.h"

namespace ovix::mp::ui {

namespace {

// Main thread under the global player lock; atomics so that the frame-rate
// query may read them without it.
std::atomic<bool> g_guiBuilt{false};
std::atomic<bool> g_releaseRequested{false};
std::atomic<bool> g_rebuildRequested{false};

}  // namespace

bool IsGuiBuilt() { return g_guiBuilt.load(); }
void SetGuiBuilt(bool built) { g_guiBuilt.store(built); }
bool IsReleaseRequested() { return g_releaseRequested.load(); }
void SetReleaseRequested(bool requested) { g_releaseRequested.store(requested); }
bool IsRebuildRequested() { return g_rebuildRequested.load(); }
void SetRebuildRequested(bool requested) { g_rebuildRequested.store(requested); }

// SEAM: BuildGui waits for the graphics device and the main screen; no GUI is made yet.
bool BuildGui() {
    MP_SEAM("ui::BuildGui");
    return false;
}

// SEAM: ReleaseGui waits for the GUI it takes down; nothing to release yet.
void ReleaseGui(bool) { MP_SEAM("ui::ReleaseGui"); }

// SEAM: PostViewSize waits for the view-size task's body; the values are dropped.
void PostViewSize(const SViewSize&) { MP_SEAM("ui::PostViewSize"); }

// SEAM: ReleaseSwipeGesture waits for the main screen's swipe layer; nothing happens yet.
void ReleaseSwipeGesture() { MP_SEAM("ui::ReleaseSwipeGesture"); }

// SEAM: GetSwipePeriod waits for the main screen's page movement; no period yet.
int32_t GetSwipePeriod() {
    MP_SEAM("ui::GetSwipePeriod");
    return 0;
}

// SEAM: DrawFrame waits for the graphics device; without one a frame answers true.
bool DrawFrame() {
    MP_SEAM("ui::DrawFrame");
    return true;
}

}  // namespace ovix::mp::ui

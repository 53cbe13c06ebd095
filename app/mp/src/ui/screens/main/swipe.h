// Moving between the main screen's three pages (artwork, display, library,
// side by side on "Lyr[MOV-X]"): the swipe filter, the main layers' drag and
// the page snap.
//
// The swipe filter is a transparent top-level layer "Lyr[SWIPE]" that
// catches every press first and holds the touch back for up to 150 ms while
// it watches the first moves. A horizontal swipe is handed to the main
// layer's handler, which drags the pages; anything else is replayed to the
// GUI manager as it came, so ordinary controls receive their press and
// release in order, only late. The snap animates the moving layer to a
// whole page and records it as the new home.
//
// Threads: the main thread, inside GUI callbacks, the frame entry and task
// bodies, under the global player lock.
#pragma once

#include <cstdint>
#include <vector>

#include "ovixgfx/gui.h"
#include "ovixgfx/input_event.h"
#include "ovixgfx/object.h"
#include "player/ports/screen_calls.h"

namespace ovix::gfx {
class IGUIManager;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {
class CPlayerInterface;
}

namespace ovix::mp::ui {

class SwipeController {
public:
    // How long a press is held back, and the due mark: held events go out
    // at the next frame.
    static constexpr int32_t kHoldMs = 150;
    static constexpr int32_t kHoldDue = 1;
    // Bits of flags.
    static constexpr uint8_t kTracking = 1;
    static constexpr uint8_t kReleased = 2;

    // An event kept whole, with copies of the blocks that travel with it, so
    // the GUI manager can decode it again when it is replayed.
    struct SHeldEvent {
        ovix::gfx::SGUIEvent event{};
        ovix::inp::SDeviceState state{};
        ovix::inp::SInputMessage message{};
        bool hasState = false;
        bool hasMessage = false;
        void Keep(const ovix::gfx::SGUIEvent& e);
        // The event pointing at this record's own blocks.
        ovix::gfx::SGUIEvent Replayable() const;
    };

    SwipeController() = default;
    SwipeController(const SwipeController&) = delete;
    SwipeController& operator=(const SwipeController&) = delete;
    // Gives back the frame request and the layer's reference.
    ~SwipeController();

    // A reference of its own beside the GUI manager's.
    ovix::auto_deref_ptr<ovix::gfx::IRenderableGroup> layer;
    ovix::gfx::IGUIManager* gui = nullptr;
    uint32_t lastFrameTime = 0;
    int32_t frameDelta = 0;
    int32_t holdTime = 0;
    int32_t holdElapsed = 0;
    uint8_t flags = 0;
    uint8_t replaying = 0;
    SHeldEvent press;
    std::vector<SHeldEvent> samples;
    uint64_t frameRequest = 0;
    // The 10 ms frame request of a main-layer drag.
    uint64_t dragFrameRequest = 0;
    // The pointer that granted the capture of the held press.
    ovix::gfx::IGUIPointer* pointer = nullptr;
    // The page drag of the main layers (time 0: none).
    uint64_t dragStartTime = 0;
    int32_t dragStartX = 0;
    bool dragHorizontal = false;
    // Snap animations that run now.
    int32_t runningSnaps = 0;
};

// The controller of the built main screen, or null.
SwipeController* GetSwipeController();

// Makes "Lyr[SWIPE]" over the main screen for the controller; false when the
// layer cannot be made or added.
bool CreateSwipeLayer(SwipeController* controller, ovix::gfx::IGUIManager* gui);
ovix::gfx::SEventAnswer OnSwipeLayerEvent(void* event, ovix::gfx::IObject* layer);

// Brings the library page into view; false when it shows or no snap can
// start.
bool SnapToLibraryPage(CPlayerInterface* player);

// The default snap speed (units per ms) and the flick speed that snaps.
inline constexpr float kSnapSpeed = 0.48f;
inline constexpr float kFlickSpeed = 0.7f;

}  // namespace ovix::mp::ui

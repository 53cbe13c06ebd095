// What the host part (host/host_part_data.h and the player's host operations
// in host/) asks of the rest of the player: of the foundation, the legacy
// code page 8-bit texts are decoded in; of the core, the wake-lock update a
// screen-awake request sets off; of the screens, the layout, the browser and
// the list views an interface or list switch refreshes, and the view size a
// report applies; of the recorder, whether it captures. The player
// implements it (host/host_port_calls.cpp) and hands it to the part when it
// makes it; the host reaches nothing above it otherwise.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>

namespace ovix::mp {
class CPlayer;
struct SViewSizeArgs;
}  // namespace ovix::mp

namespace ovix::mp::host {

class IHostPorts {
public:
    virtual ~IHostPorts() = default;

    // ---- what the part's own data sets off ----
    // The foundation's legacy code page (oxalib/encoding.h's numbers).
    virtual void SetCodePage(int32_t page) = 0;
    // The screen-awake decision is to be made again.
    virtual void PostWakeLockUpdate() = 0;

    // ---- the screens an interface or list switch refreshes ----
    // A GUI is built (before it, and after its release, nothing is refreshed).
    virtual bool InterfaceBuilt() const = 0;
    virtual void RequestLayout() = 0;
    virtual void ApplyOrientationLayout(int32_t layout, bool force) = 0;
    virtual void RefreshAlbumArtItem() = 0;
    virtual int32_t RefreshCategory(int32_t category) = 0;
    virtual void RefreshListViews(int32_t kind) = 0;
    virtual int32_t GetBrowserStackSize(int32_t category) const = 0;
    // The category the browser shows (0..12).
    virtual int32_t CurrentBrowserCategory() const = 0;
    // Whether the browser's TOP list is built.
    virtual bool TopListShown() const = 0;
    virtual void TruncateCurrentBrowserStack(int32_t count) = 0;
    // The reported view size laid out (the view size task's body).
    virtual void ApplyViewSize(const SViewSizeArgs& args) = 0;

    // ---- the recorder ----
    virtual bool IsRecorderCapturing() const = 0;
};

// The player's implementation of the calls (made by the player's construction).
std::unique_ptr<IHostPorts> MakeHostPorts(CPlayer& player);

}  // namespace ovix::mp::host

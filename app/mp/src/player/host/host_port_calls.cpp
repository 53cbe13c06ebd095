// The player's side of the host part's port: each call is the player's own
// operation of that name, or the foundation's.
#include "oxalib/encoding.h"
#include "player/host/player_object.h"
#include "player/host/screens_part_data.h"
#include "player/host/view_size.h"
#include "player/ports/host_ports.h"

namespace ovix::mp::host {

namespace {

class CHostPortCalls final : public IHostPorts {
public:
    explicit CHostPortCalls(CPlayer& player) : player_(player) {}

    void SetCodePage(int32_t page) override { oxa::strings::set_codepage(page); }
    void PostWakeLockUpdate() override { player_.PostWakeLockUpdate(); }

    bool InterfaceBuilt() const override { return player_.GuiRoot() != nullptr; }
    void RequestLayout() override { player_.RequestLayout(); }
    void ApplyOrientationLayout(int32_t layout, bool force) override {
        player_.ApplyOrientationLayout(layout, force);
    }
    void RefreshAlbumArtItem() override { player_.RefreshAlbumArtItem(); }
    int32_t RefreshCategory(int32_t category) override { return player_.RefreshCategory(category); }
    void RefreshListViews(int32_t kind) override { player_.RefreshListViews(kind); }
    bool TopListShown() const override { return player_.ScreensPart().TopListView() != nullptr; }
    int32_t CurrentBrowserCategory() const override {
        return static_cast<int32_t>(player_.ScreensPart().CurrentCategory());
    }
    int32_t GetBrowserStackSize(int32_t category) const override {
        return player_.GetBrowserStackSize(category);
    }
    void TruncateCurrentBrowserStack(int32_t count) override {
        player_.TruncateCurrentBrowserStack(count);
    }
    void ApplyViewSize(const SViewSizeArgs& args) override {
        ovix::mp::ApplyViewSize(player_, args);
    }

    bool IsRecorderCapturing() const override { return player_.IsRecorderCapturing(); }

private:
    CPlayer& player_;
};

}  // namespace

std::unique_ptr<IHostPorts> MakeHostPorts(CPlayer& player) {
    return std::make_unique<CHostPortCalls>(player);
}

}  // namespace ovix::mp::host

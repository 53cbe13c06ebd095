// The screens' tower class around its part: the part is made with it, and
// the reads of the part's data that the rest of the player and the screens
// name go through the calls below.
#include "player/host/screens_part.h"

#include "player/host/screens_part_data.h"
#include "player/lists/browse_categories.h"
#include "player/ports/screens_ports.h"
#include "player/state/player_state.h"

namespace ovix::mp {

// The part's "not laid out" is the player's.
static_assert(screens::CScreensPart::kNoLayout == CPlayerState::kLayoutNone);
// The part's all songs is the browser's.
static_assert(screens::CScreensPart::kAllSongs == kBrowseSongs);

CPlayerScreens::CPlayerScreens() = default;

CPlayerScreens::~CPlayerScreens() = default;

void CPlayerScreens::InstallScreensLayerPorts(std::unique_ptr<screens::IScreensLayerPorts> ports) {
    layerPorts_ = std::move(ports);
}

void CPlayerScreens::InstallScreensPart(std::unique_ptr<screens::IScreensPorts> ports) {
    screensPart_.reset();
    screensPorts_ = std::move(ports);
    screensPart_ = std::make_unique<screens::CScreensPart>(*screensPorts_);
}

ovix::gfx::IGUIManager* CPlayerScreens::GuiRoot() const {
    return screensPart_ != nullptr ? screensPart_->GuiRoot().Manager() : nullptr;
}

CPlayerScreens::SMeterState& CPlayerScreens::Meters() { return screensPart_->Meters(); }

const CPlayerScreens::SMeterState& CPlayerScreens::Meters() const { return screensPart_->Meters(); }

screens::SArtState& CPlayerScreens::Art() { return screensPart_->Art(); }

const screens::SArtState& CPlayerScreens::Art() const { return screensPart_->Art(); }

int32_t CPlayerScreens::BrowserIndex(int32_t category) const {
    return screensPart_->CurrentIndex(category);
}

const std::array<int32_t, CPlayerState::kCategoryCount>& CPlayerScreens::CategoryOrder() const {
    return screensPart_->Order();
}

void CPlayerScreens::SetCategoryOrder(
    const std::array<int32_t, CPlayerState::kCategoryCount>& order) {
    screensPart_->SetOrder(order);
}

int32_t CPlayerScreens::InterfaceVisibility() const {
    return screensPart_->VisibilityStep().State();
}

}  // namespace ovix::mp

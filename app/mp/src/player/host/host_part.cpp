// The host's tower class around its part: the part is made with it, and the
// other parts' reads of the host's data go through the calls below.
#include "player/host/host_part.h"

#include "player/host/host_part_data.h"
#include "player/ports/host_ports.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part_data.h"

namespace ovix::mp {

// Leaves the host without its part: the calls below dereference hostPart_ with no null check, so
// InstallHostPart has to run before the first of them.
CPlayerHost::CPlayerHost() = default;

CPlayerHost::~CPlayerHost() = default;

// Ports and part are swapped as a pair. A second call starts over with a newly made part, and
// references handed out by the old one must not be used afterwards. The ports may not be null, as
// they are dereferenced below.
void CPlayerHost::InstallHostPart(std::unique_ptr<host::IHostPorts> ports) {
    // The old part was made with a reference to the old ports, so it goes first. Moving the new
    // ports in before this would destroy the old ones under a living part.
    hostPart_.reset();
    hostPorts_ = std::move(ports);
    // Made from the member, since the parameter is empty after the move.
    hostPart_ = std::make_unique<host::CHostPart>(*hostPorts_);
}

bool CPlayerHost::ThaiLayout() const { return hostPart_->ThaiLayout(); }
bool CPlayerHost::RightToLeftLayout() const { return hostPart_->RightToLeftLayout(); }
bool CPlayerHost::ChineseLanguage() const { return hostPart_->ChineseLanguage(); }
bool CPlayerHost::JapaneseLanguage() const { return hostPart_->JapaneseLanguage(); }
bool CPlayerHost::FrenchUnits() const { return hostPart_->FrenchUnits(); }
bool CPlayerHost::PreferTraditionalChinese() const { return hostPart_->PreferTraditionalChinese(); }
bool CPlayerHost::PreferJapanese() const { return hostPart_->PreferJapanese(); }
int32_t CPlayerHost::Orientation() const { return hostPart_->Orientation(); }
void CPlayerHost::SetOrientation(int32_t orientation) { hostPart_->SetOrientation(orientation); }
bool CPlayerHost::Vibrator() const { return hostPart_->Vibrator(); }
// Turning this off stops new presses at HapticFeedback, which reads Vibrator() before it posts. A
// task already waiting its 16 ms still vibrates, because HapticTask does not ask again.
void CPlayerHost::StoreVibrator(bool on) { hostPart_->SetVibrator(on); }
bool CPlayerHost::ProximityControl() const { return hostPart_->ProximityControl(); }
void CPlayerHost::StoreProximityControl(bool on) { hostPart_->SetProximityControl(on); }
uint64_t CPlayerHost::ProximityCoveredAt() const { return hostPart_->ProximityCoveredAt(); }
void CPlayerHost::NoteProximityCovered(uint64_t frameTime) {
    hostPart_->NoteProximityCovered(frameTime);
}
void CPlayerHost::EndProximityCover() { hostPart_->EndProximityCover(); }
bool CPlayerHost::OnExternalPower() const { return hostPart_->OnExternalPower(); }
void CPlayerHost::NotePowerReport(int32_t report) { hostPart_->NotePowerReport(report); }
bool CPlayerHost::InBackground() const { return hostPart_->InBackground(); }
// The GUI release clears this flag when it is set, ignores the result, and lifts the suspension
// with a separate SetUiSuspended call.
bool CPlayerHost::SetInBackground(bool on) { return hostPart_->SetInBackground(on); }
bool CPlayerHost::InterfaceSuspended() const { return hostPart_->InterfaceSuspended(); }
bool CPlayerHost::SetInterfaceSuspended(bool on) { return hostPart_->SetInterfaceSuspended(on); }
bool CPlayerHost::NetworkReachable() const { return hostPart_->NetworkReachable(); }
// Two flags of the same type: swapped arguments would still compile.
bool CPlayerHost::TakeReachabilityReport(bool reachable, bool holdComingUp) {
    return hostPart_->TakeReachabilityReport(reachable, holdComingUp);
}
bool CPlayerHost::CategoryShown(int32_t category) const {
    return hostPart_->CategoryShown(category);
}
void CPlayerHost::SetCategoryShown(int32_t category, bool shown) {
    hostPart_->SetCategoryShown(category, shown);
}
// Hands out a reference, not a copy; it must not be kept across InstallHostPart.
const CPlayerHost::CategoriesShown& CPlayerHost::CategoriesShownFlags() const {
    return hostPart_->Shown();
}
void CPlayerHost::SetCategoriesShown(const CategoriesShown& shown) { hostPart_->SetShown(shown); }
void CPlayerHost::NoteInterruptionBegan(bool playing) { hostPart_->NoteInterruptionBegan(playing); }
bool CPlayerHost::TakeResumeAfterInterruption() { return hostPart_->TakeResumeAfterInterruption(); }
uint32_t CPlayerHost::PendingNotices() const { return hostPart_->PendingNotices(); }
void CPlayerHost::SetPendingNotices(uint32_t mask) { hostPart_->SetPendingNotices(mask); }
void CPlayerHost::AcknowledgeNotices(uint32_t bits) { hostPart_->AcknowledgeNotices(bits); }
uint8_t CPlayerHost::AlbumArtFlag() const { return hostPart_->AlbumArtFlag(); }
uint32_t CPlayerHost::GroupTileMask() const { return hostPart_->TileViewMask(); }
void CPlayerHost::StoreGroupTileMask(uint32_t mask) { hostPart_->SetTileViewMask(mask); }

// Never while the interface is away; else the wake lock, a screen's request,
// the power lock on external power, or the play lock while the player is not
// suspended and whenever it plays (the play's state is the port's).
bool CPlayerHost::WantsScreenAwake() const {
    // Comes before the locks, so an interface in the background gives false even with WakeLock
    // set.
    if (InterfaceSuspended() || InBackground()) return false;
    // A true here ends the decision, and the ports are not asked about the play.
    if (hostPart_->KeepsScreenAwake(RowValues().WakeLock, RowValues().PowerLock)) return true;
    // Both port calls are made whenever this line is reached, whatever PlayLock holds, because
    // they are plain arguments.
    return hostPart_->PlayKeepsScreenAwake(RowValues().PlayLock, hostPorts_->Suspended(),
                                           hostPorts_->IsPlaying());
}

bool CPlayerHost::TakeVolumeWidgetTurn() {
    // The time is read from the port at the call, so the part is given the moment of asking and
    // callers pass none.
    return hostPart_->TakeVolumeWidgetTurn(hostPorts_->RunTime());
}
void CPlayerHost::AskToShowInterface() { hostPart_->AskToShow(); }
bool CPlayerHost::TakeShowRequest() { return hostPart_->TakeShowRequest(); }

const SSettingRowValues& CPlayerHost::RowValues() const { return hostPart_->RowValues(); }
SSettingRowValues& CPlayerHost::MutableRowValues() { return hostPart_->MutableRowValues(); }
const SSettingsBlock& CPlayerHost::Settings() const { return hostPart_->Settings(); }
// A write through this reference runs no code of the part, unlike StoreSetting, which passes
// through it and returns a result.
SSettingsBlock& CPlayerHost::MutableSettings() { return hostPart_->MutableSettings(); }
const SSoundOptions& CPlayerHost::SoundOptions() const { return hostPart_->SoundOptions(); }
SSoundOptions& CPlayerHost::MutableSoundOptions() { return hostPart_->MutableSoundOptions(); }
// The member pointer's type picks among the four overloads, and the value is then converted to
// fit: for an int32_t field 2.7f arrives as 2, for a bool field 5 arrives as true.
bool CPlayerHost::StoreSetting(bool SSettingsBlock::*field, bool value) {
    return hostPart_->StoreSetting(field, value);
}
bool CPlayerHost::StoreSetting(int32_t SSettingsBlock::*field, int32_t value) {
    return hostPart_->StoreSetting(field, value);
}
// A negative value wraps in the conversion: -1 arrives as 4294967295.
bool CPlayerHost::StoreSetting(uint32_t SSettingsBlock::*field, uint32_t value) {
    return hostPart_->StoreSetting(field, value);
}
bool CPlayerHost::StoreSetting(float SSettingsBlock::*field, float value) {
    return hostPart_->StoreSetting(field, value);
}
bool CPlayerHost::StoreSoundOption(bool SSoundOptions::*field, bool value) {
    return hostPart_->StoreSoundOption(field, value);
}
bool CPlayerHost::StoreAgpSensitivity(float value) { return hostPart_->StoreAgpSensitivity(value); }
// Bits first, then mask; both are uint32_t, so the compiler does not catch a swap.
// StoreResamplerBits takes them in the same order.
bool CPlayerHost::StoreReplayGainModes(uint32_t bits, uint32_t mask) {
    return hostPart_->StoreReplayGainModes(bits, mask);
}
bool CPlayerHost::StoreResamplerBits(uint32_t bits, uint32_t mask) {
    return hostPart_->StoreResamplerBits(bits, mask);
}
bool CPlayerHost::StoreSpectrumDelay(uint32_t delayMs) {
    return hostPart_->StoreSpectrumDelay(delayMs);
}
bool CPlayerHost::StoreShowAdverts(bool on) { return hostPart_->StoreShowAdverts(on); }
void CPlayerHost::SetReplayGainDefault(float db) { hostPart_->SetReplayGainDefault(db); }
void CPlayerHost::SetWakeTime(int64_t time) { hostPart_->SetWakeTime(time); }
void CPlayerHost::ClearArtEffects() { hostPart_->ClearArtEffects(); }

// The list itself, not a copy. Copy it before a loop that notes or forgets ids, since changing a
// vector can invalidate the loop's iterators.
const std::vector<int64_t>& CPlayerHost::AutoConnectIds() const {
    return hostPart_->AutoConnectIds();
}
void CPlayerHost::NoteAutoConnectId(int64_t id) { hostPart_->NoteAutoConnectId(id); }
void CPlayerHost::ForgetAutoConnectId(int64_t id) { hostPart_->ForgetAutoConnectId(id); }
void CPlayerHost::ForgetAutoConnectIds() { hostPart_->ForgetAutoConnectIds(); }

}  // namespace ovix::mp

// The start's part as the player holds it: made on the player's side of its
// port, and the calls the rest of the player and its callers name, each
// forwarded to the part.
#include "player/host/host_part.h"
#include "player/ports/start_ports.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_data.h"

namespace ovix::mp {

// Puts the start part together with its ports and passes the player's calls through to it.
// InstallStartPart has to come first, since the other functions here dereference startPart_
// without a null test. The state they read and change (start values, new-database mark, saved list
// texts) lives in the part, so installing again starts over with a new part.
void CPlayerHost::InstallStartPart(std::unique_ptr<start::IStartPorts> ports) {
    // The old part was built over a reference to the old ports, and the next assignment destroys
    // those ports, so the part has to go first.
    startPart_.reset();
    startPorts_ = std::move(ports);
    // The part receives a reference, not ownership: startPorts_ has to stay in place for as long
    // as this part lives.
    startPart_ = std::make_unique<start::CStartPart>(*startPorts_);
}

bool CPlayerHost::RunStartupPass(bool interfacePass, bool keepTimers) {
    return start::RunStartupPass(*startPart_, interfacePass, keepTimers);
}

const SStartValues& CPlayerHost::StartValues() const { return startPart_->Values(); }
SStartValues& CPlayerHost::StartValues() { return startPart_->Values(); }
void CPlayerHost::StoreStartFolders(const std::string& documents, const std::string& resources,
                                    const std::string& productData, const std::string& caches) {
    startPart_->StoreFolders(documents, resources, productData, caches);
}
const std::string& CPlayerHost::ResetLibraryFolder() { return startPart_->ResetLibraryFolder(); }

void CPlayerHost::MarkNewDatabase() { startPart_->MarkNewDatabase(); }
bool CPlayerHost::IsNewDatabase() const { return startPart_->IsNewDatabase(); }
void CPlayerHost::SetNewDatabase(bool on) { startPart_->SetNewDatabase(on); }
bool CPlayerHost::FirstRunDefaultsWanted() const { return startPart_->FirstRunDefaultsWanted(); }
void CPlayerHost::SetFirstRunDefaultsWanted(bool wanted) {
    startPart_->SetFirstRunDefaultsWanted(wanted);
}

const std::string& CPlayerHost::SavedListRef() const { return startPart_->SavedListRef(); }
void CPlayerHost::SetSavedListRef(std::string text) {
    startPart_->SetSavedListRef(std::move(text));
}
const std::string& CPlayerHost::SavedListPos() const { return startPart_->SavedListPos(); }
void CPlayerHost::SetSavedListPos(std::string text) {
    startPart_->SetSavedListPos(std::move(text));
}
// Answers a string by value, unlike SavedListPos, so the caller holds its own text and no
// reference into the part.
std::string CPlayerHost::TakeSavedListPos() { return startPart_->TakeSavedListPos(); }

bool CPlayerHost::TakeDacModeWindowWish() { return startPart_->TakeDacModeWindowWish(); }

}  // namespace ovix::mp

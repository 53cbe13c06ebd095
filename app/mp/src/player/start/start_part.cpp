// The start's tower class around its part: the part is made with it, and the
// other parts' reads of the start's data go through the calls below.
#include "player/start/start_part.h"

#include "player/ports/start_ports.h"
#include "player/start/start_operations.h"
#include "player/start/start_part_data.h"

namespace ovix::mp {

// Leaves both pointers null: InstallStartPart must run before the calls below, which dereference
// startPart_ unchecked.
CPlayerStart::CPlayerStart() = default;

// Defaulted here rather than in the header, because deleting through the unique_ptr members needs
// the complete part and port types.
CPlayerStart::~CPlayerStart() = default;

void CPlayerStart::InstallStartPart(std::unique_ptr<start::IStartPorts> ports) {
    // On a second install the old part goes first, as it refers to the ports the next line
    // destroys. `ports` must not be null, since the new part is built on the dereferenced pointer.
    startPart_.reset();
    startPorts_ = std::move(ports);
    startPart_ = std::make_unique<start::CStartPart>(*startPorts_);
}

bool CPlayerStart::RunStartupPass(bool interfacePass, bool keepTimers) {
    // The start:: qualifier reaches the free function, which this member's own name would
    // otherwise hide.
    return start::RunStartupPass(*startPart_, interfacePass, keepTimers);
}

const SStartValues& CPlayerStart::StartValues() const { return startPart_->Values(); }
// Hands out the part's own values for writing; a reference kept across another InstallStartPart
// would dangle.
SStartValues& CPlayerStart::StartValues() { return startPart_->Values(); }
void CPlayerStart::StoreStartFolders(const std::string& documents, const std::string& resources,
                                     const std::string& productData, const std::string& caches) {
    startPart_->StoreFolders(documents, resources, productData, caches);
}
const std::string& CPlayerStart::ResetLibraryFolder() { return startPart_->ResetLibraryFolder(); }

void CPlayerStart::MarkNewDatabase() { startPart_->MarkNewDatabase(); }
bool CPlayerStart::IsNewDatabase() const { return startPart_->IsNewDatabase(); }
void CPlayerStart::SetNewDatabase(bool on) { startPart_->SetNewDatabase(on); }
bool CPlayerStart::FirstRunDefaultsWanted() const { return startPart_->FirstRunDefaultsWanted(); }
void CPlayerStart::SetFirstRunDefaultsWanted(bool wanted) {
    startPart_->SetFirstRunDefaultsWanted(wanted);
}

const std::string& CPlayerStart::SavedListRef() const { return startPart_->SavedListRef(); }
void CPlayerStart::SetSavedListRef(std::string text) {
    startPart_->SetSavedListRef(std::move(text));
}
const std::string& CPlayerStart::SavedListPos() const { return startPart_->SavedListPos(); }
void CPlayerStart::SetSavedListPos(std::string text) {
    startPart_->SetSavedListPos(std::move(text));
}
// Returned by value, unlike SavedListPos, because the stored text does not survive the taking.
std::string CPlayerStart::TakeSavedListPos() { return startPart_->TakeSavedListPos(); }

bool CPlayerStart::TakeDacModeWindowWish() { return startPart_->TakeDacModeWindowWish(); }

}  // namespace ovix::mp

// The player's operations defined in player/start/ (the core's start and stop, the start's folders
// and services, the asset stamp, the start-up pass and the refresh after it): the start stands on
// the core, whose entry points, lock and services it wires up, and on the lists, whose sources and
// list references it reads. The start's tower class derives from the one below it (here
// CPlayerLists); its own data is its part's (start/start_part_data.h), and it reaches the parts
// above it only through its port (ports/start_ports.h).
#pragma once

#include <memory>
#include <string>

#include "player/lists/lists_part.h"
#include "player/state/start_values.h"

namespace ovix::mp::start {
class CStartPart;
class IStartPorts;
}  // namespace ovix::mp::start

namespace ovix::mp {

class CPlayerStart : public CPlayerLists {
public:
    CPlayerStart();
    ~CPlayerStart();
    // Makes the part on the calls the player implements for it; the player's
    // construction calls it once the whole object exists.
    void InstallStartPart(std::unique_ptr<start::IStartPorts> ports);

    // The start-up pass (start/start_operations.h): after the engine start
    // and after a restore with (false, false), on the first frame with
    // (true, false); answers true.
    bool RunStartupPass(bool interfacePass, bool keepTimers);

    // What the core's start handed the player (start/start_part_data.h holds
    // it): its folders, the device's id, the start locale and flags, the
    // sources. The host's start writes them (tests set their own); the parts
    // below the start ask through their ports. The folders are derived from
    // the host's four roots; the library folder goes back to the product
    // data's (answered).
    const SStartValues& StartValues() const;
    SStartValues& StartValues();
    void StoreStartFolders(const std::string& documents, const std::string& resources,
                           const std::string& productData, const std::string& caches);
    const std::string& ResetLibraryFolder();

    // What the settings load and the database leave for the start-up pass
    // (start/start_part_data.h holds it): a database made anew, and whether
    // the interface defaults of an older library are still due.
    void MarkNewDatabase();
    bool IsNewDatabase() const;
    void SetNewDatabase(bool on);
    bool FirstRunDefaultsWanted() const;
    void SetFirstRunDefaultsWanted(bool wanted);
    // The last playing list's reference and the browser's list position the
    // last run stored; the position is tried once (taking it leaves none).
    const std::string& SavedListRef() const;
    void SetSavedListRef(std::string text);
    const std::string& SavedListPos() const;
    void SetSavedListPos(std::string text);
    std::string TakeSavedListPos();
    // The DAC-mode window asked for at the interface pass; taking the wish
    // answers whether it was there.
    bool TakeDacModeWindowWish();

    // What the start asks of the parts above it; public for the recorder's
    // link and the start's services, which reach the part outside a member.
    start::IStartPorts& StartPorts() { return *startPorts_; }

protected:
    start::CStartPart& StartPart() { return *startPart_; }
    const start::CStartPart& StartPart() const { return *startPart_; }

private:
    // The calls outlive the part that holds them.
    std::unique_ptr<start::IStartPorts> startPorts_;
    std::unique_ptr<start::CStartPart> startPart_;
};

}  // namespace ovix::mp

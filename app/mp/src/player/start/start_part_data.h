// The start part's own data: what the core's start hands the player (its
// folders, the device's id, the start locale and flags, the sources), the
// marks the settings load leaves for the start-up pass (a new database, a
// library whose rows predate the interface defaults), the orientation mask
// last handed to the platform, the list reference and position the last run
// stored, and what the start-up pass does once per process (the frame
// timer's first arming, the refresh after the interface pass, the DAC-mode
// window's wish). Only the start's operations and files and the layer that
// holds the part (host/start_part_calls.cpp) include this header; the rest of
// the player reads it through the start's calls in host/host_part.h. What the
// part asks of the rest of the player goes through its port
// (ports/start_ports.h), and nothing else.
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "player/state/start_values.h"

namespace ovix::mp::start {

class IStartPorts;

class CStartPart {
public:
    explicit CStartPart(IStartPorts& ports);
    ~CStartPart();
    CStartPart(const CStartPart&) = delete;
    CStartPart& operator=(const CStartPart&) = delete;

    IStartPorts& Ports() const { return ports_; }

    // ---- what the core's start hands the player ----
    // Written by the host's start once (tests set their own), read after it.
    const SStartValues& Values() const { return values_; }
    SStartValues& Values() { return values_; }
    // The folders derived from the host's four roots: the media and the
    // engine's libraries under the resources, the plug-ins and the play
    // lists under the product data (plug-ins load from there only, never
    // from the resources), the temporary and the two texture folders under
    // the caches; the library starts in the product data.
    void StoreFolders(const std::string& documents, const std::string& resources,
                      const std::string& productData, const std::string& caches);
    // The library folder back at the product data's (a library that cannot
    // be opened where it was); answers it.
    const std::string& ResetLibraryFolder();

    // ---- the settings load's marks ----
    // A database made anew has its settings table made with it: its rows are
    // saved once, and no interface defaults of an older library are due.
    void MarkNewDatabase();
    bool IsNewDatabase() const { return newDatabase_; }
    void SetNewDatabase(bool on) { newDatabase_ = on; }
    // Set until a stored miscellaneous row of this format was read (or the
    // database was made with its settings table).
    bool FirstRunDefaultsWanted() const { return firstRunDefaultsWanted_; }
    void SetFirstRunDefaultsWanted(bool wanted) { firstRunDefaultsWanted_ = wanted; }
    // After the rows loaded: the interface defaults when the rows predate
    // them, and the miscellaneous row marked for a new database.
    void ApplyLoadMarks();
    // The interface pass: a new database saves its rows once.
    void SaveNewDatabaseOnce();

    // ---- the orientation mask ----
    // The mask the options choose (any with rotation on, else landscape when
    // docked so, else portrait), handed to the platform only when it differs
    // from the one handed last. Answers the mask.
    int32_t UpdateRotationMask(bool autoRotate, bool dockLandscape);
    // -1 until one was handed.
    int32_t RotationMask() const { return rotationMask_; }

    // ---- the session the last run stored ----
    // The last playing list's reference and the browser's list position, as
    // the settings load hands them over.
    const std::string& SavedListRef() const { return savedListRef_; }
    void SetSavedListRef(std::string text) { savedListRef_ = std::move(text); }
    const std::string& SavedListPos() const { return savedListPos_; }
    void SetSavedListPos(std::string text) { savedListPos_ = std::move(text); }
    // The position is tried once: taking it leaves none.
    std::string TakeSavedListPos() { return std::exchange(savedListPos_, {}); }

    // ---- once per process ----
    // True the first time only: the interface pass arms the frame-interval
    // timer once.
    bool ArmFrameTimerOnce() { return !std::exchange(frameTimerArmed_, true); }
    // Whether the refresh after the interface pass ran; marking it answers
    // true the first time only.
    bool StartupRefreshDone() const { return startupRefreshDone_; }
    bool MarkStartupRefreshDone() { return !std::exchange(startupRefreshDone_, true); }
    // The DAC-mode window asked for at the interface pass; taking the wish
    // answers whether it was there and leaves none.
    bool DacModeWindowWanted() const { return dacModeWindowWanted_; }
    bool TakeDacModeWindowWish() { return std::exchange(dacModeWindowWanted_, false); }

private:
    IStartPorts& ports_;

    SStartValues values_;
    bool newDatabase_ = false;
    bool firstRunDefaultsWanted_ = true;
    int32_t rotationMask_ = -1;
    std::string savedListRef_;
    std::string savedListPos_;
    bool frameTimerArmed_ = false;
    bool startupRefreshDone_ = false;
    bool dacModeWindowWanted_ = false;
};

}  // namespace ovix::mp::start

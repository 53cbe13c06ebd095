// What the recorder asks of the player around it. The player implements it
// and hands it to the recorder it makes at start-up; tests give a fake.
//
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfx/device_info.h"
#include "sfx/driver.h"

namespace ovix::sfx {
class ISound;
}

namespace ovix::mp {

// A library source as the recorder chooses its target: its id, its first
// top-level folder (empty when it has none) and its two ignore options.
struct SRecorderSource {
    uint32_t id = 0;
    std::string folder;
    bool ignore = false;
    bool ignoreUser = false;
};

// A finished recording written to the local staging folder for a network
// target: the source and folder it belongs to, its name there, and the
// staged file's local path.
struct SStagedRecording {
    uint32_t source = 0;
    std::string folder;
    std::string file;
    std::string staged;
};

class IRecorderHost {
public:
    virtual ~IRecorderHost() = default;
    // The engine's input devices, in the engine's order but for the
    // system's default capture, which leads.
    virtual std::vector<sfx::SAudioDeviceInfo> InputDevices() = 0;
    // The library's sources in the library's order.
    virtual std::vector<SRecorderSource> LibrarySources() = 0;
    // Queues a new library source over one folder; its id, 0 when none was queued.
    virtual uint32_t CreateLibrarySource(const std::string& folder, const char* name) = 0;
    // Asks for a refresh of the source, which takes a new recording into the library.
    virtual void RefreshSource(uint32_t source) = 0;
    // The recording state changed (started, paused, stopped, failed).
    virtual void RecordStateChanged() = 0;
    // Another input device was adopted, or its requested rate changed.
    virtual void RecorderDeviceChanged() {}
    // The rate stored for an input device in the device settings (by its
    // id, else by its name and kind); false when none is stored.
    virtual bool StoredDeviceRate(const sfx::SAudioDeviceInfo& /*device*/, uint32_t& /*rate*/) {
        return false;
    }
    // An input device that opened goes into the device settings.
    virtual void RememberInputDevice(const sfx::SAudioDeviceInfo& /*device*/,
                                     sfx::IDriver* /*driver*/) {}
    // A recording failed: the platform's "REC_FAILED".
    virtual void RecordFailed() = 0;
    // The player's brief notice of a failed recording (the cancel icon).
    virtual void PostFailureNotice() {}
    // While the player is frozen (shutting down) nothing new is recorded
    // and no notice is shown.
    virtual bool PlayerFrozen() { return false; }
    // Whether the player's interface is built and shown.
    virtual bool UiVisible() { return false; }
    // Shows the recording format list, where another input or format can
    // be chosen after an input that did not open.
    virtual void ShowFormatSelection() {}
    // Asks the platform for the permission to open a USB input
    // ("HW_OPEN_USB_DEVICE" with its handle); its answer comes back through
    // CRecorder::OnUsbDeviceOpened.
    virtual void RequestUsbDevice(int64_t /*handle*/) {}
    // The new recordings source becomes the one the player shares over its
    // own FTP server.
    virtual void ShareSourceOverFtp(uint32_t /*source*/) {}
    // A settings area of the recorder changed and is saved at the next save.
    virtual void RecorderSettingsChanged() = 0;
    // One line of the player's log.
    virtual void Log(const std::string& line) = 0;

    // Plays the capture's monitor sound through the player's mix, so that
    // what is recorded is heard; false when the player has no mix to play
    // it in (the recording goes on unheard).
    virtual bool AttachCaptureSound(sfx::ISound* /*monitor*/) { return false; }
    // Takes the monitor sound out of the mix before its capture goes.
    virtual void DetachCaptureSound(sfx::ISound* /*monitor*/) {}
    // With `recording`, the profile for the input device: the one bound to
    // it, else the recording's own; without, the playback profile again.
    virtual void ApplyRecorderProfile(bool /*recording*/, int64_t /*deviceId*/) {}
    // Adds a finished recording to the tracks of its target source; false
    // when it was not added (the source's refresh then takes it in).
    virtual bool ImportRecording(uint32_t /*source*/, const std::string& /*folder*/,
                                 const std::string& /*file*/) {
        return false;
    }

    // Network targets (SMB and SFTP shares), which the capture cannot
    // write: the recording goes to a local staging folder first.
    // Whether the network folder exists or could be made.
    virtual bool NetworkFolderUsable(const std::string& /*folder*/) { return false; }
    // Whether a file of that full network path exists.
    virtual bool NetworkFileExists(const std::string& /*path*/) { return false; }
    // The local folder staged recordings are written to (empty: none).
    virtual std::string StagingFolder() { return {}; }
    // Copies a staged recording to its target off the main thread; its end
    // comes back through CRecorder::OnStagedCopyFinished on the main thread.
    // False when no copy could be started (the staged file stays).
    virtual bool CopyStagedRecording(const SStagedRecording& /*recording*/) { return false; }
};

}  // namespace ovix::mp

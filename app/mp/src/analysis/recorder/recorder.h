// The recorder: records the chosen input device into a file of the target
// library source. The engine's capture (sfx/capture.h) reads the input
// driver and writes the file through the format's encoder itself, so what
// the file holds is what the device delivered; the player only hears of the
// recording through IRecorderHost. One recorder lives from the player's
// start to its stop, reached through Instance().
//
// Threads: every operation runs on the player's main thread; the capture's
// per-block path runs on the input driver's own thread inside the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/recorder/recorder_host.h"
#include "analysis/recorder/recording_formats.h"
#include "analysis/recorder/recording_names.h"
#include "sfx/audio_format.h"
#include "sfx/capture.h"
#include "sfx/device_info.h"
#include "sfx/tag_collection.h"

namespace ovix::mp {

// The folder a first recording creates as its own library source.
inline constexpr const char* kRecordingsFolder = "idoc://Recordings";
inline constexpr const char* kRecordingsSourceName = "Recordings";
// The device kind of a USB input that the platform must grant first, and
// the capture's open result that says the grant is missing.
inline constexpr uint32_t kUsbInputDeviceKind = 17;
inline constexpr uint32_t kCaptureOpenNeedsPermission = 5;

class CRecorder {
public:
    explicit CRecorder(IRecorderHost& host);
    ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // The process's recorder, or null before the start made it.
    static CRecorder* Instance();
    static void SetInstance(CRecorder* recorder);

    // After the engine runs (the player's start asks for it after its first
    // frame): logs the inputs and chooses the stored device, else the
    // first, unless a recording asked for first has chosen one already.
    void Init();

    // Devices and capture format.
    bool SelectDevice(int64_t id);  // 0: the first device; false when none is listed
    // The device list changed: a recording ends and the current device is
    // chosen again (the first when it is gone).
    void ReselectDevice();
    // The device chooser's answer, on the process's recorder.
    static void OnDeviceChosen(int64_t id);
    int64_t DeviceId() const { return deviceId_; }
    // The stored device's id, chosen at Init once the engine lists devices.
    void SetDeviceId(int64_t id) {
        deviceId_ = id;
        device_ = sfx::MakeEmptyDeviceInfo();
    }
    const sfx::SAudioDeviceInfo& Device() const { return device_; }
    uint32_t GetFrequency() const { return frequency_; }
    void SetFrequency(uint32_t rate);
    void SetOutFrequency(uint32_t rate);
    void SetOutChannelMask(uint32_t mask);
    uint32_t OutFrequency() const { return formats_.OutFrequency(); }
    uint32_t OutChannelMask() const { return formats_.OutChannelMask(); }
    int32_t OutChannelMux() const { return outChMux_; }
    // The output mask, or one channel while one input channel is recorded.
    uint32_t GetOutChannelMask() const { return outChMux_ == -1 ? OutChannelMask() : 1; }
    // The sample-format bit of the current output format (0 when it has none).
    uint32_t GetSampleFormatIndex() const;
    void SetOutChannelMux(int32_t mux) { outChMux_ = mux; }
    // The capture format for the current device and output format.
    sfx::SAudioFormat PickDeviceFormat() const;

    // Formats.
    CRecordingFormats& Formats() { return formats_; }
    const SRecordingFormat& CurrentFormat() const { return formats_.Current(); }
    void SelectFormat(uint32_t id) { formats_.SelectFormat(id); }
    void UpdateFormat(SRecordingFormat& target, const SRecordingFormat& source) {
        formats_.UpdateFormat(target, source);
    }

    // Target, name and tags.
    void SetTargetSource(uint32_t id);
    uint32_t TargetSource() const { return targetSource_; }
    const std::string& TargetFolder() const { return targetFolder_; }
    bool ResolveTargetSource();
    bool CreateRecordingsSource();
    // Brings the recordings folder into the library: the source that holds
    // it is refreshed; when none does and the folder exists, a "Recordings"
    // source is queued over it (the target stays). A missing folder holds
    // no recording, so nothing is added. True when a job was asked for.
    bool AddRecordingsSource();
    void SetNamePrefix(const std::string& prefix) { namePrefix_ = prefix; }
    const std::string& NamePrefix() const { return namePrefix_; }
    void SetTagAlbum(const std::string& album) { tagAlbum_ = album; }
    const std::string& TagAlbum() const { return tagAlbum_; }
    void SetTagArtist(const std::string& artist) { tagArtist_ = artist; }
    const std::string& TagArtist() const { return tagArtist_; }
    // The current recording's file name and its path in the target folder.
    const std::string& FileName() const { return fileName_; }
    std::string GetOutputPath() const { return JoinRecordingPath(targetFolder_, fileName_); }

    // Control.
    bool HasCapture() const;
    uint32_t CaptureState() const;  // kCaptureState* flags, 0 without a capture
    bool IsCapturing() const { return (CaptureState() & sfx::kCaptureStateCapturing) != 0; }
    // Capturing into the file (armed or held, it is not).
    bool IsRecording() const { return IsCapturing() && !writePaused_; }
    // What the file took so far, in ms at the capture's rate; 0 without a
    // capture.
    int64_t RecordedMs() const;
    // Whether the player plays the capture's monitor sound (the input is heard).
    bool IsMonitoring() const { return monitor_ != nullptr && HasCapture(); }
    // Whether `path` (as the library names it, or the real path) is the file
    // the capture is writing now.
    bool IsRecordingInto(const std::string& path) const;
    // The monitor sound the player plays, null when none.
    sfx::ISound* MonitorSound() const { return IsMonitoring() ? monitor_ : nullptr; }
    bool Prepare();
    bool Record();  // starts, resumes, or resumes writing
    // Ends a recording first; with `paused` the new capture runs without
    // writing (armed) until Record.
    bool StartNew(bool paused = false);
    // A record button's press without a capture: a new recording, armed
    // with a long press.
    bool PrepareRecording(bool longPress) { return StartNew(longPress); }
    // Held: the capture stops, the file stays open for Record.
    void Pause();
    // Armed: the capture runs and the input is read, but the file gets none
    // of it until writing resumes; false without a capture.
    bool SetWritePaused(bool paused);
    bool IsWritePaused() const { return writePaused_; }
    // Once a second on the main thread: a capture whose file writer refused
    // a block (a full disk, a size limit), or whose file is no longer at its
    // path (its folder deleted from outside), ends as a failed recording.
    void CheckCapture();
    void Stop(bool failed);
    void OnInterruption(bool began);
    // What an input whose capture did not open with `code` leads to: a USB
    // input without the platform's grant waits for it (the platform is
    // asked, nothing is reported); any other shows the format list while
    // the interface is shown.
    void OnCaptureOpenFailed(uint32_t code);
    // The platform's answer for a USB input: its handle and an open
    // descriptor (-1: refused). A granted input records; a refused one
    // shows the format list while the interface is shown.
    void OnUsbDeviceOpened(int64_t handle, int descriptor);
    // The USB input's handle waiting for the platform's grant, -1 when none.
    int64_t PendingUsbDevice() const { return pendingUsbDevice_; }
    // An interruption ended a recording that its end is to start again.
    bool WasInterrupted() const { return wasRecording_ || wasCapturing_; }
    // The target source was deleted from the library.
    void OnSourceDeleted(uint32_t source);
    // A staged recording's copy to its network target ended: a copy that
    // arrived is imported there and its staged file deleted; one that did
    // not keeps the staged file and fails as a recording does.
    void OnStagedCopyDone(const SStagedRecording& recording, bool copied);
    // The same on the process's recorder; without one the staged file stays.
    static void OnStagedCopyFinished(const SStagedRecording& recording, bool copied);
    // Whether the current file is written to the staging folder.
    bool IsStaged() const { return staged_; }

private:
    // SelectDevice over a listing already made.
    bool SelectListedDevice(const std::vector<sfx::SAudioDeviceInfo>& devices, int64_t id);
    bool OpenCapture();
    bool OpenOutputFile();
    void WriteTags();
    void ReleaseCapture();
    void Finalize(int64_t framesWritten);
    // A kept recording into the library of its target source.
    void ImportRecording();
    // The frames the capture has taken from the device so far, -1 before the first.
    int64_t CapturedFrames() const;
    void DeleteOpenedFile();
    // Whether the file being written is no longer at its path.
    bool OutputFileGone() const;
    // The finished staged file handed to the host's copy; false when no
    // copy started, which fails the recording with the staged file kept.
    bool DeliverStaged();
    void ReportDeliveryFailure();
    // ImportRecording, saying whether a staged file whose copy could not
    // start reports the failure (a failed stop reports its own).
    void ImportOrDeliver(bool reportFailure);
    sfx::ICapture* GetCapture() const;
    sfx::SAudioFormat CaptureFormat() const;

    IRecorderHost& host_;
    int64_t deviceId_ = 0;
    sfx::SAudioDeviceInfo device_;
    uint32_t captureHandle_ = 0;
    CRecordingFormats formats_;
    uint32_t targetSource_ = 0;
    std::string targetFolder_;
    std::string fileName_;
    std::string openedPath_;    // the real path the capture writes, kept for the finalisation
    std::string openedFolder_;  // the target folder the file was opened in, as the library names it
    uint32_t openedSource_ = 0;       // its source, 0 once that is deleted
    bool staged_ = false;             // openedPath_ is in the staging folder
    bool targetRefused_ = false;      // the target is a network folder that cannot take it
    sfx::ISound* monitor_ = nullptr;  // the capture's monitor sound while the player plays it
    int32_t outChMux_ = -1;
    int64_t pendingUsbDevice_ = -1;
    SRecordingTime time_;
    ovix::auto_deref_ptr<sfx::ITagCollection> tags_;  // made by the first WriteTags
    uint32_t frequency_ = 0;
    std::string namePrefix_ = "Record";
    std::string tagAlbum_;
    std::string tagArtist_;
    std::string title_;
    bool wasRecording_ = false;
    bool wasCapturing_ = false;
    bool writePaused_ = false;
};

// The display rate list of the device format picker by rate-mask bit (bit 0: 0).
uint32_t RecorderRateOfBit(uint32_t bit);
// The capture rate for a requested rate, an output rate and a device's rate
// mask (the picker's rate step, alone for tests).
uint32_t PickCaptureRate(uint32_t requested, uint32_t outFrequency, uint32_t rateMask,
                         uint32_t nativeRate);

}  // namespace ovix::mp

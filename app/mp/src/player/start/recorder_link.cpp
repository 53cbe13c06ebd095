// The player's side of the recorder: the host it answers the recorder
// through (input devices from the device list, the library's sources, new
// sources and refreshes queued on the task processor, the failure notice),
// and the recorder's life from the player's start to its stop.
//
// Threads: the main thread.
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "analysis/recorder/recorder.h"
#include "db/db.h"
#include "fs/file_dispatch.h"
#include "online/install.h"
#include "online/task_processor.h"
#include "online/task_records.h"
#include "oxalib/hash.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "player/core/event_bus.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/player_hosts.h"
#include "player/ports/screen_calls.h"
#include "player/ports/start_ports.h"
#include "player/start/start_part_data.h"
#include "player/start/start_part_pointer.h"
#include "player/start/start_services.h"
#include "playlists/folder_scan.h"
#include "playlists/source_tasks.h"
#include "services/app_log.h"
#include "services/net_quit.h"
#include "settings/audio_devices.h"
#include "settings/audio_profiles.h"
#include "settings/install.h"
#include "sfx/mix.h"
#include "sfx/result.h"
#include "sfx/sound.h"
#include "sfxmini/sfx_mini.h"
#include "util/user_data.h"

namespace ovix::mp {

namespace {

// The brief notice of a failed recording: the top controls' cancel icon.
constexpr int32_t kFailureNoticeIcon = 8;
constexpr const char* kOpenUsbInputMessage = "HW_OPEN_USB_DEVICE";
constexpr const char* kFormatListWindow = "FORMAT-LIST";

// ALSA's own default capture ("default"), as the engine's ALSA driver names
// it: its driver key and the port name's hash in the low half of its index.
bool IsSystemDefaultInput(const sfx::SAudioDeviceInfo& device) {
    static const uint32_t kDefaultPort = oxa::hash::hash_bytes("default", 7);
    return device.driverKey != nullptr &&
           oxa::strings::equals_nocase(device.driverKey, "DRV<default>") &&
           static_cast<uint32_t>(static_cast<uint64_t>(device.driverIndex) & 0xFFFFFFFFu) ==
               kDefaultPort;
}

// Staged recordings on their way to a network folder. The copies run on
// job threads of the task processor, one a recording; the task that starts
// a job takes the oldest waiting copy, so nothing owned rides in a task.
// A finished copy waits for the recorder among the finished ones, which a
// call posted to the main thread hands over; at the stop, after the task
// processor joined its jobs, the stop hands over what is left, a copy
// that was running when the processor stopped among them.
constexpr const char* kCopyJobName = "mp:task-rec_copy";
constexpr int kCopyJobPriority = 6;
struct SCopiedRecording {
    SStagedRecording recording;
    bool copied = false;
};
std::mutex g_copyMutex;  // guards both lists
std::deque<SStagedRecording> g_waitingCopies;
std::deque<SCopiedRecording> g_finishedCopies;

// The main thread's: each finished copy to the recorder, in order.
void HandFinishedCopies() {
    for (;;) {
        SCopiedRecording done;
        {
            std::lock_guard<std::mutex> lock(g_copyMutex);
            if (g_finishedCopies.empty()) return;
            done = std::move(g_finishedCopies.front());
            g_finishedCopies.pop_front();
        }
        CRecorder::OnStagedCopyFinished(done.recording, done.copied);
    }
}

void HandCopyBack(const UserDataList&) { HandFinishedCopies(); }

int64_t LocalFileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// The copy arrived whole when the target holds as many bytes as the staged file.
bool CopyToTarget(const SStagedRecording& recording) {
    const std::string target = JoinRecordingPath(recording.folder, recording.file);
    // A file that took the name since the recording began is never replaced.
    if (fs::FileExists(target.c_str(), 0)) return false;
    const int64_t size = LocalFileSize(recording.staged);
    if (size < 0) return false;
    bool copied = fs::CopyFile(target, recording.staged, false);
    if (copied) {
        ovix::IFile* written = fs::OpenFile(target.c_str(), 0, "rb", nullptr);
        copied = written != nullptr && written->GetSize() == size;
        if (written != nullptr) written->Release();
    }
    // What a failed copy left at the target is ours and incomplete.
    if (!copied) fs::DeleteFile(target.c_str(), 0);
    return copied;
}

void PostCopyResult(SStagedRecording recording, bool copied);

void ReleaseCopyWords(oxa::threads::task_args& args) {
    delete CTaskProcessor::WordPointer<SStagedRecording>(args, 0);
}

void CopyRecordingJob(CTaskProcessor&, oxa::threads::task_args& args) {
    std::unique_ptr<SStagedRecording> recording(
        CTaskProcessor::WordPointer<SStagedRecording>(args, 0));
    if (recording == nullptr) return;
    // A copy under way at the quit is finished: its connection is not shut.
    const util::CNetQuitKept kept;
    const bool copied = CopyToTarget(*recording);
    PostCopyResult(std::move(*recording), copied);
}

void PostCopyResult(SStagedRecording recording, bool copied) {
    {
        std::lock_guard<std::mutex> lock(g_copyMutex);
        g_finishedCopies.push_back({std::move(recording), copied});
    }
    // Without a player to run the call the stop hands the copy over.
    if (start::CStartPart* part = start::GetStartPart())
        part->Ports().PostCall(&HandCopyBack, nullptr, {}, false, 0);
}

void OnCopyRecordingTask(CTaskProcessor& processor, oxautil::EventObject& task) {
    if (TaskPayload<SEmptyTask>(task, kBgCopyRecording) == nullptr) return;
    std::unique_ptr<SStagedRecording> recording;
    {
        std::lock_guard<std::mutex> lock(g_copyMutex);
        if (g_waitingCopies.empty()) return;
        recording = std::make_unique<SStagedRecording>(std::move(g_waitingCopies.front()));
        g_waitingCopies.pop_front();
    }
    // A started job owns the recording; one that did not start leaves it here.
    if (processor.StartJobWith(&CopyRecordingJob, {CTaskProcessor::Word(recording.get())},
                               kCopyJobName, kCopyJobPriority, &ReleaseCopyWords)) {
        recording.release();
        return;
    }
    PostCopyResult(std::move(*recording), false);
}

// At the player's stop the task processor has stopped before the recorder
// ends its recording: the copies its jobs finished meanwhile (one running
// when it stopped among them) are handed to the recorder, whose call would
// never run now, and a copy queued for it would never run either: the
// staged recordings still waiting are copied here, on the stopping thread,
// and their results handed to the recorder at once, as a finished job's
// would be.
void CopyWaitingRecordingsNow() {
    HandFinishedCopies();
    for (;;) {
        SStagedRecording recording;
        {
            std::lock_guard<std::mutex> lock(g_copyMutex);
            if (g_waitingCopies.empty()) return;
            recording = std::move(g_waitingCopies.front());
            g_waitingCopies.pop_front();
        }
        const bool copied = CopyToTarget(recording);
        CRecorder::OnStagedCopyFinished(recording, copied);
    }
}

// The profile that was current when a recording chose its own, given back
// when the recording ends (0: the recording chose none).
int64_t g_profileBeforeRecording = 0;

class CPlayerRecorderHost final : public IRecorderHost {
public:
    std::vector<sfx::SAudioDeviceInfo> InputDevices() override {
        std::vector<sfx::SAudioDeviceInfo> devices;
        if (CDb* db = GetPlayerDatabase()) db->GetAudioDevices(devices, false, false);
        // A recorder without a stored input takes the first: the system's
        // default capture leads, as a device's own microphone does, rather
        // than ALSA's "null", which the hint list names first and which
        // records nothing but silence.
        std::stable_partition(devices.begin(), devices.end(), IsSystemDefaultInput);
        return devices;
    }

    std::vector<SRecorderSource> LibrarySources() override {
        std::vector<SRecorderSource> sources;
        CDb* db = GetPlayerDatabase();
        std::vector<uint32_t> ids;
        if (db == nullptr || !db->GetPlaylistIds(ids)) return sources;
        for (uint32_t id : ids) {
            SRecorderSource s;
            s.id = id;
            SSourceRecord record;
            if (GetSourceInfo(id, record, false)) {
                s.ignore = record.Ignore;
                s.ignoreUser = record.IgnoreUser;
            }
            std::vector<std::string> folders;
            if (db->GetTopLevelFolders(id, folders) && !folders.empty()) s.folder = folders.front();
            sources.push_back(std::move(s));
        }
        return sources;
    }

    uint32_t CreateLibrarySource(const std::string& folder, const char* name) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return 0;
        const uint32_t id = db->GetMaxPlaylistId() + 1;
        if (!ScheduleNewSource(new SourceFolderList{folder}, true, name)) return 0;
        return id;
    }

    void RefreshSource(uint32_t source) override {
        ScheduleSourceRefreshBatch(true, source, true, 0);
    }

    // The play controls and the meters follow the recording's state.
    void RecordStateChanged() override {
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().NotifyBus("DEVENT_TYPE__RECORD_STATE");
    }

    // The recording set-up's rate list and the device choosers follow the
    // input device and its rate.
    void RecorderDeviceChanged() override {
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().NotifyBus("DEVENT_TYPE__SFX_DEVICE");
    }

    void RecordFailed() override {
        Log("recorder: REC_FAILED");
        platform::PostUiMessage("REC_FAILED", "");
    }

    void PostFailureNotice() override {
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().PostToast(kFailureNoticeIcon, nullptr);
    }

    // A player on its way out records nothing new.
    bool PlayerFrozen() override {
        const start::CStartPart* part = start::GetStartPart();
        return part == nullptr || part->Ports().PlayerClosing();
    }

    bool UiVisible() override {
        const start::CStartPart* part = start::GetStartPart();
        if (part == nullptr) return false;
        const start::IStartPorts& ports = part->Ports();
        return ports.InterfaceBuilt() && !ports.InterfaceSuspended() && ports.InterfaceVisible();
    }

    void ShowFormatSelection() override {
        if (!ui::OpenDialogByWindowId(kFormatListWindow)) Log("recorder: no format list to show");
    }

    void RequestUsbDevice(int64_t handle) override {
        platform::PostUiMessage(kOpenUsbInputMessage, std::to_string(handle).c_str());
    }

    // The recordings' new source becomes the one the built-in FTP server
    // shares (once the network is usable), stored with the other settings.
    void ShareSourceOverFtp(uint32_t source) override {
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().SetFtpServerSource(static_cast<int32_t>(source));
    }

    void RecorderSettingsChanged() override {
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().MarkRecorderRowsChanged();
    }

    void Log(const std::string& line) override {
        if (oxalcp::CLog* log = util::GetLogger())
            log->print(oxalcp::level_information, "MP", "%s", line.c_str());
    }

    // The monitor joins the output's sub-mix like any track, beside what
    // plays there already; the output stays open for it.
    bool AttachCaptureSound(sfx::ISound* monitor) override {
        sfx::IVoice* bus = sfx::mini::System::Instance().subMixes[0];
        if (monitor == nullptr || bus == nullptr) return false;
        if (monitor->SetOutputs(&bus, 1) != sfx::result::kOk) return false;
        // The chain's per-sound part (the profile's preamp, the filter)
        // reaches the monitor as it reaches a track.
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().ApplyPerSoundDsp(monitor);
        return true;
    }

    void DetachCaptureSound(sfx::ISound* monitor) override {
        if (monitor != nullptr) monitor->SetOutputs(nullptr, 0);
    }

    void ApplyRecorderProfile(bool recording, int64_t deviceId) override {
        ApplyRecordingProfile(recording, deviceId);
    }

    bool StoredDeviceRate(const sfx::SAudioDeviceInfo& device, uint32_t& rate) override {
        CDb* db = GetPlayerDatabase();
        if (db == nullptr) return false;
        SAudioDeviceEntry probe;
        probe.SetIdentity(device);
        const SAudioDeviceEntry* stored = db->FindAudioDevice(probe.id);
        if (stored == nullptr) stored = db->FindAudioDeviceByName(probe.name.c_str(), probe.driver);
        if (stored == nullptr) return false;
        rate = stored->frequency;
        return true;
    }

    void RememberInputDevice(const sfx::SAudioDeviceInfo& device, sfx::IDriver* driver) override {
        if (CDb* db = GetPlayerDatabase()) db->RememberAudioDevice(device, driver);
    }

    bool NetworkFolderUsable(const std::string& folder) override {
        return fs::DirectoryExists(folder.c_str(), 0) || fs::CreateDirectory(folder.c_str(), 0);
    }

    bool NetworkFileExists(const std::string& path) override {
        return fs::FileExists(path.c_str(), 0);
    }

    // Under the player's temp folder, which no start clears: a recording
    // whose copy failed is found there.
    std::string StagingFolder() override {
        const start::CStartPart* part = start::GetStartPart();
        if (part == nullptr || part->Values().tempFolder.empty()) return {};
        return part->Values().tempFolder + "/recording";
    }

    bool CopyStagedRecording(const SStagedRecording& recording) override {
        CTaskProcessor* processor = online::GetTaskProcessor();
        if (processor == nullptr) return false;
        SEmptyTask record;
        record.head.handler = &OnCopyRecordingTask;
        oxautil::EventObject* task = NewTask(kBgCopyRecording, record);
        if (task == nullptr) return false;
        {
            std::lock_guard<std::mutex> lock(g_copyMutex);
            g_waitingCopies.push_back(recording);
        }
        processor->Post(task);
        return true;
    }

    bool ImportRecording(uint32_t source, const std::string& folder,
                         const std::string& file) override {
        // A source still waiting for its first scan is not in the library
        // yet: that scan takes the file in.
        SSourceRecord record;
        if (source == 0 || !GetSourceInfo(source, record, false)) return false;
        SFolderScanContext context;
        InitScanContext(context);
        context.sourceId = source;
        if (!ImportTrackFile(context, folder, file)) return false;
        if (start::CStartPart* part = start::GetStartPart())
            part->Ports().PostLibraryUpdated(static_cast<int32_t>(source));
        return true;
    }
};

// The profile a recording switched to or gave back, by its id.
void LogProfile(bool recording, int64_t id) {
    oxalcp::CLog* log = util::GetLogger();
    if (log == nullptr) return;
    const auto value = static_cast<long long>(id);
    if (recording)
        log->information("MP", "recorder: the profile %lld applies", value);
    else
        log->information("MP", "recorder: the profile %lld comes back", value);
}

std::unique_ptr<CPlayerRecorderHost> g_recorderHost;
std::unique_ptr<CRecorder> g_recorderObject;

// The library deleted a source: the recorder lets go of it when it was its
// target (a recording into it ends as failed).
void OnSourceDeletedEvent(void* listener, const void* argument) {
    auto* recorder = static_cast<CRecorder*>(listener);
    const auto* source = static_cast<const SEventArg*>(argument);
    if (recorder != nullptr && source != nullptr && source->value > 0)
        recorder->OnSourceDeleted(static_cast<uint32_t>(source->value));
}

// The recorder's inputs are listed after the start's first frame, not in
// the start: each listing walks ALSA's configuration and every card (a few
// milliseconds, more with cards), and nothing records before a frame runs
// its command (a recording asked for first chooses its input itself). The
// start queues the first hop, which the first frame runs and which queues
// the listing for a later frame, so that it adds nothing to the first
// picture either.
constexpr uint32_t kAfterThisFrameMs = 1;
const char kRecorderInitKey = 0;

void InitRecorderAfterFirstFrame(const UserDataList&) {
    if (CRecorder* recorder = CRecorder::Instance()) recorder->Init();
}

void QueueRecorderInit(const UserDataList&) {
    if (start::CStartPart* part = start::GetStartPart())
        part->Ports().PostCall(&InitRecorderAfterFirstFrame, &kRecorderInitKey, {}, true,
                               kAfterThisFrameMs);
}

}  // namespace

void ApplyRecordingProfile(bool recording, int64_t deviceId) {
    CAudioProfiles* profiles = settings::GetAudioProfiles();
    if (profiles == nullptr) return;
    if (recording) {
        // The profile bound to the input device, else a pending default
        // other than the playback profile, else the recording's own.
        int64_t id = profiles->FindForDevice(deviceId);
        if (id == 0) id = profiles->defaultId;
        if (id == 0 || id == CAudioProfiles::kPlaybackProfileId || profiles->Find(id) == nullptr)
            id = CAudioProfiles::kRecordProfileId;
        // A player that applied no profile yet keeps its state in the
        // playback profile first, so that the end of the recording gives
        // it back.
        start::CStartPart* part = start::GetStartPart();
        if (g_profileBeforeRecording == 0 && part != nullptr && !part->Ports().DspProfileApplied())
            part->Ports().SelectPlaybackProfile();
        if (g_profileBeforeRecording == 0)
            g_profileBeforeRecording =
                profiles->currentId != 0 ? profiles->currentId : CAudioProfiles::kPlaybackProfileId;
        if (profiles->currentId != id) profiles->Select(id, false);
        LogProfile(true, id);
        return;
    }
    if (g_profileBeforeRecording == 0) return;
    // The profile the playback had before the recording comes back (the
    // playback profile when that one is gone).
    int64_t id = g_profileBeforeRecording;
    g_profileBeforeRecording = 0;
    if (profiles->Find(id) == nullptr) id = CAudioProfiles::kPlaybackProfileId;
    if (profiles->currentId != id) profiles->Select(id, false);
    LogProfile(false, id);
}

void ReapplyRecorderProfile() {
    const CRecorder* recorder = CRecorder::Instance();
    if (recorder != nullptr && recorder->HasCapture())
        ApplyRecordingProfile(true, recorder->DeviceId());
}

void CreateRecorder() {
    g_recorderHost = std::make_unique<CPlayerRecorderHost>();
    g_recorderObject = std::make_unique<CRecorder>(*g_recorderHost);
    CRecorder::SetInstance(g_recorderObject.get());
}

bool IsRecorderSetupCall(const void* key) { return key == &kRecorderInitKey; }

void FinishRecorderSetup() {
    CRecorder* recorder = CRecorder::Instance();
    if (recorder == nullptr) return;
    start::CStartPart* part = start::GetStartPart();
    if (part == nullptr) return;
    part->Ports().PostCall(&QueueRecorderInit, &kRecorderInitKey, {}, true, 0);
    part->Ports().SubscribeSourceDeleted(recorder, &OnSourceDeletedEvent);
}

void EndRecordingAtStop() {
    // Ended while the player it reports to is whole, as the stop command
    // ends it: the file finished and taken into the library, and the profile
    // the playback had back before the player saves its settings. Once the
    // player is gone, giving that profile back would reach a player that no
    // longer exists. Its copy and import reach the share through the quit.
    const util::CNetQuitKept kept;
    if (CRecorder* recorder = CRecorder::Instance()) recorder->Stop(false);
    // A recording to a network folder, this one or one that ended just
    // before the stop, reaches it before the player goes.
    CopyWaitingRecordingsNow();
}

void DestroyRecorder() {
    CRecorder* recorder = CRecorder::Instance();
    if (start::CStartPart* part = start::GetStartPart()) part->Ports().UnsubscribeAll(recorder);
    // The stop ended any recording already (EndRecordingAtStop).
    if (recorder != nullptr) recorder->Stop(false);
    CRecorder::SetInstance(nullptr);
    g_profileBeforeRecording = 0;
    g_recorderObject.reset();
    g_recorderHost.reset();
}

}  // namespace ovix::mp

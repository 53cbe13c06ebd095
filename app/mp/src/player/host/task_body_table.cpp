// The bodies of the task types the lower parts post for the parts above
// them, by type: the core posts them and names neither the body nor its
// part; here, where the whole player is seen, each type meets its part.
#include "player/host/player_object.h"
#include "player/tasks/task_types.h"

namespace ovix::mp {

TaskBody RegisteredTaskBody(uint32_t type) {
    switch (type) {
        // The playback's, posted by the core's services and its posts and by
        // the lists' play of a list.
        case kTaskLoadAgain:
            return BodyOf<&CPlayer::LoadAgainTask>;
        case kTaskEngineRestart:
            return BodyOf<&CPlayer::EngineRestartTask>;
        case kTaskEqBandGain:
            return BodyOf<&CPlayer::EqBandGainTask>;
        case kTaskVolumeChange:
            return BodyOf<&CPlayer::VolumeChangeTask>;
        case kTaskOpenUsbDevice:
            return BodyOf<&CPlayer::OpenUsbDeviceTask>;
        case kTaskResume:
            return BodyOf<&CPlayer::ResumeTask>;
        case kTaskTerminateCheck:
            return BodyOf<&CPlayer::TerminateCheckTask>;
        case kTaskWakeLock:
            return BodyOf<&CPlayer::WakeLockTask>;
        // The playback's skip step, posted by the core's commands.
        case kTaskSkip:
            return BodyOf<&CPlayer::SkipTask>;
        // The playback's, posted by the lists' background opens of a URL.
        case kTaskSourceOpened:
            return BodyOf<&CPlayer::SourceOpenedTask>;
        case kTaskStreamInfo:
            return BodyOf<&CPlayer::StreamInfoTask>;
        // The lists' restore of a backup, posted by the core's backup.
        case kTaskRestoreBackup:
            return BodyOf<&CPlayer::RestoreBackupTask>;
        // The lists', posted by the library's task posts.
        case kTaskDbUpdated:
            return BodyOf<&CPlayer::DbUpdatedTask>;
        case kTaskListsRefresh:
            return BodyOf<&CPlayer::ListsRefreshTask>;
        case kTaskListRefresh:
            return BodyOf<&CPlayer::ListRefreshTask>;
        case kTaskSourceEnable:
            return BodyOf<&CPlayer::SourceEnableTask>;
        case kTaskSetRating:
            return BodyOf<&CPlayer::SetRatingTask>;
        case kTaskClearList:
            return BodyOf<&CPlayer::ClearListTask>;
        case kTaskFolderAccess:
            return BodyOf<&CPlayer::FolderAccessTask>;
        case kTaskAnalysisResult:
            return BodyOf<&CPlayer::AnalysisResultTask>;
        // The lists' ReplayGain state, posted by the DSP's track gain.
        case kTaskTrackGainState:
            return BodyOf<&CPlayer::TrackGainStateTask>;
        case kTaskMediaServerUpdate:
            return BodyOf<&CPlayer::MediaServerUpdateTask>;
        case kTaskEqBindingRemoved:
            return BodyOf<&CPlayer::EqBindingRemovedTask>;
        // The screens', posted by the core's progress notice, the lists'
        // sources and the network scan's result.
        case kTaskNetScanResult:
            return BodyOf<&CPlayer::NetScanResultTask>;
        case kTaskProgressUpdate:
            return BodyOf<&CPlayer::ProgressUpdateTask>;
        default:
            return nullptr;
    }
}

}  // namespace ovix::mp

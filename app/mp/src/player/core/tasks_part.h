// The player's task machinery, defined in player/core/ beside the core that
// runs it (the posts and the task bodies) over the task queue and its types
// (player/tasks/): the lower of the core's two parts. It derives from the
// player's data (CPlayerState); what its posted tasks and its services need
// of the parts above it they ask through the core's port
// (ports/core_ports.h).
#pragma once

#include "player/ports/core_ports.h"
#include "player/state/player_state.h"

namespace ovix::mp {

struct SGenReply;

// Lets the UPnP control point's server notes reach the player's tasks;
// called once at start, before the control point runs.
void InstallServerEventHandlers();

class CPlayerTasks : public CPlayerState {
public:
    // Frame loop, task queue, commands, engine life and settings saving: wired to the runtime's
    // task queue, event bus and background updater.
    // Removes and releases every queued browser-position save.
    void CancelBrowserPositionSave();
    void DiscardAllTasks();
    void DropQueuedTasks(int32_t taskType);
    bool PostCall(util::IPlayerContext::MainCall fn, const void* key, UserDataList args,
                  bool replace, uint32_t delayMs);
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs);
    void PostEngineRestart(bool runNow, uint8_t value);
    void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size, int32_t delayMs);
    bool PostTask(oxautil::EventObject* task);
    void PostTaskDelayed(oxautil::EventObject* task, int32_t delayMs);
    void PostTaskReplace(oxautil::EventObject* task);
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument);
    void ReleaseTask(oxautil::EventObject* task);
    void RemoveQueuedCommands(int32_t command);
    void RunTask(oxautil::EventObject* task);
    // The event bus the player owns: subscribe its handlers and dispatch
    // events on it by their type names.
    void SubscribeOnBus(const char* typeName,
                        void (*callback)(void* listener, const void* argument));
    void DispatchOnBus(const char* typeName, const void* argument);
    void DestroyEventBus();
    // The task queue and the event bus (the core part's task machinery,
    // core/task_machinery.h): the queue is there for the player's whole
    // life; the bus is null once the shut-down destroyed it.
    CTaskQueue& TaskQueue() const;
    CEventBus* EventBus() const;
    // The player's handler of "DEVENT_TYPE__CLEAR_SEARCH": releases the open
    // search-result lists. `listener` is the player; made where the whole
    // player is seen (host/player_life.cpp), as it moves the lists and the
    // playback.
    static void OnBusEvent(void* listener, const void* argument);

    // Playback: sounds, transport, track change, volumes and the play state.
    void PostDbUpdated(int32_t sourceId, bool quiet, bool openAllSongs, bool thirdFlag);
    void PostNowPlayingUpdate();
    void PostPlayCount();
    void PostReopenTrack();
    void PostServiceEventFlush();
    void PostVolumeChange(int32_t percent, bool fromPlatform);
    void SetPreferDirect(bool on);

    // Play lists, the queue, library categories, the browser and sources.
    void PostClearList(SListRef list);
    void PostFolderAccess(const char* path, bool granted, bool addAsSource);
    // A track goes into (`added`) or out of the tempo lists of its tempo;
    // any thread.
    void PostBpmListUpdate(uint64_t trackId, bool removed, bool added, int32_t tempoBpm);
    // An analysis result for the main thread (any thread may post it): gain
    // 1 for a normalisation result, 0 for a tempo one; added 1 when a value
    // was stored, 0 when it was removed.
    void PostAnalysisTask(uint64_t trackId, uint8_t gain, uint8_t added, int32_t tempoBpm);
    // Sweeps the library's rows that no track uses a second after the last
    // call; any thread.
    void PostOrphanCleanup();
    // Asks for the news feed when the last fetch is more than a day old;
    // whether it asked. Main thread.
    bool PostNewsFetchIfDue();
    // Asks for the news feed `delayMs` from now (replacing a fetch waiting);
    // nothing without a news feed address, or with one that is not http or
    // https. Whether it asked. Main thread.
    bool PostNewsFetch(uint32_t delayMs);
    // The own network services' event pass (83), half a second after the
    // last request; any thread.
    void PostUpnpCheck();
    // The network interface choice ("NetPreferDirect"): a change takes the
    // network down at once and, when it was reachable, up again 3 s later.
    void SetLanOption(bool value);
    // "NetSMB1": whether SMB servers are asked by the own SMB1 layer first.
    void SetSmb1Option(bool value);
    // The news feed's advert option ("ShowAdverts"); a change marks the
    // miscellaneous settings row.
    void SetNewsOption(bool value);
    // While no library source job is queued or running, the recorder brings
    // its recordings folder into the library.
    void RefreshRecordingsSource();
    void PostListRefresh(int32_t listKind, int32_t delayMs);
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt);
    // With a list (its reference moves to the task): installs it as the
    // current track's lyrics. Without: asks for the current track's lyrics
    // (or lets them go when they are not wanted). Any thread.
    void PostLyrics(SLyricsList* lyricsList);
    void PostRatingRefresh();
    void PostSetRating(uint64_t trackId, int32_t rating);
    void PostSourceEnable(uint32_t source, bool disable, bool immediate);

    // The DSP chain: equaliser, correction, dynamics, spatial effects, tempo and presets.
    void PostEqBandGain(int32_t band, float gainDb);
    // Posts task 69, which forgets an unbound library item's binding on the
    // main thread; false when nothing was posted. Any thread.
    bool PostEqBindingRemoved(uint32_t category, uint64_t id);

    // Analysis, recording, meters and the spectrum.
    void PostAnalysisUpdate(uint32_t flags);

    // Network outputs and servers, USB and output devices, online services.
    void OpenExternalUrl(const char* url);
    // A sound takes its read-ahead when it is made: the current one is made
    // again so that changed network buffer times reach it.
    void PostNetBufferUpdate();
    // The news feed asked for after the delay (a negative one is none); its
    // notice soon or an hour on (PostNewsShow, ScheduleNewsDialog).
    void PostNewsFeedCheck(int32_t delayMs);
    void PostNewsShow(bool longDelay);
    void ScheduleNewsDialog(bool again);
    // No direct USB output on Linux: a device change or request is only
    // said once.
    void PostUsbDeviceChange(uint32_t deviceHandle);
    void RequestUsbDevice();
    // Opens the generation window for a play queue (task 126 without a
    // reply). Any thread.
    void OpenGenAi();
    // Sends the prompt to the generative service on the task processor
    // (type 37, replacing a queued one); its result comes back as task 126
    // carrying `requestNumber`. Main thread.
    void PostGenAIRequest(const std::string& prompt, const TrackIdMap& idMap, int32_t kind,
                          uint32_t requestNumber);
    // Posts task 126 with a result (owned from here on), replacing a queued
    // one. Any thread.
    void PostGenAIResult(SGenReply* reply, int32_t kind, bool success);
    void PostMediaServerUpdate();
    // A media server (kind 2) or renderer (kind 3) of that UDN or id came or
    // went (type 78). Any thread.
    void PostNetDeviceEvent(const char* deviceName, int32_t eventKind, bool appeared);
    // A server's content changed: its sources are refreshed once after 15 s,
    // later changes meanwhile joining the same task (type 80). Any thread.
    void PostServerContentChanged(uint64_t serverId);
    void PostNewsCheck(bool soon);
    void PostNewsFeed(const char* text);
    void PostNewsNotice(bool later);
    void PostOutputRateCheck();
    void PostOwnDeviceEvent();
    void PostSendUpnpEvents();

    // The interface: screens, widgets, dialogs, notices and the keyboard.
    void PostProgressUpdate(int32_t kind, float value, int32_t total, const char* text);
    void SetShowAdverts(bool on);

    // Tasks posted by the player's options and states, and their bodies.
    // Any thread may post; the bodies and RunQueuedTasksNow run on the main
    // thread.
    // Removes and releases the queued calls of the function with the key.
    void CancelPostedCalls(util::IPlayerContext::MainCall fn, const void* key);
    // Removes and releases every queued sound restart.
    void DropQueuedRestarts();
    // The queue with its mutex, for code that finds or removes queued tasks.
    oxautil::EventQueue& GetTaskQueue();
    void PostPlayCommand();
    void PostScreenMetrics(const SScreenMetrics& metrics);
    void PostScreenUpright();
    // Runs and releases every queued task of the type at once.
    void RunQueuedTasksNow(uint32_t type);
    // The body of the tasks those posts queue, commands excepted.
    void RunPostedTask(oxautil::EventObject* task);

    // Task bodies for media servers.
    void NetDeviceEventTask(oxautil::EventObject* task);
    void ServerContentTask(oxautil::EventObject* task);
    // Task 117: the news feed into the news store; task 118: its notice.
    void NewsFeedTask(oxautil::EventObject* task);
    void NewsNoticeTask(oxautil::EventObject* task);
    // Task 38: the store page; task 83: the own services' event pass.
    void StoreLinkTask(oxautil::EventObject* task);
    void OwnDeviceEventTask(oxautil::EventObject* task);
    // Task 126: a generated reply applied, or the generation window opened.
    void GenAiReplyTask(oxautil::EventObject* task);
    // (The bodies of the playback's and the engine's tasks are the
    // playback's, playback/playback_part.h; those of the library's and the
    // lists' tasks are the lists', lists/lists_part.h.)
};

}  // namespace ovix::mp

// What the screens' layer (host/screens_part.h: the screens' part, the
// library browser and the lists' screens) asks of the rest of the player:
// the layers beside the player's tower (the interface's among them), the
// play's view, the playback's transport and track texts, the core's network
// outputs and settings marks, and the task posts and the bus. The layer
// stands beside the player's tower and reaches nothing else; the player's
// host implements the calls over the whole object
// (host/screens_layer_port_calls.cpp).
//
// Threads: the main thread, under the global player lock.
#pragma once

#include <cstdint>
#include <memory>

#include "player/state/player_state.h"

namespace oxautil {
class EventObject;
}

namespace ovix::mp {
class CPlayer;
class CPlayerInterface;
struct SEngineOptions;
struct STrackFlags;
struct STrackLines;
}  // namespace ovix::mp

namespace ovix::mp::screens {

class IScreensLayerPorts {
public:
    virtual ~IScreensLayerPorts() = default;

    // ---- the layers beside the tower ----
    // The player's state, for the helpers of the lower layers that take it
    // whole.
    virtual CPlayerState& State() = 0;
    virtual CPlayerInterface& Interface() = 0;
    virtual CPlayerHost& PlayerHost() const = 0;
    virtual CPlayerLists& PlayerLists() const = 0;
    virtual CPlayerDsp& PlayerDsp() const = 0;
    virtual CPlayerPanels& PlayerPanels() const = 0;

    // The engine and output options, written whole by the output's dialogs.
    virtual SEngineOptions& MutableEngineOptions() = 0;

    // ---- the play's view ----
    virtual PLEntry* CurrentEntry() const = 0;
    virtual bool IsPlaying() const = 0;

    // ---- the playback ----
    virtual void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater) = 0;
    virtual void FlushSoundReleases() = 0;
    virtual bool MoveToPrevious() = 0;
    virtual void NextTrack() = 0;
    virtual bool Play(int32_t mode) = 0;
    virtual void PostToast(int32_t noticeId, const char* imageName) = 0;
    virtual int32_t PromptSourceSetup(int32_t category, bool noticeOnly = false) = 0;
    virtual int64_t SoundTrackId() const = 0;
    virtual void StopSoundState(bool dropRetired) = 0;
    virtual const STrackFlags& TrackFlags() const = 0;
    virtual const STrackLines& TrackLines() const = 0;

    // ---- the core ----
    virtual void DropQueuedNetOutputBits(uint32_t bits) = 0;
    virtual const SEngineOptions& EngineOptions() const = 0;
    virtual bool IsBusy() const = 0;
    virtual bool IsNetworkUsable() const = 0;
    virtual void PostControlPointCheck(bool atOnce) = 0;
    virtual void PostNetOutputSwitch(uint64_t deviceKey) = 0;
    virtual void PostNetOutputUpdate(bool servers, int32_t seconds) = 0;
    virtual void ScheduleNetOutputCheck(bool wanted, int32_t delayMs) = 0;
    virtual void SetDirtyFlag(uint32_t bit) = 0;

    // ---- the tasks: posts, commands and the bus ----
    virtual void DispatchOnBus(const char* typeName, const void* argument) = 0;
    virtual void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                             int64_t secondArgument, int32_t delayMs) = 0;
    virtual void PostListRefresh(int32_t listKind, int32_t delayMs) = 0;
    virtual void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) = 0;
    virtual void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size,
                                  int32_t delayMs) = 0;
    virtual bool PostTask(oxautil::EventObject* task) = 0;
    virtual void PostTaskReplace(oxautil::EventObject* task) = 0;
    virtual void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) = 0;
};

// The player's side of the calls (host/screens_layer_port_calls.cpp).
std::unique_ptr<IScreensLayerPorts> MakeScreensLayerPorts(CPlayer& player);

}  // namespace ovix::mp::screens

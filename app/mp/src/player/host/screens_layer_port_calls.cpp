// The player's side of the screens' layer's port: each call is the player's
// own operation of that name.
#include <utility>

#include "player/host/player_object.h"
#include "player/host/port_forwards.h"
#include "player/playback/engine_option_writes.h"
#include "player/ports/screens_layer_ports.h"

namespace ovix::mp::screens {

namespace {

class CScreensLayerPortCalls final : public TPortOnPlayer<IScreensLayerPorts> {
public:
    explicit CScreensLayerPortCalls(CPlayer& player) : TPortOnPlayer(player) {}

    CPlayerState& State() override { return player_; }
    SEngineOptions& MutableEngineOptions() override {
        return ovix::mp::MutableEngineOptions(player_);
    }
    CPlayerInterface& Interface() override { return player_; }
    CPlayerHost& PlayerHost() const override { return player_.PlayerHost(); }
    CPlayerLists& PlayerLists() const override { return player_.PlayerLists(); }
    CPlayerDsp& PlayerDsp() const override { return player_.PlayerDsp(); }
    CPlayerPanels& PlayerPanels() const override { return player_.PlayerPanels(); }
    void CloseCurrentSound(bool cancelPreload, bool clearTimes, bool releaseLater) override {
        player_.CloseCurrentSound(cancelPreload, clearTimes, releaseLater);
    }
    PLEntry* CurrentEntry() const override { return player_.CurrentEntry(); }
    void DispatchOnBus(const char* typeName, const void* argument) override {
        player_.DispatchOnBus(typeName, argument);
    }
    void DropQueuedNetOutputBits(uint32_t bits) override { player_.DropQueuedNetOutputBits(bits); }
    const SEngineOptions& EngineOptions() const override { return player_.EngineOptions(); }
    void FlushSoundReleases() override { player_.FlushSoundReleases(); }
    bool IsBusy() const override { return player_.IsBusy(); }
    bool IsNetworkUsable() const override { return player_.IsNetworkUsable(); }
    bool IsPlaying() const override { return player_.IsPlaying(); }
    bool MoveToPrevious() override { return player_.MoveToPrevious(); }
    void NextTrack() override { player_.NextTrack(); }
    bool Play(int32_t mode) override { return player_.Play(mode); }
    void PostCommand(int32_t commandId, uint32_t flags, int32_t firstArgument,
                     int64_t secondArgument, int32_t delayMs) override {
        player_.PostCommand(commandId, flags, firstArgument, secondArgument, delayMs);
    }
    void PostControlPointCheck(bool atOnce) override { player_.PostControlPointCheck(atOnce); }
    void PostListRefresh(int32_t listKind, int32_t delayMs) override {
        player_.PostListRefresh(listKind, delayMs);
    }
    void PostListsRefresh(bool ignored, bool rebuildMainList, bool resetArt) override {
        player_.PostListsRefresh(ignored, rebuildMainList, resetArt);
    }
    void PostNamedCommand(const char* name, const uint8_t* buffer, int32_t size,
                          int32_t delayMs) override {
        player_.PostNamedCommand(name, buffer, size, delayMs);
    }
    void PostNetOutputSwitch(uint64_t deviceKey) override {
        player_.PostNetOutputSwitch(deviceKey);
    }
    void PostNetOutputUpdate(bool servers, int32_t seconds) override {
        player_.PostNetOutputUpdate(servers, seconds);
    }
    bool PostTask(oxautil::EventObject* task) override { return player_.PostTask(task); }
    void PostTaskReplace(oxautil::EventObject* task) override { player_.PostTaskReplace(task); }
    void PostToast(int32_t noticeId, const char* imageName) override {
        player_.PostToast(noticeId, imageName);
    }
    int32_t PromptSourceSetup(int32_t category, bool noticeOnly) override {
        return player_.PromptSourceSetup(category, noticeOnly);
    }
    void QueueCommand(int32_t command, int32_t firstArgument, int32_t secondArgument) override {
        player_.QueueCommand(command, firstArgument, secondArgument);
    }
    void ScheduleNetOutputCheck(bool wanted, int32_t delayMs) override {
        player_.ScheduleNetOutputCheck(wanted, delayMs);
    }
    void SetDirtyFlag(uint32_t bit) override { player_.SetDirtyFlag(bit); }
    int64_t SoundTrackId() const override { return player_.SoundTrackId(); }
    void StopSoundState(bool dropRetired) override { player_.StopSoundState(dropRetired); }
    const STrackFlags& TrackFlags() const override { return player_.TrackFlags(); }
    const STrackLines& TrackLines() const override { return player_.TrackLines(); }
};

}  // namespace

std::unique_ptr<IScreensLayerPorts> MakeScreensLayerPorts(CPlayer& player) {
    return std::make_unique<CScreensLayerPortCalls>(player);
}

}  // namespace ovix::mp::screens

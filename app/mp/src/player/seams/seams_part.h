// The player's operations defined in player/seams/ (the stand-ins for neighbours not built yet, one
// file per neighbour). Each part of the player derives from the one below it (here CPlayerState)
// and reaches the parts above it through Self().
#pragma once

#include "player/state/player_state.h"

namespace ovix::mp {

class CPlayerSeams : public CPlayerState {
public:
    // Playback: sounds, transport, track change, volumes and the play state.
    void FillDriverOptions(const SAudioDeviceEntry* device, bool flag);
    void MarkPendingStart();
    void PlayUrl(const char* url, bool queued, const void* extras, bool openFlag);
    void RefreshPlayState();
    void RefreshTrackTags(int32_t mode);
    void SetPendingUrl(const char* url);

    // Play lists, the queue, library categories, the browser and sources.
    void RefreshMainList();
    int32_t RestartCurrentEntry();

    // (The track change, the transport, the notices and the track texts they
    // call are declared with their owners.)
    void UpdateScanIndicator(int32_t mode);

    // Network outputs and servers, USB and output devices, online services.
    void CloseOutputDevice();
    bool IsNetworkSound() const;
    bool IsNetworkSoundOpen() const;
    void PostDnsUpdate(bool reconnect);
    void PostNetBufferUpdate();
    void PostNewsFeedCheck(int32_t delayMs);
    void PostNewsShow(bool longDelay);
    void PostStreamWatchdog(bool atOnce);
    void PostUpnpDeviceRestart();
    void PostUsbDeviceChange(uint32_t deviceHandle);
    void RememberStreamSource(SStreamInfo* stream);
    void RequestUsbDevice();
    void ScheduleNewsDialog(bool again);
    void SetUpnpDevices(bool rendererOn, bool serverOn);
    void StartRemoteConsole();
    void StopRemoteConsole();
    void StopOutputBus(bool updateScreens);

protected:
    // Steps of construction, shut-down and the GUI release whose objects are
    // wired in with their areas.
    void CreateServiceObjects();
    void SendUsbClosingRequest();
    void ReleaseOutputObjects();
    void ReleaseOutputDevice();
    void CloseGuiWindows();
    void ReleaseGuiObjects();
};

}  // namespace ovix::mp

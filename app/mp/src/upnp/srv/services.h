// The own devices' services: AVTransport, RenderingControl and
// ConnectionManager of the renderer, ConnectionManager and ContentDirectory
// of the server. Each sets its three paths and fills its variables and
// actions in Init.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "upnp/srv/service.h"

namespace ovix::mp::upnp::srv {

struct STransportSnapshot;

class CTransportService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    // The first state and media refresh (main thread).
    void Start() override;
    const char* GetEventNamespace() const override {
        return "urn:schemas-upnp-org:metadata-1-0/AVT/";
    }
    // The main-thread steps of the actions.
    void PlayUri();
    void QueueNextUri();
    // The seek stored last, when a track is there to take it; its answer is
    // left for the action (0, or the fault's code).
    void SeekStep();
    // Whether a URI was set or the player holds a track (any thread).
    bool HoldsMedia();
    void SetStepAnswer(int code) { step_answer_.store(code); }
    int StepAnswer() const { return step_answer_.load(); }
    // The state variables from the player; a quiet refresh (an action's
    // answer) sets no change marks.
    void RefreshMediaInfo(bool quiet);
    void RefreshTransportInfo(bool quiet);
    // A Stop was sent (any thread): the play it ends is STOPPED.
    void NoteStop() { stop_phase_.store(kStopAsked); }
    // TransportStatus alone: whether the current entry's open failed.
    void RefreshTransportStatus(bool quiet);
    void RefreshPosition();
    // Exclusive state lock held.
    void SetTransportState(int32_t state, bool quiet);
    // The player's play state changed, with `track_change` its track.
    void OnPlayerChanged(bool track_change);
    uint64_t list_id() const { return list_id_; }

private:
    uint64_t NewEntryId(const std::string& uri);
    // RefreshMediaInfo's writes. Exclusive state lock held.
    void RefreshMediaLocked(const STransportSnapshot& now, bool quiet);
    // The current entry's length once its sound knows it, for the entry the
    // media was last refreshed for. Exclusive state lock held.
    void RefreshLengthLocked(const STransportSnapshot& now, bool quiet);
    // TransportStatus from the snapshot. Exclusive state lock held.
    void StatusLocked(const STransportSnapshot& now, bool quiet);
    // The renderer list's id: the device kind above the instance number.
    uint64_t list_id_ = 0;
    int64_t last_track_id_ = 0;
    uint64_t entry_counter_ = 1;
    int32_t state_index_ = 6;
    // Where a Stop stands: sent, its play not seen stopped yet; seen
    // stopped, until a play comes after it. The player tells of the stop
    // when its play ends, before its sound is back at the start (where its
    // fade-out ends), and of a paused sound's stop not at all.
    enum : int { kNoStop = 0, kStopAsked = 1, kStopSeen = 2 };
    std::atomic<int> stop_phase_{kNoStop};
    // Written by a main-thread step, read by the action's worker after its
    // round trip (the actions run one at a time).
    std::atomic<int> step_answer_{0};
};

class CConnectionManagerService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    // Its only evented values never change; there is no LastChange to ask for.
    void Start() override {}
};

class CRenderingControlService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override;
    const char* GetEventNamespace() const override {
        return "urn:schemas-upnp-org:metadata-1-0/RCS/";
    }
    void SendEvents(int device_handle, const std::string& udn) override;
    // Volume from a fraction of the player's range, Mute from its switch;
    // quiet writes mark nothing changed.
    void RefreshVolume(float fraction, bool quiet);
    void RefreshMute(bool quiet);
    // On an action's thread, from SetMute: the switch the player is sent,
    // stored and marked for the subscribers; until the player holds it
    // (or moves to another switch, or kMuteWishMs have passed) RefreshMute
    // keeps it.
    void StoreMuteWish(bool on);
    // On the main thread, from the player's volume event: the new volume is
    // kept for the next event pass, which is asked for.
    void OnVolumeChanged(float fraction);

private:
    // 1 when the player's volume changed since the last event pass.
    std::atomic<int32_t> volume_changed_{0};
    // The volume the player last announced, taken by whichever thread runs
    // the event pass.
    std::atomic<float> announced_volume_{1.0f};
    // How long a SetMute's switch outlasts a player that does not take it.
    static constexpr int64_t kMuteWishMs = 2000;
    // The last SetMute's switch while the player has not taken it (wish 1
    // on, 0 off, -1 none), the switch stored before it and when it came
    // (NowMs); guarded by state_lock_.
    struct SMuteWish {
        int32_t wish = -1;
        int32_t before = 0;
        int64_t at_ms = 0;
    };
    SMuteWish mute_wish_;
};

class CContentDirectoryService : public CRenderService {
public:
    bool Init(CRenderDevice* device) override;
    void Start() override {}
    // The library changed: SystemUpdateID goes up by one and is evented.
    void BumpSystemUpdateID();
    // Serialises a Browse's answer: its values and its response.
    std::mutex& answer_lock() { return answer_lock_; }

private:
    std::mutex answer_lock_;
};

}  // namespace ovix::mp::upnp::srv

// The desktop's media-player interface (MPRIS 2.2) on the session bus, as
// "org.mpris.MediaPlayer2.kestrovpx": its methods become the player's remote
// commands, its properties show what slots 12, 14 and 15 told, and each
// publish of the now-playing record emits PropertiesChanged (and Seeked
// after a forced position). Arguments of the wrong type are refused by the
// bus library with InvalidArgs before a handler runs.
//
// Threads: the main thread; the host's loop polls Fd() for Events() and
// calls Process() when it is ready or TimeoutMs() has passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux/now_playing.h"

struct sd_bus;
struct sd_bus_slot;

namespace ovix::mp::host {

struct SPlatformState;

class CMprisService {
public:
    // Connects to the session bus and takes the name (an instance name when
    // another player holds it); null (and `error`) when there is no bus or
    // no name could be taken.
    static std::unique_ptr<CMprisService> Open(SPlatformState& state, std::string& error);
    // The name taken on the bus.
    const std::string& BusName() const { return bus_name_; }
    ~CMprisService();
    CMprisService(const CMprisService&) = delete;
    CMprisService& operator=(const CMprisService&) = delete;

    int Fd() const;
    short Events() const;
    // The longest the loop may sleep before Process, -1 for no limit.
    int TimeoutMs() const;
    // Serves what the bus brought and sends what is queued.
    // False once the connection has gone (the bus ended or dropped it):
    // the service is then of no more use.
    bool Process();

    // Emits the changes since the last publish (metadata, play state,
    // volume) and Seeked after a forced position.
    void Publish();
    // A client's Stop: the core halts the track at its start, which it then
    // reports as paused there.
    void NoteStop(const SNowPlayingView& view);
    // PlaybackStatus of the record: "Stopped" also for the track a Stop
    // left at its start, until it plays or moves again.
    const char* PlaybackStatus(const SNowPlayingView& view) const;

private:
    explicit CMprisService(SPlatformState& state) : state_(state) {}

    SPlatformState& state_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* root_slot_ = nullptr;
    sd_bus_slot* player_slot_ = nullptr;
    std::string bus_name_;
    SNowPlayingView published_;
    bool published_once_ = false;
    double published_volume_ = -1.0;
    std::string published_status_;
    bool stop_asked_ = false;
    bool halt_seen_ = false;
    int64_t stopped_track_ = -1;
};

// UI event 1's work: the media-player interface publishes the now-playing
// record (nothing without the interface, or without g_platform_state).
void MM_UpdateNowPlayingInfoCenter();

}  // namespace ovix::mp::host

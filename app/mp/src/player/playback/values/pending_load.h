// The background load the player awaits (the lookup3 hash of its name, the
// name itself is among the opens' names) and whether its sound is to play
// once it is loaded. The lists' start begins a load and a given-up one ends
// it, through their port; the sound's set-up and its close end it; the
// transport's play and stop set and clear the wish. The playback part holds
// one (playback_part_data.h).
//
// Threads: the id is read from any thread (the background open asks whether
// its answer is still awaited); the rest on the main thread under the
// global player lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace ovix::mp::playback {

class CPendingLoad {
public:
    // The load of the name hashed `id` begins; `play` asks its sound to
    // play, and a wish to play made before stays.
    void Begin(int64_t id, bool play) {
        id_.store(id);
        stopped_ = false;
        if (play) playWhenLoaded_ = true;
    }
    // No load is awaited any more; the wish to play stays for the transport.
    void End() { id_.store(0); }
    // The awaited load's id, 0 while none is awaited.
    int64_t Id() const { return id_.load(); }
    bool Pending() const { return id_.load() != 0; }

    bool PlayWhenLoaded() const { return playWhenLoaded_; }
    void SetPlayWhenLoaded(bool play) {
        playWhenLoaded_ = play;
        if (play) stopped_ = false;
    }
    // A stop while the load is awaited: the load may finish, and what it
    // brings waits for the next play, whatever its request asked.
    void Stop() {
        playWhenLoaded_ = false;
        stopped_ = true;
    }
    // Whether the awaited load was stopped since it began (or since the
    // last play asked for it).
    bool Stopped() const { return stopped_ && Pending(); }
    // Whether the load's answer plays: the wish, or what its request
    // asked (`asked`) unless a stop came meanwhile. Both are cleared.
    bool TakePlay(bool asked) {
        const bool play = playWhenLoaded_ || (asked && !stopped_);
        playWhenLoaded_ = false;
        stopped_ = false;
        return play;
    }

private:
    std::atomic<int64_t> id_{0};
    bool playWhenLoaded_ = false;
    bool stopped_ = false;
};

}  // namespace ovix::mp::playback

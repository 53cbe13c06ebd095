// Compiled once per engine build (OVIX_SFX_BITS 64 or 32): the bridge derives
// from that build's ISoundCallback and hands each event on, with the sound as
// the client sees it, to the build-neutral events object.
#include "sfxmini/sound_events_bridge.h"

#include <mutex>

#include "sfx/sound.h"

namespace ovix::OVIX_SFX_NS::mini {

namespace {

// Both builds share one interface header: the sound is the same object, only
// its declared type differs from the client's.
::ovix::sfx::ISound* ClientSound(ISound* sound) {
    return reinterpret_cast<::ovix::sfx::ISound*>(sound);
}

class CSoundEventsBridge final : public ISoundCallback {
public:
    explicit CSoundEventsBridge(::ovix::sfx::mini::ISoundEvents* events) : events_(events) {}
    // Shared by every sound it is installed on: a sound's end or a replaced
    // callback does not end it.
    void Destroy() override {}
    void OnOpened(ISound* sound) override { events_->OnOpened(ClientSound(sound)); }
    void OnReleased(ISound* sound) override { events_->OnReleased(ClientSound(sound)); }
    void OnStarted(ISound* sound) override { events_->OnStarted(ClientSound(sound)); }
    void OnStopped(ISound* sound) override { events_->OnStopped(ClientSound(sound)); }
    uint32_t OnRangeEnd(ISound* sound) override { return events_->OnRangeEnd(ClientSound(sound)); }
    void OnSuccessorStarting(ISound* sound, ISound* successor) override {
        events_->OnSuccessorStarting(ClientSound(sound), ClientSound(successor));
    }
    void OnRewound(ISound* sound) override { events_->OnRewound(ClientSound(sound)); }
    void OnFadeInComplete(ISound* sound) override { events_->OnFadeInComplete(ClientSound(sound)); }
    void OnFadeOutComplete(ISound* sound) override {
        events_->OnFadeOutComplete(ClientSound(sound));
    }
    ::ovix::sfx::mini::ISoundEvents* events() const { return events_; }

private:
    ::ovix::sfx::mini::ISoundEvents* const events_;
};

// A host installs a handful of long-lived events objects; the bridges stay
// for the run (reachable from here, so no leak is reported), because a sound
// may still call its bridge after the host has installed another.
constexpr int kMaxBridges = 16;
std::mutex g_bridgesMutex;  // guards g_bridges
CSoundEventsBridge* g_bridges[kMaxBridges] = {};

}  // namespace

ISoundCallback* SoundCallbackFor(::ovix::sfx::mini::ISoundEvents* events) {
    if (events == nullptr) return nullptr;
    std::lock_guard lock(g_bridgesMutex);
    for (CSoundEventsBridge*& bridge : g_bridges) {
        if (bridge == nullptr) bridge = new CSoundEventsBridge(events);
        if (bridge->events() == events) return bridge;
    }
    return nullptr;
}

}  // namespace ovix::OVIX_SFX_NS::mini

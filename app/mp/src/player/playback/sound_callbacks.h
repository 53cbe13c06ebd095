// The callback objects the player installs on engine sounds (through the
// engine client's build-neutral sound events, System::SetSoundEvents) and on
// the album-art texture requests. Each is one static object for the whole run,
// shared by every sound or request it is installed on; the texture callbacks'
// Destroy does nothing, so the toolkit may drop them when a request ends.
//
// Threads: the engine calls them on the thread that caused the event (the
// player's main thread inside its own Play, Stop and Seek calls; the bus
// render thread or the engine's task thread otherwise). They never take the
// player's global lock: off the main thread they only set the playback's
// pending reports and exchange its atomic sound cells (engine_cells.h).
#pragma once

#include "ovixgfx/texture.h"
#include "sfx/sound.h"
#include "sfxmini/sound_events.h"

namespace ovix::mp {

// Installed on the current sound and on the preloaded next sound: turns the
// engine's events into the player's reactions.
class CSoundCallback final : public ovix::sfx::mini::ISoundEvents {
public:
    void OnOpened(ovix::sfx::ISound*) override {}
    void OnReleased(ovix::sfx::ISound*) override {}
    void OnStarted(ovix::sfx::ISound* sound) override;
    void OnStopped(ovix::sfx::ISound* sound) override;
    uint32_t OnRangeEnd(ovix::sfx::ISound* sound) override;
    void OnSuccessorStarting(ovix::sfx::ISound* sound, ovix::sfx::ISound* successor) override;
    void OnRewound(ovix::sfx::ISound* sound) override;
    void OnFadeInComplete(ovix::sfx::ISound*) override {}
    void OnFadeOutComplete(ovix::sfx::ISound*) override {}
};

// Installed on a sound the player lets go of (closed, faded out, replaced):
// it only makes sure the sound comes to a stop and is released later.
class CSoundStopCallback final : public ovix::sfx::mini::ISoundEvents {
public:
    void OnOpened(ovix::sfx::ISound*) override {}
    void OnReleased(ovix::sfx::ISound*) override {}
    void OnStarted(ovix::sfx::ISound*) override {}
    void OnStopped(ovix::sfx::ISound* sound) override;
    uint32_t OnRangeEnd(ovix::sfx::ISound* sound) override;
    void OnSuccessorStarting(ovix::sfx::ISound*, ovix::sfx::ISound*) override {}
    void OnRewound(ovix::sfx::ISound* sound) override;
    void OnFadeInComplete(ovix::sfx::ISound*) override {}
    void OnFadeOutComplete(ovix::sfx::ISound* sound) override;
};

// The album-art picture of the current track (frame thread).
struct SAlbumArtCallback final : ovix::gfx::ITextureCallback {
    void Destroy() override {}
    void OnTextureLoaded(ovix::gfx::ITexture* texture) override;
    void OnTextureFailed(ovix::gfx::ITexture* texture) override;
};

// The small album-art icon of the now-playing display (frame thread): only
// the request the player waits for counts, a late answer to an older one is
// ignored.
struct SAlbumArtIconCallback final : ovix::gfx::ITextureCallback {
    void Destroy() override {}
    void OnTextureLoaded(ovix::gfx::ITexture* request) override;
    void OnTextureFailed(ovix::gfx::ITexture* request) override;
};

// The four objects.
CSoundCallback* PlayerSoundCallback();
CSoundStopCallback* PlayerSoundStopCallback();
SAlbumArtCallback* PlayerAlbumArtCallback();
SAlbumArtIconCallback* PlayerAlbumArtIconCallback();

// OnRangeEnd's answers: 0 lets the sound play on past its range, any other
// value ends it (and starts a linked next sound).
inline constexpr uint32_t kRangePlaysOn = 0;
inline constexpr uint32_t kRangeEnds = 1;

}  // namespace ovix::mp

// The events of an engine sound, in one type for both engine builds.
//
// The engine's own callback interface is declared once per build namespace
// (`ovix::sfx64::ISoundCallback`, `ovix::sfx::ISoundCallback`): an object the
// player derives from the client's declaration is of another type than the
// one a 64-bit engine calls through, and the engine (compiled with UBSan's
// vptr check in sanitizer builds) rightly refuses the call. A host implements
// this interface instead; the client installs it on a sound through a small
// bridge of the bound build (System::SetSoundEvents), which calls it here.
//
// An events object is shared and never adopted: the sounds it is installed
// on do not end it, so it must outlive them (in practice: one static object
// for the run). It is called on the thread that caused the event, as the
// engine's callback is.
#pragma once

#include <cstdint>

namespace ovix::sfx {
class ISound;
}

namespace ovix::sfx::mini {

class ISoundEvents {
public:
    virtual ~ISoundEvents() = default;
    virtual void OnOpened(ISound* sound) = 0;
    virtual void OnReleased(ISound* sound) = 0;
    virtual void OnStarted(ISound* sound) = 0;
    virtual void OnStopped(ISound* sound) = 0;
    // 0 lets playback run on past the range; non-zero ends the sound.
    virtual uint32_t OnRangeEnd(ISound* sound) = 0;
    virtual void OnSuccessorStarting(ISound* sound, ISound* successor) = 0;
    virtual void OnRewound(ISound* sound) = 0;
    virtual void OnFadeInComplete(ISound* sound) = 0;
    virtual void OnFadeOutComplete(ISound* sound) = 0;
};

}  // namespace ovix::sfx::mini

// What the user and the platform ask of the output beside its device: mute,
// the wish for the direct USB output, an audio interruption the platform
// reports, and the mark of an output reopen under way. The playback part
// holds one (playback_part_data.h); the mute and the reopen are the
// playback's, the commands note the wish and the interruption, and the
// output routes and the stop read them.
//
// Threads: the main thread under the global player lock.
#pragma once

#include <cstdint>

namespace ovix::mp::playback {

class COutputControls {
public:
    bool Muted() const { return muted_; }
    void SetMuted(bool on) { muted_ = on; }

    // The wish for the USB output; true when it changed (the same wish again
    // asks nothing of the device).
    bool UsbOutputWished() const { return usbWish_; }
    bool WishUsbOutput(bool wish) {
        if (wish == usbWish_) return false;
        usbWish_ = wish;
        return true;
    }

    // The platform's interruption report: 1 or 2 begins one (of either
    // kind), 0 ends it, any other leaves it as it was. It lasts until ended:
    // a route that comes meanwhile starts no playback.
    bool Interrupted() const { return interrupted_; }
    void NoteInterruption(int32_t report) {
        if (report == 1 || report == 2 || report == 0) interrupted_ = report != 0;
    }

    // The output's reopen runs (its busy indicators stay on through the
    // stop it makes, the device's opened routes are followed at once, and the
    // core's resume leaves the USB output alone). The reopen's scope holds
    // the mark and gives it back its value before on every way out, so a
    // reopen within another leaves it raised until the outer one ends.
    bool Reopening() const { return reopening_; }
    class CReopenScope {
    public:
        explicit CReopenScope(COutputControls& controls)
            : mark_(controls.reopening_), saved_(controls.reopening_) {
            mark_ = true;
        }
        ~CReopenScope() { mark_ = saved_; }
        CReopenScope(const CReopenScope&) = delete;
        CReopenScope& operator=(const CReopenScope&) = delete;

    private:
        bool& mark_;
        bool saved_;
    };

private:
    bool muted_ = false;
    bool usbWish_ = false;
    bool interrupted_ = false;
    bool reopening_ = false;
};

}  // namespace ovix::mp::playback

// What the core's callbacks ask of the surface's controller (the window
// host) while a window or pbuffer is up. The record holds the controller by
// this interface alone, so that the callbacks sit below the window host,
// whose loop and script steps call back into them.
//
// Threads: the main thread; the record's pointer is set and cleared there.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::mp::host {

class IViewController {
public:
    // Slots 0 and 5: the forced orientation is applied before the next frame.
    virtual void ScheduleForcedOrientation() = 0;
    // Slot 1: shows the keyboard (its text-input model and the desktop's
    // text input) or hides it; true when done.
    virtual bool ShowKeyboard(bool show, int32_t type, const char* text) = 0;
    // Slot 11: the desktop's clipboard text, empty without a window.
    virtual std::string ClipboardText() const = 0;
    // "UI_CLEAR_SCREEN": clears the surface.
    virtual void ClearScreenGL() = 0;
    // "DB_FOLDER_ADD": opens the desktop's folder picker.
    virtual void AddFolder() = 0;

protected:
    // Not deleted through the interface: the program owns the controller.
    ~IViewController() = default;
};

}  // namespace ovix::mp::host

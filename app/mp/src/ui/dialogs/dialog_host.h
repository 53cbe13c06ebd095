// What the dialog framework needs of the player: the graphics device and the
// layer dialogs hang in, the dialog stack, frame-interval requests, the
// per-frame update of list rollers, user activity, haptic feedback, event-bus
// subscriptions and a few interface settings.
//
// The player sits above this area; it installs its implementation when its
// interface is built and removes it once the interface is gone (the dialogs
// leave its stack as their windows close). Meanwhile the defaults answer as
// a player without an interface: the device the screens' kit knows
// (util::PlayerDevice), no dialog layer, no stack, no frames, no updates,
// settings at their defaults.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <vector>

namespace ovix::gfx {
class IDevice;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

class CDialogStack;
class IDialogWindow;

// The player's settings the dialog creation entries copy into the window data
// they make; a player without a GUI answers zeros.
struct SDialogEntrySettings {
    int32_t platformKind = 0;
    // The two playback-mode settings.
    int32_t playbackMode = 0;
    int16_t playbackMode2 = 0;
    // The player's flags; the resampling mode bits are among them.
    uint32_t playerFlags = 0;
    // The automatic-gain values and switch.
    float autoGain[2] = {0, 0};
    uint8_t autoGainOn = 0;
    // The setting byte of the file-removal dialog.
    uint8_t removeSetting = 0;
    uint8_t lyrics[4] = {0, 0, 0, 0};
    // The 15 equaliser-preset settings the preset list edits.
    uint8_t eqPresetSettings[15] = {};
    int32_t dither = 0;
    int32_t silenceDetection[3] = {0, 0, 0};
    // The recorder's sample rate; 0 when it reports none.
    int32_t recorderRate = 0;
    // The display option, the playlists bits of the two per-kind album-art
    // masks, and the queue settings the library's management dialogs copy.
    uint8_t displayOption = 0;
    uint32_t artMask = 0, artMask2 = 0;
    int32_t queueValue = 0;
    uint8_t queueFlag = 0;
};

// An object the player updates once per frame with the frame's delta (list
// rollers). `registered` says whether it is on the player's list.
class IFrameTarget {
public:
    virtual ~IFrameTarget() = default;
    virtual void Update(uint32_t deltaMs) = 0;
    bool registered = false;
    // The interval asked for while registered, and its request's handle.
    int32_t frameIntervalMs = 10;
    uint64_t frameRequest = 0;
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;

    virtual ovix::gfx::IDevice* GetDevice();
    // The layer every dialog window's root layer is added to.
    virtual ovix::gfx::IRenderableGroup* GetDialogLayer() { return nullptr; }
    // The player's dialog stack, or null.
    virtual CDialogStack* GetDialogStack() { return nullptr; }
    // Frame requests: at least every `ms` (0: the player's default); the
    // handle is 0 while none is held.
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms) {}
    virtual void CancelFrameInterval(uint64_t& handle) { handle = 0; }
    // Puts a target on the per-frame list with its interval request, once;
    // the removal withdraws both. Both keep `registered` in step.
    virtual void AddUpdateTarget(IFrameTarget* target) {}
    virtual void RemoveUpdateTarget(IFrameTarget* target) {}
    virtual void OnUserActivity() {}
    virtual void HapticFeedback() {}
    // Removes every event-bus subscription of the listener.
    virtual void UnsubscribeAll(void* listener) {}
    // The screen-orientation setting: 0, 1 or 3.
    virtual int32_t GetScreenOrientation() { return 0; }
    virtual bool IsRightToLeft() { return false; }
    // "ListDamping3" and "UIListDemo".
    virtual float GetListDamping() { return 0.055f; }
    virtual bool GetListHint() { return false; }
    // The layout's bottom-bar position and button-bar offset, layout units.
    virtual void GetBottomBarPosition(float out[2]) { out[0] = out[1] = 0; }
    virtual void GetButtonBarOffset(float out[2]) { out[0] = out[1] = 0; }

    // List dialogs, their choosers and the dialog creation entries.
    // The player's UI lock, held by every list dialog: while any is held the
    // main screen's pane and the play and top controls stay hidden.
    virtual void TakeUILock() {}
    virtual void ReleaseUILock() {}
    // Clients of the live level analysis.
    virtual void AddRMSClient() {}
    virtual void RemoveRMSClient() {}
    // While the interface is suspended entries and choosers open nothing.
    virtual bool IsUISuspended() { return false; }
    // The player's text entry opened on a text in a keyboard mode (0 text,
    // 1 number); `done` gets the entered text. Null when none opens.
    using TextEntryDone = void (*)(const char16_t* text, void* user);
    virtual IDialogWindow* OpenTextEntry(const char16_t* text, int32_t mode, TextEntryDone done,
                                         void* user) {
        return nullptr;
    }
    // Forgets the done callback of an open text entry.
    virtual void ClearTextEntryDone(IDialogWindow* entry) {}
    // Hands a link to the platform's browser (through the task processor).
    virtual void OpenExternalUrl(const char* url) {}
    virtual bool IsMultiSelectMode() { return false; }
    // The keyboard text, passed on to the open lookup.
    virtual void SetKeyboardText(const char16_t* text) {}
    // The layer list lookups slide in over: the second dialog layer unless
    // the layout is compact, else the first; null for the dialog layer.
    virtual ovix::gfx::IRenderableGroup* GetLookupLayer() { return nullptr; }
    // Rows a dialog's list shows at once.
    virtual int32_t GetDialogRowCount() { return 6; }
    // What the creation entries copy from the player.
    virtual void GetEntrySettings(SDialogEntrySettings& out) { out = SDialogEntrySettings(); }
    // The player's top-control ids (the top-controls chooser copies them).
    virtual void GetTopControlIds(std::vector<int32_t>& out) { out.clear(); }
};

// The installed host (the defaults when none is); null restores them.
IDialogHost& DialogHost();
void SetDialogHost(IDialogHost* host);

}  // namespace ovix::mp

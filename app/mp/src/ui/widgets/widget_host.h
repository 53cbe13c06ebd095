// What the control builders and main-screen widgets need of the player: frame
// interval requests for animations, the rating task, the platform keyboard
// and its text, haptic feedback, the lookup-widget slot and the interface
// language. The widgets sit below the player core, so they reach it through
// this interface, which the player installs when its GUI starts and removes
// at its release. Meanwhile the defaults answer as a player without a GUI:
// no frame requests, no keyboard, nothing posted.
//
// Threads: the main thread under the player's lock; the installed host must
// outlive every call.
#pragma once

#include <cstdint>
#include <string>

namespace ovix::gfx {
class IRenderableGroup;
}

namespace ovix::mp {
class IDialogWindow;
class ListView;
}  // namespace ovix::mp

namespace ovix::mp::ui {

class LookupCtrlWidget;
class ListSortWidget;
class IBottomCtrlsWidget;

class IWidgetHost {
public:
    virtual ~IWidgetHost() = default;

    // Asks the display to run at `ms` per frame while `handle` is held (0:
    // none); CancelFrameInterval gives it back and clears the handle.
    virtual void RequestFrameInterval(uint64_t& handle, int32_t ms);
    virtual void CancelFrameInterval(uint64_t& handle);
    // Posts the rating task (type 13) for a track, run on the next frame.
    virtual void PostRatingTask(int64_t track_id, int32_t rating);
    // The playing track's id; 0 without one.
    virtual int64_t GetCurrentTrackId();
    // Shows (or with `show` false hides) the platform keyboard for an owner
    // kind and mode with a starting text.
    virtual void ShowKeyboard(int32_t owner_kind, int32_t mode, const char16_t* text, bool show);
    // Posts the task that toggles the keyboard.
    virtual void PostToggleKeyboard();
    // The keyboard's current text, and replacing it (which tells the owner).
    virtual std::u16string GetKeyboardText();
    virtual void SetKeyboardText(const char16_t* text);
    // Clears the browser's search state.
    virtual void ResetSearchState();
    virtual void HapticFeedback();
    // The interface language: right to left, and Thai.
    virtual bool IsRightToLeft() { return false; }
    virtual bool IsThai() { return false; }
    // The open lookup widget (the player's slot); the default keeps it here.
    virtual LookupCtrlWidget* GetLookupWidget() { return lookup_; }
    virtual void SetLookupWidget(LookupCtrlWidget* widget) { lookup_ = widget; }

    // The track info block and bar: the player's title line, its second
    // line in form 0 or (alternate) 1, its notice text and whether a notice
    // shows, the "ScrollTags" setting, whether music plays and whether the
    // texts are to be rewritten; the interface's suspension, a track change
    // on its way, the play buttons' playing look and the main screen's
    // re-layout; the main screen's display layer (its landscape slot or its
    // normal one), the bar's slot (the default keeps it here), bringing up
    // the library at the current list, the current track's management
    // dialog, and event-bus subscriptions by type name.
    using EventCallback = void (*)(void* listener, const void* argument);
    virtual std::string GetTitleLine() { return {}; }
    virtual std::string GetSecondLine(bool alternate) { return {}; }
    virtual std::u16string GetNoticeText() { return {}; }
    virtual bool IsNoticeShown() { return false; }
    virtual bool ScrollTags() { return false; }
    virtual bool IsPlaying() { return false; }
    virtual bool IsTextRefreshPending() { return false; }
    virtual bool IsUiSuspended() { return false; }
    virtual bool IsTrackChangeBusy() { return false; }
    virtual void ShowPlayButtonsPlaying() {}
    virtual void RequestLayout() {}
    virtual ovix::gfx::IRenderableGroup* GetDisplayLayer(bool landscape) { return nullptr; }
    virtual IDialogWindow* GetTrackInfoBar() { return trackInfoBar_; }
    virtual void SetTrackInfoBar(IDialogWindow* bar) { trackInfoBar_ = bar; }
    virtual void ShowBrowserAtCurrent() {}
    virtual void ShowSongManagement() {}
    virtual void Subscribe(void* listener, const char* typeName, EventCallback callback) {}
    virtual void UnsubscribeAll(void* listener) {}

    // The browser's scroll aids: the jump to the first row of a letter; the
    // current layer's list view; its song list (entry count, -1 without
    // one), showing its entry `index` at the top (with the entry's first
    // letter for a list of kind 1, else 0) and its position reset; the first
    // letter of a list view's entry; the letter index strip shown or hidden
    // while the browser enables it.
    virtual void JumpToLetter(int32_t character) {}
    virtual ListView* GetBrowserListView() { return nullptr; }
    virtual int32_t GetBrowserSongCount() { return -1; }
    virtual bool ShowBrowserSongAt(int32_t index, char16_t& letter) { return false; }
    virtual void ResetBrowserSongList() {}
    virtual char16_t GetEntryLetter(ListView* view, int32_t index) { return 0; }
    virtual void ShowLetterStrip(bool shown) {}

    // ---- List sorting: the sort and bottom-controls slots, the main screen's
    // layers they hang in, and the event-bus subscriptions they listen with.
    // The defaults keep the slots here and have no layers and no bus.
    virtual ListSortWidget* GetSortWidget() { return sort_; }
    virtual void SetSortWidget(ListSortWidget* widget) { sort_ = widget; }
    virtual IBottomCtrlsWidget* GetBottomCtrlsWidget() { return bottom_; }
    virtual void SetBottomCtrlsWidget(IBottomCtrlsWidget* widget) { bottom_ = widget; }
    // A layer of the main screen by its stored name ("Lyr[PLIST]",
    // "Lyr[TOP-HOOK]"); null without a main screen.
    virtual ovix::gfx::IRenderableGroup* GetMainScreenLayer(const char* name) { return nullptr; }
    // The cover the main screen lays over the whole library page while the
    // bottom bar is not open.
    virtual void SetLibraryOverlayVisible(bool visible) {}
    // Subscribes the listener to a bus event by its whole name
    // ("DEVENT_TYPE__PLIST_INACTIVE"); the argument is the dispatcher's.
    // Most dispatchers hand along an SBusArgument.
    struct SBusArgument {
        int64_t kind;
        int64_t value;
    };
    using BusCallback = void (*)(void* listener, const void* argument);
    virtual void SubscribeEvent(void* listener, const char* type, BusCallback callback) {}
    virtual void UnsubscribeEvents(void* listener) {}

private:
    LookupCtrlWidget* lookup_ = nullptr;
    IDialogWindow* trackInfoBar_ = nullptr;
    ListSortWidget* sort_ = nullptr;
    IBottomCtrlsWidget* bottom_ = nullptr;
};

// The installed host (never null: the defaults when none is installed); null
// restores the defaults.
IWidgetHost& WidgetHost();
void SetWidgetHost(IWidgetHost* host);

}  // namespace ovix::mp::ui

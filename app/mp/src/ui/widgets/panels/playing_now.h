// The playing-now card: a full-screen portrait card with the playing track's
// title, album and artist in a band at its top, the album art below them
// and, while a timer runs, a timer icon with the sleep minutes in a large
// digital font. It tells the platform shell of every change of its content:
// "WIDGET_INFO_PENDING" when the content changed, "WIDGET_INFO_UPDATED" two
// frames later once the change has been drawn, "WIDGET_INFO_DELETED" when it
// goes. A tap anywhere closes it. While it lives it holds a player interface
// lock (the main screen stays hidden).
//
// Ownership: the dialog framework owns the widget, the widget owns its art
// item; the widget host keeps a plain pointer to it while it lives.
// Threads: the main thread only.
#pragma once

#include <cstdint>

#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::gfx {
class IGUITextLabel;
class IRenderable;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class IPlayingNowInfoWidget : public IDialogWindow {
public:
    // Takes the item over (null: none); the previous one is released.
    virtual void SetAlbumArt(ovix::gfx::IRenderable* item) = 0;
    virtual void SetSleepMinutes(int32_t minutes) = 0;
};

class PlayingNowInfoWidget final : public IPlayingNowInfoWidget, public PlayerUILock {
public:
    static constexpr const char* kWindowId = "INFO-WIDGET";
    static constexpr const char* kPending = "WIDGET_INFO_PENDING";
    static constexpr const char* kUpdated = "WIDGET_INFO_UPDATED";
    static constexpr const char* kDeleted = "WIDGET_INFO_DELETED";

    PlayingNowInfoWidget() = default;
    ~PlayingNowInfoWidget() override;

    // The player's open operation: null while the interface is suspended;
    // the open card, or a new one.
    static IPlayingNowInfoWidget* Show();

    bool Create(ovix::gfx::IDevice* device) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    void SetAlbumArt(ovix::gfx::IRenderable* item) override;
    void SetSleepMinutes(int32_t minutes) override;

    static ovix::gfx::SEventAnswer OnTouch(void* event, ovix::gfx::IObject* object);
    static void OnTagsUpdated(void* listener, const void* argument);

    // State the tests read.
    ovix::gfx::IGUITextLabel* TrackLabel() { return trackLabel_; }
    ovix::gfx::IGUITextLabel* AlbumLabel() { return albumLabel_; }
    ovix::gfx::IGUITextLabel* ArtistLabel() { return artistLabel_; }
    ovix::gfx::IGUITextLabel* SleepLabel() { return sleepLabel_; }
    ovix::gfx::IRenderable* Art() { return art_; }
    int32_t PendingFrames() const { return pendingFrames_; }

private:
    void UpdateTexts();
    void Refresh();
    // "WIDGET_INFO_PENDING" unless a refresh batches the changes.
    void MarkPending();

    ovix::gfx::IGUITextLabel* artistLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* albumLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* trackLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* sleepLabel_ = nullptr;
    ovix::gfx::IRenderable* art_ = nullptr;
    int32_t pendingFrames_ = 0;
    uint8_t batching_ = 0;
    int32_t shownMinutes_ = -1;
    oxa::strings::fstring<unsigned short> texts_[3];
    oxa::strings::fstring<unsigned short> minutesText_;
};

}  // namespace ovix::mp::ui

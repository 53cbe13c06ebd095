// The lyrics view: the playing track's lyrics as a scrolling list, one row a
// line. Timed lyrics show each line's time with a button that seeks there,
// keep the line current at the playback position highlighted and in view, put
// a play/pause button in the title bar, and shift every line by the user's
// offset (0 to 30000 ms, on a hidden slider panel, or typed into its value);
// the offset is kept per lyrics when the view goes. The view closes itself
// when the track changes.
//
// Ownership: the dialog framework owns the widget; its window data holds one
// reference to the lyrics list and may outlive the widget on the dialog stack.
// Threads: the main thread inside the player's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "online/lyrics.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"

namespace ovix::gfx {
class IGUIButton;
class IGUISlider;
class IGUITextLabel;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp::ui {

class ILyricsWidget : public IListViewDialog {};

class LyricsWidget final : public ILyricsWidget {
public:
    static constexpr const char* kWindowId = "LYRICS-WDG";

    // What survives a rebuild of the interface: the list and its chosen
    // lyrics, whether the wake reason was set and the offset changed, and
    // the current line.
    class CWindowData final : public IGUIWindowData {
    public:
        explicit CWindowData(SLyricsList* list);
        SLyricsList* list = nullptr;  // one reference
        CLyrics* lyrics = nullptr;    // the list's chosen entry, or null
        bool timed = false;
        bool wakeReasonSet = false;
        bool offsetChanged = false;
        int32_t currentLine = 0;

    protected:
        // Shows the main panel again, drops the wake reason it set, keeps or
        // forgets a changed offset, releases the list.
        ~CWindowData() override;
    };

    // One row a line.
    struct LineRow {
        LyricsWidget* widget = nullptr;
        int64_t time = 0;  // the line's time less the offset
        int32_t number = 0;
        const CLyrics::Line* line = nullptr;
        ListView::ListEntry* row = nullptr;  // owned by the list view
        ovix::gfx::IGUITextLabel* timeLabel = nullptr;
        ovix::gfx::IGUIButton* seek = nullptr;
    };

    // With `data` the widget reopens on it; otherwise it makes its own on
    // `list`, loading the chosen lyrics' stored offset.
    LyricsWidget(CWindowData* data, SLyricsList* list);
    ~LyricsWidget() override;

    // Opens the view on `list` (null when it cannot be made).
    static ILyricsWidget* Show(SLyricsList* list);
    static IDialogWindow* FromWindowData(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    void Activate(bool active) override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    // A typed offset counts as a slider move: changed, rows re-timed.
    void OnEditDone(void* editor) override;

    // After a seek: with `reset` the first line becomes current (without
    // scrolling); otherwise the line at the playback position is found and
    // the list follows it. Timed lyrics only.
    void FollowPosition(bool reset);

    static void OnOffsetButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnOffsetSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnPlayPauseButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSeekButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnRowPressed(uint32_t new_state, uint32_t old_state, uint32_t cause,
                             ovix::gfx::IRenderable* panel);
    static void OnTrackState(void* listener, const void* argument);

    // State the tests read.
    CWindowData* Data() { return data_; }
    const std::vector<std::unique_ptr<LineRow>>& Rows() const { return rows_; }
    ovix::gfx::IRenderableGroup* OffsetPanel() { return offsetPanel_; }
    ovix::gfx::IGUITextLabel* OffsetLabel() { return offsetLabel_; }
    ovix::gfx::IGUIButton* PlayButton() { return playButton_; }
    ovix::gfx::IGUISlider* OffsetSlider() { return offsetSlider_; }

private:
    bool CreateRow(LineRow& row);
    void UpdateTimeLabel(LineRow& row);
    void HighlightLine(int32_t line, bool no_scroll);
    int32_t FindCurrentLine() const;
    void ReTimeRows();
    bool CreateOffsetPanel();
    void ShowOffset(bool move_slider);
    void SetPlaying(bool playing);
    void PostReTime();
    void OffsetChanged();

    CWindowData* data_ = nullptr;  // the window data attached (its reference)
    std::vector<std::unique_ptr<LineRow>> rows_;
    ovix::gfx::IGUITextLabel* offsetLabel_ = nullptr;
    ovix::gfx::IRenderableGroup* offsetGroup_ = nullptr;
    ovix::gfx::IRenderableGroup* offsetPanel_ = nullptr;
    ovix::gfx::IGUISlider* offsetSlider_ = nullptr;
    ovix::gfx::IGUIButton* playButton_ = nullptr;
    // The offset the value label edits (the lyrics' own is 64-bit as well).
    int64_t editedOffset_ = 0;
};

}  // namespace ovix::mp::ui

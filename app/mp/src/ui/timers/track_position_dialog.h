// The track position dialog: the part of a track that is played, a start
// and an end in milliseconds, typed or moved by arrows (a minute over the
// left half, a second over the right). On a play-list entry (entry mode)
// Done stores the range in the entry and writes a list kept in its own M3U8
// file back to it; on the track playing now (current-track mode, entry id
// 0) Done hands the player a play range for the current sound, applied at
// once. The range is limited by the track's length (an MPEG file's by ten
// seconds more, as its length is an estimate) only where that length is
// known: a track whose length neither the library nor its file gives keeps
// its stored range, so Done without an edit changes nothing.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view_dialog.h"

namespace ovix::mp {

namespace track_position {

using SFields = TrackPositionDialogDialog::SFields;

inline constexpr int64_t kHourMs = 3600000;
// The allowance past an MPEG file's length.
inline constexpr int64_t kMpegAllowanceMs = 10000;
inline constexpr int64_t kNoLimit = -1;

// The window data of an opening from what the player answered for it.
void FieldsFromSource(const STrackPositionSource& source, SFields& out);
// The longest range the fields allow, kNoLimit when the length is unknown.
int64_t RangeLimit(const SFields& f);
// The refresh's clamp, limit and texts.
void Refresh(SFields& f);
// "%02d:%02d:%02d" (with hours) or "%02d:%02d" of a position, without its
// milliseconds.
std::string PositionText(int64_t ms, bool hours);
// A typed position: empty is 0, one colon minutes and seconds, two hours,
// minutes and seconds; false (the edit ignored) for any other count.
bool TypedPosition(const std::string& text, int64_t& ms);
// What Done hands the player.
STrackPositionApply ApplyOf(const SFields& f);
// Undo: the track's whole length (in entry mode only when it is known).
void Reset(SFields& f);

}  // namespace track_position

class CTrackPositionDialog final : public IListViewDialog {
public:
    static constexpr const char* kWindowId = "TRACK-SETUP";
    using CWindowData = TrackPositionDialogDialog::CWindowData;
    using SFields = TrackPositionDialogDialog::SFields;
    using SParams = TrackPositionDialogDialog::SParams;

    // Made from the opening argument (`params`) or around kept window data.
    CTrackPositionDialog(IGUIWindowData* data, const SParams* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static void Register(bool on);
    // The script's opening: entry mode on the entry playing now, as the
    // song management dialog opens it for a chosen entry.
    static IDialogWindow* ShowForCurrentEntry();

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;

    SFields* Fields();
    void Refresh();
    void Apply();
    void Reset();
    // Moves the start (or the end) by `delta` ms as an arrow does.
    void Step(bool end, int64_t delta);

    static void OnStartMinuteUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnStartMinuteDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnStartSecondUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnStartSecondDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEndMinuteUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEndMinuteDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEndSecondUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEndSecondDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    // Held by their rows.
    ovix::gfx::IGUITextLabel* startLabel_ = nullptr;
    ovix::gfx::IGUITextLabel* endLabel_ = nullptr;
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace ovix::mp

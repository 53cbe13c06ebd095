// The analysis results screen: the tracks of a play list with their loudness
// results (gain and DC offset) or their tempo, one switch per track that
// queues the track's analysis or drops it with its stored result, and the
// background worker's progress (a bar, the count of pending jobs in the
// title, the running track's name highlighted).
//
// Two modes: gain (the loudness worker) and tempo (the tempo worker). A
// track is queued for gain analysis only when its album, genre or folder is
// bound to an equaliser preset: the analysis runs through that preset.
// Without a play list of its own the screen lists the tracks the gain
// worker holds. The worker runs on without the screen; the screen mirrors
// it every 500 ms and on the result events the player's analysis-result
// task posts to the window (kResultEvent, the track id in params 1 and 2).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CNormalize;
class CPlayList;
struct PLEntry;

class CNormalizeDialog final : public dspdialogs::TDspSetupDialog<CNormalizeDialog> {
public:
    static constexpr const char* kWindowId = "NORMALIZE";
    static constexpr int32_t kModeGain = 0;
    static constexpr int32_t kModeTempo = 1;
    // A stored result reached the player: params 1 and 2 carry the track id
    // (low word first).
    static constexpr int32_t kResultEvent = 7;
    static constexpr uint32_t kRefreshMs = 500;

    // The open record: the list (held by the screen from then on, may be
    // null) and the ids shown as queued (may be null).
    struct SOpen {
        int32_t mode = kModeGain;
        CPlayList* list = nullptr;
        const std::unordered_set<uint64_t>* ids = nullptr;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        // Hands the list back to the player.
        ~CWindowData() override;
        int32_t mode = kModeGain;
        CPlayList* list = nullptr;
        std::unordered_set<uint64_t> queued;
    };

    // One row: the entry (one reference) and what the library holds of it.
    struct SResultRow {
        PLEntry* entry = nullptr;
        ListView::ListEntry* row = nullptr;
        bool known = false;
        float gain = 0.0f;  // linear factor
        float dcOffset = 0.0f;
        int32_t bpm = -1;  // -1: unknown
    };

    // The row texts: the gain in dB ("-" unknown), the DC offset, and the
    // second line of a row.
    static std::string GainText(bool known, float gain);
    static std::string DcText(float dcOffset);
    static std::string GainLine(const std::string& gainLabel, const std::string& dcLabel,
                                bool known, float gain, float dcOffset);
    static std::string TempoLine(int32_t bpm);

    CNormalizeDialog(IGUIWindowData* data, const void* params);
    ~CNormalizeDialog() override;
    // Opens the screen (null when it cannot open).
    static IDialogWindow* Show(int32_t mode, CPlayList* list,
                               const std::unordered_set<uint64_t>* ids);

    bool CreateWindow() override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    const std::vector<SResultRow>& Rows() const { return rows_; }
    uint64_t HighlightedTrack() const { return highlighted_; }
    // The worker's state shown now (what a tick shows when it is due).
    void RefreshProgress();
    // A busy worker: the bar at `at` of `total` frames, the job count in the
    // title, the running track's row (0: none) in the highlight colour, the
    // row it left in the normal one. Idle: no bar, the plain title, no row
    // highlighted.
    void ShowProgress(uint64_t trackId, int64_t at, int64_t total, int32_t pending);
    void ShowIdle();
    // A row's switch set as a tap sets it.
    void SetRowSelected(size_t index, bool on);
    // The bar's actions.
    void DropAll();
    void QueueAll();
    // Rereads the stored result of a track's row.
    void OnResult(uint64_t trackId);

    static void OnRowSwitch(int32_t value, ovix::gfx::IRenderable* control);
    static void OnUndoPressed(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSelectAllPressed(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSettingsPressed(int32_t value, ovix::gfx::IRenderable* button);
    static void OnLookupPressed(int32_t value, ovix::gfx::IRenderable* button);

private:
    // The progress bar emptied and hidden, the plain title shown.
    void ShowRestingHead();
    bool BuildPlayList(CWindowData& d);
    bool CreateRows(CWindowData& d);
    void ReadResult(SResultRow& r);
    std::string DescriptionOf(const SResultRow& r);
    void ShowRow(SResultRow& r);
    void SetTrackSelected(SResultRow& r, bool on);
    void SetTrackBpmSelected(SResultRow& r, bool on);
    void SetAll(bool on);
    void HighlightRow(uint64_t trackId, bool on);
    void ClearRows();
    CNormalize* GainWorker(bool create);
    // The worker of the screen's mode (gain or tempo); with `create` it is
    // made and started when the player has none.
    CNormalize* ModeWorker(bool create);
    bool WorkerExists(int32_t mode, bool create);

    std::vector<SResultRow> rows_;
    std::string gainLabel_;
    std::string dcLabel_;
    std::string title_;
    uint64_t highlighted_ = 0;
    uint64_t nextRefresh_ = 0;
};

// The gain screen over the tracks bound to an equaliser preset (its albums
// or folders), as the preset's management opens it; null when the preset
// binds none or nothing opens.
IDialogWindow* OpenPresetNormalization(int32_t presetId, uint32_t bindKind);

}  // namespace ovix::mp

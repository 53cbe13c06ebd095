// The set-up of one recording format: sample format, WAV codec, bit-rate
// mode, the three bit rates, quality and compression, with the rows the
// format and its bit-rate mode call for. The dialog edits a copy of the
// recorder's record and writes it back only on Done; the qualities it shows
// are whole numbers from 0 to 100 derived from the record's own values, so
// a Done without a change leaves the record's quality as it was.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/recorder/recording_formats.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"

namespace ovix::gfx {
class IGUISlider;
class IGUITextLabel;
}  // namespace ovix::gfx

namespace ovix::mp {

class CFormatSetupDialog final : public TDialogOnData<CFormatSetupDialog> {
public:
    static constexpr const char* kWindowId = "FMT-SETUP";

    // The rows, as bits of the row mask, in the order they are shown.
    enum ERow : uint32_t {
        kRowBits = 1,
        kRowCodec = 2,
        kRowMode = 4,
        kRowNominal = 8,
        kRowMinimum = 16,
        kRowMaximum = 32,
        kRowQuality = 64,
        kRowCompression = 128,
    };
    // The MPEG block's VBR quality words: the whole number and its real copy.
    static constexpr uint32_t kMpegQualityWord = 1, kMpegRealQualityWord = 22;

    struct SValues {
        int32_t quality = 0;                            // 0 to 100
        float compression = 0.0f;                       // 0 to 1
        uint32_t codec = 0;                             // WAVE format tag, WAV only
        int32_t lower = 0;                              // nominal slider's lower end, kbit/s
        int32_t upper = 480;                            // bit-rate sliders' upper end, kbit/s
        int32_t nominal = 0, minimum = 0, maximum = 0;  // kbit/s, the value editors' targets
    };

    class CWindowData final : public IGUIWindowData {
    public:
        std::string key;  // the edited record of the recorder
        SRecordingFormat copy;
        SValues values;
        // The values as derived from the copy's block, to tell a change.
        SValues derived;

        void Derive();
        // Done: the values into the copy, the copy into the recorder.
        void OnDone(IDialogWindow* dialog) override;
        // Undo: the format's default bit rates and block, the sample format kept.
        void OnUndo(IDialogWindow* dialog) override;
    };

    // The dialog values of a record, and the block as Done writes them back
    // (the quality left alone while it still equals the derived one).
    static SValues DeriveValues(const SRecordingFormat& record);
    static void WriteValues(const SValues& values, const SValues& derived,
                            SRecordingFormat& record);
    // The rows a record shows with that dialog codec.
    static uint32_t RowMask(const SRecordingFormat& record, uint32_t codec);
    // The bits row's text: "16", "24", "32 fp".
    static std::string BitsText(const sfx::SAudioFormat& format);
    // Bits, bit-rate mode texts.
    static const char* ModeText(uint32_t mode);

    // Opens the set-up of the recorder's record with that key.
    static IDialogWindow* Open(const char* key);

    // A slider row's parts, held by its row.
    struct SSlider {
        ovix::gfx::IGUISlider* slider = nullptr;
        ovix::gfx::IGUITextLabel* valueLabel = nullptr;
    };

    // Kept data gains a reference; the entry hands its new data over itself.
    explicit CFormatSetupDialog(IGUIWindowData* data) : TDialogOnData(data) {}
    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }
    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;

    uint32_t ShownRows() const { return rows_; }
    // Clamps the values and shows them; the sliders move when asked.
    void Refresh(bool moveSliders);
    // A chooser's result: each rebuilds the dialog.
    void ChooseBits(int64_t id);
    void ChooseCodec(int64_t id);
    void ChooseMode(int64_t id);
    // Opens the chooser of a chooser row (kRowBits, kRowCodec or kRowMode).
    IDialogWindow* OpenChooser(uint32_t row);

    static void OnBitsRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnCodecRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnModeRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnSlider(int32_t value, ovix::gfx::IRenderable* slider);

private:
    bool AddChooserRow(uint32_t row);
    bool AddValueSlider(uint32_t row);

    SSlider sliders_[5];  // nominal, minimum, maximum, quality, compression
    uint32_t rows_ = 0;
};

}  // namespace ovix::mp

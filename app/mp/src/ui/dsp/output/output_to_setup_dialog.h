// The network output's set-up ("UPNPD-SETUP"): how the player's mix is
// streamed to a UPnP/DLNA renderer (format, channel layout, rate, declared
// stream size), whether the player's volume replaces the renderer's own,
// whether track tags are pushed, and a volume limit; its last row forgets the
// renderers marked for automatic connection.
//
// The dialog edits a copy of the player's output settings. Done writes back
// what differs and marks "SETTING__MISC"; when a stream parameter changed
// while a renderer is the output, the output is opened again so the stream
// restarts with it (a change of the replace-volume or tag switch alone does
// not re-open). Undo puts the defaults into the copy; Cancel drops it.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/window_data.h"
#include "ui/dsp/common/dsp_setup_base.h"

namespace ovix::mp {

class CPlayerCore;

namespace util {
struct SSpeakerSetup;
}

class COutputToSetupDialog final : public dspdialogs::TDspSetupDialog<COutputToSetupDialog> {
public:
    static constexpr const char* kWindowId = "UPNPD-SETUP";

    // The output settings as the dialog edits them (the player's fields).
    struct SFields {
        uint8_t pushTags = 0;
        uint8_t replaceDeviceVolume = 0;
        int32_t volumeLimit = 100;  // percent, 5 to 100
        int32_t streamSizeType = 2;
        const util::SSpeakerSetup* channels = nullptr;  // null: the default entry
        uint32_t frequency = 0;                         // 0: 44100
        std::string format;                             // empty: "LPCM"

        void SetDefaults();
        bool operator==(const SFields&) const = default;
    };
    static SFields FromPlayer(const CPlayerCore& player);
    // What Done changes: the stream parameters' fields into the player; true
    // when one of them differed (the output then re-opens while it streams).
    // `any` tells whether anything at all differed.
    static bool WriteToPlayer(const SFields& fields, CPlayerCore& player, bool& any);

    // The chooser rows, in the order shown.
    enum ERow : int32_t { kRowFormat = 0, kRowChannels, kRowFrequency, kRowStreamSize };

    class CWindowData final : public IGUIWindowData {
    public:
        uint64_t renderer = 0;  // the renderer whose formats are offered; 0: none
        SFields fields;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    // The choices of a chooser row for the window data, as shown, and the
    // index of the one the copy holds (-1 when none).
    static std::vector<std::string> Choices(const CWindowData& data, int32_t row);
    static int32_t CheckedChoice(const CWindowData& data, int32_t row);
    // Writes choice `index` of a row into the copy; false (nothing changed)
    // for an index out of range or the choice the copy holds.
    static bool Choose(CWindowData& data, int32_t row, int32_t index);
    // The rows' descriptions.
    static std::string Description(const SFields& fields, int32_t row);

    // The volume limit from a slider position and back.
    static int32_t LimitFromPos(int32_t position);
    static int32_t LimitPos(int32_t limit);

    COutputToSetupDialog(IGUIWindowData* data, const void* params);

    bool CreateWindow() override;
    bool Build() override;
    void OnEditDone(void* editor) override;
    void OnSwitched(const SSwitch& bound) override;
    // Clamps the limit and shows the values; the slider moves when asked.
    void Refresh(bool moveSlider);
    // Opens the chooser of a row as this dialog's child.
    IDialogWindow* OpenChooser(int32_t row);

    static void OnLimitSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnClearButton(int32_t value, ovix::gfx::IRenderable* item);

    general::SSliderRow& LimitRow() { return limit_; }

private:
    general::SSliderRow limit_;
    std::vector<ListView::ListEntry*> chooserRows_;  // held by the list view
};

}  // namespace ovix::mp

// The choice of the recordings' file format among the recorder's five
// formats: a radio list in the records' order, the recorder's current format
// marked. Done makes the marked format current when the mark moved and has
// the output settings and the recording set-up, when open, show it; Undo
// marks WAV without applying it. A tap on a row's name opens that format's
// set-up.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>

#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp {

class CFormatSelectionDialog final : public TDialogOnData<CFormatSelectionDialog>,
                                     public IChoiceList {
public:
    static constexpr const char* kWindowId = "FORMAT-LIST";

    class CWindowData final : public IGUIWindowData {
    public:
        SSelection selection;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    // The display name of a format key: "WAV", "FLAC", "OGG Vorbis", "SPEEX", "MP3".
    static const char* FormatName(const char* key);

    explicit CFormatSelectionDialog(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;
    void AddChoices() override;

    CWindowData* Data() { return dynamic_cast<CWindowData*>(GetWindowData()); }

    // A row's radio: that row becomes the choice (the recorder waits for Done).
    static void OnRadio(int32_t value, ovix::gfx::IRenderable* radio);
    // A tap on a row: the set-up of its format opens as this dialog's child.
    static void OnRow(int32_t value, ovix::gfx::IRenderable* panel);
};

}  // namespace ovix::mp

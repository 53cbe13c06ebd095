// The library's settings page ("DB-SETUP"): a row that opens the sources'
// set-up as this dialog's child, then the three texts the recorder gives
// every new recording (the file name prefix, the album and the artist tag),
// each edited through the player's text entry. The texts live in the window
// data until Done hands them to the recorder and marks its settings row;
// Undo puts the defaults back ("Record", no tags); Cancel drops them. The
// sources row acts at once and Cancel does not take it back.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp {

class CRecorderLibrarySetupDialog;
using RecorderLibrarySetupDialog = CRecorderLibrarySetupDialog;

class CRecorderLibrarySetupDialog final : public TDialogOnData<CRecorderLibrarySetupDialog> {
public:
    static constexpr const char* kWindowId = "DB-SETUP";
    static constexpr const char* kTitleKey = "DLG_STGS__LIBRARY_TITLE";
    static constexpr const char16_t* kDefaultPrefix = u"Record";

    // The rows, in the order shown.
    enum class ERow : int32_t { kSources, kPrefix, kAlbum, kArtist };
    static constexpr int32_t kRowCount = 4;

    struct SFields {
        std::u16string prefix;
        std::u16string album;
        std::u16string artist;
    };
    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        // Done: the texts go to the recorder. Undo: the defaults, each
        // through the same step as an edit.
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
    };

    explicit CRecorderLibrarySetupDialog(IGUIWindowData* data);

    // Window data made from the recorder's texts; opens the dialog, null
    // when it does not open.
    static IDialogWindow* Show();

    bool CreateWindow() override;
    // False (the dialog closes) when a row cannot be made.
    bool Build() override;

    // A row's tap: the sources' set-up, or the text entry of a text row.
    void Press(ERow row);
    // What the text entry answers for `row`: stored untrimmed, and the row
    // shows it ("-/-" for an empty tag).
    void StoreText(ERow row, const std::u16string& text);
    ListEntry* RowOf(ERow row) const { return rows_[static_cast<size_t>(row)]; }
    // The description the row shows, as it was last set.
    const std::string& DescriptionShown(ERow row) const {
        return descriptions_[static_cast<size_t>(row)];
    }
    // The description a text row shows for its field.
    static std::string DescriptionOf(ERow row, const std::u16string& text);

    static void OnRowButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnTextEntered(const char16_t* text, void* user);

private:
    std::u16string* FieldOf(ERow row);

    std::array<ListEntry*, kRowCount> rows_{};  // held by the list view
    std::array<std::string, kRowCount> descriptions_;
    ERow editing_ = ERow::kPrefix;  // the row the open entry edits
};

}  // namespace ovix::mp

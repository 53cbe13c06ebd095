// The management of one play-list entry ("SONG-MNG"), opened by a long press
// on a song row, or without an entry for the playing track: the entry's
// actions, then its information rows (tags, folder, file name, times and
// audio format). For a file whose kind allows tag editing the tag rows and
// the file-name row carry an edit button; the edits wait in the window data
// and Done writes them into the file and renames it.
//
// Done's order: the file is opened for editing first (a failure changes
// nothing, playback goes on); only then is the playing track closed and its
// release run, so that no decoder reads data the write moves; a failed save
// is shown and skips the rename; the library reads the file again and the
// playing track resumes where it was, whatever the save gave.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/library/action_rows.h"
#include "ui/library/song_dialog_host.h"
#include "ui/widgets/controls/rating_ctrl.h"

namespace ovix::mp {

class CSongManageDialog final : public TLibraryDialog<CSongManageDialog> {
public:
    static constexpr const char* kWindowId = "SONG-MNG";
    static constexpr const char* kClassKey = SongManageDialog::kClassKey;

    // The edited fields, by the tag table's ids.
    // The action rows, in their order.
    enum EAction : int32_t {
        kActionDequeue = 1,
        kActionEnqueue,
        kActionEnqueueNext,
        kActionAddToPlaylist,
        kActionAddStation,
        kActionRemoveFromList,
        kActionPosition,
        kActionMultiSelect,
        kActionShare,
        kActionRingtone,
        kActionRemove,
    };

    static constexpr int32_t kTagTitle = 0, kTagAlbum = 2, kTagTrack = 3, kTagArtist = 4,
                             kTagComment = 9, kTagGenre = 10, kTagYear = 11, kTagFileName = 12;

    struct SEditField {
        std::string text;      // UTF-8
        std::string original;  // the text the file gave when the field was made
        bool changed = false;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        // Without a list kind or entry id the player's active list and
        // current entry are taken.
        CWindowData(int32_t list_kind, uint64_t list_id, uint64_t entry_id);
        // Writes the changed fields and renames the file.
        void OnDone(IDialogWindow* dialog) override;
        // The same, answering whether what was changed was written: a file
        // that could not be opened or written keeps the edits (and the
        // dialog its Done), `saveError` saying why.
        bool Apply();

        int32_t listKind = 0;
        uint64_t listId = 0;
        uint64_t entryId = 0;
        uint8_t clearQueue = 0;
        uint8_t remote = 0;
        uint8_t deviceLibrary = 0;
        uint8_t inQueue = 0;
        uint8_t removable = 0;
        uint8_t unknownEntry = 0;
        std::map<int32_t, SEditField> edits;
        // Why the last Done wrote nothing, in words (empty once one did).
        std::string saveError;

    protected:
        ~CWindowData() override = default;
    };

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit CSongManageDialog(CWindowData* data) : TLibraryDialog(data) {}
    ~CSongManageDialog() override;

    bool CreateWindow() override;
    bool Build() override;

    // A confirmed text of an edit field: the rules of the field's kind, then
    // the field changed (and the dialog rebuilt) when the text differs. A
    // refused track or year keeps the field's text and shows why.
    void ConfirmEdit(int32_t tag, const std::string& typed);
    // The field an edit button opened the text entry on (-1: none).
    int32_t EditingTag() const { return editingTag_; }
    // The edit buttons by their tag ids, as the last Build made them.
    const std::map<int32_t, ovix::gfx::IRenderable*>& EditButtons() const { return editButtons_; }

    // The action rows as the last Build made them, in order, and whether it
    // made the rating row.
    std::vector<int32_t> Actions() const { return actions_.Order(); }
    bool HasRatingRow() const { return ratingMade_; }
    // What a tap on an action row does; false when the dialog stays open.
    bool Act(int32_t action);
    // A star tapped: the rating written at once.
    void Rate(ovix::gfx::IRenderable* star, bool on);

    // Done: the edits written, then closed as any Done closes; a failed
    // write leaves the dialog open with its edits, saying why.
    static void OnSaveButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEditButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnStar(int32_t value, ovix::gfx::IRenderable* star);
    static void OnRatingButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    bool AddInfoRows(const SSongEntryInfo* entry, bool editable);
    void AddInfoRow(const char* key, const std::string& value, int32_t style, int32_t edit_tag);
    void AddAction(int32_t action, const char* image, const char* label, const char* desc);
    void AddActions(const SSongEntryInfo* entry, bool found);
    void OpenEditor(int32_t tag);
    static void OnTextEntered(const char16_t* text, void* user);

    std::map<int32_t, ovix::gfx::IRenderable*> editButtons_;  // held by the rows
    CActionRows actions_;
    ui::SRatingCtrl rating_;
    bool ratingMade_ = false;
    IDialogWindow* textEntry_ = nullptr;
    int32_t editingTag_ = -1;
};

}  // namespace ovix::mp

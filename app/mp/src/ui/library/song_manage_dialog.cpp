/*
 * Shows one song or stream with its actions, rating and details, and writes the user's edits of
 * tags and file name. The window data names the entry and holds the edits, so they survive each
 * rebuild of the rows. A typed text goes from OpenEditor through OnTextEntered to ConfirmEdit,
 * which only changes the window data; Apply writes it to the file when Done is pressed. Entry
 * data, playback and file operations go through one ISongDialogHost, which must be set before a
 * dialog opens. Build has to drop the old rows and the pointers to their controls together.
 */
#include "ui/library/song_manage_dialog.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "analysis/tags/tag_editor.h"
#include "playlists/list_kinds.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/library_dialog_entries.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/entry_texts.h"
#include "ui/library/group_dialogs_host.h"
#include "ui/library/song_edits.h"
#include "util/files/file_access.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// Borrowed: nothing here deletes it. It may be null, so the methods that use it check first.
ISongDialogHost* g_songHost = nullptr;

// The placeholder of an empty value.
constexpr const char* kNoValue = "-/-";
// The list kinds the marks test: the play queue, and the lists an entry can
// be removed from (a playlist file, recently and most played).
constexpr uint32_t kRemovableKinds = 0x04080004;

// The part before the last slash or backslash; a text with neither has no folder and gives an
// empty one. Apply puts the result together with the new name through JoinPath, so both must agree
// on whether the slash at the end is kept.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    // "scheme://" keeps its slash.
    if (slash > 0 && path[slash - 1] == ':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // A folder that already ends in a slash gets no second one: "x:/" and "a.mp3" give "x:/a.mp3".
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FileTimeText(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // A time that cannot be converted gives an empty text, which the time row then shows as its
    // value.
    if (localtime_r(&t, &local) == nullptr) return std::string();
    // The pattern takes 19 characters with a four-digit year, so 40 bytes leave room for longer
    // years and the terminator.
    char text[40];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
    return text;
}

// Whether the entry plays as a stream without a length.
bool IsEndlessStream(const SSongEntryInfo& e) {
    return e.stream && !e.streamWithLength && e.durationMs < 1;
}

// The rename of a Done: never over another file (POSIX rename would replace
// it); a failure keeps the old name.
bool RenameChecked(ISongDialogHost& host, const std::string& from, const std::string& to) {
    // Both local paths are asked for here because a file system that ignores case reports the
    // target as existing when only the letter case changes. The inode comparison in CheckRename
    // lets such a rename through.
    const songedit::ERenameCheck check = songedit::CheckRename(
        from, to, host.FileExists(to), host.LocalPath(from), host.LocalPath(to));
    switch (check) {
        case songedit::ERenameCheck::kSameFile:
            // The same path is no error, so nothing is reported. The caller cannot tell this false
            // from a refusal and keeps the old name in both cases.
            return false;
        case songedit::ERenameCheck::kTargetTaken:
            host.Refuse("rename: " + to + " exists");
            return false;
        case songedit::ERenameCheck::kAllowed:
        case songedit::ERenameCheck::kCaseOnly:
            break;
    }
    if (!host.RenameFile(from, to)) {
        host.Refuse("rename: " + from + " to " + to + " failed");
        return false;
    }
    return true;
}

// Why the file's tags could not be written, in words: the file's name and
// the system's reason where the file lies on this machine.
std::string NotWritableWhy(ISongDialogHost& host, const std::string& path) {
    const std::string local = host.LocalPath(path);
    std::string why;
    // A file without a local path is not asked about, and 0 means that the system names no
    // obstacle. In both cases the general localized text stands in, so the reason is never blank,
    // as in "a.mp3: Permission denied" or the name with the general text.
    if (const int refusal = local.empty() ? 0 : util::EffectiveAccessRefusal(local, W_OK);
        refusal != 0)
        why = std::strerror(refusal);
    if (why.empty()) why = LocalizedUtf8("DLG_SONG__NOT_WRITTEN");
    return entrytext::NamePart(path) + ": " + why;
}

// The most of a tag's value its row shows: a longer one is cut there (its
// editor holds it whole), so that its row stays a few lines high and the
// rows after it in reach.
constexpr size_t kShownValueBytes = 160;

// Only for display: the edits map keeps the whole value, and an edit starts from that. The limit
// counts bytes, not characters, so a text in a multi-byte script is cut after fewer characters.
std::string ShownValue(const std::string& value) {
    if (value.size() <= kShownValueBytes) return value;
    // Steps back while the first byte left out is a continuation byte (10xxxxxx). If a three-byte
    // character starts at byte 159, byte 160 is its second one, so the cut moves to 159 and the
    // character goes as a whole. The ellipsis adds three bytes, which makes 163 the longest
    // result.
    size_t cut = kShownValueBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return value.substr(0, cut) + "\xE2\x80\xA6";
}

}  // namespace

void SetSongDialogHost(ISongDialogHost* host) { g_songHost = host; }
ISongDialogHost* SongDialogHost() { return g_songHost; }

// ---- window data -----------------------------------------------------------------

CSongManageDialog::CWindowData::CWindowData(int32_t list_kind, uint64_t list_id, uint64_t entry_id)
    : listKind(list_kind), listId(list_id), entryId(entry_id) {
    ISongDialogHost* host = SongDialogHost();
    // Without a full key the dialog is about the current entry. If the host has none, the given
    // key stays and the lookup below decides.
    if ((listKind == 0 || entryId == 0) && host != nullptr) {
        int32_t kind = 0;
        uint64_t list = 0, entry = 0;
        if (host->CurrentEntryKey(kind, list, entry)) {
            listKind = kind;
            listId = list;
            entryId = entry;
        }
    }
    SSongEntryInfo info;
    if (host == nullptr || !host->FindEntry(listKind, listId, entryId, info)) {
        // An entry that cannot be found counts as remote, which keeps the rows for local files
        // away. unknownEntry makes AddActions add nothing and Build fail.
        remote = 1;
        unknownEntry = 1;
        return;
    }
    const int kind = fs::ClassifyUrl(info.fullPath.c_str());
    deviceLibrary = kind == fs::kSourceDeviceLibrary ? 1 : 0;
    // A stream without a length is remote whatever its address looks like. Anything else is judged
    // by the kind of its source, so a stream with a length can still count as local.
    if (info.stream && !info.streamWithLength)
        remote = 1;
    else
        remote =
            (kind == fs::kSourceFtp || kind == fs::kSourceHttp || kind == fs::kSourceDeviceLibrary)
                ? 1
                : 0;
    inQueue = listKind == kListQueue ? 1 : 0;
    // The range test comes first because shifting by a negative count, or by 32 and more, is
    // undefined. Bits 2, 19 and 26 are set in the mask, so 26 is the highest kind that can match;
    // a new kind above it needs the limit raised as well.
    removable = listKind >= 0 && listKind < 27 && ((kRemovableKinds >> listKind) & 1) != 0 ? 1 : 0;
}

// After a successful save by OnSaveButton this second Apply ends at the empty mask, because the
// first one cleared the changed flags.
void CSongManageDialog::CWindowData::OnDone(IDialogWindow*) { Apply(); }

// Writes the changed fields in a fixed order: open the tags, release the track, save, close the
// editor, rename, reread, resume. True lets Done go on, also when there is no host, entry or
// change. False means that no tags were saved; the edits keep their changed flags and saveError
// holds the reason for the next Build.
bool CSongManageDialog::CWindowData::Apply() {
    ISongDialogHost* host = SongDialogHost();
    SSongEntryInfo info;
    if (host == nullptr || !host->FindEntry(listKind, listId, entryId, info)) return true;
    uint32_t mask = 0;
    // One bit for each tag, so tags must lie between 0 and 31. AddInfoRow puts no negative tag
    // into the map.
    for (const auto& [tag, field] : edits)
        if (field.changed) mask |= 1u << static_cast<uint32_t>(tag);
    if (mask == 0) return true;

    // Read before ReleaseCurrentTrack, so that ResumeAt gets the state from before the save.
    const bool was_playing = host->IsPlaying();
    const bool is_current = host->CurrentTrackId() == entryId;
    const std::string path = info.fullPath;
    const std::string folder = FolderPart(path);
    std::string name = entrytext::NamePart(path);

    auto editor = std::make_unique<CTagEditor>();
    // With the file name's bit masked out, a rename alone leaves this false and the file's tags
    // are neither opened nor rewritten.
    const bool tags_changed = (mask & ~(1u << kTagFileName)) != 0;
    // Opened before the track is released: a file that cannot be edited ends the save here without
    // an interruption of playback.
    if (tags_changed && !editor->Open(path)) {
        host->Refuse("tags: cannot open " + path + " for editing");
        saveError = NotWritableWhy(*host, path);
        return false;
    }
    std::string reference;
    // The reference stays empty when the entry is not the current one or the host gives none, and
    // then nothing is resumed later.
    if (is_current) reference = host->ReleaseCurrentTrack();

    bool saved = true;
    if (tags_changed) {
        for (const auto& [tag, field] : edits) {
            if (!field.changed) continue;
            uint32_t number = 0;
            switch (tag) {
                case kTagTitle:
                    editor->SetTitle(field.text);
                    break;
                case kTagAlbum:
                    editor->SetAlbum(field.text);
                    break;
                case kTagArtist:
                    editor->SetArtist(field.text);
                    break;
                case kTagGenre:
                    editor->SetGenre(field.text);
                    break;
                case kTagComment:
                    editor->SetComment(field.text);
                    break;
                case kTagTrack:
                    // ConfirmEdit has let only valid numbers in. The text is parsed again because
                    // the field stores text, and an empty one gives 0, which clears the tag.
                    if (songedit::ParseTagNumber(field.text, number)) editor->SetTrack(number);
                    break;
                case kTagYear:
                    if (songedit::ParseTagNumber(field.text, number)) editor->SetYear(number);
                    break;
                // The file name arrives here too when it changed along with a tag; it is dealt
                // with after the save.
                default:
                    break;
            }
        }
        saved = editor->Save();
        if (!saved) host->Refuse("tags: saving " + path + " failed");
    }
    // The file is let go of before it is renamed or read again.
    editor.reset();
    if (!saved) {
        // The file as it was: the track plays on, the edits stay.
        if (is_current && !reference.empty()) host->ResumeAt(reference, was_playing);
        saveError = NotWritableWhy(*host, path);
        return false;
    }

    // Renaming comes after the save because the editor was opened on the old path. A failed save
    // has already returned, so a file whose tags were not written keeps its name as well.
    bool renamed = false;
    auto name_field = edits.find(kTagFileName);
    if (saved && name_field != edits.end() && name_field->second.changed) {
        const std::string new_path = JoinPath(folder, name_field->second.text);
        // A refused rename does not make Apply fail: the tags are on disk by now, name still holds
        // the old one, and the reread below works on that.
        if (RenameChecked(*host, path, new_path)) {
            // The old track is forgotten only once the file has really moved. RereadFile then gets
            // the new name, so the folder's data follows the file.
            host->ForgetTrack(folder, entryId);
            name = name_field->second.text;
            renamed = true;
        }
    }
    host->RereadFile(folder, name);
    // Comes after the reread. The reference was taken under the old path, so it is not used once
    // the file has a new one.
    if (is_current && !renamed && !reference.empty()) host->ResumeAt(reference, was_playing);
    // Clearing the flags is what makes another Apply a no-op. The fields stay in the map, which a
    // later Build reads for its button bar and its rows.
    for (auto& [tag, field] : edits) field.changed = false;
    saveError.clear();
    return true;
}

// Saves before the common Done handling, since OnDone returns nothing and could not hold the
// dialog open. When Apply fails, OnDoneButton is not reached, so the dialog stays with its edits.
void CSongManageDialog::OnSaveButton(int32_t value, ovix::gfx::IRenderable* button) {
    CSongManageDialog* dialog = Of(button);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (d != nullptr && !d->Apply()) {
        // Done before Rebuild, which sets up the button bar again.
        if (auto* b = dynamic_cast<ovix::gfx::IGUIItem*>(button)) b->SetValue(0, 0);
        DialogHost().HapticFeedback();
        // The reason in its row at the top, the edited values in theirs.
        dialog->Rebuild();
        // Overrides the scroll position that Build has just restored; otherwise a user far down
        // the list would not see the reason.
        if (dialog->listView_ != nullptr) dialog->listView_->SetTopIndex(0, true);
        return;
    }
    // Written (or nothing to write): Done as every dialog's, whose second
    // write finds nothing changed.
    IDialogWindow::OnDoneButton(value, button);
}

// ---- the dialog ------------------------------------------------------------------

CSongManageDialog::~CSongManageDialog() {
    // The control exists only after AddRatingEntry succeeded, and Build resets the flag whenever
    // it destroys the control, so it is destroyed once.
    if (ratingMade_) rating_.Destroy();
}

// Existing window data wins over params, so a window made again from its data keeps its edits.
// Params must point to SongManageDialog::SParams, as the cast cannot check that; with neither
// there is no dialog.
IDialogWindow* CSongManageDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    if (params == nullptr) return nullptr;
    const auto* p = static_cast<const SongManageDialog::SParams*>(params);
    return DialogOverNewData<CSongManageDialog, CWindowData>(p->listKind, p->listId, p->trackId);
}

bool CSongManageDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    return InitWindowWithButtons(kWindowId, d->remote != 0 ? "LBL__URL" : "LBL__FILE",
                                 {kButtonCancel}, &CreateFromWindowData) &&
           IsOpen();
}

// Runs for the first display and again for each Rebuild, so each step must cope with rows left
// from the last run. Returning false means that the dialog could not be built, as for an entry the
// host no longer finds.
bool CSongManageDialog::Build() {
    CWindowData* d = Data();
    ISongDialogHost* host = SongDialogHost();
    if (d == nullptr || host == nullptr) return false;
    SSongEntryInfo info;
    const bool found =
        d->unknownEntry == 0 && host->FindEntry(d->listKind, d->listId, d->entryId, info);

    const char* title_key = d->remote != 0 ? "LBL__URL" : "LBL__FILE";
    SetTitle(title_key);
    // Both 0 and the all-ones value stand for no cue entry here.
    if (found && info.cueId != 0 && info.cueId != ~0ull) {
        const WString cue = util::WideFromUtf8((LocalizedUtf8(title_key) + " (CUE)").c_str());
        SetTitleText(cue.c_str(), static_cast<int32_t>(cue.length()));
    }
    // AddInfoRow fills the edits further down, so the first Build over new window data passes
    // false here. A rebuild passes true once an editable row has been made.
    if (!SetCancelDoneBar(!d->edits.empty(), &OnSaveButton)) return false;

    const bool existed = listView_ != nullptr;
    // Read before the rows are removed, because the position has to be put back when the new rows
    // are in.
    const int32_t top = existed ? listView_->GetTopIndex() : 0;
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    // The stars leave their row before the rows go.
    if (ratingMade_) {
        rating_.Destroy();
        rating_ = ui::SRatingCtrl();
        ratingMade_ = false;
    }
    view->RemoveAllEntries();
    // These are bare pointers to controls in the removed rows. Left in place, OnEditButton would
    // compare a pressed button with stale addresses.
    editButtons_.clear();
    actions_.Clear();

    if (!d->saveError.empty()) {
        const std::string why = d->saveError + ". " + LocalizedUtf8("DLG_SONG__EDITS_KEPT");
        AddListEntry(LocalizedUtf8("DLG_SONG__NOT_SAVED").c_str(), why.c_str(), nullptr, nullptr);
    }
    // The actions need only the entry's key, so they are added before the check for a found entry;
    // the entry itself matters just for the position action.
    AddActions(found ? &info : nullptr, found);
    if (d->unknownEntry == 0 && d->remote == 0 && host->RatingOption()) {
        ratingMade_ = AddRatingEntry(&rating_, &OnStar, &OnRatingButton,
                                     new UserDataPtr(static_cast<IDialogWindow*>(this)),
                                     {static_cast<int64_t>(d->entryId)}) != nullptr;
        // A rating control that cannot be made fails the dialog.
        if (!ratingMade_) return false;
        const int32_t rating = host->TrackRating(d->entryId);
        // The control starts with the stored rating, and shownRating is kept equal to what it
        // displays.
        rating_.SetRating(rating, false, false);
        rating_.shownRating = rating;
    }
    if (!found) return false;
    // The current track cannot be edited while the recorder runs. The flag decides in AddInfoRows
    // whether rows get an edit button and whether empty tags get a row.
    const bool editable = !(host->CurrentTrackId() == d->entryId && host->IsRecording()) &&
                          CTagEditor::CanEdit(info.fullPath);
    // Adds the format to the local info, so it must come before AddInfoRows reads it. A stream
    // without a length is not opened for this.
    if (!info.stream || info.streamWithLength) host->ReadFormat(info.fullPath, info);
    const bool rows = AddInfoRows(&info, editable);
    // A rebuild after an edit keeps the rows where the user left them.
    view->SetTopIndex(existed ? top : 0, false);
    return rows;
}

void CSongManageDialog::AddAction(int32_t action, const char* image, const char* label,
                                  const char* desc) {
    actions_.Add(*this, action, image, label, desc,
                 &CActionRows::OnPress<CSongManageDialog, &CSongManageDialog::actions_>);
}

// Each action depends on an option of the host, on a flag of the window data, or on both. Those
// that work on the file itself (share, ringtone, remove) need a local entry, and storing a station
// needs a remote one. An unknown entry gets no actions at all.
void CSongManageDialog::AddActions(const SSongEntryInfo* entry, bool found) {
    CWindowData* d = Data();
    ISongDialogHost* host = SongDialogHost();
    if (d == nullptr || host == nullptr || d->unknownEntry != 0) return;
    const bool local = d->remote == 0;
    if (host->QueueOption()) {
        if (d->inQueue != 0) {
            AddAction(kActionDequeue, "button_delqueue", "LBL__DEQUEUE", "LBL__DEQUEUE_DESC");
        } else {
            AddAction(kActionEnqueue, "button_addqueue", "LBL__ENQUEUE", "LBL__ENQUEUE_DESC");
            // The clear-queue switch belongs to Enqueue: it stands right under it.
            CActionRows::AddClearQueueSwitch(*this, d->clearQueue != 0,
                                             &CActionRows::OnClearQueueFlip<CSongManageDialog>);
            if (host->IsQueueActive())
                AddAction(kActionEnqueueNext, "button_addqueue_next", "LBL__ENQUEUE_NEXT",
                          "LBL__ENQUEUE_DESC");
        }
    }
    if (host->PlaylistOption())
        AddAction(kActionAddToPlaylist, "button_addplist", "LBL__ADDPLIST", "LBL__ADDPLIST_DESC");
    if (!local && host->NetworkOption())
        AddAction(kActionAddStation, "button_new", "LBL__ADDSTREAMING", "LBL__ADDCAT_DESC");
    if (d->removable != 0) {
        AddAction(kActionRemoveFromList, "button_delplist", "LBL__DELPLIST", "LBL__DELPLIST_DESC");
        // A position can be set only in an M3U playlist file, and only for an entry with a length
        // to place it in.
        if (found && entry != nullptr && d->listKind == kListPlaylistFile &&
            host->IsM3uPlaylist(d->listKind, d->listId) && !IsEndlessStream(*entry))
            AddAction(kActionPosition, "button_done", "LBL__POSITION", "LBL__POSITION_DESC");
    }
    AddAction(kActionMultiSelect, "button_multiselect", "LBL__MULTISEL",
              "LBL__MULTISEL_TOGGLE_DESC");
    if (local && host->CanShare())
        AddAction(kActionShare, "button_done", "LBL__SHARE", "LBL__SHARE_DESC");
    if (local && host->CanSetRingtone())
        AddAction(kActionRingtone, "button_done", "LBL__RNGT", "LBL__RNGT_DESC");
    if (local) AddAction(kActionRemove, "button_cancel", "LBL__REMOVE", "LBL__REMOVE_DESC");
}

// An edit_tag of -1 makes a plain row. With a tag the row also registers the value in the edits
// map, which is what lets OpenEditor and ConfirmEdit work on it.
void CSongManageDialog::AddInfoRow(const char* key, const std::string& value, int32_t style,
                                   int32_t edit_tag) {
    const std::string label = LocalizedUtf8(key) + ":";
    CWindowData* d = Data();
    std::string shown = value.empty() ? kNoValue : value;
    if (edit_tag >= 0 && d != nullptr) {
        auto it = d->edits.find(edit_tag);
        // Only the first build stores the value as text and original. Later builds find the field
        // and leave it alone, so a pending edit is not overwritten by the value still in the file.
        if (it == d->edits.end()) {
            SEditField field;
            field.text = field.original = value;
            it = d->edits.emplace(edit_tag, field).first;
        }
        // An unchanged file name shows the entry's own name and not the field's text, so a name
        // that ConfirmEdit turned down disappears from the row.
        if (edit_tag != kTagFileName || it->second.changed)
            shown = it->second.text.empty() ? kNoValue : it->second.text;
    }
    shown = ShownValue(shown);
    if (edit_tag < 0) {
        AddLinkEntry(label.c_str(), shown.c_str(), style);
        return;
    }
    // An editable row is the value under its label with the edit button at
    // the row's end.
    ListEntry* row =
        AddButtonEntry("button_edit", label.c_str(), shown.c_str(), &OnEditButton,
                       new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
    // Without a control the row still shows its value but cannot be edited. The map leads from the
    // pressed control back to its tag in OnEditButton.
    if (row != nullptr && row->control != nullptr) {
        row->control->SetName("EDIT");
        editButtons_[edit_tag] = row->control;
    }
}

bool CSongManageDialog::AddInfoRows(const SSongEntryInfo* entry, bool editable) {
    CWindowData* d = Data();
    if (d == nullptr || entry == nullptr) return false;
    // A radio directory's entry keeps its genre in the album text, its
    // format and bit rate in the artist text.
    SRadioProviderRow provider;
    // The provider lookup runs only for the radio list kind. The row it fills is not used; just
    // the answer counts.
    const bool radioDirectory =
        d->listKind == kListRadio && GroupDialogsHost().FindRadioProvider(d->listId, provider);
    // Changed in a copy, because the original artist text is needed once more at the end for the
    // format and bit rate.
    SSongEntryInfo shown_entry = *entry;
    if (radioDirectory) {
        shown_entry.genre = shown_entry.album;
        shown_entry.artist.clear();
        shown_entry.album.clear();
    }
    const SSongEntryInfo& e = shown_entry;
    const auto tag_of = [&](int32_t tag) { return editable ? tag : -1; };
    // A stored "-/-" counts as empty, so a value that is itself the placeholder does not get a row
    // of its own.
    const auto shows = [&](const std::string& text) { return !text.empty() && text != kNoValue; };
    // Track 0 means no number. It becomes an empty text and not "0", so an editable row shows the
    // placeholder and its editor starts empty.
    const std::string track = e.trackNumber != 0 ? std::to_string(e.trackNumber) : std::string();

    if (editable || !track.empty()) AddInfoRow("LBL__DESC_TRACK_NR", track, 0, tag_of(kTagTrack));
    if (shows(e.title)) AddInfoRow("LBL__DESC_TITLE", e.title, 4, tag_of(kTagTitle));
    if (editable || shows(e.artist))
        AddInfoRow("LBL__DESC_ARTIST", e.artist, 4, tag_of(kTagArtist));
    if (shows(e.composer)) AddInfoRow("LBL__DESC_COMPOSER", e.composer, 4, -1);
    if (editable || shows(e.album)) AddInfoRow("LBL__DESC_ALBUM", e.album, 4, tag_of(kTagAlbum));
    if (editable || shows(e.genre)) AddInfoRow("LBL__DESC_GENRE", e.genre, 0, tag_of(kTagGenre));
    if (editable || shows(e.year)) AddInfoRow("LBL__DESC_YEAR", e.year, 0, tag_of(kTagYear));
    if (editable || shows(e.comment))
        AddInfoRow("LBL__DESC_COMMENT", e.comment, 0, tag_of(kTagComment));

    const int kind = fs::ClassifyUrl(e.fullPath.c_str());
    const bool web = kind == fs::kSourceHttp;
    // A web address is shown whole, while any other path is cut to its folder because the name has
    // its own row below.
    const std::string where = web ? e.fullPath : FolderPart(e.fullPath);
    if (!where.empty()) {
        // A device library entry counts as remote but is labelled as a folder.
        const bool url = radioDirectory || (d->remote != 0 && d->deviceLibrary == 0);
        AddInfoRow(url ? "LBL__URL" : "LBL__DESC_FOLDER", where,
                   url ? 1 : (kind == fs::kSourcePlaces ? 2 : 3), -1);
    }
    // The stored name comes first when the entry has one; otherwise the last part of the path
    // serves.
    const std::string name = entrytext::NamePart(e.storedName.empty() ? e.fullPath : e.storedName);
    if (!radioDirectory && d->deviceLibrary == 0 && !name.empty())
        AddInfoRow("LBL__DESC_FNAME", name, 0, tag_of(kTagFileName));
    if (!radioDirectory && e.fileTime != 0) {
        const std::string label =
            LocalizedUtf8("LBL__TIME") + " (" + LocalizedUtf8("LBL__FILE") + ")";
        // Added with AddLinkEntry because AddInfoRow takes a single text key and this label is
        // made of two.
        const std::string when = FileTimeText(e.fileTime);
        AddLinkEntry((label + ":").c_str(), when.c_str(), kLinkNone);
    }
    // While the recorder records, the length and the format are the
    // recording's.
    ISongDialogHost* host = SongDialogHost();
    // True only with a host, so the uses of host under this flag need no null test of their own.
    const bool recording = host != nullptr && host->IsRecording();
    if (!IsEndlessStream(e)) {
        if (e.cueId != 0) AddInfoRow("LBL__DESC_START", entrytext::DurationText(e.start), 0, -1);
        AddInfoRow("LBL__DESC_TDUR",
                   entrytext::DurationText(recording ? host->RecordingMs() : e.durationMs), 0, -1);
    }
    if (e.hasFormat) {
        std::string format = e.formatName;
        if (recording) {
            const char* recorded = util::GetFormatDisplayName(host->RecordingFormatKey().c_str());
            // A key without a display name gives null, which must not reach std::string; the empty
            // text then leaves the row out.
            format = recorded != nullptr ? recorded : std::string();
        }
        if (!format.empty()) AddInfoRow("LBL__DESC_FORMAT", format, 0, -1);
        // Integer division: 128000 gives 128, while a rate below 1000 gives 0 and no row.
        if (e.bitRate / 1000 != 0 && !recording) {
            WString rate;
            util::FormatBitrate(e.bitRate / 1000, rate);
            AddInfoRow("LBL__DESC_BITRATE", util::ToUtf8(rate), 0, -1);
        }
        AddInfoRow("LBL__DESC_CH", std::to_string(e.channels), 0, -1);
        AddInfoRow("LBL__DESC_BITS", std::to_string(e.bits), 0, -1);
        AddInfoRow("LBL__DESC_FREQ", std::to_string(e.rate) + " Hz", 0, -1);
        // The file's own length, where the entry plays a part of it or a
        // stream tells its length.
        if ((e.start >= 0 && e.durationMs != 0) || (d->remote != 0 && e.sourceMs > 0))
            AddInfoRow("LBL__DESC_FDUR", entrytext::DurationText(e.sourceMs), 0, -1);
    }
    if (radioDirectory &&
        !(host != nullptr && host->CurrentTrackId() == d->entryId && IsEndlessStream(e))) {
        std::string format, bitrate;
        // Reads entry and not e, whose artist was cleared above. Without a format the bit rate is
        // left out too, so "/128" adds no row.
        songedit::SplitStreamText(entry->artist, format, bitrate);
        if (!format.empty()) {
            AddInfoRow("LBL__DESC_FORMAT", format, 0, -1);
            if (!bitrate.empty()) AddInfoRow("LBL__DESC_BITRATE", bitrate, 0, -1);
        }
    }
    return true;
}

// Takes a typed text into the edits without touching the file. Refused input leaves the field's
// text as it was, and an accepted change rebuilds the rows, which also updates the button bar.
void CSongManageDialog::ConfirmEdit(int32_t tag, const std::string& typed) {
    CWindowData* d = Data();
    ISongDialogHost* host = SongDialogHost();
    if (d == nullptr) return;
    auto it = d->edits.find(tag);
    if (it == d->edits.end()) return;
    SEditField& field = it->second;
    std::string text = songedit::Trim(typed);
    if (tag == kTagFileName) {
        text = songedit::CleanFileName(typed);
        if (text.empty()) {
            const std::string t = songedit::Trim(typed);
            // Reported only when something was typed, such as "..". A blank text just takes the
            // rename back without a message.
            if (!t.empty() && host != nullptr) host->Refuse("rename: \"" + t + "\" names no file");
            field.changed = false;
            Rebuild();
            return;
        }
    } else if (tag == kTagTrack || tag == kTagYear) {
        uint32_t number = 0;
        // Ends without a rebuild, since neither the field nor its row has changed.
        if (!songedit::ParseTagNumber(text, number)) {
            if (host != nullptr)
                host->Refuse(std::string(tag == kTagTrack ? "tags: track" : "tags: year") + " \"" +
                             text + "\" is no number from 0 to 4294967295");
            return;
        }
    }
    if (text == field.text) return;
    field.text = text;
    // Compared with the value first shown, not the last edit: typing the original again clears the
    // flag, and Apply then skips the field.
    field.changed = text != field.original;
    Rebuild();
}

void CSongManageDialog::OpenEditor(int32_t tag) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    auto it = d->edits.find(tag);
    if (it == d->edits.end()) return;
    // Starts from the field's whole text, including an edit not yet saved, not from the shortened
    // text in the row.
    const WString wide = util::WideFromUtf8(it->second.text.c_str());
    // The cast relies on WString holding 16-bit units; the copy then passes them on as char16_t.
    const std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
    if (OpenLabelEntry(*this, units.c_str(), 0, &OnTextEntered) == nullptr) return;
    // Set only once the entry has opened, so a failed attempt leaves no tag waiting for an answer.
    editingTag_ = tag;
}

void CSongManageDialog::OnTextEntered(const char16_t* text, void*) {
    // The entry may outlive the dialog: the answer finds it again.
    auto* dialog = dynamic_cast<CSongManageDialog*>(FindOpenDialog(kWindowId));
    if (dialog == nullptr || text == nullptr || dialog->editingTag_ < 0) return;
    const int32_t tag = dialog->editingTag_;
    // Reset before the edit is taken in, so each opened entry delivers at most one answer and a
    // second one is turned away by the test above.
    dialog->editingTag_ = -1;
    dialog->ConfirmEdit(tag, util::ToUtf8(text));
}

void CSongManageDialog::OnEditButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    CSongManageDialog* dialog = Of(button);
    if (dialog == nullptr) return;
    for (const auto& [tag, control] : dialog->editButtons_) {
        // The button carries no tag itself, so its address is compared with the controls noted
        // when the rows were made.
        if (control == button) {
            dialog->OpenEditor(tag);
            break;
        }
    }
    DialogHost().HapticFeedback();
}

// Returns true when the action ran and the dialog closed, and false when it stays open. The host's
// refusal to enqueue, a missing entry for a new station and an unknown action all leave it open.
bool CSongManageDialog::Act(int32_t action) {
    CWindowData* d = Data();
    ISongDialogHost* host = SongDialogHost();
    if (d == nullptr || host == nullptr) return false;
    const uint64_t list[2] = {static_cast<uint64_t>(d->listKind), d->listId};
    SSongEntryInfo info;
    // Looked up again because the entry may have gone since the rows were built. Actions that need
    // only the key go on without it.
    const bool found = host->FindEntry(d->listKind, d->listId, d->entryId, info);
    switch (action) {
        case kActionDequeue:
            host->Dequeue(d->entryId);
            host->Toast("button_delqueue_sel.png");
            break;
        case kActionEnqueue:
            // Without a queue the tap does nothing and the dialog stays.
            if (!host->Enqueue(d->listKind, d->listId, d->entryId, d->clearQueue != 0))
                return false;
            host->Toast("button_addqueue_sel.png");
            break;
        case kActionEnqueueNext:
            if (!host->EnqueueNext(d->listKind, d->listId, d->entryId)) return false;
            host->Toast("button_addqueue_next_sel.png");
            break;
        case kActionAddToPlaylist:
            DialogHost().ShowAddToPlaylist(d->listKind, d->listId, d->entryId);
            break;
        case kActionAddStation: {
            if (!found) return false;
            songedit::SStationTexts texts;
            texts.address = info.fullPath;
            texts.title = info.title;
            texts.album = info.album;
            texts.artist = info.artist;
            // A station that was not stored is reported, but the dialog closes as it does after a
            // success.
            if (!host->StoreStation(songedit::StationOfEntry(d->entryId, texts)))
                host->Refuse("radio: the station " + info.fullPath + " was not stored");
            break;
        }
        case kActionRemoveFromList:
            host->RemoveFromList(d->listKind, d->listId, d->entryId);
            break;
        case kActionPosition: {
            TrackPositionDialogDialog::SPosition position;
            position.listKind = d->listKind;
            position.listId = d->listId;
            position.entryId = d->entryId;
            // The position is edited in a child; this dialog stays open.
            if (IDialogWindow* child = TrackPositionDialogDialog::Show(position))
                if (GetChildDialog() == nullptr) AttachChild(child);
            return false;
        }
        case kActionMultiSelect:
            host->ToggleMultiSelect();
            break;
        case kActionShare:
            if (found) host->ShareFile(info.fullPath);
            break;
        case kActionRingtone:
            if (found && !info.fullPath.empty()) {
                host->SetRingtone(info.fullPath, info.title, info.artist);
                host->Toast("button_done_sel.png");
            }
            break;
        case kActionRemove:
            FileRemoveDialog::Show(list, d->entryId);
            break;
        default:
            return false;
    }
    Close(true);
    return true;
}

void CSongManageDialog::Rate(ovix::gfx::IRenderable* star, bool on) {
    // Without a rating row there is no control to pass the star to. The edits and Done play no
    // part in a rating.
    if (!ratingMade_) return;
    // Written at once: the control posts the rating of its one track.
    rating_.OnStarToggled(star, on, true);
}

// A star leaves the dialog open so that the rating can be corrected; the row's button below closes
// it.
void CSongManageDialog::OnStar(int32_t value, ovix::gfx::IRenderable* star) {
    CSongManageDialog* dialog = Of(star);
    if (dialog == nullptr) return;
    dialog->Rate(star, value != 0);
    DialogHost().HapticFeedback();
}

void CSongManageDialog::OnRatingButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    CSongManageDialog* dialog = Of(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    dialog->Close(true);
}

}  // namespace ovix::mp

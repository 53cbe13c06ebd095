/*
 * Turns a request for a library dialog into a call of OpenDialogEntry. Most Show methods put their
 * arguments into a parameter record on the stack; the queue dialog instead hands over a window
 * data object on the heap, which holds the edited options until Done. Two choosers sit on top:
 * ShowTopManageDialog goes from a browser category to a dialog, while ShowGroupManageDialog first
 * turns an item's kind into a category and then asks HasGroupManageDialog. Null from either can
 * mean that the category has no dialog or that OpenDialogEntry gave none, and the caller cannot
 * tell which.
 */
#include "ui/dialogs/library_dialog_entries.h"

#include <cstring>

#include "playlists/list_kinds.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "util/tables/library_tables.h"

namespace ovix::mp {

namespace {

// Browser categories (the list icon index of a library kind).
constexpr int32_t kCategoryPlaylists = 0, kCategoryArtists = 1, kCategoryComposers = 2,
                  kCategoryAlbums = 3, kCategoryGenres = 4, kCategoryStreaming = 7,
                  kCategoryFolders = 8, kCategoryYears = 9, kCategoryTempo = 11,
                  kCategorySources = 12;
// Library kinds of the group categories.
constexpr int32_t kKindGenre = kListGenre, kKindArtist = kListArtist, kKindAlbum = kListAlbum,
                  kKindYear = kListYear, kKindComposer = kListComposer, kKindTempo = kListTempo;
// The categories whose groups have a management dialog: playlists, artists,
// composers, albums, genres, radio, years, ratings and tempo.
constexpr uint32_t kGroupDialogMask = 0xE9F;
// Folder rows with this sub-kind get null from ShowGroupManageDialog; other folder sub-kinds open
// the dialog.
constexpr int32_t kFolderSubKindWithout = 17;

// The record is a local or a temporary of the calling Show method, so its address is good only
// until this call returns.
template <class Params>
IDialogWindow* OpenRecord(const char* entry, const char* key, const Params& params) {
    return OpenDialogEntry(entry, key, nullptr, &params);
}

// The fill function runs before OpenDialogEntry, so the entry gets fields that already hold their
// start values. Nothing here keeps or frees the new object after handing it over.
template <class Data, class Fill>
IDialogWindow* OpenData(const char* entry, const char* key, Fill fill) {
    auto* data = new Data();
    fill(data->fields);
    return OpenDialogEntry(entry, key, data, nullptr);
}

}  // namespace

IDialogWindow* GroupManageDialog::Show(const SItemKey& key, int32_t value) {
    SParams p;
    p.key = key;
    p.value = value;
    return OpenRecord("GroupManageDialog::Show", kClassKey, p);
}

// A null list leaves listKind and listId at 0, while the track id is stored in both cases.
IDialogWindow* SongManageDialog::Show(const SItemKey* list, uint64_t track_id) {
    SParams p;
    if (list != nullptr) {
        p.listKind = list->kind;
        p.listId = list->id;
    }
    p.trackId = track_id;
    return OpenRecord("SongManageDialog::Show", kClassKey, p);
}

IDialogWindow* RadioManageDialog::Show(uint64_t station_id) {
    SFields p;
    p.stationId = station_id;
    return OpenRecord("RadioManageDialog::Show", kClassKey, p);
}

IDialogWindow* MultiselectManageDialog::Show() {
    return OpenRecord("MultiselectManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* GroupTopManageDialog::Show(int32_t category) {
    SParams p;
    p.category = category;
    return OpenRecord("GroupTopManageDialog::Show", kClassKey, p);
}

IDialogWindow* PListTopManageDialog::Show() {
    return OpenRecord("PListTopManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* StreamingTopManageDialog::Show() {
    return OpenRecord("StreamingTopManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* FolderTopManageDialog::Show() {
    return OpenRecord("FolderTopManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* SourceTopManageDialog::Show() {
    return OpenRecord("SourceTopManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* SongTopManageDialog::Show() {
    return OpenRecord("SongTopManageDialog::Show", kClassKey, SParams{});
}

IDialogWindow* GroupTopSetupDialog::Show(int32_t category) {
    SParams p;
    p.category = category;
    return OpenRecord("GroupTopSetupDialog::Show", kClassKey, p);
}

IDialogWindow* FolderTopSetupDialog::Show() {
    return OpenRecord("FolderTopSetupDialog::Show", kClassKey, SParams{});
}

// Reads value by its bytes in memory, not by shifts, so the order depends on the machine. On a
// little-endian one, value 0x00000100 with flag 7 gives 0, 1, 0, 0, 1: any nonzero byte becomes 1.
void QueueManageDialog::CWindowData::GetFlags(uint8_t out[5]) const {
    std::memcpy(out, &fields.value, 4);
    out[4] = fields.flag;
    for (int i = 0; i < 5; ++i) out[i] = out[i] != 0 ? 1 : 0;
}

// The counterpart of GetFlags: index 4 is the separate flag, and 0 to 3 are the bytes of value in
// memory order. SetFlag(2, true) on a value of 0 gives 0x00010000 on a little-endian machine.
void QueueManageDialog::CWindowData::SetFlag(int32_t index, bool on) {
    if (index == 4) {
        fields.flag = on ? 1 : 0;
        return;
    }
    // Any other index is ignored, which keeps the write below inside the four-byte array.
    if (index < 0 || index > 3) return;
    uint8_t bytes[4];
    std::memcpy(bytes, &fields.value, 4);
    bytes[index] = on ? 1 : 0;
    std::memcpy(&fields.value, bytes, 4);
}

void QueueManageDialog::CWindowData::OnDone(IDialogWindow*) {
    uint8_t flags[5];
    GetFlags(flags);
    DialogHost().ApplyQueueOptions(flags);
}

// Goes back to all options off, not to the values the dialog opened with. The host is not told
// here; the cleared options reach it when OnDone runs.
void QueueManageDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    fields.value = 0;
    fields.flag = 0;
    if (dialog != nullptr) dialog->Rebuild();
}

// Takes the current settings as a snapshot, so edits in the dialog touch the window data alone.
// The lambda may hold the snapshot by reference because OpenData calls it before returning.
IDialogWindow* QueueManageDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    return OpenData<CWindowData>("QueueManageDialog::Show", kClassKey, [&](SFields& f) {
        f.value = s.queueValue;
        f.flag = s.queueFlag;
    });
}

IDialogWindow* SourceManageDialog::Show(uint32_t source_id, const char16_t* name) {
    SParams p;
    p.sourceId = source_id;
    // Assigning to the string copies the characters, so the caller's buffer may go once Show
    // returns. A null name leaves the string empty.
    if (name != nullptr) p.name = name;
    return OpenRecord("SourceManageDialog::Show", kClassKey, p);
}

IDialogWindow* GroupSetupDialog::Show(int32_t kind, uint64_t id) {
    SParams p;
    p.kind = kind;
    p.id = id;
    return OpenRecord("GroupSetupDialog::Show", kClassKey, p);
}

// Browser categories and library kinds are numbered separately, so the group dialogs are given a
// kKind constant and not the category index itself.
IDialogWindow* ShowTopManageDialog(int32_t category) {
    switch (category) {
        case kCategoryPlaylists:
            return PListTopManageDialog::Show();
        case kCategoryArtists:
            return GroupTopManageDialog::Show(kKindArtist);
        case kCategoryComposers:
            return GroupTopManageDialog::Show(kKindComposer);
        case kCategoryAlbums:
            return GroupTopManageDialog::Show(kKindAlbum);
        case kCategoryGenres:
            return GroupTopManageDialog::Show(kKindGenre);
        case kCategoryStreaming:
            return StreamingTopManageDialog::Show();
        case kCategoryFolders:
            return FolderTopManageDialog::Show();
        case kCategoryYears:
            return GroupTopManageDialog::Show(kKindYear);
        case kCategoryTempo:
            return GroupTopManageDialog::Show(kKindTempo);
        case kCategorySources:
            return SourceTopManageDialog::Show();
        default:
            // Songs, queue and ratings have none: their callers open the
            // category instead.
            return nullptr;
    }
}

bool HasGroupManageDialog(uint32_t category) {
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined. Category
    // 10 gives 0xE9F >> 10 = 3, whose low bit is set; category 8 gives 0xE, whose low bit is
    // clear, so folders answer false here.
    return category < 12 && ((kGroupDialogMask >> category) & 1) != 0;
}

IDialogWindow* ShowGroupManageDialog(const SItemKey& key, int32_t sub_kind) {
    // A kind outside the library's categories maps to the songs' index.
    const uint32_t category =
        key.kind < 0 ? 5 : util::ListKindToBrowseCategory(static_cast<uint32_t>(key.kind));
    // Songs (5), queue (6) and sources (12) fail both tests and end in null. Folders fail the
    // first test and depend on the second.
    const bool opens =
        HasGroupManageDialog(category) ||
        (category == static_cast<uint32_t>(kCategoryFolders) && sub_kind != kFolderSubKindWithout);
    if (!opens) return nullptr;
    return GroupManageDialog::Show(key, 0);
}

}  // namespace ovix::mp

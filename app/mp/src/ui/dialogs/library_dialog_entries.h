// The creation entries of the library's management dialogs: per item (a
// group, a song, a radio station, a source), per category (the top
// management dialogs), for the queue and for the current multi-selection.
// A long press on a library row and a few player buttons open them.
//
// Each answers the open dialog or null; null also while the dialog's class
// is not registered (dialog_entries.h), and callers take it as "no dialog":
// a group row then opens its item instead. These classes register under
// their class names (kClassKey): their windows' ids are the dialogs' own.
//
// Threads: the main thread only (touch callbacks and player task bodies).
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp {

// A library item as rows and the multi-selection name it: a kind (the row's
// library kind, or a list kind) and an id.
struct SItemKey {
    int32_t kind = 0;
    uint64_t id = 0;
};
static_assert(sizeof(SItemKey) == 16);

// A song in a list: the list's key, then the track.
struct SSongKey {
    SItemKey list;
    uint64_t trackId = 0;
};

class GroupManageDialog {
public:
    static constexpr const char* kClassKey = "GroupManageDialog";
    struct SParams {
        SItemKey key;
        int32_t value = 0;
    };
    static IDialogWindow* Show(const SItemKey& key, int32_t value);
};

class SongManageDialog {
public:
    static constexpr const char* kClassKey = "SongManageDialog";
    struct SParams {
        int32_t listKind = 0;
        uint64_t listId = 0;
        uint64_t trackId = 0;
    };
    // Without a list key (null) the dialog manages the current track.
    static IDialogWindow* Show(const SItemKey* list, uint64_t track_id);
};

class RadioManageDialog {
public:
    static constexpr const char* kClassKey = "RadioManageDialog";
    // The entry's record: a station's id, a radio directory's, or 0 for a
    // new station.
    struct SFields {
        uint64_t stationId = 0;
    };
    static IDialogWindow* Show(uint64_t station_id);
};

class MultiselectManageDialog {
public:
    static constexpr const char* kClassKey = "MultiselectManageDialog";
    // Empty: the dialog takes the list of the browser's current layer.
    struct SParams {};
    static IDialogWindow* Show();
};

// The top-level management dialogs of the browser's categories: each makes
// its window data from the player's options when it opens.
class GroupTopManageDialog {
public:
    static constexpr const char* kClassKey = "GroupTopManageDialog";
    struct SParams {
        int32_t category = 0;  // the category's library kind: 3, 4, 5, 12, 13 or 14
    };
    static IDialogWindow* Show(int32_t category);
};

class PListTopManageDialog {
public:
    static constexpr const char* kClassKey = "PListTopManageDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

class StreamingTopManageDialog {
public:
    static constexpr const char* kClassKey = "StreamingTopManageDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

class FolderTopManageDialog {
public:
    static constexpr const char* kClassKey = "FolderTopManageDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

class SourceTopManageDialog {
public:
    static constexpr const char* kClassKey = "SourceTopManageDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

// Opened in place by the songs category row's long press.
class SongTopManageDialog {
public:
    static constexpr const char* kClassKey = "SongTopManageDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

// Opened in place by the queue row's long press.
class QueueManageDialog {
public:
    static constexpr const char* kClassKey = "QueueManageDialog";
    static constexpr const char* kWindowId = "QUEUE-MNG";
    struct SFields {
        // The queue options dynamic, unique, random and auto, one byte each
        // in this order in memory, then auto clear.
        int32_t value = 0;
        uint8_t flag = 0;
    };
    // Done applies all five options through the host (which marks the
    // settings row changed whether or not any changed); Undo clears all
    // five, the hidden ones too, and the rows show it on the next frame.
    class CWindowData final : public CEntryWindowData<SFields> {
    public:
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        // The five options in the order the host takes them.
        void GetFlags(uint8_t out[5]) const;
        void SetFlag(int32_t index, bool on);
    };
    static IDialogWindow* Show();
};

// Opened in place by a source row's long press.
class SourceManageDialog {
public:
    static constexpr const char* kClassKey = "SourceManageDialog";
    struct SParams {
        uint32_t sourceId = 0;
        std::u16string name;
    };
    static IDialogWindow* Show(uint32_t source_id, const char16_t* name);
};

// The set-up of a whole group category (3, 4, 5, 12, 13 or 14), opened from
// its top management dialog.
class GroupTopSetupDialog {
public:
    static constexpr const char* kClassKey = "GroupTopSetupDialog";
    struct SParams {
        int32_t category = 0;
    };
    static IDialogWindow* Show(int32_t category);
};

// The set-up of the folders category, opened from its top management dialog.
class FolderTopSetupDialog {
public:
    static constexpr const char* kClassKey = "FolderTopSetupDialog";
    struct SParams {};
    static IDialogWindow* Show();
};

// A group's own order and options, or a category's default (id 0); opened
// from the management dialogs' set-up rows as their child.
class GroupSetupDialog {
public:
    static constexpr const char* kClassKey = "GroupSetupDialog";
    struct SParams {
        int32_t kind = 0;  // the group's library kind
        uint64_t id = 0;
    };
    static IDialogWindow* Show(int32_t kind, uint64_t id);
};

// The top management dialog of a browser category (0 playlists, 1 artists,
// 2 composers, 3 albums, 4 genres, 5 songs, 6 queue, 7 streaming, 8 folders,
// 9 years, 10 ratings, 11 tempo, 12 sources); null for songs, queue, ratings
// and anything else, whose callers then open the category.
IDialogWindow* ShowTopManageDialog(int32_t category);
// The group management dialog of a row's key, when its kind has one: the
// groups of every category but songs and queue, folders unless the sub-kind
// is 17. A kind that names no library category counts as songs (null).
IDialogWindow* ShowGroupManageDialog(const SItemKey& key, int32_t sub_kind);
// Whether a browser category's groups have a management dialog (folders
// aside, which depend on the sub-kind).
bool HasGroupManageDialog(uint32_t category);

}  // namespace ovix::mp

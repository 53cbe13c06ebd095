// The folder browser ("PL-DIR"): lets the user pick folders from a list of
// roots the opener gives (the device's places, a server's shares) and below
// them one level per opened folder; only folders are listed, never files.
// Done makes the picked folders a new library source, or the folder list of
// the source the browser was opened for.
//
// The window data holds everything the dialog stack must keep through a
// rebuild of the interface: the levels (each with its listing, so going back
// lists nothing again), the selection, the roots and the opener's listener,
// which the data owns and ends with Destroy.
//
// Openers call Show, then as the place needs SetRootPath, AddSelectedPath
// per pre-selected folder and GetExtraRoots, and last ShowRoots, because the
// rows are marked from the selection when they are made.
//
// A local folder is listed at once, on the main thread. A server's folder
// is listed on a job of the task processor (folder_listing.h): meanwhile the
// browser shows the waiting notice in place of the rows and stays live:
// Back leaves the wait for the level shown before it, a second folder asked
// for replaces the request, and an answer the browser no longer waits for
// (an older request's, a closed browser's) is dropped. An opener whose roots
// are the server's own top folders (a media server's) asks for them the
// same way (AskRoots): Back during that wait is a Back at the top.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "ui/dialogs/dir_list_listener.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/sources/folder_listing.h"
#include "util/places/source_path.h"

namespace ovix::gfx {
class IGUITextLabel;
}

namespace ovix::mp {

// The listener a browser gets when its opener gives none: a back at the top
// level rebuilds the roots and keeps the browser open.
class CDirListEventHandler_Default final : public IDirListEventListener {
public:
    void Destroy() override { delete this; }
    bool MayCloseAtTop(CDirListDialog*) override { return false; }
    void ClosedAtTop(CDirListDialog*) override {}
    void OnFinished(CDirListDialog*) override {}
};

class CDirListDialog : public IListViewDialog {
public:
    static constexpr const char* kWindowId = "PL-DIR";
    static constexpr const char* kTitleKey = "DLG_DIR__TITLE";
    static constexpr const char* kRootTitleKey = "LBL__STORAGE";
    // Row flags.
    static constexpr uint32_t kRowRoot = 1, kRowExternal = 2;

    // One navigation level: its path (empty at the root level, else the
    // opened folder's full path without the root path) and its folders'
    // names in natural order (root level: unused).
    struct SLevel {
        std::string path;
        std::vector<std::string> names;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData(IDirListEventListener* listener, uint32_t source_id);

        // Done: the selection becomes a new source or the folder list of
        // the source; then the listener hears it.
        void OnDone(IDialogWindow* dialog) override;

        std::vector<SLevel> levels;
        std::unordered_set<std::string> selected;
        uint32_t sourceId = 0;
        std::string rootList;
        char separator = '/';
        // Classified as it is set: the rows and the roots' refresh read its
        // kind.
        ovix::mp::fs::SSourcePath root;
        IDirListEventListener* listener = nullptr;  // owned
        std::vector<std::string> extraRoots;
        // The browser itself, while one is open on this data (the Done
        // handling reaches the listener with it).
        CDirListDialog* browser = nullptr;
        // The server listing the browser waits for (ticket 0: none) and
        // the folder it opens, or its roots.
        uint64_t pendingTicket = 0;
        std::string pendingPath;
        bool pendingRoots = false;

    protected:
        // Ends the listener.
        ~CWindowData() override;
    };

    // Makes the browser with new window data holding the listener (a
    // default one for null) and the source id, and opens it; null when it
    // cannot open (the listener then goes with the failed dialog).
    static CDirListDialog* Show(IDirListEventListener* listener, uint32_t source_id);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    // Registers the class under its window id; false withdraws it.
    static void Register(bool on);
    // The open browser, found by its window id; null when none is open.
    static CDirListDialog* FindOpen();

    explicit CDirListDialog(CWindowData* data);
    ~CDirListDialog() override;

    void SetRootPath(const std::string& path);
    void AddSelectedPath(const std::string& path);
    std::vector<std::string>& GetExtraRoots();
    // Stores the ';'-separated root list and shows the root level.
    void ShowRoots(const std::string& list);
    // Adds (present) or removes a root after the list's roots; the root
    // level is built again.
    void SetExtraRoot(const std::string& path, bool present);
    // A local browser's new root list: selections under a removed root go,
    // and a browser inside one returns to the root level.
    void UpdateRoots(const std::string& list);
    // Back one level; false when no level was open (or the browser closed).
    bool GoBack();
    // Opens a folder (its full path without the root path) as a new level;
    // false, nothing changed, when it cannot be listed. A server's folder
    // is asked for (true) and opens when its listing answers.
    bool OpenFolder(const std::string& path);
    // In place of ShowRoots, after SetRootPath: the roots are the names
    // `lister` gives for the root path, made on a job; the browser waits for
    // them as for a server's folder, then shows them in their order as
    // ShowRoots does (none when they could not be listed). False when
    // nothing was asked: the caller shows its roots itself.
    bool AskRoots(dirlist::FolderLister lister);
    // A server listing's answer: the open browser whose request has this
    // ticket opens the level (or shows the roots), or says that it was not
    // listed; any other answer changes nothing. False when it was dropped.
    static bool TakeListing(uint64_t ticket, bool listed, std::vector<std::string> names);
    // Whether the browser waits for a server listing.
    bool IsWaiting();
    // A name of the current level as its row's key in the selection.
    std::string MakeFullPath(const std::string& name) const;

    bool CreateWindow() override;
    bool Build() override;
    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;

    CWindowData* Data();
    // The empty-level notice, shown when the level has no rows.
    ovix::gfx::IGUITextLabel* EmptyLabel() { return emptyLabel_; }
    // The row paths of the shown level, in row order (full paths).
    const std::vector<std::string>& RowPaths() const { return rowPaths_; }
    // Whether each row holds or leads to a selected folder.
    const std::vector<bool>& RowMarks() const { return rowMarks_; }
    int32_t ButtonMode() const { return buttonMode_; }

    static void OnRowEvent(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnBackButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnNewButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnLookupButton(int32_t value, ovix::gfx::IRenderable* button);

    // What the browser and its root management ask of the player: the
    // device's roots as the browser lists them, and a message with a text
    // to the platform. Installed while the player's interface exists;
    // without them the roots are empty and nothing is sent.
    //
    // `listFolder` asks a server folder's listing for a request's ticket
    // (false: nothing asked); null: the task processor's job does.
    struct SHooks {
        std::string (*localRoots)() = nullptr;
        void (*postMessage)(const char* name, const char* text) = nullptr;
        bool (*listFolder)(uint64_t ticket, const std::string& folder) = nullptr;
    };
    static void SetHooks(const SHooks& hooks);
    static std::string LocalRoots();
    static void PostPlatformMessage(const char* name, const char* text);

private:
    bool AddRow(const std::string& name, uint32_t flags);
    void UpdateButtons();
    // The notice over an empty level: the waiting one while a listing runs.
    void ShowEmptyLabel();
    void SetNoticeText(const char* key, const char* tail);
    // The log line and the notice of a folder that could not be listed.
    void SayNotListed(const std::string& folder);
    // The top level's rows are made again on the next frame.
    void RebuildLevel();

    ovix::gfx::IGUITextLabel* emptyLabel_ = nullptr;  // held by the client layer
    int32_t externalCounter_ = 0;
    int32_t buttonMode_ = 0;
    const char* noticeKey_ = nullptr;  // the notice's text now
    bool showingProgress_ = false;
    bool buttonsNeedUpdate_ = false;
    std::vector<std::string> rowPaths_;
    std::vector<bool> rowMarks_;
    std::vector<ovix::gfx::IRenderable*> rowPanels_;  // held by the rows
};

namespace dirlist {

// A path is under a root when it equals it (ASCII letters in any case) or
// goes on after it with '/' or '\', or the root ends with one of them.
bool IsUnderRoot(const std::string& path, const std::string& root);
// The roots of a ';'-separated list, empty names left out.
std::vector<std::string> SplitRoots(const std::string& list);
// Natural order: blanks skipped, digit runs by value, letters without regard
// to case (other letters through the foundation's case table).
bool NaturalLess(const std::string& a, const std::string& b);
void SortNatural(std::vector<std::string>& names);
// The names of the folders in `folder`, in natural order; false when it
// cannot be listed.
bool ListFolderNames(const std::string& folder, std::vector<std::string>& names);
// The name a new source takes when one folder is its list: the last part of
// the folder's display path, '/' trimmed, every word capitalised unless it
// begins with a capital; empty when nothing is left.
std::string NewSourceName(const std::string& folder);
// Upper-cases each word's first character (after a blank or the start) and
// lower-cases the others; "[\]^_`{|}~" and everything below 'A' stay.
std::string CapitalizeWords(const std::string& text);
// The name shown for a folder: percent escapes decoded, read as UTF-8 or
// else in the legacy code page.
std::string DecodedName(const std::string& name);

// The texts of a root row: its name and its subtitle (empty: none) and
// whether it has a selection switch. `external_counter` is the count of
// external-storage rows so far, this one included.
struct SRootRowTexts {
    std::string name;
    std::string subtitle;
    bool selectable = true;
};
SRootRowTexts RootRowTexts(const std::string& path, bool external, int32_t external_counter,
                           bool network_root);

}  // namespace dirlist

}  // namespace ovix::mp

// The state of a dialog that outlives the dialog object, and the dialog stack
// that reopens the open dialogs on that state after the player rebuilds its
// interface.
//
// A dialog holds one reference to its window data; the stack holds another
// for every open dialog, with the window id and the factory that makes the
// dialog again from the data. Before the interface goes the player calls
// SaveState (the entries keep their data alive through the old dialogs'
// destruction and remember each list's first row and each child's parent);
// afterwards RestoreAll reopens them oldest first, so parents come back before
// their children and the newest dialog ends on top.
//
// Threads: the main thread only, under the player's global lock; the
// reference counts are atomic because other objects may hold window data.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

namespace ovix::mp {

class IDialogWindow;

class IGUIWindowData {
public:
    IGUIWindowData() = default;
    IGUIWindowData(const IGUIWindowData&) = delete;
    IGUIWindowData& operator=(const IGUIWindowData&) = delete;

    // Made with one reference.
    int32_t AddRef() { return refs_.fetch_add(1) + 1; }
    // At zero the object is deleted when CanDestroy agrees.
    int32_t Release();
    int32_t RefCount() const { return refs_.load(); }

    // The data was attached to a dialog; bit 0 of `flags`: a shared reference.
    virtual void OnAttach(IDialogWindow* dialog, uint32_t flags) {}
    // The standard buttons: apply the edited state, go back to the state
    // before editing, or give up.
    virtual void OnDone(IDialogWindow* dialog) {}
    virtual void OnUndo(IDialogWindow* dialog) {}
    virtual void OnCancel(IDialogWindow* dialog) {}

protected:
    virtual ~IGUIWindowData() = default;
    virtual bool CanDestroy() { return true; }

private:
    std::atomic<int32_t> refs_{1};
};

// Makes a new, unopened dialog of the right class on the given data.
using DialogFactory = IDialogWindow* (*)(IGUIWindowData* data);

class CDialogStack {
public:
    struct SEntry {
        SEntry() = default;
        SEntry(const SEntry&) = delete;
        SEntry& operator=(const SEntry&) = delete;
        // Releases the window data.
        ~SEntry();

        int32_t refs = 1;  // SaveState adds one, Remove takes one
        std::string windowId;
        std::string parentId;  // empty when not attached as a child
        DialogFactory factory = nullptr;
        IGUIWindowData* windowData = nullptr;  // one reference
        uint32_t topIndex = 0;                 // the list's first row at SaveState
    };

    CDialogStack() = default;
    CDialogStack(const CDialogStack&) = delete;
    CDialogStack& operator=(const CDialogStack&) = delete;
    ~CDialogStack();

    // Enters an opened dialog (by its window's name) unless one of that id is
    // in already, or the dialog is being restored.
    void Push(IDialogWindow* dialog, DialogFactory factory);
    // Takes one reference from the newest entry of the dialog's window id and
    // window data; true when the entry went. False without dialog or window.
    bool Remove(IDialogWindow* dialog);
    SEntry* Top() { return entries_.empty() ? nullptr : entries_.front(); }
    // Before the interface is torn down / after it was built again. Both need
    // the host's graphics device.
    void SaveState();
    void RestoreAll();
    // Unlinks every node of the entry (its reference stays the caller's).
    void Erase(SEntry* entry);
    // Drops every entry with its window data reference: the saved dialogs
    // belong to the player that opened them and go when it goes.
    void Clear();

    std::size_t Count() const { return entries_.size(); }
    // Newest first.
    const std::list<SEntry*>& Entries() const { return entries_; }

private:
    static void Drop(SEntry* entry);
    std::list<SEntry*> entries_;
};

// The dialog of the topmost open dialog window that shows a list view and
// takes input (its root layer shown, not closing): the dialog part of the
// player's focused list view. Null when there is none.
class ListView;
ListView* GetFocusedDialogListView();

}  // namespace ovix::mp

/*
 * Counts references to dialog window data and keeps the stack of dialogs that can be reopened on
 * that data. Push puts an entry at the front and takes a data reference; Remove, Drop and Clear
 * let entries go, and the entry's destructor gives that reference back. SaveState must run while
 * the old windows still exist, because it finds them by name and raises the entries' counts;
 * RestoreAll later makes new dialogs from the same entries. GetFocusedDialogListView walks the
 * same list, newest first.
 */
#include "ui/dialogs/window_data.h"

#include <vector>

#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view.h"

namespace ovix::mp {

namespace {

const char* WindowName(IDialogWindow* dialog) {
    ovix::gfx::IGUIWindow* w = dialog != nullptr ? dialog->GetWindow() : nullptr;
    return w != nullptr ? w->GetName() : nullptr;
}

ovix::gfx::IGUIManager* HostGui() {
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    return device != nullptr ? device->GetGUIManager() : nullptr;
}

IDialogWindow* DialogOfWindow(ovix::gfx::IGUIManager* gui, const std::string& id) {
    if (gui == nullptr || id.empty()) return nullptr;
    return IDialogWindow::FromObject(gui->FindWindow(id.c_str()));
}

}  // namespace

int32_t IGUIWindowData::Release() {
    // fetch_sub returns the count before the subtraction, so a count of 1 gives left 0 and the
    // object may go. The result is kept in a local because the members may no longer exist at the
    // return.
    const int32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0 && CanDestroy()) delete this;
    return left;
}

CDialogStack::SEntry::~SEntry() {
    if (windowData != nullptr) windowData->Release();
}

CDialogStack::~CDialogStack() { Clear(); }

void CDialogStack::Clear() {
    // Swapping first leaves entries_ empty before a delete runs, so code reached from a window
    // data destructor finds no half-deleted entries in the stack.
    std::list<SEntry*> entries;
    entries.swap(entries_);
    // A node list may name an entry twice; each entry goes once.
    std::vector<SEntry*> seen;
    for (SEntry* e : entries) {
        bool dup = false;
        for (SEntry* s : seen) dup = dup || s == e;
        if (!dup) seen.push_back(e);
    }
    for (SEntry* e : seen) delete e;
}

void CDialogStack::Drop(SEntry* entry) {
    if (--entry->refs <= 0) delete entry;
}

void CDialogStack::Push(IDialogWindow* dialog, DialogFactory factory) {
    if (dialog == nullptr || dialog->IsRestoring()) return;
    const char* name = WindowName(dialog);
    if (name == nullptr) return;
    for (SEntry* e : entries_)
        if (e->windowId == name) return;  // the first of an id keeps its place
    auto* entry = new SEntry();
    entry->windowId = name;
    entry->factory = factory;
    entry->windowData = dialog->GetWindowData();
    if (entry->windowData != nullptr) entry->windowData->AddRef();
    entries_.push_front(entry);
}

bool CDialogStack::Remove(IDialogWindow* dialog) {
    const char* name = WindowName(dialog);
    if (name == nullptr) return false;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        SEntry* e = *it;
        // Both id and data must match, so a second dialog under the same window name but on other
        // data leaves the entry alone.
        if (e->windowId != name || e->windowData != dialog->GetWindowData()) continue;
        // After Push the count is 1 and this takes it to 0; after SaveState it is 2, so it stops
        // at 1 and the entry waits for RestoreAll.
        if (--e->refs > 0) return false;
        Erase(e);
        delete e;
        return true;
    }
    return false;
}

void CDialogStack::Erase(SEntry* entry) { entries_.remove(entry); }

void CDialogStack::SaveState() {
    ovix::gfx::IGUIManager* gui = HostGui();
    if (gui == nullptr) return;
    // Closed dialogs deliver their closed event and leave the stack first.
    gui->UpdateWindows(0);
    for (SEntry* e : entries_) {
        if (e->factory == nullptr) continue;
        ++e->refs;
        IDialogWindow* dialog = DialogOfWindow(gui, e->windowId);
        if (dialog == nullptr) continue;
        if (ListView* list = dialog->GetListView())
            e->topIndex = static_cast<uint32_t>(list->GetTopIndex());
        if (IDialogWindow* child = dialog->GetChildDialog()) {
            const char* child_name = WindowName(child);
            for (SEntry* c : entries_)
                if (child_name != nullptr && c->windowId == child_name) c->parentId = e->windowId;
        }
    }
}

void CDialogStack::RestoreAll() {
    ovix::gfx::IDevice* device = DialogHost().GetDevice();
    if (device == nullptr || entries_.empty()) return;
    ovix::gfx::IGUIManager* gui = device->GetGUIManager();
    // Oldest first; a copy, since a failed dialog's destructor unlinks its
    // entry meanwhile.
    std::vector<SEntry*> order(entries_.rbegin(), entries_.rend());
    std::vector<SEntry*> failed;
    for (SEntry* e : order) {
        bool linked = false;
        for (SEntry* l : entries_) linked = linked || l == e;
        // A pointer from the copy may refer to an entry deleted meanwhile, so it is only compared,
        // not dereferenced, until it is found in entries_.
        if (!linked) continue;
        // One the new interface opened already (a prompt of the start-up
        // pass, made before the restore) stays the one.
        if (IDialogWindow* open = DialogOfWindow(gui, e->windowId);
            open != nullptr && open->GetWindowData() == e->windowData)
            continue;
        IDialogWindow* dialog = e->factory != nullptr ? e->factory(e->windowData) : nullptr;
        if (dialog == nullptr) {
            failed.push_back(e);
            continue;
        }
        // Push returns early for a restoring dialog, so reopening keeps the existing entry with
        // its saved first row and parent.
        dialog->SetRestoring(true);
        if (!dialog->Create(device)) {
            // This path leaves the entry out of failed: a dialog was made, so its destructor does
            // the unlinking, and failed holds only entries for which no dialog came about.
            dialog->SetRestoring(false);
            dialog->Destroy();
            continue;
        }
        if (ListView* list = dialog->GetListView())
            list->SetTopIndex(static_cast<int32_t>(e->topIndex), false);
        if (!e->parentId.empty())
            if (IDialogWindow* parent = DialogOfWindow(gui, e->parentId))
                parent->AttachChild(dialog);
        dialog->SetRestoring(false);
    }
    for (SEntry* e : failed) {
        Erase(e);
        Drop(e);
    }
}

ListView* GetFocusedDialogListView() {
    CDialogStack* stack = DialogHost().GetDialogStack();
    ovix::gfx::IGUIManager* gui = HostGui();
    if (stack == nullptr || gui == nullptr) return nullptr;
    for (CDialogStack::SEntry* e : stack->Entries()) {
        ovix::gfx::IGUIWindow* w = gui->FindWindow(e->windowId.c_str());
        IDialogWindow* dialog = IDialogWindow::FromObject(w);
        if (dialog == nullptr || !dialog->IsOpen()) continue;
        // A parent hidden behind its child takes no input.
        if (w->GetRoot() == nullptr || w->GetRoot()->IsVisible() == 0) continue;
        // A topmost dialog without a list view does not end the search; the next older one is
        // tried.
        if (ListView* list = dialog->GetListView()) return list;
    }
    return nullptr;
}

}  // namespace ovix::mp

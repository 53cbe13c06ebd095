// The generic list chooser: the one dialog through which the player offers a
// list of choices, a menu of actions (mode 0), a single choice that applies
// on a tap (mode 1) or a list of switches (mode 2). The caller creates it,
// fills its parameters, hands it a listener and opens it; the listener fills
// the entries and hears every tap, switch change and the final selection.
//
// The window data keeps the parameters (with the owned listener and user
// object) and the selection across a rebuild of the interface: the dialog
// stack reopens a chooser on it with its earlier selection.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "oxalib/interfaces.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"

namespace ovix::mp::ui {

class IListSelectDialog : public IListViewDialog, public ovix::IUserData {
public:
    // A choice. The chooser owns and frees its entries.
    struct Entry {
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        virtual ~Entry() = default;

        int64_t id = 0;      // the caller's value, reported and matched
        int32_t value = -1;  // the caller's own
        std::string name;
        std::string description;
        bool selected = false;
        bool hideSwitch = false;
        // Keeps a switch where the mode would drop it, without the selection
        // colour.
        bool showSwitch = false;
        bool noTap = false;
        ovix::gfx::IGUIItem* switchItem = nullptr;  // set by AddEntry; held by the row
        std::string icon;
        float iconTint[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 0.8f};
        float colour2[4] = {218.0f / 255, 222.0f / 255, 243.0f / 255, 0.8f};
        std::string text1, text2;
    };

    class IEventListener : public ovix::IDestroyable {
    public:
        void Destroy() override { delete this; }
        virtual void OnCreated(IListSelectDialog* chooser) {}
        // Creates the entries (each appended to Entries() and built with
        // AddEntry); may set the index of the entry to show first.
        virtual void Fill(IListSelectDialog* chooser, int32_t& top_index) {}
        virtual void OnApplied(IListSelectDialog* chooser) {}
        virtual void OnTitleTapped(IListSelectDialog* chooser) {}
        virtual void OnEntrySwitched(IListSelectDialog* chooser, Entry* entry, int32_t state) {}
        virtual void OnEntrySelected(IListSelectDialog* chooser, Entry* entry) {}
        virtual void OnIdSelected(IListSelectDialog* chooser, int64_t id) {}
        virtual void OnEntryNotSelected(IListSelectDialog* chooser, Entry* entry) {}
        virtual void OnIdNotSelected(IListSelectDialog* chooser, int64_t id) {}
        virtual void OnEntryClicked(IListSelectDialog* chooser, Entry* entry) {}
        virtual void OnIdClicked(IListSelectDialog* chooser, int64_t id) {}
        virtual void OnEntryAction(IListSelectDialog* chooser, Entry* entry) {}
        // The undo button: exclusive switches get the id to select (given
        // the first selected id, 0 for none); independent ones each state.
        virtual void GetDefaultChoice(IListSelectDialog* chooser, int64_t& id) {}
        virtual void GetDefaultState(IListSelectDialog* chooser, int64_t id, uint8_t& state) {}
        virtual void OnDefaultsApplied(IListSelectDialog* chooser) {}
        virtual void GetLookupText(IListSelectDialog* chooser, std::string& text) {}
        virtual void OnLookupText(IListSelectDialog* chooser, const char* text) {}
    };

    struct SParams {
        SParams() = default;
        SParams(const SParams&) = delete;
        SParams& operator=(const SParams&) = delete;
        ~SParams();

        bool multiple = true;  // false: the switches are exclusive
        bool choiceRequired = false;
        bool boldDescription = false;
        int32_t mode = 0;  // 0 list, 1 single choice, 2 choice by switch
        bool noControls = false;
        bool callerFlag = false;  // the caller's; not read here
        bool sortButtons = false;
        bool keepOpen = false;
        bool switchesDisabled = false;
        bool fastScroll = false;
        bool markers = false;
        int32_t descriptionSize = 0;         // 0: the value text size
        const char* emptyTextKey = nullptr;  // null: "TXT__LIST_EMPTY"
        std::vector<IDialogWindow::SButtonDesc> buttons;
        ovix::IDestroyable* userObject = nullptr;  // owned
        IEventListener* listener = nullptr;        // owned

        // The bar's buttons: one of each of `types` (IDialogWindow::kButton*),
        // in this order, each pressing as its type does.
        void SetPlainButtons(const std::vector<uint32_t>& types);
    };

    // Modes.
    static constexpr int32_t kModeList = 0, kModeSingle = 1, kModeSwitch = 2;

    // Null while the interface is suspended. With `open_now` it opens on the
    // host's device and answers null (destroyed) when that fails; callers
    // usually set the parameters first and open it with its listener
    // (OpenWith).
    static IListSelectDialog* Create(int32_t kind, bool open_now, const char* window_id,
                                     const char* title_key);
    // The settings' usual chooser: a list (one choice, or `multiple`) titled
    // by `title_key`, with Cancel, Undo and Done, answering `listener` (taken
    // over), opened on the host's device. Null, the listener destroyed, when
    // the interface is suspended or the chooser could not open.
    static IListSelectDialog* OpenList(const char* title_key, bool multiple,
                                       IEventListener* listener);

    virtual SParams* GetParams() = 0;
    virtual int32_t GetKind() = 0;
    // Builds an entry's row (the entry is already in Entries()); null when
    // the row cannot be built.
    virtual ListView::ListEntry* AddEntry(Entry* entry, void* switch_params) = 0;
    virtual void Lookup() = 0;
    virtual ovix::gfx::IGUITextLabel* GetEmptyLabel() = 0;
    virtual void SetEntrySelected(int64_t id, bool state) = 0;
    virtual void ShowFastScroll() = 0;
    virtual void RemoveAllEntries() = 0;
    // Destroys the previous user object and keeps the new one.
    virtual SParams* SetUserObject(ovix::IDestroyable* object) = 0;
    virtual ovix::IDestroyable* GetUserObject() = 0;

    // The entries in the chooser's order.
    std::vector<std::unique_ptr<Entry>>& Entries() { return entries_; }
    // Appends `entry` to Entries() and builds its row (AddEntry); an entry
    // whose row cannot be built is left out. The row, or null.
    ListView::ListEntry* AppendEntry(std::unique_ptr<Entry> entry, void* switch_params = nullptr);
    // The listener, or null.
    IEventListener* Listener() {
        SParams* p = GetParams();
        return p != nullptr ? p->listener : nullptr;
    }
    // Installs a listener, destroying one already there.
    void SetListener(IEventListener* listener);
    // Opens a chooser made by Create with its parameters set: `listener`
    // (taken over) installed, then the chooser opened on the host's device.
    // False when it cannot open: the chooser is then destroyed, its listener
    // with it.
    bool OpenWith(IEventListener* listener);

    void SetUserData(ovix::IDestroyable* data) override { SetUserObject(data); }
    ovix::IDestroyable* GetUserData() override { return GetUserObject(); }

protected:
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace ovix::mp::ui

namespace ovix::mp {

class ListSelectDialog final : public ui::IListSelectDialog {
public:
    class CWindowData final : public IGUIWindowData {
    public:
        CWindowData() = default;
        std::string windowId;
        std::string titleKey;
        int32_t kind = 0;
        SParams params;
        uint8_t allSelected = 0;
        std::set<int32_t> savedSelection;

    protected:
        // Destroys the user object, takes the listener off the event bus and
        // destroys it.
        ~CWindowData() override;
    };
    struct SCreateParams {
        int32_t kind = 0;
        const char* windowId = nullptr;
        const char* titleKey = nullptr;
    };
    // The user data of every row panel (and of the switches in mode 2).
    struct SEntryInfo final : public UserData {
        SEntryInfo(ListSelectDialog* chooser, Entry* entry)
            : UserData(kPointer, reinterpret_cast<intptr_t>(chooser)),
              chooser(chooser),
              entry(entry) {}
        // The chooser goes, or lets its entries go: a held panel's press
        // that ends later finds neither.
        void Forget(const void* owner) override {
            if (owner == nullptr ||
                (owner != chooser && owner != static_cast<IDialogWindow*>(chooser)))
                return;
            chooser = nullptr;
            entry = nullptr;
            value = 0;
        }
        ListSelectDialog* chooser;
        Entry* entry;
    };

    ListSelectDialog(IGUIWindowData* data, const SCreateParams& params);
    ~ListSelectDialog() override;
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    bool CreateWindow() override;
    bool Build() override;

    SParams* GetParams() override;
    int32_t GetKind() override;
    ListView::ListEntry* AddEntry(Entry* entry, void* switch_params) override;
    void Lookup() override;
    ovix::gfx::IGUITextLabel* GetEmptyLabel() override { return emptyLabel_; }
    void SetEntrySelected(int64_t id, bool state) override;
    void ShowFastScroll() override;
    void RemoveAllEntries() override;
    SParams* SetUserObject(ovix::IDestroyable* object) override;
    ovix::IDestroyable* GetUserObject() override;

    // Reports the selection to the listener, then closes unless a tap asked
    // to keep it open.
    void Apply(bool from_tap);
    void SaveSelection();
    void RestoreSelection();
    CWindowData* Data() { return static_cast<CWindowData*>(GetWindowData()); }

    static void OnCancelButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDoneButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnUndoButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSelectAllButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnLookupButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnSearchButton(int32_t value, ovix::gfx::IRenderable* button);
    static void OnEntryChosen(int32_t value, ovix::gfx::IRenderable* item);
    static void OnEntryEvent(int32_t value, ovix::gfx::IRenderable* item);
    static void OnEntrySwitched(int32_t value, ovix::gfx::IRenderable* item);
    static void OnLookupText(const char* text, void* chooser);

    // The user event the title bar posts when tapped.
    static constexpr uint32_t kTitleTapCode = 0xffff;

private:
    void ShowState(Entry* entry);
    // The rows' records forget this chooser and their entries, before the
    // rows and entries go.
    void ForgetRows();
    ovix::gfx::IGUITextLabel* emptyLabel_ = nullptr;  // held by the root layer
    std::unique_ptr<SListDialogMakers::IFastScroll> fastScroll_;
    std::vector<IDialogWindow::SButtonDesc> bar_;
};

}  // namespace ovix::mp

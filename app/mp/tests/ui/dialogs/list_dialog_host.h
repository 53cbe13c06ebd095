// The dialog tests' host with what list dialogs, choosers and creation
// entries ask of the player: the UI lock and level-client counts, the text
// entry (a plain dialog standing in for it, with the done callback kept),
// links handed to the platform, the keyboard text, suspension, multi-select,
// the settings the entries copy; and fake builders for the controls of the
// widgets area (switches, square buttons, the lookup bar, the fast scroll).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ovixgfx/button.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/module.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/test_host.h"

namespace ovix::mp {

// A dialog without a window: the stand-in for the player's text entry and
// the lookup bar. It counts what it is asked.
class StubDialog : public IDialogWindow {
public:
    // The call is recorded before the preset result goes back, so a test that sets createResult to
    // false can still see that creation was attempted.
    bool Create(ovix::gfx::IDevice* device) override {
        device_ = device;
        created = true;
        return createResult;
    }
    bool OnBack(bool closing) override {
        backs.push_back(closing);
        return true;
    }
    // Stores the argument rather than the fact of the call, so Close(false) leaves the flag false.
    void Close(bool closing) override { closed = closing; }
    // The host deletes its stand-ins.
    void Destroy() override { destroyed = true; }
    // Destroy only sets this flag, so a test can still read the object after its dialog has let go
    // of it.
    bool destroyed = false;
    bool createResult = true;
    bool created = false;
    bool closed = false;
    std::vector<bool> backs;
};

// Makers are plain function pointers with no host argument, so they reach the host through
// Current(). That allows one host at a time: a second would take over the records, and its
// destructor would leave Current() null for the first.
class ListDialogHost : public TestDialogHost {
public:
    ListDialogHost() {
        SListDialogMakers makers;
        makers.button = &MakeButton;
        makers.lookup = &MakeLookup;
        makers.fastScroll = &MakeFastScroll;
        SetListDialogMakers(makers);
        ListView::ListEntry::SetSwitchMaker(&MakeSwitch);
        Current() = this;
    }
    // Puts the makers back to empty so that no later test calls into a host that is gone. The
    // stubs still listed are deleted here, so a test that deletes one itself must also take it out
    // of its list, or it is deleted twice.
    ~ListDialogHost() override {
        SetListDialogMakers(SListDialogMakers());
        ListView::ListEntry::SetSwitchMaker(nullptr);
        Current() = nullptr;
        for (StubDialog* d : entries) delete d;
        for (StubDialog* d : lookups) delete d;
    }
    static ListDialogHost*& Current() {
        static ListDialogHost* host = nullptr;
        return host;
    }

    // A count, not a flag: with two dialogs open it is 2, and closing one leaves 1. Anything but 0
    // after the last has gone shows an unbalanced pair.
    void TakeUILock() override { ++uiLocks; }
    void ReleaseUILock() override { --uiLocks; }
    void AddRMSClient() override { ++rmsClients; }
    void RemoveRMSClient() override { --rmsClients; }
    bool IsUISuspended() override { return suspended; }
    IDialogWindow* OpenTextEntry(const char16_t* text, int32_t mode, TextEntryDone done,
                                 void* user) override {
        // Text and mode are noted before the suspension check, so they also tell of a request that
        // was then refused. A null text is kept as empty.
        entryText = text != nullptr ? text : u"";
        entryMode = mode;
        // A refused request adds no stub and leaves the earlier callback in place.
        if (suspended) return nullptr;
        auto* d = new StubDialog();
        entries.push_back(d);
        this->done = done;
        doneUser = user;
        return d;
    }
    // The dialog passed in is not looked at, since only the latest callback is kept.
    void ClearTextEntryDone(IDialogWindow*) override {
        done = nullptr;
        doneUser = nullptr;
    }
    void OpenExternalUrl(const char* url) override { urls.push_back(url); }
    bool IsMultiSelectMode() override { return multiSelect; }
    void SetKeyboardText(const char16_t* text) override { keyboard = text; }
    void GetEntrySettings(SDialogEntrySettings& out) override { out = settings; }
    void GetTopControlIds(std::vector<int32_t>& out) override { out = topControls; }

    static ovix::gfx::IGUIItem* MakeSwitch(ovix::gfx::IDevice*, ovix::gfx::IRenderableGroup* parent,
                                           ovix::gfx::GUIValueCallback callback, void*,
                                           void* owner) {
        auto* sw = new ovix::gfx::CGUIButton();
        sw->SetName("Btn[SWITCH]");
        sw->SetBoxes(0, 0, 60, 30);
        sw->SetRange(0, 1);
        sw->SetValueCallback(callback);
        // The owner is wrapped in a new record here, whereas MakeButton attaches the record its
        // caller made.
        sw->SetUserData(new UserDataPtr(owner));
        parent->Add(sw, 0);
        return sw;
    }
    static ovix::gfx::IGUIButton* MakeButton(ovix::gfx::IDevice*,
                                             ovix::gfx::IRenderableGroup* parent,
                                             const char* const[3], const char* const icons[3],
                                             const float*, ovix::gfx::GUIValueCallback click,
                                             ovix::SUserData* data) {
        auto* b = new ovix::gfx::CGUIButton();
        b->SetName("Btn[ROW]");
        b->SetBoxes(0, 0, 50, 50);
        b->SetValueCallback(click);
        b->SetUserData(data);
        parent->Add(b, 0);
        // Only the first of the three icon names is kept, and the button itself gets no images.
        // Its size is therefore always 50 by 50, whatever the icons.
        if (Current() != nullptr) Current()->buttonIcons.push_back(icons[0]);
        return b;
    }
    static IDialogWindow* MakeLookup(ovix::gfx::IRenderableGroup*,
                                     void (*search)(const char*, void*), void* target, bool touched,
                                     bool next_mode) {
        auto* d = new StubDialog();
        if (Current() != nullptr) {
            // The host lists the bar for deletion while the dialog holds the same pointer. The
            // list grows with each bar; the fields set below describe just the newest one.
            Current()->lookups.push_back(d);
            Current()->search = search;
            Current()->searchTarget = target;
            Current()->lookupTouched = touched;
            Current()->lookupNext = next_mode;
        }
        return d;
    }
    struct FakeFastScroll : SListDialogMakers::IFastScroll {
        bool IsShown() override { return shown; }
        void Show(bool animated) override {
            shown = true;
            // Counts calls, not appearances: two calls in a row give 2, though the first already
            // made it shown.
            if (Current() != nullptr) ++Current()->fastScrollShows;
        }
        bool shown = false;
    };
    static SListDialogMakers::IFastScroll* MakeFastScroll(ovix::gfx::IDevice*,
                                                          ovix::gfx::IRenderableGroup*, ListView*) {
        if (Current() != nullptr) ++Current()->fastScrolls;
        // Unlike the stub dialogs, this object is not kept by the host, which will not delete it.
        return new FakeFastScroll();
    }

    int uiLocks = 0, rmsClients = 0;
    bool suspended = false, multiSelect = false;
    std::u16string entryText, keyboard;
    // Starts at -1 so that a request with mode 0 can be told from no request.
    int32_t entryMode = -1;
    // Set and cleared together with doneUser, so a test can check that a closed editor can no
    // longer report back.
    TextEntryDone done = nullptr;
    void* doneUser = nullptr;
    std::vector<StubDialog*> entries;
    std::vector<std::string> urls;
    std::vector<std::string> buttonIcons;
    std::vector<StubDialog*> lookups;
    void (*search)(const char*, void*) = nullptr;
    void* searchTarget = nullptr;
    bool lookupTouched = false, lookupNext = false;
    int fastScrolls = 0, fastScrollShows = 0;
    SDialogEntrySettings settings;
    std::vector<int32_t> topControls;

    // The top panel's and the DSP bar's choosers: what the panel offers,
    // and each list the choosers handed over, in turn.
    bool IsTopControlOffered(int32_t id) override {
        // With an empty list, as at the start, no control is offered.
        return std::find(offered.begin(), offered.end(), id) != offered.end();
    }
    void SetTopControlIds(const std::vector<int32_t>& ids) override {
        // The list becomes the current one, which GetTopControlIds then returns, and also joins
        // the history. After writes of {1} and {1, 2} the current list is {1, 2} and topWrites
        // holds both.
        topControls = ids;
        topWrites.push_back(ids);
    }
    void GetDspButtons(std::vector<util::SDspButtonRecord>& out) override { out = dspButtons; }
    void SetDspButtons(const std::vector<util::SDspButtonRecord>& buttons) override {
        dspButtons = buttons;
        dspWrites.push_back(buttons);
    }
    std::vector<int32_t> offered;
    std::vector<std::vector<int32_t>> topWrites;
    std::vector<util::SDspButtonRecord> dspButtons;
    // Holds just what came through SetDspButtons; a starting list that a test puts straight into
    // dspButtons does not appear here.
    std::vector<std::vector<util::SDspButtonRecord>> dspWrites;
};

}  // namespace ovix::mp

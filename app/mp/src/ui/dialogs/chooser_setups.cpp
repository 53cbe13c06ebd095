/*
 * Opens three set-ups on the shared list chooser and carries their results to the player. A static
 * ShowChooser makes a listener and gives it to OpenChooser, which copies a set-up record into the
 * chooser's parameters and opens it. For the two control choosers the listener then fills the rows
 * from its own copy of the player's list, gathers what Done reports row by row in a bit mask and
 * an id list, and writes the result back through the dialog host in OnApplied. Undo replaces the
 * copy and the mask with the defaults before the rows are rebuilt.
 */
#include "ui/dialogs/chooser_setups.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "util/player_context.h"
#include "util/tables/top_ctrl_table.h"

namespace ovix::mp {

namespace {

using ui::IListSelectDialog;

// What the choosers differ in; OpenChooser copies it into the chooser's parameters and hands a
// null window id or title key on as it is.
struct SChooserSetup {
    const char* windowId;
    const char* titleKey;
    bool multiple;
    int32_t mode;
    bool sortButtons;
    bool keepOpen;
    std::vector<uint32_t> buttons;
};

// The value text size the descriptions of the three choosers take.
constexpr int32_t kSetupTextSize = 16;

// Takes the listener over: it is destroyed here when the interface is suspended or no chooser was
// made, and otherwise goes to OpenWith, so a caller can pass a new object straight in and must not
// touch it afterwards. Null means that nothing was opened.
IListSelectDialog* OpenChooser(const SChooserSetup& s,
                               IListSelectDialog::IEventListener* listener) {
    if (DialogHost().IsUISuspended()) {
        listener->Destroy();
        return nullptr;
    }
    IListSelectDialog* chooser = IListSelectDialog::Create(1, false, s.windowId, s.titleKey);
    if (chooser == nullptr) {
        listener->Destroy();
        return nullptr;
    }
    IListSelectDialog::SParams* p = chooser->GetParams();
    if (p != nullptr) {
        p->multiple = s.multiple;
        p->choiceRequired = false;
        p->boldDescription = true;
        p->mode = s.mode;
        p->callerFlag = true;
        p->sortButtons = s.sortButtons;
        p->keepOpen = s.keepOpen;
        p->descriptionSize = kSetupTextSize;
        p->SetPlainButtons(s.buttons);
    }
    return chooser->OpenWith(listener) ? chooser : nullptr;
}

// The chooser both control setups open: a plain list of switches, undone or
// kept with its buttons.
SChooserSetup ControlSetupChooser() {
    // The values follow the field order of SChooserSetup. Window id and title stay null here, as
    // the listeners put the title together in OnCreated.
    return {nullptr,
            nullptr,
            true,
            IListSelectDialog::kModeList,
            true,
            false,
            {IDialogWindow::kButtonCancel, IDialogWindow::kButtonUndo, IDialogWindow::kButtonDone}};
}

using Entry = IListSelectDialog::Entry;

// Bit n of id n; ids outside 0..31 have none.
uint32_t SetupBitOf(int64_t id) {
    // The range is tested first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined. Id 5 gives 0x20, ids 32 and -1 give 0.
    return id >= 0 && id < 32 ? 1u << static_cast<uint32_t>(id) : 0u;
}

// A set without order or repeats: {5, 2, 1, 9} and {9, 1, 2, 5} both give 0x226.
uint32_t SetupMaskOf(const std::vector<int32_t>& ids) {
    uint32_t m = 0;
    for (int32_t id : ids) m |= SetupBitOf(id);
    return m;
}

uint32_t SetupShownMask(const std::vector<util::SDspButtonRecord>& buttons) {
    uint32_t m = 0;
    for (const util::SDspButtonRecord& b : buttons)
        if (b.optional == 0) m |= SetupBitOf(b.id);
    return m;
}

// The chooser's title: two localised texts joined by ": ".
void SetSetupTitle(IListSelectDialog* chooser, const char* first_key, const char* second_key) {
    if (chooser->CreateTitleBar() == nullptr) return;
    const std::string title = util::Texts().GetLocalizedText(first_key) + ": " +
                              util::Texts().GetLocalizedText(second_key);
    util::SetDialogTitle(chooser, title.c_str(), 0);
}

// Appends an entry and builds its row; a row that cannot be made is left out.
void AddSetupEntry(IListSelectDialog* chooser, int64_t id, std::string name, const char* icon,
                   bool on) {
    auto entry = std::make_unique<Entry>();
    entry->id = id;
    entry->name = std::move(name);
    if (icon != nullptr) entry->icon = icon;
    entry->selected = on;
    chooser->AppendEntry(std::move(entry));
}

// Once each, in their first order.
void AppendSetupId(std::vector<int32_t>& list, int32_t id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// ---- Both control choosers ----------------------------------------------------------

void SControlSwitchesListener::OnIdSelected(IListSelectDialog*, int64_t id) {
    mask |= SetupBitOf(id);
    Reported(static_cast<int32_t>(id), true);
}

void SControlSwitchesListener::OnIdNotSelected(IListSelectDialog*, int64_t id) {
    mask &= ~SetupBitOf(id);
    Reported(static_cast<int32_t>(id), false);
}

void SControlSwitchesListener::GetDefaultState(IListSelectDialog*, int64_t, uint8_t& state) {
    state = 0;
}

// ---- The top panel ----------------------------------------------------------------

const std::vector<int32_t>& STopCtrlSetupDialogEventListener::DefaultIds() {
    static const std::vector<int32_t> ids = {5, 2, 1, 9};
    return ids;
}

// The mask comes from the parameter, not from the member of the same name: the base is built
// first, when the member does not exist yet.
STopCtrlSetupDialogEventListener::STopCtrlSetupDialogEventListener(const std::vector<int32_t>& ids)
    : SControlSwitchesListener(SetupMaskOf(ids)), ids(ids) {}

void STopCtrlSetupDialogEventListener::OnCreated(IListSelectDialog* chooser) {
    SetSetupTitle(chooser, "DLG_UI_THEME__PANEL_TITLE", "DLG_UI_THEME__TOP_TITLE");
}

// Rows of an earlier fill go first, since Rebuild comes through here again. Stored ids {5, 2, 5}
// give rows 5 and 2 switched on, followed by the other offered ids in rising order, switched off;
// the top index is left alone.
void STopCtrlSetupDialogEventListener::Fill(IListSelectDialog* chooser, int32_t&) {
    chooser->RemoveAllEntries();
    // The panel's controls first, in its order (a stored one that is never
    // offered too, at its place); a control named twice shows once.
    std::vector<int32_t> listed;
    for (int32_t id : ids) {
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
        listed.push_back(id);
        AddSetupEntry(chooser, id, util::GetTopCtrlLabel(id), util::GetTopCtrlIcon(id), true);
    }
    IDialogHost& host = DialogHost();
    for (int32_t id = util::kTopCtrlFirst; id <= util::kTopCtrlLast; ++id) {
        if (std::find(listed.begin(), listed.end(), id) != listed.end()) continue;
        if (!host.IsTopControlOffered(id)) continue;
        AddSetupEntry(chooser, id, util::GetTopCtrlLabel(id), util::GetTopCtrlIcon(id), false);
    }
}

// Rows left off need no entry, as the panel's list names only the controls it shows.
void STopCtrlSetupDialogEventListener::Reported(int32_t id, bool on) {
    if (on) AppendSetupId(chosen, id);
}

void STopCtrlSetupDialogEventListener::OnApplied(IListSelectDialog*) {
    std::vector<int32_t> now;
    IDialogHost& host = DialogHost();
    host.GetTopControlIds(now);
    // The mask alone misses a change of order: moving {5, 2, 1, 9} to {2, 5, 1, 9} keeps 0x226,
    // and only the comparison with the player's present list shows it.
    if (!(mask == initialMask && chosen == now)) host.SetTopControlIds(chosen);
    // Emptied for the next Done; ids left behind would keep their old places, because
    // AppendSetupId does not move an id it already holds.
    chosen.clear();
}

// The list and the mask are replaced before Rebuild, since Fill reads the list. initialMask keeps
// the state from opening.
void STopCtrlSetupDialogEventListener::OnDefaultsApplied(IListSelectDialog* chooser) {
    ids = DefaultIds();
    mask = SetupMaskOf(ids);
    // Rebuild refills the rows from the defaults and counts as activity.
    chooser->Rebuild();
}

// ---- The DSP buttons ----------------------------------------------------------------

SDspCtrlSetupDialogEventListener::SDspCtrlSetupDialogEventListener() {
    DialogHost().GetDspButtons(buttons);
    initialMask = mask = SetupShownMask(buttons);
}

void SDspCtrlSetupDialogEventListener::OnCreated(IListSelectDialog* chooser) {
    SetSetupTitle(chooser, "DLG_STGS__DSP_TITLE", "DLG_UI_THEME__BUTTON_TITLE");
}

void SDspCtrlSetupDialogEventListener::Fill(IListSelectDialog* chooser, int32_t&) {
    chooser->RemoveAllEntries();
    IDialogHost& host = DialogHost();
    std::vector<int32_t> listed;
    for (const util::SDspButtonRecord& b : buttons) {
        if (std::find(listed.begin(), listed.end(), b.id) != listed.end()) continue;
        listed.push_back(b.id);
        // The string must outlive the call below, which gets a pointer into it.
        const std::string image = host.GetDspButtonImage(b.id);
        AddSetupEntry(chooser, b.id, host.GetDspButtonName(b.id),
                      image.empty() ? nullptr : image.c_str(), b.optional == 0);
    }
}

// Switched-off rows are noted too, since their place in the order is written back as well.
void SDspCtrlSetupDialogEventListener::Reported(int32_t id, bool) { order.push_back(id); }

void SDspCtrlSetupDialogEventListener::OnApplied(IListSelectDialog*) {
    // Every button once, in the order the rows were left in, the
    // switched-off ones optional; a button no row reported keeps its place
    // at the end as it was, so that none is lost.
    std::vector<util::SDspButtonRecord> list;
    // Looks at the list as it grows, so repeats in the order or in the buttons are written once.
    const auto held = [&list](int32_t id) {
        return std::any_of(list.begin(), list.end(),
                           [id](const util::SDspButtonRecord& r) { return r.id == id; });
    };
    // With buttons 1, 2 and 3, an order of {3, 1} and only bit 3 set, the list becomes 3 shown, 1
    // optional, then 2 unchanged.
    for (int32_t id : order) {
        if (held(id)) continue;
        const auto b = std::find_if(buttons.begin(), buttons.end(),
                                    [id](const util::SDspButtonRecord& r) { return r.id == id; });
        if (b == buttons.end()) continue;
        util::SDspButtonRecord copy = *b;
        copy.optional = (mask & SetupBitOf(id)) == 0 ? 1 : 0;
        list.push_back(copy);
    }
    for (const util::SDspButtonRecord& b : buttons)
        if (!held(b.id)) list.push_back(b);
    order.clear();
    DialogHost().SetDspButtons(list);
}

void SDspCtrlSetupDialogEventListener::OnDefaultsApplied(IListSelectDialog* chooser) {
    DialogHost().GetDefaultDspButtons(buttons);
    mask = SetupShownMask(buttons);
    chooser->Rebuild();
}

// ---- Opening them -------------------------------------------------------------------

IListSelectDialog* STopCtrlSetupDialogEventListener::ShowChooser() {
    // Asked first, so that the player's list is not fetched and no listener is made for a chooser
    // that cannot open.
    if (DialogHost().IsUISuspended()) return nullptr;
    std::vector<int32_t> ids;
    DialogHost().GetTopControlIds(ids);
    return OpenChooser(ControlSetupChooser(), new STopCtrlSetupDialogEventListener(ids));
}

IListSelectDialog* SDspCtrlSetupDialogEventListener::ShowChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    return OpenChooser(ControlSetupChooser(), new SDspCtrlSetupDialogEventListener());
}

// ---- The recording set-up -----------------------------------------------------------

namespace {
SRecordSetupDialogEventListener::Maker g_recordSetupMaker = nullptr;
}  // namespace

void SRecordSetupDialogEventListener::SetMaker(Maker maker) { g_recordSetupMaker = maker; }

IListSelectDialog* SRecordSetupDialogEventListener::ShowChooser() {
    if (DialogHost().IsUISuspended()) return nullptr;
    const SChooserSetup s = {"RECORDING-SETUP",
                             "DLG_STGS__TITLE",
                             false,
                             IListSelectDialog::kModeSingle,
                             false,
                             true,
                             {IDialogWindow::kButtonCancel}};
    // The maker runs only after the suspended check, and a maker that returns null counts as none:
    // the plain listener takes its place.
    SRecordSetupDialogEventListener* listener =
        g_recordSetupMaker != nullptr ? g_recordSetupMaker() : nullptr;
    return OpenChooser(s, listener != nullptr ? listener : new SRecordSetupDialogEventListener());
}

}  // namespace ovix::mp

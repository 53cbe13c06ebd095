/*
 * Shows a list of entries as rows in a dialog window and reports taps, switch changes and the
 * final selection to one owned listener. Parameters, title and saved selection live in the window
 * data, so a chooser made later on the same data can pick them up, while the entries belong to the
 * dialog object. CreateWindow sets up the button bar and the empty-list label, and Build asks the
 * listener to fill the list, which adds rows through AppendEntry and AddEntry. Rows keep raw
 * pointers to entries, so they have to go before the entries do. Static callbacks find their way
 * back to the chooser from the pressed item, and Apply sends the result before closing.
 */
#include "ui/dialogs/list_chooser.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "ovixgfx/button.h"
#include "ovixgfx/device.h"
#include "ovixgfx/gui.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "uikit/screen_layout.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

using ui::IListSelectDialog;
using Entry = IListSelectDialog::Entry;

constexpr const char* kEmptyKey = "TXT__LIST_EMPTY";
constexpr const char* kUnknownKey = "LBL__UNKNOWN";
// Records past the eighth in a kind-1 chooser's parameters are dropped when CreateWindow copies
// them to the bar.
constexpr std::size_t kMaxBarButtons = 8;
// The value text size descriptions take unless the parameters give one.
constexpr int32_t kValueTextSize = 16;
constexpr float kEmptyLabelColour[4] = {1.0f, 1.0f, 0.8000001f, 1.0f};

// Row panels carry an SEntryInfo that names their chooser directly; an item without one is
// resolved through the dialog it belongs to. Null comes back when neither way leads to a chooser.
ListSelectDialog* ChooserOf(ovix::gfx::IRenderable* item) {
    if (item == nullptr) return nullptr;
    if (auto* info = dynamic_cast<ListSelectDialog::SEntryInfo*>(item->GetUserData()))
        return info->chooser;
    return IDialogWindow::FromObjectAs<ListSelectDialog>(item);
}

ListSelectDialog::SEntryInfo* InfoOf(ovix::gfx::IRenderable* item) {
    return item != nullptr ? dynamic_cast<ListSelectDialog::SEntryInfo*>(item->GetUserData())
                           : nullptr;
}

// Shows a state on an entry's switch and keeps the entry's flag with it.
void SetSwitch(Entry* e, bool state) {
    e->selected = state;
    if (e->switchItem != nullptr) e->switchItem->SetValue(state ? 1 : 0, 0);
}

void Haptic() { DialogHost().HapticFeedback(); }

}  // namespace

}  // namespace ovix::mp

namespace ovix::mp::ui {

// The parameters own both objects. The listener's subscriptions go first, so that the host holds
// none for an object already destroyed.
IListSelectDialog::SParams::~SParams() {
    if (userObject != nullptr) userObject->Destroy();
    if (listener != nullptr) {
        DialogHost().UnsubscribeAll(listener);
        listener->Destroy();
    }
}

void IListSelectDialog::SParams::SetPlainButtons(const std::vector<uint32_t>& types) {
    buttons = IDialogWindow::PlainButtons(types);
}

// The entry joins entries_ before its row is made, because the row stores its address. Growing the
// vector moves the unique_ptrs and not the entries, so those addresses stay valid. If the row
// fails, the entry just added is the last one and is taken off again, which requires AddEntry to
// leave entries_ alone.
ListView::ListEntry* IListSelectDialog::AppendEntry(std::unique_ptr<Entry> entry,
                                                    void* switch_params) {
    if (entry == nullptr) return nullptr;
    Entry* raw = entry.get();
    entries_.push_back(std::move(entry));
    ListView::ListEntry* row = AddEntry(raw, switch_params);
    if (row == nullptr) entries_.pop_back();
    return row;
}

// Takes ownership of the listener in every case: without parameters to hold it, it is destroyed at
// once. A caller must not delete it afterwards.
void IListSelectDialog::SetListener(IEventListener* listener) {
    SParams* p = GetParams();
    if (p == nullptr) {
        if (listener != nullptr) listener->Destroy();
        return;
    }
    // Setting the same listener again has to stop here, or the code below would destroy it and
    // then store the dead pointer.
    if (p->listener == listener) return;
    if (p->listener != nullptr) {
        DialogHost().UnsubscribeAll(p->listener);
        p->listener->Destroy();
    }
    p->listener = listener;
}

// The listener is attached before the window is created because CreateWindow and Build call it.
// When creation fails the chooser is destroyed here, so after a false answer the caller must not
// touch it.
bool IListSelectDialog::OpenWith(IEventListener* listener) {
    SetListener(listener);
    if (static_cast<IDialogWindow*>(this)->Create(DialogHost().GetDevice())) return true;
    Destroy();
    return false;
}

// Returns null while the UI is suspended or when showing the dialog fails. With open_now false the
// window is not opened yet, which leaves the caller time to change the parameters first, as
// OpenList does.
IListSelectDialog* IListSelectDialog::Create(int32_t kind, bool open_now, const char* window_id,
                                             const char* title_key) {
    if (DialogHost().IsUISuspended()) return nullptr;
    ListSelectDialog::SCreateParams params;
    params.kind = kind;
    params.windowId = window_id;
    params.titleKey = title_key;
    auto* chooser = new ListSelectDialog(nullptr, params);
    if (open_now && ShowDialog(chooser) == nullptr) return nullptr;
    return chooser;
}

// Uses kind 1 because CreateWindow reads the parameters' buttons for that kind alone. The listener
// is given up by the caller even on failure: it is destroyed here if no chooser could be made, and
// otherwise handled by OpenWith.
IListSelectDialog* IListSelectDialog::OpenList(const char* title_key, bool multiple,
                                               IEventListener* listener) {
    IListSelectDialog* chooser = Create(1, false, nullptr, title_key);
    if (chooser == nullptr) {
        if (listener != nullptr) listener->Destroy();
        return nullptr;
    }
    if (SParams* p = chooser->GetParams()) {
        p->multiple = multiple;
        p->mode = kModeList;
        p->SetPlainButtons({kButtonCancel, kButtonUndo, kButtonDone});
    }
    return chooser->OpenWith(listener) ? chooser : nullptr;
}

}  // namespace ovix::mp::ui

namespace ovix::mp {

ListSelectDialog::CWindowData::~CWindowData() = default;

// Data handed in is used as it stands, and the creation parameters are then ignored. Otherwise new
// data is filled from them.
ListSelectDialog::ListSelectDialog(IGUIWindowData* data, const SCreateParams& params) {
    if (auto* given = dynamic_cast<CWindowData*>(data)) {
        SetWindowData(given, 1);
        return;
    }
    auto* made = new (std::nothrow) CWindowData();
    if (made == nullptr) {
        // Nothing to reopen this chooser on.
        if (CDialogStack* stack = DialogHost().GetDialogStack()) stack->Remove(this);
        return;
    }
    if (params.windowId != nullptr) {
        made->windowId = params.windowId;
    } else {
        // The longest id is 11 characters of prefix, 11 for the lowest int32_t and the closing
        // bracket, 23 in all, so 32 bytes hold it with its terminator. Kind 1 gives LIST-SEL-T[1],
        // and choosers of the same kind opened without an id share it.
        char id[32];
        std::snprintf(id, sizeof(id), "LIST-SEL-T[%d]", params.kind);
        made->windowId = id;
    }
    if (params.titleKey != nullptr) made->titleKey = params.titleKey;
    made->kind = params.kind;
    SetWindowData(made, 0);
}

ListSelectDialog::~ListSelectDialog() {
    // Has to run while entries_ still holds the flags; the result goes to the window data for the
    // next chooser built on it.
    SaveSelection();
    fastScroll_.reset();
    ForgetRows();
    // The rows' switches hold the entries' flags: the rows go first.
    if (listView_ != nullptr) listView_->RemoveAllEntries();
    entries_.clear();
}

void ListSelectDialog::ForgetRows() {
    // A held row stays with the GUI manager until its press ends, also
    // scrolled out of the view: each row, not the view's layer.
    if (listView_ == nullptr) return;
    for (ListView::ListEntryBase* row : listView_->Entries())
        if (row != nullptr) ForgetOwner(row->rowLayer, this);
}

// Passed to InitWindow as the way to make a chooser again from its window data. Data of another
// type gives null.
IDialogWindow* ListSelectDialog::CreateFromWindowData(IGUIWindowData* data) {
    auto* d = dynamic_cast<CWindowData*>(data);
    if (d == nullptr) return nullptr;
    SCreateParams params;
    params.kind = d->kind;
    return new ListSelectDialog(d, params);
}

ui::IListSelectDialog::SParams* ListSelectDialog::GetParams() {
    CWindowData* d = Data();
    return d != nullptr ? &d->params : nullptr;
}

int32_t ListSelectDialog::GetKind() {
    CWindowData* d = Data();
    return d != nullptr ? d->kind : 0;
}

uint32_t ListSelectDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    // Worked out before the base handler runs, since that handler may delete this dialog. After
    // it, members are touched only for an answered title tap.
    const bool title_tap =
        event != nullptr && event->type == kWindowMessage && event->params[0] == kTitleTapCode;
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    // A closed event deleted this dialog.
    if (answer != 0 && title_tap)
        if (IEventListener* l = Listener()) l->OnTitleTapped(this);
    return answer;
}

bool ListSelectDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // Emptied first so that a second call does not append to the earlier buttons. The bar passed
    // to InitWindow points into this vector, so it must not grow once that pointer is taken.
    bar_.clear();
    if (d->kind == 1) {
        for (const SButtonDesc& given : d->params.buttons) {
            if (bar_.size() == kMaxBarButtons) break;
            SButtonDesc b = given;
            // Standard handlers fill in only where the record brings none, so a caller can
            // replace, for example, what Done does. A type not named in the switch keeps a null
            // handler.
            if (b.onPress == nullptr) {
                switch (b.type) {
                    case kButtonCancel:
                        b.onPress = &OnCancelButton;
                        break;
                    case kButtonDone:
                        b.onPress = &OnDoneButton;
                        break;
                    case kButtonUndo:
                        b.onPress = &OnUndoButton;
                        break;
                    case kButtonSelectAll:
                        b.onPress = &OnSelectAllButton;
                        break;
                    case kButtonLookup:
                        b.onPress = &OnLookupButton;
                        break;
                    case kButtonSearch:
                        b.onPress = &OnSearchButton;
                        break;
                    default:
                        break;
                }
            }
            // The second action of a button has defaults for lookup and search only.
            if (b.onPress2 == nullptr) {
                if (b.type2 == kButtonLookup) b.onPress2 = &OnLookupButton;
                if (b.type2 == kButtonSearch) b.onPress2 = &OnSearchButton;
            }
            bar_.push_back(b);
        }
    } else {
        SButtonDesc cancel, done;
        cancel.type = kButtonCancel;
        done.type = kButtonDone;
        bar_.push_back(cancel);
        bar_.push_back(done);
    }
    // A kind-1 chooser without records has an empty bar, not the default.
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    // Copies, so the pointers given to InitWindow do not depend on the strings in the window data
    // staying unchanged. An empty title is passed as null.
    const std::string window_id = d->windowId;
    const std::string title = d->titleKey;
    if (!InitWindow(window_id.c_str(), title.empty() ? nullptr : title.c_str(), &bar,
                    &CreateFromWindowData))
        return false;
    // The empty-list notice.
    ovix::gfx::IGUIManager* gui = device_ != nullptr ? device_->GetGUIManager() : nullptr;
    auto* label = dialogs::NewItem<ovix::gfx::IGUITextLabel>(gui, ovix::gfx::CLSID_GUITextLabel);
    if (label != nullptr) {
        label->SetName("Lbl[NM-ENTRIES]");
        if (ovix::gfx::IGUIFont* font = gui->GetFont("FreeSansBold20")) label->SetFont(font);
        dialogs::TintBlended(label, kEmptyLabelColour);
        WText text =
            LocalizedText(d->params.emptyTextKey != nullptr ? d->params.emptyTextKey : kEmptyKey);
        util::MakeUpperWide(text);
        label->SetText(text.c_str(), static_cast<uint32_t>(text.length()), 0);
        const float* ts = label->GetTextSize();
        // The box is measured from the text, so this must follow SetFont and SetText, and Align
        // below needs the box in turn.
        label->SetBoxes(0, 0, label->GetTextWidth(), ts != nullptr ? ts[1] : 0);
        const float area[2] = {
            480.0f * dialogs::Stretch(0),
            static_cast<float>(CurrentDialogLayout().height) * dialogs::Stretch(1)};
        const float origin[2] = {0, 0};
        label->Align(ovix::gfx::ALIGN_HCENTER | ovix::gfx::ALIGN_VCENTER, area, origin);
        label->SetVisible(1);
        // The member is set only when the label really joined the window. AddEntry hides it once a
        // row has been made.
        if (dialogs::AddTo(window_->GetRoot(), label)) emptyLabel_ = label;
    }
    if (IEventListener* l = Listener()) l->OnCreated(this);
    // Asked after OnCreated, so the answer takes in whatever the listener did to the window there.
    return IsOpen();
}

// The order matters: Fill creates the entries, RestoreSelection then overrides their flags by
// position, and the fast scroll needs the final entry count. A missing list view still answers
// true.
bool ListSelectDialog::Build() {
    const bool existed = listView_ != nullptr;
    // Read before the view is created again below, so that a rebuild can return to the same place.
    const int32_t kept = existed ? listView_->GetTopIndex() : 0;
    ListView* view = EnsureListView();
    if (view == nullptr) return true;
    view->Create(clientLayer_, device_, DialogHost().GetDialogRowCount(), 0, 0);
    int32_t index = -1;
    if (IEventListener* l = Listener()) l->Fill(this, index);
    RestoreSelection();
    if (SParams* p = GetParams(); p != nullptr && p->fastScroll) ShowFastScroll();
    // A rebuild goes back to the kept top row and ignores the index from Fill. On a first build,
    // an index of 5 scrolls to row 5, and the untouched -1 leaves the view where it is.
    if (existed || index >= 0) view->SetTopIndex(existed ? kept : index, true);
    return true;
}

// Copies the flag to the switch and nothing else; the caller has already changed the flag.
// SetSwitch is the one that writes both.
void ListSelectDialog::ShowState(Entry* e) {
    if (e->switchItem != nullptr) e->switchItem->SetValue(e->selected ? 1 : 0, 0);
}

// Builds the row for an entry that the caller keeps alive for as long as the row exists. Null
// means no row was made, and AppendEntry then drops the entry.
ListView::ListEntry* ListSelectDialog::AddEntry(Entry* entry, void* switch_params) {
    SParams* p = GetParams();
    ListView* view = EnsureListView();
    if (entry == nullptr || p == nullptr || view == nullptr) return nullptr;
    // showSwitch wins over every reason to leave the switch out: a kModeSingle entry with
    // showSwitch gets one. With noControls it is still removed again further down.
    const bool wants_switch =
        !((p->mode == kModeSingle || p->noControls || entry->hideSwitch) && !entry->showSwitch);
    auto row = std::make_unique<IListViewDialog::ListEntry>();
    // On failure the unique_ptr deletes the half-made row.
    if (!row->Create(view, entry->icon.empty() ? nullptr : entry->icon.c_str()) ||
        !row->CreateNameLabel() || !row->CreateDescLabel())
        return nullptr;
    row->owner = this;
    if (wants_switch) {
        row->AddSwitch(&OnEntrySwitched, switch_params, this);
        if (row->icon != nullptr) dialogs::TintBlended(row->icon, entry->iconTint);
    }
    const bool has_description = !entry->description.empty();
    // Clearing the pointer matters as much as removing the child: the code below takes a null
    // control to mean that the row has no switch.
    auto drop = [&](auto*& child) {
        if (child == nullptr) return;
        if (row->rowLayer->Remove(child) == 0) child->Release();
        child = nullptr;
    };
    // Without a description the name is shown in the description label, so the name label is not
    // needed. The font, tint and text code below follows the same swap.
    if (!has_description) drop(row->firstLabel);
    if (p->noControls) drop(row->control);
    // The row's own text, which the in-list search reads.
    std::string name = entry->name;
    if (name.empty() && !has_description) name = util::Texts().GetLocalizedText(kUnknownKey);
    row->text = util::WideFromUtf8(name.c_str());
    // Applies to rows that show a lone name. Bold with size 0 asks for FreeSansBold16, and size 20
    // without bold asks for FreeSans20.
    if (!has_description && (p->descriptionSize != 0 || p->boldDescription)) {
        char font[32];
        std::snprintf(font, sizeof(font), "%s%d", p->boldDescription ? "FreeSansBold" : "FreeSans",
                      p->descriptionSize != 0 ? p->descriptionSize : kValueTextSize);
        ovix::gfx::IGUIManager* gui = device_ != nullptr ? device_->GetGUIManager() : nullptr;
        if (ovix::gfx::IGUIFont* f = gui != nullptr ? gui->GetFont(font) : nullptr)
            row->description->SetFont(f);
    }
    auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(row->control);
    if (sw != nullptr) {
        // The button gets the address of the entry's flag, which is why the rows must be removed
        // before entries_ is cleared.
        if (auto* button = dynamic_cast<ovix::gfx::IGUIButton*>(sw))
            button->BindFlag(&entry->selected);
        sw->SetValue(entry->selected ? 1 : 0, 0);
        if (entry->hideSwitch) sw->SetVisible(0);
        entry->switchItem = sw;
    }
    ovix::gfx::IRenderable* shown_name =
        has_description ? static_cast<ovix::gfx::IRenderable*>(row->firstLabel) : row->description;
    // The accent colour marks the selected entry at the time the row is made; nothing in this
    // method updates it later.
    const bool accent = p->mode != kModeList && entry->selected && !entry->showSwitch;
    dialogs::TintRgb(shown_name, accent ? dialogs::ThemeAccent() : GetThemeStoreTextColour());
    auto* panel = dynamic_cast<ovix::gfx::IGUIItem*>(row->panel);
    if (panel != nullptr) panel->SetUserData(new SEntryInfo(this, entry));
    // A button without a hold time counts every press as long (at rest it
    // already answers so): the rows tell a tap from a long press by the
    // standard hold time.
    for (ovix::gfx::IGUIItem* item : {panel, sw})
        if (auto* button = dynamic_cast<ovix::gfx::IGUIButton*>(item))
            if (button->IsLongPress()) button->SetHoldTime(kLongPressMs, nullptr);
    // Decides who answers a press. In kModeList the panel reports through OnEntryEvent and the
    // switch keeps OnEntrySwitched. In kModeSingle the panel chooses through OnEntryChosen. In the
    // other modes the panel uses OnEntryEvent and the switch OnEntryChosen. With noControls the
    // panel gets no callback.
    if (!p->noControls && panel != nullptr) {
        if (p->mode == kModeList) {
            panel->SetValueCallback(&OnEntryEvent);
        } else {
            if (sw != nullptr) {
                const bool visible = p->mode == kModeSwitch || entry->showSwitch;
                sw->SetVisible(visible ? 1 : 0);
                // OnEntryChosen finds the entry through the item's SEntryInfo, so a switch that
                // calls it needs one of its own besides the panel's.
                if (p->mode == kModeSwitch) sw->SetUserData(new SEntryInfo(this, entry));
            }
            // With noTap neither callback is set here, so the switch stays with OnEntrySwitched.
            if (!entry->noTap) {
                if (p->mode == kModeSingle) {
                    panel->SetValueCallback(&OnEntryChosen);
                } else {
                    panel->SetValueCallback(&OnEntryEvent);
                    if (sw != nullptr) sw->SetValueCallback(&OnEntryChosen);
                }
            }
        }
    }
    if (p->sortButtons) row->AddSortButton();
    if (p->markers) row->AddMarker();
    IListViewDialog::ListEntry* made = row.release();
    if (has_description)
        SetEntryTexts(made, entry->name.c_str(), entry->description.c_str());
    else
        SetEntryTexts(made, "", name.c_str());
    // SetEntryTexts keeps a non-empty name as the row's text; an empty one
    // leaves the text set above.
    if (emptyLabel_ != nullptr) emptyLabel_->SetVisible(0);
    if (p->switchesDisabled && sw != nullptr) sw->SetEnabled(0);
    return made;
}

// Reports each entry as selected or not, then OnApplied once, then closes. With sort buttons the
// rows are walked instead of entries_, and only the id calls are made: if ids 7, 8, 9 now stand as
// 9, 7, 8 with 8 selected, the listener hears 9 and 7 not selected, then 8 selected.
void ListSelectDialog::Apply(bool from_tap) {
    SParams* p = GetParams();
    IEventListener* l = Listener();
    if (l != nullptr && p != nullptr) {
        if (p->sortButtons && listView_ != nullptr) {
            // The order the user left the rows in.
            for (ListView::ListEntryBase* base : listView_->Entries()) {
                auto* row = dynamic_cast<ListView::ListEntry*>(base);
                auto* panel = row != nullptr ? row->panel : nullptr;
                SEntryInfo* info = InfoOf(panel);
                // Rows that carry no entry have nothing to report.
                if (info == nullptr || info->entry == nullptr) continue;
                if (info->entry->selected)
                    l->OnIdSelected(this, info->entry->id);
                else
                    l->OnIdNotSelected(this, info->entry->id);
            }
        } else {
            for (const auto& e : entries_) {
                if (e->selected) {
                    l->OnEntrySelected(this, e.get());
                    l->OnIdSelected(this, e->id);
                } else {
                    l->OnEntryNotSelected(this, e.get());
                    l->OnIdNotSelected(this, e->id);
                }
            }
        }
        l->OnApplied(this);
    }
    // keepOpen holds for a tap on an entry; the Done button passes false and closes regardless.
    if (from_tap && p != nullptr && p->keepOpen) return;
    Close(true);
}

// Has three outcomes. A click event is only reported. In multi-select mode the new value is
// reported and no other entry changes. Otherwise, and also without a listener, this entry becomes
// the single selected one and is applied at once.
void ListSelectDialog::OnEntryChosen(int32_t value, ovix::gfx::IRenderable* item) {
    dialogs::ReleasePressed(item);
    SEntryInfo* info = InfoOf(item);
    if (info == nullptr || info->chooser == nullptr || info->entry == nullptr) return;
    ListSelectDialog* c = info->chooser;
    Entry* entry = info->entry;
    if (IEventListener* l = c->Listener()) {
        if (util::IsClickEvent(dynamic_cast<ovix::gfx::IGUIItem*>(item))) {
            l->OnEntryClicked(c, entry);
            l->OnIdClicked(c, entry->id);
            return;
        }
        if (DialogHost().IsMultiSelectMode()) {
            if (value == 1) {
                l->OnEntrySelected(c, entry);
                l->OnIdSelected(c, entry->id);
            } else {
                l->OnEntryNotSelected(c, entry);
                l->OnIdNotSelected(c, entry->id);
            }
            return;
        }
    }
    for (const auto& e : c->entries_) SetSwitch(e.get(), false);
    SetSwitch(entry, true);
    // Apply may close the chooser, so nothing after it uses the chooser or the entry.
    c->Apply(true);
    Haptic();
}

// Tells the listener about a press without changing the selection. An item for which IsClickEvent
// is true goes to OnEntryAction here, while OnEntryChosen sends the same case to OnEntryClicked.
void ListSelectDialog::OnEntryEvent(int32_t, ovix::gfx::IRenderable* item) {
    dialogs::ReleasePressed(item);
    SEntryInfo* info = InfoOf(item);
    if (info != nullptr && info->chooser != nullptr && info->entry != nullptr) {
        if (IEventListener* l = info->chooser->Listener()) {
            if (util::IsClickEvent(dynamic_cast<ovix::gfx::IGUIItem*>(item))) {
                l->OnEntryAction(info->chooser, info->entry);
            } else {
                l->OnEntryClicked(info->chooser, info->entry);
                l->OnIdClicked(info->chooser, info->entry->id);
            }
        }
    }
    Haptic();
}

void ListSelectDialog::OnEntrySwitched(int32_t value, ovix::gfx::IRenderable* item) {
    auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(item);
    if (c == nullptr) c = ChooserOf(item);
    SParams* p = c != nullptr ? c->GetParams() : nullptr;
    if (p == nullptr) return;
    Entry* entry = nullptr;
    // The entry is found by its switch pointer, which AddEntry stored, so no user data is needed
    // on the switch.
    for (const auto& e : c->entries_)
        if (e->switchItem == item) entry = e.get();
    int32_t state = value;
    // With choiceRequired a switch cannot be turned off by a press: value 0 puts it back on and
    // the listener is told state 1. Other entries are not checked, even when multiple is set.
    // Without multiple, turning B on turns A off.
    if (state == 0 && p->choiceRequired) {
        if (entry != nullptr)
            SetSwitch(entry, true);
        else if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(item))
            sw->SetValue(1, 0);
        state = 1;
    } else if (state != 0 && !p->multiple) {
        for (const auto& e : c->entries_)
            if (e.get() != entry) SetSwitch(e.get(), false);
    }
    if (IEventListener* l = c->Listener(); l != nullptr && entry != nullptr)
        l->OnEntrySwitched(c, entry, state);
    Haptic();
}

// Closes without Apply, so the listener receives no selection calls from here.
void ListSelectDialog::OnCancelButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button)) c->Close(true);
    Haptic();
}

void ListSelectDialog::OnDoneButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button)) c->Apply(false);
    Haptic();
}

void ListSelectDialog::OnUndoButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button);
    IEventListener* l = c != nullptr ? c->Listener() : nullptr;
    if (l != nullptr) {
        // With multiple, the listener is asked per entry, and each state starts as the present
        // one, so an entry it does not answer for stays as it is.
        if (c->GetParams()->multiple) {
            for (const auto& e : c->entries_) {
                uint8_t state = e->selected ? 1 : 0;
                l->GetDefaultState(c, e->id, state);
                SetSwitch(e.get(), state != 0);
            }
        } else {
            // The listener gets the first selected id, or 0 when none is selected, and may replace
            // it. With ids 3 and 5 and 5 selected, an answer of 3 turns 3 on and 5 off. An id that
            // no entry has turns all of them off.
            int64_t id = 0;
            for (const auto& e : c->entries_)
                if (e->selected) {
                    id = e->id;
                    break;
                }
            l->GetDefaultChoice(c, id);
            for (const auto& e : c->entries_) SetSwitch(e.get(), e->id == id);
        }
        l->OnDefaultsApplied(c);
    }
    Haptic();
}

void ListSelectDialog::OnSelectAllButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button);
    if (c != nullptr && c->Data() != nullptr) {
        // The toggle goes by a flag in the window data and not by the switches: after a press that
        // turned all on, the next turns all off, whatever was changed by hand in between.
        c->Data()->allSelected = c->Data()->allSelected != 0 ? 0 : 1;
        for (const auto& e : c->entries_) SetSwitch(e.get(), c->Data()->allSelected != 0);
    }
    Haptic();
}

// Opens the lookup without a text callback, so unlike OnSearchButton it does not lead to the
// listener's OnLookupText.
void ListSelectDialog::OnLookupButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button))
        c->OpenLookup(nullptr, c, 1);
    Haptic();
}

void ListSelectDialog::OnSearchButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    if (auto* c = IDialogWindow::FromObjectAs<ListSelectDialog>(button)) c->Lookup();
    Haptic();
}

void ListSelectDialog::Lookup() {
    IEventListener* l = Listener();
    if (l == nullptr) return;
    std::string text;
    // The starting text is fetched before the lookup opens and put into the keyboard afterwards;
    // an empty one leaves the keyboard as it opened.
    l->GetLookupText(this, text);
    OpenLookup(&OnLookupText, this, 0);
    if (!text.empty()) {
        const WText wide = util::WideFromUtf8(text.c_str());
        // The cast relies on WText storing 16-bit units, since the length is passed on unchanged.
        const std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
        DialogHost().SetKeyboardText(units.c_str());
    }
}

// The untyped pointer is the chooser that Lookup passed along, so it must still exist when text
// arrives. Null text reaches the listener as an empty string.
void ListSelectDialog::OnLookupText(const char* text, void* chooser) {
    auto* c = static_cast<ListSelectDialog*>(chooser);
    if (c == nullptr) return;
    if (IEventListener* l = c->Listener()) l->OnLookupText(c, text != nullptr ? text : "");
}

// Changes the first entry with this id and no other, even when multiple is not set, and does not
// call the listener. An unknown id does nothing.
void ListSelectDialog::SetEntrySelected(int64_t id, bool state) {
    for (const auto& e : entries_)
        if (e->id == id) {
            SetSwitch(e.get(), state);
            return;
        }
}

void ListSelectDialog::ShowFastScroll() {
    // A slider that already exists is kept, so repeated builds do not make a second one.
    if (fastScroll_ != nullptr || listView_ == nullptr || window_ == nullptr) return;
    const SListDialogMakers& makers = ListDialogMakers();
    // Without the widgets area's makers (a bare dialogs build) there is no slider.
    if (makers.fastScroll == nullptr) return;
    fastScroll_.reset(makers.fastScroll(device_, window_->GetRoot(), listView_));
    if (fastScroll_ == nullptr) return;
    // Below kFastScrollEntries the slider is made but not shown from here.
    if (!fastScroll_->IsShown() && entries_.size() >= kFastScrollEntries) fastScroll_->Show(true);
}

// Same order as in the destructor: the GUI manager lets go of the rows, the rows go, and then the
// entries they point to.
void ListSelectDialog::RemoveAllEntries() {
    ForgetRows();
    if (ListView* view = EnsureListView()) view->RemoveAllEntries();
    entries_.clear();
}

// Takes ownership. An earlier object is destroyed unless it is the same one, and without
// parameters the new object is destroyed and null returned.
ui::IListSelectDialog::SParams* ListSelectDialog::SetUserObject(ovix::IDestroyable* object) {
    SParams* p = GetParams();
    if (p == nullptr) {
        if (object != nullptr) object->Destroy();
        return nullptr;
    }
    if (p->userObject != nullptr && p->userObject != object) p->userObject->Destroy();
    p->userObject = object;
    return p;
}

ovix::IDestroyable* ListSelectDialog::GetUserObject() {
    SParams* p = GetParams();
    return p != nullptr ? p->userObject : nullptr;
}

// Stores positions and not ids: with the first and third of three entries selected it keeps 0 and
// 2. The next Fill therefore has to add the entries in the same order. Choosers in kModeSingle or
// with noControls save nothing.
void ListSelectDialog::SaveSelection() {
    CWindowData* d = Data();
    if (d == nullptr || d->params.mode == kModeSingle || d->params.noControls) return;
    d->savedSelection.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->selected) d->savedSelection.insert(static_cast<int32_t>(i));
}

void ListSelectDialog::RestoreSelection() {
    CWindowData* d = Data();
    if (d == nullptr || d->params.mode == kModeSingle || d->params.noControls) return;
    // With nothing saved, the flags stay as Fill set them; otherwise every entry is overwritten,
    // including those Fill had selected.
    if (d->savedSelection.empty()) return;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        SetSwitch(entries_[i].get(), d->savedSelection.count(static_cast<int32_t>(i)) != 0);
    // The saved set is used once, so a later rebuild of the same chooser keeps the flags from its
    // own Fill.
    d->savedSelection.clear();
}

}  // namespace ovix::mp

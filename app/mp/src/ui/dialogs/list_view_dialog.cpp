/*
 * Keeps the shared working parts of a list dialog: a list view made on demand, a lookup bar that
 * searches it, and the guards and text helpers around them. OpenLookup builds the bar through the
 * installed makers and, unless the caller supplies a search, routes its text to FindInList, which
 * passes the dialog's state and list view to FindNext. The search state outlives the bar: closing
 * one only clears the widget pointer, so a reopened bar continues from the last text and match.
 */
#include "ui/dialogs/list_view_dialog.h"

#include <algorithm>
#include <new>
#include <string>

#include "ui/dialogs/dialog_host.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

// The builders are null until SetListDialogMakers copies a set in, so a builder is tested before
// it is called.
SListDialogMakers g_makers;

// The lookup bar's touched flag when a list dialog opens it.
constexpr bool kLookupTouched = true;
}  // namespace

PlayerUILock::PlayerUILock() { DialogHost().TakeUILock(); }
PlayerUILock::~PlayerUILock() { DialogHost().ReleaseUILock(); }

PlayerRMSRequest::PlayerRMSRequest() { DialogHost().AddRMSClient(); }
PlayerRMSRequest::~PlayerRMSRequest() { DialogHost().RemoveRMSClient(); }

void SetListDialogMakers(const SListDialogMakers& makers) { g_makers = makers; }
const SListDialogMakers& ListDialogMakers() { return g_makers; }

IListViewDialog::~IListViewDialog() {
    if (lookup_ != nullptr) {
        if (IDialogWindow* widget = lookup_->widget) {
            // Cleared before Close, so a call such as HideLookup arriving while the bar closes
            // finds no open bar.
            lookup_->widget = nullptr;
            // The widget outlives this dialog until its closed event: it
            // must not call back into it.
            widget->SetCloseCallback(nullptr, nullptr);
            widget->Close(true);
        }
        delete lookup_;
        lookup_ = nullptr;
    }
    delete listView_;
    listView_ = nullptr;
}

ListView* IListViewDialog::EnsureListView() {
    if (listView_ == nullptr) listView_ = new (std::nothrow) ListView();
    return listView_;
}

ListView* IListViewDialog::EnsureShownListView() {
    ListView* view = EnsureListView();
    if (view == nullptr) return nullptr;
    // Having rows stands for being laid out already. After a failed Create the view is kept, and
    // the next call tries again on it.
    if (view->Rows().empty() &&
        !view->Create(GetClientLayer(), GetDevice(), DialogHost().GetDialogRowCount(), 0, 0))
        return nullptr;
    return view;
}

IListViewDialog::SLookupState* IListViewDialog::OpenLookup(SearchCallback search, void* target,
                                                           int32_t mode) {
    // A second press of the lookup button closes the search.
    if (lookup_ != nullptr && lookup_->widget != nullptr) {
        // The search, target and mode of this call go unused; OnLookupClosed clears the widget
        // pointer.
        lookup_->widget->OnBack(true);
        return lookup_;
    }
    if (lookup_ == nullptr) lookup_ = new SLookupState();
    IDialogHost& host = DialogHost();
    ovix::gfx::IRenderableGroup* parent = host.GetLookupLayer();
    if (parent == nullptr) parent = host.GetDialogLayer();
    IDialogWindow* widget = nullptr;
    if (g_makers.lookup != nullptr)
        widget = g_makers.lookup(parent, search != nullptr ? search : &FindInList,
                                 target != nullptr ? target : this, kLookupTouched, mode != 0);
    if (widget != nullptr) {
        if (widget->Create(GetDevice())) {
            // Hooked up only once Create succeeds; a bar that fails is destroyed and null is
            // stored, so the next press builds a new one.
            widget->SetCloseCallback(&OnLookupClosed, this);
        } else {
            widget->Destroy();
            widget = nullptr;
        }
    }
    lookup_->widget = widget;
    return lookup_;
}

void IListViewDialog::HideLookup() {
    if (lookup_ != nullptr && lookup_->widget != nullptr) lookup_->widget->OnBack(true);
}

void IListViewDialog::FindInList(const char* text, void* dialog) {
    // The pointer must have been converted from an IListViewDialog*, as OpenLookup does with this;
    // one taken from a base class could be offset.
    auto* d = static_cast<IListViewDialog*>(dialog);
    if (d == nullptr) return;
    if (d->lookup_ == nullptr) d->lookup_ = new SLookupState();
    FindNext(d->lookup_, d->GetListView(), text, nullptr);
}

void IListViewDialog::OnLookupClosed(const SCloseInfo*, void* dialog) {
    auto* d = static_cast<IListViewDialog*>(dialog);
    if (d != nullptr && d->lookup_ != nullptr) d->lookup_->widget = nullptr;
}

void IListViewDialog::FindNext(SLookupState* state, ListView* view, const char* text,
                               ILookupListener* listener) {
    if (state == nullptr || view == nullptr) return;
    const WText wide = util::WideFromUtf8(text != nullptr ? text : "");
    if (!util::SameText(wide, state->text)) {
        state->text = wide;
        std::vector<WText> names;
        names.reserve(view->Entries().size());
        for (ListView::ListEntryBase* e : view->Entries()) {
            auto* entry = dynamic_cast<ListView::ListEntry*>(e);
            // An entry of another type adds an empty name, which keeps positions in names equal to
            // entry positions, as SetTopIndex needs.
            names.push_back(entry != nullptr ? entry->text : WText());
        }
        SearchListRows(names, wide, state->matches);
        state->current = state->matches.empty() ? -1 : 0;
    } else if (!state->matches.empty()) {
        // With three matches, current runs 0, 1, 2, then (2 + 1) % 3 gives 0 again.
        state->current = (state->current + 1) % static_cast<int32_t>(state->matches.size());
    }
    // Without a match current is -1: the list stays put and the listener is not told.
    if (state->current < 0 || state->current >= static_cast<int32_t>(state->matches.size())) return;
    view->SetTopIndex(state->matches[state->current].row, true);
    if (listener != nullptr) listener->OnTopRowChanged(view->GetTopIndex());
}

std::string SetupText(const char* key) { return util::Texts().GetLocalizedText(key); }

WText& GetLocalizedText(const char* key, WText& out) {
    out = WText();
    out = util::LocalizedWide(key);
    return out;
}

WText LocalizedText(const char* key) {
    WText out;
    // The reference is to the local, but the return type is a value, so the text is copied before
    // the local goes.
    return GetLocalizedText(key, out);
}

WText& ToFStringW(WText& out, const std::string& text) {
    out = text.empty() ? WText() : util::WideFromUtf8(text.c_str());
    return out;
}

}  // namespace ovix::mp

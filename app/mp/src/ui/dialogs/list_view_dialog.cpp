#include "ui/dialogs/list_view_dialog.h"

#include <algorithm>
#include <new>
#include <string>

#include "ui/dialogs/dialog_host.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

SListDialogMakers g_makers;

// The lookup bar's touched flag when a list dialog opens it.
constexpr bool kLookupTouched = true;
// A row is kept when it scores this share of the words' total length.
constexpr float kMatchShare = 0.8f;

// The best run of the word found in the name: at each name position that
// holds the word's first character, the characters of the word that follow
// one another there. The scan goes on after the character that ended a run,
// so "AB" in "AAB" is the run of one "A" only: the run from the first "A"
// stops at the second, and the "B" after it does not begin the word.
int32_t LongestRun(const WText& word, const WText& name) {
    const std::size_t wn = word.length(), nn = name.length();
    if (wn == 0 || nn == 0) return 0;
    const unsigned short* w = word.c_str();
    const unsigned short* n = name.c_str();
    std::size_t best = 0;
    for (std::size_t i = 0; i < nn && best < wn;) {
        if (n[i] != w[0]) {
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (run < wn && i + run < nn && n[i + run] == w[run]) ++run;
        best = std::max(best, run);
        i += run + 1;
    }
    return static_cast<int32_t>(best);
}

bool SameText(const WText& a, const WText& b) {
    return a.length() == b.length() && std::equal(a.c_str(), a.c_str() + a.length(), b.c_str());
}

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
    if (view->Rows().empty() &&
        !view->Create(GetClientLayer(), GetDevice(), DialogHost().GetDialogRowCount(), 0, 0))
        return nullptr;
    return view;
}

IListViewDialog::SLookupState* IListViewDialog::OpenLookup(SearchCallback search, void* target,
                                                           int32_t mode) {
    // A second press of the lookup button closes the search.
    if (lookup_ != nullptr && lookup_->widget != nullptr) {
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
    auto* d = static_cast<IListViewDialog*>(dialog);
    if (d == nullptr) return;
    if (d->lookup_ == nullptr) d->lookup_ = new SLookupState();
    FindNext(d->lookup_, d->GetListView(), text, nullptr);
}

void IListViewDialog::OnLookupClosed(const SCloseInfo*, void* dialog) {
    auto* d = static_cast<IListViewDialog*>(dialog);
    if (d != nullptr && d->lookup_ != nullptr) d->lookup_->widget = nullptr;
}

void SearchListRows(const std::vector<WText>& names, const WText& text,
                    std::vector<IListViewDialog::SLookupState::SMatch>& out) {
    out.clear();
    std::vector<WText> words;
    util::SplitWideAt(text, u' ', words);
    std::size_t total = 0;
    for (WText& w : words) {
        util::TrimW(w);
        util::MakeUpperWide(w);
        total += w.length();
    }
    words.erase(
        std::remove_if(words.begin(), words.end(), [](const WText& w) { return w.length() == 0; }),
        words.end());
    if (words.empty() || total == 0) return;
    // The share is taken as score times the reciprocal of the total, in
    // single precision, so that a score at the edge falls as the rule says.
    const float reciprocal = 1.0f / static_cast<float>(total);
    for (std::size_t row = 0; row < names.size(); ++row) {
        WText name = names[row];
        util::MakeUpperWide(name);
        int64_t score = 0;
        for (const WText& w : words) {
            score += LongestRun(w, name);
            if (SameText(w, name)) score += 1;
        }
        if (score > 0 && static_cast<float>(score) * reciprocal >= kMatchShare)
            out.push_back({static_cast<float>(score), static_cast<int32_t>(row)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
}

void IListViewDialog::FindNext(SLookupState* state, ListView* view, const char* text,
                               ILookupListener* listener) {
    if (state == nullptr || view == nullptr) return;
    const WText wide = util::WideFromUtf8(text != nullptr ? text : "");
    if (!SameText(wide, state->text)) {
        state->text = wide;
        std::vector<WText> names;
        names.reserve(view->Entries().size());
        for (ListView::ListEntryBase* e : view->Entries()) {
            auto* entry = dynamic_cast<ListView::ListEntry*>(e);
            names.push_back(entry != nullptr ? entry->text : WText());
        }
        SearchListRows(names, wide, state->matches);
        state->current = state->matches.empty() ? -1 : 0;
    } else if (!state->matches.empty()) {
        state->current = (state->current + 1) % static_cast<int32_t>(state->matches.size());
    }
    if (state->current < 0 || state->current >= static_cast<int32_t>(state->matches.size())) return;
    view->SetTopIndex(state->matches[state->current].row, true);
    if (listener != nullptr) listener->OnTopRowChanged(view->GetTopIndex());
}

WText& GetLocalizedText(const char* key, WText& out) {
    out = WText();
    out = util::WideFromUtf8(util::Texts().GetLocalizedText(key).c_str());
    return out;
}

WText LocalizedText(const char* key) {
    WText out;
    return GetLocalizedText(key, out);
}

WText& ToFStringW(WText& out, const std::string& text) {
    out = text.empty() ? WText() : util::WideFromUtf8(text.c_str());
    return out;
}

}  // namespace ovix::mp

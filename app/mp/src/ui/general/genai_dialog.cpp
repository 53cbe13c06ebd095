/*
 * Runs the window that turns a typed prompt into a play queue or a preset. An edited prompt is
 * built into a request with a cost estimate, Send posts it to the player under a fresh number, and
 * the result comes back through DeliverGenAIResult to whichever window is open. Account data takes
 * a separate path: the window registers itself as the receiver and SetAccount stores what arrives.
 * The handlers change only the window data and then call Rebuild, so the rows always follow from
 * the fields busy, resultShown, error, balance and cost.
 */
#include "ui/general/genai_dialog.h"

#include <json/json.h>

#include <new>
#include <string>

#include "online/install.h"
#include "online/remote_console.h"
#include "ovixgfx/label.h"
#include "player/core/player_instance.h"
#include "player/core/tasks_part.h"
#include "player/lists/lists_part.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/general/setup_dialog.h"
#include "util/text.h"

namespace ovix::mp::general {

namespace {

// The toolkit's colour escapes: green for a good outcome, light yellow for
// missing funds, red for a failure.
constexpr const char* kGenAiGreen = "|c|00FF00FF|e|";
constexpr const char* kGenAiYellow = "|c|FFFFCCFF|e|";
constexpr const char* kGenAiRed = "|c|FF0000FF|e|";

constexpr auto GenAiDialogOf = &IDialogWindow::FromObjectAs<CGenAIDialog>;

// The account (balance, model and key) comes from the console service: the
// query starts the console when needed, and its answer reaches the open
// window through the account hand-over. Without a console the balance stays
// unknown.
void QueryGenAiAccount() {
    if (CRConsoleMgr* console = online::GetRConsoleMgr()) console->QueryGenAIBalance();
}

// The number the last request sent carries (main thread). A window's data
// goes when it closes; the number outlives it, so that a new window's
// request never has the number of an earlier one still under way.
uint32_t g_lastRequestNumber = 0;

// Skips 0 when the counter wraps, since 0 is what a window's data holds before it has sent
// anything: after 4294967295 the first increment gives 0 and the second gives 1.
uint32_t NextRequestNumber() {
    if (++g_lastRequestNumber == 0) ++g_lastRequestNumber;
    return g_lastRequestNumber;
}

}  // namespace

// The account is asked for when the data is made, not when a window is, so a window made again
// around kept data shows the balance it already had.
CGenAIDialog::CWindowData::CWindowData(int32_t kind_in) : kind(kind_in) { QueryGenAiAccount(); }

CGenAIDialog::CGenAIDialog(CWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
    genai::SetAccountReceiver(this);
}

// The receiver is withdrawn here because the registration holds a bare pointer to this window. The
// progress display is taken down only if this window put it up.
CGenAIDialog::~CGenAIDialog() {
    genai::RemoveAccountReceiver(this);
    if (showingProgress_) HideProgress();
}

// Kept data wins over the parameters, so a window made again keeps its kind. Without parameters,
// or with a value outside the three kinds, a playlist is made: 2 stays a correction preset, while
// 3 or -1 becomes kPlaylist. The test relies on kPlaylist being the lowest kind and
// kCorrectionPreset the highest.
IDialogWindow* CGenAIDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* p = static_cast<const GenAIDialog::SParams*>(params);
    int32_t kind = p != nullptr ? p->value : genai::kPlaylist;
    if (kind < genai::kPlaylist || kind > genai::kCorrectionPreset) kind = genai::kPlaylist;
    return DialogOverNewData<CGenAIDialog, CWindowData>(kind);
}

IDialogWindow* CGenAIDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<CGenAIDialog, CWindowData>(data);
}

void CGenAIDialog::Register(bool on) {
    RegisterDialogClass(kWindowId, on ? &Construct : nullptr);
    // The script's opening of a kind: "dialog GenAIDialog::Show KIND".
    const ScriptDialogEntry open = [](const std::vector<int64_t>& a) {
        return GenAIDialog::Show(static_cast<int32_t>(a[0]));
    };
    RegisterScriptDialogEntry("GenAIDialog::Show", 1, on ? open : nullptr);
}

CGenAIDialog* CGenAIDialog::Open() {
    return dynamic_cast<CGenAIDialog*>(FindOpenDialog(kWindowId));
}

// Null both when no data is attached and when it is of another class, which is why the callers
// test the result before using it.
CGenAIDialog::CWindowData* CGenAIDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

// Lets the const methods read the data: Data() is not const, so the constness is cast away for the
// call and put back on the pointer returned.
static const CGenAIDialog::CWindowData* GenAiConstData(const CGenAIDialog& dialog) {
    return const_cast<CGenAIDialog&>(dialog).Data();
}

bool CGenAIDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    if (!InitWindowWithButtons(kWindowId, "DLG_GENAI__TITLE", {kButtonCancel},
                               &CreateFromWindowData) ||
        !IsOpen())
        return false;
    // The window opens with the plain title from its key; here it is replaced by one that names
    // the kind, in the form "title: preset(eq)" for an equaliser preset.
    std::string title = LocalizedUtf8("DLG_GENAI__TITLE") + ": ";
    switch (d->kind) {
        case genai::kEqPreset:
            title += LocalizedUtf8("LBL__PRESET") + "(" + LocalizedUtf8("LBL__EQ") + ")";
            break;
        case genai::kCorrectionPreset:
            title += LocalizedUtf8("LBL__PRESET") + "(" + LocalizedUtf8("LBL__FRC") + ")";
            break;
        default:
            title += LocalizedUtf8("LBL__PLL_QUEUE");
            break;
    }
    const WString wide = util::WideFromUtf8(title.c_str());
    SetTitleText(wide.c_str(), static_cast<int32_t>(wide.length()));
    return true;
}

// A balance equal to the cost is enough. The unknown balance of -1 fails even against a cost of 0.
// Once a result is shown nothing more can be sent until PromptEdited clears resultShown, so one
// estimate is not sent twice.
bool CGenAIDialog::CanSend() const {
    const CWindowData* d = GenAiConstData(*this);
    return d != nullptr && !d->resultShown && !d->busy && d->balance >= d->cost;
}

std::string CGenAIDialog::CostText() const {
    const CWindowData* d = GenAiConstData(*this);
    if (d == nullptr) return {};
    // An unknown balance counts as -1: sending waits for the account data.
    if (d->balance < d->cost)
        return kGenAiYellow + std::to_string(d->cost) + "\n" +
               LocalizedUtf8("DLG_GENAI_NO_FUND__TITLE");
    return (d->resultShown ? std::string(kGenAiGreen) : std::string()) + std::to_string(d->cost);
}

std::string CGenAIDialog::CostName() const {
    const CWindowData* d = GenAiConstData(*this);
    const bool final = d != nullptr && d->resultShown;
    return LocalizedUtf8("DLG_GENAI_COST__TITLE") + ", Tok (" +
           LocalizedUtf8(final ? "LBL__FINAL" : "LBL__ESTIMATE") + ")";
}

// Success is told from failure by the error text alone. The track count is read from the queue
// each time the row is built, not kept with the result, and stays -1 when the lists part or the
// queue can't be found.
std::string CGenAIDialog::ResultText() const {
    const CWindowData* d = GenAiConstData(*this);
    if (d == nullptr || !d->resultShown) return {};
    if (!d->error.empty()) return kGenAiRed + d->error;
    if (d->kind == genai::kPlaylist) {
        int64_t count = -1;
        if (CPlayerLists* player = GetRunningPlayerPart<CPlayerLists>())
            if (CPlayList* queue = player->FindPlayList(kListQueue, kQueueListId))
                count = queue->GetEntryCount();
        return kGenAiGreen + LocalizedUtf8("DLG_GENAI_NEW_QUEUE__TITLE") + " " +
               std::to_string(count);
    }
    return kGenAiGreen + LocalizedUtf8("DLG_GENAI_NEW_PRESET__TITLE");
}

// Makes all rows anew from the window data, so it can run again after each change. sendButton_ is
// cleared along with the rows because the button belongs to one of them and the cost row may not
// come back.
bool CGenAIDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    ListView* view = EnsureShownListView();
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    sendButton_ = nullptr;

    const std::string balanceName = LocalizedUtf8("DLG_GENAI_ACC_BALANCE__TITLE") + ", Tok";
    const std::string balance = d->balance < 0 ? "?" : std::to_string(d->balance);
    ListEntry* row =
        AddButtonEntry("button_new", balanceName.c_str(), balance.c_str(), &OnBalanceButton,
                       new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
    if (row == nullptr) return false;
    if (row->control != nullptr) row->control->SetEnabled(d->busy ? 0 : 1);

    const std::string promptName = LocalizedUtf8("DLG_GENAI_DESC_QUEUE__TITLE");
    row = AddButtonEntry("button_edit", promptName.c_str(), d->prompt.c_str(), &OnPromptButton,
                         new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
    if (row == nullptr) return false;
    if (row->control != nullptr) row->control->SetEnabled(d->busy ? 0 : 1);

    // After a failure the cost row is left out, so the way to try again is to edit the prompt,
    // which clears the error and makes a new estimate.
    if (!d->prompt.empty() && d->error.empty()) {
        const std::string name = CostName();
        const std::string text = CostText();
        row = AddButtonEntry("button_done", name.c_str(), text.c_str(), &OnSendButton,
                             new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
        if (row == nullptr) return false;
        sendButton_ = row->control;
        if (sendButton_ != nullptr) sendButton_->SetEnabled(CanSend() ? 1 : 0);
    }

    if (d->resultShown) {
        const std::string name = LocalizedUtf8("LBL__RESULT");
        const std::string text = ResultText();
        if (AddListEntry(name.c_str(), text.c_str(), &OnResultRow, nullptr) == nullptr)
            return false;
    } else if (d->busy) {
        // Only the ASCII letters are raised. The bytes of multi-byte UTF-8 characters lie outside
        // a to z and pass unchanged, so a translated text stays valid.
        std::string loading = LocalizedUtf8("NOTIFY__LOADING");
        for (char& c : loading)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Light yellow, bold, centred: the request runs.
        if (ListEntry* waiting = AddTextEntry((loading + " ...").c_str(), 18, true)) {
            const float colour[4] = {1.0f, 1.0f, 0.8f, 1.0f};
            dialogs::TintBlended(waiting->description, colour);
        }
    }

    // showingProgress_ keeps show and hide paired over repeated builds. If the bar can't be
    // created the flag stays false and the next build tries again; a new window over busy data
    // starts with false and so shows the bar itself.
    if (d->busy && !showingProgress_) {
        if (GetProgressBar() != nullptr || CreateProgressBar()) {
            ShowProgress();
            showingProgress_ = true;
        }
    } else if (!d->busy && showingProgress_) {
        HideProgress();
        showingProgress_ = false;
    }
    return true;
}

void CGenAIDialog::OnGenAIResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                                 bool success, uint32_t requestNumber) {
    CWindowData* d = Data();
    // A window that sent nothing waits for no result, and one that sent its
    // own waits for that one: another is the request of an earlier window,
    // closed while it ran.
    if (d == nullptr || !d->busy || requestNumber != d->requestNumber) return;
    d->busy = false;
    d->resultShown = true;
    // Widened before adding, as the sum can pass 32 bits: 4000000000 + 500000000 gives 4500000000
    // here, where a uint32_t sum would wrap to 205032704.
    d->cost = int64_t{promptUnits} + replyUnits;
    // A failure without a message gets a general one, because Build, ResultText and OnResultRow
    // take an empty error for success.
    if (!success) d->error = text.empty() ? LocalizedUtf8("NOTIFY__FAILED") : text;
    Rebuild();
    DialogHost().OnUserActivity();
}

// The model and key are stored first, even if the window has no data or the balance is the same.
// An unchanged balance skips the rebuild.
void CGenAIDialog::SetAccount(int64_t balance, const std::string& model, const std::string& key) {
    genai::SetModelAndKey(model, key);
    CWindowData* d = Data();
    if (d == nullptr || balance == d->balance) return;
    d->balance = balance;
    Rebuild();
    DialogHost().OnUserActivity();
}

void CGenAIDialog::PromptEdited(const std::string& text) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (!text.empty()) {
        d->prompt = text;
        genai::CostUnits units;
        // Only a playlist request carries the library and the id map. Without the lists part the
        // prompt is still built, from an empty library.
        if (d->kind == genai::kPlaylist) {
            Json::Value library;
            Json::Value replyTemplate;
            genai::TrackIdMap idMap;
            if (CPlayerLists* player = GetRunningPlayerPart<CPlayerLists>())
                player->BuildLibraryJson(library, replyTemplate, idMap);
            units = genai::BuildPlaylistPrompt(text, library, replyTemplate, idMap, d->request);
        } else {
            // The preset builder fills only the prompt, so the map is emptied here rather than
            // left to hold entries of another request.
            d->request.idMap.clear();
            units = genai::BuildPresetPrompt(text, d->request.prompt);
        }
        d->cost = static_cast<int64_t>(units.Total());
    } else {
        // Clearing the request as well as the prompt matters: Send tests the request's text, and
        // Build drops the cost row when the prompt is empty.
        d->prompt.clear();
        d->request = {};
        d->cost = 0;
    }
    // A text entry opened before sending may answer while the request runs. Dropping busy makes
    // OnGenAIResult ignore that request's result, and if a new one is sent, say 5 after 4, the
    // number keeps result 4 out.
    d->busy = false;
    d->resultShown = false;
    d->error.clear();
    Rebuild();
    DialogHost().OnUserActivity();
}

void CGenAIDialog::Send() {
    CWindowData* d = Data();
    // The request is tested apart from CanSend, which would allow an empty one: with balance 0 and
    // cost 0 it returns true.
    if (d != nullptr && !d->request.prompt.empty() && CanSend()) {
        if (CPlayerTasks* player = GetRunningPlayerPart<CPlayerTasks>()) {
            // The state and number are set before the request is posted, so its result finds the
            // window waiting whenever it arrives. Without the tasks part nothing changes and the
            // window does not become busy.
            d->busy = true;
            d->requestNumber = NextRequestNumber();
            player->PostGenAIRequest(d->request.prompt, d->request.idMap, d->kind,
                                     d->requestNumber);
            Rebuild();
            DialogHost().OnUserActivity();
        }
    }
    DialogHost().HapticFeedback();
}

void CGenAIDialog::OnBalanceButton(int32_t, ovix::gfx::IRenderable* button) {
    ListView::OnRowButton(0, button);
    QueryGenAiAccount();
    DialogHost().HapticFeedback();
}

void CGenAIDialog::OnPromptButton(int32_t, ovix::gfx::IRenderable* button) {
    ListView::OnRowButton(0, button);
    CGenAIDialog* dialog = GenAiDialogOf(button);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    if (d != nullptr && !d->busy) {
        const WString wide = util::WideFromUtf8(d->prompt.c_str());
        const std::u16string units(reinterpret_cast<const char16_t*>(wide.c_str()), wide.length());
        // The answer finds the window again by its id: the entry may
        // outlive it.
        DialogHost().OpenTextEntry(units.c_str(), 0, &OnPromptDone, nullptr);
    }
    DialogHost().HapticFeedback();
}

void CGenAIDialog::OnSendButton(int32_t, ovix::gfx::IRenderable* button) {
    ListView::OnRowButton(0, button);
    if (CGenAIDialog* dialog = GenAiDialogOf(button)) dialog->Send();
}

void CGenAIDialog::OnResultRow(int32_t, ovix::gfx::IRenderable* row) {
    CGenAIDialog* dialog = GenAiDialogOf(row);
    CWindowData* d = dialog != nullptr ? dialog->Data() : nullptr;
    // A tap on a failure leaves the window open with its message. On success a playlist's queue is
    // shown first, and closing comes last because the window's data goes with it.
    if (d == nullptr || !d->error.empty()) return;
    if (d->kind == genai::kPlaylist)
        if (CPlayerLists* player = GetRunningPlayerPart<CPlayerLists>())
            player->ShowPlayList(kListQueue, static_cast<int32_t>(kQueueListId), true);
    dialog->Close(true);
}

void DeliverGenAIResult(const std::string& text, uint32_t promptUnits, uint32_t replyUnits,
                        bool success, uint32_t requestNumber) {
    if (CGenAIDialog* dialog = CGenAIDialog::Open())
        dialog->OnGenAIResult(text, promptUnits, replyUnits, success, requestNumber);
}

// A null text leaves the prompt as it was, while an empty one goes on to PromptEdited and clears
// it. If the window was closed meanwhile, the answer is dropped.
void CGenAIDialog::OnPromptDone(const char16_t* text, void*) {
    CGenAIDialog* dialog = Open();
    if (dialog == nullptr || text == nullptr) return;
    dialog->PromptEdited(util::ToUtf8(text));
}

}  // namespace ovix::mp::general

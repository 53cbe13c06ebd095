/*
 * Shows one notice chosen by a kind string, which decides the buttons, the text and what Done
 * does. Construct puts the kind and any attached object into window data; CreateWindow picks the
 * button bar and Build fills the rows and the title. Done and the row actions act on the running
 * player. The outcome is reported when the window data is destroyed, not when the dialog closes,
 * so a dialog made again over the same data still gives one report.
 */
#include "ui/general/explain_dialog.h"

#include <strings.h>

#include <cstdio>
#include <list>
#include <new>
#include <string>
#include <vector>

#include "db/db.h"
#include "online/install.h"
#include "online/news_feed.h"
#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/host/interface_screens.h"
#include "player/ports/player_hosts.h"
#include "player/state/engine_options.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/general/news_pictures.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/setup_rows.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp::ui {

namespace {

// Shared by the window, the class and opener registration, and the search for an open notice; they
// find each other only through this id.
constexpr const char* kExplainWindowId = "EXPLAIN-DLG";
// The font size of every text row ("FreeSans14").
constexpr int32_t kExplainTextSize = 14;
// The colour tags of the texts: heading yellow, grey, light text.
constexpr const char* kYellowTag = "|c|FFFFCCFF|e|";
// The texts carry these tags in their characters. AddExplainText adapts them to the theme when
// asked to strip.
constexpr const char* kGreyTag = "|c|9B9AA0FF|e|";
constexpr const char* kLightTag = "|c|DADEF3FF|e|";
// "HIRES_USB" re-opens the USB output through a queued open.
constexpr bool kOpenUsbQueued = false;

// Letter case is ignored, so "news" is the same kind as "NEWS". Compare kinds through this and not
// with ==.
bool IsKind(const std::string& kind, const char* name) {
    return strcasecmp(kind.c_str(), name) == 0;
}

// "A → B" (and "→ C") of localised keys.
std::string KeyPath(std::initializer_list<const char*> keys) {
    std::string out;
    for (const char* key : keys) {
        // No arrow goes before the first text: three keys give "A → B → C", and one key gives its
        // text alone.
        if (!out.empty()) out += " \u2192 ";
        out += SetupText(key);
    }
    return out;
}

// Goes from the tapped row through its user data to the dialog that owns it. The stored pointer is
// taken as an IListViewDialog and only then checked to be this class; a missing panel or other
// user data gives null.
ExplainDialog* DialogOfRow(ovix::gfx::IRenderable* panel) {
    auto* owner = panel != nullptr ? dynamic_cast<UserDataPtr*>(panel->GetUserData()) : nullptr;
    return owner != nullptr
               ? dynamic_cast<ExplainDialog*>(static_cast<IListViewDialog*>(owner->owner()))
               : nullptr;
}

// The request data of a policy notice: its text.
const std::string* AttachedPolicyText(ovix::IDestroyable* object) {
    auto* text = dynamic_cast<mp::SExplainText*>(object);
    return text != nullptr ? &text->text : nullptr;
}

}  // namespace

// ---- window data ----------------------------------------------------------------

ExplainDialog::CWindowData::CWindowData(const std::string& kind, ovix::IDestroyable* attached)
    : kind_(kind), attached_(attached) {}

// Runs when the last reference to the data goes, which makes it the one place that reports the
// notice's end.
ExplainDialog::CWindowData::~CWindowData() {
    // The news pictures' copies go with the notice that showed them.
    if (IsKind(kind_, "NEWS")) general::DropNewsPictures();
    // Build sets this mark at its very end, so a notice that never got on screen is not reported
    // as closed.
    if (!shown_) return;
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->OnNoticeClosed(kind_.c_str(), accepted_ != 0);
}

// For every kind the acceptance is noted first and reaches the player later through
// OnNoticeClosed. Only the USB and exclusive-mode kinds also change something right here.
void ExplainDialog::CWindowData::OnDone(IDialogWindow*) {
    accepted_ = 1;
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    if (IsKind(kind_, "HIRES_USB")) {
        // The device is opened only if the switch to direct USB reports success.
        if (player->InterfacePorts().SetDirectUsb(true))
            player->InterfacePorts().PostOpenUsbDevice(kOpenUsbQueued, false);
    } else if (IsKind(kind_, "HIRES_EXL")) {
        // The event option is passed back with its present value, so this call turns on the mode
        // without choosing a new event setting.
        player->InterfacePorts().PlayerDsp().SetExclusiveMode(
            true, player->InterfacePorts().EngineOptions().SfxExclusiveEvent);
    }
}

// ---- the dialog --------------------------------------------------------------------

ExplainDialog::ExplainDialog(CWindowData* data) { SetWindowData(data, 1); }

ExplainDialog::~ExplainDialog() = default;

// Has two ways in: kept window data rebuilds an earlier notice and the request is ignored; without
// data, the request's kind and object start a new one.
IDialogWindow* ExplainDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* request = static_cast<const mp::ExplainDialog::SParams*>(params);
    ovix::IDestroyable* object = request != nullptr ? request->object : nullptr;
    // Ours for the making: the dialog takes a reference of its own.
    ovix::auto_deref_ptr<CWindowData> made(
        new (std::nothrow) CWindowData(request != nullptr ? request->subject : "", object));
    if (!made) {
        // With no window data made, nothing has taken the object over, so it is released here.
        if (object != nullptr) object->Destroy();
        return nullptr;
    }
    // If this allocation fails, the reference held by `made` ends with the function and the window
    // data goes too.
    return new (std::nothrow) ExplainDialog(made.get());
}

IDialogWindow* ExplainDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<ExplainDialog, CWindowData>(data);
}

ExplainDialog::CWindowData* ExplainDialog::Data() {
    return dynamic_cast<CWindowData*>(GetWindowData());
}

// The pointer leads into the window data's string and is good only as long as that data lives.
// Without data the result is an empty string, not null.
const char* ExplainDialog::GetKind() {
    CWindowData* d = Data();
    return d != nullptr ? d->Kind().c_str() : "";
}

bool ExplainDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    const std::string& kind = d->Kind();
    // The bar is a member, so its descriptions outlive this call; the clear keeps a second call
    // from doubling the buttons.
    bar_.clear();
    auto add = [&](uint32_t type, ButtonCallback press, int32_t variant) {
        SButtonDesc b;
        b.type = type;
        b.onPress = press;
        b.variant = variant;
        bar_.push_back(b);
    };
    // These kinds ask for a decision, so they offer both refusing and accepting; OnDone runs on
    // acceptance.
    if (IsKind(kind, "PRIV_POLICY") || IsKind(kind, "HIRES") || IsKind(kind, "HIRES_USB") ||
        IsKind(kind, "HIRES_EXL")) {
        add(kButtonCancel, nullptr, 0);
        add(kButtonDone, nullptr, 0);
    } else if (IsKind(kind, "BAD_DB")) {
        // There is nothing to refuse about a damaged database, so the notice can only be
        // acknowledged.
        add(kButtonDone, nullptr, 0);
    } else if (IsKind(kind, "QUEUE")) {
        add(kButtonNew, &OnNewQueue, 2);
        add(kButtonCancel, nullptr, 0);
    } else {
        // "SOURCE", "HIRES_DAP", "NORMALIZE", "NEWS" (its link is a row)
        // and every other kind.
        add(kButtonCancel, nullptr, 0);
    }
    // Made after the last button was added: a growing vector may move its contents, which would
    // leave this pointer dangling.
    SButtonBar bar = {static_cast<uint32_t>(bar_.size()), bar_.data()};
    // No title is given here, since Build sets one that depends on the kind.
    if (!InitWindow(kExplainWindowId, nullptr, &bar, &CreateFromWindowData)) return false;
    return IsOpen();
}

// With `strip` the colour tags are adapted to the theme, as the built-in texts need; without it
// the text is shown exactly as it came, as for the policy.
void ExplainDialog::AddExplainText(const std::string& text, bool strip) {
    std::string shown = text;
    if (strip) {
        // Stripping works on wide text, so the UTF-8 is converted there and back.
        const WString wide = util::WideFromUtf8(text.c_str());
        WString stripped;
        shown = util::ToUtf8(util::StripColourTagsForTheme(stripped, wide));
    }
    // A text row that cannot be made is left out. The row keeps the text it
    // shows, which the in-list search reads.
    if (ListEntry* row = AddTextEntry(shown.c_str(), kExplainTextSize, false))
        row->text = util::WideFromUtf8(shown.c_str());
}

void ExplainDialog::AddNewsRows() {
    const CNewsFeed* news = online::GetNewsFeed();
    const NewsItemRef item = news != nullptr ? news->Shown() : nullptr;
    // Without a feed or a shown item no rows are added, but the notice still opens with its title.
    if (item == nullptr) return;
    if (!item->title.text.empty()) AddListEntry(item->title.text.c_str(), "", nullptr, nullptr);
    // Texts are rows of their size; a picture from a web address is a row
    // with its downloaded copy once that came (the listener rebuilds the
    // notice then); pictures elsewhere are not taken.
    for (const SNewsElement& block : item->blocks) {
        // Each text block brings its own font size here, unlike the other notices with their fixed
        // one.
        if (block.kind == SNewsElement::kText) {
            if (ListEntry* row = AddTextEntry(block.text.c_str(), block.size, false))
                row->text = util::WideFromUtf8(block.text.c_str());
        } else if (block.kind == SNewsElement::kImage && IsNewsWebUrl(block.text)) {
            const std::string copy = general::NewsPictureFile(block.text);
            // Until the download is there the picture has no row at all, not even an empty one, so
            // the rows below it move down at the rebuild.
            if (!copy.empty())
                AddListEntry("", "", nullptr, nullptr, copy.c_str(), nullptr, nullptr, 0);
        }
    }
    // The one row of this notice that reacts to a tap; an item without an action text gets none.
    if (!item->action.text.empty())
        AddListEntry(item->action.text.c_str(), "", &OnNewsAction, nullptr);
}

void ExplainDialog::OnNewsAction(int32_t, ovix::gfx::IRenderable* panel) {
    ExplainDialog* dialog = DialogOfRow(panel);
    const CNewsFeed* news = online::GetNewsFeed();
    // The item is asked for again at the tap, so the link is that of the item the feed shows at
    // this moment.
    const NewsItemRef item = news != nullptr ? news->Shown() : nullptr;
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    // The feed kept only web addresses; the check stays where the link opens.
    if (player != nullptr && item != nullptr && IsNewsWebUrl(item->action.text))
        player->InterfacePorts().OpenExternalUrl(item->action.text.c_str());
    DialogHost().HapticFeedback();
    // The notice closes whether or not a link could be opened.
    if (dialog != nullptr) dialog->Close(true);
}

bool ExplainDialog::AddSourceRows() {
    // The second row is tried only if the first was made; if either fails, so does Build.
    return AddListEntry(SetupText("LBL__AUTOSCAN").c_str(), "", &OnAutoScan, nullptr) != nullptr &&
           AddListEntry(SetupText("LBL__MANUAL").c_str(), "", &OnManual, nullptr) != nullptr;
}

bool ExplainDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    // Tells a rebuild from the first build. The scroll position must be read now, because Create
    // below sets the list up anew.
    const bool existed = listView_ != nullptr;
    const int32_t kept = existed ? listView_->GetTopIndex() : 0;
    ListView* view = EnsureListView();
    if (view == nullptr ||
        !view->Create(clientLayer_, device_, DialogHost().GetDialogRowCount(), 0, 0))
        return false;
    const std::string& kind = d->Kind();
    if (IsKind(kind, "NEWS")) {
        AddNewsRows();
    } else if (IsKind(kind, "HIRES") || IsKind(kind, "HIRES_USB") || IsKind(kind, "HIRES_DAP") ||
               IsKind(kind, "HIRES_EXL")) {
        AddExplainText(BuildHiResText(kind), true);
    } else if (IsKind(kind, "BAD_DB")) {
        // Every file the open kept aside (the database's, and its copy's
        // when that was damaged too), not only the last one moved.
        std::string file, error;
        // Without a database both strings stay empty, and the text shows no file name and the
        // placeholder for the error.
        if (CDb* db = GetPlayerDatabase()) {
            // Names are joined with commas: two files give "a, b". The backup path is used only
            // when this list is empty.
            for (const std::string& kept : db->GetDamagedFiles())
                file += (file.empty() ? "" : ", ") + kept;
            if (file.empty()) file = db->GetBackupPath();
            error = db->GetDamageCheckText();
        }
        AddExplainText(BuildBadDbText(file, error.empty() ? "-/-" : error), true);
    } else if (IsKind(kind, "PRIV_POLICY")) {
        const std::string* text = AttachedPolicyText(d->Attached());
        // Each paragraph becomes a row of its own, so a long policy scrolls in pieces. Its text
        // comes from outside the string table and is therefore not stripped.
        for (const std::string& paragraph : SplitParagraphs(text != nullptr ? *text : ""))
            AddExplainText(paragraph, false);
        AddExplainText("", false);
    } else {
        // Any other kind finds its text by name: "QUEUE" reads "DLG_EXPL__QUEUE". A key longer
        // than 95 characters is cut off, not written past the buffer.
        char key[96];
        std::snprintf(key, sizeof key, "DLG_EXPL__%s", kind.c_str());
        AddExplainText(SetupText(key), true);
    }
    // "SOURCE" has taken its explanation from the general branch above, so its two choices come
    // below the text.
    if (IsKind(kind, "SOURCE") && !AddSourceRows()) return false;
    // Restored only after all rows are back, since the position refers to them.
    if (existed) view->SetTopIndex(kept, true);

    CreateTitleBar();
    char title[96];
    std::snprintf(title, sizeof title, "DLG_EXPL__%s_TITLE", kind.c_str());
    SetTitle(title);
    // From here on the closing is reported to the player. The early returns above skip this, so a
    // first build that fails stays silent.
    d->MarkShown();
    DialogHost().OnUserActivity();
    return true;
}

// One text for four kinds. Plain "HIRES" lists options to turn on and others to turn off, USB and
// exclusive mode name a single option to turn on, and "HIRES_DAP" has no such list.
std::string ExplainDialog::BuildHiResText(const std::string& kind) {
    const bool usb = IsKind(kind, "HIRES_USB"), dap = IsKind(kind, "HIRES_DAP"),
               exl = IsKind(kind, "HIRES_EXL"), plain = !usb && !dap && !exl;
    const char* hw = "DLG_STGS__HARDWARE_TITLE";
    const char* generic = "DLG_HW__GENERICDRV_TITLE";
    std::string t = kYellowTag;
    t += SetupText("DLG_AI__DEVICE_SUPPORT") + ": " + SetupText("LBL__HIRES_AUDIO");
    t += usb ? " (USB). " : dap ? " (DAP). " : exl ? " (PC). " : ". ";
    // The DAP notice asks nothing, which fits its button bar: CreateWindow gives it no Done
    // button.
    if (!dap) t += SetupText("DLG_AI__OPT_ASK_ACTIVATE");
    t += "\n\n";
    if (!dap) {
        t += kGreyTag + SetupText("DLG_AI__OPT_ON") + ":" + "\n\n" + kLightTag;
        if (plain) {
            t += KeyPath({hw, generic}) + "\n";
            t += KeyPath({hw, generic, "DLG_HW__HIRES_CODEC_TITLE"}) + "\n";
            // The tag is made a std::string first because two character pointers cannot be joined
            // with +.
            t += std::string(kGreyTag) + "\n" + SetupText("DLG_AI__OPT_OFF") + ":" + "\n\n" +
                 kLightTag;
            t +=
                KeyPath({hw, "DLG_STGS__DSP_TITLE"}) + " (" + SetupText("LBL__DEVICE") + ")" + "\n";
            t += KeyPath({hw, "DLG_HW__32BITOUTPUT_TITLE"}) + "\n";
            t += KeyPath({hw, "DLG_HW__LOW_LATENCY_TITLE"}) + "\n";
        } else if (usb) {
            t += KeyPath({hw, "DLG_HW__DIRECT_USB_TITLE"}) + "\n";
        } else {
            t += KeyPath({hw, "DLG_HW__EXCLUSIVE_MODE_TITLE"}) + "\n";
        }
    }
    t += std::string(kGreyTag) + "\n" + SetupText("DLG_AI__OPT_USEFUL") + ":" + "\n\n" + kLightTag;
    if (plain) {
        t += KeyPath({hw, generic, "DLG_HW__HIRES_SPEAKER_TITLE"}) + "\n";
        t += KeyPath({hw, generic, "DLG_HW__HIRES_BT_TITLE"}) + "\n";
    }
    // These paths close the text for every kind, whichever branches ran above.
    for (const char* key :
         {"LBL__DESC_FREQ", "DLG_HW__SRC_FREQ_TITLE", "LBL__OVERSAMPLING", "DLG_HW__DSD_DOP_TITLE"})
        t += KeyPath({hw, key}) + "\n";
    return t;
}

// The colours set the parts apart: a yellow heading, grey explanation and captions, and the file
// and error in light text. Both values are put in as given, so the caller fills in anything
// missing.
std::string ExplainDialog::BuildBadDbText(const std::string& file, const std::string& error) {
    std::string t = kYellowTag;
    t += SetupText("DLG_EXPL__BAD_DB_1") + "\n" + kGreyTag + "\n" +
         SetupText("DLG_EXPL__BAD_DB_2") + "\n";
    t += SetupText("LBL__FILE") + ":" + kLightTag + file + "\n" + kGreyTag + "\n";
    t += SetupText("LBL__ERROR") + ":" + kLightTag + error;
    return t;
}

// Joins lines up to a blank one into a paragraph, each line trimmed and ended by a newline. The
// lines "One", "two", blank, "Three" give two rows: "One\ntwo\n" and "Three\n".
std::vector<std::string> ExplainDialog::SplitParagraphs(const std::string& text) {
    std::list<std::string> lines;
    ovix::sfx::util::SplitToList(text, '\n', lines);
    std::vector<std::string> rows;
    std::string gathered;
    for (std::string& line : lines) {
        oxa::strings::fstring<char> trimmed;
        trimmed.assign(line.data(), line.size());
        trimmed.trim();
        const std::string kept(trimmed.c_str(), trimmed.length());
        if (!kept.empty()) {
            gathered += kept;
            gathered += '\n';
            continue;
        }
        // A line of nothing but spaces counts as blank, since it was trimmed. A second blank line
        // in a row adds an empty row, which keeps the wider gap of the text.
        rows.push_back(gathered);
        gathered.clear();
    }
    // Text that does not end in a blank line still has its last paragraph waiting here.
    if (!gathered.empty()) rows.push_back(gathered);
    return rows;
}

// Starts the automatic search for sources if a player is running, and closes the notice in either
// case.
void ExplainDialog::OnAutoScan(int32_t, ovix::gfx::IRenderable* panel) {
    ExplainDialog* dialog = DialogOfRow(panel);
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->InterfacePorts().PlayerLists().AutoAddSources();
    DialogHost().HapticFeedback();
    if (dialog != nullptr) dialog->Close(true);
}

void ExplainDialog::OnManual(int32_t, ovix::gfx::IRenderable* panel) {
    ExplainDialog* dialog = DialogOfRow(panel);
    // The source selection does not open while a source job is running. The notice closes all the
    // same, and the tap then has no other effect.
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
        player != nullptr && !player->InterfacePorts().PlayerLists().IsSourceJobRunning())
        player->InterfacePorts().Screens().ShowSourceSelection();
    DialogHost().HapticFeedback();
    if (dialog != nullptr) dialog->Close(true);
}

void ExplainDialog::OnNewQueue(int32_t, ovix::gfx::IRenderable* button) {
    // This press comes from the button bar and not from a list row, so the dialog is found from
    // the button object and not through DialogOfRow.
    IDialogWindow* dialog = FromObject(button);
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->InterfacePorts().OpenGenAi();
    if (dialog != nullptr) dialog->OnBack(true);
    DialogHost().HapticFeedback();
}

// A news picture arrived: the open notice shows it (its place in the list
// kept by the rebuild).
static void OnNewsPictureArrived() {
    auto* dialog = dynamic_cast<ExplainDialog*>(FindOpenDialog(kExplainWindowId));
    const char* kind = dialog != nullptr ? dialog->GetKind() : nullptr;
    // Other kinds show no pictures and are left alone. A rebuild runs AddNewsRows again, which now
    // finds the downloaded copy.
    if (kind != nullptr && IsKind(kind, "NEWS")) dialog->Rebuild();
}

// Turns three things on or off together: the class, the picture listener and the opener. With `on`
// false all three are set to null, so none of them leads back here afterwards.
void RegisterExplainDialog(bool on) {
    RegisterDialogClass(kExplainWindowId, on ? &ExplainDialog::Construct : nullptr);
    general::SetNewsPictureListener(on ? &OnNewsPictureArrived : nullptr);
    // A library without a source: the first start's and the sources set-up's
    // prompt.
    const DialogOpener sources = [] {
        // Looked up at each call, so the opener can be registered before a player runs; until then
        // it gives null.
        CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
        return player != nullptr ? player->ShowExplanation("SOURCE", nullptr) : nullptr;
    };
    RegisterDialogOpener(kExplainWindowId, on ? sources : nullptr);
}

}  // namespace ovix::mp::ui

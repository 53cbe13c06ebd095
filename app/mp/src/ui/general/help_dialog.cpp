/*
 * Shows the help window, a list of rows that each open a web page or a mail to support. Build
 * fills two parallel lists, the rows and their links, and a tap is resolved by finding the tapped
 * panel in the first and opening the link at the same index in the second. The news row also has a
 * switch for the player's advert option. Links and option changes go through the running player's
 * tasks part; without it they do nothing.
 */
#include "ui/general/help_dialog.h"

#include <new>
#include <string>

#include "player/core/player_instance.h"
#include "player/core/process_services.h"
#include "player/core/tasks_part.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_view.h"
#include "ui/general/setup_dialog.h"
#include "ui/general/setup_rows.h"
#include "util/player_context.h"
#include "util/time/time_text.h"

namespace ovix::mp::ui {

namespace {

// The same id names the window, its registered class and its opener.
constexpr const char* kHelpWindowId = "HELP";
constexpr const char* kTitleKey = "LBL__HELP";
// Appended to the mail link as it stands, so it has to be percent-encoded already: the spaces are
// written as %20.
constexpr const char* kSupportSubject = "?Subject=Kestrov%20Support%20Question";

// The program's addresses, one per link role.
constexpr SHelpLinks kLinks = {
    "https://kestrov.example.org/news",   "https://kestrov.example.org/add-ons",
    "https://kestrov.example.org/manual", "https://kestrov.example.org/faq",
    "https://forum.kestrov.example.org/", "support@kestrov.example.org",
    "https://kestrov.example.org/eula",   "https://kestrov.example.org/privacy",
    "https://kestrov.example.org/",
};

// Null for a missing panel, for user data of another type and for an owner that is not this
// dialog, so the caller needs a single test.
HelpDialog* HelpOfRow(ovix::gfx::IRenderable* panel) {
    auto* owner = panel != nullptr ? dynamic_cast<UserDataPtr*>(panel->GetUserData()) : nullptr;
    return owner != nullptr
               ? dynamic_cast<HelpDialog*>(static_cast<IListViewDialog*>(owner->owner()))
               : nullptr;
}

void OpenHelpLink(const std::string& link) {
    if (CPlayerTasks* player = GetRunningPlayerPart<CPlayerTasks>())
        player->OpenExternalUrl(link.c_str());
}

}  // namespace

const SHelpLinks& HelpLinks() { return kLinks; }

// The support row displays the bare address but opens this full link, with the scheme in front and
// the subject behind.
std::string SupportMailLink() {
    std::string link = "mailto:";
    link.append(kLinks.supportMail).append(kSupportSubject);
    return link;
}

HelpDialog::HelpDialog(IGUIWindowData* data) {
    if (data != nullptr) SetWindowData(data, 1);
}

HelpDialog::~HelpDialog() = default;

IDialogWindow* HelpDialog::Construct(IGUIWindowData* data, const void*) {
    // From the entry the window data comes after the dialog is made.
    return data != nullptr ? CreateFromWindowData(data) : new (std::nothrow) HelpDialog(nullptr);
}

// The window data belongs to mp::HelpDialog, a different type from the ui::HelpDialog made around
// it here.
IDialogWindow* HelpDialog::CreateFromWindowData(IGUIWindowData* data) {
    return DialogOverData<HelpDialog, mp::HelpDialog::CWindowData>(data);
}

bool HelpDialog::CreateWindow() {
    if (!InitWindowWithButtons(kHelpWindowId, kTitleKey, {kButtonCancel}, &CreateFromWindowData))
        return false;
    return IsOpen();
}

// Row and link are added together, and only once the row exists, so both lists stay equally long
// and an index found in rows_ is valid in links_.
bool HelpDialog::AddLinkRow(const std::string& name, const std::string& description,
                            const std::string& link, bool with_switch) {
    ListEntry* row = AddListEntry(name.c_str(), description.c_str(), &OnLinkRow,
                                  with_switch ? &OnAdvertSwitch : nullptr);
    if (row == nullptr) return false;
    rows_.push_back(row);
    links_.push_back(link);
    return true;
}

bool HelpDialog::Build() {
    ListView* view = EnsureListView();
    if (view == nullptr ||
        !view->Create(clientLayer_, device_, DialogHost().GetDialogRowCount(), 0, 0))
        return false;
    // Emptied before filling, or a second Build would append to the rows of the first and
    // OnLinkRow would compare against old entries.
    rows_.clear();
    links_.clear();
    const SHelpLinks& l = HelpLinks();
    // The table is not static, so its texts are fetched at each build. The news row has to stay
    // first, because its switch is reached below through rows_.front(); the order of the others is
    // free.
    const struct {
        std::string name, description, link;
        bool withSwitch;
    } rows[] = {
        {"Kestrov " + SetupText("LBL__NEWS"), SetupText("DLG_STGS__NEWS_DESC"), l.newsPage, true},
        {SetupText("DLG_STGS__BACKUP_RESTORE_TITLE"), SetupText("DLG_STGS__BACKUP_RESTORE_DESC"),
         l.addOnsPage, false},
        {SetupText("DLG_STGS__INFUM_TITLE"), SetupText("DLG_STGS__INFUM_DESC"), l.manualPage,
         false},
        {SetupText("DLG_STGS__INFFAQ_TITLE"), SetupText("DLG_STGS__INFFAQ_DESC"), l.faqPage, false},
        {SetupText("DLG_STGS__INFFORUM_TITLE"), SetupText("DLG_STGS__INFFORUM_DESC"), l.forumPage,
         false},
        {SetupText("LBL__TECHNICAL_SUPPORT"), l.supportMail, SupportMailLink(), false},
        {"EULA", SetupText("LBL__EULA") + ".", l.licencePage, false},
        {SetupText("LBL__PRIVACY_POLICY"), "", l.privacyPage, false},
        {SetupText("LBL__VERSION"), util::GetVersionText(), l.productPage, false},
    };
    for (const auto& r : rows)
        if (!AddLinkRow(r.name, r.description, r.link, r.withSwitch)) return false;
    // The news row's switch shows the advert option as it stands.
    CPlayerTasks* player = GetRunningPlayerPart<CPlayerTasks>();
    // The row's control is set only if it is a GUI item. Without a running player the switch keeps
    // the state it was created with.
    if (!rows_.empty() && player != nullptr)
        if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(rows_.front()->control))
            sw->SetValue(player->CorePorts().RowValues().ShowAdverts ? 1 : 0, 0);
    return true;
}

void HelpDialog::OnLinkRow(int32_t, ovix::gfx::IRenderable* panel) {
    DialogHost().HapticFeedback();
    HelpDialog* dialog = HelpOfRow(panel);
    if (dialog == nullptr) return;
    // The panel's identity picks the link: a tap on the sixth row matches at i = 5 and opens
    // links_[5], the support mail.
    for (size_t i = 0; i < dialog->rows_.size(); ++i)
        if (dialog->rows_[i]->panel == panel) OpenHelpLink(dialog->links_[i]);
}

// Works on the player alone and needs no dialog. Switching off just stores the option; no page
// opens and no feed is requested.
void HelpDialog::OnAdvertSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    CPlayerTasks* player = GetRunningPlayerPart<CPlayerTasks>();
    if (player != nullptr) {
        player->SetShowAdverts(state != 0);
        if (state != 0) {
            // On also opens the news page, as a tap on the row does, and asks
            // for the news feed again at once.
            OpenHelpLink(HelpLinks().newsPage);
            player->PostNewsFeedCheck(0);
        }
    }
    (void)control;
    DialogHost().HapticFeedback();
}

// Turning it off passes null for both the class and the opener, under the id they were registered
// with. The opener goes through mp::HelpDialog::Show rather than making this class directly.
void RegisterHelpDialog(bool on) {
    RegisterDialogClass(kHelpWindowId, on ? &HelpDialog::Construct : nullptr);
    const DialogOpener menu = [] { return ovix::mp::HelpDialog::Show(0); };
    RegisterDialogOpener(kHelpWindowId, on ? menu : nullptr);
}

}  // namespace ovix::mp::ui

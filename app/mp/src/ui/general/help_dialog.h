// The help menu: the maker's news page (with the news feed's advert switch),
// add-ons, the user manual, the frequently asked questions, the forum, the
// support mail, the licence agreement, the privacy policy and the version.
// Every row hands its address to the player, which queues it for the
// platform's open-address hook. The addresses are the program's own, one per
// link role, in one table (HelpLinks).
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_entries.h"

namespace ovix::mp::ui {

// The link roles of the menu and the address each opens.
struct SHelpLinks {
    const char* newsPage;
    const char* addOnsPage;
    const char* manualPage;
    const char* faqPage;
    const char* forumPage;
    const char* supportMail;
    const char* licencePage;
    const char* privacyPage;
    const char* productPage;
};
const SHelpLinks& HelpLinks();
// The support mail's address: "mailto:", the address and the subject.
std::string SupportMailLink();

class HelpDialog final : public IListViewDialog {
public:
    // Takes one reference to kept window data; null for a dialog the entry
    // attaches its new data to.
    explicit HelpDialog(IGUIWindowData* data);
    ~HelpDialog() override;

    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);
    static IDialogWindow* CreateFromWindowData(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;

    // The address a row opens, in row order (the rows' own texts are in the
    // list view).
    const std::vector<std::string>& RowLinks() const { return links_; }

    static void OnLinkRow(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnAdvertSwitch(int32_t state, ovix::gfx::IRenderable* control);

private:
    bool AddLinkRow(const std::string& name, const std::string& description,
                    const std::string& link, bool with_switch);

    std::vector<ListEntry*> rows_;  // owned by the list view
    std::vector<std::string> links_;
};

// Registers the dialog's class under "HELP", with the script's opener (the
// settings root's help row); false withdraws both.
void RegisterHelpDialog(bool on);

}  // namespace ovix::mp::ui

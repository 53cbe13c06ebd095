// The profile list ("PROFILE-LIST"): one radio row per user profile of the
// profile list (the built-in profiles, with negative ids, never show), the
// active profile marked (or the remembered one while a built-in profile is
// active). A radio applies its profile at once when the player allows it
// (else the choice is only remembered); the marked radio tapped again gives
// the choice back to the automatic selection. Cancel goes back to the
// profile marked when the list opened; New adds a profile with default
// settings; a long press on a row opens that profile's set-up as the list's
// child.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/library_dialog.h"

namespace ovix::mp {

class CAudioProfiles;

namespace dspdialogs {

class CProfileListDialog final : public TLibraryDialog<CProfileListDialog>, public IChoiceList {
public:
    static constexpr const char* kWindowId = "PROFILE-LIST";
    static constexpr const char* kClassKey = kWindowId;
    static constexpr const char* kTitleKey = "LBL__PROFILE";
    using CWindowData = ProfileListDialog::CWindowData;
    // The window event that moves the mark to a profile (its id in the
    // first two words of the parameters).
    static constexpr int32_t kProfileReportEvent = kWindowMessage;

    explicit CProfileListDialog(IGUIWindowData* data);
    ~CProfileListDialog() override;

    uint32_t OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) override;
    bool CreateWindow() override;
    bool Build() override;
    void AddChoices() override;

    // A row's radio (`remember` from a press) or a reported profile: see
    // the file's head.
    void Select(int32_t index, bool remember, ovix::gfx::IGUIItem* radio);
    // Done and Cancel of the bar, and New.
    void Apply();
    void CancelChoice();
    void AddNewProfile();
    // Opens the set-up of a listed profile as this list's child.
    IDialogWindow* OpenSetup(int64_t profile_id);

    // The description a profile's row shows: "LBL__DEVICE" when devices are
    // bound, then the output kinds that use it, joined by ", ".
    static std::string RowDescription(const CAudioProfiles& profiles, int64_t id);
    IChoiceList::SSelection* Selection();

    static void OnRadio(int32_t value, ovix::gfx::IRenderable* radio);
    static void OnRowEvent(int32_t value, ovix::gfx::IRenderable* panel);
    static void OnCancel(int32_t value, ovix::gfx::IRenderable* button);
    static void OnNew(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDone(int32_t value, ovix::gfx::IRenderable* button);

private:
    std::array<SButtonDesc, 3> bar_{};
};

}  // namespace dspdialogs
}  // namespace ovix::mp

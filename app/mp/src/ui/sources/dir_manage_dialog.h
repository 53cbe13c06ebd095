// The management of one root of the folder browser ("DIR-MNG"), opened by a
// long press on the root's row as the browser's child: the real folder
// behind the root, the mount slot ("usd0://" to "usd7://", shown as USD0 to
// USD7) an external-storage folder is bound to, and the removal of a folder
// granted from other storage. Switching slots changes only the window data;
// Done moves the bindings, saves "mounts.xml" and tells the opener, which
// gives its roots as they are then; the opener also withdraws a grant.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs/library_dialog.h"

namespace ovix::mp {

class DirManageDialog final : public TLibraryDialog<DirManageDialog> {
public:
    static constexpr const char* kWindowId = "DIR-MNG";
    static constexpr const char* kClassKey = kWindowId;
    static constexpr const char* kTitleKey = "LBL__DESC_FOLDER";

    // What the management asks of the one who opened it (the folder
    // browser); either may be empty.
    struct SOpener {
        // The slots moved: the roots are not what they were.
        std::function<void()> rootsChanged;
        // The user removed the granted folder at this path.
        std::function<void(const std::string& path)> withdrawGrant;
    };

    class CWindowData final : public IGUIWindowData {
    public:
        // The root's full path; the real folder and the slot that holds it
        // now are read from the mount table (-1 without a table or a slot).
        explicit CWindowData(std::string path);
        // A changed slot: the bindings move, "mounts.xml" is written and
        // the opener hears of it. Nothing else changes nothing.
        void OnDone(IDialogWindow* dialog) override;

        std::string path;
        std::string realFolder;
        int32_t initialSlot = -1;
        int32_t chosenSlot = -1;
        SOpener opener;

    protected:
        ~CWindowData() override = default;
    };

    // Opens the management of the root as the browser's child; null when it
    // cannot open.
    static DirManageDialog* ShowFor(IDialogWindow* browser, const std::string& path,
                                    SOpener opener = {});
    // Only over kept window data: the browser makes the data (ShowFor).
    static IDialogWindow* Construct(IGUIWindowData* data, const void* params);

    explicit DirManageDialog(CWindowData* data) : TLibraryDialog(data) {}

    bool CreateWindow() override;
    // The folder row; the eight slot switches for a mount path while a
    // mount table exists; the delete row for a granted folder.
    bool Build() override;

    // The slot switches in slot order (empty when none are shown).
    const std::vector<ovix::gfx::IGUIItem*>& SlotSwitches() const { return slots_; }
    // The switches act as one radio group.
    void OnSlotSwitched(ovix::gfx::IRenderable* control, int32_t state);
    // The delete row: the platform withdraws the grant; the dialog closes.
    void Delete();

    static void OnSlotSwitch(int32_t state, ovix::gfx::IRenderable* control);
    static void OnDeleteButton(int32_t value, ovix::gfx::IRenderable* button);

private:
    std::vector<ovix::gfx::IGUIItem*> slots_;  // held by the rows
};

}  // namespace ovix::mp

// The advanced filter set-up: the child of the filter set-up dialog that
// chooses what its sliders cannot, the band's filter kind, its width kind
// (Q, bandwidth or shelf slope) and its colour on the plots, each row
// opening a chooser or the colour picker. It works on a copy of the band;
// Done converts the width to the width kind chosen last (once, from the
// filter set-up's width kind), writes kind, width kind, width and colour
// into the filter set-up's window data, rebuilds it and applies the band.
// It finds the filter set-up again by its window id and cannot build
// without it.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/eq_presets.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

class CDSPFilterSetupDialog;

class CDSPFilterAdvancedSetupDialog final : public TDialogOnData<CDSPFilterAdvancedSetupDialog> {
public:
    static constexpr const char* kWindowId = "DSPFILTER-ASETUP";

    class CWindowData final : public IGUIWindowData {
    public:
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;

        SEQBand band{};
        float colour[4] = {0, 0, 0, 1};
    };

    // A choice of a chooser: its id and text.
    struct SChoice {
        int32_t id = 0;
        std::string text;
    };
    // A chooser of one field of the band (its kind or its width kind): the
    // choices with the band's value marked; choosing another writes it into
    // the band of the dialog found again by `owner` and rebuilds that.
    class SBandFieldListener : public ui::IListSelectDialog::IEventListener {
    public:
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
        void GetDefaultChoice(ui::IListSelectDialog* chooser, int64_t& id) override { id = 0; }
        const std::vector<SChoice>& Choices() const { return choices_; }

    protected:
        SBandFieldListener(std::string owner, uint32_t SEQBand::*field)
            : owner_(std::move(owner)), field_(field) {}
        // What choosing `id` writes into the band: the field alone.
        virtual void Choose(SEQBand& band, uint32_t id) { band.*field_ = id; }

        std::string owner_;
        uint32_t SEQBand::*field_;
        int64_t current_ = -1;
        std::vector<SChoice> choices_;
    };
    // The kind chooser's listener: the seven kinds; leaving the kind in
    // force unchosen and nothing else chosen makes the band "no filter".
    class SFilterTypeResultListener final : public SBandFieldListener {
    public:
        explicit SFilterTypeResultListener(std::string owner);
        ~SFilterTypeResultListener() override;
        void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;

    private:
        // Another kind starts in Q.
        void Choose(SEQBand& band, uint32_t id) override;

        uint8_t state_ = 255;  // untouched; 0 the kind in force unchosen; 1 another chosen
    };
    // The width-kind chooser's listener: "Q", then "BW" for band kinds or
    // "S" for shelves.
    class SParamTypeResultListener final : public SBandFieldListener {
    public:
        SParamTypeResultListener(std::string owner, uint32_t kind);
    };

    // With kept window data, or new data copied from the open filter set-up.
    explicit CDSPFilterAdvancedSetupDialog(IGUIWindowData* data);

    bool CreateWindow() override;
    bool Build() override;

    CWindowData* Data();
    // The rows' actions: a chooser or the colour picker as this dialog's child.
    ui::IListSelectDialog* OpenKindChooser();
    ui::IListSelectDialog* OpenWidthKindChooser();
    IDialogWindow* OpenColourPicker();

    static void OnFilterTypeRow(int32_t value, ovix::gfx::IRenderable* row);
    static void OnParamTypeRow(int32_t value, ovix::gfx::IRenderable* row);
    static void OnColorRow(int32_t value, ovix::gfx::IRenderable* row);

private:
    ui::IListSelectDialog* OpenChooser(const char* title_key,
                                       ui::IListSelectDialog::IEventListener* listener);
};

// The open filter set-up dialog, or null.
CDSPFilterSetupDialog* FindFilterSetupDialog();

}  // namespace ovix::mp

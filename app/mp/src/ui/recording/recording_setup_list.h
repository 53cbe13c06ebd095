// The recording set-up list's behaviour: the rows of the recorder's input
// device, file format, channel layout, single input channel and sample rate
// in the "RECORDING-SETUP" chooser, and the lists its rows open. Every change
// goes to the recorder at once and marks the recorder's settings row; the
// list itself has nothing to apply or undo.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/chooser_setups.h"

namespace ovix::gfx {
class IGUIButton;
class IRenderableGroup;
}  // namespace ovix::gfx

namespace ovix::mp {

class CRecordSetupListener final : public SRecordSetupDialogEventListener {
public:
    // The entries' ids.
    enum EEntry : int64_t { kFormat = 0, kDevice = 1, kLayout = 2, kMux = 3, kRate = 4 };

    // Installs this listener as the one the chooser opens with (null: none).
    static void Install(bool on);

    // The set-up closing: the play controls show the new set-up (their
    // settings button turns).
    ~CRecordSetupListener() override;

    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;

    // The rates offered for a device's rate mask: 0 (the default) first, then
    // every table rate up to the highest one the mask holds.
    static std::vector<uint32_t> OfferedRates(uint32_t rateMask);
    // The format row's description for the recorder's current format.
    static std::string FormatText();

    // The mux row's radio group: shown or hidden by each press on the row.
    void ToggleChannels(ui::IListSelectDialog* chooser);
    bool ChannelsShown() const { return !showNext_; }
    ovix::gfx::IRenderableGroup* ChannelGroup() const { return group_; }
    const std::vector<ovix::gfx::IGUIButton*>& ChannelItems() const { return items_; }
    // A channel item switched on (the recorder takes it) or off (no channel).
    void OnChannel(int32_t index, bool on);

    // The lists the rows open (null while the interface is suspended).
    static ui::IListSelectDialog* OpenLayoutList(ui::IListSelectDialog* chooser);
    static ui::IListSelectDialog* OpenRateList(ui::IListSelectDialog* chooser);

    static void OnChannelItem(int32_t value, ovix::gfx::IRenderable* item);

private:
    void BuildChannels(ui::IListSelectDialog* chooser, ListView::ListEntry* row);

    ListView::ListEntry* muxRow_ = nullptr;  // held by the chooser's view
    bool showNext_ = true;
    ovix::gfx::IRenderableGroup* group_ = nullptr;  // held by the mux row
    std::vector<ovix::gfx::IGUIButton*> items_;
    ui::IListSelectDialog* chooser_ = nullptr;
};

}  // namespace ovix::mp

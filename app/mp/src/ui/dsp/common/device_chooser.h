// The audio device chooser: the generic list chooser over every audio device
// the player knows, through which a preset or a profile is bound to a set of
// devices. The caller hands in the set it holds and a result function; the
// chooser hands back the devices left checked at Done, or the set it was
// given with the cancelled flag on any other close. A long press on a device
// opens its configuration dialog as the chooser's child.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/audio_devices.h"
#include "ui/dialogs/list_chooser.h"

namespace ovix::mp {

// Called once per chooser: with the chosen set at Done, else with the set
// handed in and `cancelled` set. `parent` is the opener found again by its
// window id, null when it has closed meanwhile (callers then do nothing).
using DeviceSelectResult =
    std::function<void(const std::set<int64_t>& devices, IDialogWindow* parent, bool cancelled)>;

// The chooser's window id, which the device configuration dialog rebuilds.
inline constexpr const char* kDeviceChooserWindowId = "DEVCFG-LIST";

// Opens the chooser over the devices of `kind` (both callers pass 0: every
// device). Nothing while the interface is suspended; when the chooser cannot
// open the result function hears a cancel. Answers the open chooser or null.
ui::IListSelectDialog* OpenDeviceSelection(IDialogWindow* parent, const std::set<int64_t>& current,
                                           DeviceSelectResult result, int32_t kind);

class SDeviceSelectResultListener final : public ui::IListSelectDialog::IEventListener {
public:
    using Entry = ui::IListSelectDialog::Entry;

    SDeviceSelectResultListener(const std::set<int64_t>& initial, DeviceSelectResult result,
                                std::string parent_id, int32_t kind);
    // Without a Done, the opener hears the initial set and a cancel.
    ~SDeviceSelectResultListener() override;

    void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
    void OnApplied(ui::IListSelectDialog* chooser) override;
    void OnIdSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnIdNotSelected(ui::IListSelectDialog* chooser, int64_t id) override;
    void OnEntrySwitched(ui::IListSelectDialog* chooser, Entry* entry, int32_t state) override;
    // A long press: the device's configuration dialog.
    void OnEntryAction(ui::IListSelectDialog* chooser, Entry* entry) override;
    // Undo unchecks every device.
    void GetDefaultState(ui::IListSelectDialog* chooser, int64_t id, uint8_t& state) override;
    void OnDefaultsApplied(ui::IListSelectDialog* chooser) override;

    const std::set<int64_t>& Initial() const { return initial_; }
    const std::set<int64_t>& Chosen() const { return chosen_; }
    const std::vector<SAudioDeviceRow>& Devices() const { return devices_; }

private:
    // The opener, found by its window id; null once it closed.
    IDialogWindow* FindParent() const;
    // The marks the chooser's entries show now.
    void KeepMarks(ui::IListSelectDialog* chooser);

    DeviceSelectResult result_;
    std::string parentId_;
    std::set<int64_t> initial_;
    std::set<int64_t> chosen_;
    int32_t kind_ = 0;
    bool done_ = false;
    std::vector<SAudioDeviceRow> devices_;
    // Each listed device's mark as the user left it: a refill (the chooser's
    // rebuild after a configuration was deleted, a reopened chooser) shows
    // these, and only a device listed for the first time takes its mark from
    // the initial set.
    std::map<int64_t, bool> marks_;
};

}  // namespace ovix::mp

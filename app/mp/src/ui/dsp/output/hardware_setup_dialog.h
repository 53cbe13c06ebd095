// The hardware set-up: what the player knows of the processor and of the
// current audio device (channels, rate, bits, latency), and the output
// options that belong to the device: dither, reversed stereo, audio focus,
// direct USB and the device's sample rate (a chooser of the rates the
// device takes), with rows that open the recording and playback device
// choices.
//
// The window data is a snapshot of the player's output options and of the
// device record; the rows edit the snapshot, Done writes all of it back,
// stores the device configuration when anything of it changed and opens the
// device again; Undo puts the defaults in (the balance at once: the dialog
// has no control for it, so Undo is the only way to reset it); Cancel puts
// the balance back. The two device events refresh the snapshot and rebuild
// the rows, so edits made before them give way to the player's values.
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sfx/device_info.h"
#include "ui/dialogs/dialog_on_data.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/dialogs/window_data.h"
#include "ui/general/setup_rows.h"
#include "util/units/speaker_setups.h"

namespace ovix::mp {

class CPlayerInterface;

class CHWSetupDialog final : public TDialogOnData<CHWSetupDialog, general::CSetupListDialog> {
public:
    static constexpr const char* kWindowId = "HW-SETUP";
    // Driver kind of a UPnP/DLNA network renderer.
    static constexpr uint32_t kNetworkRenderer = 18;

    struct SFields {
        int32_t hwLatencySaved = 0, hwLatency = 0;
        int32_t swLatencySaved = 0, swLatency = 0;
        float balanceSaved = 0.0f, balance = 0.0f;
        int32_t hwLatencyMin = 0, hwLatencyMax = 400;
        int32_t swLatencyMin = 2, swLatencyMax = 60;
        // The speaker and rate slots are the network renderer's while the
        // device is one, else the device's.
        bool networkSlots = false;
        const util::SSpeakerSetup* deviceSpeakers = nullptr;
        const util::SSpeakerSetup* networkSpeakers = nullptr;
        uint32_t deviceRate = 0, networkRate = 0;  // 0: the device's own
        uint32_t engineSetup[8] = {};
        ovix::sfx::SAudioFormat deviceFormat{};
        ovix::sfx::SAudioDeviceInfo device = ovix::sfx::MakeEmptyDeviceInfo();
        uint8_t monoMode = 0, upmix = 0, efxHw = 0, output32Bit = 0, genericDriver = 0,
                directUsb = 0, dsdDoP = 0, dopToDsd = 0, dsdVolumeControl = 0, dither = 0,
                phaseInvert = 0;
        int32_t phaseInvertMask = 0;
        uint8_t reverseStereo = 0, hwGainSlider = 0, audioFocus = 0;
        int32_t oversample = 0, oversampleMaxRate = 0;
        uint8_t followSourceRate = 0, lowLatency = 0, exclusive = 0, exclusiveEvent = 0;
        int32_t latencyMin = 0;
        uint8_t resetDeviceConfigs = 0;
        // Kept by the snapshot for the information rows.
        uint8_t dap = 0;

        bool IsNetwork() const { return device.driverKind == kNetworkRenderer; }
        uint32_t& RateSlot() { return networkSlots ? networkRate : deviceRate; }
        uint32_t RateSlot() const { return networkSlots ? networkRate : deviceRate; }
        const util::SSpeakerSetup*& SpeakerSlot() {
            return networkSlots ? networkSpeakers : deviceSpeakers;
        }
    };

    // The whole snapshot (new window data and the two device events), and
    // its device part alone (every Build): with `final_limits` a network
    // renderer's hardware latency range ends as 10 to 5000.
    static void Refresh(const CPlayerInterface& player, SFields& f);
    static void RefreshDevice(const CPlayerInterface& player, SFields& f, bool final_limits);
    // What Done did beyond setting the options.
    struct SApplied {
        bool changed = false;
        bool reset = false;         // every stored device configuration reset
        bool storedConfig = false;  // the device configuration stored
    };
    static SApplied Done(CPlayerInterface& player, const SFields& f);
    static void Undo(CPlayerInterface& player, SFields& f);
    static void Cancel(CPlayerInterface& player, const SFields& f);
    // The device format the requested rate picks: the device's format at
    // the taken rate nearest to it (the device's own rate for 0 or when the
    // mask names none).
    static ovix::sfx::SAudioFormat PickDeviceFormat(const ovix::sfx::SAudioDeviceInfo& device,
                                                    uint32_t requested);
    // The rates the frequency chooser offers, the default (0) first.
    static std::vector<uint32_t> ChooserRates(const SFields& f);
    // The chooser's Undo: the id of the first rate that is 0 or the
    // reference rate; -1 (none) while the rate follows the source.
    static int64_t DefaultChoice(const SFields& f, const std::vector<uint32_t>& rates);
    // The information rows' texts.
    static std::string ChannelsText(const SFields& f);
    static std::string BitsText(const SFields& f);
    static std::string LatencyText(const SFields& f);

    class CWindowData final : public IGUIWindowData {
    public:
        SFields fields;
        void OnDone(IDialogWindow* dialog) override;
        void OnUndo(IDialogWindow* dialog) override;
        void OnCancel(IDialogWindow* dialog) override;
    };

    // The frequency chooser's listener: finds the dialog again by its window
    // name, so a chooser outliving it does nothing.
    class SFrequencyListResultListener final : public ui::IListSelectDialog::IEventListener {
    public:
        explicit SFrequencyListResultListener(std::string window) : windowName(std::move(window)) {}
        ~SFrequencyListResultListener() override;
        void Fill(ui::IListSelectDialog* chooser, int32_t& top_index) override;
        void OnEntrySelected(ui::IListSelectDialog* chooser,
                             ui::IListSelectDialog::Entry* entry) override;
        void GetDefaultChoice(ui::IListSelectDialog* chooser, int64_t& id) override;
        // The chooser's commit of entry `id`, as OnEntrySelected hands it.
        void Select(int64_t id);
        static void OnDeviceEvent(void* listener, const void* argument);

        std::string windowName;
        int32_t selectedIndex = -1;
        std::vector<uint32_t> rates;

    private:
        CHWSetupDialog* Dialog() const;
        // The chooser this listener fills (it owns the listener).
        IDialogWindow* chooserWindow_ = nullptr;
    };

    explicit CHWSetupDialog(IGUIWindowData* data);
    ~CHWSetupDialog() override;
    static IDialogWindow* Show();
    static void Register(bool on);

    bool CreateWindow() override;
    bool Build() override;
    void UpdateControls();
    void UpdateFrequencyText();
    // The frequency row's button: the chooser, as this dialog's child;
    // null while the interface is blocked or a child is open.
    ui::IListSelectDialog* ShowFrequencyChooser();
    // The frequency row, whose description shows the chosen rate.
    ListView::ListEntry* FrequencyRow() const { return frequencyRow_; }

    static void OnDeviceEvent(void* listener, const void* argument);
    static void OnRecordingDeviceRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnPlaybackDeviceRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnDitherRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnAudioFocusRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnDirectUsbRow(int32_t value, ovix::gfx::IRenderable* item);
    static void OnFrequencyRow(int32_t value, ovix::gfx::IRenderable* item);

private:
    // A plain row of key and value labels, a column of up to three lines
    // (the key at `keyX`, its value at `valueX`) each.
    struct SInfoColumn {
        float keyX = 5, valueX = 110;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    bool AddInfoRow(const std::vector<SInfoColumn>& columns);
    // Opens `child` as this dialog's child; a dialog that cannot be held is
    // destroyed.
    void OpenChild(IDialogWindow* child);

    ListView::ListEntry* frequencyRow_ = nullptr;  // held by the list
    ListView::ListEntry* recordingRow_ = nullptr;  // held by the list
};

}  // namespace ovix::mp

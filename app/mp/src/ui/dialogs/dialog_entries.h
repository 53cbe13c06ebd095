// The creation entries of the player's dialogs: the one way every dialog is
// opened. An entry makes the dialog object, gives it its window data (made
// and filled here, or made by the dialog's constructor from the parameter
// record the entry hands it), opens it on the player's device and answers it,
// or null when it could not be opened; callers never construct dialogs.
//
// The dialog classes themselves come with the screens that build them: each
// registers its constructor under its window id (RegisterDialogClass). An
// entry whose class is not registered opens nothing and answers null, which
// callers take as "no dialog".
//
// Threads: the main thread only, under the player's global lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "oxalib/interfaces.h"
#include "ui/dialogs/choice_list.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/list_view_dialog.h"
#include "ui/dialogs/window_data.h"
#include "util/user_data.h"

namespace ovix::mp {

// Makes a dialog of a registered class, unopened. `data` is the window data
// of a dialog the stack reopens (the dialog takes a shared reference), null
// from an entry; `params` the entry's parameter record (the class's own
// record type) or null when the entry attaches window data itself.
using DialogConstructor = IDialogWindow* (*)(IGUIWindowData* data, const void* params);

// Registers the class that opens under a window id; null withdraws it.
void RegisterDialogClass(const char* window_id, DialogConstructor constructor);
DialogConstructor FindDialogClass(const char* window_id);

// The way a script opens a dialog by its window id (the Linux host's
// `dialog WINDOW-ID` step), as the dialog's opener would, without walking the
// screens to it: each area registers an opener for its dialogs, standing in
// for the caller the dialog needs (a parent, a set, a result). Null withdraws
// one. Opening answers the open
// dialog, null when nothing opened or no opener is registered; a window of
// that id already open is answered as it stands, no second copy made.
using DialogOpener = IDialogWindow* (*)();
void RegisterDialogOpener(const char* window_id, DialogOpener opener);
// A script also opens a creation entry by its table name with whole-number
// arguments ("SourceSetupDialog::Show 3"); an unknown name, a wrong count or
// a word that is no number opens nothing.
IDialogWindow* OpenDialogByWindowId(const char* window_id);
// True when a script may open that entry with that many arguments.
bool IsScriptDialogEntry(const char* name, std::size_t arguments);
// An area whose dialog classes live above this room adds its script
// entries here (a name with its argument count); null withdraws the name.
using ScriptDialogEntry = IDialogWindow* (*)(const std::vector<int64_t>& arguments);
void RegisterScriptDialogEntry(const char* name, std::size_t arguments, ScriptDialogEntry open);

// An entry as the table lists it: its name, the window id and title key the
// dialog passes to InitWindow (null where the dialog chooses).
struct SDialogEntryInfo {
    const char* entry;
    const char* windowId;
    const char* titleKey;
};
// Every creation entry, in the order of the table.
const SDialogEntryInfo* DialogEntryTable(std::size_t* count);
// The entry row of a window id, or null.
const SDialogEntryInfo* FindDialogEntry(const char* window_id);

// Opens the dialog of `window_id`: with `data` (one reference, handed over)
// the dialog is made without a record and the data attached to it; else it
// is made with `params`. The data is released when nothing opens.
IDialogWindow* OpenDialogEntry(const char* entry, const char* window_id, IGUIWindowData* data,
                               const void* params);

// What the entries copy from the player, through the dialog host.
SDialogEntrySettings CurrentEntrySettings();

// A counted reference to a shared preset: an entry holds one for the length
// of its call. Taking one adds to the box's count under its spin word.
util::SSharedRefBox* TakeSharedRef(util::SSharedRefBox* box);

// Window data whose content is a run of plain fields.
template <class Fields>
class CEntryWindowData : public IGUIWindowData {
public:
    Fields fields{};
};

// --- Entries that make the window data themselves -------------------------

class HelpDialog {
public:
    struct SFields {
        int32_t reserved = 0;
        int32_t page = 0;  // the page asked for + 125
        int32_t reserved2 = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show(int32_t page);
};

class SettingsDialog {
public:
    struct SFields {
        int32_t mode = 0;
    };
    // Its last reference going (the root has left the dialog stack) turns
    // the top controls' settings button, the way back to it.
    class CWindowData final : public CEntryWindowData<SFields> {
    public:
        ~CWindowData() override;
    };
    static IDialogWindow* Show(int32_t mode);
};

class PlaybackSettingsDialog {
public:
    struct SFields {};
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class PlaybackModeSetupDialog {
public:
    // The loop type ("PbModeType", 0 to 6) and the rewind options of the
    // play-list-once and sequential types, as the player holds them.
    struct SFields {
        int32_t loopType = 0;
        uint8_t plistOnceRewind = 0;
        uint8_t sequentialRewind = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class ResamplingSetupDialog {
public:
    static constexpr uint32_t kModeMask = 0xE00000;
    static constexpr uint32_t kDefaultMode = 0x400000;
    struct SFields {
        uint32_t mode = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

// The dialog's class copies the player's automatic-gain values into window
// data of its own.
class AGPSetupDialog {
public:
    static IDialogWindow* Show();
};

// The removal of library content: one entry of a list, a whole list, a
// playlist file or a folder, or (Done while the browser's multi-selection
// is on) the whole selection. The library area's dialog makes the window
// data's Done act: it implements IApplier.
class FileRemoveDialog {
public:
    static constexpr int32_t kModeEntry = 0;  // an entry of a list, or the whole list
    static constexpr int32_t kModeList = 1;   // a whole list or folder
    struct SFields {
        int32_t mode = kModeEntry;
        int32_t listKind = 0;
        uint64_t listId = 0;
        uint64_t entryId = 0;  // 0: none
        // 1 ignore (the library forgets the item and scans skip it), 0
        // delete (the file or folder goes from storage too); starts from the
        // player's "IgnoreDefChoice".
        uint8_t ignore = 0;
    };
    // What Done asks of the dialog the window data is attached to.
    class IApplier {
    public:
        virtual ~IApplier() = default;
        virtual void ApplyRemoval(SFields& fields) = 0;
    };
    class CWindowData : public CEntryWindowData<SFields> {
    public:
        void OnDone(IDialogWindow* dialog) override;
    };
    // `pair` is {list kind, list id}; null or {0, 0} with no entry while the
    // multi-selection is on removes the selection.
    static IDialogWindow* Show(const uint64_t pair[2], uint64_t entry_id);
    static IDialogWindow* ShowForPair(const uint64_t pair[2]);
    static IDialogWindow* ShowForList(const uint64_t pair[2]) { return ShowForPair(pair); }
};

class LyricsSetupDialog {
public:
    struct SFields {
        uint8_t settings[4] = {0, 0, 0, 0};
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class EQPresetListSetupDialog {
public:
    struct SFields {
        uint8_t settings[15] = {};
        // The dialog's own list of items, empty when it opens.
        std::vector<int32_t> items;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class AppearanceSetupDialog {
public:
    // The look's elements the dialog colours (ui/general lists them).
    static constexpr int32_t kColourElements = 28;
    // The private copy of the look the appearance set-up edits; the dialog
    // makes and fills it when it is attached.
    struct SFields {
        bool changed = false;  // the last Done found a difference
        int32_t fontSize = 100;
        int32_t barHeight = 100;
        float topOpacity = 0.7f;
        float bottomOpacity = 0.7f;
        // Per element: the current colour, then its default (RGBA, 0..1).
        float colours[kColourElements][2][4] = {};
        // The values as loaded: Done compares the typed per cents with
        // these, so a scale that no per cent gives exactly stays unwritten.
        int32_t loadedFontSize = 100;
        int32_t loadedBarHeight = 100;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class SourcesSetupDialog {
public:
    // Nothing persists between openings: every build reads the sources anew.
    struct SFields {};
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class SourceSetupDialog {
public:
    struct SFields {
        int32_t source = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show(int32_t source);
};

class DitherSetupDialog {
public:
    struct SFields {
        uint8_t on = 0;  // the player's dither setting is 2
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

// The dialog's class makes its window data itself.
class FormatSelectionDialog {
public:
    static IDialogWindow* Show();
};

class ProfileListDialog {
public:
    // The marked row's index and the index marked when the list was filled
    // (-1 for none): Cancel goes back to the profile of the first.
    struct SFields {
        IChoiceList::SSelection selection;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class DeviceConfigManageDialog {
public:
    struct SFields {
        uint64_t device = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show(uint64_t device);
};

// The dialog's class copies the player's silence-detection values.
class SilenceDetectionSetupDialog {
public:
    static IDialogWindow* Show();
};

// The dialog's class makes its window data (it holds no values).
class VST3SetupDialog {
public:
    static IDialogWindow* Show();
};

// --- Entries that hand a parameter record to the constructor --------------

// The record of entries without arguments.
struct SNoParams {};

class DSPSettingsDialog {
public:
    static IDialogWindow* Show();
};

class EQSetupDialog {
public:
    struct SParams {
        util::SSharedRefBox* preset = nullptr;  // held for the call
        int32_t value = 0, value2 = 0;
    };
    static IDialogWindow* Show(util::SSharedRefBox* preset, int32_t value, int32_t value2);
};

struct SEQBand;       // settings/eq_presets.h: the 20-byte band record
struct SEQPresetRef;  // settings/eq_presets.h: a counted preset box

namespace ui {
// What a filter set-up opened outside a preset tells its owner. Each
// notification gets the address of the dialog's pointer to the band it
// edits (valid for the call). Done comes after the band was written to the
// owner's record; Undo with the owner's default band; Revert when the dialog
// goes without Done while its band differs from the one it opened with (the
// band is that one again); Change after every edit, also after an Undo.
class IDSPFilterStandaloneEventHandler : public ovix::IDestroyable {
public:
    void Destroy() override { delete this; }
    virtual void OnAttach(SEQBand** band) {}
    virtual void OnDone(SEQBand** band) {}
    virtual void OnUndo(SEQBand** band) {}
    virtual void OnRevert(SEQBand** band) {}
    virtual void OnChange(SEQBand** band) {}
};

// What a filter set-up opened outside a preset edits: its owned event
// handler (an IDSPFilterStandaloneEventHandler to be told of the edits), the
// owner's band record and the values of the standalone form.
struct SDSPFilterStandaloneParams {
    SDSPFilterStandaloneParams() = default;
    SDSPFilterStandaloneParams(const SDSPFilterStandaloneParams&) = delete;
    SDSPFilterStandaloneParams& operator=(const SDSPFilterStandaloneParams&) = delete;
    virtual ~SDSPFilterStandaloneParams() {
        if (handler != nullptr) handler->Destroy();
    }
    virtual void Destroy() { delete this; }

    ovix::IDestroyable* handler = nullptr;  // owned
    // The owner's 20-byte band record (kind, frequency, width kind, width,
    // gain): read when the dialog opens, written by Done; it must outlive
    // the dialog. Required.
    void* settings = nullptr;
    // The default band Undo restores: kind, frequency, width kind, width, gain.
    int32_t type = 0;
    float frequency = 0;
    int32_t type2 = 0;
    float q = 0;
    float reserved = 0;
    // The rate the plot and the frequency slider work at (Hz).
    int32_t rate = 0;
    // Identical cascaded sections the band stands for on the plot (0 or 1: one).
    int32_t reserved2 = 0;
    // Frequency, width, gain and kind editable (kind: the settings button too).
    uint8_t flags[4] = {0, 0, 0, 0};
    float gainMin = 0, gainMax = 0;
    // The layout's list metrics; the width range is always the equaliser's.
    float plotValue = 0;
    int32_t plotValue2 = 0;
};
}  // namespace ui

// The player's sound filter as the filter set-up edits it: its record and
// what an edit does (Done stores it in the settings too). The DSP dialogs'
// area installs it; null withdraws it.
struct SSoundFilterAccess {
    void* (*record)() = nullptr;  // the player's 20-byte sound-filter record
    void (*edited)(const SEQBand* band, bool done) = nullptr;
};
void SetSoundFilterAccess(const SSoundFilterAccess* access);
const SSoundFilterAccess* GetSoundFilterAccess();

// The sound filter's edit handler: every edit goes to the player's sound
// filter at once; Done also marks the settings.
class CRecordFilterEditEventHandler : public ui::IDSPFilterStandaloneEventHandler {
public:
    void OnDone(SEQBand** band) override;
    void OnUndo(SEQBand** band) override;
    void OnRevert(SEQBand** band) override;
    void OnChange(SEQBand** band) override;
};

class DSPFilterSetupDialog {
public:
    struct SParams {
        int32_t kind = 0;  // opened from the equaliser set-up (1) or not
        // The preset of the band, null for the current one; the dialog takes
        // its own reference while it is made.
        SEQPresetRef* preset = nullptr;
        int32_t value = 0, value2 = 0;  // channel (-1 the initial one), band index
        // Owned by the dialog once it opens.
        ui::SDSPFilterStandaloneParams* standalone = nullptr;
        uint8_t flag = 0;  // read-only
    };
    static IDialogWindow* Show(int32_t kind, SEQPresetRef* preset, int32_t value, int32_t value2,
                               ui::SDSPFilterStandaloneParams* standalone, uint8_t flag);
    // The sound filter: a standalone record over the player's sound filter,
    // destroyed when no dialog opens.
    static IDialogWindow* ShowRecordFilter();
    static IDialogWindow* ShowForSoundFilter() { return ShowRecordFilter(); }
    static IDialogWindow* OpenFilterSetupForPlayerFilter() { return ShowRecordFilter(); }
};

class EQUISetupDialog {
public:
    struct SParams {
        util::SSharedRefBox* preset = nullptr;
    };
    static IDialogWindow* Show(util::SSharedRefBox* preset);
};

class SurroundSetupDialog {
public:
    static IDialogWindow* Show();
};
class HWSetupDialog {
public:
    static IDialogWindow* Show();
};
class ReplayGainSetupDialog {
public:
    static IDialogWindow* Show();
};

namespace ui {
// The player's one window for notices that need the user (ui/general builds
// it): the open dialog answers the kind of notice it shows, so that a second
// request of that kind finds it instead of opening another.
class IExplainDialog : public IListViewDialog {
public:
    // The kind text, as requested; lives as long as the dialog.
    virtual const char* GetKind() = 0;
};
}  // namespace ui

class ExplainDialog {
public:
    struct SParams {
        std::string subject;  // the notice's kind, copied
        // The request's data ("PRIV_POLICY": the policy text); the dialog
        // takes it over, and it is destroyed here when no class opens it.
        ovix::IDestroyable* object = nullptr;
    };
    static IDialogWindow* Show(const char* subject, ovix::IDestroyable* object);
};

class LanguageSelectDialog {
public:
    struct SParams {
        std::string chosen;  // an empty out field
    };
    static IDialogWindow* Show();
};

class EQPresetDialog {
public:
    struct SParams {
        uint8_t frequencyCorrection = 0;
    };
    // "FCPRST-LIST" for the frequency-correction presets, else "EQPRST-LIST".
    static IDialogWindow* Show(bool frequency_correction);
};

class TempoPitchDialog {
public:
    struct SParams {
        uint8_t flag = 0;
    };
    static IDialogWindow* Show(bool flag);
};

class SleepTimerDialog {
public:
    // The chosen duration in minutes, 0 to 1440 after the dialog's refresh;
    // 0 means no sleep timer. Opening copies the minutes left on the
    // running timer.
    struct SFields {
        int32_t minutes = 0;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show();
};

class NetEntryManageDialog {
public:
    struct SParams {
        void* entry = nullptr;  // the network entry record to edit
    };
    static IDialogWindow* Show(void* entry);
};

class NetManageDialog {
public:
    static IDialogWindow* Show();
};

class TrackPositionDialogDialog {
public:
    // The opening argument: the play list holding the entry and the entry's
    // id (the track id); entry 0 opens on the track playing now.
    struct SPosition {
        int32_t listKind = 0;
        uint64_t listId = 0;
        uint64_t entryId = 0;
    };
    struct SParams {
        SPosition position;
    };
    // The range the dialog edits (ms) with its texts as shown, the entry,
    // and what the dialog limits the range by.
    struct SFields {
        int64_t start = 0;
        int64_t end = 0;
        std::string startText;
        std::string endText;
        int32_t listKind = 0;
        uint64_t listId = 0;
        uint64_t entryId = 0;
        int64_t trackOffset = 0;
        int64_t trackLength = 0;
        bool currentTrack = false;
        // Found by the opening: the list holds the entry.
        bool found = false;
        // The track playing now: its full length and its range's end
        // adjustment; the entry's path is an MPEG audio file.
        int64_t fullLength = 0;
        bool mpeg = false;
    };
    using CWindowData = CEntryWindowData<SFields>;
    static IDialogWindow* Show(const SPosition& position);
};

class OutputToSetupDialog {
public:
    struct SParams {
        void* pointer = nullptr;
    };
    static IDialogWindow* Show(void* pointer);
};

class CompressorSetupDialog {
public:
    static IDialogWindow* Show();
};
class AgcSetupDialog {
public:
    static IDialogWindow* Show();
};

class ThemeListDialog {
public:
    struct SParams {
        std::string first, second;  // both empty
    };
    static IDialogWindow* Show();
};

class ThemeSetupDialog {
public:
    struct SParams {
        std::string first, second;  // copied
    };
    static IDialogWindow* Show(const char* first, const char* second);
};

class AudioDeviceSelectionDialog {
public:
    using Callback = void (*)(int64_t device, void* user);
    struct SParams {
        std::string callerId;  // the caller's window name, empty without caller
        int32_t value = 0;
        Callback callback = nullptr;
        int64_t value64 = 0;
    };
    static IDialogWindow* Show(IDialogWindow* caller, int32_t value, Callback callback,
                               int64_t value64);
};

class EfxPlotDialog {
public:
    struct SParams {
        void* source = nullptr;  // the plot's owner record
    };
    static IDialogWindow* Show(void* source);
};

class GenAIDialog {
public:
    struct SParams {
        int32_t value = 0;
    };
    static IDialogWindow* Show(int32_t value);
};

class WakeTimerDialog {
public:
    static constexpr const char* kWindowId = "WAKE-TIMER";
    static constexpr int64_t kSecondsPerDay = 86400;
    static constexpr int64_t kLongestDuration = 4294967295LL;

    // The wake alarm's settings the dialog edits, copied from the player
    // when the dialog opens; Done hands them back. The dialog shows them
    // again through Refresh.
    class CWindowData : public IGUIWindowData {
    public:
        int64_t startSeconds = 0;  // the time of day, 0 to 86400 after Refresh
        int64_t duration = -1;     // minutes; -1 no automatic stop, else 1 and up
        uint32_t weekdays = 0;     // bit (1 << weekday), 0 Monday to 6 Sunday
        float gain = 0;            // linear 0.01 to 1, else dB -60 to 0
        uint8_t linearGain = 0;
        // Not edited here: written back as they came.
        int32_t groupType = 0;
        int64_t groupGuid = 0;
        uint8_t useType = 0;
        // How they show: the 12-hour clock and the volume row.
        uint8_t twelveHour = 0;
        uint8_t volumeControl = 0;

        // Done: the values to the player, which arms the alarm and marks its
        // settings row. Undo and Cancel change nothing here.
        void OnDone(IDialogWindow* dialog) override;
        // After every change: brings the values into their ranges, then the
        // dialog (when it shows them: IView) shows them, the sliders where
        // they are.
        virtual void Refresh(IDialogWindow* dialog);
        // The full refresh, after the build and every finished edit: the
        // sliders move to the values too.
        void RefreshAll(IDialogWindow* dialog);
        SWakeTimerValues Values() const;

    private:
        void Update(IDialogWindow* dialog, bool move_sliders);
    };
    // The time of day as shown: the hours and minutes ("%02d:%02d"), the
    // AM or PM of the 12-hour clock (empty in 24-hour mode) and the text
    // the time editor opens on (the two joined).
    struct SClockText {
        std::string time;
        std::string suffix;
        std::string edit;
    };
    // What shows the values: the dialog.
    class IView {
    public:
        virtual ~IView() = default;
        virtual void ShowWakeValues(const CWindowData& data, const SClockText& clock,
                                    bool move_sliders) = 0;
    };
    // The user data of a weekday switch.
    struct SIDButtonUData final : public UserData {
        SIDButtonUData(int32_t weekday, IDialogWindow* dialog)
            : UserData(kInteger, weekday), weekday(weekday), dialog(dialog) {}
        int32_t weekday;
        IDialogWindow* dialog;
    };
    static IDialogWindow* Show();

    // The arithmetic of the dialog, in 64 bits throughout.
    // A time of day into 0 to 86400 by whole days: below 0 days are added
    // (-86400 gives 0), above 86400 it becomes ((t - 86401) mod 86400) + 1,
    // so whole days show as 24:00.
    static int64_t WrapTimeOfDay(int64_t time);
    // The shown text of a wrapped time of day.
    static SClockText ClockTextOf(int64_t time, bool twelve_hour);
    // A typed time: "H:M" (12-hour: "H:MAM" or "H:MPM", any case), each
    // number read as scanf's "%d" reads it but saturating at the 32-bit
    // limits; what does not scan counts 0. Not wrapped.
    static int64_t ParseTypedTime(const std::string& text, bool twelve_hour);
    // Negative: -1; 0 and 1: 1; above 4294967295: 4294967295.
    static int64_t ClampDuration(int64_t duration);
    // Into 0.01 to 1 (linear) or -60 to 0 dB; a value that is no number
    // takes the lower end.
    static float ClampGain(float gain, bool linear);
    // The slider positions (0 to 10000) of a value, and the values of a
    // position.
    static int32_t DurationSliderPosition(int64_t duration);
    static int64_t DurationOfPosition(int32_t position);
    static int32_t GainSliderPosition(float gain, bool linear);
    static float GainOfPosition(int32_t position, bool linear);
    // The time of day of a wall-clock moment in local time, seconds dropped,
    // and its weekday (Monday 0 to Sunday 6; -1 when it cannot be read).
    static int64_t LocalTimeOfDay(int64_t wall_clock);
    static int32_t LocalWeekdayOf(int64_t wall_clock);

    // The dialog's control callbacks. The arrow buttons and sliders find the
    // dialog through a pointer record, the weekday switches through theirs.
    static void OnDaySwitch(int32_t state, ovix::gfx::IRenderable* button);
    static void OnHourUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnMinuteUp(int32_t value, ovix::gfx::IRenderable* button);
    static void OnHourDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnMinuteDown(int32_t value, ovix::gfx::IRenderable* button);
    static void OnDurationSlider(int32_t value, ovix::gfx::IRenderable* slider);
    static void OnGainSlider(int32_t value, ovix::gfx::IRenderable* slider);
    // Undo's own action: the time of day becomes now (seconds dropped).
    static void OnNowButton(int32_t value, ovix::gfx::IRenderable* button);
};

class CrossfeedSetupDialog {
public:
    static IDialogWindow* Show();
};

}  // namespace ovix::mp

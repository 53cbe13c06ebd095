/*
 * Opens dialogs by entry point or by window id. Each Show gathers its arguments, or the player's
 * settings through CurrentEntrySettings, into window data or a parameter record and passes it to
 * OpenDialogEntry, which looks up the constructor registered for the window id, makes the dialog,
 * hands over the data and shows it. Scripts and commands come in through OpenDialogByWindowId,
 * which takes either a call such as "Name::Member 1 2" or a plain window id. The registries behind
 * this are filled through the Register functions and have no lock, so they belong to the main
 * thread.
 */
#include "ui/dialogs/dialog_entries.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "oxalib/mutex.h"
#include "services/unavailable_log.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/library_dialog_entries.h"

namespace ovix::mp {

namespace {

// Window ids, titles and entry names in one place: the dialogs pass the same
// id and key to InitWindow, so entries and dialogs can be matched.
constexpr SDialogEntryInfo kEntries[] = {
    {"HelpDialog::Show", "HELP", "LBL__HELP"},
    {"SettingsDialog::Show", "SETTINGS", "DLG_STGS__TITLE"},
    {"PlaybackSettingsDialog::Show", "OP-SETTINGS", "DLG_STGS__RECORDING_TITLE"},
    {"PlaybackModeSetupDialog::Show", "PMODE-SETUP", "DLG_STGS__PBMODE_TITLE"},
    {"ResamplingSetupDialog::Show", "RESAMPLING-SETUP", "DLG_STGS__RESAMPLE_TITLE"},
    {"AGPSetupDialog::Show", "AGP-SETUP", "DLG_STGS__AGP_TITLE"},
    {"FileRemoveDialog::Show", "ENTRY-REMOVE", "LBL__REMOVE"},
    {"LyricsSetupDialog::Show", "LRC-SETUP", "DLG_STGS__LYRICS_TITLE"},
    {"EQPresetListSetupDialog::Show", "EQPRST_LIST-SETUP", "DLG_EQ_PRST__TITLE"},
    {"AppearanceSetupDialog::Show", "UI_APPRNC-SETUP", "DLG_UI__APPEARANCE_TITLE"},
    {"SourcesSetupDialog::Show", "SRCS-SETUP", "LBL__PLL_SOURCES"},
    {"SourceSetupDialog::Show", "SRC-SETUP", "LBL__PLL_SOURCES"},
    {"DitherSetupDialog::Show", "DTH-SETUP", "DLG_STGS__DITHER_TITLE"},
    {"FormatSelectionDialog::Show", "FORMAT-LIST", "LBL__DESC_FORMAT"},
    {"ProfileListDialog::Show", "PROFILE-LIST", "LBL__PROFILE"},
    {"DeviceConfigManageDialog::Show", "DEVCFG-MNG", "LBL__DEVICE"},
    {"SilenceDetectionSetupDialog::Show", "SDET-SETUP", "DLG_STGS__SILENCE_DET_TITLE"},
    {"VST3SetupDialog::Show", "VST3-SETUP", ""},
    {"DSPSettingsDialog::Show", "DSP-SETTINGS", "DLG_STGS__DSP_TITLE"},
    {"EQSetupDialog::Show", "EQ-SETUP", "DLG_EQ_PARAMETRIC_TITLE"},
    {"DSPFilterSetupDialog::Show", "DSPFILTER-SETUP", "LBL__FILTER"},
    {"EQUISetupDialog::Show", "EQUI-SETUP", "DLG_STGS__UI_TITLE"},
    {"SurroundSetupDialog::Show", "SURROUND-SETUP", "DLG_STGS__SURROUND_TITLE"},
    {"HWSetupDialog::Show", "HW-SETUP", "DLG_STGS__HARDWARE_TITLE"},
    {"ReplayGainSetupDialog::Show", "RG-SETUP", "DLG_STGS__RG_TITLE"},
    {"ExplainDialog::Show", "EXPLAIN-DLG", nullptr},
    {"LanguageSelectDialog::Show", "LANG-SELECT", "DLG_STGS__LANG_TITLE"},
    {"EQPresetDialog::Show", "FCPRST-LIST", nullptr},
    {"EQPresetDialog::Show", "EQPRST-LIST", nullptr},
    {"TempoPitchDialog::Show", "PITCH-SETUP", "DLG_STGS__PITCH_TITLE"},
    {"SleepTimerDialog::Show", "STIMER-SETUP", "LBL__STOP_TIMER"},
    {"NetEntryManageDialog::Show", "NETENTRY-MNG", "LBL__ACCOUNT"},
    {"NetManageDialog::Show", "LAN-VIEW", "LBL__NETWORK_SELECTION"},
    {"TrackPositionDialogDialog::Show", "TRACK-SETUP", "DLG_TRACK_POS__TITLE"},
    {"OutputToSetupDialog::Show", "UPNPD-SETUP", "LBL__OUTPUT_TO"},
    {"CompressorSetupDialog::Show", "COMPRESSOR-SETUP", "DLG_STGS__COMPRESSOR_TITLE"},
    {"AgcSetupDialog::Show", "AGC-SETUP", "DLG_STGS__AGC_TITLE"},
    {"ThemeListDialog::Show", "THEME-LIST", "DLG_UI_THEME__THEME_LIST_TITLE"},
    {"ThemeSetupDialog::Show", "THEME-MNG", nullptr},
    {"AudioDeviceSelectionDialog::Show", "AUDIODEV-LIST", "LBL__DEVICE"},
    {"EfxPlotDialog::Show", "EFX-PLOT", "DLG_STGS__DSP_TITLE"},
    {"GenAIDialog::Show", "GEN-AI", "DLG_GENAI__TITLE"},
    {"WakeTimerDialog::Show", "WAKE-TIMER", "LBL__START_TIMER"},
    {"CrossfeedSetupDialog::Show", "CROSSFEED-SETUP", "DLG_STGS__CROSSFEED_TITLE"},
    {"STopCtrlSetupDialogEventListener::ShowChooser", nullptr, nullptr},
    {"SDspCtrlSetupDialogEventListener::ShowChooser", nullptr, nullptr},
    {"SRecordSetupDialogEventListener::ShowChooser", "RECORDING-SETUP", "DLG_STGS__TITLE"},
    {"FormatSetupDialog::Show", "FMT-SETUP", "LBL__DESC_FORMAT"},
};

// The registered classes by window id. Main thread only, like every entry.
std::map<std::string, DialogConstructor>& Classes() {
    // A function-local static is built on first use, so registrations made while other static
    // objects are constructed work too, whatever their order.
    static std::map<std::string, DialogConstructor> classes;
    return classes;
}

// The sound filter's access, installed by the DSP dialogs' area. Main thread.
const SSoundFilterAccess*& SoundFilterAccess() {
    // Only the pointer is kept, so the record must live for as long as it is installed.
    static const SSoundFilterAccess* access = nullptr;
    return access;
}

// Functions without arguments that open a window by its id. A registered class alone does not make
// a plain window id openable; OpenDialogByWindowId looks for it only here.
std::map<std::string, DialogOpener>& Openers() {
    static std::map<std::string, DialogOpener> openers;
    return openers;
}

// Makes window data with one reference, filled by `fill`, and opens the entry.
template <class Data, class Fill>
IDialogWindow* OpenWithData(const char* entry, const char* window_id, Fill fill) {
    auto* data = new Data();
    // The filler runs at once, before the dialog exists, so the entries' lambdas may capture their
    // locals by reference.
    fill(data->fields);
    return OpenDialogEntry(entry, window_id, data, nullptr);
}

// Passes on the address of the caller's record, which ends with the entry's call; a constructor
// has to copy whatever it needs later.
template <class Params>
IDialogWindow* OpenWithParams(const char* entry, const char* window_id, const Params& params) {
    return OpenDialogEntry(entry, window_id, nullptr, &params);
}

// Holds a preset reference for the length of an entry's call.
class CPresetHold {
public:
    // The count goes up by one here, and the destructor gives that reference back on every way out
    // of the scope, exceptions included.
    explicit CPresetHold(util::SSharedRefBox* box) : box_(TakeSharedRef(box)) {}
    ~CPresetHold() { util::ReleaseSharedRef(box_); }
    // A copy would release the same reference twice.
    CPresetHold(const CPresetHold&) = delete;
    CPresetHold& operator=(const CPresetHold&) = delete;
    util::SSharedRefBox* get() const { return box_; }

private:
    util::SSharedRefBox* box_;
};

}  // namespace

// Registering an id again replaces its constructor, and a null constructor removes the id. A null
// id changes nothing.
void RegisterDialogClass(const char* window_id, DialogConstructor constructor) {
    if (window_id == nullptr) return;
    if (constructor == nullptr)
        Classes().erase(window_id);
    else
        Classes()[window_id] = constructor;
}

DialogConstructor FindDialogClass(const char* window_id) {
    if (window_id == nullptr) return nullptr;
    auto found = Classes().find(window_id);
    return found != Classes().end() ? found->second : nullptr;
}

// The last opener for an id wins, and a null opener takes the id out.
void RegisterDialogOpener(const char* window_id, DialogOpener opener) {
    if (window_id == nullptr) return;
    if (opener == nullptr)
        Openers().erase(window_id);
    else
        Openers()[window_id] = opener;
}

namespace {

// The entries a script opens by their table name, with whole-number
// arguments; each checks its argument count.
struct SScriptEntry {
    const char* name;
    // Checked by the caller before open runs, so the lambdas index the vector without a test of
    // their own.
    std::size_t arguments;
    IDialogWindow* (*open)(const std::vector<int64_t>& a);
};
const SScriptEntry kScriptEntries[] = {
    {"SourcesSetupDialog::Show", 0,
     [](const std::vector<int64_t>&) { return SourcesSetupDialog::Show(); }},
    {"SourceSetupDialog::Show", 1,
     [](const std::vector<int64_t>& a) {
         return SourceSetupDialog::Show(static_cast<int32_t>(a[0]));
     }},
    {"FileRemoveDialog::Show", 3,
     [](const std::vector<int64_t>& a) {
         // Ids are unsigned but the script's numbers are signed, so an id above
         // 9223372036854775807 has to be written as a negative number: -1 becomes
         // 18446744073709551615.
         const uint64_t pair[2] = {static_cast<uint64_t>(a[0]), static_cast<uint64_t>(a[1])};
         return FileRemoveDialog::Show(pair, static_cast<uint64_t>(a[2]));
     }},
    {"FileRemoveDialog::ShowForPair", 2,
     [](const std::vector<int64_t>& a) {
         const uint64_t pair[2] = {static_cast<uint64_t>(a[0]), static_cast<uint64_t>(a[1])};
         return FileRemoveDialog::ShowForPair(pair);
     }},
    {"RadioManageDialog::Show", 1,
     [](const std::vector<int64_t>& a) {
         return RadioManageDialog::Show(static_cast<uint64_t>(a[0]));
     }},
    {"ProfileListDialog::Show", 0,
     [](const std::vector<int64_t>&) { return ProfileListDialog::Show(); }},
};

// The entries areas registered, by name: the argument count and the opener.
std::map<std::string, std::pair<std::size_t, ScriptDialogEntry>>& AddedScriptEntries() {
    // One entry for a name: registering the same name with another argument count replaces the
    // first.
    static std::map<std::string, std::pair<std::size_t, ScriptDialogEntry>> entries;
    return entries;
}

// "Name::Member A B ...": false when a word is not a whole 64-bit number.
bool SplitEntryCall(const std::string& text, std::string& name, std::vector<int64_t>& arguments) {
    // Cuts at spaces; several in a row count as one, and trailing ones are ignored.
    // "SourceSetupDialog::Show 3" gives the name "SourceSetupDialog::Show" and {3}; without a
    // space the whole text is the name. Numbers are appended, so the caller passes an empty
    // vector.
    std::size_t at = text.find(' ');
    name = text.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        at = text.find(' ', start);
        // At the last word the position is npos, and handing that on as the length makes substr
        // run to the end.
        const std::string word = text.substr(start, at == std::string::npos ? at : at - start);
        // strtoll reports an out-of-range number through errno and does not reset it on success,
        // so it is cleared first.
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(word.c_str(), &end, 10);
        // Refuses a number that does not fit, a word without digits and one with a tail: "12a"
        // stops at the "a".
        if (errno != 0 || end == word.c_str() || *end != 0) return false;
        arguments.push_back(static_cast<int64_t>(value));
    }
    return true;
}

}  // namespace

// A call must have exactly this many arguments to reach the entry. A null function removes the
// name.
void RegisterScriptDialogEntry(const char* name, std::size_t arguments, ScriptDialogEntry open) {
    if (name == nullptr) return;
    if (open == nullptr)
        AddedScriptEntries().erase(name);
    else
        AddedScriptEntries()[name] = {arguments, open};
}

// Answers with the same tests OpenDialogByWindowId uses, without opening anything; the two have to
// stay in step when one changes.
bool IsScriptDialogEntry(const char* name, std::size_t arguments) {
    if (name == nullptr) return false;
    for (const SScriptEntry& e : kScriptEntries)
        if (std::strcmp(e.name, name) == 0 && e.arguments == arguments) return true;
    const auto added = AddedScriptEntries().find(name);
    return added != AddedScriptEntries().end() && added->second.first == arguments;
}

// Null comes back for a null id, an unreadable call, an unknown name, a wrong argument count or an
// id without an opener.
IDialogWindow* OpenDialogByWindowId(const char* window_id) {
    if (window_id == nullptr) return nullptr;
    const std::string text = window_id;
    // The double colon tells a call from a window id, so a window id must not contain it.
    if (text.find("::") != std::string::npos) {
        std::string name;
        std::vector<int64_t> arguments;
        if (!SplitEntryCall(text, name, arguments)) return nullptr;
        // The fixed table wins over an added entry of the same name and count. An added one with
        // another count can still be reached.
        for (const SScriptEntry& e : kScriptEntries)
            if (name == e.name && arguments.size() == e.arguments) return e.open(arguments);
        const auto added = AddedScriptEntries().find(name);
        if (added != AddedScriptEntries().end() && added->second.first == arguments.size())
            return added->second.second(arguments);
        return nullptr;
    }
    // One copy, as the key and the command that open a window give: a second
    // of the same name would outlive Escape, which finds the first.
    if (IDialogWindow* open = FindOpenDialog(window_id)) return open;
    const auto found = Openers().find(window_id);
    return found != Openers().end() ? found->second() : nullptr;
}

// The table is static, so the pointer stays valid; the count may be null.
const SDialogEntryInfo* DialogEntryTable(std::size_t* count) {
    if (count != nullptr) *count = sizeof(kEntries) / sizeof(kEntries[0]);
    return kEntries;
}

// Rows without a window id are passed over before strcmp, which must not get a null pointer. The
// entry name would not do as a key, as EQPresetDialog::Show stands for two windows.
const SDialogEntryInfo* FindDialogEntry(const char* window_id) {
    if (window_id == nullptr) return nullptr;
    for (const SDialogEntryInfo& e : kEntries)
        if (e.windowId != nullptr && std::strcmp(e.windowId, window_id) == 0) return &e;
    return nullptr;
}

// Data and params exclude each other: with data the constructor gets no params. Null comes back
// when the class is missing or the constructor makes nothing; otherwise the result is what
// ShowDialog returns.
IDialogWindow* OpenDialogEntry(const char* entry, const char* window_id, IGUIWindowData* data,
                               const void* params) {
    // The caller's reference to the data, released on every way out but the
    // dialog's taking it.
    ovix::auto_deref_ptr<IGUIWindowData> held(data);
    const DialogConstructor make = FindDialogClass(window_id);
    if (make == nullptr) {
        // Every dialog registers its class when the interface is installed;
        // without it (no interface, a window of another build) the entry
        // opens nothing and says once that it is not available.
        util::LogUnavailableOnce("UI", entry != nullptr ? entry : "dialog entry");
        return nullptr;
    }
    IDialogWindow* dialog = make(nullptr, data != nullptr ? nullptr : params);
    if (dialog == nullptr) return nullptr;
    // Hand-over: the new data's single reference goes to the dialog.
    if (held) dialog->SetWindowData(held.detach(), 0);
    // Any data is in place before the window is shown, so the dialog can read it while it opens.
    return ShowDialog(dialog);
}

// The settings as they stand at the call. The entries fill their data from this copy, so later
// changes in the player do not reach data already filled.
SDialogEntrySettings CurrentEntrySettings() {
    SDialogEntrySettings s;
    DialogHost().GetEntrySettings(s);
    return s;
}

// The guard holds the box's lock until the return, so that two threads do not change the count at
// once. Null passes through, so an entry called without a preset needs no test.
util::SSharedRefBox* TakeSharedRef(util::SSharedRefBox* box) {
    if (box == nullptr) return nullptr;
    oxa::threads::spin_guard<uint32_t> hold(box->lock);
    ++box->count;
    return box;
}

// --- Entries that make the window data ------------------------------------

IDialogWindow* HelpDialog::Show(int32_t page) {
    // The page is shifted by 125 before it is stored: page 0 becomes 125, page 3 becomes 128.
    return OpenWithData<CWindowData>("HelpDialog::Show", "HELP",
                                     [&](SFields& f) { f.page = page + 125; });
}

SettingsDialog::CWindowData::~CWindowData() {
    // The top controls are a window of their own: they hear of it by their
    // window event, and turn the button themselves.
    constexpr const char* kTopControlsWindow = "TOP-CTRL";
    constexpr uint32_t kSpinSettingsEvent = 7;
    IDialogWindow* controls = FindOpenDialog(kTopControlsWindow);
    ovix::gfx::IGUIWindow* window = controls != nullptr ? controls->GetWindow() : nullptr;
    // The top controls may not be open, or may be closing themselves; then there is no window to
    // tell.
    if (window == nullptr || window->IsClosing()) return;
    const ovix::gfx::SGUIWindowParams spin = {kSpinSettingsEvent, 0, 0};
    window->PostEvent(kWindowMessage, &spin);
}

IDialogWindow* SettingsDialog::Show(int32_t mode) {
    return OpenWithData<CWindowData>("SettingsDialog::Show", "SETTINGS",
                                     [&](SFields& f) { f.mode = mode; });
}

IDialogWindow* PlaybackSettingsDialog::Show() {
    return OpenWithData<CWindowData>("PlaybackSettingsDialog::Show", "OP-SETTINGS",
                                     [](SFields&) {});
}

IDialogWindow* PlaybackModeSetupDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    return OpenWithData<CWindowData>("PlaybackModeSetupDialog::Show", "PMODE-SETUP",
                                     [&](SFields& f) {
                                         f.loopType = s.loopType;
                                         f.plistOnceRewind = s.plistOnceRewind;
                                         f.sequentialRewind = s.sequentialRewind;
                                     });
}

IDialogWindow* ResamplingSetupDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    return OpenWithData<CWindowData>("ResamplingSetupDialog::Show", "RESAMPLING-SETUP",
                                     [&](SFields& f) {
                                         // Keeps only the mode bits of the player's flags. When
                                         // none of them is set, the next line lets the dialog
                                         // start from kDefaultMode.
                                         f.mode = s.playerFlags & kModeMask;
                                         if (f.mode == 0) f.mode = kDefaultMode;
                                     });
}

IDialogWindow* AGPSetupDialog::Show() {
    // An empty record instead of a null pointer, so that the constructor gets a valid params
    // address here as well.
    return OpenWithParams("AGPSetupDialog::Show", "AGP-SETUP", SNoParams{});
}

void FileRemoveDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    // A dialog that does not implement IApplier, or a null one, makes the cast give null, and then
    // nothing is removed.
    if (auto* applier = dynamic_cast<IApplier*>(dialog)) applier->ApplyRemoval(fields);
}

namespace {

// Shared by Show and ShowForPair, which differ in the mode and the entry id. The pair is a list
// kind, cut to 32 bits, and a list id; a null pair leaves both fields at their defaults.
IDialogWindow* OpenFileRemoval(const char* entry, int32_t mode, const uint64_t pair[2],
                               uint64_t entry_id) {
    const SDialogEntrySettings s = CurrentEntrySettings();
    return OpenWithData<FileRemoveDialog::CWindowData>(
        entry, "ENTRY-REMOVE", [&](FileRemoveDialog::SFields& f) {
            f.mode = mode;
            if (pair != nullptr) {
                f.listKind = static_cast<int32_t>(pair[0]);
                f.listId = pair[1];
            }
            f.entryId = entry_id;
            f.ignore = s.removeSetting != 0 ? 1 : 0;
        });
}

}  // namespace

IDialogWindow* FileRemoveDialog::Show(const uint64_t pair[2], uint64_t entry_id) {
    return OpenFileRemoval("FileRemoveDialog::Show", kModeEntry, pair, entry_id);
}

IDialogWindow* FileRemoveDialog::ShowForPair(const uint64_t pair[2]) {
    // Only the pair is given, so the entry id is 0 and kModeList tells this case apart.
    return OpenFileRemoval("FileRemoveDialog::ShowForPair", kModeList, pair, 0);
}

IDialogWindow* LyricsSetupDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    return OpenWithData<CWindowData>("LyricsSetupDialog::Show", "LRC-SETUP", [&](SFields& f) {
        // The first two values change places: lyrics {7, 3, 1, 0} become settings {3, 7, 1, 0}.
        // Whoever changes one order has to change the other with it.
        f.settings[0] = s.lyrics[1];
        f.settings[1] = s.lyrics[0];
        f.settings[2] = s.lyrics[2];
        f.settings[3] = s.lyrics[3];
    });
}

IDialogWindow* EQPresetListSetupDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    // The size copied is that of the dialog's field, so the player's array must be at least as
    // large.
    return OpenWithData<CWindowData>(
        "EQPresetListSetupDialog::Show", "EQPRST_LIST-SETUP",
        [&](SFields& f) { std::memcpy(f.settings, s.eqPresetSettings, sizeof(f.settings)); });
}

IDialogWindow* AppearanceSetupDialog::Show() {
    // The dialog's class makes its own window data (it loads the look).
    return OpenWithParams("AppearanceSetupDialog::Show", "UI_APPRNC-SETUP", SNoParams{});
}

IDialogWindow* SourcesSetupDialog::Show() {
    return OpenWithData<CWindowData>("SourcesSetupDialog::Show", "SRCS-SETUP", [](SFields&) {});
}

IDialogWindow* SourceSetupDialog::Show(int32_t source) {
    return OpenWithData<CWindowData>("SourceSetupDialog::Show", "SRC-SETUP",
                                     [&](SFields& f) { f.source = source; });
}

IDialogWindow* DitherSetupDialog::Show() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    // Only the value 2 counts as on; 0, 1 and others open the dialog switched off.
    return OpenWithData<CWindowData>("DitherSetupDialog::Show", "DTH-SETUP",
                                     [&](SFields& f) { f.on = s.dither == 2 ? 1 : 0; });
}

IDialogWindow* FormatSelectionDialog::Show() {
    // The dialog's class makes its own window data (the recorder's mark).
    return OpenWithParams("FormatSelectionDialog::Show", "FORMAT-LIST", SNoParams{});
}

IDialogWindow* ProfileListDialog::Show() {
    return OpenWithData<CWindowData>("ProfileListDialog::Show", "PROFILE-LIST", [](SFields&) {});
}

IDialogWindow* DeviceConfigManageDialog::Show(uint64_t device) {
    return OpenWithData<CWindowData>("DeviceConfigManageDialog::Show", "DEVCFG-MNG",
                                     [&](SFields& f) { f.device = device; });
}

IDialogWindow* SilenceDetectionSetupDialog::Show() {
    return OpenWithParams("SilenceDetectionSetupDialog::Show", "SDET-SETUP", SNoParams{});
}

IDialogWindow* VST3SetupDialog::Show() {
    return OpenWithParams("VST3SetupDialog::Show", "VST3-SETUP", SNoParams{});
}

// --- Entries that hand a record to the constructor -----------------------

IDialogWindow* DSPSettingsDialog::Show() {
    return OpenWithParams("DSPSettingsDialog::Show", "DSP-SETTINGS", SNoParams{});
}

IDialogWindow* EQSetupDialog::Show(util::SSharedRefBox* preset, int32_t value, int32_t value2) {
    // Keeps the preset alive while the dialog is made, even if the caller's reference goes away
    // meanwhile. The hold ends with this call, so a dialog that goes on using the preset needs a
    // reference of its own.
    CPresetHold hold(preset);
    SParams p;
    p.preset = hold.get();
    p.value = value;
    p.value2 = value2;
    return OpenWithParams("EQSetupDialog::Show", "EQ-SETUP", p);
}

IDialogWindow* DSPFilterSetupDialog::Show(int32_t kind, SEQPresetRef* preset, int32_t value,
                                          int32_t value2,
                                          ui::SDSPFilterStandaloneParams* standalone,
                                          uint8_t flag) {
    // The caller holds the preset for the call; the dialog takes its own
    // reference while it is made.
    SParams p;
    p.kind = kind;
    p.preset = preset;
    p.value = value;
    p.value2 = value2;
    p.standalone = standalone;
    p.flag = flag;
    return OpenWithParams("DSPFilterSetupDialog::Show", "DSPFILTER-SETUP", p);
}

// Opens the same filter dialog without a preset: the standalone record brings the handler that
// reports edits, the settings to start from and the limits.
IDialogWindow* DSPFilterSetupDialog::ShowRecordFilter() {
    const SDialogEntrySettings s = CurrentEntrySettings();
    // Owned here until the dialog has it: with no class registered nothing takes the record, and
    // it is freed on return.
    auto record = std::make_unique<ui::SDSPFilterStandaloneParams>();
    record->handler = new CRecordFilterEditEventHandler();
    const SSoundFilterAccess* access = GetSoundFilterAccess();
    // Without an installed access the settings are null, and the dialog is still opened.
    record->settings = access != nullptr && access->record != nullptr ? access->record() : nullptr;
    record->type = 1;
    record->frequency = 11025.0f;
    record->type2 = 0;
    record->q = 0.70710677f;  // one over the square root of two
    // A rate that is not positive is replaced, so the dialog never gets 0 or a negative one.
    record->rate = s.recorderRate > 0 ? s.recorderRate : 44100;
    for (uint8_t& f : record->flags) f = 1;
    record->gainMin = -17.0f;
    record->gainMax = 1.0f;
    IDialogWindow* dialog = Show(0, nullptr, -1, 0, record.get(), 0);
    // The dialog owns the record once it was made, opened or not.
    if (dialog != nullptr || FindDialogClass("DSPFILTER-SETUP") != nullptr) record.release();
    return dialog;
}

// Null takes the access away; the code here that uses it tests for null before each call.
void SetSoundFilterAccess(const SSoundFilterAccess* access) { SoundFilterAccess() = access; }

const SSoundFilterAccess* GetSoundFilterAccess() { return SoundFilterAccess(); }

// The flag is true only from here, so the receiver can tell the accepted band from the states the
// other handlers report.
void CRecordFilterEditEventHandler::OnDone(SEQBand** band) {
    const SSoundFilterAccess* access = GetSoundFilterAccess();
    if (band != nullptr && access != nullptr && access->edited != nullptr)
        access->edited(*band, true);
}

void CRecordFilterEditEventHandler::OnUndo(SEQBand** band) {
    const SSoundFilterAccess* access = GetSoundFilterAccess();
    if (band != nullptr && access != nullptr && access->edited != nullptr)
        access->edited(*band, false);
}

void CRecordFilterEditEventHandler::OnRevert(SEQBand** band) { OnUndo(band); }

// A change in progress is reported like an undo: the band as it stands, not yet accepted.
void CRecordFilterEditEventHandler::OnChange(SEQBand** band) { OnUndo(band); }

IDialogWindow* EQUISetupDialog::Show(util::SSharedRefBox* preset) {
    CPresetHold hold(preset);
    SParams p;
    p.preset = hold.get();
    return OpenWithParams("EQUISetupDialog::Show", "EQUI-SETUP", p);
}

IDialogWindow* SurroundSetupDialog::Show() {
    return OpenWithParams("SurroundSetupDialog::Show", "SURROUND-SETUP", SNoParams{});
}

IDialogWindow* HWSetupDialog::Show() {
    return OpenWithParams("HWSetupDialog::Show", "HW-SETUP", SNoParams{});
}

IDialogWindow* ReplayGainSetupDialog::Show() {
    return OpenWithParams("ReplayGainSetupDialog::Show", "RG-SETUP", SNoParams{});
}

IDialogWindow* ExplainDialog::Show(const char* subject, ovix::IDestroyable* object) {
    // Without the class nothing takes the object over; with it the
    // constructor owns it, opened or not.
    if (FindDialogClass("EXPLAIN-DLG") == nullptr && object != nullptr) {
        object->Destroy();
        // Cleared so that the record below does not carry a pointer to the destroyed object.
        object = nullptr;
    }
    SParams p;
    if (subject != nullptr) p.subject = subject;
    p.object = object;
    return OpenWithParams("ExplainDialog::Show", "EXPLAIN-DLG", p);
}

IDialogWindow* LanguageSelectDialog::Show() {
    return OpenWithParams("LanguageSelectDialog::Show", "LANG-SELECT", SParams{});
}

IDialogWindow* EQPresetDialog::Show(bool frequency_correction) {
    // The flag also picks the window id, so the two lists are separate windows and a class must be
    // registered under each id.
    SParams p;
    p.frequencyCorrection = frequency_correction ? 1 : 0;
    return OpenWithParams("EQPresetDialog::Show",
                          frequency_correction ? "FCPRST-LIST" : "EQPRST-LIST", p);
}

IDialogWindow* TempoPitchDialog::Show(bool flag) {
    SParams p;
    p.flag = flag ? 1 : 0;
    return OpenWithParams("TempoPitchDialog::Show", "PITCH-SETUP", p);
}

IDialogWindow* SleepTimerDialog::Show() {
    return OpenWithData<CWindowData>("SleepTimerDialog::Show", "STIMER-SETUP", [](SFields& f) {
        f.minutes = DialogHost().GetSleepMinutesLeft();
    });
}

IDialogWindow* NetEntryManageDialog::Show(void* entry) {
    SParams p;
    // The pointer is passed on as it is, without taking a reference; it must stay valid at least
    // while the dialog is made.
    p.entry = entry;
    return OpenWithParams("NetEntryManageDialog::Show", "NETENTRY-MNG", p);
}

IDialogWindow* NetManageDialog::Show() {
    return OpenWithParams("NetManageDialog::Show", "LAN-VIEW", SNoParams{});
}

IDialogWindow* TrackPositionDialogDialog::Show(const SPosition& position) {
    SParams p;
    p.position = position;
    return OpenWithParams("TrackPositionDialogDialog::Show", "TRACK-SETUP", p);
}

IDialogWindow* OutputToSetupDialog::Show(void* pointer) {
    SParams p;
    p.pointer = pointer;
    return OpenWithParams("OutputToSetupDialog::Show", "UPNPD-SETUP", p);
}

IDialogWindow* CompressorSetupDialog::Show() {
    return OpenWithParams("CompressorSetupDialog::Show", "COMPRESSOR-SETUP", SNoParams{});
}

IDialogWindow* AgcSetupDialog::Show() {
    return OpenWithParams("AgcSetupDialog::Show", "AGC-SETUP", SNoParams{});
}

IDialogWindow* ThemeListDialog::Show() {
    return OpenWithParams("ThemeListDialog::Show", "THEME-LIST", SParams{});
}

IDialogWindow* ThemeSetupDialog::Show(const char* first, const char* second) {
    SParams p;
    // Null strings are skipped, which leaves the fields as SParams sets them up.
    if (first != nullptr) p.first = first;
    if (second != nullptr) p.second = second;
    return OpenWithParams("ThemeSetupDialog::Show", "THEME-MNG", p);
}

IDialogWindow* AudioDeviceSelectionDialog::Show(IDialogWindow* caller, int32_t value,
                                                Callback callback, int64_t value64) {
    SParams p;
    // The caller is handed on by its window's name, not by pointer, so the record does not depend
    // on the caller staying open. A null caller, a missing window or a missing name leaves
    // callerId at its default.
    if (caller != nullptr && caller->GetWindow() != nullptr) {
        const char* name = caller->GetWindow()->GetName();
        if (name != nullptr) p.callerId = name;
    }
    p.value = value;
    p.callback = callback;
    p.value64 = value64;
    return OpenWithParams("AudioDeviceSelectionDialog::Show", "AUDIODEV-LIST", p);
}

IDialogWindow* EfxPlotDialog::Show(void* source) {
    SParams p;
    p.source = source;
    return OpenWithParams("EfxPlotDialog::Show", "EFX-PLOT", p);
}

IDialogWindow* GenAIDialog::Show(int32_t value) {
    SParams p;
    p.value = value;
    return OpenWithParams("GenAIDialog::Show", "GEN-AI", p);
}

IDialogWindow* WakeTimerDialog::Show() {
    // Opened afresh from the player's values each time.
    const SDialogEntrySettings s = CurrentEntrySettings();
    // Filled directly instead of through OpenWithData, since the values are members of the data
    // itself. Its one reference passes to OpenDialogEntry, which releases it when no dialog takes
    // the data.
    auto* data = new CWindowData();
    data->startSeconds = s.wake.time;
    data->duration = s.wake.duration;
    data->weekdays = s.wake.weekdays;
    data->gain = s.wake.volume;
    data->groupType = s.wake.groupType;
    data->groupGuid = s.wake.groupGuid;
    data->useType = s.wake.useType ? 1 : 0;
    data->linearGain = s.wakeLinearVolume;
    data->volumeControl = s.wakeVolumeControl;
    data->twelveHour = s.twelveHourClock;
    return OpenDialogEntry("WakeTimerDialog::Show", kWindowId, data, nullptr);
}

IDialogWindow* CrossfeedSetupDialog::Show() {
    return OpenWithParams("CrossfeedSetupDialog::Show", "CROSSFEED-SETUP", SNoParams{});
}

}  // namespace ovix::mp

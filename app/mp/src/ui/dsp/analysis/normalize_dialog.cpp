/*
 * Shows a list of tracks with a switch and a stored result per track, for gain in one mode and
 * tempo in the other. The window data carries the mode, the play list and the ids queued at
 * opening; Build turns these into rows, each holding a reference to its play list entry. A switch
 * adds a job to the mode's worker, or removes the job along with the stored result. Results come
 * back as window events that make the row reread the database, while the window's ticks poll the
 * worker for the progress bar, the title and the highlighted row.
 */
#include "ui/dsp/analysis/normalize_dialog.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "analysis/normalize.h"
#include "db/db.h"
#include "ovixgfx/label.h"
#include "oxalib/fstring.h"
#include "player/core/player_instance.h"
#include "player/host/interface_screens.h"
#include "player/ports/player_hosts.h"
#include "player/state/settings_block.h"
#include "playlists/list_kinds.h"
#include "playlists/play_list.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dsp/analysis/normalize_setup_dialog.h"
#include "uikit/theme_store.h"
#include "util/text.h"

namespace ovix::mp {

namespace {

constexpr const char* kResultsGainTitleKey = "DLG_STGS__NRMLZ_TITLE";
constexpr const char* kResultsTempoTitleKey = "DLG_STGS__BPM_ANALYSIS_TITLE";
// The library's full song list, the source of the rows shown without a list.
constexpr uint64_t kFullLibraryListId = 5;
// Below the smallest normal float a gain has no finite level: it shows as
// the level of that smallest value, rounded.
constexpr float kSmallestGain = 1.1754944e-38f;
// GainText shows this for a gain whose magnitude is at or below kSmallestGain, which keeps zero
// out of log10, where the result would be minus infinity.
constexpr float kLevelOfSilence = -758.0f;

std::string NormalizeFloatText(float value) {
    oxa::strings::fstring<unsigned short> text;
    text.append_float(value);
    WText wide;
    wide.assign(text.c_str(), text.length());
    return util::ToUtf8(wide);
}

CNormalizeDialog* ResultsDialogOf(ovix::gfx::IRenderable* item) {
    return general::CSetupListDialog::Of<CNormalizeDialog>(item);
}

PLGroup* NormalizeFirstGroup(CPlayList* list) {
    if (list == nullptr || list->groups.empty()) return nullptr;
    return list->groups.front();
}

// The stretch of its file an entry plays (all zero for the whole file).
CNormalize::SRegion NormalizeEntryRegion(const PLEntry& e) {
    CNormalize::SRegion region;
    // A start of 0 with a positive duration still makes a region: start 0 and duration 30000 give
    // start 0 and length 30000. A negative start or a duration of 0 leaves the region at its
    // defaults, which stand for the whole file.
    if (e.start >= 0 && e.duration > 0) {
        region.reserved = 1;
        region.unit = 1;
        region.start = e.start;
        region.length = e.duration;
    }
    return region;
}

void NormalizeRowColour(bool highlight, float out[4]) {
    const CUITheme* theme = GetThemeStore();
    const uint32_t rgb =
        highlight ? dialogs::ThemeAccent()
                  : (theme != nullptr ? theme->textColour : CUITheme::kDefaultTextColour);
    UnpackColour(rgb, 1.0f, out);
}

}  // namespace

// ---- texts ------------------------------------------------------------------------

std::string CNormalizeDialog::GainText(bool known, float gain) {
    if (!known) return "-";
    // A gain of 0.5 gives 20 * log10(0.5), about -6.02 dB, and a gain of 1 gives 0 dB.
    float level = std::fabs(gain) <= kSmallestGain ? kLevelOfSilence : 20.0f * std::log10(gain);
    // Levels within a thousandth of a decibel of zero become plain zero: a gain of 1.00005 would
    // be about 0.0004 dB, and one just under 1 would show a minus sign.
    if (std::fabs(level) < 0.001f) level = 0.0f;
    return NormalizeFloatText(level) + " dB";
}

std::string CNormalizeDialog::DcText(float dcOffset) {
    // Tiny offsets are set to zero before the sign is chosen, so 0.00005 gets no plus. Negative
    // values bring their own minus from the number text.
    float dc = std::fabs(dcOffset) < 0.0001f ? 0.0f : dcOffset;
    return (dc > 0 ? "+" : "") + NormalizeFloatText(dc);
}

std::string CNormalizeDialog::GainLine(const std::string& gainLabel, const std::string& dcLabel,
                                       bool known, float gain, float dcOffset) {
    return gainLabel + ": " + GainText(known, gain) + ", " + dcLabel + ": " + DcText(dcOffset);
}

std::string CNormalizeDialog::TempoLine(int32_t bpm) {
    // A negative value means no tempo is stored, which ReadResult writes as -1; 0 still prints as
    // a number.
    return bpm < 0 ? std::string("BPM: -") : "BPM: " + std::to_string(bpm);
}

// ---- window data and opening ------------------------------------------------------

CNormalizeDialog::CWindowData::~CWindowData() {
    // The data owns the list. While a player runs, the list goes back through the player's lists;
    // otherwise it is deleted here.
    if (list == nullptr) return;
    if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
        player->InterfacePorts().PlayerLists().ReleasePlayList(list, nullptr);
    else
        delete list;
}

CNormalizeDialog::CNormalizeDialog(IGUIWindowData* data, const void* params) {
    CWindowData* made = nullptr;
    // With existing data, as when a dialog is reopened, params is not read and the mode, list and
    // queued ids are taken as they stand. New data takes over the list pointer but copies the id
    // set, so the caller keeps its own.
    if (data == nullptr) {
        made = new CWindowData();
        if (const auto* open = static_cast<const SOpen*>(params)) {
            made->mode = open->mode;
            made->list = open->list;
            if (open->ids != nullptr) made->queued = *open->ids;
        }
        made->queued.max_load_factor(1.0f);
    }
    TakeData(data, made);
}

CNormalizeDialog::~CNormalizeDialog() { ClearRows(); }

IDialogWindow* CNormalizeDialog::Show(int32_t mode, CPlayList* list,
                                      const std::unordered_set<uint64_t>* ids) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr || DialogHost().IsUISuspended()) {
        // No window data will be made to own the list, so it is released on this way out.
        if (list != nullptr && player != nullptr)
            player->InterfacePorts().PlayerLists().ReleasePlayList(list, nullptr);
        return nullptr;
    }
    SOpen open;
    open.mode = mode;
    open.list = list;
    open.ids = ids;
    return OpenDialogEntry("NormalizeDialog::Show", kWindowId, nullptr, &open);
}

bool CNormalizeDialog::CreateWindow() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    const bool gain = d->mode == kModeGain;
    // Five buttons of one width each: the bar has no room for Undo and
    // Done at double width beside three more.
    std::array<SButtonDesc, 5> buttons;
    // The bar gets only the slots filled: count ends at 5 for gain and 4 for tempo, where the
    // settings button is left out and the later ones move up.
    uint32_t count = 0;
    buttons[count].type = kButtonUndo;
    buttons[count].variant = 1;
    buttons[count++].onPress = &OnUndoPressed;
    buttons[count].type = kButtonSelectAll;
    buttons[count++].onPress = &OnSelectAllPressed;
    if (gain) {
        buttons[count].type = kButtonSettings;
        buttons[count++].onPress = &OnSettingsPressed;
    }
    buttons[count].type = kButtonLookup;
    buttons[count++].onPress = &OnLookupPressed;
    buttons[count].type = kButtonDone;
    buttons[count++].variant = 1;
    SButtonBar bar = {count, buttons.data()};
    const char* titleKey = gain ? kResultsGainTitleKey : kResultsTempoTitleKey;
    if (!InitWindow(kWindowId, titleKey, &bar, &CreateFromWindowData)) return false;
    // Build relies on these texts: the title goes into the resting head and the two labels into
    // the row descriptions.
    title_ = SetupText(titleKey);
    gainLabel_ = SetupText("LBL__GAIN");
    dcLabel_ = SetupText("DLG_NORMALIZE__DCOFF_LABEL");
    // The progress is mirrored twice a second; the window base cancels the
    // request when it goes.
    if (GetRunningPlayerPart<CPlayerInterface>() != nullptr)
        SetFrameInterval(true, static_cast<int32_t>(kRefreshMs));
    return true;
}

CNormalize* CNormalizeDialog::GainWorker(bool create) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return nullptr;
    // With create false the result may be null, which the callers take as no jobs to read, remove
    // or wake.
    return create ? player->InterfacePorts().PlayerDsp().GetNormalizer(CNormalize::kModeGain)
                  : player->InterfacePorts().PlayerDsp().PeekNormalizer();
}

CNormalize* CNormalizeDialog::ModeWorker(bool create) {
    CWindowData* d = Data();
    if (d == nullptr) return nullptr;
    if (d->mode == kModeGain) return GainWorker(create);
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return nullptr;
    return create ? player->InterfacePorts().PlayerDsp().GetBpmAnalyzer(CNormalize::kModeTempo)
                  : player->InterfacePorts().PlayerDsp().PeekBpmAnalyzer();
}

bool CNormalizeDialog::WorkerExists(int32_t mode, bool create) {
    if (mode == kModeGain) return GainWorker(create) != nullptr;
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return false;
    return (create ? player->InterfacePorts().PlayerDsp().GetBpmAnalyzer(CNormalize::kModeTempo)
                   : player->InterfacePorts().PlayerDsp().PeekBpmAnalyzer()) != nullptr;
}

bool CNormalizeDialog::Build() {
    CWindowData* d = Data();
    if (d == nullptr || (d->mode != kModeGain && d->mode != kModeTempo)) return false;
    if (!WorkerExists(d->mode, true)) return false;
    // A reopened dialog arrives with its list already in the window data and keeps it; only a
    // dialog opened without one fills its own.
    if (d->list == nullptr && !BuildPlayList(*d)) return false;
    if (d->list == nullptr) return false;
    if (!CreateProgressBar()) return false;
    ShowRestingHead();
    if (StartRows() == nullptr || !CreateRows(*d)) return false;
    // An empty gain list comes, for example, from a worker with no pending jobs; the explanation
    // then opens as a child. The child check keeps a second one from being attached.
    if (d->mode == kModeGain && d->list->GetEntryCount() == 0 && GetChildDialog() == nullptr) {
        if (CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>())
            if (IDialogWindow* explain = player->ShowExplanation("NORMALIZE", nullptr))
                AttachChild(explain);
    }
    return true;
}

bool CNormalizeDialog::BuildPlayList(CWindowData& d) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return false;
    if (d.list != nullptr) player->InterfacePorts().PlayerLists().ReleasePlayList(d.list, nullptr);
    d.list = new (std::nothrow) CPlayList();
    if (d.list == nullptr) return false;
    std::unordered_set<uint64_t> wanted;
    bool any = true;
    // Gain mode lists only the tracks the worker still has jobs for; tempo mode takes the whole
    // song list. Without pending jobs the new list stays empty and the build still succeeds, so
    // the window opens with no rows.
    if (d.mode == kModeGain) {
        CNormalize* worker = GainWorker(false);
        any = worker != nullptr && worker->GetPendingCount() > 0 && worker->CollectJobIds(wanted);
    }
    if (!any) return true;
    CPlayList* loaded = nullptr;
    CPlayList* source = player->InterfacePorts().PlayerLists().FindOrLoadPlayList(
        kListAllSongsHidden, kFullLibraryListId, &loaded);
    if (PLGroup* top = NormalizeFirstGroup(source)) {
        // Entries of a list the player held anyway are shared; those of a
        // list loaded only for this are copied before it goes again.
        const bool copy = loaded != nullptr;
        for (PLEntry* e : top->entries)
            if (e != nullptr && (d.mode != kModeGain || wanted.count(e->id) != 0))
                d.list->AddEntry(e, copy);
    }
    // Released only after the entries were copied out of it; when the player already held the
    // list, loaded stays null and there is nothing to give back.
    if (loaded != nullptr) player->InterfacePorts().PlayerLists().ReleasePlayList(loaded, nullptr);
    d.list->UpdateEntryTitles();
    d.list->RebuildIndex();
    return true;
}

// Gives back the one reference CreateRows took per row. Resetting highlighted_ matters too, since
// the row it named is gone and ShowProgress colours a row only when the id changes.
void CNormalizeDialog::ClearRows() {
    for (SResultRow& r : rows_)
        if (r.entry != nullptr) r.entry->release();
    rows_.clear();
    highlighted_ = 0;
}

bool CNormalizeDialog::CreateRows(CWindowData& d) {
    ClearRows();
    // Without ids from the opener, the worker's current jobs help decide which switches start on.
    // The set lives in the window data, so ids kept there are used again on a reopen instead of
    // asking the worker.
    if (d.queued.empty())
        if (CNormalize* worker = ModeWorker(false)) worker->CollectJobIds(d.queued);
    PLGroup* top = NormalizeFirstGroup(d.list);
    if (top == nullptr) return true;
    const float none[2] = {0, 0};
    for (PLEntry* e : top->entries) {
        if (e == nullptr) continue;
        SResultRow r;
        r.entry = e;
        ReadResult(r);
        const std::string name = util::ToUtf8(e->titleText);
        const std::string description = DescriptionOf(r);
        ListEntry* row = AddListEntry(name.c_str(), description.c_str(), nullptr, &OnRowSwitch,
                                      nullptr, nullptr, none, 0);
        if (row == nullptr || row->firstLabel == nullptr || row->description == nullptr ||
            row->control == nullptr)
            return false;
        // The reference is taken only once the row has all its parts, so the early return above
        // leaves none unpaired; rows added before it are released by ClearRows.
        e->add_ref();
        r.row = row;
        rows_.push_back(r);
        // On means a stored result or a queued job. A track with a queued id but no result starts
        // on with a dash in its description.
        const bool on = r.known || r.bpm >= 0 || d.queued.count(e->id) != 0;
        row->control->SetValue(on ? 1 : 0, 0);
    }
    return true;
}

// Fills only the fields of the dialog's mode; without a database the row keeps what it had. In
// gain mode the absence of a record sets known to false, which is different from a stored gain of
// 0.
void CNormalizeDialog::ReadResult(SResultRow& r) {
    CDb* db = GetPlayerDatabase();
    CWindowData* d = Data();
    if (db == nullptr || d == nullptr || r.entry == nullptr) return;
    if (d->mode == kModeTempo) {
        const std::optional<CDb::SBPMProto> bpm = db->FindTrackBpm(r.entry->id);
        r.bpm = bpm ? bpm->bpm : -1;
        return;
    }
    const std::optional<CDb::SDSPProto> proto = db->FindDSPProto(r.entry->id);
    r.known = proto.has_value();
    r.gain = proto ? proto->gain : 0.0f;
    r.dcOffset = proto ? proto->dcOffset : 0.0f;
}

std::string CNormalizeDialog::DescriptionOf(const SResultRow& r) {
    CWindowData* d = Data();
    if (d == nullptr || r.entry == nullptr) return {};
    const std::string line = d->mode == kModeTempo
                                 ? TempoLine(r.bpm)
                                 : GainLine(gainLabel_, dcLabel_, r.known, r.gain, r.dcOffset);
    return util::ToUtf8(r.entry->titleText) + "\n" + line;
}

void CNormalizeDialog::ShowRow(SResultRow& r) {
    // The row is in the view already: only its description changes.
    if (r.entry == nullptr || r.row == nullptr) return;
    r.row->SetDescription(DescriptionOf(r).c_str());
}

// ---- the switches -----------------------------------------------------------------

void CNormalizeDialog::SetTrackSelected(SResultRow& r, bool on) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    CDb* db = GetPlayerDatabase();
    if (player == nullptr || db == nullptr || r.entry == nullptr) return;
    PLEntry& e = *r.entry;
    if (on) {
        if (r.known) return;
        SEqBinding binding;
        if (!db->FindTrackEqBinding(e.albumId, e.genre, GetEntryFolderId(e), binding) ||
            binding.presetId < 0) {
            // Only a track heard through a bound preset is analysed: the
            // switch springs back and nothing changes.
            if (r.row != nullptr && r.row->control != nullptr) r.row->control->SetValue(0, 0);
            return;
        }
        CNormalize* worker = GainWorker(true);
        if (worker == nullptr) return;
        const CNormalize::SRegion region = NormalizeEntryRegion(e);
        const bool ngain = player->InterfacePorts().PlayerHost().Settings().NormGain ||
                           player->InterfacePorts().PlayerHost().Settings().NormGainR128;
        worker->AddJob(e.id, e.FullPath(), region, binding.presetId, ngain,
                       player->InterfacePorts().PlayerHost().Settings().NormDCOffset);
    } else {
        // Only an existing worker can hold a job, so none is created for the removal. The stored
        // result goes too, and the row's copy is cleared by hand so that ShowRow prints a dash.
        if (CNormalize* worker = GainWorker(false)) worker->RemoveJob(e.id);
        db->DeleteTrackDsp(e.id);
        r.known = false;
        r.gain = 0.0f;
        r.dcOffset = 0.0f;
        if (player->InterfacePorts().PlayerLists().GetCurrentTrackId() ==
            static_cast<int64_t>(e.id))
            player->InterfacePorts().PlayerDsp().ApplyTrackGain(false);
    }
    if (r.row != nullptr && r.row->control != nullptr) r.row->control->SetValue(on ? 1 : 0, 0);
    ShowRow(r);
}

void CNormalizeDialog::SetTrackBpmSelected(SResultRow& r, bool on) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    CDb* db = GetPlayerDatabase();
    if (player == nullptr || db == nullptr || r.entry == nullptr) return;
    PLEntry& e = *r.entry;
    if (on) {
        if (r.bpm >= 0) return;
        CNormalize* worker = ModeWorker(true);
        if (worker == nullptr) {
            if (r.row != nullptr && r.row->control != nullptr) r.row->control->SetValue(0, 0);
            return;
        }
        const CNormalize::SRegion region = NormalizeEntryRegion(e);
        // A tempo is measured on the plain sound: no equaliser preset, no
        // gain or offset measurement.
        worker->AddJob(e.id, e.FullPath(), region, -1, false, false);
    } else {
        if (CNormalize* worker = ModeWorker(false)) worker->RemoveJob(e.id);
        db->DeleteTrackBpm(e.id);
        // The player's tempo lists drop the old value.
        player->InterfacePorts().PlayerDsp().PostAnalysisResult(e.id, false, 0,
                                                                static_cast<float>(r.bpm));
        // Cleared only after the message above, which carries the old tempo: a row at 128 posts
        // 128 and then shows a dash.
        r.bpm = -1;
    }
    if (r.row != nullptr && r.row->control != nullptr) r.row->control->SetValue(on ? 1 : 0, 0);
    ShowRow(r);
}

void CNormalizeDialog::SetRowSelected(size_t index, bool on) {
    CWindowData* d = Data();
    if (d == nullptr || index >= rows_.size()) return;
    if (d->mode == kModeTempo)
        SetTrackBpmSelected(rows_[index], on);
    else
        SetTrackSelected(rows_[index], on);
    // Covers a single switch; SetAll calls the per-track methods directly and wakes the worker
    // itself, once, after the last row.
    if (CNormalize* worker = ModeWorker(false)) worker->Wake();
}

void CNormalizeDialog::OnRowSwitch(int32_t value, ovix::gfx::IRenderable* control) {
    CNormalizeDialog* self = ResultsDialogOf(control);
    if (self == nullptr) return;
    for (size_t i = 0; i < self->rows_.size(); ++i) {
        const SResultRow& r = self->rows_[i];
        if (r.row != nullptr && static_cast<ovix::gfx::IRenderable*>(r.row->control) == control) {
            self->SetRowSelected(i, value != 0);
            break;
        }
    }
    DialogHost().HapticFeedback();
}

void CNormalizeDialog::SetAll(bool on) {
    CWindowData* d = Data();
    CDb* db = GetPlayerDatabase();
    if (d == nullptr || db == nullptr) return;
    {
        // One transaction for every row: a drop of many tracks is one write.
        CDb::TransactionScope transaction(db->GetConnection());
        // Each row goes through the same path as a single switch, so with on true a row with a
        // result is left alone and, in gain mode, a track without a bound preset springs back to
        // off.
        for (SResultRow& r : rows_) {
            if (d->mode == kModeTempo)
                SetTrackBpmSelected(r, on);
            else
                SetTrackSelected(r, on);
        }
    }
    // The inner block has ended the transaction scope by now, so the message and the wake come
    // after the rows' database work.
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    if (player == nullptr) return;
    if (!on)
        player->InterfacePorts().PlayerDsp().PostAnalysisResult(0, d->mode == kModeGain, 0, 0.0f);
    if (on)
        if (CNormalize* worker = ModeWorker(false)) worker->Wake();
}

void CNormalizeDialog::DropAll() { SetAll(false); }
void CNormalizeDialog::QueueAll() { SetAll(true); }

void CNormalizeDialog::OnUndoPressed(int32_t, ovix::gfx::IRenderable* button) {
    if (CNormalizeDialog* self = ResultsDialogOf(button)) self->DropAll();
    DialogHost().HapticFeedback();
}

void CNormalizeDialog::OnSelectAllPressed(int32_t, ovix::gfx::IRenderable* button) {
    if (CNormalizeDialog* self = ResultsDialogOf(button)) self->QueueAll();
    DialogHost().HapticFeedback();
}

void CNormalizeDialog::OnSettingsPressed(int32_t, ovix::gfx::IRenderable* button) {
    CNormalizeDialog* self = ResultsDialogOf(button);
    if (self == nullptr || self->GetChildDialog() != nullptr) return;
    if (IDialogWindow* setup = CNormalizeSetupDialog::Show()) self->AttachChild(setup);
    DialogHost().HapticFeedback();
}

void CNormalizeDialog::OnLookupPressed(int32_t, ovix::gfx::IRenderable* button) {
    CNormalizeDialog* self = ResultsDialogOf(button);
    if (self == nullptr) return;
    if (self->GetLookupState() != nullptr && self->GetLookupState()->widget != nullptr)
        self->HideLookup();
    else
        self->OpenLookup(&IListViewDialog::FindInList, self, 0);
    DialogHost().HapticFeedback();
}

// ---- events and progress ----------------------------------------------------------

void CNormalizeDialog::OnResult(uint64_t trackId) {
    // There is no break because a list may hold the same track more than once, and each such row
    // is reread.
    for (SResultRow& r : rows_) {
        if (r.entry == nullptr || r.entry->id != trackId) continue;
        ReadResult(r);
        // The switch follows the database, so an analysis that stored nothing turns it off.
        if (r.row != nullptr && r.row->control != nullptr)
            r.row->control->SetValue(r.known || r.bpm >= 0 ? 1 : 0, 0);
        ShowRow(r);
    }
}

void CNormalizeDialog::HighlightRow(uint64_t trackId, bool on) {
    float colour[4];
    // With on true this picks the accent colour, otherwise the normal text colour, so the same
    // method also removes a highlight.
    NormalizeRowColour(on, colour);
    for (SResultRow& r : rows_)
        if (r.entry != nullptr && r.entry->id == trackId && r.row != nullptr)
            dialogs::TintBlended(r.row->firstLabel, colour);
}

void CNormalizeDialog::RefreshProgress() {
    CNormalize* worker = ModeWorker(false);
    if (worker != nullptr && worker->GetPendingCount() > 0) {
        const CNormalize::SProgress progress = worker->GetProgress();
        ShowProgress(progress.trackId, progress.info.positionFrames, progress.info.totalFrames,
                     worker->GetPendingCount());
    } else {
        ShowIdle();
    }
}

void CNormalizeDialog::ShowProgress(uint64_t trackId, int64_t at, int64_t total, int32_t pending) {
    if (Data() == nullptr) return;
    ovix::gfx::IGUIItem* bar = GetProgressBar();
    if (bar != nullptr) {
        bar->SetVisible(1);
        // The product is taken in 64 bits before dividing: position 250 of 1000 gives 25000 /
        // 1000, so 25. A total of 0 shows 0 instead of dividing by it.
        bar->SetValue(total > 0 ? static_cast<int32_t>(at * 100 / total) : 0, 0);
    }
    WText title;
    SetTitleText(ToFStringW(title, title_ + " (" + std::to_string(pending) + ")").c_str(), 0);
    // Rows are recoloured only when the track changes, and 0 stands for no track. The old row gets
    // its colour back first, then the new one is tinted.
    if (trackId != highlighted_) {
        if (highlighted_ != 0) HighlightRow(highlighted_, false);
        if (trackId != 0) HighlightRow(trackId, true);
        highlighted_ = trackId;
    }
}

void CNormalizeDialog::ShowRestingHead() {
    if (ovix::gfx::IGUIItem* bar = GetProgressBar()) {
        bar->SetValue(0, 0);
        bar->SetVisible(0);
    }
    WText title;
    SetTitleText(ToFStringW(title, title_).c_str(), 0);
}

void CNormalizeDialog::ShowIdle() {
    if (Data() == nullptr) return;
    ShowRestingHead();
    // This runs at each refresh without pending jobs; once highlighted_ is 0, no row is touched
    // again.
    if (highlighted_ != 0) HighlightRow(highlighted_, false);
    highlighted_ = 0;
}

uint32_t CNormalizeDialog::OnWindowEvent(const ovix::gfx::SGUIWindowEvent* event) {
    const uint32_t answer = IListViewDialog::OnWindowEvent(event);
    if (answer == 0 || event == nullptr) return answer;
    if (event->type == kResultEvent) {
        // The track id travels in two halves, low 32 bits first: params[1] of 5 and params[2] of 1
        // give 4294967301.
        OnResult(static_cast<uint64_t>(event->params[1]) |
                 (static_cast<uint64_t>(event->params[2]) << 32));
    } else if (event->type == kWindowTick && event->time >= nextRefresh_) {
        RefreshProgress();
        // Counted from this tick's time, so after a pause there is one refresh rather than a burst
        // to catch up.
        nextRefresh_ = event->time + kRefreshMs;
    }
    return answer;
}

// ---- the preset management's opener -----------------------------------------------

IDialogWindow* OpenPresetNormalization(int32_t presetId, uint32_t bindKind) {
    CPlayerInterface* player = GetRunningPlayerPart<CPlayerInterface>();
    CDb* db = GetPlayerDatabase();
    if (player == nullptr || db == nullptr) return nullptr;
    std::vector<uint64_t> bound;
    if (bindKind == kListAlbum)
        db->GetAlbumsOfEqPreset(presetId, bound);
    else if (bindKind == kListFolderTree)
        db->GetFoldersOfEqPreset(presetId, bound);
    // A genre preset's tracks have no list here: the press only answers.
    if (bound.empty()) return nullptr;
    // Only the first bound album or folder is opened, and bindKind, already used to choose the
    // query, also serves as the kind of that list.
    CPlayList* list = player->InterfacePorts().PlayerLists().OpenPlayList(
        static_cast<int32_t>(bindKind), bound.front(), false, nullptr);
    if (list == nullptr) return nullptr;
    // Show takes over the list. With null ids the switches start from the worker's jobs and the
    // stored results.
    return CNormalizeDialog::Show(CNormalizeDialog::kModeGain, list, nullptr);
}

}  // namespace ovix::mp

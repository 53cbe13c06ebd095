/*
 * Edits one recording format on a private copy and writes it back to the recorder only in OnDone.
 * Open copies the record and derives the shown values from it; Build then picks the rows that suit
 * the format, codec and bitrate mode. Bitrates, mode and bits are changed directly in the copy,
 * while codec, quality and compression stay in the values until WriteValues encodes them. Every
 * slider move or label edit ends in Refresh, which limits the numbers and updates the labels;
 * choosing bits, codec or mode rebuilds the dialog, because the rows may change. Choosers reach
 * the dialog by its window name and not by a pointer.
 */
#include "ui/recording/format_setup_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "analysis/recorder/recorder.h"
#include "ovixgfx/slider.h"
#include "oxalib/text.h"
#include "settings/setting_areas.h"
#include "settings/settings_host.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/list_chooser.h"
#include "ui/widgets/controls/sliders.h"
#include "util/player_context.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

constexpr const char* kFmtTitleKey = "LBL__DESC_FORMAT";
constexpr const char* kFmtChooserImage = "button_settings";
// Value formats of the quality (a whole number) and compression labels.
constexpr int32_t kFmtQualityFormat = 7, kFmtCompressionFormat = 5;
// Unit kinds of the quality and compression captions.
constexpr uint32_t kFmtQualityUnit = 9, kFmtCompressionUnit = 10;
// Sliders run over whole positions from 0 to 10000, whatever their value range; on the 0 to 100
// quality range one position is 0.01.
constexpr int32_t kFmtSliderSteps = 10000;

// The first five kinds must stand in the order of the key array in FmtKindOf, which casts the
// array index to the kind.
enum EFmtKind { kFmtWav, kFmtFlac, kFmtVorbis, kFmtSpeex, kFmtMpeg, kFmtOther };

EFmtKind FmtKindOf(const char* key) {
    if (key == nullptr) return kFmtOther;
    const char* keys[] = {kRecordWavKey, kRecordFlacKey, kRecordVorbisKey, kRecordSpeexKey,
                          kRecordMpegKey};
    // Keys are compared without regard to case; a null or unknown key ends up as kFmtOther, which
    // gets no rows and no encoding.
    for (int i = 0; i < 5; ++i)
        if (oxa::strings::equals_nocase(keys[i], key)) return static_cast<EFmtKind>(i);
    return kFmtOther;
}

// The slider index of a value row: nominal, minimum, maximum, quality, compression.
int FmtSliderIndex(uint32_t row) {
    switch (row) {
        case CFormatSetupDialog::kRowNominal:
            return 0;
        case CFormatSetupDialog::kRowMinimum:
            return 1;
        case CFormatSetupDialog::kRowMaximum:
            return 2;
        case CFormatSetupDialog::kRowQuality:
            return 3;
        case CFormatSetupDialog::kRowCompression:
            return 4;
        default:
            return -1;
    }
}

// The bits chooser's entries: id, sample kind, bits.
struct SFmtBitsEntry {
    int64_t id;
    int32_t kind;
    uint16_t bits;
};
// The ids link the chooser to ChooseBits, and GetDefaultChoice names id 3, the 16-bit signed
// entry. Changing an id here means changing it there as well. The order is the one the chooser
// shows.
constexpr SFmtBitsEntry kFmtBitsEntries[] = {
    {1, sfx::kSampleKindSigned, 8},   {3, sfx::kSampleKindSigned, 16},
    {11, sfx::kSampleKindSigned, 24}, {15, sfx::kSampleKindSigned, 32},
    {19, sfx::kSampleKindFloat, 32},  {21, sfx::kSampleKindFloat, 64},
};
// The codecs offered for WAV, in the chooser's order. Code 0 is the one that RowMask pairs with
// the bits row; the others get the quality row.
constexpr uint32_t kFmtCodecs[] = {0, 17, 2, 6, 7};

constexpr auto FmtDialogOf = &IDialogWindow::FromObjectAs<CFormatSetupDialog>;

// Gives the recorder's own record and not a copy, or null when there is no recorder or no format
// with this key. OnDone uses it as the target of the update.
SRecordingFormat* RecorderFormat(const std::string& key) {
    CRecorder* recorder = CRecorder::Instance();
    return recorder != nullptr ? recorder->Formats().FindFormat(key.c_str()) : nullptr;
}

// The valid bits win over the container's bits, and 16 stands in when both are 0. A format with 32
// bits per sample and 24 valid bits is shown as 24.
uint16_t FmtShownBits(const sfx::SAudioFormat& f) {
    if (f.validBits != 0) return f.validBits;
    return f.bitsPerSample != 0 ? f.bitsPerSample : 16;
}

// Returns the upper end of a row's slider and sets lo to the lower one. Only the nominal bitrate
// starts at the format's lower bound; the minimum and maximum sliders start at 0. Refresh and
// OnSlider must both use this range, or a handle would jump after a drag.
double FmtSliderRange(uint32_t row, const CFormatSetupDialog::SValues& v, double& lo) {
    lo = 0;
    if (row == CFormatSetupDialog::kRowNominal) lo = v.lower;
    if (row == CFormatSetupDialog::kRowQuality) return 100;
    if (row == CFormatSetupDialog::kRowCompression) return 1;
    return v.upper;
}

// The chooser of one of the dialog's chooser rows: it finds the dialog again
// by its window name and hands it the chosen entry.
class CFmtChooserListener final : public ui::IListSelectDialog::IEventListener {
public:
    CFmtChooserListener(std::string parent, uint32_t row) : parent_(std::move(parent)), row_(row) {}

    // The lookup is repeated at each call, so a dialog that has closed in the meantime gives null
    // and the chooser's event is dropped.
    CFormatSetupDialog* Parent() const {
        return dynamic_cast<CFormatSetupDialog*>(FindOpenDialog(parent_.c_str()));
    }

    void Fill(ui::IListSelectDialog* chooser, int32_t&) override {
        CFormatSetupDialog* dialog = Parent();
        auto* d = dialog != nullptr ? dialog->Data() : nullptr;
        if (d == nullptr) return;
        chooser->RemoveAllEntries();
        auto add = [&](int64_t id, const std::string& text, bool marked) {
            auto entry = std::make_unique<ui::IListSelectDialog::Entry>();
            entry->id = id;
            entry->name = text;
            entry->selected = marked;
            // The entry marked at filling is remembered, so that OnApplied can tell a real change
            // from a confirmation of the old value.
            if (marked) marked_ = id;
            chooser->AppendEntry(std::move(entry));
        };
        const sfx::SAudioFormat& f = d->copy.output;
        if (row_ == CFormatSetupDialog::kRowBits) {
            const bool wav = FmtKindOf(d->copy.key) == kFmtWav;
            for (const SFmtBitsEntry& e : kFmtBitsEntries) {
                // Floating-point samples are offered for WAV only; the other formats see just the
                // signed entries.
                if (e.kind == sfx::kSampleKindFloat && !wav) continue;
                std::string text = std::to_string(e.bits);
                if (e.kind == sfx::kSampleKindFloat) text += " fp";
                const uint16_t shown = f.validBits != 0 ? f.validBits : f.bitsPerSample;
                add(e.id, text, f.sampleKind == e.kind && shown == e.bits);
            }
        } else if (row_ == CFormatSetupDialog::kRowCodec) {
            for (uint32_t code : kFmtCodecs)
                add(code, GetWavCodecName(code), code == d->values.codec);
        } else {
            for (uint32_t mode = 0; mode < 3; ++mode)
                add(mode, CFormatSetupDialog::ModeText(mode), mode == d->copy.bitrate.mode);
        }
    }
    void OnIdSelected(ui::IListSelectDialog*, int64_t id) override { chosen_ = id; }
    // The defaults are 16-bit signed for the bits, code 0 for the codec and VBR for the mode.
    void GetDefaultChoice(ui::IListSelectDialog*, int64_t& id) override {
        id = row_ == CFormatSetupDialog::kRowBits    ? 3
             : row_ == CFormatSetupDialog::kRowCodec ? 0
                                                     : 1;
    }
    void OnApplied(ui::IListSelectDialog*) override {
        CFormatSetupDialog* dialog = Parent();
        // A negative id means nothing was chosen. Applying the entry that was already marked would
        // only rebuild the dialog for no change.
        if (dialog == nullptr || chosen_ < 0 || chosen_ == marked_) return;
        if (row_ == CFormatSetupDialog::kRowBits) dialog->ChooseBits(chosen_);
        if (row_ == CFormatSetupDialog::kRowCodec) dialog->ChooseCodec(chosen_);
        if (row_ == CFormatSetupDialog::kRowMode) dialog->ChooseMode(chosen_);
    }

private:
    std::string parent_;
    uint32_t row_;
    int64_t marked_ = -1;
    int64_t chosen_ = -1;
};

}  // namespace

// Turns the codec-specific words of a record into the units the rows show. WriteValues holds the
// inverse formulas, so the two must be changed together.
CFormatSetupDialog::SValues CFormatSetupDialog::DeriveValues(const SRecordingFormat& r) {
    SValues v;
    switch (FmtKindOf(r.key)) {
        case kFmtWav:
            v.codec = r.Word(0);
            v.quality = static_cast<int32_t>(r.Word(1));
            break;
        case kFmtFlac:
            // The stored word counts half steps: 0, 1 and 2 are shown as 0, 0.5 and 1.
            v.compression = static_cast<float>(r.Word(0)) * 0.5f;
            break;
        case kFmtVorbis:
            // Rounded, not cut: a cut would lower an unchanged quality at each Done.
            v.quality = util::RoundToInt32(r.RealWord(0) * 90.90909 + 9.090909);
            v.lower = 45;
            break;
        case kFmtSpeex:
            v.quality = util::RoundToInt32(r.RealWord(0) * 10.0);
            v.lower = 8;
            break;
        case kFmtMpeg:
            // The scale is reversed: word 0 is shown as 100 and word 9 as 0. Word 2 gives 77.78,
            // cut to 77; WriteValues turns 77 into 2.07 and cuts it to 2 again, so the word
            // survives the round trip.
            v.quality = static_cast<int32_t>(100.0 - 11.111111 * r.Word(kMpegQualityWord));
            v.lower = 32;
            break;
        case kFmtOther:
            break;
    }
    // The record holds bits per second and the rows show whole kilobits, so 128000 becomes 128 and
    // a remainder below 1000 is dropped.
    v.nominal = static_cast<int32_t>(r.bitrate.nominal / 1000);
    v.minimum = static_cast<int32_t>(r.bitrate.minimum / 1000);
    v.maximum = static_cast<int32_t>(r.bitrate.maximum / 1000);
    return v;
}

// Encodes codec, quality and compression into the record's words. Bitrates, mode and bits are
// missing here on purpose of the data flow: they already stand in the copy that is passed as r.
void CFormatSetupDialog::WriteValues(const SValues& v, const SValues& derived,
                                     SRecordingFormat& r) {
    // A quality that still equals the derived one is not encoded again, since the shown number is
    // rounded. A Vorbis value of 0.4 is shown as 45, and writing 45 back would store 0.395.
    const bool qualityKept = v.quality == derived.quality;
    switch (FmtKindOf(r.key)) {
        case kFmtWav:
            r.SetWord(0, v.codec);
            r.SetWord(1, static_cast<uint32_t>(std::clamp(v.quality, 0, 100)));
            break;
        case kFmtFlac:
            // Compression is stored in half steps, so 0.7 becomes 1.4, is rounded to word 1 and is
            // shown as 0.5 the next time.
            if (v.compression != derived.compression)
                r.SetWord(0, static_cast<uint32_t>(util::RoundToInt32(v.compression * 2.0)));
            break;
        case kFmtVorbis:
            if (!qualityKept) r.SetRealWord(0, static_cast<float>(v.quality) * 0.011f - 0.1f);
            break;
        case kFmtSpeex:
            if (!qualityKept) r.SetRealWord(0, static_cast<float>(v.quality) * 0.099999994f);
            break;
        case kFmtMpeg:
            if (!qualityKept) {
                const float x = 9.0f - 0.089999996f * static_cast<float>(v.quality);
                // A value that rounding has pushed below zero must not be cast to an unsigned
                // number, so it becomes 0.
                const uint32_t whole = x > 0 ? static_cast<uint32_t>(x) : 0;
                r.SetWord(kMpegQualityWord, whole);
                // The same whole step is kept in a second word as a real number, and both have to
                // change together.
                r.SetRealWord(kMpegRealQualityWord, static_cast<float>(whole));
            }
            break;
        case kFmtOther:
            break;
    }
}

// Gives the rows that make sense for the format. The codec is a separate argument because a newly
// chosen one stands only in the dialog's values until Done, while the mode is already in the copy.
uint32_t CFormatSetupDialog::RowMask(const SRecordingFormat& r, uint32_t codec) {
    const uint32_t mode = r.bitrate.mode;
    switch (FmtKindOf(r.key)) {
        case kFmtWav:
            return codec == 0 ? kRowBits | kRowCodec : kRowCodec | kRowQuality;
        case kFmtFlac:
            return kRowBits | kRowCompression;
        default:
            break;
    }
    // WAV and FLAC have returned by now, so the mode matters only to the other formats. A mode
    // outside CBR, VBR and ABR leaves the dialog without rows.
    if (mode > 2) return 0;
    switch (FmtKindOf(r.key)) {
        case kFmtVorbis:
            if (mode == 0) return kRowMode | kRowNominal;
            if (mode == 1) return kRowMode | kRowQuality;
            return kRowMode | kRowMinimum | kRowMaximum | kRowNominal;
        case kFmtSpeex:
            return mode == 1 ? kRowMode | kRowMaximum | kRowQuality
                             : kRowMode | kRowNominal | kRowQuality;
        case kFmtMpeg:
            return mode == 1 ? kRowMode | kRowMinimum | kRowMaximum | kRowNominal | kRowQuality
                             : kRowMode | kRowNominal;
        default:
            return 0;
    }
}

std::string CFormatSetupDialog::BitsText(const sfx::SAudioFormat& f) {
    std::string text = std::to_string(FmtShownBits(f));
    if (f.sampleKind == sfx::kSampleKindFloat) text += " fp";
    return text;
}

const char* CFormatSetupDialog::ModeText(uint32_t mode) {
    static const char* const kModes[] = {"CBR", "VBR", "ABR"};
    return mode < 3 ? kModes[mode] : "";
}

// The second copy is the baseline that WriteValues compares with. It must be taken right after
// deriving, before a row can change the values.
void CFormatSetupDialog::CWindowData::Derive() {
    values = DeriveValues(copy);
    derived = values;
}

void CFormatSetupDialog::CWindowData::OnDone(IDialogWindow*) {
    // The record is looked up again by key, since the window data keeps no pointer into the
    // recorder. If it is not found, nothing is written and no flag is set.
    SRecordingFormat* target = RecorderFormat(key);
    if (target == nullptr) return;
    // The values must be encoded into the copy first, because UpdateFormat receives the whole
    // copy.
    WriteValues(values, derived, copy);
    CRecorder::Instance()->UpdateFormat(*target, copy);
    if (IDialogWindow* setup = FindOpenDialog("RECORDING-SETUP")) {
        setup->Rebuild();
        DialogHost().OnUserActivity();
    }
    settings::Host().SetDirtyFlag(settings::kAreaRecorderFormats);
}

void CFormatSetupDialog::CWindowData::OnUndo(IDialogWindow* dialog) {
    // The defaults replace the complete record, so the output format is saved and put back: the
    // chosen bits survive Undo. The recorder itself is not touched until Done.
    const sfx::SAudioFormat kept = copy.output;
    CRecordingFormats::InitFormatDefaults(copy.key, copy);
    copy.output = kept;
    // The defaults also become the new baseline; otherwise WriteValues would compare them with the
    // values from before Undo.
    Derive();
    if (dialog != nullptr) dialog->Rebuild();
    DialogHost().OnUserActivity();
}

IDialogWindow* CFormatSetupDialog::Open(const char* key) {
    SRecordingFormat* record = key != nullptr ? RecorderFormat(key) : nullptr;
    if (record == nullptr) return nullptr;
    auto* data = new (std::nothrow) CWindowData();
    if (data == nullptr) return nullptr;
    data->key = record->key;
    data->copy = *record;
    // The values must be ready before the window opens, since Build reads the codec to pick its
    // rows.
    data->Derive();
    return OpenDialogEntry("FormatSetupDialog::Show", kWindowId, data, nullptr);
}

bool CFormatSetupDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    return InitWindow(kWindowId, kFmtTitleKey, nullptr, &CreateFromWindowData);
}

bool CFormatSetupDialog::AddChooserRow(uint32_t row) {
    CWindowData* d = Data();
    const char* key = row == kRowBits    ? "LBL__DESC_BITS"
                      : row == kRowCodec ? "LBL__CODEC"
                                         : "LBL__DESC_BITRATE";
    std::string description;
    if (row == kRowBits) description = BitsText(d->copy.output);
    if (row == kRowCodec) {
        const char* name = GetWavCodecName(d->values.codec);
        // A code without a name gives an empty description, as a null pointer must not reach the
        // string.
        description = name != nullptr ? name : "";
    }
    if (row == kRowMode) description = ModeText(d->copy.bitrate.mode);
    ListEntry* entry = AddButtonEntry(kFmtChooserImage, SetupText(key).c_str(), description.c_str(),
                                      row == kRowBits    ? &OnBitsRow
                                      : row == kRowCodec ? &OnCodecRow
                                                         : &OnModeRow,
                                      nullptr, nullptr, nullptr);
    return entry != nullptr;
}

// The row must be one of the five value rows: FmtSliderIndex gives -1 for the chooser rows, which
// is no index into the sliders.
bool CFormatSetupDialog::AddValueSlider(uint32_t row) {
    WString caption;
    const char* tag = "";
    auto bitrate = [&](const char* bound) {
        util::AppendLatin1(caption, SetupText("LBL__DESC_BITRATE").c_str());
        util::AppendLatin1(caption, ", Kbps");
        if (bound != nullptr) {
            util::AppendLatin1(caption, " (");
            util::AppendLatin1(caption, bound);
            util::AppendLatin1(caption, ")");
        }
    };
    switch (row) {
        case kRowNominal:
            tag = "BITRATE_NOMINAL";
            bitrate(nullptr);
            break;
        case kRowMinimum:
            tag = "BITRATE_MIN";
            bitrate(">=");
            break;
        case kRowMaximum:
            tag = "BITRATE_MAX";
            bitrate("<=");
            break;
        case kRowQuality:
            tag = "QUALITY";
            util::FormatKeyAndLabel("LBL__DSP_QUALITY", kFmtQualityUnit, caption);
            util::AppendLatin1(caption, " [100 = max]");
            break;
        default:
            tag = "COMPRESSION";
            util::FormatKeyAndLabel("LBL__DSP_COMPRESSION", kFmtCompressionUnit, caption);
            util::AppendLatin1(caption, " [1 = max]");
            break;
    }
    SSlider& out = sliders_[FmtSliderIndex(row)];
    ListView* view = EnsureListView();
    if (view == nullptr || GetDevice() == nullptr) return false;
    // The entry is held here until its slider exists, so each early return below frees it.
    // Ownership is given up only with the release in the SetEntryTexts call.
    std::unique_ptr<ListEntry> own(CreateListEntry(nullptr, nullptr, nullptr, nullptr, 0));
    if (own == nullptr || own->rowLayer == nullptr) return false;
    ui::SSliderParams p;
    p.device = GetDevice();
    p.parent = own->rowLayer;
    p.tag = tag;
    p.labelW = caption.c_str();
    p.valueCallback = &OnSlider;
    p.owner = this;
    ui::PlaceInSetupRow(p);
    if (ui::CreateSlider(p) == nullptr || p.slider == nullptr) return false;
    // CreateSlider reports the slider and its value label through the parameter struct. They are
    // kept so that Refresh can update them and OnSlider can recognise the sender.
    out.slider = p.slider;
    out.valueLabel = p.valueLabel;
    const float none[2] = {0, 0};
    SetEntryTexts(own.release(), "", nullptr, none, 0);
    // The editors get the addresses of these fields and write into them. OnEditDone compares the
    // same addresses, so the values must stay in place in the window data while the rows exist.
    SValues& v = Data()->values;
    if (row == kRowNominal) AttachLabelEditor(out.valueLabel, &v.nominal, 0);
    if (row == kRowMinimum) AttachLabelEditor(out.valueLabel, &v.minimum, 0);
    if (row == kRowMaximum) AttachLabelEditor(out.valueLabel, &v.maximum, 0);
    if (row == kRowQuality) AttachLabelEditor(out.valueLabel, &v.quality, kFmtQualityFormat);
    if (row == kRowCompression)
        MakeLabelEditable(out.valueLabel, &v.compression, kFmtCompressionFormat);
    return true;
}

bool CFormatSetupDialog::Build() {
    CWindowData* d = Data();
    ListView* view = d != nullptr ? EnsureShownListView() : nullptr;
    if (view == nullptr) return false;
    view->RemoveAllEntries();
    rows_ = RowMask(d->copy, d->values.codec);
    // The old pointers belong to the entries just removed. Rows that are not built this time stay
    // null, which is how Refresh and OnSlider know to skip them.
    for (SSlider& s : sliders_) s = {};
    for (uint32_t row : {kRowBits, kRowCodec, kRowMode})
        if ((rows_ & row) != 0) AddChooserRow(row);
    for (uint32_t row : {kRowNominal, kRowMinimum, kRowMaximum, kRowQuality, kRowCompression})
        if ((rows_ & row) != 0) AddValueSlider(row);
    // New sliders have no position or label text yet, so this has to come after all rows are
    // added.
    Refresh(true);
    return true;
}

// Brings copy, values, labels and, if asked, slider handles into agreement. The bitrates in the
// copy are the source: they are limited first and then converted to the shown kilobits, so a
// bitrate written only to the values would be lost here.
void CFormatSetupDialog::Refresh(bool moveSliders) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    SValues& v = d->values;
    SRecordBitrate& b = d->copy.bitrate;
    // Negative bounds are raised to 0 first, because they would become huge numbers as unsigned
    // values.
    const uint32_t top = static_cast<uint32_t>(std::max(v.upper, 0)) * 1000;
    const uint32_t bottom = static_cast<uint32_t>(std::max(v.lower, 0)) * 1000;
    b.minimum = std::min(b.minimum, top);
    b.maximum = std::min(b.maximum, top);
    // Only the nominal bitrate has a lower bound. For MP3, whose bound is 32, a typed 20 arrives
    // as 20000 and becomes 32000, so the label shows 32.
    b.nominal = std::clamp(b.nominal, bottom, top);
    v.quality = std::clamp(v.quality, 0, 100);
    // A clamp lets NaN through, as every comparison with it is false, so it is replaced by 0
    // beforehand.
    v.compression = std::isnan(v.compression) ? 0.0f : std::clamp(v.compression, 0.0f, 1.0f);
    v.nominal = static_cast<int32_t>(b.nominal / 1000);
    v.minimum = static_cast<int32_t>(b.minimum / 1000);
    v.maximum = static_cast<int32_t>(b.maximum / 1000);
    const int32_t kbits[3] = {v.nominal, v.minimum, v.maximum};
    for (int i = 0; i < 3; ++i) {
        if (sliders_[i].valueLabel == nullptr) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%d", kbits[i]);
        ui::SetLabelText(sliders_[i].valueLabel, text, 0);
    }
    ui::SetLabelValue(sliders_[3].valueLabel, kFmtQualityFormat, v.quality);
    ui::SetLabelValueF(sliders_[4].valueLabel, kFmtCompressionFormat, v.compression);
    // During a drag only the labels follow; the handles stay where the user has put them.
    if (!moveSliders) return;
    const uint32_t rows[5] = {kRowNominal, kRowMinimum, kRowMaximum, kRowQuality, kRowCompression};
    const double values[5] = {static_cast<double>(v.nominal), static_cast<double>(v.minimum),
                              static_cast<double>(v.maximum), static_cast<double>(v.quality),
                              static_cast<double>(v.compression)};
    for (int i = 0; i < 5; ++i) {
        if (sliders_[i].slider == nullptr) continue;
        double lo = 0;
        const double hi = FmtSliderRange(rows[i], v, lo);
        // An empty range would divide by zero, so a span of 1 is used and the clamp below keeps
        // the position valid.
        const double span = hi > lo ? hi - lo : 1;
        // For a nominal bitrate of 128 between 32 and 320 this is 96 * 10000 / 288, so position
        // 3333. OnSlider turns 3333 back into 127.99, rounded to 128.
        const int32_t at = util::RoundToInt32((values[i] - lo) * kFmtSliderSteps / span);
        sliders_[i].slider->SetValue(std::clamp(at, 0, kFmtSliderSteps), 0);
    }
}

// Runs after an editor has written its number into the values. An edited bitrate is carried over
// into the copy; quality and compression need no conversion and are just limited by Refresh.
void CFormatSetupDialog::OnEditDone(void* editor) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    auto* ud = static_cast<IDialogWindow::SLabelEditorUD*>(editor);
    SValues& v = d->values;
    SRecordBitrate& b = d->copy.bitrate;
    auto bits = [](int32_t kbit) { return kbit > 0 ? static_cast<uint32_t>(kbit) * 1000 : 0u; };
    if (ud != nullptr) {
        // The cap keeps the product within 32 bits: 4000000 * 1000 is 4000000000, just under the
        // limit of 4294967295. Refresh then applies the format's real upper bound.
        if (ud->variable() == &v.nominal) b.nominal = bits(std::min(v.nominal, 4000000));
        if (ud->variable() == &v.minimum) b.minimum = bits(std::min(v.minimum, 4000000));
        if (ud->variable() == &v.maximum) b.maximum = bits(std::min(v.maximum, 4000000));
    }
    Refresh(true);
}

void CFormatSetupDialog::OnSlider(int32_t value, ovix::gfx::IRenderable* slider) {
    auto* self = FmtDialogOf(slider);
    CWindowData* d = self != nullptr ? self->Data() : nullptr;
    if (d == nullptr) return;
    int index = -1;
    // The callback is shared by all sliders, so the sender is identified by its pointer; a control
    // that matches none is ignored.
    for (int i = 0; i < 5; ++i)
        if (self->sliders_[i].slider != nullptr &&
            static_cast<ovix::gfx::IRenderable*>(self->sliders_[i].slider) == slider)
            index = i;
    if (index < 0) return;
    const uint32_t rows[5] = {kRowNominal, kRowMinimum, kRowMaximum, kRowQuality, kRowCompression};
    double lo = 0;
    const double hi = FmtSliderRange(rows[index], d->values, lo);
    const double at = lo + (hi - lo) * static_cast<double>(value) / kFmtSliderSteps;
    SRecordBitrate& b = d->copy.bitrate;
    // Bitrates move in whole kilobits, and the lower limit of 0 keeps the conversion to unsigned
    // valid.
    const uint32_t kbit = static_cast<uint32_t>(std::max(util::RoundToInt32(at), 0));
    switch (index) {
        case 0:
            b.nominal = kbit * 1000;
            break;
        case 1:
            b.minimum = kbit * 1000;
            break;
        case 2:
            b.maximum = kbit * 1000;
            break;
        case 3:
            d->values.quality = util::RoundToInt32(at);
            break;
        default:
            // Compression keeps its fraction while the dialog is open; the rounding to half steps
            // happens only in WriteValues.
            d->values.compression = static_cast<float>(at);
            break;
    }
    self->Refresh(false);
}

void CFormatSetupDialog::ChooseBits(int64_t id) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    for (const SFmtBitsEntry& e : kFmtBitsEntries) {
        if (e.id != id) continue;
        d->copy.output.sampleKind = e.kind;
        d->copy.output.bitsPerSample = e.bits;
        // FmtShownBits prefers valid bits over the container's, so an old value left here would
        // hide the new choice.
        d->copy.output.validBits = 0;
    }
    Rebuild();
    DialogHost().OnUserActivity();
}

void CFormatSetupDialog::ChooseCodec(int64_t id) {
    CWindowData* d = Data();
    if (d == nullptr || GetWavCodecName(static_cast<uint32_t>(id)) == nullptr) return;
    d->values.codec = static_cast<uint32_t>(id);
    // The rows depend on the codec: going from code 0 to another one replaces the bits row with
    // the quality row.
    Rebuild();
    DialogHost().OnUserActivity();
}

void CFormatSetupDialog::ChooseMode(int64_t id) {
    CWindowData* d = Data();
    // Modes 0 to 2 are the ones that ModeText and RowMask know; another id leaves the dialog as it
    // is.
    if (d == nullptr || id < 0 || id > 2) return;
    d->copy.bitrate.mode = static_cast<uint32_t>(id);
    Rebuild();
    DialogHost().OnUserActivity();
}

IDialogWindow* CFormatSetupDialog::OpenChooser(uint32_t row) {
    // A chooser that is already open blocks a second one, so a double tap on a row has no further
    // effect.
    if (DialogHost().IsUISuspended() || GetChildDialog() != nullptr) return nullptr;
    const std::string name = DialogWindowName(this);
    const char* key = row == kRowBits    ? "LBL__DESC_BITS"
                      : row == kRowCodec ? "LBL__CODEC"
                                         : "LBL__DESC_BITRATE";
    ui::IListSelectDialog* chooser =
        ui::IListSelectDialog::OpenList(key, false, new CFmtChooserListener(name, row));
    if (chooser == nullptr) return nullptr;
    AttachChild(chooser);
    DialogHost().HapticFeedback();
    return chooser;
}

void CFormatSetupDialog::OnBitsRow(int32_t value, ovix::gfx::IRenderable* item) {
    // The list's own handling of the tap runs first, before the chooser opens over the row.
    ListView::OnRowButton(value, item);
    if (auto* self = FmtDialogOf(item)) self->OpenChooser(kRowBits);
}

void CFormatSetupDialog::OnCodecRow(int32_t value, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(value, item);
    if (auto* self = FmtDialogOf(item)) self->OpenChooser(kRowCodec);
}

void CFormatSetupDialog::OnModeRow(int32_t value, ovix::gfx::IRenderable* item) {
    ListView::OnRowButton(value, item);
    if (auto* self = FmtDialogOf(item)) self->OpenChooser(kRowMode);
}

}  // namespace ovix::mp

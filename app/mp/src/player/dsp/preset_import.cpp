/*
 * Carries a preset import from the file selector to the preset lists. Opening the selector records
 * a request in the DSP part: an optional target preset and an import kind. The path that comes
 * back is posted as a task, whose body takes the request, reads the file and either overwrites the
 * target or adds new presets. Reading tries the XML format first and falls back to parsing filter
 * lines. The request must be recorded before the task runs, since the task learns only the path
 * from its payload.
 */
#include "player/dsp/preset_import.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <regex>
#include <utility>
#include <vector>

#include "fs/file_dispatch.h"
#include "ovixgfx/gui.h"
#include "oxalib/fstring.h"
#include "oxalib/interfaces.h"
#include "player/dsp/dsp_part.h"
#include "player/dsp/dsp_part_data.h"
#include "player/ports/platform_callbacks.h"
#include "player/ports/screen_calls.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "settings/preset_files.h"
#include "settings/setting_areas.h"

namespace ovix::mp {

namespace {

// Import kinds of the request.
enum EImportKind : int32_t {
    // With no target, a request of this kind adds no preset, and it marks neither preset file as
    // changed.
    kImportNone = 0,
    kImportEq = 1,
    kImportCorrection = 2,
};

// The band-and-preamp lock of a preset made from a text file.
constexpr int32_t kImportedLock = SEQPreset::kLockBands | SEQPreset::kLockPreamp;
constexpr int32_t kHighestFilterNumber = static_cast<int32_t>(kEqBandSlots);
constexpr char kEqPresetListWindow[] = "EQPRST-LIST";
constexpr char kFcPresetListWindow[] = "FCPRST-LIST";

struct SFilterKind {
    const char* text;
    uint32_t kind;
};
// Case-sensitive, exact.
constexpr SFilterKind kFilterKinds[] = {
    {"PK", kEqFilterPeaking},   {"LS", kEqFilterLowShelf},   {"LSC", kEqFilterLowShelf},
    {"HS", kEqFilterHighShelf}, {"HSC", kEqFilterHighShelf}, {"BP", kEqFilterBandPass},
    {"BS", kEqFilterBandStop},
};

// Leaves `kind` untouched when no entry matches, so the result has to be checked before it is
// used.
bool FilterKindOf(const std::string& text, uint32_t& kind) {
    for (const SFilterKind& entry : kFilterKinds) {
        if (text == entry.text) {
            kind = entry.kind;
            return true;
        }
    }
    return false;
}

float FloatOf(const std::string& text) { return oxa::strings::to_float(text.c_str()); }

// The filter number, or 0 when it does not fit (then outside 1 to 60).
int32_t NumberOf(const std::string& digits) {
    uint32_t value = 0;
    // Digits alone do not ensure a usable number: 4294967296 fails the conversion, while
    // 3000000000 converts but exceeds the signed range. Both give 0, which the parser rejects.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 0x7FFFFFFF)
        return 0;
    return static_cast<int32_t>(value);
}

// Compiled once, on first use, as the parser asks for it on every line. The fraction is required:
// "-6.5" matches, "-6" does not.
const std::regex& PreampLine() {
    static const std::regex expression(R"(Preamp: (-?\d+\.\d+) dB)", std::regex::ECMAScript);
    return expression;
}

// The gain needs a fraction, while the frequency and Q may be whole numbers. The kind group
// accepts any text before " Fc ", so an unknown kind still matches here and is turned down by
// FilterKindOf.
const std::regex& FilterLine() {
    static const std::regex expression(
        R"(Filter (\d+): ON (.*?) Fc (\d+(?:\.\d+)?) (Hz|kHz) Gain (-?\d+\.\d+) dB Q (\d+(?:\.\d+)?))",
        std::regex::ECMAScript);
    return expression;
}

// The whole file as text, opened for reading only (any source kind the
// file calls know); false when it cannot be opened or a read fails.
bool ReadWholeFile(const std::string& path, std::string& out) {
    ovix::auto_deref_ptr<ovix::IFile> file(fs::OpenFile(path.c_str(), 0, "rb", nullptr));
    if (!file) return false;
    char block[4096];
    for (;;) {
        const uint32_t n = file->Read(block, sizeof block);
        // A read of 0 bytes can mean the end or a failure; only the error state tells them apart.
        // After a failure `out` may already hold part of the file.
        if (n == 0) return file->GetError() == 0;
        out.append(block, n);
    }
}

// Rebuilds a preset list dialog when it is open and shows a list view.
void RebuildPresetListWindow(gfx::IGUIManager* gui, const char* id) {
    ui::RebuildListWindow(gui, id);
}

}  // namespace

// "/a/Rock.txt" gives "Rock", "/a/b.c/Rock" gives "/a/b", and "/a/.txt" gives "/a/".
std::string ImportedPresetName(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 >= dot)
        return std::string(path.substr(0, dot));
    return std::string(path.substr(slash + 1, dot - slash - 1));
}

SEQPreset* ParseFilterListText(std::string_view text, const std::string& name) {
    auto preset = std::make_unique<SEQPreset>();
    preset->name = name;
    preset->description = kImportedPresetDescription;
    int32_t highest = 0;
    std::smatch groups;
    while (!text.empty() && highest < kHighestFilterNumber) {
        const size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        // The text advances before any check can skip the line, so every pass makes progress. A
        // last line without a newline empties the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.size() > kFilterListLineLimit) continue;
        if (std::regex_match(line, groups, PreampLine())) {
            preset->preamp = FloatOf(groups[1].str());
            continue;
        }
        if (!std::regex_match(line, groups, FilterLine())) continue;
        const int32_t number = NumberOf(groups[1].str());
        SEQBand band;
        if (!FilterKindOf(groups[2].str(), band.kind)) continue;
        if (number < 1 || number > kHighestFilterNumber) continue;
        // The centre frequency as written, fraction and all, then the unit.
        band.frequency = FloatOf(groups[3].str());
        // Bands hold hertz: "1.5 kHz" is stored as 1500.
        if (groups[4].str() == "kHz") band.frequency *= 1000.0f;
        band.form = kEqFormQ;
        band.gain = FloatOf(groups[5].str());
        band.value = FloatOf(groups[6].str());
        preset->SetBand(kEqCommonSet, static_cast<uint32_t>(number - 1), band);
        // Bands up to the highest number are in use, whatever order the
        // lines come in.
        highest = std::max(highest, number);
    }
    // A preamp line alone makes no preset; the unfinished one is freed on return.
    if (highest == 0) return nullptr;
    // With only filters 1 and 5 accepted the count is 5, so the unfilled slots between them count
    // too.
    preset->SetBandCount(highest);
    preset->lock = kImportedLock;
    preset->UpdateChannelPointers();
    return preset.release();
}

bool ReadPickedPresetFile(const std::string& path, EQPresetList& list) {
    // Anyone may pick any file: one far larger than a preset file could hold
    // is refused before it is read into memory.
    {
        // Opened in its own scope so that this handle is released before the readers below open
        // the path again. A file of exactly the limit passes.
        ovix::auto_deref_ptr<ovix::IFile> file(fs::OpenFile(path.c_str(), 0, "rb", nullptr));
        if (!file || file->GetSize() > static_cast<int64_t>(kPickedFileLimit)) return false;
    }
    if (ReadPresetFile(path, list)) return true;
    std::string text;
    if (!ReadWholeFile(path, text)) return false;
    SEQPreset* preset = ParseFilterListText(text, ImportedPresetName(path));
    if (preset == nullptr) return false;
    SEQPresetRef* box = MakeEqPresetRef(preset);
    list.push_back(box);
    ReleaseEqPresetRef(box);
    return true;
}

bool CPlayerDsp::BeginPresetFileImport(SEQPresetRef* targetPresetReference, int32_t kind1Eq) {
    // Cleared before the selector opens, so a failed opening leaves no earlier target for a later
    // pick.
    DspPart().ClearImportRequest();
    if (platform::OpenFileSelector(nullptr) == 0) return false;
    DspPart().SetImportRequest(targetPresetReference, kind1Eq);
    return true;
}

void CPlayerDsp::ImportPreset(int32_t kind) { BeginPresetFileImport(nullptr, kind); }

void CPlayerDsp::StartPresetImport(SEQPresetRef* preset, int32_t kind) {
    BeginPresetFileImport(preset, kind);
}

void CPlayerDsp::PostPresetFilePicked(const char* path) {
    if (path == nullptr) return;
    STaskPayload<kTaskPresetFilePicked>* payload = nullptr;
    oxautil::EventObject* task =
        MakeTaskOf<kTaskPresetFilePicked>(BodyOf<&CPlayerDsp::PresetFilePickedTask>, &payload);
    if (payload == nullptr) {
        ReleaseTask(task);
        return;
    }
    // The text is copied because the task runs later, when the caller's `path` may be gone.
    payload->text = new std::string(path);
    DspPorts().PostTaskReplace(task);
}

void CPlayerDsp::PresetFilePickedTask(oxautil::EventObject* task) {
    auto* payload = TaskPayload<STaskPayload<kTaskPresetFilePicked>>(task);
    if (payload == nullptr || payload->text == nullptr) return;
    // The request is one-shot: whatever the file gives, it ends here.
    const auto [target, kind] = DspPart().TakeImportRequest();
    EQPresetList imported;
    if (ReadPickedPresetFile(*payload->text, imported)) {
        if (target != nullptr && target->object != nullptr) {
            // Only the first preset of the file goes into a target; any others are dropped with
            // the list.
            SEQPresetRef* first = AddEqPresetRef(*imported.begin());
            // The assignment copies the whole record, id included. Restoring the id keeps the
            // target's identity: a target with id 7 is still 7 afterwards.
            const uint32_t id = target->object->id;
            *target->object = *first->object;
            target->object->id = id;
            // The target's new bands take effect at once when it is the
            // equaliser's current preset.
            if (kind == kImportEq && target == DspOptions().currentEqPreset)
                SelectEqPreset(target, true);
            ReleaseEqPresetRef(first);
        } else {
            for (SEQPresetRef* box : imported) {
                if (kind == kImportEq) {
                    // The highest id is asked for again on each pass, after the previous preset
                    // was added. With 12 as the highest, two presets get 13 and 14. Correction
                    // presets are numbered from their own highest id.
                    box->object->id = static_cast<uint32_t>(DspPart().MaxEqPresetId() + 1);
                    AddEqPreset(box, false, false);
                } else if (kind == kImportCorrection) {
                    box->object->id = static_cast<uint32_t>(DspPart().MaxFrcPresetId() + 1);
                    AddFrcPreset(box, false, false);
                }
            }
        }
        if (!DspPorts().InterfaceSuspended() && kind == kImportEq)
            DspPorts().PostEqUiRebuild(false, kEqRebuildAll, -1);
        RebuildPresetListWindow(DspPorts().GuiRoot(), kFcPresetListWindow);
        RebuildPresetListWindow(DspPorts().GuiRoot(), kEqPresetListWindow);
        if (kind == kImportEq) DspPorts().SetDirtyFlag(settings::kAreaEqPresetFile);
        if (kind == kImportCorrection) DspPorts().SetDirtyFlag(settings::kAreaFcPresetFile);
    }
    // Reached whether or not the file gave presets, so the reference taken with the request is
    // given back in both cases.
    ReleaseEqPresetRef(target);
}

}  // namespace ovix::mp

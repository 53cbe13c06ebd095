// Preset file import: the text filter list's table, the names of text
// imports, and the task that imports a picked file into a target preset.
// A picked file is checked by sha256sum before and after: it never changes.
#include "player/dsp/preset_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fuzz_noise.h"
#include "kestrov/testing.h"
#include "player/core/player_posts.h"
#include "player/dsp/dsp_part_data.h"
#include "player/player.h"
#include "player/ports/app_entry.h"
#include "player/ports/platform_callbacks.h"
#include "player/tasks/task_queue.h"
#include "player/tasks/task_release.h"
#include "player/tasks/task_types.h"
#include "settings/preset_files.h"

namespace ovix::mp {
namespace {

using kestrov::testing::TempDir;
namespace stdfs = std::filesystem;

// The tool prints the hash, a space and then the file name. Cutting at the first space leaves the
// hash alone, so results compare by content and not by path.
std::string Sha256(const std::string& path) {
    std::string out;
    if (!kestrov::testing::RunCapture({"sha256sum", path}, out)) return "<failed>";
    return out.substr(0, out.find(' '));
}

std::string Text(const std::string& path) {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Counts direct entries only: a subfolder is one entry, whatever it holds.
size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    // The loop needs only the number of steps; the cast to void keeps the compiler quiet about the
    // unused variable.
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

// One band to check after a parse. The index counts from 0 while the file counts from 1, so
// "Filter 10" is index 9.
struct SBandWant {
    uint32_t index;
    uint32_t kind;
    float frequency;
    float q;
    float gain;
};

// For a refused text only the accepted flag is checked; the preamp and band count are then just
// fillers. An empty band list means that no band is looked at, not that the preset has none.
struct SListCase {
    const char* what;
    std::string text;
    bool accepted;
    float preamp;
    int32_t bandCount;
    std::vector<SBandWant> bands;
};

TEST(FilterListText, Table) {
    const std::string one = "Filter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n";
    // Uses up all the numbers from 1 to 60, so that the preamp line a case puts after it comes too
    // late to count.
    std::string sixty;
    for (int i = 1; i <= 60; ++i)
        sixty += "Filter " + std::to_string(i) + ": ON PK Fc 100 Hz Gain 1.0 dB Q 1\n";
    // The band count is the highest accepted filter number, not the number of lines: filters 1, 2
    // and 10 give 10 bands, in whichever order they stand. Preamp and gain need a decimal point
    // ("-6 dB" and "-3 dB" do not match), while frequency and Q may be whole numbers. The
    // twenty-digit filter number is beyond 64 bits and must be skipped like 0 and 61, without
    // ending the read.
    const SListCase cases[] = {
        {"preamp and one peak",
         "Preamp: -6.5 dB\n" + one,
         true,
         -6.5f,
         1,
         {{0, kEqFilterPeaking, 105.0f, 0.70f, -3.2f}}},
        {"low and high shelves, Hz and kHz",
         "Filter 1: ON LSC Fc 80 Hz Gain 4.0 dB Q 0.71\n"
         "Filter 2: ON HSC Fc 1.5 kHz Gain -2.5 dB Q 0.5\n"
         "Filter 3: ON LS Fc 2 kHz Gain 1.0 dB Q 1\n"
         "Filter 4: ON HS Fc 12.25 kHz Gain 0.5 dB Q 2.0\n"
         "Filter 5: ON BP Fc 440.5 Hz Gain 0.0 dB Q 3\n"
         "Filter 6: ON BS Fc 50 Hz Gain 0.0 dB Q 10\n",
         true,
         0.0f,
         6,
         {{0, kEqFilterLowShelf, 80.0f, 0.71f, 4.0f},
          {1, kEqFilterHighShelf, 1500.0f, 0.5f, -2.5f},
          {2, kEqFilterLowShelf, 2000.0f, 1.0f, 1.0f},
          {3, kEqFilterHighShelf, 12250.0f, 2.0f, 0.5f},
          {4, kEqFilterBandPass, 440.5f, 3.0f, 0.0f},
          {5, kEqFilterBandStop, 50.0f, 10.0f, 0.0f}}},
        {"a preamp without a point does not match", "Preamp: -6 dB\n" + one, true, 0.0f, 1, {}},
        {"the last preamp line counts",
         "Preamp: -1.0 dB\n" + one + "Preamp: -2.5 dB\n",
         true,
         -2.5f,
         1,
         {}},
        {"CR LF line ends match nothing",
         "Preamp: -6.5 dB\r\nFilter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\r\n",
         false,
         0,
         0,
         {}},
        {"numbers 1, 2, 10",
         "Filter 1: ON PK Fc 100 Hz Gain 1.0 dB Q 1\nFilter 2: ON PK Fc 200 Hz Gain 2.0 dB Q 1\n"
         "Filter 10: ON PK Fc 1000 Hz Gain 3.0 dB Q 1\n",
         true,
         0,
         10,
         {{0, kEqFilterPeaking, 100, 1, 1},
          {1, kEqFilterPeaking, 200, 1, 2},
          {9, kEqFilterPeaking, 1000, 1, 3}}},
        {"numbers 10, 2, 1: the highest number still counts",
         "Filter 10: ON PK Fc 1000 Hz Gain 3.0 dB Q 1\nFilter 2: ON PK Fc 200 Hz Gain 2.0 dB Q 1\n"
         "Filter 1: ON PK Fc 100 Hz Gain 1.0 dB Q 1\n",
         true,
         0,
         10,
         {{0, kEqFilterPeaking, 100, 1, 1}, {9, kEqFilterPeaking, 1000, 1, 3}}},
        {"0 and 61 are skipped, reading goes on",
         "Filter 0: ON PK Fc 10 Hz Gain 1.0 dB Q 1\nFilter 61: ON PK Fc 10 Hz Gain 1.0 dB Q 1\n"
         "Filter 99999999999999999999: ON PK Fc 10 Hz Gain 1.0 dB Q 1\n" +
             one,
         true,
         0,
         1,
         {{0, kEqFilterPeaking, 105.0f, 0.70f, -3.2f}}},
        {"after filter 60 nothing more is read",
         sixty + "Preamp: -9.0 dB\n",
         true,
         0,
         60,
         {{59, kEqFilterPeaking, 100, 1, 1}}},
        {"OFF, unknown or lower-case kinds and other forms are skipped",
         "Filter 1: OFF PK Fc 105 Hz Gain -3.2 dB Q 0.70\n"
         "Filter 2: ON XX Fc 105 Hz Gain -3.2 dB Q 0.70\n"
         "Filter 3: ON pk Fc 105 Hz Gain -3.2 dB Q 0.70\n"
         "Filter 4: ON PK Fc 105 MHz Gain -3.2 dB Q 0.70\n"
         "Filter 5: ON PK Fc 105 Hz Gain -3 dB Q 0.70\n"
         " Filter 6: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n",
         false,
         0,
         0,
         {}},
        {"only a preamp gives nothing", "Preamp: -6.5 dB\n", false, 0, 0, {}},
        {"an endless line is not a filter line",
         std::string(200000, 'x') + "\n" + one,
         true,
         0,
         1,
         {{0, kEqFilterPeaking, 105.0f, 0.70f, -3.2f}}},
    };
    for (const SListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The parser hands over a raw pointer that the caller owns, or null when no filter line
        // was accepted.
        std::unique_ptr<SEQPreset> preset(ParseFilterListText(c.text, "name"));
        // Ends the whole table at the first wrong answer, since the checks below read through the
        // pointer.
        ASSERT_EQ(preset != nullptr, c.accepted);
        if (!preset) continue;
        EXPECT_EQ(preset->name, "name");
        EXPECT_EQ(preset->description, "User Preset");
        EXPECT_EQ(preset->lock, 3);
        // The parser gives no id. A preset gets one only on import, either the target's or the
        // next free one in the player's list.
        EXPECT_EQ(preset->id, SEQPreset::kNoId);
        EXPECT_FLOAT_EQ(preset->preamp, c.preamp);
        EXPECT_EQ(preset->BandCount(), c.bandCount);
        for (const SBandWant& want : c.bands) {
            const SEQBand& band = preset->GetBand(kEqCommonSet, want.index);
            EXPECT_EQ(band.kind, want.kind) << want.index;
            EXPECT_FLOAT_EQ(band.frequency, want.frequency) << want.index;
            EXPECT_EQ(band.form, kEqFormQ) << want.index;
            EXPECT_FLOAT_EQ(band.value, want.q) << want.index;
            EXPECT_FLOAT_EQ(band.gain, want.gain) << want.index;
        }
    }
}

TEST(FilterListText, NamesFromThePath) {
    // The name runs from the last slash to the last dot of the whole path. Without a dot it is
    // empty. When nothing lies between the two, or the last dot belongs to a folder, the path from
    // its start up to that dot is the name: "/music/eq.d/noextension" gives "/music/eq".
    const std::pair<const char*, const char*> cases[] = {
        {"/music/eq/My.Preset.txt", "My.Preset"},
        {"/music/eq/Headphones.txt", "Headphones"},
        {"Plain.txt", "Plain"},
        {"/music/eq/noextension", ""},
        {"/music/eq.d/noextension", "/music/eq"},
        {"/music/eq/.txt", "/music/eq/"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(ImportedPresetName(path), name) << path;
}

TEST(FilterListText, NoiseAndMutatedLinesGiveAnAnswer) {
    const std::string good =
        "Preamp: -6.5 dB\nFilter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n"
        "Filter 2: ON LSC Fc 1.5 kHz Gain 2.0 dB Q 0.71\n";
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 rng(141);
    for (int round = 0; round < 500; ++round) {
        // Even rounds use pure noise, which seldom gets past the first word; odd rounds damage a
        // good text, which reaches the number parsing.
        std::string text = round % 2 == 0 ? util::testing::Noise(rng, 400) : good;
        if (round % 2 == 1) {
            // Up to four characters change: a place may be hit twice, or be given the character it
            // already had.
            for (int e = 0; e < 4; ++e) {
                const size_t at = rng() % text.size();
                // The literal has 26 characters, so the index runs from 0 to 25 and never reaches
                // the closing zero.
                text[at] = "0123456789 .:-kHzFilterON\n"[rng() % 26];
            }
        }
        std::unique_ptr<SEQPreset> preset(ParseFilterListText(text, "n"));
        // Null is a fair answer to a damaged text. A preset, once given, must have from 1 to 60
        // bands.
        if (!preset) continue;
        EXPECT_GE(preset->BandCount(), 1);
        EXPECT_LE(preset->BandCount(), 60);
    }
}

// The platform's file selector, as the Linux host's: it opens.
int32_t SelectorOpens(const char*) { return 1; }

// The selector callback is set through a free function and not on the player, so it would outlast
// the test's player. TearDown therefore clears it again.
class PresetImport : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointer is kept under a general function type; it must be cast back to the
        // selector's own type before it is called.
        SetPlatformCallback(kCallbackOpenFileSelector,
                            reinterpret_cast<PlatformCallback>(&SelectorOpens));
    }
    void TearDown() override { SetPlatformCallback(kCallbackOpenFileSelector, nullptr); }

    // APP_FilePicked's post, then the task as the drain runs it.
    void Pick(const std::string& path) {
        player.PostPresetFilePicked(path.c_str());
        oxautil::EventObject* task = nullptr;
        // Takes every task of this type off the queue before counting, so a post that queued two
        // would be noticed.
        std::vector<oxautil::EventObject*> tasks;
        while ((task = TakeQueued(kTaskPresetFilePicked)) != nullptr) tasks.push_back(task);
        // A failure here leaves only this helper; the calling test goes on with its own checks.
        ASSERT_EQ(tasks.size(), 1u);
        player.RunTask(tasks[0]);
        ReleaseTask(tasks[0]);
    }
    oxautil::EventObject* TakeQueued(uint32_t type);

    // Makes a box with a count of 1, which belongs to the caller and is given back with
    // ReleaseEqPresetRef.
    static SEQPresetRef* MakePreset(uint32_t id) {
        auto* preset = new SEQPreset;
        preset->id = id;
        preset->name = "Mine";
        preset->description = "a test preset";
        // This and the other fractions are exact in binary (2.375 is 19/8), so a round trip
        // through text can be compared for equality.
        preset->preamp = -2.375f;
        preset->bind = 0;
        preset->boundDevices = {12, -5};
        preset->SetBandCount(3);
        // The three bands differ in kind and in form (slope, Q and bandwidth), so an export that
        // loses one of the forms shows up in the comparison.
        preset->SetBand(kEqCommonSet, 0, {kEqFilterLowShelf, 80.5f, kEqFormSlope, 0.75f, 2.5f});
        preset->SetBand(kEqCommonSet, 1, {kEqFilterPeaking, 1000, kEqFormQ, 1.5f, -1});
        preset->SetBand(kEqCommonSet, 2, {kEqFilterHighShelf, 12000, kEqFormBandwidth, 2, 3});
        return MakeEqPresetRef(preset);
    }
    // The list lives only for this call, and the box's count is afterwards what it was before.
    static bool Export(const std::string& path, SEQPresetRef* box) {
        EQPresetList one;
        one.push_back(box);
        return WritePresetFile(path, one);
    }

    TempDir dir{"import"};
    CPlayer player;
};

oxautil::EventObject* PresetImport::TakeQueued(uint32_t type) {
    return posts::TakeFirstQueued(player.GetTaskQueue(), type);
}

TEST_F(PresetImport, ARequestNeedsTheFileSelector) {
    SEQPresetRef* target = MakePreset(4);
    // Without a selector the request must fail and leave nothing behind: no target, no kind.
    SetPlatformCallback(kCallbackOpenFileSelector, nullptr);
    EXPECT_FALSE(player.BeginPresetFileImport(target, 1));
    EXPECT_EQ(player.DspPart().ImportTarget(), nullptr);
    EXPECT_EQ(player.DspPart().ImportKind(), 0);
    // Called by hand to put the selector back, as the rest of the test needs it.
    SetUp();
    EXPECT_TRUE(player.BeginPresetFileImport(target, 1));
    EXPECT_EQ(player.DspPart().ImportTarget(), target);
    // One count is the test's own and one is the player's, which keeps the target alive until the
    // file arrives.
    EXPECT_EQ(target->count, 2);
    // A second request lets go of the first target.
    player.ImportPreset(2);
    EXPECT_EQ(player.DspPart().ImportTarget(), nullptr);
    EXPECT_EQ(player.DspPart().ImportKind(), 2);
    // Back to the test's own count, which the release below gives up.
    EXPECT_EQ(target->count, 1);
    ReleaseEqPresetRef(target);
}

TEST_F(PresetImport, ExportThenImportIntoItselfIsByteIdentical) {
    SEQPresetRef* target = MakePreset(9);
    const std::string exported = dir.File("exported.xml");
    ASSERT_TRUE(Export(exported, target));
    EXPECT_TRUE(kestrov::testing::Run(
        {"xmllint", "--noout", "--relaxng", std::string(KESTROV_PRESET_SCHEMA), exported}));

    // Read back as a picked file: equal to the preset but for nothing the
    // file carries (the id is the one the export wrote).
    EQPresetList read;
    ASSERT_TRUE(ReadPickedPresetFile(exported, read));
    // Must hold before the first entry is dereferenced.
    ASSERT_EQ(read.size(), 1u);
    const SEQPreset& copy = *(*read.begin())->object;
    EXPECT_TRUE(copy == *target->object);
    // The single fields are compared as well, so that a failure tells which one was lost.
    EXPECT_EQ(copy.name, target->object->name);
    EXPECT_EQ(copy.description, target->object->description);
    EXPECT_EQ(copy.boundDevices, target->object->boundDevices);

    // Imported into itself: the next export is the same file, byte for byte.
    const std::string before = Sha256(exported);
    ASSERT_TRUE(player.BeginPresetFileImport(target, 1));
    Pick(exported);
    // The finished task ends the request: target and kind are cleared and the player's count on
    // the target is given back. The next import needs a new request.
    EXPECT_EQ(player.DspPart().ImportTarget(), nullptr);
    EXPECT_EQ(player.DspPart().ImportKind(), 0);
    EXPECT_EQ(target->count, 1);
    EXPECT_EQ(Sha256(exported), before);
    ASSERT_TRUE(Export(dir.File("again.xml"), target));
    // The export writes the id too, so equal text also means that the target kept its id 9.
    EXPECT_EQ(Text(dir.File("again.xml")), Text(exported));
    ReleaseEqPresetRef(target);
}

TEST_F(PresetImport, AnImportIntoATargetKeepsTheTargetsId) {
    SEQPresetRef* source = MakePreset(31);
    const std::string exported = dir.File("other.xml");
    ASSERT_TRUE(Export(exported, source));
    // Starts without bands and under another name, so whatever matches the source later must have
    // come from the file.
    auto* blank = new SEQPreset;
    blank->id = 77;
    blank->name = "Blank";
    SEQPresetRef* target = MakeEqPresetRef(blank);
    ASSERT_TRUE(player.BeginPresetFileImport(target, 1));
    Pick(exported);
    // Equal but for its id.
    EXPECT_EQ(target->object->id, 77u);
    // Holds although the ids are 77 and 31, so this comparison does not cover the id; that is why
    // the id has its own check above.
    EXPECT_TRUE(*target->object == *source->object);
    EXPECT_EQ(target->object->name, "Mine");

    // A text filter list into the target: its bands, the target's id.
    const std::string list = dir.File("Phones.txt");
    ASSERT_TRUE(kestrov::testing::WriteFile(
        list, "Preamp: -4.0 dB\nFilter 1: ON PK Fc 1.5 kHz Gain 2.0 dB Q 1.41\n"));
    // Asked for again, because the first pick used up the earlier request.
    ASSERT_TRUE(player.BeginPresetFileImport(target, 1));
    Pick(list);
    EXPECT_EQ(target->object->id, 77u);
    // A text list carries no name of its own, so "Phones" is taken from the file name.
    EXPECT_EQ(target->object->name, "Phones");
    EXPECT_EQ(target->object->BandCount(), 1);
    // 1.5 kHz is stored as 1500 Hz.
    EXPECT_FLOAT_EQ(target->object->GetBand(kEqCommonSet, 0).frequency, 1500.0f);
    ReleaseEqPresetRef(source);
    ReleaseEqPresetRef(target);
}

TEST_F(PresetImport, NewPresetsTakeTheIdsAfterTheHighestInFileOrder) {
    // The player's list holds presets up to id 7.
    for (const uint32_t id : {3u, 7u, 5u}) {
        SEQPresetRef* box = MakePreset(id);
        // The list keeps its own hold on the box: the test lets go right after adding it, and the
        // preset stays in the list.
        player.AddEqPreset(box, false, false);
        ReleaseEqPresetRef(box);
    }
    // The highest id, 7, is not the last one added, so a count that went on from the last entry
    // would give 6 and fail below.
    ASSERT_EQ(player.GetEqPresetMaxId(), 7);
    // An exported list of two presets, imported as new ones.
    EQPresetList two;
    // The ids 40 and 41 go into the file but must not come back: the new presets get 8 and 9.
    SEQPresetRef* first = MakePreset(40);
    SEQPresetRef* second = MakePreset(41);
    second->object->name = "Second";
    two.push_back(first);
    two.push_back(second);
    const std::string exported = dir.File("two.xml");
    ASSERT_TRUE(WritePresetFile(exported, two));
    // Clears the marks set by the three adds, so that the one checked later comes from the import.
    player.TakeDirtyAreas();
    // A null target asks for new presets instead of filling an existing one.
    ASSERT_TRUE(player.BeginPresetFileImport(nullptr, 1));
    Pick(exported);
    // These pointers go straight to the list's presets, so they are used only before the next
    // import.
    std::vector<const SEQPreset*> list;
    for (const SEQPresetRef* box : player.GetEqPresetList()) list.push_back(box->object);
    // 3 presets from before and 2 from the file. New ones go to the end in file order, at places 3
    // and 4, so the size must hold before they are indexed.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3]->id, 8u);
    EXPECT_EQ(list[4]->id, 9u);
    EXPECT_EQ(list[4]->name, "Second");
    // Equal but for the id.
    EXPECT_TRUE(*list[3] == *first->object);
    EXPECT_EQ(list[3]->name, first->object->name);
    EXPECT_EQ(list[3]->boundDevices, first->object->boundDevices);
    // The preset file is marked for the next save.
    EXPECT_NE(player.DirtyAreas() & (1u << 3), 0u);
    // A text filter list is one more new preset.
    const std::string text = dir.File("Phones.txt");
    ASSERT_TRUE(kestrov::testing::WriteFile(text, "Filter 1: ON PK Fc 100 Hz Gain 1.0 dB Q 1\n"));
    ASSERT_TRUE(player.BeginPresetFileImport(nullptr, 1));
    Pick(text);
    EXPECT_EQ(player.GetEqPresetList().size(), 6u);
    // The highest id was 9, so the text list's preset gets 10.
    EXPECT_EQ(player.GetEqPresetMaxId(), 10);
    // Without a request (kind 0) the file is read and nothing is added.
    Pick(text);
    EXPECT_EQ(player.GetEqPresetList().size(), 6u);
    ReleaseEqPresetRef(first);
    ReleaseEqPresetRef(second);
}

TEST_F(PresetImport, APickedFileIsNeverChanged) {
    // Whatever the picked file is, the import only reads it: an old "eqp4"
    // file, an old version, an XML file without presets, a filter list, a
    // binary file. Nothing appears beside it and nothing is written to the
    // player's own preset file.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"legacy.xml",
         "<eqp4><preset id=\"3\" name=\"Old\"><band id=\"LOW\" gain=\"2\" freq=\"100\"/>"
         "</preset></eqp4>\n"},
        {"v3.xml",
         "<eqp version=\"3\"><preset id=\"3\" name=\"Old\" lock=\"1\"><band type=\"PK\" "
         "freq=\"100\"/></preset></eqp>\n"},
        {"empty.xml", "<eqp version=\"5\"></eqp>\n"},
        {"list.txt", "Preamp: -1.5 dB\nFilter 1: ON PK Fc 100 Hz Gain 1.0 dB Q 1\n"},
        {"noise.bin", std::string("\x00\x01\xff<eqp", 8)},
    };
    // One player takes all the files in turn. The binary content is built with its length of 8,
    // because it begins with a zero byte and would otherwise be an empty string; the eighth byte
    // is the literal's closing zero.
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        // A new folder for each file, so that a backup or temporary file written beside it would
        // make the count below more than 1.
        TempDir picked("picked");
        const std::string path = picked.File(name);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, content));
        const std::string before = Sha256(path);
        ASSERT_TRUE(player.BeginPresetFileImport(nullptr, 1));
        // What the import made of the file is not checked here, since some of these files hold no
        // preset to add.
        Pick(path);
        EXPECT_EQ(Sha256(path), before);
        EXPECT_EQ(EntriesIn(picked.path()), 1u);
        // Tests for absence, so no such file may be there before the test starts either.
        EXPECT_FALSE(stdfs::exists(kEqPresetFileName));
    }
}

TEST(PickedPresetFile, AFileFarTooLargeIsNotRead) {
    TempDir dir("picked");
    const std::string path = dir.File("huge.txt");
    ASSERT_TRUE(kestrov::testing::WriteFile(
        path, std::string("Filter 1: ON PK Fc 100 Hz Gain 1.0 dB Q 1\n")));
    EQPresetList list;
    // The same file is read at its normal size first, so the refusal further down can only come
    // from its length.
    ASSERT_TRUE(ReadPickedPresetFile(path, list));
    // Emptied so that the size check below shows that a refused read adds nothing.
    list.clear();
    // Sparse: the size says more than a preset file can hold.
    stdfs::resize_file(path, kPickedFileLimit + 1);
    EXPECT_FALSE(ReadPickedPresetFile(path, list));
    EXPECT_EQ(list.size(), 0u);
    // A missing file gives the same plain false, not an exception.
    EXPECT_FALSE(ReadPickedPresetFile(dir.File("missing.txt"), list));
}

}  // namespace
}  // namespace ovix::mp

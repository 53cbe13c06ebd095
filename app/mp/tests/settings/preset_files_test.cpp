// The preset files against outside references: xmllint with a RelaxNG schema
// of the format, xmllint's XPath for what the file holds, sha256sum for files
// that must not change.
#include "settings/preset_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fs/file_utils.h"
#include "fs/sources_host.h"
#include "kestrov/testing.h"
#include "util/files/file_replace.h"

namespace {

using namespace ovix::mp;
using kestrov::testing::TempDir;
namespace stdfs = std::filesystem;

// The string is built from iterators and not from a C string, so zero bytes inside a file do not
// cut it short, and two results can be compared as whole files.
std::string Text(const std::string& path) {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string Sha256(const std::string& path) {
    std::string out;
    if (!kestrov::testing::RunCapture({"sha256sum", path}, out)) return "<failed>";
    // sha256sum prints the digest, then blanks and the path. Only the part before the first blank
    // is kept, so digests of files with different paths can be compared.
    return out.substr(0, out.find(' '));
}

bool ValidBySchema(const std::string& path) {
    return kestrov::testing::Run(
        {"xmllint", "--noout", "--relaxng", std::string(KESTROV_PRESET_SCHEMA), path});
}

// The answer is text even for numbers: count(...) comes back as "53", so callers compare with
// strings. A failed run gives "<failed>", which matches none of the expected values.
std::string XPath(const std::string& path, const std::string& expression) {
    std::string out;
    if (!kestrov::testing::RunCapture({"xmllint", "--xpath", expression, path}, out))
        return "<failed>";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Points the product-data and media folders at the test's folder.
class CFolders : public fs::ISourcesHost {
public:
    // Registers itself as the one process-wide host, and the destructor puts null back, not an
    // earlier host, so two of these must not overlap in time. The tests declare it after the
    // TempDir, so it is unregistered before that object goes.
    explicit CFolders(const std::string& folder) : folder_(folder) { fs::SetSourcesHost(this); }
    ~CFolders() override { fs::SetSourcesHost(nullptr); }
    std::string GetProductDataFolder() override { return folder_; }
    std::string GetMediaFolder() override { return folder_ + "/media"; }

private:
    std::string folder_;
};

// The pointers are borrowed from the boxes in the list. Use them only while the list is alive and
// still holds those boxes; the order is that of the list.
std::vector<const SEQPreset*> Presets(const EQPresetList& list) {
    std::vector<const SEQPreset*> out;
    for (const SEQPresetRef* box : list) out.push_back(box->object);
    return out;
}

// Two presets in the old "eqp4" form: legacy bands by id.
constexpr char kLegacyFile[] =
    "<?xml version=\"1.0\"?>\n<eqp4>\n"
    " <preset id=\"3\" name=\"Mine\" lock=\"1\"><band id=\"LOW\" gain=\"2\" freq=\"100\"/>"
    "<band id=\"MID1\" gain=\"-1\" freq=\"1000\"/></preset>\n"
    " <preset id=\"7\" name=\"Other\" bind=\"5\"><band id=\"HIGH\" gain=\"1\" freq=\"9000\" "
    "width=\"2\"/></preset>\n"
    "</eqp4>\n";

// One preset with id 60 and lock 1. The id makes the numbers given to added presets predictable
// (the next is 61), and the lock shows whether an upgrade touched it, since some versions turn 1
// into 3.
std::string VersionFile(int version) {
    return "<?xml version=\"1.0\"?>\n<eqp version=\"" + std::to_string(version) +
           "\">\n <preset id=\"60\" name=\"Own\" lock=\"1\" preamp=\"-1.5\">"
           "<band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\"/></preset>\n</eqp>\n";
}

TEST(PresetFiles, FirstStartWritesTheCatalogueValidBySchema) {
    TempDir dir("presets");
    CFolders folders(dir.path());
    EQPresetList list;
    bool created = false;
    ASSERT_TRUE(LoadEqPresets(list, &created));
    EXPECT_TRUE(created);
    // 22 parametric entries (ids 32 to 53) and 31 graphic ones (ids 1 to 31) make 53.
    ASSERT_EQ(list.size(), 53u);
    // The new file is the background writer's; a reader waits for it.
    util::WaitForBackgroundReplacements();
    const std::string path = dir.File(kEqPresetFileName);
    EXPECT_TRUE(ValidBySchema(path));
    EXPECT_EQ(XPath(path, "count(/eqp/preset)"), "53");
    EXPECT_EQ(XPath(path, "string(/eqp/@version)"), "5");
    // Parametric entries first (ids 32 to 53), then the graphic ones (1 to 31).
    EXPECT_EQ(XPath(path, "string(/eqp/preset[1]/@id)"), "32");
    // XPath counts from 1, so the 22 parametric entries are preset[1] to preset[22] and the first
    // graphic one is preset[23].
    EXPECT_EQ(XPath(path, "string(/eqp/preset[23]/@id)"), "1");
    EXPECT_EQ(XPath(path, "count(/eqp/preset[@id > 53 or @id < 1])"), "0");
    // "Acoustic" keeps its untrimmed preamp text.
    EXPECT_EQ(XPath(path, "string(/eqp/preset[@name='Acoustic (10-Band Graphic)']/@preamp)"),
              "-2.375000");

    // A second start finds the file and writes nothing new.
    const std::string before = Sha256(path);
    EQPresetList again;
    // The flag still holds true from the first load. It is reset so that the check below speaks
    // about the second load alone.
    created = false;
    ASSERT_TRUE(LoadEqPresets(again, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(again.size(), 53u);
    EXPECT_EQ(Sha256(path), before);
}

// Every stored field of a preset, each number as its bits: what a start reads.
std::string StoredFields(const SEQPreset& p) {
    std::string out = std::to_string(p.id) + "|" + p.name + "|" + p.description + "|" +
                      std::to_string(p.bind) + "|" + std::to_string(p.lock) + "|";
    // Appends the bit pattern of a float as a whole number. Decimal text could round two
    // neighbouring values to the same digits, and == would take 0.0 and -0.0 as equal; the bits
    // keep them apart.
    const auto bits = [&out](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        out += std::to_string(word) + ",";
    };
    bits(p.preamp);
    for (const int64_t device : p.boundDevices) out += std::to_string(device) + ";";
    out += "|" + std::to_string(p.BandCount()) + "|" + std::to_string(p.ChannelSetCount()) + "|";
    // Signed, because the loop starts at kEqCommonSet, which GetBand takes in place of a channel
    // index, and then runs up to the channel sets.
    const int32_t sets = static_cast<int32_t>(p.ChannelSetCount());
    for (int32_t set = kEqCommonSet; set < sets; ++set) {
        // Goes over the whole kEqBandSlots range and not just BandCount() bands, so a difference
        // left in an unused slot shows up too.
        for (uint32_t b = 0; b < kEqBandSlots; ++b) {
            const SEQBand& band = p.GetBand(set, b);
            out += std::to_string(band.kind) + "/" + std::to_string(band.form) + "/";
            bits(band.frequency);
            bits(band.value);
            bits(band.gain);
        }
        out += "\n";
    }
    return out;
}

// On a first start the list is handed out while the file is written in the background, so a
// session works with presets that were never read from disk. This test holds them equal to what
// the next start reads, in the same order and down to the float bits.
TEST(PresetFiles, TheFirstStartHasThePresetsItsFileGivesBack) {
    TempDir dir("presets");
    CFolders folders(dir.path());
    EQPresetList first;
    bool created = false;
    ASSERT_TRUE(LoadEqPresets(first, &created));
    ASSERT_TRUE(created);
    // Without this wait the second load could run before the file is there and make the catalogue
    // again, and the check that created stays false would fail.
    util::WaitForBackgroundReplacements();
    EQPresetList reread;
    created = false;
    ASSERT_TRUE(LoadEqPresets(reread, &created));
    ASSERT_FALSE(created);
    const std::vector<const SEQPreset*> made = Presets(first);
    const std::vector<const SEQPreset*> read = Presets(reread);
    ASSERT_EQ(made.size(), read.size());
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(StoredFields(*made[i]), StoredFields(*read[i])) << made[i]->name;
}

TEST(PresetFiles, LoadThenSaveIsByteIdentical) {
    TempDir dir("presets");
    CFolders folders(dir.path());
    // The catalogue, and a file of every structure the writer makes.
    EQPresetList list;
    ASSERT_TRUE(LoadEqPresets(list, nullptr));
    // Built to cover what the catalogue entries may not have: characters that XML must escape, a
    // description, bound devices with a negative id, and channel sets of which one repeats
    // another.
    auto* split = new SEQPreset;
    split->id = 200;
    split->name = "Split & \"quoted\"";
    split->description = "two sets";
    split->bind = 5;
    split->boundDevices = {-4, 9};
    split->SetBandCount(2);
    // The fractions here, such as 80.5, 0.75 and 31.25, are exact in binary, so the comparison
    // after the round trip can use plain equality instead of a tolerance.
    split->SetBand(kEqCommonSet, 0, {kEqFilterLowShelf, 80.5f, kEqFormSlope, 0.75f, 1.25f});
    split->SetBand(kEqCommonSet, 1, {kEqFilterHighShelf, 16000, kEqFormBandwidth, 1, -3});
    split->SetChannelCount(3);
    // Makes set 2 differ from the other two in band 1. It must therefore be written out in full,
    // while set 1 still equals set 0 and can be stored as a copy.
    split->SetBand(2, 1, {kEqFilterPeaking, 31.25f, kEqFormQ, 2, 0.5f});
    SEQPresetRef* box = MakeEqPresetRef(split);
    list.push_back(box);
    // Gives up the local reference once the list has its own. The preset lives on through the
    // list, which is why split may still be read further down.
    ReleaseEqPresetRef(box);
    ASSERT_TRUE(SaveEqPresets(list));
    const std::string path = dir.File(kEqPresetFileName);
    ASSERT_TRUE(ValidBySchema(path));
    // XPath positions start at 1 and set numbers at 0: channel[2] is set 1, stored as a copy of
    // set 0, and channel[3] is set 2 with its two bands.
    EXPECT_EQ(XPath(path, "string(/eqp/preset[@id=200]/channel[2]/@copy)"), "0");
    EXPECT_EQ(XPath(path, "count(/eqp/preset[@id=200]/channel[3]/band)"), "2");
    EXPECT_EQ(XPath(path, "string(/eqp/preset[@id=200]/@bound_devices)"), "-4,9");

    const std::string first = Text(path);
    EQPresetList loaded;
    ASSERT_TRUE(LoadEqPresets(loaded, nullptr));
    // The 53 catalogue entries and the split preset.
    ASSERT_EQ(loaded.size(), 54u);
    // Goes to a second name so that the first file stays as it is for the comparison. Equal text
    // means that reading lost nothing the writer puts out, and that saving without a change does
    // not alter the file.
    ASSERT_TRUE(WritePresetFile(dir.File("again.xml"), loaded));
    EXPECT_EQ(Text(dir.File("again.xml")), first);
    // The file keeps the order of the list, so the preset appended last is read back last.
    const SEQPreset* back = Presets(loaded).back();
    // The sets come back band for band (the common set is not stored while
    // a preset has sets).
    ASSERT_EQ(back->ChannelSetCount(), 3u);
    EXPECT_EQ(back->BandCount(), 2);
    for (int32_t set = 0; set < 3; ++set) {
        for (uint32_t b = 0; b < 2; ++b) {
            const SEQBand& x = back->GetBand(set, b);
            const SEQBand& y = split->GetBand(set, b);
            EXPECT_EQ(std::tie(x.kind, x.frequency, x.form, x.value, x.gain),
                      std::tie(y.kind, y.frequency, y.form, y.value, y.gain))
                << set << " " << b;
        }
    }
    EXPECT_EQ(back->description, split->description);
    EXPECT_EQ(back->bind, 5);
    EXPECT_EQ(back->name, split->name);
    EXPECT_EQ(back->boundDevices, split->boundDevices);
}

// One table for what a load does to files of different versions: which presets come out, whether
// the old file is kept as a backup, whether it is rewritten as version 5 and what happens to the
// lock of its own preset.
TEST(PresetFiles, UpgradesByVersion) {
    struct SCase {
        const char* what;
        std::string file;
        size_t presets;          // after the load (0: checked below)
        bool backup;             // the .7224.bak copy made
        bool rewritten;          // the file now says version 5
        int32_t lockOfFirstOwn;  // lock of the file's first preset after the load
    };
    // The counts add up from the file: eqp4 gives 53 catalogue entries and its 2 presets, 55 in
    // all, and version 4 gives its 1 preset and 3 new ones. Version -1 is rewritten without a
    // backup. Version 9, newer than the writer's 5, is left alone just as 5 is.
    const SCase cases[] = {
        {"eqp4 only", kLegacyFile, 55, true, true, 3},
        {"version 4", VersionFile(4), 4, true, true, 1},
        {"version 3", VersionFile(3), 0, true, true, 3},
        {"version -1", VersionFile(-1), 1, false, true, 3},
        {"version 5", VersionFile(5), 1, false, false, 1},
        {"version 9", VersionFile(9), 1, false, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, c.file));
        EQPresetList list;
        bool created = false;
        // Takes the path directly, so this test needs no CFolders.
        ASSERT_TRUE(LoadEqPresetFile(path, list, &created));
        EXPECT_FALSE(created);
        const std::vector<const SEQPreset*> presets = Presets(list);
        const std::string backup = path + ".7224.bak";
        EXPECT_EQ(stdfs::exists(backup), c.backup);
        if (c.backup) {
            // The backup must hold the text from before the upgrade, so nothing of the user's old
            // file is lost by the rewrite.
            EXPECT_EQ(Text(backup), c.file);
        }
        if (c.rewritten) {
            EXPECT_EQ(XPath(path, "string(/eqp/@version)"), "5");
        }
        if (c.rewritten) {
            EXPECT_TRUE(ValidBySchema(path));
        }
        if (!c.rewritten) {
            // A file that needs no upgrade must keep its bytes. Here the texts are compared, so
            // even a rewrite with the same meaning but other spacing would fail.
            EXPECT_EQ(Text(path), c.file);
        }
        const SEQPreset* own = nullptr;
        // Picks the first preset that came from the file. Index 0 would not do: for eqp4 the
        // catalogue stands in front, and "Mine" is at index 53. Once own is set, later matches
        // leave it as it is.
        for (const SEQPreset* p : presets)
            if (p->name == "Own" || p->name == "Mine") own = own != nullptr ? own : p;
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->lock, c.lockOfFirstOwn);
        // Version 3 has 0 in the table, so its count is not checked here. UpgradeEdgeCases looks
        // at the band counts of what was added instead.
        if (c.presets != 0) {
            EXPECT_EQ(presets.size(), c.presets);
        }
    }
}

TEST(PresetFiles, UpgradeEdgeCases) {
    {
        // eqp4: the catalogue first, then the two presets; the file is version 5.
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, kLegacyFile));
        EQPresetList list;
        ASSERT_TRUE(LoadEqPresetFile(path, list, nullptr));
        const std::vector<const SEQPreset*> presets = Presets(list);
        // Indexes 0 to 52 are the catalogue, which puts the two presets of the file at 53 and 54.
        ASSERT_EQ(presets.size(), 55u);
        EXPECT_EQ(presets[53]->name, "Mine");
        EXPECT_EQ(presets[54]->name, "Other");
        EXPECT_EQ(XPath(path, "count(/eqp/preset)"), "55");
        // Legacy bands: LOW a low shelf at 0, MID1 a peak at 1, HIGH a high shelf.
        EXPECT_EQ(presets[53]->GetBand(kEqCommonSet, 0).kind, kEqFilterLowShelf);
        EXPECT_EQ(presets[53]->GetBand(kEqCommonSet, 1).kind, kEqFilterPeaking);
        // HIGH lands in slot 3 although it is the only band in its preset: the id decides the
        // slot, not the position in the file. Its width attribute becomes the bandwidth form with
        // the value 2.
        EXPECT_EQ(presets[54]->GetBand(kEqCommonSet, 3).kind, kEqFilterHighShelf);
        EXPECT_EQ(presets[54]->GetBand(kEqCommonSet, 3).form, kEqFormBandwidth);
        EXPECT_FLOAT_EQ(presets[54]->GetBand(kEqCommonSet, 3).value, 2.0f);
        // A legacy band without a parameter takes the default 4-band layout's.
        const SEQPreset* model = CreateParametricPreset(0, 0);
        EXPECT_EQ(presets[53]->GetBand(kEqCommonSet, 1).form, model->GetBand(kEqCommonSet, 1).form);
        EXPECT_EQ(presets[53]->GetBand(kEqCommonSet, 1).value,
                  model->GetBand(kEqCommonSet, 1).value);
        delete model;
    }
    {
        // Version 4: exactly the three 16 kHz flat presets, ids after the highest.
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, VersionFile(4)));
        EQPresetList list;
        ASSERT_TRUE(LoadEqPresetFile(path, list, nullptr));
        const std::vector<const SEQPreset*> presets = Presets(list);
        ASSERT_EQ(presets.size(), 4u);
        const int32_t bands[] = {40, 50, 60};
        for (size_t i = 0; i < 3; ++i) {
            // The file's highest id is 60, so the added presets get 61, 62 and 63, with 40, 50 and
            // 60 bands in that order.
            EXPECT_EQ(presets[i + 1]->id, 61 + i);
            EXPECT_EQ(presets[i + 1]->BandCount(), bands[i]);
            EXPECT_NE(presets[i + 1]->name.find("16"), std::string::npos) << presets[i + 1]->name;
        }
    }
    {
        // Version 3: the catalogue entries of at least 31 bands are appended.
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, VersionFile(3)));
        EQPresetList list;
        ASSERT_TRUE(LoadEqPresetFile(path, list, nullptr));
        const std::vector<const SEQPreset*> presets = Presets(list);
        // Makes sure something was appended. With only the file's own preset the loop below would
        // have nothing to check and would pass.
        ASSERT_GT(presets.size(), 1u);
        // Starts at 1 because index 0 is the file's own preset, which has a single band.
        for (size_t i = 1; i < presets.size(); ++i) EXPECT_GE(presets[i]->BandCount(), 31);
    }
}

// A preset with a bind value does not count as free, so a file holding only such presets still
// needs the catalogue. Two routes lead there, the upgrade and the check after reading, and the
// result must not have the catalogue twice: 53 entries and the "Album" preset make 54.
TEST(PresetFiles, AFileOfBoundPresetsOnlyGetsTheCatalogueOnce) {
    struct SCase {
        const char* what;
        const char* file;
        size_t presets;
    };
    const SCase cases[] = {
        // Read as it is, then the catalogue in front: there must be a free preset.
        {"version 5",
         "<eqp version=\"5\"><preset id=\"90\" name=\"Album\" bind=\"5\">"
         "<band type=\"PK\" freq=\"100\"/></preset></eqp>",
         54},
        // The upgrade of an eqp4 file puts the catalogue in front already.
        {"eqp4",
         "<eqp4><preset id=\"90\" name=\"Album\" bind=\"5\">"
         "<band type=\"PK\" freq=\"100\"/></preset></eqp4>",
         54},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, c.file));
        EQPresetList list;
        ASSERT_TRUE(LoadEqPresetFile(path, list, nullptr));
        EXPECT_EQ(list.size(), c.presets);
        std::set<std::string> names;
        for (const SEQPreset* p : Presets(list))
            EXPECT_TRUE(names.insert(p->name).second) << p->name;
        // Catalogue ids come after the file's highest.
        for (const SEQPreset* p : Presets(list))
            if (p->name != "Album") {
                EXPECT_GT(p->id, 90u) << p->name;
            }
    }
}

// Three ways to end up without presets: text that does not parse, a preset that lacks an id and
// bands and is dropped, and a foreign root element. Each load must still succeed with a new
// catalogue, and the old bytes must be found under another name.
TEST(PresetFiles, AnUnusableFileIsSetAsideNeverLost) {
    struct SCase {
        const char* what;
        std::string text;
    };
    const SCase cases[] = {
        {"not XML", "this is no preset file \x01\x02"},
        {"no preset", "<?xml version=\"1.0\"?>\n<eqp version=\"5\"><preset name=\"x\"/></eqp>\n"},
        {"other root", "<?xml version=\"1.0\"?>\n<something/>\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("presets");
        const std::string path = dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, c.text));
        EQPresetList list;
        bool created = false;
        ASSERT_TRUE(LoadEqPresetFile(path, list, &created));
        // The result is the same as on a first start, the flag included, although a file was
        // there.
        EXPECT_TRUE(created);
        EXPECT_EQ(list.size(), 53u);
        // The replacement catalogue is also written in the background, so the schema check has to
        // wait for it.
        util::WaitForBackgroundReplacements();
        EXPECT_TRUE(ValidBySchema(path));
        std::vector<std::string> aside;
        for (const auto& entry : stdfs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests only the start of the name, so this accepts names that
            // begin with "eq_presets.xml." and end in ".bad", whatever stands between. The size
            // test keeps the subtraction in substr from wrapping below zero.
            if (name.rfind("eq_presets.xml.", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".bad")
                aside.push_back(entry.path().string());
        }
        // Exactly one: the file was moved aside once, and no second copy was made.
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(Text(aside[0]), c.text);
    }
}

// One file with many odd presets, read without any upgrade. The checks go by list index, so a
// preset that is wrongly kept or dropped shifts the ones after it.
TEST(PresetFiles, ReadingEdgeCases) {
    TempDir dir("presets");
    const std::string path = dir.File("cases.xml");
    std::string text =
        "<eqp version=\"5\">\n"
        "<preset id=\"1\" name=\"Sets\" channels=\"2\">"
        "<channel id=\"0\"><band type=\"PK\" gain=\"1\" freq=\"100\" Q=\"1\"/>"
        "<band type=\"LS\" gain=\"2\" freq=\"200\" S=\"1\"/><band type=\"HS\" gain=\"3\" "
        "freq=\"300\" BW=\"1\"/><band type=\"bandpass\" gain=\"4\" freq=\"400\" Q=\"2\"/></channel>"
        "<channel id=\"1\" copy=\"0\"/></preset>\n"
        "<preset id=\"2\" name=\"Width\"><band gain=\"1\" freq=\"1000\" width=\"0.5\"/></preset>\n"
        "<preset id=\"3\" name=\"Lower\"><band type=\"lowshelf\" gain=\"1\" freq=\"90\" "
        "slope=\"0.5\"/></preset>\n"
        "<preset id=\"4\" name=\"Devices\" bound_devices=\"5,7,5\"><band type=\"PEAKEQ\" "
        "freq=\"50\"/></preset>\n"
        "<preset id=\"5\" name=\"NoBands\"><other/></preset>\n"
        "<preset id=\"7\" name=\"Unknown\"><band type=\"PEAKE#\" freq=\"9\"/></preset>\n"
        "<preset id=\"6\" name=\"ZeroSets\" channels=\"0\"><channel id=\"0\"/></preset>\n"
        "<preset name=\"NoId\"><band type=\"PK\"/></preset>\n"
        "<preset id=\"#10\" name=\"Many\" lock=\"$2\">";
    // One band more than a preset can hold. The 61st is dropped and the preset itself is kept, as
    // the count of 60 below shows.
    for (int i = 0; i < 61; ++i)
        text += "<band type=\"PK\" freq=\"" + std::to_string(i + 1) + "\"/>";
    text += "</preset>\n</eqp>\n";
    ASSERT_TRUE(kestrov::testing::WriteFile(path, text));
    EQPresetList list;
    ASSERT_TRUE(ReadPresetFile(path, list));
    const std::vector<const SEQPreset*> p = Presets(list);
    // Nine presets go in and six come out. "NoBands", "ZeroSets" and "NoId" are dropped, so p[4]
    // is "Unknown" with id 7 and p[5] is "Many".
    ASSERT_EQ(p.size(), 6u);

    ASSERT_EQ(p[0]->ChannelSetCount(), 2u);
    EXPECT_EQ(p[0]->BandCount(), 4);
    const uint32_t kinds[] = {kEqFilterPeaking, kEqFilterLowShelf, kEqFilterHighShelf,
                              kEqFilterBandPass};
    const uint32_t forms[] = {kEqFormQ, kEqFormSlope, kEqFormBandwidth, kEqFormQ};
    for (uint32_t b = 0; b < 4; ++b) {
        EXPECT_EQ(p[0]->GetBand(0, b).kind, kinds[b]);
        EXPECT_EQ(p[0]->GetBand(0, b).form, forms[b]);
        // Set 1 is only given as copy="0" in the file. After reading it has bands of its own with
        // the values of set 0.
        EXPECT_EQ(p[0]->GetBand(1, b).frequency, p[0]->GetBand(0, b).frequency);
    }
    // This band has no type, only a width: the kind falls back to a peak, and the width is taken
    // as a bandwidth.
    EXPECT_EQ(p[1]->GetBand(kEqCommonSet, 0).kind, kEqFilterPeaking);
    EXPECT_EQ(p[1]->GetBand(kEqCommonSet, 0).form, kEqFormBandwidth);
    EXPECT_FLOAT_EQ(p[1]->GetBand(kEqCommonSet, 0).value, 0.5f);
    EXPECT_EQ(p[2]->GetBand(kEqCommonSet, 0).kind, kEqFilterLowShelf);
    EXPECT_EQ(p[2]->GetBand(kEqCommonSet, 0).form, kEqFormSlope);
    EXPECT_EQ(p[3]->boundDevices, (std::set<int64_t>{5, 7}));
    // A kind name that matches none reads as a peak.
    EXPECT_EQ(p[4]->GetBand(kEqCommonSet, 0).kind, kEqFilterPeaking);
    // A leading # marks a hexadecimal number, so "#10" is 16. The lock "$2" next to it reads as 2.
    EXPECT_EQ(p[5]->id, 16u);
    EXPECT_EQ(p[5]->lock, 2);
    EXPECT_EQ(p[5]->BandCount(), 60);

    // Written back: the copy stays a copy, the devices collapse to "5,7".
    const std::string out = dir.File("out.xml");
    ASSERT_TRUE(WritePresetFile(out, list));
    EXPECT_TRUE(ValidBySchema(out));
    EXPECT_EQ(XPath(out, "string(/eqp/preset[1]/channel[2]/@copy)"), "0");
    EXPECT_EQ(XPath(out, "count(/eqp/preset[1]/channel[2]/band)"), "0");
    EXPECT_EQ(XPath(out, "string(/eqp/preset[4]/@bound_devices)"), "5,7");
    EXPECT_EQ(XPath(out, "count(/eqp/preset[6]/band)"), "60");
    // Read as width, written as BW: the writer uses one name for the bandwidth whichever one the
    // file had.
    EXPECT_EQ(XPath(out, "string(/eqp/preset[2]/band/@BW)"), "0.5");
}

TEST(PresetFiles, APickedFileIsOnlyRead) {
    // A reader of a file the user picked never upgrades, backs up, rewrites or
    // deletes it, whatever it holds.
    const std::string files[] = {kLegacyFile, VersionFile(3), VersionFile(4),
                                 "<eqp version=\"5\"></eqp>", "not xml at all"};
    for (const std::string& file : files) {
        TempDir dir("picked");
        const std::string path = dir.File("picked.xml");
        ASSERT_TRUE(kestrov::testing::WriteFile(path, file));
        const std::string before = Sha256(path);
        EQPresetList list;
        // The answer is left unused on purpose. Some of these files can be read and others cannot,
        // and in both cases only the state of the folder matters.
        ReadPresetFile(path, list);
        EXPECT_EQ(Sha256(path), before);
        // The digest shows that the file is unchanged; the count shows that no backup, set-aside
        // copy or temporary file was put beside it.
        size_t entries = 0;
        for (const auto& entry : stdfs::directory_iterator(dir.path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 1u) << file;
    }
}

TEST(PresetFiles, CorrectionFilesAreReadOnlyWhenThere) {
    TempDir dir("presets");
    CFolders folders(dir.path());
    EQPresetList list;
    EXPECT_FALSE(LoadFcPresets(list, kFcPresetsUser));
    EXPECT_FALSE(LoadFcPresets(list, kFcPresetsShipped));
    // A source number of 2 is refused as well. Unlike the equaliser presets, a missing correction
    // file is not made up from a catalogue, so after the three calls the user's file still does
    // not exist.
    EXPECT_FALSE(LoadFcPresets(list, 2));
    EXPECT_FALSE(stdfs::exists(dir.File(kFcPresetFileName)));

    // Version 3 is chosen because an equaliser file of that version would be upgraded: lock 3,
    // graphic entries appended and a backup made. Here one preset with lock 1 must come out and
    // the file must keep its text.
    ASSERT_TRUE(kestrov::testing::WriteFile(dir.File(kFcPresetFileName), VersionFile(3)));
    ASSERT_TRUE(LoadFcPresets(list, kFcPresetsUser));
    ASSERT_EQ(list.size(), 1u);
    // No upgrade for correction files: the lock stays as read.
    EXPECT_EQ(Presets(list)[0]->lock, 1);
    EXPECT_EQ(Text(dir.File(kFcPresetFileName)), VersionFile(3));
    ASSERT_TRUE(SaveFcPresets(list));
    EXPECT_TRUE(ValidBySchema(dir.File(kFcPresetFileName)));
}

// The user's correction file that does not parse is kept beside as
// "fc_presets.xml.bad" and the list starts empty; the shipped file is the
// program's and stays where it is.
TEST(PresetFiles, ADamagedUserCorrectionFileIsKeptAsBad) {
    TempDir dir("presets");
    CFolders folders(dir.path());
    // Ends inside an attribute value, as a file does when its writing was broken off.
    const std::string cut = "<eqp version=\"5\"><preset id=\"1\" name=\"cut";
    const std::string user = dir.File(kFcPresetFileName);
    // Has to match the folder that CFolders names as the media folder, or the shipped load would
    // fail for a missing file and not for a damaged one.
    const std::string shipped = dir.File(std::string("media/") + kAutoEqPresetFileName);
    ASSERT_TRUE(kestrov::testing::WriteFile(user, cut));
    stdfs::create_directories(dir.File("media"));
    ASSERT_TRUE(kestrov::testing::WriteFile(shipped, cut));
    EQPresetList list;
    EXPECT_FALSE(LoadFcPresets(list, kFcPresetsUser));
    EXPECT_FALSE(LoadFcPresets(list, kFcPresetsShipped));
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(stdfs::exists(user));
    EXPECT_EQ(Text(user + ".bad"), cut);
    EXPECT_EQ(Text(shipped), cut);
    EXPECT_FALSE(stdfs::exists(shipped + ".bad"));
}

TEST(PresetFiles, TheShippedCorrectionPresetsLoad) {
    // The build's generator, run into this test's media folder.
    TempDir dir("presets");
    CFolders folders(dir.path());
    // The generator is found relative to the schema file, so the test does not depend on the
    // directory it is started from.
    const std::string tool = stdfs::path(KESTROV_PRESET_SCHEMA).parent_path().string() +
                             "/../../media/make_autoeq_presets.py";
    const std::string path = dir.File("media/fc_presets_autoeq.xml");
    ASSERT_TRUE(kestrov::testing::RunPython({tool, path}));
    ASSERT_TRUE(ValidBySchema(path));
    const std::string before = Sha256(path);
    EQPresetList list;
    ASSERT_TRUE(LoadFcPresets(list, kFcPresetsShipped));
    // The expected number is counted by xmllint in the same file, so a preset that the reader
    // drops is noticed without a fixed count in the test.
    EXPECT_EQ(std::to_string(list.size()), XPath(path, "count(/eqp/preset)"));
    for (const SEQPreset* preset : Presets(list)) EXPECT_EQ(preset->BandCount(), 3);
    // Written back to a scratch file, the generator's text comes out again.
    ASSERT_TRUE(WritePresetFile(dir.File("again.xml"), list));
    EXPECT_EQ(Text(dir.File("again.xml")), Text(path));
    EXPECT_EQ(Sha256(path), before);
}

TEST(PresetFiles, AFailedWriteKeepsTheOldFile) {
    TempDir dir("presets");
    const std::string path = dir.File(kEqPresetFileName);
    EQPresetList list;
    int32_t counter = 0;
    list.AddAllGraphic(counter);
    // Written by the parent before any limit is set, so there is a complete old file that the
    // failing write could damage.
    ASSERT_TRUE(WritePresetFile(path, list));
    const std::string before = Sha256(path);
    list.AddAllParametric(counter);

    // A child that may write only 4 KiB per file: the new document does not fit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit fails with an error instead, and WritePresetFile gets to handle it and answer
        // false.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The code is turned round: 0 means that the write answered false, as expected here. _exit
        // skips the exit handlers and destructors, so the child does not run the cleanup that
        // belongs to the parent.
        _exit(WritePresetFile(path, list) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, so a crash in the write path is not mistaken for an exit
    // code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut write answered true";
    EXPECT_EQ(Sha256(path), before);
    EXPECT_TRUE(ValidBySchema(path));
    size_t entries = 0;
    for (const auto& entry : stdfs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "the new file was left behind";
}

TEST(PresetFiles, CorruptedFilesGiveAnAnswerNeverACrash) {
    // A good file with bytes changed, cut or repeated: the reader answers, the
    // equaliser load ends with presets, and a file it cannot use is set aside.
    TempDir dir("presets");
    EQPresetList seed;
    int32_t counter = 0;
    seed.AddGraphic(0, counter);
    // A copy of the first preset with three channel sets. The good file then has both shapes,
    // bands directly under a preset and bands under channels, and the edits can hit either.
    auto* split = new SEQPreset(*Presets(seed)[0]);
    split->SetChannelCount(3);
    SEQPresetRef* box = MakeEqPresetRef(split);
    seed.push_back(box);
    ReleaseEqPresetRef(box);
    const std::string good_path = dir.File("good.xml");
    ASSERT_TRUE(WritePresetFile(good_path, seed));
    const std::string good = Text(good_path);
    // A fixed seed gives the same 300 files on each run, so a round number printed by a failure
    // leads back to the same bytes.
    std::mt19937 rng(114);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(rng() % 8);
        // Cutting at position 0 leaves nothing, and the next edit would then divide by a size of
        // zero. The test for empty ends the edits first.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 4) {
                case 0:
                    bytes[at] = static_cast<char>(rng());
                    break;
                case 1:
                    bytes.resize(at);
                    break;
                case 2:
                    // Repeats up to 199 bytes at their own place. substr stops at the end of the
                    // text, and a length of 0 inserts nothing.
                    bytes.insert(at, bytes.substr(at, rng() % 200));
                    break;
                default:
                    // Characters that matter to XML or to number reading. The text has 13 of them,
                    // and index 13 is the zero byte that ends the literal, so that one is put in
                    // as well.
                    bytes[at] = "<>\"=/#$0x-9.,"[rng() % 14];
                    break;
            }
        }
        // A folder of its own for each round, so files set aside or backed up in one round cannot
        // affect the next.
        TempDir round_dir("presets");
        const std::string path = round_dir.File(kEqPresetFileName);
        ASSERT_TRUE(kestrov::testing::WriteFile(path, bytes));
        EQPresetList read;
        // May succeed or fail. What counts is that it returns, and that whatever it put into the
        // list stays within 60 bands and 60 channel sets, even if a changed number asks for more.
        ReadPresetFile(path, read);
        for (const SEQPreset* preset : Presets(read)) {
            EXPECT_LE(preset->BandCount(), 60);
            EXPECT_LE(preset->ChannelSetCount(), 60u);
        }
        EQPresetList loaded;
        // The equaliser load must succeed for any content: it uses what it can read and otherwise
        // falls back to the catalogue. That is why a file has to be at the path again once the
        // background writer is done.
        EXPECT_TRUE(LoadEqPresetFile(path, loaded, nullptr)) << round;
        util::WaitForBackgroundReplacements();
        EXPECT_TRUE(stdfs::exists(path)) << round;
    }
}

}  // namespace

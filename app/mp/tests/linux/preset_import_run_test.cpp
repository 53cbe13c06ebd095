// The real program's preset file import, driven by its script's import step
// as the preset dialogs and the platform's file selector would: a preset
// exported from the program's own preset file comes back equal but for its
// id; imported into itself (by its id) it exports byte for byte as before; a
// text filter list (Preamp, PK, LSC, HSC, Hz and kHz, lines out of order, an
// unknown kind) gives its table; a version 4 file is imported as it is; a file
// without presets and one with a preamp line alone give nothing. Python's
// ElementTree and xmllint read the preset file the program saved, sha256sum
// shows that no picked file was changed and nothing was made beside them.
// A backup or a stop that comes right after a pick holds the picked preset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "start_checks.h"

namespace ovix::mp::host::preset_import_run {
namespace {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;
using ovix::mp::host::testing::FileText;
using ovix::mp::host::testing::kScriptRunBudgetMs;
using ovix::mp::host::testing::ProgramSandbox;
using ovix::mp::host::testing::ScriptWord;
using ovix::mp::host::testing::StartHeadless;
using ovix::mp::host::testing::WriteText;
using ovix::mp::host::testing::XpathText;

std::string Capture(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_TRUE(kt::RunCapture(argv, out)) << argv[0];
    return out;
}

// The test's own export: the preset at `index` of a preset file, alone in a
// preset file of the same version. Run again on the program's later file it
// gives the same bytes only when the preset's element is the same.
constexpr char kExport[] = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
preset = [p for p in root.findall('preset') if p.get('id') == sys.argv[2]][0]
preset.tail = '\n'
out = ET.Element('eqp', {'version': root.get('version')})
out.text = '\n'
out.append(preset)
ET.ElementTree(out).write(sys.argv[3], encoding='utf-8', xml_declaration=True)
)";

bool Export(const std::string& presets, const std::string& id, const std::string& to) {
    return kt::RunPython({"-c", kExport, presets, id, to});
}

// The presets file of the one archive in `backups`, unpacked in the
// sandbox; empty (with a failure) when there is not exactly one or unzip
// fails.
std::string ArchivedPresets(const ProgramSandbox& box, const std::string& backups) {
    std::vector<std::string> archives;
    if (fs::exists(backups))
        for (const auto& e : fs::directory_iterator(backups)) archives.push_back(e.path().string());
    EXPECT_EQ(archives.size(), 1u);
    const std::string scratch = box.root.File("unpacked");
    fs::create_directories(scratch);
    if (archives.size() != 1 ||
        !kt::Run({"unzip", "-q", archives[0], "eq_presets.xml", "-d", scratch})) {
        ADD_FAILURE() << "no archive of the presets in " << backups;
        return {};
    }
    return scratch + "/eq_presets.xml";
}

// What ElementTree finds in the saved file, one fact a line.
constexpr char kFacts[] = R"(
import sys, xml.etree.ElementTree as ET
def but_id(e):
    a = dict(e.attrib)
    a.pop('id', None)
    return (a, [(c.tag, c.attrib) for c in e])
before = ET.parse(sys.argv[1]).getroot().findall('preset')
after = ET.parse(sys.argv[2]).getroot().findall('preset')
exported = ET.parse(sys.argv[3]).getroot().find('preset')
print('presets', len(before), len(after))
print('catalogue kept', [p.get('id') for p in before] == [p.get('id') for p in after[:len(before)]],
      [p.get('name') for p in before] == [p.get('name') for p in after[:len(before)]])
new = after[len(before):]
print('new ids', ' '.join(p.get('id') for p in new))
print('export equal but for its id', but_id(exported) == but_id(new[0]),
      exported.get('id') != new[0].get('id'))
text = new[1]
print('text', text.get('name'), '|', text.get('desc'), '|', text.get('lock'),
      '|', float(text.get('preamp')))
for b in text.findall('band'):
    q = b.get('Q')
    print(' ', b.get('type'), float(b.get('freq')), float(b.get('gain')),
          'Q', round(float(q), 4) if q is not None else None)
print('old version', new[2].get('name'), new[2].get('preamp'))
)";

TEST(PresetImportRun, ExportedPresetsAndFilterListsComeBackAsTheyWere) {
    ProgramSandbox box("preset-import-run");
    ASSERT_TRUE(box.root.ok());
    // The first start writes the catalogue the exports come from.
    ASSERT_NO_FATAL_FAILURE(StartHeadless(box, 1500));
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    ASSERT_TRUE(fs::exists(presets)) << FileText(box.Log());
    const std::string before = box.root.File("catalogue.xml");
    fs::copy_file(presets, before);
    const std::string exported_id = XpathText(presets, "string(/eqp/preset[3]/@id)");
    const std::string self_id = XpathText(presets, "string(/eqp/preset[6]/@id)");
    ASSERT_NE(exported_id, "");
    ASSERT_NE(self_id, "");

    const std::string picks = box.root.File("picked files");
    fs::create_directories(picks);
    const std::string exported = picks + "/exported.xml", self = picks + "/self.xml";
    ASSERT_TRUE(Export(presets, exported_id, exported));
    ASSERT_TRUE(Export(presets, self_id, self));
    ASSERT_TRUE(kt::Run({"xmllint", "--noout", exported}));
    // The list as a measuring tool writes one: its numbers out of order, a
    // kind the player does not know, a kHz centre with a fraction.
    WriteText(picks + "/Phones Custom.txt",
              "Preamp: -6.5 dB\n"
              "Filter 10: ON HSC Fc 10 kHz Gain -2.5 dB Q 0.71\n"
              "Filter 2: ON PK Fc 1.5 kHz Gain 3.0 dB Q 1.41\n"
              "Filter 3: ON XX Fc 200 Hz Gain 1.0 dB Q 1.0\n"
              "Filter 1: ON LSC Fc 105 Hz Gain 4.0 dB Q 0.7\n");
    WriteText(picks + "/preamp only.txt", "Preamp: -3.0 dB\n");
    WriteText(picks + "/empty.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"5\"/>\n");
    WriteText(picks + "/old.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<eqp version=\"4\">\n"
              "\t<preset id=\"70\" name=\"Mine\" bind=\"0\" lock=\"0\" preamp=\"-1.500000\">\n"
              "\t\t<band type=\"PEAKEQ\" gain=\"3\" freq=\"1000\" Q=\"1\" />\n\t</preset>\n"
              "</eqp>\n");
    const std::string sums = box.root.File("picked.sha256");
    ASSERT_TRUE(kt::Run({"sh", "-c", "cd \"$1\" && sha256sum * > \"$2\"", "sh", picks, sums}));
    const std::string listing = Capture({"ls", "-A", picks});

    const std::string steps = box.root.File("steps.txt");
    WriteText(steps,
              "frames 10\n"
              "import eq \"" +
                  self + "\" " + self_id +
                  "\nframes 10\n"
                  "import eq \"" +
                  exported +
                  "\"\nframes 10\n"
                  "import eq \"" +
                  picks +
                  "/Phones Custom.txt\"\nframes 10\n"
                  "import eq \"" +
                  picks +
                  "/old.xml\"\nframes 10\n"
                  "import eq \"" +
                  picks +
                  "/empty.xml\"\nframes 10\n"
                  "import eq \"" +
                  picks +
                  "/preamp only.txt\"\nframes 10\n"
                  "import eq \"" +
                  picks + "/empty.xml\" 999999\nframes 10\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    // No pictures: Mesa draws on the main thread alone (a thread-sanitizer
    // build then reports the player's threads, not the renderer's).
    command.push_back("LP_NUM_THREADS=0");
    for (const std::string& a :
         {std::string(KESTROVPX_PROGRAM), std::string("--headless"), std::string("--size"),
          std::string("480x800"), std::string("--audio"), std::string("null"),
          std::string("--script"), steps, std::string("--run-ms"), std::string("30000"),
          std::string("--resources"), box.resources, std::string("--log"), box.Log()})
        command.push_back(a);
    const bool ran = kt::Run(command);
    const std::string log = FileText(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    EXPECT_NE(log.find("callback 22 file selector for any file"), std::string::npos) << log;
    EXPECT_NE(log.find("script line 14: import refused: no equaliser preset has the id 999999"),
              std::string::npos)
        << log;

    // The picked files as they were, and nothing beside them.
    EXPECT_TRUE(
        kt::Run({"sh", "-c", "cd \"$1\" && sha256sum --quiet -c \"$2\"", "sh", picks, sums}));
    EXPECT_EQ(Capture({"ls", "-A", picks}), listing);

    // The saved file: valid, the catalogue's presets in their order (the one
    // imported into itself exports as before), then the three new presets in
    // the order imported.
    EXPECT_TRUE(kt::Run({"xmllint", "--noout", "--relaxng",
                         std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/settings/preset_file.rng",
                         presets}));
    const std::string again = box.root.File("self again.xml");
    ASSERT_TRUE(Export(presets, self_id, again));
    EXPECT_EQ(FileText(again), FileText(self));
    std::string facts;
    EXPECT_TRUE(kt::RunPythonCapture({"-c", kFacts, before, presets, exported}, facts));
    EXPECT_EQ(facts,
              "presets 53 56\n"
              "catalogue kept True True\n"
              "new ids 54 55 56\n"
              "export equal but for its id True True\n"
              "text Phones Custom | User Preset | 3 | -6.5\n"
              "  LOWSHELF 105.0 4.0 Q 0.7\n"
              "  PEAKEQ 1500.0 3.0 Q 1.41\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  NULL 0.0 0.0 Q 0.0\n"
              "  HIGHSHELF 10000.0 -2.5 Q 0.71\n"
              "old version Mine -1.500000\n")
        << log;
}

// Without a GUI the script takes the steps that need no surface: the import
// and a backup holding the preset file it saved; a step that needs one is
// refused before anything starts.
TEST(PresetImportRun, WithoutAGuiTheScriptImportsAndBacksUp) {
    ProgramSandbox box("preset-import-no-gui");
    ASSERT_TRUE(box.root.ok());
    const std::string list = box.root.File("Flat Phones.txt");
    WriteText(list, "Preamp: -1.0 dB\nFilter 1: ON PK Fc 2 kHz Gain -1.5 dB Q 2.0\n");
    const std::string backups = box.root.File("backups");
    const std::string steps = box.root.File("steps.txt");
    // No cache home yet (a new account): the backup's temporary folder
    // still finds its place.
    ASSERT_FALSE(fs::exists(box.root.File("cache")));
    auto run = [&box, &steps](const std::string& script) {
        WriteText(steps, script);
        std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
        for (const std::string& e : box.Environment()) command.push_back(e);
        for (const std::string& a : box.Arguments(30000)) command.push_back(a);
        command.push_back("--script");
        command.push_back(steps);
        std::string out, error;
        return kt::RunCapture(command, out, &error) ? std::string("ok") : error;
    };
    EXPECT_EQ(run("frames 1\ntap 10 10\n"),
              "kestrovpx: script \"" + steps +
                  "\" line 2: the step needs a surface (--window or --headless), not --no-gui\n");
    EXPECT_FALSE(fs::exists(box.LibraryFolder()));

    ASSERT_EQ(run("frames 30\nimport eq \"" + list + "\"\nframes 30\nbackup " +
                  ScriptWord(backups) + "\nframes 10\n"),
              "ok")
        << FileText(box.Log());
    const std::string log = FileText(box.Log());
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;
    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    EXPECT_EQ(XpathText(presets, "count(/eqp/preset)"), "54") << log;
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[54]/@name)"), "Flat Phones");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[54]/band[1]/@freq)"), "2000");
    const std::string archived = ArchivedPresets(box, backups);
    ASSERT_FALSE(archived.empty()) << log;
    EXPECT_EQ(FileText(archived), FileText(presets));
}

// What is picked counts from the pick on, whether or not a frame has run the
// import yet: a backup asked for at once holds the picked preset, and a stop
// right after a second pick saves that one too. Without a GUI the frames come
// from the core's slow background pace, so both steps come before them.
TEST(PresetImportRun, ABackupOrAStopRightAfterAPickHoldsThePickedPreset) {
    ProgramSandbox box("preset-import-at-once");
    ASSERT_TRUE(box.root.ok());
    const std::string first = box.root.File("First Phones.txt");
    const std::string second = box.root.File("Second Phones.txt");
    WriteText(first, "Preamp: -1.0 dB\nFilter 1: ON PK Fc 2 kHz Gain -1.5 dB Q 2.0\n");
    WriteText(second, "Preamp: -2.0 dB\nFilter 1: ON LS Fc 90 Hz Gain 3.0 dB Q 0.7\n");
    const std::string backups = box.root.File("backups");
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, "frames 30\nimport eq \"" + first + "\"\nbackup " + ScriptWord(backups) +
                         "\nimport eq \"" + second + "\"\n");
    std::vector<std::string> command = {"env", "-i", "--chdir=" + box.cwd};
    for (const std::string& e : box.Environment()) command.push_back(e);
    for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) command.push_back(a);
    command.push_back("--script");
    command.push_back(steps);
    const bool ran = kt::Run(command);
    const std::string log = FileText(box.Log());
    ASSERT_TRUE(ran) << log;
    EXPECT_NE(log.find("script done: stopping"), std::string::npos) << log;

    const std::string archived = ArchivedPresets(box, backups);
    ASSERT_FALSE(archived.empty()) << log;
    EXPECT_EQ(XpathText(archived, "count(/eqp/preset)"), "54") << log;
    EXPECT_EQ(XpathText(archived, "string(/eqp/preset[54]/@name)"), "First Phones");
    EXPECT_EQ(XpathText(archived, "string(/eqp/preset[54]/band[1]/@freq)"), "2000");

    const std::string presets = box.LibraryFolder() + "/eq_presets.xml";
    EXPECT_EQ(XpathText(presets, "count(/eqp/preset)"), "55") << log;
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[54]/@name)"), "First Phones");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[55]/@name)"), "Second Phones");
    EXPECT_EQ(XpathText(presets, "string(/eqp/preset[55]/band[1]/@freq)"), "90");
}

}  // namespace
}  // namespace ovix::mp::host::preset_import_run

// The generation window through the real program, headless, in one start:
// "dialog GenAIDialog::Show 1" opens it for an equaliser preset with its title, the
// balance unknown ("?") and the prompt row; a prompt typed through the text
// entry shows in its row with the cost row under it, the estimate marked as
// unpaid while no account data came, and its send button off. The
// generative host given with --setting is stored in the settings row
// (sqlite3 reads it back) and nothing is sent: the log has no request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/db.h"
#include "kestrov/testing.h"
#include "object_tree_file.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace genai_dialog_run {

namespace kt = kestrov::testing;

// At 480 x 800: a dialog's rows from y 260, 80 apart, their end buttons at
// x 447.
constexpr int kRowY = 260, kRowStep = 80, kEndX = 447;

std::string PressAt(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "down " + at + "\nframes 12\nup " + at + "\nframes " + std::to_string(kHandOverFrames) +
           "\n";
}

bool HasWindow(const std::vector<SDumpedObject>& tree, const std::string& id) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "group" && o.name == id && o.shown) return true;
    return false;
}

// The shown label whose text holds `part`, or null.
const SDumpedObject* ShownWith(const std::vector<SDumpedObject>& tree, const std::string& part) {
    for (const SDumpedObject& o : tree)
        if (o.kind == "label" && o.shown && o.text.find(part) != std::string::npos) return &o;
    return nullptr;
}

TEST(GenAiDialogRun, APromptShowsItsUnpaidEstimateAndNothingIsSent) {
    ProgramSandbox box("genai-dialog");
    ASSERT_TRUE(box.root.ok());
    const std::string opened = box.root.File("opened.txt"), typed = box.root.File("typed.txt");
    const std::string prompt = "warm 'vinyl' & bright";
    std::string s = "frames 30\ndialog GenAIDialog::Show 1\nframes 30\ndump " + ScriptWord(opened) +
                    "\nshot " + ScriptWord(box.root.File("opened.png")) + "\n";
    s += PressAt(kEndX, kRowY + kRowStep) + "frames 30\ntext \"" + prompt +
         "\"\nkey Return\nframes 30\ndump " + ScriptWord(typed) + "\nshot " +
         ScriptWord(box.root.File("typed.png")) + "\n";
    const std::string steps = box.root.File("steps.txt");
    WriteText(steps, s);
    EXPECT_TRUE(kt::Run(HeadlessCommand(
        box, {"--size", "480x800", "--audio", "null", "--script", steps, "--run-ms", "30000",
              "--log", box.Log(), "--setting", "GenAIHost=10.99.0.2:9443"})));
    const std::string log = ReadWholeFile(box.Log());

    const std::vector<SDumpedObject> open = ReadObjectTree(opened);
    ASSERT_TRUE(HasWindow(open, "GEN-AI")) << ReadWholeFile(opened);
    // The title (cut to the bar's width at this size): the kind's words.
    EXPECT_NE(ShownWith(open, "CREATE FROM A PROMPT: PRESET"), nullptr) << ReadWholeFile(opened);
    EXPECT_NE(ShownWith(open, "Balance, Tok"), nullptr);
    EXPECT_NE(ShownWith(open, "Prompt"), nullptr);
    EXPECT_EQ(ShownWith(open, "Cost, Tok"), nullptr) << "no cost without a prompt";

    const std::vector<SDumpedObject> after = ReadObjectTree(typed);
    ASSERT_TRUE(HasWindow(after, "GEN-AI")) << ReadWholeFile(typed);
    EXPECT_NE(ShownWith(after, prompt), nullptr) << ReadWholeFile(typed);
    EXPECT_NE(ShownWith(after, "Cost, Tok (estimate)"), nullptr) << ReadWholeFile(typed);
    EXPECT_NE(ShownWith(after, "Not enough tokens"), nullptr) << ReadWholeFile(typed);
    // The prompt's button takes taps; the cost row's, which sends, does not.
    const auto buttonAt = [&](int y) -> const SDumpedObject* {
        const SDumpedObject* found = nullptr;
        for (const SDumpedObject& o : after)
            if (o.shown && o.state >= 0 && kEndX >= o.hit[0] && kEndX < o.hit[2] && y >= o.hit[1] &&
                y < o.hit[3])
                found = &o;
        return found;
    };
    const SDumpedObject* edit = buttonAt(kRowY + kRowStep);
    const SDumpedObject* send = buttonAt(kRowY + 2 * kRowStep);
    ASSERT_NE(edit, nullptr) << ReadWholeFile(typed);
    ASSERT_NE(send, nullptr) << ReadWholeFile(typed);
    EXPECT_TRUE(edit->enabled);
    EXPECT_FALSE(send->enabled) << "nothing is sent before the account data";

    // Stored with the settings row; no request left the program.
    const std::string db = CDb::DatabasePath(box.LibraryFolder());
    EXPECT_NE(Sqlite(db, "SELECT data FROM settings WHERE name = 'SETTING__MISC';")
                  .find("GenAIHost:10.99.0.2%3A9443;"),
              std::string::npos);
    EXPECT_EQ(log.find("GENAI"), std::string::npos) << log;
}

}  // namespace genai_dialog_run
}  // namespace ovix::mp::host::testing

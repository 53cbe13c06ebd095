// The legacy code page on the real program: under each device locale
// (LANG), an MP3 whose file name and ID3v1 title (written by id3v2 -1 as raw
// bytes) are in the locale's legacy encoding is scanned from --music; the
// library stores the title as iconv decodes those bytes from the encoding
// (sqlite3 reads it back). The file name stays the file system's bytes, by
// which the file is opened again. The runs go side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "program_sandbox.h"
#include "run_support.h"

namespace ovix::mp::host::testing {
// Named, not anonymous: the unity build joins the run tests.
namespace code_page_run {

namespace fs = std::filesystem;
namespace kt = kestrov::testing;

// The bytes of `text` in `encoding`, by iconv; empty when it cannot.
std::string Encoded(const kt::TempDir& dir, const std::string& text, const char* encoding) {
    const std::string in = dir.path() + "/text.txt", out = dir.path() + "/encoded.bin";
    WriteText(in, text);
    kt::Command c;
    c.argv = {"iconv", "-f", "UTF-8", "-t", encoding, in};
    c.stdout_file = out;
    if (!kt::RunAll({c}, 1)) return {};
    return ReadWholeFile(out);
}

// iconv's decoding of `bytes` from `encoding`.
std::string Decoded(const kt::TempDir& dir, const std::string& bytes, const char* encoding) {
    const std::string in = dir.path() + "/bytes.bin";
    WriteText(in, bytes);
    std::string out;
    return kt::RunCapture({"iconv", "-f", encoding, "-t", "UTF-8", in}, out) ? out : std::string();
}

TEST(CodePageRun, LegacyNamesAndTitlesAreStoredAsIconvDecodesThem) {
    if (!ProgramOnPath("id3v2")) GTEST_SKIP() << "id3v2 is not installed";
    const struct {
        const char* lang;
        const char* encoding;
        const char* name;   // the file name's text
        const char* title;  // the ID3v1 title's (at most 30 bytes encoded)
    } cases[] = {
        {"ru_RU", "CP1251", "Звёзды", "Песня о реке"}, {"pl_PL", "CP1250", "Zażółć", "Gęślą jaźń"},
        {"el_GR", "CP1253", "Καλημέρα", "Τραγούδι"},   {"ja_JP", "EUC-JP", "東京", "夜の歌"},
        {"zh_TW", "BIG5", "臺北", "夜晚的歌"},         {"zh_CN", "GB2312", "北京", "早晨的歌"},
        {"sr", "CP1251", "Љубав", "Ђурђевак"},         {"sr_RS", "CP1252", "Café", "Überlingen"},
    };
    kt::TempDir scratch("code-page-scratch");
    ASSERT_TRUE(scratch.ok());
    const std::string wav = scratch.path() + "/tone.wav", mp3 = scratch.path() + "/tone.mp3";
    ASSERT_TRUE(kt::Run({"sox", "-n", "-r", "44100", "-c", "1", wav, "synth", "1", "sine", "440"}));
    ASSERT_TRUE(kt::Run({"lame", "--quiet", wav, mp3}));

    std::vector<std::unique_ptr<ProgramSandbox>> boxes;
    std::vector<SSideRun> runs;
    std::vector<std::string> titles;
    // Under the sanitizers a single-byte and a multi-byte page drive the
    // decoders; the in-process table checks every page's choice.
    const auto sanitized = [](const char* lang) {
        return std::string(lang) == "ru_RU" || std::string(lang) == "ja_JP";
    };
    std::vector<const char*> langs;
    for (const auto& c : cases) {
        if (kt::UnderSanitizers() && !sanitized(c.lang)) continue;
        SCOPED_TRACE(c.lang);
        langs.push_back(c.lang);
        boxes.push_back(std::make_unique<ProgramSandbox>(std::string("code-page-") + c.lang));
        const ProgramSandbox& box = *boxes.back();
        ASSERT_TRUE(box.root.ok());
        const std::string name = Encoded(scratch, c.name, c.encoding);
        const std::string title = Encoded(scratch, c.title, c.encoding);
        ASSERT_FALSE(name.empty());
        ASSERT_FALSE(title.empty());
        ASSERT_LE(title.size(), 30u);
        titles.push_back(Decoded(scratch, title, c.encoding));
        const std::string music = box.root.File("music");
        fs::create_directories(music);
        const std::string song = music + "/" + name + ".mp3";
        fs::copy_file(mp3, song);
        ASSERT_TRUE(kt::Run({"id3v2", "-1", "-t", title, song}));
        const std::string steps = box.root.File("steps.txt");
        WriteText(steps, "await \"ui message DB_UPDATED\"\n");
        std::vector<std::string> argv = {"env", "-C", box.cwd, "-i"};
        for (const std::string& e : box.Environment()) argv.push_back(e);
        argv.push_back(std::string("LANG=") + c.lang);
        for (const std::string& a : box.Arguments(kScriptRunBudgetMs)) argv.push_back(a);
        for (const std::string& a : {std::string("--script"), steps, std::string("--audio"),
                                     std::string("null"), std::string("--music"), music})
            argv.push_back(a);
        runs.push_back({argv, box.root.File("output.txt")});
    }
    const std::vector<bool> exited_ok = RunSideBySide(runs);
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(langs[i]);
        const ProgramSandbox& box = *boxes[i];
        ASSERT_TRUE(exited_ok[i]) << ReadWholeFile(box.root.File("output.txt"))
                                  << ReadWholeFile(box.Log());
        const std::string db = box.LibraryFolder() + "/kestrovpx.db";
        EXPECT_EQ(Sqlite(db, "SELECT count(*) FROM plist_music_details"), "1")
            << ReadWholeFile(box.Log());
        EXPECT_EQ(Sqlite(db, "SELECT title FROM plist_music_details"), titles[i]);
    }
}

}  // namespace code_page_run
}  // namespace ovix::mp::host::testing

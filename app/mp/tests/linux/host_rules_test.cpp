// The host's rules on their own: where the folders go for given options and
// environment (computed only: nothing is made, no real root is touched), the
// locale and machine description, the options' value forms and which
// addresses may be opened, and the lock that keeps a second player off a
// library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kestrov/testing.h"
#include "linux/host_folders.h"
#include "linux/host_identity.h"
#include "linux/host_options.h"
#include "linux/instance_lock.h"
#include "linux/url_opener.h"

namespace ovix::mp::host {
namespace {

using Text = std::optional<std::string>;

// Without --resources the program's folder serves when it holds the strings
// (the build tree); an installed program finds them in the tree's shared data.
TEST(HostFoldersTest, ProgramResourcesBesideTheProgramOrInTheInstalledTree) {
    // The steps build on one another: each adds one folder to the same tree and asks again, so
    // their order decides what every expectation means.
    kestrov::testing::TempDir dir("host-resources");
    ASSERT_TRUE(dir.ok());
    const std::string bin = dir.File("bin");
    const std::string shared = dir.File("share/kestrov");
    std::filesystem::create_directories(bin);
    // With no media folder in either place, the program's own folder is still the answer, not an
    // empty path.
    EXPECT_EQ(ProgramResources(bin), bin);
    std::filesystem::create_directories(shared + "/media");
    EXPECT_EQ(ProgramResources(bin), shared);
    // A trailing slash must not change where the shared folder is looked for: bin and bin/ both
    // lead to the sibling share/kestrov.
    EXPECT_EQ(ProgramResources(bin + "/"), shared);
    // Now both places hold media, and the folder beside the program wins over the shared one.
    std::filesystem::create_directories(bin + "/media");
    EXPECT_EQ(ProgramResources(bin), bin);
}

TEST(HostFoldersTest, FoldersFollowTheOptionsAndTheXdgRules) {
    // An unset Text, written {}, differs from an empty one: an empty --base is refused, while an
    // empty XDG variable counts as not given and falls back to HOME.
    struct Case {
        const char* name;
        Text base, caches, resources;    // options
        Text home, data, cache, config;  // environment
        std::string program_dir;
        // Expected: documents, caches, resources, config; or the error's subject.
        std::string documents, caches_folder, resources_folder, config_folder, error;
    };
    // Stands in the expected resources wherever --resources is not given, since this folder does
    // not exist with a media folder for the rule to prefer anything else.
    const std::string prog = "/opt/kx/bin";
    // The base and the caches are treated differently. --base /srv/kx gives /srv/kx/Documents with
    // no program name added, but --caches /var/tmp gives /var/tmp/kestrovpx. That is why the root
    // is refused as a base yet accepted for the caches, where it gives /kestrovpx. The rows for a
    // missing or root HOME set the other variables so that just the folder under test has to fall
    // back on it.
    const Case cases[] = {
        {"home defaults",
         {},
         {},
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "/home/ann/.local/share/kestrovpx/Documents",
         "/home/ann/.cache/kestrovpx",
         prog,
         "/home/ann/.config/kestrovpx",
         ""},
        {"xdg variables",
         {},
         {},
         {},
         "/home/ann",
         "/x/data",
         "/x/cache/",
         "/x//conf",
         prog,
         "/x/data/kestrovpx/Documents",
         "/x/cache/kestrovpx",
         prog,
         "/x/conf/kestrovpx",
         ""},
        {"relative and empty xdg ignored",
         {},
         {},
         {},
         "/home/ann",
         "rel/data",
         "",
         "./c",
         prog,
         "/home/ann/.local/share/kestrovpx/Documents",
         "/home/ann/.cache/kestrovpx",
         prog,
         "/home/ann/.config/kestrovpx",
         ""},
        {"options",
         "/srv/kx",
         "/var/tmp",
         "/usr/share/kx",
         "/home/ann",
         {},
         {},
         {},
         prog,
         "/srv/kx/Documents",
         "/var/tmp/kestrovpx",
         "/usr/share/kx",
         "/home/ann/.config/kestrovpx",
         ""},
        {"caches at the root is a folder below it",
         {},
         "/",
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "/home/ann/.local/share/kestrovpx/Documents",
         "/kestrovpx",
         prog,
         "/home/ann/.config/kestrovpx",
         ""},
        {"dot-dot folded",
         "/srv/a/../b/",
         "/var/cache/../c2/.",
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "/srv/b/Documents",
         "/var/c2/kestrovpx",
         prog,
         "/home/ann/.config/kestrovpx",
         ""},
        {"relative options from the working folder",
         "data",
         ".",
         "../res",
         "/home/ann",
         {},
         {},
         {},
         prog,
         "/work/here/data/Documents",
         "/work/here/kestrovpx",
         "/work/res",
         "/home/ann/.config/kestrovpx",
         ""},
        {"no home for the config",
         "/srv/kx",
         "/var/tmp",
         {},
         {},
         {},
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "XDG_CONFIG_HOME"},
        {"relative home is no home",
         {},
         {},
         {},
         "home/ann",
         {},
         {},
         "/x/conf",
         prog,
         "",
         "",
         "",
         "",
         "XDG_DATA_HOME"},
        {"no home for the caches",
         "/srv/kx",
         {},
         {},
         {},
         {},
         {},
         "/x/conf",
         prog,
         "",
         "",
         "",
         "",
         "XDG_CACHE_HOME"},
        {"no program folder",
         {},
         {},
         {},
         "/home/ann",
         {},
         {},
         {},
         "",
         "",
         "",
         "",
         "",
         "--resources"},
        {"no program folder, resources given",
         {},
         {},
         "/r",
         "/home/ann",
         {},
         {},
         {},
         "",
         "/home/ann/.local/share/kestrovpx/Documents",
         "/home/ann/.cache/kestrovpx",
         "/r",
         "/home/ann/.config/kestrovpx",
         ""},
        // A base that is empty or the root is refused: the player's folders
        // would otherwise land at "/" (a vanished or unset scratch home).
        {"data home is the root",
         {},
         {},
         {},
         "/home/ann",
         "/",
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "XDG_DATA_HOME is the root"},
        {"data home is the root spelled long",
         {},
         {},
         {},
         "/home/ann",
         "//./",
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "XDG_DATA_HOME is the root"},
        {"config home is the root",
         {},
         {},
         {},
         "/home/ann",
         {},
         {},
         "/",
         prog,
         "",
         "",
         "",
         "",
         "XDG_CONFIG_HOME is the root"},
        // The caches are always a folder of the player's own below their base.
        {"cache home is the root",
         {},
         {},
         {},
         "/home/ann",
         {},
         "/",
         {},
         prog,
         "/home/ann/.local/share/kestrovpx/Documents",
         "/kestrovpx",
         prog,
         "/home/ann/.config/kestrovpx",
         ""},
        {"home is the root", {}, {}, {}, "/", {}, {}, {}, prog, "", "", "", "", "HOME is the root"},
        {"home is the root, the data home set",
         {},
         {},
         {},
         "/",
         "/x/data",
         "/x/cache",
         {},
         prog,
         "",
         "",
         "",
         "",
         "no folder for XDG_CONFIG_HOME"},
        {"base is the root",
         "/",
         {},
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "--base names the root"},
        {"base climbs to the root",
         "../..",
         {},
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "--base names the root"},
        {"base is empty",
         "",
         {},
         {},
         "/home/ann",
         {},
         {},
         {},
         prog,
         "",
         "",
         "",
         "",
         "--base names no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options, folders and error are made anew for each case, so no result can be left over
        // from the one before.
        SHostOptions options;
        options.base = c.base;
        options.caches = c.caches;
        options.resources = c.resources;
        // The working folder is the fixed text /work/here, not the test's real one. Relative
        // options are joined to it and then folded: ../res becomes /work/res, and ../.. climbs to
        // the root, which --base refuses.
        const SHostEnvironment env{c.home, c.data, c.cache, c.config, "/work/here", c.program_dir};
        SHostFolders folders;
        std::string error;
        const bool ok = ResolveHostFolders(options, env, folders, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(ok);
            // Looks for the subject inside the message, so a row need only name the variable or
            // option to blame and the rest of the wording may change.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // After a refusal the folders are not looked at: a caller can count on them only when
            // the result is true.
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(folders.documents, c.documents);
        // The remaining paths hang off the ones in the table. With --base /srv/kx the product data
        // is /srv/kx/Documents/KestrovPX, and with --caches /var/tmp the temporary folder is
        // /var/tmp/kestrovpx/tmp.
        EXPECT_EQ(folders.product_data, c.documents + "/KestrovPX");
        EXPECT_EQ(folders.caches, c.caches_folder);
        EXPECT_EQ(folders.temp, c.caches_folder + "/tmp");
        EXPECT_EQ(folders.resources, c.resources_folder);
        EXPECT_EQ(folders.config, c.config_folder);
        // The key file lies with the configuration, so it follows XDG_CONFIG_HOME or HOME and is
        // not moved by --base or --caches.
        EXPECT_EQ(folders.cipher_key, c.config_folder + "/value-cipher.key");
    }
}

TEST(HostIdentityTest, LocaleDropsCodesetAndModifier) {
    // The three values stand in order of precedence: LC_ALL, then LC_MESSAGES, then LANG.
    struct Case {
        Text all, messages, lang;
        const char* locale;
    };
    // The first variable that has a value decides, even when that value names no language: with
    // LC_ALL at C the answer is en_US, although LC_MESSAGES offers fr_FR. Both the codeset after
    // the dot and the modifier after the at sign go, so sr_RS.UTF-8@latin leaves sr_RS. A bare
    // language such as ja is kept without a country being added.
    const Case cases[] = {
        {{}, {}, "de_DE.UTF-8", "de_DE"},
        {{}, {}, "ca_ES@valencia", "ca_ES"},
        {{}, {}, "sr_RS.UTF-8@latin", "sr_RS"},
        {{}, {}, "ja", "ja"},
        {{}, {}, "C", "en_US"},
        {{}, {}, "POSIX", "en_US"},
        {{}, {}, "C.UTF-8", "en_US"},
        {{}, {}, {}, "en_US"},
        {"", "", "", "en_US"},
        {{}, "fr_FR", "de_DE", "fr_FR"},
        {"it_IT.UTF-8", "fr_FR", "de_DE", "it_IT"},
        {"C", "fr_FR", "de_DE", "en_US"},
    };
    for (const Case& c : cases) EXPECT_EQ(LocaleFrom(c.all, c.messages, c.lang), c.locale);
}

TEST(HostIdentityTest, DescriptionIsCutTo254Characters) {
    // The system name appears twice in the text, so two of the four fields are the same here.
    EXPECT_EQ(DeviceDescription("x86_64", "Linux", "6.1.0"), "x86_64|Linux|Linux|6.1.0");
    const std::string long_release(300, 'r');
    const std::string text = DeviceDescription("aarch64", "Linux", long_release);
    EXPECT_EQ(text.size(), 254u);
    // The cut falls at the end: the three leading fields and their bars take 7+1+5+1+5+1 = 20
    // characters, which leaves room for 234 of the 300 letters of the release.
    EXPECT_EQ(text.substr(0, 20), "aarch64|Linux|Linux|");
}

TEST(HostOptionsTest, ValuesComeInEitherFormAndNumbersAreChecked) {
    // Mixes the two forms on purpose: a value may be the next word or follow an equals sign. The
    // mask is given in hexadecimal, so 0x10 must come out as 16.
    const char* argv[] = {"kestrovpx", "--no-gui", "--run-ms=250", "--route-mask",   "0x10",
                          "--base",    "/b",       "--caches=/c",  "--resources=/r", "--log",
                          "/l"};
    // One options object serves every parse in this test, so each parse must start from the
    // defaults and not add to what the last one left.
    SHostOptions options;
    std::string error;
    ASSERT_EQ(ParseHostOptions(std::size(argv), argv, options, error), EParseResult::kRun) << error;
    EXPECT_TRUE(options.no_gui);
    EXPECT_EQ(options.run_ms, 250);
    EXPECT_EQ(options.route_mask, 16u);
    EXPECT_EQ(options.base, "/b");
    EXPECT_EQ(options.caches, "/c");
    EXPECT_EQ(options.resources, "/r");
    EXPECT_EQ(options.log_file, "/l");

    // Help wins over the option that follows it, and the result tells the caller to show the usage
    // instead of running.
    const char* help[] = {"kestrovpx", "--help", "--window"};
    EXPECT_EQ(ParseHostOptions(std::size(help), help, options, error), EParseResult::kHelp);
    // Pictures: with a surface only; a script also without one (its steps
    // are checked once read); one of the two, and --frames with --shot.
    struct SurfaceCase {
        // The words without the program's name, which the loop puts in front because parsing
        // starts after the first word.
        std::vector<const char*> words;
        EParseResult result;
        // The whole message, compared exactly, unlike the folder cases above, which look for a
        // part of it.
        const char* error;
    };
    // The order of the rows matters too. The row with --frames but no --shot comes after rows that
    // gave --shot, so it would be accepted if the earlier picture path were still in the options.
    // Zero and x get the same message because a count must be a number and at least 1.
    const SurfaceCase surface_cases[] = {
        {{"--headless", "--shot", "/s.png"}, EParseResult::kRun, ""},
        {{"--window", "--shot=/s.png", "--frames", "3"}, EParseResult::kRun, ""},
        {{"--script", "/s.txt"}, EParseResult::kRun, ""},
        {{"--no-gui", "--shot", "/s.png"},
         EParseResult::kBadArguments,
         "--shot needs a surface (--window or --headless), not --no-gui"},
        {{"--no-gui", "--script", "/s.txt"}, EParseResult::kRun, ""},
        {{"--headless", "--shot", "/s.png", "--script", "/s.txt"},
         EParseResult::kBadArguments,
         "--shot and --script exclude each other (a script takes its pictures with shot)"},
        {{"--headless", "--frames", "2"},
         EParseResult::kBadArguments,
         "--frames belongs to --shot"},
        {{"--headless", "--shot", "/s.png", "--frames", "0"},
         EParseResult::kBadArguments,
         "--frames takes a frame count from 1, not \"0\""},
        {{"--headless", "--shot", "/s.png", "--frames", "x"},
         EParseResult::kBadArguments,
         "--frames takes a frame count from 1, not \"x\""},
    };
    for (const SurfaceCase& c : surface_cases) {
        std::vector<const char*> words = {"kestrovpx"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // Names the failing row by its first two words after the program's name, for example
        // "--headless --shot".
        SCOPED_TRACE(words.size() > 2 ? std::string(words[1]) + " " + words[2] : words[1]);
        EXPECT_EQ(ParseHostOptions(static_cast<int>(words.size()), words.data(), options, error),
                  c.result);
        // The message is checked for refusals only; after an accepted command line this test asks
        // nothing of the error text.
        if (c.result != EParseResult::kRun) {
            EXPECT_EQ(error, c.error);
        }
    }
    // The rows above check only the verdict, so this one checks that the picture path and the
    // frame count reach the options.
    const char* framed[] = {"kestrovpx", "--headless", "--shot", "/s.png", "--frames", "12"};
    ASSERT_EQ(ParseHostOptions(std::size(framed), framed, options, error), EParseResult::kRun);
    EXPECT_EQ(options.shot, "/s.png");
    EXPECT_EQ(options.frames, 12);

    // Music folders: several after one flag, up to the next flag, and the
    // flag again.
    const char* music[] = {"kestrovpx", "--music",      "/m/a",    "/m/b",
                           "--no-gui",  "--music=/m/c", "--music", "/m/d"};
    ASSERT_EQ(ParseHostOptions(std::size(music), music, options, error), EParseResult::kRun)
        << error;
    // The list keeps the order of the command line across all three ways of giving it: /m/a and
    // /m/b from one flag, /m/c after an equals sign, /m/d from the flag repeated.
    EXPECT_EQ(options.music, (std::vector<std::string>{"/m/a", "/m/b", "/m/c", "/m/d"}));
    // A flag that takes a list still needs at least one folder, so ending the line right after it
    // is refused.
    const char* bare[] = {"kestrovpx", "--no-gui", "--music"};
    EXPECT_EQ(ParseHostOptions(std::size(bare), bare, options, error), EParseResult::kBadArguments);

    // Granted folders: one per flag.
    const char* grants[] = {"kestrovpx", "--grant", "/g/a", "--no-gui", "--grant=/g/b"};
    ASSERT_EQ(ParseHostOptions(std::size(grants), grants, options, error), EParseResult::kRun)
        << error;
    EXPECT_EQ(options.grants, (std::vector<std::string>{"/g/a", "/g/b"}));
    // The flag is the last word, so there is no value to take.
    const char* no_grant[] = {"kestrovpx", "--no-gui", "--grant"};
    EXPECT_EQ(ParseHostOptions(std::size(no_grant), no_grant, options, error),
              EParseResult::kBadArguments);
}

TEST(HostOptionsTest, TheCaFileIsOnePathThatMustBeGiven) {
    const char* given[] = {"kestrovpx", "--no-gui", "--ca-file", "/etc/test-ca.pem"};
    SHostOptions options;
    std::string error;
    ASSERT_EQ(ParseHostOptions(std::size(given), given, options, error), EParseResult::kRun)
        << error;
    EXPECT_EQ(options.ca_file, "/etc/test-ca.pem");
    // Parses into the same object as before, so the new path must replace /etc/test-ca.pem.
    const char* inline_form[] = {"kestrovpx", "--ca-file=/ca.pem"};
    ASSERT_EQ(ParseHostOptions(std::size(inline_form), inline_form, options, error),
              EParseResult::kRun);
    EXPECT_EQ(options.ca_file, "/ca.pem");
    const char* bare[] = {"kestrovpx", "--ca-file"};
    EXPECT_EQ(ParseHostOptions(std::size(bare), bare, options, error), EParseResult::kBadArguments);
    EXPECT_EQ(error, "--ca-file needs a value");
    // Ties the help text to the parser: renaming the option or its placeholder in the usage alone
    // fails here.
    EXPECT_NE(std::string(HostUsage()).find("--ca-file PEM"), std::string::npos);
}

TEST(HostOptionsTest, SettingsAreKeyValuePairsInOrder) {
    // The last pair holds two equals signs. The split is at the first, so the key is Name and the
    // value is a=b; a value may therefore contain the sign, but a key cannot.
    const char* given[] = {"kestrovpx",           "--setting", "UPnPDMR=1",
                           "--setting=UPnPDMS=0", "--setting", "Name=a=b"};
    SHostOptions options;
    std::string error;
    ASSERT_EQ(ParseHostOptions(std::size(given), given, options, error), EParseResult::kRun)
        << error;
    using Pair = std::pair<std::string, std::string>;
    // Compares a list of pairs, not a map, so the order in which the settings were given counts as
    // well.
    EXPECT_EQ(options.settings,
              (std::vector<Pair>{{"UPnPDMR", "1"}, {"UPnPDMS", "0"}, {"Name", "a=b"}}));
    // One word has no equals sign and the other has nothing before it: a setting needs both the
    // sign and a key.
    for (const char* bad : {"UPnPDMR", "=1"}) {
        const char* wrong[] = {"kestrovpx", "--setting", bad};
        SHostOptions other;
        EXPECT_EQ(ParseHostOptions(std::size(wrong), wrong, other, error),
                  EParseResult::kBadArguments)
            << bad;
        // The message quotes the word as it was typed, so the user can see which of several
        // settings was refused.
        EXPECT_EQ(error, std::string("--setting takes KEY=VALUE, not \"") + bad + "\"");
    }
    EXPECT_NE(std::string(HostUsage()).find("--setting KEY=VALUE"), std::string::npos);
}

TEST(UrlOpenerTest, OnlyHttpHttpsAndMailtoAreOpenable) {
    struct Case {
        const char* text;
        bool openable;
    };
    // The scheme is matched whole and without regard to case: HtTpS passes, while httpss and a
    // bare https without a colon do not. A leading dash is refused even when a good address
    // follows it. Control characters refuse the address wherever they stand; in the last row the
    // line break would otherwise let the text carry a second mail header.
    const Case cases[] = {
        {"https://example.org/", true},
        {"http://example.org", true},
        {"mailto:a@example.org", true},
        {"HtTpS://example.org", true},
        {"javascript:x", false},
        {"file:///etc/passwd", false},
        {"-x", false},
        {"-https://example.org", false},
        {"example.org", false},
        {"", false},
        {"https", false},
        {"httpss://example.org", false},
        {"data:text/html,x", false},
        {"https://a\tb", false},
        {"mailto:a@b\r\nBcc: c@d", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenableUrl(c.text), c.openable) << c.text;
    // Null is a plain refusal, so a caller need not test for it first.
    EXPECT_FALSE(IsOpenableUrl(nullptr));
}

// A second start on a library finds the first one's lock, which util-linux's
// flock(1) sees as any other program's, and names its holder; it waits for a
// holder that lets go; the lock goes with its descriptor, which no program
// the player starts inherits.
TEST(InstanceLockTest, ALibraryTakesOnePlayerAtATime) {
    kestrov::testing::TempDir dir("instance-lock");
    ASSERT_TRUE(dir.ok());
    // Neither data nor data/kestrovpx exists yet, so taking the lock has to create the folders on
    // the way to its file.
    const std::string documents = dir.File("data/kestrovpx/Documents");
    const std::string path = InstanceLockPath(documents);
    // The lock file lies beside Documents, not in it: the last part of the path is replaced by
    // kestrovpx.lock.
    EXPECT_EQ(path, dir.File("data/kestrovpx/kestrovpx.lock"));
    const auto flock_free = [&path] {
        // With -n the command does not wait: it fails at once if the lock is held, and otherwise
        // takes it just long enough to run true. This asks from another process, so it does not
        // depend on the player's own view of the lock.
        return kestrov::testing::Run({"flock", "-n", path, "true"});
    };
    // Both starts happen in this process, so the holder they report is the test's own pid. It also
    // means the lock must belong to the open file: one owned by the process would not keep the
    // second start out.
    const std::string self = std::to_string(::getpid());

    // Held through a pointer so that the thread below can let the lock go by destroying the
    // descriptor, as the end of a player would.
    auto first = std::make_unique<CUniqueFd>();
    std::string holder;
    ASSERT_EQ(TakeInstanceLock(path, 0, nullptr, *first, holder), EInstanceLock::kTaken);
    EXPECT_TRUE(first->Valid());
    // Without this flag a program started by the player would share the open file, and the lock
    // would outlive the player for as long as that program ran.
    EXPECT_NE(::fcntl(first->Get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_FALSE(flock_free());

    CUniqueFd second;
    // A wait of 0 tries once and answers straight away.
    EXPECT_EQ(TakeInstanceLock(path, 0, nullptr, second, holder), EInstanceLock::kHeld);
    // A failed attempt hands back no descriptor, so a valid one can be read as holding the lock.
    EXPECT_FALSE(second.Valid());
    EXPECT_EQ(holder, self);
    EXPECT_EQ(InstanceHolderText(holder), "another kestrovpx (pid " + self + ")");
    // Nobody lets go during these 300 milliseconds, so waiting ends in the same answer as not
    // waiting.
    EXPECT_EQ(TakeInstanceLock(path, 300, nullptr, second, holder), EInstanceLock::kHeld);

    // Let go while the second start waits: it takes the lock.
    std::thread release([&first] {
        // The 200 milliseconds are far below the 5000 the second start will wait, which leaves
        // room for a slow machine. Should the release come before the wait begins, the lock is
        // simply taken at once and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first.reset();
    });
    EXPECT_EQ(TakeInstanceLock(path, 5000, nullptr, second, holder), EInstanceLock::kTaken);
    // The thread uses first by reference, so it must end before that variable goes out of scope.
    release.join();
    EXPECT_TRUE(second.Valid());
    // The lock has changed hands, so it still looks taken from outside; it comes free only when
    // second closes its descriptor.
    EXPECT_FALSE(flock_free());
    second.Reset();
    EXPECT_TRUE(flock_free());

    // A folder that cannot hold the file: no lock, and why.
    const std::string plain = dir.File("plain");
    // An ordinary file stands where a folder is needed: the lock's path becomes
    // plain/kestrovpx.lock, which cannot be created.
    ASSERT_TRUE(kestrov::testing::WriteFile(plain, std::string("x")));
    EXPECT_EQ(TakeInstanceLock(InstanceLockPath(plain + "/Documents"), 0, nullptr, second, holder),
              EInstanceLock::kUnusable);
    // For an unusable path the same output text carries the reason in place of a pid, so a caller
    // must look at the result before reading it.
    EXPECT_FALSE(holder.empty());
}

}  // namespace
}  // namespace ovix::mp::host

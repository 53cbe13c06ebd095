// Plug-in loading from real shared libraries, and binding the linked builds by name.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/cfactory.h"
#include "core/services.h"
#include "core_test_support.h"
#include "kestrov/testing.h"
#include "sfx/engine_builds.h"

namespace sfx_core_test {
namespace {

namespace fs = std::filesystem;

using ScratchDir = kestrov::testing::TempDir;

// A copy of a test plug-in, kept loaded by the test so that its counters can be
// read after the engine has unloaded it.
class PluginCopy {
public:
    // Each copy is a file of its own, so the loader gives it its own counters. When the engine
    // opens the same path it gets the mapping already held here, which is why its calls show up in
    // Get.
    PluginCopy(const std::string& from, const std::string& to) : path_(to) {
        fs::create_directories(fs::path(to).parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        // RTLD_NOW makes an unresolved function fail here and not at a later call; RTLD_LOCAL
        // keeps the equal symbol names of the copies apart.
        handle_ = dlopen(to.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle_, nullptr) << dlerror();
    }
    ~PluginCopy() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A missing counter gives -1, which matches neither the 0 nor the 1 the tests expect, so it
    // cannot pass for "not called".
    int Get(const char* counter) const {
        auto* value = static_cast<int*>(dlsym(handle_, counter));
        return value != nullptr ? *value : -1;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

// Changes the working directory of the whole process and puts the old one back. Declare it after
// the scratch folder, so that it is destroyed first and the process has left the folder before
// that is removed.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~CurrentDir() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// Load order is lost in the set, so the expectations do not depend on the order in which folders
// are read.
std::set<std::string> Loaded() {
    const auto paths = engine::LibraryFactory()->LoadedPluginPaths();
    return std::set<std::string>(paths.begin(), paths.end());
}

TEST(PluginLoading, QualifyingLibrariesFromAbsoluteFolders) {
    ScratchDir dir;
    const std::string a = dir.path() + "/a";
    // The five names expected to load begin with "plugin" or "format" in either letter case, after
    // an optional "lib"; "myplugin.so" has the word further in.
    PluginCopy ok(SFX_TEST_PLUGIN_OK, a + "/libplugin_ok.so");
    PluginCopy eq(SFX_TEST_PLUGIN_OK, a + "/sub/PluginEq.so");
    PluginCopy formats(SFX_TEST_PLUGIN_OK, a + "/formats.so");
    PluginCopy versioned(SFX_TEST_PLUGIN_OK, a + "/libFormatX.1.so");
    PluginCopy underscore(SFX_TEST_PLUGIN_UNDERSCORE, a + "/sub/deeper/plugin_u.so");
    // This is the same library as the ones that load, so its name alone keeps it out.
    PluginCopy unqualified(SFX_TEST_PLUGIN_OK, a + "/myplugin.so");
    PluginCopy fails(SFX_TEST_PLUGIN_FAIL, a + "/plugin_fail.so");
    PluginCopy no_close(SFX_TEST_PLUGIN_NOCLOSE, a + "/plugin_noclose.so");
    PluginCopy throws(SFX_TEST_PLUGIN_THROW, a + "/plugin_throw.so");
    fs::create_directory_symlink(a, a + "/sub/loop");  // must not recurse forever
    // The name begins like a plug-in but does not end in ".so".
    std::ofstream(a + "/plugin_notes.so.txt") << "not a library";

    // A relative entry and empty entries stand beside the absolute folder: they must not stop the
    // search, and the setup query must give the string back unchanged.
    const std::string folders = a + ";relative/plugins;;";
    testing::internal::CaptureStderr();  // the throwing plug-in's report
    {
        // The inner scope matters: the library closes at its end, and the close counters are read
        // only after that.
        StartedLibrary lib(0, folders.c_str());
        // This only ends the capture; the text itself is checked in ThrowingStartIsReported.
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(lib.answer, 0u);
        EXPECT_EQ(Loaded(), (std::set<std::string>{ok.path(), eq.path(), formats.path(),
                                                   versioned.path(), underscore.path()}));
        for (const PluginCopy* p : {&ok, &eq, &formats, &versioned, &underscore}) {
            // One start per library, although the link "loop" offers a second path to each file.
            EXPECT_EQ(p->Get("plugin_test_inits"), 1) << p->path();
            EXPECT_EQ(p->Get("plugin_test_saw_good_block"), 1) << p->path();
        }
        EXPECT_EQ(unqualified.Get("plugin_test_inits"), 0);
        // A start that reports failure has still been called once, unlike the library without a
        // close function.
        EXPECT_EQ(fails.Get("plugin_test_inits"), 1);
        EXPECT_EQ(no_close.Get("plugin_test_inits"), 0);  // refused before its start
        EXPECT_EQ(throws.Get("plugin_test_inits"), 1);
        EXPECT_NE(lib.Factory()->FindDriver("DRV<plugintest>", engine::kDriverOutput), nullptr);

        engine::SLibrarySetup setup{};
        ASSERT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 0u);
        EXPECT_EQ(std::string(setup.plugin_folders), a + ";relative/plugins;;");
        // The plug-ins' progress notes stay inside the engine; their other lines arrive.
        EXPECT_TRUE(lib.host.HasLine(0, "test plug-in started"));
        EXPECT_FALSE(lib.host.AnyLineContains("audio format"));
    }
    // The engine has let go of the plug-ins by now; the handles in the PluginCopy objects keep the
    // counters readable.
    for (const PluginCopy* p : {&ok, &eq, &formats, &versioned, &underscore}) {
        EXPECT_EQ(p->Get("plugin_test_closes"), 1) << p->path();
        EXPECT_EQ(p->Get("plugin_test_close_found_tables_empty"), 1) << p->path();
    }
    EXPECT_EQ(fails.Get("plugin_test_closes"), 0);  // unloaded at once, never closed
    EXPECT_EQ(throws.Get("plugin_test_closes"), 0);
    EXPECT_EQ(unqualified.Get("plugin_test_closes"), 0);
}

TEST(PluginLoading, ThrowingStartIsReported) {
    ScratchDir dir;
    PluginCopy throws(SFX_TEST_PLUGIN_THROW, dir.path() + "/plugin_throw.so");
    testing::internal::CaptureStderr();
    {
        StartedLibrary lib(0, dir.path().c_str());
        ASSERT_EQ(lib.answer, 0u);
        // A plug-in that throws is left out of the list, yet the library itself starts with answer
        // 0.
        EXPECT_TRUE(Loaded().empty());
    }
    // The capture ends after the library has closed, so the exact match also shows that nothing
    // else was written to stderr during the whole run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "failed while calling oVixSFXPlugin_Init method");
}

TEST(PluginLoading, RelativeAndDefaultFoldersAreNotSearched) {
    ScratchDir dir;
    // Both copies have a qualifying name, so only the kind of folder can keep them out.
    PluginCopy in_default(SFX_TEST_PLUGIN_OK, dir.path() + "/plugins/libplugin_ok.so");
    PluginCopy in_relative(SFX_TEST_PLUGIN_OK, dir.path() + "/rel/libplugin_ok.so");
    // From here "plugins" and "rel" name real folders with a plug-in inside; without this the test
    // would pass simply because nothing was there.
    CurrentDir cwd(dir.path());
    {
        ScopedBuiltins builtins;
        engine::SLibraryInit init = MakeInit(nullptr);
        init.plugin_folders = nullptr;  // the default folder
        ASSERT_EQ(engine::ILibrary::Initialize(&init, 80), 0u);
        EXPECT_TRUE(Loaded().empty());
        engine::SLibrarySetup setup{};
        ASSERT_EQ(engine::ILibrary::QuerySetup(&setup, sizeof(setup)), 0u);
        // The default is reported as an absolute path even though nothing was loaded from it. The
        // expected text comes from current_path because the system may resolve links in the
        // scratch path.
        EXPECT_EQ(std::string(setup.plugin_folders), fs::current_path().string() + "/plugins;");
        EXPECT_EQ(engine::ILibrary::Close(), 0u);
    }
    {
        StartedLibrary lib(0, "rel;plugins;./plugins");
        EXPECT_TRUE(Loaded().empty());
    }
    EXPECT_EQ(in_default.Get("plugin_test_inits"), 0);
    EXPECT_EQ(in_relative.Get("plugin_test_inits"), 0);
}

TEST(EngineBuilds, BoundByLibraryName) {
    namespace core = ::ovix::sfx::core;
    const core::SEngineBuild* b64 = core::FindEngineBuild("_64");
    // A null name selects the 32-bit build, as do the unmatched names further down.
    const core::SEngineBuild* b32 = core::FindEngineBuild(nullptr);
    ASSERT_NE(b64, nullptr);
    ASSERT_NE(b32, nullptr);
    EXPECT_EQ(b64->bits, 64u);
    EXPECT_EQ(b32->bits, 32u);
    EXPECT_EQ(b64->export_table, engine::GetLibraryEntries());
    EXPECT_NE(b32->export_table, b64->export_table);
    EXPECT_EQ(b64->resolve("ILibrary::Initialize"),
              reinterpret_cast<void*>(&engine::ILibrary::Initialize));
    // The 32-bit build answers every name of the table with its own entry.
    const auto* table32 = static_cast<const engine::SLibraryEntry*>(b32->export_table);
    // Both tables must list the same names in the same order, since one index is used for both.
    // Differing addresses show that the 32-bit build does not pass on the 64-bit entries.
    for (uint32_t i = 0; i < engine::kLibraryEntryCount; ++i) {
        const char* name = engine::GetLibraryEntries()[i].name;
        EXPECT_STREQ(table32[i].name, name);
        EXPECT_EQ(b32->resolve(name), table32[i].address);
        EXPECT_NE(b32->resolve(name), b64->resolve(name));
    }

    // The match is on the beginning of the name: "_64bit" qualifies, while "_6" is too short and
    // "x_64" has the text in the wrong place.
    for (const char* name : {"_64", "_64bit", "_64_engine"})
        EXPECT_EQ(core::FindEngineBuild(name), b64);
    // Whatever does not match falls back to the 32-bit build, the empty name included, so the
    // lookup never answers null here.
    for (const char* name : {"", "_6", "64", "x_64", "_32", "sfx"})
        EXPECT_EQ(core::FindEngineBuild(name), b32) << name;
    EXPECT_EQ(core::ResolveEngineEntry("_64", "IUtil::GetFramesFromGranularity"),
              reinterpret_cast<void*>(&engine::IUtil::GetFramesFromGranularity));
    // Entry names are matched with their letter case, and an unknown one resolves to null.
    EXPECT_EQ(core::ResolveEngineEntry(nullptr, "ilibrary::close"), nullptr);
    // A second build of the same width is refused.
    EXPECT_FALSE(core::RegisterEngineBuild(*b64));

    // Each build keeps its own library state.
    using Init = uint32_t (*)(const engine::SLibraryInit*, uint32_t);
    using Close = uint32_t (*)();
    auto close64 = reinterpret_cast<Close>(core::ResolveEngineEntry("_64", "ILibrary::Close"));
    auto close32 = reinterpret_cast<Close>(core::ResolveEngineEntry("", "ILibrary::Close"));
    auto init32 = reinterpret_cast<Init>(core::ResolveEngineEntry("", "ILibrary::Initialize"));
    const engine::SLibraryInit init = MakeInit(nullptr, engine::kApiOpenAL);
    EXPECT_EQ(init32(&init, 80), 8u);  // started (counted), without an API
    // This call has to come between init32 and close32: if the builds shared one state, it would
    // find the library started and answer 0.
    EXPECT_EQ(close64(), 1u);          // the 64-bit build was never started
    EXPECT_EQ(close32(), 0u);
}

}  // namespace
}  // namespace sfx_core_test

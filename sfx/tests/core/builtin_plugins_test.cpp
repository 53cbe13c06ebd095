// The engine's entry starts the built-in format plug-ins in their places:
// the tracker-module and device-library formats, found by the engine's
// registry as a host finds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/base/format_test_support.h"
#include "formats/devlib/devlib_format.h"
#include "formats/flac/stream_test_util.h"
#include "formats/tracker/tracker_test_support.h"

namespace format_test {
namespace {

// The engine started with the entry's table, both plug-ins in their
// built-in places: modules are
// found by extension and play in the engine's own float width; library items
// are found by extension and signature and cannot be reached.
TEST(TrackerEngine, StartsWithTheBuiltinPlugins) {
    TempDir dir;
    const std::vector<uint8_t> bytes = MakeMod("Engine", "sine wave");
    const std::string path = dir.File("e.xm");  // found by extension, read by content
    ASSERT_TRUE(WriteBytes(path, bytes));
    const std::string item = dir.File("4242.itrk");
    ASSERT_TRUE(WriteBytes(item, {0}));

    const ScopedLibrary library([](SEngineBuiltins&) {});  // the entry has filled the table
    ASSERT_TRUE(library.ok());
    IFactory* registry = library.Registry();
    ASSERT_NE(registry, nullptr);

    IStreamFormatFactory* modules = registry->FindFormat("FMT<mod>");
    ASSERT_NE(modules, nullptr);
    EXPECT_EQ(registry->FindFormatByExtension("xm"), modules);
    EXPECT_EQ(registry->FindFormatByExtension("OKTA"), modules);
    IStreamFormat* f = modules->CreateFormat();
    ASSERT_NE(f, nullptr);
    SStreamFormatRequest r = {};
    r.fileOrPath = path.c_str();  // the engine's "SRC<file>" source opens it
    ASSERT_EQ(f->Open(&r, sizeof(r)), 0u);
    SStreamFormatInfo info = {};
    f->GetFormat(&info, kInfoAll);
    // Started by the engine, the plug-in takes the float width the library
    // reports to plug-ins: the build's own sample width.
    EXPECT_EQ(info.decoded.bitsPerSample, ByBuild(64u, 32u));
    const ReadResult all = ReadAll(f, info.decoded.blockAlign * 4096);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(all.bytes.size() / info.decoded.blockAlign, Reference(bytes, 44100).size() / 2);
    f->Release();

    IStreamFormatFactory* items = registry->FindFormat("FMT<itunes>");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(registry->FindFormatByExtension("itrk"), items);
    const uint32_t signature = plugin::kLibraryItemFormatId;
    EXPECT_EQ(registry->FindFormatById(&signature), items);
    IStreamFormat* g = items->CreateFormat();
    ASSERT_NE(g, nullptr);
    r.fileOrPath = item.c_str();
    EXPECT_EQ(g->Open(&r, sizeof(r)), 8u);
    g->Release();
}

}  // namespace
}  // namespace format_test

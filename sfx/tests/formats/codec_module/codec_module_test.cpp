// The codec module opens on first use, and only then brings FFmpeg into the
// process.
#include "formats/codec_module/codec_module.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <string>

namespace {

// True when a shared object whose file name contains `name` is loaded.
bool Loaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* user) {
            auto* s = static_cast<Search*>(user);
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->name) != nullptr)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(CodecModule, FfmpegLoadsWithTheModuleNotBefore) {
    // This test links the loader alone: nothing has opened the module yet.
    ASSERT_FALSE(Loaded("libavcodec")) << "FFmpeg is linked into a process that did not ask";
    ASSERT_FALSE(Loaded("libavformat"));
    EXPECT_EQ(ovix::codec_module::ModulePath()[0], '/');

    const ovix::codec_module::SEntries* entries = ovix::codec_module::Entries();
    ASSERT_NE(entries, nullptr) << ovix::codec_module::ModulePath();
    EXPECT_TRUE(Loaded("libavcodec"));
    EXPECT_TRUE(Loaded("libavformat"));
    EXPECT_EQ(ovix::codec_module::Entries(), entries) << "opened once";

    // The codec library behind it answers its version and method table.
    uint32_t version = 0;
    EXPECT_NE(entries->init(&version, nullptr), 0);
    EXPECT_EQ(version, XCODEC_LIB_VERSION);
    const auto* methods =
        static_cast<const xCodecLibMethods*>(entries->getMethod("xCodecLibMethods"));
    ASSERT_NE(methods, nullptr);
    EXPECT_EQ(methods->version, XCODEC_LIB_VERSION);
    EXPECT_EQ(entries->getMethod("no such method"), nullptr);
    EXPECT_NE(entries->close(), 0);

    // The APE decompressor's factory refuses a missing source with its
    // bad-argument code.
    int error = 0;
    EXPECT_EQ(entries->createApeDecompress(nullptr, &error), nullptr);
    EXPECT_EQ(error, 3);
}

}  // namespace

// The player's file factory: its Create hands out a wrapper that opens on its
// own Open and forwards to what it opened; its Open hands back the source
// itself. Handed to the engine as "SRC<file>", it opens a mounted path that
// the engine's own file source could not.
#include "fs/file_factory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fs/install.h"
#include "fs_test_support.h"
#include "kestrov/testing.h"
#include "oxalib/module.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfxmini/sfx_mini.h"
#include "test_engine.h"
#include "util/player_context.h"

namespace ovix::mp::fs {
namespace {

// Each byte of song.bin is the digit of its own offset, so the text read back shows where the read
// began.
class Factory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        std::ofstream(dir.File("song.bin"), std::ios::binary) << "0123456789";
    }
    kestrov::testing::TempDir dir{"fs-factory"};
};

TEST_F(Factory, CreateGivesAWrapperThatForwardsToWhatItOpened) {
    ovix::IFileFactory& factory = CFileFactory::Instance();
    auto_deref_ptr<ovix::IFile> file(factory.Create());
    ASSERT_TRUE(file);
    // The cast tells the wrapper from a bare source; the test of the factory's Open expects the
    // same cast to fail.
    ASSERT_NE(dynamic_cast<CFileMP*>(file.get()), nullptr);
    // Before an Open it answers as a closed file.
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->GetName(), nullptr);
    // A closed file reports -1, which keeps it apart from an open file of size 0.
    EXPECT_EQ(file->GetSize(), -1);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);

    // A missing file and a null path both give 8, and the wrapper stays closed but reusable: the
    // Open of song.bin below runs on the same object.
    EXPECT_EQ(file->Open(dir.File("missing").c_str(), "rb", 0), 8u);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Open(nullptr, "rb", 0), 8u);

    const std::string path = dir.File("song.bin");
    ASSERT_EQ(file->Open(path.c_str(), "rb", 0), 0u);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_STREQ(file->GetName(), path.c_str());
    EXPECT_EQ(file->GetNameLength(), path.size());
    EXPECT_TRUE(file->IsSeekable());
    EXPECT_FALSE(file->IsRemote());
    EXPECT_EQ(file->GetAttachedText(), nullptr);
    ASSERT_TRUE(file->Seek(4, kSeekBegin));
    EXPECT_EQ(file->Tell(), 4);
    // From offset 4 only 6 of the 10 bytes are left, so asking for 16 gives a short read and
    // reaches the end.
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_TRUE(file->IsEof());
    EXPECT_NE(file->GetTime(), 0);
    // A second Open lets the first source go.
    ASSERT_EQ(file->Open(path.c_str(), "rb", 0), 0u);
    // The position was 10 after the read above; 0 shows that it belongs to the newly opened source
    // and was not carried over in the wrapper.
    EXPECT_EQ(file->Tell(), 0);
}

TEST_F(Factory, OpenHandsBackTheSourceItself) {
    ovix::IFileFactory& factory = CFileFactory::Instance();
    const std::string path = dir.File("song.bin");
    auto_deref_ptr<ovix::IFile> file(factory.Open(path.c_str(), "rb", 0));
    ASSERT_TRUE(file);
    EXPECT_EQ(dynamic_cast<CFileMP*>(file.get()), nullptr);
    EXPECT_EQ(file->GetSize(), 10);
    // Here a failed open gives null, unlike Create, which hands out a wrapper before anything is
    // opened.
    EXPECT_EQ(factory.Open(dir.File("missing").c_str(), "rb", 0), nullptr);
    EXPECT_TRUE(factory.FileExists(path.c_str()));
    // Each test must refuse the other kind: a folder is no file, and below a file is no folder.
    EXPECT_FALSE(factory.FileExists(dir.path().c_str()));
    EXPECT_TRUE(factory.DirectoryExists(dir.path().c_str()));
    EXPECT_FALSE(factory.DirectoryExists(path.c_str()));
    // The one static factory ignores references.
    EXPECT_EQ(factory.AddRef(), 0u);
    // Release must not destroy the object; the later tests use the same static instance.
    EXPECT_EQ(factory.Release(), 0u);
    EXPECT_EQ(&factory, &CFileFactory::Instance());
}

TEST_F(Factory, TheUtilitiesOpenThroughTheDispatchersOnceInstalled) {
    testing::TestHost host;
    testing::MountScope scope(host);
    testing::MountScope::Mount({dir.path()});
    // The utilities' default opener refuses every scheme.
    EXPECT_EQ(util::MediaSources().OpenFile("usd0://song.bin", "rb"), nullptr);
    InstallMediaSources();
    auto_deref_ptr<ovix::IFile> file(util::MediaSources().OpenFile("usd0://song.bin", "rb"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 10);
    // Installing the dispatchers does not make the SMB path acceptable.
    EXPECT_FALSE(util::MediaSources().AcceptsRemotePath(kSourceSmb, "smb://h/s"));
    // The opener is shared by the whole process, so it is unset here; the refusal checked at the
    // top of this test depends on no dispatcher being installed.
    util::SetMediaSources(nullptr);
}

// The engine is bound before its entries are asked. A nonzero result becomes null, which the
// caller asserts on.
ovix::sfx::IFactory* EngineRegistry() {
    util::testing::BindEngine();
    const ovix::SIdRecord id{ovix::sfx::kIdFactory, 1, ovix::sfx::kEngineFamily};
    void* out = nullptr;
    if (ovix::sfx::mini::Entries().query_interface(&id, &out) != 0) return nullptr;
    return static_cast<ovix::sfx::IFactory*>(out);
}

// The tone's length as sox counts it, not as the engine does.
int64_t SoxFrames(const std::string& path) {
    kestrov::testing::TempDir out_dir{"fs-soxi"};
    const std::string out = out_dir.File("frames");
    // EXPECT and not ASSERT, since ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_TRUE(kestrov::testing::Run({"soxi", "-s", path}, out));
    std::ifstream in(out);
    int64_t frames = -1;
    in >> frames;
    // Empty output leaves -1 and text that is no number gives 0; the caller's check for more than
    // 0 rejects both.
    return frames;
}

TEST_F(Factory, TheEngineOpensMountedAndLocalPathsThroughIt) {
    // 1.5 seconds at 44,100 Hz make 66,150 frames, a frame being one sample for each of the two
    // channels.
    ASSERT_TRUE(kestrov::testing::Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16",
                                       dir.File("tone.wav"), "synth", "1.5", "sine", "440"}));
    const int64_t frames = SoxFrames(dir.File("tone.wav"));
    ASSERT_GT(frames, 0);
    testing::TestHost host;
    testing::MountScope scope(host);
    testing::MountScope::Mount({dir.path()});

    ovix::sfx::IFactory* registry = EngineRegistry();
    ASSERT_NE(registry, nullptr);
    // Registered before any format opens, because the request names its source only by this id.
    ASSERT_EQ(registry->RegisterSource(ovix::sfx::kSourceFile, &CFileFactory::Instance()), 0u);
    ASSERT_EQ(registry->FindSource(ovix::sfx::kSourceFile), &CFileFactory::Instance());
    ovix::sfx::IStreamFormatFactory* wav = registry->FindFormatByExtension("wav");
    ASSERT_NE(wav, nullptr);

    // Both names lead to the same file, so the same format and frame count are expected from each.
    for (const std::string& path : {std::string("usd0://tone.wav"), dir.File("tone.wav")}) {
        SCOPED_TRACE(path);
        ovix::sfx::IStreamFormat* format = wav->CreateFormat();
        ASSERT_NE(format, nullptr);
        ovix::sfx::SStreamFormatRequest request{};
        request.source = ovix::sfx::kSourceFile;
        request.fileOrPath = path.c_str();
        // EXPECT lets the loop body run on to Release when the open fails; ASSERT would return and
        // leave the format unreleased.
        EXPECT_EQ(format->Open(&request, sizeof request), 0u);
        ovix::sfx::SStreamFormatInfo info{};
        format->GetFormat(&info, ovix::sfx::kInfoAll);
        EXPECT_EQ(info.stored.sampleRate, 44100u);
        EXPECT_EQ(info.stored.channels, 2u);
        EXPECT_EQ(info.decoded.totalFrames, frames);
        format->Release();
    }
    // A path in an empty slot opens nothing.
    ovix::sfx::IStreamFormat* format = wav->CreateFormat();
    ovix::sfx::SStreamFormatRequest request{};
    request.source = ovix::sfx::kSourceFile;
    // Only slot 0 is mounted, so slot 3 has no folder to resolve to.
    request.fileOrPath = "usd3://tone.wav";
    EXPECT_NE(format->Open(&request, sizeof request), 0u);
    // The format is released after a failed Open as well: the reference came from CreateFormat.
    format->Release();
}

}  // namespace
}  // namespace ovix::mp::fs

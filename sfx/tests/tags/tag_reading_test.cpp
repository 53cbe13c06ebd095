// Reading all tags of a stream: order, precedence and the outputs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sfx/tag_reader.h"
#include "tag_test_support.h"

namespace {

namespace sfxns = ovix::OVIX_SFX_NS;
using tag_test::Collection;
using tag_test::MemoryFile;
using tag_test::ValuesOf;
using Bytes = std::vector<uint8_t>;
using tag_test::Fixture;
using Strings = std::vector<std::string>;

struct Outputs {
    uint32_t result = 99;
    sfxns::STagGainInfo gain{};
    sfxns::STagGaplessInfo gapless{};
    uint64_t length = 0;
};

Outputs Read(ovix::IFile* file, sfxns::ITagCollection* c, int64_t ape_position = 0) {
    Outputs o;
    // Filled with rubbish: the call clears what it does not set.
    std::memset(&o.gain, 0x5A, sizeof o.gain);
    std::memset(&o.gapless, 0x5A, sizeof o.gapless);
    o.length = 77;
    o.result = sfxns::ReadTags(c, file, ape_position, false, &o.gain, &o.gapless, &o.length);
    return o;
}

TEST(TagReading, ID3v2ThenAPEv2AtTheEnd) {
    Bytes bytes = Fixture("both.bin");
    Collection c;
    MemoryFile file(bytes);
    ASSERT_TRUE(file.get()->Seek(100, ovix::kSeekBegin));
    const Outputs o = Read(file.get(), c.get());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(file.get()->Tell(), 100);
    // ID3v2 first, then APEv2; the ID3v1 block is not read.
    EXPECT_EQ(ValuesOf(c.get(), "TNID__TITLE"), (Strings{"Id3 Title", "Ape Title"}));
    EXPECT_EQ(std::string(static_cast<const char*>(c->Find("TNID__TITLE")->data)), "Id3 Title");
    // The gain whole from APEv2, which came later: only its album gain.
    EXPECT_EQ(o.gain.flags, sfxns::kGainAlbum);
    EXPECT_FLOAT_EQ(o.gain.album_gain, -4.0f);
    EXPECT_EQ(o.gain.track_gain, 0.0f);
    // Gapless values and length from ID3v2.
    EXPECT_EQ(o.gapless.encoder_delay, 2112u);
    EXPECT_EQ(o.gapless.encoder_padding, 458u);
    EXPECT_EQ(o.gapless.sample_count, 0x3F31F6u);
    EXPECT_EQ(o.gapless.gapless, 0u);
    EXPECT_EQ(o.length, 1234u);
}

TEST(TagReading, APEv2AtAPositionComesFirst) {
    Bytes bytes = Fixture("both.bin");
    Collection c;
    MemoryFile file(bytes);
    // The APEv2 footer ends where the ID3v1 block begins.
    const Outputs o = Read(file.get(), c.get(), static_cast<int64_t>(bytes.size() - 128));
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(ValuesOf(c.get(), "TNID__TITLE"), (Strings{"Ape Title", "Id3 Title"}));
    EXPECT_EQ(o.gain.flags, sfxns::kGainTrack);  // ID3v2 came later
    EXPECT_FLOAT_EQ(o.gain.track_gain, -2.0f);
    EXPECT_EQ(o.gain.album_gain, 0.0f);

    // With replace-on-add on, the later reader's value stands.
    Collection r;
    r->SetReplaceOnAdd(true);
    MemoryFile again(bytes);
    Read(again.get(), r.get());
    EXPECT_EQ(ValuesOf(r.get(), "TNID__TITLE"), Strings{"Ape Title"});
}

TEST(TagReading, ID3v1OnlyWhenNothingElse) {
    Bytes v1 = Fixture("v1.bin");
    Collection c;
    MemoryFile file(v1);
    const Outputs o = Read(file.get(), c.get());
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(ValuesOf(c.get(), "TNID__TITLE"), Strings{"Title One"});
    EXPECT_EQ(o.gain.flags, 0u);
    EXPECT_EQ(o.length, 0u);

    // ID3v1 behind APEv2 is not read.
    Bytes ape = Fixture("ape_v1.bin");
    Collection a;
    MemoryFile ape_file(ape);
    EXPECT_EQ(Read(ape_file.get(), a.get()).result, 0u);
    EXPECT_EQ(ValuesOf(a.get(), "TNID__TITLE"), Strings{"Before v1"});
}

TEST(TagReading, NoTagAtAll) {
    Bytes bytes(1000, 0x55);
    Collection c;
    MemoryFile file(bytes);
    ASSERT_TRUE(file.get()->Seek(321, ovix::kSeekBegin));
    const Outputs o = Read(file.get(), c.get());
    EXPECT_EQ(o.result, 1u);
    EXPECT_EQ(c->GetCount(), 0u);
    EXPECT_EQ(o.gain.flags, 0u);
    EXPECT_EQ(o.gain.track_gain, 0.0f);
    EXPECT_EQ(o.gapless.sample_count, 0u);
    EXPECT_EQ(o.gapless.encoder_delay, 0u);
    EXPECT_EQ(o.length, 0u);
    EXPECT_EQ(file.get()->Tell(), 321);
    EXPECT_EQ(sfxns::ReadTags(c.get(), nullptr, 0, false, nullptr, nullptr, nullptr), 1u);
}

TEST(TagReading, FailedID3v2KeepsItsItemsButNotItsSideResults) {
    Bytes bytes = Fixture("broken.bin");
    Collection c;
    MemoryFile file(bytes);
    const Outputs o = Read(file.get(), c.get());
    EXPECT_EQ(o.result, 0u);  // the ID3v1 block was found
    EXPECT_EQ(ValuesOf(c.get(), "TNID__TITLE"), (Strings{"Kept Title", "V1 Title"}));
    EXPECT_EQ(ValuesOf(c.get(), "TNID__ARTIST"), Strings{"V1 Artist"});
    EXPECT_EQ(o.gapless.encoder_delay, 0u);  // the iTunSMPB of the failed tag is not handed out
    EXPECT_EQ(o.gapless.sample_count, 0u);
}

TEST(TagReading, FilesOnDiskAndStreamsWithoutASize) {
    for (const char* name : {"v23.bin", "v24.bin", "ape.bin", "both.bin"}) {
        Bytes bytes = Fixture(name);
        Collection reference;
        MemoryFile memory(bytes);
        const Outputs expected = Read(memory.get(), reference.get());
        ASSERT_EQ(expected.result, 0u) << name;

        // The same file through the C stream file.
        auto* disk = new ovix::CFile();
        const std::string path = tag_test::FixtureDir() + "/" + name;
        ASSERT_EQ(disk->Open(path.c_str(), "rb", ovix::kFileSeekable), 0u);
        Collection c1;
        const Outputs o1 = Read(disk, c1.get());
        disk->Release();
        EXPECT_EQ(o1.result, 0u) << name;
        EXPECT_EQ(tag_test::Dump(c1.get()), tag_test::Dump(reference.get())) << name;
        EXPECT_EQ(o1.gain.flags, expected.gain.flags);
        EXPECT_EQ(o1.gapless.sample_count, expected.gapless.sample_count);

        // The same bytes from a stream that cannot tell its size.
        ovix::IFile* sizeless = tag_test::NewSizelessFile(bytes);
        Collection c2;
        const Outputs o2 = Read(sizeless, c2.get());
        sizeless->Release();
        EXPECT_EQ(o2.result, 0u) << name;
        EXPECT_EQ(tag_test::Dump(c2.get()), tag_test::Dump(reference.get())) << name;
        EXPECT_EQ(o2.length, expected.length);
    }
}

}  // namespace

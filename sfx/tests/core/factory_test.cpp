// The factory: registry keys, formats with extensions and signatures,
// sources, codecs, drivers, class descriptors and tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/cfactory.h"
#include "core/registry_keys.h"
#include "core/services.h"
#include "core_test_support.h"
#include "oxalib/file.h"

namespace sfx_core_test {
namespace {

namespace sfxcore = ::ovix::sfx::core;

// A stream file over a few bytes that counts its reads.
class FakeFile : public ovix::IFile {
public:
    FakeFile(std::string name, std::string data) : name_(std::move(name)), data_(std::move(data)) {}
    // The tests own these files as locals, so the reference calls answer fixed numbers and nothing
    // is deleted.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    uint32_t Open(const void*, const char*, uint32_t) override { return 0; }
    int32_t Close() override { return 0; }
    // Returns fewer bytes than asked for near the end: "RI" read with a length of 4 gives 2. The
    // inner minimum keeps the subtraction from wrapping when pos lies past the end, as with size 4
    // and pos 9, where it leaves 0.
    uint32_t Read(void* buffer, uint32_t length) override {
        ++reads;
        const uint64_t n =
            std::min<uint64_t>(length, data_.size() - std::min<uint64_t>(pos, data_.size()));
        std::memcpy(buffer, data_.data() + pos, n);
        pos += n;
        return static_cast<uint32_t>(n);
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t GetMemory(void**, int64_t*) override { return 7; }
    bool Seek(int64_t offset, int32_t origin) override {
        // Only absolute positions are taken. One past the end is accepted too, and reads from
        // there return 0 bytes.
        if (origin != ovix::kSeekBegin || offset < 0) return false;
        pos = static_cast<uint64_t>(offset);
        return true;
    }
    int64_t Tell() override { return static_cast<int64_t>(pos); }
    bool Truncate(int64_t) override { return false; }
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
    const char* GetName() override { return name_.c_str(); }
    uint32_t GetNameLength() override { return static_cast<uint32_t>(name_.size()); }
    void* GetHandle() override { return nullptr; }
    int64_t GetTime() override { return 0; }
    int32_t GetError() override { return 0; }
    void ClearError() override {}
    bool IsOpen() override { return true; }
    bool IsEof() override { return pos >= data_.size(); }
    bool IsSeekable() override { return true; }
    bool CanWrite() override { return false; }
    bool IsRemote() override { return false; }

    // Both are public so that a test can set a starting position and afterwards see whether the
    // file was touched.
    int reads = 0;
    uint64_t pos = 0;

private:
    std::string name_;
    std::string data_;
};

// Packs a four-character literal with its first character in the lowest byte, so "RIFF" becomes
// 0x46464952. The array bound of 5 counts the terminator, which is why shorter signatures are
// written with explicit zeros. The casts through uint8_t stop a character of 0x80 or more from
// spreading its sign over the other bytes.
uint32_t Id(const char (&bytes)[5]) {
    return uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 |
           uint32_t(uint8_t(bytes[2])) << 16 | uint32_t(uint8_t(bytes[3])) << 24;
}

// Each test runs against a freshly started library. That library is a member of the fixture, so it
// closes after the locals of the test body are gone. A test that registers a local fake must
// therefore unregister it before it ends, or the close would release a destroyed object.
class FactoryTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running with a null factory.
        ASSERT_EQ(lib.answer, 0u);
        factory = lib.Factory();
        ASSERT_NE(factory, nullptr);
    }
    // Hands a new reference to the factory, as a registering caller does.
    engine::IStreamFormatFactory* Ref(FakeFormatFactory& f) {
        // Needed for RegisterFormat, which takes over the reference it is given. RegisterExtension
        // and RegisterFormatId add their own, so they get the plain address.
        f.AddRef();
        return &f;
    }

    StartedLibrary lib;
    engine::IFactory* factory = nullptr;
};

// Two names with equal keys share one registry entry, so these comparisons settle which names
// collide.
TEST(RegistryKeys, CaseAndLengthRules) {
    EXPECT_EQ(sfxcore::NameKey("FMT<flac>"), sfxcore::NameKey("fmt<FLAC>"));
    // A space counts like any other character.
    EXPECT_NE(sfxcore::NameKey("FMT<flac>"), sfxcore::NameKey("FMT<flac >"));
    // Only ASCII letters fold.
    EXPECT_NE(sfxcore::NameKey("FMT<\xe9>"), sfxcore::NameKey("FMT<\xc9>"));
    const std::string a64(64, 'a');
    // Name keys stop after 64 characters, so whatever follows the 64 letters makes no difference.
    EXPECT_EQ(sfxcore::NameKey((a64 + "x").c_str()), sfxcore::NameKey((a64 + "YZ").c_str()));
    // With 63 letters against 64 the last one still counts.
    EXPECT_NE(sfxcore::NameKey(a64.substr(0, 63).c_str()), sfxcore::NameKey(a64.c_str()));
    // Extension keys stop after 16 characters: the Q and the z are the seventeenth and are
    // ignored.
    EXPECT_EQ(sfxcore::ExtensionKey("abcdefghijklmnopQ"),
              sfxcore::ExtensionKey("ABCDEFGHIJKLMNOPz"));
    // The sixteenth character still belongs to the key.
    EXPECT_NE(sfxcore::ExtensionKey("abcdefghijklmno"), sfxcore::ExtensionKey("abcdefghijklmnoq"));

    // The extension follows the last dot of the last path component and keeps its case. A dot in a
    // folder name does not count, nor does one that starts or ends the file name.
    struct Case {
        const char* name;
        const char* extension;
    } cases[] = {
        {"track.flac", "flac"},
        {"/m/a.b/track.MP3", "MP3"},
        {"dir.d/track", ""},
        {".flac", ""},
        {"a.", ""},
        {"a", ""},
        {"ab.c", "c"},
        {"x.tar.gz", "gz"},
    };
    for (const Case& c : cases) EXPECT_EQ(sfxcore::FileExtension(c.name), c.extension) << c.name;

    // The accepted names begin, in either case and after an optional "lib", with "plugin" or
    // "format", and have ".so" at the end or before a version number. So "myplugin.so" fails
    // because the word is not at the start, and "form.so" because it is incomplete.
    struct Plugin {
        const char* name;
        bool qualifies;
    } plugins[] = {
        {"PluginEq.so", true},  {"libFormatX.1.so", true},  {"formats.so", true},
        {"libplugin.so", true}, {"LIBPLUGIN_a.so.2", true}, {"myplugin.so", false},
        {"plugin.txt", false},  {"libplugin.dylib", false}, {"form.so", false},
        {"plugin", false},
    };
    for (const Plugin& p : plugins)
        EXPECT_EQ(sfxcore::IsPluginFileName(p.name), p.qualifies) << p.name;
}

TEST_F(FactoryTest, BuiltinSourcesAndDrivers) {
    // The last key differs from the first only in case: source names fold as format names do.
    for (const char* key : {"SRC<file>", "SRC<IFile>", "SRC<filell>", "src<FILE>"})
        EXPECT_NE(factory->FindSource(key), nullptr) << key;
    // The two keys lead to separate factories, not to one under two names.
    EXPECT_NE(factory->FindSource("SRC<file>"), factory->FindSource("SRC<filell>"));
    EXPECT_EQ(factory->FindSource("SRC<url>"), nullptr);
    EXPECT_EQ(factory->FindSource(nullptr), nullptr);

    EXPECT_NE(factory->FindDriver("DRV<default>", engine::kDriverOutput), nullptr);
    EXPECT_NE(factory->FindDriver("DRV<default>", engine::kDriverInput), nullptr);
    EXPECT_NE(factory->FindDriver("DRV<file>", engine::kDriverOutput), nullptr);
    // The file driver exists for output only, whereas the default one answers in both directions.
    EXPECT_EQ(factory->FindDriver("DRV<file>", engine::kDriverInput), nullptr);
    // Driver keys match exactly.
    EXPECT_EQ(factory->FindDriver("drv<default>", engine::kDriverOutput), nullptr);
    // A direction of 2 finds nothing, even under a key that both directions know.
    EXPECT_EQ(factory->FindDriver("DRV<default>", 2), nullptr);
    // The built-in driver factories answer their fixed values.
    engine::IDriverFactory* driver = factory->FindDriver("DRV<file>", engine::kDriverOutput);
    EXPECT_EQ(driver->GetExtension(), nullptr);
    EXPECT_EQ(driver->Configure(nullptr, 0), 7u);
}

TEST_F(FactoryTest, FormatsMatchWithoutCase) {
    FakeFormatFactory flac;
    // The fake starts at 1, Ref makes it 2, and the entry takes over that second reference without
    // adding one.
    ASSERT_EQ(factory->RegisterFormat("FMT<flac>", Ref(flac)), 0u);
    EXPECT_EQ(factory->FindFormat("fmt<FLAC>"), &flac);
    EXPECT_EQ(factory->FindFormat("FMT<fla>"), nullptr);
    EXPECT_EQ(factory->FindFormat(nullptr), nullptr);
    // A refused call must not take over a reference. The fake is passed without Ref here, and the
    // count of 2 below would show a change.
    EXPECT_EQ(factory->RegisterFormat(nullptr, &flac), 3u);
    EXPECT_EQ(factory->RegisterFormat("FMT<x>", nullptr), 3u);
    EXPECT_EQ(flac.count.load(), 2);
    ASSERT_EQ(factory->UnregisterFormat("FMT<FLAC>", nullptr), 0u);
    EXPECT_EQ(flac.count.load(), 1);
}

TEST_F(FactoryTest, ReplacingAFormatDropsItsExtensionsAndSignatures) {
    FakeFormatFactory first, second;
    ASSERT_EQ(factory->RegisterFormat("FMT<wav>", Ref(first)), 0u);
    ASSERT_EQ(factory->RegisterExtension("WAV", &first), 0u);
    const uint32_t riff = Id("RIFF");
    ASSERT_EQ(factory->RegisterFormatId(&riff, &first), 0u);
    EXPECT_EQ(first.count.load(), 4);  // the caller's, the format entry's, two own references

    // Replacing the entry gives back three references at once, those of the name, the extension
    // and the signature, which takes the count from 4 to 1.
    ASSERT_EQ(factory->RegisterFormat("FMT<wav>", Ref(second)), 0u);
    EXPECT_EQ(first.count.load(), 1);
    EXPECT_EQ(factory->FindFormat("FMT<wav>"), &second);
    // The new factory does not inherit the old one's extension or signature; it would have to
    // register its own.
    EXPECT_EQ(factory->FindFormatByExtension("wav"), nullptr);
    EXPECT_EQ(factory->FindFormatById(&riff), nullptr);
    EXPECT_EQ(factory->UnregisterFormat("FMT<wav>", nullptr), 0u);
    EXPECT_EQ(second.count.load(), 1);
}

TEST_F(FactoryTest, ExtensionsKeepTheLastFactory) {
    FakeFormatFactory a, b;
    // No Ref here: the registry adds its own reference and drops it when the extension passes to
    // another factory, so a goes from 1 to 2 and back to 1.
    ASSERT_EQ(factory->RegisterExtension("flac", &a), 0u);
    ASSERT_EQ(factory->RegisterExtension("FLAC", &b), 0u);
    EXPECT_EQ(a.count.load(), 1);
    EXPECT_EQ(b.count.load(), 2);
    EXPECT_EQ(factory->FindFormatByExtension("Flac"), &b);
    // Sixteen characters make the key.
    ASSERT_EQ(factory->RegisterExtension("abcdefghijklmnop1", &a), 0u);
    // Found although the seventeenth character differs from the registered one.
    EXPECT_EQ(factory->FindFormatByExtension("ABCDEFGHIJKLMNOP2"), &a);
    EXPECT_EQ(factory->RegisterExtension(nullptr, &a), 3u);
    EXPECT_EQ(factory->RegisterExtension("x", nullptr), 3u);
    EXPECT_EQ(factory->FindFormatByExtension(nullptr), nullptr);
    // Unregistering by factory alone removes its extensions too.
    EXPECT_EQ(factory->UnregisterFormat(nullptr, &a), 0u);
    EXPECT_EQ(factory->FindFormatByExtension("abcdefghijklmnop"), nullptr);
    EXPECT_EQ(a.count.load(), 1);
    EXPECT_EQ(factory->UnregisterFormat(nullptr, &b), 0u);
    EXPECT_EQ(b.count.load(), 1);
}

TEST_F(FactoryTest, UnregisterAnswers) {
    FakeFormatFactory a, b;
    ASSERT_EQ(factory->RegisterFormat("FMT<a>", Ref(a)), 0u);
    // The answers tell the cases apart: 3 when neither name nor factory is given, 8 for a name
    // that is not registered, and 3 again for a name held by a different factory.
    EXPECT_EQ(factory->UnregisterFormat(nullptr, nullptr), 3u);
    EXPECT_EQ(factory->UnregisterFormat("FMT<none>", nullptr), 8u);
    EXPECT_EQ(factory->UnregisterFormat("FMT<a>", &b), 3u);
    // The mismatched call above must leave the entry in place.
    EXPECT_EQ(factory->FindFormat("FMT<a>"), &a);
    EXPECT_EQ(factory->UnregisterFormat("FMT<a>", &a), 0u);
    EXPECT_EQ(factory->FindFormat("FMT<a>"), nullptr);
    EXPECT_EQ(a.count.load(), 1);
}

TEST_F(FactoryTest, AFactoryUnderSeveralNamesLosesOnlyTheNamedEntry) {
    FakeFormatFactory multi;
    // Three names need three handed-over references, which brings the count to 4 with the fake's
    // own.
    ASSERT_EQ(factory->RegisterFormat("FMT<multi>", Ref(multi)), 0u);
    ASSERT_EQ(factory->RegisterFormat("FMT<aac>", Ref(multi)), 0u);
    ASSERT_EQ(factory->RegisterFormat("FMT<tta>", Ref(multi)), 0u);
    ASSERT_EQ(factory->UnregisterFormat("FMT<aac>", nullptr), 0u);
    EXPECT_EQ(factory->FindFormat("FMT<aac>"), nullptr);
    EXPECT_EQ(factory->FindFormat("FMT<multi>"), &multi);
    EXPECT_EQ(factory->FindFormat("FMT<tta>"), &multi);
    EXPECT_EQ(multi.count.load(), 3);
    // Replacing one name keeps the others and the references balanced.
    FakeFormatFactory tta;
    ASSERT_EQ(factory->RegisterFormat("FMT<tta>", Ref(tta)), 0u);
    EXPECT_EQ(factory->FindFormat("FMT<multi>"), &multi);
    // What remains is the fake's own reference and that of "FMT<multi>".
    EXPECT_EQ(multi.count.load(), 2);
    // By factory alone, one of its names goes at a time.
    EXPECT_EQ(factory->UnregisterFormat(nullptr, &multi), 0u);
    EXPECT_EQ(factory->UnregisterFormat(nullptr, &tta), 0u);
    EXPECT_EQ(multi.count.load(), 1);
    EXPECT_EQ(tta.count.load(), 1);
}

// The order of registrations matters here: longer signatures are added step by step, so that each
// lookup shows which length wins.
TEST_F(FactoryTest, FormatOfAFile) {
    FakeFormatFactory flac, riff3, ri2;
    ASSERT_EQ(factory->RegisterExtension("FLAC", &flac), 0u);
    // A signature shorter than four bytes has zeros in its upper bytes, and matches on the leading
    // bytes alone.
    const uint32_t three = Id("RIF\0");
    const uint32_t two = Id("RI\0\0");
    ASSERT_EQ(factory->RegisterFormatId(&three, &riff3), 0u);

    FakeFile track("/music/track.flac", "zzzz");
    // The content "zzzz" matches no signature, and the read count of 0 shows that the extension
    // alone decided.
    EXPECT_EQ(factory->FindFormatForFile(&track, 0), &flac);
    EXPECT_EQ(track.reads, 0);

    // No extension: the first bytes decide, with three bytes before two.
    for (const char* name : {"dir.d/track", ".flac", "a."}) {
        // "RIFX" is not registered as a whole, so the match comes from its first three bytes,
        // "RIF".
        FakeFile file(name, "RIFX....");
        // Starting away from 0 shows that the lookup reads from the beginning of the file: the
        // bytes at 5 are dots and would match nothing.
        file.pos = 5;
        EXPECT_EQ(factory->FindFormatForFile(&file, 0), &riff3) << name;
        EXPECT_EQ(file.pos, 5u);  // the position is restored
        EXPECT_EQ(factory->FindFormatForFile(&file, 1), nullptr) << name;
        EXPECT_EQ(file.reads, 1);  // flag bit 0: the file is never read
    }
    FakeFile other("noext", "RIQQ");
    // Only "RIF" is known so far, and "RIQ" differs from it.
    EXPECT_EQ(factory->FindFormatForFile(&other, 0), nullptr);
    ASSERT_EQ(factory->RegisterFormatId(&two, &ri2), 0u);
    // The three-byte try still fails, and the two bytes "RI" now match.
    EXPECT_EQ(factory->FindFormatForFile(&other, 0), &ri2);
    const uint32_t full = Id("RIQQ");
    ASSERT_EQ(factory->RegisterFormatId(&full, &flac), 0u);
    // A full four-byte match comes before the two-byte one, which is still registered.
    EXPECT_EQ(factory->FindFormatForFile(&other, 0), &flac);
    // An unknown extension falls back to the bytes too; a short file finds nothing.
    FakeFile unknown("x.zzz", "RIQQ");
    EXPECT_EQ(factory->FindFormatForFile(&unknown, 0), &flac);
    // Two bytes are too few to be looked up, although "RI" itself is a registered signature.
    FakeFile shorty("short", "RI");
    EXPECT_EQ(factory->FindFormatForFile(&shorty, 0), nullptr);
    EXPECT_EQ(factory->FindFormatForFile(nullptr, 0), nullptr);
    EXPECT_EQ(factory->FindFormatById(nullptr), nullptr);
    EXPECT_EQ(factory->RegisterFormatId(nullptr, &flac), 3u);
    // Unregistering by factory clears extensions and signatures together: flac holds one of each
    // and falls from 3 to 1.
    for (FakeFormatFactory* f : {&flac, &riff3, &ri2}) factory->UnregisterFormat(nullptr, f);
    EXPECT_EQ(flac.count.load(), 1);
    EXPECT_EQ(riff3.count.load(), 1);
    EXPECT_EQ(ri2.count.load(), 1);
}

// A codec factory and codecs that record their lives.
struct CodecLog {
    // The counts live outside the fakes because the fakes delete themselves and could not be asked
    // afterwards.
    int factories_destroyed = 0;
    int codecs_destroyed = 0;
};

class FakeCodec : public engine::ICodec {
public:
    // A setup_answer other than 0 makes the codec refuse its set-up, which is how the test reaches
    // the failure path of CreateCodec.
    FakeCodec(CodecLog& log, uint32_t setup_answer) : log_(log), setup_answer_(setup_answer) {}
    void Destroy() override {
        // Counted before the delete, since log_ is a member and is gone afterwards. Objects of
        // this class must come from new.
        ++log_.codecs_destroyed;
        delete this;
    }
    uint32_t Setup(const engine::SCodecSetup*, uint32_t size) override {
        // Only the size is checked and the record is never read, so a test may pass a pointer that
        // is no real set-up.
        EXPECT_EQ(size, 48u);
        return setup_answer_;
    }
    uint32_t IsFormatSupported(const engine::SAudioFormat*, engine::SAudioFormat*) override {
        return 0;
    }
    uint32_t GetInfo(void*, uint32_t) override { return 0; }
    uint32_t Decode(void*, const void*, uint32_t) override { return 0; }
    uint32_t Encode(void*, const void*, uint32_t) override { return 0; }

private:
    CodecLog& log_;
    uint32_t setup_answer_;
};

class FakeCodecFactory : public engine::ICodecFactory {
public:
    // The container name is kept as a pointer and must outlive the factory; the tests pass string
    // literals.
    FakeCodecFactory(CodecLog& log, const char* container, uint32_t id, uint32_t setup_answer)
        : log_(log), container_(container), id_(id), setup_answer_(setup_answer) {}
    void Destroy() override {
        ++log_.factories_destroyed;
        delete this;
    }
    const char* GetContainer() override { return container_; }
    uint32_t GetCodecId() override { return id_; }
    // The codec belongs to whoever asked for it and ends with its Destroy.
    engine::ICodec* CreateCodec() override { return new FakeCodec(log_, setup_answer_); }

private:
    CodecLog& log_;
    const char* container_;
    uint32_t id_;
    uint32_t setup_answer_;
};

TEST(FactoryCodecs, RegisterFindCreateAndTearDown) {
    // Declared outside the block so that the counts can still be read after the library has
    // closed.
    CodecLog log;
    {
        StartedLibrary lib;
        engine::IFactory* factory = lib.Factory();
        auto* alaw = new FakeCodecFactory(log, "WAV", 6, 0);
        // No key is passed: the table takes it from GetContainer and GetCodecId, and owns the
        // factory from here on.
        ASSERT_EQ(factory->RegisterCodec(alaw), 0u);
        EXPECT_EQ(factory->FindCodec("wav", 6), alaw);
        EXPECT_EQ(factory->FindCodec("WAV", 0x7fff), nullptr);
        EXPECT_EQ(factory->FindCodec(nullptr, 6), nullptr);
        EXPECT_EQ(factory->RegisterCodec(nullptr), 3u);

        // "Wav" and "WAV" are the same key without case, so this takes the place of the first
        // factory. Its codecs answer 5 to Setup.
        auto* replacement = new FakeCodecFactory(log, "Wav", 6, 5);
        ASSERT_EQ(factory->RegisterCodec(replacement), 0u);
        // The replaced factory is destroyed at once, so alaw must not be used after this point.
        EXPECT_EQ(log.factories_destroyed, 1);
        EXPECT_EQ(factory->FindCodec("WAV", 6), replacement);

        // Any pointer that is not null serves here, because the fake codec does not look behind
        // it.
        const engine::SCodecSetup* setup = reinterpret_cast<const engine::SCodecSetup*>(&log);
        EXPECT_EQ(engine::CreateCodec("WAV", 6, setup), nullptr);  // its set-up refuses
        // The caller gets only null from a refused set-up, so CreateCodec itself has to destroy
        // the codec.
        EXPECT_EQ(log.codecs_destroyed, 1);
        ASSERT_EQ(factory->RegisterCodec(new FakeCodecFactory(log, "AU", 27, 0)), 0u);
        engine::ICodec* codec = engine::CreateCodec("au", 27, setup);
        ASSERT_NE(codec, nullptr);
        codec->Destroy();
        EXPECT_EQ(engine::CreateCodec("au", 27, nullptr), nullptr);
        EXPECT_EQ(engine::CreateCodec("au", 28, setup), nullptr);
    }
    // One was destroyed by the replacement and two at the stop, the second WAV factory and the AU
    // one.
    EXPECT_EQ(log.factories_destroyed, 3);  // the stop destroys what the table owns
    EXPECT_EQ(engine::CreateCodec("au", 27, nullptr), nullptr);
}

class FakeDriverFactory : public engine::IDriverFactory {
public:
    uint32_t AddRef() override { return ++count; }
    // Reaching 0 deletes nothing, so a test can keep the fake as a local and read the count after
    // the library has let go of it.
    uint32_t Release() override { return --count; }
    engine::IDriver* Create() override { return nullptr; }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return 7; }
    int count = 1;
};

TEST(FactoryDrivers, ByDirectionAndReleasedAtTheStop) {
    FakeDriverFactory usb, usb2, upnp;
    {
        StartedLibrary lib;
        engine::IFactory* factory = lib.Factory();
        // The refused calls keep no reference, so the fake still has its first one for the
        // registration that succeeds.
        EXPECT_EQ(factory->RegisterDriver("DRV<usb>", &usb, 2), 3u);
        EXPECT_EQ(factory->RegisterDriver(nullptr, &usb, 1), 3u);
        EXPECT_EQ(factory->RegisterDriver("DRV<usb>", nullptr, 1), 3u);
        // The fake's only reference goes to the table without an AddRef, which is why the count
        // falls to 0 later, not to 1.
        ASSERT_EQ(factory->RegisterDriver("DRV<usb>", &usb, 1), 0u);
        ASSERT_EQ(factory->RegisterDriver("DRV<upnp>", &upnp, 1), 0u);
        EXPECT_EQ(factory->FindDriver("DRV<usb>", 1), &usb);
        EXPECT_EQ(factory->FindDriver("DRV<USB>", 1), nullptr);
        // The direction is part of the key: the same name is unknown under the other one.
        EXPECT_EQ(factory->FindDriver("DRV<usb>", 0), nullptr);
        ASSERT_EQ(factory->RegisterDriver("DRV<usb>", &usb2, 1), 0u);
        EXPECT_EQ(usb.count, 0);  // the replaced entry's reference is released
        EXPECT_EQ(factory->FindDriver("DRV<usb>", 1), &usb2);
    }
    // The stop releases the entries that are still registered, one reference each.
    EXPECT_EQ(usb2.count, 0);
    EXPECT_EQ(upnp.count, 0);
}

class FakeClassObject : public engine::IClassObject {
public:
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    uint32_t CreateInstance(const ovix::SIdRecord* id, void** out) override {
        // Refused ids are counted as well, so the test can tell whether the object was asked at
        // all.
        ++creations;
        *out = this;
        // Any other id is answered with 9, after out has already been set.
        return id->class_id == 0x5151 ? 0 : 9;
    }
    std::atomic<int> count{1};
    int creations = 0;
};

TEST(FactoryClasses, Descriptors) {
    FakeClassObject object;
    {
        StartedLibrary lib;
        engine::IFactory* factory = lib.Factory();
        engine::SClassDescriptor d{};
        d.interface_id = 0x5151;
        d.version = 1;
        d.family = engine::kEngineFamily;
        d.class_object = &object;
        // A recognisable fill lets the enumeration callback check that the data came through the
        // store.
        std::memset(d.data, 0x42, sizeof(d.data));
        // The record size must be 216; one byte less is refused.
        EXPECT_EQ(factory->RegisterDescriptor(&d, 215), 3u);
        EXPECT_EQ(factory->RegisterDescriptor(nullptr, 216), 3u);
        engine::SClassDescriptor zero = d;
        // A descriptor whose three id fields are all zero is refused, even with a class object.
        zero.interface_id = zero.version = zero.family = 0;
        EXPECT_EQ(factory->RegisterDescriptor(&zero, 216), 3u);
        engine::SClassDescriptor no_object = d;
        no_object.class_object = nullptr;
        EXPECT_EQ(factory->RegisterDescriptor(&no_object, 216), 3u);

        object.AddRef();  // the store takes over a reference
        ASSERT_EQ(factory->RegisterDescriptor(&d, 216), 0u);
        // A duplicate is refused and the first entry stays, unlike formats, codecs and drivers,
        // where the later registration wins.
        EXPECT_EQ(factory->RegisterDescriptor(&d, 216), 5u);

        // Object creation reaches the class object for ids outside the fixed table.
        const ovix::SIdRecord id{0x5151, 1, engine::kEngineFamily};
        void* out = nullptr;
        EXPECT_EQ(factory->QueryInterface(&id, &out), 0u);
        EXPECT_EQ(out, &object);
        const ovix::SIdRecord other_version{0x5151, 2, engine::kEngineFamily};
        // The version takes part in the match, so version 2 finds nothing and the class object is
        // not asked; the creation count stays at 1.
        EXPECT_EQ(engine::ILibrary::QueryInterface(&other_version, &out), 8u);
        EXPECT_EQ(object.creations, 1);

        engine::SClassDescriptor d2 = d;
        d2.interface_id = 0x6262;
        // The same object now stands behind two descriptors, and each entry needs a reference of
        // its own.
        object.AddRef();
        ASSERT_EQ(factory->RegisterDescriptor(&d2, 216), 0u);
        struct Walk {
            int calls = 0;
            // The number of calls the callback answers with 1. The default of 100 is far above the
            // two entries, so the walk reaches the end.
            uint32_t answer_after = 100;
        } walk;
        // The lambda captures nothing so that it can serve as a plain function pointer; its state
        // travels through user.
        auto callback = [](const engine::SClassDescriptor* desc, uint32_t size,
                           void* user) -> uint32_t {
            auto* w = static_cast<Walk*>(user);
            EXPECT_EQ(size, 216u);
            EXPECT_EQ(desc->data[195], 0x42);
            // Answering 1 continues the walk and 0 ends it.
            return ++w->calls <= static_cast<int>(w->answer_after) ? 1u : 0u;
        };
        // The result counts the entries that the callback answered with 1, here both.
        EXPECT_EQ(factory->EnumerateDescriptors(callback, &walk), 2u);
        walk = Walk{0, 0};
        // With answer_after at 0 the first call already answers 0. The walk ends after one call,
        // and the entry that ended it is not counted.
        EXPECT_EQ(factory->EnumerateDescriptors(callback, &walk), 0u);
        EXPECT_EQ(walk.calls, 1);
        EXPECT_EQ(factory->EnumerateDescriptors(nullptr, &walk), 0u);

        engine::SClassDescriptor unknown = d;
        unknown.interface_id = 0x7373;
        EXPECT_EQ(factory->UnregisterDescriptor(&unknown), 8u);
        EXPECT_EQ(factory->UnregisterDescriptor(&zero), 3u);
        // The fake's own reference and one for each descriptor; the refused registrations above
        // took none.
        EXPECT_EQ(object.count.load(), 3);
        EXPECT_EQ(factory->UnregisterDescriptor(&d), 0u);
        EXPECT_EQ(object.count.load(), 2);  // the store's reference went with it
    }
    EXPECT_EQ(object.count.load(), 1);  // the stop released the other one
}

TEST(FactoryTearDown, ReleasesEverything) {
    FakeFormatFactory fmt;
    FakeDriverFactory drv;
    {
        StartedLibrary lib;
        engine::IFactory* factory = lib.Factory();
        fmt.AddRef();
        ASSERT_EQ(factory->RegisterFormat("FMT<x>", &fmt), 0u);
        fmt.AddRef();
        ASSERT_EQ(factory->RegisterFormat("FMT<y>", &fmt), 0u);
        ASSERT_EQ(factory->RegisterExtension("x", &fmt), 0u);
        const uint32_t sig = 0x11223344;
        ASSERT_EQ(factory->RegisterFormatId(&sig, &fmt), 0u);
        drv.AddRef();
        ASSERT_EQ(factory->RegisterDriver("DRV<x>", &drv, 0), 0u);
        // The fake's own reference, two handed over with the names, and one each that the
        // extension and the signature added.
        EXPECT_EQ(fmt.count.load(), 5);
    }
    // The stop gives back all four references of the registry, whichever table held them.
    EXPECT_EQ(fmt.count.load(), 1);
    EXPECT_EQ(drv.count, 1);
}

TEST_F(FactoryTest, ConcurrentRegistrationAndLookup) {
    constexpr int kThreads = 4, kRounds = 400;
    // Built at full size, because the atomic counters make the elements impossible to copy or
    // move.
    std::vector<FakeFormatFactory> formats(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own name, extension and factory, so its lookups must find its
            // own entry whatever the others do meanwhile.
            const std::string name = "FMT<t" + std::to_string(t) + ">";
            const std::string ext = "e" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                // Every round replaces the thread's entry from the round before. One reference
                // goes in and the older one comes back, so a single lost release in 400 rounds
                // would show in the final count.
                formats[t].AddRef();
                ASSERT_EQ(factory->RegisterFormat(name.c_str(), &formats[t]), 0u);
                ASSERT_EQ(factory->RegisterExtension(ext.c_str(), &formats[t]), 0u);
                EXPECT_EQ(factory->FindFormat(name.c_str()), &formats[t]);
                EXPECT_EQ(factory->FindFormatByExtension(ext.c_str()), &formats[t]);
                EXPECT_NE(factory->FindSource("SRC<file>"), nullptr);
            }
        });
    // All threads must have ended before the counts are read and before the factories go out of
    // scope.
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(formats[t].count.load(), 3);  // own, the format entry, the extension
        // Drops the name and the extension together while the factories still exist, since the
        // library closes only after this body.
        factory->UnregisterFormat(nullptr, &formats[t]);
        EXPECT_EQ(formats[t].count.load(), 1);
    }
}

}  // namespace
}  // namespace sfx_core_test

// Shared pieces of the stream-format tests: a private temporary folder,
// running the reference tools, stream files over files and memory, a factory
// registry stand-in that records what formats ask of it, the WAVE files and
// damaged copies the tests feed the formats, and the checks every format
// answers alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins_table.h"
#include "kestrov/testing.h"
#include "oxalib/file.h"
#include "sfx/factory.h"
#include "sfx/library.h"
#include "sfx/stream_format.h"
#include "sfx/tag_collection.h"

namespace format_test {

using namespace ovix::OVIX_SFX_NS;

using kestrov::testing::TempDir;

// 32-bit signed integer samples and what each build delivers for them, the
// values worked out with Python's fractions: the 64-bit build s x 2^-31, the
// 32-bit build (s >> 8) x 2^-23, both exact in their types.
struct Integer32Case {
    uint32_t stored;  // the sample's bits
    float narrow;
    double wide;
};
inline constexpr Integer32Case kInteger32Cases[] = {
    {0x00000000u, 0x0p+0f, 0x0p+0},
    {0x00000001u, 0x0p+0f, 0x1p-31},
    {0x000000FFu, 0x0p+0f, 0x1.fep-24},
    {0x00000100u, 0x1p-23f, 0x1p-23},
    {0x000001FFu, 0x1p-23f, 0x1.ffp-23},
    {0xFFFFFFFFu, -0x1p-23f, -0x1p-31},
    {0xFFFFFF00u, -0x1p-23f, -0x1p-23},
    {0xFFFFFEFFu, -0x1p-22f, -0x1.01p-23},
    {0x7FFFFFFFu, 0x1.fffffcp-1f, 0x1.fffffffcp-1},
    {0x80000000u, -0x1p+0f, -0x1p+0},
    {0x12345678u, 0x1.23456p-3f, 0x1.2345678p-3},
    {0xEDCBA988u, -0x1.23457p-3f, -0x1.2345678p-3},
};
inline double Integer32Delivered(const Integer32Case& c) { return kWideBuild ? c.wide : c.narrow; }

// Runs a program found on PATH with the arguments; true when it exits with 0.
inline bool RunTool(const std::vector<std::string>& args) { return kestrov::testing::Run(args); }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    return kestrov::testing::ReadFile(path);
}
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return kestrov::testing::WriteFile(path, bytes);
}

// The runs of reference tools that write a set of fixture files, each a
// command line.
using ToolRuns = std::vector<std::vector<std::string>>;

// Fixture files the reference tools make, made once for every test process of
// the build (kestrov::testing::SharedFixtures): `runs(folder)` writes them into
// `folder`, and the set is found again by `name`, the runs written without the
// folder, and the contents of `inputs` (the scripts and tools they run).
// `made`, when given, checks a finished set, for a tool that answers 0 even
// when it refuses. The folder, or empty when a run or the check failed.
std::string MakeToolFixtures(const std::string& name,
                             const std::function<ToolRuns(const std::string& folder)>& runs,
                             const std::vector<std::string>& inputs = {},
                             const std::function<bool(const std::string& folder)>& made = nullptr);

// The sox run that writes `seconds` of a 440 Hz sine to `wav` (with pink noise
// beside it in stereo), `gain` dB, in repeatable mode so that every run writes
// the same file; `type`, when given, is the output type (e.g. "wavpcm").
std::vector<std::string> SoxToneRun(const std::string& wav, uint32_t rate, uint32_t channels,
                                    uint32_t bits, const char* seconds, const char* gain,
                                    const char* type = nullptr);

// A format test's table of fixtures, each a WAVE file and its encoding that
// the reference tools make, named for the fixture ("<name>.wav" and
// "<name><extension>"): a fixture is made by MakeToolFixtures, in a set of its
// own, when a test first asks for it. `Fixture` has a `name` and the paths
// `wav` and `encoded`, which the table sets.
template <class Fixture>
class ToolFixtureTable {
public:
    // The runs that make fixture `f` as `wav` and `encoded`.
    using Runs = std::function<ToolRuns(const Fixture& f, const std::string& wav,
                                        const std::string& encoded)>;
    // Checks a made encoding, for an encoder that answers 0 even when it refuses.
    using Check = std::function<bool(const std::string& encoded)>;

    ToolFixtureTable(std::string set, std::string extension, std::vector<Fixture> fixtures,
                     Runs runs, std::vector<std::string> inputs = {}, Check made = nullptr)
        : set_(std::move(set)),
          extension_(std::move(extension)),
          fixtures_(std::move(fixtures)),
          runs_(std::move(runs)),
          inputs_(std::move(inputs)),
          made_(std::move(made)) {}

    // The named fixture, made when not made yet (a failure is reported, and
    // leaves its paths empty).
    const Fixture& Get(const char* name) {
        for (Fixture& f : fixtures_) {
            if (std::strcmp(f.name, name) != 0) continue;
            if (f.encoded.empty()) Make(f);
            return f;
        }
        ADD_FAILURE() << "no fixture " << name << " in " << set_;
        return fixtures_.front();
    }

private:
    void Make(Fixture& f) {
        const auto runs = [&](const std::string& folder) {
            return runs_(f, Path(folder, f, ".wav"), Path(folder, f, extension_));
        };
        const auto made = [&](const std::string& folder) {
            return !made_ || made_(Path(folder, f, extension_));
        };
        const std::string folder = MakeToolFixtures(set_ + "-" + f.name, runs, inputs_, made);
        ASSERT_FALSE(folder.empty()) << f.name;
        f.wav = Path(folder, f, ".wav");
        f.encoded = Path(folder, f, extension_);
    }
    static std::string Path(const std::string& folder, const Fixture& f,
                            const std::string& extension) {
        return folder + "/" + f.name + extension;
    }

    std::string set_, extension_;
    std::vector<Fixture> fixtures_;
    Runs runs_;
    std::vector<std::string> inputs_;
    Check made_;
};

// An open seekable stream file over a path (null when it cannot be opened).
ovix::IFile* OpenPath(const std::string& path, const char* mode = "rb");
// An open stream file over bytes (not copied; they must outlive it). An
// unseekable one is read straight through, as a live stream is.
ovix::IFile* OpenMemory(std::vector<uint8_t>& bytes, bool seekable = true);

// Opens a stream on a path or, with `file` set, on the caller's open file
// ("SRC<IFile>"), with the open flags; the answer of Open. An open stream
// owns the file reference it was handed and gives it back when the open
// fails: the caller keeps a reference of its own either way.
uint32_t OpenStream(IStreamFormat* stream, const std::string& path, uint32_t flags = 0,
                    ovix::IFile* file = nullptr);

// The registry stand-in: sources, registrations, the back-end, the export
// table and tag collections as a test sets them up.
class FakeRegistry final : public IFactory {
public:
    struct Call {
        std::string what;  // "extension", "signature", "format"
        std::string key;   // the text, or the signature as 8 hex digits
    };
    struct LogLine {
        uint32_t level;
        std::string text;
    };

    FakeRegistry();
    ~FakeRegistry() override;

    // What the registry answers.
    ovix::IFileFactory* source = nullptr;  // for "SRC<file>" (owned: released at the end)
    bool giveBackend = true;
    uint32_t backendRefusal = 7;
    bool giveTags = true;
    const SLibraryEntry* exportTable = nullptr;
    uint32_t formatAnswer = 0;  // answer of RegisterFormat

    std::vector<Call> calls;
    std::vector<LogLine> lines;
    std::vector<IStreamFormatFactory*> held;  // references taken by registrations
    int backendsDestroyed = 0;

    uint32_t RegisterFormat(const char* name, IStreamFormatFactory* factory) override;
    uint32_t UnregisterFormat(const char*, IStreamFormatFactory*) override { return 7; }
    IStreamFormatFactory* FindFormat(const char*) override { return nullptr; }
    IStreamFormatFactory* FindFormatForFile(ovix::IFile*, uint32_t) override { return nullptr; }
    uint32_t RegisterExtension(const char* extension, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatByExtension(const char*) override { return nullptr; }
    uint32_t RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) override;
    IStreamFormatFactory* FindFormatById(const uint32_t*) override { return nullptr; }
    uint32_t RegisterSource(const char*, ovix::IFileFactory*) override { return 7; }
    ovix::IFileFactory* FindSource(const char* name) override;
    uint32_t RegisterCodec(ICodecFactory*) override { return 7; }
    ICodecFactory* FindCodec(const char*, uint32_t) override { return nullptr; }
    uint32_t RegisterDriver(const char*, IDriverFactory*, uint32_t) override { return 7; }
    IDriverFactory* FindDriver(const char*, uint32_t) override { return nullptr; }
    uint32_t QueryInterface(const ovix::SIdRecord* id, void** out) override;
    uint32_t RegisterDescriptor(const SClassDescriptor*, uint32_t) override { return 7; }
    uint32_t UnregisterDescriptor(const SClassDescriptor*) override { return 7; }
    uint32_t EnumerateDescriptors(DescriptorCallback, void*) override { return 0; }
};

// The export table a plug-in start finds the engine's tag reader in.
extern const SLibraryEntry kReadTagsExports[];

// Starts a plug-in against a new registry that offers the tag reader (the
// start must succeed). The caller closes the plug-in, then deletes the
// registry.
FakeRegistry* StartPluginWithTagReader(uint32_t (*init)(const SPluginInit* init, uint32_t size));

// What a format plug-in's registration does: its entries, the registry calls
// in order ("extension:KEY", "signature:hex", "format:FMT<..>"), the log lines,
// and the name of the formats its factory makes. `needsReadTags`: the plug-in
// refuses to start without the engine's tag reader.
struct SPluginRegistration {
    uint32_t (*init)(const SPluginInit* init, uint32_t size) = nullptr;
    void (*close)() = nullptr;
    std::vector<std::string> calls;
    std::string startedLine;  // level 3
    std::string failedLine;   // when the registry refuses the format
    std::string formatName;
    bool needsReadTags = false;
    SPluginInit init_record{};  // the setup record handed to init (its factory is set here)
};

// Starts and closes the plug-in against fresh registries: one that accepts,
// one that refuses the format (1), one without the tag reader (7, when
// needed), one without a back-end (its refusal code), and none at all (4).
void ExpectPluginRegistration(const SPluginRegistration& expected);

// Starts the library with what `wire` puts into the built-in table (beside
// a stand-in for the OS interface, the tag area's parts and the export table
// format plug-ins find the tag reader in) and `error` as its error callback; closes
// it and puts the table back when it goes. There is one library per process:
// one at a time.
class ScopedLibrary {
public:
    explicit ScopedLibrary(const std::function<void(SEngineBuiltins&)>& wire,
                           ErrorCallback error = nullptr);
    // The tag area's parts alone: for a format that adds its tags through the
    // engine's exported tag entries.
    ScopedLibrary() : ScopedLibrary([](SEngineBuiltins&) {}) {}
    ~ScopedLibrary();
    ScopedLibrary(const ScopedLibrary&) = delete;
    ScopedLibrary& operator=(const ScopedLibrary&) = delete;

    bool ok() const { return started_; }
    // The started library's factory (null when it did not start).
    IFactory* Registry() const;

private:
    SEngineBuiltins saved_{};
    bool started_ = false;
};

// A test of one stream format: the registry its formats are made with, and
// the formats and stream files a test opens, released when it ends (the
// formats first).
class StreamFormatTest : public ::testing::Test {
protected:
    // Opens `format` over `file` with `request` (whose source becomes the
    // file) and keeps both. The test keeps a file reference of its own: an
    // opened format takes over one, a failed Open gives it back. Answers Open.
    uint32_t OpenKept(IStreamFormat* format, ovix::IFile* file, SStreamFormatRequest request);
    void ReleaseKept();
    void TearDown() override { ReleaseKept(); }

    FakeRegistry registry;
    std::vector<IStreamFormat*> formats_;
    std::vector<ovix::IFile*> files_;
};

// Everything a format tells of its stream (kInfoAll).
SStreamFormatInfo Info(IStreamFormat* format);

// Delivered bytes as samples of type T (a trailing partial sample left out).
template <typename T>
std::vector<T> SamplesAs(const std::vector<uint8_t>& bytes) {
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}
// Delivered float samples of `bits` (64, else 32) as doubles.
std::vector<double> FloatSamples(const std::vector<uint8_t>& bytes, uint32_t bits);

// The text of a tag item, "<none>" when there is none or it is not text.
std::string TagText(ITagCollection* tags, const char* key);

// Interleaved 16-bit tones: channel c a 60 Hz sine of amplitude 3000 (c + 1),
// so that the channel order can be told apart; low enough for a band-limited
// LFE channel.
std::vector<int16_t> ChannelTones(uint32_t frames, uint32_t channels, uint32_t rate);

// Writes interleaved 16-bit samples as a WAVE file: the plain PCM header up to
// two channels, the extensible one with the default channel mask above.
bool WriteWave16(const std::string& path, const std::vector<int16_t>& pcm, uint32_t channels,
                 uint32_t rate);

// The Ogg page checksum (polynomial 0x04C11DB7, no reflection, start 0).
uint32_t OggCrc(const uint8_t* data, size_t n);
// Sets the granule position of an Ogg file's last page (checksum renewed);
// false when the bytes hold no whole last page.
bool SetLastGranule(std::vector<uint8_t>& ogg, int64_t granule);
// A copy of an Ogg file whose first stream's third packet (a Vorbis setup
// header) has one to three bytes after its type and name flipped, set or
// cleared, the checksums of its pages made right; empty when the file has no
// such packet.
std::vector<uint8_t> MutatedSetupHeader(const std::vector<uint8_t>& ogg, std::mt19937& rng);

// Round `round` of damaging a file: every third round cuts it short, the
// others flip 1 to `maxFlips` bits, within its first `headerBytes` bytes
// (rounds 1, 4, 7, ...) or anywhere. The draws from `rng` come in a fixed
// order, so a seed always gives the same files.
std::vector<uint8_t> DamagedCopy(const std::vector<uint8_t>& original, int round, std::mt19937& rng,
                                 size_t headerBytes, int maxFlips);

// How damaged copies of a file are made and read.
struct SDamagedReads {
    int rounds = 0;
    size_t headerBytes = 0;  // see DamagedCopy
    int maxFlips = 0;
    uint32_t refusal = 0;            // what Open answers for a refused copy (0: any code)
    bool alternateSelector = false;  // odd rounds open with selector 1
    // An opened copy is read from the start in pieces of `firstBlocks` delivered
    // blocks plus `firstExtra` bytes, then from `seekTo` on in pieces of
    // `laterBlocks` blocks plus `laterExtra` bytes, at most `maxReads` reads each.
    uint32_t firstBlocks = 0, firstExtra = 0;
    int64_t seekTo = 0;
    uint32_t laterBlocks = 0, laterExtra = 0;
    uint32_t maxReads = 0;
    bool blockRequired = false;  // an opened copy must tell a block size
    uint32_t maxBlockAlign = 0;  // a bound on an opened copy's block (0: none)
    // The format's own header check (null: none): a copy it finds damaged
    // must be refused, as an unsupported format (34), not with `refusal`.
    std::function<bool(ovix::IFile*)> damagedHeader = nullptr;
};

// Opens `run.rounds` damaged copies of `original` over memory, each in a new
// format from `make`, and reads the opened ones: whatever the damage, every
// call ends in an answer. Answers how many copies opened.
int ReadDamagedCopies(const std::vector<uint8_t>& original, std::mt19937& rng,
                      const SDamagedReads& run, const std::function<IStreamFormat*()>& make);

// One read format asked of a format: the kind and width, the answer, and
// for a refusal (34) the nearest kind and width it offers.
struct SReadFormatCase {
    int32_t kind;
    uint16_t bits;
    uint32_t answer;
    int32_t nearKind;
    uint16_t nearBits;
};

// Asks CheckReadFormat for each case at `channels` and `rate`: the nearest
// format keeps both and has the matching block size. Then the missing
// arguments (3).
void ExpectReadFormats(IStreamFormat* format, uint32_t channels, uint32_t rate,
                       std::initializer_list<SReadFormatCase> cases);

// What a read-only format answers before any open: no write format, Create
// or Finalize (7), a Write of -1, and a Seek that moves nothing (0).
void ExpectReadOnlyRefusals(IStreamFormat* format);

}  // namespace format_test

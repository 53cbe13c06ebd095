/*
 * Lets format tests run plug-ins and streams without the full engine, and makes the inputs they
 * read. A plug-in's registrations flow into FakeRegistry, which records each one and holds the
 * factories until it is destroyed; its log lines arrive through the back-end the registry hands
 * out. File references follow one convention: a successful Open takes over one reference, a failed
 * Open leaves it with the caller, and the helpers branch on the answer to keep the count even. The
 * Ogg helpers change bytes first and renew the page checksums last.
 */
#include "format_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../flac/stream_test_util.h"
#include "formats/base/stream_format_base.h"
#include "oxalib/text.h"
#include "sfx/audio_format.h"
#include "sfx/tag_item.h"
#include "sfx/tag_reader.h"

namespace format_test {
namespace {

// Borrows the registry and writes to it from Log and Destroy, so the registry must still exist
// when a plug-in closes and gives its back-end up.
class FakeBackend final : public ISystemBackend {
public:
    explicit FakeBackend(FakeRegistry* registry) : registry_(registry) {}
    void Destroy() override {
        // Counted before the delete, because registry_ is gone with the object afterwards.
        ++registry_->backendsDestroyed;
        delete this;
    }
    void Log(uint32_t level, const char* text) override {
        // A null text is stored as an empty string, since building a std::string from null is
        // undefined.
        registry_->lines.push_back({level, text != nullptr ? text : ""});
    }
    void ReportException(int32_t, const char*, int32_t) override {}

private:
    FakeRegistry* registry_;
};

}  // namespace

ovix::IFile* OpenPath(const std::string& path, const char* mode) {
    ovix::CFileFactory factory;
    return factory.Open(path.c_str(), mode, ovix::kFileSeekable);
}

uint32_t OpenStream(IStreamFormat* stream, const std::string& path, uint32_t flags,
                    ovix::IFile* file) {
    SStreamFormatRequest request{};
    // The source name tells Open how to read fileOrPath: null goes with a path string,
    // kSourceStreamFile with an open file.
    request.source = file != nullptr ? kSourceStreamFile : nullptr;
    request.fileOrPath = file != nullptr ? static_cast<const void*>(file) : path.c_str();
    request.flags = flags;
    // Taken before Open because a successful Open keeps one reference. On a refusal the release
    // below undoes it, so the caller's own reference is untouched in both cases.
    if (file != nullptr) file->AddRef();
    const uint32_t answer = stream->Open(&request, sizeof(request));
    if (answer != 0 && file != nullptr) file->Release();
    return answer;
}

// The file works on the vector's own storage. Growing the vector while the file is open can move
// that storage and leave the file with a dangling pointer.
ovix::IFile* OpenMemory(std::vector<uint8_t>& bytes, bool seekable) {
    ovix::CFileMemoryFactory factory;
    ovix::SFileMemoryArgs args = {};
    args.size = sizeof(args);
    args.data = bytes.data();
    args.length = bytes.size();
    return factory.Open(&args, "rb", seekable ? ovix::kFileSeekable : 0);
}

namespace {

// The library asks for an OS interface it does not use in these tests.
int g_osApi = 0;
// The pointer only has to be non-null. No object of this type stands behind it, so a call through
// it would be undefined.
IOSApi* CreateStandInApi() { return reinterpret_cast<IOSApi*>(&g_osApi); }
void DestroyStandInApi(IOSApi*) {}

}  // namespace

// The order matters: the old table is saved first, the defaults go in next, `wire` runs after them
// so that a test can replace any default, and the library starts last with the finished table. A
// failed start is reported but does not stop the test, so callers check ok() or a null Registry().
ScopedLibrary::ScopedLibrary(const std::function<void(SEngineBuiltins&)>& wire,
                             ErrorCallback error) {
    saved_ = Builtins();
    SEngineBuiltins& b = Builtins();
    b.create_native_api = &CreateStandInApi;
    b.destroy_api = &DestroyStandInApi;
    // The tag area lies below every format: its parts are wired as the entry
    // wires them, so a format's tests need not link the whole engine.
    b.create_tag_collection = &CreateTagCollection;
    b.id3_genre_name = &GetID3GenreName;
    b.read_tags = &ReadTags;
    b.tag_add_string_c = &TagAddStringC;
    b.tag_add_string_w16 = &TagAddStringW16;
    b.tag_add_string_w32 = &TagAddStringW32;
    b.tag_add_number = &TagAddNumber;
    // Format plug-ins look the tag reader up in the export table at start;
    // the entry's own table, when linked, has it.
    if (b.export_table == nullptr) b.export_table = kReadTagsExports;
    wire(b);
    SLibraryInit init{};
    init.error = error;
    init.api_flags = 1;
    init.plugin_folders = "";
    started_ = ILibrary::Initialize(&init, sizeof(init)) == 0;
    EXPECT_TRUE(started_);
}

// Closes while the test's table is still in place, so that the entries the library was started
// with stay valid during the close. The saved table goes back even when the start failed.
ScopedLibrary::~ScopedLibrary() {
    if (started_) ILibrary::Close();
    Builtins() = saved_;
}

IFactory* ScopedLibrary::Registry() const {
    if (!started_) return nullptr;
    const ovix::SIdRecord id{kIdFactory, 1, kEngineFamily};
    void* out = nullptr;
    return ILibrary::QueryInterface(&id, &out) == 0 ? static_cast<IFactory*>(out) : nullptr;
}

FakeRegistry::FakeRegistry() = default;

// Releases once per entry, not once per factory: a factory registered under two extensions and as
// a format stands in the list three times, with one reference for each.
FakeRegistry::~FakeRegistry() {
    for (IStreamFormatFactory* f : held) f->Release();
    if (source != nullptr) source->Release();
}

uint32_t FakeRegistry::RegisterFormat(const char* name, IStreamFormatFactory* factory) {
    // Recorded before the refusal below, so a refused attempt still shows in `calls`. A refused
    // factory is not held, and its reference stays with the caller.
    calls.push_back({"format", name});
    if (formatAnswer != 0) return formatAnswer;
    held.push_back(factory);  // takes over the caller's reference
    return 0;
}

uint32_t FakeRegistry::RegisterExtension(const char* extension, IStreamFormatFactory* factory) {
    calls.push_back({"extension", extension});
    // Unlike RegisterFormat, this does not take over the caller's reference, so the list needs one
    // of its own for the destructor to release.
    factory->AddRef();
    held.push_back(factory);
    return 0;
}

uint32_t FakeRegistry::RegisterFormatId(const uint32_t* id, IStreamFormatFactory* factory) {
    // Eight digits and the terminator. The id is printed as a number with leading zeros, so 0x1234
    // is recorded as "00001234".
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", *id);
    calls.push_back({"signature", hex});
    factory->AddRef();
    held.push_back(factory);
    return 0;
}

// The source is handed out without a new reference; the registry's own is released in the
// destructor.
ovix::IFileFactory* FakeRegistry::FindSource(const char* name) {
    return oxa::strings::equals_nocase(name, "SRC<file>") ? source : nullptr;
}

// Answers 3 for missing arguments, 8 for a family, version or class it does not know, and by
// default 7 for a known part the test has withheld. `out` is written only on success. Back-ends
// and tag collections are new objects on each query.
uint32_t FakeRegistry::QueryInterface(const ovix::SIdRecord* id, void** out) {
    if (id == nullptr || out == nullptr) return 3;
    if (id->module_id != kEngineFamily || id->version != 1) return 8;
    switch (id->class_id) {
        case kIdSystemBackend:
            if (!giveBackend) return backendRefusal;
            *out = static_cast<ISystemBackend*>(new FakeBackend(this));
            return 0;
        case kIdTagCollection:
            if (!giveTags) return 7;
            *out = static_cast<ITagCollection*>(new CTagCollection());
            return 0;
        case kIdExportTable:
            // The cast that follows only fits the table into `void**`. The table stays constant
            // and must not be written through the result.
            if (exportTable == nullptr) return 7;
            *out = const_cast<SLibraryEntry*>(exportTable);
            return 0;
        default:
            return 8;
    }
}

// The null pair ends the table, which carries no length of its own, so new entries go before it.
const SLibraryEntry kReadTagsExports[] = {
    {"IUtil::ReadTags", reinterpret_cast<void*>(&IUtil::ReadTags)}, {nullptr, nullptr}};

FakeRegistry* StartPluginWithTagReader(uint32_t (*init)(const SPluginInit* init, uint32_t size)) {
    // Allocated on the heap because the plug-in's back-end keeps pointing at the registry after
    // this function returns.
    auto* registry = new FakeRegistry();
    registry->exportTable = kReadTagsExports;
    SPluginInit record = {};
    record.factory = registry;
    EXPECT_EQ(init(&record, sizeof(record)), 0u);
    return registry;
}

void ExpectPluginRegistration(const SPluginRegistration& expected) {
    // A copy, because each start below puts a different registry into the same record.
    SPluginInit init = expected.init_record;

    FakeRegistry registry;
    registry.exportTable = kReadTagsExports;
    init.factory = &registry;
    ASSERT_EQ(expected.init(&init, sizeof(init)), 0u);
    std::vector<std::string> calls;
    for (const auto& c : registry.calls) calls.push_back(c.what + ":" + c.key);
    EXPECT_EQ(calls, expected.calls);
    // Only the last line is compared, so a plug-in may log other lines before it.
    ASSERT_FALSE(registry.lines.empty());
    EXPECT_EQ(registry.lines.back().level, 3u);
    EXPECT_EQ(registry.lines.back().text, expected.startedLine);
    ASSERT_FALSE(registry.held.empty());
    EXPECT_TRUE(registry.held.back()->IsAvailable());
    // The made format is released before the plug-in closes, so nothing of the plug-in's is in use
    // by then.
    IStreamFormat* made = registry.held.back()->CreateFormat();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->GetName()), expected.formatName);
    EXPECT_NE(made->GetTags(), nullptr);
    made->Release();
    expected.close();
    // The back-end must be given up exactly once, and by the close rather than by the registry's
    // destructor.
    EXPECT_EQ(registry.backendsDestroyed, 1);

    FakeRegistry refusing;
    refusing.exportTable = kReadTagsExports;
    // The registry refuses with 7 but the start must answer 1: this refusal is translated, not
    // passed on. The close that follows shows that a plug-in must also accept a close after a
    // failed start.
    refusing.formatAnswer = 7;
    init.factory = &refusing;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 1u);
    ASSERT_FALSE(refusing.lines.empty());
    EXPECT_EQ(refusing.lines.back().text, expected.failedLine);
    expected.close();

    if (expected.needsReadTags) {
        // With no export table the registry answers 7 to the query, the same code the start is
        // expected to give.
        FakeRegistry bare;
        init.factory = &bare;
        EXPECT_EQ(expected.init(&init, sizeof(init)), 7u);
        ASSERT_FALSE(bare.lines.empty());
        EXPECT_EQ(bare.lines.back().level, 2u);
        EXPECT_EQ(bare.lines.back().text, "IUtil::ReadTags not found in interface");
        expected.close();
    }

    FakeRegistry noBackend;
    noBackend.exportTable = kReadTagsExports;
    noBackend.giveBackend = false;
    // Differs from the default of 7, so the check proves that the start passes on the registry's
    // own code.
    noBackend.backendRefusal = 8;
    init.factory = &noBackend;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 8u);
    expected.close();

    init.factory = nullptr;
    EXPECT_EQ(expected.init(&init, sizeof(init)), 4u);
}

uint32_t StreamFormatTest::OpenKept(IStreamFormat* format, ovix::IFile* file,
                                    SStreamFormatRequest request) {
    EXPECT_NE(file, nullptr);
    // Kept before the open, so that the format is released at the end even when Open refuses.
    formats_.push_back(format);
    request.source = kSourceStreamFile;
    request.fileOrPath = file;
    const uint32_t answer = format->Open(&request, sizeof(request));
    // A successful Open has taken the reference the test came with, so a new one is added for the
    // list. After a refusal the first one is still the test's. Either way the list owns exactly
    // one.
    if (answer == 0 && file != nullptr) file->AddRef();
    files_.push_back(file);
    return answer;
}

void StreamFormatTest::ReleaseKept() {
    for (IStreamFormat* f : formats_) f->Release();
    for (ovix::IFile* f : files_) {
        if (f != nullptr) f->Release();
    }
    // Emptied so that a test may call this early and TearDown can run it again without a second
    // release.
    formats_.clear();
    files_.clear();
}

SStreamFormatInfo Info(IStreamFormat* format) {
    // Zeroed first, so fields the format does not fill read as 0.
    SStreamFormatInfo info = {};
    format->GetFormat(&info, kInfoAll);
    return info;
}

// Any width but 64 is read as 32-bit float. Widening to double is exact, so results can be
// compared without a tolerance.
std::vector<double> FloatSamples(const std::vector<uint8_t>& bytes, uint32_t bits) {
    if (bits == 64) return SamplesAs<double>(bytes);
    const std::vector<float> f = SamplesAs<float>(bytes);
    return std::vector<double>(f.begin(), f.end());
}

std::string TagText(ITagCollection* tags, const char* key) {
    const STagItem* item = tags != nullptr ? tags->Find(key) : nullptr;
    if (item == nullptr || item->kind != kTagKindText || item->data == nullptr) return "<none>";
    return static_cast<const char*>(item->data);
}

// At 48000 Hz one period is 800 frames, so frame 200 holds the peaks: 3000 in channel 0, 6000 in
// channel 1. Ten channels reach 30000; an eleventh would need 33000, beyond 16 bits.
std::vector<int16_t> ChannelTones(uint32_t frames, uint32_t channels, uint32_t rate) {
    std::vector<int16_t> pcm(size_t{frames} * channels);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            pcm[size_t{i} * channels + c] = static_cast<int16_t>(
                std::lround(3000.0 * (c + 1) * std::sin(2 * M_PI * 60.0 * i / rate)));
    return pcm;
}

bool WriteWave16(const std::string& path, const std::vector<int16_t>& pcm, uint32_t channels,
                 uint32_t rate) {
    std::vector<uint8_t> b;
    // Header fields are written byte by byte, lowest first, as RIFF requires on any host. The
    // samples are copied as they lie in memory, which matches on a little-endian host.
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    const bool ext = channels > 2;
    const uint32_t fmtLen = ext ? 40 : 16;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 8 + fmtLen for the format
    // chunk and 8 + data for the samples. 100 stereo frames give 400 data bytes, so 20 + 16 + 400
    // = 436 in a file of 444.
    u32(20 + fmtLen + data);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(fmtLen);
    u16(ext ? 0xFFFE : 1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    if (ext) {
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format.
        // With its own 2 bytes and the 16 plain ones that makes the 40 of fmtLen.
        u16(22);
        u16(16);
        u32(DefaultChannelMask(channels));
        // The PCM sub-format.
        const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
        b.insert(b.end(), guid, guid + 16);
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    // 16-bit samples always fill an even number of bytes, so the chunk needs no padding byte.
    u32(data);
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
    b.insert(b.end(), p, p + data);
    return WriteBytes(path, b);
}

// Works from the highest bit down. The single byte 0x01 enters as 0x01000000, seven shifts bring
// it to 0x80000000, and the eighth drops the top bit and leaves 0x04C11DB7. For a page, the
// checksum field must be zero while this runs.
uint32_t OggCrc(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{data[i]} << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

bool SetLastGranule(std::vector<uint8_t>& ogg, int64_t granule) {
    // Starts at the end as the "not found" mark: with no page, last + 27 exceeds the size and the
    // function answers false. All bounds are checked before the first write, so a false answer
    // leaves the bytes as they were.
    size_t last = ogg.size();
    for (size_t at = 0; at + 27 <= ogg.size(); ++at)
        if (std::memcmp(&ogg[at], "OggS", 4) == 0) last = at;
    if (last + 27 > ogg.size()) return false;
    const size_t segments = ogg[last + 26];
    if (last + 27 + segments > ogg.size()) return false;
    size_t end = last + 27 + segments;
    // The body is as long as its lacing values together. Two segments of 255 and 10 give a page of
    // 27 + 2 + 265 = 294 bytes.
    for (size_t k = 0; k < segments; ++k) end += ogg[last + 27 + k];
    if (end > ogg.size()) return false;
    // The granule position lies at offset 6, lowest byte first. Going through the unsigned type
    // makes -1 come out as eight 0xFF bytes.
    for (int k = 0; k < 8; ++k)
        ogg[last + 6 + k] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * k));
    std::memset(&ogg[last + 22], 0, 4);
    const uint32_t crc = OggCrc(&ogg[last], end - last);
    for (int k = 0; k < 4; ++k) ogg[last + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    return true;
}

// Walks the pages from the start and notes the file offset of each byte of the third packet, so
// that a packet split over several pages can be changed as if it were in one piece.
std::vector<uint8_t> MutatedSetupHeader(const std::vector<uint8_t>& ogg, std::mt19937& rng) {
    // The packet's bytes, and the pages they lie in (start and end).
    std::vector<size_t> bytes;
    std::vector<std::pair<size_t, size_t>> pages;
    int packet = 0;
    for (size_t at = 0;
         packet < 3 && at + 27 <= ogg.size() && std::memcmp(&ogg[at], "OggS", 4) == 0;) {
        const size_t segments = ogg[at + 26];
        size_t body = at + 27 + segments, end = body;
        if (body > ogg.size()) break;
        for (size_t k = 0; k < segments; ++k) end += ogg[at + 27 + k];
        if (end > ogg.size()) break;
        bool holds = false;
        for (size_t k = 0; k < segments && packet < 3; ++k) {
            const size_t lacing = ogg[at + 27 + k];
            if (packet == 2) {
                for (size_t i = 0; i < lacing; ++i) bytes.push_back(body + i);
                holds = true;
            }
            body += lacing;
            // A lacing value below 255 ends a packet; 255 means it goes on, even into the next
            // page. A packet of 600 bytes is laced 255, 255, 90, and one of 510 needs a closing 0.
            if (lacing < 255) ++packet;
        }
        if (holds) pages.emplace_back(at, end);
        at = end;
    }
    // The first 7 bytes, the packet type and "vorbis", are left alone, so at least one more is
    // needed to have something to change and to keep the modulo below from dividing by zero.
    if (packet < 3 || bytes.size() <= 7) return {};
    std::vector<uint8_t> out = ogg;
    // The picks may hit the same byte twice or write the value already there, so a result equal to
    // the input is possible.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
        uint8_t& b = out[bytes[7 + rng() % (bytes.size() - 7)]];
        switch (rng() % 3) {
            case 0:
                b ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                b = static_cast<uint8_t>(rng());
                break;
            default:
                b = 0;
        }
    }
    // Only pages that carry part of the packet are renewed; the others did not change.
    for (const auto& [at, end] : pages) {
        std::memset(&out[at + 22], 0, 4);
        const uint32_t crc = OggCrc(&out[at], end - at);
        for (int k = 0; k < 4; ++k) out[at + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
    }
    return out;
}

std::vector<uint8_t> DamagedCopy(const std::vector<uint8_t>& original, int round, std::mt19937& rng,
                                 size_t headerBytes, int maxFlips) {
    std::vector<uint8_t> bytes = original;
    // Must come before the modulo by the size below.
    if (bytes.empty()) return bytes;
    if (round % 3 == 0) {
        // The new length runs from 0 to size - 1, so a cut always loses at least one byte and may
        // leave none.
        bytes.resize(rng() % bytes.size());
    } else {
        // `headerBytes` must be above 0 for the header rounds and `maxFlips` at least 1, as both
        // end up as divisors.
        const size_t limit =
            round % 3 == 1 ? std::min<size_t>(bytes.size(), headerBytes) : bytes.size();
        // Two flips of the same bit cancel out, so a copy may come back undamaged. The right side
        // of the ^= is evaluated first, so the bit is drawn before the position; splitting the
        // statement the other way round would change the files a seed gives.
        for (int k = 1 + static_cast<int>(rng() % static_cast<uint32_t>(maxFlips)); k > 0; --k)
            bytes[rng() % limit] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    return bytes;
}

int ReadDamagedCopies(const std::vector<uint8_t>& original, std::mt19937& rng,
                      const SDamagedReads& run, const std::function<IStreamFormat*()>& make) {
    int opened = 0;
    for (int round = 0; round < run.rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Lives for one round, and the file reads straight from it, so both the format and the
        // file must be released before the round ends.
        std::vector<uint8_t> bytes =
            DamagedCopy(original, round, rng, run.headerBytes, run.maxFlips);
        ovix::IFile* file = OpenMemory(bytes);
        EXPECT_NE(file, nullptr);
        if (file == nullptr) return opened;
        // Asked before Open, on the same file, so the check must leave the file fit to be opened.
        const bool damaged = run.damagedHeader != nullptr && run.damagedHeader(file);
        IStreamFormat* f = make();
        const uint32_t selector = run.alternateSelector ? static_cast<uint32_t>(round & 1) : 0;
        const SStreamFormatRequest r = MakeRequest(file, selector, 0);
        const uint32_t answer = f->Open(&r, sizeof(r));
        if (damaged) {
            EXPECT_EQ(answer, result::kUnsupportedFormat) << "a damaged header";
        } else if (answer == 0) {
            ++opened;
            // Piece sizes follow the block: with a block of 4, firstBlocks 100 and firstExtra 3,
            // each read asks for 403 bytes and so ends inside a block. With a block of 0 only the
            // extra bytes are asked for.
            const uint32_t block = Info(f).decoded.blockAlign;
            if (run.blockRequired) {
                EXPECT_GT(block, 0u);
            }
            if (run.maxBlockAlign != 0) {
                EXPECT_LE(block, run.maxBlockAlign);
            }
            (void)ReadAll(f, block * run.firstBlocks + run.firstExtra, run.maxReads);
            f->SetPosition(run.seekTo);
            (void)ReadAll(f, block * run.laterBlocks + run.laterExtra, run.maxReads);
        } else if (run.refusal != 0) {
            // A damaged header may also give a rate the engine does not run,
            // which every format refuses as an unsupported format.
            const bool rateRefused = answer == result::kUnsupportedFormat &&
                                     Info(f).decoded.sampleRate > plugin::kMaxPlayableRate;
            if (!rateRefused) {
                EXPECT_EQ(answer, run.refusal);
            }
        }
        f->Release();
        // An opened format took over the file's reference, so releasing the format was enough.
        // After a refusal the reference is still held here.
        if (answer != 0) file->Release();
    }
    return opened;
}

void ExpectReadFormats(IStreamFormat* format, uint32_t channels, uint32_t rate,
                       std::initializer_list<SReadFormatCase> cases) {
    for (const SReadFormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.bits);
        // Starts from the unset format, so only the four fields below are asked for.
        SAudioFormat want = kUnsetAudioFormat;
        want.sampleKind = c.kind;
        want.bitsPerSample = c.bits;
        want.channels = channels;
        want.sampleRate = rate;
        SAudioFormat nearest = {};
        ASSERT_EQ(format->CheckReadFormat(&want, &nearest), c.answer);
        // The nearest format is checked only for refusals; an accepted case ends here.
        if (c.answer == 0) continue;
        EXPECT_EQ(nearest.sampleKind, c.nearKind);
        EXPECT_EQ(nearest.bitsPerSample, c.nearBits);
        EXPECT_EQ(nearest.channels, channels);
        EXPECT_EQ(nearest.sampleRate, rate);
        // Bytes per frame: 2 channels of 24 bits give 6.
        EXPECT_EQ(nearest.blockAlign, channels * c.nearBits / 8);
    }
    EXPECT_EQ(format->CheckReadFormat(nullptr, nullptr), 3u);
}

void ExpectReadOnlyRefusals(IStreamFormat* format) {
    EXPECT_EQ(format->CheckWriteFormat(nullptr, nullptr), 7u);
    EXPECT_EQ(format->Create(nullptr, 0), 7u);
    EXPECT_EQ(format->Finalize(), 7u);
    // The failure value is -1 as an unsigned number.
    EXPECT_EQ(format->Write("x", 1), 0xFFFFFFFFu);
    int64_t reached = -1;
    EXPECT_EQ(format->Seek(10, &reached), 0u);
}

std::string MakeToolFixtures(const std::string& name,
                             const std::function<ToolRuns(const std::string& folder)>& runs,
                             const std::vector<std::string>& inputs,
                             const std::function<bool(const std::string& folder)>& made) {
    std::string recipe;
    // Run with an empty folder so that the recipe does not depend on where the set is written.
    // `runs` is therefore called more than once and must give the same commands each time, apart
    // from the folder. The newline after each argument keeps "ab", "c" apart from "a", "bc".
    for (const auto& command : runs("")) {
        for (const std::string& a : command) recipe += a + '\n';
    }
    return kestrov::testing::SharedFixtures(name, recipe, inputs, [&](const std::string& folder) {
        for (const auto& command : runs(folder)) {
            // Stops at the first failure, since a later command may read what an earlier one
            // wrote.
            if (!RunTool(command)) return false;
        }
        return !made || made(folder);
    });
}

std::vector<std::string> SoxToneRun(const std::string& wav, uint32_t rate, uint32_t channels,
                                    uint32_t bits, const char* seconds, const char* gain,
                                    const char* type) {
    std::vector<std::string> args = {"sox",
                                     "-R",
                                     "-n",
                                     "-r",
                                     std::to_string(rate),
                                     "-c",
                                     std::to_string(channels),
                                     "-b",
                                     std::to_string(bits)};
    // sox applies file options to the file named after them, so the type has to come before `wav`.
    if (type != nullptr) args.insert(args.end(), {"-t", type});
    args.insert(args.end(), {wav, "synth", seconds, "sine", "440"});
    // synth deals its wave types out to the channels in turn, so the noise becomes the second
    // channel. It must stand before "gain", which begins the next effect.
    if (channels == 2) args.push_back("pinknoise");
    args.insert(args.end(), {"gain", gain});
    return args;
}

}  // namespace format_test

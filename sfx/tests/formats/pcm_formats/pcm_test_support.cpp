/*
 * Runs one library instance for the whole test program, gathers the errors it reports, and turns
 * audio streams into plain vectors that tests can compare. A stream comes from the registered
 * factory for its key, is opened by the test, is drained to bytes by ReadAll, and becomes numbers
 * through AsDoubles according to the delivered layout. The sox and ffmpeg helpers take the other
 * side: they run a tool into a scratch file and read it back through the same byte converters.
 * Registry answers null before the environment's SetUp and after its TearDown, and NewStream
 * passes that null on.
 */
#include "pcm_test_support.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "core/builtins_table.h"
#include "formats/au/au_format.h"
#include "formats/memory/memory_format.h"
#include "formats/null/null_format.h"
#include "formats/wav/wav_format.h"
#include "formats/wavpack/wavpack_format.h"
#include "sfx/library.h"

namespace pcm_test {
namespace {

std::mutex g_errorsLock;
std::vector<ReportedError> g_errors;

void OnError(uint32_t code, const char* text, void*) {
    std::lock_guard<std::mutex> g(g_errorsLock);
    // The text is copied into a std::string, so the entry does not depend on the caller's buffer;
    // a null text becomes an empty string.
    g_errors.push_back({code, text != nullptr ? text : ""});
}

// Starts the library once for the whole program with these formats wired in.
class Engine : public ::testing::Environment {
public:
    void SetUp() override {
        library_ = std::make_unique<format_test::ScopedLibrary>(
            [](SEngineBuiltins& b) {
                b.create_null_format = &CreateNullFormatFactory;
                b.create_memory_format = &CreateMemoryFormatFactory;
                b.create_wav_format = &CreateWavFormatFactory;
                b.create_au_format = &CreateAuFormatFactory;
                b.plugins[kPluginWavPack].init = &plugin::WavPackPluginInit;
                b.plugins[kPluginWavPack].close = &plugin::WavPackPluginClose;
            },
            &OnError);
        ASSERT_TRUE(library_->ok());
    }
    void TearDown() override { library_.reset(); }

    static inline std::unique_ptr<format_test::ScopedLibrary> library_;
};

// GoogleTest takes ownership of the Engine and runs its SetUp at the start of the test run, so the
// library does not start during static initialisation.
[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new Engine);

}  // namespace

IFactory* Registry() {
    return Engine::library_ != nullptr ? Engine::library_->Registry() : nullptr;
}

std::vector<ReportedError> TakeErrors() {
    std::lock_guard<std::mutex> g(g_errorsLock);
    std::vector<ReportedError> out;
    // Swapping under the lock empties the shared list in the same step, so the next call returns
    // just the errors reported after this one.
    out.swap(g_errors);
    return out;
}

IStreamFormat* NewStream(const char* key) {
    IFactory* registry = Registry();
    IStreamFormatFactory* factory = registry != nullptr ? registry->FindFormat(key) : nullptr;
    return factory != nullptr ? factory->CreateFormat() : nullptr;
}

SStreamFormatInfo Info(IStreamFormat* stream) {
    SStreamFormatInfo info{};
    stream->GetFormat(&info, kInfoAll);
    return info;
}
SAudioFormat Delivered(IStreamFormat* stream) { return Info(stream).decoded; }

std::vector<uint8_t> ReadAll(IStreamFormat* stream, uint32_t chunk) {
    const SAudioFormat f = Delivered(stream);
    if (chunk == 0) chunk = f.blockAlign * 64;
    // Pieces below 65536 bytes are raised to the next whole number of blocks: with a block align
    // of 8, 65536 / 8 + 1 = 8193 blocks, or 65544 bytes. That is enough for 4096 stereo frames of
    // 64-bit samples. The block align must not be 0 here.
    if (chunk < 4096 * 16) chunk = (4096 * 16 / f.blockAlign + 1) * f.blockAlign;
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(chunk);
    for (int i = 0; i < 100000; ++i) {
        SStreamReadRequest r{};
        r.buffer = buffer.data();
        r.capacity = chunk;
        if (stream->Read(&r) == 0) {
            ADD_FAILURE() << "Read answered 0";
            return out;
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + r.delivered);
        if ((r.flags & kReadEnd) != 0 || r.delivered == 0) return out;
    }
    ADD_FAILURE() << "the stream did not end";
    return out;
}

std::vector<double> Doubles(const std::vector<uint8_t>& bytes) {
    // Bytes left over after the last whole value are dropped: 20 bytes give 2 doubles.
    std::vector<double> out(bytes.size() / 8);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 8);
    return out;
}

std::vector<int16_t> Shorts(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::vector<double> AsDoubles(const std::vector<uint8_t>& bytes, const SAudioFormat& format) {
    std::vector<double> out;
    if (format.sampleKind == kSampleKindFloat && format.bitsPerSample == 64) return Doubles(bytes);
    if (format.sampleKind == kSampleKindFloat && format.bitsPerSample == 32) {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, &bytes[i], 4);
            out.push_back(v);
        }
        return out;
    }
    if (format.sampleKind == kSampleKindSigned && format.bitsPerSample == 16) {
        // Dividing by 32768 is exact in a double: -32768 becomes -1.0 and 16384 becomes 0.5.
        for (int16_t v : Shorts(bytes)) out.push_back(v / 32768.0);
        return out;
    }
    ADD_FAILURE() << "unexpected delivered layout";
    return out;
}

std::vector<double> SoxDoubles(const std::string& in, const std::string& scratch) {
    if (!RunTool({"sox", in, "-t", "f64", scratch})) return {};
    return Doubles(ReadBytes(scratch));
}

std::vector<int16_t> SoxShorts(const std::string& in, const std::string& scratch) {
    if (!RunTool({"sox", in, "-t", "s16", scratch})) return {};
    return Shorts(ReadBytes(scratch));
}

std::vector<double> FfmpegDoubles(const std::string& in, const std::string& scratch) {
    if (!RunTool({"ffmpeg", "-v", "error", "-y", "-i", in, "-f", "f64le", scratch})) return {};
    return Doubles(ReadBytes(scratch));
}

}  // namespace pcm_test

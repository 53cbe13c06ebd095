// Gapless trimming of decoded blocks and cutting written bytes into blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "format_test_support.h"
#include "formats/base/block_writer.h"
#include "formats/base/gapless_trim.h"

namespace format_test {
namespace {

using plugin::CStreamFormat_Base;

// A format whose decoded length and gapless record a test sets.
class TrimFormat final : public CStreamFormat_Base {
public:
    // Kind and length are set after MakeAudioFormat has filled the record, so the test's own
    // values are the ones that stand.
    TrimFormat(uint32_t channels, uint32_t bits, int32_t kind, int64_t frames)
        : CStreamFormat_Base("FMT<trim>", nullptr) {
        MakeAudioFormat(&info_.decoded, channels, bits, 44100);
        info_.decoded.sampleKind = kind;
        info_.decoded.totalFrames = frames;
        plugin::ResetStatus(this, 0);
    }
    // No test here calls these overrides; they make the class concrete, and their fixed results
    // carry no meaning.
    uint32_t Open(const SStreamFormatRequest*, uint32_t) override { return 7; }
    uint32_t Create(const SStreamFormatRequest*, uint32_t) override { return 7; }
    uint32_t Finalize() override { return 7; }
    uint32_t Read(SStreamReadRequest*) override { return 0; }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(int64_t, int64_t*) override { return 1; }
    // Returns a reference, so a test reads what the trimming functions stored in the object and
    // not an earlier copy.
    SStreamFormatInfo& Info() { return info_; }
};

// Lets unique_ptr give the format up through Release instead of delete, also when an ASSERT leaves
// the test early.
struct Released {
    void operator()(TrimFormat* f) const { f->Release(); }
};
using FormatPtr = std::unique_ptr<TrimFormat, Released>;

// The bounds are inclusive: against a decoded length of 1000, totals of 800 and 1200 are adopted,
// while 799 and 1201 leave the length alone and the mode at 0.
TEST(GaplessTrim, TotalIsAdoptedOnlyNearTheLength) {
    const struct {
        uint32_t start, end;
        uint64_t total;
        uint32_t mode;
        uint32_t wantMode;
        int64_t wantLength;
    } cases[] = {
        {576, 1000, 800, 1, 1, 800},                             // 0.8: adopted
        {576, 1000, 1200, 0, 1, 1200},                           // 1.2, mode at least 1
        {576, 1000, 1201, 1, 0, 1000},                           // too far: no trimming
        {576, 1000, 799, 5, 0, 1000},  {0, 0, 900, 1, 0, 1000},  // no cuts: nothing stored
        {576, 0, 0, 1, 0, 1000},                                 // no total: nothing stored
    };
    for (const auto& c : cases) {
        // Each case needs a fresh format, because an adopted total replaces totalFrames, the very
        // length the next total would be compared with.
        FormatPtr f(new TrimFormat(2, 16, 0, 1000));
        plugin::SetGaplessTrim(f.get(), c.start, c.end, c.total, c.mode);
        EXPECT_EQ(f->Info().gapless.gapless, c.wantMode) << c.total;
        EXPECT_EQ(f->Info().decoded.totalFrames, c.wantLength) << c.total;
        if (c.wantMode != 0) {
            EXPECT_EQ(f->Info().gapless.encoder_delay, c.start);
            EXPECT_EQ(f->Info().gapless.encoder_padding, c.end);
            EXPECT_EQ(f->Info().gapless.sample_count, c.total);
        }
    }
}

// Stereo 16-bit frames take 4 bytes, so a block of 4 * 1152 bytes holds 1152 frames. The total of
// 99000 is 0.99 of the decoded 100000 and is therefore adopted.
TEST(GaplessTrim, TrimStateCoversTheEndCutInWholeBlocks) {
    FormatPtr f(new TrimFormat(2, 16, 0, 100000));
    plugin::STrimState state = {};
    plugin::InitTrimState(&state, f.get(), 4 * 1152);
    EXPECT_EQ(state.lookAheadSize, 0u);  // no mode: nothing prepared
    plugin::SetGaplessTrim(f.get(), 576, 1000, 99000, 1);
    // Stale values are planted so that the checks below show InitTrimState clearing them, rather
    // than finding the zeros of the first call.
    state.leftoverBytes = 77;
    state.endReached = true;
    plugin::InitTrimState(&state, f.get(), 4 * 1152);
    EXPECT_EQ(state.lookAheadSize, 1152u * 4);  // 1000 rounded up to 1152 frames
    // The look-ahead starts ten blocks before the adopted total: 99000 - 11520 = 87480.
    EXPECT_EQ(state.lookAheadStart, 99000 - 10 * 1152);
    EXPECT_EQ(state.record.encoder_delay, 576u);
    EXPECT_FALSE(state.endReached);
    EXPECT_EQ(state.leftoverBytes, 0u);
    plugin::InitTrimState(&state, f.get(), 2);  // a block under one frame: no rounding
    EXPECT_EQ(state.lookAheadSize, 1000u * 4);
    // The state holds its own copy of the gapless record. ResetTrimState takes the cuts afresh
    // from the format and clears the leftover, but keeps the look-ahead size worked out before.
    state.record.encoder_delay = 3;
    state.leftoverBytes = 5;
    plugin::ResetTrimState(&state, f.get());
    EXPECT_EQ(state.record.encoder_delay, 576u);
    EXPECT_EQ(state.leftoverBytes, 0u);
    EXPECT_EQ(state.lookAheadSize, 1000u * 4);
}

// Mono 16-bit frames numbered from `first`.
std::vector<uint8_t> Numbered(uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes(count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        // A frame's value is its own number, so the first value left in a block tells how many
        // frames were cut. Numbers from 65536 on would wrap.
        const uint16_t v = static_cast<uint16_t>(first + i);
        std::memcpy(&bytes[i * 2], &v, 2);
    }
    return bytes;
}

uint16_t FrameAt(const std::vector<uint8_t>& bytes, uint32_t i) {
    uint16_t v;
    // Copying the two bytes avoids reading a byte buffer through a uint16_t pointer. The caller
    // must keep i within the block, as nothing checks it.
    std::memcpy(&v, &bytes[i * 2], 2);
    return v;
}

TEST(GaplessTrim, CutsTheStartAcrossBlocksAndTheEnd) {
    FormatPtr f(new TrimFormat(1, 16, 0, 3000));
    // 2800 is about 0.93 of 3000, so the total is adopted. The start cut of 1500 frames is one and
    // a half blocks, which makes it span two calls.
    plugin::SetGaplessTrim(f.get(), 1500, 300, 2800, 1);
    plugin::STrimState state = {};
    plugin::InitTrimState(&state, f.get(), 2000);

    // Blocks of 1000 frames: the first is dropped whole, the second in part.
    std::vector<uint8_t> block = Numbered(0, 1000);
    uint32_t bytes = 2000, flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &state.record, block.data(), &bytes, &flags, false, true);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(flags, kReadShort);
    // The cut still to be made is kept in the state's record between calls: 1500 - 1000 leaves 500
    // for the next block.
    EXPECT_EQ(state.record.encoder_delay, 500u);

    block = Numbered(1000, 1000);
    bytes = 2000;
    flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &state.record, block.data(), &bytes, &flags, false, true);
    // 500 of the 1000 frames remain, at 2 bytes each, and they are moved to the front of the
    // buffer. The check is an ASSERT because FrameAt reads the block next.
    ASSERT_EQ(bytes, 1000u);
    EXPECT_EQ(FrameAt(block, 0), 1500);
    EXPECT_EQ(state.record.encoder_delay, 0u);
    // ApplyGaplessTrim leaves the position to its caller, which reports the frames that survived
    // (500 here) and not the 1000 decoded.
    plugin::AdvancePosition(f.get(), bytes / 2, true, true);

    // Past the start nothing changes until the end.
    block = Numbered(2000, 1000);
    bytes = 2000;
    flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &state.record, block.data(), &bytes, &flags, false, true);
    EXPECT_EQ(bytes, 2000u);
    EXPECT_EQ(flags, 0u);
    plugin::AdvancePosition(f.get(), 1000, true, true);

    // At the end the end cut goes, and the read is marked short and ended.
    block = Numbered(3000, 800);
    bytes = 1600;
    plugin::ApplyGaplessTrim(f.get(), &state.record, block.data(), &bytes, &flags, true, true);
    // The position is 500 + 1000 = 1500, so 800 more frames end at 2300, below the total of 2800.
    // Just the end cut applies: 800 - 300 = 500 frames, or 1000 bytes.
    EXPECT_EQ(bytes, 1000u);
    EXPECT_EQ(flags, kReadShort | kReadEnd);
    EXPECT_EQ(FrameAt(block, 499), 3499);

    // Without the end cut, the frames beyond the total go: 2500 + 800 frames end past 2800.
    plugin::AdvancePosition(f.get(), 2500, false, true);
    block = Numbered(3000, 800);
    bytes = 1600;
    flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &state.record, block.data(), &bytes, &flags, true, false);
    EXPECT_EQ(bytes, 2u * (2800 - 2500));
    EXPECT_EQ(flags, kReadShort | kReadEnd);
}

// Stereo float frames: `silent` near-silent frames, then `loud` frames, then `silent` again.
template <class T>
std::vector<uint8_t> Framed(uint32_t silent, uint32_t loud, uint32_t trailing) {
    std::vector<T> samples;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> hiss(-0.007, 0.007);  // below one 8-bit step
    for (uint32_t i = 0; i < silent; ++i) {
        samples.push_back(static_cast<T>(hiss(rng)));
        samples.push_back(static_cast<T>(hiss(rng)));
    }
    // Only the second channel is loud, so a silence check has to look at every channel. The loud
    // part starts at exactly 0.3, since sin(0) is 0. With 100 loud frames the last value is about
    // 0.07, still well above the hiss, so the trailing count is exact.
    for (uint32_t i = 0; i < loud; ++i) {
        samples.push_back(0);
        samples.push_back(static_cast<T>(0.5 * std::sin(i * 0.1) + 0.3));
    }
    for (uint32_t i = 0; i < trailing; ++i) {
        samples.push_back(0);
        samples.push_back(0);
    }
    std::vector<uint8_t> bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// T and bits must describe the same sample width, because frame sizes here come from T while the
// format is built from bits.
template <class T>
void CheckSilence(uint32_t bits) {
    FormatPtr f(new TrimFormat(2, bits, kSampleKindFloat, 100000));
    // The end cut of 1 is there because a record with both cuts at zero is not stored, and the
    // silence modes would be lost with it.
    plugin::SetGaplessTrim(f.get(), 0, 1, 100000,
                           plugin::kGaplessLeadingSilence | plugin::kGaplessTrailingSilence);
    SGaplessInfo record = f->Info().gapless;
    const uint32_t frameBytes = 2 * sizeof(T);

    // Leading: the hiss before the first loud frame goes.
    std::vector<uint8_t> block = Framed<T>(200, 300, 0);
    uint32_t bytes = static_cast<uint32_t>(block.size()), flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &record, block.data(), &bytes, &flags, false, true);
    EXPECT_EQ(bytes, 300 * frameBytes) << bits;
    EXPECT_EQ(flags, kReadShort);
    T first;
    // Skips the first channel, which is zero in loud frames too, and reads the second sample of
    // the first frame kept.
    std::memcpy(&first, block.data() + sizeof(T), sizeof(T));
    EXPECT_EQ(first, static_cast<T>(0.3));

    // At most 3071 frames at a time.
    block = Framed<T>(5000, 10, 0);
    bytes = static_cast<uint32_t>(block.size());
    plugin::ApplyGaplessTrim(f.get(), &record, block.data(), &bytes, &flags, false, true);
    // 5010 - 3071 = 1939 frames stay, most of them still hiss. The position has not been advanced,
    // so this block too counts as the start.
    EXPECT_EQ(bytes, (5010 - plugin::kMaxSilenceFrames) * frameBytes);

    // Trailing, at the end only, once the position has moved on.
    plugin::AdvancePosition(f.get(), 1000, true, true);
    block = Framed<T>(0, 100, 400);
    bytes = static_cast<uint32_t>(block.size());
    flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &record, block.data(), &bytes, &flags, false, true);
    EXPECT_EQ(bytes, 500 * frameBytes);  // not at the end: untouched
    EXPECT_EQ(flags, 0u);
    // The same block is passed again, which works because the call before left its bytes, size and
    // flags unchanged.
    plugin::ApplyGaplessTrim(f.get(), &record, block.data(), &bytes, &flags, true, true);
    // The one-frame end cut is not taken on top of the silence, or 99 frames would be left.
    EXPECT_EQ(bytes, 100 * frameBytes) << bits;
    EXPECT_EQ(flags, kReadShort | kReadEnd);
}

TEST(GaplessTrim, NearSilenceOfFloatData) {
    CheckSilence<float>(32);
    CheckSilence<double>(64);
    // Integer data is never trimmed for silence.
    FormatPtr f(new TrimFormat(1, 16, 0, 1000));
    // At position zero with the leading mode set, all 100 zero frames would be candidates if
    // integer samples were examined.
    plugin::SetGaplessTrim(f.get(), 0, 1, 1000, plugin::kGaplessLeadingSilence);
    SGaplessInfo record = f->Info().gapless;
    std::vector<uint8_t> zeros(200, 0);
    uint32_t bytes = 200, flags = 0;
    plugin::ApplyGaplessTrim(f.get(), &record, zeros.data(), &bytes, &flags, false, true);
    EXPECT_EQ(bytes, 200u);
}

// ---- block writer ----------------------------------------------------------------------------

struct Sink {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> calls;
    // Index of the call to refuse, counted from 0; -1 matches no call count, so nothing is
    // refused.
    int refuseAt = -1;
};

bool Collect(ovix::sfx::BlockWriter* writer, const uint8_t* block, uint32_t n) {
    auto* sink = static_cast<Sink*>(writer->owner);
    // A refused call is not recorded, so the count stays at refuseAt and later calls are refused
    // too until the test changes it.
    if (static_cast<int>(sink->calls.size()) == sink->refuseAt) return false;
    sink->calls.push_back(n);
    sink->bytes.insert(sink->bytes.end(), block, block + n);
    return true;
}

TEST(BlockWriter, HandsOnWholeBlocksInOrder) {
    std::mt19937 rng(11);
    std::vector<uint8_t> data(20000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    for (bool run : {false, true}) {
        Sink sink;
        ovix::sfx::BlockWriter writer;
        writer.callback = &Collect;
        writer.blockSize = 96;
        writer.owner = &sink;
        writer.run = run;
        size_t at = 0;
        while (at < data.size()) {
            // Sizes run from 0 to 699 bytes, so writes may be empty, stay below one block or span
            // several.
            const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(rng() % 700),
                                                  static_cast<uint32_t>(data.size() - at));
            const size_t callsBefore = sink.calls.size();
            EXPECT_EQ(writer.Write(data.data() + at, n), n);
            if (run) {
                // The limit holds however many blocks a write completes: 699 bytes fill at least
                // seven blocks of 96.
                EXPECT_LE(sink.calls.size(), callsBefore + 2);
            }
            at += n;
        }
        // 20000 / 96 gives 208 whole blocks, or 19968 bytes, and leaves 32 bytes pending.
        const size_t whole = data.size() / 96 * 96;
        EXPECT_EQ(sink.bytes, std::vector<uint8_t>(data.begin(), data.begin() + whole)) << run;
        EXPECT_EQ(writer.Pending(), data.size() - whole);
        for (uint32_t c : sink.calls) {
            EXPECT_EQ(c % 96, 0u);
            if (!run) {
                EXPECT_EQ(c, 96u);
            }
        }
    }
}

TEST(BlockWriter, RunModeMakesOneCallPerWrite) {
    Sink sink;
    ovix::sfx::BlockWriter writer;
    writer.callback = &Collect;
    writer.blockSize = 10;
    writer.owner = &sink;
    writer.run = true;
    std::vector<uint8_t> data(100);
    std::iota(data.begin(), data.end(), 0);
    EXPECT_EQ(writer.Write(data.data(), 4), 4u);
    EXPECT_EQ(writer.Write(data.data() + 4, 53), 53u);  // 57 waiting: one call of 50
    // A single entry also shows that the first write, 4 bytes against a block size of 10, made no
    // call.
    EXPECT_EQ(sink.calls, (std::vector<uint32_t>{50}));
    EXPECT_EQ(writer.Pending(), 7u);
}

TEST(BlockWriter, RefusedBlockEndsTheWrite) {
    Sink sink;
    sink.refuseAt = 1;
    ovix::sfx::BlockWriter writer;
    writer.callback = &Collect;
    writer.blockSize = 8;
    writer.owner = &sink;
    std::vector<uint8_t> data(40, 1);
    EXPECT_EQ(writer.Write(data.data(), 5), 5u);
    // 5 waiting bytes and 35 new ones make five blocks of 8. The first is delivered and stays
    // delivered, yet the write reports 0, so the result does not tell how much reached the
    // callback.
    EXPECT_EQ(writer.Write(data.data(), 35), 0u);  // the second block is refused
    EXPECT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(writer.Pending(), 0u);  // nothing of it stays behind
    sink.refuseAt = -1;
    EXPECT_EQ(writer.Write(data.data(), 8), 8u);
    EXPECT_EQ(sink.calls.size(), 2u);

    // A writer without callback, block size or owner accepts nothing and reports 0.
    ovix::sfx::BlockWriter unset;
    EXPECT_EQ(unset.Write(data.data(), 8), 0u);
}

}  // namespace
}  // namespace format_test

// The network output's stream choice against renderer Sink lists, and the
// block size it keeps when the stream's rate differs from the mix's, and the
// length the stream announces per length mode.
#include "upnp/output_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sfx/audio_format.h"
#include "upnp/protocol_info.h"
#include "upnp/upnp.h"

namespace ovix::mp::upnp {
namespace {

TEST(OutputDriverBlock, KeepsTheBlockDuration) {
    struct SCase {
        uint32_t rate, block, negotiated, want;
    };
    const SCase cases[] = {
        {44100, 441, 48000, 480},                          // 10 ms blocks stay 10 ms
        {44100, 4096, 48000, 4572},                        // n = 10500 divides 44100000
        {48000, 480, 96000, 960},   {44100, 0, 48000, 0},  // no block: nothing to keep
        {0, 441, 48000, 0},                                // no rate: no block duration
        {8, 9000, 48000, 0},  // a block longer than 1000 frames per ms leaves n at 0
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.block));
        EXPECT_EQ(RecomputeBlockFrames(c.rate, c.block, c.negotiated), c.want);
    }
}

// A renderer whose Sink is the given list, read the way the control point
// reads one.
SinkLookup SinkOf(const std::string& sink) {
    const FormatMap formats = NegotiateFormats(sink);
    return [formats](const char* key, SProtocolInfo& out) {
        const char* format = FormatKeyOfEncoder(key);
        if (format == nullptr) return false;
        auto found = formats.find(format);
        if (found == formats.end() || found->second.content_format.empty()) return false;
        out = found->second;
        return true;
    };
}

sfx::SAudioFormat Asked(uint32_t rate) {
    sfx::SAudioFormat f = sfx::kUnsetAudioFormat;
    f.sampleKind = sfx::kSampleKindSigned;
    f.channels = 2;
    f.bitsPerSample = 16;
    f.sampleRate = rate;
    f.blockAlign = 4;
    return f;
}

// The length "/cli/" announces per stream length mode; a Chromecast
// receiver always gets the first.
TEST(OutputDriverStreamLength, ModesAndTheCastReceiver) {
    struct SCase {
        int32_t mode;
        bool chromecast;
        int64_t length;
    };
    const SCase cases[] = {
        {0, false, 9223372036854775743LL},   {1, false, 2147483583},
        {2, false, kStreamLengthUntilClose}, {3, false, kStreamLengthChunked},
        {4, false, kStreamLengthUntilClose}, {-1, false, kStreamLengthUntilClose},
        {1, true, 9223372036854775743LL},    {3, true, 9223372036854775743LL},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(AnnouncedStreamLength(c.mode, c.chromecast), c.length)
            << c.mode << " " << c.chromecast;
    }
}

TEST(OutputDriverNegotiation, SettingAndSinkChooseTheStream) {
    const std::string all =
        "http-get:*:audio/L24;rate=44100;channels=2:*,http-get:*:audio/L16;rate=48000;channels=2:*,"
        "http-get:*:audio/x-flac:*,http-get:*:audio/wav:*,http-get:*:audio/ogg:*,"
        "http-get:*:audio/mpeg:*";
    const std::string l16 = "http-get:*:audio/L16;rate=44100;channels=2:*,http-get:*:audio/mpeg:*";
    const std::string mp3 = "http-get:*:audio/mpeg:*";
    // A renderer that names a low rate: the MP3 encoder's floor still holds.
    const std::string mp3_low = "http-get:*:audio/mpeg;rate=22050:*";
    struct SCase {
        const char* setting;
        const std::string* sink;
        uint32_t rate;
        bool bit_exact;
        uint32_t code;
        const char* key;
        const char* name;
        uint16_t bits;
        uint32_t out_rate;
    };
    const SCase cases[] = {
        {"LPCM", &all, 44100, false, 0, "FMT<L24>", "LPCM", 24, 44100},
        {"LPCM", &l16, 44100, false, 0, "FMT<L16>", "LPCM", 16, 44100},
        {"nonsense", &l16, 44100, false, 0, "FMT<L16>", "LPCM", 16, 44100},
        {"flac 16-BIT", &all, 44100, false, 0, "FMT<flac>", "FLAC 16-bit", 16, 44100},
        {"FLAC 16-bit", &l16, 44100, false, 0, "FMT<L16>", "LPCM", 16, 44100},  // not sunk: chain
        {"WAV 32-bit", &all, 44100, false, 0, "FMT<wav>", "WAV 32-bit", 32, 44100},
        {"MP3", &mp3, 96000, false, 0, "FMT<mpeg>", "MP3", 16, 48000},
        {"MP3", &mp3_low, 22050, false, 0, "FMT<mpeg>", "MP3", 16, 32000},
        {"OGG Vorbis", &all, 44100, false, 0, "FMT<vorbis>", "OGG Vorbis", 32, 44100},
        {"FLAC 16-bit", &all, 44100, true, 0, "FMT<wav>", "WAV", 24, 44100},
        {"FLAC", &all, 44100, true, 0, "FMT<flac>", "FLAC", 24, 44100},
        {"LPCM", &mp3, 44100, true, 34, nullptr, nullptr, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " on " + *c.sink);
        SOutputSettings settings;
        settings.format = c.setting;
        sfx::SAudioFormat format = Asked(c.rate);
        SNegotiatedStream out;
        ASSERT_EQ(NegotiateStream(settings, false, c.bit_exact, SinkOf(*c.sink), format, out),
                  c.code);
        if (c.code != 0) continue;
        EXPECT_STREQ(out.key, c.key);
        EXPECT_EQ(out.name, c.name);
        EXPECT_EQ(format.bitsPerSample, c.bits);
        EXPECT_EQ(format.sampleRate, c.out_rate);
        EXPECT_EQ(format.blockAlign, format.channels * c.bits / 8);
    }

    // Nothing of the chain: no stream.
    sfx::SAudioFormat format = Asked(44100);
    SNegotiatedStream out;
    EXPECT_EQ(NegotiateStream({}, false, false, SinkOf("http-get:*:video/mp4:*"), format, out), 8u);
    EXPECT_EQ(NegotiateStream({}, false, false, SinkOf(""), format, out), 8u);
}

TEST(OutputDriverNegotiation, CastReceiverGetsFlacOrMp3InStereo) {
    const SinkLookup none = [](const char*, SProtocolInfo&) { return false; };
    struct SCase {
        const char* setting;
        const char* key;
        const char* name;
        const char* type;
    };
    const SCase cases[] = {
        {"LPCM", "FMT<flac>", "FLAC", "audio/flac"},
        {"WAV 16-bit", "FMT<flac>", "FLAC", "audio/flac"},
        {"FLAC 16-bit", "FMT<flac>", "FLAC 16-bit", "audio/flac"},
        {"MP3", "FMT<mpeg>", "MP3", "audio/mpeg"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting);
        SOutputSettings settings;
        settings.format = c.setting;
        sfx::SAudioFormat format = Asked(384000);
        format.channels = 6;
        SNegotiatedStream out;
        ASSERT_EQ(NegotiateStream(settings, true, false, none, format, out), 0u);
        EXPECT_STREQ(out.key, c.key);
        EXPECT_EQ(out.name, c.name);
        EXPECT_EQ(out.record.content_format, c.type);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_LE(format.sampleRate, 192000u);
    }
    // A bit-exact stream has no sink entry on a receiver.
    SOutputSettings settings;
    sfx::SAudioFormat format = Asked(44100);
    SNegotiatedStream out;
    EXPECT_EQ(NegotiateStream(settings, true, true, none, format, out), 34u);
}

}  // namespace
}  // namespace ovix::mp::upnp

/*
 * Checks the path from a renderer's Sink text to the stream offered to it. ParseProtocolInfo is
 * tested on single entries, and NegotiateFormats on whole comma-separated lists, which it folds
 * into a map of five records keyed lpcm, mpeg, flac, wav and ogg. Further tests cover what is
 * derived from there: the format names a map allows, the map key for an encoder key, the HTTP
 * content type and DLNA features of a record, and the choice made from a format setting. Each test
 * builds its own records and maps, so they share no state and can run in any order.
 */
#include "upnp/protocol_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovix::mp::upnp {
namespace {

TEST(UpnpProtocolInfo, ParsesEntries) {
    // For accepted entries, type is the text expected in content_format. It loses its parameters
    // only when all of them parse: "audio/L16;rate=44100;channels=2" becomes "audio/L16", while
    // one malformed parameter leaves the whole text in place.
    struct SCase {
        const char* text;
        bool ok;
        const char* type;
        uint32_t rate;
        uint16_t channels;
        const char* info;
    };
    const SCase cases[] = {
        {"http-get:*:audio/L16;rate=44100;channels=2:*", true, "audio/L16", 44100, 2, "*"},
        {"HTTP-GET:*:audio/x-flac:*", true, "audio/x-flac", 0, 0, "*"},
        {"http-get:*:audio/L24;Rate=96000;CHANNELS=6:DLNA.ORG_PN=LPCM", true, "audio/L24", 96000, 6,
         "DLNA.ORG_PN=LPCM"},
        // A parameter that is not name=value keeps the parameters and the
        // values read before it.
        {"http-get:*:audio/L16;rate=48000;odd;channels=2:*", true,
         "audio/L16;rate=48000;odd;channels=2", 48000, 0, "*"},
        {"http-get:*:audio/L16;rate=1=2:*", true, "audio/L16;rate=1=2", 0, 0, "*"},
        // Unknown parameters are read past.
        {"http-get:*:audio/L16;foo=bar;rate=22050:*", true, "audio/L16", 22050, 0, "*"},
        // Garbage numbers give no range; huge ones are clamped.
        {"http-get:*:audio/L16;rate=abc;channels=99999999999:*", true, "audio/L16", 0, 65535, "*"},
        {"rtsp-rtp-udp:*:audio/L16:*", false, "", 0, 0, ""},
        {"http-get:*:audio/mpeg", false, "", 0, 0, ""},
        {"", false, "", 0, 0, ""},
        {":::", false, "", 0, 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        SProtocolInfo info;
        ASSERT_EQ(ParseProtocolInfo(c.text, info), c.ok);
        if (!c.ok) {
            // A refused entry must leave protocol at 0; the other fields are not checked.
            EXPECT_EQ(info.protocol, 0);
            continue;
        }
        EXPECT_EQ(info.protocol, 1);
        EXPECT_EQ(info.network, "*");
        EXPECT_EQ(info.content_format, c.type);
        // An entry names one rate and one channel count, so each fills both ends of its range:
        // rate=44100 gives 44100 to 44100. An absent or unreadable value leaves both ends at 0.
        EXPECT_EQ(info.min_rate, c.rate);
        EXPECT_EQ(info.max_rate, c.rate);
        EXPECT_EQ(info.min_channels, c.channels);
        EXPECT_EQ(info.max_channels, c.channels);
        EXPECT_EQ(info.additional_info, c.info);
    }
}

TEST(UpnpProtocolInfo, NewRecordStartValues) {
    const SProtocolInfo info;
    EXPECT_EQ(info.stream_format.sampleKind, -1);
    // The same eight hex digits open the DLNA.ORG_FLAGS value that StreamHeaders expects, so
    // changing this default breaks that test too.
    EXPECT_EQ(info.dlna_flags, 0x01700000u);
    EXPECT_EQ(info.dlna_op, 0u);
    EXPECT_EQ(info.dlna_ci, 0u);
    EXPECT_EQ(info.output_value, 1u);
}

TEST(UpnpProtocolInfo, Negotiation) {
    {
        SCOPED_TRACE("two L16 entries widen the range of the first");
        FormatMap f = NegotiateFormats(
            "http-get:*:audio/L16;rate=44100;channels=2:A,http-get:*:audio/L16;rate=48000;"
            "channels=2:B");
        // The first entry keeps its type and its additional info "A"; from the second only the
        // range is taken, so 44100 to 44100 grows to 44100 to 48000.
        EXPECT_EQ(f["lpcm"].content_format, "audio/L16");
        EXPECT_EQ(f["lpcm"].additional_info, "A");
        EXPECT_EQ(f["lpcm"].min_rate, 44100u);
        EXPECT_EQ(f["lpcm"].max_rate, 48000u);
        EXPECT_EQ(f["lpcm"].min_channels, 2u);
        EXPECT_EQ(f["lpcm"].max_channels, 2u);
    }
    {
        SCOPED_TRACE("L24 preferred over earlier L16");
        FormatMap f = NegotiateFormats(
            "http-get:*:audio/L16;rate=44100;channels=2:*,http-get:*:audio/L24;rate=96000;"
            "channels=2:*");
        // L24 replaces the type, but the range gathered so far stays: the minimum of 44100 comes
        // from the L16 entry, the maximum of 96000 from the L24 one.
        EXPECT_EQ(f["lpcm"].content_format, "audio/L24");
        EXPECT_EQ(f["lpcm"].min_rate, 44100u);
        EXPECT_EQ(f["lpcm"].max_rate, 96000u);
    }
    {
        SCOPED_TRACE("audio/mpeg3 first is taken by the audio/mpeg prefix");
        FormatMap f = NegotiateFormats("http-get:*:audio/mpeg3:first,http-get:*:audio/mpeg:second");
        // The later exact audio/mpeg entry does not displace the record already taken.
        EXPECT_EQ(f["mpeg"].content_format, "audio/mpeg3");
        EXPECT_EQ(f["mpeg"].additional_info, "first");
    }
    {
        SCOPED_TRACE("other protocols only");
        FormatMap f = NegotiateFormats("rtsp-rtp-udp:*:audio/L16:*,internal:*:audio/mpeg:*");
        // The map holds its five keys even when no entry is usable, so its size says nothing about
        // support; HasSinkFormat does. The size is read before any indexing, because operator[]
        // would insert a missing key.
        EXPECT_EQ(f.size(), 5u);
        EXPECT_FALSE(HasSinkFormat(f));
    }
    {
        SCOPED_TRACE("FLAC without parameters: default ranges");
        FormatMap f = NegotiateFormats("http-get:*:audio/x-flac:*");
        EXPECT_EQ(f["flac"].content_format, "audio/x-flac");
        // The entry names no rate or channels, which parsing alone reports as 0; negotiation puts
        // these default limits in their place.
        EXPECT_EQ(f["flac"].min_rate, 44100u);
        EXPECT_EQ(f["flac"].max_rate, 768000u);
        EXPECT_EQ(f["flac"].min_channels, 1u);
        EXPECT_EQ(f["flac"].max_channels, 8u);
        EXPECT_TRUE(HasSinkFormat(f));
    }
    {
        SCOPED_TRACE("empty Sink: five empty records");
        FormatMap f = NegotiateFormats("");
        EXPECT_EQ(f.size(), 5u);
        for (const auto& [key, record] : f) EXPECT_TRUE(record.content_format.empty()) << key;
    }
    {
        SCOPED_TRACE("unknown types dropped, case ignored");
        FormatMap f = NegotiateFormats(
            "http-get:*:video/mp4:*, http-get:*:AUDIO/WAV:*,http-get:*:application/x-ogg:*");
        // Matching ignores case, but the record keeps the renderer's own spelling. The blank after
        // the first comma does not spoil the entry behind it.
        EXPECT_EQ(f["wav"].content_format, "AUDIO/WAV");
        EXPECT_EQ(f["ogg"].content_format, "application/x-ogg");
        EXPECT_TRUE(f["mpeg"].content_format.empty());
    }
}

TEST(UpnpProtocolInfo, TenThousandEntrySink) {
    std::string sink;
    for (int i = 0; i < 10000; ++i) {
        if (i != 0) sink += ",";
        // Rates run from 8000 to 8000 + 9999 = 17999 and channels cycle through 1 to 8, which
        // gives the limits expected below.
        sink += "http-get:*:audio/L16;rate=" + std::to_string(8000 + i) +
                ";channels=" + std::to_string(1 + i % 8) + ":*";
    }
    // Placed last, so the flac record is filled only if the list is read to its end.
    sink += ",http-get:*:audio/flac:*";
    FormatMap f = NegotiateFormats(sink);
    EXPECT_EQ(f["lpcm"].content_format, "audio/L16");
    EXPECT_EQ(f["lpcm"].min_rate, 8000u);
    EXPECT_EQ(f["lpcm"].max_rate, 17999u);
    EXPECT_EQ(f["lpcm"].min_channels, 1u);
    EXPECT_EQ(f["lpcm"].max_channels, 8u);
    EXPECT_EQ(f["flac"].content_format, "audio/flac");
}

TEST(UpnpProtocolInfo, FormatNames) {
    EXPECT_EQ(OutputFormatNames().size(), 10u);
    FormatMap f = NegotiateFormats("http-get:*:audio/mpeg:*,http-get:*:audio/flac:*");
    std::vector<std::string> names;
    AppendFormatNames(f, names);
    // The names come in a fixed order, not the Sink's: mpeg is listed first here, yet MP3 follows
    // the three FLAC variants.
    EXPECT_EQ(names, (std::vector<std::string>{"FLAC", "FLAC 16-bit", "FLAC 32-bit", "MP3"}));
    struct SKey {
        const char* engine;
        const char* key;
    };
    // Encoder keys match without regard to case, and both L16 and L24 lead to the single lpcm
    // record.
    const SKey keys[] = {{"FMT<mpeg>", "mpeg"}, {"fmt<VORBIS>", "ogg"}, {"FMT<flac>", "flac"},
                         {"FMT<wav>", "wav"},   {"FMT<L16>", "lpcm"},   {"FMT<L24>", "lpcm"}};
    for (const SKey& k : keys) EXPECT_STREQ(FormatKeyOfEncoder(k.engine), k.key);
    EXPECT_EQ(FormatKeyOfEncoder("FMT<opus>"), nullptr);
    EXPECT_EQ(FormatKeyOfEncoder(nullptr), nullptr);
}

TEST(UpnpProtocolInfo, StreamHeaders) {
    struct SCase {
        const char* type;
        uint32_t rate;
        uint16_t bits;
        uint32_t channels;
        const char* content_type;
        const char* features;
    };
    // The flags field is 32 digits long: the eight of dlna_flags and 24 zeros.
    const std::string tail =
        "DLNA.ORG_OP=00;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000" + std::string(24, '0');
    // Only the L16 and L24 types carry rate and channels in the content type. The profile name can
    // depend on the rate, as MP3X at 22050 against MP3 at 44100 shows, and application/ogg gets
    // none although audio/ogg does.
    const SCase cases[] = {
        {"audio/mpeg", 22050, 16, 2, "audio/mpeg", "DLNA.ORG_PN=MP3X;"},
        {"audio/mpeg", 44100, 16, 2, "audio/mpeg", "DLNA.ORG_PN=MP3;"},
        {"audio/L16", 32000, 16, 2, "audio/L16;rate=32000;channels=2", "DLNA.ORG_PN=LPCM_low;"},
        {"audio/L24", 96000, 24, 6, "audio/L24;rate=96000;channels=6", "DLNA.ORG_PN=LPCM;"},
        {"audio/x-flac", 44100, 16, 2, "audio/x-flac", "DLNA.ORG_PN=FLAC;"},
        {"application/ogg", 44100, 16, 2, "application/ogg", ""},
        {"audio/ogg", 44100, 16, 2, "audio/ogg", "DLNA.ORG_PN=OGG;"},
        {"audio/x-wav", 44100, 16, 2, "audio/x-wav", "DLNA.ORG_PN=WAV;"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.type);
        SProtocolInfo info;
        info.content_format = c.type;
        // Only stream_format is filled, not the min and max ranges: the headers describe the
        // stream being sent, not what the renderer accepts.
        info.stream_format.sampleRate = c.rate;
        info.stream_format.bitsPerSample = c.bits;
        info.stream_format.channels = c.channels;
        EXPECT_EQ(info.GetContentType(), c.content_type);
        EXPECT_EQ(info.GetDlnaFeatures(), std::string(c.features) + tail);
    }
}

TEST(UpnpProtocolInfo, OutputFormatSetting) {
    struct SCase {
        const char* setting;
        uint32_t mask;
        uint32_t rate;
        bool at_least;
        const char* name;
        uint32_t channels;
        uint32_t out_rate;
    };
    // Without at_least, the channels equal the bits set in the mask: 0x3 gives 2, 0x3F gives 6 and
    // 0 gives 0. With it, the single bit of 0x4 is raised to 2 channels and 22050 to 44100, while
    // larger values such as the eight bits of 0x63F and 192000 stay. An unknown or empty setting
    // falls back to LPCM, and a match returns the listed spelling.
    const SCase cases[] = {
        {"flac 16-BIT", 0x3, 96000, false, "FLAC 16-bit", 2, 96000},
        {"Opus", 0x3F, 48000, false, "LPCM", 6, 48000},
        {"", 0, 0, false, "LPCM", 0, 0},
        {"MP3", 0x4, 22050, true, "MP3", 2, 44100},
        {"WAV 32-bit", 0x63F, 192000, true, "WAV 32-bit", 8, 192000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting);
        const SOutputFormatChoice choice =
            GetOutputFormatSetting(c.setting, c.mask, c.rate, c.at_least);
        EXPECT_EQ(choice.name, c.name);
        EXPECT_EQ(choice.channels, c.channels);
        EXPECT_EQ(choice.rate, c.out_rate);
    }
}

}  // namespace
}  // namespace ovix::mp::upnp

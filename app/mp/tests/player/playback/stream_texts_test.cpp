// Format facts of the current sound, the fields a stream record and its
// station give each other, and the track texts a stream record shows.
#include "player/playback/stream_texts.h"

#include <gtest/gtest.h>

namespace ovix::mp {
namespace {

// Runs three functions on plain structs, with no player or engine behind them: ComputeFormatFacts,
// ExchangeStationFields and StreamTrackTexts. The format and track text tests walk tables whose
// row name is printed when a check fails. ExchangeStationFields writes to both of its arguments,
// so its tests look at both structs after the call, and a second call sees what the first one
// left.
TEST(StreamTexts, FormatFactsComeFromTheSoundOrTheStoredOutputFormat) {
    SFormatFactsInput base;
    base.sampleKind = 1;
    base.rate = 44100;
    base.channels = 2;
    base.bits = 32;
    base.validBits = 24;
    // In bits per second: the unchanged row expects 900, so this rate is divided by 1000, unlike
    // the encoder's.
    base.bitRate = 900000;
    base.outputSampleKind = 2;
    base.outputRate = 48000;
    base.outputBits = 32;
    const struct {
        const char* name;
        void (*change)(SFormatFactsInput&);
        SFormatFacts expected;
    } cases[] = {
        {"valid bits win", [](SFormatFactsInput&) {}, {1, 44100, 24, 900}},
        {"bits when no valid bits",
         [](SFormatFactsInput& i) { i.validBits = 0; },
         {1, 44100, 32, 900}},
        // 96000 x 2 x 24 bits per second.
        {"fixed rate following the source",
         [](SFormatFactsInput& i) {
             i.fixedRateFollowsSource = true;
             // The product, 4608000, takes the place of the 900000 above and gives 4608; the rate
             // reported is this one, not 44100.
             i.fixedRate = 96000;
         },
         {1, 96000, 24, 4608}},
        {"a stream's bit rate replaces kbps",
         [](SFormatFactsInput& i) { i.streamKbps = 128; },
         {1, 44100, 24, 128}},
        {"but not for FLAC",
         [](SFormatFactsInput& i) {
             i.streamKbps = 128;
             // Cancels the 128 set just before, so the sound's own 900000 counts again.
             i.flac = true;
         },
         {1, 44100, 24, 900}},
        {"memory PCM takes the stored output format",
         [](SFormatFactsInput& i) { i.memoryPcm = true; },
         {2, 48000, 32, 0}},
        {"recording takes the stored output format",
         [](SFormatFactsInput& i) { i.recording = true; },
         {2, 48000, 32, 0}},
        {"recording with its encoder: bit rate / 1024",
         [](SFormatFactsInput& i) {
             i.recording = true;
             // Only the bit rate depends on this: the row before, without it, expects 0 kbps with
             // the same kind, rate and bits.
             i.encoderActive = true;
             // This is 327680; a division by 1000 would give 327, so the expected 320 fixes the
             // divisor.
             i.encoderBitRate = 320 * 1024;
         },
         {2, 48000, 32, 320}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that one row's change can't leak into the next.
        SFormatFactsInput input = base;
        c.change(input);
        const SFormatFacts facts = ComputeFormatFacts(input);
        EXPECT_EQ(facts.sampleKind, c.expected.sampleKind) << c.name;
        EXPECT_EQ(facts.rate, c.expected.rate) << c.name;
        EXPECT_EQ(facts.bits, c.expected.bits) << c.name;
        EXPECT_EQ(facts.kbps, c.expected.kbps) << c.name;
    }
}

TEST(StreamTexts, AQuestionMarkNameNeverOverwritesAStationName) {
    SStationFields station{"Radio One", "", "", "http://r.example/live", "", 0};
    SStationFields record{"?", "Jazz", "Late jazz", "http://other.example/", "icy", 128};
    // True because the station gained something, here genre, description, text and bit rate.
    EXPECT_TRUE(ExchangeStationFields(station, record));
    EXPECT_EQ(station.name, "Radio One");
    EXPECT_EQ(station.genre, "Jazz");
    EXPECT_EQ(station.description, "Late jazz");
    EXPECT_EQ(station.url, "http://r.example/live");  // kept
    EXPECT_EQ(station.text, "icy");
    // A bit rate of 0 counts as empty, as an empty string does.
    EXPECT_EQ(station.bitRate, 128u);
    // The station's name fills the record's instead.
    EXPECT_EQ(record.name, "Radio One");
    // Both sides had an address, so each keeps its own.
    EXPECT_EQ(record.url, "http://other.example/");
}

TEST(StreamTexts, StationFieldsFillOnlyEmptyOnes) {
    SStationFields station{"?", "Rock", "", "", "", 64};
    SStationFields record{"Rock FM", "Pop", "", "", "", 0};
    EXPECT_TRUE(ExchangeStationFields(station, record));
    EXPECT_EQ(station.name, "Rock FM");  // an unnamed station takes the record's name
    EXPECT_EQ(station.genre, "Rock");
    EXPECT_EQ(record.genre, "Pop");
    // The exchange runs the other way too: the record's 0 takes the station's 64.
    EXPECT_EQ(record.bitRate, 64u);
    // Nothing new for the station the second time.
    EXPECT_FALSE(ExchangeStationFields(station, record));
}

// Title and artist need three characters, while an album of two ("LP") still counts. Once the
// title falls back to the station name or genre, the artist becomes the description and the album
// stays empty, even when the record has one.
TEST(StreamTexts, TrackTextsOfAStreamRecord) {
    const struct {
        const char* name;
        SStreamRecordTexts record;
        STrackTexts expected;
    } cases[] = {
        {"title and artist, album",
         {"Song", "Band", "LP", "Station", "Genre", "Desc", "icy"},
         {"Song", "Band", "LP", "icy"}},
        {"one-character album: the name",
         {"Song", "Band", "L", "Station", "Genre", "Desc", "x"},
         {"Song", "Band", "Station", ""}},
        {"no album, no name: the genre",
         {"Song", "", "", "", "Genre", "Desc", ""},
         {"Song", "", "Genre", ""}},
        {"two-character title and artist count as none",
         {"So", "Bd", "LP", "Station", "Genre", "Desc", ""},
         {"Station", "Desc", "", ""}},
        {"no title: the genre when no name",
         {"", "", "", "", "Genre", "Desc", ""},
         {"Genre", "Desc", "", ""}},
        {"three characters, two bytes each, count as three",
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "", "", "Station", "", "", ""},
         {"\xC3\xA9\xC3\xA9\xC3\xA9", "", "Station", ""}},
    };
    for (const auto& c : cases) {
        const STrackTexts texts = StreamTrackTexts(c.record);
        EXPECT_EQ(texts.title, c.expected.title) << c.name;
        EXPECT_EQ(texts.artist, c.expected.artist) << c.name;
        EXPECT_EQ(texts.album, c.expected.album) << c.name;
        // The stream's text passes through as the comment, but a single character ("x") is
        // dropped.
        EXPECT_EQ(texts.comment, c.expected.comment) << c.name;
    }
}

}  // namespace
}  // namespace ovix::mp

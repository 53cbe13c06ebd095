/*
 * Works out the format facts, station fields and track texts of a playing stream from the
 * structures passed in, and keeps no state between calls. An empty string or a zero counts as not
 * known throughout, and a station name of "?" counts as no name. ExchangeStationFields and
 * NameStationFromTrack change their arguments in place and return whether the station changed,
 * while the others return a result or fill an output structure.
 */
#include "player/playback/stream_texts.h"

#include "player/state/format_texts.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// Fills an empty field; true when it did.
bool FillEmpty(std::string& field, const std::string& from) {
    if (!field.empty() || from.empty()) return false;
    field = from;
    return true;
}

bool FillEmpty(uint32_t& field, uint32_t from) {
    if (field != 0 || from == 0) return false;
    field = from;
    return true;
}

// Characters, not bytes, of a UTF-8 text.
std::size_t CharCount(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "é", two bytes long,
    // counts as one character.
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool IsUnnamed(const std::string& name) { return name.empty() || name == kUnnamedStation; }

}  // namespace

SFormatFacts ComputeFormatFacts(const SFormatFactsInput& in) {
    SFormatFacts facts;
    if (!in.recording && !in.memoryPcm) {
        facts.sampleKind = in.sampleKind;
        facts.rate = in.rate;
        facts.bits = in.validBits != 0 ? in.validBits : in.bits;
        uint32_t bitRate = in.bitRate;
        if (in.fixedRateFollowsSource && in.fixedRate != 0) {
            facts.rate = in.fixedRate;
            // The source's bit rate no longer fits the replaced rate, so it is worked out as PCM:
            // 96000 Hz, 2 channels and 24 bits give 4608000, shown as 4608 kbps.
            bitRate = facts.rate * in.channels * facts.bits;
        }
        facts.kbps = bitRate / 1000;
        // Outranks the computed rate above too, except for FLAC.
        if (!in.flac && in.streamKbps != 0) facts.kbps = in.streamKbps;
    } else {
        // kbps stays 0 on this path unless a recording's encoder is active.
        facts.sampleKind = in.outputSampleKind;
        facts.rate = in.outputRate;
        facts.bits = in.outputBits;
    }
    if (in.recording && in.encoderActive) facts.kbps = in.encoderBitRate / 1024;
    return facts;
}

bool ExchangeStationFields(SStationFields& station, SStationFields& record) {
    bool filled = false;
    if (station.name.empty() || station.name == kUnnamedStation) {
        if (!IsUnnamed(record.name)) {
            station.name = record.name;
            filled = true;
        }
    }
    // The |= runs each call even after one has filled a field; a short-circuiting || would skip
    // the rest.
    filled |= FillEmpty(station.genre, record.genre);
    filled |= FillEmpty(station.description, record.description);
    filled |= FillEmpty(station.url, record.url);
    filled |= FillEmpty(station.text, record.text);
    filled |= FillEmpty(station.bitRate, record.bitRate);
    // Fields just copied from the record are set on both sides by now, so this pass leaves them
    // alone. Its results are dropped because only the station's gain is reported.
    if (IsUnnamed(record.name) && !IsUnnamed(station.name)) record.name = station.name;
    FillEmpty(record.genre, station.genre);
    FillEmpty(record.description, station.description);
    FillEmpty(record.url, station.url);
    FillEmpty(record.text, station.text);
    FillEmpty(record.bitRate, station.bitRate);
    return filled;
}

bool HasStreamTitle(const SStreamRecordTexts& record) {
    return CharCount(record.title) > 2 || CharCount(record.artist) > 2;
}

STrackTexts StreamTrackTexts(const SStreamRecordTexts& record) {
    STrackTexts texts;
    // One long enough text brings both along, so the title can be empty when only the artist
    // qualifies.
    if (HasStreamTitle(record)) {
        texts.title = record.title;
        texts.artist = record.artist;
        if (CharCount(record.album) > 1)
            texts.album = record.album;
        else if (!record.name.empty())
            texts.album = record.name;
        else
            texts.album = record.genre;
    } else {
        texts.title = !record.name.empty() ? record.name : record.genre;
        texts.artist = record.description;
    }
    if (CharCount(record.text) > 1) texts.comment = record.text;
    return texts;
}

bool NameStationFromTrack(SStationFields& station, const STrackTexts& track, uint32_t kbps) {
    if (!IsUnnamed(station.name)) return false;
    station.name = StationNameFromTrack(track.title, track.album, track.artist);
    // Unlike the exchange above, this overwrites the description, bit rate and URL even when they
    // are already set.
    station.description = track.comment;
    station.bitRate = kbps;
    station.url = StationUrlFolder(station.text);
    return true;
}

void BuildFormatTexts(int32_t sample_kind, uint32_t rate, uint32_t bits, uint32_t kbps,
                      const SFormatTextInput& input, SFormatTexts& out) {
    WString text;
    util::FormatFrequency(rate, text);
    out.rate = CutText(text, 31);
    util::FormatBitDepth(sample_kind, bits, text);
    out.bitDepth = CutText(text, 15);
    out.bitRate = BitrateText(kbps);
    SFormatTextInput format = input;
    // Points into the output, so the bit-depth text must be built before this.
    format.bit_depth = &out.bitDepth;
    BuildFormatText(format, out.format);
}

}  // namespace ovix::mp

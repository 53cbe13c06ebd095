/*
 * Turns the recorder's five format records into one JSON object and applies such an object back to
 * them. Both directions walk the same member table, whose index also selects the switch branch, so
 * a setting added to the writer needs its counterpart in the reader. Reading works on a copy of
 * each record, changes only the fields whose values pass their checks, and hands the copy to
 * UpdateFormat. Formats are applied one after another, so a rejected value in one does not hold
 * back the others.
 */
#include "analysis/recorder/recording_formats_json.h"

#include <json/json.h>

#include <exception>
#include <memory>

namespace ovix::mp {

namespace {

// The document is three levels deep; anything far deeper is no settings row.
constexpr int kJsonDepthLimit = 16;

struct SMember {
    const char* name;
    const char* key;
};
// The order must match EFormat below, since the loops cast the index of this table to that enum:
// swapping two rows would write one format's words under another's name. The JSON name is
// independent of the encoder key; "mp3" stands for the mpeg key.
constexpr SMember kMembers[kRecordFormatCount] = {
    {"wav", kRecordWavKey},     {"flac", kRecordFlacKey}, {"vorbis", kRecordVorbisKey},
    {"speex", kRecordSpeexKey}, {"mp3", kRecordMpegKey},
};

enum class EFormat { kWav, kFlac, kVorbis, kSpeex, kMpeg };

// The mode alone goes out signed, matching the signed read in ReadBitrate: a stored 0xFFFFFFFF is
// written as -1 and comes back as 0xFFFFFFFF.
Json::Value BitrateObject(const SRecordBitrate& b) {
    Json::Value o(Json::objectValue);
    o["mode"] = static_cast<Json::Int>(b.mode);
    o["min"] = static_cast<Json::UInt>(b.minimum);
    o["max"] = static_cast<Json::UInt>(b.maximum);
    o["nominal"] = static_cast<Json::UInt>(b.nominal);
    return o;
}

// A nonzero validBits wins over the container size: 24 valid bits in 32-bit samples are written as
// 24.
int BitsOf(const sfx::SAudioFormat& f) { return f.validBits != 0 ? f.validBits : f.bitsPerSample; }

// On a const value, operator[] yields null for a missing member, which isInt refuses; so absent
// and mistyped look the same here, and `out` is left untouched for both.
bool ReadInt(const Json::Value& o, const char* name, int32_t& out) {
    const Json::Value& v = o[name];
    if (!v.isInt()) return false;
    out = v.asInt();
    return true;
}

bool ReadUInt(const Json::Value& o, const char* name, uint32_t& out) {
    const Json::Value& v = o[name];
    if (!v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

// Booleans are refused explicitly because some JsonCpp releases count them as numeric. The range
// test runs on the double, before narrowing, so the float cannot overflow; written as a negated
// "inside", it refuses NaN as well.
bool ReadReal(const Json::Value& o, const char* name, float& out) {
    const Json::Value& v = o[name];
    if (!v.isNumeric() || v.isBool()) return false;
    const double d = v.asDouble();
    if (!(d > -1e30 && d < 1e30)) return false;
    out = static_cast<float>(d);
    return true;
}

// Without a "bitrate" object the rate stays as it is. With one, the whole rate is replaced:
// {"nominal": 128000} sets the nominal rate and zeroes mode, minimum and maximum.
void ReadBitrate(const Json::Value& o, SRecordBitrate& b) {
    if (!o.isMember("bitrate")) return;
    const Json::Value& r = o["bitrate"];
    if (!r.isObject()) return;
    // A member that is missing reads as 0; one of the wrong type keeps its value.
    auto take = [&](const char* name, uint32_t& field, bool isSigned) {
        // Asked separately because the Read helpers cannot tell a missing member from a mistyped
        // one, and the two are treated differently here.
        if (!r.isMember(name)) {
            field = 0;
            return;
        }
        if (isSigned) {
            int32_t v = 0;
            if (ReadInt(r, name, v)) field = static_cast<uint32_t>(v);
        } else {
            ReadUInt(r, name, field);
        }
    };
    take("mode", b.mode, true);
    take("min", b.minimum, false);
    take("max", b.maximum, false);
    take("nominal", b.nominal, false);
}

bool TakesBits(int32_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}

}  // namespace

std::string WriteRecordingFormatsJson(const CRecordingFormats& formats) {
    Json::Value doc(Json::objectValue);
    for (uint32_t i = 0; i < kRecordFormatCount; ++i) {
        const SRecordingFormat* r = formats.FindFormat(kMembers[i].key);
        if (r == nullptr) continue;
        Json::Value o(Json::objectValue);
        switch (static_cast<EFormat>(i)) {
            case EFormat::kWav:
                o["sample_type"] = r->output.sampleKind;
                o["bits"] = BitsOf(r->output);
                o["codec"] = r->Word(0);
                o["quality"] = r->Word(1);
                break;
            case EFormat::kFlac:
                o["sample_type"] = r->output.sampleKind;
                o["bits"] = BitsOf(r->output);
                o["compression"] = r->Word(0);
                break;
            case EFormat::kVorbis:
                o["bitrate"] = BitrateObject(r->bitrate);
                // Widening to double is exact, so the value narrows back to the same float when
                // read; 0.4f therefore shows up as about 0.40000000596.
                o["quality"] = static_cast<double>(r->RealWord(0));
                break;
            case EFormat::kSpeex:
                o["bitrate"] = BitrateObject(r->bitrate);
                o["quality"] = static_cast<double>(r->RealWord(0));
                o["complexity"] = r->Word(1);
                break;
            case EFormat::kMpeg:
                o["bitrate"] = BitrateObject(r->bitrate);
                // Cast to signed so that a negative quality is written as such; the reader takes
                // it with ReadInt and casts it back to the same bits.
                o["quality"] = static_cast<Json::Int>(r->Word(1));
                break;
        }
        doc[kMembers[i].name] = o;
    }
    // An empty indentation makes the writer put the document on one line.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, doc) + "\n";
}

bool ReadRecordingFormatsJson(CRecordingFormats& formats, std::string_view text) {
    if (text.empty()) return false;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = kJsonDepthLimit;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value doc;
    std::string errors;
    // The reader throws when the document nests past the limit.
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &doc, &errors)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // The parser also accepts an array or a bare value as the root, and isMember below needs an
    // object. An empty object passes: the call then returns true with no record touched.
    if (!doc.isObject()) return false;
    for (uint32_t i = 0; i < kRecordFormatCount; ++i) {
        if (!doc.isMember(kMembers[i].name)) continue;
        const Json::Value& o = doc[kMembers[i].name];
        SRecordingFormat* target = formats.FindFormat(kMembers[i].key);
        if (target == nullptr || !o.isObject()) continue;
        // Edited as a copy so that the record changes only through UpdateFormat, which also keeps
        // the current format in step when this is its record.
        SRecordingFormat r = *target;
        int32_t number = 0;
        uint32_t word = 0;
        float real = 0;
        switch (static_cast<EFormat>(i)) {
            case EFormat::kWav:
                if (ReadInt(o, "sample_type", number) && (number == 0 || number == 2))
                    r.output.sampleKind = number;
                if (ReadInt(o, "bits", number) && TakesBits(number))
                    r.output.bitsPerSample = static_cast<uint16_t>(number);
                if (ReadUInt(o, "codec", word)) r.SetWord(0, word);
                if (ReadUInt(o, "quality", word)) r.SetWord(1, word);
                break;
            case EFormat::kFlac:
                // The written sample_type is not read for FLAC: accepted bits set the kind to 0
                // along with the size, and refused bits such as 20 leave both alone.
                if (ReadInt(o, "bits", number) && TakesBits(number)) {
                    r.output.bitsPerSample = static_cast<uint16_t>(number);
                    r.output.sampleKind = 0;
                }
                if (ReadUInt(o, "compression", word)) r.SetWord(0, word);
                break;
            case EFormat::kVorbis:
                ReadBitrate(o, r.bitrate);
                if (ReadReal(o, "quality", real)) r.SetRealWord(0, real);
                break;
            case EFormat::kSpeex:
                ReadBitrate(o, r.bitrate);
                // A real, as written; an integer of an older row reads too.
                if (ReadReal(o, "quality", real)) r.SetRealWord(0, real);
                if (ReadUInt(o, "complexity", word)) r.SetWord(1, word);
                break;
            case EFormat::kMpeg:
                ReadBitrate(o, r.bitrate);
                if (ReadInt(o, "quality", number)) r.SetWord(1, static_cast<uint32_t>(number));
                break;
        }
        formats.UpdateFormat(*target, r);
    }
    return true;
}

}  // namespace ovix::mp

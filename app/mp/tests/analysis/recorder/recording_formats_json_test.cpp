// The recording formats' JSON document: what Python's json module reads
// back from it, the round trip of every field (a Speex quality of 7.5
// among them), and documents that must change nothing or only part.
#include "analysis/recorder/recording_formats_json.h"

#include <gtest/gtest.h>

#include <string>

#include "kestrov/testing.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;

// Python's own reading of the document: the members in order and their
// values, one "path=value" a line.
std::string PythonView(const std::string& json) {
    // The document goes through a file because the script takes its path as argv[1]. The checks
    // here are non-fatal, so after a failure the caller still gets whatever was captured and its
    // own searches fail too.
    kt::TempDir dir("recjson");
    const std::string in = dir.File("in.json");
    EXPECT_TRUE(kt::WriteFile(in, json));
    std::string out;
    // The asserts fix the layout: no spaces, and a single newline at the very end. json.loads
    // keeps members in document order, so comparing list(v) with sorted(v) tests the order in
    // which they were written. The walk starts from an empty path, which gives each printed line
    // its leading dot, as in ".wav.bits=0".
    const std::string script =
        "import json,sys\n"
        "t=open(sys.argv[1]).read()\n"
        "assert t.endswith('\\n') and ' ' not in t and t.count('\\n')==1\n"
        "d=json.loads(t)\n"
        "def walk(p,v):\n"
        "  if isinstance(v,dict):\n"
        "    assert list(v)==sorted(v)\n"
        "    for k in v: walk(p+'.'+k,v[k])\n"
        "  else: print('%s=%r'%(p,v))\n"
        "walk('',d)\n";
    EXPECT_TRUE(kt::RunPythonCapture({"-c", script, in}, out));
    return out;
}

TEST(RecordingFormatsJson, PythonReadsTheDefaults) {
    CRecordingFormats formats;
    const std::string view = PythonView(WriteRecordingFormatsJson(formats));
    // Each entry is a run of adjacent output lines, so a new member sorting between two of them
    // breaks the match. The closing newline keeps "=2" from matching "=20". %r shows number types:
    // Speex quality must be written with a fraction to read back as 10.0, while WAV quality stays
    // the integer 70.
    const char* lines[] = {
        ".flac.bits=0\n.flac.compression=2\n.flac.sample_type=-1\n",
        ".mp3.bitrate.max=320000\n.mp3.bitrate.min=112000\n.mp3.bitrate.mode=1\n"
        ".mp3.bitrate.nominal=256000\n.mp3.quality=2\n",
        ".speex.bitrate.max=320000\n.speex.bitrate.min=112000\n.speex.bitrate.mode=1\n"
        ".speex.bitrate.nominal=256000\n.speex.complexity=2\n.speex.quality=10.0\n",
        ".vorbis.bitrate.max=320000\n",
        ".wav.bits=0\n.wav.codec=0\n.wav.quality=70\n.wav.sample_type=-1\n",
    };
    for (const char* l : lines) EXPECT_NE(view.find(l), std::string::npos) << l << "\n" << view;
    // 0.7f is not exactly 0.7. Nine significant digits, 0.699999988, are enough to restore the
    // same float.
    EXPECT_NE(view.find(".vorbis.quality=0.699999988"), std::string::npos) << view;
}

TEST(RecordingFormatsJson, EveryFieldComesBack) {
    CRecordingFormats a;
    // Changes a copy and hands it to UpdateFormat with the stored record, so edits take the same
    // route as in the program. FindFormat's result is dereferenced unchecked, so the key must be a
    // known one.
    auto edit = [&](const char* key, auto change) {
        SRecordingFormat r = *a.FindFormat(key);
        change(r);
        a.UpdateFormat(*a.FindFormat(key), r);
    };
    edit(kRecordWavKey, [](SRecordingFormat& r) {
        r.output.sampleKind = 0;
        r.output.bitsPerSample = 24;
        r.SetWord(0, 17);
        r.SetWord(1, 55);
    });
    edit(kRecordFlacKey, [](SRecordingFormat& r) {
        r.output.sampleKind = 0;
        r.output.bitsPerSample = 16;
        r.SetWord(0, 8);
    });
    edit(kRecordVorbisKey, [](SRecordingFormat& r) {
        r.SetRealWord(0, 0.3f);
        // The order is mode, minimum, maximum, nominal. Three different rates make a swap of two
        // members visible.
        r.bitrate = {2, 64000, 96000, 80000};
    });
    edit(kRecordSpeexKey, [](SRecordingFormat& r) {
        // A reader that took only whole numbers would lose the .5 here.
        r.SetRealWord(0, 7.5f);
        r.SetWord(1, 9);
    });
    edit(kRecordMpegKey, [](SRecordingFormat& r) {
        r.SetWord(1, 0);
        r.bitrate = {0, 128000, 128000, 128000};
    });
    const std::string text = WriteRecordingFormatsJson(a);
    CRecordingFormats b;
    ASSERT_TRUE(ReadRecordingFormatsJson(b, text));
    // Equal text covers what the document carries, sample_type included, which the loop below does
    // not compare. The loop looks at the records themselves, so a value that the writer leaves out
    // would show there.
    EXPECT_EQ(WriteRecordingFormatsJson(b), text);
    for (const char* key :
         {kRecordWavKey, kRecordFlacKey, kRecordVorbisKey, kRecordSpeexKey, kRecordMpegKey}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(b.FindFormat(key)->options, a.FindFormat(key)->options);
        EXPECT_EQ(b.FindFormat(key)->bitrate, a.FindFormat(key)->bitrate);
        EXPECT_EQ(b.FindFormat(key)->output.bitsPerSample, a.FindFormat(key)->output.bitsPerSample);
    }
    EXPECT_FLOAT_EQ(b.FindFormat(kRecordSpeexKey)->RealWord(0), 7.5f);
}

TEST(RecordingFormatsJson, DocumentsThatChangeNothingOrPart) {
    // Both deep documents are balanced JSON. The array would be refused for its top-level type
    // alone, as "[1,2]" is. The object form starts with a known member, so its depth is what must
    // make the reader answer false, without exhausting the stack.
    std::string deep(10000, '[');
    deep += std::string(10000, ']');
    std::string deepObject;
    for (int i = 0; i < 10000; ++i) deepObject += "{\"wav\":";
    deepObject += "1" + std::string(10000, '}');
    const std::string defaults = WriteRecordingFormatsJson(CRecordingFormats());
    // `parsed` is the expected return value, which tells whether the document was read, not
    // whether a value was taken: "{}" and documents with only rejected values give true. Member
    // names are case-sensitive, 16.5 is not rounded to 16, and neither the text "7.5" nor true
    // counts as a number.
    const struct {
        const char* what;
        std::string text;
        bool parsed;
    } unchanged[] = {
        {"not JSON", "wav=16", false},
        {"empty", "", false},
        {"an array", "[1,2]", false},
        {"nested 10000 deep", deep, false},
        {"objects nested 10000 deep", deepObject, false},
        {"empty object", "{}", true},
        {"unknown member", "{\"WAV\":{\"bits\":24}}", true},
        {"numbers beyond 32 bits",
         "{\"wav\":{\"codec\":4294967296,\"quality\":-1,\"bits\":99999999999}}", true},
        {"negative and fractional bits", "{\"wav\":{\"bits\":-16},\"flac\":{\"bits\":16.5}}", true},
        {"unaccepted values", "{\"wav\":{\"sample_type\":1,\"bits\":20}}", true},
        {"texts for numbers", "{\"speex\":{\"quality\":\"7.5\",\"complexity\":true}}", true},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case keeps one document's effect out of the next.
        CRecordingFormats formats;
        EXPECT_EQ(ReadRecordingFormatsJson(formats, c.text), c.parsed);
        EXPECT_EQ(WriteRecordingFormatsJson(formats), defaults);
    }

    CRecordingFormats formats;
    ASSERT_TRUE(ReadRecordingFormatsJson(
        formats,
        "{\"wav\":{\"bits\":24},\"flac\":{\"bits\":16},\"speex\":{\"quality\":7},"
        "\"vorbis\":{\"bitrate\":{\"mode\":2}}}"));
    EXPECT_EQ(formats.FindFormat(kRecordWavKey)->output.bitsPerSample, 24);
    // Giving only the bits leaves WAV's sample kind at -1, but for FLAC the same kind of document
    // sets it to 0.
    EXPECT_EQ(formats.FindFormat(kRecordWavKey)->output.sampleKind, -1);
    EXPECT_EQ(formats.FindFormat(kRecordFlacKey)->output.sampleKind, 0);
    // The document has the integer 7, which is accepted for a real-valued option.
    EXPECT_FLOAT_EQ(formats.FindFormat(kRecordSpeexKey)->RealWord(0), 7.0f);
    // A bitrate object replaces the whole bitrate: with mode alone given, the rates become 0
    // instead of keeping 112000, 320000 and 256000.
    EXPECT_EQ(formats.FindFormat(kRecordVorbisKey)->bitrate, (SRecordBitrate{2, 0, 0, 0}));
    // The MP3 record the document lacks keeps its values.
    EXPECT_EQ(formats.FindFormat(kRecordMpegKey)->bitrate,
              (SRecordBitrate{1, 112000, 320000, 256000}));
}

}  // namespace
}  // namespace ovix::mp

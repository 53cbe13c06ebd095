// The generative requests' pieces that need no service: costs, the prompt
// texts, the request URL's coding, the reply extraction and the preset
// reply's checks.
#include "online/genai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "online/genai_account.h"
#include "util/documents/json_text.h"

namespace ovix::mp::genai {
namespace {

// Tables of inputs with hand-worked results are run through the functions, and nothing here
// reaches a network. Prompt builders return the cost estimate next to the text. Model and key are
// set once and then read by the URL builder, so the test that sets them also empties them again.
// Service replies pass through two stages: the outer JSON gives up its text or an error message,
// and a preset's own JSON is then checked and clamped band by band. Parse feeds both stages and
// reports a sample that is not valid JSON as a failure of the test itself.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(util::ParseJsonText(text, value)) << text;
    return value;
}

// Both divisions round down, so short texts cost nothing: 31 prompt bytes and 3 reply bytes give 0
// units, while 32 and 4 give 1 each. 65 and 9 give 2 and 2, the remainders being dropped.
TEST(GenAiCosts, PromptBytesOver32PlusReplyBytesOver4) {
    struct Case {
        size_t prompt, reply;
        uint32_t promptUnits, replyUnits;
    };
    const Case cases[] = {
        {320, 41, 10, 10}, {0, 0, 0, 0}, {31, 3, 0, 0}, {32, 4, 1, 1}, {65, 9, 2, 2},
    };
    for (const Case& c : cases) {
        const CostUnits units = CostUnits::Of(c.prompt, c.reply);
        EXPECT_EQ(units.prompt, c.promptUnits) << c.prompt;
        EXPECT_EQ(units.reply, c.replyUnits) << c.reply;
        // One operand is widened first so that the expected sum is formed in 64 bits and cannot
        // wrap at 32.
        EXPECT_EQ(units.Total(), uint64_t{c.promptUnits} + c.replyUnits);
        // The prompt units fill the low 32 bits and the reply units the high 32. The widening
        // comes before the shift, because shifting a 32-bit value by 32 is undefined. Units 2 and
        // 2 pack to 0x200000002.
        EXPECT_EQ(units.Packed(), uint64_t{c.promptUnits} | (uint64_t{c.replyUnits} << 32));
    }
}

TEST(GenAiPrompts, TheUsersTextStandsUnchangedBetweenItsQuotes) {
    // Both kinds of quote are in the text, so any escaping or doubling by a builder would break
    // the tail comparisons below.
    const std::string text = "80's \"rock\" that's loud, 'very'";
    std::string preset;
    const CostUnits units = BuildPresetPrompt(text, preset);
    // The user's text comes last in the preset prompt, closed by a quote with no newline after it.
    // The playlist prompt differs: there the library follows the text and a newline ends it.
    const std::string presetTail =
        "Base contents of EQ preset on User prompt.User prompt: '" + text + "'";
    // Without this check a prompt shorter than the tail would make the subtraction wrap, and
    // substr would throw instead of failing cleanly.
    ASSERT_GE(preset.size(), presetTail.size());
    EXPECT_EQ(preset.substr(preset.size() - presetTail.size()), presetTail);
    // Position 0 means the prompt starts with these words. The runs of spaces between sentences
    // are part of the expected text, so tidying them in the builder changes the prompt and fails
    // here.
    EXPECT_EQ(preset.find("Generate EQ preset based on provided schema.        Use filter"), 0u);
    EXPECT_NE(preset.find("a filter type.         Avoid"), std::string::npos);
    EXPECT_NE(preset.find("of the gain.         Base"), std::string::npos);
    // The units cover the whole finished prompt, instructions included, and not just the user's
    // text.
    EXPECT_EQ(units.prompt, preset.size() / 32);
    // The flat 60-band example's indented text sizes the reply.
    EXPECT_GT(units.reply, 60u * 60 / 4);

    Json::Value library(Json::objectValue);
    Json::Value track(Json::objectValue);
    track["id"] = 1;
    track["title"] = "It's";
    library["tracks"].append(track);
    Json::Value replyTemplate(Json::objectValue);
    // Appending to a member that does not exist yet makes it an array, so the template becomes
    // {"track_ids":[1]}.
    replyTemplate["track_ids"].append(1);
    Request request;
    // The prompt carries the small id 1, while the pair {1, 77} goes into the request's map, from
    // which an id in the reply can be turned back into 77.
    const CostUnits playlist =
        BuildPlaylistPrompt(text, library, replyTemplate, {{1, 77}}, request);
    // The library is written compactly with one newline at its end. The apostrophe in the title
    // stays as it is, and id comes before title because jsoncpp keeps object members sorted by
    // name.
    const std::string tail = "User prompt: '" + text +
                             "'. Media library (in JSON format): "
                             "{\"tracks\":[{\"id\":1,\"title\":\"It's\"}]}\n";
    ASSERT_GE(request.prompt.size(), tail.size());
    EXPECT_EQ(request.prompt.substr(request.prompt.size() - tail.size()), tail);
    EXPECT_EQ(request.prompt.find("Generate playlist based on the User prompt"), 0u);
    EXPECT_EQ(request.idMap.at(1), 77u);
    EXPECT_EQ(playlist.prompt, request.prompt.size() / 32);
    // The template's text is 18 bytes with its newline, and 18 / 4 gives 4 units.
    EXPECT_EQ(playlist.reply, std::string("{\"track_ids\":[1]}\n").size() / 4);
}

TEST(GenAiRequestUrl, ModelAndKeyArePercentEncodedAndOnlyAPlainHostIsTaken) {
    // What Python's urllib.parse.quote(text, safe="") makes of each.
    SetModelAndKey("gemini 1.5/pro?x~-_!*'()", "k&y=1+/%#;$,");
    // An encoded slash or question mark keeps the model within one path segment, and an encoded &
    // or = keeps the key within one query value. Of the punctuation here, only ~, - and _ pass
    // unchanged.
    EXPECT_EQ(RequestUrl("api.example:8443"),
              "https://api.example:8443/v1beta/models/"
              "gemini%201.5%2Fpro%3Fx~-_%21%2A%27%28%29:generateContent"
              "?key=k%26y%3D1%2B%2F%25%23%3B%24%2C");
    // An empty result is how a refused host is reported. Ports 0 and 70000 fall outside 1 to
    // 65535, 12a is not a number, and the bracketed IPv6 form is refused as well.
    for (const char* bad : {"", "a/b", "a?b", "user@host", "a#b", "host:", "host:0", "host:70000",
                            "host:12a", " host", "[::1]", ":443"})
        EXPECT_EQ(RequestUrl(bad), "") << bad;
    SetModelAndKey({}, {});
    // An empty pair is sent as it is: the service refuses it.
    EXPECT_EQ(RequestUrl("h"), "https://h/v1beta/models/:generateContent?key=");
}

TEST(GenAiReplies, EachOutcomeGivesItsMessage) {
    struct Case {
        const char* outcome;
        bool ok;
        const char* text;
    };
    // An error needs a numeric code beside its message, so "400" in quotes counts as an unknown
    // format. Candidates with no parts do not end the search: the error next to them is still
    // found and gives "7:m". A text that is the number 5 is no reply.
    const Case cases[] = {
        {"null", false, "Google API Error: NO RESPONSE (HTTP request or JSON parsing failed)."},
        {R"({"internal_error": "Couldn't connect to server"})", false,
         "Google API Error: Couldn't connect to server"},
        {R"({"candidates": [{"content": {"parts": [{"text": "{\"a\": 1}"}]}}]})", true,
         "{\"a\": 1}"},
        {R"({"candidates": []})", false,
         "Google API Error: Unexpected response structure without candidates or error."},
        {R"({"error": {"code": 400, "message": "API key not valid"}})", false,
         "Google API Error: 400:API key not valid"},
        {R"({"error": "quota"})", false, "Google API Error: Unknown error format in response."},
        {R"({"error": {"code": "400", "message": "x"}})", false,
         "Google API Error: Unknown error format in response."},
        {R"({"candidates": [{"content": {"parts": []}}], "error": {"code": 7, "message": "m"}})",
         false, "Google API Error: 7:m"},
        {R"({"candidates": [{"content": {"parts": [{"text": 5}]}}]})", false,
         "Google API Error: Unexpected response structure without candidates or error."},
        {R"([1, 2])", false,
         "Google API Error: Unexpected response structure without candidates or error."},
    };
    for (const Case& c : cases) {
        std::string text;
        // The same string receives either the reply or the message, so the return value alone
        // tells a caller which one it holds.
        EXPECT_EQ(ExtractReply(Parse(c.outcome), text), c.ok) << c.outcome;
        EXPECT_EQ(text, c.text) << c.outcome;
    }
}

TEST(GenAiRequests, WithoutAHostNothingIsSentAndNothingIsCharged) {
    Result result;
    // The costs start at 10 + 10 units, so the zero expected below proves that the refused call
    // cleared them.
    result.costs = CostUnits::Of(320, 40);
    EXPECT_FALSE(RequestPreset({}, "prompt", result));
    EXPECT_EQ(result.text, "Google API Error: no generative service host is set");
    EXPECT_EQ(result.costs.Total(), 0u);
    EXPECT_FALSE(RequestPlaylist({"a/b", ""}, "prompt", result));
    EXPECT_EQ(result.text, "Google API Error: the generative service host is not valid");
}

TEST(GenAiRequestBody, ThePromptAndSchemaInTheServicesForm) {
    // The body is parsed back before it is compared, so the order of members and the spacing of
    // the text do not matter.
    const Json::Value body = Parse(RequestBody("say 'hi'", PlaylistSchema()));
    EXPECT_EQ(body["contents"].size(), 1u);
    EXPECT_EQ(body["contents"][0]["role"].asString(), "user");
    EXPECT_EQ(body["contents"][0]["parts"][0]["text"].asString(), "say 'hi'");
    EXPECT_EQ(body["generationConfig"]["responseMimeType"].asString(), "application/json");
    EXPECT_EQ(body["generationConfig"]["responseSchema"],
              Parse(R"({"type": "OBJECT", "properties": {"track_ids":
                        {"type": "ARRAY", "items": {"type": "NUMBER"}}}})"));
    const Json::Value preset = PresetSchema();
    // Arrays compare element by element in order, so reordering the required names in the schema
    // fails here.
    EXPECT_EQ(preset["required"], Parse(R"(["preset_id", "name", "preamp", "bands"])"));
    EXPECT_EQ(preset["properties"]["bands"]["items"]["required"],
              Parse(R"(["filter_type", "freq", "gain"])"));
    EXPECT_EQ(preset["properties"]["bands"]["items"]["properties"]["filter_type"]["enum"],
              Parse(R"(["LOWSHELF", "HIGHSHELF", "PEAKEQ", "LOWPASS", "HIGHPASS", "BANDPASS",
                        "BANDSTOP"])"));
}

// A count of 0 would give "[]". The band goes in as raw JSON, which lets a case pass a bare 7
// where an object belongs.
std::string Bands(int count, const std::string& band) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + band;
    return text + "]";
}

// The preamp is pasted in unquoted: "-3" becomes a number, and a string needs its own quotes, as
// in the "loud" case.
std::string Preset(const std::string& bands, const std::string& preamp = "-3") {
    return R"({"preset_id": 1, "name": "Warm", "preamp": )" + preamp + R"(, "bands": )" + bands +
           "}";
}

TEST(GenAiPresetReplies, RefusedOrReadAsTheEqualiserMayTakeThem) {
    const std::string peak = R"({"filter_type": "PEAKEQ", "freq": 1000, "gain": 2, "BW": 1})";
    struct Case {
        std::string reply;
        bool ok;
        size_t bands;
    };
    // Sixty bands are the most accepted, and an empty list is refused. A width may be left out,
    // but one of the wrong type, such as "Q": "x", refuses the whole reply. No bad band is skipped
    // to save the others.
    const Case cases[] = {
        {Preset(Bands(60, peak)), true, 60},
        {Preset(Bands(61, peak)), false, 0},
        {Preset("[]"), false, 0},
        {Preset(Bands(1, R"({"filter_type": "PEAKEQ", "freq": "1000", "gain": 2})")), false, 0},
        {Preset(Bands(1, R"({"filter_type": "PEAKEQ", "gain": 2})")), false, 0},
        {Preset(Bands(1, R"({"filter_type": 3, "freq": 100, "gain": 2})")), false, 0},
        {Preset(Bands(1, R"({"filter_type": "PEAKEQ", "freq": 100, "gain": 2, "Q": "x"})")), false,
         0},
        {Preset(Bands(2, peak) + "", "\"loud\""), false, 0},
        {R"({"name": "x", "preamp": 0, "bands": {}})", false, 0},
        {R"({"preamp": 0, "bands": [)" + peak + "]}", false, 0},
        {"[1]", false, 0},
        {Preset(Bands(1, "7")), false, 0},
    };
    for (const Case& c : cases) {
        SPresetReply out;
        std::string why;
        EXPECT_EQ(ReadPresetReply(Parse(c.reply), out, why), c.ok) << c.reply.substr(0, 200);
        if (c.ok) {
            EXPECT_EQ(out.bands.size(), c.bands);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(GenAiPresetReplies, NumbersClampToTheEqualisersRangesAndWidthsFollowTheirKey) {
    SPresetReply out;
    std::string why;
    // 1e308 is a valid double far beyond the largest float, about 3.4e38, and 5e-324 is the
    // smallest double above zero. They push the values to both ends of their ranges.
    const std::string bands = R"([
        {"filter_type": "peakeq", "freq": 0, "gain": 1e308, "bw": 1e308},
        {"filter_type": "LowShelf", "freq": 1e308, "gain": -1e308, "Q": 0},
        {"filter_type": "HIGHPASS", "freq": 80, "gain": 0},
        {"filter_type": "notch", "freq": 3000.5, "gain": -6.5, "q": 0.7, "BW": 2},
        {"filter_type": "BANDSTOP", "freq": 5e-324, "gain": 24, "Q": 3, "bw": 0.5}])";
    ASSERT_TRUE(ReadPresetReply(Parse(Preset(bands, "-1e308")), out, why)) << why;
    EXPECT_EQ(out.name, "Warm");
    EXPECT_EQ(out.preamp, -24.0f);
    // The loop below indexes five bands, so a wrong count has to stop the test here.
    ASSERT_EQ(out.bands.size(), 5u);
    struct Want {
        int32_t kind;
        float freq;
        int32_t widthForm;
        float width;
        float gain;
    };
    // Frequencies clamp to 10 to 24000 and gains to -24 to 24. Form 1 is a BW width, form 0 a Q,
    // and form 3 neither, with width 0. Where a band has both keys BW wins, so the fourth gets 2
    // and not 0.7. The unknown type "notch" becomes kind 0 and its band is kept.
    const Want want[] = {
        {11, 10.0f, 1, 10.0f, 24.0f}, {12, 24000.0f, 0, 0.05f, -24.0f}, {4, 80.0f, 3, 0.0f, 0.0f},
        {0, 3000.5f, 1, 2.0f, -6.5f}, {9, 10.0f, 1, 0.5f, 24.0f},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out.bands[i].kind, want[i].kind) << i;
        EXPECT_EQ(out.bands[i].freq, want[i].freq) << i;
        EXPECT_EQ(out.bands[i].widthForm, want[i].widthForm) << i;
        EXPECT_EQ(out.bands[i].width, want[i].width) << i;
        EXPECT_EQ(out.bands[i].gain, want[i].gain) << i;
        EXPECT_TRUE(std::isfinite(out.bands[i].freq) && std::isfinite(out.bands[i].gain));
    }
    // jsoncpp reads no NaN or infinity: such a reply does not parse at all.
    Json::Value value;
    EXPECT_FALSE(util::ParseJsonText(Preset(Bands(1, R"({"filter_type": "PEAKEQ", "freq": NaN,
        "gain": 0})")),
                                     value));
}

TEST(GenAiPresetReplies, FilterTypesByTheirCapitals) {
    // Letter case is ignored, but the whole name must match: a prefix or a trailing space gives 0.
    // The last literal is split because the a of "akeq" would otherwise be read as another hex
    // digit of the escape before it.
    const std::pair<const char*, int32_t> cases[] = {
        {"LOWSHELF", 12},
        {"highshelf", 13},
        {"PeakEq", 11},
        {"lowpass", 1},
        {"HIGHPASS", 4},
        {"bandpass", 7},
        {"BANDSTOP", 9},
        {"", 0},
        {"PEAK", 0},
        {"PEAKEQ ", 0},
        {"p\xc3\xa9"
         "akeq",
         0},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(FilterKindOf(text), kind) << text;
}

}  // namespace
}  // namespace ovix::mp::genai

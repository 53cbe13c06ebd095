// The generative requests: prompts, schemas, the HTTPS POST through libcurl
// and the reply's extraction; the preset reply's checks.
#include "online/genai.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "online/genai_account.h"
#include "oxalib/oxalcp/log.h"
#include "services/app_log.h"
#include "services/curl_body.h"
#include "util/documents/json_text.h"
#include "util/places/url_coding.h"

namespace ovix::mp::genai {

namespace {

constexpr const char* kGenAiLogCategory = "GENAI";

// Guards g_host: the settings write it on the main thread, the request
// reads it on the task processor's.
std::mutex g_hostMutex;
// Empty until SetHost runs. Transfer takes its host from the endpoint it is handed, so a new value
// here does not touch a transfer already under way.
std::string g_host;

// The reply body is read up to this size; a longer one is cut and fails to
// parse (no generated text comes near it).
constexpr size_t kMaxReplyBytes = 8u << 20;
// A failure message shows at most this much of a body that did not parse.
constexpr size_t kMaxEchoedBytes = 2048;
// The service's connect and response waits, in seconds.
constexpr long kConnectSeconds = 25;
// Serves twice in Transfer: as the wait for a server response and as the time a stalled transfer
// is tolerated.
constexpr long kResponseSeconds = 25;

constexpr const char* kUserAgent = "Kestrov/1.0 Dalvik/2.1.0";

// Letters, digits, '.' and '-' with an optional ":port": nothing that could
// change the URL's path, query or user part.
bool IsPlainHost(const std::string& host) {
    // The length limit is checked before the split, so it counts the ":port" part too.
    if (host.empty() || host.size() > 253) return false;
    // Splitting at the first colon leaves any later colon in the port, where the digit check
    // refuses it: "a:1:2" gives the port "1:2".
    const size_t colon = host.find(':');
    const std::string name = host.substr(0, colon);
    // Refuses a port without a name, such as ":443".
    if (name.empty()) return false;
    for (const char c : name) {
        // Explicit ASCII ranges do not depend on the locale. Slash, '?', '#', '@', brackets and
        // spaces all fail here, so a bracketed IPv6 address is refused as well.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!ok) return false;
    }
    if (colon == std::string::npos) return true;
    const std::string port = host.substr(colon + 1);
    // "name:" with nothing after the colon is refused. The five-digit cap, with the digit check
    // below, means std::stol can neither throw nor overflow.
    if (port.empty() || port.size() > 5) return false;
    for (const char c : port)
        if (c < '0' || c > '9') return false;
    // Five digits still reach 99999, hence the range check: "65536" and "0" are refused, while
    // "00080" passes as 80.
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

// Percent-encodes everything but RFC 3986's unreserved characters.
std::string Escape(const std::string& text) {
    std::string out;
    util::AppendPercentEncoded(out, text, "-._~");
    return out;
}

// One line without indentation, but FastWriter ends it with a line feed. That byte goes into the
// playlist prompt and counts in the estimates.
std::string Compact(const Json::Value& value) {
    Json::FastWriter writer;
    return writer.write(value);
}

// One schema node. A null description leaves the member out altogether instead of writing an empty
// one.
Json::Value Described(const char* description, const char* type) {
    Json::Value value(Json::objectValue);
    if (description != nullptr) value["description"] = description;
    value["type"] = type;
    return value;
}

// Wraps a local failure in the record ExtractReply looks for, so failures on this side and answers
// from the service reach the user by the same path.
Json::Value InternalError(const std::string& text) {
    Json::Value outcome(Json::objectValue);
    outcome["internal_error"] = text;
    return outcome;
}

// Frees the handle on each early return of Transfer; unique_ptr does not call it for a null
// handle.
struct CurlDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
// The list is only borrowed by the handle, so its owner has to live until curl_easy_perform has
// returned.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// CURLOPT_XFERINFOFUNCTION: a set cancel flag ends the transfer.
int CancelProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // The pointer is the endpoint's cancel flag. Returning 1 makes curl_easy_perform fail, and
    // Transfer then reports it like any other curl error.
    const auto* cancel = static_cast<const std::atomic<int32_t>*>(user);
    return cancel != nullptr && cancel->load(std::memory_order_acquire) != 0 ? 1 : 0;
}

// The code tells how the transfer went, not what the service thought of it: an HTTP 500 that
// arrived whole is logged as "ok, HTTP 500".
void LogOutcome(long status, size_t bytes, CURLcode code) {
    // The URL carries the key: only the status and the sizes are logged.
    if (oxalcp::CLog* log = util::GetLogger()) {
        log->print(oxalcp::level_information, kGenAiLogCategory,
                   "request done: %s, HTTP %ld, %zu bytes",
                   code == CURLE_OK ? "ok" : curl_easy_strerror(code), status, bytes);
    }
}

// Algorithm of the transfer: the outcome record the extraction reads.
Json::Value Transfer(const SEndpoint& endpoint, const std::string& body) {
    // An empty URL means the host was refused. The check comes before any curl call, so no
    // connection is tried, and the message tells a host that is not set from one that is
    // malformed.
    const std::string url = RequestUrl(endpoint.host);
    if (url.empty()) {
        return InternalError(endpoint.host.empty() ? "no generative service host is set"
                                                   : "the generative service host is not valid");
    }
    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy) return InternalError("Failed to initialize cURL handle");
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"));
    util::SCurlBody reply(kMaxReplyBytes);
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl keeps this pointer and does not copy the text, so the body must stay unchanged until
    // the transfer ends. GenerateContent's temporary lives that long.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    // With the size given, libcurl does not look for a terminating zero to find the body's end.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    // A redirect would carry the key elsewhere: it is answered as it came.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    // HTTP has no server-response wait of its own: a reply that stalls for
    // that long ends the transfer.
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseSeconds);
    // Together with the next option: an average under 1 byte a second held for kResponseSeconds
    // counts as a stall.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kResponseSeconds);
    // A reply that trickles in, a byte now and then, trips neither wait: the
    // whole transfer has its own limit, and the program's stop ends it.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(endpoint.timeLimitMs, 1)));
    // Without a flag the progress callback stays off, and only the time limits end the transfer
    // early.
    if (endpoint.cancel != nullptr) {
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CancelProgress);
        // The option takes a plain void pointer, hence the cast. CancelProgress restores the const
        // and only loads the flag.
        curl_easy_setopt(e, CURLOPT_XFERINFODATA,
                         const_cast<std::atomic<int32_t>*>(endpoint.cancel));
        // libcurl has progress reports off by default; without this line CancelProgress would not
        // be called and the flag would have no effect.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // This checks the certificate's chain; the next option, at 2, checks that the certificate
    // names the host. Neither replaces the other.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!endpoint.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, endpoint.caFile.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not suit a transfer on a worker
    // thread of a program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &util::SCurlBody::Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    const CURLcode code = curl_easy_perform(e);
    // Stays 0 when the transfer failed before a response code came in.
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    LogOutcome(status, reply.text.size(), code);
    // A write error with the cut flag set is the size limit at work, not a network failure. It
    // goes on so that the message can name the limit; other curl errors end here with libcurl's
    // own text.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && reply.cut))
        return InternalError(curl_easy_strerror(code));
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = reply.text.data();
    // A cut body is not parsed at all. This first parse is the one that supplies the error text;
    // the second, below, adds the nesting limit.
    bool ok = !reply.cut && reader->parse(begin, begin + reply.text.size(), &parsed, &errors);
    // The same nesting limit as every other JSON text the player reads.
    if (ok && !util::ParseJsonText(reply.text, parsed)) {
        ok = false;
        errors = "nested too deeply";
    }
    // Set last because a cut body skipped the parser and left the error text empty.
    if (reply.cut) errors = "reply longer than the limit";
    if (!ok) {
        // A body of 5000 bytes shows its first 2048 followed by "...".
        std::string shown = reply.text.substr(0, kMaxEchoedBytes);
        if (reply.text.size() > kMaxEchoedBytes) shown += "...";
        return InternalError("Failed to parse JSON response: " + errors + "\n" + shown);
    }
    // A failed answer is no generation, whatever its body holds: its error
    // object says why when it has one, its status when not.
    if (status >= 300) {
        // Only the error object is passed on. ExtractReply looks at candidates before error, so
        // handing over the whole body could turn a failed answer into a generation.
        if (parsed.isObject() && parsed.isMember("error")) {
            Json::Value failure(Json::objectValue);
            failure["error"] = parsed["error"];
            return failure;
        }
        // Reached only with a body that parsed. A redirect page in HTML has already been reported
        // above as a parse failure.
        return InternalError("the service answered HTTP " + std::to_string(status) + ".");
    }
    // A body that is just the JSON text null comes back as a null value, which ExtractReply
    // reports as no response.
    return parsed;
}

// On success the costs come from the bytes really sent and received, not from the builders'
// estimate. On failure the text holds the message and both costs are 0. The result's request
// member is left as it was.
bool RequestOfKind(const SEndpoint& endpoint, const std::string& prompt, const Json::Value& schema,
                   Result& out) {
    std::string text;
    const bool ok = GenerateContent(endpoint, prompt, schema, text);
    // Must come before the move below, which leaves the text's size unspecified.
    out.costs = ok ? CostUnits::Of(prompt.size(), text.size()) : CostUnits{};
    out.text = std::move(text);
    return ok;
}

}  // namespace

// Both divisions drop the remainder: a 100-byte prompt and a 100-byte reply cost 3 and 25 units,
// and a 31-byte prompt costs 0. Sizes too large for 32 bits stop at the maximum instead of
// wrapping to a small cost.
CostUnits CostUnits::Of(size_t promptBytes, size_t replyBytes) {
    CostUnits units;
    units.prompt = static_cast<uint32_t>(std::min<size_t>(promptBytes / 32, UINT32_MAX));
    units.reply = static_cast<uint32_t>(std::min<size_t>(replyBytes / 4, UINT32_MAX));
    return units;
}

// Stores the text unchecked; RequestUrl decides at each request whether the host it is given is
// usable.
void SetHost(std::string host) {
    const std::lock_guard<std::mutex> lock(g_hostMutex);
    g_host = std::move(host);
}

// Returns a copy, so no reference to the guarded string outlives the lock.
std::string GetHost() {
    const std::lock_guard<std::mutex> lock(g_hostMutex);
    return g_host;
}

CostUnits BuildPlaylistPrompt(const std::string& userText, const Json::Value& library,
                              const Json::Value& replyTemplate, const TrackIdMap& idMap,
                              Request& out) {
    out.prompt =
        "Generate playlist based on the User prompt with track ids from the Media library. "
        "Playlist must contain only track ids from the Media library. "
        "Refine and improve result by using your own knowledge about music, artists, composers, "
        "genres, albums and their music tracks. "
        "User prompt: '";
    out.prompt += userText;
    out.prompt += "'. Media library (in JSON format): ";
    out.prompt += Compact(library);
    // The model sees only the short numbers; this map is what leads from them back to library ids,
    // so it has to travel with the prompt it was made for.
    out.idMap = idMap;
    // The template stands in for a reply that names every track: {"track_ids":[1,2,3]} with its
    // line feed is 22 bytes, so 5 reply units.
    return CostUnits::Of(out.prompt.size(), Compact(replyTemplate).size());
}

CostUnits BuildPresetPrompt(const std::string& userText, std::string& out) {
    out =
        "Generate EQ preset based on provided schema.        "
        "Use filter parameter based on its description and a filter type.         "
        "Avoid overloaded sound by preset by using Preamp for correction of the gain.         "
        "Base contents of EQ preset on User prompt."
        "User prompt: '";
    out += userText;
    out += "'";
    // The largest reply the estimate allows for: a flat 60-band preset.
    Json::Value example(Json::objectValue);
    example["preset_id"] = 1;
    example["name"] = "Flat 60-Band EQ";
    example["preamp"] = 0.0;
    // The reference points into the example itself, so the bands appended below need no copying
    // back.
    Json::Value& bands = example["bands"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < 60; ++i) {
        Json::Value band(Json::objectValue);
        band["filter_type"] = "PEAKEQ";
        // Even steps on a logarithmic scale, from 10 Hz at i = 0 to about 22000 Hz at i = 59. The
        // long fractions lengthen the text and so raise the estimate.
        band["freq"] = std::pow(10.0, 1.0 + i * 0.056651231878342485);
        band["gain"] = 0.0;
        band["BW"] = 1.0;
        bands.append(band);
    }
    // The default writer indents, and that white space counts in the reply units too.
    const Json::StreamWriterBuilder writer;
    return CostUnits::Of(out.size(), Json::writeString(writer, example).size());
}

// Asks for the same shape as the reply template the playlist estimate is measured with: an object
// whose track_ids is an array of numbers.
Json::Value PlaylistSchema() {
    Json::Value schema = Described(nullptr, "OBJECT");
    Json::Value ids = Described(nullptr, "ARRAY");
    ids["items"] = Described(nullptr, "NUMBER");
    schema["properties"]["track_ids"] = ids;
    return schema;
}

// Built from the inside out: the band object is finished first and then copied into the array's
// items. ReadPresetReply checks the reply again, so a change to the names or types here needs the
// same change there.
Json::Value PresetSchema() {
    Json::Value band = Described(nullptr, "OBJECT");
    Json::Value& bp = band["properties"];
    Json::Value type = Described("The type of EQ filter to apply.", "STRING");
    // These names must match the table in FilterKindOf; one added only here would be read back as
    // kind 0.
    for (const char* name :
         {"LOWSHELF", "HIGHSHELF", "PEAKEQ", "LOWPASS", "HIGHPASS", "BANDPASS", "BANDSTOP"})
        type["enum"].append(name);
    bp["filter_type"] = type;
    bp["freq"] = Described("The center or cutoff frequency in Hertz (Hz).", "NUMBER");
    bp["gain"] =
        Described("Gain adjustment in decibels (dB), optional for pass filters.", "NUMBER");
    // Q and BW are both left out of the required list. ReadPresetReply accepts either, and a band
    // with neither keeps width form 3.
    bp["Q"] = Described(
        "The Q-factor, defining the bandwidth or resonance. For filter types: LOWSHELF, "
        "HIGHSHELF, LOWPASS, HIGHPASS.",
        "NUMBER");
    bp["BW"] = Described("The bandwidth in octaves. For filter types: PEAKEQ, BANDPASS, BANDSTOP.",
                         "NUMBER");
    // Gain is required for pass filters too, because ReadPresetReply refuses a band without it.
    for (const char* name : {"filter_type", "freq", "gain"}) band["required"].append(name);

    Json::Value schema = Described(nullptr, "OBJECT");
    Json::Value& p = schema["properties"];
    p["preset_id"] = Described("A unique identifier for the preset.", "NUMBER");
    p["name"] = Described("The display name of the preset.", "STRING");
    p["preamp"] = Described("The preamp gain value in decibels (dB).", "NUMBER");
    // The band limits stand here only as words for the model; ReadPresetReply is what enforces
    // them.
    Json::Value bands = Described(
        "An array of individual frequency band configurations. Minimum 1 band, maximum 60 bands.",
        "ARRAY");
    bands["items"] = band;
    p["bands"] = bands;
    for (const char* name : {"preset_id", "name", "preamp", "bands"})
        schema["required"].append(name);
    return schema;
}

std::string RequestBody(const std::string& prompt, const Json::Value& schema) {
    Json::Value body(Json::objectValue);
    Json::Value content(Json::objectValue);
    Json::Value part(Json::objectValue);
    part["text"] = prompt;
    // append copies its argument, so the part must be filled before this line, and the content,
    // role included, before it is appended below.
    content["parts"].append(part);
    content["role"] = "user";
    body["contents"].append(content);
    // Asks for JSON inside the reply's text member. The envelope is parsed by Transfer, but the
    // generated text stays a string that still has to be parsed.
    body["generationConfig"]["responseMimeType"] = "application/json";
    body["generationConfig"]["responseSchema"] = schema;
    Json::StyledWriter writer;
    return writer.write(body);
}

std::string RequestUrl(const std::string& host) {
    if (!IsPlainHost(host)) return {};
    // One locked copy supplies both values, so the model and key in a URL belong together even if
    // the account changes meanwhile.
    const SModelAndKey account = GetModelAndKey();
    return "https://" + host + "/v1beta/models/" + Escape(account.model) +
           ":generateContent?key=" + Escape(account.key);
}

// The order of the tests decides the result: null, then a local failure, then the generated text,
// then the service's error object. Text is taken only from the first part of the first candidate.
bool ExtractReply(const Json::Value& outcome, std::string& out) {
    if (outcome.isNull()) {
        out = "Google API Error: NO RESPONSE (HTTP request or JSON parsing failed).";
        return false;
    }
    if (outcome.isObject() && outcome.isMember("internal_error")) {
        const Json::Value& text = outcome["internal_error"];
        out = "Google API Error: " + (text.isString() ? text.asString() : Compact(text));
        return false;
    }
    if (outcome.isObject()) {
        // On a const object a missing member reads as null instead of being added, so the type
        // tests below also cover absence. Indexing a value of another type by name is an error,
        // which is why each level is tested first.
        const Json::Value& candidates = outcome["candidates"];
        if (candidates.isArray() && !candidates.empty() && candidates[0].isObject()) {
            const Json::Value& content = candidates[0]["content"];
            if (content.isObject()) {
                const Json::Value& parts = content["parts"];
                if (parts.isArray() && !parts.empty() && parts[0].isObject() &&
                    parts[0]["text"].isString()) {
                    out = parts[0]["text"].asString();
                    return true;
                }
            }
        }
        if (outcome.isMember("error")) {
            const Json::Value& error = outcome["error"];
            // Code 400 with the message "bad key" reads "Google API Error: 400:bad key". A code
            // sent as a string falls to the general message.
            if (error.isObject() && error["code"].isInt() && error["message"].isString()) {
                out = "Google API Error: " + std::to_string(error["code"].asInt()) + ":" +
                      error["message"].asString();
            } else {
                out = "Google API Error: Unknown error format in response.";
            }
            return false;
        }
    }
    // Catches what is left, such as an array at the top level or an empty candidates list with no
    // error member.
    out = "Google API Error: Unexpected response structure without candidates or error.";
    return false;
}

bool GenerateContent(const SEndpoint& endpoint, const std::string& prompt,
                     const Json::Value& schema, std::string& out) {
    return ExtractReply(Transfer(endpoint, RequestBody(prompt, schema)), out);
}

bool RequestPlaylist(const SEndpoint& endpoint, const std::string& prompt, Result& out) {
    return RequestOfKind(endpoint, prompt, PlaylistSchema(), out);
}

bool RequestPreset(const SEndpoint& endpoint, const std::string& prompt, Result& out) {
    return RequestOfKind(endpoint, prompt, PresetSchema(), out);
}

// Case does not matter but the whole text must match: "peakeq" gives 11, while " peakeq" with a
// leading space gives 0.
int32_t FilterKindOf(const std::string& filterType) {
    std::string upper = filterType;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static constexpr std::pair<const char*, int32_t> kKinds[] = {
        {"LOWSHELF", 12}, {"HIGHSHELF", 13}, {"PEAKEQ", 11},  {"LOWPASS", 1},
        {"HIGHPASS", 4},  {"BANDPASS", 7},   {"BANDSTOP", 9},
    };
    for (const auto& [name, kind] : kKinds)
        if (upper == name) return kind;
    // An unknown type is not an error: ReadPresetReply keeps the band with kind 0.
    return 0;
}

// Stops at the first fault. After a refusal the output may already hold the preamp, the name and
// the bands read so far, so it is only to be used when the answer is true. The returns use the
// comma operator: the reason is assigned, then false is returned.
bool ReadPresetReply(const Json::Value& reply, SPresetReply& out, std::string& why) {
    out = {};
    // Must precede the lookups by name below, which need an object or null.
    if (!reply.isObject()) return why = "not an object", false;
    const Json::Value& name = reply["name"];
    const Json::Value& preamp = reply["preamp"];
    const Json::Value& bands = reply["bands"];
    if (!name.isString() || !preamp.isNumeric() || !bands.isArray())
        return why = "name, preamp or bands missing or of the wrong type", false;
    if (bands.empty() || bands.size() > kMaxPresetBands)
        return why = "band count " + std::to_string(bands.size()) + " outside 1-60", false;
    // A number the equaliser may take: finite as read and as a float.
    const auto finite = [](const Json::Value& v, double low, double high, float& to) {
        // Numbers sent as strings, such as "100", are refused, not converted.
        if (!v.isNumeric()) return false;
        const double d = v.asDouble();
        // Must precede the clamping: std::fmax ignores a NaN operand, so a NaN would quietly turn
        // into the lower bound.
        if (!std::isfinite(d)) return false;
        // Values out of range are pulled in, not refused: a preamp of 40 becomes 24, a frequency
        // of 5 becomes 10.
        to = static_cast<float>(std::fmin(std::fmax(d, low), high));
        return true;
    };
    if (!finite(preamp, -24.0, 24.0, out.preamp)) return why = "preamp not finite", false;
    out.name = name.asString();
    for (Json::ArrayIndex i = 0; i < bands.size(); ++i) {
        const Json::Value& band = bands[i];
        const std::string at = "band " + std::to_string(i) + ": ";
        if (!band.isObject() || !band["filter_type"].isString())
            return why = at + "no filter type", false;
        // Fresh for each band, so a band without a width keeps form 3 and width 0 instead of its
        // predecessor's values.
        SPresetBand record;
        if (!finite(band["freq"], 10.0, 24000.0, record.freq))
            return why = at + "freq missing or not a finite number", false;
        if (!finite(band["gain"], -24.0, 24.0, record.gain))
            return why = at + "gain missing or not a finite number", false;
        record.kind = FilterKindOf(band["filter_type"].asString());
        for (const auto& [key, form] :
             {std::pair{"BW", 1}, std::pair{"bw", 1}, std::pair{"Q", 0}, std::pair{"q", 0}}) {
            // The first key present wins, in the order BW, bw, Q, q, whatever the filter type: BW
            // 1.5 beside Q 2 gives width 1.5 in form 1.
            if (!band.isMember(key)) continue;
            // A key that is present but null or not a number refuses the whole reply; the later
            // keys are not tried in its place.
            if (!finite(band[key], 0.05, 10.0, record.width))
                return why = at + key + " not a finite number", false;
            record.widthForm = form;
            break;
        }
        out.bands.push_back(record);
    }
    return true;
}

}  // namespace ovix::mp::genai

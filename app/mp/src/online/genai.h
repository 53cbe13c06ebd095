// Generative requests: a play queue or an equaliser preset made from a
// sentence the user types. The prompt of either kind and its cost estimate,
// the response schemas, the HTTPS request and the extraction of the
// generated JSON text from the service's reply; and the checks a preset reply
// passes before it may become a preset.
//
// Nothing leaves the machine until the user sets the service's host: with an
// empty host a request fails without a connection. The request follows no
// redirect, verifies the peer with the CA file it is given (the system store
// when empty) and never logs its URL, which carries the API key.
//
// Threads: prompt building and the preset checks on the main thread (they are
// stateless, any thread would do); RequestPlaylist, RequestPreset and
// GenerateContent block and run on the task processor's thread; the host
// under its lock, any thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ovix::mp::genai {

// What a generation makes (carried by the window, the task and the result).
enum EKind : int32_t {
    kPlaylist = 0,
    kEqPreset = 1,
    kCorrectionPreset = 2,
};

// What a generation costs: prompt units are the full prompt's bytes / 32,
// reply units a reply text's bytes / 4 (both truncated).
struct CostUnits {
    uint32_t prompt = 0;
    uint32_t reply = 0;

    static CostUnits Of(size_t promptBytes, size_t replyBytes);
    // Prompt units in the low half.
    uint64_t Packed() const { return uint64_t{prompt} | (uint64_t{reply} << 32); }
    uint64_t Total() const { return uint64_t{prompt} + reply; }
};

// The prompt's short track numbers mapped to library track ids.
using TrackIdMap = std::unordered_map<uint32_t, uint64_t>;

struct Request {
    std::string prompt;  // the full prompt text
    TrackIdMap idMap;    // kind 0 only
};

struct Result {
    std::string text;  // the generated JSON text, or the failure's message
    CostUnits costs;   // both 0 after a failure
    Request request;
};

// The service's host ("name" or "name:port"), a setting, empty by default.
void SetHost(std::string host);
std::string GetHost();

// A request's whole transfer takes at most this long unless its endpoint
// names another limit.
inline constexpr int64_t kRequestTimeLimitMs = 120000;

// Where a request goes, whom it trusts and what ends it early.
struct SEndpoint {
    std::string host;    // empty: nothing is sent
    std::string caFile;  // PEM file of trusted CAs; empty: the system store
    // The whole transfer ends (and fails) at this limit, however its reply
    // trickles in.
    int64_t timeLimitMs = kRequestTimeLimitMs;
    // A flag another thread sets to end the transfer (the program's stop);
    // null: none. Looked at at least once a second.
    const std::atomic<int32_t>* cancel = nullptr;
};

// The playlist prompt from the user's text and the library's description
// (`library` {"tracks": [...]}, `replyTemplate` {"track_ids": [1..n]} and the
// id map, as the player builds them): fills the request, answers the
// estimate (the template sizes the largest reply).
CostUnits BuildPlaylistPrompt(const std::string& userText, const Json::Value& library,
                              const Json::Value& replyTemplate, const TrackIdMap& idMap,
                              Request& out);
// The preset prompt; the estimate's reply units are those of a flat
// 60-band example preset.
CostUnits BuildPresetPrompt(const std::string& userText, std::string& out);

// The response schemas in the service's form (type names in capitals).
Json::Value PlaylistSchema();
Json::Value PresetSchema();
// The request's JSON body for a prompt and a schema.
std::string RequestBody(const std::string& prompt, const Json::Value& schema);
// The request's URL for the endpoint's host and the current account pair,
// model and key percent-encoded; empty when the host is empty or not a plain
// host name with an optional port.
std::string RequestUrl(const std::string& host);

// The generated text from the outcome of a request (the parsed reply body,
// or {"internal_error": text}, or null): true with the text, else false with
// the message the user sees.
bool ExtractReply(const Json::Value& outcome, std::string& out);

// POSTs the prompt with the schema and extracts the reply. Blocking.
bool GenerateContent(const SEndpoint& endpoint, const std::string& prompt,
                     const Json::Value& schema, std::string& out);
// GenerateContent with the kind's schema; the result's text and costs set
// (0 on failure). Blocking.
bool RequestPlaylist(const SEndpoint& endpoint, const std::string& prompt, Result& out);
bool RequestPreset(const SEndpoint& endpoint, const std::string& prompt, Result& out);

// A preset reply as the player stores it, after the checks: every number
// finite, gains and preamp within +-24 dB, frequencies within 10-24000 Hz,
// widths within 0.05-10, 1 to 60 bands.
struct SPresetBand {
    int32_t kind = 0;       // 12 low shelf, 13 high shelf, 11 peak, 1 low pass,
                            // 4 high pass, 7 band pass, 9 band stop, 0 other
    float freq = 0;         // Hz
    int32_t widthForm = 3;  // 1 bandwidth, 0 Q, 3 no width given
    float width = 0;
    float gain = 0;  // dB
};
struct SPresetReply {
    std::string name;
    float preamp = 0;
    std::vector<SPresetBand> bands;
};
inline constexpr size_t kMaxPresetBands = 60;
// False (with `why` for the log) when the reply is refused.
bool ReadPresetReply(const Json::Value& reply, SPresetReply& out, std::string& why);
// The band kind of a "filter_type" text, compared in ASCII capitals.
int32_t FilterKindOf(const std::string& filterType);

// The texts the user sees.
inline constexpr char kWrongStructure[] =
    "Gen AI: got wrongly structured reply from AI engine, inform the developer!";

}  // namespace ovix::mp::genai

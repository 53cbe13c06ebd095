// Speed of the file-kind and MIME lookups (one hash probe on a key made
// without allocation) beside what one would write instead: a map keyed by
// the extension text, and a scan of the extension list.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kinds/file_kinds.h"

namespace {

using namespace ovix::mp;

// A folder's worth of names as the scan meets them: mostly audio, some
// pictures, playlists and strangers.
const std::vector<std::string>& Extensions() {
    // Twenty names, of which only "xyz" has no row in KindRows(), so each pass has 19 hits and one
    // miss.
    static const std::vector<std::string> kList = {
        "flac", "mp3", "m4a", "jpg",  "cue", "ogg", "wav", "txt", "m3u8", "xyz",
        "opus", "png", "log", "aiff", "wv",  "ape", "nfo", "pls", "dsf",  "mpc8"};
    return kList;
}

const std::vector<std::pair<const char*, int32_t>>& KindRows() {
    // The order sets the cost of the linear scan: "mp3" is the 21st of 60 rows, "flac" the 28th
    // and "jpg" the 58th. No name occurs twice, so the map, where a later row would win, and the
    // scan, where the first does, give the same kinds.
    static const std::vector<std::pair<const char*, int32_t>> kRows = {
        {"ncd", 0},  {"dat", 0},  {"nrg", 0},   {"nfo", 0},  {"log", 0}, {"nre", 0},  {"sfv", 0},
        {"url", 0},  {"db", 0},   {"ini", 0},   {"lnk", 0},  {"inf", 0}, {"pamp", 0}, {"wvc", 0},
        {"pdf", 0},  {"tif", 0},  {"tiff", 0},  {"mp2", 2},  {"mpa", 2}, {"m2a", 2},  {"mp3", 2},
        {"mpeg", 2}, {"mpg", 2},  {"mpga", 2},  {"oga", 2},  {"ogg", 2}, {"spx", 2},  {"flac", 2},
        {"opus", 2}, {"mp4", 2},  {"m4a", 2},   {"m4b", 2},  {"3gp", 2}, {"awb", 2},  {"wav", 2},
        {"wave", 2}, {"mpc", 2},  {"mpc8", 2},  {"wv", 2},   {"au", 2},  {"snd", 2},  {"aif", 2},
        {"aifc", 2}, {"aiff", 2}, {"ra", 2},    {"ape", 2},  {"aac", 2}, {"dsf", 2},  {"dff", 2},
        {"cue", 3},  {"pls", 4},  {"m3u", 5},   {"m3u8", 5}, {"asx", 6}, {"lrc", 14}, {"txt", 14},
        {"png", 16}, {"jpg", 16}, {"jpeg", 16}, {"bmp", 16},
    };
    return kRows;
}

void BM_KindTable(benchmark::State& state) {
    // Set up before the timed loop and freed after it, so the loop measures lookups alone and the
    // next case that needs the tables makes its own.
    InitFileKindTables();
    const auto& list = Extensions();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const std::string& e : list)
            sum += PlaylistKindOfExtension(e.data(), static_cast<uint32_t>(e.size()));
        // Uses the sum, without which the compiler could drop the lookups.
        benchmark::DoNotOptimize(sum);
    }
    // Counts lookups, not passes: 20 for each iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
    FreeFileKindTables();
}
BENCHMARK(BM_KindTable);

// The usual alternative: a string-keyed map, one key string made per lookup.
void BM_KindStringMap(benchmark::State& state) {
    std::unordered_map<std::string, int32_t> map;
    // Filled ahead of the timed loop; only the finds and their key strings are measured.
    for (const auto& [e, kind] : KindRows()) map[e] = kind;
    const auto& list = Extensions();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const std::string& e : list) {
            // The copy stands for a caller that has only a pointer and a length. At four
            // characters or fewer, it fits the inline buffer of the usual std::string, so it
            // normally costs no heap allocation.
            const auto it = map.find(std::string(e.data(), e.size()));
            // An unknown extension counts as 1, apart from the 0 that rows such as "nfo" carry.
            // With "flac" 2, "jpg" 16, "xyz" 1 and so on, a pass sums to 81.
            sum += it != map.end() ? it->second : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_KindStringMap);

// A scan of the rows with strcmp.
void BM_KindLinearScan(benchmark::State& state) {
    const auto& rows = KindRows();
    const auto& list = Extensions();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const std::string& e : list) {
            // The same value for a miss as in the map case, so both reach the same sum.
            int32_t kind = 1;
            for (const auto& [name, k] : rows) {
                if (std::strcmp(name, e.c_str()) == 0) {
                    kind = k;
                    // Stops at the first match: "jpg" takes 58 compares, while "xyz" runs through
                    // all 60 rows.
                    break;
                }
            }
            sum += kind;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_KindLinearScan);

void BM_MimeToExtension(benchmark::State& state) {
    InitFileKindTables();
    const std::vector<std::string> types = {"audio/mpeg", "audio/flac", "audio/x-wav",
                                            "image/jpeg", "text/html",  "audio/aacp"};
    for (auto _ : state) {
        // Counts the types that have an extension; a null result is a miss and adds nothing.
        size_t hits = 0;
        for (const std::string& t : types)
            hits += ExtensionOfMimeType(t.data(), static_cast<uint32_t>(t.size())) != nullptr;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * types.size()));
    FreeFileKindTables();
}
BENCHMARK(BM_MimeToExtension);

}  // namespace

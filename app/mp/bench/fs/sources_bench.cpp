// The classification every file call starts with, beside the lower-cased
// copy and string compares one would write instead; and the translation of
// a mounted path that every open of one runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fs/mount_table.h"
#include "util/places/url_schemes.h"

namespace ovix::mp::fs {
namespace {

const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = {
        "/storage/emulated/0/Music/Artist/Album/01 - Title.flac",
        "usd0://Music/Artist/Album/02 - Title.mp3",
        "idoc://KestrovPX/playlists/Favourites.m3u8",
        "smb://nas/music/Artist/Album/03 - Title.flac",
        "https://radio.example/stream.aac",
        "upnp://uuid:0000/item/42",
        "mms://radio.example/live",
        "relative/name.ogg",
    };
    return paths;
}

void BM_ClassifyUrl(benchmark::State& state) {
    const auto& paths = Paths();
    for (auto _ : state) {
        for (const std::string& path : paths) benchmark::DoNotOptimize(ClassifyUrl(path.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ClassifyUrl);

// What one would write without the prefix tests: a lower-cased copy of the
// whole path, then the schemes in the classifier's order.
int ClassifyByLowerCopy(const std::string& path) {
    if (path.empty()) return kSourceNone;
    std::string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, int> kSchemes[] = {
        {"uwpm://", 8},   {"uwpd://", 8},   {"uwps://", 8},  {"itunes://", 6}, {"idoc://", 7},
        {"usd0://", 9},   {"usd1://", 9},   {"usd2://", 9},  {"usd3://", 9},   {"usd4://", 9},
        {"usd5://", 9},   {"usd6://", 9},   {"usd7://", 9},  {"smb://", 1},    {"upnp://", 2},
        {"ftp://", 3},    {"ftps://", 3},   {"sftp://", 4},  {"http://", 5},   {"https://", 5},
        {"rtsp://", 5},   {"rtmp://", 5},   {"mmsh://", 5},  {"mmst://", 5},   {"applehttp://", 5},
        {"pop3s://", 10}, {"imaps://", 10}, {"pop3://", 10}, {"imap://", 10},
    };
    for (const auto& [scheme, kind] : kSchemes) {
        if (lower.starts_with(scheme)) return kind;
    }
    return kSourceLocal;
}

void BM_ClassifyByLowerCopy(benchmark::State& state) {
    const auto& paths = Paths();
    for (auto _ : state) {
        for (const std::string& path : paths) benchmark::DoNotOptimize(ClassifyByLowerCopy(path));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ClassifyByLowerCopy);

void BM_ResolveUsdPath(benchmark::State& state) {
    ExternalStorageFolders() = {"/storage/1234-ABCD"};
    CMountTable::Remap();
    std::string out;
    for (auto _ : state) {
        CUniString<std::string> view(out);
        benchmark::DoNotOptimize(ResolveUsdPath(view, "usd0://Music/Artist/Album/02 - Title.mp3"));
    }
}
BENCHMARK(BM_ResolveUsdPath);

}  // namespace
}  // namespace ovix::mp::fs

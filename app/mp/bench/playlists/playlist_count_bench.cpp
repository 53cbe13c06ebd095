// The library reload's count of its play list files: 100 extended M3U
// lists of 50 one-second tagged FLAC files each (none of them library
// songs), with a warm file cache. Lists per second counted without reading
// the songs (what the reload does), beside the whole load it did before,
// which read every song's tags only to count the entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "kinds/file_kinds.h"
#include "playlists/install.h"
#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/playlist_reader.h"
#include "scan_library.h"
#include "test_engine.h"

namespace ovix::mp {
namespace {

constexpr std::uint32_t kAlbums = 100;
constexpr std::uint32_t kTracks = 50;

class BenchHost final : public IListsHost {};

// One list per album folder (in a folder of the bench's own: the shared
// songs are only read), naming its songs in order by their full paths.
const std::vector<std::string>& Lists() {
    static kestrov::testing::TempDir folder("playlist-count");
    static const std::vector<std::string> lists = [] {
        util::testing::BindEngine();
        InitFileKindTables();
        playlists::InstallPlaylistReader();
        std::vector<std::string> made;
        const std::string top = testing::ScanSpeedLibraryFolder(kAlbums, kTracks);
        if (top.empty()) return made;
        std::vector<std::string> albums;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            if (entry.is_directory()) albums.push_back(entry.path().string());
        std::sort(albums.begin(), albums.end());
        for (const std::string& album : albums) {
            std::vector<std::string> songs;
            for (const auto& song : std::filesystem::directory_iterator(album))
                if (song.path().extension() == ".flac") songs.push_back(song.path().string());
            if (songs.empty()) continue;
            std::sort(songs.begin(), songs.end());
            const std::string list = folder.File("list" + std::to_string(made.size()) + ".m3u");
            std::ofstream out(list);
            out << "#EXTM3U\n";
            for (const std::string& song : songs) out << song << "\n";
            made.push_back(list);
        }
        return made;
    }();
    return lists;
}

// Reads every list as the reload does (`whole`: as it did before); the
// entries counted.
std::uint64_t ReadAll(bool whole) {
    std::uint64_t entries = 0;
    for (const std::string& path : Lists()) {
        CPlaylistFile file;
        file.folder = std::filesystem::path(path).parent_path().string();
        if (!file.Open(path, std::filesystem::path(path).filename().string(), nullptr)) continue;
        CPlayList list;
        if (whole) {
            list.LoadPlaylistFile(file);
            entries += list.GetEntryCount();
        } else {
            entries += list.CountPlaylistFileEntries(file);
        }
    }
    return entries;
}

void Run(benchmark::State& state, bool whole) {
    if (Lists().size() != kAlbums) {
        state.SkipWithError("the lists' songs could not be made");
        return;
    }
    BenchHost host;
    SetListsHost(&host);
    for (auto _ : state) {
        if (ReadAll(whole) != std::uint64_t{kAlbums} * kTracks) {
            state.SkipWithError("a list did not count its songs");
            break;
        }
    }
    SetListsHost(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAlbums);
}

void BM_PlaylistsCounted(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_PlaylistsCounted)->Unit(benchmark::kMillisecond);

void BM_PlaylistsLoadedWhole(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_PlaylistsLoadedWhole)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp

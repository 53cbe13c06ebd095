// The folder browser's listing of one level of 10,000 sub-folders (read,
// folders kept, natural order) beside what a user would type instead:
// `find DIR -mindepth 1 -maxdepth 1 -type d | sort -V`, its processes'
// start included.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrov/testing.h"
#include "ui/sources/dir_list_dialog.h"

namespace ovix::mp {
namespace {

namespace kt = kestrov::testing;
constexpr int kFolders = 10000;

// Names as a music tree holds them: numbered discs in two cases, albums
// with years and numbers, accented titles; a few files beside them.
const std::string& Tree() {
    static kt::TempDir dir("folder-listing-bench");
    static const std::string root = [] {
        const std::string folder = dir.File("tree");
        for (int i = 0; i < kFolders; ++i) {
            std::string name;
            switch (i % 4) {
                case 0:
                    name = "Disk " + std::to_string(i);
                    break;
                case 1:
                    name = "disk " + std::to_string(i);
                    break;
                case 2:
                    name = std::to_string(1960 + i % 60) + " - Album " + std::to_string(i);
                    break;
                default:
                    name = "Caf\xc3\xa9 Ses\xc3\xa3o " + std::to_string(i);
                    break;
            }
            std::filesystem::create_directories(folder + "/" + name);
        }
        for (int i = 0; i < 100; ++i)
            kt::WriteFile(folder + "/track " + std::to_string(i) + ".flac", "x");
        return folder;
    }();
    return root;
}

void BM_FolderBrowserListing(benchmark::State& state) {
    const std::string& root = Tree();
    std::vector<std::string> names;
    for (auto _ : state) {
        if (!dirlist::ListFolderNames(root, names) || names.size() != size_t{kFolders}) {
            state.SkipWithError("the tree does not list");
            return;
        }
        benchmark::DoNotOptimize(names.data());
    }
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FolderBrowserListing)->Unit(benchmark::kMillisecond);

void BM_FindSortV(benchmark::State& state) {
    const std::string command =
        "find '" + Tree() + "' -mindepth 1 -maxdepth 1 -type d -printf '%f\\n' | sort -V";
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("no shell");
            return;
        }
        size_t lines = 0;
        while (const size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            for (size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        ::pclose(pipe);
        if (lines != size_t{kFolders}) {
            state.SkipWithError("find listed another count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_FindSortV)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ovix::mp

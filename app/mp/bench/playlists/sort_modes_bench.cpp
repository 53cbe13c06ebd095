// Sorting a list of 100,000 entries in place (each entry's keys found once,
// merged in the list's own merge order, the section's nodes relinked) beside
// what one would write instead: std::sort over the entries' 16-bit titles
// with the same comparison (folded, or natural after the articles skipped
// once), and std::stable_sort over the UTF-8 titles with strcasecmp for the
// plain order and with glibc's strverscmp (the order of GNU "sort -V") for
// the natural one.
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "playlists/lists_host.h"
#include "playlists/play_list.h"
#include "playlists/sort_modes.h"

namespace {

using namespace ovix::mp;

constexpr int kEntries = 100000;

// Titles as a library holds them: some with an article, many with numbers,
// mixed case, a few shared prefixes.
std::vector<std::string> MakeTitles() {
    static const char* const kArticles[] = {"", "", "", "The ", "A ", "Die ", "Les "};
    static const char* const kWords[] = {"river", "Night", "song",  "Blue", "track", "echo",
                                         "Stone", "light", "Dance", "rain", "Heart", "road"};
    std::mt19937 rng(7);
    std::vector<std::string> titles;
    titles.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        std::string t = kArticles[rng() % 7];
        t += kWords[rng() % 12];
        t += " ";
        t += kWords[rng() % 12];
        if (rng() % 2 == 0) t += " " + std::to_string(rng() % 200);
        titles.push_back(std::move(t));
    }
    return titles;
}

const std::vector<std::string>& Titles() {
    static const std::vector<std::string> kTitles = MakeTitles();
    return kTitles;
}

class ArticlesHost final : public IListsHost {
public:
    explicit ArticlesHost(bool natural) : natural_(natural) {}
    bool SortsAfterArticles() override { return natural_; }

private:
    bool natural_;
};

// One section of entries with the titles, artists and albums of Titles().
class BenchList {
public:
    BenchList() {
        section_ = list_.GetTopGroup();
        std::mt19937 rng(11);
        for (const std::string& title : Titles()) {
            auto* e = new PLEntry;
            e->titleText = util::WideFromUtf8(title.c_str());
            e->artistId = rng() % 500;
            e->artist = util::WideFromUtf8(("Artist " + std::to_string(e->artistId)).c_str());
            e->albumId = rng() % 5000;
            e->album = util::WideFromUtf8(("Album " + std::to_string(e->albumId)).c_str());
            e->trackNumber = static_cast<uint16_t>(rng() % 20);
            order_.push_back(e);
        }
        Restore();
    }
    // The entries back in their first order.
    void Restore() { section_->entries.assign(order_.begin(), order_.end()); }
    CPlayList& List() { return list_; }

private:
    CPlayList list_;
    PLGroup* section_ = nullptr;
    std::vector<PLEntry*> order_;
};

void SortList(benchmark::State& state, uint32_t mode, bool natural) {
    ArticlesHost host(natural);
    SetListsHost(&host);
    BenchList entries;
    for (auto _ : state) {
        state.PauseTiming();
        entries.Restore();
        state.ResumeTiming();
        entries.List().Sort(mode, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    SetListsHost(nullptr);
}

void BM_SortTitlePlain(benchmark::State& state) { SortList(state, kSortTitle, false); }
void BM_SortTitleNatural(benchmark::State& state) { SortList(state, kSortTitle, true); }
void BM_SortArtistNatural(benchmark::State& state) { SortList(state, kSortArtist, true); }
BENCHMARK(BM_SortTitlePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortTitleNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortArtistNatural)->Unit(benchmark::kMillisecond);

template <class Less>
void StableSortTitles(benchmark::State& state, Less less) {
    std::vector<const char*> first;
    for (const std::string& t : Titles()) first.push_back(t.c_str());
    std::vector<const char*> titles;
    for (auto _ : state) {
        state.PauseTiming();
        titles = first;
        state.ResumeTiming();
        std::stable_sort(titles.begin(), titles.end(), less);
        benchmark::DoNotOptimize(titles.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StableSortStrcasecmp(benchmark::State& state) {
    StableSortTitles(state, [](const char* a, const char* b) { return ::strcasecmp(a, b) < 0; });
}
void BM_StableSortStrverscmp(benchmark::State& state) {
    StableSortTitles(state, [](const char* a, const char* b) { return ::strverscmp(a, b) < 0; });
}
BENCHMARK(BM_StableSortStrcasecmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortStrverscmp)->Unit(benchmark::kMillisecond);

// std::sort over the titles as the list holds them, each key made once: the
// 16-bit text, or the text after its articles for the natural order.
template <class Less>
void StdSortWideTitles(benchmark::State& state, bool natural, Less less) {
    std::vector<util::WString> wide;
    wide.reserve(kEntries);
    for (const std::string& t : Titles()) wide.push_back(util::WideFromUtf8(t.c_str()));
    std::vector<const unsigned short*> first;
    for (const util::WString& t : wide) {
        first.push_back(natural ? SkipLeadingArticle(t.data, t.length()) : t.data);
    }
    std::vector<const unsigned short*> keys;
    for (auto _ : state) {
        state.PauseTiming();
        keys = first;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end(), less);
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_StdSortFoldedKeys(benchmark::State& state) {
    StdSortWideTitles(state, false, [](const unsigned short* a, const unsigned short* b) {
        return CompareNoCaseW(a, b) < 0;
    });
}
void BM_StdSortNaturalKeys(benchmark::State& state) {
    StdSortWideTitles(state, true, [](const unsigned short* a, const unsigned short* b) {
        return util::CompareNaturalW(a, b) < 0;
    });
}
BENCHMARK(BM_StdSortFoldedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortNaturalKeys)->Unit(benchmark::kMillisecond);

}  // namespace

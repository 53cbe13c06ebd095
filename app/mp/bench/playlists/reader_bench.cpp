// Lines read per second from a 100,000-line extended M3U list (UTF-8 and
// UTF-16), beside what one would write instead: a reader in Python, timed
// around its parse alone, over the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kinds/file_kinds.h"
#include "oxalib/file.h"
#include "oxalib/memory_file.h"
#include "playlists/playlist_reader.h"

namespace {

using namespace ovix::mp;

// Builds one extended M3U text in memory and times how fast it is parsed. The text is made once
// and shared: the UTF-8 case reads it as it is, the UTF-16 case reads a converted copy, and the
// Python case reads it from a temporary file. All three must end with kLines / 2 entries, and all
// report kLines items per iteration, so their rates compare directly.
constexpr int kLines = 100000;

// Half "#EXTINF" lines, half paths, with accents on every fourth entry.
const std::string& ListText() {
    static const std::string text = [] {
        std::string t = "#EXTM3U\n";
        // One pair short of half, as the closing pair below completes it: 49,999 + 1 = 50,000
        // entries, the count that both readers are checked against.
        for (int i = 0; i < kLines / 2 - 1; ++i) {
            const std::string n = std::to_string(i);
            t += "#EXTINF:" + std::to_string(120 + i % 300) + ",Artist " + n + " - Song " + n +
                 (i % 4 == 0 ? " caf\xC3\xA9" : "") + "\n";
            t += "Music/Artist " + n + "/Album/" + n + " Song.flac\n";
        }
        t += "#EXTINF:1,Last\nlast.flac\n";
        return t;
    }();
    return text;
}

// Takes well-formed UTF-8 with sequences of up to three bytes, so each character fits one 16-bit
// unit and no surrogate pairs are needed. The leading FF FE is the little-endian byte order mark.
std::string Utf16Le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        uint32_t c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes, and the mask strips its length
        // bits. For C3 A9, more is 1 and c becomes 3; then 3 << 6 | 0x29 = 0xE9, written as E9 00.
        int more = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more > 0) c &= more == 2 ? 0x0F : 0x1F;
        ++i;
        while (more-- > 0 && i < utf8.size()) c = c << 6 | (utf8[i++] & 0x3F);
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

ovix::IFile* MemoryFile(const std::string& bytes) {
    return ovix::OpenMemoryFile(bytes.data(), bytes.size(), "rb", false);
}

// Opening the memory file and destroying the parsed list fall inside the timed loop; the kind
// tables are set up before it.
void ReadList(benchmark::State& state, const std::string& bytes) {
    InitFileKindTables();
    for (auto _ : state) {
        ovix::IFile* file = MemoryFile(bytes);
        CPlaylistFile list;
        list.folder = "/music/lists";
        const bool ok = list.Open("/music/lists/big.m3u", "big.m3u", file);
        file->Release();
        if (!ok || list.entries.size() != kLines / 2) state.SkipWithError("list not read");
        benchmark::DoNotOptimize(list.entries.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
}

void BM_ReadM3uUtf8(benchmark::State& state) { ReadList(state, ListText()); }
BENCHMARK(BM_ReadM3uUtf8)->Unit(benchmark::kMillisecond);

void BM_ReadM3uUtf16(benchmark::State& state) {
    // Static, so the conversion runs once even when the library calls this function again to
    // settle the iteration count.
    static const std::string utf16 = Utf16Le(ListText());
    ReadList(state, utf16);
}
BENCHMARK(BM_ReadM3uUtf16)->Unit(benchmark::kMillisecond);

// The same file read by the reader one would write in Python (line split,
// per-line UTF-8 with a Windows-1252 fallback, "#EXTINF" and the artist
// split); its own clock around the parse, so the interpreter's start is not
// counted.
void BM_PythonReader(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/m3u_benchXXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string list = std::string(folder) + "/big.m3u";
    const std::string script = std::string(folder) + "/read.py";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(list, std::ios::binary) << ListText();
    std::ofstream(script) << R"PY(
import sys, time
data = open(sys.argv[1], 'rb').read()
start = time.perf_counter()
entries, pending = [], {}
for raw in data.splitlines():
    try:
        line = raw.decode('utf-8').strip()
    except UnicodeDecodeError:
        line = raw.decode('cp1252').strip()
    if len(line) < 5:
        continue
    if line[:8].upper() == '#EXTINF:':
        seconds, _, title = line[8:].partition(',')
        artist = ''
        if ' - ' in title:
            artist, title = title.split(' - ', 1)
        pending = {'duration': int(seconds or 0) * 1000, 'title': title.strip(), 'artist': artist.strip()}
    elif line.startswith('#'):
        continue
    else:
        pending['path'] = line
        entries.append(pending)
        pending = {}
print(time.perf_counter() - start, len(entries))
)PY";
    const std::string command = "/usr/bin/python3 " + script + " " + list;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        int count = 0;
        // Matches the order the script prints in: seconds, then entries.
        if (pipe == nullptr || std::fscanf(pipe, "%lf %d", &seconds, &count) != 2 ||
            count != kLines / 2) {
            state.SkipWithError("the Python reader failed");
        }
        if (pipe != nullptr) pclose(pipe);
        // The script's own clock is the iteration's time, which leaves out process start and the
        // file read.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLines);
    // Files first: the folder can only be removed once empty.
    std::remove(list.c_str());
    std::remove(script.c_str());
    std::remove(folder);
}
BENCHMARK(BM_PythonReader)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// libFuzzer target over the list search: the input is UTF-16 units (low byte
// first), cut at line ends (unit 10) into the search text and the row names
// after it. Any units reach the search, unpaired surrogates and embedded
// zeros included.
//
// Built by CMake as mp_util_list_search_fuzz (cmake/KestrovFuzz.cmake) over the
// seed corpus of list_search_seeds.py; with the shared replay driver in the ordinary
// builds, with libFuzzer and the sanitizers in the clang build of
// scripts/fuzz.sh.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "util/search/list_search.h"

namespace {

using ovix::mp::WString;
using Match = ovix::mp::util::SListMatch;

// A row scores at most its name's length per word plus one per word, so no
// score passes the text's length plus its word count.
void Check(const std::vector<WString>& names, const WString& text, const std::vector<Match>& out) {
    std::vector<bool> seen(names.size(), false);
    const float limit = 2.0f * static_cast<float>(text.length()) + 1.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Match& m = out[i];
        if (m.row < 0 || static_cast<std::size_t>(m.row) >= names.size() || seen[m.row])
            std::abort();
        seen[m.row] = true;
        if (!(m.score > 0) || m.score > limit) std::abort();
        // Best first; equal scores keep the list order.
        if (i > 0 &&
            (out[i - 1].score < m.score || (out[i - 1].score == m.score && out[i - 1].row > m.row)))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<WString> parts(1);
    std::vector<unsigned short> current;
    auto cut = [&]() {
        parts.back().assign(current.empty() ? nullptr : current.data(), current.size());
        current.clear();
    };
    for (size_t i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<unsigned short>(data[i] | (data[i + 1] << 8));
        if (unit == 10) {
            cut();
            parts.emplace_back();
        } else {
            current.push_back(unit);
        }
    }
    cut();
    const WString text = parts.front();
    const std::vector<WString> names(parts.begin() + 1, parts.end());
    std::vector<Match> out;
    ovix::mp::util::SearchListRows(names, text, out);
    Check(names, text, out);
    // The same search again finds the same rows.
    std::vector<Match> again;
    ovix::mp::util::SearchListRows(names, text, again);
    if (again.size() != out.size()) std::abort();
    for (std::size_t i = 0; i < out.size(); ++i)
        if (again[i].row != out[i].row || again[i].score != out[i].score) std::abort();
    return 0;
}

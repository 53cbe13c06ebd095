#include "util/search/list_search.h"

#include <algorithm>

namespace ovix::mp::util {

namespace {

// A row is kept when it scores this share of the words' total length.
constexpr float kMatchShare = 0.8f;

// The best run of the word found in the name: at each name position that
// holds the word's first character, the characters of the word that follow
// one another there. The scan goes on after the character that ended a run,
// so "AB" in "AAB" is the run of one "A" only: the run from the first "A"
// stops at the second, and the "B" after it does not begin the word.
int32_t LongestRun(const WString& word, const WString& name) {
    const std::size_t wn = word.length(), nn = name.length();
    if (wn == 0 || nn == 0) return 0;
    const unsigned short* w = word.c_str();
    const unsigned short* n = name.c_str();
    std::size_t best = 0;
    for (std::size_t i = 0; i < nn && best < wn;) {
        if (n[i] != w[0]) {
            ++i;
            continue;
        }
        std::size_t run = 0;
        while (run < wn && i + run < nn && n[i + run] == w[run]) ++run;
        best = std::max(best, run);
        i += run + 1;
    }
    return static_cast<int32_t>(best);
}

}  // namespace

bool SameText(const WString& a, const WString& b) {
    return a.length() == b.length() && std::equal(a.c_str(), a.c_str() + a.length(), b.c_str());
}

void SearchListRows(const std::vector<WString>& names, const WString& text,
                    std::vector<SListMatch>& out) {
    out.clear();
    std::vector<WString> words;
    SplitWideAt(text, u' ', words);
    std::size_t total = 0;
    for (WString& w : words) {
        TrimW(w);
        MakeUpperWide(w);
        total += w.length();
    }
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const WString& w) { return w.length() == 0; }),
                words.end());
    if (words.empty() || total == 0) return;
    // The share is taken as score times the reciprocal of the total, in
    // single precision, so that a score at the edge falls as the rule says.
    const float reciprocal = 1.0f / static_cast<float>(total);
    for (std::size_t row = 0; row < names.size(); ++row) {
        WString name = names[row];
        MakeUpperWide(name);
        int64_t score = 0;
        for (const WString& w : words) {
            score += LongestRun(w, name);
            if (SameText(w, name)) score += 1;
        }
        if (score > 0 && static_cast<float>(score) * reciprocal >= kMatchShare)
            out.push_back({static_cast<float>(score), static_cast<int32_t>(row)});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
}

}  // namespace ovix::mp::util

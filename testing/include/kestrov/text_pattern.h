// Regular expressions for tests (ECMAScript syntax, as std::regex reads it),
// compiled into the test library once. <regex> is a header of templates that
// every unit including it instantiates again: four to six seconds of compile
// time in each test unit that matched a file name or scanned a source for
// its keys. A unit that includes this header instead pays nothing for them.
//
// A Pattern is read once and may be used from any thread (matching does not
// change it). An invalid pattern throws std::regex_error (a
// std::runtime_error) from the constructor, which GoogleTest reports as the
// test's failure.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestrov::testing {

class Pattern {
public:
    explicit Pattern(const std::string& expression);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // Whether the whole of `text` matches (std::regex_match).
    bool Matches(const std::string& text) const;
    // As Matches; `groups` then holds the whole match and each group, in
    // order (an unmatched group as empty).
    bool Matches(const std::string& text, std::vector<std::string>& groups) const;
    // Whether some part of `text` matches (std::regex_search).
    bool Finds(const std::string& text) const;
    // As Finds, with the first match's groups as Matches gives them.
    bool Finds(const std::string& text, std::vector<std::string>& groups) const;
    // Group `group` (0: the whole match) of every match in `text`, in order.
    std::vector<std::string> FindAll(const std::string& text, size_t group = 0) const;
    // `text` with every match replaced by `with` ("$1" names a group, as
    // std::regex_replace reads it).
    std::string ReplaceAll(const std::string& text, const std::string& with) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// One-off forms, for a pattern used once.
inline bool MatchesPattern(const std::string& text, const std::string& expression) {
    return Pattern(expression).Matches(text);
}
inline bool FindsPattern(const std::string& text, const std::string& expression) {
    return Pattern(expression).Finds(text);
}

}  // namespace kestrov::testing

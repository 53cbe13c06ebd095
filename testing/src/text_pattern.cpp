/*
 * Compiles a regular expression once and runs it over texts, handing results back as plain
 * strings. The constructor builds the state that the const methods share, and they differ in
 * whether the whole text or any part of it must match.
 */
#include "kestrov/text_pattern.h"

#include <iterator>
#include <regex>

namespace kestrov::testing {

struct Pattern::Compiled {
    std::regex expression;
};

namespace {

std::vector<std::string> GroupsOf(const std::smatch& match) {
    std::vector<std::string> groups;
    groups.reserve(match.size());
    // A group that took no part keeps its place as "": "(a)|(b)" on "b" gives {"b", "", "b"}.
    for (const auto& group : match) groups.push_back(group.matched ? group.str() : std::string());
    return groups;
}

}  // namespace

// A malformed expression throws std::regex_error here, before any text is tried.
Pattern::Pattern(const std::string& expression)
    : compiled_(
          std::make_unique<Compiled>(Compiled{std::regex(expression, std::regex::ECMAScript)})) {}

Pattern::~Pattern() = default;
// A moved-from pattern holds no expression: assign to it before matching again.
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

bool Pattern::Matches(const std::string& text) const {
    return std::regex_match(text, compiled_->expression);
}

bool Pattern::Matches(const std::string& text, std::vector<std::string>& groups) const {
    std::smatch match;
    const bool found = std::regex_match(text, match, compiled_->expression);
    // A failed match empties `groups`, so no earlier result lingers.
    groups = found ? GroupsOf(match) : std::vector<std::string>();
    return found;
}

bool Pattern::Finds(const std::string& text) const {
    return std::regex_search(text, compiled_->expression);
}

bool Pattern::Finds(const std::string& text, std::vector<std::string>& groups) const {
    std::smatch match;
    const bool found = std::regex_search(text, match, compiled_->expression);
    groups = found ? GroupsOf(match) : std::vector<std::string>();
    return found;
}

std::vector<std::string> Pattern::FindAll(const std::string& text, size_t group) const {
    std::vector<std::string> found;
    // Matches don't overlap: "aa" is found once in "aaa".
    for (std::sregex_iterator i(text.begin(), text.end(), compiled_->expression), end; i != end;
         ++i)
        found.push_back((*i)[group].str());
    return found;
}

std::string Pattern::ReplaceAll(const std::string& text, const std::string& with) const {
    // "$1" and "$&" in `with` are expanded; a literal dollar is "$$".
    return std::regex_replace(text, compiled_->expression, with);
}

}  // namespace kestrov::testing

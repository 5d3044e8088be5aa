// Suggestions for misspelt names: the known name closest to what was written, for messages such as
// "unknown key \"crashDestoryDelay\" (did you mean crashDestroyDelay?)".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// Edits (insertions, deletions, substitutions and swaps of two neighbouring characters, ignoring case)
// that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The candidate closest to `word`, or empty when none is close enough to be a likely misspelling: at most
// a third of the word's length in edits (at least one). Ties go to the earlier candidate.
std::string NearestName(std::string_view word, const std::vector<std::string>& candidates);

// " (did you mean <name>?)" for the nearest candidate, or empty when there is none.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);

} // namespace data

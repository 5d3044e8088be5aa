/*
 * Finds the known name nearest to a misspelt one. DidYouMean wraps what NearestName returns into a
 * message suffix, and NearestName ranks the candidates by EditDistance, passing over those whose
 * length alone rules them out. An empty string stands for no suggestion.
 */
#include "data/NearestName.h"

#include <algorithm>
#include <cctype>

namespace data {

namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

} // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Optimal string alignment distance over three rolling rows.
    const std::size_t n = b.size();
    // While row i is filled, previous holds row i-1 and before holds row i-2, which the swap of
    // neighbours reads. Entry j of a row is the cost of turning the first i characters of a into
    // the first j of b.
    std::vector<std::size_t> before(n + 1), previous(n + 1), current(n + 1);
    for (std::size_t j = 0; j <= n; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= n; ++j) {
            const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[n];
}

std::string NearestName(std::string_view word, const std::vector<std::string>& candidates) {
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    const std::string* best = nullptr;
    // Starting one above the limit lets the strict comparison below accept up to allowed edits: 3
    // for a word of 9 characters, 1 for a word of 2.
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        // Names far apart in length cannot be close; skip the work (and keep huge keys cheap).
        const std::size_t gap =
            candidate.size() > word.size() ? candidate.size() - word.size() : word.size() - candidate.size();
        if (gap > allowed) continue;
        const std::size_t distance = EditDistance(word, candidate);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &candidate;
        }
    }
    return best ? *best : std::string();
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
    std::string nearest = NearestName(word, candidates);
    return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

} // namespace data

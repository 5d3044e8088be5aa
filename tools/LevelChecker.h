// The level checker: loads all content with the game's own loader, then proves every level of the pool (and
// the tutorial) winnable by playing its solution script in-process, from a freshly started game. A level
// without a solution file gets a bounded search for a road layout (tools::LevelSearch), whose candidates are
// played the same way; the winning one is printed as a script.
//
// Solutions live beside the levels: the solution of "levels/05.json" is "solutions/05.txt" in the folder the
// level file was read from (the overlay or the shipped content).
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/Content.h"
#include "tools/LevelSearch.h"

namespace tools {

// What playing a script did.
struct PlayResult {
    bool won = false;
    double winTime = 0;           // game seconds from the start of the game to the first OnLevelCompletedID
    int crashes = 0;              // OnCrashed actions raised (each crash of two cars raises two)
    std::string why;              // when not won: one line
    nlohmann::ordered_json board; // the game's final state (roads, buildings, ...) when the script ended
};

// The layout file (as content/layouts/*.json hold them) of a won board: every building's exit and every road
// piece with its joins, the pieces in the order each route is followed from its source's exit.
std::string LayoutText(const nlohmann::ordered_json& board);

// Plays `scriptText` against a fresh game made from the shipped content and `overlayDir`, with an in-memory
// preferences store holding `prefs`. A script that does not parse is reported in `why`.
PlayResult PlayScript(const std::string& overlayDir, const std::map<std::string, int>& prefs,
                      const std::string& scriptText, const std::string& scriptName);

// The search's view of one level: the board of `level`'s settings with the buildings of `buildings`.
SearchProblem ProblemOf(const Content& content, const LevelData& level, const LevelContent& buildings);

// A runner script that lays `layout` from a freshly started level: tap to play, each route as one drag that
// starts on its source (turning its exit on the way out), each target turned by a drag from it to its exit
// cell, then a wait for the win of at most `waitMax` seconds.
std::string LayoutScript(const SearchProblem& problem, const Layout& layout, float waitMax,
                         const std::string& title);

// One entry to check: the pool's tutorial or one of its levels.
struct LevelEntry {
    std::string name;         // as pool.json names it, e.g. "levels/05.json"
    std::string solutionFile; // where its solution is looked for
    std::string layoutFile;   // where the layout of its won board is written, for hints
    std::map<std::string, int> prefs;
    const LevelData* settings = nullptr; // the level whose settings it is played with
    const LevelContent* buildings = nullptr;
    float targetTime = 0; // 10 for the tutorial
};

// The entries of loaded content, tutorial first when the pool has one. `shippedDir` and `overlayDir` are the
// folders the content was loaded from.
std::vector<LevelEntry> EntriesOf(const Content& content, const std::string& shippedDir,
                                  const std::string& overlayDir);

struct CheckSettings {
    // A level only has to be proven winnable: the quick layout first.
    SearchLimits limits{.quickFirst = true};
};

// The whole check; writes one line per entry (and found scripts) to `out` and load errors to `err`. The board
// of every win is kept as the entry's layout file, which is rewritten only when it differs. Returns 0 when
// every entry was won, 1 when one failed, 2 when the content does not load.
int CheckLevels(const std::string& shippedDir, const std::string& overlayDir, std::ostream& out,
                std::ostream& err, const CheckSettings& settings = {});

} // namespace tools

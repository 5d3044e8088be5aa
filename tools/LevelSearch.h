// A bounded search for road layouts that join every source of a level to its target within the road budget.
//
// The model is the board as a player sees it: buildings block their cells; each building's road exit may be
// turned to any of the eight neighbours; a route is a chain of road cells (straight and diagonal steps) from
// the source's exit cell to its target's exit cell, laid in one drag so that its pieces join only one after
// the other. Routes of different sources use disjoint cells, and no diagonal step crosses another diagonal
// step of the same 2 x 2 block (cars on crossing diagonals can touch in the middle). Those two rules keep
// every pair of legs that cars drive at the same time at least 0.7 cells apart, so laid-out traffic cannot
// crash. Routes of two sources with the same target may share their end: the later one ends on a cell of the
// earlier one and merges into it (tried only when no layout with disjoint routes exists; such traffic can
// crash, so callers verify candidates by playing them).
//
// A quick heuristic layout comes first (negotiated congestion); then an exhaustive search walks layouts in
// order of increasing pieces (iterative deepening on the total, below the quick layout's count), so a layout
// it finds uses the fewest pieces of any layout the model allows. When its limits end the exhaustive part,
// the quick layout is the answer. With `quickFirst` the quick layout is offered before any search, for
// callers that need a winning layout rather than the smallest. Every limit counts work, never time.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace tools {

struct SearchBuilding {
    eng::Vec2i anchor;
    int roadDirection = -1; // 0..7 (Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight), -1 for None
    int target = -1;        // index of the target building, -1 for a destination
};

struct SearchProblem {
    eng::Vec2i gridSize;
    std::vector<eng::Vec2i> blocked; // every cell a building stands on
    std::vector<SearchBuilding> buildings;
    int budget = 0;
    bool exitsFixed = false; // true: no exit may be turned
    float cellSize = 1;      // world units per cell, for scripts
};

struct PlannedRoute {
    int source = -1;
    int target = -1;
    // The source's exit cell first; the last cell is the target's exit cell, or for a merged route a cell of
    // the earlier route to the same target.
    std::vector<eng::Vec2i> cells;
    bool merged = false;
};

struct Layout {
    std::vector<int> exits;           // per building: its road direction in the layout
    std::vector<PlannedRoute> routes; // in drawing order
    int pieces = 0;                   // road pieces laid in all
};

struct SearchLimits {
    // Both count work, never time, so a search ends the same way on every machine.
    long long maxNodes = 20'000'000; // path-extension steps over the whole search
    int maxCandidates = 6;           // layouts handed to the verifier before giving up
    // false: the layout found uses the fewest pieces the model allows (the quick layout only bounds the
    // search); true: the quick layout is tried first and taken when it wins, which is far cheaper when any
    // winning layout will do.
    bool quickFirst = false;
};

struct SearchOutcome {
    enum class Status {
        Found,       // a layout was accepted
        NoLayout,    // the model allows no layout within the budget (the whole space was searched)
        Unreachable, // some source cannot reach its target at all; `why` names it
        GaveUp,      // a limit was reached first; `why` says which
    };
    Status status = Status::NoLayout;
    std::optional<Layout> layout;
    int minimumPieces = 0; // lower bound of pieces (the sum of each route's shortest length)
    bool fewest = false;   // the layout found is proven to use the fewest pieces the model allows
    long long nodes = 0;
    int candidates = 0; // layouts handed to the verifier
    std::string why;
};

class LevelSearch {
public:
    explicit LevelSearch(SearchProblem problem);

    // Searches; every candidate layout is handed to `accept` (for instance a run of the game), which says
    // whether it wins. Without a verifier the first candidate is taken.
    SearchOutcome Run(const SearchLimits& limits, const std::function<bool(const Layout&)>& accept = {});

    // The cell of `anchor` in direction `dir` (0..7); `anchor` itself for -1.
    static eng::Vec2i Neighbour(eng::Vec2i anchor, int dir);
    // The direction names the game uses, "None" for -1.
    static std::string DirectionName(int dir);

private:
    struct Route {
        int source;
        int target;
        int lowerBound; // fewest cells over all exits, other routes ignored
    };
    struct Context;

    bool Inside(eng::Vec2i c) const {
        return c.x >= 0 && c.y >= 0 && c.x < _problem.gridSize.x && c.y < _problem.gridSize.y;
    }
    int Index(eng::Vec2i c) const { return c.y * _problem.gridSize.x + c.x; }
    // Exit directions whose cell is on the grid and free of buildings; the building's own direction first.
    const std::vector<int>& ExitChoices(int building) const;
    std::vector<int> ComputeExitChoices(int building) const;
    // Per cell: the fewest cells of a chain from it to one of `goals` (`goalValue` on a goal) over cells free
    // of buildings and, with `ctx`, of routes, without crossing a diagonal in use; a very large value where
    // no chain exists. A lower bound of what a route needs.
    std::vector<int> DistanceField(const std::vector<eng::Vec2i>& goals, int goalValue,
                                   const Context* ctx) const;
    void FillDistanceField(const std::vector<eng::Vec2i>& goals, int goalValue, const Context* ctx,
                           std::vector<int>& field) const;
    // A lower bound of the pieces that route `j` still needs, around the cells in use.
    int RouteBound(const Context& ctx, size_t j) const;

    bool SearchRoutes(Context& ctx, size_t routeIndex, int piecesLeft);
    bool SearchPath(Context& ctx, size_t routeIndex, eng::Vec2i cell, const std::vector<int>& field,
                    const std::vector<char>& goal, int limit, int piecesLeft);
    bool Finish(Context& ctx);
    // A quick layout by negotiated congestion: every route takes its cheapest way, and cells (and crossing
    // diagonals) wanted by several routes grow dearer round by round until the routes part. Empty when they
    // do not part, or when a building belongs to two routes (false then).
    bool Negotiate(Layout& result) const;
    // One round of the exhaustive search: layouts of exactly `total` pieces. True when the search must stop.
    bool SearchTotal(Context& ctx, int total);

    SearchProblem _problem;
    std::vector<char> _blocked;                // per cell
    std::vector<std::array<int, 8>> _around;   // per cell and direction: the free neighbour's index, or -1
    std::vector<std::array<int, 8>> _blockOf;  // per cell and direction: the 2 x 2 block of that step
    mutable std::vector<int> _queue, _scratch; // buffers of the distance fills
    std::vector<Route> _routes;
    std::vector<std::vector<int>> _exitChoices; // per building
};

} // namespace tools

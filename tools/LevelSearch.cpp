#include "tools/LevelSearch.h"

#include <algorithm>
#include <array>
#include <climits>
#include <queue>

#include "data/Directions.h"

namespace tools {

namespace {

// The grid step of direction d (0..7), from the game's one direction table.
eng::Vec2i Offset(int d) {
    return data::DirectionRow(d).offset;
}
constexpr int kFar = INT_MAX / 4;
// Per direction: which diagonal of its 2 x 2 block a diagonal step draws, 0 for "/" and 1 for "\\".
constexpr std::array<int, 8> kDiagonalKind = {0, 0, 0, 0, 1, 0, 0, 1};

bool IsDiagonal(eng::Vec2i a, eng::Vec2i b) {
    return a.x != b.x && a.y != b.y;
}

// A turn of more than 90 degrees at `b` on the way a -> b -> c.
bool Sharp(eng::Vec2i a, eng::Vec2i b, eng::Vec2i c) {
    return (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0;
}

std::string CellName(eng::Vec2i c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

} // namespace

// The state of one search: which cells and diagonals the routes placed so far use, each building's exit, the
// routes' cells, and the budgets of the search.
struct LevelSearch::Context {
    std::vector<int> cellOwner; // per cell: the route index using it, -1 when free
    std::vector<std::array<int, 2>>
        diagonals;          // per 2 x 2 block (by its lower-left cell): uses of "/" and "\"
    std::vector<int> exits; // per building: its direction in the layout, -2 when not yet chosen
    std::vector<std::vector<eng::Vec2i>> paths; // per route (in search order)
    std::vector<bool> merged;                   // per route
    std::vector<eng::Vec2i> sourceAnchors;      // per route
    std::vector<eng::Vec2i> targetAnchors;      // per route
    bool allowMerge = false;
    int total = 0; // the exact number of pieces wanted in this round
    int used = 0;
    long long nodes = 0;
    long long maxNodes = 0;
    int maxCandidates = 0;
    int candidates = 0;
    const std::function<bool(const Layout&)>* accept = nullptr;
    std::optional<Layout> found;
    std::string stopReason; // set when a limit ends the search
    bool stop = false;
};

LevelSearch::LevelSearch(SearchProblem problem) : _problem(std::move(problem)) {
    const int w = std::max(0, _problem.gridSize.x), h = std::max(0, _problem.gridSize.y);
    _blocked.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    for (eng::Vec2i c : _problem.blocked)
        if (Inside(c)) _blocked[static_cast<size_t>(Index(c))] = 1;
    // Each cell's free neighbours, and the 2 x 2 block of each diagonal step, looked up instead of computed
    // in the inner loop of every distance fill.
    _around.assign(_blocked.size(), {-1, -1, -1, -1, -1, -1, -1, -1});
    _blockOf.assign(_blocked.size(), {0, 0, 0, 0, 0, 0, 0, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t ci = static_cast<size_t>(Index({x, y}));
            for (int d = 0; d < 8; ++d) {
                eng::Vec2i n = Neighbour({x, y}, d);
                if (!Inside(n) || _blocked[static_cast<size_t>(Index(n))]) continue;
                _around[ci][static_cast<size_t>(d)] = Index(n);
                _blockOf[ci][static_cast<size_t>(d)] = Index({std::min(x, n.x), std::min(y, n.y)});
            }
        }
    for (size_t i = 0; i < _problem.buildings.size(); ++i)
        _exitChoices.push_back(ComputeExitChoices(static_cast<int>(i)));
    for (size_t i = 0; i < _problem.buildings.size(); ++i) {
        int t = _problem.buildings[i].target;
        if (t >= 0 && t < static_cast<int>(_problem.buildings.size()) && t != static_cast<int>(i))
            _routes.push_back(Route{static_cast<int>(i), t, 0});
    }
}

eng::Vec2i LevelSearch::Neighbour(eng::Vec2i anchor, int dir) {
    if (dir < 0 || dir > 7) return anchor;
    return {anchor.x + Offset(dir).x, anchor.y + Offset(dir).y};
}

std::string LevelSearch::DirectionName(int dir) {
    return std::string(data::DirectionName(dir));
}

const std::vector<int>& LevelSearch::ExitChoices(int building) const {
    return _exitChoices[static_cast<size_t>(building)];
}

std::vector<int> LevelSearch::ComputeExitChoices(int building) const {
    std::vector<int> choices;
    const SearchBuilding& b = _problem.buildings[static_cast<size_t>(building)];
    auto usable = [&](int d) {
        eng::Vec2i c = Neighbour(b.anchor, d);
        return Inside(c) && !_blocked[static_cast<size_t>(Index(c))];
    };
    if (b.roadDirection >= 0 && b.roadDirection <= 7 && usable(b.roadDirection))
        choices.push_back(b.roadDirection);
    if (_problem.exitsFixed) return choices;
    // Every turn the game allows: a drag from the building onto any free neighbour (building colliders are
    // thin slabs, so the ground just beyond a neighbouring building is what the finger touches).
    for (int d = 0; d < 8; ++d)
        if (d != b.roadDirection && usable(d)) choices.push_back(d);
    return choices;
}

namespace {

// The block and orientation of a diagonal step: 0 for "/" (both coordinates grow together), 1 for "\".
struct Diagonal {
    eng::Vec2i block;
    int orientation;
};

Diagonal DiagonalOf(eng::Vec2i a, eng::Vec2i b) {
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, (b.x - a.x) * (b.y - a.y) > 0 ? 0 : 1};
}

} // namespace

std::vector<int> LevelSearch::DistanceField(const std::vector<eng::Vec2i>& goals, int goalValue,
                                            const Context* ctx) const {
    std::vector<int> field;
    FillDistanceField(goals, goalValue, ctx, field);
    return field;
}

void LevelSearch::FillDistanceField(const std::vector<eng::Vec2i>& goals, int goalValue, const Context* ctx,
                                    std::vector<int>& field) const {
    // A breadth-first fill over the precomputed neighbour table; the queue is a plain array, since every cell
    // enters it at most once.
    field.assign(_blocked.size(), kFar);
    std::vector<int>& queue = _queue;
    queue.resize(_blocked.size());
    size_t head = 0, tail = 0;
    for (eng::Vec2i g : goals) {
        if (!Inside(g)) continue;
        const size_t gi = static_cast<size_t>(Index(g));
        if (_blocked[gi] || field[gi] != kFar) continue;
        field[gi] = goalValue;
        queue[tail++] = static_cast<int>(gi);
    }
    while (head < tail) {
        const int ci = queue[head++];
        const int next = field[static_cast<size_t>(ci)] + 1;
        const std::array<int, 8>& around = _around[static_cast<size_t>(ci)];
        for (size_t d = 0; d < 8; ++d) {
            const int n = around[d];
            if (n < 0) continue;
            const size_t ni = static_cast<size_t>(n);
            if (field[ni] <= next) continue;
            if (ctx) {
                if (ctx->cellOwner[ni] >= 0) continue;
                // A diagonal step may not cross a diagonal in use in its 2 x 2 block.
                if (d >= 4 && ctx->diagonals[static_cast<size_t>(_blockOf[static_cast<size_t>(ci)][d])]
                                            [static_cast<size_t>(1 - kDiagonalKind[d])] > 0)
                    continue;
            }
            field[ni] = next;
            queue[tail++] = n;
        }
    }
}

SearchOutcome LevelSearch::Run(const SearchLimits& limits, const std::function<bool(const Layout&)>& accept) {
    SearchOutcome outcome;
    if (_routes.empty()) {
        // Nothing to join: the level clock never starts, so such a level cannot be won by roads.
        outcome.status = SearchOutcome::Status::Unreachable;
        outcome.why = "no building has a target";
        return outcome;
    }

    // Each route's shortest length over all exits, every other route ignored.
    for (Route& r : _routes) {
        int best = kFar;
        for (int dt : ExitChoices(r.target)) {
            std::vector<int> field = DistanceField(
                {Neighbour(_problem.buildings[static_cast<size_t>(r.target)].anchor, dt)}, 1, nullptr);
            for (int ds : ExitChoices(r.source)) {
                eng::Vec2i xs = Neighbour(_problem.buildings[static_cast<size_t>(r.source)].anchor, ds);
                best = std::min(best, field[static_cast<size_t>(Index(xs))]);
            }
        }
        if (best >= kFar) {
            outcome.status = SearchOutcome::Status::Unreachable;
            outcome.why = "the building at " +
                          CellName(_problem.buildings[static_cast<size_t>(r.source)].anchor) +
                          " cannot reach its target at " +
                          CellName(_problem.buildings[static_cast<size_t>(r.target)].anchor) +
                          ": no chain of free cells joins any of their exits";
            return outcome;
        }
        r.lowerBound = best;
    }
    // Long routes first: they are the hardest to place once others are down.
    std::stable_sort(_routes.begin(), _routes.end(),
                     [](const Route& a, const Route& b) { return a.lowerBound > b.lowerBound; });
    // Routes to the same target stay together, the first placed fixes the target's exit.
    bool sharedTarget = false;
    for (size_t i = 0; i < _routes.size(); ++i)
        for (size_t j = i + 1; j < _routes.size(); ++j)
            if (_routes[i].target == _routes[j].target) sharedTarget = true;

    int lowerBound = 0;
    for (const Route& r : _routes) lowerBound += r.lowerBound;
    if (sharedTarget) {
        // Merged routes share cells, so the plain sum overstates the fewest pieces: bound each later route to
        // a shared target by one piece.
        lowerBound = 0;
        std::vector<int> seen;
        for (const Route& r : _routes) {
            bool first = std::find(seen.begin(), seen.end(), r.target) == seen.end();
            lowerBound += first ? r.lowerBound : 1;
            seen.push_back(r.target);
        }
    }
    outcome.minimumPieces = lowerBound;
    if (lowerBound > _problem.budget) {
        outcome.status = SearchOutcome::Status::NoLayout;
        outcome.why = "the shortest routes need " + std::to_string(lowerBound) + " pieces, the budget is " +
                      std::to_string(_problem.budget);
        return outcome;
    }

    Context ctx;
    ctx.cellOwner.assign(_blocked.size(), -1);
    ctx.diagonals.assign(_blocked.size(), {0, 0});
    ctx.exits.assign(_problem.buildings.size(), -2);
    ctx.paths.assign(_routes.size(), {});
    ctx.merged.assign(_routes.size(), false);
    for (const Route& r : _routes) {
        ctx.sourceAnchors.push_back(_problem.buildings[static_cast<size_t>(r.source)].anchor);
        ctx.targetAnchors.push_back(_problem.buildings[static_cast<size_t>(r.target)].anchor);
    }
    ctx.maxNodes = limits.maxNodes;
    ctx.maxCandidates = std::max(1, limits.maxCandidates);
    std::function<bool(const Layout&)> takeFirst = [](const Layout&) { return true; };
    ctx.accept = accept ? &accept : &takeFirst;
    ctx.allowMerge = sharedTarget;

    // The quick layout bounds the exhaustive part from above.
    std::optional<Layout> quick;
    Layout negotiated;
    if (!sharedTarget && Negotiate(negotiated) && negotiated.pieces <= _problem.budget) quick = negotiated;
    if (quick && limits.quickFirst) {
        // Any winning layout will do: the quick one is played first, and only when it does not win does the
        // exhaustive search run (then up to the whole budget).
        ++ctx.candidates;
        if ((*ctx.accept)(*quick)) {
            outcome.status = SearchOutcome::Status::Found;
            outcome.layout = quick;
            outcome.fewest = quick->pieces == lowerBound;
            outcome.candidates = ctx.candidates;
            return outcome;
        }
        quick.reset();
    }
    const int ceiling = quick ? negotiated.pieces - 1 : _problem.budget;

    int total = lowerBound;
    for (; total <= ceiling && !ctx.stop; ++total) SearchTotal(ctx, total);
    const bool exhausted = !ctx.stop; // every layout below the ceiling was looked at
    if (!ctx.found && quick && (exhausted || ctx.candidates < ctx.maxCandidates)) {
        // Nothing better than the quick layout (or no time to look further): play it.
        ++ctx.candidates;
        if ((*ctx.accept)(*quick)) {
            ctx.found = quick;
            outcome.fewest = exhausted && ctx.candidates == 1;
        } else if (exhausted) {
            // It did not win: go on with the layouts of its size and above.
            ctx.stop = false;
            for (total = negotiated.pieces; total <= _problem.budget && !ctx.stop; ++total)
                SearchTotal(ctx, total);
        }
    } else if (ctx.found) {
        outcome.fewest = ctx.candidates == 1;
    }
    outcome.nodes = ctx.nodes;
    outcome.candidates = ctx.candidates;
    if (ctx.found) {
        outcome.status = SearchOutcome::Status::Found;
        outcome.layout = ctx.found;
    } else if (!ctx.stopReason.empty()) {
        outcome.status = SearchOutcome::Status::GaveUp;
        outcome.why = ctx.stopReason;
    } else {
        outcome.status = SearchOutcome::Status::NoLayout;
        outcome.why = "no layout of at most " + std::to_string(_problem.budget) +
                      " pieces joins every source " +
                      (sharedTarget ? "(routes to a shared target may merge)"
                                    : "with routes that neither share cells nor cross");
        if (ctx.candidates > 0)
            outcome.why =
                std::to_string(ctx.candidates) + " candidate layouts were tried and none won; " + outcome.why;
    }
    return outcome;
}

bool LevelSearch::SearchTotal(Context& ctx, int total) {
    ctx.total = total;
    ctx.used = 0;
    return SearchRoutes(ctx, 0, total);
}

bool LevelSearch::Negotiate(Layout& result) const {
    const size_t cells = _blocked.size();
    const size_t routes = _routes.size();
    // Each building in one route at most: its exit then belongs to that route alone.
    std::vector<int> roles(_problem.buildings.size(), 0);
    for (const Route& r : _routes) {
        ++roles[static_cast<size_t>(r.source)];
        ++roles[static_cast<size_t>(r.target)];
    }
    for (int n : roles)
        if (n > 1) return false;

    std::vector<int> occupancy(cells, 0);
    std::vector<std::array<int, 2>> diagonalUse(cells, {0, 0});
    std::vector<double> history(cells, 0), diagonalHistory(cells, 0);
    struct Way {
        int sourceExit = -1, targetExit = -1;
        std::vector<eng::Vec2i> cells;
        std::vector<Diagonal> diagonals; // the legs' diagonal steps, exits included
    };
    std::vector<Way> ways(routes);
    auto apply = [&](const Way& w, int by) {
        for (eng::Vec2i c : w.cells) occupancy[static_cast<size_t>(Index(c))] += by;
        for (const Diagonal& d : w.diagonals)
            diagonalUse[static_cast<size_t>(Index(d.block))][static_cast<size_t>(d.orientation)] += by;
    };

    double pressure = 0.5;
    for (int round = 0; round < 60; ++round) {
        for (size_t r = 0; r < routes; ++r) {
            apply(ways[r], -1);
            const Route& route = _routes[r];
            const eng::Vec2i sa = _problem.buildings[static_cast<size_t>(route.source)].anchor;
            const eng::Vec2i ta = _problem.buildings[static_cast<size_t>(route.target)].anchor;
            auto cellCost = [&](eng::Vec2i c) {
                size_t i = static_cast<size_t>(Index(c));
                return (1 + history[i]) * (1 + pressure * occupancy[i]);
            };
            auto legCost = [&](eng::Vec2i a, eng::Vec2i b) {
                if (!IsDiagonal(a, b)) return 0.0;
                Diagonal d = DiagonalOf(a, b);
                size_t i = static_cast<size_t>(Index(d.block));
                return (1 + diagonalHistory[i]) * pressure *
                       diagonalUse[i][static_cast<size_t>(1 - d.orientation)] * 4;
            };
            // Cheapest way over states (cell, direction of arrival), with no turn sharper than 90 degrees.
            const size_t states = cells * 8;
            std::vector<double> best(states, 1e300);
            std::vector<long long> from(states, -1);
            using Item = std::pair<double, long long>;
            std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
            for (int ds : ExitChoices(route.source)) {
                eng::Vec2i xs = Neighbour(sa, ds);
                size_t st = static_cast<size_t>(Index(xs)) * 8 + static_cast<size_t>(ds);
                double c = cellCost(xs) + legCost(sa, xs);
                if (c < best[st]) {
                    best[st] = c;
                    open.push({c, static_cast<long long>(st)});
                }
            }
            std::vector<int> targetExits = ExitChoices(route.target);
            double goalCost = 1e300;
            long long goalState = -1;
            int goalExit = -1;
            while (!open.empty()) {
                auto [cost, st] = open.top();
                open.pop();
                if (cost > best[static_cast<size_t>(st)] || cost >= goalCost) continue;
                const int ci = static_cast<int>(st / 8);
                const int arrival = static_cast<int>(st % 8);
                const eng::Vec2i c{ci % _problem.gridSize.x, ci / _problem.gridSize.x};
                const eng::Vec2i prev{c.x - Offset(arrival).x, c.y - Offset(arrival).y};
                for (int dt : targetExits)
                    if (Neighbour(ta, dt) == c && !Sharp(prev, c, ta)) {
                        double g = cost + legCost(c, ta);
                        if (g < goalCost) {
                            goalCost = g;
                            goalState = st;
                            goalExit = dt;
                        }
                    }
                for (int d = 0; d < 8; ++d) {
                    eng::Vec2i n = Neighbour(c, d);
                    if (!Inside(n) || _blocked[static_cast<size_t>(Index(n))] || Sharp(prev, c, n)) continue;
                    size_t ns = static_cast<size_t>(Index(n)) * 8 + static_cast<size_t>(d);
                    double nc = cost + cellCost(n) + legCost(c, n);
                    if (nc < best[ns]) {
                        best[ns] = nc;
                        from[ns] = st;
                        open.push({nc, static_cast<long long>(ns)});
                    }
                }
            }
            if (goalState < 0) return false;
            Way way;
            way.targetExit = goalExit;
            for (long long st = goalState; st >= 0; st = from[static_cast<size_t>(st)]) {
                const int ci = static_cast<int>(st / 8);
                way.cells.push_back({ci % _problem.gridSize.x, ci / _problem.gridSize.x});
                way.sourceExit = static_cast<int>(st % 8); // the first state's arrival is the exit
            }
            std::reverse(way.cells.begin(), way.cells.end());
            for (size_t i = 0; i < way.cells.size(); ++i)
                for (size_t j = i + 1; j < way.cells.size(); ++j)
                    if (way.cells[i] == way.cells[j]) return false; // a chain cannot visit a cell twice
            std::vector<eng::Vec2i> legs{sa};
            legs.insert(legs.end(), way.cells.begin(), way.cells.end());
            legs.push_back(ta);
            for (size_t i = 1; i < legs.size(); ++i)
                if (IsDiagonal(legs[i - 1], legs[i]))
                    way.diagonals.push_back(DiagonalOf(legs[i - 1], legs[i]));
            ways[r] = std::move(way);
            apply(ways[r], +1);
        }
        // Parted when no cell holds two routes and no block holds both diagonals.
        bool parted = true;
        for (size_t i = 0; i < cells; ++i) {
            if (occupancy[i] > 1) {
                parted = false;
                history[i] += 1;
            }
            if (diagonalUse[i][0] > 0 && diagonalUse[i][1] > 0) {
                parted = false;
                diagonalHistory[i] += 1;
            }
        }
        if (parted) {
            Layout& layout = result;
            layout = Layout();
            layout.exits.resize(_problem.buildings.size());
            for (size_t i = 0; i < _problem.buildings.size(); ++i)
                layout.exits[i] = _problem.buildings[i].roadDirection;
            for (size_t r = 0; r < routes; ++r) {
                layout.exits[static_cast<size_t>(_routes[r].source)] = ways[r].sourceExit;
                layout.exits[static_cast<size_t>(_routes[r].target)] = ways[r].targetExit;
                layout.routes.push_back(
                    PlannedRoute{_routes[r].source, _routes[r].target, ways[r].cells, false});
                layout.pieces += static_cast<int>(ways[r].cells.size());
            }
            return true;
        }
        pressure *= 1.6;
    }
    return false;
}

int LevelSearch::RouteBound(const Context& ctx, size_t j) const {
    const Route& route = _routes[j];
    if (ctx.allowMerge)
        for (size_t i = 0; i < j; ++i)
            if (_routes[i].target == route.target) return 1;
    auto exitsOf = [&](int building) {
        int fixed = ctx.exits[static_cast<size_t>(building)];
        return fixed >= 0 ? std::vector<int>{fixed} : ExitChoices(building);
    };
    auto freeCell = [&](eng::Vec2i c) { return ctx.cellOwner[static_cast<size_t>(Index(c))] < 0; };
    const eng::Vec2i sourceAnchor = _problem.buildings[static_cast<size_t>(route.source)].anchor;
    const eng::Vec2i targetAnchor = _problem.buildings[static_cast<size_t>(route.target)].anchor;
    // One fill from every free exit cell of the target at once: its value at a source exit cell is the
    // fewest cells over all pairs of exits.
    std::vector<eng::Vec2i> goals;
    for (int dt : exitsOf(route.target)) {
        eng::Vec2i xt = Neighbour(targetAnchor, dt);
        if (freeCell(xt)) goals.push_back(xt);
    }
    if (goals.empty()) return kFar;
    FillDistanceField(goals, 1, &ctx, _scratch);
    int best = kFar;
    for (int ds : exitsOf(route.source)) {
        eng::Vec2i xs = Neighbour(sourceAnchor, ds);
        if (freeCell(xs)) best = std::min(best, _scratch[static_cast<size_t>(Index(xs))]);
    }
    return best;
}

bool LevelSearch::SearchRoutes(Context& ctx, size_t routeIndex, int piecesLeft) {
    if (ctx.stop) return true;
    if (routeIndex == _routes.size()) return ctx.used == ctx.total ? Finish(ctx) : false;
    const Route& route = _routes[routeIndex];
    const SearchBuilding& source = _problem.buildings[static_cast<size_t>(route.source)];
    const SearchBuilding& target = _problem.buildings[static_cast<size_t>(route.target)];
    // The routes still to place must fit in what is left, around the cells used so far; the routes after this
    // one bound what this one may use.
    int later = 0;
    for (size_t j = _routes.size() - 1; j > routeIndex; --j) {
        later += RouteBound(ctx, j);
        if (later > piecesLeft) return false;
    }
    const int own = RouteBound(ctx, routeIndex);
    if (own >= kFar || own + later > piecesLeft) return false;
    const int limit = piecesLeft - later;
    if (limit <= 0) return false;

    // A merge joins an earlier route to the same target; its cells are the goal.
    int mergeInto = -1;
    if (ctx.allowMerge)
        for (size_t i = 0; i < routeIndex; ++i)
            if (_routes[i].target == route.target) mergeInto = static_cast<int>(i);

    auto mark = [&](Diagonal d, int by) {
        ctx.diagonals[static_cast<size_t>(Index(d.block))][static_cast<size_t>(d.orientation)] += by;
    };
    auto crosses = [&](Diagonal d) {
        return ctx.diagonals[static_cast<size_t>(Index(d.block))][static_cast<size_t>(1 - d.orientation)] > 0;
    };

    std::vector<int> sourceExits = ctx.exits[static_cast<size_t>(route.source)] >= 0
                                       ? std::vector<int>{ctx.exits[static_cast<size_t>(route.source)]}
                                       : ExitChoices(route.source);
    std::vector<int> targetExits = ctx.exits[static_cast<size_t>(route.target)] >= 0
                                       ? std::vector<int>{ctx.exits[static_cast<size_t>(route.target)]}
                                       : ExitChoices(route.target);
    const bool sourceFixed = ctx.exits[static_cast<size_t>(route.source)] >= 0;
    const bool targetFixed = ctx.exits[static_cast<size_t>(route.target)] >= 0;

    for (int dt : targetExits) {
        eng::Vec2i xt = Neighbour(target.anchor, dt);
        std::vector<eng::Vec2i> goals;
        if (mergeInto >= 0) {
            goals = ctx.paths[static_cast<size_t>(mergeInto)];
        } else {
            if (ctx.cellOwner[static_cast<size_t>(Index(xt))] >= 0) continue;
            if (!targetFixed && IsDiagonal(xt, target.anchor) && crosses(DiagonalOf(xt, target.anchor)))
                continue;
            goals = {xt};
        }
        // Distances around the cells and diagonals in use: a bound on the new pieces this route needs from
        // each cell.
        std::vector<int> field = DistanceField(goals, mergeInto >= 0 ? 0 : 1, &ctx);
        std::vector<char> goal(_blocked.size(), 0);
        for (eng::Vec2i g : goals) goal[static_cast<size_t>(Index(g))] = 1;

        if (mergeInto < 0 && !targetFixed) {
            ctx.exits[static_cast<size_t>(route.target)] = dt;
            if (IsDiagonal(xt, target.anchor)) mark(DiagonalOf(xt, target.anchor), 1);
        }
        for (int ds : sourceExits) {
            eng::Vec2i xs = Neighbour(source.anchor, ds);
            bool sameCell = xs == xt && mergeInto < 0;
            if (!sameCell && ctx.cellOwner[static_cast<size_t>(Index(xs))] >= 0) continue;
            if (sameCell && Sharp(source.anchor, xs, target.anchor)) continue;
            if (field[static_cast<size_t>(Index(xs))] > limit) continue;
            if (!sourceFixed && IsDiagonal(xs, source.anchor) && crosses(DiagonalOf(xs, source.anchor)))
                continue;
            if (!sourceFixed) {
                ctx.exits[static_cast<size_t>(route.source)] = ds;
                if (IsDiagonal(xs, source.anchor)) mark(DiagonalOf(xs, source.anchor), 1);
            }
            ctx.merged[routeIndex] = mergeInto >= 0;
            bool stop = SearchPath(ctx, routeIndex, xs, field, goal, limit, piecesLeft);
            if (!sourceFixed) {
                if (IsDiagonal(xs, source.anchor)) mark(DiagonalOf(xs, source.anchor), -1);
                ctx.exits[static_cast<size_t>(route.source)] = -2;
            }
            if (stop) break;
        }
        if (mergeInto < 0 && !targetFixed) {
            if (IsDiagonal(xt, target.anchor)) mark(DiagonalOf(xt, target.anchor), -1);
            ctx.exits[static_cast<size_t>(route.target)] = -2;
        }
        if (ctx.stop) return true;
    }
    return ctx.stop;
}

bool LevelSearch::SearchPath(Context& ctx, size_t routeIndex, eng::Vec2i cell, const std::vector<int>& field,
                             const std::vector<char>& goal, int limit, int piecesLeft) {
    if (ctx.stop) return true;
    if (++ctx.nodes > ctx.maxNodes) {
        ctx.stop = true;
        ctx.stopReason = "gave up after " + std::to_string(ctx.maxNodes) + " search steps";
        return true;
    }
    std::vector<eng::Vec2i>& path = ctx.paths[routeIndex];
    const bool isGoal = goal[static_cast<size_t>(Index(cell))] != 0;
    const bool newCell = ctx.cellOwner[static_cast<size_t>(Index(cell))] < 0;
    path.push_back(cell);
    if (newCell) {
        ctx.cellOwner[static_cast<size_t>(Index(cell))] = static_cast<int>(routeIndex);
        ++ctx.used;
    }
    // New pieces of this route so far.
    const int pieces = static_cast<int>(path.size()) - (newCell ? 0 : 1);

    auto crosses = [&](Diagonal d) {
        return ctx.diagonals[static_cast<size_t>(Index(d.block))][static_cast<size_t>(1 - d.orientation)] > 0;
    };
    auto mark = [&](Diagonal d, int by) {
        ctx.diagonals[static_cast<size_t>(Index(d.block))][static_cast<size_t>(d.orientation)] += by;
    };

    bool stop = false;
    if (isGoal) {
        stop = SearchRoutes(ctx, routeIndex + 1, piecesLeft - pieces);
    } else {
        // Neighbours nearest the goal first; among equals keep the heading, then prefer straight steps.
        int heading = -1;
        if (path.size() >= 2) {
            eng::Vec2i p = path[path.size() - 2];
            for (int d = 0; d < 8; ++d)
                if (Offset(d).x == cell.x - p.x && Offset(d).y == cell.y - p.y) heading = d;
        }
        // Neighbours by (distance to the goal, off the heading, diagonal), in direction order among equals: a
        // stable insertion sort of eight keys.
        const size_t ci = static_cast<size_t>(Index(cell));
        const std::array<int, 8>& around = _around[ci];
        std::array<long long, 8> key;
        std::array<int, 8> order;
        for (int d = 0; d < 8; ++d) {
            const int n = around[static_cast<size_t>(d)];
            eng::Vec2i nc = Neighbour(cell, d);
            const long long f = n >= 0       ? field[static_cast<size_t>(n)]
                                : Inside(nc) ? field[static_cast<size_t>(Index(nc))]
                                             : kFar;
            const long long k = f * 4 + (d == heading ? 0 : 2) + (d >= 4 ? 1 : 0);
            int at = d;
            while (at > 0 && key[static_cast<size_t>(at - 1)] > k) {
                key[static_cast<size_t>(at)] = key[static_cast<size_t>(at - 1)];
                order[static_cast<size_t>(at)] = order[static_cast<size_t>(at - 1)];
                --at;
            }
            key[static_cast<size_t>(at)] = k;
            order[static_cast<size_t>(at)] = d;
        }
        for (int d : order) {
            const int nIndex = around[static_cast<size_t>(d)];
            if (nIndex < 0) continue; // off the grid or a building
            const eng::Vec2i n = Neighbour(cell, d);
            const size_t ni = static_cast<size_t>(nIndex);
            const bool nGoal = goal[ni] != 0;
            if (ctx.cellOwner[ni] >= 0 && !nGoal) continue;
            if (field[ni] >= kFar || pieces + field[ni] > limit) continue;
            // No sharp turn where the road meets a building: the cars of one route, one leg apart, would
            // touch on the turn.
            if (path.size() == 1 && Sharp(ctx.sourceAnchors[routeIndex], cell, n)) continue;
            if (nGoal && !ctx.merged[routeIndex] && Sharp(cell, n, ctx.targetAnchors[routeIndex])) continue;
            // Only chains without shortcuts: a cell beside an earlier cell of the chain (other than the one
            // it steps from) could be reached directly with fewer pieces. Buildings are never on a chain.
            bool shortcut = false;
            for (int m : _around[ni])
                if (m >= 0 && static_cast<size_t>(m) != ci &&
                    ctx.cellOwner[static_cast<size_t>(m)] == static_cast<int>(routeIndex))
                    shortcut = true;
            if (shortcut) continue;
            bool diagonal = d >= 4;
            Diagonal dg = DiagonalOf(cell, n);
            if (diagonal && crosses(dg)) continue;
            if (diagonal) mark(dg, 1);
            stop = SearchPath(ctx, routeIndex, n, field, goal, limit, piecesLeft);
            if (diagonal) mark(dg, -1);
            if (stop) break;
        }
    }
    if (newCell) {
        ctx.cellOwner[static_cast<size_t>(Index(cell))] = -1;
        --ctx.used;
    }
    path.pop_back();
    return stop;
}

bool LevelSearch::Finish(Context& ctx) {
    Layout layout;
    layout.exits.resize(_problem.buildings.size());
    for (size_t i = 0; i < _problem.buildings.size(); ++i)
        layout.exits[i] = ctx.exits[i] >= 0 ? ctx.exits[i] : _problem.buildings[i].roadDirection;
    for (size_t i = 0; i < _routes.size(); ++i)
        layout.routes.push_back(
            PlannedRoute{_routes[i].source, _routes[i].target, ctx.paths[i], ctx.merged[i]});
    layout.pieces = ctx.used;
    ++ctx.candidates;
    if ((*ctx.accept)(layout)) {
        ctx.found = std::move(layout);
        ctx.stop = true;
        return true;
    }
    if (ctx.candidates >= ctx.maxCandidates) {
        ctx.stop = true;
        ctx.stopReason =
            "gave up after " + std::to_string(ctx.candidates) + " candidate layouts, none of which won";
        return true;
    }
    return false;
}

} // namespace tools

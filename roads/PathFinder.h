// A best-first (A*-kind) search over the road pieces' road-to-road joins, from one road cell to another. A
// straight step costs 10 and a diagonal one 14; the estimate is the same measure straight across the grid.
// The search writes into the pieces' shared nodes. Made for one search, then dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "grid/Cell.h"
#include "roads/Node.h"

class PathFinder {
public:
    // The grid size is accepted and not used.
    static PathFinder Create(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY,
                             int32_t gridWidth, int32_t gridHeight);

    // The cells after the start up to and including the target, in travel order (empty when start and
    // target are the same cell); absent when either end holds no road piece or no joins link them.
    std::optional<std::vector<eng::Vec2i>> FindShortestWay();

    // 14 * min(dx, dy) + 10 * |dx - dy|.
    static int32_t GetDistance(const Node& a, const Node& b);

    // The index of the node to expand, given the open list's fCosts and hCosts side by side (`count` of
    // each, at least one): starting from the first, a later node replaces the current choice when its fCost
    // is not greater and its hCost is strictly smaller. The search makes its every choice here.
    static size_t ChooseCurrent(const int32_t* fCosts, const int32_t* hCosts, size_t count);

private:
    PathFinder() = default;
    void SetPoints(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY);
    void FindPath(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY);
    void RetracePath(Node* startNode, Node* endNode);
    static eng::Vec2i GetNeighborValue(int32_t x, int32_t y, Cell::Direction direction);

    int32_t _startX = 0;
    int32_t _startY = 0;
    int32_t _targetX = 0;
    int32_t _targetY = 0;
    std::optional<std::vector<Node*>> _path; // lives only during the synchronous search call

    static inline uint64_t _searchCounter = 0;
};

// The search node of one road piece. The road drawing makes it with the piece, the piece keeps it for its
// whole life, and every path search that reaches it writes its costs and back-link (never cleared, so a node
// carries the values of the last search that touched it).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Math.h"

class PathFinder;

class Node : public std::enable_shared_from_this<Node> {
public:
    Node(eng::Vec3 worldPosition_, int32_t gridX_, int32_t gridY_)
        : worldPosition(worldPosition_), gridX(gridX_), gridY(gridY_) {}

    eng::Vec3 worldPosition; // centre of the node's cell
    int32_t gridX;
    int32_t gridY;
    int32_t gCost = 0; // best known cost from the search's start
    int32_t hCost = 0; // estimate to the search's target
    // The node from which the best known way reaches this one; weak, so a stale link to a node whose road has
    // gone reads as absent instead of dangling.
    std::weak_ptr<Node> parent;

    int32_t fCost() const { return gCost + hCost; }

private:
    friend class PathFinder;
    // Membership of one search's open list and closed set, by search number: no per-search containers needed.
    uint64_t _openSearch = 0;
    uint64_t _closedSearch = 0;
};

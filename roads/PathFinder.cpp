/*
 * Searches from one road cell to another by repeatedly taking a node from an open list and
 * relaxing its neighbours. FindShortestWay runs FindPath on the stored end cells, and RetracePath
 * turns the back-links into _path, which is then copied out as cells; _path left unset means no
 * way was found. Costs and links live in the nodes the pieces share, so they hold only until
 * another search reaches those nodes.
 */
#include "roads/PathFinder.h"

#include <algorithm>
#include <cstdlib>

#include "grid/GridManager.h"
#include "roads/Road.h"

PathFinder PathFinder::Create(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY, int32_t,
                              int32_t) {
    PathFinder finder;
    finder.SetPoints(startX, startY, targetX, targetY);
    return finder;
}

void PathFinder::SetPoints(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) {
    _startX = startX;
    _startY = startY;
    _targetX = targetX;
    _targetY = targetY;
}

std::optional<std::vector<eng::Vec2i>> PathFinder::FindShortestWay() {
    FindPath(_startX, _startY, _targetX, _targetY);
    if (!_path) return std::nullopt;
    std::vector<eng::Vec2i> cells;
    cells.reserve(_path->size());
    for (Node* n : *_path) cells.push_back({n->gridX, n->gridY});
    _path.reset();
    return cells;
}

// Differences are taken in 64 bits so that far-apart coordinates cannot overflow the subtraction.
// With dx = 3 and dy = 1 the result is 14 * 1 + 10 * 2 = 34.
int32_t PathFinder::GetDistance(const Node& a, const Node& b) {
    const int64_t dx = std::llabs(static_cast<int64_t>(a.gridX) - b.gridX);
    const int64_t dy = std::llabs(static_cast<int64_t>(a.gridY) - b.gridY);
    return static_cast<int32_t>(14 * std::min(dx, dy) + 10 * std::llabs(dx - dy));
}

// A lower fCost alone does not win. With fCosts 60, 60, 54 and hCosts 40, 30, 50, index 1 replaces
// 0 on its smaller hCost, and index 2 is passed over because 50 is not below 30.
size_t PathFinder::ChooseCurrent(const int32_t* fCosts, const int32_t* hCosts, size_t count) {
    size_t current = 0;
    int32_t fc = fCosts[0], hc = hCosts[0];
    for (size_t i = 1; i < count; ++i)
        if (fCosts[i] <= fc && hCosts[i] < hc) {
            current = i;
            fc = fCosts[i];
            hc = hCosts[i];
        }
    return current;
}

void PathFinder::FindPath(int32_t startX, int32_t startY, int32_t targetX, int32_t targetY) {
    GridManager* gm = GridManager::Instance();
    const Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid) return;
    Road* startRoad = dynamic_cast<Road*>(grid->GetCell(startX, startY));
    Road* targetRoad = dynamic_cast<Road*>(grid->GetCell(targetX, targetY));
    if (!startRoad || !targetRoad || !startRoad->Node() || !targetRoad->Node()) return;
    Node* startNode = startRoad->Node();
    Node* targetNode = targetRoad->Node();

    // Fresh nodes carry 0, so numbering starts at 1. Marks from earlier searches differ from this
    // number, so no node needs clearing first.
    const uint64_t search = ++_searchCounter;
    // The open list as three lists side by side: the nodes, and their fCost and hCost, so that choosing the
    // next node reads two flat lists of numbers. A node's costs here change with the node, in the
    // relaxation below.
    std::vector<Node*> open;
    std::vector<int32_t> openF;
    std::vector<int32_t> openH;
    std::vector<Node*> neighbours;
    auto append = [&](Node* n) {
        open.push_back(n);
        openF.push_back(n->fCost());
        openH.push_back(n->hCost);
    };
    append(startNode);
    startNode->_openSearch = search;

    while (!open.empty()) {
        const size_t ci = ChooseCurrent(openF.data(), openH.data(), open.size());
        Node* current = open[ci];
        const auto at = static_cast<std::ptrdiff_t>(ci);
        open.erase(open.begin() + at);
        openF.erase(openF.begin() + at);
        openH.erase(openH.begin() + at);
        current->_closedSearch = search;

        if (current == targetNode) {
            RetracePath(startNode, targetNode);
            return;
        }

        gm->GetNeighbours(current->gridX, current->gridY, neighbours);
        for (Node* n : neighbours) {
            if (n->_closedSearch == search) continue;
            const int32_t cost = current->gCost + GetDistance(*current, *n);
            const bool inOpen = n->_openSearch == search;
            // A node not yet open in this search may hold a gCost from an earlier one, so it is
            // overwritten whatever its value; only a node already open has to be improved on.
            if (cost < n->gCost || !inOpen) {
                n->gCost = cost;
                n->hCost = GetDistance(*n, *targetNode);
                n->parent = current->weak_from_this();
                if (!inOpen) {
                    append(n);
                    n->_openSearch = search;
                } else {
                    // The flat lists hold copies of the costs, so without this update
                    // ChooseCurrent would go on judging the node by its old fCost.
                    for (size_t k = 0; k < open.size(); ++k)
                        if (open[k] == n) {
                            openF[k] = n->fCost();
                            openH[k] = n->hCost;
                            break;
                        }
                }
            }
        }
    }
}

// Collects from the end back to the start, which is left out, then reverses: a way (0, 0), (1, 0),
// (2, 0) is gathered as (2, 0), (1, 0) and stored as (1, 0), (2, 0).
void PathFinder::RetracePath(Node* startNode, Node* endNode) {
    std::vector<Node*> path;
    std::shared_ptr<Node> keep; // holds the node being walked while its parent is looked up
    for (Node* n = endNode; n != startNode;) {
        path.push_back(n);
        keep = n->parent.lock();
        if (!keep) return; // a broken chain cannot come from this search; report no way rather than loop
        n = keep.get();
    }
    std::reverse(path.begin(), path.end());
    _path = std::move(path);
}

eng::Vec2i PathFinder::GetNeighborValue(int32_t x, int32_t y, Cell::Direction direction) {
    return GridManager::GetNeighborValue(x, y, direction);
}

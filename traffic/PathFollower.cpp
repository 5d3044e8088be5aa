/*
 * Turns path cells into world-space centres, so cell (4, 7) becomes (4.5, 0, 7.5).
 */
#include "traffic/PathFollower.h"

void PathFollower::FollowPath(const std::vector<eng::Vec2i>* path) {
    if (!path) return;
    Path.clear();
    for (const eng::Vec2i& c : *path) Path.push_back({c.x + 0.5f, 0, c.y + 0.5f});
}

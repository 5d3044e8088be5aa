// Base of things that follow a path of cells: the path's world points.
#pragma once

#include <vector>

#include "engine/Object.h"

class PathFollower : public eng::Component {
public:
    std::vector<eng::Vec3> Path;

    // Sets the follower on its way along the cells of the path; an absent path does nothing.
    virtual void FollowPath(const std::vector<eng::Vec2i>* path);
};

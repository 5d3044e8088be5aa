// A kind of building: its name, the template its scene object is copied from, its footprint in cells when it
// faces Down, and the arithmetic of the four facings.
//
// Facings (angle about the vertical axis; a positive angle turns world +z toward +x):
//   Down 0 (0 deg), Left 1 (90), Up 2 (180), Right 3 (270); the cycle is Down, Left, Up, Right, Down.
// A model spanning `width` cells along +x and `height` along +z, rotated by the facing's angle and shifted by
// the facing's rotation offset, covers exactly the footprint, which always starts at the placement cell and
// extends along +x and +y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Scene.h"

class BuildingType {
public:
    enum class Dir : int32_t { Down = 0, Left = 1, Up = 2, Right = 3 };

    // Designer-set.
    std::string name;
    eng::Prefab Template; // copies carry a Building component
    int32_t width = 1;    // cells along grid x when facing Down
    int32_t height = 1;   // cells along grid y when facing Down

    // The next facing of the cycle; any value outside 0..3 gives Left, like Down.
    static Dir GetNextDir(Dir dir);
    // 90, 180, 270 for Left, Up, Right; 0 for Down and any other value.
    static int GetRotationAngle(Dir dir);
    // The facing of an exact angle (0, 90, 180, 270); Down for every other angle, without rounding or
    // wrapping.
    static Dir GetDirection(float angle);
    // (0, width) Left, (width, height) Up, (height, 0) Right; (0, 0) Down and any other value.
    eng::Vec2i GetRotationOffset(Dir dir) const;
    // The footprint cells of a building placed at `offset`, column by column (x outer, y inner). Width and
    // height swap for Left and Right; a size of 0 or less gives no cells.
    std::vector<eng::Vec2i> GetGridPositionList(eng::Vec2i offset, Dir dir) const;
};

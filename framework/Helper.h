// Small vector operations: each returns a new vector and leaves its argument unchanged.
#pragma once

#include "engine/Math.h"

namespace Utils {

struct Helper {
    static eng::Vec3 WithX(eng::Vec3 v, float val) { return {val, v.y, v.z}; }
    static eng::Vec3 WithY(eng::Vec3 v, float val) { return {v.x, val, v.z}; }
    static eng::Vec3 WithZ(eng::Vec3 v, float val) { return {v.x, v.y, val}; }
    static eng::Vec2 WithX(eng::Vec2 v, float val) { return {val, v.y}; }
    static eng::Vec2 WithY(eng::Vec2 v, float val) { return {v.x, val}; }
    static eng::Vec2 WithXClamp(eng::Vec2 v, float clampValue);
    // Signed angle in degrees of v around axis, measured from forward.
    static float AngleOffAroundAxis(eng::Vec3 v, eng::Vec3 forward, eng::Vec3 axis, bool clockwise = false);
};

struct SimpleMath {
    // Linear remapping, not clamped; fromMax == fromMin divides by zero.
    static float Remap(float from, float fromMin, float fromMax, float toMin, float toMax) {
        return toMin + (from - fromMin) / (fromMax - fromMin) * (toMax - toMin);
    }
};

} // namespace Utils

/*
 * Limits a vector's x to a symmetric range and measures signed angles around an axis.
 */
#include "framework/Helper.h"

#include <algorithm>
#include <cmath>

namespace Utils {

// Needs clampValue >= 0, as std::clamp requires ordered bounds. With 3, x = 7 becomes 3.
eng::Vec2 Helper::WithXClamp(eng::Vec2 v, float clampValue) {
    return {std::clamp(v.x, -clampValue, clampValue), v.y};
}

// The axis should have unit length, or right and front differ in scale and skew the angle. The
// clockwise flag only flips the sign.
float Helper::AngleOffAroundAxis(eng::Vec3 v, eng::Vec3 forward, eng::Vec3 axis, bool clockwise) {
    eng::Vec3 right, front;
    if (clockwise) {
        right = eng::Cross(forward, axis);
        front = eng::Cross(axis, right);
    } else {
        right = eng::Cross(axis, forward);
        front = eng::Cross(right, axis);
    }
    return std::atan2(eng::Dot(v, right), eng::Dot(v, front)) * 57.29578f;
}

} // namespace Utils

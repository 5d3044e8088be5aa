// A perspective camera: view and projection, projection of world points to screen pixels and back, rays
// through screen points, and framing a rectangle of the ground.
#pragma once

#include "engine/Object.h"

namespace eng {

class Camera : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;

    struct Ray {
        Vec3 origin;
        Vec3 direction;
    };

    // The first active camera whose object is tagged "MainCamera", or null.
    static Camera* Main();

    Mat4 View() const;
    // Aspect from Screen::width / Screen::height.
    Mat4 Projection() const;
    float Aspect() const;
    // Pixels, origin bottom-left; z is the depth along the view axis in world units.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // Inverse of WorldToScreenPoint: screen.z is the depth along the view axis in world units.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // Ray from the near plane through the screen point (pixels), with a unit direction.
    Ray ScreenPointToRay(Vec3 screen) const;

    // Places and turns the camera to look down at `pitchDegrees` below the horizon, facing +z (the
    // rectangle's +z runs up the screen), as close as it can while the rectangle [minX, maxX] x [minZ, maxZ]
    // of the ground plane (y = 0), grown by `margin` on every side, stays on the screen at the current
    // aspect. The rectangle is centred across the screen, and up the screen where the height leaves room.
    void FrameGround(float minX, float minZ, float maxX, float maxZ, float pitchDegrees, float margin);
    // The same, keeping the rectangle inside the part [x0, x1] x [y0, y1] of the screen (pixels, origin
    // bottom-left) rather than the whole screen: the space a screen's bars leave free.
    void FrameGroundIn(float minX, float minZ, float maxX, float maxZ, float pitchDegrees, float margin,
                       float x0, float y0, float x1, float y1);

protected:
    void OnEnable() override;
    void OnDisable() override;
};

} // namespace eng

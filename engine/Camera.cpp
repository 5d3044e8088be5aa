#include "engine/Camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/Time.h"

namespace eng {

namespace {

// Enabled cameras in the order they were enabled.
std::vector<std::weak_ptr<Component>>& EnabledCameras() {
    static std::vector<std::weak_ptr<Component>> list;
    return list;
}

// Fitting one screen axis for a camera of fixed rotation. For each point k, `a[k]` is its coordinate along
// the screen axis and `z[k]` along the view axis (both as dot products with the camera's axes); the camera's
// own coordinates along them are `s` and `w`. A point is on the screen while |a - s| <= t·(z - w).
struct AxisFit {
    std::vector<float> a, z;
    float t = 1;
    // The largest w (closest camera) for which some s keeps every point on the screen.
    float MaxW() const {
        float best = std::numeric_limits<float>::infinity();
        for (size_t j = 0; j < a.size(); ++j)
            for (size_t k = 0; k < a.size(); ++k)
                best = std::min(best, (z[j] + z[k]) * 0.5f - (a[j] - a[k]) / (2 * t));
        return best;
    }
    // The s at depth w that leaves equal room at both screen edges (in normalised screen units).
    float Centre(float w) const {
        float lo = -std::numeric_limits<float>::infinity(), hi = std::numeric_limits<float>::infinity();
        for (size_t k = 0; k < a.size(); ++k) {
            lo = std::max(lo, a[k] - t * (z[k] - w));
            hi = std::min(hi, a[k] + t * (z[k] - w));
        }
        if (!(lo <= hi)) return (lo + hi) * 0.5f;
        // max + min of the normalised positions falls as s grows: it is >= 0 at lo and <= 0 at hi.
        auto balance = [&](float s) {
            float mx = -std::numeric_limits<float>::infinity(), mn = std::numeric_limits<float>::infinity();
            for (size_t k = 0; k < a.size(); ++k) {
                float n = (a[k] - s) / (t * (z[k] - w));
                mx = std::max(mx, n);
                mn = std::min(mn, n);
            }
            return mx + mn;
        };
        for (int i = 0; i < 60; ++i) {
            float mid = (lo + hi) * 0.5f;
            if (balance(mid) > 0)
                lo = mid;
            else
                hi = mid;
        }
        return (lo + hi) * 0.5f;
    }
};

} // namespace

Camera* Camera::Main() {
    auto& list = EnabledCameras();
    std::erase_if(list, [](const std::weak_ptr<Component>& w) { return w.expired(); });
    for (auto& w : list) {
        auto p = w.lock();
        if (!p->IsActiveAndEnabled() || p->Object().Tag() != "MainCamera") continue;
        return static_cast<Camera*>(p.get());
    }
    return nullptr;
}

void Camera::OnEnable() {
    auto& list = EnabledCameras();
    for (auto& w : list)
        if (w.lock().get() == this) return;
    list.push_back(weak_from_this());
}

void Camera::OnDisable() {
    std::erase_if(EnabledCameras(), [this](const std::weak_ptr<Component>& w) {
        auto p = w.lock();
        return !p || p.get() == this;
    });
}

float Camera::Aspect() const {
    if (Screen::width <= 0 || Screen::height <= 0) return 1.0f;
    return static_cast<float>(Screen::width) / static_cast<float>(Screen::height);
}

Mat4 Camera::View() const {
    return Mat4::View(Object().Position(), Object().Rotation());
}

Mat4 Camera::Projection() const {
    return Mat4::Perspective(fieldOfView, Aspect(), nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    Vec3 v = View().MultiplyPoint(world); // view space: +z along the view axis
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    // A point on the camera's plane has no screen position; keep the result finite.
    float z = std::fabs(v.z) < 1e-6f ? (v.z < 0 ? -1e-6f : 1e-6f) : v.z;
    float nx = v.x / (z * t * Aspect());
    float ny = v.y / (z * t);
    return {(nx + 1) * 0.5f * static_cast<float>(Screen::width),
            (ny + 1) * 0.5f * static_cast<float>(Screen::height), v.z};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    float w = Screen::width > 0 ? static_cast<float>(Screen::width) : 1.0f;
    float h = Screen::height > 0 ? static_cast<float>(Screen::height) : 1.0f;
    float nx = screen.x / w * 2 - 1;
    float ny = screen.y / h * 2 - 1;
    float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
    Vec3 view{nx * t * Aspect() * screen.z, ny * t * screen.z, screen.z};
    return Object().Position() + Object().Rotation() * view;
}

Camera::Ray Camera::ScreenPointToRay(Vec3 screen) const {
    Vec3 origin = ScreenToWorldPoint({screen.x, screen.y, nearClip});
    Vec3 far = ScreenToWorldPoint({screen.x, screen.y, 1.0f});
    Vec3 dir = (far - Object().Position()).Normalized();
    if (dir.SqrMagnitude() == 0) dir = Object().Rotation() * Vec3{0, 0, 1};
    return {origin, dir};
}

void Camera::FrameGround(float minX, float minZ, float maxX, float maxZ, float pitchDegrees, float margin) {
    FrameGroundIn(minX, minZ, maxX, maxZ, pitchDegrees, margin, 0, 0, static_cast<float>(Screen::width),
                  static_cast<float>(Screen::height));
}

void Camera::FrameGroundIn(float minX, float minZ, float maxX, float maxZ, float pitchDegrees, float margin,
                           float x0, float y0, float x1, float y1) {
    if (minX > maxX) std::swap(minX, maxX);
    if (minZ > maxZ) std::swap(minZ, maxZ);
    margin = std::max(margin, 0.0f);
    Quat rot = Quat::Euler(pitchDegrees, 0, 0);
    Vec3 right = rot * Vec3{1, 0, 0}, up = rot * Vec3{0, 1, 0}, fwd = rot * Vec3{0, 0, 1};
    const Vec3 corners[4] = {{minX - margin, 0, minZ - margin},
                             {maxX + margin, 0, minZ - margin},
                             {minX - margin, 0, maxZ + margin},
                             {maxX + margin, 0, maxZ + margin}};
    float tv = std::tan(std::clamp(fieldOfView, 1.0f, 179.0f) * kDeg2Rad * 0.5f);
    // The part of the screen in normalised units (-1..1): its middle c and half-size h on each axis. Keeping
    // (a - s) / (t·(z - w)) within c ± h is |(a - c·t·z) - (s - c·t·w)| <= h·t·(z - w): the whole-screen fit
    // of the points shifted by c·t·z, with t scaled by h.
    float sw = Screen::width > 0 ? static_cast<float>(Screen::width) : 1.0f;
    float sh = Screen::height > 0 ? static_cast<float>(Screen::height) : 1.0f;
    auto normalised = [](float lo, float hi, float size, float& c, float& h) {
        float a = std::clamp(std::min(lo, hi) / size * 2 - 1, -1.0f, 1.0f);
        float b = std::clamp(std::max(lo, hi) / size * 2 - 1, -1.0f, 1.0f);
        if (!(b - a > 1e-4f)) a = -1, b = 1; // no room: the whole screen
        c = (a + b) / 2;
        h = (b - a) / 2;
    };
    float cx, hx, cy, hy;
    normalised(x0, x1, sw, cx, hx);
    normalised(y0, y1, sh, cy, hy);
    AxisFit horizontal, vertical;
    horizontal.t = tv * Aspect() * hx;
    vertical.t = tv * hy;
    float nearest = std::numeric_limits<float>::infinity();
    for (const Vec3& c : corners) {
        float z = Dot(c, fwd);
        horizontal.a.push_back(Dot(c, right) - cx * tv * Aspect() * z);
        vertical.a.push_back(Dot(c, up) - cy * tv * z);
        horizontal.z.push_back(z);
        vertical.z.push_back(z);
        nearest = std::min(nearest, z);
    }
    // Every corner lies beyond the near plane.
    float w = std::min({horizontal.MaxW(), vertical.MaxW(), nearest - nearClip * 1.01f});
    float s = horizontal.Centre(w) + cx * tv * Aspect() * w;
    float u = vertical.Centre(w) + cy * tv * w;
    Object().SetRotation(rot);
    Object().SetPosition(right * s + up * u + fwd * w);
}

} // namespace eng

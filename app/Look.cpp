#include "app/Look.h"

#include <algorithm>

#include "app/GameScene.h"
#include "engine/Particles.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"

namespace app::look {

using eng::GameObject;
using eng::MeshKind;
using eng::Quat;
using eng::Vec3;

namespace {

Color Shade(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

GameObject* Part(GameObject& parent, const std::string& name, MeshKind kind, Vec3 pos, Vec3 scale, Color color,
                 Quat rot = Quat::Identity()) {
    GameObject* o = eng::Scene::Current().CreateObject(name, &parent);
    o->SetLocalPosition(pos);
    o->SetLocalScale(scale);
    o->SetLocalRotation(rot);
    auto* mr = o->AddComponent<eng::MeshRenderer>();
    mr->mesh = kind;
    mr->color = color;
    return o;
}

// The pattern mark on a roof or a car's top, in the type's dark shade; sized for a unit-wide surface.
void PatternMark(GameObject& parent, int pattern, float y, float size, Color color) {
    Color mark = Shade(color, 0.45f);
    switch (pattern % 4) {
    case 1: Part(parent, "Stripe", MeshKind::Box, {0, y, 0}, {size * 0.22f, 0.02f, size}, mark); break;
    case 2: Part(parent, "Dot", MeshKind::Cylinder, {0, y, 0}, {size * 0.42f, 0.02f, size * 0.42f}, mark); break;
    case 3:
        Part(parent, "BarA", MeshKind::Box, {-size * 0.22f, y, 0}, {size * 0.14f, 0.02f, size}, mark);
        Part(parent, "BarB", MeshKind::Box, {size * 0.22f, y, 0}, {size * 0.14f, 0.02f, size}, mark);
        break;
    default: break;
    }
}

}  // namespace

int PatternOf(const GameAssets& assets, const std::string& carType) {
    int i = 0;
    for (auto& [name, t] : assets.content.carTypes) {
        if (name == carType) return i;
        ++i;
    }
    return 0;
}

void BuildBuilding(GameObject& o, Color c, int pattern, bool isSource) {
    // A low block on a coloured plot, with a roof in the car type's colour. Sources are houses with a gable
    // roof; destinations are flat-roofed shops with an awning, so the two read apart at a glance.
    Part(o, "Plot", MeshKind::RoundedBox, {0, 0.02f, 0}, {0.92f, 0.04f, 0.92f}, Shade(c, 0.55f), Quat::Identity());
    if (isSource) {
        Part(o, "Walls", MeshKind::RoundedBox, {0, 0.2f, 0}, {0.66f, 0.36f, 0.66f}, kWall);
        Part(o, "Roof", MeshKind::Roof, {0, 0.5f, 0}, {0.76f, 0.26f, 0.76f}, c);
        PatternMark(o, pattern, 0.64f, 0.34f, c);
        Part(o, "Door", MeshKind::Box, {0, 0.12f, -0.335f}, {0.14f, 0.22f, 0.02f}, Shade(c, 0.6f));
    } else {
        Part(o, "Walls", MeshKind::RoundedBox, {0, 0.22f, 0}, {0.74f, 0.4f, 0.74f}, kWall);
        Part(o, "RoofTop", MeshKind::RoundedBox, {0, 0.44f, 0}, {0.8f, 0.06f, 0.8f}, c);
        PatternMark(o, pattern, 0.48f, 0.5f, c);
        Part(o, "Window", MeshKind::Box, {0, 0.22f, -0.375f}, {0.5f, 0.16f, 0.02f}, kWindow);
    }
}

void BuildExitMarker(GameObject& exit, Color c, bool diagonal) {
    // An arrow on the ground pointing out of the building toward its exit cell.
    float reach = diagonal ? 0.62f : 0.5f;
    Part(exit, "Shaft", MeshKind::Box, {0, 0.03f, reach}, {0.12f, 0.03f, 0.22f}, Shade(c, 0.8f));
    Part(exit, "Head", MeshKind::Box, {0, 0.03f, reach + 0.13f}, {0.2f, 0.03f, 0.2f}, Shade(c, 0.8f),
         Quat::Euler(0, 45, 0));
}

void BuildCarBody(GameObject& body, Color c, int pattern) {
    Part(body, "Chassis", MeshKind::RoundedBox, {0, 0.1f, 0}, {0.26f, 0.12f, 0.42f}, c);
    Part(body, "Cabin", MeshKind::RoundedBox, {0, 0.2f, -0.03f}, {0.22f, 0.1f, 0.22f}, Shade(c, 1.15f));
    Part(body, "Glass", MeshKind::Box, {0, 0.2f, 0.085f}, {0.2f, 0.07f, 0.01f}, kWindow);
    PatternMark(body, pattern, 0.255f, 0.2f, c);
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 ? 0.13f : -0.13f), z = (i < 2 ? 0.13f : -0.13f);
        Part(body, "Wheel", MeshKind::Cylinder, {x, 0.05f, z}, {0.1f, 0.04f, 0.1f}, Color{0.1f, 0.1f, 0.12f, 1},
             Quat::Euler(0, 0, 90));
    }
}

void BuildGround(GameObject& ground) {
    auto* mr = ground.AddComponent<eng::MeshRenderer>();
    mr->mesh = MeshKind::Plane;
    mr->color = kGround;
    mr->castsShadow = false;
    ground.SetLocalScale({1, 1, 1});
}

void BuildConfetti(GameObject& confetti) {
    auto* ps = confetti.AddComponent<eng::ParticleSystem>();
    ps->burstCount = 120;
    ps->lifetime = 2.4f;
    ps->startSpeedMin = 4;
    ps->startSpeedMax = 8;
    ps->spreadDegrees = 35;
    ps->gravity = -5;
    ps->startSize = 0.12f;
    ps->colors = {Color{0.98f, 0.36f, 0.36f, 1}, Color{0.99f, 0.80f, 0.24f, 1}, Color{0.30f, 0.65f, 0.95f, 1},
                  Color{0.40f, 0.80f, 0.45f, 1}, Color{0.80f, 0.45f, 0.90f, 1}};
    ps->playOnAwake = false;
    ps->destroyOnFinish = false;
}

void ValidateSettings(const SceneSettings& s) {
    for (const char* p : {"uiController.winColor", "uiController.winShadowColor", "uiController.failColor",
                          "uiController.failShadowColor", "gridVisual.buildGridColor", "gridVisual.destroyGridColor",
                          "switchPanel.activeColor", "switchPanel.deActiveColor"})
        (void)s.ColorOr(p, Color{});
    for (const char* p : {"uiController.panelAnimationDuration", "uiController.panelClosedXPosition",
                          "uiController.panelOpenedXPosition", "gridManager.cellSize", "gridManager.controlDistance",
                          "camera.fov", "camera.pitch", "camera.margin", "camera.topReserve", "camera.bottomReserve"})
        (void)s.FloatOr(p, 0);
    (void)s.StringsOr("uiController.tutorialTexts", {});
    (void)s.CellsOr("tutorial.arrayPoints", {});
    (void)s.CellsOr("tutorial.moveArray", {});
}

}  // namespace app::look

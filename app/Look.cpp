#include "app/Look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/GameScene.h"
#include "engine/Particles.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "grid/Grid.h"
#include "grid/GridManager.h"

namespace app::look {

using eng::GameObject;
using eng::MeshKind;
using eng::Quat;
using eng::Vec3;

namespace {

Color Shade(Color c, float f) {
    return {c.r * f, c.g * f, c.b * f, c.a};
}

GameObject* Part(GameObject& parent, const std::string& name, MeshKind kind, Vec3 pos, Vec3 scale,
                 Color color, Quat rot = Quat::Identity()) {
    GameObject* o = eng::Scene::Current().CreateObject(name, &parent);
    o->SetLocalPosition(pos);
    o->SetLocalScale(scale);
    o->SetLocalRotation(rot);
    auto* mr = o->AddComponent<eng::MeshRenderer>();
    mr->mesh = kind;
    mr->color = color;
    return o;
}

Color Tint(Color c, float towardsWhite) {
    return Lerp(c, Color{1, 1, 1, c.a}, towardsWhite);
}

// The colour of a pattern mark on a surface of colour `c`: dark on light colours, light on dark ones, so the
// mark reads by brightness alone.
Color MarkColor(Color c) {
    float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return luma > 0.55f ? Shade(c, 0.42f) : Tint(c, 0.82f);
}

// The pattern mark of a car type on a surface: a group at `pos` turned by `rot`, lying in its local XZ plane,
// `size` across. 0 plain, 1 a bar across, 2 a dot, 3 two bars.
void PatternMark(GameObject& parent, int pattern, Vec3 pos, Quat rot, float size, Color surface) {
    if (pattern % 4 == 0) return;
    GameObject* g = eng::Scene::Current().CreateObject("Pattern", &parent);
    g->SetLocalPosition(pos);
    g->SetLocalRotation(rot);
    const Color mark = MarkColor(surface);
    const float t = 0.012f;
    switch (pattern % 4) {
    case 1:
        Part(*g, "Stripe", MeshKind::Box, {0, 0, 0}, {size, t, size * 0.26f}, mark);
        break;
    case 2:
        Part(*g, "Dot", MeshKind::Cylinder, {0, 0, 0}, {size * 0.5f, t, size * 0.5f}, mark);
        break;
    case 3:
        Part(*g, "BarA", MeshKind::Box, {-size * 0.22f, 0, 0}, {size * 0.16f, t, size * 0.86f}, mark);
        Part(*g, "BarB", MeshKind::Box, {size * 0.22f, 0, 0}, {size * 0.16f, t, size * 0.86f}, mark);
        break;
    default:
        break;
    }
}

} // namespace

int PatternOf(const GameAssets& assets, const std::string& carType) {
    int i = 0;
    for (auto& [name, t] : assets.content.carTypes) {
        if (name == carType) return i;
        ++i;
    }
    return 0;
}

void BuildBuilding(GameObject& o, Color c, int pattern, bool isSource) {
    // A block on a plot in the car type's colour, with a roof in that colour carrying the type's pattern.
    // Sources are houses with a gable roof and a door; destinations are flat-roofed shops with an awning and
    // a shop window, so the two read apart at a glance.
    Part(o, "Plot", MeshKind::RoundedBox, {0, 0.015f, 0}, {0.94f, 0.03f, 0.94f}, Tint(c, 0.55f));
    if (isSource) {
        Part(o, "Walls", MeshKind::RoundedBox, {0, 0.26f, 0}, {0.62f, 0.46f, 0.62f}, kWall);
        // The gable end faces the camera; each slope carries the type's pattern.
        const float rw = 0.8f, rh = 0.34f, base = 0.49f;
        Part(o, "Roof", MeshKind::Roof, {0, base + rh * 0.5f, 0}, {rw, rh, 0.76f}, c);
        const float slope = std::atan2(rh, rw * 0.5f) * eng::kRad2Deg;
        for (int side = -1; side <= 1; side += 2) {
            const float sx = static_cast<float>(side);
            const float nx = std::sin(slope * eng::kDeg2Rad) * sx, ny = std::cos(slope * eng::kDeg2Rad);
            PatternMark(o, pattern, {sx * rw * 0.25f + nx * 0.012f, base + rh * 0.5f + ny * 0.012f, 0},
                        Quat::Euler(0, 0, -slope * sx), 0.3f, c);
        }
        // The door is part of each exit (BuildExitMarker): it stands on the side the cars leave from.
        Part(o, "WindowL", MeshKind::Box, {-0.19f, 0.3f, -0.312f}, {0.12f, 0.12f, 0.02f}, kWindow);
        Part(o, "WindowR", MeshKind::Box, {0.19f, 0.3f, -0.312f}, {0.12f, 0.12f, 0.02f}, kWindow);
    } else {
        Part(o, "Walls", MeshKind::RoundedBox, {0, 0.24f, 0}, {0.72f, 0.44f, 0.72f}, kWall);
        Part(o, "RoofTop", MeshKind::RoundedBox, {0, 0.49f, 0}, {0.8f, 0.1f, 0.8f}, c);
        PatternMark(o, pattern, {0, 0.546f, 0}, Quat::Identity(), 0.5f, c);
        // The shop front (window and awning) is part of each exit (BuildExitMarker).
    }
}

float BuildingTop(bool isSource) {
    return isSource ? 0.83f : 0.54f;
}

void BuildExitMarker(GameObject& exit, Color c, bool diagonal, bool isSource, float cameraPitch) {
    BuildExitMarker(exit, c, diagonal);
    // The arrow pointing away from the camera lies on ground the building hides: it moves out past that
    // strip, so every exit reads from the camera.
    const float pitch = std::clamp(cameraPitch, 10.0f, 90.0f) * eng::kDeg2Rad;
    const float hiddenTo = 0.38f + BuildingTop(isSource) / std::tan(pitch);
    // Straight up-screen only: a diagonal arrow already lies beside the building, clear of it.
    const float yaw = exit.EulerAngles().y;
    const bool awayFromCamera = !diagonal && std::fabs(std::remainder(yaw, 360.0f)) < 1.0f;
    if (awayFromCamera) {
        const float reach = ExitReach(false);
        const float shift = std::max(0.0f, hiddenTo + 0.06f - (reach - 0.12f));
        for (const char* name : {"Head", "Shaft"})
            if (GameObject* part = exit.FindChild(name)) {
                Vec3 p = part->LocalPosition();
                part->SetLocalPosition({p.x, p.y, p.z + shift});
            }
    }
    // The building's front faces its exit: a house's door, a shop's window under its awning.
    const float face = diagonal ? 0.36f : 0.0f;
    if (isSource) {
        Part(exit, "Door", MeshKind::RoundedBox, {0, 0.15f, diagonal ? face : 0.315f}, {0.16f, 0.26f, 0.03f},
             Shade(c, 0.7f));
    } else {
        const float w = diagonal ? 0.26f : 0.48f;
        Part(exit, "ShopWindow", MeshKind::Box, {0, 0.2f, diagonal ? face + 0.03f : 0.362f}, {w, 0.2f, 0.02f},
             kWindow);
        Part(exit, "Awning", MeshKind::Box, {0, 0.35f, diagonal ? face + 0.07f : 0.4f},
             {w + 0.14f, 0.04f, 0.12f}, Shade(c, 0.85f), Quat::Euler(-20, 0, 0));
    }
}

void BuildJoinedMarks(GameObject& o, Color c, bool isSource) {
    // A pin over the roof: in the car type's colour, with a glowing ring on the plot, while the route is
    // joined; a small pale pin when it is not. Exactly one of the two is shown (the building decides).
    const float top = BuildingTop(isSource);
    GameObject* joined = eng::Scene::Current().CreateObject("JoinedMark", &o);
    Part(*joined, "Stalk", MeshKind::Cylinder, {0, top + 0.12f, 0}, {0.035f, 0.24f, 0.035f}, Shade(c, 0.8f));
    Part(*joined, "Badge", MeshKind::Sphere, {0, top + 0.3f, 0}, {0.24f, 0.24f, 0.24f}, Tint(c, 0.15f));
    GameObject* ring = Part(*joined, "Ring", MeshKind::Cylinder, {0, 0.034f, 0}, {1.0f, 0.012f, 1.0f}, c);
    ring->GetComponent<eng::MeshRenderer>()->castsShadow = false;
    GameObject* unjoined = eng::Scene::Current().CreateObject("UnjoinedMark", &o);
    Part(*unjoined, "Stalk", MeshKind::Cylinder, {0, top + 0.08f, 0}, {0.03f, 0.16f, 0.03f},
         Color{0.7f, 0.72f, 0.76f, 1});
    Part(*unjoined, "Badge", MeshKind::Sphere, {0, top + 0.2f, 0}, {0.13f, 0.13f, 0.13f},
         Color{0.86f, 0.87f, 0.9f, 1});
}

float ExitReach(bool diagonal) {
    return diagonal ? 0.85f : 0.66f;
}

void BuildExitMarker(GameObject& exit, Color c, bool diagonal) {
    // An arrowhead in the exit cell, pointing on to it; it lies above the road so that it stays visible once
    // a road is laid there, and wholly past the cell's edge (or corner), clear of the grid lines.
    const float reach = ExitReach(diagonal);
    const float y = kRoadTop + 0.02f;
    const Color col = Shade(c, 0.9f);
    // The roof prism laid flat is a triangle with its apex forward.
    Part(exit, "Head", MeshKind::Roof, {0, y, reach + 0.1f}, {0.32f, 0.2f, 0.025f}, col,
         Quat::Euler(90, 0, 0));
    Part(exit, "Shaft", MeshKind::Box, {0, y, reach - 0.05f}, {0.11f, 0.025f, 0.14f}, col);
}

void BuildCarBody(GameObject& body, Color c, int pattern) {
    // A small rounded car: body in the type's colour, a light cabin carrying the type's pattern on its roof,
    // a windscreen at the front (+z) and four wheels.
    const Color cabin = Tint(c, 0.3f);
    Part(body, "Chassis", MeshKind::RoundedBox, {0, 0.11f, 0}, {0.3f, 0.13f, 0.5f}, c);
    Part(body, "Cabin", MeshKind::RoundedBox, {0, 0.22f, -0.04f}, {0.25f, 0.11f, 0.27f}, cabin);
    Part(body, "Glass", MeshKind::Box, {0, 0.215f, 0.095f}, {0.22f, 0.075f, 0.012f}, kWindow);
    PatternMark(body, pattern, {0, 0.282f, -0.04f}, Quat::Identity(), 0.21f, cabin);
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 ? 0.145f : -0.145f), z = (i < 2 ? 0.15f : -0.15f);
        Part(body, "Wheel", MeshKind::Cylinder, {x, 0.055f, z}, {0.11f, 0.04f, 0.11f},
             Color{0.1f, 0.1f, 0.12f, 1}, Quat::Euler(0, 0, 90));
    }
}

void BuildRoadHub(GameObject& road) {
    // The round centre of a piece: it rounds every corner two arms make. A hair lower than the arms, so their
    // tops never fight where they overlap.
    Part(road, "Hub", MeshKind::Cylinder, {0, kRoadTop * 0.5f - 0.002f, 0},
         {kRoadWidth, kRoadTop - 0.004f, kRoadWidth}, kRoad);
}

void BuildRoadArm(GameObject& arm, bool diagonal) {
    // From the centre to a little past the cell's edge (or corner), overlapping the neighbour's arm so that
    // no seam shows where the two meet; a dash of the centre line on it, raised clear of the asphalt so that
    // the two never fight for the same depth at any distance.
    const float len = diagonal ? 0.7072f : 0.5f;
    const float reach = len + 0.03f;
    Part(arm, "Asphalt", MeshKind::Box, {0, kRoadTop * 0.5f, reach * 0.5f}, {kRoadWidth, kRoadTop, reach},
         kRoad);
    Part(arm, "Stripe", MeshKind::Box, {0, kRoadTop, len * 0.6f}, {0.05f, 0.02f, len * 0.34f}, kRoadStripe);
}

namespace {

// Fits the board's look to the level's grid once the grid exists (and again if it changes): the raised board
// under the cells, trees around it, and the confetti over its centre.
class BoardFit : public eng::Component {
public:
    enum class Role { Ground, Confetti };
    Role role = Role::Ground;

protected:
    void LateUpdate() override {
        GridManager* gm = GridManager::Instance();
        ::Grid* grid = gm ? gm->Grid() : nullptr;
        if (!grid) return;
        const float s = grid->CellSize();
        const float w = grid->Width() * s, h = grid->Height() * s;
        if (w == _w && h == _h) return;
        _w = w;
        _h = h;
        if (role == Role::Confetti) {
            Object().SetPosition({w * 0.5f, 0.2f, h * 0.45f});
            return;
        }
        if (GameObject* board = Object().FindChild("Board")) FitSlab(*board, w, h, 0.24f * s, 0.0f);
        if (GameObject* rim = Object().FindChild("BoardRim")) FitSlab(*rim, w, h, 0.36f * s, -0.05f);
        PlaceTrees(w, h, s);
    }

private:
    static constexpr float kBoardThickness = 0.3f;

    // A slab with rounded corners around the rectangle [0, w] x [0, h], reaching `pad` past it, its top at
    // `top`: two crossed boxes and a cylinder in each corner.
    static void FitSlab(GameObject& slab, float w, float h, float pad, float top) {
        const float y = top - kBoardThickness * 0.5f;
        const auto& parts = slab.Children();
        for (size_t i = 0; i < parts.size(); ++i) {
            auto part = parts[i].lock();
            if (!part) continue;
            if (i == 0) {
                part->SetPosition({w * 0.5f, y, h * 0.5f});
                part->SetLocalScale({w + 2 * pad, kBoardThickness, h});
            } else if (i == 1) {
                part->SetPosition({w * 0.5f, y, h * 0.5f});
                part->SetLocalScale({w, kBoardThickness, h + 2 * pad});
            } else {
                // Corners sit a hair lower, so their tops never fight with the boxes' where they overlap.
                size_t c = i - 2;
                part->SetPosition({(c & 1) ? w : 0.0f, y - 0.004f, (c & 2) ? h : 0.0f});
                part->SetLocalScale({2 * pad, kBoardThickness, 2 * pad});
            }
        }
    }

    // Trees stand on the ground around the board, never on it; where they stand follows from the grid's size
    // alone, so a level always looks the same.
    void PlaceTrees(float w, float h, float s) {
        GameObject* trees = Object().FindChild("Trees");
        if (!trees) return;
        uint32_t state = 2166136261u ^ static_cast<uint32_t>(w * 131 + h * 7919);
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
        };
        int i = 0;
        for (const auto& weak : trees->Children()) {
            auto tree = weak.lock();
            if (!tree) continue;
            // Alternate the sides: left, right, then the far edge; spaced along each side with a little
            // jitter.
            int side = i % 3;
            float along = (static_cast<float>(i / 3) + 0.3f + 0.4f * next()) / 3.0f;
            float out = (0.75f + 1.1f * next()) * s;
            Vec3 p;
            if (side == 0)
                p = {-out, 0, along * h};
            else if (side == 1)
                p = {w + out, 0, along * h};
            else
                p = {(0.1f + 0.8f * along) * w, 0, h + out};
            float size = 0.75f + 0.45f * next();
            tree->SetPosition(p);
            tree->SetLocalScale({size, size, size});
            ++i;
        }
    }

    float _w = -1, _h = -1;
};

GameObject* Tree(GameObject& parent, int i) {
    GameObject* tree = eng::Scene::Current().CreateObject("Tree" + std::to_string(i), &parent);
    static const Color kLeaves[] = {
        {0.36f, 0.72f, 0.40f, 1}, {0.30f, 0.64f, 0.38f, 1}, {0.45f, 0.76f, 0.38f, 1}};
    Part(*tree, "Trunk", MeshKind::Cylinder, {0, 0.2f, 0}, {0.1f, 0.4f, 0.1f}, Color{0.55f, 0.38f, 0.26f, 1});
    Part(*tree, "Crown", MeshKind::Sphere, {0, 0.58f, 0}, {0.56f, 0.56f, 0.56f}, kLeaves[i % 3]);
    return tree;
}

// The parts of a rounded slab, laid out by BoardFit::FitSlab. Flat ground: it casts no shadow.
void Slab(GameObject& parent, const std::string& name, Color color) {
    GameObject* slab = eng::Scene::Current().CreateObject(name, &parent);
    for (int i = 0; i < 6; ++i) {
        GameObject* part = Part(*slab, i < 2 ? "Side" : "Corner", i < 2 ? MeshKind::Box : MeshKind::Cylinder,
                                {}, {1, 1, 1}, color);
        part->GetComponent<eng::MeshRenderer>()->castsShadow = false;
    }
}

// Grows each part of the flash to its size, then shrinks it away, in game time.
class CrashFlash : public eng::Component {
protected:
    void Start() override {
        for (const auto& weak : Object().Children()) {
            auto part = weak.lock();
            if (!part) continue;
            const Vec3 size = part->LocalScale();
            part->SetLocalScale(size * 0.2f);
            eng::tw::Scale(part.get(), size, 0.12f)->SetEase(eng::Ease::OutQuad);
            eng::tw::Scale(part.get(), Vec3{}, 0.3f)->SetEase(eng::Ease::InQuad)->SetDelay(0.14f);
        }
    }
};

} // namespace

void BuildCrashFlash(GameObject& effect) {
    GameObject* flash = eng::Scene::Current().CreateObject("Flash", &effect);
    Part(*flash, "Ball", MeshKind::Sphere, {0, 0.25f, 0}, {0.7f, 0.7f, 0.7f}, Color{1.0f, 0.86f, 0.42f, 1})
        ->GetComponent<eng::MeshRenderer>()
        ->castsShadow = false;
    Part(*flash, "Ring", MeshKind::Cylinder, {0, 0.06f, 0}, {1.5f, 0.03f, 1.5f}, kFlame)
        ->GetComponent<eng::MeshRenderer>()
        ->castsShadow = false;
    flash->AddComponent<CrashFlash>();
}

void BuildGround(GameObject& ground) {
    // The grass reaches past the screen's edges at any aspect; the board is a raised slab under the grid.
    GameObject* grass = Part(ground, "Grass", MeshKind::Plane, {0, -0.34f, 0}, {400, 1, 400}, kGround);
    grass->GetComponent<eng::MeshRenderer>()->castsShadow = false;
    Slab(ground, "BoardRim", kBoardRim);
    Slab(ground, "Board", kBoard);
    GameObject* trees = eng::Scene::Current().CreateObject("Trees", &ground);
    for (int i = 0; i < 9; ++i) Tree(*trees, i);
    ground.AddComponent<BoardFit>()->role = BoardFit::Role::Ground;
}

void BuildConfetti(GameObject& confetti) {
    auto* ps = confetti.AddComponent<eng::ParticleSystem>();
    ps->burstCount = 160;
    ps->lifetime = 2.6f;
    ps->startSpeedMin = 5;
    ps->startSpeedMax = 9;
    ps->spreadDegrees = 40;
    ps->gravity = -6;
    ps->startSize = 0.16f;
    ps->round = false;
    ps->maxSpin = 540;
    ps->colors = {Color{0.98f, 0.36f, 0.36f, 1}, Color{0.99f, 0.80f, 0.24f, 1}, Color{0.30f, 0.65f, 0.95f, 1},
                  Color{0.40f, 0.80f, 0.45f, 1}, Color{0.80f, 0.45f, 0.90f, 1}};
    ps->playOnAwake = false;
    ps->destroyOnFinish = false;
    confetti.AddComponent<BoardFit>()->role = BoardFit::Role::Confetti;
}

} // namespace app::look

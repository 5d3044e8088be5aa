// The game's look: its palette, icon ids and the visible parts of buildings, cars, exits, ground and
// confetti.
#pragma once

#include <string>

#include "data/SceneSettings.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace app {
struct GameAssets;
}

namespace app::look {

using eng::Color;

// Palette. The colours designers may set in content/scene.json start from data/SceneDefaults.h.
inline constexpr Color kGround{0.49f, 0.80f, 0.60f, 1};
inline constexpr Color kBoard{0.95f, 0.94f, 0.89f, 1};
inline constexpr Color kBoardRim{0.84f, 0.82f, 0.76f, 1};
inline constexpr Color kRoad{0.31f, 0.33f, 0.40f, 1};
inline constexpr Color kRoadStripe{0.95f, 0.93f, 0.85f, 1};
inline constexpr Color kWall{0.96f, 0.94f, 0.90f, 1};
inline constexpr Color kWindow{0.36f, 0.52f, 0.66f, 1};
inline constexpr Color kSpark{1.0f, 0.78f, 0.25f, 1};
inline constexpr Color kSmoke{0.35f, 0.35f, 0.38f, 1};
inline constexpr Color kFlame{0.98f, 0.45f, 0.16f, 1};
inline constexpr Color kPanelDark{0.13f, 0.16f, 0.24f, 0.92f};
inline constexpr Color kBarBack{0.10f, 0.12f, 0.18f, 0.75f};
inline constexpr Color kBarFill{0.99f, 0.80f, 0.24f, 1};
inline constexpr Color kCoin{0.99f, 0.80f, 0.24f, 1};
inline constexpr Color kRoadIcon{0.92f, 0.93f, 0.96f, 1};
inline constexpr Color kTitle{1, 1, 1, 1};
inline constexpr Color kEndBackground{0.05f, 0.07f, 0.12f, 0.55f};
inline constexpr Color kButton{0.23f, 0.65f, 0.46f, 1};
inline constexpr Color kButtonRestart{0.85f, 0.36f, 0.30f, 1};
inline constexpr Color kSky{0.53f, 0.73f, 0.86f, 1};

// Car types are told apart by a pattern as well as by hue, so that colour-blind players can match them:
// 0 plain, 1 a stripe, 2 a dot, 3 two bars (cycling for further types).
int PatternOf(const GameAssets& assets, const std::string& carType);

// Road pieces: how wide the asphalt is and how high its top lies (above the grid lines).
inline constexpr float kRoadWidth = 0.62f;
inline constexpr float kRoadTop = 0.07f;

void BuildBuilding(eng::GameObject& o, Color typeColor, int pattern, bool isSource);
void BuildExitMarker(eng::GameObject& exit, Color typeColor, bool diagonal);
// How far from the building's centre an exit arrow's middle lies.
float ExitReach(bool diagonal);
// A building's exit as the level shows it: the arrow (moved clear of the building for the camera's pitch) and
// the building's front (a house's door, a shop's window) on that side. Call once `exit` has its world yaw.
void BuildExitMarker(eng::GameObject& exit, Color typeColor, bool diagonal, bool isSource, float cameraPitch);
// The building's "JoinedMark" and "UnjoinedMark" children.
void BuildJoinedMarks(eng::GameObject& building, Color typeColor, bool isSource);
// The height of a building's roof top above the ground.
float BuildingTop(bool isSource);
void BuildCarBody(eng::GameObject& body, Color color, int pattern);
// A road piece's visible parts: the hub on the piece's root, and the asphalt of one arm (the arm object
// points along its local +z, toward the neighbour it joins).
void BuildRoadHub(eng::GameObject& road);
void BuildRoadArm(eng::GameObject& arm, bool diagonal);
void BuildGround(eng::GameObject& ground);
// The crash's flash: a hot ball and a shock ring that burst out and shrink away within half a second.
void BuildCrashFlash(eng::GameObject& effect);
void BuildConfetti(eng::GameObject& confetti);

} // namespace app::look

// What the benchmarks share: a content folder made for one level, and a running game on that level whose
// board can be filled with road pieces and cars by code (much faster to set up than dragging).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "engine/Math.h"

class Car;
class Road;

namespace bench {

// A folder under the temporary directory, removed with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return _path; }
    // Writes `text` to the relative path (folders made as needed).
    void Write(const std::string& relative, const std::string& text) const;
    // Copies a file of the shipped content folder to the same relative path.
    void CopyShipped(const std::string& relative) const;

private:
    std::string _path;
};

struct BenchBuilding {
    std::string name;
    int x = 0;
    int y = 0;
    std::string roadDirection = "Right";
    std::optional<std::string> target;
    std::string carType = "blue";
};

struct BenchLevel {
    int width = 16;
    int height = 16;
    float targetTime = 3600; // the level is not won while a benchmark runs
    int roadNumber = 4096;   // the most a board of 64 x 64 holds
    float crashDestroyDelay = 5;
    float unitTravelTime = 0.25f;
    float spawnInterval = 600; // spawn ticks only when a benchmark raises them
    std::vector<BenchBuilding> buildings;
};

// The level file's text.
std::string LevelJson(const BenchLevel& level);

// A game playing `level` as the only level of the pool (tutorial done), started: the first frame has run,
// the level-started action has been raised and the buildings have registered on the grid.
class BenchGame {
public:
    static constexpr float kFrame = 1.0f / 60.0f;

    explicit BenchGame(const BenchLevel& level);
    ~BenchGame();

    app::Game& Game() { return *_game; }
    // Frames of 1/60 s with the pointer up in a corner of the screen.
    void Frames(int n);

    // Lays a road piece on an empty cell (as the road drawing does, without the budget); null when the cell
    // is taken or outside the grid.
    Road* LayRoad(int x, int y);
    // Joins two neighbouring road pieces both ways.
    static void Join(Road* a, Road* b);
    // Lays a chain of joined road pieces through the cells, in order.
    void LayChain(const std::vector<eng::Vec2i>& cells);
    // Announces the grid change (buildings join their exit cells) and lets the arms grow in.
    void Settle();

    // A car of the car type sent along the route of grid cells, as a building sends one.
    Car* SendCar(const std::string& carType, const std::vector<eng::Vec2i>& route);

private:
    TempFolder _folder;
    std::unique_ptr<app::Game> _game;
};

// Cells of the closed loop around the rectangle [x0, x1] x [y0, y1], counter-clockwise from (x0, y0), each
// cell once.
std::vector<eng::Vec2i> RingCells(int x0, int y0, int x1, int y1);

} // namespace bench

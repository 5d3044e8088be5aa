/*
 * Writes a one-level content folder to disk, starts a real game on it and then fills the board by
 * code. The constructor brings the game to the point where the buildings are registered; after
 * that a benchmark lays and joins roads, calls Settle, and may send cars. Laying roads goes
 * through the GridManager instance of the running game, so it needs a live BenchGame.
 */
#include "bench/BenchGame.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/Log.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "roads/Node.h"
#include "roads/Road.h"
#include "traffic/Car.h"
#include "traffic/CarType.h"

namespace fs = std::filesystem;

namespace bench {

namespace {
// Two folders made with the same tag in one process still get different paths; the process id in
// the name keeps apart benchmarks running at the same time.
int g_folderCount = 0;

// Cars log every turn they make: the benchmarks keep the log off the terminal.
const bool g_quiet = [] {
    eng::Log::SetEcho(false);
    return true;
}();
} // namespace

TempFolder::TempFolder(const std::string& tag) {
    fs::path p = fs::temp_directory_path() / ("roadlink-bench-" + std::to_string(::getpid()) + "-" + tag +
                                              "-" + std::to_string(++g_folderCount));
    fs::create_directories(p);
    _path = p.string();
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal does not throw out of the destructor; the folder is
    // then left behind.
    std::error_code ec;
    fs::remove_all(_path, ec);
}

void TempFolder::Write(const std::string& relative, const std::string& text) const {
    fs::path p = fs::path(_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error(p.string() + ": cannot be written");
}

void TempFolder::CopyShipped(const std::string& relative) const {
    fs::path to = fs::path(_path) / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(app::DefaultContentDir()) / relative, to, fs::copy_options::overwrite_existing);
}

// Names and types go into the text unescaped, so they must hold no quotes or backslashes.
std::string LevelJson(const BenchLevel& level) {
    std::ostringstream s;
    s << "{\n  \"gridSize\": [" << level.width << ", " << level.height << "],\n"
      << "  \"targetTime\": " << level.targetTime << ",\n"
      << "  \"roadNumber\": " << level.roadNumber << ",\n"
      << "  \"crashDestroyDelay\": " << level.crashDestroyDelay << ",\n"
      << "  \"unitTravelTime\": " << level.unitTravelTime << ",\n"
      << "  \"spawnInterval\": " << level.spawnInterval << ",\n"
      << "  \"content\": {\"buildings\": [";
    for (size_t i = 0; i < level.buildings.size(); ++i) {
        const BenchBuilding& b = level.buildings[i];
        // Half a cell is added to reach the cell's centre, and the grid's y becomes the third
        // coordinate: cell (3, 5) is written as [3.5, 0, 5.5].
        s << (i ? ",\n" : "\n") << "    {\"name\": \"" << b.name << "\", \"position\": [" << b.x + 0.5f
          << ", 0, " << b.y + 0.5f << "], \"yaw\": 0, \"carType\": \"" << b.carType
          << "\", \"roadDirection\": \"" << b.roadDirection << "\"";
        if (b.target) s << ", \"target\": \"" << *b.target << "\"";
        s << "}";
    }
    s << "\n  ]}\n}\n";
    return s.str();
}

BenchGame::BenchGame(const BenchLevel& level) : _folder("level") {
    _folder.Write("pool.json", "{\"levels\": [\"levels/bench.json\"]}\n");
    _folder.Write("levels/bench.json", LevelJson(level));
    app::GameSetup setup;
    setup.overlayDir = _folder.Path();
    setup.initialPrefs = {{"Tutorial", 1}, {"Level", 1}};
    _game = std::make_unique<app::Game>(setup);
    _game->Start();
    Frames(1);
    Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelStartedID());
    // Twelve frames of 1/60 s make 0.2 s, twice the delay that has to pass.
    Frames(12); // buildings register on the grid 0.1 s after they are made
}

BenchGame::~BenchGame() {
    // The game goes first, so its content files still exist while it shuts down; _folder removes
    // them afterwards.
    _game.reset();
}

void BenchGame::Frames(int n) {
    for (int i = 0; i < n; ++i) _game->Frame(kFrame, 0, 0, false);
}

Road* BenchGame::LayRoad(int x, int y) {
    GridManager* gm = GridManager::Instance();
    ::Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid || !grid->Contains(x, y) || !grid->CanBuild(x, y)) return nullptr;
    auto node = std::make_shared<Node>(grid->GetCenterWorldPosition(x, y), x, y);
    Road* road = Road::Create(std::move(node), gm->_roadTemplate, x, y, grid->CellSize());
    if (road) grid->SetValue(x, y, road);
    return road;
}

// A null on either side is ignored, which lets LayChain call this for its first cell, where there
// is no previous piece yet.
void BenchGame::Join(Road* a, Road* b) {
    if (!a || !b) return;
    a->AddDirection(Cell::GetDirection(b->GetX(), b->GetY(), a->GetX(), a->GetY()));
    b->AddDirection(Cell::GetDirection(a->GetX(), a->GetY(), b->GetX(), b->GetY()));
}

// A cell that cannot take a road yields null and leaves a gap: the pieces before and after it are
// not joined to each other. The last piece is not joined to the first either, so a closed loop
// needs one more Join.
void BenchGame::LayChain(const std::vector<eng::Vec2i>& cells) {
    Road* last = nullptr;
    for (const eng::Vec2i& c : cells) {
        Road* road = LayRoad(c.x, c.y);
        Join(last, road);
        last = road;
    }
}

void BenchGame::Settle() {
    GridManager::OnGridChanged.Raise();
    // Twenty frames last 0.33 s, which covers the tweens.
    Frames(20); // the arms' grow-in tweens (0.25 s) end
}

Car* BenchGame::SendCar(const std::string& carType, const std::vector<eng::Vec2i>& route) {
    auto it = _game->Assets().carTypes.find(carType);
    if (it == _game->Assets().carTypes.end()) throw std::runtime_error("no car type " + carType);
    Car* car = Car::Create(it->second->Template);
    if (car) car->FollowPath(&route);
    return car;
}

// Each side leaves out its end corner, which the next side starts with. RingCells(0, 0, 2, 1)
// gives (0,0), (1,0), (2,0), (2,1), (1,1), (0,1). It needs x0 < x1 and y0 < y1: a flat rectangle
// repeats its inner cells, and a single cell gives an empty list.
std::vector<eng::Vec2i> RingCells(int x0, int y0, int x1, int y1) {
    std::vector<eng::Vec2i> out;
    for (int x = x0; x < x1; ++x) out.push_back({x, y0});
    for (int y = y0; y < y1; ++y) out.push_back({x1, y});
    for (int x = x1; x > x0; --x) out.push_back({x, y1});
    for (int y = y1; y > y0; --y) out.push_back({x0, y});
    return out;
}

void QuietLog() {
    eng::Log::SetEcho(false);
}

} // namespace bench

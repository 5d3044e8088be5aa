// The shipped levels are winnable: each one's solution script, played in-process on a fresh game, wins it.
// And the level checker: its verdicts on small broken pools, its search for layouts, and the script writer
// that keeps every press and release where the game sees it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentLoader.h"
#include "engine/Log.h"
#include "tests/TestSupport.h"
#include "tools/LevelChecker.h"
#include "tools/LevelSearch.h"
#include "tools/ScriptWriter.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ReadText;

// The pool's entries as the checker sees them, for the parameterised test.
struct ShippedEntry {
    std::string name;
    std::string solution;
    std::map<std::string, int> prefs;
};

std::vector<ShippedEntry> ShippedEntries() {
    std::vector<ShippedEntry> out;
    Content content = data::ContentLoader::Load(app::DefaultContentDir());
    for (const tools::LevelEntry& e : tools::EntriesOf(content, app::DefaultContentDir(), ""))
        out.push_back({e.name, e.solutionFile, e.prefs});
    return out;
}

// gtest shows the parameter beside the test's name; its file name keeps the listing (and the ctest names
// made from it) the same on every run.
void PrintTo(const ShippedEntry& entry, std::ostream* out) {
    *out << entry.name;
}

// "level_01", "tutorial": stable names that ctest -R can select.
std::string TestName(const testing::TestParamInfo<ShippedEntry>& info) {
    std::string name;
    for (char c : fs::path(info.param.name).stem().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) name = "level_" + name;
    return name;
}

class ShippedLevel : public testing::TestWithParam<ShippedEntry> {};

} // namespace

TEST_P(ShippedLevel, ItsSolutionWinsIt) {
    const ShippedEntry& entry = GetParam();
    ASSERT_TRUE(fs::is_regular_file(entry.solution))
        << entry.name << " has no solution file " << entry.solution;
    eng::Log::SetEcho(false);
    tools::PlayResult r = tools::PlayScript("", entry.prefs, ReadText(entry.solution), entry.solution);
    eng::Log::SetEcho(true);
    EXPECT_TRUE(r.won) << entry.name << ": " << r.why;
    // The intended layouts keep their routes apart: no crash on the way to the win.
    EXPECT_EQ(r.crashes, 0) << entry.name;
}

INSTANTIATE_TEST_SUITE_P(Pool, ShippedLevel, testing::ValuesIn(ShippedEntries()), TestName);

// The checker's verdict on scripts that stop short of a win, or run into the win: only a completed level
// counts.
TEST(LevelChecker, OnlyAScriptThatSeesTheLevelCompletedWinsIt) {
    struct Case {
        const char* script;
        bool won;
        const char* why;
    };
    const Case cases[] = {
        {"tap-to-play\nwait 1\n", false, "the script ended before the level was won"},
        {"tap-to-play\nwait 0.6\ndrag 2.5 4.5 6.5 4.5\nwait 2\n", false,
         "the script ended before the level was won"},
        {"tap-to-play\nwait 0.6\ndrag 2.5 4.5 6.5 4.5\nwait-for OnLevelCompletedID max 60\n", true, ""},
    };
    eng::Log::SetEcho(false);
    for (const Case& c : cases) {
        tools::PlayResult r = tools::PlayScript("", {{"Level", 1}, {"Tutorial", 1}}, c.script, "verdict.txt");
        EXPECT_EQ(r.won, c.won) << c.script;
        EXPECT_EQ(r.why, c.why) << c.script;
        if (c.won) {
            EXPECT_GT(r.winTime, 10) << "the first level's clock runs 10 s once its road is joined";
        }
    }
    eng::Log::SetEcho(true);
}

TEST(ShippedPool, TheTutorialSolutionDoesWhatTheHandShows) {
    // Played from an empty store: the drawing step must see every cell of the hand's set filled ("Bitti!"),
    // the joining step must see the target turned Down, and the level is won.
    Content content = data::ContentLoader::Load(app::DefaultContentDir());
    std::vector<tools::LevelEntry> entries = tools::EntriesOf(content, app::DefaultContentDir(), "");
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries.front().name, "levels/tutorial.json");
    auto commands = app::ParseScript(ReadText(entries.front().solutionFile), "tutorial.txt",
                                     [](const std::string&) { return true; });
    eng::Log::SetEcho(false);
    app::Game game(app::GameSetup{});
    game.Start();
    app::Report report;
    {
        app::ScriptPlayer player(game, commands, &report, "tutorial.txt");
        player.RunToEnd();
        EXPECT_FALSE(player.TimedOut()) << player.TimeoutMessage();
    }
    nlohmann::ordered_json final = game.FinalState();
    eng::Log::SetEcho(true);
    int bitti = 0, down = 0;
    for (const auto& e : report.Events()) {
        if (e.value("kind", "") != "log") continue;
        if (e.value("text", "") == "Bitti!") ++bitti;
        if (e.value("text", "") == "Down") ++down;
    }
    EXPECT_EQ(bitti, 1);
    EXPECT_GE(down, 1);
    std::set<std::pair<int, int>> roads;
    for (const auto& r : final["roads"]) roads.insert({r["x"].get<int>(), r["y"].get<int>()});
    for (eng::Vec2i c : content.scene.Cells("tutorial.arrayPoints")) EXPECT_TRUE(roads.count({c.x, c.y}));
    for (const auto& b : final["buildings"])
        if (b["x"] == 4 && b["y"] == 7) {
            EXPECT_EQ(b["roadDirection"], "Down");
        }
    EXPECT_EQ(final["gameState"], "Finished");
}

TEST(ShippedPool, HasATutorialAndAtLeastFortyLevels) {
    Content content = data::ContentLoader::Load(app::DefaultContentDir());
    EXPECT_TRUE(content.pool.tutorial.has_value());
    EXPECT_GE(content.pool.levelDatas.size(), 40u);
    // Hints need every level's proven layout.
    for (const LevelData& level : content.pool.levelDatas)
        EXPECT_TRUE(level.levelTemplate.layout) << level.file;
    EXPECT_TRUE(content.pool.tutorial->layout);
    // The tutorial is played with the first level's settings: the first level's budget must cover the road
    // the hand draws, and its grid the hand's cells.
    const LevelData& first = content.pool.levelDatas.front();
    std::vector<eng::Vec2i> cells = content.scene.Cells("tutorial.moveArray");
    for (eng::Vec2i c : content.scene.Cells("tutorial.arrayPoints")) cells.push_back(c);
    cells.push_back({4, 7});
    cells.push_back({4, 6});
    for (eng::Vec2i c : cells) {
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LT(c.x, first.GridSize.x);
        EXPECT_LT(c.y, first.GridSize.y);
    }
    EXPECT_GE(first.RoadNumber, static_cast<int>(content.scene.Cells("tutorial.arrayPoints").size()));
}

namespace {

struct CheckRun {
    int status = 0;
    std::string out, err;
};

CheckRun Check(const testsupport::ScratchDir& overlay, tools::CheckSettings settings = {}) {
    std::ostringstream out, err;
    CheckRun r;
    r.status = tools::CheckLevels(app::DefaultContentDir(), overlay.Path(), out, err, settings);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A level file: `buildings` is the text of the buildings array.
std::string Level(int w, int h, int budget, const std::string& buildings, float target = 5) {
    std::ostringstream s;
    s << R"({"gridSize": [)" << w << ", " << h << R"(], "targetTime": )" << target << R"(, "roadNumber": )"
      << budget << R"(, "unitTravelTime": 0.5, "spawnInterval": 0.5, "content": {"buildings": [)" << buildings
      << "]}}";
    return s.str();
}

std::string Building(const std::string& name, int x, int y, const std::string& dir,
                     const std::string& target = "", const std::string& car = "red") {
    std::ostringstream s;
    s << R"({"name": ")" << name << R"(", "position": [)" << x + 0.5 << ", 0, " << y + 0.5
      << R"(], "yaw": 0, "carType": ")" << car << R"(", "roadDirection": ")" << dir << '"';
    if (!target.empty()) s << R"(, "target": ")" << target << '"';
    s << "}";
    return s.str();
}

// One line of the checker's output that starts with `name`.
std::string LineOf(const std::string& out, const std::string& name) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ":", 0) == 0) return line;
    return "";
}

} // namespace

TEST(LevelChecker, PlaysEachSolutionAndSearchesForAMissingOne) {
    testsupport::ScratchDir o("roadlink-levels");
    o.Write("pool.json", R"({"levels": ["levels/a.json", "levels/b.json"]})");
    // a: one source two cells from its target, exits facing each other; its solution lays the road.
    o.Write("levels/a.json",
            Level(5, 7, 4, Building("S", 1, 1, "Up", "T") + "," + Building("T", 1, 5, "Down")));
    o.Write("solutions/a.txt",
            "tap-to-play\nwait 0.5\ndrag 1.5 2.5 1.5 4.5\nwait-for OnLevelCompletedID max 30\n");
    // b: no solution; both exits face away, so the search must turn them.
    o.Write("levels/b.json",
            Level(7, 7, 5, Building("S", 1, 1, "Left", "T") + "," + Building("T", 5, 5, "Right")));
    CheckRun r = Check(o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(LineOf(r.out, "levels/a.json").rfind("levels/a.json: won in ", 0), 0u) << r.out;
    std::string b = LineOf(r.out, "levels/b.json");
    EXPECT_NE(b.find("won in"), std::string::npos) << r.out;
    EXPECT_NE(b.find("searched layout of 3 of 5 pieces"), std::string::npos) << r.out; // UpRight ... DownLeft
    EXPECT_NE(r.out.find("2 checked, 2 won, 0 failed"), std::string::npos) << r.out;

    // The printed script wins when played on its own.
    std::string script;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    ", 0) == 0) script += line.substr(4) + "\n";
    ASSERT_FALSE(script.empty());
    eng::Log::SetEcho(false);
    tools::PlayResult replay =
        tools::PlayScript(o.Path(), {{"Level", 2}, {"Tutorial", 1}}, script, "found.txt");
    eng::Log::SetEcho(true);
    EXPECT_TRUE(replay.won) << replay.why << "\n" << script;
}

TEST(LevelChecker, ReportsWhatKeepsALevelFromBeingWon) {
    testsupport::ScratchDir o("roadlink-levels");
    o.Write("pool.json", R"({"levels": ["levels/walled.json", "levels/short.json", "levels/idle.json",
                                         "levels/broken.json"]})");
    // walled: the target stands in a corner closed off by two houses and the grid's edges.
    o.Write("levels/walled.json", Level(6, 6, 20,
                                        Building("S", 1, 1, "Up", "T") + "," + Building("T", 5, 5, "Down") +
                                            "," + Building("H1", 4, 5, "Down", "", "green") + "," +
                                            Building("H2", 4, 4, "Down", "", "green") + "," +
                                            Building("H3", 5, 4, "Down", "", "green")));
    // short: the budget is two pieces below the shortest road.
    o.Write("levels/short.json",
            Level(5, 9, 4, Building("S", 2, 0, "Up", "T") + "," + Building("T", 2, 8, "Down")));
    // idle: a solution that lays nothing and gives up waiting.
    o.Write("levels/idle.json",
            Level(5, 7, 4, Building("S", 1, 1, "Up", "T") + "," + Building("T", 1, 5, "Down")));
    o.Write("solutions/idle.txt", "tap-to-play\nwait 1\nwait-for OnLevelCompletedID max 3\n");
    // broken: a solution with a command the runner does not know.
    o.Write("levels/broken.json",
            Level(5, 7, 4, Building("S", 1, 1, "Up", "T") + "," + Building("T", 1, 5, "Down")));
    o.Write("solutions/broken.txt", "tap-to-play\nfly 1 2\n");
    CheckRun r = Check(o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(LineOf(r.out, "levels/walled.json")
                  .find("FAILED: no solution file (" + o.Path() +
                        "/solutions/walled.txt), and unreachable target: "
                        "the building at (1, 1) cannot reach its target at (5, 5)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(LineOf(r.out, "levels/short.json").find("the shortest routes need 7 pieces, the budget is 4"),
              std::string::npos)
        << r.out;
    EXPECT_NE(
        LineOf(r.out, "levels/idle.json")
            .find("FAILED: " + o.Path() + "/solutions/idle.txt:3: wait-for OnLevelCompletedID: not raised"),
        std::string::npos)
        << r.out;
    EXPECT_NE(LineOf(r.out, "levels/broken.json").find("FAILED: " + o.Path() + "/solutions/broken.txt:2:"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("4 checked, 0 won, 4 failed"), std::string::npos) << r.out;
}

TEST(LevelChecker, ContentThatDoesNotLoadStopsWithTheLoadersMessage) {
    testsupport::ScratchDir o("roadlink-levels");
    o.Write("pool.json", R"({"levels": ["levels/bad.json"]})");
    o.Write("levels/bad.json", R"({"gridSize": [5, 5]})");
    CheckRun r = Check(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(
        r.err,
        o.Path() +
            "/levels/bad.json: targetTime: expected a number of seconds from 0.02 to 3600, found nothing\n");
}

TEST(LevelChecker, KeepsTheWonBoardAsTheLevelsLayout) {
    testsupport::ScratchDir o("roadlink-levels");
    o.Write("pool.json", R"({"levels": ["levels/a.json"]})");
    o.Write("levels/a.json",
            Level(5, 7, 4, Building("S", 1, 1, "Up", "T") + "," + Building("T", 1, 5, "Down")));
    o.Write("solutions/a.txt",
            "tap-to-play\nwait 0.5\ndrag 1.5 2.5 1.5 4.5\nwait-for OnLevelCompletedID max 30\n");
    CheckRun first = Check(o);
    EXPECT_NE(first.out.find("(layout written to " + o.Path() + "/layouts/a.json)"), std::string::npos)
        << first.out;
    Content content = data::ContentLoader::Load(app::DefaultContentDir(), o.Path());
    const auto& layout = content.pool.levelDatas.front().levelTemplate.layout;
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->roads.size(), 3u);
    EXPECT_EQ(layout->roads.front().cell, (eng::Vec2i{1, 2})); // from the source's exit on
    EXPECT_EQ(layout->roads.back().cell, (eng::Vec2i{1, 4}));
    EXPECT_EQ(layout->exits.size(), 2u);
    // A second check finds it current and leaves it alone.
    CheckRun second = Check(o);
    EXPECT_EQ(second.out.find("layout written"), std::string::npos) << second.out;
    // A damaged layout or hint stops the load with a message that names the field.
    o.Write("layouts/a.json", R"({"exits": [], "roads": [{"cell": [9, 2], "joins": ["Up"]}]})");
    CheckRun damaged = Check(o);
    EXPECT_EQ(damaged.status, 2);
    EXPECT_NE(damaged.err.find("layouts/a.json: roads[0].cell: expected a cell [x, y] on the 5 x 7 grid"),
              std::string::npos)
        << damaged.err;
}

TEST(LevelChecker, SaysSoWhenTheSearchGivesUp) {
    testsupport::ScratchDir o("roadlink-levels");
    o.Write("pool.json", R"({"levels": ["levels/a.json"]})");
    // Both pairs join opposite edges of the grid, so their routes would have to cross: no layout exists, the
    // quick layout never parts them, and a tiny step limit ends the exhaustive part.
    o.Write("levels/a.json", Level(7, 7, 30,
                                   Building("S", 0, 3, "Right", "T") + "," + Building("T", 6, 3, "Left") +
                                       "," + Building("S2", 3, 0, "Up", "T2", "blue") + "," +
                                       Building("T2", 3, 6, "Down", "", "blue")));
    tools::CheckSettings tiny;
    tiny.limits.maxNodes = 10;
    CheckRun r = Check(o, tiny);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(LineOf(r.out, "levels/a.json")
                  .find("FAILED: no solution file (" + o.Path() +
                        "/solutions/a.txt), and the search gave up after 10 search steps"),
              std::string::npos)
        << r.out;
}

namespace {

tools::SearchProblem Problem(eng::Vec2i grid, int budget,
                             std::vector<std::tuple<eng::Vec2i, int, int>> buildings) {
    tools::SearchProblem p;
    p.gridSize = grid;
    p.budget = budget;
    for (auto& [cell, dir, target] : buildings) {
        p.buildings.push_back({cell, dir, target});
        p.blocked.push_back(cell);
    }
    return p;
}

constexpr int kUp = 0, kDown = 1, kRight = 2, kLeft = 3;

// Routes keep apart: no shared cell, no two diagonals crossing in one 2 x 2 block, each a chain of
// neighbours.
void ExpectApart(const tools::SearchProblem& p, const tools::Layout& l) {
    std::set<std::pair<int, int>> cells;
    std::map<std::pair<int, int>, std::set<int>> diagonals;
    int pieces = 0;
    for (const tools::PlannedRoute& r : l.routes) {
        std::vector<eng::Vec2i> legs{p.buildings[static_cast<size_t>(r.source)].anchor};
        legs.insert(legs.end(), r.cells.begin(), r.cells.end());
        legs.push_back(p.buildings[static_cast<size_t>(r.target)].anchor);
        EXPECT_EQ(r.cells.front(),
                  tools::LevelSearch::Neighbour(legs.front(), l.exits[static_cast<size_t>(r.source)]));
        EXPECT_EQ(r.cells.back(),
                  tools::LevelSearch::Neighbour(legs.back(), l.exits[static_cast<size_t>(r.target)]));
        for (size_t i = 1; i < legs.size(); ++i) {
            eng::Vec2i a = legs[i - 1], b = legs[i];
            EXPECT_LE(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)), 1);
            if (a.x != b.x && a.y != b.y)
                diagonals[{std::min(a.x, b.x), std::min(a.y, b.y)}].insert((b.x - a.x) * (b.y - a.y) > 0 ? 0
                                                                                                         : 1);
        }
        for (eng::Vec2i c : r.cells)
            EXPECT_TRUE(cells.insert({c.x, c.y}).second) << "shared cell " << c.x << "," << c.y;
        pieces += static_cast<int>(r.cells.size());
    }
    for (auto& [block, kinds] : diagonals)
        EXPECT_EQ(kinds.size(), 1u) << "crossing at " << block.first << "," << block.second;
    EXPECT_EQ(pieces, l.pieces);
}

} // namespace

TEST(LevelSearch, FindsTheFewestPiecesTurningExitsDiagonally) {
    // Exits facing away from each other: turned UpRight and DownLeft the road is three diagonal cells.
    tools::SearchProblem p = Problem({7, 7}, 10, {{{1, 1}, kLeft, 1}, {{5, 5}, kRight, -1}});
    tools::SearchOutcome o = tools::LevelSearch(p).Run({});
    ASSERT_EQ(o.status, tools::SearchOutcome::Status::Found) << o.why;
    EXPECT_EQ(o.layout->pieces, 3);
    EXPECT_TRUE(o.fewest);
    EXPECT_EQ(o.layout->exits[0], 5); // UpRight
    EXPECT_EQ(o.layout->exits[1], 6); // DownLeft
    ExpectApart(p, *o.layout);

    // Without turning, the road joins (0, 1) to (6, 5), and it may neither leave nor enter an exit cell with
    // a turn sharper than a right angle (cars one leg apart would touch there): nine cells, not seven.
    p.exitsFixed = true;
    tools::SearchOutcome fixed = tools::LevelSearch(p).Run({});
    ASSERT_EQ(fixed.status, tools::SearchOutcome::Status::Found) << fixed.why;
    EXPECT_EQ(fixed.layout->pieces, 9);
    ExpectApart(p, *fixed.layout);
    const std::vector<eng::Vec2i>& cells = fixed.layout->routes.front().cells;
    EXPECT_EQ(cells[1].x, 0); // leaves (0, 1) upward, not back to the right
}

TEST(LevelSearch, CrossingPairsWrapAroundABuilding) {
    // Sources at the bottom, targets swapped at the top: the straight roads would cross, so one route goes
    // around the other's source, and the fewest pieces are well above the two shortest roads.
    tools::SearchProblem p =
        Problem({7, 10}, 30, {{{1, 1}, kUp, 1}, {{5, 8}, kDown, -1}, {{5, 1}, kUp, 3}, {{1, 8}, kDown, -1}});
    tools::SearchOutcome o = tools::LevelSearch(p).Run({});
    ASSERT_EQ(o.status, tools::SearchOutcome::Status::Found) << o.why;
    EXPECT_EQ(o.minimumPieces, 12);
    EXPECT_EQ(o.layout->pieces, 17);
    EXPECT_TRUE(o.fewest);
    ExpectApart(p, *o.layout);

    // Below that, no layout keeps them apart.
    p.budget = 16;
    tools::SearchOutcome none = tools::LevelSearch(p).Run({});
    EXPECT_EQ(none.status, tools::SearchOutcome::Status::NoLayout) << none.why;
}

TEST(LevelSearch, RejectedCandidatesLeadToTheNextLayout) {
    tools::SearchProblem p = Problem({7, 7}, 10, {{{1, 1}, kUp, 1}, {{1, 5}, kDown, -1}});
    int offered = 0;
    tools::SearchLimits limits;
    limits.maxCandidates = 3;
    tools::SearchOutcome o =
        tools::LevelSearch(p).Run(limits, [&](const tools::Layout&) { return ++offered == 3; });
    ASSERT_EQ(o.status, tools::SearchOutcome::Status::Found) << o.why;
    EXPECT_EQ(offered, 3);
    EXPECT_FALSE(o.fewest); // two smaller or equal layouts were turned down

    // Quick first: the quick layout is the first candidate; turned down, the search goes on to the others.
    limits.quickFirst = true;
    offered = 0;
    tools::SearchOutcome quick =
        tools::LevelSearch(p).Run(limits, [&](const tools::Layout&) { return ++offered == 2; });
    ASSERT_EQ(quick.status, tools::SearchOutcome::Status::Found) << quick.why;
    EXPECT_EQ(offered, 2);
    limits.quickFirst = false;

    // A verifier that never accepts ends the search at the candidate limit, and says so.
    tools::SearchOutcome none = tools::LevelSearch(p).Run(limits, [](const tools::Layout&) { return false; });
    EXPECT_EQ(none.status, tools::SearchOutcome::Status::GaveUp);
    EXPECT_NE(none.why.find("3 candidate layouts"), std::string::npos) << none.why;
}

TEST(LevelSearch, NoTargetsOrNoWayAreReportedPlainly) {
    tools::SearchOutcome empty = tools::LevelSearch(Problem({5, 5}, 5, {{{1, 1}, kUp, -1}})).Run({});
    EXPECT_EQ(empty.status, tools::SearchOutcome::Status::Unreachable);
    EXPECT_EQ(empty.why, "no building has a target");

    // The target sits in a pocket of buildings and the grid's edges.
    tools::SearchProblem p = Problem({5, 5}, 40, {{{0, 0}, kUp, 1}, {{4, 4}, kDown, -1}});
    for (eng::Vec2i c : {eng::Vec2i{3, 4}, eng::Vec2i{3, 3}, eng::Vec2i{4, 3}}) p.blocked.push_back(c);
    tools::SearchOutcome walled = tools::LevelSearch(p).Run({});
    EXPECT_EQ(walled.status, tools::SearchOutcome::Status::Unreachable);
    EXPECT_NE(walled.why.find("(0, 0) cannot reach its target at (4, 4)"), std::string::npos) << walled.why;
}

TEST(ScriptWriter, KeepsPressesAndReleasesOnFramesWithAPhysicsStep) {
    // Frames of 1/60 s against steps of 0.02 s: every sixth frame (the first, the seventh, ...) runs no step.
    auto hasStep = [](long long frame) { return frame % 6 != 1; };
    tools::ScriptWriter w(1.0f / 60.0f, 0.02f);
    w.TapToPlay();
    w.Wait(0.5f);
    std::vector<std::vector<eng::Vec2>> drags = {{{1.5f, 1.5f}, {1.5f, 4.5f}},
                                                 {{2.5f, 2.5f}, {2.5f, 2.5f}},
                                                 {{0.5f, 0.5f}, {3.5f, 3.5f}, {3.5f, 5.5f}}};
    for (const auto& d : drags) w.Drag(d);
    // Replay the frame count the way the runner spends frames and check every press and release.
    auto commands = app::ParseScript(w.Text(), "w.txt", [](const std::string&) { return true; });
    long long frame = 0;
    int checked = 0;
    for (const app::Command& c : commands) {
        switch (c.kind) {
        case app::Command::Kind::TapToPlay:
            frame += 2;
            break;
        case app::Command::Kind::Wait:
            frame += std::llround(c.seconds * 60.0);
            break;
        case app::Command::Kind::Drag: {
            long long samples = static_cast<long long>(app::DragSamples(c, 1.0f / 60.0f).size());
            EXPECT_TRUE(hasStep(frame + 1)) << "press on frame " << frame + 1;
            EXPECT_TRUE(hasStep(frame + 1 + samples)) << "release on frame " << frame + 1 + samples;
            frame += samples + 1;
            ++checked;
            break;
        }
        default:
            break;
        }
    }
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(w.Frames(), frame);
}

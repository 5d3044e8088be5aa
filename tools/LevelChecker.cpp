/*
 * Proves that each level can be won by playing it in the real game and reading the actions the
 * game reports. CheckLevels loads the content, lists the tutorial and the levels as entries, and
 * plays the solution script of each. Where there is no script, the level is turned into a search
 * problem, and every layout the search proposes is written as a script and played until one wins.
 * The board of a won level is kept as a layout file. Plays share the engine's global clock and
 * input, so they run one after another and reset both first.
 */
#include "tools/LevelChecker.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "app/DesignerSettings.h"
#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "data/ContentLoader.h"
#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "grid/BuildingType.h"
#include "tools/ScriptWriter.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Stands in for the TargetTime that a level's settings would give; EntriesOf assigns it and
// WaitMax builds the script's waiting time from it.
constexpr float kTutorialTargetTime = 10.0f;

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

// `file` relative to `folder` when it lies inside it, else empty.
std::string RelativeTo(const std::string& file, const std::string& folder) {
    if (folder.empty()) return {};
    // The comparison works on the path text alone and does not touch the disk, so neither path has
    // to exist. Normalising first makes "a/./b" and "a/b" agree. With the folder "over",
    // "over/levels/1.json" gives "levels/1.json".
    fs::path rel = fs::path(file).lexically_normal().lexically_relative(fs::path(folder).lexically_normal());
    // The result is empty when the paths have no common base, such as one absolute and one
    // relative, and begins with ".." when the file lies outside the folder.
    if (rel.empty() || *rel.begin() == "..") return {};
    return rel.generic_string();
}

// The inverse of LevelSearch::DirectionName, found by trying its eight directions; a name that
// matches none of them gives -1.
int DirectionIndex(const std::string& name) {
    for (int d = 0; d < 8; ++d)
        if (LevelSearch::DirectionName(d) == name) return d;
    return -1;
}

// On failure `text` is left as it was. A file that exists but is empty counts as read, so an empty
// solution file is played as a script and does not start a search.
bool ReadFile(const std::string& path, std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    // Binary mode keeps line ends as they are, which KeepLayout relies on when it compares the
    // file with new text byte for byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Writes the layout of a won board to the entry's layout file when it differs from what the file holds; says
// so in the text it returns (empty when the file is current).
std::string KeepLayout(const LevelEntry& entry, const nlohmann::ordered_json& board) {
    const std::string text = LayoutText(board);
    std::string old;
    if (ReadFile(entry.layoutFile, old) && old == text) return {};
    std::error_code ignored;
    // An error here is ignored because the write that follows would fail too and give its own
    // message.
    fs::create_directories(fs::path(entry.layoutFile).parent_path(), ignored);
    const std::string failure = eng::WriteFileAtomically(entry.layoutFile, text);
    // A failed write is only mentioned beside the verdict; the level still counts as won.
    if (!failure.empty()) return " (its layout could not be written: " + failure + ")";
    return " (layout written to " + entry.layoutFile + ")";
}

// How long a generated script waits for the win: the target time, a few spawn ticks to join, and slack.
float WaitMax(const LevelEntry& entry) {
    // A target time of 60 with a spawn interval of 2 gives 60 + 8 + 20 = 88. A fractional sum is
    // rounded up.
    return std::ceil(entry.targetTime + 4 * entry.settings->SpawnInterval + 20);
}

} // namespace

// Plays one script from start to end in a new game and judges it by the recorded actions. A script
// that does not parse, or content that does not load, comes back as a result with the reason in
// `why`.
PlayResult PlayScript(const std::string& overlayDir, const std::map<std::string, int>& prefs,
                      const std::string& scriptText, const std::string& scriptName) {
    PlayResult result;
    std::vector<app::Command> commands;
    try {
        // Parsing comes before any game is built, so a faulty script costs nothing. The callback
        // tells the parser which action names exist, so an unknown one is found here.
        commands = app::ParseScript(scriptText, scriptName,
                                    [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    } catch (const app::ScriptError& e) {
        result.why = e.what();
        return result;
    }
    // A run starts like a fresh program: game time, frame and step counts from zero.
    eng::Time::time = 0;
    eng::Time::fixedTime = 0;
    eng::Time::frameCount = 0;
    eng::Time::fixedStepCount = 0;
    eng::Input::Reset();

    // Declared outside the block below because the events are read after the game and the player
    // are gone. The timeout and the board are copied out of that block for the same reason.
    app::Report report;
    bool timedOut = false;
    std::string timeout;
    try {
        app::GameSetup setup;
        setup.overlayDir = overlayDir;
        // The preferences decide which level the new game opens; an empty map is a fresh install.
        setup.initialPrefs = prefs;
        app::Game game(setup);
        game.Start();
        app::ScriptPlayer player(game, std::move(commands), &report, scriptName);
        player.RunToEnd();
        timedOut = player.TimedOut();
        timeout = player.TimeoutMessage();
        result.board = game.FinalState();
    } catch (const data::ContentError& e) {
        result.why = e.what();
        return result;
    }
    bool completed = false;
    for (const auto& event : report.Events()) {
        if (event.value("kind", "") != "action") continue;
        const std::string name = event.value("name", "");
        if (name == "OnCrashed") ++result.crashes;
        // The first completion alone sets the winning time, while crashes are counted over the
        // whole run.
        if (name == "OnLevelCompletedID" && !completed) {
            completed = true;
            result.winTime = event.value("t", 0.0);
        }
    }
    // Completion is not enough: a script that wins but then times out on a later wait has not gone
    // as written, and counts as lost.
    result.won = completed && !timedOut;
    if (!result.won) {
        result.why = timedOut ? timeout : "the script ended before the level was won";
        if (result.crashes > 0) result.why += " (" + std::to_string(result.crashes) + " crash actions)";
    }
    return result;
}

// The order and spacing depend only on the board, so the same board gives the same text and
// KeepLayout can tell whether its file is current. Each building needs a "target" entry, null if
// it has none, and each road a "directions" list, since both are read without a default.
std::string LayoutText(const nlohmann::ordered_json& board) {
    using ojson = nlohmann::ordered_json;
    // A board without one of the two lists is handled as if that list were empty. The static array
    // gives the references below something lasting to refer to.
    static const ojson kNone = ojson::array();
    const ojson& roads = board.contains("roads") ? board["roads"] : kNone;
    const ojson& buildings = board.contains("buildings") ? board["buildings"] : kNone;
    // Pieces are found by cell through pointers into the board, while `order` keeps the board's
    // own order for those that no route reaches.
    std::map<std::pair<int, int>, const ojson*> pieces;
    std::vector<std::pair<int, int>> order;
    for (const ojson& r : roads) {
        std::pair<int, int> c{r.value("x", 0), r.value("y", 0)};
        pieces[c] = &r;
        order.push_back(c);
    }
    // Each route from its source's exit cell, depth first along the joins; pieces no route reaches last.
    std::vector<std::pair<int, int>> walk;
    std::set<std::pair<int, int>> seen;
    // It is a std::function because it calls itself. Joins are listed from both sides and roads
    // may form loops, so the set of seen cells is what ends the walk; a neighbour without a piece
    // ends a branch.
    std::function<void(std::pair<int, int>)> follow = [&](std::pair<int, int> c) {
        auto it = pieces.find(c);
        if (it == pieces.end() || !seen.insert(c).second) return;
        walk.push_back(c);
        for (const ojson& d : (*it->second)["directions"]) {
            eng::Vec2i n = LevelSearch::Neighbour({c.first, c.second}, DirectionIndex(d.get<std::string>()));
            follow({n.x, n.y});
        }
    };
    ojson exits = ojson::array();
    for (const ojson& b : buildings) {
        ojson e;
        e["cell"] = {b.value("x", 0), b.value("y", 0)};
        e["roadDirection"] = b.value("roadDirection", "None");
        exits.push_back(e);
    }
    for (const ojson& b : buildings) {
        // A building without a target is not the source of a route. Its exit is still listed
        // above.
        if (b["target"].is_null()) continue;
        eng::Vec2i x = LevelSearch::Neighbour({b.value("x", 0), b.value("y", 0)},
                                              DirectionIndex(b.value("roadDirection", "None")));
        follow({x.x, x.y});
    }
    // Cells already walked are skipped by `follow`. If the board lists (5,3) before (4,3) and a
    // route starts at (4,3), the file holds (4,3) first.
    for (auto c : order) follow(c);
    std::string text = "{\n  \"exits\": [";
    // The comma is put before every item but the first, so none trails and an empty list is still
    // valid JSON.
    for (size_t i = 0; i < exits.size(); ++i) text += (i ? ",\n    " : "\n    ") + exits[i].dump();
    text += "\n  ],\n  \"roads\": [";
    for (size_t i = 0; i < walk.size(); ++i) {
        ojson r;
        r["cell"] = {walk[i].first, walk[i].second};
        r["joins"] = (*pieces[walk[i]])["directions"];
        text += (i ? ",\n    " : "\n    ") + r.dump();
    }
    text += "\n  ]\n}\n";
    return text;
}

// Turns a planned layout into the drags a player would make: for each route the source's exit, the
// road, then the target's exit, and at the end one wait for the win.
std::string LayoutScript(const SearchProblem& problem, const Layout& layout, float waitMax,
                         const std::string& title) {
    const float s = problem.cellSize;
    // The half cell puts the pointer in the middle of the cell and not on its border. With a cell
    // size of 2, cell (3, 1) gives (7, 3).
    auto centre = [s](eng::Vec2i c) {
        return eng::Vec2{(static_cast<float>(c.x) + 0.5f) * s, (static_cast<float>(c.y) + 0.5f) * s};
    };
    auto cellName = [](eng::Vec2i c) { return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"; };
    ScriptWriter w;
    w.Comment(title);
    w.Comment(std::to_string(layout.pieces) + " of " + std::to_string(problem.budget) + " road pieces.");
    w.TapToPlay();
    w.Comment("Let the buildings take their places on the grid.");
    w.Wait(0.5f);
    // Indexed like problem.buildings: true once a building's exit has been settled, either as the
    // source of a route or by turning it as a target.
    std::vector<bool> turned(problem.buildings.size(), false);
    for (size_t i = 0; i < layout.routes.size(); ++i) {
        const PlannedRoute& r = layout.routes[i];
        const SearchBuilding& src = problem.buildings[static_cast<size_t>(r.source)];
        const SearchBuilding& dst = problem.buildings[static_cast<size_t>(r.target)];
        const int ds = layout.exits[static_cast<size_t>(r.source)];
        const int dt = layout.exits[static_cast<size_t>(r.target)];
        w.Comment("Route " + std::to_string(i + 1) + ": " + cellName(src.anchor) + " to " +
                  cellName(dst.anchor) + ", " + std::to_string(r.cells.size()) + " cells" +
                  (r.merged ? ", ending on the route to the same target." : "."));
        // The exit is turned by a drag of its own: a drag that went on from the exit cell to a cell beside
        // the building would turn the exit again, toward that cell.
        if (ds != src.roadDirection) {
            w.Comment("Turn the source's exit " + LevelSearch::DirectionName(ds) + ".");
            w.Drag({centre(src.anchor), centre(LevelSearch::Neighbour(src.anchor, ds))});
        }
        w.Comment("Lay the road from the source's exit cell.");
        std::vector<eng::Vec2> points;
        for (eng::Vec2i c : r.cells) points.push_back(centre(c));
        if (points.size() == 1) points.push_back(points.front()); // a press and release on the one cell
        w.Drag(points);
        turned[static_cast<size_t>(r.source)] = true;
        // Several routes may end at one target and share its exit, so it is turned for the first
        // of them and left alone after that. A target that was an earlier route's source has its
        // exit in place already.
        if (dt != dst.roadDirection && !turned[static_cast<size_t>(r.target)]) {
            w.Comment("Turn the target's exit " + LevelSearch::DirectionName(dt) +
                      ", onto the road's last cell.");
            w.Drag({centre(dst.anchor), centre(LevelSearch::Neighbour(dst.anchor, dt))});
            turned[static_cast<size_t>(r.target)] = true;
        }
    }
    w.Comment("Every route is joined: wait out the level clock.");
    // If the action does not come within waitMax the wait times out, which PlayScript reports as a
    // loss, and the search moves on to its next layout.
    w.WaitFor("OnLevelCompletedID", waitMax);
    return w.Text();
}

// Reduces a level to what the search needs: the grid size, the piece budget, the buildings with
// their targets, and the cells where no road can go.
SearchProblem ProblemOf(const Content& content, const LevelData& level, const LevelContent& buildings) {
    SearchProblem problem;
    problem.gridSize = level.GridSize;
    problem.budget = level.RoadNumber;
    const float cellSize = app::settings::Number(content.scene, "gridManager.cellSize");
    problem.cellSize = cellSize;
    // Every building takes its footprint from the current (first) building type, as the game places them.
    BuildingType type;
    if (!content.buildingTypes.empty()) {
        type.width = content.buildingTypes.front().width;
        type.height = content.buildingTypes.front().height;
    }
    // Names are numbered in a pass of their own because a target may stand later in the list than
    // its source. The numbers are positions in problem.buildings, which requires names to be
    // unique.
    std::map<std::string, int> index;
    for (const PlacedBuilding& b : buildings.buildings) index.emplace(b.name, static_cast<int>(index.size()));
    for (const PlacedBuilding& b : buildings.buildings) {
        SearchBuilding sb;
        // World x and z span the ground, so z becomes the cell's y. Rounding down, not toward
        // zero, keeps negative positions apart: with a cell size of 2, 7.5 falls in cell 3 and
        // -0.5 in cell -1.
        sb.anchor = {static_cast<int>(std::floor(b.position.x / cellSize)),
                     static_cast<int>(std::floor(b.position.z / cellSize))};
        sb.roadDirection = b.roadDirection;
        if (b.target) {
            auto it = index.find(*b.target);
            // A target name that no building bears leaves sb.target at its default.
            if (it != index.end()) sb.target = it->second;
        }
        problem.buildings.push_back(sb);
        // The footprint depends on the building's yaw, so it is asked for per building. Cells with
        // a negative coordinate lie off the grid and are dropped.
        for (eng::Vec2i c : type.GetGridPositionList(sb.anchor, BuildingType::GetDirection(b.yaw)))
            if (c.x >= 0 && c.y >= 0) problem.blocked.push_back(c);
    }
    return problem;
}

// Lists the tutorial first, if there is one, then the levels in pool order. The entries hold
// pointers into `content`, which must outlive them and stay unchanged.
std::vector<LevelEntry> EntriesOf(const Content& content, const std::string& shippedDir,
                                  const std::string& overlayDir) {
    std::vector<LevelEntry> entries;
    // The name as pool.json gives it, and the solution in the same folder as the level file.
    auto locate = [&](const std::string& file, LevelEntry& entry) {
        std::string folder = overlayDir;
        // The overlay is tried first. For "over/levels/03.json" the name is "levels/03.json", and
        // the other files are "over/solutions/03.txt" and "over/layouts/03.json". A file in
        // neither folder keeps its full path as its name and uses the shipped folder.
        std::string rel = RelativeTo(file, overlayDir);
        if (rel.empty()) {
            folder = shippedDir;
            rel = RelativeTo(file, shippedDir);
        }
        if (rel.empty()) rel = file;
        entry.name = rel;
        entry.solutionFile =
            (fs::path(folder) / "solutions" / (fs::path(rel).stem().string() + ".txt")).generic_string();
        entry.layoutFile =
            (fs::path(folder) / "layouts" / (fs::path(rel).stem().string() + ".json")).generic_string();
    };
    const auto& levels = content.pool.levelDatas;
    // The tutorial borrows the first level's settings, so without any level it cannot be listed.
    // Its prefs stay empty, as on a fresh install.
    if (content.pool.tutorial && !levels.empty()) {
        LevelEntry e;
        locate(content.pool.tutorial->file, e);
        e.settings = &levels.front(); // a fresh install plays the tutorial with the first level's settings
        e.buildings = &*content.pool.tutorial;
        e.targetTime = kTutorialTargetTime;
        entries.push_back(e);
    }
    for (size_t i = 0; i < levels.size(); ++i) {
        LevelEntry e;
        locate(levels[i].file, e);
        // The stored level number counts from one, so index 0 is played as Level 1. The Tutorial
        // entry is what sets these plays apart from the fresh install above.
        e.prefs = {{"Level", static_cast<int>(i) + 1}, {"Tutorial", 1}};
        e.settings = &levels[i];
        e.buildings = &levels[i].levelTemplate;
        e.targetTime = levels[i].TargetTime;
        entries.push_back(e);
    }
    return entries;
}

// Returns 0 when every entry is won, 1 when at least one failed and 2 when the content did not
// load. Verdicts go to `out` and the loading error to `err`.
int CheckLevels(const std::string& shippedDir, const std::string& overlayDir, std::ostream& out,
                std::ostream& err, const CheckSettings& settings) {
    Content content;
    try {
        content = data::ContentLoader::Load(shippedDir, overlayDir);
    } catch (const data::ContentError& e) {
        err << e.what() << "\n";
        return 2;
    }
    // Cars and the tutorial write many diagnostic lines; only the verdicts belong on the terminal.
    eng::Log::SetEcho(false);
    // A steady clock, so that a change of the system time cannot distort the duration.
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    std::vector<LevelEntry> entries = EntriesOf(content, shippedDir, overlayDir);
    for (const LevelEntry& entry : entries) {
        std::string script;
        // A solution file that exists has the last word: if it loses, the level fails, and no
        // search is made to cover for it.
        if (ReadFile(entry.solutionFile, script)) {
            PlayResult r = PlayScript(overlayDir, entry.prefs, script, entry.solutionFile);
            if (r.won) {
                out << entry.name << ": won in " << Seconds(r.winTime) << " s" << KeepLayout(entry, r.board)
                    << "\n";
            } else {
                out << entry.name << ": FAILED: " << r.why << "\n";
                ++failed;
            }
            // A search can take long, so each verdict is pushed out as soon as it is known.
            out.flush();
            continue;
        }

        // No solution: search for a layout, playing each candidate until one wins.
        SearchProblem problem = ProblemOf(content, *entry.settings, *entry.buildings);
        LevelSearch search(problem);
        const std::string title = entry.name + ": a layout found by the level checker's search.";
        PlayResult best;
        std::string bestScript;
        // The search calls this for each complete layout; false sends it on to the next and true
        // ends it. `best` and `bestScript` are filled on a win alone, so they mean something only
        // when the status is Found.
        SearchOutcome outcome = search.Run(settings.limits, [&](const Layout& layout) {
            std::string text = LayoutScript(problem, layout, WaitMax(entry), title);
            PlayResult r = PlayScript(overlayDir, entry.prefs, text, entry.name + " (searched layout)");
            if (!r.won) return false;
            best = r;
            bestScript = text;
            return true;
        });
        const std::string missing = "no solution file (" + entry.solutionFile + ")";
        if (outcome.status == SearchOutcome::Status::Found) {
            out << entry.name << ": won in " << Seconds(best.winTime) << " s by a searched layout of "
                << outcome.layout->pieces << " of " << problem.budget << " pieces (" << missing << ")"
                << KeepLayout(entry, best.board) << "; its script:\n";
            // The script is printed, indented by four spaces, but not saved as the solution file.
            // Until someone saves it there, the next run searches again.
            std::istringstream lines(bestScript);
            for (std::string line; std::getline(lines, line);) out << "    " << line << "\n";
        } else {
            std::string why;
            switch (outcome.status) {
            case SearchOutcome::Status::Unreachable:
                why = "unreachable target: " + outcome.why;
                break;
            case SearchOutcome::Status::NoLayout:
                why = outcome.why;
                break;
            // What remains is a search that ended without an answer, so the message adds how many
            // steps and layouts it went through.
            default:
                why = "the search " + outcome.why + " (" + std::to_string(outcome.nodes) + " steps, " +
                      std::to_string(outcome.candidates) + " layouts played)";
            }
            out << entry.name << ": FAILED: " << missing << ", and " << why << "\n";
            ++failed;
        }
        out.flush();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An entry adds at most one failure, so the unsigned subtraction cannot wrap.
    out << entries.size() << " checked, " << entries.size() - static_cast<size_t>(failed) << " won, "
        << failed << " failed (" << Seconds(wall) << " s)\n";
    // The echo is switched back on for whatever the program does next. The early return for a
    // loading error comes before it was switched off.
    eng::Log::SetEcho(true);
    return failed > 0 ? 1 : 0;
}

} // namespace tools

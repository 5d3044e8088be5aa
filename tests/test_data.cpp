// Content loading: the shipped content, broken files overlaid on it, the overlay rule, scene settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "app/GameScene.h"
#include "data/ColorText.h"
#include "data/ContentLoader.h"
#include "data/Directions.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The path is fixed at compile time from the source tree, so the tests find the shipped content
// from any working directory. Expected messages and file names below are built from this same
// string.
const std::string kShipped = std::string(ROADLINK_SOURCE_DIR) + "/content";

// A scratch folder removed at the end of the test.
struct TempDir : testsupport::ScratchDir {
    TempDir() : ScratchDir("roadlink-data") {}
};

// Replaces every occurrence of from and continues behind the inserted text, so a replacement that
// contains the searched text is not replaced again: "a" to "ab" turns "aa" into "abab". The search
// text must not be empty, as an empty one is found at every position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The message of the error that loading throws, or "loaded" when it does not throw.
std::string LoadError(const std::string& shipped, const std::string& overlay) {
    // An overlay of "" means no overlay. The loaded content is thrown away, as the outcome is what
    // matters here. Exceptions other than ContentError are not caught, so an unexpected kind of
    // failure fails the test instead of being compared as a message.
    try {
        data::ContentLoader::Load(shipped, overlay);
    } catch (const data::ContentError& e) {
        return e.what();
    }
    return "loaded";
}

// A small valid level on a 5 x 4 grid: A and C send cars to B.
json BaseLevel() {
    // Positions lie in the middle of cells: A stands on (0, 0), B on (4, 3) and C on (2, 1), so no
    // two share a cell. B has no target and crashDestroyDelay is left out, which gives the tests
    // of absent keys something to work on. Every value is inside the loader's limits, so a test
    // that breaks one field gets the error for this field.
    return json::parse(R"({
      "gridSize": [5, 4], "targetTime": 12, "roadNumber": 6, "unitTravelTime": 0.5, "spawnInterval": 2,
      "content": {"buildings": [
        {"name": "A", "position": [0.5, 0, 0.5], "yaw": 0, "carType": "red", "roadDirection": "Up", "target": "B"},
        {"name": "B", "position": [4.5, 0, 3.5], "yaw": 90, "carType": "red", "roadDirection": "Down"},
        {"name": "C", "position": [2.5, 0, 1.5], "yaw": 0, "carType": "blue", "roadDirection": "None", "target": "B"}
      ]}})");
}

// Applies one change to a fresh base level and returns it as text for a file. dump(2) writes a
// space after each colon, and the duplicate-key cases search for "roadNumber": 6 in exactly this
// form. A duplicate key has to be added in the text, because a json object keeps one value per
// key.
std::string Level(const std::function<void(json&)>& change) {
    json level = BaseLevel();
    change(level);
    return level.dump(2);
}

const std::string kPool = R"({"levels": ["levels/x.json"]})";
const std::string kPoolWithTutorial = R"({"levels": ["levels/x.json"], "tutorial": "levels/t.json"})";

// Returns a reference into the level, so assigning to it or erasing from it edits the level
// itself. Indexes 0, 1 and 2 are A, B and C; a json array grows when a larger index is used on it.
json& Building(json& level, int i) {
    return level["content"]["buildings"][i];
}

// Cell offsets of the direction values 0..7.
eng::Vec2i Offset(int direction) {
    // Grid steps in the order of the direction values, with y growing towards Up: 0 is Up (0, 1),
    // 1 is Down (0, -1), 4 is UpLeft (-1, 1). The table must stay in step with the names and
    // values tested in ContentDirections.
    static const eng::Vec2i offsets[8] = {{0, 1},  {0, -1}, {1, 0},   {-1, 0},
                                          {-1, 1}, {1, 1},  {-1, -1}, {1, -1}};
    // Other values, such as -1 for None, give no step, so ExitOf then returns the building's own
    // cell.
    return direction >= 0 && direction < 8 ? offsets[direction] : eng::Vec2i{0, 0};
}

// World x and z become grid x and y; the height is ignored. Rounding is downwards, so (4.5, 0,
// 7.5) gives cell (4, 7), and a position just below 0 gives -1 instead of falling into cell 0.
eng::Vec2i CellOf(const PlacedBuilding& b) {
    return {static_cast<int>(std::floor(b.position.x)), static_cast<int>(std::floor(b.position.z))};
}

eng::Vec2i ExitOf(const PlacedBuilding& b) {
    eng::Vec2i cell = CellOf(b), d = Offset(b.roadDirection);
    return {cell.x + d.x, cell.y + d.y};
}

const PlacedBuilding& Named(const LevelContent& content, const std::string& name) {
    auto it = std::find_if(content.buildings.begin(), content.buildings.end(),
                           [&](const PlacedBuilding& b) { return b.name == name; });
    EXPECT_NE(it, content.buildings.end()) << name;
    return *it;
}

} // namespace

TEST(ContentShipped, LoadsCompletely) {
    Content content = data::ContentLoader::Load(kShipped);

    ASSERT_GE(content.pool.levelDatas.size(), 20u);
    EXPECT_EQ(content.pool.levelDatas[0].file, kShipped + "/levels/01.json");
    EXPECT_EQ(content.pool.levelDatas[2].file, kShipped + "/levels/03.json");
    ASSERT_TRUE(content.pool.tutorial.has_value());
    EXPECT_EQ(content.pool.tutorial->file, kShipped + "/levels/tutorial.json");

    ASSERT_EQ(content.buildingTypes.size(), 1u);
    EXPECT_EQ(content.buildingTypes[0].name, "House");
    EXPECT_EQ(content.buildingTypes[0].width, 1);
    EXPECT_EQ(content.buildingTypes[0].height, 1);

    ASSERT_EQ(content.carTypes.size(), 4u);
    EXPECT_EQ(content.carTypes.at("red").name, "red");
    // These are the bytes of #d8433b: d8 is 216, 43 is 67 and 3b is 59, each divided by 255. The
    // last value, 1, is full opacity.
    EXPECT_EQ(content.carTypes.at("red").color, eng::Color(216 / 255.0f, 67 / 255.0f, 59 / 255.0f, 1));

    EXPECT_EQ(content.scene.Float("camera.fov"), 12.0f);
    EXPECT_NO_THROW(content.scene.Color("uiController.winColor"));
}

// That each shipped level can be won is proven by playing its solution script (the level tests).

// The tutorial hand draws over fixed cells and then asks for the target building at (4, 7) to be turned Down.
TEST(ContentShipped, TutorialFitsTheHandsFixedCells) {
    Content content = data::ContentLoader::Load(kShipped);
    const LevelContent& tutorial = *content.pool.tutorial;
    const LevelData& first = content.pool.levelDatas[0];

    // Picks the building that has a target as the sender. With several of them the last one in the
    // list would be taken.
    const PlacedBuilding* source = nullptr;
    for (const PlacedBuilding& b : tutorial.buildings)
        if (b.target) source = &b;
    ASSERT_NE(source, nullptr);
    const PlacedBuilding& target = Named(tutorial, *source->target);
    EXPECT_EQ(target.position, eng::Vec3(4.5f, 0, 7.5f));
    // Direction 1 is Down. Were the target already turned that way, the step asking for the turn
    // would have nothing to do; the next line pins its start to 2, Right.
    EXPECT_NE(target.roadDirection, 1) << "the player must have to turn the target Down";
    EXPECT_EQ(target.roadDirection, 2);

    std::vector<eng::Vec2i> cells = content.scene.Cells("tutorial.arrayPoints");
    std::vector<eng::Vec2i> hand = content.scene.Cells("tutorial.moveArray");
    ASSERT_FALSE(cells.empty());
    ASSERT_FALSE(hand.empty());
    EXPECT_EQ(hand, cells);
    // The path has to begin where the sender's road comes out and end at (4, 6), one step below
    // the target on (4, 7). Otherwise the drawn cells would not join the two buildings.
    EXPECT_EQ(cells.front(), ExitOf(*source));
    EXPECT_EQ(cells.back(), eng::Vec2i(4, 6)) << "the cell below the target, where its Down exit leads";
    // The tutorial uses the first level's grid, so each cell of the path must lie inside it, and
    // none may be taken by a building of the tutorial.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_TRUE(cells[i].x >= 0 && cells[i].x < first.GridSize.x && cells[i].y >= 0 &&
                    cells[i].y < first.GridSize.y);
        for (const PlacedBuilding& b : tutorial.buildings) EXPECT_FALSE(CellOf(b) == cells[i]);
        if (i > 0) {
            // The larger of the two coordinate differences must be 1, so straight and diagonal
            // steps pass, while a repeated cell (0) and a jump (2 or more) fail. From (2, 3) to
            // (3, 4) the differences are 1 and 1, which gives 1.
            EXPECT_EQ(std::max(std::abs(cells[i].x - cells[i - 1].x), std::abs(cells[i].y - cells[i - 1].y)),
                      1);
        }
    }
    EXPECT_GE(first.RoadNumber, static_cast<int>(cells.size()));
    EXPECT_GE(first.GridSize.x, 9);
    EXPECT_GE(first.GridSize.y, 10);
}

TEST(ContentLoad, ReadsEveryFieldOfALevel) {
    TempDir overlay;
    overlay.Write("pool.json", R"({"levels": ["levels/x.json"]})");
    // 0 differs from the default of 5, so this shows that a written zero is kept and not mistaken
    // for a missing value.
    overlay.Write("levels/x.json", Level([](json& l) { l["crashDestroyDelay"] = 0; }));
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());

    ASSERT_EQ(content.pool.levelDatas.size(), 1u);
    // The shipped pool has a tutorial, but this pool.json names none. The overlay's file replaces
    // the shipped one as a whole, so nothing is inherited.
    EXPECT_FALSE(content.pool.tutorial.has_value());
    const LevelData& level = content.pool.levelDatas[0];
    EXPECT_EQ(level.file, overlay.Path() + "/levels/x.json");
    EXPECT_EQ(level.levelTemplate.file, level.file);
    EXPECT_EQ(level.GridSize, eng::Vec2i(5, 4));
    EXPECT_EQ(level.TargetTime, 12.0f);
    EXPECT_EQ(level.RoadNumber, 6);
    EXPECT_EQ(level.CrashDestroyDelay, 0.0f);
    EXPECT_EQ(level.UnitTravelTime, 0.5f);
    EXPECT_EQ(level.SpawnInterval, 2.0f);

    const auto& b = level.levelTemplate.buildings;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].name, "A");
    EXPECT_EQ(b[0].position, eng::Vec3(0.5f, 0, 0.5f));
    // Direction names become numbers on loading: Up is 0, Down is 1, and None is kDirectionNone,
    // the value -1.
    EXPECT_EQ(b[0].roadDirection, 0);
    EXPECT_EQ(b[0].target, std::optional<std::string>("B"));
    EXPECT_EQ(b[1].yaw, 90.0f);
    EXPECT_EQ(b[1].roadDirection, 1);
    EXPECT_FALSE(b[1].target.has_value());
    EXPECT_EQ(b[2].carType, "blue");
    EXPECT_EQ(b[2].roadDirection, data::kDirectionNone);
}

TEST(ContentLoad, CrashDestroyDelayDefaultsToFiveAndNullTargetIsNone) {
    TempDir overlay;
    overlay.Write("pool.json", kPool);
    // Overwrites C's target with null, while the base level has no crashDestroyDelay at all. The
    // test thus covers two kinds of absence: a key with a null value, and a key that is missing.
    overlay.Write("levels/x.json", Level([](json& l) { Building(l, 2)["target"] = nullptr; }));
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());
    EXPECT_EQ(content.pool.levelDatas[0].CrashDestroyDelay, 5.0f);
    EXPECT_FALSE(content.pool.levelDatas[0].levelTemplate.buildings[2].target.has_value());
}

// A target may name a building listed after it.
TEST(ContentLoad, TargetMayNameALaterBuilding) {
    TempDir overlay;
    overlay.Write("pool.json", kPool);
    overlay.Write("levels/x.json", Level([](json& l) {
                      // B is entry 1 and C entry 2, so the name is used before it is defined. The
                      // loader can judge a target only once it knows every name in the file. C's
                      // own target is removed so that the two do not point at each other.
                      Building(l, 1)["target"] = "C";
                      Building(l, 2).erase("target");
                  }));
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());
    EXPECT_EQ(content.pool.levelDatas[0].levelTemplate.buildings[1].target, std::optional<std::string>("C"));
}

struct BrokenCase {
    std::string name;
    // A row needs to list just the files it breaks or depends on, since the rest are found in the
    // shipped folder.
    std::vector<std::pair<std::string, std::string>> files; // written into the overlay folder
    // The whole message; {o} stands for the overlay folder, {s} for the shipped one. A trailing "..." asks
    // only for that beginning (the parser's own wording follows it).
    std::string expected;
};

// Every broken file stops loading with one line naming the file, the JSON path and what was expected.
TEST(ContentLoad, BrokenContentNamesFileFieldAndExpectation) {
    // The rule that level paths are held to. Absolute paths, ".." at the start or in the middle,
    // an empty text and a number all fail it with the same wording; what differs is the value
    // found.
    const std::string pathRule =
        R"(expected a level file (a path relative to the content folder, without ".."))";
    const std::string xFile = "{o}/levels/x.json: ";
    // In rows built with Level the base is valid, so the message is about the change made there.
    // The path inside the file uses dots for keys and brackets for list indexes counted from 0, as
    // in content.buildings[1].name. A syntax error is placed at the character that cannot be
    // accepted: in the pool with the trailing comma, the ] stands in column 29. The grid range of
    // 1 to 64 is tried from both sides, with a height of 0 and a width of 65.
    const std::vector<BrokenCase> cases = {
        // pool.json
        {"pool without levels",
         {{"pool.json", "{}"}},
         "{o}/pool.json: levels: expected a list of at least one level file, found nothing"},
        {"empty level list",
         {{"pool.json", R"({"levels": []})"}},
         "{o}/pool.json: levels: expected a list of at least one level file, found an empty array"},
        {"level list as text",
         {{"pool.json", R"({"levels": "levels/01.json"})"}},
         R"({o}/pool.json: levels: expected a list of at least one level file, found "levels/01.json")"},
        {"pool not an object",
         {{"pool.json", "[]"}},
         R"({o}/pool.json: expected a pool object with "levels", found an empty array)"},
        {"level entry a number",
         {{"pool.json", R"({"levels": ["levels/01.json", 7]})"}},
         "{o}/pool.json: levels[1]: " + pathRule + ", found 7"},
        {"absolute level path",
         {{"pool.json", R"({"levels": ["/etc/hostname"]})"}},
         "{o}/pool.json: levels[0]: " + pathRule + R"(, found "/etc/hostname")"},
        {"level path leaving the folder",
         {{"pool.json", R"({"levels": ["../content/levels/01.json"]})"}},
         "{o}/pool.json: levels[0]: " + pathRule + R"(, found "../content/levels/01.json")"},
        {"level path with .. inside",
         {{"pool.json", R"({"levels": ["levels/../../x.json"]})"}},
         "{o}/pool.json: levels[0]: " + pathRule + R"(, found "levels/../../x.json")"},
        {"empty level path",
         {{"pool.json", R"({"levels": [""]})"}},
         "{o}/pool.json: levels[0]: " + pathRule + R"(, found "")"},
        {"missing level file",
         {{"pool.json", R"({"levels": ["levels/01.json", "levels/99.json"]})"}},
         R"({o}/pool.json: levels[1]: expected a level file, found "levels/99.json", which is in neither {o} nor {s})"},
        {"pool not JSON",
         {{"pool.json", "{\"levels\": [\"levels/x.json\",]}"}},
         "{o}/pool.json: expected JSON, found an error at line 1, column 29: syntax error..."},
        // A level's settings.
        {"level not JSON",
         {{"pool.json", kPool}, {"levels/x.json", "{\n  \"gridSize\": [5, 4],\n  \"targetTime\" 12\n}"}},
         xFile + "expected JSON, found an error at line 3, column 17: syntax error..."},
        {"empty level file",
         {{"pool.json", kPool}, {"levels/x.json", ""}},
         xFile + "expected JSON, found an error at line 1, column 1: syntax error..."},
        {"level not an object",
         {{"pool.json", kPool}, {"levels/x.json", "42"}},
         xFile + "expected a level object, found 42"},
        {"grid size missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l.erase("gridSize"); })}},
         xFile + "gridSize: expected a grid size [x, y], found nothing"},
        {"grid size of three",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) {
                                     // The braced list becomes a json array of three numbers, one
                                     // more than [x, y] allows. The message names gridSize itself
                                     // and not an index, as no single element is wrong.
                                     l["gridSize"] = {5, 4, 1};
                                 })}},
         xFile + "gridSize: expected a grid size [x, y], found an array of 3 values"},
        {"grid height 0",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["gridSize"][1] = 0; })}},
         xFile + "gridSize[1]: expected an integer from 1 to 64, found 0"},
        {"grid width 65",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["gridSize"][0] = 65; })}},
         xFile + "gridSize[0]: expected an integer from 1 to 64, found 65"},
        {"grid width fractional",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["gridSize"][0] = 4.5; })}},
         xFile + "gridSize[0]: expected an integer from 1 to 64, found 4.5"},
        {"grid width as text",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["gridSize"][0] = "5"; })}},
         xFile + R"(gridSize[0]: expected an integer from 1 to 64, found "5")"},
        {"target time 0",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["targetTime"] = 0; })}},
         xFile + "targetTime: expected a number of seconds from 0.02 to 3600, found 0"},
        {"target time as text",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["targetTime"] = "12"; })}},
         xFile + R"(targetTime: expected a number of seconds from 0.02 to 3600, found "12")"},
        {"target time too large for a float",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["targetTime"] = 1e300; })}},
         xFile + "targetTime: expected a number of seconds from 0.02 to 3600, found 1e+300"},
        {"road number negative",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["roadNumber"] = -1; })}},
         xFile + "roadNumber: expected an integer from 0 to 4096, found -1"},
        {"road number fractional",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["roadNumber"] = 2.5; })}},
         xFile + "roadNumber: expected an integer from 0 to 4096, found 2.5"},
        {"road number missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l.erase("roadNumber"); })}},
         xFile + "roadNumber: expected an integer from 0 to 4096, found nothing"},
        {"unit travel time 0",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["unitTravelTime"] = 0; })}},
         xFile + "unitTravelTime: expected a number of seconds from 0.02 to 60, found 0"},
        {"spawn interval missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l.erase("spawnInterval"); })}},
         xFile + "spawnInterval: expected a number of seconds from 0.02 to 600, found nothing"},
        {"spawn interval negative",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["spawnInterval"] = -2; })}},
         xFile + "spawnInterval: expected a number of seconds from 0.02 to 600, found -2"},
        {"crash delay negative",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["crashDestroyDelay"] = -1; })}},
         xFile + "crashDestroyDelay: expected a number of seconds from 0 to 60, found -1"},
        {"spawn interval below one physics step",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["spawnInterval"] = 0.01; })}},
         xFile + "spawnInterval: expected a number of seconds from 0.02 to 600, found 0.01"},
        {"spawn interval vanishingly small",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["spawnInterval"] = 1e-30; })}},
         xFile + "spawnInterval: expected a number of seconds from 0.02 to 600, found 1e-30"},
        {"unit travel time below one physics step",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["unitTravelTime"] = 0.019; })}},
         xFile + "unitTravelTime: expected a number of seconds from 0.02 to 60, found 0.019"},
        {"target time of years",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["targetTime"] = 1e8; })}},
         xFile + "targetTime: expected a number of seconds from 0.02 to 3600, found 100000000.0"},
        {"road number beyond any grid",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["roadNumber"] = 5000; })}},
         xFile + "roadNumber: expected an integer from 0 to 4096, found 5000"},
        {"misspelt optional level key",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["crashDestoryDelay"] = 2; })}},
         xFile + "crashDestoryDelay: unknown key (did you mean crashDestroyDelay?)"},
        {"unknown level key without a near name",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["music"] = "jazz"; })}},
         xFile + "music: unknown key; expected one of coins, content, crashDestroyDelay, gridSize, hint, "
                 "roadNumber, "
                 "spawnInterval, targetTime, unitTravelTime"},
        {"level hint longer than a phone's line",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["hint"] = std::string(37, 'a'); })}},
         xFile + "hint: expected one line of text of at most 36 characters (it fits a phone), found \"" +
             std::string(37, 'a') + "\""},
        {"misspelt building key",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 1)["traget"] = "A"; })}},
         xFile + "content.buildings[1].traget: unknown key (did you mean target?)"},
        {"unknown key in the content object",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l["content"]["building"] = 1; })}},
         xFile + "content.building: unknown key (did you mean buildings?)"},
        {"duplicate level key",
         {{"pool.json", kPool},
          {"levels/x.json",
           Replace(Level([](json&) {}), "\"roadNumber\": 6", "\"roadNumber\": 6, \"roadNumber\": 60")}},
         xFile + "roadNumber: expected each key once in its object, found it twice"},
        {"duplicate building key",
         {{"pool.json", kPool},
          {"levels/x.json",
           Replace(Level([](json&) {}), "\"name\": \"B\"", "\"name\": \"B\", \"name\": \"Z\"")}},
         xFile + "content.buildings[1].name: expected each key once in its object, found it twice"},
        {"two buildings on one cell",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) {
                                     // The point differs from A's (0.5, 0, 0.5), but rounding down
                                     // gives (0, 0) for both. Buildings are compared by the cells
                                     // they cover and not by their positions.
                                     Building(l, 2)["position"] = {0.9, 0, 0.1};
                                 })}},
         xFile +
             R"(content.buildings[2].position: expected a place no other building covers, found building "C" on cell (0, 0), which building "A" (content.buildings[0]) covers too)"},
        // Footprints follow the first building type, turned by the yaw as the game turns them.
        {"wide buildings overlap",
         {{"pool.json", kPool},
          {"building_types.json", R"([{"name": "Wide", "width": 2, "height": 1}])"},
          {"levels/x.json", Level([](json& l) {
               // A building type of 2 by 1 makes A cover (0, 0) and (1, 0) at yaw 0. C at (1.5, 0,
               // 0.5) stands on (1, 0), so the two meet there although their own cells differ.
               Building(l, 2)["position"] = {1.5, 0, 0.5};
           })}},
         xFile +
             R"(content.buildings[2].position: expected a place no other building covers, found building "C" on cell (1, 0), which building "A" (content.buildings[0]) covers too)"},
        {"a turned wide building leaves its side free",
         {{"pool.json", kPool},
          {"building_types.json", R"([{"name": "Wide", "width": 2, "height": 1}])"},
          {"levels/x.json", Level([](json& l) {
               // C has the same place as in the row before, but A is turned by 90 degrees and no
               // longer covers (1, 0). This row expects "loaded", so it guards against footprints
               // that ignore the yaw and refuse valid levels.
               Building(l, 0)["yaw"] = 90;
               Building(l, 2)["position"] = {1.5, 0, 0.5};
           })}},
         "loaded"},
        {"a turned wide building covers the cell above",
         {{"pool.json", kPool},
          {"building_types.json", R"([{"name": "Wide", "width": 2, "height": 1}])"},
          {"levels/x.json", Level([](json& l) {
               // At 270 degrees A's second cell lies above its own, on (0, 1), which is where C
               // now stands. A turn in the opposite sense would put that cell at (0, -1) and find
               // no overlap, so the row fixes the sense of rotation as well.
               Building(l, 0)["yaw"] = 270;
               Building(l, 2)["position"] = {0.5, 0, 1.5};
           })}},
         xFile +
             R"(content.buildings[2].position: expected a place no other building covers, found building "C" on cell (0, 1), which building "A" (content.buildings[0]) covers too)"},
        {"a misspelt required key is pointed at",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) {
                                     // The value moves to a misspelt key before the real one is
                                     // erased. As a required key is now missing, the message is
                                     // about that key and gives the misspelt one as a hint,
                                     // whereas a misspelt optional key is reported as unknown.
                                     l["spawnIntervl"] = l["spawnInterval"];
                                     l.erase("spawnInterval");
                                 })}},
         xFile +
             R"(spawnInterval: expected a number of seconds from 0.02 to 600, found nothing (is "spawnIntervl" meant to be spawnInterval?))"},
        // A level's buildings.
        {"content missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { l.erase("content"); })}},
         xFile + R"(content: expected a content object with "buildings", found nothing)"},
        {"buildings not an array",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { l["content"]["buildings"] = json::object(); })}},
         xFile + "content.buildings: expected an array of buildings, found an empty object"},
        {"building not an object",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 1) = "B"; })}},
         xFile + R"(content.buildings[1]: expected a building object, found "B")"},
        {"position outside the grid's width",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 1)["position"][0] = 5; })}},
         xFile + "content.buildings[1].position[0]: expected a number from 0 to below 5 (inside the 5 x 4 "
                 "grid), found 5"},
        {"position before the grid",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 0)["position"][2] = -0.25; })}},
         xFile + "content.buildings[0].position[2]: expected a number from 0 to below 4 (inside the 5 x 4 "
                 "grid), found -0.25"},
        {"position of two",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) {
                                     Building(l, 0)["position"] = {1, 1};
                                 })}},
         xFile + "content.buildings[0].position: expected a position [x, y, z], found an array of 2 values"},
        {"position height as text",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 2)["position"][1] = "up"; })}},
         xFile + R"(content.buildings[2].position[1]: expected a height from -100 to 100, found "up")"},
        {"yaw missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 2).erase("yaw"); })}},
         xFile + "content.buildings[2].yaw: expected a number of degrees from -360 to 360, found nothing"},
        {"yaw as text",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 1)["yaw"] = "90"; })}},
         xFile + R"(content.buildings[1].yaw: expected a number of degrees from -360 to 360, found "90")"},
        {"name missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 1).erase("name"); })}},
         xFile + "content.buildings[1].name: expected a building name, found nothing"},
        {"name empty",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 2)["name"] = ""; })}},
         xFile + R"(content.buildings[2].name: expected a non-empty building name, found "")"},
        {"duplicate name",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 2)["name"] = "A"; })}},
         xFile +
             R"(content.buildings[2].name: expected a name that no other building in this file has, found "A")"},
        {"unknown car type",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 2)["carType"] = "purple"; })}},
         xFile +
             R"(content.buildings[2].carType: expected a car type of car_types.json (blue, green, red, yellow), found "purple")"},
        {"car type missing",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 0).erase("carType"); })}},
         xFile + "content.buildings[0].carType: expected a car type of car_types.json (blue, green, red, "
                 "yellow), found nothing"},
        {"unknown road direction",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 1)["roadDirection"] = "Upward"; })}},
         xFile +
             R"(content.buildings[1].roadDirection: expected a direction name (Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None), found "Upward")"},
        {"road direction in the wrong case",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 1)["roadDirection"] = "down"; })}},
         xFile +
             R"(content.buildings[1].roadDirection: expected a direction name (Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None), found "down")"},
        {"road direction as its value",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 1)["roadDirection"] = 1; })}},
         xFile +
             R"(content.buildings[1].roadDirection: expected a direction name (Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None), found 1)"},
        {"target missing building",
         {{"pool.json", kPool},
          {"levels/x.json", Level([](json& l) { Building(l, 2)["target"] = "Depot"; })}},
         xFile +
             R"(content.buildings[2].target: expected the name of another building in this file, found "Depot")"},
        {"target itself",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 0)["target"] = "A"; })}},
         xFile +
             R"(content.buildings[0].target: expected the name of another building in this file, found "A")"},
        {"target a number",
         {{"pool.json", kPool}, {"levels/x.json", Level([](json& l) { Building(l, 0)["target"] = 1; })}},
         xFile + "content.buildings[0].target: expected the name of another building in this file, found 1"},
        // The tutorial, checked against the first level's grid.
        {"tutorial outside the first level's grid",
         {{"pool.json", kPoolWithTutorial},
          {"levels/x.json", Level([](json&) {})},
          {"levels/t.json",
           R"({"buildings": [{"name": "T", "position": [1.5, 0, 4.5], "yaw": 0, "carType": "red", "roadDirection": "Up"}]})"}},
         "{o}/levels/t.json: buildings[0].position[2]: expected a number from 0 to below 4 (inside the 5 x 4 "
         "grid of "
         "the first level), found 4.5"},
        {"tutorial target missing",
         {{"pool.json", kPoolWithTutorial},
          {"levels/x.json", Level([](json&) {})},
          {"levels/t.json",
           R"({"buildings": [{"name": "T", "position": [1.5, 0, 1.5], "yaw": 0, "carType": "red", "roadDirection": "Up", "target": "U"}]})"}},
         R"({o}/levels/t.json: buildings[0].target: expected the name of another building in this file, found "U")"},
        {"tutorial path leaving the folder",
         {{"pool.json", R"({"levels": ["levels/x.json"], "tutorial": "../t.json"})"},
          {"levels/x.json", Level([](json&) {})}},
         R"({o}/pool.json: tutorial: expected a tutorial file (a path relative to the content folder, without ".."), found "../t.json")"},
        {"tutorial file missing",
         {{"pool.json", R"({"levels": ["levels/x.json"], "tutorial": "levels/none.json"})"},
          {"levels/x.json", Level([](json&) {})}},
         R"({o}/pool.json: tutorial: expected a tutorial file, found "levels/none.json", which is in neither {o} nor {s})"},
        {"misspelt pool key",
         {{"pool.json", R"({"levels": ["levels/x.json"], "tutorail": "levels/t.json"})"},
          {"levels/x.json", Level([](json&) {})}},
         "{o}/pool.json: tutorail: unknown key (did you mean tutorial?)"},
        {"duplicate pool key",
         {{"pool.json", R"({"levels": ["levels/x.json"], "levels": []})"}},
         "{o}/pool.json: levels: expected each key once in its object, found it twice"},
        {"misspelt tutorial key",
         {{"pool.json", kPoolWithTutorial},
          {"levels/x.json", Level([](json&) {})},
          {"levels/t.json",
           R"({"buildings": [{"name": "T", "position": [1.5, 0, 1.5], "yaw": 0, "carType": "red", "roadDirection": "Up", "roadDirecton": "Up"}]})"}},
         "{o}/levels/t.json: buildings[0].roadDirecton: unknown key (did you mean roadDirection?)"},
        // Building and car types.
        {"misspelt building type key",
         {{"building_types.json", R"([{"name": "House", "width": 1, "height": 1, "heigth": 2}])"}},
         "{o}/building_types.json: [0].heigth: unknown key (did you mean height?)"},
        {"misspelt car type key",
         {{"car_types.json", R"({"red": {"color": "#d8433b", "colr": "#000000"}})"}},
         "{o}/car_types.json: red.colr: unknown key (did you mean color?)"},
        {"duplicate car type",
         {{"car_types.json", R"({"red": {"color": "#d8433b"}, "red": {"color": "#000000"}})"}},
         "{o}/car_types.json: red: expected each key once in its object, found it twice"},
        {"no building types",
         {{"building_types.json", "[]"}},
         R"({o}/building_types.json: expected at least one building type such as {"name": "House", "width": 1, "height": 1}, found an empty array)"},
        {"building types as an object",
         {{"building_types.json", "{}"}},
         R"({o}/building_types.json: expected an array of building types such as [{"name": "House", "width": 1, "height": 1}], found an empty object)"},
        {"building type width 0",
         {{"building_types.json", R"([{"name": "House", "width": 0, "height": 1}])"}},
         "{o}/building_types.json: [0].width: expected an integer from 1 to 64, found 0"},
        {"building type without name",
         {{"building_types.json",
           R"([{"name": "House", "width": 1, "height": 1}, {"width": 2, "height": 1}])"}},
         "{o}/building_types.json: [1].name: expected a building type name, found nothing"},
        {"no car types",
         {{"car_types.json", "{}"}},
         R"({o}/car_types.json: expected at least one car type such as {"red": {"color": "#d8433b"}}, found an empty object)"},
        {"car types as an array",
         {{"car_types.json", R"(["red"])"}},
         R"({o}/car_types.json: expected an object of car types such as {"red": {"color": "#d8433b"}}, found an array of 1 value)"},
        {"car colour too short",
         {{"car_types.json", R"({"red": {"color": "#12345"}})"}},
         R"({o}/car_types.json: red.color: expected a colour "#rrggbb" or "#rrggbbaa", found "#12345")"},
        {"car colour without #",
         {{"car_types.json", R"({"red": {"color": "d8433b"}})"}},
         R"({o}/car_types.json: red.color: expected a colour "#rrggbb" or "#rrggbbaa", found "d8433b")"},
        {"car colour not hexadecimal",
         {{"car_types.json", R"({"red": {"color": "#gg0000"}})"}},
         R"({o}/car_types.json: red.color: expected a colour "#rrggbb" or "#rrggbbaa", found "#gg0000")"},
        {"car colour missing",
         {{"car_types.json", R"({"red": {"colour": "#d8433b"}})"}},
         R"({o}/car_types.json: red.color: expected a colour "#rrggbb" or "#rrggbbaa", found nothing (is "colour" meant to be color?))"},
        {"car type a text",
         {{"car_types.json", R"({"red": "#d8433b"})"}},
         R"({o}/car_types.json: red: expected a car type object with a "color", found "#d8433b")"},
        // Scene settings.
        {"scene not an object",
         {{"scene.json", "[1]"}},
         "{o}/scene.json: expected an object of scene settings, found an array of 1 value"},
        {"scene not JSON",
         {{"scene.json", "{\"camera\": {\"fov\": 50}"}},
         "{o}/scene.json: expected JSON, found an error at line 1, column 22: syntax error..."},
        {"invalid UTF-8 in a level",
         {{"pool.json", kPool}, {"levels/x.json", "{\n\"gridSize\": \"\xff\"}"}},
         xFile + "expected JSON, found an error at line 2, column 14: syntax error..."},
    };

    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir overlay;
        for (const auto& [file, text] : c.files) overlay.Write(file, text);
        // The folder names are known only at run time, as the scratch folder is new for each row,
        // so the rows use {o} and {s} and the real paths are put in here.
        std::string expected = Replace(Replace(c.expected, "{o}", overlay.Path()), "{s}", kShipped);
        std::string message = LoadError(kShipped, overlay.Path());
        // Checked for every row, prefix rows included: parser text that contained a line break
        // would break the promise of a one-line message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        if (expected.ends_with("...")) {
            // Drops the three dots and compares the beginning. The rest is the JSON library's own
            // text, which may change between its releases. If the message is shorter than the
            // expected part, substr returns all of it and the comparison fails.
            expected.resize(expected.size() - 3);
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        } else {
            EXPECT_EQ(message, expected);
        }
    }
}

// Without an overlay folder, a missing level names only the shipped folder.
TEST(ContentLoad, MissingFilesInTheShippedFolder) {
    TempDir shipped;
    // The folder holds just pool.json, so several files are missing at once. The error names
    // car_types.json, which shows that its absence is noticed before that of the level; the loader
    // stops at the first problem.
    shipped.Write("pool.json", kPool);
    EXPECT_EQ(LoadError(shipped.Path(), ""),
              shipped.Path() + "/car_types.json: expected a content file, found no such file");

    // With the three shared files in place, the missing level is the next thing to fail. No
    // overlay is given, so the message says "is not in" one folder, in contrast to "in neither ...
    // nor" in the table above.
    for (const char* name : {"car_types.json", "building_types.json", "scene.json"})
        fs::copy_file(fs::path(kShipped) / name, fs::path(shipped.Path()) / name);
    EXPECT_EQ(LoadError(shipped.Path(), ""), shipped.Path() +
                                                 R"(/pool.json: levels[0]: expected a level file, )"
                                                 R"(found "levels/x.json", which is not in )" +
                                                 shipped.Path());

    TempDir overlay;
    // Now the level exists and scene.json is gone, so the overlay, which is empty, is asked first
    // and the shipped folder second. The message names the shipped path as the expected place and
    // adds the overlay path it also tried.
    fs::remove(fs::path(shipped.Path()) / "scene.json");
    shipped.Write("levels/x.json", Level([](json&) {}));
    EXPECT_EQ(LoadError(shipped.Path(), overlay.Path()),
              shipped.Path() +
                  "/scene.json: expected a content file, found no such "
                  "file (nor " +
                  overlay.Path() + "/scene.json)");
}

TEST(ContentLoad, MissingFolders) {
    TempDir dir;
    // The parent exists but this folder is not created. A missing overlay is an error just like a
    // missing shipped folder, unlike the empty string, which means that there is no overlay.
    std::string none = dir.Path() + "/none";
    EXPECT_EQ(LoadError(none, ""), none + ": expected a content folder, found no such folder");
    EXPECT_EQ(LoadError(kShipped, none), none + ": expected a content folder, found no such folder");
}

// A name that is there but is no regular file is named as such, and oversized files are refused before they
// are read (the whole check happens on the opened file, so a FIFO does not block the loader).
TEST(ContentLoad, OnlyRegularFilesWithinTheSizeCapsAreRead) {
    struct Case {
        std::string name;
        // Runs after the overlay has a valid pool.json and an empty levels folder, so each case
        // creates just the odd file itself.
        std::function<void(const TempDir&)> make;
        std::string expected;
    };
    // JSON allows spaces after the value, so a level padded with these is still valid and size is
    // the one thing under test. The length equals the cap, which leaves enough spaces for the
    // paddings cut from it below.
    const std::string padding(data::ContentLoader::kMaxLevelFileBytes, ' ');
    const std::vector<Case> cases = {
        {"level path is a folder",
         [](const TempDir& d) { fs::create_directories(d.Path() + "/levels/x.json"); },
         "{o}/levels/x.json: expected a regular file, found a folder"},
        {"level path is a FIFO",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo((d.Path() + "/levels/x.json").c_str(), 0600), 0); },
         "{o}/levels/x.json: expected a regular file, found a FIFO"},
        {"level path is a device",
         [](const TempDir& d) { fs::create_symlink("/dev/null", d.Path() + "/levels/x.json"); },
         "{o}/levels/x.json: expected a regular file, found a device"},
        {"pool is a folder",
         [](const TempDir& d) {
             // The loop has already written pool.json as a file, and a folder cannot be created
             // while a file has its name.
             fs::remove(d.Path() + "/pool.json");
             fs::create_directories(d.Path() + "/pool.json");
         },
         "{o}/pool.json: expected a regular file, found a folder"},
        {"level one byte over its cap",
         [&](const TempDir& d) {
             // Takes cap - size + 1 spaces for a level of size bytes, which comes to cap + 1 in
             // total: 1048576 + 1 = 1048577, the count in the message.
             d.Write("levels/x.json", Level([](json&) {}) +
                                          padding.substr(0, padding.size() - Level([](json&) {}).size() + 1));
         },
         "{o}/levels/x.json: expected a file of at most 1 MB, found 1048577 bytes"},
        {"scene over its cap",
         [&](const TempDir& d) {
             // A valid level keeps the test on the scene file. That file has the 2 bytes of {} and
             // a full cap of 4194304 spaces, 4194306 bytes in all.
             d.Write("levels/x.json", Level([](json&) {}));
             d.Write("scene.json", "{}" + std::string(data::ContentLoader::kMaxFileBytes, ' '));
         },
         "{o}/scene.json: expected a file of at most 4 MB, found 4194306 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir overlay;
        overlay.Write("pool.json", kPool);
        fs::create_directories(overlay.Path() + "/levels");
        c.make(overlay);
        EXPECT_EQ(LoadError(kShipped, overlay.Path()), Replace(c.expected, "{o}", overlay.Path()));
    }
    // A level exactly at its cap loads.
    TempDir overlay;
    overlay.Write("pool.json", kPool);
    const std::string level = Level([](json&) {});
    // Adding cap - size spaces brings the file to exactly 1048576 bytes. Together with the case
    // one byte larger this pins the limit as inclusive.
    overlay.Write("levels/x.json", level + padding.substr(0, padding.size() - level.size()));
    EXPECT_EQ(LoadError(kShipped, overlay.Path()), "loaded");
}

// An overlay with only pool.json takes its levels from the shipped folder.
// A first scene needs the first level (the tutorial's grid) and the one the stored level number plays; the
// others are named only, and a full load reads them as it always does.
TEST(ContentFirstLevels, OnlyTheFirstAndThePlayedLevelAreRead) {
    const Content all = data::ContentLoader::Load(kShipped);
    const std::size_t count = all.pool.levelDatas.size();
    ASSERT_GT(count, 3u);
    // Level numbers count from 1 and wrap round at the end of the pool. With 20 levels, number 20
    // is index 19, 21 is index 0 again, and 60 is index 19, because (60 - 1) % 20 = 19.
    for (int number :
         {1, 2, 7, static_cast<int>(count), static_cast<int>(count) + 1, 3 * static_cast<int>(count)}) {
        SCOPED_TRACE("level number " + std::to_string(number));
        const Content first = data::ContentLoader::LoadFirst(kShipped, "", number);
        const std::size_t played = PoolIndex(number, count);
        EXPECT_EQ(played, static_cast<std::size_t>((number - 1) % static_cast<int>(count)));
        // The list keeps its full length, with entries for the levels not read yet. Indexes
        // therefore mean the same before and after the rest is loaded.
        ASSERT_EQ(first.pool.levelDatas.size(), count);
        std::vector<std::size_t> later;
        for (std::size_t i = 0; i < count; ++i) {
            const LevelData& got = first.pool.levelDatas[i];
            const LevelData& want = all.pool.levelDatas[i];
            EXPECT_EQ(got.file, want.file);
            // When the played level is the first one, as for numbers 1 and count + 1, both
            // conditions meet at index 0 and a single level is read. The skipped entries carry a
            // file name but no buildings, and are not compared further.
            if (i != 0 && i != played) {
                later.push_back(i);
                EXPECT_TRUE(got.levelTemplate.buildings.empty());
                continue;
            }
            EXPECT_EQ(got.GridSize, want.GridSize);
            EXPECT_EQ(got.TargetTime, want.TargetTime);
            EXPECT_EQ(got.levelTemplate.buildings.size(), want.levelTemplate.buildings.size());
            EXPECT_EQ(got.levelTemplate.layout.has_value(), want.levelTemplate.layout.has_value());
        }
        EXPECT_EQ(first.levelsLater, later);
        EXPECT_EQ(first.pool.tutorial.has_value(), all.pool.tutorial.has_value());
    }
}

// The game that reads its levels later (the web page) finds a bad level then, with the message a full load
// gives; a bad level that the first scene plays stops it at once.
TEST(ContentFirstLevels, TheGameChecksTheOtherLevelsWhenItLoadsThem) {
    const std::string good = Level([](json&) {});
    // A target time of -1 is below the lower limit of 0.02 seconds, so reading this level fails;
    // the pool still loads as long as the level is not read.
    const std::string bad = Level([](json& l) { l["targetTime"] = -1; });
    struct Case {
        const char* what;
        // Number 3 is index 2, the entry for c.json, so together with badThird the broken level is
        // the one to be played.
        int levelNumber;
        bool badThird;
    } cases[] = {
        {"good content", 1, false},
        {"a bad level played later", 1, true},
        {"a bad level played first", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir overlay;
        overlay.Write("pool.json", R"({"levels": ["levels/a.json", "levels/b.json", "levels/c.json"]})");
        overlay.Write("levels/a.json", good);
        // 20 instead of the base level's 12, so that entry 1 can be recognised after LoadLevels
        // and not confused with a copy of another level.
        overlay.Write("levels/b.json", Level([](json& l) { l["targetTime"] = 20; }));
        overlay.Write("levels/c.json", c.badThird ? bad : good);
        // The full load gives the message to compare with, or "loaded" when the third level is
        // good. Both late and early failures must use this same text.
        const std::string fullError = LoadError(kShipped, overlay.Path());
        app::GameSetup setup;
        setup.contentDir = kShipped;
        setup.overlayDir = overlay.Path();
        setup.initialPrefs = {{"Level", c.levelNumber}, {"Tutorial", 1}};
        setup.levelsLater = true;
        std::unique_ptr<app::Game> game;
        try {
            game = std::make_unique<app::Game>(setup);
        } catch (const data::ContentError& e) {
            // Reaching this handler is right for number 3 alone, where the broken level is also
            // the played one. With number 1 the constructor must succeed even though c is broken.
            EXPECT_EQ(c.levelNumber, 3) << "only the played level is read at the start";
            EXPECT_EQ(e.what(), fullError);
            continue;
        }
        EXPECT_EQ(game->LevelsLater(), 2u); // b and c
        if (c.badThird) {
            try {
                game->LoadLevels();
                // Reached only if LoadLevels returns normally. Without this line a loader that
                // overlooked the bad level would pass the test.
                ADD_FAILURE() << "the bad level was not found";
            } catch (const data::ContentError& e) {
                EXPECT_EQ(e.what(), fullError);
            }
            continue;
        }
        EXPECT_EQ(fullError, "loaded");
        game->LoadLevels();
        EXPECT_EQ(game->LevelsLater(), 0u);
        // The levels can be reached in two ways, through the pool pointer and through
        // content.pool. Both must show the newly read data, or a reader of one of them would go on
        // seeing the empty entry.
        const LevelPoolData& pool = *game->Assets().pool;
        ASSERT_EQ(pool.levelDatas.size(), 3u);
        EXPECT_EQ(pool.levelDatas[1].TargetTime, 20.0f);
        EXPECT_EQ(pool.levelDatas[1].levelTemplate.buildings.size(), 3u);
        EXPECT_EQ(game->Assets().content.pool.levelDatas[1].TargetTime, 20.0f);
    }
}

TEST(ContentOverlay, PoolAloneUsesShippedLevels) {
    TempDir overlay;
    // Listed in reverse, so the result shows that the pool's own order counts, not that of the
    // file names. Neither level is in the overlay, so both come from the shipped folder.
    overlay.Write("pool.json", R"({"levels": ["levels/02.json", "levels/01.json"]})");
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());
    ASSERT_EQ(content.pool.levelDatas.size(), 2u);
    EXPECT_EQ(content.pool.levelDatas[0].file, kShipped + "/levels/02.json");
    EXPECT_EQ(content.pool.levelDatas[1].file, kShipped + "/levels/01.json");
    EXPECT_FALSE(content.pool.tutorial.has_value());
    EXPECT_EQ(content.carTypes.size(), 4u);
    EXPECT_EQ(content.scene.File(), kShipped + "/scene.json");
}

// Each path is looked up in the overlay first, then in the shipped folder, whichever pool.json lists it.
TEST(ContentOverlay, OverlayFilesComeFirst) {
    TempDir overlay;
    overlay.Write("pool.json", R"({"levels": ["levels/custom.json", "levels/03.json"]})");
    overlay.Write("levels/custom.json", Level([](json&) {}));
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());
    ASSERT_EQ(content.pool.levelDatas.size(), 2u);
    EXPECT_EQ(content.pool.levelDatas[0].file, overlay.Path() + "/levels/custom.json");
    EXPECT_EQ(content.pool.levelDatas[0].GridSize, eng::Vec2i(5, 4));
    EXPECT_EQ(content.pool.levelDatas[1].file, kShipped + "/levels/03.json");

    // The shipped pool.json with one of its levels replaced in the overlay.
    TempDir shadow;
    // The shipped tutorial is still in use here and is checked against the first level's grid. Its
    // target stands at z = 7.5, which the base level's height of 4 would refuse, so the
    // replacement is enlarged to 9 by 10. The road number 33 is a marker by which the replaced
    // level is recognised.
    shadow.Write("levels/01.json", Level([](json& l) {
                     l["gridSize"] = {9, 10};
                     l["roadNumber"] = 33;
                 }));
    const size_t shippedCount = data::ContentLoader::Load(kShipped).pool.levelDatas.size();
    content = data::ContentLoader::Load(kShipped, shadow.Path());
    ASSERT_EQ(content.pool.levelDatas.size(), shippedCount);
    EXPECT_EQ(content.pool.levelDatas[0].file, shadow.Path() + "/levels/01.json");
    EXPECT_EQ(content.pool.levelDatas[0].RoadNumber, 33);
    EXPECT_EQ(content.pool.levelDatas[1].file, kShipped + "/levels/02.json");
    EXPECT_EQ(content.pool.tutorial->file, kShipped + "/levels/tutorial.json");
}

// An overlay's car types replace the shipped ones as a whole; levels are checked against them.
TEST(ContentOverlay, CarTypesAndSceneFromOverlay) {
    TempDir overlay;
    overlay.Write("pool.json", kPool);
    // Two types instead of four, so a merge with the shipped ones would show in the count. They
    // are the two the base level uses, which is why it still loads. The last pair of digits in
    // #ff000080 is the alpha: 80 is 128, giving 128 / 255. Capital digits are accepted too.
    overlay.Write("car_types.json", R"({"red": {"color": "#ff000080"}, "blue": {"color": "#0000FF"}})");
    overlay.Write("scene.json", R"({"camera": {"fov": 35}})");
    overlay.Write("levels/x.json", Level([](json&) {}));
    Content content = data::ContentLoader::Load(kShipped, overlay.Path());
    ASSERT_EQ(content.carTypes.size(), 2u);
    EXPECT_EQ(content.carTypes.at("red").color, eng::Color(1, 0, 0, 128 / 255.0f));
    EXPECT_EQ(content.carTypes.at("blue").color, eng::Color(0, 0, 1, 1));
    EXPECT_EQ(content.scene.Float("camera.fov"), 35.0f);
    // The shipped scene has this setting; the overlay's scene.json does not, and it replaces the
    // shipped file without being merged.
    EXPECT_FALSE(content.scene.Has("tutorial.arrayPoints"));

    // The second write replaces the file, leaving red alone. C is blue, so the unchanged level now
    // fails, and the list in the message holds the types of the overlay, not the shipped four.
    overlay.Write("car_types.json", R"({"red": {"color": "#ff0000"}})");
    EXPECT_EQ(LoadError(kShipped, overlay.Path()),
              overlay.Path() + R"(/levels/x.json: content.buildings[2].carType: expected a car type of )"
                               R"(car_types.json (red), found "blue")");
}

TEST(ContentColor, ParsesHexColours) {
    struct Case {
        const char* text;
        std::optional<eng::Color> expected;
    };
    // Accepted are # and then six or eight hexadecimal digits of either case. Short forms such as
    // #fff are refused, and so are seven digits, a missing #, a letter beyond f and a space.
    // #2f6fd680 is read in pairs as 47, 111, 214 and 128, the last one being the alpha.
    const Case cases[] = {
        {"#d8433b", eng::Color(216 / 255.0f, 67 / 255.0f, 59 / 255.0f, 1)},
        {"#FFFFFF", eng::Color(1, 1, 1, 1)},
        {"#00000000", eng::Color(0, 0, 0, 0)},
        {"#2f6fd680", eng::Color(47 / 255.0f, 111 / 255.0f, 214 / 255.0f, 128 / 255.0f)},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"#fff", std::nullopt},
        {"#12345", std::nullopt},
        {"#1234567", std::nullopt},
        {"d8433b00", std::nullopt},
        {"#d8433g", std::nullopt},
        {"# d8433b", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(data::ParseColor(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ContentDirections, NamesAndValues) {
    // The values match the order of the offsets table at the top and are what the loader stores in
    // roadDirection. Renumbering them would break both.
    const std::pair<const char*, int> table[] = {{"Up", 0},       {"Down", 1},      {"Right", 2},
                                                 {"Left", 3},     {"UpLeft", 4},    {"UpRight", 5},
                                                 {"DownLeft", 6}, {"DownRight", 7}, {"None", -1}};
    for (auto [name, value] : table) {
        EXPECT_EQ(data::DirectionFromName(name), value) << name;
        EXPECT_EQ(data::DirectionName(value), name);
    }
    // Names are matched with their capitals, and 8 and -2 are the first values outside the valid
    // -1 to 7. Unknown input gives an empty result in both directions of the conversion.
    EXPECT_FALSE(data::DirectionFromName("up").has_value());
    EXPECT_FALSE(data::DirectionFromName("").has_value());
    EXPECT_TRUE(data::DirectionName(8).empty());
    EXPECT_TRUE(data::DirectionName(-2).empty());
}

// Every heading faces its grid step (grid +y is world +z, yaw 0 faces +z, yaw 90 faces +x), and the opposite
// of a direction steps back.
TEST(ContentDirections, HeadingsAndOppositesFollowTheSteps) {
    for (int d = 0; d < 8; ++d) {
        const data::DirectionInfo& row = data::DirectionRow(d);
        // atan2 gets x first because yaw is measured from +z towards +x, not from +x as in
        // mathematics. Right (1, 0) gives 90. Left (-1, 0) gives -90, and adding 360 makes it 270,
        // as the table keeps headings from 0 up to 360.
        float want = std::atan2(static_cast<float>(row.offset.x), static_cast<float>(row.offset.y)) * 180.0f /
                     3.14159265f;
        if (want < 0) want += 360;
        EXPECT_NEAR(row.yaw, want, 1e-3f) << row.name;
        const data::DirectionInfo& back = data::DirectionRow(row.opposite);
        EXPECT_EQ(back.offset, (eng::Vec2i{-row.offset.x, -row.offset.y})) << row.name;
        EXPECT_EQ(back.opposite, d) << row.name;
    }
}

class SceneSettingsTest : public ::testing::Test {
protected:
    // The data holds deliberate oddities: x is a number in one list entry and a text in the other,
    // badCells has a cell with one coordinate, and one value is null. The file name is used as the
    // start of error messages.
    SceneSettings settings{json::parse(R"({
        "camera": {"fov": 50, "offset": [0, 12.5, -3], "pan": [1, 2]},
        "list": [{"x": 1}, {"x": "two"}],
        "cells": [[1, 2], [3, 4]],
        "badCells": [[1, 2], [3]],
        "texts": ["a", "b"],
        "color": "#2f6fd680",
        "flag": true,
        "nothing": null
    })"),
                           "content/scene.json"};

    // Runs the read and returns the message, so that failures can be compared as text. An
    // exception other than ContentError, such as the one for a malformed path, is passed on.
    std::string Error(const std::function<void()>& read) {
        try {
            read();
        } catch (const data::ContentError& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(SceneSettingsTest, ReadsTypedValuesByPath) {
    EXPECT_EQ(settings.Float("camera.fov"), 50.0f);
    // The same number serves as both types, since 50 is whole; 12.5 is refused as an integer in a
    // test below.
    EXPECT_EQ(settings.Int("camera.fov"), 50);
    EXPECT_EQ(settings.Vec3("camera.offset"), eng::Vec3(0, 12.5f, -3));
    EXPECT_EQ(settings.Vec2("camera.pan"), eng::Vec2(1, 2));
    EXPECT_EQ(settings.Int("list[0].x"), 1);
    EXPECT_EQ(settings.Cells("cells"), (std::vector<eng::Vec2i>{{1, 2}, {3, 4}}));
    EXPECT_EQ(settings.Strings("texts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(settings.String("texts[1]"), "b");
    EXPECT_EQ(settings.Color("color"), eng::Color(47 / 255.0f, 111 / 255.0f, 214 / 255.0f, 128 / 255.0f));
    EXPECT_TRUE(settings.Bool("flag"));

    EXPECT_TRUE(settings.Has("camera.fov"));
    EXPECT_TRUE(settings.Has("cells[1][0]"));
    EXPECT_FALSE(settings.Has("camera.zoom"));
    // Asking for a member of a number counts as absent and does not throw. An index one past the
    // end and a null value are treated the same way.
    EXPECT_FALSE(settings.Has("camera.fov.x"));
    EXPECT_FALSE(settings.Has("texts[2]"));
    EXPECT_FALSE(settings.Has("nothing"));
}

// The fallback stands in only for an absent value; a value of the wrong kind is still an error.
TEST_F(SceneSettingsTest, FallbacksOnlyForAbsentValues) {
    EXPECT_EQ(settings.FloatOr("camera.zoom", 2.5f), 2.5f);
    EXPECT_EQ(settings.FloatOr("nothing", 3), 3.0f);
    EXPECT_EQ(settings.FloatOr("camera.fov", 1), 50.0f);
    EXPECT_EQ(settings.IntOr("missing.deep[3].value", 7), 7);
    EXPECT_EQ(settings.StringOr("texts[5]", "z"), "z");
    EXPECT_EQ(settings.ColorOr("none", eng::Color::White()), eng::Color::White());
    EXPECT_EQ(settings.Vec3Or("none", eng::Vec3(1, 2, 3)), eng::Vec3(1, 2, 3));
    EXPECT_EQ(settings.CellsOr("none", {{4, 7}}), (std::vector<eng::Vec2i>{{4, 7}}));
    EXPECT_EQ(settings.StringsOr("texts", {}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Error([&] { settings.IntOr("list[1].x", 0); }),
              R"(content/scene.json: list[1].x: expected an integer, found "two")");
}

TEST_F(SceneSettingsTest, MissingOrMistypedValuesNameThePath) {
    // The message names the deepest part that is wrong: texts read as a Vec2 has the right length
    // of two, so the error is at texts[0], while camera.pan read as a Vec3 has the wrong length
    // and is reported as a whole. A missing value is "nothing" and an explicit null is "null",
    // though Has treats both as absent.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { settings.Float("camera.zoom"); }, "camera.zoom: expected a number, found nothing"},
        {[&] { settings.Float("nothing"); }, "nothing: expected a number, found null"},
        {[&] { settings.String("camera"); }, "camera: expected a text, found an object"},
        {[&] { settings.Int("camera.offset[1]"); }, "camera.offset[1]: expected an integer, found 12.5"},
        {[&] { settings.Vec3("camera.pan"); },
         "camera.pan: expected [x, y, z] (three numbers), found an array of 2 values"},
        {[&] { settings.Vec2("camera.fov"); }, "camera.fov: expected [x, y] (two numbers), found 50"},
        {[&] { settings.Vec2("texts"); }, R"(texts[0]: expected a number, found "a")"},
        {[&] { settings.Cells("badCells"); },
         "badCells[1]: expected a cell [x, y] (two integers), found an array of 1 value"},
        {[&] { settings.Cells("texts"); }, R"(texts[0]: expected a cell [x, y] (two integers), found "a")"},
        {[&] { settings.Strings("cells"); }, "cells[0]: expected a text, found an array of 2 values"},
        {[&] { settings.Color("texts[0]"); },
         R"(texts[0]: expected a colour "#rrggbb" or "#rrggbbaa", found "a")"},
        {[&] { settings.Bool("camera.fov"); }, "camera.fov: expected true or false, found 50"},
    };
    for (const auto& [read, expected] : cases) EXPECT_EQ(Error(read), "content/scene.json: " + expected);
}

TEST_F(SceneSettingsTest, MalformedPathsAreProgrammingErrors) {
    // A bad path is a mistake in the calling code, so it throws std::invalid_argument instead of a
    // ContentError about the file. Has throws too, instead of answering false, or a typing mistake
    // would look like an absent setting. The rows cover an empty path, empty names, unclosed or
    // empty brackets, an index that is no number and text directly after a bracket.
    for (const char* path : {"", "a..b", "a.", ".a", "a[", "a[]", "a[x]", "a[1]b"})
        EXPECT_THROW(settings.Has(path), std::invalid_argument) << path;
}

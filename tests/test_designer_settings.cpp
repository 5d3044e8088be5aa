/*
 * Holds the scene's settings to one table: which JSON is refused and with what message, what a
 * left-out key yields, and what components hold before a scene reaches them. Literal JSON is
 * wrapped as scene settings, then either validated, with a refusal turned into its message text,
 * or read through the typed readers by dotted key. Reading an empty scene yields the table's
 * defaults, which the component members are then compared with. The tests share no mutable state,
 * so their order does not matter; two of them also read files from disk, the shipped content and
 * the designers' page.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/BoardCamera.h"
#include "app/DesignerSettings.h"
#include "app/Game.h"
#include "data/ContentError.h"
#include "data/ContentLoader.h"
#include "flow/CoinFlight.h"
#include "flow/CoinManager.h"
#include "flow/TimeBarFlash.h"
#include "flow/UIController.h"
#include "grid/GridManager.h"
#include "grid/GridVisual.h"
#include "grid/SwitchPanel.h"
#include "roads/HintController.h"
#include "tests/TestSupport.h"
#include "traffic/TutorialPanel.h"

namespace {

using nlohmann::json;
namespace settings = app::settings;

SceneSettings Scene(const char* text) {
    // The path serves as the label that opens each expected refusal message, so the cases below
    // depend on this exact text.
    return SceneSettings(json::parse(text), "content/scene.json");
}

// The message Validate refuses `text` with, or empty when it accepts it.
std::string Refusal(const char* text) {
    try {
        // Malformed JSON raises the library's own parse error, which the handler does not catch,
        // so a typing slip in a case fails the test instead of passing for a refusal.
        settings::Validate(Scene(text));
    } catch (const data::ContentError& e) {
        return e.what();
    }
    return "";
}

TEST(DesignerSettings, RefusesUnknownKeysAndValuesOutOfRangeNamingFileAndKey) {
    struct Case {
        const char* scene;
        const char* message;
    };
    // Each scene holds a single fault, so the cases do not depend on which fault is reported
    // first. A near miss such as fvo gets a suggestion, while topReserve, close to no key, gets
    // the list of its section's keys.
    const Case cases[] = {
        {R"({"camera": {"fvo": 30}})", "content/scene.json: camera.fvo: unknown key (did you mean fov?)"},
        {R"({"camra": {"fov": 30}})", "content/scene.json: camra: unknown key (did you mean camera?)"},
        {R"({"uiController": {"winColour": "#000000"}})",
         "content/scene.json: uiController.winColour: unknown key (did you mean winColor?)"},
        // Keys the scene no longer reads are refused too.
        {R"({"camera": {"topReserve": 0.1}})",
         "content/scene.json: camera.topReserve: unknown key; expected one of fov, pitch, margin"},
        {R"({"camera": 3})", "content/scene.json: camera: expected an object of settings"},
        {R"({"camera": {"fov": 200}})",
         "content/scene.json: camera.fov: expected a number from 5 to 150, found 200"},
        {R"({"gridManager": {"cellSize": 0}})",
         "content/scene.json: gridManager.cellSize: expected a number from 0.1 to 10, found 0"},
        {R"({"hint": {"price": -1}})",
         "content/scene.json: hint.price: expected an integer from 0 to 1000, found -1"},
        {R"({"coinManager": {"levelCoins": -5}})",
         "content/scene.json: coinManager.levelCoins: expected an integer from 0 to 2147483647, found -5"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.scene), c.message) << c.scene;
    // Bounds are inclusive: 150 is the top of the fov range and 0 the bottom of the price range.
    EXPECT_EQ(Refusal(R"({"camera": {"fov": 150, "pitch": 10}, "hint": {"price": 0}})"), "");
}

TEST(DesignerSettings, MissingKeysTakeTheirDefaults) {
    const SceneSettings empty = Scene("{}");
    EXPECT_EQ(Refusal("{}"), "");
    EXPECT_EQ(settings::Number(empty, "camera.fov"), 50.0f);
    // The comparison is exact, so the reader must return the float nearest 0.3; the double 0.3
    // would not equal it.
    EXPECT_EQ(settings::Number(empty, "camera.margin"), 0.3f);
    EXPECT_EQ(settings::Number(empty, "uiController.panelClosedXPosition"), 1536.0f);
    EXPECT_EQ(settings::Integer(empty, "coinManager.levelCoins"), 10);
    EXPECT_EQ(settings::Integer(empty, "hint.price"), 5);
    // The default is a list of one cell, (4, 3). The outer parentheses keep the commas within the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(settings::Cells(empty, "tutorial.moveArray"), (std::vector<eng::Vec2i>{{4, 3}}));
    EXPECT_TRUE(settings::Texts(empty, "uiController.tutorialTexts").empty());
    // A value given wins over the default.
    EXPECT_EQ(settings::Number(Scene(R"({"camera": {"fov": 12}})"), "camera.fov"), 12.0f);
}

TEST(DesignerSettings, ReadingAKeyOutsideTheTableFailsLoudly) {
    const SceneSettings empty = Scene("{}");
    // Asking for an unknown key is a mistake in the program, not in the content, so it throws even
    // though the scene itself is valid.
    EXPECT_THROW((void)settings::Number(empty, "camera.topReserve"), std::logic_error);
    EXPECT_THROW((void)settings::Color(empty, "camera.fov"),
                 std::logic_error); // another kind than the table's
    // The shipped scene is within the table.
    EXPECT_NO_THROW(settings::Validate(data::ContentLoader::Load(app::DefaultContentDir()).scene));
}

// A component made without the scene starts from the value the scene takes for a key the file leaves out.
TEST(DesignerSettings, ComponentsStartFromTheDefaultsTheSceneTakes) {
    const SceneSettings empty = Scene("{}");
    // The empty scene forces the table's default, so changing a default in the table or in a
    // component alone fails the comparison.
    auto number = [&](const char* key) { return settings::Number(empty, key); };
    auto color = [&](const char* key) { return settings::Color(empty, key); };
    const Controllers::UIController ui;
    EXPECT_EQ(ui.winColor, color("uiController.winColor"));
    EXPECT_EQ(ui.winShadowColor, color("uiController.winShadowColor"));
    EXPECT_EQ(ui.failColor, color("uiController.failColor"));
    EXPECT_EQ(ui.failShadowColor, color("uiController.failShadowColor"));
    EXPECT_EQ(ui.panelAnimationDuration, number("uiController.panelAnimationDuration"));
    EXPECT_EQ(ui.panelClosedXPosition, number("uiController.panelClosedXPosition"));
    EXPECT_EQ(ui.panelOpenedXPosition, number("uiController.panelOpenedXPosition"));
    const GridManager grid;
    EXPECT_EQ(grid._cellSize, number("gridManager.cellSize"));
    EXPECT_EQ(grid._controlDistance, number("gridManager.controlDistance"));
    const GridVisual lines;
    EXPECT_EQ(lines._buildGridColor, color("gridVisual.buildGridColor"));
    EXPECT_EQ(lines._destroyGridColor, color("gridVisual.destroyGridColor"));
    const SwitchPanel modeSwitch;
    EXPECT_EQ(modeSwitch._activeColor, color("switchPanel.activeColor"));
    EXPECT_EQ(modeSwitch.deActiveColor, color("switchPanel.deActiveColor"));
    EXPECT_EQ(Controllers::TimeBarFlash{}.flashColor, color("timeBarFlash.flashColor"));
    EXPECT_EQ(Managers::CoinManager{}.levelCoins, settings::Integer(empty, "coinManager.levelCoins"));
    const Controllers::CoinFlight flight;
    EXPECT_EQ(flight.flightDuration, number("coinFlight.flightDuration"));
    EXPECT_EQ(flight.launchInterval, number("coinFlight.launchInterval"));
    EXPECT_EQ(HintController{}.price, settings::Integer(empty, "hint.price"));
    const TutorialPanel tutorial;
    EXPECT_EQ(tutorial._arrayPoints, settings::Cells(empty, "tutorial.arrayPoints"));
    EXPECT_EQ(tutorial._moveArray, settings::Cells(empty, "tutorial.moveArray"));
    const app::BoardCamera camera;
    EXPECT_EQ(camera.pitch, number("camera.pitch"));
    EXPECT_EQ(camera.margin, number("camera.margin"));
}

// The designers' page lists every setting of the table.
TEST(DesignerSettings, TheContentPageListsEverySetting) {
    const std::string page = testsupport::ReadText(std::string(ROADLINK_SOURCE_DIR) + "/docs/content.md");
    // Stops here on an empty page, which would otherwise fail once for each setting.
    ASSERT_FALSE(page.empty());
    // The key must fill a whole table cell, with its backticks and bars; a mention in prose or
    // inside a longer key does not count.
    for (const settings::Setting& setting : settings::Table())
        EXPECT_NE(page.find("| `" + std::string(setting.key) + "` |"), std::string::npos) << setting.key;
}

} // namespace

/*
 * Reads typed values from the scene settings, with one table deciding the kind, default and limits
 * of a key. A reader such as Number first asks Require for the key's row, then takes the file's
 * value or the default, and hands numbers to CheckRange. Validate works in both directions: it
 * walks the file to refuse names the table lacks, then walks the table and calls the same readers,
 * so checking and reading can't disagree. Mistakes in the calling code raise std::logic_error,
 * while mistakes in the file go through data::Raise with the file and key.
 */
#include "app/DesignerSettings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "data/ContentError.h"
#include "data/NearestName.h"
#include "data/SceneDefaults.h"

namespace app::settings {

namespace {

// These builders fill Setting by position, so they depend on the order of its fields. Fields that
// a kind doesn't use are left zero or empty.
Setting Num(const char* key, double fallback, double min, double max, const char* meaning) {
    return {key, Kind::Number, fallback, {}, {}, min, max, meaning};
}
// The default is kept as a double, which holds a 32-bit int exactly, so the cast back in Integer
// loses nothing.
Setting Int(const char* key, int fallback, double min, double max, const char* meaning) {
    return {key, Kind::Integer, static_cast<double>(fallback), {}, {}, min, max, meaning};
}
// The zero limits mean nothing for colours, cells and texts: their readers don't call CheckRange.
Setting Col(const char* key, eng::Color fallback, const char* meaning) {
    return {key, Kind::Color, 0, fallback, {}, 0, 0, meaning};
}
Setting CellList(const char* key, std::vector<eng::Vec2i> fallback, const char* meaning) {
    return {key, Kind::Cells, 0, {}, std::move(fallback), 0, 0, meaning};
}
Setting TextList(const char* key, const char* meaning) {
    return {key, Kind::Texts, 0, {}, {}, 0, 0, meaning};
}

// Ranges keep every value from making the scene divide by zero or turn a huge number into an integer.
namespace d = data::defaults;

// Validate splits a key at its first dot, so a row needs the form "section.name". Find returns the
// first match, so a second row with the same key would have no effect on reading. The order of
// rows is also the order in which error messages list the known names.
const std::vector<Setting> kTable = {
    Num("camera.fov", d::camera::fov, 5, 150, "vertical field of view, in degrees"),
    Num("camera.pitch", d::camera::pitch, 10, 90, "the camera's downward tilt, in degrees"),
    Num("camera.margin", d::camera::margin, 0, 20, "free space around the board, in world units"),
    Num("building.colliderHeight", d::building::colliderHeight, 0.001, 5, "height of a building's touch box"),
    Int("coinManager.levelCoins", d::coinManager::levelCoins, 0, INT_MAX,
        "coins a won level awards when the level names none"),
    Num("coinFlight.flightDuration", d::coinFlight::flightDuration, 0, 10,
        "seconds a coin takes to fly to the counter"),
    Num("coinFlight.launchInterval", d::coinFlight::launchInterval, 0, 10,
        "seconds between two flying coins"),
    Int("hint.price", d::hint::price, 0, 1000, "coins a hint costs"),
    Num("gridManager.cellSize", d::gridManager::cellSize, 0.1, 10, "edge of a grid cell, in world units"),
    Num("gridManager.controlDistance", d::gridManager::controlDistance, 0, 10,
        "how near a cell's centre a drag must pass, in cells"),
    Col("gridVisual.buildGridColor", d::gridVisual::buildGridColor, "grid lines while laying roads"),
    Col("gridVisual.destroyGridColor", d::gridVisual::destroyGridColor, "grid lines while erasing"),
    Col("switchPanel.activeColor", d::switchPanel::activeColor, "the chosen tool's icon"),
    Col("switchPanel.deActiveColor", d::switchPanel::deActiveColor, "the other tool's icon"),
    Col("timeBarFlash.flashColor", d::timeBarFlash::flashColor,
        "the time bar's flash when a crash resets it"),
    CellList("tutorial.arrayPoints", {}, "cells that must all hold road to end the tutorial's drawing step"),
    CellList("tutorial.moveArray", {d::tutorial::moveArray.begin(), d::tutorial::moveArray.end()},
             "cells the hand visits in the tutorial's drawing step"),
    Col("uiController.winColor", d::uiController::winColor, "the won level's panel"),
    Col("uiController.winShadowColor", d::uiController::winShadowColor, "the won level's panel shadow"),
    Col("uiController.failColor", d::uiController::failColor, "the failed level's panel"),
    Col("uiController.failShadowColor", d::uiController::failShadowColor, "the failed level's panel shadow"),
    Num("uiController.panelAnimationDuration", d::uiController::panelAnimationDuration, 0, 60,
        "seconds a level-end panel takes to slide"),
    Num("uiController.panelClosedXPosition", d::uiController::panelClosedXPosition, -1e5, 1e5,
        "a closed panel's x, in layout pixels"),
    Num("uiController.panelOpenedXPosition", d::uiController::panelOpenedXPosition, -1e5, 1e5,
        "an open panel's x, in layout pixels"),
    TextList("uiController.tutorialTexts", "the text of each tutorial step, in order"),
};

// The reference points into the constant table and stays valid after the call. Both failures here
// mean that the caller's key or kind is wrong, whatever the file holds: asking Integer for
// "camera.fov", a Number, throws even if the file has a whole number there.
const Setting& Require(std::string_view key, Kind kind) {
    const Setting* setting = Find(key);
    if (setting == nullptr)
        throw std::logic_error("scene setting \"" + std::string(key) +
                               "\" is not in the table of designer settings");
    if (setting->kind != kind)
        throw std::logic_error("scene setting \"" + std::string(key) +
                               "\" is read as another kind than its table's");
    return *setting;
}

// A number as a stream shows it by default (six significant digits).
std::string Shown(double value) {
    // Six significant digits with sign and exponent fit well within 32 characters. 0.001 is shown
    // as "0.001" and 1000000 as "1e+06".
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The value is compared as a double, after any rounding to float. A minimum of 0.1 accepts 0.1f,
// which is about 0.1000000015, but a minimum of 0.7 would refuse 0.7f, about 0.69999999, so try a
// new fractional limit at its own edge.
template <typename T>
void CheckRange(const SceneSettings& s, const Setting& setting, T value) {
    // Written as a test for being inside the range, so a NaN, which fails both comparisons, is
    // refused as well.
    if (value >= setting.min && value <= setting.max) return;
    std::string expected;
    // Integer limits are printed in full: Shown would turn the upper limit of levelCoins,
    // 2147483647, into 2.14748e+09.
    if (setting.kind == Kind::Integer) {
        expected = "expected an integer from " + std::to_string(static_cast<long long>(setting.min)) +
                   " to " + std::to_string(static_cast<long long>(setting.max));
    } else {
        expected = "expected a number from " + Shown(setting.min) + " to " + Shown(setting.max);
    }
    if constexpr (std::is_integral_v<T>)
        expected += ", found " + std::to_string(value);
    else
        expected += ", found " + Shown(value);
    data::Raise(s.File(), setting.key, expected);
}

// Offers one suggestion when NearestName finds a close name, and otherwise lists the known ones,
// separated by commas. Validate uses it for sections and for the names inside a section.
std::string UnknownKey(std::string_view word, const std::vector<std::string>& known) {
    std::string nearest = data::NearestName(word, known);
    if (!nearest.empty()) return "unknown key (did you mean " + nearest + "?)";
    std::string text = "unknown key; expected one of ";
    for (std::size_t i = 0; i < known.size(); ++i) text += (i == 0 ? "" : ", ") + known[i];
    return text;
}

} // namespace

const std::vector<Setting>& Table() {
    return kTable;
}

const Setting* Find(std::string_view key) {
    for (const Setting& setting : kTable)
        if (key == setting.key) return &setting;
    return nullptr;
}

// The range check also covers the default, so a default outside its own row's limits fails even
// when the file leaves the key out.
float Number(const SceneSettings& s, std::string_view key) {
    const Setting& setting = Require(key, Kind::Number);
    float value = s.FloatOr(key, static_cast<float>(setting.number));
    CheckRange(s, setting, value);
    return value;
}

int Integer(const SceneSettings& s, std::string_view key) {
    const Setting& setting = Require(key, Kind::Integer);
    int value = s.IntOr(key, static_cast<int>(setting.number));
    CheckRange(s, setting, value);
    return value;
}

// Require runs whether or not the file has the key, so a misspelt key in the calling code shows up
// at the first read.
eng::Color Color(const SceneSettings& s, std::string_view key) {
    return s.ColorOr(key, Require(key, Kind::Color).color);
}

std::vector<eng::Vec2i> Cells(const SceneSettings& s, std::string_view key) {
    return s.CellsOr(key, Require(key, Kind::Cells).cells);
}

std::vector<std::string> Texts(const SceneSettings& s, std::string_view key) {
    // Called for its checks alone; the row has no default to offer, and a missing key gives an
    // empty list.
    Require(key, Kind::Texts);
    return s.StringsOr(key, {});
}

// Unknown names are refused before values are read. A misspelt key would otherwise go unnoticed,
// because its setting would quietly take the default.
void Validate(const SceneSettings& s) {
    std::vector<std::string> sections;
    for (const Setting& setting : kTable) {
        // "camera.fov" gives "camera". Several rows share a section, so it is added once; repeats
        // would show up in the list that UnknownKey prints.
        std::string section(std::string_view(setting.key).substr(0, std::string_view(setting.key).find('.')));
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            sections.push_back(section);
    }
    for (const auto& [section, members] : s.Root().items()) {
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            data::Raise(s.File(), section, UnknownKey(section, sections));
        // Must come before the loop over members: items() on an array hands out indices as names,
        // and the complaint would then be about an unknown key "0".
        if (!members.is_object()) data::Raise(s.File(), section, "expected an object of settings");
        // Holds the bare names of this section, "fov" for "camera.fov", because the file nests
        // them under the section and suggestions are compared with the name alone.
        std::vector<std::string> names;
        for (const Setting& setting : kTable) {
            std::string_view key(setting.key);
            if (key.substr(0, key.find('.')) == section) names.emplace_back(key.substr(key.find('.') + 1));
        }
        for (const auto& [name, value] : members.items()) {
            (void)value;
            if (std::find(names.begin(), names.end(), name) == names.end())
                data::Raise(s.File(), section + "." + name, UnknownKey(name, names));
        }
    }
    // The values are thrown away; what counts is that a reader throws on a bad one. Keys absent
    // from the file are read too, which puts the defaults through the same checks.
    for (const Setting& setting : kTable) {
        // A new Kind needs its own case here, or its settings would pass without being read.
        switch (setting.kind) {
        case Kind::Number:
            (void)Number(s, setting.key);
            break;
        case Kind::Integer:
            (void)Integer(s, setting.key);
            break;
        case Kind::Color:
            (void)Color(s, setting.key);
            break;
        case Kind::Cells:
            (void)Cells(s, setting.key);
            break;
        case Kind::Texts:
            (void)Texts(s, setting.key);
            break;
        }
    }
}

} // namespace app::settings

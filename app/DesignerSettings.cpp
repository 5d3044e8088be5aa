#include "app/DesignerSettings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "app/Look.h"
#include "data/ContentError.h"
#include "data/NearestName.h"

namespace app::settings {

namespace {

Setting Num(const char* key, double fallback, double min, double max, const char* meaning) {
    return {key, Kind::Number, fallback, {}, {}, min, max, meaning};
}
Setting Int(const char* key, int fallback, double min, double max, const char* meaning) {
    return {key, Kind::Integer, static_cast<double>(fallback), {}, {}, min, max, meaning};
}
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
const std::vector<Setting> kTable = {
    Num("camera.fov", 50, 5, 150, "vertical field of view, in degrees"),
    Num("camera.pitch", 62, 10, 90, "the camera's downward tilt, in degrees"),
    Num("camera.margin", 0.3, 0, 20, "free space around the board, in world units"),
    Num("building.colliderHeight", 0.05, 0.001, 5, "height of a building's touch box"),
    Int("coinManager.levelCoins", 10, 0, INT_MAX, "coins a won level awards when the level names none"),
    Num("coinFlight.flightDuration", 0.6, 0, 10, "seconds a coin takes to fly to the counter"),
    Num("coinFlight.launchInterval", 0.08, 0, 10, "seconds between two flying coins"),
    Int("hint.price", 5, 0, 1000, "coins a hint costs"),
    Num("gridManager.cellSize", 1, 0.1, 10, "edge of a grid cell, in world units"),
    Num("gridManager.controlDistance", 0.45, 0, 10, "how near a cell's centre a drag must pass, in cells"),
    Col("gridVisual.buildGridColor", look::kGridBuild, "grid lines while laying roads"),
    Col("gridVisual.destroyGridColor", look::kGridDestroy, "grid lines while erasing"),
    Col("switchPanel.activeColor", look::kIconActive, "the chosen tool's icon"),
    Col("switchPanel.deActiveColor", look::kIconInactive, "the other tool's icon"),
    Col("timeBarFlash.flashColor", look::kBarFlash, "the time bar's flash when a crash resets it"),
    CellList("tutorial.arrayPoints", {}, "cells that must all hold road to end the tutorial's drawing step"),
    CellList("tutorial.moveArray", {{4, 3}}, "cells the hand visits in the tutorial's drawing step"),
    Col("uiController.winColor", look::kWin, "the won level's panel"),
    Col("uiController.winShadowColor", look::kWinShadow, "the won level's panel shadow"),
    Col("uiController.failColor", look::kFail, "the failed level's panel"),
    Col("uiController.failShadowColor", look::kFailShadow, "the failed level's panel shadow"),
    Num("uiController.panelAnimationDuration", 0.5, 0, 60, "seconds a level-end panel takes to slide"),
    Num("uiController.panelClosedXPosition", 1536, -1e5, 1e5, "a closed panel's x, in layout pixels"),
    Num("uiController.panelOpenedXPosition", 0, -1e5, 1e5, "an open panel's x, in layout pixels"),
    TextList("uiController.tutorialTexts", "the text of each tutorial step, in order"),
};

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
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

template <typename T>
void CheckRange(const SceneSettings& s, const Setting& setting, T value) {
    if (value >= setting.min && value <= setting.max) return;
    std::string expected;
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

eng::Color Color(const SceneSettings& s, std::string_view key) {
    return s.ColorOr(key, Require(key, Kind::Color).color);
}

std::vector<eng::Vec2i> Cells(const SceneSettings& s, std::string_view key) {
    return s.CellsOr(key, Require(key, Kind::Cells).cells);
}

std::vector<std::string> Texts(const SceneSettings& s, std::string_view key) {
    Require(key, Kind::Texts);
    return s.StringsOr(key, {});
}

void Validate(const SceneSettings& s) {
    std::vector<std::string> sections;
    for (const Setting& setting : kTable) {
        std::string section(std::string_view(setting.key).substr(0, std::string_view(setting.key).find('.')));
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            sections.push_back(section);
    }
    for (const auto& [section, members] : s.Root().items()) {
        if (std::find(sections.begin(), sections.end(), section) == sections.end())
            data::Raise(s.File(), section, UnknownKey(section, sections));
        if (!members.is_object()) data::Raise(s.File(), section, "expected an object of settings");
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
    for (const Setting& setting : kTable) {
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

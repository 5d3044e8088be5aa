// The designer settings of content/scene.json, one line each in the table of DesignerSettings.cpp: its key,
// kind, default (taken from data/SceneDefaults.h, which the components start from too), range and meaning.
// The scene reads every value through the functions here, and Validate checks the whole file against the
// table before the scene starts: an unknown key, a value of the wrong kind or one outside its range is
// refused with one message naming the file and the key. Adding a setting is one line in the table and its
// default in data/SceneDefaults.h.
#pragma once

#include <string_view>
#include <vector>

#include "data/SceneSettings.h"
#include "engine/Math.h"

namespace app::settings {

enum class Kind { Number, Integer, Color, Cells, Texts };

struct Setting {
    const char* key; // "section.name"
    Kind kind;
    double number;                 // the default of a Number or an Integer
    eng::Color color;              // the default of a Color
    std::vector<eng::Vec2i> cells; // the default of Cells (Texts default to none)
    double min, max;               // the inclusive range of a Number or an Integer
    const char* meaning;
};

// Every setting, in the order the documentation lists them.
const std::vector<Setting>& Table();

// The setting with `key`, or null.
const Setting* Find(std::string_view key);

// The value of `key`, or its default when the file leaves it out. A value of the wrong kind or out of range
// throws data::ContentError. A key missing from the table, or read as another kind, throws std::logic_error:
// every key the scene reads is in the table.
float Number(const SceneSettings& s, std::string_view key);
int Integer(const SceneSettings& s, std::string_view key);
eng::Color Color(const SceneSettings& s, std::string_view key);
std::vector<eng::Vec2i> Cells(const SceneSettings& s, std::string_view key);
std::vector<std::string> Texts(const SceneSettings& s, std::string_view key);

// Refuses a key of the file that is not in the table (suggesting the nearest known one), then reads every
// setting once, so that a bad value stops the program before the scene starts.
void Validate(const SceneSettings& s);

} // namespace app::settings

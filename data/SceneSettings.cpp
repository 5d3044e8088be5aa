/*
 * Reads typed values out of a JSON tree by textual path. Each typed read has Find walk the tree to
 * a node or null, then wraps the result with the file name and the full path in a data::JsonValue,
 * which does the checking and the failing. The fallback readers ask Has first and call the plain
 * reader when it says yes. The tree is constant and shared by copies of the settings, so the
 * pointers Find returns stay valid during a read.
 */
#include "data/SceneSettings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "data/ColorText.h"
#include "data/JsonValue.h"

namespace {

constexpr std::string_view kNumber = "a number";
constexpr std::string_view kInteger = "an integer";
constexpr std::string_view kBool = "true or false";
constexpr std::string_view kText = "a text";
constexpr std::string_view kVec2 = "[x, y] (two numbers)";
constexpr std::string_view kVec3 = "[x, y, z] (three numbers)";
constexpr std::string_view kCells = "an array of cells [x, y]";
constexpr std::string_view kCell = "a cell [x, y] (two integers)";
constexpr std::string_view kTexts = "an array of texts";

// Reads `count` numbers of a fixed-length array.
void ReadNumbers(const data::JsonValue& value, std::string_view expected, std::size_t count, float* out) {
    // A wrong count is blamed on the whole array, a bad element on that element's own path. The
    // caller's out must have room for count floats.
    if (value.RequireArray(expected) != count) value.Fail(expected);
    for (std::size_t i = 0; i < count; ++i) out[i] = value[i].Float(kNumber);
}

} // namespace

SceneSettings::SceneSettings()
    : _root(std::make_shared<const nlohmann::json>(nlohmann::json::object())), _file("scene.json") {}

// Copies the tree, so the caller's JSON need not outlive the settings.
SceneSettings::SceneSettings(const nlohmann::json& root, std::string file)
    : _root(std::make_shared<const nlohmann::json>(root)), _file(std::move(file)) {}

// A path is keys joined by dots, each key followed by zero or more [index] parts, and it must
// start with a key. For "tutorial.moveArray[0]" node moves from the root to the tutorial member,
// then to its moveArray, then to element 0. Paths such as "a..b", "a.", "a[]" and "a[0]b" are
// malformed.
const nlohmann::json* SceneSettings::Find(std::string_view path) const {
    const nlohmann::json* node = _root.get();
    std::size_t i = 0;
    auto bad = [&]() {
        throw std::invalid_argument("malformed settings path \"" + std::string(path) + "\"");
    };
    if (path.empty()) bad();
    while (i < path.size()) {
        std::size_t end = path.find_first_of(".[", i);
        if (end == std::string_view::npos) end = path.size();
        if (end == i) bad();
        std::string_view key = path.substr(i, end - i);
        // Once a step finds nothing, node stays null but the scan goes on to the end, so a
        // malformed path throws whatever the file holds.
        if (node != nullptr) {
            if (node->is_object()) {
                auto it = node->find(key);
                node = it == node->end() ? nullptr : &*it;
            } else {
                node = nullptr;
            }
        }
        i = end;
        while (i < path.size() && path[i] == '[') {
            std::size_t close = path.find(']', i);
            if (close == std::string_view::npos || close == i + 1) bad();
            std::size_t index = 0;
            for (std::size_t k = i + 1; k < close; ++k) {
                if (path[k] < '0' || path[k] > '9') bad();
                index = index * 10 + static_cast<std::size_t>(path[k] - '0');
            }
            // An index past the end, or one applied to something that is not an array, makes the
            // value missing rather than the path malformed.
            if (node != nullptr) node = node->is_array() && index < node->size() ? &(*node)[index] : nullptr;
            i = close + 1;
        }
        if (i < path.size()) {
            if (path[i] != '.' || i + 1 == path.size()) bad();
            ++i;
        }
    }
    return node;
}

bool SceneSettings::Has(std::string_view path) const {
    const nlohmann::json* value = Find(path);
    return value != nullptr && !value->is_null();
}

// A missing value arrives as null and fails inside the typed read, under the path given here. The
// other plain readers rely on the same behaviour.
float SceneSettings::Float(std::string_view path) const {
    return data::JsonValue(Find(path), _file, std::string(path)).Float(kNumber);
}

int SceneSettings::Int(std::string_view path) const {
    return data::JsonValue(Find(path), _file, std::string(path)).Int(kInteger);
}

bool SceneSettings::Bool(std::string_view path) const {
    return data::JsonValue(Find(path), _file, std::string(path)).Bool(kBool);
}

std::string SceneSettings::String(std::string_view path) const {
    return data::JsonValue(Find(path), _file, std::string(path)).String(kText);
}

eng::Color SceneSettings::Color(std::string_view path) const {
    data::JsonValue value(Find(path), _file, std::string(path));
    // Two failures share one expectation text: String refuses a value that is not a text, and the
    // next line refuses a text that ParseColor does not accept.
    auto color = data::ParseColor(value.String(data::kColorExpectation));
    if (!color) value.Fail(data::kColorExpectation);
    return *color;
}

eng::Vec2 SceneSettings::Vec2(std::string_view path) const {
    float v[2];
    ReadNumbers(data::JsonValue(Find(path), _file, std::string(path)), kVec2, 2, v);
    return {v[0], v[1]};
}

eng::Vec3 SceneSettings::Vec3(std::string_view path) const {
    float v[3];
    ReadNumbers(data::JsonValue(Find(path), _file, std::string(path)), kVec3, 3, v);
    return {v[0], v[1], v[2]};
}

// An empty array gives no cells. One bad cell fails the entire read, as nothing is returned before
// the loop ends.
std::vector<eng::Vec2i> SceneSettings::Cells(std::string_view path) const {
    data::JsonValue value(Find(path), _file, std::string(path));
    std::size_t count = value.RequireArray(kCells);
    std::vector<eng::Vec2i> cells;
    cells.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        data::JsonValue cell = value[i];
        if (cell.RequireArray(kCell) != 2) cell.Fail(kCell);
        cells.emplace_back(cell[0].Int(kInteger), cell[1].Int(kInteger));
    }
    return cells;
}

std::vector<std::string> SceneSettings::Strings(std::string_view path) const {
    data::JsonValue value(Find(path), _file, std::string(path));
    std::size_t count = value.RequireArray(kTexts);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) texts.push_back(value[i].String(kText));
    return texts;
}

// Asking Has first, rather than catching an error from Float, keeps the fallback from hiding a
// value of the wrong kind. A malformed path already throws in Has.
float SceneSettings::FloatOr(std::string_view path, float fallback) const {
    return Has(path) ? Float(path) : fallback;
}

int SceneSettings::IntOr(std::string_view path, int fallback) const {
    return Has(path) ? Int(path) : fallback;
}

bool SceneSettings::BoolOr(std::string_view path, bool fallback) const {
    return Has(path) ? Bool(path) : fallback;
}

std::string SceneSettings::StringOr(std::string_view path, std::string fallback) const {
    return Has(path) ? String(path) : fallback;
}

eng::Color SceneSettings::ColorOr(std::string_view path, eng::Color fallback) const {
    return Has(path) ? Color(path) : fallback;
}

eng::Vec2 SceneSettings::Vec2Or(std::string_view path, eng::Vec2 fallback) const {
    return Has(path) ? Vec2(path) : fallback;
}

eng::Vec3 SceneSettings::Vec3Or(std::string_view path, eng::Vec3 fallback) const {
    return Has(path) ? Vec3(path) : fallback;
}

std::vector<eng::Vec2i> SceneSettings::CellsOr(std::string_view path,
                                               std::vector<eng::Vec2i> fallback) const {
    return Has(path) ? Cells(path) : fallback;
}

std::vector<std::string> SceneSettings::StringsOr(std::string_view path,
                                                  std::vector<std::string> fallback) const {
    return Has(path) ? Strings(path) : fallback;
}

#include "data/ContentLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "data/ColorText.h"
#include "data/Directions.h"
#include "data/JsonValue.h"
#include "data/SoundBank.h"
#include "engine/Files.h"

namespace data {

namespace {

constexpr std::string_view kPoolFile = "pool.json";
constexpr std::string_view kBuildingTypesFile = "building_types.json";
constexpr std::string_view kCarTypesFile = "car_types.json";
constexpr std::string_view kSceneFile = "scene.json";
constexpr std::string_view kSoundsFile = "sounds.json";
constexpr std::size_t kMaxFileBytes = ContentLoader::kMaxFileBytes;

// The ranges of a level's numbers: wide enough for any level a player can finish, narrow enough that no
// value can stall the game (a car every microsecond, a clock of years).
constexpr double kMaxTargetSeconds = 3600;
constexpr int kMaxRoadNumber = ContentLoader::kMaxGridSide * ContentLoader::kMaxGridSide;
constexpr double kMaxCrashDelaySeconds = 60;
constexpr double kMaxUnitTravelSeconds = 60;
constexpr double kMaxSpawnSeconds = 600;
constexpr double kMaxHeight = 100;
constexpr double kMaxYawDegrees = 360;

// "12.5" rather than "12.500000".
std::string Decimal(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// "<what> from <lo> to <hi>".
std::string RangeText(double lo, double hi, std::string_view what) {
    return std::string(what) + " from " + Decimal(lo) + " to " + Decimal(hi);
}

// A number within [lo, hi], refused with `expected` (a RangeText) otherwise.
float InRange(const JsonValue& value, double lo, double hi, const std::string& expected) {
    float v = value.Float(expected);
    if (!(v >= lo && v <= hi)) value.Fail(expected);
    return v;
}

float Ranged(const JsonValue& value, double lo, double hi, std::string_view what) {
    return InRange(value, lo, hi, RangeText(lo, hi, what));
}

// A parsed file, kept with the name it is called by in messages, and the log of the members read from it.
struct JsonFile {
    nlohmann::json json;
    std::string name;
    std::shared_ptr<JsonReadLog> log = std::make_shared<JsonReadLog>();
    JsonValue Root() const { return JsonValue(&json, name, "", log); }
    // Once the file has been read: refuses every member that the loading never asked for.
    void RefuseUnknownKeys() const { log->RefuseUnread(json, name); }
};

// How "1048576 bytes" reads in a message: "1 MB".
std::string Megabytes(std::size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// What kind of file system object `kind` is, for "expected a regular file, found ...".
std::string KindText(eng::files::Kind kind) {
    using eng::files::Kind;
    if (kind == Kind::Folder) return "a folder";
    if (kind == Kind::Fifo) return "a FIFO";
    if (kind == Kind::Socket) return "a socket";
    if (kind == Kind::Device) return "a device";
    return "something that is not a regular file";
}

// Reads a regular file of at most `cap` bytes whole; refuses anything else before reading a byte of it
// (eng::files::Read).
std::string ReadCapped(const std::string& name, std::size_t cap) {
    using Status = eng::files::ReadResult::Status;
    eng::files::ReadResult read = eng::files::Read(name, cap);
    const std::string capText = "expected a file of at most " + Megabytes(cap) + ", found ";
    switch (read.status) {
    case Status::Ok:
        break;
    case Status::CannotOpen:
        Raise(name, "", "expected a readable file, found one that cannot be opened (" + read.reason + ")");
    case Status::NotRegular:
        Raise(name, "", "expected a regular file, found " + KindText(read.kind));
    case Status::TooLarge:
        Raise(name, "", capText + std::to_string(read.size) + " bytes");
    case Status::Grew:
        Raise(name, "", capText + "one that grows while it is read");
    case Status::ReadFailed:
        Raise(name, "", "expected a readable file, found a read error");
    }
    return std::move(read.bytes);
}

// Builds the parsed file, and notes where a key first appears twice in one object (as a JSON path) and what
// the first syntax error was. Fed through the JSON library's event interface: no exception is thrown for bad
// text (the web build has none), and the error keeps the parser's own words. A key is placed in its object as
// it is read, which also tells whether the object holds it already.
class Parsing {
public:
    using json = nlohmann::json;
    explicit Parsing(json& result) : _root(result) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(json::number_integer_t v) { return Put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return Put(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return Put(v); }
    bool string(json::string_t& v) { return Put(std::move(v)); }
    bool binary(json::binary_t& v) { return Put(v); }
    bool start_object(std::size_t) { return Open(json::value_t::object); }
    bool key(json::string_t& k) {
        Frame& top = _frames.back();
        auto [at, fresh] = top.value->get_ref<json::object_t&>().emplace(std::move(k), nullptr);
        top.key = &at->first;
        _slot = &at->second;
        if (!fresh && _duplicate.empty()) _duplicate = Path();
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(json::value_t::array); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        _failed = true;
        _what = e.what();
        const auto* syntax = dynamic_cast<const json::parse_error*>(&e);
        _syntax = syntax != nullptr;
        _byte = syntax ? syntax->byte : position;
        return false;
    }

    const std::string& Duplicate() const { return _duplicate; }
    bool Failed() const { return _failed; }
    // The error: a syntax error (else a number out of range), the parser's text and the byte it stopped at.
    bool Syntax() const { return _syntax; }
    const std::string& What() const { return _what; }
    std::size_t Byte() const { return _byte; }

private:
    struct Frame {
        json* value;                      // the object or array being filled
        std::size_t count;                // of an array: the elements so far
        const std::string* key = nullptr; // of an object: the key being read (its place in the object)
    };

    // Where the next value goes: the whole document, the next element of an array, or the member whose key
    // was just read.
    json* Place() {
        if (_frames.empty()) return &_root;
        Frame& top = _frames.back();
        if (!top.value->is_array()) return _slot;
        ++top.count;
        auto& elements = top.value->get_ref<json::array_t&>();
        elements.emplace_back();
        return &elements.back();
    }
    template <typename V>
    bool Put(V&& v) {
        *Place() = json(std::forward<V>(v));
        return true;
    }
    bool Open(json::value_t type) {
        json* at = Place();
        *at = json(type);
        _frames.push_back(Frame{at, 0});
        return true;
    }
    bool Close() {
        _frames.pop_back();
        return true;
    }
    // The path of the member being read; an element's index is the one it was placed at.
    std::string Path() const {
        std::string path;
        for (const Frame& frame : _frames) {
            if (frame.value->is_array())
                path += "[" + std::to_string(frame.count - 1) + "]";
            else
                path += (path.empty() ? "" : ".") + *frame.key;
        }
        return path;
    }

    json& _root;
    std::vector<Frame> _frames;
    json* _slot = nullptr;
    std::string _duplicate;
    bool _failed = false, _syntax = false;
    std::string _what;
    std::size_t _byte = 0;
};

// Deepest nesting of arrays and objects that a content file may have. The files need a handful of levels; a
// value nested thousands deep would exhaust the stack when it is copied or printed (both recursive).
constexpr int kMaxJsonDepth = 100;

// The byte offset in `text` of the bracket that first opens a level deeper than `limit`, or npos. Brackets
// inside strings do not count.
std::size_t TooDeep(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

// The shipped folder and the optional overlay; a file is looked up in the overlay first.
class Folders {
public:
    Folders(std::string shipped, std::string overlay)
        : _shipped(std::move(shipped)), _overlay(std::move(overlay)) {
        RequireFolder(_shipped);
        if (!_overlay.empty()) RequireFolder(_overlay);
    }

    // The name (folder joined with `relative`) of the file to read, or empty when neither folder has it. A
    // name that is there but is not a regular file (a folder, a device) is found, and refused when read.
    std::string Find(std::string_view relative) const {
        if (!_overlay.empty()) {
            std::string inOverlay = Join(_overlay, relative);
            if (Exists(inOverlay)) return inOverlay;
        }
        std::string inShipped = Join(_shipped, relative);
        return Exists(inShipped) ? inShipped : std::string();
    }

    // "which is in neither <overlay> nor <shipped>" / "which is not in <shipped>".
    std::string Missing() const {
        if (_overlay.empty()) return "which is not in " + _shipped;
        return "which is in neither " + _overlay + " nor " + _shipped;
    }

    // Reads a file that must exist in one of the folders (a top-level content file).
    JsonFile ReadRequired(std::string_view relative, std::size_t cap = kMaxFileBytes) const {
        std::string name = Find(relative);
        if (name.empty()) {
            std::string where = Join(_shipped, relative);
            std::string text = "expected a content file, found no such file";
            if (!_overlay.empty()) text += " (nor " + Join(_overlay, relative) + ")";
            Raise(where, "", text);
        }
        return Read(name, cap);
    }

    static JsonFile Read(const std::string& name, std::size_t cap) {
        JsonFile file;
        file.name = name;
        std::string content = ReadCapped(name, cap);
        if (std::size_t at = TooDeep(content, kMaxJsonDepth); at != std::string::npos)
            Raise(name, "",
                  "expected JSON nested at most " + std::to_string(kMaxJsonDepth) +
                      " deep, found deeper nesting at " + Where(content, at + 1));
        Parsing parsing(file.json);
        nlohmann::json::sax_parse(content, &parsing);
        if (parsing.Failed() && parsing.Syntax())
            Raise(name, "",
                  "expected JSON, found an error at " + Where(content, parsing.Byte()) + ": " +
                      Reason(parsing.What()));
        if (parsing.Failed()) {
            // Well-formed JSON text whose number does not fit a double (e.g. 1e999); the parser names the
            // number ("number overflow parsing '1e999'"), and its first place in the text is the one refused.
            const std::string& what = parsing.What();
            auto open = what.find('\''), close = what.rfind('\'');
            std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string();
            std::size_t at = number.empty() ? std::string::npos : content.find(number);
            std::string place = at == std::string::npos ? "" : " at " + Where(content, at + number.size());
            Raise(name, "",
                  "expected JSON numbers within the range of a double, found " +
                      (number.empty() ? std::string("one out of range") : number) + place);
        }
        if (!parsing.Duplicate().empty())
            Raise(name, parsing.Duplicate(), "expected each key once in its object, found it twice");
        return file;
    }

private:
    // "line L, column C" of the last character the parser read, stepping back over white space so that the
    // place shown is the end of the offending token rather than the next line.
    static std::string Where(const std::string& text, std::size_t byte) {
        std::size_t index = std::min(byte, text.size());
        if (index > 0) --index;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (index > 0 && index < text.size() && blank(text[index])) --index;
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < index && i < text.size(); ++i)
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        return "line " + std::to_string(line) + ", column " + std::to_string(index - lineStart + 1);
    }

    // The parser's reason without its own prefix "[json.exception.parse_error.101] parse error at line L,
    // column C: ".
    static std::string Reason(const std::string& what) {
        auto at = what.find("parse error");
        if (at == std::string::npos) return what;
        auto colon = what.find(": ", at);
        return colon == std::string::npos ? what : what.substr(colon + 2);
    }

    static std::string Join(const std::string& folder, std::string_view relative) {
        return eng::files::Join(folder, relative);
    }

    static bool Exists(const std::string& name) { return eng::files::Exists(name); }

    static void RequireFolder(const std::string& folder) {
        if (eng::files::KindOf(folder) != eng::files::Kind::Folder)
            Raise(folder, "", "expected a content folder, found no such folder");
    }

    std::string _shipped;
    std::string _overlay;
};

// A path written in pool.json: relative, and without ".." so it stays inside its folder.
std::string ContainedPath(const JsonValue& value, std::string_view what) {
    std::string expected = std::string(what) + " (a path relative to the content folder, without \"..\")";
    std::string text = value.String(expected);
    bool bad = text.empty() || text[0] == '/' || text.find('\\') != std::string::npos;
    for (std::size_t at = 0; !bad && at <= text.size();) {
        std::size_t end = std::min(text.find('/', at), text.size());
        if (text.compare(at, end - at, "..") == 0) bad = true;
        at = end + 1;
    }
    if (bad) value.Fail(expected);
    return text;
}

std::map<std::string, CarTypeData> LoadCarTypes(const JsonFile& file) {
    JsonValue root = file.Root();
    root.RequireObject("an object of car types such as {\"red\": {\"color\": \"#d8433b\"}}");
    if (file.json.empty()) root.Fail("at least one car type such as {\"red\": {\"color\": \"#d8433b\"}}");
    std::map<std::string, CarTypeData> carTypes;
    for (const auto& [name, _] : file.json.items()) {
        JsonValue type = root[name];
        if (name.empty()) type.FailWith("expected a car type name, found an empty key");
        type.RequireObject("a car type object with a \"color\"");
        JsonValue color = type["color"];
        auto parsed = ParseColor(color.String(kColorExpectation));
        if (!parsed) color.Fail(kColorExpectation);
        carTypes[name] = CarTypeData{name, *parsed};
    }
    return carTypes;
}

std::vector<BuildingTypeData> LoadBuildingTypes(const JsonFile& file) {
    JsonValue root = file.Root();
    std::size_t count =
        root.RequireArray("an array of building types such as [{\"name\": \"House\", \"width\": 1, "
                          "\"height\": 1}]");
    if (count == 0)
        root.Fail("at least one building type such as {\"name\": \"House\", \"width\": 1, \"height\": 1}");
    std::string side = "an integer from 1 to " + std::to_string(ContentLoader::kMaxGridSide);
    std::vector<BuildingTypeData> types;
    for (std::size_t i = 0; i < count; ++i) {
        JsonValue type = root[i];
        type.RequireObject("a building type object with \"name\", \"width\" and \"height\"");
        BuildingTypeData data;
        data.name = type["name"].String("a building type name");
        if (data.name.empty()) type["name"].Fail("a non-empty building type name");
        data.width = type["width"].Int(side);
        if (data.width < 1 || data.width > ContentLoader::kMaxGridSide) type["width"].Fail(side);
        data.height = type["height"].Int(side);
        if (data.height < 1 || data.height > ContentLoader::kMaxGridSide) type["height"].Fail(side);
        types.push_back(std::move(data));
    }
    return types;
}

std::string CarTypeList(const std::map<std::string, CarTypeData>& carTypes) {
    std::string list;
    for (const auto& [name, _] : carTypes) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

// What a coordinate along one axis of a grid of `size` cells must be.
std::string GridCoordinateText(int size, std::string_view gridText) {
    return "a number from 0 to below " + std::to_string(size) + " (inside the " + std::string(gridText) + ")";
}

// A float that must lie in the world area of the grid along one axis: 0 <= v < size (cell size 1), refused
// with `expected` (a GridCoordinateText) otherwise.
float GridCoordinate(const JsonValue& value, int size, const std::string& expected) {
    float v = value.Float(expected);
    if (!(v >= 0.0f && v < static_cast<float>(size))) value.Fail(expected);
    return v;
}

// The cells a building of the level covers once it registers on the grid: the footprint of the current
// building type at the cell under its position, turned by the facing its yaw gives (exactly 90, 180 or 270
// degrees turn it; any other yaw leaves it facing down), as the game reads the yaw back from its rotation.
std::vector<eng::Vec2i> FootprintOf(const PlacedBuilding& building, const BuildingTypeData& type) {
    const float yaw = eng::Quat::Euler(0, building.yaw, 0).EulerAngles().y;
    const bool turned = yaw == 90.0f || yaw == 270.0f;
    const int cols = turned ? type.height : type.width;
    const int rows = turned ? type.width : type.height;
    const eng::Vec2i anchor{static_cast<int>(std::floor(building.position.x)),
                            static_cast<int>(std::floor(building.position.z))};
    std::vector<eng::Vec2i> cells;
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) cells.push_back({anchor.x + i, anchor.y + j});
    return cells;
}

// The buildings of a level's template or of the tutorial. `gridText` names the grid in messages.
LevelContent LoadContent(const JsonValue& content, const std::string& file, eng::Vec2i gridSize,
                         std::string_view gridText, const std::map<std::string, CarTypeData>& carTypes,
                         const BuildingTypeData& buildingType) {
    content.RequireObject("a content object with \"buildings\"");
    JsonValue buildings = content["buildings"];
    std::size_t count = buildings.RequireArray("an array of buildings");
    std::string carTypeExpected =
        "a car type of " + std::string(kCarTypesFile) + " (" + CarTypeList(carTypes) + ")";
    std::string directionExpected = "a direction name (" + std::string(DirectionNameList()) + ")";
    // The messages every building may need, made once for the file.
    const std::string xExpected = GridCoordinateText(gridSize.x, gridText);
    const std::string zExpected = GridCoordinateText(gridSize.y, gridText);
    const std::string heightExpected = RangeText(-kMaxHeight, kMaxHeight, "a height");
    const std::string yawExpected = RangeText(-kMaxYawDegrees, kMaxYawDegrees, "a number of degrees");

    LevelContent result;
    result.file = file;
    std::set<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        JsonValue building = buildings[i];
        building.RequireObject("a building object");
        PlacedBuilding entry;

        JsonValue name = building["name"];
        entry.name = name.String("a building name");
        if (entry.name.empty()) name.Fail("a non-empty building name");
        if (!names.insert(entry.name).second) name.Fail("a name that no other building in this file has");

        JsonValue position = building["position"];
        if (position.RequireArray("a position [x, y, z]") != 3) position.Fail("a position [x, y, z]");
        entry.position.x = GridCoordinate(position[0], gridSize.x, xExpected);
        entry.position.y = InRange(position[1], -kMaxHeight, kMaxHeight, heightExpected);
        entry.position.z = GridCoordinate(position[2], gridSize.y, zExpected);

        entry.yaw = InRange(building["yaw"], -kMaxYawDegrees, kMaxYawDegrees, yawExpected);

        JsonValue carType = building["carType"];
        entry.carType = carType.String(carTypeExpected);
        if (carTypes.find(entry.carType) == carTypes.end()) carType.Fail(carTypeExpected);

        JsonValue roadDirection = building["roadDirection"];
        auto direction = DirectionFromName(roadDirection.String(directionExpected));
        if (!direction) roadDirection.Fail(directionExpected);
        entry.roadDirection = *direction;

        result.buildings.push_back(std::move(entry));
    }
    // Two buildings on one cell: the later would silently take the cell, and the level could never be won.
    std::map<std::pair<int, int>, std::size_t> occupied;
    for (std::size_t i = 0; i < count; ++i) {
        for (eng::Vec2i cell : FootprintOf(result.buildings[i], buildingType)) {
            if (cell.x < 0 || cell.y < 0 || cell.x >= gridSize.x || cell.y >= gridSize.y) continue;
            auto [at, fresh] = occupied.emplace(std::make_pair(cell.x, cell.y), i);
            if (fresh) continue;
            const PlacedBuilding& other = result.buildings[at->second];
            buildings[i]["position"].FailWith(
                "expected a place no other building covers, found building \"" + result.buildings[i].name +
                "\" on cell (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) +
                "), which building \"" + other.name + "\" (" + buildings[at->second].Path() + ") covers too");
        }
    }
    // Targets may name buildings listed after them, so they are checked once every name is known.
    for (std::size_t i = 0; i < count; ++i) {
        JsonValue target = buildings[i]["target"];
        if (target.IsAbsent()) continue;
        constexpr std::string_view expected = "the name of another building in this file";
        std::string name = target.String(expected);
        if (name == result.buildings[i].name || names.find(name) == names.end()) target.Fail(expected);
        result.buildings[i].target = name;
    }
    return result;
}

// The winning layout of the level or tutorial file `levelFile`, from "layouts/<stem>.json" in the folder that
// holds the level's own folder; absent when there is none. Read from the level's own content folder, so that
// an overlay's level never takes the layout of a shipped level of the same name.
std::optional<LevelLayout> LoadLayout(const std::string& levelFile, eng::Vec2i gridSize) {
    const std::string name =
        eng::files::Join(eng::files::Join(eng::files::Parent(eng::files::Parent(levelFile)), "layouts"),
                         eng::files::Stem(levelFile) + ".json");
    if (eng::files::KindOf(name) != eng::files::Kind::Regular) return std::nullopt;
    JsonFile file = Folders::Read(name, kMaxFileBytes);
    JsonValue root = file.Root();
    root.RequireObject("a layout object with \"exits\" and \"roads\"");
    LevelLayout layout;
    layout.file = file.name;
    const std::string cellExpected =
        "a cell [x, y] on the " + std::to_string(gridSize.x) + " x " + std::to_string(gridSize.y) + " grid";
    auto cellOf = [&](const JsonValue& v) {
        const std::string& expected = cellExpected;
        if (v.RequireArray(expected) != 2) v.Fail(expected);
        eng::Vec2i c{v[std::size_t{0}].Int(expected), v[std::size_t{1}].Int(expected)};
        if (c.x < 0 || c.y < 0 || c.x >= gridSize.x || c.y >= gridSize.y) v.Fail(expected);
        return c;
    };
    auto directionOf = [](const JsonValue& v, bool noneAllowed) {
        constexpr std::string_view expected = "a direction name (Up, Down, Right, Left, UpLeft, ...)";
        auto d = DirectionFromName(v.String(expected));
        if (!d || (*d < 0 && !noneAllowed)) v.Fail(expected);
        return *d;
    };
    JsonValue exits = root["exits"];
    for (std::size_t i = 0, n = exits.RequireArray("a list of building exits"); i < n; ++i) {
        exits[i].RequireObject("an exit {\"cell\", \"roadDirection\"}");
        layout.exits.push_back({cellOf(exits[i]["cell"]), directionOf(exits[i]["roadDirection"], true)});
    }
    JsonValue roads = root["roads"];
    for (std::size_t i = 0, n = roads.RequireArray("a list of road pieces"); i < n; ++i) {
        roads[i].RequireObject("a road piece {\"cell\", \"joins\"}");
        LevelLayout::Piece piece{cellOf(roads[i]["cell"]), {}};
        JsonValue joins = roads[i]["joins"];
        for (std::size_t j = 0, m = joins.RequireArray("a list of directions"); j < m; ++j)
            piece.joins.push_back(directionOf(joins[j], false));
        layout.roads.push_back(std::move(piece));
    }
    file.RefuseUnknownKeys();
    return layout;
}

LevelData LoadLevel(const JsonFile& file, const std::map<std::string, CarTypeData>& carTypes,
                    const BuildingTypeData& buildingType) {
    JsonValue root = file.Root();
    root.RequireObject("a level object");
    LevelData level;
    level.file = file.name;

    std::string side = "an integer from 1 to " + std::to_string(ContentLoader::kMaxGridSide);
    JsonValue gridSize = root["gridSize"];
    if (gridSize.RequireArray("a grid size [x, y]") != 2) gridSize.Fail("a grid size [x, y]");
    int size[2];
    for (std::size_t i = 0; i < 2; ++i) {
        size[i] = gridSize[i].Int(side);
        if (size[i] < 1 || size[i] > ContentLoader::kMaxGridSide) gridSize[i].Fail(side);
    }
    level.GridSize = {size[0], size[1]};

    const double step = ContentLoader::kMinStepSeconds;
    level.TargetTime = Ranged(root["targetTime"], step, kMaxTargetSeconds, "a number of seconds");

    JsonValue roadNumber = root["roadNumber"];
    const std::string roads = "an integer from 0 to " + std::to_string(kMaxRoadNumber);
    level.RoadNumber = roadNumber.Int(roads);
    if (level.RoadNumber < 0 || level.RoadNumber > kMaxRoadNumber) roadNumber.Fail(roads);

    JsonValue crashDelay = root["crashDestroyDelay"];
    if (!crashDelay.IsAbsent())
        level.CrashDestroyDelay = Ranged(crashDelay, 0, kMaxCrashDelaySeconds, "a number of seconds");
    // Shorter than a physics step, cars would be sent (or moved) several times in one step.
    level.UnitTravelTime = Ranged(root["unitTravelTime"], step, kMaxUnitTravelSeconds, "a number of seconds");
    level.SpawnInterval = Ranged(root["spawnInterval"], step, kMaxSpawnSeconds, "a number of seconds");
    JsonValue hint = root["hint"];
    if (!hint.IsAbsent()) {
        constexpr std::string_view expected = "one line of text of at most 36 characters (it fits a phone)";
        level.hint = hint.String(expected);
        if (level.hint.size() > 36 || level.hint.find('\n') != std::string::npos) hint.Fail(expected);
    }

    JsonValue coins = root["coins"];
    if (!coins.IsAbsent()) {
        constexpr std::string_view expected = "an integer of 0 or more";
        level.Coins = coins.Int(expected);
        if (*level.Coins < 0) coins.Fail(expected);
    }

    std::string gridText = std::to_string(size[0]) + " x " + std::to_string(size[1]) + " grid";
    level.levelTemplate =
        LoadContent(root["content"], file.name, level.GridSize, gridText, carTypes, buildingType);
    file.RefuseUnknownKeys();
    level.levelTemplate.layout = LoadLayout(file.name, level.GridSize);
    return level;
}

} // namespace

Content ContentLoader::Load(const std::string& shippedDir, const std::string& overlayDir) {
    return LoadSome(shippedDir, overlayDir, nullptr);
}

Content ContentLoader::LoadFirst(const std::string& shippedDir, const std::string& overlayDir,
                                 int levelNumber) {
    return LoadSome(shippedDir, overlayDir, &levelNumber);
}

Content ContentLoader::LoadSome(const std::string& shippedDir, const std::string& overlayDir,
                                const int* levelNumber) {
    Folders folders(shippedDir, overlayDir);
    Content content;
    {
        JsonFile file = folders.ReadRequired(kCarTypesFile);
        content.carTypes = LoadCarTypes(file);
        file.RefuseUnknownKeys();
    }
    {
        JsonFile file = folders.ReadRequired(kBuildingTypesFile);
        content.buildingTypes = LoadBuildingTypes(file);
        file.RefuseUnknownKeys();
    }
    const BuildingTypeData& buildingType = content.buildingTypes.front();

    JsonFile poolFile = folders.ReadRequired(kPoolFile);
    JsonValue pool = poolFile.Root();
    pool.RequireObject("a pool object with \"levels\"");
    JsonValue levels = pool["levels"];
    constexpr std::string_view levelsExpected = "a list of at least one level file";
    std::size_t count = levels.RequireArray(levelsExpected);
    if (count == 0) levels.Fail(levelsExpected);
    const std::size_t played = levelNumber ? PoolIndex(*levelNumber, count) : 0;
    for (std::size_t i = 0; i < count; ++i) {
        JsonValue entry = levels[i];
        std::string relative = ContainedPath(entry, "a level file");
        std::string name = folders.Find(relative);
        if (name.empty())
            entry.FailWith("expected a level file, found " + entry.Describe() + ", " + folders.Missing());
        if (levelNumber && i != 0 && i != played) {
            content.pool.levelDatas.emplace_back().file = name;
            content.levelsLater.push_back(i);
            continue;
        }
        content.pool.levelDatas.push_back(LoadLevel(Folders::Read(name, ContentLoader::kMaxLevelFileBytes),
                                                    content.carTypes, buildingType));
    }

    JsonValue tutorial = pool["tutorial"];
    if (!tutorial.IsAbsent()) {
        std::string relative = ContainedPath(tutorial, "a tutorial file");
        std::string name = folders.Find(relative);
        if (name.empty())
            tutorial.FailWith("expected a tutorial file, found " + tutorial.Describe() + ", " +
                              folders.Missing());
        JsonFile file = Folders::Read(name, ContentLoader::kMaxLevelFileBytes);
        // The tutorial is played with the first level's settings, so it must fit that level's grid.
        const LevelData& first = content.pool.levelDatas.front();
        std::string gridText = std::to_string(first.GridSize.x) + " x " + std::to_string(first.GridSize.y) +
                               " grid of the first level";
        content.pool.tutorial =
            LoadContent(file.Root(), file.name, first.GridSize, gridText, content.carTypes, buildingType);
        file.RefuseUnknownKeys();
        content.pool.tutorial->layout = LoadLayout(file.name, first.GridSize);
    }
    poolFile.RefuseUnknownKeys();

    JsonFile sceneFile = folders.ReadRequired(kSceneFile);
    sceneFile.Root().RequireObject("an object of scene settings");
    content.scene = SceneSettings(sceneFile.json, sceneFile.name);
    JsonFile soundsFile = folders.ReadRequired(kSoundsFile);
    content.sounds = LoadSoundBank(soundsFile.Root());
    return content;
}

} // namespace data

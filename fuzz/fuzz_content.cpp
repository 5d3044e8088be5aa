// Fuzz target: one content file of the input's choosing is replaced by the input's bytes (in an overlay over
// the shipped content) and the whole content is loaded. Loading either throws data::ContentError with one
// line that names a file, or gives content that the game accepts: its assets build, and a short game on it (a
// tap to play, roads drawn, partly erased and drawn again, a little play) runs without fault. Any other
// exception, a crash or a sanitizer report is a failure.
//
// Input: the first byte picks the file, the stored progress and how the rest is read.
//   'p' pool.json   'l' levels/01.json   'c' car_types.json   'b' building_types.json   's' scene.json
//   Lower case: the tutorial is played (an empty store); upper case: level 1 ({"Level": 1, "Tutorial": 1}).
//   The rest is the file's bytes.
//   A digit d picks file d % 5 of that list, with the tutorial for d < 5. The rest is a list of edits to the
//   shipped file, three bytes each (operation, place, value): set a number, a string or any value, copy a
//   part over another, repeat or remove an element, add a key, nest a value thousands deep. Such content is
//   always well-formed JSON, so these inputs reach the field checks and the game far more often than raw
//   bytes do. Any other byte b picks file b % 5, with the tutorial when (b / 5) is even, and the rest is the
//   file's bytes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "app/GameScene.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "data/ContentLoader.h"
#include "engine/Log.h"
#include "framework/ActionIDHolder.h"
#include "grid/Grid.h"
#include "grid/GridManager.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"pool.json", "levels/01.json", "car_types.json", "building_types.json",
                                  "scene.json"};
constexpr std::string_view kLetters = "plcbs";
// Frames of play for one accepted content; a failing script line stops the game early.
constexpr int kMaxFrames = 100;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_content: broken promise: %s\n", what.c_str());
    std::abort();
}

// A private overlay folder for the whole run, removed when the process ends normally.
const fs::path& Overlay() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "roadlink-fuzz-content-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("fuzz_content: mkdtemp");
            std::abort();
        }
        return fs::path(pattern);
    }();
    // Registered once the path is made, so that it runs before the path is destroyed.
    static const bool removal = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        return true;
    }();
    (void)removal;
    return folder;
}

void Empty(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "the overlay file can be written");
}

// ---- edits of well-formed content ----------------------------------------------------------------------

// Values that sit at the edges of what the fields take: limits of the grid and of 32-bit integers and floats,
// zero, negative, tiny and huge numbers, names of the shipped content, paths, colours.
const double kNumbers[] = {
    0,    -0.0,  1,    -1,    0.5,       2,   3,    4.5,   9,     10,          63.99,        64,
    65,   1e-30, 1e-6, 0.001, 100,       1e6, 3e38, -3e38, 1e300, 2147483647., -2147483648., 4294967296.,
    0.02, -0.5,  7,    8.999, 1.0000001, 360, -720, 90};
// Lists separated by '|'.
constexpr std::string_view kStringList =
    "|Up|Down|Right|Left|UpLeft|DownRight|None|up|red|blue|yellow|green|Home|Shop|Market|House|levels/"
    "01.json|"
    "levels/tutorial.json|levels/02.json|pool.json|../pool.json|/etc/hostname|levels|#000000|#ffffffff|#12|"
    "#zzzzzz|a\nb|\t \x7f|<raw>";
constexpr std::string_view kKeyList =
    "gridSize|targetTime|roadNumber|crashDestroyDelay|unitTravelTime|spawnInterval|content|buildings|name|"
    "position|yaw|carType|roadDirection|target|levels|tutorial|color|width|height|camera|fov|pitch|margin|"
    "gridManager|cellSize|controlDistance|uiController|panelAnimationDuration|tutorialTexts|arrayPoints|"
    "moveArray|winColor|switchPanel|gridVisual";

std::vector<std::string> Split(std::string_view list) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        std::size_t bar = list.find('|', start);
        out.emplace_back(list.substr(start, bar - start));
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

const std::vector<std::string>& Strings() {
    static const std::vector<std::string> strings = Split(kStringList);
    return strings;
}

const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = Split(kKeyList);
    return keys;
}

nlohmann::json Value(unsigned char v) {
    using nlohmann::json;
    switch (v % 12) {
    case 0:
        return nullptr;
    case 1:
        return v % 2 == 0;
    case 2:
        return json::array();
    case 3:
        return json::object();
    case 4:
        return json::array({kNumbers[v % std::size(kNumbers)], kNumbers[(v / 3) % std::size(kNumbers)]});
    case 5:
        return json::array({0.5, 0, 0.5});
    case 6:
        return json::array({json::array({4, 3}), json::array({v % 70, v / 3 % 70})});
    case 7:
        return json::object({{"color", "#123456"}});
    case 8:
        return static_cast<int>(v) - 128;
    case 9:
        return Strings()[v % Strings().size()];
    default:
        return kNumbers[v % std::size(kNumbers)];
    }
}

struct Node {
    nlohmann::json* value;
    nlohmann::json* parent; // null for the root
    std::string key;        // in an object parent
    std::size_t index = 0;  // in an array parent
};

void Collect(nlohmann::json& value, nlohmann::json* parent, std::string key, std::size_t index,
             std::vector<Node>& out) {
    out.push_back({&value, parent, key, index});
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) Collect(it.value(), &value, it.key(), 0, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) Collect(value[i], &value, "", i, out);
    }
}

// The nodes of `all` that `keep` accepts, in document order.
std::vector<Node> Select(const std::vector<Node>& all, const std::function<bool(const Node&)>& keep) {
    std::vector<Node> kept;
    for (const Node& n : all)
        if (keep(n)) kept.push_back(n);
    return kept;
}

// Applies the edits in `recipe` to `root`. Every edit is well-defined for every byte triple; one that finds
// no place to act does nothing.
void Edit(nlohmann::json& root, std::string_view recipe) {
    // Copies can double the content with each edit: editing stops once it holds kMaxNodes values.
    constexpr std::size_t kMaxEdits = 64, kMaxElements = 4096, kMaxNodes = 20000;
    for (std::size_t at = 0, edits = 0; at + 3 <= recipe.size() && edits < kMaxEdits; at += 3, ++edits) {
        const unsigned char op = static_cast<unsigned char>(recipe[at]);
        const unsigned char place = static_cast<unsigned char>(recipe[at + 1]);
        const unsigned char v = static_cast<unsigned char>(recipe[at + 2]);
        std::vector<Node> all, nodes;
        Collect(root, nullptr, "", 0, all);
        if (all.size() > kMaxNodes) break;
        switch (op % 8) {
        case 0:
            nodes = Select(all, [](const Node& n) { return n.value->is_number(); });
            break;
        case 2:
            nodes = Select(all, [](const Node& n) { return n.value->is_string(); });
            break;
        case 3:
            nodes = Select(all, [&](const Node& n) {
                return n.value->is_array() && !n.value->empty() && n.value->size() < kMaxElements;
            });
            break;
        case 4:
            nodes = Select(all, [](const Node& n) { return n.parent != nullptr; });
            break;
        case 5:
            nodes = Select(all, [](const Node& n) { return n.value->is_object(); });
            break;
        default:
            nodes = Select(all, [](const Node&) { return true; });
            break;
        }
        if (nodes.empty()) continue;
        Node& n = nodes[place % nodes.size()];
        switch (op % 8) {
        case 0:
            *n.value = kNumbers[v % std::size(kNumbers)];
            break;
        case 1:
            *n.value = Value(v);
            break;
        case 2:
            *n.value = Strings()[v % Strings().size()];
            break;
        case 3:
            n.value->push_back(nlohmann::json((*n.value)[v % n.value->size()]));
            break;
        case 4:
            if (n.parent->is_object())
                n.parent->erase(n.key);
            else
                n.parent->erase(n.index);
            break;
        case 5:
            (*n.value)[Keys()[v % Keys().size()]] = Value(static_cast<unsigned char>(v * 7 + 3));
            break;
        case 6: {
            nlohmann::json copy = *nodes[v % nodes.size()].value;
            *n.value = std::move(copy);
            break;
        }
        case 7:
            // Deep nesting, written out only in the text (see EditedFile), so that no deep value is held
            // here.
            *n.value = "<nest" + std::to_string(v) + ">";
            break;
        }
    }
}

// Scene values that the shipped scene.json may leave to their defaults, added (when missing) before the edits
// so that every one of them can be edited.
const char* const kSceneValues = R"({
  "camera": {"fov": 50, "pitch": 62, "margin": 0.6, "topReserve": 0.16, "bottomReserve": 0.14},
  "gridManager": {"cellSize": 1, "controlDistance": 0.45},
  "gridVisual": {"buildGridColor": "#ffffff", "destroyGridColor": "#d8433b"},
  "switchPanel": {"activeColor": "#ffffff", "deActiveColor": "#888888"},
  "tutorial": {"arrayPoints": [[4, 3]], "moveArray": [[4, 3]]},
  "uiController": {"panelAnimationDuration": 0.5, "panelClosedXPosition": 1536, "panelOpenedXPosition": 0,
                   "tutorialTexts": ["Draw a road", "Turn the exit", "Wait"]}
})";

// The edited shipped file as text.
std::string EditedFile(const std::string& shipped, std::size_t file, std::string_view recipe) {
    std::ifstream in(fs::path(shipped) / kFiles[file], std::ios::binary);
    nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    Check(!root.is_discarded(), std::string("the shipped ") + kFiles[file] + " is JSON");
    if (std::string_view(kFiles[file]) == "scene.json" && root.is_object()) {
        nlohmann::json full = nlohmann::json::parse(kSceneValues);
        full.merge_patch(root);
        root = std::move(full);
    }
    Edit(root, recipe);
    // Text that is not UTF-8 cannot be held by a JSON value: "<raw>" stands for such bytes until written.
    std::string text = root.dump(1);
    for (std::size_t at = text.find("<raw>"); at != std::string::npos; at = text.find("<raw>", at))
        text.replace(at, 5, "\xff\xfe");
    // "<nestV>": a value nested (V / 2) * 200 + 1 deep in arrays, or in objects {"x": ...} when V is odd.
    for (std::size_t at = text.find("\"<nest"); at != std::string::npos; at = text.find("\"<nest", at)) {
        std::size_t end = text.find(">\"", at);
        int v = std::atoi(text.substr(at + 6, end - at - 6).c_str());
        std::size_t depth = static_cast<std::size_t>(v >> 1) * 200 + 1;
        std::string open, close;
        for (std::size_t d = 0; d < depth; ++d) {
            open += (v & 1) ? "{\"x\": " : "[";
            close += (v & 1) ? "}" : "]";
        }
        text.replace(at, end + 2 - at, open + "0" + close);
        at += open.size() + 1 + close.size();
    }
    return text;
}

// A content message is one line and starts with the name of a file in one of the two folders:
// "<folder>/<file>: ...".
void CheckMessage(const std::string& message, const std::vector<std::string>& folders) {
    Check(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
          "a content error is one line: " + message);
    bool named = false;
    for (const std::string& folder : folders) {
        if (message.rfind(folder + "/", 0) != 0) continue;
        std::size_t colon = message.find(": ", folder.size() + 1);
        if (colon != std::string::npos && colon > folder.size() + 1) named = true;
    }
    Check(named, "a content error starts with a file of the content folders: " + message);
}

// A short session of about 80 frames: start the level, draw a road across the middle row of the grid, erase
// part of it, draw it again and across, and let the level run. Points are in world units (`cell` a side),
// kept within the script's bounds whatever the cell size.
std::string SessionScript(int width, int height, float cell) {
    auto num = [cell](double cells) {
        double v = cells * static_cast<double>(cell);
        if (!std::isfinite(v)) v = 0;
        v = std::clamp(v, -0.99 * app::kMaxScriptCoordinate, 0.99 * app::kMaxScriptCoordinate);
        return std::to_string(v);
    };
    double z = height / 2 + 0.5, x0 = 0.5, x1 = std::max(width, 1) - 0.5, xm = (x0 + x1) / 2;
    std::string row = num(x0) + " " + num(z) + " " + num(x1) + " " + num(z);
    std::string s;
    s += "tap-to-play\n";
    s += "drag " + row + " seconds 0.25\n";
    s += "mode\n";
    s += "drag " + num(xm) + " " + num(z) + " " + num(x1) + " " + num(z) + " seconds 0.1\n";
    s += "mode\n";
    s += "drag " + num(xm) + " " + num(0.5) + " " + num(xm) + " " + num(height - 0.5) + " seconds 0.15\n";
    s += "wait 0.6\n";
    return s;
}

void PlaySession(const app::GameSetup& setup) {
    app::Game game(setup);
    game.Start();
    GridManager* grid = GridManager::Instance();
    int width = 1, height = 1;
    float cell = 1;
    if (grid && grid->Grid()) {
        width = grid->Grid()->Width();
        height = grid->Grid()->Height();
        cell = grid->Grid()->CellSize();
    }
    std::vector<app::Command> commands =
        app::ParseScript(SessionScript(width, height, cell), "session.txt",
                         [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    {
        app::ScriptPlayer player(game, std::move(commands), nullptr, "session.txt");
        for (int frame = 0; frame < kMaxFrames && player.Step(); ++frame) {
        }
    }
    (void)game.FinalState().dump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        eng::Log::SetEcho(false);
        return true;
    }();
    (void)quiet;
    // Contents already played, by file, progress and canonical JSON: a mutation that changes only white
    // space or key order (or repeats an input) is not played again.
    static std::set<std::string> played;
    static std::size_t runs = 0, refused = 0;
    static const bool summary = [] {
        std::atexit([] {
            std::fprintf(stderr,
                         "fuzz_content: %zu inputs, %zu refused, %zu distinct accepted contents played\n",
                         runs, refused, played.size());
        });
        return true;
    }();
    (void)summary;
    ++runs;

    const std::string shipped = app::DefaultContentDir();
    std::size_t file = 0;
    bool tutorial = true;
    std::string bytes;
    if (size > 0) {
        const unsigned char first = data[0];
        const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::size_t letter = kLetters.find(static_cast<char>(first | 0x20));
        const bool isLetter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
        if (letter != std::string_view::npos && isLetter) {
            file = letter;
            tutorial = first >= 'a';
            bytes = rest;
        } else if (first >= '0' && first <= '9') {
            file = static_cast<std::size_t>(first - '0') % 5;
            tutorial = first < '5';
            bytes = EditedFile(shipped, file, rest);
        } else {
            file = first % 5;
            tutorial = (first / 5) % 2 == 0;
            bytes = rest;
        }
    }

    const fs::path overlay = Overlay();
    Empty(overlay);
    WriteFile(overlay / kFiles[file], bytes);

    const std::vector<std::string> folders = {fs::path(overlay).generic_string(),
                                              fs::path(shipped).generic_string()};
    std::shared_ptr<app::GameAssets> assets;
    try {
        Content content = data::ContentLoader::Load(shipped, overlay.string());
        assets = app::MakeAssets(std::move(content));
    } catch (const data::ContentError& e) {
        CheckMessage(e.what(), folders);
        ++refused;
        return 0;
    }
    Check(assets != nullptr, "accepted content gives assets");
    Check(!assets->pool->levelDatas.empty(), "accepted content has a level");

    // Accepted content: play it, once per distinct content.
    std::string key = std::to_string(file) + (tutorial ? "t" : "l");
    key += nlohmann::json::parse(bytes, nullptr, false).dump();
    if (!played.insert(key).second) return 0;

    app::GameSetup setup;
    setup.contentDir = shipped;
    setup.overlayDir = overlay.string();
    if (!tutorial) setup.initialPrefs = {{"Level", 1}, {"Tutorial", 1}};
    try {
        PlaySession(setup);
    } catch (const data::ContentError& e) {
        Check(false, std::string("content that loaded was refused by the game: ") + e.what());
    }
    return 0;
}

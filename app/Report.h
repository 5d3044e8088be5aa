// The headless runner's report: one JSON object {"events": [...], "final": {...}}, written deterministically.
//
// Layout: two-space indentation; the report and its `final` one key a line; each event, and each element of
// an array of objects (roads, buildings, cars), on one line; other objects and arrays holding only plain
// values on one line; ", " and ": " as separators; a newline at the end.
//
// Keys keep the order of the contract: events as {"t", "kind", then "name" | "text" | "call", "args"};
// analytics arguments as completed, score, level, props, then any others sorted; `final` in FinalTemplate's
// order, with keys it does not list kept after them in the order given; `prefs` and `props` sorted by key.
//
// Numbers: integers as they are; floating values with up to 6 significant digits, shortest form, always with
// a decimal point or an exponent (0.0, 1.25, 100000.0, 1.23457e+06, 1e-05), -0 as 0.0, non-finite as null;
// the same in every locale. Identical inputs give byte-identical output.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace app {

// The report's JSON value. Natively the ordered kind, which keeps the keys in the order above. The web build
// has no runner report; its page reads the game's state (Game::FinalState) through JSON.parse, where the
// order of keys means nothing, so it uses the kind the content is read with: one instantiation of the JSON
// library in the download instead of two.
#ifdef __EMSCRIPTEN__
using ReportJson = nlohmann::json;
#else
using ReportJson = nlohmann::ordered_json;
#endif

class Report {
public:
    // Events, in the order they happen; `t` is game seconds since the program began.
    void Action(double t, const std::string& name);
    void Log(double t, const std::string& text);
    // `call` is "level-started" or "level-finished"; `args` e.g. {"level": "1"} or
    // {"completed": true, "score": 1, "level": "1", "props": {}}.
    void Analytics(double t, const std::string& call, const nlohmann::json& args);
    void SceneLoad(double t);
    // A sound the game asked for (and played: sound was on and the sound's limits let it through).
    void Sound(double t, const std::string& name);

    // The state at the end (see FinalTemplate); null until set.
    void SetFinal(ReportJson final);

    const ReportJson& Events() const { return _events; }
    const ReportJson& Final() const { return _final; }

    // The whole report as text.
    std::string ToJson() const;
    // Writes ToJson() to `path`: through a temporary file in the same folder and a rename, so that a reader
    // never sees half a report; "-" or empty: standard output. False with a one-line message naming the file.
    bool WriteTo(const std::string& path, std::string& error) const;

    // The `final` object's keys in order, with example values; each array holds one example element:
    // gameState ("TapToPlay", "Playing", "FinalAnimation", "Finished"), levelNumber, numberOfRoad,
    // levelTimer, mode ("Build" or "Deconstruction"), roads [{x, y, directions, buildingDirections}]
    // (Cell.Direction names), buildings [{x, y, roadDirection, target: [x, y] or null, joined (its route
    // found at the last spawn tick)}], cars [{x, z, crashed}], texts {levelText, roadNumberText,
    // levelEndText, coinText, tutorialText, earnedCoinText}, prefs {key: integer}, coinsEarned (the award
    // of a won level, else 0).
    static ReportJson FinalTemplate();

    // A floating value as the report prints it.
    static std::string FormatNumber(double value);

private:
    ReportJson _events = ReportJson::array();
    ReportJson _final;
};

} // namespace app

#include "app/Report.h"

#include "engine/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <vector>

namespace app {

using ojson = ReportJson;

namespace {

// A sorted-key json value as an ordered one, keys in the same (sorted) order.
ojson Ordered(const nlohmann::json& j) {
    if (j.is_object()) {
        ojson o = ojson::object();
        for (auto it = j.begin(); it != j.end(); ++it) o[it.key()] = Ordered(it.value());
        return o;
    }
    if (j.is_array()) {
        ojson a = ojson::array();
        for (const auto& e : j) a.push_back(Ordered(e));
        return a;
    }
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number_float()) return j.get<double>();
    if (j.is_string()) return j.get<std::string>();
    return nullptr;
}

ojson Sorted(const ojson& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    ojson o = ojson::object();
    for (const std::string& k : keys) o[k] = object.at(k);
    return o;
}

// `value` with its object keys in the template's order (keys the template lacks follow in the given order);
// an empty template object sorts the keys; an array template's first element shapes every element.
ojson Arrange(const ojson& value, const ojson& tmpl) {
    if (value.is_object() && tmpl.is_object()) {
        if (tmpl.empty()) return Sorted(value);
        ojson o = ojson::object();
        for (auto it = tmpl.begin(); it != tmpl.end(); ++it)
            if (value.contains(it.key())) o[it.key()] = Arrange(value.at(it.key()), it.value());
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!tmpl.contains(it.key())) o[it.key()] = it.value();
        return o;
    }
    if (value.is_array() && tmpl.is_array() && !tmpl.empty()) {
        ojson a = ojson::array();
        for (const auto& e : value) a.push_back(Arrange(e, tmpl.front()));
        return a;
    }
    return value;
}

ojson AnalyticsArgsTemplate() {
    ojson t = ojson::object();
    t["completed"] = true;
    t["score"] = 1;
    t["level"] = "1";
    t["props"] = ojson::object(); // sorted
    return t;
}

bool IsContainer(const ojson& v) {
    return v.is_object() || v.is_array();
}

// Holds nothing but plain values (or empty containers): written on one line.
bool IsFlat(const ojson& v) {
    for (const auto& e : v)
        if (IsContainer(e) && !e.empty()) return false;
    return true;
}

// Auto: one line when it holds only plain values, else one element a line. OneLine: all on one line.
// Expanded: one element a line even when flat (the report itself and its `final`).
enum class Layout { Auto, OneLine, Expanded };

void WriteValue(std::string& out, const ojson& v, int indent, Layout layout);

void WriteScalar(std::string& out, const ojson& v) {
    switch (v.type()) {
    case ojson::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    case ojson::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        break;
    case ojson::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        break;
    case ojson::value_t::number_float:
        out += Report::FormatNumber(v.get<double>());
        break;
    case ojson::value_t::string:
        // Invalid UTF-8 (e.g. in a log line) becomes U+FFFD instead of failing the report.
        out += v.dump(-1, ' ', false, ojson::error_handler_t::replace);
        break;
    default:
        out += "null";
        break;
    }
}

void WriteKey(std::string& out, const std::string& key) {
    out += ojson(key).dump(-1, ' ', false, ojson::error_handler_t::replace);
    out += ": ";
}

void WriteValue(std::string& out, const ojson& v, int indent, Layout layout) {
    if (!IsContainer(v)) {
        WriteScalar(out, v);
        return;
    }
    const bool object = v.is_object();
    const char* open = object ? "{" : "[";
    const char* close = object ? "}" : "]";
    if (v.empty()) {
        out += open;
        out += close;
        return;
    }
    if (layout == Layout::OneLine || (layout == Layout::Auto && IsFlat(v))) {
        out += open;
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            if (object) WriteKey(out, it.key());
            WriteValue(out, it.value(), indent, Layout::OneLine);
        }
        out += close;
        return;
    }
    const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
    out += open;
    out += '\n';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += pad;
        if (object) WriteKey(out, it.key());
        // The elements of a multi-line array (events, roads, ...) each take one line.
        WriteValue(out, it.value(), indent + 2, object ? Layout::Auto : Layout::OneLine);
    }
    out += '\n';
    out += std::string(static_cast<std::size_t>(indent), ' ');
    out += close;
}

// Event times to the microsecond: exact for every frame time, and short to read.
double EventTime(double t) {
    return std::round(t * 1e6) / 1e6;
}

} // namespace

void Report::Action(double t, const std::string& name) {
    ojson e = ojson::object();
    e["t"] = EventTime(t);
    e["kind"] = "action";
    e["name"] = name;
    _events.push_back(std::move(e));
}

void Report::Log(double t, const std::string& text) {
    ojson e = ojson::object();
    e["t"] = EventTime(t);
    e["kind"] = "log";
    e["text"] = text;
    _events.push_back(std::move(e));
}

void Report::Analytics(double t, const std::string& call, const nlohmann::json& args) {
    ojson e = ojson::object();
    e["t"] = EventTime(t);
    e["kind"] = "analytics";
    e["call"] = call;
    e["args"] = args.is_null() ? ojson::object() : Arrange(Ordered(args), AnalyticsArgsTemplate());
    _events.push_back(std::move(e));
}

void Report::SceneLoad(double t) {
    ojson e = ojson::object();
    e["t"] = EventTime(t);
    e["kind"] = "scene-load";
    _events.push_back(std::move(e));
}

void Report::Sound(double t, const std::string& name) {
    ojson e = ojson::object();
    e["t"] = EventTime(t);
    e["kind"] = "sound";
    e["name"] = name;
    _events.push_back(std::move(e));
}

void Report::SetFinal(ReportJson final) {
    _final = Arrange(final, FinalTemplate());
}

std::string Report::ToJson() const {
    std::string out = "{\n  \"events\": ";
    WriteValue(out, _events, 2, Layout::Auto);
    out += ",\n  \"final\": ";
    WriteValue(out, _final, 2, Layout::Expanded);
    out += "\n}\n";
    return out;
}

bool Report::WriteTo(const std::string& path, std::string& error) const {
    const std::string text = ToJson();
    if (path.empty() || path == "-") {
        std::cout << text;
        std::cout.flush();
        if (!std::cout) {
            error = "standard output: the report cannot be written";
            return false;
        }
        return true;
    }
    const std::string failure = eng::WriteFileAtomically(path, text);
    if (!failure.empty()) {
        error = path + ": the report cannot be written (" + failure + ")";
        return false;
    }
    return true;
}

ReportJson Report::FinalTemplate() {
    ojson f = ojson::object();
    f["gameState"] = "TapToPlay";
    f["levelNumber"] = 1;
    f["numberOfRoad"] = 0;
    f["levelTimer"] = 0.0;
    f["mode"] = "Build";

    ojson road = ojson::object();
    road["x"] = 0;
    road["y"] = 0;
    road["directions"] = ojson::array({"Right"});
    road["buildingDirections"] = ojson::array({"Left"});
    f["roads"] = ojson::array({road});

    ojson building = ojson::object();
    building["x"] = 0;
    building["y"] = 0;
    building["roadDirection"] = "Right";
    building["target"] = ojson::array({2, 0});
    building["joined"] = false;
    f["buildings"] = ojson::array({building});

    ojson car = ojson::object();
    car["x"] = 0.5;
    car["z"] = 0.5;
    car["crashed"] = false;
    f["cars"] = ojson::array({car});

    ojson texts = ojson::object();
    texts["levelText"] = "";
    texts["roadNumberText"] = "";
    texts["levelEndText"] = "";
    texts["coinText"] = "";
    texts["tutorialText"] = "";
    texts["earnedCoinText"] = "";
    f["texts"] = texts;

    f["prefs"] = ojson::object(); // key: integer, sorted by key
    f["coinsEarned"] = 0;
    return f;
}

std::string Report::FormatNumber(double value) {
    if (!std::isfinite(value)) return "null";
    if (value == 0) return "0.0";
    // The shortest text that reads back as the same value: as a float when the value is one (positions,
    // clocks), else as a double. Streams in the classic locale print the same wherever the program runs.
    const bool isFloat = static_cast<double>(static_cast<float>(value)) == value;
    std::string s;
    if (std::fabs(value) < 1e15 && std::floor(value) == value) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::fixed << std::setprecision(1) << value;
        return out.str();
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::setprecision(precision) << value;
        s = out.str();
        std::istringstream in(s);
        in.imbue(std::locale::classic());
        double back = 0;
        in >> back;
        if (isFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) break;
    }
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

} // namespace app

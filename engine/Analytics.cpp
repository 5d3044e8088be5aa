/*
 * Turns level starts and finishes into AnalyticsCall records, hands them to the one sink in use
 * and then to the listeners. The static Analytics functions share a single state object holding
 * the sink and the listener map. The recording sink, the JSON lines sink and the listener path
 * build their records with the same two helpers, so they agree on every field. Only the JSON lines
 * sink formats a record as text and touches a file.
 */
#include "engine/Analytics.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "engine/PrefsJson.h"

namespace eng {

namespace {
const char* const kLevelStarted = "level-started";
const char* const kLevelFinished = "level-finished";

AnalyticsCall StartedCall(const std::string& level) {
    AnalyticsCall call;
    call.call = kLevelStarted;
    call.level = level;
    return call;
}

// The shortest decimal text that reads back as the same float: 1, 0.5, 0.1, 1e+20.
std::string ShortestFloat(float value) {
    char buf[32];
    // Tries one significant digit more each time until the text reads back equal: 0.25 gives "0.2"
    // at precision 1, which fails, then "0.25" at 2.
    for (int precision = 1; precision < 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buf, nullptr) == value) return buf;
    }
    // Nine significant digits identify any 32-bit float, so this last form needs no check.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

AnalyticsCall FinishedCall(bool completed, float score, const std::string& level,
                           const AnalyticsProps& props) {
    // The values follow the field order of AnalyticsCall, not the parameter order; reordering the
    // fields means changing this line.
    return AnalyticsCall{kLevelFinished, level, completed, score, props};
}
} // namespace

std::string FormatAnalyticsCall(const AnalyticsCall& call) {
    std::string out = "{\"call\":";
    AppendJsonString(out, call.call);
    if (call.call == kLevelFinished) {
        out += ",\"completed\":";
        out += call.completed ? "true" : "false";
        out += ",\"score\":";
        if (std::isfinite(call.score)) {
            out += ShortestFloat(call.score);
        } else {
            out += "null";
        }
    }
    out += ",\"level\":";
    AppendJsonString(out, call.level);
    if (call.call == kLevelFinished) {
        out += ",\"props\":{";
        bool first = true;
        // The map iterates in key order, so equal props give equal text.
        for (const auto& [key, value] : call.props) {
            if (!first) out += ',';
            first = false;
            AppendJsonString(out, key);
            out += ':';
            AppendJsonString(out, value);
        }
        out += '}';
    }
    out += '}';
    return out;
}

void RecordingAnalytics::LevelStarted(const std::string& level) {
    _calls.push_back(StartedCall(level));
}

void RecordingAnalytics::LevelFinished(bool completed, float score, const std::string& level,
                                       const AnalyticsProps& props) {
    _calls.push_back(FinishedCall(completed, score, level, props));
}

JsonLinesAnalytics::JsonLinesAnalytics(std::string path) : _path(std::move(path)) {
    // Append mode keeps the lines of earlier runs.
    _file = std::fopen(_path.c_str(), "ab");
    if (!_file) {
        // Counts as the one warning, so Append stays silent until a line has been written.
        _warned = true;
        Log::Warning(_path + ": could not open the analytics file (" + std::strerror(errno) + ")");
    }
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    if (_file) std::fclose(_file);
}

void JsonLinesAnalytics::LevelStarted(const std::string& level) {
    Append(StartedCall(level));
}

void JsonLinesAnalytics::LevelFinished(bool completed, float score, const std::string& level,
                                       const AnalyticsProps& props) {
    Append(FinishedCall(completed, score, level, props));
}

void JsonLinesAnalytics::Append(const AnalyticsCall& call) {
    std::string line = FormatAnalyticsCall(call) + "\n";
    // Cleared so that a failure which sets no errno is reported as EIO below, not as some older
    // error.
    errno = 0;
    if (!_file) _file = std::fopen(_path.c_str(), "ab");
    int err = 0;
    if (!_file) {
        err = errno;
    } else if (std::fwrite(line.data(), 1, line.size(), _file) != line.size() || std::fflush(_file) != 0) {
        // Saved before fclose, which may change errno.
        err = errno != 0 ? errno : EIO;
        // Reopen on the next call rather than append after a partly written line.
        std::fclose(_file);
        _file = nullptr;
    }
    if (err == 0) {
        _warned = false;
        return;
    }
    if (_warned) return;
    _warned = true;
    Log::Warning(_path + ": could not write the analytics line (" + std::strerror(err) + ")");
}

namespace {
struct AnalyticsState {
    // Never null, as Use puts a NullAnalytics in place of null; callers dereference it unchecked.
    std::shared_ptr<AnalyticsSink> sink = std::make_shared<NullAnalytics>();
    // Ordered by id, and ids only grow, so iteration follows the order of adding.
    std::map<int, Analytics::Listener> listeners;
    int nextId = 1;
};
AnalyticsState& TheAnalytics() {
    static AnalyticsState s;
    return s;
}

void Notify(const AnalyticsCall& call) {
    // Copy so that a listener may add or remove listeners.
    auto listeners = TheAnalytics().listeners;
    // A listener removed during this loop still gets the current call; one added waits for the
    // next.
    for (auto& [id, listener] : listeners) listener(call);
}
} // namespace

void Analytics::Use(std::shared_ptr<AnalyticsSink> sink) {
    TheAnalytics().sink = sink ? std::move(sink) : std::make_shared<NullAnalytics>();
}

AnalyticsSink& Analytics::Sink() {
    return *TheAnalytics().sink;
}

void Analytics::LevelStarted(const std::string& level) {
    // This copy keeps the sink alive should its own method call Use and replace it.
    std::shared_ptr<AnalyticsSink> sink = TheAnalytics().sink;
    sink->LevelStarted(level);
    Notify(StartedCall(level));
}

void Analytics::LevelFinished(bool completed, float score, const std::string& level,
                              const AnalyticsProps& props) {
    std::shared_ptr<AnalyticsSink> sink = TheAnalytics().sink;
    sink->LevelFinished(completed, score, level, props);
    Notify(FinishedCall(completed, score, level, props));
}

int Analytics::AddListener(Listener listener) {
    AnalyticsState& s = TheAnalytics();
    int id = s.nextId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void Analytics::RemoveListener(int id) {
    TheAnalytics().listeners.erase(id);
}

} // namespace eng

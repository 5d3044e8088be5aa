/*
 * Sends each line to stderr, when echo is on, and then to the registered sinks in the order they
 * were added. All state sits in one LogState shared by the whole process. LogCapture is a sink
 * that lives as long as its object and keeps the lines it is given.
 */
#include "engine/Log.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace eng {

namespace {
struct LogState {
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool echo = true;
};
LogState& TheLog() {
    static LogState s;
    return s;
}
} // namespace

void Log::Info(const std::string& line) {
    Write(LogLevel::Info, line);
}
void Log::Warning(const std::string& line) {
    Write(LogLevel::Warning, line);
}
void Log::Error(const std::string& line) {
    Write(LogLevel::Error, line);
}

// Because the sinks are copied first, one added during this call misses the current line, and one
// removed during it may still receive it.
void Log::Write(LogLevel level, const std::string& line) {
    LogState& s = TheLog();
    if (s.echo) {
        const char* prefix = level == LogLevel::Warning ? "warning: "
                             : level == LogLevel::Error ? "error: "
                                                        : "";
        std::fprintf(stderr, "%s%s\n", prefix, line.c_str());
    }
    // Copy so that a sink may add or remove sinks.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(level, line);
}

int Log::AddSink(Sink sink) {
    LogState& s = TheLog();
    // Ids count up and are not reused, so an old id cannot remove a newer sink; removing an
    // unknown id does nothing.
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    TheLog().sinks.erase(id);
}
void Log::SetEcho(bool echo) {
    TheLog().echo = echo;
}
bool Log::Listened() {
    const LogState& s = TheLog();
    return s.echo || !s.sinks.empty();
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the destructor must remove it.
    _id = Log::AddSink([this](LogLevel, const std::string& line) { _lines.push_back(line); });
}
LogCapture::~LogCapture() {
    Log::RemoveSink(_id);
}
bool LogCapture::Contains(const std::string& line) const {
    return std::find(_lines.begin(), _lines.end(), line) != _lines.end();
}
int LogCapture::Count(const std::string& line) const {
    return static_cast<int>(std::count(_lines.begin(), _lines.end(), line));
}

} // namespace eng

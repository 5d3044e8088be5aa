// The diagnostic log: plain lines, kept in order, mirrored to stderr unless silenced, captured in tests.
#pragma once

#include <string>
#include <vector>

#include "engine/Function.h"

namespace eng {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    using Sink = eng::Function<void(LogLevel, const std::string&)>;

    static void Info(const std::string& line);
    static void Warning(const std::string& line);
    static void Error(const std::string& line);
    static void Write(LogLevel level, const std::string& line);

    // Extra listeners (the runner's report, tests). Returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    // Whether lines are echoed to stderr (on by default).
    static void SetEcho(bool echo);
    // Whether a line written now would reach anyone (echo on, or a sink): callers may skip making lines
    // that nobody reads.
    static bool Listened();
};

// Collects every line written while it lives; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& Lines() const { return _lines; }
    bool Contains(const std::string& line) const;
    int Count(const std::string& line) const;
    void Clear() { _lines.clear(); }

private:
    int _id;
    std::vector<std::string> _lines;
};

} // namespace eng

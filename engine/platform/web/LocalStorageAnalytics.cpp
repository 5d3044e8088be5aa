/*
 * Keeps the latest analytics calls as lines of text under one localStorage key. Both event methods
 * build an AnalyticsCall for Append, which writes it to the console, then reads the stored log,
 * adds the line, drops the oldest and stores the whole text again.
 */
#include "engine/platform/web/LocalStorageAnalytics.h"

#include <deque>

#include "engine/Log.h"
#include "engine/platform/web/BrowserStorage.h"
#include "engine/platform/web/WebConsole.h"

namespace eng::platform {

// Keeping at least one line means that the newest call survives the trimming.
LocalStorageAnalytics::LocalStorageAnalytics(std::string key, size_t keep)
    : _key(std::move(key)), _keep(keep > 0 ? keep : 1) {}

void LocalStorageAnalytics::LevelStarted(const std::string& level) {
    AnalyticsCall call;
    call.call = "level-started";
    call.level = level;
    Append(call);
}

void LocalStorageAnalytics::LevelFinished(bool completed, float score, const std::string& level,
                                          const AnalyticsProps& props) {
    Append(AnalyticsCall{"level-finished", level, completed, score, props});
}

void LocalStorageAnalytics::Append(const AnalyticsCall& call) {
    std::string line = FormatAnalyticsCall(call);
    WebConsole::Write(LogLevel::Info, "analytics: " + line);

    std::deque<std::string> lines;
    std::string text;
    // When nothing can be read, the log starts afresh with this call.
    if (BrowserStorage::Get(_key, text)) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // Accepts a last line without a newline; empty lines are skipped.
            if (end == std::string::npos) end = text.size();
            if (end > start) lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    lines.push_back(line);
    while (lines.size() > _keep) lines.pop_front();
    std::string joined;
    for (const std::string& l : lines) joined += l + "\n";

    if (BrowserStorage::Set(_key, joined)) {
        _warned = false;
        return;
    }
    // Warns once per run of refusals; a successful write arms the warning again.
    if (_warned) return;
    _warned = true;
    Log::Warning("localStorage \"" + _key + "\": the browser refused to store the analytics log");
}

} // namespace eng::platform

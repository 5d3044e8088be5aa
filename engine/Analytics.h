// The analytics service: the game says when a level starts and when it ends; a sink decides what becomes of
// it (nothing, a list kept in memory, or one JSON object per line in a file). Calls report nothing back.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Function.h"

namespace eng {

using AnalyticsProps = std::map<std::string, std::string>;

// One call, as kept by RecordingAnalytics and given to listeners.
struct AnalyticsCall {
    std::string call; // "level-started" or "level-finished"
    std::string level;
    bool completed = false; // level-finished only
    float score = 0.0f;     // level-finished only
    AnalyticsProps props;   // level-finished only

    bool operator==(const AnalyticsCall&) const = default;
};

// The call as one JSON object on one line, without the line break:
// {"call":"level-started","level":"3"}
// {"call":"level-finished","completed":true,"score":1,"level":"3","props":{}}
// A score that is not a finite number is written as null.
std::string FormatAnalyticsCall(const AnalyticsCall& call);

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void LevelStarted(const std::string& level) = 0;
    virtual void LevelFinished(bool completed, float score, const std::string& level,
                               const AnalyticsProps& props) = 0;
};

class NullAnalytics : public AnalyticsSink {
public:
    void LevelStarted(const std::string&) override {}
    void LevelFinished(bool, float, const std::string&, const AnalyticsProps&) override {}
};

class RecordingAnalytics : public AnalyticsSink {
public:
    void LevelStarted(const std::string& level) override;
    void LevelFinished(bool completed, float score, const std::string& level,
                       const AnalyticsProps& props) override;

    const std::vector<AnalyticsCall>& Calls() const { return _calls; }
    void Clear() { _calls.clear(); }

private:
    std::vector<AnalyticsCall> _calls;
};

// Appends one line per call to a file (created when missing), flushed at once. When the file cannot be
// opened or written, one warning names it; the warning comes again only after a line has been written.
class JsonLinesAnalytics : public AnalyticsSink {
public:
    explicit JsonLinesAnalytics(std::string path);
    ~JsonLinesAnalytics() override;
    JsonLinesAnalytics(const JsonLinesAnalytics&) = delete;
    JsonLinesAnalytics& operator=(const JsonLinesAnalytics&) = delete;

    void LevelStarted(const std::string& level) override;
    void LevelFinished(bool completed, float score, const std::string& level,
                       const AnalyticsProps& props) override;

    const std::string& Path() const { return _path; }

private:
    void Append(const AnalyticsCall& call);

    std::string _path;
    std::FILE* _file = nullptr;
    bool _warned = false;
};

// The sink in use by the process (until `Use` is called: a NullAnalytics), and listeners that observe every
// call while the sink stores it.
class Analytics {
public:
    using Listener = eng::Function<void(const AnalyticsCall&)>;

    // Makes `sink` the sink in use; null puts a NullAnalytics in its place.
    static void Use(std::shared_ptr<AnalyticsSink> sink);
    static AnalyticsSink& Sink();

    // Each call goes to the sink first, then to the listeners in the order they were added.
    static void LevelStarted(const std::string& level);
    static void LevelFinished(bool completed, float score, const std::string& level,
                              const AnalyticsProps& props = {});

    // Returns an id for RemoveListener.
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
};

} // namespace eng

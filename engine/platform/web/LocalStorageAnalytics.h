// The web analytics sink: each call is written to the browser console and appended, as one JSON line, to a
// short log in localStorage ("roadlink.analytics"; the last 100 lines are kept, oldest dropped first). When
// the browser refuses to store the log, one warning says so; it comes again only after a write has succeeded.
#pragma once

#include <cstddef>
#include <string>

#include "engine/Analytics.h"

namespace eng::platform {

class LocalStorageAnalytics : public AnalyticsSink {
public:
    static constexpr const char* kDefaultKey = "roadlink.analytics";
    static constexpr size_t kDefaultKeep = 100;

    explicit LocalStorageAnalytics(std::string key = kDefaultKey, size_t keep = kDefaultKeep);

    void LevelStarted(const std::string& level) override;
    void LevelFinished(bool completed, float score, const std::string& level,
                       const AnalyticsProps& props) override;

private:
    void Append(const AnalyticsCall& call);

    std::string _key;
    size_t _keep;
    bool _warned = false;
};

} // namespace eng::platform

// The haptics service: the game asks for a buzz of some milliseconds; a sink decides what becomes of it (the
// device's vibration where it has one, a list kept in memory for tests, or nothing). Calls report nothing
// back.
#pragma once

#include <memory>
#include <vector>

namespace eng {

class HapticsSink {
public:
    virtual ~HapticsSink() = default;
    virtual void Vibrate(int milliseconds) = 0;
};

class RecordingHaptics : public HapticsSink {
public:
    void Vibrate(int milliseconds) override { calls.push_back(milliseconds); }
    std::vector<int> calls;
};

class Haptics {
public:
    // The sink in use; null (the default) does nothing.
    static void Use(std::shared_ptr<HapticsSink> sink) { Sink() = std::move(sink); }
    static void Vibrate(int milliseconds) {
        if (milliseconds > 0 && Sink()) Sink()->Vibrate(milliseconds);
    }

private:
    static std::shared_ptr<HapticsSink>& Sink() {
        static std::shared_ptr<HapticsSink> sink;
        return sink;
    }
};

} // namespace eng

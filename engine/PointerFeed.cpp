/*
 * Queues pointer events and hands them to frames, at most one press or release each. Move and
 * Button update _latest at once and append through Push. NextFrame drains the queue from the front
 * against _delivered, so Down can run ahead of what frames have sampled.
 */
#include "engine/PointerFeed.h"

#include <algorithm>
#include <vector>

#include "engine/Time.h"

namespace eng {

namespace {
// More events than this waiting means frames have stopped (a hidden page, a stalled window): the oldest moves
// are dropped first, then the oldest press and release.
constexpr size_t kMaxEvents = 1024;
} // namespace

void PointerFeed::Push(Event e) {
    if (_events.size() >= kMaxEvents) {
        auto move = std::find_if(_events.begin(), _events.end(), [](const Event& ev) { return !ev.edge; });
        if (move != _events.end())
            _events.erase(move);
        else
            _events.erase(_events.begin(), _events.begin() + 2);
    }
    _events.push_back(e);
}

void PointerFeed::Move(float x, float y) {
    _latest.x = x;
    _latest.y = y;
    Push({x, y, _latest.down, false});
}

void PointerFeed::Button(float x, float y, bool down) {
    _latest.x = x;
    _latest.y = y;
    if (down == _latest.down) {
        // Keeps the position but queues no second edge.
        Push({x, y, down, false});
        return;
    }
    _latest.down = down;
    Push({x, y, down, true});
}

PointerFeed::State PointerFeed::NextFrame() {
    State s = _delivered;
    std::vector<PointerPoint> passed;
    while (!_events.empty()) {
        const Event e = _events.front();
        _events.pop_front();
        if (e.edge && e.down != s.down) {
            for (const PointerPoint& p : passed) Input::Trace(p.x, p.y);
            // Later events stay queued: a press and a release at (2, 2) between frames give down
            // in one frame, up in the next.
            s = {e.x, e.y, e.down};
            _delivered = s;
            return s;
        }
        passed.push_back({e.x, e.y});
    }
    if (!passed.empty()) {
        // The newest position is returned, so it is not traced as well.
        s.x = passed.back().x;
        s.y = passed.back().y;
        passed.pop_back();
    }
    for (const PointerPoint& p : passed) Input::Trace(p.x, p.y);
    _delivered = s;
    return s;
}

void PointerFeed::Clear() {
    _events.clear();
    _latest = {};
    _delivered = {};
}

} // namespace eng

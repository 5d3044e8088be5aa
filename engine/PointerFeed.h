// The primary pointer's events as a platform receives them (every move, including the coalesced positions a
// platform reports between two frames, and every press and release, in order), handed to the game one frame
// at a time: the positions passed through since the last frame go to Input::Trace, and the frame's own state
// is returned for Input::Sample. A press or a release gets a frame of its own, in order, even when it came
// and went between two frames (a quick tap), so that the screen's controls see it as well as the fixed steps.
#pragma once

#include <cstddef>
#include <deque>

namespace eng {

class PointerFeed {
public:
    struct State {
        float x = 0, y = 0; // pixels, origin bottom-left
        bool down = false;
    };

    // The pointer moved to (x, y), its button unchanged.
    void Move(float x, float y);
    // The button went down or up at (x, y); ignored when it already is.
    void Button(float x, float y, bool down);
    // The button as the events so far leave it.
    bool Down() const { return _latest.down; }

    // For the next frame: traces the positions passed since the last frame, up to its press or release if one
    // is pending, and returns the state the frame samples. Call it right before the frame runs.
    State NextFrame();

    void Clear();

private:
    struct Event {
        float x, y;
        bool down;
        bool edge; // a press or a release, not a move
    };
    void Push(Event e);

    std::deque<Event> _events;
    State _latest;    // after every event received
    State _delivered; // as the last frame sampled it
};

} // namespace eng

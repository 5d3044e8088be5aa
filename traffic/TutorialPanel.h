// The tutorial hand: shows the player how to draw a road, how to turn the target building's exit, and where
// the level clock runs. It only shows; it changes nothing on the board. Each step raises NextTutorialID as it
// begins, so the step's text shows with it; the hand and the text go when the level is won.
#pragma once

#include <vector>

#include "data/SceneDefaults.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Tween.h"

class Building;

class TutorialPanel : public eng::Component {
public:
    // Designer-set.
    std::vector<eng::Vec2i> _arrayPoints; // cells that must all be occupied to end the drawing step
    // Cells the hand visits in the drawing step.
    std::vector<eng::Vec2i> _moveArray{data::defaults::tutorial::moveArray.begin(),
                                       data::defaults::tutorial::moveArray.end()};
    eng::Ref<eng::GameObject> _handImage; // the hand's screen element
    eng::Vec2i _lastCell{4, 7};           // the joining step starts on this cell

    void StartTutorial();
    // Starts the drawing step as the gameplay screen does: the panel's object is activated first.
    void BeginFromGameplay();

private:
    enum class Step { None, Drawing, Joining, Timing };
    // Each step's routine; `announce`: raise the step's text (not when it starts again after a turn).
    eng::Routine FingerRoutine(bool announce = true);
    eng::Routine BuildRoutine(bool announce = true);
    eng::Routine TimerRoutine(bool announce = true);
    // A turned phone (a new screen size): the step under way starts its hand again from where the new layout
    // puts it, without announcing itself anew. Checked at every update of the hand's tweens.
    bool ScreenTurned();
    void LaidOut(); // the step's points were just worked out for the screen as it is
    void RestartStep();
    void CellCheck();
    void RoadCheck(Building* watched);
    void ListenForTheEnd();
    void AnnounceStep();
    void EndTutorial();
    static eng::Vec3 ScreenPoint(eng::Vec3 world);
    static eng::Vec3 CellScreenPoint(eng::Vec2i cell) {
        return ScreenPoint({cell.x + 0.5f, 0, cell.y + 0.5f});
    }

    eng::TweenPtr _bob; // the timing step's current bob
    bool _listening = false;
    Step _step = Step::None;
    int _screenWidth = 0, _screenHeight = 0; // the screen size the step's points were worked out for
    long long _turnSeenFrame = -1;           // the frame that first saw another size
};

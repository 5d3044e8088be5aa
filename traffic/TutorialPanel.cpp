/*
 * Runs the tutorial hand as a chain of three looping coroutines: drawing, joining, timing. The
 * hand's tween updates drive the chain: each update first looks for a changed screen size, which
 * restarts the current step, and in the first two steps then tests the board. A passed test starts
 * the next routine and stops its own. _step remembers which routine to restart. The timing step
 * has no test and loops until the level-completed event stops everything and hides the panel.
 */
#include "traffic/TutorialPanel.h"

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Tween.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Helper.h"
#include "framework/Wait.h"
#include "grid/GridManager.h"
#include "roads/Building.h"

void TutorialPanel::StartTutorial() {
    ListenForTheEnd();
    StartCoroutine("FingerRoutine", FingerRoutine());
}

void TutorialPanel::BeginFromGameplay() {
    Object().SetActive(true);
    StartTutorial();
}

void TutorialPanel::ListenForTheEnd() {
    // StartTutorial may run more than once; the flag keeps EndTutorial from being registered
    // twice.
    if (_listening) return;
    _listening = true;
    Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelCompletedID(), this,
                                                   &TutorialPanel::EndTutorial);
}

void TutorialPanel::AnnounceStep() {
    // Each step's text shows under the hand as the step begins.
    Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::NextTutorialID());
}

void TutorialPanel::EndTutorial() {
    // The level is won: the hand and its text leave the screen; nothing of the tutorial runs on.
    eng::Tweens::Kill("Finger", false);
    // The bob carries no "Finger" id, so the kill by id misses it and it is ended through its own
    // handle.
    if (_bob) _bob->Kill(false);
    _bob.reset();
    StopCoroutine("FingerRoutine");
    StopCoroutine("BuildRoutine");
    StopCoroutine("TimerRoutine");
    _step = Step::None;
    if (Managers::UIManager* ui = Managers::UIManager::Instance())
        if (eng::Text* t = ui->TutorialText()) t->text.clear();
    if (eng::GameObject* hand = _handImage.Get()) hand->SetActive(false);
    Object().SetActive(false);
}

eng::Vec3 TutorialPanel::ScreenPoint(eng::Vec3 world) {
    eng::Camera* cam = eng::Camera::Main();
    return cam ? cam->WorldToScreenPoint(world) : eng::Vec3{};
}

bool TutorialPanel::ScreenTurned() {
    if (eng::Screen::width == _screenWidth && eng::Screen::height == _screenHeight) {
        // A size that returns to the laid-out one before the restart cancels the pending turn.
        _turnSeenFrame = -1;
        return false;
    }
    // The camera and the screen's layout follow a new size in the frame's late update: the hand starts again
    // from the next frame on.
    if (_turnSeenFrame < 0) _turnSeenFrame = eng::Time::frameCount;
    // If the new size is first seen in frame 100, this is false for the rest of frame 100 and true
    // from frame 101 until LaidOut records the new size.
    return eng::Time::frameCount != _turnSeenFrame;
}

void TutorialPanel::LaidOut() {
    _screenWidth = eng::Screen::width;
    _screenHeight = eng::Screen::height;
    _turnSeenFrame = -1;
}

void TutorialPanel::RestartStep() {
    switch (_step) {
    case Step::Drawing:
        eng::Tweens::Kill("Finger", false);
        // Stop comes before start because both go by the same name; the other way round, the stop
        // could hit the new routine.
        StopCoroutine("FingerRoutine");
        StartCoroutine("FingerRoutine", FingerRoutine(false));
        break;
    case Step::Joining:
        eng::Tweens::Kill("Finger", false);
        StopCoroutine("BuildRoutine");
        StartCoroutine("BuildRoutine", BuildRoutine(false));
        break;
    case Step::Timing:
        if (_bob) _bob->Kill(false);
        StopCoroutine("TimerRoutine");
        StartCoroutine("TimerRoutine", TimerRoutine(false));
        break;
    case Step::None:
        break;
    }
}

eng::Routine TutorialPanel::FingerRoutine(bool announce) {
    _step = Step::Drawing;
    if (announce) AnnounceStep();
    // An empty list has no front cell to start from, so the step shows no movement.
    if (_moveArray.empty()) co_return;
    LaidOut();
    const eng::Vec3 start = CellScreenPoint(_moveArray.front());
    for (;;) {
        if (eng::GameObject* hand = _handImage.Get()) hand->SetPosition(start);
        // The first leg runs from the front cell to itself, so the hand rests there for half a
        // second before it sets off.
        for (const eng::Vec2i& cell : _moveArray) {
            eng::GameObject* hand = _handImage.Get();
            if (!hand) co_return;
            eng::TweenPtr t = eng::tw::Move(hand, CellScreenPoint(cell), 0.5f);
            t->SetEase(eng::Ease::OutQuad)->SetId("Finger")->OnUpdate([this] {
                // A restart has already killed this tween and replaced the routine, so the board
                // test is skipped for this update.
                if (ScreenTurned()) return RestartStep();
                CellCheck();
            });
            co_await t;
        }
        co_await Utils::Wait::PhysicsStep();
    }
}

void TutorialPanel::CellCheck() {
    GridManager* gm = GridManager::Instance();
    if (!gm || !gm->Grid()) return;
    for (const eng::Vec2i& c : _arrayPoints) {
        Cell* cell = gm->Grid()->GetCell(c.x, c.y);
        // One free cell keeps the step going; with no cells listed, the first update ends it.
        if (!Grid::IsOccupied(cell)) return;
    }
    eng::Log::Info("Bitti!");
    eng::Tweens::Kill("Finger", false);
    StartCoroutine("BuildRoutine", BuildRoutine());
    StopCoroutine("FingerRoutine");
}

eng::Routine TutorialPanel::BuildRoutine(bool announce) {
    _step = Step::Joining;
    if (announce) AnnounceStep();
    LaidOut();
    const eng::Vec3 start = ScreenPoint({_lastCell.x + 0.5f, 0, _lastCell.y + 0.5f});
    for (;;) {
        // Looked up again on each pass, so a target set later is still found. With several
        // targets, the last one found is watched.
        eng::Ref<Building> watched;
        for (Building* b : Object().OwnerScene()->FindObjectsOfType<Building>())
            if (eng::GameObject* t = b->Target())
                if (Building* tb = t->GetComponent<Building>()) watched = eng::MakeRef(tb);
        eng::GameObject* hand = _handImage.Get();
        if (!hand) co_return;
        hand->SetPosition(start);
        // The hand moves one cell towards lower z: with _lastCell (4, 7), from world (4.5, 0, 7.5)
        // to (4.5, 0, 6.5).
        eng::TweenPtr t = eng::tw::Move(hand, ScreenPoint({_lastCell.x + 0.5f, 0, _lastCell.y - 0.5f}), 1.0f);
        t->SetEase(eng::Ease::OutQuad)->SetId("Finger")->OnUpdate([this, watched] {
            if (ScreenTurned()) return RestartStep();
            RoadCheck(watched.Get());
        });
        co_await t;
        co_await Utils::Wait::PhysicsStep();
    }
}

void TutorialPanel::RoadCheck(Building* watched) {
    if (!watched) return;
    eng::Log::Info(Cell::DirectionName(watched->RoadDirection()));
    // The step ends once the target building's road direction is Down, whoever or whatever turned
    // it.
    if (watched->RoadDirection() != Cell::Direction::Down) return;
    eng::Tweens::Kill("Finger", false);
    StartCoroutine("TimerRoutine", TimerRoutine());
    StopCoroutine("BuildRoutine");
}

eng::Routine TutorialPanel::TimerRoutine(bool announce) {
    _step = Step::Timing;
    if (announce) AnnounceStep();
    Managers::UIManager* ui = Managers::UIManager::Instance();
    // Captures ui by value and reads the bar at each call, so every bob aims at its current
    // position; without a bar it falls back to the origin.
    auto barPosition = [ui]() -> eng::Vec3 {
        eng::Image* bar = ui ? ui->TimePanel() : nullptr;
        return bar ? bar->Object().Position() : eng::Vec3{};
    };
    LaidOut();
    if (eng::GameObject* hand = _handImage.Get()) {
        eng::Vec3 p = barPosition();
        hand->SetPosition(Utils::Helper::WithY(p, p.y - 50));
    }
    for (;;) {
        eng::GameObject* hand = _handImage.Get();
        if (!hand) co_return;
        _bob = eng::tw::MoveY(hand, barPosition().y - 100, 0.5f);
        // Two yoyo loops go out and back: with the bar at y 800, the hand goes from 750 to 700 and
        // returns to 750 after one second, ready for the next pass.
        _bob->SetLoops(2, eng::LoopType::Yoyo);
        _bob->OnUpdate([this] {
            if (ScreenTurned()) RestartStep();
        });
        co_await _bob;
    }
}

#include "traffic/TutorialPanel.h"

#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "flow/UIManager.h"
#include "framework/Helper.h"
#include "framework/Wait.h"
#include "grid/GridManager.h"
#include "roads/Building.h"

void TutorialPanel::StartTutorial() {
    StartCoroutine("FingerRoutine", FingerRoutine());
}

void TutorialPanel::BeginFromGameplay() {
    Object().SetActive(true);
    StartCoroutine("FingerRoutine", FingerRoutine());
}

eng::Vec3 TutorialPanel::ScreenPoint(eng::Vec3 world) {
    eng::Camera* cam = eng::Camera::Main();
    return cam ? cam->WorldToScreenPoint(world) : eng::Vec3{};
}

eng::Routine TutorialPanel::FingerRoutine() {
    if (_moveArray.empty()) co_return;
    const eng::Vec3 start = CellScreenPoint(_moveArray.front());
    for (;;) {
        if (eng::GameObject* hand = _handImage.Get()) hand->SetPosition(start);
        for (const eng::Vec2i& cell : _moveArray) {
            eng::GameObject* hand = _handImage.Get();
            if (!hand) co_return;
            eng::TweenPtr t = eng::tw::Move(hand, CellScreenPoint(cell), 0.5f);
            t->SetEase(eng::Ease::OutQuad)->SetId("Finger")->OnUpdate([this] { CellCheck(); });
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
        if (!Grid::IsOccupied(cell)) return;
    }
    eng::Log::Info("Bitti!");
    eng::Tweens::Kill("Finger", false);
    StartCoroutine("BuildRoutine", BuildRoutine());
    StopCoroutine("FingerRoutine");
}

eng::Routine TutorialPanel::BuildRoutine() {
    const eng::Vec3 start = ScreenPoint({_lastCell.x + 0.5f, 0, _lastCell.y + 0.5f});
    for (;;) {
        eng::Ref<Building> watched;
        for (Building* b : Object().OwnerScene()->FindObjectsOfType<Building>())
            if (eng::GameObject* t = b->Target())
                if (Building* tb = t->GetComponent<Building>()) watched = eng::MakeRef(tb);
        eng::GameObject* hand = _handImage.Get();
        if (!hand) co_return;
        hand->SetPosition(start);
        eng::TweenPtr t = eng::tw::Move(hand, ScreenPoint({_lastCell.x + 0.5f, 0, _lastCell.y - 0.5f}), 1.0f);
        t->SetEase(eng::Ease::OutQuad)->SetId("Finger")->OnUpdate([this, watched] {
            RoadCheck(watched.Get());
        });
        co_await t;
        co_await Utils::Wait::PhysicsStep();
    }
}

void TutorialPanel::RoadCheck(Building* watched) {
    if (!watched) return;
    eng::Log::Info(Cell::DirectionName(watched->RoadDirection()));
    if (watched->RoadDirection() != Cell::Direction::Down) return;
    eng::Tweens::Kill("Finger", false);
    StartCoroutine("TimerRoutine", TimerRoutine());
    StopCoroutine("BuildRoutine");
}

eng::Routine TutorialPanel::TimerRoutine() {
    Managers::UIManager* ui = Managers::UIManager::Instance();
    auto barPosition = [ui]() -> eng::Vec3 {
        eng::Image* bar = ui ? ui->TimePanel() : nullptr;
        return bar ? bar->Object().Position() : eng::Vec3{};
    };
    if (eng::GameObject* hand = _handImage.Get()) {
        eng::Vec3 p = barPosition();
        hand->SetPosition(Utils::Helper::WithY(p, p.y - 50));
    }
    for (;;) {
        eng::GameObject* hand = _handImage.Get();
        if (!hand) co_return;
        eng::TweenPtr t = eng::tw::MoveY(hand, barPosition().y - 100, 0.5f);
        t->SetLoops(2, eng::LoopType::Yoyo);
        co_await t;
    }
}

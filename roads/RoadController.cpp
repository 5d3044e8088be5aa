/*
 * Keeps the count of pieces left to lay and announces its changes on the action bus as
 * OnRoadChanged. The level's start sets the count, RemoveRoad lowers it, and the two AddRoad
 * overloads raise it, one of them delaying the announcement until an image has flown to the panel.
 */
#include "roads/RoadController.h"

#include "engine/Camera.h"
#include "engine/Tween.h"
#include "flow/LevelManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "roads/Road.h"

using Managers::ActionManager;

namespace {
void RaiseRoadChanged() {
    if (ActionManager* bus = ActionManager::Instance()) bus->TriggerAction(ActionIDHolder::OnRoadChanged());
}
} // namespace

void RoadController::Start() {
    ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelStartedID(), this,
                                         &RoadController::SetNumberOfRoad);
}

// Overwrites whatever the previous level left over; without level data the budget is 0, so nothing
// can be taken from it.
void RoadController::SetNumberOfRoad() {
    const Managers::LevelManager* lm = Managers::LevelManager::Instance();
    const LevelData* data = lm ? lm->CurrentLevelData() : nullptr;
    _numberOfRoad = data ? data->RoadNumber : 0;
    RaiseRoadChanged();
}

void RoadController::RemoveRoad() {
    if (_numberOfRoad == 0) return;
    --_numberOfRoad;
    RaiseRoadChanged();
    // A piece laid: a light tap under the finger.
    if (ActionManager* bus = ActionManager::Instance()) bus->TriggerAction(ActionIDHolder::LightTapticID());
}

void RoadController::AddRoad() {
    ++_numberOfRoad;
    RaiseRoadChanged();
}

void RoadController::AddRoad(Road* road) {
    if (!road) return;
    const int x = road->GetX();
    const int y = road->GetY();
    eng::GameObject* panel = _roadPanel.Get();
    eng::GameObject* panelParent = panel ? panel->Parent() : nullptr;
    if (panel && _roadImageTemplate) {
        eng::Scene& scene = *Object().OwnerScene();
        eng::GameObject* image = scene.Instantiate(_roadImageTemplate, panelParent);
        eng::Camera* camera = eng::Camera::Main();
        image->SetPosition(camera ? camera->WorldToScreenPoint(road->Position()) : eng::Vec3{});
        // The count rises before the flight but is announced on landing. Going from 3 to 4,
        // NumberOfRoad() already returns 4 while listeners to OnRoadChanged have not yet been
        // told.
        ++_numberOfRoad;
        eng::Ref<eng::GameObject> imageRef = image->SelfRef();
        eng::Ref<eng::GameObject> panelRef = _roadPanel;
        // The callback holds references it checks on landing, since image or panel may be gone by
        // then, and it does not use this controller, so the announcement does not depend on it
        // still existing.
        eng::tw::Move(image, panel->Position(), 0.5f)
            ->SetEase(eng::Ease::Linear)
            ->OnComplete([imageRef, panelRef] {
                if (eng::GameObject* o = imageRef.Get())
                    if (eng::Scene* s = o->OwnerScene()) s->Destroy(o);
                if (eng::GameObject* p = panelRef.Get())
                    eng::tw::PunchScale(p, {0.1f, 0.1f, 0.1f}, 0.1f, 10, 1.0f);
                RaiseRoadChanged();
            });
    } else {
        // Without a panel to fly to, the display catches up at once.
        ++_numberOfRoad;
        RaiseRoadChanged();
    }
    OnRoadRemoved.Raise(x, y);
}

void RoadController::ShakeRoadPanel() {
    if (_isShaking) return;
    eng::GameObject* panel = _roadPanel.Get();
    if (!panel) return;
    // Set only once a panel is found: the flag is cleared solely by the shake's completion, so
    // setting it without starting one would block every later shake.
    _isShaking = true;
    eng::Ref<RoadController> self = RefAs<RoadController>();
    eng::tw::ShakePosition(panel, 0.1f, 10.0f, 10, 90.0f, false, true)->OnComplete([self] {
        if (RoadController* rc = self.Get()) rc->_isShaking = false;
    });
}

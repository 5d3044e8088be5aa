#include "flow/CoinFlight.h"

#include <algorithm>
#include <string>

#include "engine/Camera.h"
#include "engine/Tween.h"
#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Wait.h"
#include "grid/GridManager.h"
#include "roads/Building.h"

namespace Controllers {

using Managers::ActionManager;

namespace {
const eng::WaitForNextFrame kNextFrame;
}

void CoinFlight::Awake() {
    // After CoinManager's listener (it is made first), so the award is stored when the coins leave.
    ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &CoinFlight::Launch);
}

void CoinFlight::Launch() {
    if (_launched) return;
    _launched = true;
    Managers::CoinManager* coins = Managers::CoinManager::Instance();
    const int count = coins ? coins->CoinsToCount() : 0;
    _award = coins ? coins->EarnedCoins() : 0;
    _landed = 0;
    // The count starts at what is already counted and grows as the coins land.
    ShowEarned(count > 0 ? std::max(0, _award - count) : _award);
    if (eng::GameObject* p = earnedPanel.Get()) p->SetActive(true);
    if (eng::GameObject* c = counter.Get()) _counterScale = c->LocalScale();
    if (count <= 0) return;
    float interval = launchInterval;
    if (count > 1) interval = std::min(interval, maxLaunchTime / static_cast<float>(count - 1));
    _toLand = count;
    StartCoroutine("CoinRoutine", LaunchRoutine(count, interval));
}

std::vector<eng::Vec3> CoinFlight::Origins() const {
    std::vector<eng::Vec3> points;
    eng::Camera* cam = eng::Camera::Main();
    if (!cam) return {eng::Vec3{}};
    for (const Building* b : Object().OwnerScene()->FindObjectsOfType<Building>())
        if (!b->Target()) points.push_back(cam->WorldToScreenPoint(b->Position()));
    if (points.empty()) {
        GridManager* gm = GridManager::Instance();
        const ::Grid* g = gm ? gm->Grid() : nullptr;
        const float s = g ? g->CellSize() : 1.0f;
        const eng::Vec3 centre =
            g ? eng::Vec3{g->Width() * s * 0.5f, 0, g->Height() * s * 0.5f} : eng::Vec3{};
        points.push_back(cam->WorldToScreenPoint(centre));
    }
    return points;
}

eng::Routine CoinFlight::LaunchRoutine(int count, float interval) {
    const std::vector<eng::Vec3> origins = Origins();
    // The end screen comes in with the same completion: the coins leave once it stands where they land.
    co_await kNextFrame;
    for (int i = 0; i < count; ++i) {
        eng::GameObject* target = counter.Get();
        if (!coinTemplate || !target) {
            // Nothing to fly to: the count catches up at once.
            ActionManager::Instance()->TriggerAction(ActionIDHolder::CoinIncreaseID());
            continue;
        }
        eng::GameObject* coin = Object().OwnerScene()->Instantiate(coinTemplate, &Object());
        // A small fan around the origin, the same every time.
        const float spread = static_cast<float>((i * 37) % 9 - 4) * 9.0f;
        const eng::Vec3 o = origins[static_cast<size_t>(i) % origins.size()];
        coin->SetPosition({o.x + spread, o.y + static_cast<float>((i * 53) % 7 - 3) * 6.0f, 0});
        ++_flying;
        eng::Ref<eng::GameObject> ref = coin->SelfRef();
        eng::Ref<CoinFlight> self = RefAs<CoinFlight>();
        eng::tw::Move(coin, target->Position(), flightDuration)
            ->SetEase(eng::Ease::InQuad)
            ->OnComplete([self, ref] {
                if (CoinFlight* f = self.Get()) f->Land(ref);
            });
        if (i + 1 < count) co_await Utils::Wait::ForSeconds(interval);
    }
}

void CoinFlight::ShowEarned(int n) {
    if (eng::Text* t = earnedText.Get()) t->text = "+" + std::to_string(n);
}

void CoinFlight::Land(eng::Ref<eng::GameObject> coin) {
    --_flying;
    ++_landed;
    ShowEarned(std::min(_award, std::max(0, _award - _toLand) + _landed));
    if (eng::GameObject* o = coin.Get()) o->OwnerScene()->Destroy(o);
    // One bump at a time, always from the counter's own size: bumps never add up.
    if (eng::GameObject* c = counter.Get()) {
        if (_punch) _punch->Kill(false);
        c->SetLocalScale(_counterScale);
        _punch = eng::tw::PunchScale(c, _counterScale * 0.25f, 0.15f, 8, 1.0f);
    }
    ActionManager::Instance()->TriggerAction(ActionIDHolder::CoinIncreaseID());
}

} // namespace Controllers

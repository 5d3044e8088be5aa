/*
 * Shows the phase of the level on screen. Awake subscribes the handlers; they slide panels in or
 * out through UIManager and fill texts, while the click handlers move no panel themselves but
 * raise actions, so a tap comes back to this class as a phase change like any other. Slide records
 * where each panel is heading, and LateUpdate uses these records to lay the panels out anew when
 * the visible width changes. Screen elements left unset are skipped.
 */
#include "flow/UIController.h"

#include <algorithm>
#include <cmath>

#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "flow/LevelManager.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "roads/RoadController.h"
#include "traffic/Timer.h"
#include "traffic/TutorialPanel.h"

namespace Controllers {

using Managers::ActionManager;
using Managers::UIManager;

void UIController::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnLevelResettedID(), this, &UIController::SetTapToPlayUI);
    bus->AddAction(ActionIDHolder::PrepareNextLevelID(), this, &UIController::SetTapToPlayUI);
    bus->AddAction(ActionIDHolder::OnLevelPreparedID(), this, &UIController::SetTapToPlayUI);
    bus->AddAction(ActionIDHolder::OnLevelStartedID(), this, &UIController::SetGamePlayUI);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &UIController::SetWonUI);
    bus->AddAction(ActionIDHolder::OnLevelFailedID(), this, &UIController::SetFailedUI);
    bus->AddAction(ActionIDHolder::NextTutorialID(), this, &UIController::SetNextTutorialText);
    // CoinManager must count the coin before this runs, or the text would lag one coin behind.
    bus->AddAction(ActionIDHolder::CoinIncreaseID(), this, &UIController::UpdateCoinText);
    // A coin spent (a hint) shows at once; CoinManager subscribed first, so the text reads the new balance.
    bus->AddAction(ActionIDHolder::CoinDecreaseID(), this, &UIController::UpdateCoinText);
    bus->AddAction(ActionIDHolder::OnRoadChanged(), this, &UIController::UpdateRoadText);
    bus->AddAction(ActionIDHolder::OnLevelTimerChanged(), this, &UIController::UpdateTimerPanel);

    // The tap-to-play pulse, for as long as the scene lives.
    if (eng::Text* t = UIManager::Instance()->TapToPlayText()) {
        eng::TweenPtr pulse = eng::tw::Scale(&t->Object(), eng::Vec3{1.1f, 1.1f, 0}, 0.5f);
        pulse->SetLoops(-1, eng::LoopType::Yoyo)->SetEase(eng::Ease::Flash);
    }
}

namespace {
constexpr float kReferenceWidth = 1080; // the width the panel positions are given for

// In canvas units, as the panels' local positions are; without a canvas the reference width makes
// the scale 1.
float VisibleWidth(const eng::GameObject& o) {
    const eng::Canvas* canvas = o.GetComponentInParent<eng::Canvas>();
    return canvas ? canvas->SizeInUnits().x : kReferenceWidth;
}
} // namespace

float UIController::PanelX(bool in, const eng::GameObject& canvas) const {
    float width = VisibleWidth(canvas);
    float x = (in ? panelOpenedXPosition : panelClosedXPosition) * width / kReferenceWidth;
    if (in) return x;
    // A full-width panel is out of view once its centre is a whole visible width from the screen's centre.
    float side = x < 0 ? -1.0f : 1.0f;
    return side * std::max(std::fabs(x), width * 1.01f);
}

void UIController::Slide(eng::GameObject* panel, bool in) {
    Slide(panel, in, panelAnimationDuration);
}

// Both forms of Slide end here, so the record of a panel's direction stays in step with its last
// tween.
void UIController::Slide(eng::GameObject* panel, bool in, float duration) {
    if (!panel) return;
    eng::GameObject* parent = panel->Parent();
    float x = PanelX(in, parent ? *parent : *panel);
    eng::TweenPtr t = UIManager::Instance()->MoveX(panel, x, duration, 0, panelAnimationEase);
    auto it = std::find_if(_slides.begin(), _slides.end(),
                           [panel](const PanelSlide& s) { return s.panel.Get() == panel; });
    if (it == _slides.end()) it = _slides.insert(_slides.end(), PanelSlide{panel->SelfRef(), in, nullptr});
    it->in = in;
    it->tween = t;
    // Noted so that LateUpdate does not take this layout for a change of screen.
    _laidOutWidth = VisibleWidth(*panel);
}

// The first panel's width stands for all, which holds while the panels share one canvas.
void UIController::LateUpdate() {
    if (_slides.empty()) return;
    eng::GameObject* first = _slides.front().panel.Get();
    if (!first) return;
    float width = VisibleWidth(*first);
    if (width == _laidOutWidth) return;
    _laidOutWidth = width;
    // The screen changed shape: every panel goes at once to where its last slide was taking it, measured on
    // the new screen.
    for (PanelSlide& s : _slides) {
        eng::GameObject* panel = s.panel.Get();
        if (!panel) continue;
        // A slide still running would go on writing an x measured for the old width.
        if (s.tween) s.tween->Kill();
        s.tween.reset();
        eng::GameObject* parent = panel->Parent();
        eng::Vec3 p = panel->LocalPosition();
        p.x = PanelX(s.in, parent ? *parent : *panel);
        panel->SetLocalPosition(p);
    }
}

void UIController::SetTapToPlayUI() {
    UIManager* ui = UIManager::Instance();
    Slide(ui->TapToPlayPanelTransform(), true);
    Slide(ui->GamePlayPanelTransform(), false);
    Slide(ui->LevelEndPanelTransform(), false);
}

void UIController::SetGamePlayUI() {
    UIManager* ui = UIManager::Instance();
    Slide(ui->TapToPlayPanelTransform(), false);
    Slide(ui->GamePlayPanelTransform(), true);
    if (eng::Text* t = ui->LevelText())
        t->text = "LEVEL " + std::to_string(Managers::LevelManager::Instance()->CurrentLevelNumber());
    UpdateRoadText();
    if (Managers::LevelManager::IsTutorialMode())
        if (TutorialPanel* panel = ui->GetTutorialPanel()) panel->BeginFromGameplay();
}

// Both buttons start at scale 0, so the handler that calls this must start its grow tween
// afterwards; SetFailedUI relies on this for its restart button.
void UIController::OpenLevelEndPanel() {
    UIManager* ui = UIManager::Instance();
    if (eng::Button* b = ui->RestartButton()) b->Object().SetLocalScale({0, 0, 0});
    if (eng::Button* b = ui->NextLevelButton()) b->Object().SetLocalScale({0, 0, 0});
    Slide(ui->TapToPlayPanelTransform(), false);
    Slide(ui->GamePlayPanelTransform(), false);
    Slide(ui->LevelEndPanelTransform(), true, 0); // arrives at once
}

void UIController::SetWonUI() {
    UIManager* ui = UIManager::Instance();
    if (eng::Image* img = ui->UpperPanelImage()) img->color = winColor;
    if (eng::Shadow* s = ui->UpperPanelShadow()) s->effectColor = winShadowColor;
    OpenLevelEndPanel();
    if (eng::GameObject* panel = ui->LevelEndPanelTransform())
        if (auto* img = panel->GetComponent<eng::Image>()) {
            // The win fades the panel's own image nearly out, keeping its red, green and blue.
            eng::Color c = img->color;
            eng::tw::Color(img, eng::Color{c.r, c.g, c.b, 0.01f}, panelAnimationDuration);
        }
    if (eng::Text* t = ui->LevelEndText()) t->text = "LEVEL SUCCEED";
    // Only one control is offered: a win goes on to the next level, a failure can only be
    // restarted.
    if (eng::Button* b = ui->RestartButton()) b->Object().SetActive(false);
    if (eng::Button* b = ui->NextLevelButton()) {
        b->Object().SetActive(true);
        b->Object().SetLocalScale({0, 0, 0});
        eng::tw::Scale(&b->Object(), eng::Vec3{1, 1, 1}, panelAnimationDuration);
    }
}

void UIController::SetFailedUI() {
    UIManager* ui = UIManager::Instance();
    if (eng::Image* img = ui->UpperPanelImage()) img->color = failColor;
    if (eng::Shadow* s = ui->UpperPanelShadow()) s->effectColor = failShadowColor;
    OpenLevelEndPanel();
    if (eng::Text* t = ui->LevelEndText()) {
        t->text = "LEVEL FAILED";
        // No earned coins show under it: the result stands in the middle of its banner.
        eng::Vec3 at = t->Object().LocalPosition();
        t->Object().SetLocalPosition({at.x, 0, at.z});
    }
    if (eng::Button* b = ui->RestartButton()) {
        b->Object().SetActive(true);
        eng::tw::Scale(&b->Object(), eng::Vec3{1, 1, 1}, panelAnimationDuration);
    }
    if (eng::Button* b = ui->NextLevelButton()) b->Object().SetActive(false);
}

// The index starts at -1, so the first raise shows text 0. With three texts the third raise shows
// text 2, and a fourth finds 2 + 1 >= 3 and returns.
void UIController::SetNextTutorialText() {
    // A raise beyond the last text shows nothing new rather than reading past the list.
    if (_tutorialIndex + 1 >= static_cast<int>(tutorialTexts.size())) return;
    ++_tutorialIndex;
    if (eng::Text* t = UIManager::Instance()->TutorialText())
        t->text = tutorialTexts[static_cast<size_t>(_tutorialIndex)];
}

void UIController::UpdateRoadText() {
    if (eng::Text* t = UIManager::Instance()->RoadText())
        if (RoadController* rc = RoadController::Instance()) t->text = std::to_string(rc->NumberOfRoad());
}

// Shows the counted balance, not the stored one: with 100 coins, none counted in play and an award
// of 10, the store holds 110 at the win, yet the text gives 110 + 3 - 10 = 103 after three coins
// have been counted.
void UIController::UpdateCoinText() {
    if (eng::Text* t = UIManager::Instance()->CoinText())
        t->text = std::to_string(Managers::CoinManager::Instance()->TempCoins());
}

// TimeBarFlash copies the fill of its bar at a crash; if that is this bar, OnCrashed must be
// raised before the clock's reset is announced here.
void UIController::UpdateTimerPanel() {
    if (eng::Image* bar = UIManager::Instance()->TimePanel())
        if (Timer* timer = Timer::Instance()) bar->fillAmount = timer->LevelTimerAmount();
}

void UIController::TapToPlayOnClick() {
    // One level start per prepared level: a further tap would start another spawn clock, polling routine and
    // analytics call.
    if (_levelStartRaised) return;
    // Set before the raise, so a tap made from within a listener is refused too.
    _levelStartRaised = true;
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelStartedID());
}

void UIController::ContinueOnClick() {
    ActionManager::Instance()->TriggerAction(ActionIDHolder::PrepareNextLevelID());
}

void UIController::RestartOnClick() {
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelResettedID());
}

} // namespace Controllers

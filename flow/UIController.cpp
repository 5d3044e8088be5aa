#include "flow/UIController.h"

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

void UIController::Slide(eng::GameObject* panel, bool in) {
    UIManager::Instance()->MoveX(panel, in ? panelOpenedXPosition : panelClosedXPosition,
                                 panelAnimationDuration, 0, panelAnimationEase);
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

void UIController::OpenLevelEndPanel() {
    UIManager* ui = UIManager::Instance();
    if (eng::Button* b = ui->RestartButton()) b->Object().SetLocalScale({0, 0, 0});
    if (eng::Button* b = ui->NextLevelButton()) b->Object().SetLocalScale({0, 0, 0});
    Slide(ui->TapToPlayPanelTransform(), false);
    Slide(ui->GamePlayPanelTransform(), false);
    ui->MoveX(ui->LevelEndPanelTransform(), panelOpenedXPosition, 0, 0, panelAnimationEase);
}

void UIController::SetWonUI() {
    UIManager* ui = UIManager::Instance();
    if (eng::Image* img = ui->UpperPanelImage()) img->color = winColor;
    if (eng::Shadow* s = ui->UpperPanelShadow()) s->effectColor = winShadowColor;
    OpenLevelEndPanel();
    if (eng::GameObject* panel = ui->LevelEndPanelTransform())
        if (auto* img = panel->GetComponent<eng::Image>()) {
            eng::Color c = img->color;
            eng::tw::Color(img, eng::Color{c.r, c.g, c.b, 0.01f}, panelAnimationDuration);
        }
    if (eng::Text* t = ui->LevelEndText()) t->text = "LEVEL SUCCEED";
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
    if (eng::Text* t = ui->LevelEndText()) t->text = "LEVEL FAILED";
    if (eng::Button* b = ui->RestartButton()) {
        b->Object().SetActive(true);
        eng::tw::Scale(&b->Object(), eng::Vec3{1, 1, 1}, panelAnimationDuration);
    }
    if (eng::Button* b = ui->NextLevelButton()) b->Object().SetActive(false);
}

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

void UIController::UpdateCoinText() {
    if (eng::Text* t = UIManager::Instance()->CoinText())
        t->text = std::to_string(Managers::CoinManager::Instance()->TempCoins());
}

void UIController::UpdateTimerPanel() {
    if (eng::Image* bar = UIManager::Instance()->TimePanel())
        if (Timer* timer = Timer::Instance()) bar->fillAmount = timer->LevelTimerAmount();
}

void UIController::TapToPlayOnClick() {
    // One level start per prepared level: a further tap would start another spawn clock, polling routine and
    // analytics call.
    if (_levelStartRaised) return;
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

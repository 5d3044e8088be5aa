// Makes the screen of a level work: panel slides for each phase, texts, the end-of-level colours, the road,
// coin and time displays, and the taps on the three controls.
#pragma once

#include <string>
#include <vector>

#include "data/SceneDefaults.h"
#include "engine/Tween.h"
#include "framework/MonoSingleton.h"

namespace Controllers {

class UIController : public MonoSingleton<UIController> {
public:
    // Designer-set.
    eng::Color winColor = data::defaults::uiController::winColor;
    eng::Color winShadowColor = data::defaults::uiController::winShadowColor;
    eng::Color failColor = data::defaults::uiController::failColor;
    eng::Color failShadowColor = data::defaults::uiController::failShadowColor;
    float panelAnimationDuration = data::defaults::uiController::panelAnimationDuration;
    // Panel positions in units of a 1080-wide screen; on the screen they scale with the visible width, so a
    // closed panel lies beyond the visible edge on every screen shape.
    float panelClosedXPosition = data::defaults::uiController::panelClosedXPosition;
    float panelOpenedXPosition = data::defaults::uiController::panelOpenedXPosition;
    eng::Ease panelAnimationEase = eng::Ease::Linear;
    std::vector<std::string> tutorialTexts;

    void UpdateRoadText();
    // Click handlers, bound to the scene's controls.
    void TapToPlayOnClick();
    void ContinueOnClick();
    void RestartOnClick();

    bool LevelStartRaised() const { return _levelStartRaised; }

    // The local x of a panel under `canvas`, in view or out of it, for the canvas's visible width. A closed
    // panel lies wholly beyond the visible edge, whatever the designer value.
    float PanelX(bool in, const eng::GameObject& canvas) const;

protected:
    void Awake() override;
    // Lays the panels out again when the screen changes size (a rotation, a resized window).
    void LateUpdate() override;

private:
    void SetTapToPlayUI();
    void SetGamePlayUI();
    void SetWonUI();
    void SetFailedUI();
    void SetNextTutorialText();
    void UpdateCoinText();
    void UpdateTimerPanel();
    void OpenLevelEndPanel();
    void Slide(eng::GameObject* panel, bool in);
    void Slide(eng::GameObject* panel, bool in, float duration);

    struct PanelSlide {
        eng::Ref<eng::GameObject> panel;
        bool in = false;
        eng::TweenPtr tween;
    };
    std::vector<PanelSlide> _slides;
    float _laidOutWidth = -1; // the visible width the panel positions were set for

    int _tutorialIndex = -1;
    bool _levelStartRaised = false;
};

} // namespace Controllers

// Makes the screen of a level work: panel slides for each phase, texts, the end-of-level colours, the road,
// coin and time displays, and the taps on the three controls.
#pragma once

#include <string>
#include <vector>

#include "engine/Tween.h"
#include "framework/MonoSingleton.h"

namespace Controllers {

class UIController : public MonoSingleton<UIController> {
public:
    // Designer-set.
    eng::Color winColor{0, 0, 0, 0};
    eng::Color winShadowColor{0, 0, 0, 0};
    eng::Color failColor{0, 0, 0, 0};
    eng::Color failShadowColor{0, 0, 0, 0};
    float panelAnimationDuration = 0.5f;
    float panelClosedXPosition = 1536;
    float panelOpenedXPosition = 0;
    eng::Ease panelAnimationEase = eng::Ease::Linear;
    std::vector<std::string> tutorialTexts;

    void UpdateRoadText();
    // Click handlers, bound to the scene's controls.
    void TapToPlayOnClick();
    void ContinueOnClick();
    void RestartOnClick();

    bool LevelStartRaised() const { return _levelStartRaised; }

protected:
    void Awake() override;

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

    int _tutorialIndex = -1;
    bool _levelStartRaised = false;
};

} // namespace Controllers

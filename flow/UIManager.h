// References to the screen's elements, and small operations on them.
#pragma once

#include <string>

#include "engine/Scene.h"
#include "engine/Tween.h"
#include "engine/UI.h"
#include "framework/MonoSingleton.h"

#include "traffic/TutorialPanel.h"

namespace Managers {

// Holds what the designer binds and decides nothing itself; UIController asks for the elements and
// gives them their look. A reference may be empty or outlive its element, which is why the
// accessors hand out plain pointers to be tested.
class UIManager : public MonoSingleton<UIManager> {
public:
    // Designer-set references.
    eng::Ref<eng::GameObject> tapToPlayPanelTransform;
    eng::Ref<eng::GameObject> gamePlayPanelTransform;
    eng::Ref<eng::GameObject> levelEndPanelTransform; // also carries an image
    // BeginFromGameplay is called on it when a level starts in tutorial mode.
    eng::Ref<TutorialPanel> _tutorialPanel;
    // Offered after a win, while restartButton is offered after a failure; UIController switches
    // the other one off.
    eng::Ref<eng::Button> nextLevelButton;
    eng::Ref<eng::Button> restartButton;
    // Has no accessor below; code that needs it goes through the reference.
    eng::Ref<eng::Image> coinIcon;
    eng::Ref<eng::Image> upperPanelImage;
    eng::Ref<eng::Shadow> upperPanelShadow;
    // The bar whose fill follows the level timer.
    eng::Ref<eng::Image> timePanel;
    eng::Ref<eng::Text> tapToPlayText;
    eng::Ref<eng::Text> levelEndText;
    eng::Ref<eng::Text> levelText;
    // Shows CoinManager's TempCoins, which during the count after a win is behind the stored
    // balance.
    eng::Ref<eng::Text> coinText;
    eng::Ref<eng::Text> tutorialText;
    eng::Ref<eng::Text> roadNumberText;

    // Null when unset or gone: ask again at each use instead of keeping the pointer.
    eng::GameObject* TapToPlayPanelTransform() const { return tapToPlayPanelTransform.Get(); }
    eng::GameObject* GamePlayPanelTransform() const { return gamePlayPanelTransform.Get(); }
    eng::GameObject* LevelEndPanelTransform() const { return levelEndPanelTransform.Get(); }
    TutorialPanel* GetTutorialPanel() const { return _tutorialPanel.Get(); }
    eng::Button* NextLevelButton() const { return nextLevelButton.Get(); }
    eng::Button* RestartButton() const { return restartButton.Get(); }
    eng::Image* UpperPanelImage() const { return upperPanelImage.Get(); }
    eng::Shadow* UpperPanelShadow() const { return upperPanelShadow.Get(); }
    eng::Image* TimePanel() const { return timePanel.Get(); }
    eng::Text* TapToPlayText() const { return tapToPlayText.Get(); }
    eng::Text* LevelEndText() const { return levelEndText.Get(); }
    eng::Text* LevelText() const { return levelText.Get(); }
    eng::Text* CoinText() const { return coinText.Get(); }
    eng::Text* TutorialText() const { return tutorialText.Get(); }
    eng::Text* RoadText() const { return roadNumberText.Get(); }

    // Tweens of an element's local x or y; null when the element is gone.
    eng::TweenPtr MoveX(eng::GameObject* uiTransform, float posX, float duration, float delay,
                        eng::Ease ease);
    eng::TweenPtr MoveY(eng::GameObject* uiTransform, float posY, float duration, float delay,
                        eng::Ease ease);
    // Writes the value as given, without holding it to a range; a null image is passed over.
    void SetFillAmount(eng::Image* image, float fillAmount);
    void SetText(eng::Text* text, const std::string& value);
};

} // namespace Managers

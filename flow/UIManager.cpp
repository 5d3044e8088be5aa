/*
 * Starts tweens on screen elements and writes their values, passing over a null element.
 * UIController keeps the tween MoveX hands back, so that it can kill the slide later.
 */
#include "flow/UIManager.h"

namespace Managers {

eng::TweenPtr UIManager::MoveX(eng::GameObject* uiTransform, float posX, float duration, float delay,
                               eng::Ease ease) {
    // The caller gets null too and must test it before chaining on the result.
    if (!uiTransform) return nullptr;
    eng::TweenPtr t = eng::tw::LocalMoveX(uiTransform, posX, duration);
    t->SetDelay(delay)->SetEase(ease);
    return t;
}

eng::TweenPtr UIManager::MoveY(eng::GameObject* uiTransform, float posY, float duration, float delay,
                               eng::Ease ease) {
    if (!uiTransform) return nullptr;
    eng::TweenPtr t = eng::tw::LocalMoveY(uiTransform, posY, duration);
    t->SetDelay(delay)->SetEase(ease);
    return t;
}

void UIManager::SetFillAmount(eng::Image* image, float fillAmount) {
    if (image) image->fillAmount = fillAmount;
}

void UIManager::SetText(eng::Text* text, const std::string& value) {
    if (text) text->text = value;
}

} // namespace Managers

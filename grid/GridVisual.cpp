/*
 * Draws the grid lines on request and recolours them when the build mode changes. Every line is
 * given the same material, so a single tween on it changes the whole grid and the stored lines
 * need not be visited.
 */
#include "grid/GridVisual.h"

#include "engine/Tween.h"

void GridVisual::OnEnable() {
    // The flag keeps the listener from being added twice and lets OnDisable and OnDestroy share
    // one removal; enabling again subscribes anew.
    if (_subscribed) return;
    GridManager::OnModeChanged.Add(this, &GridVisual::ChangeGridColors);
    _subscribed = true;
}

void GridVisual::OnDisable() {
    Unsubscribe();
}
void GridVisual::OnDestroy() {
    Unsubscribe();
}

void GridVisual::Unsubscribe() {
    if (!_subscribed) return;
    GridManager::OnModeChanged.Remove(this, &GridVisual::ChangeGridColors);
    _subscribed = false;
}

void GridVisual::CreateLines(int width, int height, int lengthX, int lengthY) {
    // The list is made on the first call, and later calls append to it.
    if (!_gridLines) _gridLines.emplace();
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The loops include the upper end because n cells have n + 1 borders: a 3 by 2 grid gets 4 + 3
    // = 7 lines.
    for (int a = 0; a <= lengthX; ++a)
        if (eng::LineRenderer* line =
                CreateLine(static_cast<float>(a), 0, static_cast<float>(a), h, _zPosition))
            _gridLines->push_back(eng::MakeRef(line));
    for (int b = 0; b <= lengthY; ++b)
        if (eng::LineRenderer* line =
                CreateLine(0, static_cast<float>(b), w, static_cast<float>(b), _zPosition))
            _gridLines->push_back(eng::MakeRef(line));
}

eng::LineRenderer* GridVisual::CreateLine(float x1, float y1, float x2, float y2, float z) {
    eng::Scene* scene = Object().OwnerScene();
    if (!scene) return nullptr;
    eng::GameObject* copy = scene->Instantiate(_gridLineTemplate);
    eng::LineRenderer* line = copy->GetComponent<eng::LineRenderer>();
    // A template without a line renderer still works, since the copy is given one.
    if (!line) line = copy->AddComponent<eng::LineRenderer>();
    line->positions = {{x1, y1, z}, {x2, y2, z}};
    line->material = _gridLineMaterial;
    return line;
}

void GridVisual::ChangeGridColors(GridManager::Mode mode) {
    if (!_gridLineMaterial) return;
    const eng::Color to = mode == GridManager::Mode::Build ? _buildGridColor : _destroyGridColor;
    eng::tw::Color(_gridLineMaterial, to, _colorChangeDuration)->SetEase(eng::Ease::Linear);
}

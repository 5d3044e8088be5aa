// Draws the grid as one line object per grid line when the grid is made, and recolours all lines together
// when the mode changes (they share one material).
//
// Line template convention: the copy carries a LineRenderer (on its root, or one is added) and places the
// lines itself. The points handed to it are (grid x, grid y, -0.05) in cells, so the template's transform
// maps that frame onto the ground: e.g. useWorldSpace = false, rotation Euler(90, 0, 0) (local +y to world
// +z, local z to world -y, which lifts the lines 0.05 above the ground) and a uniform scale of the cell size.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "data/SceneDefaults.h"
#include "engine/Math.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"
#include "framework/MonoSingleton.h"
#include "grid/GridManager.h"

class GridVisual : public MonoSingleton<GridVisual> {
public:
    // Designer-set.
    eng::Color _buildGridColor = data::defaults::gridVisual::buildGridColor;
    eng::Color _destroyGridColor = data::defaults::gridVisual::destroyGridColor;
    eng::Prefab _gridLineTemplate;
    std::shared_ptr<eng::Material> _gridLineMaterial;

    static constexpr float _zPosition = -0.05f;
    static constexpr float _colorChangeDuration = 0.5f;

    // Lines x = 0..lengthX from (x, 0) to (x, height), then y = 0..lengthY from (0, y) to (width, y).
    void CreateLines(int width, int height, int lengthX, int lengthY);

    // The lines made so far, in creation order; null before the first.
    const std::vector<eng::Ref<eng::LineRenderer>>* GridLines() const {
        return _gridLines ? &*_gridLines : nullptr;
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    eng::LineRenderer* CreateLine(float x1, float y1, float x2, float y2, float z);
    void ChangeGridColors(GridManager::Mode mode);
    void Unsubscribe();

    std::optional<std::vector<eng::Ref<eng::LineRenderer>>> _gridLines;
    bool _subscribed = false;
};

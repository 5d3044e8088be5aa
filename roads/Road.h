// A road piece: the occupant of one cell laid by the player. It records the sides on which it joins other
// road pieces and the sides on which it joins a building, shows one arm per joined side, and holds the path
// node that stands for its cell in path searches.
//
// Road template convention (what the template copied by `Create` must contain):
//   - a `Road` component on the template's root object;
//   - eight arm objects, one per side, indexed by `Cell::Direction` value (Up, Down, Right, Left, UpLeft,
//     UpRight, DownLeft, DownRight). Arm d reaches from the cell centre toward the neighbour in direction d.
//     Either the template's build step fills `_roadDirectionObjects` itself, or it makes direct children
//     named "Arm0" ... "Arm7" (the number is the direction value), which fill every entry left empty.
//   - anything always shown (a centre plate) is part of the template and not of the arms.
//   The arms' scale in the template is their full size: each arm grows in from zero back to it when shown.
//   The piece is placed at its cell's centre with a uniform scale of the cell size, so the template is built
//   for a cell of size 1 centred on its pivot.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "grid/Cell.h"
#include "roads/Node.h"

class Road : public Cell {
public:
    // Designer-set on the template, or filled from the children "Arm0".."Arm7".
    std::array<eng::Ref<eng::GameObject>, 8> _roadDirectionObjects;

    // Copies the template, scales it by `scale`, names it "Cell(x, y)", sets its cell, places it at the
    // cell's centre and keeps `node`. Null when the template's copy carries no Road (the copy is then
    // destroyed). The caller stores the piece in the grid.
    static Road* Create(std::shared_ptr<::Node> node, const eng::Prefab& roadTemplate, int x, int y,
                        float scale);

    // Records a join with the road piece in `direction` and shows its arm; None and repeats are ignored.
    void AddDirection(Direction direction);
    // Records a join with the building in `direction` and shows its arm; None and repeats are ignored.
    void AddBuildingDirection(Direction direction);

    // The road-join sides in order of adding; null until the first one was added.
    const std::vector<Direction>* Directions() const { return _directions ? &*_directions : nullptr; }
    // The building-join sides in order of adding; null until the first one was added.
    const std::vector<Direction>* BuildingDirections() const {
        return _buildingDirections ? &*_buildingDirections : nullptr;
    }
    ::Node* Node() const { return _node.get(); }
    const std::shared_ptr<::Node>& NodePtr() const { return _node; }

    // Whether the arm toward `direction` is shown.
    bool IsArmShown(Direction direction) const;

    // "Road(x, y)".
    std::string ToString() const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ResolveDirectionObjects();
    void ShowArms(const std::optional<std::vector<Direction>>& list);
    void UpdateDirectionObjects() { ShowArms(_directions); }
    void UpdateBuildingDirectionObjects() { ShowArms(_buildingDirections); }
    void ControlAroundRoads();
    void ControlDirectionCount();
    void Unsubscribe();

    std::optional<std::vector<Direction>> _directions;
    std::optional<std::vector<Direction>> _buildingDirections;
    std::shared_ptr<::Node> _node;
    bool _subscribed = false;
};

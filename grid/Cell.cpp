/*
 * Ties the Direction values to the rows of the shared direction table and implements the making,
 * naming and removal of a cell. Conversions between a direction and its row are plain casts, so
 * the enum and the table must keep the same order.
 */
#include "grid/Cell.h"

#include "data/Directions.h"
#include "engine/Scene.h"

// These checks stop the build when None, the row count or the UpLeft step disagree with the table.
// They do not compare every row, so reordering the others needs care.
static_assert(static_cast<int>(Cell::Direction::None) == data::kDirectionNone);
static_assert(Cell::Index(Cell::Direction::DownRight) + 1 == data::kDirections.size());
static_assert(data::kDirections[Cell::Index(Cell::Direction::UpLeft)].offset == eng::Vec2i{-1, 1});

std::string Cell::DirectionName(Direction d) {
    return IsIndex(d) ? std::string(data::DirectionRow(static_cast<int>(d)).name) : "None";
}

std::optional<Cell::Direction> Cell::DirectionFromName(std::string_view name) {
    std::optional<int> value = data::DirectionFromName(name);
    if (!value) return std::nullopt;
    return static_cast<Direction>(*value);
}

Cell* Cell::Create(int x, int y) {
    eng::GameObject* o =
        eng::Scene::Current().CreateObject("Cell(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    Cell* c = o->AddComponent<Cell>();
    c->SetXY(x, y);
    return c;
}

Cell::Direction Cell::GetDirection(int x0, int y0, int x1, int y1) {
    // Compare rather than subtract, so that extreme coordinates cannot overflow.
    const int sx = (x0 > x1) - (x0 < x1);
    // Point (1, 5) seen from (4, 3) gives sx = -1 and sy = 1, the step of UpLeft, however far
    // apart the points are.
    const int sy = (y0 > y1) - (y0 < y1);
    for (std::size_t i = 0; i < data::kDirections.size(); ++i)
        if (data::kDirections[i].offset == eng::Vec2i{sx, sy}) return static_cast<Direction>(i);
    // Reached when both points are the same, since the signs are then (0, 0).
    return Direction::None;
}

std::string Cell::ToString() const {
    return "Cell(" + std::to_string(Y) + ", " + std::to_string(X);
}

void Cell::DestroySelf() {
    if (eng::GameObject* o = GameObjectPtr())
        if (eng::Scene* s = o->OwnerScene()) s->Destroy(o);
}

void Cell::FindDirectionObjects(std::array<eng::Ref<eng::GameObject>, 8>& objects,
                                const std::string& prefix) {
    // Entries already set are kept, and an entry whose child is not found stays empty, so users of
    // the array must allow for gaps.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].IsEmpty())
            if (eng::GameObject* child = Object().FindChild(prefix + std::to_string(i)))
                objects[i] = child->SelfRef();
}

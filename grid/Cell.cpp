#include "grid/Cell.h"

#include "engine/Scene.h"

namespace {
constexpr std::array<const char*, 8> kNames = {"Up",     "Down",    "Right",    "Left",
                                               "UpLeft", "UpRight", "DownLeft", "DownRight"};
} // namespace

std::string Cell::DirectionName(Direction d) {
    return IsIndex(d) ? kNames[Index(d)] : "None";
}

std::optional<Cell::Direction> Cell::DirectionFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Direction>(static_cast<int32_t>(i));
    if (name == "None") return Direction::None;
    return std::nullopt;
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
    const int sy = (y0 > y1) - (y0 < y1);
    if (sx < 0) return sy < 0 ? Direction::DownLeft : sy == 0 ? Direction::Left : Direction::UpLeft;
    if (sx == 0) return sy < 0 ? Direction::Down : sy == 0 ? Direction::None : Direction::Up;
    return sy < 0 ? Direction::DownRight : sy == 0 ? Direction::Right : Direction::UpRight;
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
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].IsEmpty())
            if (eng::GameObject* child = Object().FindChild(prefix + std::to_string(i)))
                objects[i] = child->SelfRef();
}

/*
 * Sells hints by comparing the board with the level's stored layout and showing one move that
 * brings the board closer to it. A click finds the move, takes the price in coins, marks the cells
 * and shows a text. The move is then held until the per-frame check sees it made, and further
 * clicks meanwhile repeat it without charge. Finding and checking a move both read the live board,
 * so they follow whatever the player changes.
 */
#include "roads/HintController.h"

#include <algorithm>

#include "data/LevelData.h"
#include "engine/Log.h"
#include "engine/Renderers.h"
#include "flow/CoinManager.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "roads/Building.h"
#include "roads/Road.h"
#include "roads/RoadController.h"

namespace {

std::string CellText(eng::Vec2i c) {
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// Gives null for an empty cell, for an occupant that is not a road and for a piece already flagged
// as destroyed, so a piece being taken up counts as gone at once.
Road* RoadAt(eng::Vec2i c) {
    GridManager* gm = GridManager::Instance();
    if (!gm || !gm->Grid()) return nullptr;
    auto* r = dynamic_cast<Road*>(gm->Grid()->GetCell(c.x, c.y));
    return r && !r->IsDestroyed() ? r : nullptr;
}

// Looks at the join from this piece's side only. A piece whose direction list is null has no
// joins.
bool Joined(const Road& road, int direction) {
    const auto* dirs = road.Directions();
    return dirs &&
           std::find(dirs->begin(), dirs->end(), static_cast<Cell::Direction>(direction)) != dirs->end();
}

// Matches the anchor cell only, so a building that covers several cells is not found by its other
// cells.
Building* BuildingAt(eng::Vec2i c) {
    for (Building* b : eng::Scene::Current().FindObjectsOfType<Building>())
        if (!b->IsDestroyed() && b->X == c.x && b->Y == c.y) return b;
    return nullptr;
}

eng::Vec2i Step(eng::Vec2i c, int d) {
    return GridManager::GetNeighborValue(c.x, c.y, static_cast<Cell::Direction>(d));
}

} // namespace

std::string HintController::Move::Describe() const {
    switch (kind) {
    case Kind::Lay:
        return "lay " + CellText(cell) + " from " + CellText(from);
    case Kind::TakeUp:
        return "take up " + CellText(cell);
    case Kind::Turn:
        return "turn " + CellText(cell) + " " + Cell::DirectionName(static_cast<Cell::Direction>(direction));
    }
    return {};
}

void HintController::Awake() {
    Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelStartedID(), this,
                                                   &HintController::ShowLevelHint);
}

// The result points into the level's data, so the caller does not own it. Null means that the
// level has no layout.
const LevelLayout* HintController::Layout() const {
    auto* lm = Managers::LevelManager::Instance();
    if (!lm) return nullptr;
    if (Managers::LevelManager::IsTutorialMode()) {
        const auto& pool = lm->LevelPool();
        return pool && pool->tutorial && pool->tutorial->layout ? &*pool->tutorial->layout : nullptr;
    }
    const LevelData* data = lm->CurrentLevelData();
    return data && data->levelTemplate.layout ? &*data->levelTemplate.layout : nullptr;
}

void HintController::ShowLevelHint() {
    auto* lm = Managers::LevelManager::Instance();
    // The tutorial has texts of its own.
    if (!lm || Managers::LevelManager::IsTutorialMode() || !lm->CurrentLevelData()) return;
    Say(lm->CurrentLevelData()->hint);
}

// An empty text hides the panel, which is how a finished hint is cleared away.
void HintController::Say(const std::string& text) {
    if (auto* t = _hintText.Get()) t->text = text;
    if (auto* panel = _hintPanel.Get()) panel->SetActive(!text.empty());
}

// The three steps run in a fixed order: a lay move is offered only once no exit faces wrong and no
// surplus piece or join is left. An empty result means that the board matches, or that the layout
// or the grid is absent.
std::optional<HintController::Move> HintController::NextMove() const {
    const LevelLayout* layout = Layout();
    GridManager* gm = GridManager::Instance();
    if (!layout || !gm || !gm->Grid()) return std::nullopt;
    // 1. Exits that face another way than in the layout.
    for (const LevelLayout::Exit& e : layout->exits) {
        Building* b = BuildingAt(e.cell);
        // An exit with a negative direction, or without a building on its cell, asks for nothing.
        if (b && static_cast<int>(b->RoadDirection()) != e.direction && e.direction >= 0)
            return Move{Move::Kind::Turn, e.cell, e.cell, e.direction};
    }
    // 2. Pieces the layout does not have, or joined where the layout has no join.
    auto layoutPiece = [&](eng::Vec2i c) -> const LevelLayout::Piece* {
        for (const LevelLayout::Piece& p : layout->roads)
            if (p.cell == c) return &p;
        return nullptr;
    };
    const Grid& grid = *gm->Grid();
    for (int y = 0; y < grid.Height(); ++y)
        for (int x = 0; x < grid.Width(); ++x) {
            Road* r = RoadAt({x, y});
            if (!r) continue;
            const LevelLayout::Piece* p = layoutPiece({x, y});
            // A surplus join condemns the whole piece, which step 3 then has laid again. With
            // layout joins 0 and 2, a piece joined only at 0 passes here, since missing joins are
            // left to step 3, but one joined at 0 and 4 is taken up.
            bool wrong = !p;
            if (p && r->Directions())
                for (Cell::Direction d : *r->Directions())
                    if (std::find(p->joins.begin(), p->joins.end(), static_cast<int>(d)) == p->joins.end())
                        wrong = true;
            if (wrong) return Move{Move::Kind::TakeUp, {x, y}, {x, y}, -1};
        }
    // 3. The first missing join, in the layout's order: a drag from one piece to the other lays what is
    // missing.
    for (const LevelLayout::Piece& p : layout->roads) {
        for (int d : p.joins) {
            const eng::Vec2i n = Step(p.cell, d);
            Road* here = RoadAt(p.cell);
            Road* there = RoadAt(n);
            if (here && there && Joined(*here, d)) continue;
            // Joining two pieces that are both down takes a road from the budget like laying one does: with
            // none left, the one without joins of its own is taken up first, and laid again joined.
            if (here && there && RoadController::Instance() &&
                RoadController::Instance()->NumberOfRoad() == 0) {
                const bool hereBare = !here->Directions() || here->Directions()->empty();
                return Move{Move::Kind::TakeUp, hereBare ? p.cell : n, hereBare ? p.cell : n, -1};
            }
            // Start on the piece that is there, so that the drag lays the missing one joined to it.
            if (!here && there) return Move{Move::Kind::Lay, p.cell, n, -1};
            // Reached when only the piece at p.cell is down, when neither is, or when both are
            // down but not joined. The drag starts at p.cell in each case.
            return Move{Move::Kind::Lay, n, p.cell, -1};
        }
        // A route of one piece: it only has to be there.
        if (p.joins.empty() && !RoadAt(p.cell)) return Move{Move::Kind::Lay, p.cell, p.cell, -1};
    }
    return std::nullopt;
}

// Judges the state of the board, not how it came about, so a move made without following the hint
// counts too. A turn whose building is gone also counts as done, or the hint would stay up with
// nothing left to turn.
bool HintController::Done(const Move& move) const {
    switch (move.kind) {
    case Move::Kind::Turn: {
        Building* b = BuildingAt(move.cell);
        return !b || static_cast<int>(b->RoadDirection()) == move.direction;
    }
    case Move::Kind::TakeUp:
        return RoadAt(move.cell) == nullptr;
    case Move::Kind::Lay: {
        Road* a = RoadAt(move.from);
        Road* b = RoadAt(move.cell);
        if (move.from == move.cell) return b != nullptr;
        if (!a || !b) return false;
        // Searches the eight directions for the one that leads from the start cell to the laid
        // one. Cells that are not neighbours never count as joined.
        for (int d = 0; d < 8; ++d)
            if (Step(move.from, d) == move.cell) return Joined(*a, d);
        return false;
    }
    }
    return true;
}

// Nothing is charged until a move is found and the balance covers it. Without a coin manager the
// balance is 0, so any positive price is refused.
void HintController::HintOnClick() {
    auto* gm = Managers::GameManager::Instance();
    if (gm && gm->CurrentGameState() != Managers::GameManager::GameState::Playing) return;
    auto* coins = Managers::CoinManager::Instance();
    const int balance = coins ? coins->TempCoins() : 0;
    if (_move) {
        // The marked move is still to be made: it is shown again, free.
        Say(Instruction(*_move));
        return;
    }
    std::optional<Move> next = NextMove();
    if (!next) {
        Say(Layout() ? "ALL ROADS ARE IN PLACE" : "NO HINT FOR THIS LEVEL");
        eng::Log::Info("Hint: none; " + std::to_string(balance) + " coins");
        return;
    }
    if (balance < price) {
        Say("NOT ENOUGH COINS: HINTS COST " + std::to_string(price));
        eng::Log::Info("Hint: not enough coins (" + std::to_string(balance) + " of " + std::to_string(price) +
                       ")");
        return;
    }
    // The action carries no amount, so it is raised once per coin: a price of 3 raises it three
    // times.
    for (int i = 0; i < price; ++i)
        Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::CoinDecreaseID());
    _move = next;
    Mark(*next);
    // Read again after the raises, because the balance above was taken before the payment.
    const int left = coins ? coins->TempCoins() : 0;
    Say(Instruction(*next));
    eng::Log::Info("Hint: " + next->Describe() + "; " + std::to_string(left) + " coins left");
}

void HintController::Mark(const Move& move) {
    // Earlier marks go first, so the board shows the marks of one move only.
    ClearMark();
    GridManager* gm = GridManager::Instance();
    if (!gm || !_markTemplate) return;
    const float cell = gm->_cellSize;
    auto place = [&](eng::Vec2i at, eng::Color color, float scale) {
        eng::GameObject* mark = eng::Scene::Current().Instantiate(_markTemplate);
        if (!mark) return;
        mark->SetName("HintMark");
        // The half cell moves the mark from the cell's corner to its centre: cell (2, 3) with a
        // cell size of 2 gives (5, 0, 7).
        mark->SetPosition(
            {(static_cast<float>(at.x) + 0.5f) * cell, 0, (static_cast<float>(at.y) + 0.5f) * cell});
        mark->SetLocalScale({scale, 1, scale});
        for (auto* r : mark->GetComponentsInChildren<eng::MeshRenderer>()) r->color = color;
        _marks.push_back(mark->SelfRef());
    };
    switch (move.kind) {
    case Move::Kind::Turn:
        // Where the exit is to point.
        place(Step(move.cell, move.direction), markColor, 1);
        break;
    case Move::Kind::TakeUp:
        place(move.cell, takeUpColor, 1);
        break;
    case Move::Kind::Lay:
        // The big mark is the piece to lay, the small one where the drag starts.
        place(move.cell, markColor, 1);
        if (!(move.from == move.cell)) place(move.from, markColor, 0.55f);
        break;
    }
}

// The texts describe the marks as Mark draws them, so the sizes there and these words have to
// change together. "RED" holds only while takeUpColor is red.
std::string HintController::Instruction(const Move& move) {
    switch (move.kind) {
    case Move::Kind::Turn:
        return "DRAG THE BUILDING ONTO THE MARK";
    case Move::Kind::TakeUp:
        return "ERASE THE PIECE ON THE RED MARK";
    case Move::Kind::Lay:
        return move.from == move.cell ? "LAY A PIECE ON THE MARK" : "DRAW FROM SMALL MARK TO BIG MARK";
    }
    return {};
}

void HintController::ClearMark() {
    // A mark that is already gone yields null and is skipped, and the list is emptied either way.
    for (const eng::Ref<eng::GameObject>& m : _marks)
        if (eng::GameObject* o = m.Get()) eng::Scene::Current().Destroy(o);
    _marks.clear();
}

void HintController::Update() {
    // Only a held move is cleared here. Texts shown without one, such as the level's opening hint
    // or the coin message, stay until something else replaces them.
    if (_move && Done(*_move)) {
        _move.reset();
        ClearMark();
        Say("");
    }
}

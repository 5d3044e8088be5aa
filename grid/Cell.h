// The occupant of a grid cell: every road piece and every building carries a Cell. It knows its own grid
// coordinates and answers in which of the eight neighbour directions one point lies as seen from another.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Object.h"

class Cell : public eng::Component {
public:
    // The eight neighbour directions and None. Values 0..7 index the per-direction arm and exit objects and
    // the rows of data::kDirections, which holds each one's name, grid step, opposite and heading.
    enum class Direction : int32_t {
        Up = 0,
        Down = 1,
        Right = 2,
        Left = 3,
        UpLeft = 4,
        UpRight = 5,
        DownLeft = 6,
        DownRight = 7,
        None = -1,
    };

    // Every value in ascending order, None last. The road drawing's tie-break depends on this order.
    static constexpr std::array<Direction, 9> kAllDirections = {
        Direction::Up,      Direction::Down,     Direction::Right,     Direction::Left, Direction::UpLeft,
        Direction::UpRight, Direction::DownLeft, Direction::DownRight, Direction::None,
    };

    // True for the eight real directions (values 0..7).
    static constexpr bool IsIndex(Direction d) {
        return static_cast<int32_t>(d) >= 0 && static_cast<int32_t>(d) <= 7;
    }
    static constexpr size_t Index(Direction d) { return static_cast<size_t>(static_cast<int32_t>(d)); }

    // "Up" ... "DownRight", "None"; values outside the table also read "None".
    static std::string DirectionName(Direction d);
    // The direction of an exact name ("None" included); empty for any other text.
    static std::optional<Direction> DirectionFromName(std::string_view name);

    // A new scene object named "Cell(x, y)" carrying a Cell at (x, y).
    static Cell* Create(int x, int y);

    // Per-direction objects (a road's arms, a building's exits), indexed by direction value: every entry the
    // template left empty is filled from the child named `prefix` + index ("Arm0".."Arm7", "Exit0"..).
    void FindDirectionObjects(std::array<eng::Ref<eng::GameObject>, 8>& objects, const std::string& prefix);

    int GetX() const { return X; }
    int GetY() const { return Y; }
    void SetXY(int x, int y) {
        X = x;
        Y = y;
    }

    // Where point (x0, y0) lies as seen from point (x1, y1); only the signs of the differences count.
    static Direction GetDirection(int x0, int y0, int x1, int y1);

    // "Cell(row, column" — the row first, without a closing parenthesis.
    virtual std::string ToString() const;

    // Asks the engine to destroy this cell's scene object (carried out at the end of the frame). The grid is
    // left untouched: callers clear the entries themselves.
    void DestroySelf();

    // The cell's grid column and row; set when the cell is made and not changed afterwards. For a building
    // they name its anchor cell.
    int32_t X = 0;
    int32_t Y = 0;
};

// Hints: for a price in coins, one move toward the level's proven winning layout (written by the level
// checker and shipped with the content) is marked on the board: a piece to lay, a piece to take up, or an
// exit to turn. The mark stays until that move is made. With too few coins the hint control says so and
// nothing is spent. At the level's start the level's one-line hint text (designer data) is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/UI.h"
#include "framework/MonoSingleton.h"

struct LevelLayout;

class HintController : public MonoSingleton<HintController> {
public:
    struct Move {
        enum class Kind { Lay, TakeUp, Turn };
        Kind kind = Kind::Lay;
        eng::Vec2i cell;    // Lay: the piece to lay (or join); TakeUp: the piece; Turn: the building
        eng::Vec2i from;    // Lay: the piece the drag starts on (laid first when missing)
        int direction = -1; // Turn: the exit's new direction
        std::string Describe() const; // e.g. "lay (3, 4) from (2, 4)", "turn (1, 1) UpRight"
    };

    // Designer data.
    int price = 5;             // coins a hint costs
    eng::Prefab _markTemplate; // the mark on the board, placed at a cell's centre and tinted per move
    eng::Color markColor{0.96f, 0.76f, 0.2f, 1};    // a piece to lay, an exit's new side
    eng::Color takeUpColor{0.85f, 0.26f, 0.23f, 1}; // a piece to take up
    eng::Ref<eng::Text> _hintText;        // the line under the top bar: level hint, or the hint's answer
    eng::Ref<eng::Text> _priceText;       // the label of the hint control
    eng::Ref<eng::GameObject> _hintPanel; // behind the line; shown while it has text

    // The hint control's click handler.
    void HintOnClick();

    // The marked move, until it is made.
    const std::optional<Move>& CurrentMove() const { return _move; }
    // The next move toward the layout on the board as it stands, without spending; absent when the board
    // already holds the layout (or the level has none).
    std::optional<Move> NextMove() const;

protected:
    void Awake() override;
    void Update() override;

private:
    void ShowLevelHint();
    bool Done(const Move& move) const;
    void Mark(const Move& move);
    void ClearMark();
    // What the hint's line on the screen tells the player to do.
    static std::string Instruction(const Move& move);
    const LevelLayout* Layout() const;
    void Say(const std::string& text);

    std::optional<Move> _move;
    std::vector<eng::Ref<eng::GameObject>> _marks;
};

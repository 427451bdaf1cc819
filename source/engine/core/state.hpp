#pragma once
// Game states: one screen of the game each, kept on a stack. The top state is
// updated; drawing may reach down through states that ask for the one below.

#include <cstdint>
#include <memory>
#include <vector>

namespace ov {

class GameState {
public:
    virtual ~GameState() = default;

    virtual void update() = 0;
    virtual void draw() = 0;
    virtual void onActivate() {}
    virtual void onDeactivate() {}

    // When set, drawing this state first draws the state below it.
    bool drawBelow = false;

protected:
    GameState() = default;
};

class GameStateManager {
public:
    static void push(std::shared_ptr<GameState> state);
    static void pop();
    static void popAll();
    static bool canPop();
    static void update();
    // Draws the state `offset` places from the top (1 = the top).
    static void draw(std::uint64_t offset = 1);

    // Number of states on the stack (tests and diagnostics).
    static std::size_t size();
    // Empties the stack without calling onDeactivate (tests only).
    static void resetForTests();
};

}  // namespace ov

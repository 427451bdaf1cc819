#include "engine/core/state.hpp"

namespace ov {

namespace {
thread_local std::vector<std::shared_ptr<GameState>> states;
}

void GameStateManager::push(std::shared_ptr<GameState> state) {
    GameState* s = state.get();
    states.push_back(std::move(state));
    s->onActivate();
}

void GameStateManager::pop() {
    if (states.empty()) return;
    // Hold a reference while it deactivates: the state may be running its own
    // update right now and must outlive the pop.
    std::shared_ptr<GameState> top = states.back();
    top->onDeactivate();
    // onDeactivate may itself have changed the stack; remove this state.
    for (auto it = states.end(); it != states.begin();) {
        --it;
        if (*it == top) {
            states.erase(it);
            break;
        }
    }
}

void GameStateManager::popAll() {
    while (!states.empty()) pop();
}

bool GameStateManager::canPop() { return !states.empty(); }

void GameStateManager::update() {
    if (states.empty()) return;
    std::shared_ptr<GameState> top = states.back();  // keeps it alive if it pops itself
    top->update();
}

void GameStateManager::draw(std::uint64_t offset) {
    const std::uint64_t length = states.size();
    if (length == 0 || offset == 0 || offset > length) return;
    std::shared_ptr<GameState> s = states[length - offset];
    if (s->drawBelow && offset < length) draw(offset + 1);
    s->draw();
}

std::size_t GameStateManager::size() { return states.size(); }

void GameStateManager::resetForTests() { states.clear(); }

}  // namespace ov

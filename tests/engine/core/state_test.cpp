/*
 * Checks the stack of game states through the order in which its states are called. Recording
 * states append each call, and their own destruction, to one shared list, which the tests compare
 * as a whole. The manager is static, so the fixture resets it around each test. Tests clear the
 * list after their set-up so that only the events of the step under test remain.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/state.hpp"

using ov::GameState;
using ov::GameStateManager;

namespace {

std::vector<std::string> events;

// Destruction is recorded as well, which shows when the last shared pointer to a state goes away.
// The optional onUpdate hook lets a test change the stack from inside update.
class Recording : public GameState {
public:
    explicit Recording(std::string name, bool below = false) : name_(std::move(name)) { drawBelow = below; }
    ~Recording() override { events.push_back(name_ + ".destroyed"); }
    void update() override {
        events.push_back(name_ + ".update");
        if (onUpdate) onUpdate(*this);
    }
    void draw() override { events.push_back(name_ + ".draw"); }
    void onActivate() override { events.push_back(name_ + ".activate"); }
    void onDeactivate() override { events.push_back(name_ + ".deactivate"); }
    std::function<void(Recording&)> onUpdate;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class GameStates : public testing::Test {
protected:
    // The reset comes before the clearing, since states dropped by it may still write their last
    // events into the list.
    void SetUp() override {
        GameStateManager::resetForTests();
        events.clear();
    }
    void TearDown() override { GameStateManager::resetForTests(); }

    // Pushes in the given order, so the last pair ends on top, then forgets the events of the
    // pushes.
    void pushAll(std::vector<std::pair<std::string, bool>> states) {
        for (auto& [name, below] : states) GameStateManager::push(std::make_shared<Recording>(name, below));
        events.clear();
    }
};

}  // namespace

TEST_F(GameStates, PushActivatesAndPopDeactivatesTopFirst) {
    GameStateManager::push(std::make_shared<Recording>("A"));
    GameStateManager::push(std::make_shared<Recording>("B"));
    EXPECT_TRUE(GameStateManager::canPop());
    GameStateManager::popAll();
    EXPECT_EQ(events, (std::vector<std::string>{"A.activate", "B.activate", "B.deactivate", "B.destroyed",
                                                 "A.deactivate", "A.destroyed"}));
    EXPECT_FALSE(GameStateManager::canPop());
    GameStateManager::pop();  // empty: nothing happens
    GameStateManager::update();
    GameStateManager::draw();
    // Still the six events of the pushes and popAll: pop, update and draw on an empty stack added
    // none.
    EXPECT_EQ(events.size(), 6u);
}

TEST_F(GameStates, OnlyTheTopIsUpdated) {
    pushAll({{"A", false}, {"B", false}});
    GameStateManager::update();
    EXPECT_EQ(events, (std::vector<std::string>{"B.update"}));
}

// The offset counts from the top, 1 being the top state. Drawing looks down from there as long as
// a state has drawBelow set, then draws from the lowest one found upwards. With A false, B false,
// C true, offset 1 goes from C to B and stops, giving B, C; offset 2 starts at B and draws it
// alone. Offset 0, or 3 on a stack of two, draws nothing.
TEST_F(GameStates, DrawFollowsTheDrawBelowChain) {
    struct Case {
        std::vector<std::pair<std::string, bool>> stack;
        std::uint64_t offset;
        std::vector<std::string> drawn;
    } cases[] = {
        {{{"A", true}}, 1, {"A.draw"}},
        {{{"A", false}, {"B", true}}, 1, {"A.draw", "B.draw"}},
        {{{"A", false}, {"B", false}}, 1, {"B.draw"}},
        {{{"A", false}, {"B", true}, {"C", true}}, 1, {"A.draw", "B.draw", "C.draw"}},
        {{{"A", false}, {"B", false}, {"C", true}}, 1, {"B.draw", "C.draw"}},
        {{{"A", false}, {"B", false}, {"C", true}}, 2, {"B.draw"}},
        {{{"A", false}, {"B", false}}, 0, {}},
        {{{"A", false}, {"B", false}}, 3, {}},
    };
    for (const Case& c : cases) {
        GameStateManager::resetForTests();
        pushAll(c.stack);
        GameStateManager::draw(c.offset);
        EXPECT_EQ(events, c.drawn) << "offset " << c.offset;
        GameStateManager::resetForTests();
        events.clear();
    }
}

TEST_F(GameStates, AStateMayPopItselfInsideItsUpdate) {
    auto a = std::make_shared<Recording>("A");
    auto b = std::make_shared<Recording>("B");
    bool aliveAfterPop = false;
    b->onUpdate = [&](Recording& self) {
        GameStateManager::pop();
        // Still alive: the manager holds it until update returns.
        aliveAfterPop = self.name() == "B";
        events.push_back("B.after-pop");
    };
    GameStateManager::push(a);
    // Moving b in, and resetting a below, leaves the stack as the only owner. Popping B would
    // therefore destroy it, and the running closure it holds, unless update kept a reference of
    // its own.
    GameStateManager::push(std::move(b));
    a.reset();
    events.clear();
    GameStateManager::update();
    EXPECT_TRUE(aliveAfterPop);
    // Deactivation happens inside pop, but destruction waits until the hook has finished.
    EXPECT_EQ(events, (std::vector<std::string>{"B.update", "B.deactivate", "B.after-pop", "B.destroyed"}));
    events.clear();
    GameStateManager::update();
    EXPECT_EQ(events, (std::vector<std::string>{"A.update"}));
}

// The pushed state is activated at once, inside the running update, yet gets its first update only
// with the next call. From then on A, no longer on top, is not updated.
TEST_F(GameStates, AStateMayPushFromItsUpdate) {
    auto a = std::make_shared<Recording>("A");
    a->onUpdate = [](Recording&) { GameStateManager::push(std::make_shared<Recording>("B")); };
    GameStateManager::push(a);
    events.clear();
    GameStateManager::update();
    EXPECT_EQ(events, (std::vector<std::string>{"A.update", "B.activate"}));
    events.clear();
    GameStateManager::update();
    EXPECT_EQ(events, (std::vector<std::string>{"B.update"}));
}

// Ids: seeded draws, the rejection rule, taking and giving back.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/nodes/uuid.hpp"

namespace {

// Each test starts with no taken ids and a fixed seed, and clears the list afterwards so that its
// ids do not stay taken for later tests on the same thread.
class Uuid : public ::testing::Test {
protected:
    void SetUp() override {
        sv::svClearUUIDs();
        sv::svSeedRandom(1234);
    }
    void TearDown() override { sv::svClearUUIDs(); }
};

// std::mt19937 gives the same sequence for the same seed everywhere, so a second generator can
// predict the ids.
TEST_F(Uuid, ASeededGeneratorGivesItsRawValuesAsIds) {
    std::mt19937 reference(1234);
    for (int i = 0; i < 100; ++i) {
        const std::uint32_t raw = reference();
        // The all-ones value would be rejected and shift the two sequences against each other, so
        // the test stops if it turns up.
        ASSERT_NE(raw, 0xFFFFFFFFu);
        EXPECT_EQ(sv::svCreateUUID(), raw);
    }
    EXPECT_EQ(sv::svTakenUUIDCount(), 100u);
}

TEST(UuidDraw, OnlyTheAllOnesRawValueIsRejected) {
    struct Replay {
        std::vector<std::uint32_t> raw;
        std::size_t next = 0;
        // at() throws when the list runs out, so drawing too often shows up as a failure.
        std::uint32_t operator()() { return raw.at(next++); }
    };
    Replay source{{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFEu, 0u, 5u}};
    EXPECT_EQ(sv::svDrawBelowInvalidUUID(source), 0xFFFFFFFEu);
    EXPECT_EQ(source.next, 3u) << "two rejected draws";
    EXPECT_EQ(sv::svDrawBelowInvalidUUID(source), 0u);
    EXPECT_EQ(sv::svDrawBelowInvalidUUID(source), 5u);
}

TEST_F(Uuid, ATakenIdIsDrawnAgainUntilItIsGivenBack) {
    const std::uint32_t first = sv::svCreateUUID();
    const std::uint32_t second = sv::svCreateUUID();
    // Replay the same draws: the taken values are skipped.
    sv::svSeedRandom(1234);
    std::mt19937 reference(1234);
    reference();
    reference();
    const std::uint32_t third = sv::svCreateUUID();
    // The first two raw values are still taken, so the third one becomes the id.
    EXPECT_EQ(third, reference());
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);

    sv::svUnloadUUID(first);
    EXPECT_FALSE(sv::svIsUUIDTaken(first));
    EXPECT_TRUE(sv::svIsUUIDTaken(second));
    sv::svUnloadUUID(first);  // not taken: ignored
    sv::svUnloadUUID(42);
    EXPECT_EQ(sv::svTakenUUIDCount(), 2u);
    sv::svSeedRandom(1234);
    EXPECT_EQ(sv::svCreateUUID(), first) << "a given-back id can be drawn again";

    sv::svClearUUIDs();
    EXPECT_EQ(sv::svTakenUUIDCount(), 0u);
    EXPECT_FALSE(sv::svIsUUIDTaken(second));
}

TEST_F(Uuid, NodesTakeIdsAndLoadedIdsStayOutOfTheList) {
    auto n = sv::svMakeNode<sv::Node>();
    EXPECT_TRUE(sv::svIsUUIDTaken(n->uuid()));
    // The forced id replaces the node's own without being entered among the taken ones.
    n->forceSetUUID(77);
    EXPECT_FALSE(sv::svIsUUIDTaken(77));
    sv::Node plain;
    EXPECT_EQ(plain.uuid(), 0u) << "a node constructed without a parent draws no id";
}

TEST_F(Uuid, EachThreadHasItsOwnListAndGenerator) {
    const std::uint32_t mine = sv::svCreateUUID();
    // Both start values are wrong answers, so the checks fail if the thread does not set them.
    std::size_t theirCount = 99;
    bool theirsTakesMine = true;
    std::thread other([&] {
        theirsTakesMine = sv::svIsUUIDTaken(mine);
        (void)sv::svCreateUUID();
        theirCount = sv::svTakenUUIDCount();
    });
    // The thread writes to locals of this test, so they may be read after the join and not before.
    other.join();
    EXPECT_FALSE(theirsTakesMine);
    EXPECT_EQ(theirCount, 1u);
    EXPECT_EQ(sv::svTakenUUIDCount(), 1u);
}

}  // namespace

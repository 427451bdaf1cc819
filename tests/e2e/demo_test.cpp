// The bundled demo game, played from its first line to its end by keys alone.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// The top row of the highlighted (yellow) option inside the speech box,
// where the options of a question are drawn; -1 when none shows.
int yellowTop(const Screenshot& s) {
    for (int y = 390; y < 500; ++y)
        if (s.count(150, y, 450, 1, yellow) > 0) return y;
    return -1;
}

// Whether the highlighted option is the second: the rows just above it hold
// the first option (drawn from x 160 on), not the question (drawn from x 96,
// so its first letters lie left of every option).
bool secondHighlighted(const Screenshot& s) {
    const int top = yellowTop(s);
    if (top < 0) return false;
    const int above = top - 22;
    return s.count(90, above, 60, 18, bright) == 0 && s.count(160, above, 400, 18, bright) > 20;
}

// A question typing out: its text starts 26 units higher than a line's, at
// x 96 (a speaker's name sits there too, but ends before x 140).
bool questionShows(const Screenshot& s) { return s.count(140, 384, 660, 14, bright) > 20; }

}  // namespace

TEST_F(GameTest, TheDemoPlaysFromItsFirstLineToItsEndBySpaceAndDown) {
    const char* source = std::getenv("OV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::filesystem::copy(std::filesystem::path(source) / "demo", dir / "demo",
                          std::filesystem::copy_options::recursive);
    pack("demo");

    // Every Space either shows a typing line whole or goes on, so the demo
    // reaches its end however the presses fall against the typing. The one
    // place where that is not so is the choice: a Space on the finished
    // question takes the highlighted answer. So the question is left to
    // finish typing, Down moves the highlight to the second answer (held
    // until it shows there), and only then does Space take it. Down goes
    // down together with every Space (outside a question it does nothing),
    // so that a question that appears and finishes between two screenshots
    // still has its highlight moved before its Space.
    launch("Lanterns over the Hill");

    bool tookSecond = false;
    int presses = 0;
    while (!game->status() && presses < 200) {
        const auto before = shot();
        if (!before) break;  // the window is gone: the game is ending
        const bool options = yellowTop(*before) > 0;
        if (!options && questionShows(*before)) {
            const auto done = waitScreen([](const Screenshot& s) { return yellowTop(s) > 0; }, 30);
            if (done && yellowTop(*done) > 0) continue;
        }
        if (options && !secondHighlighted(*before)) {
            ASSERT_TRUE(press("Down", secondHighlighted)) << "Down did not move the highlight";
            continue;
        }
        if (options) tookSecond = true;
        ++presses;
        pressKeys(
            {"Down", "space"}, [&](const Screenshot& s) { return textChanged(*before, s) > 30; }, 5);
    }
    const auto status = game->waitForExit(deadline);
    ASSERT_TRUE(status.has_value()) << "still running after " << presses << " presses";
    EXPECT_EQ(*status, 0) << game->err();
    EXPECT_EQ(linesWith(game->err(), "] error: "), std::vector<std::string>{});
    EXPECT_EQ(linesWith(game->out(), "] warning: "), std::vector<std::string>{});
    EXPECT_NE(game->out().find("[Runtime] info: Game started...\n"), std::string::npos);
    EXPECT_TRUE(tookSecond) << "the choice was never seen with its second answer highlighted";
}

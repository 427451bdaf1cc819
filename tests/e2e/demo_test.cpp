// The bundled demo game, played from its first line to its end by keys alone.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// Text pixels of the speech box that differ between two screenshots (the
// characters on stage breathe and blink all the time; only the text tells
// that a key was seen).
int changed(const Screenshot& a, const Screenshot& b) {
    if (a.width() != b.width() || a.height() != b.height()) return a.width() * a.height();
    int n = 0;
    for (int y = 400; y < 530; y += 2)
        for (int x = 90; x < 870; x += 2)
            if (bright(a.at(x, y)) != bright(b.at(x, y))) ++n;
    return n;
}

// The top row of the highlighted (yellow) option inside the speech box,
// where the options of a question are drawn; -1 when none shows.
int yellowTop(const Screenshot& s) {
    for (int y = 390; y < 500; ++y)
        if (s.count(150, y, 450, 1, yellow) > 0) return y;
    return -1;
}

}  // namespace

TEST_F(GameTest, TheDemoPlaysFromItsFirstLineToItsEndBySpaceAndDown) {
    const char* source = std::getenv("OV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::filesystem::copy(std::filesystem::path(source) / "demo", dir / "demo",
                          std::filesystem::copy_options::recursive);
    pack("demo");

    // The screen once the line has settled: a choice's options show, or the
    // text holds still over three shots in a row (a line still typing, or a
    // question whose options come with the next frame, does not). Waving or
    // shaking text never holds still: after a while the last shot is taken.
    auto settled = [&]() -> std::optional<Screenshot> {
        auto last = shot();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int still = 0; last && still < 3 && std::chrono::steady_clock::now() < until;) {
            if (yellowTop(*last) > 0) return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            auto next = shot();
            if (!next) return next;
            still = changed(*last, *next) == 0 ? still + 1 : 0;
            last = std::move(next);
        }
        return last;
    };

    // Every play must reach the end cleanly. Seen from outside, a question
    // that finishes typing in the instant a Space is sent cannot be told
    // from a line still typing, so on a loaded machine that Space may take
    // the first answer: the demo is then played again (at most three times)
    // until the second answer is taken with Down.
    bool choseSecond = false;
    for (int play = 0; play < 3 && !choseSecond; ++play) {
        start();
        ASSERT_TRUE(game->waitForOutput("[Runtime] info: Game started...\n", deadline)) << game->out() << game->err();
        win = window("Lanterns over the Hill");
        ASSERT_FALSE(win.empty());

        // Space until the game ends, each press on a settled line (so the
        // change it causes is its own) and held until the text changes; the
        // choice's second answer is taken with Down once its options show.
        int presses = 0, downs = 0;
        while (!game->status() && presses < 200) {
            auto before = settled();
            if (!before) break;  // the window is gone: the game is ending
            if (!choseSecond && yellowTop(*before) > 0 && downs++ < 3) {
                const int first = yellowTop(*before);
                choseSecond = press("Down", [&](const Screenshot& s) { return yellowTop(s) > first; });
                continue;
            }
            ++presses;
            keyDown(display, "space");
            waitScreen([&](const Screenshot& s) { return changed(*before, s) > 30; }, 5);
            keyUp(display, "space");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto status = game->waitForExit(deadline);
        ASSERT_TRUE(status.has_value()) << "still running after " << presses << " presses";
        EXPECT_EQ(*status, 0) << game->err();
        EXPECT_EQ(linesWith(game->err(), "] error: "), std::vector<std::string>{});
        EXPECT_EQ(linesWith(game->out(), "] warning: "), std::vector<std::string>{});
        EXPECT_NE(game->out().find("[Runtime] info: Game started...\n"), std::string::npos);
    }
    EXPECT_TRUE(choseSecond);
}

// The demo's puppet character on screen, seen from outside the process: Mira
// appears in the centre slot in her own colours, her mouth moves while her
// line types out and rests once it is shown whole, she slides to the left
// slot, and she fades out when she is hidden.

#include <cstdlib>
#include <filesystem>
#include <set>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// Her copper hair (the puppet's hair colours, lit and shaded); nothing in
// the demo's morning backgrounds is this red.
bool copper(const Rgb& c) { return c.r > 110 && c.r > c.g * 16 / 10 && c.g > c.b && c.b < 110; }
// The inside of her open mouth: a deep red.
bool mouthInside(const Rgb& c) { return c.r > 80 && c.r < 170 && c.g < 60 && c.b < 70 && c.r > c.g * 2; }

// Logical units (window pixels). A puppet in slot s stands at x = 480 + the
// slot's offset / 2 (-256, 0, 256); her hair spans about 180 units around
// it, from y 170 to 330, and her mouth sits near (480, 294) in the centre.
struct Box {
    int x, y, w, h;
};
constexpr Box centreHair{400, 170, 160, 160};
constexpr Box leftHair{144, 170, 160, 160};
constexpr Box mouth{440, 270, 80, 50};
constexpr Box wholeStage{0, 0, 960, 370};

int countIn(const Screenshot& s, Box b, bool (*pred)(const Rgb&)) { return s.count(b.x, b.y, b.w, b.h, pred); }

// Text pixels of the speech box that differ between two screenshots.
int textChanged(const Screenshot& a, const Screenshot& b) {
    int n = 0;
    for (int y = 400; y < 530; y += 2)
        for (int x = 90; x < 870; x += 2)
            if (bright(a.at(x, y)) != bright(b.at(x, y))) ++n;
    return n;
}

class CharacterTest : public GameTest {
protected:
    void startDemo() {
        const char* source = std::getenv("OV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::filesystem::copy(std::filesystem::path(source) / "demo", dir / "demo",
                              std::filesystem::copy_options::recursive);
        pack("demo");
        start();
        ASSERT_TRUE(game->waitForOutput("[Runtime] info: Game started...\n", deadline)) << game->out() << game->err();
        win = window("Lanterns over the Hill");
        ASSERT_FALSE(win.empty());
    }

    // One Space, held until the speech box's text changes (or a few
    // seconds pass).
    void space() {
        const auto before = shot();
        keyDown(display, "space");
        if (before) waitScreen([&](const Screenshot& s) { return textChanged(*before, s) > 30; }, 5);
        keyUp(display, "space");
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    // Spaces until the screen shows what is asked for; the screenshot that
    // shows it. After each Space the screen is given a moment to show it (a
    // character fades in over several frames): a Space pressed too early
    // would show her line whole before it could be seen typing.
    template <class Pred>
    std::optional<Screenshot> spaceUntil(Pred pred, int most = 40) {
        for (int i = 0; i < most; ++i) {
            if (auto s = waitScreen(pred, i == 0 ? 0.1 : 1.5); s && pred(*s)) return s;
            space();
        }
        return std::nullopt;
    }
};

TEST_F(CharacterTest, MiraAppearsTalksMovesAndFadesOut) {
    startDemo();
    const bool dump = std::getenv("OV_E2E_DUMP") != nullptr;

    // Through the first lines until she stands in the centre slot.
    auto s = spaceUntil([](const Screenshot& s) { return countIn(s, centreHair, copper) > 2000; });
    ASSERT_TRUE(s) << "no character in the centre slot";
    if (dump) savePng(*s, std::string(std::getenv("OV_E2E_DUMP")) + "-centre.png");
    EXPECT_EQ(countIn(*s, leftHair, copper), 0);

    // Her first line types out: her mouth opens and closes between frames.
    std::set<int> whileTyping;
    for (int i = 0; i < 12; ++i)
        if (auto m = shot()) whileTyping.insert(countIn(*m, mouth, mouthInside));
    EXPECT_GE(whileTyping.size(), 2u) << "the mouth did not move while the line typed";
    EXPECT_GT(*whileTyping.rbegin(), 20) << "the mouth never opened";

    // Shown whole, the line is done: her mouth rests, closed (she is happy).
    space();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::set<int> after;
    for (int i = 0; i < 8; ++i)
        if (auto m = shot()) after.insert(countIn(*m, mouth, mouthInside));
    EXPECT_EQ(after, std::set<int>{0}) << "the mouth moved after the line was done";

    // On through the choice until she stands in the left slot.
    s = spaceUntil([](const Screenshot& s) {
        return countIn(s, leftHair, copper) > 2000 && countIn(s, centreHair, copper) < 200;
    });
    ASSERT_TRUE(s) << "she never reached the left slot";
    if (dump) savePng(*s, std::string(std::getenv("OV_E2E_DUMP")) + "-left.png");

    // Hidden, she fades out: none of her colours stay on stage.
    s = spaceUntil([](const Screenshot& s) { return countIn(s, wholeStage, copper) < 50; });
    ASSERT_TRUE(s) << "she never faded out";
    if (dump) savePng(*s, std::string(std::getenv("OV_E2E_DUMP")) + "-gone.png");

    EXPECT_EQ(linesWith(game->err(), "] error: "), std::vector<std::string>{});
    EXPECT_NE(game->out().find("[Suvela2D] info: Loading model chars/mira...\n"), std::string::npos) << game->out();
}

}  // namespace

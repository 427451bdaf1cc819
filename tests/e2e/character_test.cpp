// The demo's puppet character on screen, seen from outside the process, in a
// story of the test's own: Mira appears in the centre slot in her own
// colours, her mouth moves while her long line types out and rests once it is
// shown whole, she slides to the left slot, fades out when she is hidden and
// in again when she is shown, a CG hides her and she is back once it is
// popped.
//
// Every state the test looks at lasts until the next Space (each line waits
// for it, and her line types for well over a thousand frames), so the test
// polls screenshots until it sees the state, whatever the speed of the
// machine.

#include <cstdlib>
#include <filesystem>
#include <set>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// Her copper hair (the puppet's hair colours, lit and shaded); nothing in
// the test's backgrounds is this red.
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
// The CG's marker: an opaque block on the right of the stage, away from
// her; the rest of the CG is transparent, so that a puppet drawn under it
// or over it would show.
constexpr Box cgBand{600, 80, 260, 180};
constexpr Rgb backdrop{70, 110, 140}, band{240, 0, 240};

// The marker in the CG image's own pixels (96x54, a tenth of the screen),
// a little larger than the block looked at.
bool inMarker(int x, int y) { return x >= 58 && x < 88 && y >= 6 && y < 28; }

int countIn(const Screenshot& s, Box b, bool (*pred)(const Rgb&)) { return s.count(b.x, b.y, b.w, b.h, pred); }
bool magenta(const Rgb& c) { return c.near(band, 12); }

bool inCentre(const Screenshot& s) { return countIn(s, centreHair, copper) > 2000; }
bool onTheLeft(const Screenshot& s) { return countIn(s, leftHair, copper) > 2000 && countIn(s, centreHair, copper) < 200; }
bool offStage(const Screenshot& s) { return countIn(s, wholeStage, copper) < 50; }
bool cgShown(const Screenshot& s) { return countIn(s, cgBand, magenta) > cgBand.w * cgBand.h * 9 / 10; }
// The last of the line's four rows shows: typing reaches it only after
// thousands of frames, Space shows it at once.
bool wholeLineShown(const Screenshot& s) { return s.count(90, 490, 780, 30, bright) > 100; }

// A line long enough to type for well over a thousand frames at half speed
// (one character every nine frames), in four rows of the speech box.
const char* longLine =
    "Good morning! You are up early for once, and the whole village is still asleep below the hill.\\n"
    "The lanterns for tonight are stacked by the door, and every one of them needs a candle.\\n"
    "I counted them twice this morning: forty-two, and not a single one of them is the same.\\n"
    "We should start with the red ones, they take the longest, and then the paper ones.";

class CharacterTest : public GameTest {
protected:
    void startStory() {
        const char* source = std::getenv("OV_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::filesystem::create_directories(dir / "story/chars");
        std::filesystem::copy_file(std::filesystem::path(source) / "demo/chars/mira.svp", dir / "story/chars/mira.svp");
        writeFile(dir / "story/ui/speechbox.png", solidPng(832, 150, Rgb{30, 30, 60}));
        writeFile(dir / "story/bg/plain.png", solidPng(16, 9, backdrop));
        writeFile(dir / "story/cg/band.png",
                  imagePng(
                      96, 54, [](int x, int y) { return inMarker(x, y) ? band : Rgb{}; },
                      [](int x, int y) { return inMarker(x, y) ? 255 : 0; }));
        writeFile(dir / "story/bootstrap.lua",
                  "function bootstrap()\n"
                  "  set_title(\"Character Test\")\n"
                  "  mira = define(\"Mira\", \"chars/mira\")\n"
                  "  start_scene(\"stage\")\n"
                  "end\n");
        // Each empty line is done at once and waits for the next Space.
        writeFile(dir / "story/scenes/stage.lua",
                  std::string("scene.bg(\"bg/plain\")\n"
                              "talkspeed(0.5)\n"
                              "mira:move(1)\nmira:expr(\"happy\")\nmira:show()\n"
                              "mira(\"") + longLine + "\")\n"
                              "mira:move(0)\nthink(\"\")\n"
                              "mira:hide()\nthink(\"\")\n"
                              "mira:show()\nthink(\"\")\n"
                              "scene.cg(\"cg/band\")\nthink(\"\")\n"
                              "scene.popcg()\nthink(\"\")\n"
                              "exit()\n");
        pack("story");
        launch("Character Test");
    }

    void dumpAs(const Screenshot& s, const char* what) {
        if (const char* dump = std::getenv("OV_E2E_DUMP")) savePng(s, std::string(dump) + "-" + what + ".png");
    }
};

TEST_F(CharacterTest, MiraAppearsTalksMovesFadesAndGivesWayToACg) {
    startStory();

    auto s = waitScreen(inCentre);
    ASSERT_TRUE(s && inCentre(*s)) << "no character in the centre slot";
    dumpAs(*s, "centre");
    EXPECT_EQ(countIn(*s, leftHair, copper), 0);

    // Her line types out: her mouth opens, and it changes between frames.
    std::set<int> whileTyping;
    waitScreen([&](const Screenshot& m) {
        whileTyping.insert(countIn(m, mouth, mouthInside));
        return whileTyping.size() >= 2 && *whileTyping.rbegin() > 20;
    });
    EXPECT_GE(whileTyping.size(), 2u) << "the mouth did not move while the line typed";
    EXPECT_GT(*whileTyping.rbegin(), 20) << "the mouth never opened";

    // Space shows the line whole; it is done, and her mouth comes to rest,
    // closed (she is happy), and stays so.
    ASSERT_TRUE(press("space", wholeLineShown));
    s = waitScreen([](const Screenshot& m) { return countIn(m, mouth, mouthInside) == 0; });
    ASSERT_TRUE(s) << "no screenshot";
    std::set<int> after{countIn(*s, mouth, mouthInside)};
    for (int i = 0; i < 8; ++i)
        if (auto m = shot()) after.insert(countIn(*m, mouth, mouthInside));
    EXPECT_EQ(after, std::set<int>{0}) << "the mouth moved after the line was done";

    // She slides to the left slot.
    ASSERT_TRUE(press("space", onTheLeft)) << "she never reached the left slot";
    dumpAs(*shot(), "left");

    // Hidden, she fades out: none of her colours stay on stage; shown, she
    // is back.
    ASSERT_TRUE(press("space", offStage)) << "she never faded out";
    ASSERT_TRUE(press("space", onTheLeft)) << "she did not come back";

    // A CG hides her: the CG's band shows and none of her colours, although
    // the CG is transparent where she stands.
    const bool hidden = press("space", [](const Screenshot& m) { return cgShown(m) && offStage(m); });
    ASSERT_TRUE(hidden) << "the CG did not hide her";
    s = shot();
    ASSERT_TRUE(s);
    dumpAs(*s, "cg");
    EXPECT_TRUE(s->at(480, 200).near(backdrop, 6)) << s->at(480, 200);

    // Once the CG is popped she is back where she was.
    ASSERT_TRUE(press("space", [](const Screenshot& m) { return !cgShown(m) && onTheLeft(m); }))
        << "she did not return after the CG";

    const auto status = pressUntilExit("space");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();
    EXPECT_EQ(linesWith(game->err(), "] error: "), std::vector<std::string>{});
    EXPECT_NE(game->out().find("[Suvela2D] info: Loading model chars/mira...\n"), std::string::npos) << game->out();
}

}  // namespace

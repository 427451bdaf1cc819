// The game mode of the real executable, driven from outside: keys through
// xdotool, screenshots through xwd, log lines and the exit status.

#include <fstream>
#include <sstream>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// The exception screen comes before the window takes the game's size: the
// 960x540 frame is letterboxed into the 640x480 window at 2/3, 60 pixels
// down. The version sits at its top left.
constexpr int frameTop = 60;

bool mapsLua(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("liblua") != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(GameTest, WithoutContentItShowsTheExceptionScreenAndNeverLoadsLua) {
    start();
    ASSERT_TRUE(game->waitForError("[Runtime] error: No game content found!\n", deadline)) << game->err();
    win = window("Suvela2D Example Game");
    ASSERT_FALSE(win.empty());
    const auto s = waitScreen([](const Screenshot& s) { return brightBands(s, frameTop + 40) == 2; });
    ASSERT_TRUE(s);
    if (const char* dump = std::getenv("OV_E2E_DUMP")) savePng(*s, dump);
    EXPECT_EQ(brightBands(*s, frameTop + 40), 2);
    // The version at the top left.
    EXPECT_GT(s->count(0, frameTop, 200, 30, bright), 0);
    EXPECT_FALSE(mapsLua(game->pid()));
    EXPECT_FALSE(game->status().has_value()) << "the exception screen stays until the window closes";
}

class StoryTest : public GameTest {
protected:
    static constexpr Rgb red{200, 30, 30}, green{30, 200, 30}, blue{30, 30, 200}, box{40, 40, 160};

    // The speech box, the backgrounds and a bootstrap that starts the scene
    // "intro".
    void writeImages() {
        writeFile(dir / "story/ui/speechbox.png", solidPng(832, 150, box));
        writeFile(dir / "story/bg/red.png", solidPng(16, 9, red));
        writeFile(dir / "story/bg/green.png", solidPng(16, 9, green));
        writeFile(dir / "story/bg/blue.png", solidPng(16, 9, blue));
        writeFile(dir / "story/bootstrap.lua", "function bootstrap()\n  start_scene(\"intro\")\nend\n");
    }

    void writeStory() {
        writeImages();
        // A talk speed this low reveals nothing by itself: every line waits
        // for Space to show it whole, and for Space again to go on.
        writeFile(dir / "story/scenes/intro.lua",
                  "set_title(\"Test Story\")\n"
                  "talkspeed(0.0001)\n"
                  "scene.bg(\"bg/red\")\n"
                  "scene.bg(\"missing/image\")\n"
                  "think(\"Hello\")\n"
                  "local pick = choice(\"Which colour?\", {\"Green\", \"Blue\"})\n"
                  "if pick == 2 then scene.change(\"blue\") else scene.change(\"green\") end\n");
        for (const char* c : {"green", "blue"})
            writeFile(dir / ("story/scenes/" + std::string(c) + ".lua"),
                      "scene.bg(\"bg/" + std::string(c) + "\")\nthink(\"The end\")\nexit()\n");
        pack("story");
    }

    // Logical units are window pixels: the 960x540 window shows the
    // 1920x1080 framebuffer at half size.
    static Rgb background(const Screenshot& s) { return s.at(480, 200); }
    static Rgb boxCorner(const Screenshot& s) { return s.at(850, 470); }
    static int textPixels(const Screenshot& s) { return s.count(90, 380, 700, 70, bright); }
    static int yellowTop(const Screenshot& s) {
        for (int y = 380; y < 530; ++y)
            if (s.count(150, y, 300, 1, yellow) > 0) return y;
        return -1;
    }
};

TEST_F(StoryTest, PlaysToExitWithTheSpeechBoxHiddenByCtrlAndAChoiceTakenWithDownAndSpace) {
    writeStory();
    launch("Test Story");

    // The background and the speech box at their pixels.
    auto s = waitScreen([](const Screenshot& s) {
        return background(s).near(red, 3) && boxCorner(s).near(box, 3);
    });
    ASSERT_TRUE(s);
    if (const char* dump = std::getenv("OV_E2E_DUMP")) savePng(*s, dump);
    ASSERT_TRUE(background(*s).near(red, 3)) << background(*s);
    ASSERT_TRUE(boxCorner(*s).near(box, 3)) << boxCorner(*s);
    EXPECT_EQ(s->width(), 960);
    EXPECT_EQ(s->height(), 540);

    // Ctrl held hides the box; let go, it is back.
    ASSERT_TRUE(press("Control_L", [](const Screenshot& s) { return boxCorner(s).near(red, 3); }));
    ASSERT_TRUE(waitScreen([](const Screenshot& s) { return boxCorner(s).near(box, 3); }));

    // Space shows the whole line, Space again goes on to the question, whose
    // text is not revealed yet; Space shows it with its options.
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) == 0; }));
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return yellowTop(s) > 0; }));
    const int first = yellowTop(*shot());
    ASSERT_TRUE(press("Down", [&](const Screenshot& s) { return yellowTop(s) > first; }));
    // The second answer leads to the blue scene.
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return !background(s).near(red, 3); }));
    s = waitScreen([](const Screenshot& s) { return background(s).near(blue, 3); });
    ASSERT_TRUE(s && background(*s).near(blue, 3)) << (s ? background(*s) : Rgb{});

    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
    const auto status = pressUntilExit("space");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();

    const std::string out = game->out();
    const std::vector<std::string> expected = {"[Engine] info: Content managment initialized...",
                                               "[Runtime] info: Game started..."};
    std::size_t at = 0;
    for (const std::string& line : expected) {
        const std::size_t found = out.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(linesWith(game->err(), "] error: "),
              std::vector<std::string>{"[SceneAPI->bg] error: No resource found at path 'missing/image'"});
}

// The speech box's image at (64, H - 164) in its own size; a line's text at
// (96, H - 132), a question's 26 units higher at (96, H - 158), both in the
// 20-pixel font.
TEST_F(StoryTest, TheSpeechBoxTheLineAndTheQuestionSitAtTheirPlaces) {
    writeImages();
    writeFile(dir / "story/scenes/intro.lua",
              "set_title(\"Layout Story\")\n"
              "talkspeed(0.0001)\n"
              "scene.bg(\"bg/red\")\n"
              "think(\"HHHHHHHH\")\n"
              "choice(\"HHHHHHHH\", {\"One\", \"Two\"})\n"
              "exit()\n");
    pack("story");
    launch("Layout Story");

    // The box's edges: its colour inside, not outside, on every side (its
    // top and bottom rows blend with the red, a fraction of a pixel off when
    // the framebuffer is halved into the window).
    auto s = waitScreen([](const Screenshot& s) { return background(s).near(red, 3) && boxCorner(s).near(box, 3); });
    ASSERT_TRUE(s && boxCorner(*s).near(box, 3));
    if (const char* dump = std::getenv("OV_E2E_DUMP")) savePng(*s, std::string(dump) + "-box.png");
    struct Edge {
        int x, y;
        bool inside;
    };
    for (const Edge& e : std::vector<Edge>{{63, 450, false},
                                           {64, 450, true},
                                           {895, 450, true},
                                           {896, 450, false},
                                           {480, 374, false},
                                           {480, 377, true},
                                           {480, 525, true},
                                           {480, 527, false}})
        EXPECT_EQ(s->at(e.x, e.y).near(box, 3), e.inside) << e.x << ", " << e.y << ": " << s->at(e.x, e.y);

    // The whole line but its last letter, then the whole question with its
    // options (the highlighted first one yellow).
    auto white = [](const Screenshot& s, int top, int bottom) { return inkBox(s, 64, top, 832, bottom - top, bright); };
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
    s = shot();
    ASSERT_TRUE(s);
    const InkBox line = white(*s, 376, 526);
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) == 0; }));
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return yellowTop(s) > 0; }));
    s = shot();
    ASSERT_TRUE(s);
    if (const char* dump = std::getenv("OV_E2E_DUMP")) savePng(*s, std::string(dump) + "-question.png");
    const InkBox question = white(*s, 376, yellowTop(*s) - 1);
    ASSERT_FALSE(line.empty());
    ASSERT_FALSE(question.empty());

    // Seven capital H of the 20-pixel font: their ink is the height of a
    // capital, 14 rows (13 at 19 pixels, 15 at 21), starts a pixel or two
    // right of the text's x and, below the font's ascent, 15 units down
    // from its y.
    EXPECT_EQ(line.height(), 14) << "rows " << line.top << " to " << line.bottom;
    EXPECT_EQ(question.height(), line.height());
    EXPECT_GE(line.left, 96);
    EXPECT_LE(line.left, 99);
    EXPECT_EQ(question.left, line.left);
    EXPECT_GE(line.top, 408 + 13);
    EXPECT_LE(line.top, 408 + 17);
    EXPECT_NEAR(line.top - question.top, 26, 1) << "line at " << line.top << ", question at " << question.top;

    const auto status = pressUntilExit("space");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();
}

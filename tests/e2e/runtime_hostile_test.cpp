// Stories that try to break the real player: a 16 MiB line, a scene that
// grows a table until Lua's memory runs out, a line that is not UTF-8, scenes
// with a syntax and a run-time error, and a character whose model is missing.
// Each is reported in the log and the player goes on. Every case prints how
// long it took, from the start of the game to the state it waits for.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

constexpr Rgb box{40, 40, 160};

// Logical units are window pixels once the window has the game's size.
int textPixels(const Screenshot& s) { return s.count(90, 380, 700, 70, bright); }
bool boxShown(const Screenshot& s) { return s.at(850, 470).near(box, 3); }
bool boxHidden(const Screenshot& s) { return !boxShown(s) && s.at(850, 470).near(Rgb{0, 0, 0}, 3); }

// The peak resident memory of a process (VmHWM), in KiB; 0 when unknown.
long peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

class HostileStory : public GameTest {
protected:
    // Packs a story of the bootstrap "start_scene('s')" and the scene `s`.
    void story(const std::string& scene, const std::string& bootstrap = "function bootstrap()\n  start_scene(\"s\")\nend\n") {
        writeFile(dir / "story/ui/speechbox.png", solidPng(832, 150, box));
        writeFile(dir / "story/bootstrap.lua", bootstrap);
        writeFile(dir / "story/scenes/s.lua", scene);
        pack("story");
        began = std::chrono::steady_clock::now();
        start();
    }
    // Seconds since the game was started, reported for the record.
    double report(const char* what) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("[ TIME     ] %s: %.2f s\n", what, s);
        RecordProperty(what, std::to_string(s));
        return s;
    }
    // The story's window once the game has started.
    void started() {
        ASSERT_TRUE(game->waitForOutput("[Runtime] info: Game started...\n", deadline)) << game->out() << game->err();
        win = window("Suvela2D Example Game");
        ASSERT_FALSE(win.empty());
    }
    // Space until the line in the box is shown whole, Space again: the next
    // yield runs. The last line calls exit(): the player ends cleanly.
    void playToTheEnd() {
        ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
        keyDown(display, "space");
        const auto status = game->waitForExit(deadline);
        keyUp(display, "space");
        ASSERT_TRUE(status.has_value()) << game->err();
        EXPECT_EQ(*status, 0) << game->err();
    }

    std::chrono::steady_clock::time_point began;
};

TEST_F(HostileStory, ALineOf16MiBIsRefusedAtOnceAndTheStoryGoesOn) {
    story("local s = 'abcd'\n"
          "for i = 1, 22 do s = s .. s end\n"
          "think(s)\n"
          "choice(s, {'a'})\n"
          "choice('Well?', {'a', s})\n"
          "think('after')\n"
          "exit()\n");
    const std::string has = " holds at most 65536 characters, but this one has 16777216\n";
    ASSERT_TRUE(game->waitForError("[CharAPI->choice] error: An option" + has, deadline)) << game->err();
    report("16 MiB line refused");
    EXPECT_NE(game->err().find("[CharAPI->think] error: A line" + has), std::string::npos) << game->err();
    EXPECT_NE(game->err().find("[CharAPI->choice] error: A question" + has), std::string::npos) << game->err();
    started();
    ASSERT_TRUE(waitScreen(boxShown));
    playToTheEnd();
    report("16 MiB line: story played to its end");
}

TEST_F(HostileStory, ATableGrownWithoutBoundEndsTheSceneWithLuasMemoryErrorAndThePlayerGoesOn) {
    story("think('before')\n"
          "local t, i = {}, 0\n"
          "while true do i = i + 1 t[i] = i end\n");
    started();
    ASSERT_TRUE(waitScreen([](const Screenshot& s) { return boxShown(s) && textPixels(s) > 0; }));
    // Space shows the line whole, Space again runs the growth.
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
    keyDown(display, "space");
    const bool logged = game->waitForError("[Runtime] error: not enough memory\n", deadline);
    keyUp(display, "space");
    ASSERT_TRUE(logged) << game->err();
    report("table grown to the limit and the error logged");
    EXPECT_NE(game->err().find("[Runtime] error: not enough memory\nstack traceback:\n\tscenes/s:3: in main chunk"),
              std::string::npos)
        << game->err();
    // What the player held at its peak: the interpreter's limit and the
    // player's own memory, not whatever the script asked for.
    const long peak = peakKiB(game->pid());
    std::printf("[ MEMORY   ] peak resident: %ld MiB\n", peak / 1024);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 2L << 20) << "KiB";
    EXPECT_EQ(linesWith(game->err(), "] error: "), std::vector<std::string>{"[Runtime] error: not enough memory"})
        << game->err();
    EXPECT_EQ(game->err().find("Fatal"), std::string::npos) << game->err();
    // The player still runs its frames: Ctrl hides the box, and it is back.
    ASSERT_TRUE(press("Control_L", boxHidden));
    ASSERT_TRUE(waitScreen(boxShown));
    EXPECT_FALSE(game->status().has_value()) << game->err();
    report("table grown: the player still answers keys");
}

TEST_F(HostileStory, ALineThatIsNotUtf8IsLoggedAndTheStoryGoesOn) {
    story("think('bad \\255 line')\n"
          "think('after')\n"
          "exit()\n");
    ASSERT_TRUE(game->waitForError("[CharAPI->think] error: Invalid UTF-8 sequence at byte 4\n", deadline))
        << game->err();
    report("invalid UTF-8 logged");
    started();
    playToTheEnd();
    report("invalid UTF-8: story played to its end");
}

TEST_F(HostileStory, ASceneWithASyntaxErrorIsNamedInTheLogAndOnTheExceptionScreen) {
    story("think('one')\nthink(");
    ASSERT_TRUE(game->waitForError("[Runtime] error: scenes/s:2: unexpected symbol near <eof>\n", deadline))
        << game->err();
    win = window("Suvela2D Example Game");
    ASSERT_FALSE(win.empty());
    // The message and the line that stands for the traceback, below the
    // version of the 640x480 screen.
    const auto s = waitScreen([](const Screenshot& s) { return brightBands(s, 100) == 2; });
    ASSERT_TRUE(s);
    report("syntax error on the exception screen");
    EXPECT_FALSE(game->status().has_value()) << "the exception screen stays until the window closes";
}

TEST_F(HostileStory, ASceneWithARunTimeErrorIsNamedInTheLog) {
    story("think('one')\nnosuch()\n");
    started();
    ASSERT_TRUE(press("space", [](const Screenshot& s) { return textPixels(s) > 0; }));
    keyDown(display, "space");
    const bool logged = game->waitForError(
        "[Runtime] error: scenes/s:2: attempt to call global 'nosuch' (a nil value)\nstack traceback:\n\tscenes/s:2: in main chunk",
        deadline);
    keyUp(display, "space");
    ASSERT_TRUE(logged) << game->err();
    report("run-time error logged");
}

TEST_F(HostileStory, ACharacterWhoseModelIsMissingIsNamedInAWarningAndStillSpeaks) {
    story("local Ava = define('Ava', 'chars/avva')\n"
          "Ava('Hello')\n"
          "exit()\n");
    ASSERT_TRUE(game->waitForOutput(
        "[Ava->define] warning: No model found at 'chars/avva': the character has no puppet and is never drawn\n",
        deadline))
        << game->out();
    report("missing model warned about");
    started();
    playToTheEnd();
    EXPECT_EQ(game->out().find("Loading model"), std::string::npos) << game->out();
    report("missing model: story played to its end");
}

}  // namespace

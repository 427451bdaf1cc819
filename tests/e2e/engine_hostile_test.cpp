// The real executable against a hostile world: a title far beyond what the
// window system takes, a display that goes away while the game runs, no
// display at all, a sound file the decoder gives up on, and a window resized
// from outside. Each ends the way it should (the game goes on, a fatal log
// line with status 255, a clean exit) and nothing is left behind at exit.
//
// How long each case took is written to standard error; no check depends on
// it: every wait is for a state, up to a generous deadline.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "e2e/game_fixture.hpp"

using namespace ovtest;

namespace {

// Takes the test's display away under its clients: the X server, a child of
// this process, is killed (the display's owner still reaps it).
bool killXServer() {
    bool killed = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        long parent = 0;
        if (!(stat >> pid >> comm >> state >> parent) || parent != ::getpid() || comm != "(Xvfb)") continue;
        killed = ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL) == 0 || killed;
    }
    return killed;
}

class Stopwatch {
public:
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    void report(const char* what) const { std::fprintf(stderr, "[timing] %s: %.2f s\n", what, seconds()); }

private:
    Clock::time_point start_ = Clock::now();
};

// Lua builds a text of 16 MiB by doubling (the scene state has no string
// library).
const std::string hugeTitleLua =
    "local t = 'x'\n"
    "for i = 1, 24 do t = t .. t end\n"
    "set_title(t)\n";

constexpr Rgb white{255, 255, 255}, box{40, 40, 160};

// The first page of an Ogg Vorbis file alone: its identification header,
// nothing after it.
std::string loneFirstOggPage() {
    const char* source = std::getenv("OV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/demo/sfx/chime.ogg", std::ios::binary);
    const std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ogg.size() < 27 || ogg.compare(0, 4, "OggS") != 0) return {};
    const std::size_t segments = static_cast<unsigned char>(ogg[26]);
    std::size_t length = 27 + segments;
    for (std::size_t i = 0; i < segments && 27 + i < ogg.size(); ++i) length += static_cast<unsigned char>(ogg[27 + i]);
    return ogg.substr(0, std::min(length, ogg.size()));
}

// The lit part of a screenshot: the smallest rectangle holding every pixel
// brighter than the black around the picture.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;  // inclusive
};
Box litBox(const Screenshot& s) {
    Box b;
    auto lit = [](const Rgb& c) { return std::max({c.r, c.g, c.b}) > 30; };
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (lit(s.at(x, y))) {
                if (b.left < 0 || x < b.left) b.left = x;
                if (x > b.right) b.right = x;
                if (b.top < 0) b.top = y;
                b.bottom = y;
            }
    return b;
}

class HostileTest : public GameTest {
protected:
    // A story whose one line never finishes typing on its own: white
    // background, the speech box, and Space twice (reveal, go on) to exit.
    void writeStory(const std::string& bootstrapPrelude = "") {
        writeFile(dir / "story/ui/speechbox.png", solidPng(832, 150, box));
        writeFile(dir / "story/bg/white.png", solidPng(16, 9, white));
        writeFile(dir / "story/bootstrap.lua",
                  "function bootstrap()\n" + bootstrapPrelude + "  start_scene(\"intro\")\nend\n");
        writeFile(dir / "story/scenes/intro.lua",
                  "talkspeed(0.0001)\n"
                  "scene.bg(\"bg/white\")\n"
                  "think(\"Hello\")\n"
                  "exit()\n");
        pack("story");
    }

    static bool showsStory(const Screenshot& s) {
        return s.width() == 960 && s.height() == 540 && s.at(480, 100).near(white, 3) && s.at(850, 470).near(box, 3);
    }

    // Starts the game and waits for its window (by title) to show the story.
    void startUntilTheStoryShows(const std::string& title = "Suvela2D Example Game") {
        start();
        win = window(title);
        ASSERT_FALSE(win.empty()) << game->out() << game->err();
        ASSERT_TRUE(waitScreen(showsStory)) << game->err();
    }

    // Space until the game ends; its exit status.
    std::optional<int> spaceUntilExit() {
        std::optional<int> status;
        for (int i = 0; i < 10 && !status; ++i) {
            keyDown(display, "space");
            status = game->waitForExit(2);
            keyUp(display, "space");
            if (!status) status = game->waitForExit(1);
        }
        return status;
    }

    // What a clean exit leaves on standard error: no X error, no audio
    // device left open, no leak report (asan).
    void expectCleanExit() {
        const std::string err = game->err();
        EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
        EXPECT_EQ(err.find("not closed"), std::string::npos) << err;
        EXPECT_EQ(err.find("LeakSanitizer"), std::string::npos) << err;
    }
};

// A title of 16 MiB would make X refuse the request (BadLength), and Xlib
// end the process; cut to 4096 bytes, it is set and the game plays on.
TEST_F(HostileTest, AHugeTitleIsCutAndTheGamePlaysOnToAnExitFromItsScene) {
    writeStory(hugeTitleLua);
    const Stopwatch clock;
    ASSERT_NO_FATAL_FAILURE(startUntilTheStoryShows(std::string(4096, 'x')));
    const auto status = spaceUntilExit();
    clock.report("16 MiB title, then exit() from the scene");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();
    expectCleanExit();
}

// The X server goes away under the running game: one fatal line and status
// 255, at once (Xlib's own reaction, exit(1), used to hang in the window's
// static destructor).
TEST_F(HostileTest, ALostDisplayEndsTheGameWithAFatalLine) {
    writeStory();
    start();
    ASSERT_TRUE(game->waitForOutput("[Runtime] info: Game started...\n", deadline)) << game->out() << game->err();
    ASSERT_TRUE(killXServer());
    const Stopwatch clock;
    const auto status = game->waitForExit(deadline);
    clock.report("killed display, from the kill to the end");
    ASSERT_TRUE(status.has_value()) << "still running after the display went away";
    EXPECT_EQ(*status, 255) << game->err();
    EXPECT_NE(game->err().find("[Engine] fatal: Lost the connection to the X display '" + display.name() + "'\n"),
              std::string::npos)
        << game->err();
}

// No display and no video driver asked for: no window anywhere, so the game
// ends at once with SDL's reason instead of running unseen.
TEST_F(HostileTest, NoDisplayEndsTheGameWithAFatalLine) {
    writeStory();
    const Stopwatch clock;
    // putenv of a bare name takes the variable out of the child's environment.
    game = std::make_unique<BackgroundProcess>(orvandelPath(), std::vector<std::string>{}, dir.path(),
                                               std::vector<std::string>{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    const auto status = game->waitForExit(deadline);
    clock.report("no display");
    ASSERT_TRUE(status.has_value()) << "still running without a display";
    EXPECT_EQ(*status, 255) << game->err();
    const auto fatal = linesWith(game->err(), "] fatal: ");
    ASSERT_EQ(fatal.size(), 1u) << game->err();
    EXPECT_EQ(fatal[0].rfind("[Engine] fatal: Could not create the window: ", 0), 0u) << fatal[0];
    EXPECT_NE(fatal[0].find("not available"), std::string::npos) << fatal[0];
    EXPECT_EQ(game->out().find("Window initialized..."), std::string::npos) << game->out();
}

// A sound the decoder gives up on is an error line; the game plays on and
// ends cleanly (under asan: without a leak report, which would turn the exit
// status into 1).
TEST_F(HostileTest, ABadSoundIsAnErrorLineAndTheGameStillEndsCleanly) {
    const std::string bad = loneFirstOggPage();
    ASSERT_GT(bad.size(), 27u);
    writeFile(dir / "story/sfx/bad.ogg", bad);
    writeStory("  load_sfx(\"sfx/bad\")\n");
    const Stopwatch clock;
    ASSERT_NO_FATAL_FAILURE(startUntilTheStoryShows());
    const auto status = spaceUntilExit();
    clock.report("bad sound, then exit() from the scene");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();
    EXPECT_EQ(linesWith(game->err(), "] error: "),
              std::vector<std::string>{"[AudioEngine] error: sfx/bad: Cannot decode stream: unrecognized encoding."});
    expectCleanExit();
}

// Resized from outside, the picture is letterboxed into the new size: the
// 16:9 frame as large as fits, centred on the axis with room to spare. The
// window is moved to the screen's corner first, so that every size lies on
// the screen (a screenshot holds only what is on it).
TEST_F(HostileTest, AResizedWindowShowsTheWholeLetterboxedPicture) {
    writeStory();
    const Stopwatch clock;
    ASSERT_NO_FATAL_FAILURE(startUntilTheStoryShows());
    ASSERT_EQ(runOnDisplay(display, "xdotool", {"windowmove", "--sync", win, "0", "0"}).status, 0);

    const struct {
        const char* what;
        int width, height;
    } sizes[] = {{"wider", 1600, 700}, {"taller", 800, 800}, {"smaller", 700, 300}, {"larger", 1800, 1000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::string(size.what) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
        ASSERT_EQ(runOnDisplay(display, "xdotool",
                               {"windowsize", "--sync", win, std::to_string(size.width), std::to_string(size.height)})
                      .status,
                  0);
        const double scale = std::min(size.width / 1920.0, size.height / 1080.0);
        const int w = static_cast<int>(std::lround(1920 * scale)), h = static_cast<int>(std::lround(1080 * scale));
        const int left = (size.width - w) / 2, top = (size.height - h) / 2;
        auto fits = [&](const Screenshot& s) {
            if (s.width() != size.width || s.height() != size.height) return false;
            const Box b = litBox(s);
            return std::abs(b.left - left) <= 2 && std::abs(b.top - top) <= 2 && std::abs(b.right - (left + w - 1)) <= 2 &&
                   std::abs(b.bottom - (top + h - 1)) <= 2;
        };
        const auto s = waitScreen(fits);
        ASSERT_TRUE(s);
        const Box b = litBox(*s);
        EXPECT_TRUE(fits(*s)) << s->width() << "x" << s->height() << ": lit " << b.left << ".." << b.right << " x "
                              << b.top << ".." << b.bottom << ", expected " << left << ".." << left + w - 1 << " x "
                              << top << ".." << top + h - 1;
    }
    clock.report("four resizes");
    const auto status = spaceUntilExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << game->err();
    expectCleanExit();
}

}  // namespace

// Every fatal text of the library loaders ends the process with status 255
// and writes only its line to standard error; so does a window or OpenGL
// context that SDL cannot create, with SDL's reason. Signals keep their
// default effect once SDL is up.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "engine/core/window.hpp"
#include "engine/engine.hpp"

namespace {

constexpr std::array<const char*, 1> missing = {"libov-missing-1.so"};
constexpr std::array<const char*, 1> unrelated = {"libz.so.1"};

std::string fatalLine(const std::string& text) {
    // The whole standard error: one line and nothing else.
    std::string escaped;
    for (char c : text) {
        if (std::string("[]().*+?^$|{}\\").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return "^\\[Engine\\] fatal: " + escaped + "\n$";
}

class Fatal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each loader with a list of its own: no file of it, or a real library
// without the functions.
TEST_F(Fatal, MissingAndUnusableLibraries) {
    using Init = void (*)(std::span<const char* const>);
    const struct {
        Init init;
        const char* library;
    } loaders[] = {
        {ov::initSDL, "SDL2"},
        {ov::initOAL, "OpenAL"},
        {ov::initOGL, "OpenGL"},
        {ov::initFT, "FreeType"},
    };
    for (const auto& l : loaders) {
        const std::string name = l.library;
        EXPECT_EXIT(l.init(missing), ::testing::ExitedWithCode(255),
                    fatalLine("Could not load " + name + ", no library found!"));
        EXPECT_EXIT(l.init(unrelated), ::testing::ExitedWithCode(255),
                    fatalLine("Could not load " + name + ", bad library!"));
    }
}

TEST_F(Fatal, OpenGLBeforeAnyContext) {
    EXPECT_EXIT(
        {
            ov::initSDL();
            ov::initOGL();
        },
        ::testing::ExitedWithCode(255),
        fatalLine("OpenGL context was not created before loading OpenGL."));
}

// A context of version 3.2 cannot run the engine's GLSL 330 programs.
TEST_F(Fatal, OpenGLBelowVersion33IsABadLibrary) {
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.2", 1);
            ov::initSDL();
            ov::Window window("old", 64, 64);
            window.makeCurrent();
            ov::initOGL();
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), fatalLine("Could not load OpenGL, bad library!"));
}

// The reason SDL gives follows the text: the driver it could not start, or
// the refused context (a 3.1 context where the driver offers only 3.0).
TEST_F(Fatal, AWindowOrContextSDLCannotCreate) {
    const struct {
        const char* variable;
        const char* value;
        const char* expected;
    } cases[] = {
        {"SDL_VIDEODRIVER", "ov-no-such-driver",
         "\\[Engine\\] fatal: Could not create the window: [^\n]*ov-no-such-driver"},
        {"MESA_GL_VERSION_OVERRIDE", "3.0", "\\[Engine\\] fatal: Could not create the OpenGL context: [^\n]+"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv(c.variable, c.value, 1);
                ov::initSDL();
                ov::Window window("My Game", 64, 64);
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), c.expected)
            << c.variable << "=" << c.value;
    }
}

// With no display and no video driver asked for, SDL would fall back on a
// driver that shows nothing (offscreen), and the game would run unseen
// forever: the window fails instead, with SDL's reason. A driver asked for
// by name is still used.
TEST_F(Fatal, NoDisplayFailsTheWindow) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            ov::initSDL();
            ov::Window window("My Game", 64, 64);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "\\[Engine\\] fatal: Could not create the window: [^\n]*not available\n");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            ov::initSDL();
            ov::Window window("My Game", 64, 64);
            std::_Exit(std::string(SDL_GetCurrentVideoDriver()) == "offscreen" ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// SDL would turn SIGINT and SIGTERM into a quit event that nothing reads.
TEST_F(Fatal, SignalsStillEndTheProgramOnceSDLIsUp) {
    for (int signal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                ov::initSDL();
                std::raise(signal);
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "")
            << "signal " << signal;
    }
}

// Failures that are not fatal: the game goes on without what failed. The
// child writes its standard output to standard error so that the warnings
// can be matched.
TEST_F(Fatal, ASubsystemThatCannotStartIsAWarning) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            setenv("SDL_AUDIODRIVER", "ov-no-such-driver", 1);
            ov::initSDL();
            std::exit(SDL_WasInit(SDL_INIT_VIDEO) && SDL_WasInit(SDL_INIT_EVENTS) && !SDL_WasInit(SDL_INIT_AUDIO)
                          ? 0
                          : 3);
        },
        ::testing::ExitedWithCode(0), "\\[Engine\\] warning: SDL2 could not initialize every subsystem: ");
}

TEST_F(Fatal, NoAudioDeviceIsAWarning) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            setenv("ALSOFT_DRIVERS", "ov-no-such-driver", 1);
            ov::initOAL();
            ov::initAudioEngine();
            std::exit(alcGetCurrentContext() == nullptr ? 0 : 3);
        },
        ::testing::ExitedWithCode(0),
        "\\[Engine\\] warning: No audio device could be opened, the game runs without sound\\.");
}

}  // namespace

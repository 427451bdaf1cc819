// The main loop, run in-process with callbacks of the test's own: the order
// of one frame, the fixed-step rule, which events close the window, the
// shut-down of states and the road through the exception screen.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/err.hpp"
#include "engine/core/state.hpp"
#include "engine/engine.hpp"
#include "engine/game/game.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/input/input.hpp"
#include "engine/math/camera.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/font.hpp"

namespace {

using svmath::vec2i;

const vec2i logicalSize(160, 90);

void pushEvent(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

void pushWindowClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(ov::GameWindow->winPtr());
    pushEvent(e);
}

GLuint boundFramebuffer() {
    GLint b = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &b);
    return static_cast<GLuint>(b);
}

// A state that records its activation and deactivation.
struct RecordingState : ov::GameState {
    RecordingState(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void update() override {}
    void draw() override {}
    void onActivate() override { log.push_back(name + ".activate"); }
    void onDeactivate() override { log.push_back(name + ".deactivate"); }
    std::vector<std::string>& log;
    std::string name;
};

class GameLoop : public ov::test::GLTest {
protected:
    void SetUp() override {
        ov::test::replaceGameWindow();
        static bool fonts = false;  // the exception screen draws with GameFont
        if (!fonts) {
            ov::initFT();
            ov::initFontSystem();
            fonts = true;
        }
        ov::ovGameResetForTests();
        ov::GameStateManager::resetForTests();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        ov::ovInit = [this](const std::vector<std::string>& args) {
            log.push_back("init");
            initArgs = args;
        };
        ov::ovUpdate = [this] { log.push_back("update"); };
        ov::ovFixedUpdate = nullptr;
        ov::ovBorder = nullptr;
        ov::ovPostUpdate = nullptr;
        ov::ovCleanup = [this] { log.push_back("cleanup"); };
    }
    void TearDown() override {
        ov::ovInit = nullptr;
        ov::ovUpdate = ov::ovFixedUpdate = ov::ovBorder = ov::ovPostUpdate = ov::ovCleanup = nullptr;
    }

    // ovUpdate's frame counter; closes the window in frame `closeAt`.
    void closeInFrame(int closeAt) {
        ov::ovUpdate = [this, closeAt] {
            log.push_back("update");
            if (++frames == closeAt) pushWindowClose();
        };
    }

    std::size_t count(const std::string& entry) const { return std::count(log.begin(), log.end(), entry); }

    std::vector<std::string> log;
    std::vector<std::string> initArgs;
    int frames = 0;
};

TEST_F(GameLoop, CloseEventEndsAfterExactlyNFrames) {
    closeInFrame(5);
    ov::startGame({"--flag", "x"}, logicalSize);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(initArgs, (std::vector<std::string>{"--flag", "x"}));
    EXPECT_EQ(log.front(), "init");
    EXPECT_EQ(log.back(), "cleanup");
    EXPECT_EQ(count("cleanup"), 1u);
    EXPECT_TRUE(ov::GameWindow->isExitRequested());
}

// Each frame: the update draws into the bound game framebuffer in logical
// units, the border into the window, then the post-update; the keyboard
// snapshot of the frame is taken after the post-update.
TEST_F(GameLoop, FrameOrder) {
    std::vector<std::string> order;
    std::shared_ptr<const ov::KeyboardState> seenInPost;
    ov::ovUpdate = [&] {
        order.push_back("update");
        ASSERT_TRUE(ov::framebuffer);
        EXPECT_EQ(boundFramebuffer(), ov::framebuffer->fboId());
        EXPECT_EQ(ov::viewportW, 2 * logicalSize.x);
        EXPECT_EQ(ov::cameraTargetWidth, logicalSize.x);
        EXPECT_EQ(ov::cameraTargetHeight, logicalSize.y);
        float clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[3], 1.0f);  // opaque black
        if (++frames == 3) pushWindowClose();
    };
    ov::ovFixedUpdate = [&] { order.push_back("fixed"); };
    ov::ovBorder = [&] {
        order.push_back("border");
        EXPECT_EQ(boundFramebuffer(), 0u);
        EXPECT_EQ(ov::cameraTargetWidth, ov::GameWindow->width());
        float clear[4] = {1, 1, 1, 1};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_EQ(clear[3], 0.0f);  // transparent black
    };
    std::shared_ptr<const ov::KeyboardState> lastPost;
    ov::ovPostUpdate = [&] {
        order.push_back("post");
        if (frames > 1) {
            EXPECT_EQ(ov::Input::state, seenInPost);  // last frame's snapshot
        }
        seenInPost = nullptr;
        lastPost = ov::Input::state;
    };
    ov::ovUpdate = [&, inner = ov::ovUpdate] {
        inner();
        if (frames == 1) {
            EXPECT_EQ(ov::Input::state, nullptr);  // none taken before the first post-update
            ov::ovSetTimeAccumulatorForTests(0.016 * 2);
        }
        seenInPost = ov::Input::state;
    };
    ov::Input::state = nullptr;
    ov::Keyboard::prevState = nullptr;
    ov::startGame({}, logicalSize);
    ASSERT_EQ(frames, 3);
    EXPECT_NE(ov::Input::state, lastPost);  // the last frame's, taken after its post-update
    // Every frame is: update, its fixed steps, border, post. Frame 1 has at
    // least the two steps of the time it was given.
    std::vector<std::vector<std::string>> perFrame;
    for (const std::string& step : order) {
        if (step == "update") perFrame.emplace_back();
        perFrame.back().push_back(step);
    }
    ASSERT_EQ(perFrame.size(), 3u);
    for (const auto& f : perFrame) {
        ASSERT_GE(f.size(), 3u);
        EXPECT_EQ(f.front(), "update");
        EXPECT_EQ(f[f.size() - 2], "border");
        EXPECT_EQ(f.back(), "post");
        for (std::size_t i = 1; i + 2 < f.size(); ++i) EXPECT_EQ(f[i], "fixed");
    }
    EXPECT_GE(perFrame[0].size(), 5u);
    EXPECT_NE(ov::Input::state, nullptr);
    EXPECT_EQ(ov::Input::state, ov::Keyboard::prevState);
    // The window was resized to the logical size.
    EXPECT_EQ(ov::GameWindow->requestedWidth(), logicalSize.x);
    EXPECT_EQ(ov::ovGetViewport(), logicalSize);
}

// A frame of 2 s: at most one simulated second, 63 steps of 0.016 s; about
// 0.99 s stays for the next frame.
TEST_F(GameLoop, FixedStepsPerFrameAreCapped) {
    int fixed = 0;
    double carried = 0;
    ov::ovFixedUpdate = [&] { ++fixed; };
    ov::ovUpdate = [&] {
        if (++frames == 1) {
            ov::ovSetTimeAccumulatorForTests(2.0);
        } else {
            // What frame 1 left, plus this frame's own duration.
            carried = ov::ovTimeAccumulator() - ov::deltaTime();
            ov::ovSetTimeAccumulatorForTests(0);
            pushWindowClose();
        }
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(fixed, 63);
    EXPECT_NEAR(carried, 2.0 - 63 * 0.016, 1e-9);
}

TEST_F(GameLoop, RunningSlowlyAfterOneSecondWithoutFixedSteps) {
    ov::ovUpdate = [&] {
        ++frames;
        if (frames == 1) {
            ov::ovSetTimeAccumulatorForTests(0.9);
        } else if (frames == 2) {
            EXPECT_FALSE(ov::ovIsRunningSlowly());  // 0.9 s and one short frame
            ov::ovSetTimeAccumulatorForTests(1.5);
        } else {
            EXPECT_TRUE(ov::ovIsRunningSlowly());
            pushWindowClose();
        }
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(frames, 3);
    EXPECT_DOUBLE_EQ(ov::fixedDelta(), 0.016);
}

TEST_F(GameLoop, QuitAndJoystickEventsDoNotClose) {
    ov::ovUpdate = [&] {
        ++frames;
        if (frames == 1) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            pushEvent(quit);
            SDL_Event button{};
            button.type = SDL_JOYBUTTONDOWN;
            button.jbutton.button = 0;
            button.jbutton.state = SDL_PRESSED;
            pushEvent(button);
            SDL_Event pad{};
            pad.type = SDL_CONTROLLERBUTTONDOWN;
            pad.cbutton.button = SDL_CONTROLLER_BUTTON_A;
            pushEvent(pad);
            SDL_Event hidden{};
            hidden.type = SDL_WINDOWEVENT;
            hidden.window.event = SDL_WINDOWEVENT_HIDDEN;
            pushEvent(hidden);
        } else if (frames == 4) {
            pushWindowClose();
        }
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(frames, 4);
}

TEST_F(GameLoop, ShutDownPopsStatesTopFirstThenCleansUp) {
    ov::ovInit = [&](const std::vector<std::string>&) {
        ov::GameStateManager::push(std::make_shared<RecordingState>(log, "A"));
        ov::GameStateManager::push(std::make_shared<RecordingState>(log, "B"));
    };
    closeInFrame(2);
    ov::startGame({}, logicalSize);
    EXPECT_EQ(log, (std::vector<std::string>{"A.activate", "B.activate", "update", "update", "B.deactivate",
                                             "A.deactivate", "cleanup"}));
    EXPECT_FALSE(ov::GameStateManager::canPop());
}

// An exception from a frame ends the game: states popped and cleanup, then
// the exception screen until the window closes, then cleanup once more.
TEST_F(GameLoop, ExceptionInAFrameShowsTheExceptionScreen) {
    ov::ovInit = [&](const std::vector<std::string>&) {
        ov::GameStateManager::push(std::make_shared<RecordingState>(log, "A"));
    };
    std::shared_ptr<const ov::KeyboardState> beforeTheScreen;
    ov::ovUpdate = [&] {
        log.push_back("update");
        if (++frames == 2) {
            beforeTheScreen = ov::Input::state;
            pushWindowClose();  // seen by the exception screen's first poll
            throw std::runtime_error("boom\nsecond line");
        }
    };
    int posts = 0;
    ov::ovPostUpdate = [&] { ++posts; };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(ov::Input::state, beforeTheScreen);  // the screen takes no keyboard snapshot
    EXPECT_EQ(log, (std::vector<std::string>{"A.activate", "update", "update", "A.deactivate", "cleanup",
                                             "cleanup"}));
    EXPECT_EQ(posts, 1);  // no game callback runs on the exception screen
    ASSERT_EQ(ov::ovExceptionLines().size(), 2u);
    EXPECT_EQ(ov::ovExceptionLines()[0], U"boom");
    EXPECT_EQ(ov::ovExceptionLines()[1], U"second line");
    EXPECT_TRUE(ov::framebuffer);
}

TEST_F(GameLoop, ExceptionInInitShowsTheScreenAtOnce) {
    ov::ovInit = [&](const std::vector<std::string>&) {
        pushWindowClose();
        throw std::runtime_error("Game content not found!");
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(count("update"), 0u);
    EXPECT_EQ(count("cleanup"), 2u);
    ASSERT_EQ(ov::ovExceptionLines().size(), 1u);
    EXPECT_EQ(ov::ovExceptionLines()[0], U"Game content not found!");
}

TEST_F(GameLoop, ViewportCallsResizeTheGameFramebuffer) {
    ov::ovUpdate = [&] {
        if (++frames == 1) {
            ov::ovSetViewport(vec2i(100, 50));
            EXPECT_EQ(ov::ovGetViewport(), vec2i(100, 50));
            EXPECT_EQ(ov::framebuffer->realSize(), vec2i(200, 100));
            ov::framebuffer->unbind();
            ov::ovRebindFramebuffer();
            EXPECT_EQ(boundFramebuffer(), ov::framebuffer->fboId());
            EXPECT_EQ(ov::viewportW, 200);
        } else {
            pushWindowClose();
        }
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(frames, 2);
}

TEST_F(GameLoop, ClockAdvancesEveryFrame) {
    std::vector<double> now, before, delta;
    ov::ovUpdate = [&] {
        now.push_back(ov::currTime());
        before.push_back(ov::prevTime());
        delta.push_back(ov::deltaTime());
        if (++frames == 3) pushWindowClose();
    };
    ov::startGame({}, logicalSize);
    ASSERT_EQ(now.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(before[i], now[i]);  // previous = current once the delta is taken
        EXPECT_GE(delta[i], 0.0);
        if (i > 0) {
            EXPECT_DOUBLE_EQ(delta[i], now[i] - now[i - 1]);
        }
    }
    EXPECT_LE(now.back(), ov::ovReadClock());
}

}  // namespace

// A value that knows whether it is alive: its address is listed from its
// construction to its destruction.
struct Liveness {
    static std::set<const Liveness*>& live() {
        static std::set<const Liveness*> set;
        return set;
    }
    Liveness() { live().insert(this); }
    Liveness(const Liveness&) { live().insert(this); }
    ~Liveness() { live().erase(this); }
    bool alive() const { return live().count(this) != 0; }
};

// Every callback may replace itself while it runs (the callbacks are read
// afresh each frame): the closure that is running stays alive until it
// returns, and a fixed step that clears its callback ends the fixed steps.
// Each closure is large enough to live on the heap.
TEST_F(GameLoop, ACallbackThatReplacesItselfKeepsRunningOnItsOwnClosure) {
    std::vector<std::string> seen;
    const std::string pad(64, '.');
    // Records whether the running closure (its tag and its text) is intact.
    auto report = [&seen](const char* name, const Liveness& tag, const std::string& text) {
        seen.push_back(std::string(name) + (tag.alive() && text.size() == 64 ? " ran alive" : " ran destroyed"));
    };
    auto replacement = [&seen, pad](const char* name) {
        return [&seen, name, pad] { seen.push_back(name); };
    };
    ov::ovInit = [&, tag = Liveness(), pad](const std::vector<std::string>&) {
        ov::ovInit = nullptr;
        report("init", tag, pad);
        ov::ovSetTimeAccumulatorForTests(0.05);  // three fixed steps are due
    };
    ov::ovUpdate = [&, tag = Liveness(), pad] {
        ov::ovUpdate = [&] {
            if (++frames == 1) pushWindowClose();
        };
        report("update", tag, pad);
    };
    ov::ovFixedUpdate = [&, tag = Liveness(), pad] {
        ov::ovFixedUpdate = nullptr;
        report("fixed", tag, pad);
    };
    ov::ovBorder = [&, tag = Liveness(), pad] {
        ov::ovBorder = replacement("border again");
        report("border", tag, pad);
    };
    ov::ovPostUpdate = [&, tag = Liveness(), pad] {
        ov::ovPostUpdate = replacement("post again");
        report("post", tag, pad);
    };
    ov::ovCleanup = [&, tag = Liveness(), pad] {
        ov::ovCleanup = replacement("cleanup again");
        report("cleanup", tag, pad);
        pushWindowClose();  // so that an exception screen, were it shown, ends
    };
    ov::startGame({}, logicalSize);
    EXPECT_EQ(seen, (std::vector<std::string>{"init ran alive", "update ran alive", "fixed ran alive",
                                              "border ran alive", "post ran alive", "border again",
                                              "post again", "cleanup ran alive"}));
}

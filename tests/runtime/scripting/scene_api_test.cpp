// The scene API and the scene coroutines, run against an in-memory resource
// set: argument errors, flags, talk speed, choices, scene changes, scenes
// that return or fail, and the in-game state's keys.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "bind/image.hpp"
#include "engine/core/log.hpp"
#include "engine/core/state.hpp"
#include "engine/core/window.hpp"
#include "engine/render/texture/atlas.hpp"
#include "engine/gl_fixture.hpp"
#include "engine/text/text_gl.hpp"
#include "luaglue/lua_test_support.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/ingame.hpp"
#include "runtime/runtime.hpp"
#include "runtime/runtime_test_support.hpp"
#include "runtime/scripting/scripting.hpp"

using namespace ov::runtime;
using luaglue::test::liveRefs;
using namespace ov::runtime::test;

namespace {

// A PNG of one colour.
std::string colourPng(int w, int h, ov::test::Rgba c) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i)
        px.insert(px.end(), {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), std::uint8_t(c.a)});
    auto png = bind::encodePNG(px, w, h, 4);
    return std::string(png.begin(), png.end());
}

std::string solidPng(int w, int h) { return colourPng(w, h, {200, 200, 200, 200}); }

class SceneApiTest : public ov::test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!ov::GameAtlas) ov::GameAtlas = new ov::AtlasCollection(1024);
        RuntimeSeams seams = storySeams(files, reads);
        seams.keyboard = [this] { return std::make_shared<const ov::KeyboardState>(keys); };
        ovRuntimeStart(std::move(seams));
        ovLuaInit();
        ovRuntime().ovText = std::make_unique<DialogueRenderer>();
        files["bg/a"] = solidPng(4, 4);
        files["bg/b"] = solidPng(4, 4);
        files["ui/speechbox"] = solidPng(32, 8);
    }
    void TearDown() override { ovRuntimeRelease(); }

    // Looked up on each call, because a test may open Lua again and an old pointer would then be
    // stale.
    lua_State* L() { return ovRuntime().luaMain; }
    DialogueRenderer& text() { return ovRuntime().text(); }

    // Starts a scene of the given code, capturing what is logged meanwhile.
    std::string run(const std::string& code, const std::string& name = "test") {
        // Replaces an earlier scene of the same name, so repeated runs in one test can all use the
        // default.
        files["scenes/" + name] = code;
        testing::internal::CaptureStderr();
        ovExecuteScene(name);
        return testing::internal::GetCapturedStderr();
    }
    // `choice` is what the waiting choice() call returns to the script; without it the scene just
    // goes on.
    std::string resume(std::optional<int> choice = std::nullopt) {
        testing::internal::CaptureStderr();
        ovResumeScene(choice);
        return testing::internal::GetCapturedStderr();
    }
    // _STORE[key] as text ("nil" when unset).
    std::string stored(const char* key) {
        // Works for nil, booleans, numbers and strings; for a table lua_tostring gives a null
        // pointer, which a string can't be built from. The text is copied before the pop, as Lua
        // owns the original.
        lua_getglobal(L(), "_STORE");
        lua_getfield(L(), -1, key);
        std::string out = lua_isnil(L(), -1) ? "nil" : lua_isboolean(L(), -1) ? (lua_toboolean(L(), -1) ? "true" : "false")
                                                                              : lua_tostring(L(), -1);
        // Takes off both the value and the table, since some tests compare the stack height.
        lua_pop(L(), 2);
        return out;
    }

    Files files;
    std::map<std::string, int> reads;
    ov::KeyboardState keys;
};

struct ErrorCase {
    const char* code;
    std::string message;
};

TEST_F(SceneApiTest, AWrongCallEndsTheSceneWithOneRuntimeErrorOfItsExactText) {
    const std::string type = "Expected value at stack index ";
    const std::vector<ErrorCase> cases = {
        {"think()", std::string("Expected exactly 1 args, but was given 0.") + noTraceback},
        {"think('a', 'b')", std::string("Expected exactly 1 args, but was given 2.") + noTraceback},
        {"scene.bg('a', 'b')", std::string("Expected exactly 1 args, but was given 2.") + noTraceback},
        {"scene.popcg(1)", std::string("Expected exactly 0 args, but was given 1.") + noTraceback},
        {"choice('q')", std::string("Expected exactly 2 args, but was given 1.") + noTraceback},
        {"think(5)", type + "1 to be of type text but it is number" + noTraceback},
        {"play_sfx('x', nil)", type + "2 to be of type boolean but it is nil" + noTraceback},
        {"talkspeed('fast')", type + "1 to be of type number but it is text" + noTraceback},
        {"flags.set({})", type + "1 to be of type text but it is table" + noTraceback},
        {"play_sfx('nope', true)", std::string("Sound effect 'nope' is not loaded") + noTraceback},
        {"stop_sfx('nope')", std::string("Sound effect 'nope' is not loaded") + noTraceback},
        {"print('hi')", "scenes/test:1: attempt to call global 'print' (a nil value)"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string log = run(std::string(c.code) + "\n_STORE.after = true");
        const auto errors = errorLines(log);
        ASSERT_EQ(errors.size(), 1u) << log;
        EXPECT_EQ(log.rfind("[Runtime] error: " + c.message + "\nstack traceback:", 0), 0u) << log;
        EXPECT_EQ(stored("after"), "nil");
        EXPECT_FALSE(ovSceneSuspended());
    }
}

TEST_F(SceneApiTest, FlagsAreFalseUntilSetAndAfterUnset) {
    run("_STORE.never = flags.hasflag('x')\n"
        "flags.set('x') _STORE.set = flags.hasflag('x')\n"
        "flags.unset('x') _STORE.unset = flags.hasflag('x')\n"
        "flags.unset('y') _STORE.unsetNever = flags.hasflag('y')\n");
    EXPECT_EQ(stored("never"), "false");
    EXPECT_EQ(stored("set"), "true");
    EXPECT_EQ(stored("unset"), "false");
    EXPECT_EQ(stored("unsetNever"), "false");
    // The two entries are 'x' and 'y', both false by now.
    EXPECT_EQ(ovRuntime().ovFlags.size(), 2u);  // unset keeps the entry
}

// The speed belongs to the renderer and outlasts the scene that set it, so it can be read after
// the run.
TEST_F(SceneApiTest, TalkspeedSetsTheSpeedAndZeroOrLessIsOne) {
    for (auto [arg, speed] : std::vector<std::pair<const char*, float>>{{"2", 2}, {"0", 1}, {"-1", 1}, {"0.5", 0.5f}}) {
        SCOPED_TRACE(arg);
        run(std::string("talkspeed(") + arg + ")");
        EXPECT_EQ(text().getSpeed(), speed);
    }
}

TEST_F(SceneApiTest, ThinkShowsTheLineWithoutSpeakerAndWaitsForTheResume) {
    run("think('Hello')\n_STORE.after = true");
    EXPECT_TRUE(ovSceneSuspended());
    EXPECT_EQ(text().text(), U"Hello");
    EXPECT_EQ(text().getSpeaker(), "");
    // Still nil: the script stops inside think, before its next line.
    EXPECT_EQ(stored("after"), "nil");
    EXPECT_EQ(resume(), "");
    EXPECT_EQ(stored("after"), "true");
}

TEST_F(SceneApiTest, ChoiceReturnsTheNumberOfTheConfirmedOption) {
    run("_STORE.r = choice('Well?', {'Yes', 'No'})");
    ASSERT_TRUE(text().isQuestion());
    EXPECT_EQ(text().options(), (std::vector<std::u32string>{U"Yes", U"No"}));
    // Options are numbered from 1 as in Lua, so 2 stands for 'No'.
    resume(2);
    EXPECT_EQ(stored("r"), "2");
}

TEST_F(SceneApiTest, ChangeSuspendsAtOnceAndTheNextUpdateStartsTheOtherScene) {
    files["scenes/b"] = "_STORE.b = true\nthink('in b')";
    run("think('in a')\nscene.change('b')\n_STORE.after = true");
    // Goes past the think to scene.change, which records the wanted name and suspends.
    resume();
    EXPECT_EQ(ovRuntime().sceneSwitchRequest, "b");
    EXPECT_EQ(stored("b"), "nil");
    ovSceneUpdate();
    EXPECT_EQ(ovRuntime().sceneSwitchRequest, "");
    EXPECT_EQ(stored("b"), "true");
    EXPECT_EQ(text().text(), U"in b");
    resume();
    // This resume goes to scene b. The line after scene.change in the first scene stays unreached.
    EXPECT_EQ(stored("after"), "nil");  // the first scene is never resumed
}

// One ending returns normally and the other fails on an undefined function. Both leave a finished
// coroutine that later resumes must not touch.
TEST_F(SceneApiTest, ASceneThatReturnsOrFailsIsNeverResumedAndItsStackDoesNotGrow) {
    for (const char* end : {"", "nosuch()"}) {
        SCOPED_TRACE(end);
        std::string log = run(std::string("think('one')\n_STORE.runs = (_STORE.runs or 0) + 1\n") + end);
        log += resume();
        lua_State* co = ovRuntime().ovLuaScene->handle();
        const int height = lua_gettop(co);
        // Resumes with and without a choice take turns, since a choice pushed onto the finished
        // coroutine's stack would make it grow.
        for (int i = 0; i < 5; ++i) log += resume(i % 2 ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(lua_gettop(co), height);
        // The failing ending logs its one error on the first resume; the extra resumes add
        // nothing.
        EXPECT_EQ(errorLines(log).size(), *end ? 1u : 0u) << log;
        EXPECT_EQ(stored("runs"), "1");
        lua_getglobal(L(), "_STORE");
        lua_pushnil(L());
        // Clears the counter, as both endings share one store and the second must start from nil.
        lua_setfield(L(), -2, "runs");
        lua_pop(L(), 1);
    }
}

// Each round resumes the think, reaches scene.change, and lets the update start the same scene
// afresh, leaving the old coroutine behind.
TEST_F(SceneApiTest, TheMainStackAndTheRegistryStayTheSameOver100SceneChanges) {
    files["scenes/loop"] = "think('again')\nscene.change('loop')";
    run("scene.change('loop')");
    // The first change happens before measuring, so the baseline already has a scene waiting in
    // its think, as after each round.
    ovSceneUpdate();
    // Collected before both measurements, so garbage not yet freed doesn't count.
    lua_gc(L(), LUA_GCCOLLECT, 0);
    const int top = lua_gettop(L());
    const int refs = liveRefs(L());
    const int kb = lua_gc(L(), LUA_GCCOUNT, 0);
    for (int i = 0; i < 100; ++i) {
        resume();
        ovSceneUpdate();
    }
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_EQ(liveRefs(L()), refs);
    // The count is in kilobytes. 64 of them over 100 changes allow about 655 bytes for each.
    EXPECT_LT(lua_gc(L(), LUA_GCCOUNT, 0), kb + 64);  // the abandoned threads are collected
}

// Errors in the bootstrap come out of ovLuaStartGame as exceptions, while errors inside a running
// scene are logged. The second start_scene call fails because the first one removes the global;
// think fails because the bootstrap isn't a coroutine and can't yield.
TEST_F(SceneApiTest, StartSceneWorksOnceAndItsFailuresReachTheBootstrap) {
    struct Case {
        const char* bootstrap;
        std::string message;  // empty: starts
    };
    files["scenes/a"] = "think('a')";
    for (const Case& c : std::vector<Case>{
             {"start_scene('a')", ""},
             {"start_scene('a') start_scene('a')", "attempt to call global 'start_scene' (a nil value)"},
             {"start_scene('zzz')", "No resource found at path 'scenes/zzz'"},
             {"think('x')", "attempt to yield from outside a coroutine"},
         }) {
        SCOPED_TRACE(c.bootstrap);
        // Opens a new Lua state, which brings back the start_scene that an earlier case used up.
        ovLuaInit();
        files["bootstrap"] = std::string("function bootstrap() ") + c.bootstrap + " end";
        if (c.message.empty()) {
            EXPECT_NO_THROW(ovLuaStartGame());
            EXPECT_TRUE(ovSceneSuspended());
        } else {
            try {
                ovLuaStartGame();
                ADD_FAILURE() << "no error";
            } catch (const luaglue::LuaException& e) {
                // Searched for and not compared whole, since Lua puts the place of the error
                // before its message.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
        // Nothing may stay on the stack after a success or a failure.
        EXPECT_EQ(lua_gettop(L()), 0);
    }
}

// start_scene is gone before the scene's first line runs, not just after the scene returns. The
// error belongs to the scene, so it is logged and the start itself succeeds.
TEST_F(SceneApiTest, TheFirstSceneCannotStartAnotherFromItsFirstLines) {
    files["scenes/first"] = "start_scene('second')";
    files["scenes/second"] = "_STORE.second = true";
    files["bootstrap"] = "function bootstrap() start_scene('first') end";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ovLuaStartGame());
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(errorLines(log).size(), 1u) << log;
    EXPECT_NE(log.find("attempt to call global 'start_scene' (a nil value)"), std::string::npos) << log;
    EXPECT_EQ(stored("second"), "nil");
}

// Asking for a scene only notes its name. Reading and compiling happen in the update, so an absent
// file and a syntax error both surface there.
TEST_F(SceneApiTest, MissingOrBrokenScenesThrowFromTheUpdate) {
    files["scenes/broken"] = "think(";
    for (const char* name : {"absent", "broken"}) {
        ovSwitchScene(name);
        EXPECT_THROW(ovSceneUpdate(), bind::Exception) << name;
    }
}

TEST_F(SceneApiTest, BackgroundsFadeOnlyOnANewNameAndFailuresAreLogged) {
    RuntimeState& rt = ovRuntime();
    run("scene.bg('bg/a')");
    EXPECT_EQ(rt.transitionBG, 0.0f);
    EXPECT_EQ(rt.ovActiveBGName, "bg/a");
    // 40 updates leave the fade just under 1; the 41st completes it and makes the incoming
    // background the shown one.
    for (int i = 0; i < 41; ++i) ovUpdateBG();
    EXPECT_EQ(rt.transitionBG, 1.0f);
    EXPECT_EQ(rt.ovBackground, rt.ovChangeToBackground);

    run("scene.bg('bg/a')");  // the same name: no new fade, no new decode
    EXPECT_EQ(rt.transitionBG, 1.0f);
    // The count still stands at the one read of the first call.
    EXPECT_EQ(reads["bg/a"], 1);

    const std::string log = run("scene.bg('bg/missing') _STORE.after = true");
    EXPECT_EQ(errorLines(log), std::vector<std::string>{"[SceneAPI->bg] error: No resource found at path 'bg/missing'"});
    EXPECT_EQ(stored("after"), "true");
    // A failed load leaves the shown background and its name as they were, and the script goes on.
    EXPECT_EQ(rt.ovActiveBGName, "bg/a");

    // nil fades to no background, so the incoming image is empty while the fade runs.
    run("scene.bg(nil)");
    EXPECT_EQ(rt.transitionBG, 0.0f);
    EXPECT_FALSE(rt.ovChangeToBackground);
    EXPECT_EQ(rt.ovActiveBGName, "");
    for (int i = 0; i < 41; ++i) ovUpdateBG();
    run("scene.bg(nil)");  // nothing shown: nothing to fade
    // The value stays at 1; a new fade would have set it back to 0.
    EXPECT_EQ(rt.transitionBG, 1.0f);
}

// Unlike a background, a CG fades in again even when its name is the one already shown, so the
// second call puts the transition back to 0.
TEST_F(SceneApiTest, CgFadesInWhateverIsShownAndPopcgFadesItOut) {
    RuntimeState& rt = ovRuntime();
    run("scene.cg('bg/a')");
    EXPECT_TRUE(rt.ovChangeToCG);
    for (int i = 0; i < 41; ++i) ovUpdateCG();
    EXPECT_TRUE(rt.ovActiveCG);
    run("scene.cg('bg/a')");
    EXPECT_EQ(rt.transitionCG, 0.0f);
    run("scene.popcg()");
    // Popping is a fade to an empty image; the old one stays active until that fade ends.
    EXPECT_FALSE(rt.ovChangeToCG);
    for (int i = 0; i < 41; ++i) ovUpdateCG();
    EXPECT_FALSE(rt.ovActiveCG);
    const std::string log = run("scene.cg('cg/none')");
    EXPECT_EQ(errorLines(log), std::vector<std::string>{"[SceneAPI->cg] error: No resource found at path 'cg/none'"});
}

// Exactly one error is expected: the failed load. Unloading a sound that isn't loaded says
// nothing, whether its load failed or was never tried.
TEST_F(SceneApiTest, SoundEffectsThatFailToLoadAreLoggedWithTheirName) {
    const std::string log = run("load_sfx('sfx/x') unload_sfx('sfx/x') unload_sfx('never') _STORE.after = true");
    EXPECT_EQ(errorLines(log), std::vector<std::string>{"[AudioEngine] error: sfx/x: No resource found at path 'sfx/x'"});
    EXPECT_EQ(stored("after"), "true");
}

TEST_F(SceneApiTest, TheStoreIsAnEmptyTableAndTheStandardLibraryIsAbsent) {
    lua_getglobal(L(), "_STORE");
    ASSERT_TRUE(lua_istable(L(), -1));
    lua_pushnil(L());
    // On an empty table lua_next takes the key off and pushes nothing, so one pop afterwards
    // clears the stack.
    EXPECT_EQ(lua_next(L(), -2), 0);
    lua_pop(L(), 1);
    const std::string log = run("_STORE.kinds = (string == nil) and (table == nil) and (coroutine == nil) and (debug == nil)");
    EXPECT_EQ(stored("kinds"), "true") << log;
}

// The callbacks: what _init leaves behind, and the game without content.
class CallbackTest : public SceneApiTest {
protected:
    void SetUp() override {
        SceneApiTest::SetUp();
        // The base class has started a runtime; it is released so that _init starts its own with
        // the seams the test chooses.
        ovRuntimeRelease();
        ov::GameStateManager::resetForTests();
    }
    // Replaces the base class's release. One test has already called _cleanup by now, so a second
    // call must do no harm.
    void TearDown() override {
        ov::GameStateManager::resetForTests();
        _cleanup();
    }
    // The test's resource set with `packages` packages.
    RuntimeSeams seams(int packages) {
        RuntimeSeams s = RuntimeSeams::engine();
        s.resource = [this](std::string_view path) {
            return readFile(files, path);
        };
        s.packageCount = [packages] { return packages; };
        return s;
    }
};

TEST_F(CallbackTest, InitLeavesOneStateAndTheTitleAndCleanupReleasesTheRuntime) {
    files["bootstrap"] = "function bootstrap() start_scene('s') end";
    files["scenes/s"] = "think('Hello')";
    // Handed over first, because _init already reads content through them.
    ovRuntimeUseSeams(seams(1));
    testing::internal::CaptureStdout();
    _init({});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Runtime] info: Game started...\n"), std::string::npos) << out;
    EXPECT_EQ(ov::GameStateManager::size(), 1u);
    // The title carries a zero as its last character, so the expected text needs one too or the
    // lengths would differ.
    EXPECT_EQ(ov::GameWindow->title(), std::string("Suvela2D Example Game") + '\0');
    EXPECT_TRUE(ovSceneSuspended());
    _update();
    // The states are popped while the runtime still exists, and only then is it released.
    ov::GameStateManager::popAll();
    _cleanup();
    EXPECT_FALSE(ovRuntimeStarted());
}

// The player's message travels in the exception and a shorter one goes to the log. The log is
// compared whole, so a second line would fail.
TEST_F(CallbackTest, WithoutContentInitLogsAndThrowsTheTwoLineMessage) {
    ovRuntimeUseSeams(seams(0));
    testing::internal::CaptureStderr();
    try {
        _init({});
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Game content not found!\nMake sure the runtime executable is in the game directory.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Runtime] error: No game content found!\n");
    EXPECT_EQ(ov::GameStateManager::size(), 0u);
    EXPECT_FALSE(ovRuntime().ovLuaState);  // Lua is never opened
}

// The Lua error passes through _init with its type and text, and no half-started state stays on
// the stack of states.
TEST_F(CallbackTest, ABrokenBootstrapLeavesInitWithLuasMessage) {
    files["bootstrap"] = "function bootstrap() nosuch() end";
    ovRuntimeUseSeams(seams(1));
    try {
        _init({});
        ADD_FAILURE() << "no exception";
    } catch (const luaglue::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("attempt to call global 'nosuch' (a nil value)"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ov::GameStateManager::size(), 0u);
}

// The in-game state: keys, resumes and skips.
class InGameTest : public SceneApiTest {
protected:
    void SetUp() override {
        SceneApiTest::SetUp();
        files["bootstrap"] = "function bootstrap() start_scene('s') end";
        files["scenes/s"] = "think('Hello')\n_STORE.r = choice('Q', {'Yes', 'No'})\nthink('end')";
        state = std::make_unique<InGameState>();
    }
    void frame(std::initializer_list<int> down = {}) {
        std::vector<std::uint8_t> k(ov::KeyboardState::size, 0);
        for (int key : down) k[key] = 1;
        keys = ov::KeyboardState(k.data(), k.size());
        state->update();
    }
    // The key let go for a frame, then pressed.
    void tap(int key) {
        frame();
        frame({key});
    }
    std::unique_ptr<InGameState> state;
};

TEST_F(InGameTest, SpaceSkipsALineThenResumesAndDownUpMoveTheSelection) {
    frame();
    EXPECT_FALSE(text().isDone());
    frame({keySpace});  // skips
    EXPECT_TRUE(text().isDone());
    EXPECT_FALSE(text().isQuestion());
    frame({keySpace});  // held: not pressed again
    tap(keySpace);  // resumes: the question
    ASSERT_TRUE(text().isQuestion());
    frame({keyLeftCtrl, keySpace});  // Ctrl: no key acts
    EXPECT_TRUE(ovRuntime().hideTextbox);
    EXPECT_FALSE(text().isDone());
    frame();
    EXPECT_FALSE(ovRuntime().hideTextbox);
    frame({keySpace});
    ASSERT_TRUE(text().isDone());
    frame({keyDown, keyUp});  // down, then up again
    EXPECT_EQ(text().selection(), 0);
    tap(keyDown);
    EXPECT_EQ(text().selection(), 1);
    tap(keySpace);
    EXPECT_EQ(stored("r"), "2");
    EXPECT_EQ(text().text(), U"end");
}

// Held left Ctrl hides the speech box and no key acts, not even a Space or a
// Down pressed in that very frame; the keys of those frames still count as
// the previous ones, so a Space held on after Ctrl is let go is not a new
// press. A fresh Space without Ctrl goes on.
TEST_F(InGameTest, LeftCtrlBlocksFreshPressesAndAFreshSpaceWithoutItGoesOn) {
    frame();
    frame({keyLeftCtrl, keySpace});  // Ctrl and Space in the same frame
    EXPECT_TRUE(ovRuntime().hideTextbox);
    EXPECT_FALSE(text().isDone()) << "Space pressed with Ctrl showed the line";
    frame({keyLeftCtrl});
    frame({keyLeftCtrl, keySpace});  // a fresh Space, under Ctrl held before
    EXPECT_TRUE(ovRuntime().hideTextbox);
    EXPECT_FALSE(text().isDone()) << "Space under Ctrl showed the line";
    frame({keySpace});  // Ctrl let go, Space still held from the last frame
    EXPECT_FALSE(ovRuntime().hideTextbox);
    EXPECT_FALSE(text().isDone()) << "a held Space acted as a new press";
    tap(keySpace);  // fresh, without Ctrl: shows the line
    EXPECT_TRUE(text().isDone());
    tap(keySpace);  // and goes on to the question
    ASSERT_TRUE(text().isQuestion());
    tap(keySpace);
    ASSERT_TRUE(text().isDone());

    tap(keyLeftCtrl);
    frame({keyLeftCtrl, keyDown});
    EXPECT_EQ(text().selection(), 0) << "Down under Ctrl moved the selection";
    frame({keyLeftCtrl, keyDown, keySpace});
    EXPECT_EQ(stored("r"), "nil") << "Space under Ctrl answered the question";
    tap(keyDown);
    EXPECT_EQ(text().selection(), 1);
    tap(keySpace);
    EXPECT_EQ(stored("r"), "2");
}

TEST_F(InGameTest, FadesAdvanceOncePerUpdateAndReachTheNewImageOnThe41st) {
    RuntimeState& rt = ovRuntime();
    // Starts the fade directly, with an image decoded from the stored bytes, so no scene call is
    // involved.
    ovChangeBG(std::make_shared<ov::Texture>(std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>(files["bg/a"].data()),
                                                 files["bg/a"].size()),
                                             "bg/a"),
               "bg/a");
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_LT(rt.transitionBG, 1.0f);
    // Nothing was shown before, so the background stays empty until the fade ends; the full value
    // and the new image arrive in the same frame.
    EXPECT_FALSE(rt.ovBackground);
    frame();
    EXPECT_EQ(rt.transitionBG, 1.0f);
    EXPECT_TRUE(rt.ovBackground);
}


// A cross-fade read back from the pixels: over the opaque black the frame
// starts from, the old image drawn at 1 - t and the new one at t over it,
// with premultiplied blending, give new * t + old * (1 - t)^2, on every
// pixel of the screen.
class FadePixelsTest : public SceneApiTest {
protected:
    static constexpr int W = 32, H = 18;

    std::shared_ptr<ov::Texture> texture(const std::string& png, const char* name) {
        return std::make_shared<ov::Texture>(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), name);
    }

    // Draws with `draw` into a W x H target cleared to opaque black; the
    // pixels at the corners and the centre.
    std::vector<ov::test::Rgba> drawn(void (*draw)()) {
        ov::test::TextTarget target(W, H);
        target.begin();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        std::vector<ov::test::Rgba> out;
        for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {W - 1, 0}, {W / 2, H / 2}, {0, H - 1}, {W - 1, H - 1}})
            out.push_back(ov::test::pixelFromTop(x, y, H));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return out;
    }

    // The colour of the fade from `from` to `to` at progress t.
    static ov::test::Rgba expected(ov::test::Rgba from, ov::test::Rgba to, float t) {
        auto mix = [t](int a, int b) { return static_cast<int>(std::lround(b * t + a * (1 - t) * (1 - t))); };
        return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), 255};
    }

    static bool near(ov::test::Rgba a, ov::test::Rgba b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 && std::abs(a.a - b.a) <= 2;
    }
};

TEST_F(FadePixelsTest, BackgroundAndCgFadeFromTheOldImageToTheNewOne) {
    const ov::test::Rgba red{200, 0, 0, 255}, green{0, 160, 0, 255};
    struct Pair {
        const char* name;
        void (*change)(std::shared_ptr<ov::Texture>, const char* name);
        void (*update)();
        void (*draw)();
    };
    const std::vector<Pair> pairs{
        {"background", [](std::shared_ptr<ov::Texture> t, const char* name) { ovChangeBG(std::move(t), name); },
         &ovUpdateBG, &ovDrawBG},
        {"cg", [](std::shared_ptr<ov::Texture> t, const char*) { ovChangeCG(std::move(t)); }, &ovUpdateCG, &ovDrawCG},
    };
    const std::string redPng = colourPng(W, H, red), greenPng = colourPng(W, H, green);
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        p.change(texture(redPng, "red"), "red");
        for (int i = 0; i < 41; ++i) p.update();
        for (const auto& c : drawn(p.draw)) EXPECT_TRUE(near(c, red)) << c;

        p.change(texture(greenPng, "green"), "green");
        int steps = 0;
        for (const float t : {0.25f, 0.75f}) {
            for (; steps < static_cast<int>(t * 40); ++steps) p.update();
            for (const auto& c : drawn(p.draw)) EXPECT_TRUE(near(c, expected(red, green, t))) << "t " << t << ": " << c;
        }
        for (; steps < 41; ++steps) p.update();
        for (const auto& c : drawn(p.draw)) EXPECT_TRUE(near(c, green)) << c;
    }
}

// The functions that log what goes wrong do so under their own tags; with
// no runtime to work on, every one of them fails and the script goes on.
TEST_F(SceneApiTest, EachCatchingFunctionLogsUnderItsOwnTag) {
    ovRuntimeRelease();
    lua_State* L = luaL_newstate();
    {
        luaglue::LuaState lua(L);
        ovRegisterSceneApi(lua);
        struct Case {
            const char* call;
            std::string line;
        };
        const std::string why = "The runtime is not started";
        int runs = 0;
        for (const Case& c : std::vector<Case>{{"think('a')", "[CharAPI->think] error: " + why},
                                               {"choice('q', {'a'})", "[CharAPI->choice] error: " + why},
                                               {"scene.bg('bg/a')", "[SceneAPI->bg] error: " + why},
                                               {"scene.cg('bg/a')", "[SceneAPI->cg] error: " + why},
                                               {"scene.change('b')", "[SceneAPI->change] error: " + why}}) {
            SCOPED_TRACE(c.call);
            testing::internal::CaptureStderr();
            lua.doString(std::string(c.call) + " _STORE.after = (_STORE.after or 0) + 1");
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(errorLines(log), std::vector<std::string>{c.line}) << log;
            lua_getglobal(L, "_STORE");
            lua_getfield(L, -1, "after");
            EXPECT_EQ(lua_tointeger(L, -1), ++runs) << "the script did not go on";
            lua_settop(L, 0);
        }
    }
    lua_close(L);
}

}  // namespace

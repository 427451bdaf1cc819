// Scenes that try to break the player: lines too long or not UTF-8, a script
// that grows its memory without bound, scripts with errors (which name their
// resource), and a character whose model is missing. Each is reported and the
// story goes on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/err.hpp"
#include "engine/core/log.hpp"
#include "engine/core/strings.hpp"
#include "engine/text/text_gl.hpp"
#include "luaglue/state.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/runtime_test_support.hpp"
#include "runtime/scripting/scripting.hpp"

using namespace ov::runtime;
using namespace ov::runtime::test;

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// A script expression for `unit` doubled `doublings` times.
std::string grownText(int doublings, const std::string& unit = "ab cd ") {
    return "(function() local s = '" + unit + "' for i = 1, " + std::to_string(doublings) +
           " do s = s .. s end return s end)()";
}

class HostileSceneTest : public ov::test::GLTest {
protected:
    void start(std::size_t luaLimit = luaglue::defaultMemoryLimit) {
        ovRuntimeRelease();
        RuntimeSeams seams = RuntimeSeams::engine();
        serveFiles(seams, files);
        seams.packageCount = [] { return 1; };
        seams.clock = [] { return 0.0; };
        seams.luaMemoryLimit = luaLimit;
        ovRuntimeStart(std::move(seams));
        ovLuaInit();
        ovRuntime().ovText = std::make_unique<DialogueRenderer>();
    }
    void SetUp() override {
        GLTest::SetUp();
        start();
    }
    void TearDown() override { ovRuntimeRelease(); }

    // Starts the scene `name` of the given code; what it logged (both streams).
    std::string run(const std::string& code, const std::string& name = "test") {
        files["scenes/" + name] = code;
        return logOf([&] { ovExecuteScene(name); });
    }
    std::string resume() {
        return logOf([] { ovResumeScene(); });
    }
    std::string stored(const char* key) {
        lua_State* L = ovRuntime().luaMain;
        lua_getglobal(L, "_STORE");
        lua_getfield(L, -1, key);
        std::string out = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 2);
        return out;
    }
    DialogueRenderer& text() { return ovRuntime().text(); }

    Files files;
};

TEST_F(HostileSceneTest, TooLongALineOrQuestionIsLoggedUnderItsFunctionAndTheSceneGoesOn) {
    struct Case {
        std::string call;
        std::string error;
    };
    const std::string has = " holds at most 65536 characters, but this one has ";
    const std::vector<Case> cases = {
        {"think(" + grownText(22) + ")", "[CharAPI->think] error: A line" + has + "25165824"},
        {"think(" + grownText(14) + ")", "[CharAPI->think] error: A line" + has + "98304"},
        {"choice(" + grownText(22) + ", {'a'})", "[CharAPI->choice] error: A question" + has + "25165824"},
        {"choice('Well?', {'a', " + grownText(14) + "})", "[CharAPI->choice] error: An option" + has + "98304"},
        {"local Ava = define('Ava', 'none') Ava(" + grownText(14) + ")", "[Ava->__call] error: A line" + has + "98304"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        run("think('before')");
        const std::string log = run(c.call + "\n_STORE.after = 'yes'\nthink('next')");
        EXPECT_EQ(errorLines(log), std::vector<std::string>{c.error}) << log;
        EXPECT_EQ(stored("after"), "yes");
        EXPECT_EQ(text().text(), U"next");
        EXPECT_TRUE(ovSceneSuspended());
    }
    // A line of exactly the limit is shown.
    EXPECT_EQ(errorLines(run("think(" + grownText(14, "abcd") + ")")).size(), 0u);
    EXPECT_EQ(text().text().size(), DialogueRenderer::MaxTextLength);
}

TEST_F(HostileSceneTest, InvalidUtf8IsLoggedUnderItsFunctionAndTheSceneGoesOn) {
    struct Case {
        const char* call;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"think('bad \\255 line')", "[CharAPI->think] error: Invalid UTF-8 sequence at byte 4"},
        {"choice('caf\\195', {'a'})", "[CharAPI->choice] error: Invalid UTF-8 sequence at byte 3"},
        {"choice('Well?', {'fine', '\\192\\175'})", "[CharAPI->choice] error: Invalid UTF-8 sequence at byte 0"},
        {"local Ava = define('Ava', 'none') Ava('\\237\\160\\128')", "[Ava->__call] error: Invalid UTF-8 sequence at byte 0"},
        {"local a = define('A\\255', 'none') a('hi')", "[A\xff->__call] error: Invalid UTF-8 sequence at byte 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run("think('before')");
        const std::string log = run(std::string(c.call) + "\n_STORE.after = 'yes'\nthink('next')");
        EXPECT_EQ(errorLines(log), std::vector<std::string>{c.error}) << log;
        EXPECT_EQ(stored("after"), "yes");
        EXPECT_EQ(text().text(), U"next");
    }
}

TEST_F(HostileSceneTest, AScriptThatGrowsWithoutBoundFailsWithLuasMemoryErrorAndTheStoryGoesOn) {
    const std::vector<const char*> growers = {
        "local t, i = {}, 0 while true do i = i + 1 t[i] = i end",
        "local s = 'x' while true do s = s .. s end",
        "local t, i = {}, 0 while true do i = i + 1 t[i] = {i} end",
    };
    for (const char* grow : growers) {
        SCOPED_TRACE(grow);
        start(16 * MiB);
        luaglue::LuaMemory& memory = *ovRuntime().luaMemory;
        EXPECT_EQ(memory.limit(), 16 * MiB);
        run("think('before')\n" + std::string(grow), "grow");
        const std::string log = resume();
        // The message and where it happened: the traceback fits in the room
        // kept above the limit.
        EXPECT_EQ(errorLines(log), std::vector<std::string>{"[Runtime] error: not enough memory"}) << log;
        EXPECT_NE(log.find("stack traceback:\n\tscenes/grow:2: in main chunk"), std::string::npos) << log;
        EXPECT_FALSE(ovSceneSuspended());
        EXPECT_LE(memory.used(), memory.limit());
        // What the dead scene held is given back, and the next scene runs.
        EXPECT_LT(memory.used(), 2 * MiB);
        EXPECT_EQ(run("_STORE.next = 'ran'\nthink('next')", "next"), "");
        EXPECT_EQ(stored("next"), "ran");
        EXPECT_EQ(text().text(), U"next");
    }
}

TEST_F(HostileSceneTest, ErrorsNameTheScriptResource) {
    files["scenes/bad"] = "think('one')\nthink(";
    files["scenes/fails"] = "think('one')\nnosuch()";

    // A syntax error from a scene change: logged, then thrown to the frame.
    ovSwitchScene("bad");
    testing::internal::CaptureStderr();
    try {
        ovSceneUpdate();
        ADD_FAILURE() << "no error";
    } catch (const luaglue::LuaException& e) {
        EXPECT_STREQ(e.what(), "scenes/bad:2: unexpected symbol near <eof>");
    }
    EXPECT_EQ(errorLines(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"[Runtime] error: scenes/bad:2: unexpected symbol near <eof>"});

    // A run-time error: logged with its traceback.
    run("", "unused");
    ovExecuteScene("fails");
    const std::string log = resume();
    EXPECT_EQ(log.rfind("[Runtime] error: scenes/fails:2: attempt to call global 'nosuch' (a nil value)\n"
                        "stack traceback:\n\tscenes/fails:2: in main chunk",
                        0),
              0u)
        << log;

    // The bootstrap: its own errors, and a broken first scene, which the
    // exception screen shows by name.
    struct Case {
        const char* bootstrap;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"function bootstrap()\n  nosuch()\nend", "bootstrap:2: attempt to call global 'nosuch' (a nil value)"},
             {"function bootstrap() end end", "bootstrap:1: <eof> expected near 'end'"},
             {"function bootstrap() start_scene('bad') end",
              std::string("scenes/bad:2: unexpected symbol near <eof>") + noTraceback},
         }) {
        SCOPED_TRACE(c.bootstrap);
        start();
        files["bootstrap"] = c.bootstrap;
        testing::internal::CaptureStderr();
        try {
            ovLuaStartGame();
            ADD_FAILURE() << "no error";
        } catch (const luaglue::LuaException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            ov::test::ensureFonts();
            ov::ovSetException(e);
            ASSERT_FALSE(ov::ovExceptionLines().empty());
            const std::string first = c.message.substr(0, c.message.find('\n'));
            EXPECT_EQ(ov::ovExceptionLines()[0], ov::ovToEngineString(first));
        }
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(HostileSceneTest, ACharacterWhoseModelIsMissingIsNamedInAWarning) {
    files["chars/ava"] = "not read";  // a model of another name
    const std::string log = run("local Ava = define('Ava', 'chars/avva')\nAva('Hello')");
    EXPECT_NE(log.find("[Ava->define] warning: No model found at 'chars/avva': the character has no puppet and is "
                       "never drawn\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Loading model"), std::string::npos) << log;
    EXPECT_EQ(errorLines(log).size(), 0u) << log;
    // It still speaks.
    EXPECT_EQ(text().text(), U"Hello");
    EXPECT_EQ(text().getSpeaker(), "Ava");
    EXPECT_FALSE(ovRuntime().ovCharacters.at("Ava").puppet);
}

}  // namespace

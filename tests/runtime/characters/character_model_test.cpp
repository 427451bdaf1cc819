// Characters with the demo's puppet: define loads the model from content
// and binds its parameters; a model that is not a puppet file raises the
// reader's error and the next define works; the stage draws the puppet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "engine/gl_fixture.hpp"
#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/ingame/stage.hpp"
#include "runtime/scripting/scripting.hpp"
#include "runtime/state.hpp"
#include "runtime/runtime_test_support.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/render.hpp"
#include "suvela2d/suvela2d.hpp"
#include "tests/suvela2d/render/host_framebuffer.hpp"

using namespace ov::runtime;
using namespace ov::runtime::test;

namespace {

// Time for the scene clock in the drawing test, moved on by hand before each ovSceneClockUpdate.
// It sits at namespace scope, so the callback handed to ovSceneInit can read it without a capture.
double libraryClock = 0;

// Reads the model as raw bytes; binary mode keeps the data from being altered by line-end
// translation. Without OV_SOURCE_DIR the path starts at the working directory. A file that does
// not open yields an empty string rather than an error, which the size check in SetUp turns into a
// clear failure.
std::string demoPuppet() {
    const char* source = std::getenv("OV_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/demo/chars/mira.svp", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CharacterModelTest : public ov::test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        RuntimeSeams seams = RuntimeSeams::engine();
        serveFiles(seams, files);
        seams.packageCount = [] { return 1; };
        // Reads the member at call time, so the runtime's time stands still until a test adds to
        // now.
        seams.clock = [this] { return now; };
        seams.delta = [] { return 1.0 / 60.0; };
        ovRuntimeStart(std::move(seams));
        ovSceneInit([] { return 0.0; });
        ovLuaInit();
        ovRuntime().ovText = std::make_unique<DialogueRenderer>();
        files["chars/mira"] = demoPuppet();
        ASSERT_GT(files["chars/mira"].size(), 1000u) << "demo/chars/mira.svp is missing";
    }
    // Runs before the members are destroyed, so the runtime lets go of seams that refer to files
    // and now while both still exist.
    void TearDown() override { ovRuntimeRelease(); }

    // Stores the code as scene "test", replacing the script of an earlier run, and returns what
    // that execution printed. Standard output comes first and standard error after it, so the
    // order between the two streams is lost.
    std::string run(const std::string& code) {
        files["scenes/test"] = code;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ovExecuteScene("test");
        std::string out = testing::internal::GetCapturedStdout();
        return out + testing::internal::GetCapturedStderr();
    }

    Files files;
    double now = 0;
};

TEST_F(CharacterModelTest, DefineLoadsThePuppetAndBindsEveryParameter) {
    const std::string log = run("mira = define('Mira', 'chars/mira')");
    EXPECT_NE(log.find("[Suvela2D] info: Loading model chars/mira...\n"), std::string::npos) << log;
    const Character& c = ovRuntime().ovCharacters.at("Mira");
    ASSERT_NE(c.puppet, nullptr);
    // This is the scale straight after define. The stage has not stepped the character yet; its
    // step sets 0.4 instead.
    EXPECT_EQ(c.puppet->transform.scale.x, 0.5f);
    EXPECT_EQ(c.puppet->transform.scale.y, 0.5f);
    EXPECT_NE(c.breath, nullptr);
    EXPECT_NE(c.leftEyeBlink, nullptr);
    EXPECT_NE(c.rightEyeBlink, nullptr);
    EXPECT_NE(c.head, nullptr);
    EXPECT_NE(c.body, nullptr);
    EXPECT_NE(c.mouth, nullptr);
    EXPECT_NE(c.eyebrow, nullptr);
    // The width has no pointer in Character, so it is looked up by name. The index is signed and
    // must be checked before the cast, which would turn a negative one into a huge position.
    const std::int64_t width = c.puppet->findParameterIndex("Mouth:: Width");
    ASSERT_GE(width, 0);
    EXPECT_EQ(c.puppet->parameters[static_cast<std::size_t>(width)]->value.x, 0.5f);
}

TEST_F(CharacterModelTest, ABrokenModelRaisesTheReadersErrorAndTheNextDefineWorks) {
    // The explicit length is needed because the literal contains zero bytes: 7 letters, 4 zeros,
    // one 0x40 and 8 characters make 20. Without it the string would end after the letters.
    files["chars/broken"] = std::string("TRNSRTS\0\0\0\0\x40{\"meta\":", 20);
    std::string log = run("b = define('Bea', 'chars/broken')\n_STORE.after = true");
    EXPECT_NE(log.find("[Runtime] error: SVP data truncated"), std::string::npos) << log;
    // The character stays, without a puppet: it can still speak.
    ASSERT_EQ(ovRuntime().ovCharacters.count("Bea"), 1u);
    EXPECT_EQ(ovRuntime().ovCharacters.at("Bea").puppet, nullptr);

    log = run("mira = define('Mira', 'chars/mira')");
    EXPECT_EQ(log.find("error"), std::string::npos) << log;
    EXPECT_NE(ovRuntime().ovCharacters.at("Mira").puppet, nullptr);
}

TEST_F(CharacterModelTest, TheStageDrawsThePuppetWithoutAGlError) {
    run("mira = define('Mira', 'chars/mira')\nmira:show()\nmira:expr('surprised')\nmira:look(0)");
    Character& c = ovRuntime().ovCharacters.at("Mira");
    while (glGetError() != GL_NO_ERROR) {
    }
    const RandomDraw random = [] { return 0x80000000u; };
    ovSceneInit([] { return libraryClock; });
    const std::int64_t sway = c.puppet->findParameterIndex("Flower:: Sway");
    ASSERT_GE(sway, 0);
    for (int i = 0; i < 20; ++i) {
        libraryClock += 1.0 / 60.0;
        ovSceneClockUpdate();
        ovSceneBegin(1920, 1080);
        if (ovCharacterPrepare(c, CharacterFrame{i / 60.0, 1.0f / 60.0f, 1.0f, &random}, i % 2 == 0))
            c.puppet->draw();
        ovSceneEnd();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(c.alpha, 1.0f);
    EXPECT_LT(c.head->value.x, -0.5f);  // she turned her head left
    // The turn swung the flower in her hair: the pendulum left its rest.
    const svmath::vec2 swing = c.puppet->parameters[static_cast<std::size_t>(sway)]->mergedValue;
    EXPECT_TRUE(std::isfinite(swing.x) && std::isfinite(swing.y)) << swing.x << " " << swing.y;
    EXPECT_GT(std::abs(swing.x), 0.001f) << swing.x;
}

// The stage with two characters: only the speaker's mouth moves, unless the
// speaker talks for everyone; once the line is done no mouth moves.
TEST_F(CharacterModelTest, TheSpeakerMovesItsMouthAndForcetalkMovesEveryMouth) {
    ovRuntime().text().setForceTalkLookup(ovSpeakerForcesTalk);
    run("mira = define('Mira', 'chars/mira') mira:show()\n"
        "ann = define('Ann', 'chars/mira') ann:show() ann:move(2)\n"
        "mira('A line long enough to keep typing for a while')\n"
        "mira:forcetalk(true)\n"
        "mira('Another line long enough to keep typing for a while')");
    const auto frames = [this](int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60.0;
            ovStagePass(1920, 1080);
            ovRuntime().text().update();
        }
    };
    const auto mouthMoved = [](const char* name) {
        return ovRuntime().ovCharacters.at(name).mouth->value.y != 0.0f;
    };
    frames(20);
    EXPECT_TRUE(mouthMoved("Mira"));
    EXPECT_FALSE(mouthMoved("Ann"));
    ovResumeScene();
    frames(20);
    EXPECT_TRUE(mouthMoved("Ann"));
    // Done: every mouth eases back to rest.
    ovRuntime().text().skip();
    frames(40);
    EXPECT_TRUE(ovRuntime().text().isDone());
    EXPECT_NEAR(ovRuntime().ovCharacters.at("Mira").mouth->value.y, 0.0f, 1e-3);
    EXPECT_NEAR(ovRuntime().ovCharacters.at("Ann").mouth->value.y, 0.0f, 1e-3);
}

// The stage's puppet pass covers only what the characters cover and puts
// the pixels of the full pass on the framebuffer: the demo's puppet in the
// left and the right slot, after a frame that left it elsewhere in the
// scene's layers. A third character far off the stage costs nothing.
TEST_F(CharacterModelTest, TheStagePassGivesThePixelsOfTheFullPass) {
    run("a = define('Mira', 'chars/mira') a:show() a:move(0)\n"
        "b = define('Ann', 'chars/mira') b:show() b:move(2) b:expr('smug') b:look(0)\n"
        "c = define('Cleo', 'chars/mira') c:show()");
    sv::test::HostFramebuffer host(1920, 1080);
    std::vector<sv::Puppet*> drawn;
    for (int i = 0; i < 40; ++i) {  // faded in and slid to their slots
        now += 1.0 / 60.0;
        ovSceneClockUpdate();
        drawn = ovStagePass(host.width, host.height);
    }
    ASSERT_EQ(drawn.size(), 3u);
    sv::Puppet& away = *ovRuntime().ovCharacters.at("Cleo").puppet;
    away.transform.translation.x = 5000;
    away.transform.update();
    away.update();

    // Everyone shifted: the layers keep them where the pass will not look.
    for (sv::Puppet* p : drawn) {
        p->transform.translation.x -= 300;
        p->transform.update();
    }
    ovSceneBegin(host.width, host.height);
    for (sv::Puppet* p : drawn) p->draw();
    ovSceneEnd();
    for (sv::Puppet* p : drawn) {
        p->transform.translation.x += 300;
        p->transform.update();
    }

    const auto frame = [&](bool limited) {
        host.fill();
        if (limited)
            ovSceneBegin(host.width, host.height, drawn);
        else
            ovSceneBegin(host.width, host.height);
        for (sv::Puppet* p : drawn) p->draw();
        ovSceneEnd();
        glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
        ovSceneDraw(svmath::vec4(0, 0, static_cast<float>(host.width), static_cast<float>(host.height)));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return host.pixels();
    };
    const std::vector<std::uint8_t> limited = frame(true);
    const std::span<const sv::SceneRect> rects = sv::svSceneRegions();
    ASSERT_EQ(rects.size(), 2u);  // the two on stage; none for the one away
    long covered = 0;
    for (const sv::SceneRect& r : rects) covered += static_cast<long>(r.z) * r.w;
    EXPECT_LT(covered, 1920L * 1080 / 2);
    const std::vector<std::uint8_t> full = frame(false);
    ASSERT_EQ(limited.size(), full.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < full.size(); i += 4)
        if (!std::equal(full.begin() + i, full.begin() + i + 4, limited.begin() + i)) ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

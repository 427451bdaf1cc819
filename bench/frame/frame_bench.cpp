// One frame of the demo's first scene at 1920x1080 pixels (960x540 logical
// units): the room background, the speech box and the scene's first line
// shown whole (two lines of outlined text with a colour code), drawn into the
// game framebuffer and finished (glFinish).
//
//   Runtime - the game's own frame: the in-game state's update (keys,
//             typewriter, fades, the puppet library's clock) and draw (the
//             background cross-fade, the puppet scene pass, the speech box
//             and the dialogue through the engine's batch and font).
//   RuntimeTwoCharacters - the same frame with two of the demo's puppet
//             characters (Mira, in the left and the right slot) on stage:
//             the puppet scene pass with both puppets' update, animation and
//             draw, composited onto the frame.
//   Floor   - a minimal program: the same textures, the same quads (the
//             background, the speech box from the same atlas, and every
//             glyph quad the font draws, outlines included, from the same
//             glyph atlas), uploaded and drawn with plain GL calls by one
//             program of its own, with the same blending.
//
// Both run in the same process on the same context and framebuffer. Mesa's
// llvmpipe rasterises on threads of its own while the caller waits in
// glFinish, so each reports wall time ("Time") and the CPU time of all
// threads of the process ("CPU"). Run under xvfb-run -a.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/gl_window.hpp"
#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/state.hpp"
#include "engine/core/window.hpp"
#include "engine/engine.hpp"
#include "engine/game/game.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/render.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture/atlas.hpp"
#include "engine/render/texture/font.hpp"
#include "engine/render/texture/texture.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/ingame.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/runtime.hpp"
#include "runtime/scripting/scripting.hpp"

namespace {

using namespace ov::runtime;

const char* firstLine = "Morning light spills across the floorboards.\\nToday is the \xC2\xA7" "cFFD27FFFlantern festival\xC2\xA7r.";

std::vector<std::uint8_t> readDemoFile(const std::string& name) {
    std::ifstream in(std::string(OV_DEMO_DIR) + "/" + name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "missing demo file %s\n", name.c_str());
        std::abort();
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Records every glyph the dialogue draws while passing it on to the font.
class RecordingSink final : public GlyphSink {
public:
    struct Glyph {
        char32_t character;
        svmath::vec2 position;
        svmath::vec4 colour;
    };
    void setSize(std::int32_t pixels) override { font.setSize(pixels); }
    float lineHeight() override { return font.lineHeight(); }
    svmath::vec2 measure(std::u32string_view text) override { return font.measure(text); }
    float glyph(char32_t character, svmath::vec2 position, float rotation, svmath::vec4 colour,
                svmath::vec4 outline) override {
        glyphs.push_back({character, position, colour});
        outlines.push_back({character, position, outline});
        return font.glyph(character, position, rotation, colour, outline);
    }
    void text(std::u32string_view text, svmath::vec2 position, svmath::vec4 colour, svmath::vec4 outline) override {
        font.text(text, position, colour, outline);
    }
    void flush() override { font.flush(); }

    EngineFontSink font;
    std::vector<Glyph> glyphs, outlines;
};

struct Setup {
    std::shared_ptr<InGameState> state;
    RecordingSink recorded;
};

Setup& setup() {
    static Setup* s = [] {
        ov::bench::openGameWindow(960, 540);
        ov::initFT();
        ov::initFontSystem();
        ov::GameAtlas = new ov::AtlasCollection();
        ov::framebuffer = std::make_shared<ov::Framebuffer>(*ov::GameWindow, svmath::vec2i(960, 540));

        std::map<std::string, std::vector<std::uint8_t>> files;
        auto text = [](const std::string& t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
        files["bootstrap"] = text("function bootstrap() start_scene('morning') end");
        files["scenes/morning"] = text(std::string("scene.bg('bg/room')\nthink(\"") + firstLine + "\")");
        files["bg/room"] = readDemoFile("bg/room.png");
        files["ui/speechbox"] = readDemoFile("ui/speechbox.png");
        files["chars/mira"] = readDemoFile("chars/mira.svp");
        RuntimeSeams seams = RuntimeSeams::engine();
        seams.resource = [files](std::string_view path) { return files.at(std::string(path)); };
        seams.canFind = [files](std::string_view path) { return files.count(std::string(path)) != 0; };
        seams.packageCount = [] { return 1; };
        ovRuntimeStart(std::move(seams));
        ovSceneInit([] { return ov::ovReadClock(); });
        ovLuaInit();
        auto* out = new Setup;
        out->state = std::make_shared<InGameState>();
        ov::GameStateManager::push(out->state);
        ovRuntime().text().skip();
        ov::framebuffer->bind();
        for (int i = 0; i < 60; ++i) _update();  // the fade ends, the last character shows
        ovRuntime().text().draw(out->recorded, svmath::vec2(96, 540 - 132));
        std::printf("framebuffer %dx%d pixels, %zu glyphs (each outlined 4 times)\n", ov::framebuffer->realWidth(),
                    ov::framebuffer->realHeight(), out->recorded.glyphs.size());
        return out;
    }();
    return *s;
}

// CPU time of every thread of the process.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class Frame>
void runFrames(benchmark::State& state, Frame frame) {
    double cpu = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        frame();
        glFinish();
        cpu += processCpuSeconds() - start;
    }
    state.counters["CPU_all_threads_ms"] =
        benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

void BM_Runtime(benchmark::State& state) {
    setup();
    runFrames(state, [] {
        ov::framebuffer->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _update();
    });
}

// The frame with two characters: defined once (after the frames above ran
// without any), faded in and slid to their slots before timing.
void BM_RuntimeTwoCharacters(benchmark::State& state) {
    setup();
    static const bool staged = [] {
        ovRuntime().lua().doString(
            "left = define('Mira', 'chars/mira') left:move(0) left:show()\n"
            "right = define('Mira Too', 'chars/mira') right:move(2) right:look(0) right:expr('smug') right:show()");
        ov::framebuffer->bind();
        for (int i = 0; i < 120; ++i) _update();
        std::printf("characters on stage: %zu\n", ovRuntime().ovCharacters.size());
        return true;
    }();
    (void)staged;
    runFrames(state, [] {
        ov::framebuffer->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _update();
    });
}

// --- The floor.

const char* floorVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
out vec2 fragUv;
out vec4 fragColour;
void main() {
    gl_Position = vec4(position.x / 480.0 - 1.0, 1.0 - position.y / 270.0, 0.0, 1.0);
    fragUv = uv;
    fragColour = colour;
})";
const char* floorFragment = R"(#version 330 core
in vec2 fragUv;
in vec4 fragColour;
uniform sampler2D image;
uniform int coverage;
out vec4 outColour;
void main() {
    vec4 t = texture(image, fragUv);
    outColour = (coverage == 1 ? vec4(t.r) : t) * fragColour;
})";

struct Floor {
    ov::Shader* program = nullptr;  // compiled once; kept until the process ends
    GLuint vao = 0, vbo = 0;
    GLint coverage = -1;
    GLuint bg = 0, box = 0, glyphs = 0;
    GLsizei bgVerts = 0, boxVerts = 0, glyphVerts = 0;
    std::vector<float> vertices;
};

void quad(std::vector<float>& v, svmath::vec4 area, svmath::vec4 uv, svmath::vec4 c) {
    const float x0 = area.x, y0 = area.y, x1 = area.x + area.z, y1 = area.y + area.w;
    const float corners[6][4] = {{x0, y1, uv.x, uv.w}, {x1, y0, uv.z, uv.y}, {x0, y0, uv.x, uv.y},
                                 {x0, y1, uv.x, uv.w}, {x1, y1, uv.z, uv.w}, {x1, y0, uv.z, uv.y}};
    for (const auto& k : corners) v.insert(v.end(), {k[0], k[1], k[2], k[3], c.x, c.y, c.z, c.w});
}

Floor& floorScene() {
    static Floor* f = [] {
        Setup& s = setup();
        RuntimeState& rt = ovRuntime();
        auto* fl = new Floor;
        fl->program = new ov::Shader(floorVertex, floorFragment);
        fl->coverage = fl->program->getUniformLocation("coverage");
        glGenVertexArrays(1, &fl->vao);
        glGenBuffers(1, &fl->vbo);

        // The background over the screen, the speech box from its atlas.
        fl->bg = rt.ovBackground->id();
        quad(fl->vertices, svmath::vec4(0, 0, 960, 540), svmath::vec4(0, 0, 1, 1), svmath::vec4(1));
        const ov::AtlasIndex box = ov::GameAtlas->opIndex("ui/speechbox");
        fl->box = box.texture()->id();
        quad(fl->vertices, svmath::vec4(64, 540 - 164, box.area.z, box.area.w), box.uvs, svmath::vec4(1));
        // Every glyph quad: four outlines and the fill, from the glyph atlas.
        ov::Font& font = *ov::GameFont;
        const float lineHeight = font.getMetrics().y;
        const float aw = static_cast<float>(font.atlas().width()), ah = static_cast<float>(font.atlas().height());
        fl->glyphs = const_cast<ov::Texture&>(font.atlas()).id();
        auto glyphQuad = [&](char32_t ch, svmath::vec2 p, svmath::vec4 colour) {
            const ov::Glyph* g = font.cachedGlyph(ch, font.size());
            if (!g || g->area.z == 0) return;
            const svmath::vec4 a(g->area);
            quad(fl->vertices, svmath::vec4(p.x + g->bearing.x, p.y - g->bearing.y + lineHeight, a.z, a.w),
                 svmath::vec4(a.x / aw, a.y / ah, (a.x + a.z) / aw, (a.y + a.w) / ah), colour);
        };
        for (std::size_t i = 0; i < s.recorded.glyphs.size(); ++i) {
            const auto& g = s.recorded.glyphs[i];
            for (svmath::vec2 o : {svmath::vec2(-1, 0), svmath::vec2(1, 0), svmath::vec2(0, -1), svmath::vec2(0, 1)})
                glyphQuad(g.character, g.position + o, s.recorded.outlines[i].colour);
            glyphQuad(g.character, g.position, g.colour);
        }
        fl->bgVerts = 6;
        fl->boxVerts = 6;
        fl->glyphVerts = static_cast<GLsizei>(fl->vertices.size() / 8) - 12;
        glBindBuffer(GL_ARRAY_BUFFER, fl->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fl->vertices.size() * sizeof(float)), nullptr,
                     GL_DYNAMIC_DRAW);
        glBindVertexArray(fl->vao);
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(8));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
        std::printf("floor: %d glyph quads\n", fl->glyphVerts / 6);
        return fl;
    }();
    return *f;
}

void BM_Floor(benchmark::State& state) {
    Floor& f = floorScene();
    runFrames(state, [&f] {
        ov::framebuffer->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        f.program->use();
        glBindVertexArray(f.vao);
        glBindBuffer(GL_ARRAY_BUFFER, f.vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(f.vertices.size() * sizeof(float)),
                        f.vertices.data());
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(f.coverage, 0);
        glBindTexture(GL_TEXTURE_2D, f.bg);
        glDrawArrays(GL_TRIANGLES, 0, f.bgVerts);
        glBindTexture(GL_TEXTURE_2D, f.box);
        glDrawArrays(GL_TRIANGLES, f.bgVerts, f.boxVerts);
        glUniform1i(f.coverage, 1);
        glBindTexture(GL_TEXTURE_2D, f.glyphs);
        glDrawArrays(GL_TRIANGLES, f.bgVerts + f.boxVerts, f.glyphVerts);
    });
}

BENCHMARK(BM_Runtime)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RuntimeTwoCharacters)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

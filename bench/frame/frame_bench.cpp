// One frame of the demo's first scene at 1920x1080 pixels (960x540 logical
// units): the room background, the speech box and the scene's first line
// shown whole (two lines of outlined text with a colour code), drawn into the
// game framebuffer and finished (glFinish).
//
//   BM_Runtime - the game's own frame with nobody on stage: the in-game
//             state's update (keys, typewriter, fades, the puppet library's
//             clock) and draw (the background cross-fade, the speech box and
//             the dialogue through the engine's batch and font).
//   BM_RuntimeOneCharacter, BM_RuntimeTwoCharacters,
//   BM_RuntimeThreeCharacters - the same frame with one, two or three of the
//             demo's puppet characters (Mira) on stage, in the centre slot,
//             the left and right slots, or all three: the puppet scene pass
//             with each puppet's update, animation and draw, composited onto
//             the frame.
//   BM_Floor  - a minimal program: the same textures, the same quads (the
//             background, the speech box from the same atlas, and every
//             glyph quad the font draws, outlines included, from the same
//             glyph atlas), uploaded and drawn with plain GL calls by one
//             program of its own, with the same blending.
//
// Each run of a case puts its own characters on stage (faded in, at their
// slots, a few frames run) before it is timed and takes them off afterwards,
// so that the cases can run in any order. They run repeated and randomly
// interleaved by default (--benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true), so that all meet the same
// load of the machine; the end of the report gives each case's median wall
// time per frame and its range over the repetitions, and the ratios of the
// frames with characters to the frame without.
//
// All run in the same process on the same context and framebuffer. Mesa's
// llvmpipe rasterises on threads of its own while the caller waits in
// glFinish, so each reports wall time ("Time", used for the targets) and the
// CPU time of all threads of the process ("CPU_all_threads_ms"); the summary
// gives both. Run under xvfb-run -a.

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
#include "bench/support/repeated_runs.hpp"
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
#include "runtime/elements/character.hpp"
#include "runtime/elements/dialogue.hpp"
#include "runtime/ingame/ingame.hpp"
#include "runtime/ingame/scene_calls.hpp"
#include "runtime/ingame/stage.hpp"
#include "runtime/runtime.hpp"
#include "runtime/scripting/scripting.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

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

void runtimeFrame() {
    ov::framebuffer->bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    _update();
}

// The characters of one case on stage for as long as it lives: defined,
// shown, placed at their slots and faded in; destroyed at the end, so that
// the stage is empty again for whichever case runs next.
class Stage {
public:
    explicit Stage(int count) {
        static constexpr const char* names[3] = {"Mira", "Mira Two", "Mira Three"};
        static constexpr int slots[4][3] = {{}, {1}, {0, 2}, {0, 1, 2}};
        if (!ovRuntime().ovCharacters.empty()) {
            std::fprintf(stderr, "frame bench: the stage is not empty before a case\n");
            std::abort();
        }
        std::string script;
        for (int i = 0; i < count; ++i) {
            const std::string var = "stage" + std::to_string(i);
            script += var + " = define('" + names[i] + "', 'chars/mira') " + var + ":move(" +
                      std::to_string(slots[count][i]) + ") " + var + ":show()\n";
            if (i == 1) script += var + ":look(0) " + var + ":expr('smug')\n";
            variables_.push_back(var);
        }
        ovRuntime().lua().doString(script);
        // At their slots at once (they would slide there over many frames),
        // then faded in: the alpha rises by 0.1 per frame.
        for (auto& [name, c] : ovRuntime().ovCharacters)
            if (c.puppet) c.puppet->transform.translation.x = stageSlot(c.position);
        for (int i = 0; i < 15; ++i) runtimeFrame();
        // llvmpipe queues the frames: they must not be finished in the first
        // timed one.
        glFinish();
        if (ovRuntime().ovCharacters.size() != static_cast<std::size_t>(count)) std::abort();
    }
    ~Stage() {
        std::string script;
        for (const std::string& var : variables_) script += var + ":destroy() " + var + " = nil\n";
        ovRuntime().lua().doString(script);
        if (!ovRuntime().ovCharacters.empty()) {
            std::fprintf(stderr, "frame bench: characters left on stage after a case\n");
            std::abort();
        }
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

private:
    std::vector<std::string> variables_;
};

template <int Characters>
void BM_RuntimeStage(benchmark::State& state) {
    setup();
    const Stage stage(Characters);
    runFrames(state, runtimeFrame);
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

// Real time and CPU time of all threads per frame of every case, over the
// repetitions.
class FrameReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            if (const auto c = run.counters.find("CPU_all_threads_ms"); c != run.counters.end())
                cpu[run.run_name.function_name].push_back(c->second.value);
        }
    }
    std::map<std::string, std::vector<double>> times, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    struct Case {
        const char* name;
        void (*function)(benchmark::State&);
        double target;  // largest ratio to the frame without characters; 0: none
    };
    const Case cases[] = {
        {"BM_Runtime", BM_RuntimeStage<0>, 0},
        {"BM_RuntimeOneCharacter", BM_RuntimeStage<1>, 1.5},
        {"BM_RuntimeTwoCharacters", BM_RuntimeStage<2>, 1.8},
        {"BM_RuntimeThreeCharacters", BM_RuntimeStage<3>, 0},
        {"BM_Floor", BM_Floor, 0},
    };
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, c.function)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "1")) return 1;
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Wall time per frame (what the player sees), then the CPU time of all
    // threads (which a loaded machine disturbs less).
    for (const auto* figures : {&reporter.times, &reporter.cpu}) {
        const bool wall = figures == &reporter.times;
        std::printf("\n%s per frame, median [range] over the repetitions:\n",
                    wall ? "wall time" : "CPU time of all threads");
        const auto none = figures->find("BM_Runtime");
        for (const Case& c : cases) {
            const auto t = figures->find(c.name);
            if (t == figures->end()) continue;
            const auto [low, high] = std::minmax_element(t->second.begin(), t->second.end());
            const double median = ovbench::median(t->second);
            std::printf("  %-26s %7.2f ms [%.2f-%.2f]", c.name, median, *low, *high);
            if (wall) std::printf(", %5.1f frames/s", 1000 / median);
            if (none != figures->end() && t != none && c.function != BM_Floor) {
                std::printf(", %.2fx the frame without characters", median / ovbench::median(none->second));
                if (c.target > 0 && wall) std::printf(" (target <= %.1fx)", c.target);
            }
            std::printf("\n");
        }
    }
    return 0;
}

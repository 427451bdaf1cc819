// Sprite batch costs, side by side in one run, in the game's setting: a
// 1280x720 window and the game framebuffer of 960x540 logical units, which is
// 1920x1080 pixels (checked at start):
//   Submit        - queueing 10,000 sprites (quad matrix, insets, vertices),
//                   rotated:1 every sprite turned, rotated:0 none
//   SubmitFlush   - the same plus the flush (buffer upload and draw call)
//   SubmitFinish  - the same, waiting for the rasteriser (glFinish)
//   RenderToFit   - one letterboxed frame: the 1920x1080 framebuffer drawn
//                   into the 1280x720 window, flushed and finished
//   MakeBackground - an engine texture made from 1920x1080 RGBA pixels with
//                   its mipmaps, finished (what every background change costs)
// The renderer (Mesa's llvmpipe) rasterises on threads of its own while the
// caller waits in glFinish: every benchmark that reaches the renderer reports
// wall time ("Time") and the CPU time of all threads of the process ("CPU").
// Queueing alone (Submit) is the main thread's work; the queue it leaves is
// emptied untimed into a one-pixel scissor, so the run takes seconds, not the
// minutes that blending 10,000 sprites per iteration would take on a
// software renderer. Run under xvfb-run -a; figures per iteration and sprite.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/gl_window.hpp"
#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/window.hpp"
#include "engine/render/batcher.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/texture.hpp"

namespace {

constexpr int spritesPerFrame = 10000;
constexpr int windowWidth = 1280, windowHeight = 720;
const svmath::vec2i logicalSize(960, 540);  // 1920x1080 pixels

struct Scene {
    std::shared_ptr<ov::Texture> texture;
    std::unique_ptr<ov::Framebuffer> framebuffer;
    std::vector<svmath::vec4> areas;
    std::vector<float> rotations;
};

Scene& scene() {
    static Scene* s = [] {
        ov::bench::openGameWindow(windowWidth, windowHeight);
        auto* sc = new Scene;
        sc->texture = std::make_shared<ov::Texture>(64, 64, 4, 4);
        sc->framebuffer = std::make_unique<ov::Framebuffer>(*ov::GameWindow, logicalSize);
        const svmath::vec2i real = sc->framebuffer->realSize();
        std::printf("window %dx%d pixels, framebuffer %dx%d logical = %dx%d pixels\n", ov::GameWindow->width(),
                    ov::GameWindow->height(), logicalSize.x, logicalSize.y, real.x, real.y);
        if (ov::GameWindow->width() != windowWidth || ov::GameWindow->height() != windowHeight ||
            real.x != 1920 || real.y != 1080) {
            std::fprintf(stderr, "the sizes are not the ones this benchmark reports\n");
            std::abort();
        }
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0, static_cast<float>(logicalSize.x)),
            y(0, static_cast<float>(logicalSize.y)), side(8, 64), turn(0, 6.28f);
        for (int i = 0; i < spritesPerFrame; ++i) {
            sc->areas.emplace_back(x(rng), y(rng), side(rng), side(rng));
            sc->rotations.push_back(turn(rng));
        }
        return sc;
    }();
    return *s;
}

void submit(Scene& s, bool rotated = true) {
    for (int i = 0; i < spritesPerFrame; ++i)
        ov::GameBatch->draw(s.texture, s.areas[i], ov::wholeSource, svmath::vec2(8, 8),
                            rotated ? s.rotations[i] : 0.0f, ov::SpriteFlip::None,
                            svmath::vec4(1, 1, 1, 0.5f));
}

// Empties the queue with (almost) no pixels to blend.
void discardQueue() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    ov::GameBatch->flush();
    glFinish();
    glDisable(GL_SCISSOR_TEST);
}

// Queueing only. Argument 1: every sprite rotated; 0: none (backgrounds,
// CGs and the speech box are never rotated: no sine or cosine).
void Submit(benchmark::State& state) {
    Scene& s = scene();
    s.framebuffer->bind();
    for (auto _ : state) {
        submit(s, state.range(0) != 0);
        state.PauseTiming();
        discardQueue();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * spritesPerFrame);
}

void SubmitFlush(benchmark::State& state) {
    Scene& s = scene();
    s.framebuffer->bind();
    for (auto _ : state) {
        submit(s);
        ov::GameBatch->flush();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * spritesPerFrame);
}

void SubmitFinish(benchmark::State& state) {
    Scene& s = scene();
    s.framebuffer->bind();
    for (auto _ : state) {
        submit(s);
        ov::GameBatch->flush();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * spritesPerFrame);
}

void RenderToFit(benchmark::State& state) {
    Scene& s = scene();
    s.framebuffer->unbind();
    for (auto _ : state) {
        s.framebuffer->renderToFit();  // queues the framebuffer's quad
        ov::GameBatch->flush();
        glFinish();
    }
}

void MakeBackground(benchmark::State& state) {
    scene();
    std::vector<std::uint8_t> pixels(std::size_t(1920) * 1080 * 4);
    std::mt19937 rng(11);
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(rng());
    for (auto _ : state) {
        ov::Texture texture(pixels, 1920, 1080, 4, 4);
        glFinish();
        benchmark::DoNotOptimize(texture.width());
    }
}

BENCHMARK(Submit)->ArgName("rotated")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitFlush)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitFinish)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderToFit)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MakeBackground)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Sprite batch costs, side by side in one run:
//   Submit        - queueing 10,000 sprites (quad matrix, insets, vertices),
//                   rotated:1 every sprite turned, rotated:0 none
//   SubmitFlush   - the same plus the flush (buffer upload and draw call)
//   SubmitFinish  - the same, waiting for the rasteriser (glFinish)
//   RenderToFit   - one letterboxed frame: 1920x1080 framebuffer into the window
// Run under xvfb-run -a; the figures are per iteration and per sprite.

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

struct Scene {
    std::shared_ptr<ov::Texture> texture;
    std::unique_ptr<ov::Framebuffer> framebuffer;
    std::vector<svmath::vec4> areas;
    std::vector<float> rotations;
};

Scene& scene() {
    static Scene* s = [] {
        ov::bench::openGameWindow();
        auto* sc = new Scene;
        sc->texture = std::make_shared<ov::Texture>(64, 64, 4, 4);
        sc->framebuffer = std::make_unique<ov::Framebuffer>(*ov::GameWindow, svmath::vec2i(960, 540));
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0, 960), y(0, 540), side(8, 64), turn(0, 6.28f);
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

// Queueing only. Argument 1: every sprite rotated; 0: none (backgrounds,
// CGs and the speech box are never rotated: no sine or cosine).
void Submit(benchmark::State& state) {
    Scene& s = scene();
    s.framebuffer->bind();
    for (auto _ : state) {
        submit(s, state.range(0) != 0);
        state.PauseTiming();
        ov::GameBatch->flush();
        glFinish();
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
        s.framebuffer->renderToFit();
        glFinish();
    }
}

BENCHMARK(Submit)->ArgName("rotated")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(SubmitFinish)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderToFit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Particle system costs per frame with 10,000 living particles, side by side:
//   Step         - the simulation alone (age, move, update callback,
//                  compaction, render records)
//   StepUpload   - the same plus the upload of the records (update())
//   ChurnStep    - the simulation with particles dying every frame and the
//                  pool refilled by a spawn (the compaction then sorts)
//   Frame        - update() and draw() into a 960x540 game framebuffer,
//                  waiting for the rasteriser (glFinish)
//   ChurnFrame   - as Frame, with the churn of ChurnStep
// Run under xvfb-run -a; the figures are per frame and per particle. The
// frame benchmarks count the CPU time of the whole process (the software
// rasteriser's threads included).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/gl_window.hpp"
#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "engine/core/window.hpp"
#include "engine/render/fbo.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/render.hpp"
#include "engine/render/texture/texture.hpp"

namespace {

constexpr std::uint64_t particles = ov::ParticlePool::capacity;

struct Scene {
    std::shared_ptr<ov::Texture> texture;
    std::unique_ptr<ov::Framebuffer> framebuffer;
    std::mt19937 rng{7};
};

Scene& scene() {
    static Scene* s = [] {
        ov::bench::openGameWindow();
        auto* sc = new Scene;
        std::vector<std::uint8_t> px(16 * 16 * 4, 200);
        sc->texture = std::make_shared<ov::Texture>(px, 16, 16, 4, 4);
        sc->framebuffer = std::make_unique<ov::Framebuffer>(*ov::GameWindow, svmath::vec2i(960, 540));
        return sc;
    }();
    return *s;
}

// Particles scattered over the target, drifting and falling a little.
std::unique_ptr<ov::ParticleSystem> makeSystem(Scene& s, float minLifetime, float maxLifetime) {
    auto spawn = [&s, minLifetime, maxLifetime](ov::Particle& p) {
        std::uniform_real_distribution<float> x(0, 960), y(0, 540), v(-1, 1), life(minLifetime, maxLifetime);
        p.position = svmath::vec2(x(s.rng), y(s.rng));
        p.velocity = svmath::vec2(v(s.rng), v(s.rng));
        p.color = svmath::vec4(1, 0.5f, 0.25f, 0.5f);
        p.lifetime = life(s.rng);
    };
    auto update = [](ov::Particle& p) {
        p.velocity.y += 0.01f;
        p.scale = 0.5f + std::min(p.lifetime, 1.0f);  // 8 to 24 px, shrinking
    };
    auto system = std::make_unique<ov::ParticleSystem>(s.texture, spawn, update);
    system->spawn(svmath::vec2(0, 0), particles);
    return system;
}

void Step(benchmark::State& state) {
    Scene& s = scene();
    auto system = makeSystem(s, 1e6f, 1e6f);  // nobody dies
    for (auto _ : state) system->stepParticles();
    if (system->alive() != particles) state.SkipWithError("particles died");
    state.SetItemsProcessed(state.iterations() * particles);
}

void ChurnStep(benchmark::State& state) {
    Scene& s = scene();
    auto system = makeSystem(s, 0.1f, 1.0f);
    std::uint64_t spawned = 0;
    for (auto _ : state) {
        system->stepParticles();
        spawned += particles - system->alive();
        system->spawnParticles(svmath::vec2(0, 0), particles - system->alive());
    }
    state.SetItemsProcessed(state.iterations() * particles);
    state.counters["respawned/frame"] = static_cast<double>(spawned) / static_cast<double>(state.iterations());
}

void StepUpload(benchmark::State& state) {
    Scene& s = scene();
    auto system = makeSystem(s, 1e6f, 1e6f);
    for (auto _ : state) system->update();
    glFinish();
    state.SetItemsProcessed(state.iterations() * particles);
}

void runFrames(benchmark::State& state, ov::ParticleSystem& system, bool refill) {
    Scene& s = scene();
    s.framebuffer->bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::uint64_t spawned = 0;
    for (auto _ : state) {
        system.update();
        if (refill) {
            spawned += particles - system.alive();
            system.spawn(svmath::vec2(0, 0), particles - system.alive());
        }
        system.draw();
        glFinish();
    }
    s.framebuffer->unbind();
    state.SetItemsProcessed(state.iterations() * particles);
    if (refill) state.counters["respawned/frame"] = static_cast<double>(spawned) / static_cast<double>(state.iterations());
}

void Frame(benchmark::State& state) {
    auto system = makeSystem(scene(), 1e6f, 1e6f);
    runFrames(state, *system, false);
}

void ChurnFrame(benchmark::State& state) {
    auto system = makeSystem(scene(), 0.1f, 1.0f);
    runFrames(state, *system, true);
}

BENCHMARK(Step)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChurnStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(Frame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ChurnFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

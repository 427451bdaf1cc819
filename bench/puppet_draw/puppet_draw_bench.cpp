// The per-frame cost of drawables, 500 drawables of 100 vertices (a 10 by 10
// grid, 162 triangles) each, one frame per iteration:
//   Push              - beginUpdate, one pushed deformation per drawable,
//                       update (its two deformation uploads)
//   SceneOnly         - svBeginScene/svEndScene and glFinish: clearing the
//                       three 1920x1080 layers, nothing drawn
//   Draw              - the scene calls and the draws alone
//   PushDraw          - Push inside svBeginScene/svEndScene, plus a draw
//                       of every mesh with the part program (textures,
//                       positions, uvs, deformation), as a part draws
//   PushDrawFinish    - the same, waiting for the rasteriser (glFinish)
// With OV_BENCH_NO_ANISOTROPY set the texture samples without anisotropic
// filtering (puppet textures default to half the context's maximum).
// Push, Draw and PushDraw count the calling thread's CPU time (the library
// and the driver's work on that thread); SceneOnly and PushDrawFinish count
// every thread of the process (llvmpipe rasterises on threads of its own)
// and report wall time. "per_vertex" is per deformed vertex (50,000 a frame).
// Run under xvfb-run -a.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/gl_context.hpp"
#include "bind/gl.hpp"
#include "bind/sdl2.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/shader.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/suvela2d.hpp"

namespace {

constexpr int kDrawables = 500;
constexpr int kGrid = 10;  // vertices per side
constexpr int kVertices = kGrid * kGrid;
constexpr int kWidth = 1920, kHeight = 1080;

class BenchDrawable : public sv::Drawable {
public:
    using Drawable::Drawable;
    void renderMask(bool) override {}
    GLuint uvBuffer = 0;
};

struct Scene {
    std::vector<std::unique_ptr<BenchDrawable>> drawables;
    std::vector<sv::Deformation> deformations;
    std::unique_ptr<sv::Shader> shader;
    std::unique_ptr<sv::Texture> texture;
    std::int32_t mvp = -1, offset = -1, opacity = -1, multColor = -1, screenColor = -1;
};

sv::MeshData gridMesh(float x, float y) {
    sv::MeshData m;
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            m.add(svmath::vec2(x + c * 6.0f, y + r * 6.0f),
                  svmath::vec2(c / float(kGrid - 1), r / float(kGrid - 1)));
    for (int r = 0; r + 1 < kGrid; ++r)
        for (int c = 0; c + 1 < kGrid; ++c) {
            const auto i = static_cast<std::uint16_t>(r * kGrid + c);
            m.indices.insert(m.indices.end(), {i, static_cast<std::uint16_t>(i + 1),
                                               static_cast<std::uint16_t>(i + kGrid),
                                               static_cast<std::uint16_t>(i + 1),
                                               static_cast<std::uint16_t>(i + kGrid + 1),
                                               static_cast<std::uint16_t>(i + kGrid)});
        }
    return m;
}

Scene& scene() {
    static Scene* s = [] {
        ovbench::openHiddenCoreContext(3, 1);
        sv::svInit([] { return 0.0; });
        sv::svSetViewport(kWidth, kHeight);

        auto* sc = new Scene;
        sc->shader = std::make_unique<sv::Shader>(sv::partVertexSource, sv::partFragmentSource);
        sc->shader->use();
        sc->shader->setUniform(sc->shader->getUniformLocation("albedo"), 0);
        sc->shader->setUniform(sc->shader->getUniformLocation("emissive"), 1);
        sc->shader->setUniform(sc->shader->getUniformLocation("bumpmap"), 2);
        sc->mvp = sc->shader->getUniformLocation("mvp");
        sc->offset = sc->shader->getUniformLocation("offset");
        sc->opacity = sc->shader->getUniformLocation("opacity");
        sc->multColor = sc->shader->getUniformLocation("multColor");
        sc->screenColor = sc->shader->getUniformLocation("screenColor");
        std::vector<std::uint8_t> pixels(64 * 64 * 4, 128);
        sc->texture = std::make_unique<sv::Texture>(pixels, 64, 64, 4, 4);
        if (std::getenv("OV_BENCH_NO_ANISOTROPY")) sc->texture->setAnisotropy(1.0f);
        for (int i = 0; i < kDrawables; ++i) {
            const float x = -900.0f + static_cast<float>((i * 37) % 1800);
            const float y = -500.0f + static_cast<float>((i * 53) % 1000);
            auto d = sv::svMakeNode<BenchDrawable>(gridMesh(x, y));
            glGenBuffers(1, &d->uvBuffer);
            glBindBuffer(GL_ARRAY_BUFFER, d->uvBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d->data.uvs.size() * sizeof(svmath::vec2)),
                         d->data.uvs.data(), GL_STATIC_DRAW);
            sc->drawables.push_back(std::move(d));
            std::vector<svmath::vec2> deltas(kVertices);
            for (int v = 0; v < kVertices; ++v) deltas[v] = svmath::vec2(0.01f * v, -0.02f * (i % 7));
            sc->deformations.emplace_back(std::move(deltas));
        }
        return sc;
    }();
    return *s;
}

void pushAndUpload(Scene& s) {
    for (std::size_t i = 0; i < s.drawables.size(); ++i) {
        BenchDrawable& d = *s.drawables[i];
        d.beginUpdate();
        d.deformationStack.push(s.deformations[i]);
        d.update();
    }
}

void drawAll(Scene& s) {
    sv::svcDrawableBindVAO();
    s.shader->use();
    s.shader->setUniform(s.opacity, 1.0f);
    s.shader->setUniform(s.multColor, svmath::vec3(1, 1, 1));
    s.shader->setUniform(s.screenColor, svmath::vec3(0, 0, 0));
    s.texture->bind(0);
    s.texture->bind(1);
    s.texture->bind(2);
    const svmath::mat4 camera = sv::svCameraMatrix();
    for (auto& dp : s.drawables) {
        BenchDrawable& d = *dp;
        s.shader->setUniform(s.offset, d.data.origin);
        s.shader->setUniform(s.mvp, camera * d.getDynamicMatrix());
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, d.uvBuffer);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, d.deformBuffer);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        d.bindIndex();
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(2);
    }
}

void countVertices(benchmark::State& state) {
    state.counters["per_vertex"] =
        benchmark::Counter(kDrawables * kVertices, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void Push(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) pushAndUpload(s);
    glFinish();
    countVertices(state);
}

void frame(Scene& s, bool finish) {
    pushAndUpload(s);
    sv::svBeginScene();
    drawAll(s);
    sv::svEndScene();
    if (finish) glFinish();
}

// The scene calls alone: the three layers cleared, nothing drawn.
void SceneOnly(benchmark::State& state) {
    scene();
    for (auto _ : state) {
        sv::svBeginScene();
        sv::svEndScene();
        glFinish();
    }
}

// The scene and the draws alone (deformations pushed once, before).
void Draw(benchmark::State& state) {
    Scene& s = scene();
    pushAndUpload(s);
    for (auto _ : state) {
        sv::svBeginScene();
        drawAll(s);
        sv::svEndScene();
    }
    glFinish();
    countVertices(state);
}

void PushDraw(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) frame(s, false);
    glFinish();
    countVertices(state);
}

void PushDrawFinish(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) frame(s, true);
    countVertices(state);
}

// Main-thread CPU time: the library's own work and the driver's work on the
// calling thread (llvmpipe transforms vertices there).
BENCHMARK(Push)->Unit(benchmark::kMillisecond);
BENCHMARK(Draw)->Unit(benchmark::kMillisecond);
BENCHMARK(PushDraw)->Unit(benchmark::kMillisecond);
// Whole frames: CPU time of every thread of the process, and wall time.
BENCHMARK(SceneOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(PushDrawFinish)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

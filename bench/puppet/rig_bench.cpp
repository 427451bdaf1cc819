// One frame of a generated rig: 200 parts of 100 vertices and 30 parameters,
// each with deformation bindings on 20 parts (600 bindings, 3 per part).
//
// BM_RigPuppetUpdate: Puppet.update (transform, parameters, bindings
// interpolating and pushing their deformations, the node tree's update with
// each part's summed deformation checked and uploaded).
// BM_RigPlainLoop (the floor): the same deformation arithmetic written as a
// plain loop over the same arrays: per part the sum zeroed, per binding the
// cell located and its two keypoint arrays interpolated and added in.
// Both produce the same 200 x 100 summed offsets (checked at start).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/puppet/gl_context.hpp"
#include "bench/puppet/ratios.hpp"
#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace {

using svmath::vec2;
using svmath::vec2u;

constexpr int kParts = 200, kVertices = 100, kParameters = 30, kBoundParts = 20;

using RigPart = sv::Part;  // untextured: the frame's work does not touch textures

sv::MeshData grid10() {
    return sv::MeshData::createQuadMesh(svmath::vec2i(90, 90), svmath::vec4(0, 0, 1, 1), svmath::vec2i(9, 9),
                                        svmath::vec2i(0, 0));
}

struct Rig {
    sv::Puppet puppet;
    std::vector<RigPart*> parts;

    Rig() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
        for (int i = 0; i < kParts; ++i) {
            auto* p = sv::svMakeChild<RigPart>(*puppet.root(), grid10(), std::span<const std::shared_ptr<sv::Texture>>(), 0);
            if (p->data.vertices.size() != kVertices) std::abort();
            parts.push_back(p);
        }
        for (int k = 0; k < kParameters; ++k) {
            auto param = std::make_shared<sv::Parameter>("P" + std::to_string(k), false);
            param->axisPoints[0] = {0.0f, 0.5f, 1.0f};
            param->min = vec2(-1, -1);
            for (int j = 0; j < kBoundParts; ++j) {
                RigPart* part = parts[static_cast<std::size_t>((k * 7 + j * 10) % kParts)];
                auto* b = static_cast<sv::DeformationParameterBinding*>(
                    param->addBinding(param->createBinding(part, "deform", false)));
                for (std::uint32_t x = 0; x < 3; ++x) {
                    std::vector<vec2> d(kVertices);
                    for (vec2& v : d) v = x == 1 ? vec2(0, 0) : vec2(offset(random), offset(random));
                    b->update(vec2u(x, 0), d);
                }
            }
            puppet.parameters.push_back(param);
        }
    }

    void setValues(int frame) {
        for (int k = 0; k < kParameters; ++k)
            puppet.parameters[static_cast<std::size_t>(k)]->value = vec2(std::sin(0.05f * float(frame + 11 * k)), 0);
    }
};

Rig& rig() {
    static Rig* r = [] {
        sv::bench::ensureContext();
        return new Rig();
    }();
    return *r;
}

// The floor's own data: the same keypoint arrays, flat, and the sums.
struct Floor {
    struct Binding {
        const sv::Parameter* param;
        std::size_t part;
        const std::vector<sv::Deformation>* column[3];
    };
    std::vector<Binding> bindings;
    std::vector<std::vector<vec2>> sums;

    explicit Floor(Rig& r) : sums(kParts, std::vector<vec2>(kVertices)) {
        for (const auto& p : r.puppet.parameters)
            for (const auto& b : p->bindings) {
                auto* d = static_cast<sv::DeformationParameterBinding*>(b.get());
                std::size_t part = 0;
                while (r.parts[part] != d->getNode()) ++part;
                bindings.push_back({p.get(), part, {&d->values[0], &d->values[1], &d->values[2]}});
            }
    }

    void frame() {
        for (auto& s : sums) std::fill(s.begin(), s.end(), vec2(0, 0));
        for (const Binding& b : bindings) {
            const std::vector<float>& xs = b.param->axisPoints[0];
            const vec2 n = b.param->mapValue(b.param->value);
            std::size_t i = 0;
            while (i < xs.size() - 2 && !(n.x < xs[i + 1])) ++i;
            const float t = (n.x - xs[i]) / (xs[i + 1] - xs[i]);
            const vec2* a = (*b.column[i])[0].vertexDeltas.data();
            const vec2* c = (*b.column[i + 1])[0].vertexDeltas.data();
            vec2* out = sums[b.part].data();
            const float u = 1.0f - t;  // lerp(a, c, t) = a * (1 - t) + c * t
            for (int v = 0; v < kVertices; ++v) {
                out[v].x += a[v].x * u + c[v].x * t;
                out[v].y += a[v].y * u + c[v].y * t;
            }
        }
    }
};

// The two sides agree before anything is timed.
void checkSameResult(Rig& r, Floor& f) {
    r.setValues(3);
    r.puppet.update();
    f.frame();
    for (int p = 0; p < kParts; ++p)
        for (int v = 0; v < kVertices; ++v) {
            const vec2 a = r.parts[std::size_t(p)]->deformation[std::size_t(v)];
            const vec2 b = f.sums[std::size_t(p)][std::size_t(v)];
            if (!(std::fabs(a.x - b.x) <= 1e-4f) || !(std::fabs(a.y - b.y) <= 1e-4f)) {
                std::fprintf(stderr, "rig bench: the plain loop differs from Puppet.update at part %d vertex %d\n", p, v);
                std::abort();
            }
        }
}

void BM_RigPuppetUpdate(benchmark::State& state) {
    Rig& r = rig();
    int frame = 0;
    for (auto _ : state) {
        r.setValues(frame++);
        r.puppet.update();
        benchmark::DoNotOptimize(r.parts[0]->deformation.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RigPuppetUpdate)->Unit(benchmark::kMicrosecond);

void BM_RigPlainLoop(benchmark::State& state) {
    Rig& r = rig();
    Floor f(r);
    checkSameResult(r, f);
    int frame = 0;
    for (auto _ : state) {
        r.setValues(frame++);
        f.frame();
        benchmark::DoNotOptimize(f.sums[0].data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RigPlainLoop)->Unit(benchmark::kMicrosecond);

const bool registered = sv::bench::addRatio("BM_RigPuppetUpdate", "BM_RigPlainLoop", 3.0);

}  // namespace

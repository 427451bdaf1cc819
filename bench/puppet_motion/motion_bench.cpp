// One frame of a puppet that moves by itself: 20 SimplePhysics pendulums
// (alternately rigid and spring) each driving a parameter, a physics
// automation of 8 nodes over 8 parameters, a sine automation on the mesh
// group's parameter, and a mesh group of 162 triangles deforming 20 children
// of 100 vertices each (non-dynamic).
//
// BM_MotionPuppetUpdate: Puppet.update with the library clock advanced by
// 1/60 s per frame (so each driver integrates two 0.01 s steps per frame).
// BM_MotionPuppetUpdateDynamic: the same with the group in dynamic mode.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/puppet/gl_context.hpp"
#include "suvela2d/core/automation/phys.hpp"
#include "suvela2d/core/automation/sine.hpp"
#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace {

using svmath::vec2;
using svmath::vec2u;
using svmath::vec3;

constexpr int kDrivers = 20, kChainNodes = 8, kChildren = 20;

class RigPart : public sv::Drawable {
public:
    explicit RigPart(sv::MeshData m) : Drawable(std::move(m)) {}
    void renderMask(bool) override {}
};

sv::MeshData grid(int size, int cuts) {
    return sv::MeshData::createQuadMesh(svmath::vec2i(size, size), svmath::vec4(0, 0, 1, 1), svmath::vec2i(cuts, cuts),
                                        svmath::vec2i(0, 0));
}

double& benchClock() {
    static double now = 0;
    return now;
}

std::shared_ptr<sv::Parameter> addParameter(sv::Puppet& puppet, const std::string& name, bool vec2d) {
    auto p = std::make_shared<sv::Parameter>(name, vec2d);
    p->min = vec2(-1, -1);
    p->max = vec2(1, 1);
    puppet.parameters.push_back(p);
    return p;
}

struct MotionRig {
    sv::Puppet puppet;
    sv::MeshGroup* group = nullptr;
    std::vector<RigPart*> children;

    MotionRig() {
        sv::Node* root = puppet.root();
        // The lattice: a 9 by 9 grid of quads (162 triangles) over 300 x 300.
        auto g = sv::svMakeNode<sv::MeshGroup>(grid(300, 9));
        group = root->addChild(std::move(g));
        for (int i = 0; i < kChildren; ++i) {
            auto* c = group->addChild(sv::svMakeNode<RigPart>(grid(90, 9)));
            if (c->data.vertices.size() != 100) std::abort();
            c->nodeTransform.translation = vec3(float(-100 + (i % 5) * 50), float(-100 + (i / 5) * 50), 0);
            c->transformChanged();
            children.push_back(c);
        }
        // The group's parameter bends the lattice.
        auto bend = addParameter(puppet, "Bend", false);
        auto* b = static_cast<sv::DeformationParameterBinding*>(bend->addBinding(bend->createBinding(group, "deform", false)));
        std::vector<vec2> zero(group->data.vertices.size(), vec2(0, 0)), bent = zero;
        for (std::size_t v = 0; v < bent.size(); ++v) bent[v] = vec2(std::sin(float(v)) * 6.0f, std::cos(float(v)) * 4.0f);
        b->update(vec2u(0, 0), bent);
        b->update(vec2u(1, 0), zero);

        auto sine = std::make_unique<sv::SineAutomation>(puppet);
        sv::AutomationBinding sb;
        sb.paramName = "Bend";
        sb.range = vec2(-1, 1);
        sine->bind(sb);
        puppet.automation.push_back(std::move(sine));

        // The physics automation's chain over eight parameters.
        auto chain = std::make_unique<sv::PhysicsAutomation>(puppet);
        for (int i = 0; i < kChainNodes; ++i) {
            addParameter(puppet, "Chain" + std::to_string(i), false);
            sv::AutomationBinding cb;
            cb.paramName = "Chain" + std::to_string(i);
            cb.range = vec2(-1, 1);
            chain->bind(cb);
        }
        puppet.automation.push_back(std::move(chain));

        // The drivers, each hanging from a place of its own and moving a 2D parameter.
        std::vector<sv::SimplePhysics*> drivers;
        for (int i = 0; i < kDrivers; ++i) {
            auto* sp = sv::svMakeChild<sv::SimplePhysics>(*root);
            sp->nodeTransform.translation = vec3(float(i * 20), 0, 0);
            sp->transformChanged();
            auto p = addParameter(puppet, "Hair" + std::to_string(i), true);
            sp->param(p.get());
            sp->modelType(i % 2 ? sv::PhysicsModel::SpringPendulum : sv::PhysicsModel::Pendulum);
            drivers.push_back(sp);
        }
        for (const auto& a : puppet.automation) a->finalize(puppet);
        puppet.rescanNodes();
        if (puppet.getDrivers().size() != kDrivers || puppet.getParameterDrivers().size() != kDrivers) std::abort();
    }

    void frame(int n) {
        benchClock() += 1.0 / 60.0;
        sv::svUpdate();
        // The puppet sways, so the pendulums keep swinging.
        puppet.root()->nodeTransform.translation.x = 40.0f * std::sin(0.05f * float(n));
        puppet.root()->transformChanged();
        puppet.update();
    }
};

MotionRig& rig() {
    static MotionRig* r = [] {
        sv::bench::ensureContext();
        sv::svSetTimingFunc([] { return benchClock(); });
        sv::svUpdate();
        return new MotionRig();
    }();
    return *r;
}

void runFrames(benchmark::State& state, bool dynamic) {
    MotionRig& r = rig();
    r.group->switchMode(dynamic);
    int frame = 0;
    for (int i = 0; i < 5; ++i) r.frame(frame++);  // caches built, filters installed
    for (auto _ : state) {
        r.frame(frame++);
        benchmark::DoNotOptimize(r.children[0]->deformation.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MotionPuppetUpdate(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_MotionPuppetUpdate)->Unit(benchmark::kMicrosecond);

void BM_MotionPuppetUpdateDynamic(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_MotionPuppetUpdateDynamic)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of a 2,000-node tree against its floor, in the same run:
//   TreeMoving: the top node moves (its x alternates between 0 and 1, so every
//         world matrix of the tree changes), then beginUpdate on the top node,
//         transformChanged (as the puppet does every frame after its
//         parameters), update, and the world transform of every node;
//   TreeStill: the same frame without the move (the pose of a puppet whose
//         parameters rest: the world values are kept, not multiplied again);
//   Flat: the moving frame's 2,000 world matrices as products parent world *
//         local in a flat array walked in tree order (the local matrices
//         precomputed, the top's alternating like the tree's).
// TreeMoving and Flat produce the same matrices, bit for bit (checked before
// timing). The ratios printed at the end are the tree's times divided by the
// flat loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/repeated_runs.hpp"
#include "suvela2d/core/nodes/node.hpp"

namespace {

using sv::Node;
using svmath::mat4;

constexpr int kNodes = 2000;

struct Scene {
    std::unique_ptr<Node> top;
    std::vector<Node*> nodes;         // tree pre-order
    std::vector<int> parentOf;        // index into nodes, -1 for the top
    std::vector<mat4> local, world;   // the flat loop's input and output
    mat4 topLocal[2];                 // the top's local matrix at x = 0 and x = 1
    int frame = 0;
};

void collect(Node& n, int parent, Scene& s) {
    const int me = static_cast<int>(s.nodes.size());
    s.nodes.push_back(&n);
    s.parentOf.push_back(parent);
    for (const auto& c : n.children()) collect(*c, me, s);
}

Scene& scene() {
    static Scene s = [] {
        Scene s;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-200.0f, 200.0f), turn(-0.5f, 0.5f), size(0.8f, 1.25f);
        // The shape first (each node's parent among the nodes before it: a
        // bushy tree), then the nodes made in tree pre-order, the order in
        // which a puppet file's reader makes them.
        std::vector<std::vector<int>> kids(kNodes);
        for (int i = 1; i < kNodes; ++i) kids[std::uniform_int_distribution<int>(0, i - 1)(rng)].push_back(i);
        s.top = std::make_unique<Node>();
        const auto grow = [&](auto& self, Node& n, int shape) -> void {
            for (const int k : kids[static_cast<std::size_t>(shape)]) {
                Node* c = sv::svMakeChild<Node>(n);
                c->nodeTransform.translation = svmath::vec3(pos(rng), pos(rng), 0.0f);
                c->nodeTransform.rotation = svmath::vec3(0.0f, 0.0f, turn(rng));
                c->nodeTransform.scale = svmath::vec2(size(rng), size(rng));
                self(self, *c, k);
            }
        };
        grow(grow, *s.top, 0);
        collect(*s.top, -1, s);
        for (Node* n : s.nodes) s.local.push_back(n->transformLocal().matrix());
        s.topLocal[0] = s.local[0];
        s.top->nodeTransform.translation.x = 1.0f;
        s.topLocal[1] = s.top->transformLocal().matrix();
        s.top->nodeTransform.translation.x = 0.0f;
        s.world.resize(s.nodes.size());
        return s;
    }();
    return s;
}

float treeFrame(Scene& s, bool move) {
    if (move) s.top->nodeTransform.translation.x = static_cast<float>(++s.frame & 1);
    s.top->beginUpdate();
    s.top->transformChanged();
    s.top->update();
    float sum = 0.0f;
    for (Node* n : s.nodes) sum += n->worldTransform().matrix()[0][3];
    return sum;
}

float flatFrame(Scene& s) {
    s.local[0] = s.topLocal[++s.frame & 1];
    float sum = 0.0f;
    for (std::size_t i = 0; i < s.local.size(); ++i) {
        const int p = s.parentOf[i];
        s.world[i] = p < 0 ? s.local[i] : s.world[static_cast<std::size_t>(p)] * s.local[i];
        sum += s.world[i][0][3];
    }
    return sum;
}

void BM_TreeMoving(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(treeFrame(s, true));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_TreeStill(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) benchmark::DoNotOptimize(treeFrame(s, false));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_FlatMatrices(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        benchmark::DoNotOptimize(flatFrame(s));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(BM_TreeMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlatMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "0.2")) return 1;

    Scene& s = scene();
    std::size_t same = 0, compared = 0;
    int deepest = 0;
    for (int round = 0; round < 2; ++round) {  // both positions of the top
        s.frame = round;
        treeFrame(s, true);
        s.frame = round;
        flatFrame(s);
        for (std::size_t i = 0; i < s.nodes.size(); ++i, ++compared) {
            same += std::memcmp(s.nodes[i]->transform().matrix().ptr(), s.world[i].ptr(), sizeof(mat4)) == 0;
            deepest = std::max(deepest, s.nodes[i]->depth());
        }
    }
    std::printf("%d nodes, %d deep; world matrices bit for bit those of the flat loop over two frames: %zu of %zu\n", kNodes,
                deepest, same, compared);

    ovbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto flat = reporter.times.find("BM_FlatMatrices");
    if (flat == reporter.times.end()) return 0;
    const double f = ovbench::median(flat->second);
    std::printf("\nmedian CPU time per frame: flat loop %.2f us\n", f);
    for (const char* name : {"BM_TreeMoving", "BM_TreeStill"})
        if (const auto tree = reporter.times.find(name); tree != reporter.times.end()) {
            const double t = ovbench::median(tree->second);
            std::printf("%-14s %.2f us; tree / flat = %.2f (target <= 3)\n", name + 3, t, t / f);
        }
    return 0;
}

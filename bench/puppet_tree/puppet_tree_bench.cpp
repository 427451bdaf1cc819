// One frame of a puppet tree against its floor, in the same run, at 1,000 to
// 16,000 nodes:
//   TreeMoving: the top node moves (its x alternates between 0 and 1, so every
//         world matrix of the tree changes), then beginUpdate on the top node,
//         transformChanged (as the puppet does every frame after its
//         parameters), update, and the world transform of every node;
//   TreeStill (2,000 nodes): the same frame without the move (the pose of a
//         puppet whose parameters rest: the world values are kept, not
//         multiplied again);
//   Floor: the moving frame's world matrices as products parent world * local
//         in a flat array walked in tree order (the local matrices
//         precomputed, the top's alternating like the tree's), each product
//         written with SSE: the rows of the result from broadcasts of the
//         parent's elements times the local rows, summed from +0 in the order
//         of the plain product, so the bits are those of svmath's operator*.
// Before timing, at every size and over both positions of the top, the floor's
// matrices are checked against svmath's plain product and the tree's against
// the floor's, bit for bit. The table printed at the end gives the median CPU
// time per node of the tree and the floor at each size, and the tree's time
// divided by the floor's (ranges over the repetitions, paired in order).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/repeated_runs.hpp"
#include "suvela2d/core/nodes/node.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using sv::Node;
using svmath::mat4;

constexpr int kSizes[] = {1000, 2000, 4000, 8000, 16000};
constexpr int kStillSize = 2000;

struct Scene {
    std::unique_ptr<Node> top;
    std::vector<Node*> nodes;         // tree pre-order
    std::vector<int> parentOf;        // index into nodes, -1 for the top
    std::vector<mat4> local, world;   // the floor's input and output
    mat4 topLocal[2];                 // the top's local matrix at x = 0 and x = 1
    int frame = 0;
};

void collect(Node& n, int parent, Scene& s) {
    const int me = static_cast<int>(s.nodes.size());
    s.nodes.push_back(&n);
    s.parentOf.push_back(parent);
    for (const auto& c : n.children()) collect(*c, me, s);
}

std::unique_ptr<Scene> makeScene(int count) {
    auto s = std::make_unique<Scene>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f), turn(-0.5f, 0.5f), size(0.8f, 1.25f);
    // The shape first (each node's parent among the nodes before it: a bushy
    // tree), then the nodes made in tree pre-order, the order in which a
    // puppet file's reader makes them.
    std::vector<std::vector<int>> kids(static_cast<std::size_t>(count));
    for (int i = 1; i < count; ++i)
        kids[static_cast<std::size_t>(std::uniform_int_distribution<int>(0, i - 1)(rng))].push_back(i);
    s->top = std::make_unique<Node>();
    const auto grow = [&](auto& self, Node& n, int shape) -> void {
        for (const int k : kids[static_cast<std::size_t>(shape)]) {
            Node* c = sv::svMakeChild<Node>(n);
            c->nodeTransform.translation = svmath::vec3(pos(rng), pos(rng), 0.0f);
            c->nodeTransform.rotation = svmath::vec3(0.0f, 0.0f, turn(rng));
            c->nodeTransform.scale = svmath::vec2(size(rng), size(rng));
            self(self, *c, k);
        }
    };
    grow(grow, *s->top, 0);
    collect(*s->top, -1, *s);
    for (Node* n : s->nodes) s->local.push_back(n->transformLocal().matrix());
    s->topLocal[0] = s->local[0];
    s->top->nodeTransform.translation.x = 1.0f;
    s->topLocal[1] = s->top->transformLocal().matrix();
    s->top->nodeTransform.translation.x = 0.0f;
    s->world.resize(s->nodes.size());
    return s;
}

// Every scene made before any timing, smallest first, so that each tree's
// nodes lie together in the order they were made.
std::map<int, std::unique_ptr<Scene>>& scenes() {
    static std::map<int, std::unique_ptr<Scene>> all = [] {
        std::map<int, std::unique_ptr<Scene>> m;
        for (const int n : kSizes) m[n] = makeScene(n);
        return m;
    }();
    return all;
}

Scene& scene(int count) { return *scenes().at(count); }

float treeFrame(Scene& s, bool move) {
    if (move) s.top->nodeTransform.translation.x = static_cast<float>(++s.frame & 1);
    s.top->beginUpdate();
    s.top->transformChanged();
    s.top->update();
    float sum = 0.0f;
    for (Node* n : s.nodes) sum += n->worldTransform().matrix()[0][3];
    return sum;
}

// out = p * l, bit for bit svmath's product: row i of the result is
// (((0 + p[i][0] * l row 0) + p[i][1] * l row 1) + ...) on four lanes.
[[gnu::always_inline]] inline void productSse(const mat4& p, const mat4& l, mat4& out) {
#if defined(__SSE2__)
    const float* pm = p.ptr();
    const float* lm = l.ptr();
    const __m128 l0 = _mm_loadu_ps(lm), l1 = _mm_loadu_ps(lm + 4), l2 = _mm_loadu_ps(lm + 8), l3 = _mm_loadu_ps(lm + 12);
    const __m128 zero = _mm_setzero_ps();
    float* om = out.ptr();
    for (int i = 0; i < 4; ++i) {
        const float* pi = pm + 4 * i;
        __m128 r = _mm_add_ps(zero, _mm_mul_ps(_mm_set1_ps(pi[0]), l0));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(pi[1]), l1));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(pi[2]), l2));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(pi[3]), l3));
        _mm_storeu_ps(om + 4 * i, r);
    }
#else
    out = p * l;
#endif
}

template <bool kPlain>
float floorFrame(Scene& s) {
    s.local[0] = s.topLocal[++s.frame & 1];
    float sum = 0.0f;
    for (std::size_t i = 0; i < s.local.size(); ++i) {
        const int p = s.parentOf[i];
        if (p < 0)
            s.world[i] = s.local[i];
        else if constexpr (kPlain)
            s.world[i] = s.world[static_cast<std::size_t>(p)] * s.local[i];
        else
            productSse(s.world[static_cast<std::size_t>(p)], s.local[i], s.world[i]);
        sum += s.world[i][0][3];
    }
    return sum;
}

void treeMoving(benchmark::State& state, int count) {
    Scene& s = scene(count);
    for (auto _ : state) benchmark::DoNotOptimize(treeFrame(s, true));
    state.SetItemsProcessed(state.iterations() * count);
}

void treeStill(benchmark::State& state, int count) {
    Scene& s = scene(count);
    for (auto _ : state) benchmark::DoNotOptimize(treeFrame(s, false));
    state.SetItemsProcessed(state.iterations() * count);
}

void floorOnly(benchmark::State& state, int count) {
    Scene& s = scene(count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(floorFrame<false>(s));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// "BM_Floor_2000": one name per size, so that the ratio reporter keeps each
// size's times apart.
std::string nameOf(const char* what, int count) { return std::string("BM_") + what + "_" + std::to_string(count); }

void registerAll() {
    for (const int n : kSizes) {
        benchmark::RegisterBenchmark(nameOf("TreeMoving", n).c_str(), treeMoving, n)->Unit(benchmark::kMicrosecond);
        if (n == kStillSize)
            benchmark::RegisterBenchmark(nameOf("TreeStill", n).c_str(), treeStill, n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(nameOf("Floor", n).c_str(), floorOnly, n)->Unit(benchmark::kMicrosecond);
    }
}

const std::vector<double>* timesOf(const ovbench::RatioReporter& reporter, const char* what, int count) {
    const auto it = reporter.times.find(nameOf(what, count));
    return it == reporter.times.end() ? nullptr : &it->second;
}

// Checks one scene over both positions of the top: the floor against the
// plain product, the tree against the floor. Prints the counts; false when
// any matrix differs.
bool checkScene(int count) {
    Scene& s = scene(count);
    std::size_t plainSame = 0, treeSame = 0, compared = 0;
    int deepest = 0;
    std::vector<mat4> plain;
    for (int round = 0; round < 2; ++round) {
        s.frame = round;
        floorFrame<true>(s);
        plain = s.world;
        s.frame = round;
        floorFrame<false>(s);
        s.frame = round;
        treeFrame(s, true);
        for (std::size_t i = 0; i < s.nodes.size(); ++i, ++compared) {
            plainSame += std::memcmp(plain[i].ptr(), s.world[i].ptr(), sizeof(mat4)) == 0;
            treeSame += std::memcmp(s.nodes[i]->transform().matrix().ptr(), s.world[i].ptr(), sizeof(mat4)) == 0;
            deepest = std::max(deepest, s.nodes[i]->depth());
        }
    }
    s.frame = 0;
    std::printf("%5d nodes, %2d deep; over two frames the floor's matrices are the plain product's bit for bit: "
                "%zu of %zu, the tree's the floor's: %zu of %zu\n",
                count, deepest, plainSame, compared, treeSame, compared);
    return plainSame == compared && treeSame == compared;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(const std::vector<double>& v, double scale) {
    return {ovbench::median(v) * scale, *std::min_element(v.begin(), v.end()) * scale,
            *std::max_element(v.begin(), v.end()) * scale};
}

// tree / floor per repetition, pairing the repetitions in the order they ran.
Spread ratioOf(const std::vector<double>& tree, const std::vector<double>& floor) {
    std::vector<double> r;
    for (std::size_t i = 0; i < std::min(tree.size(), floor.size()); ++i) r.push_back(tree[i] / floor[i]);
    Spread s = spreadOf(r, 1.0);
    s.median = ovbench::median(tree) / ovbench::median(floor);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "0.2")) return 1;

    bool same = true;
    for (const int n : kSizes) same = checkScene(n) && same;
    if (!same) {
        std::printf("the tree's world matrices differ from the floor's: no timing\n");
        return 1;
    }

    registerAll();
    ovbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nmedian CPU time per node, ns (range over the repetitions); tree / floor as median times, "
                "range of the paired repetitions\n");
    std::printf("%6s  %-22s  %-22s  %s\n", "nodes", "tree (moving)", "floor (SSE)", "tree / floor");
    for (const int n : kSizes) {
        const auto* tree = timesOf(reporter, "TreeMoving", n);
        const auto* floor = timesOf(reporter, "Floor", n);
        if (!tree || !floor) continue;
        const double perNode = 1000.0 / n;  // us per frame to ns per node
        const Spread t = spreadOf(*tree, perNode), f = spreadOf(*floor, perNode), r = ratioOf(*tree, *floor);
        std::printf("%6d  %6.2f (%5.2f-%5.2f)  %6.2f (%5.2f-%5.2f)  %.2f (%.2f-%.2f)%s\n", n, t.median, t.low, t.high,
                    f.median, f.low, f.high, r.median, r.low, r.high, n == kStillSize ? "  target <= 3" : "");
    }
    if (const auto* still = timesOf(reporter, "TreeStill", kStillSize))
        if (const auto* floor = timesOf(reporter, "Floor", kStillSize)) {
            const Spread r = ratioOf(*still, *floor);
            std::printf("still pose at %d nodes: %.2f us a frame; tree / floor = %.2f (%.2f-%.2f)\n", kStillSize,
                        ovbench::median(*still), r.median, r.low, r.high);
        }
    const auto* small = timesOf(reporter, "TreeMoving", kSizes[0]);
    const auto* large = timesOf(reporter, "TreeMoving", kSizes[std::size(kSizes) - 1]);
    const auto* smallFloor = timesOf(reporter, "Floor", kSizes[0]);
    const auto* largeFloor = timesOf(reporter, "Floor", kSizes[std::size(kSizes) - 1]);
    if (small && large && smallFloor && largeFloor) {
        const double growth = ovbench::median(*large) / kSizes[std::size(kSizes) - 1] /
                              (ovbench::median(*small) / kSizes[0]);
        const double floorGrowth = ovbench::median(*largeFloor) / kSizes[std::size(kSizes) - 1] /
                                   (ovbench::median(*smallFloor) / kSizes[0]);
        std::printf("cost per node at %d nodes / at %d: tree %.2f (target <= 1.5), floor %.2f\n",
                    kSizes[std::size(kSizes) - 1], kSizes[0], growth, floorGrowth);
    }
    return 0;
}

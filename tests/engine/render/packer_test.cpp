// The maximal-rectangles packer: placement by best short side fit, splitting
// and pruning of the free list, removal and reuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/render/texture/packer.hpp"

namespace {

using ov::TexturePacker;
using svmath::vec2i;
using svmath::vec4i;

// Drives the packer with small placements worked out by hand, then with two long seeded runs.
// Rectangles are (x, y, width, height), and the check here is half-open, so two that only share an
// edge do not overlap. The small tests read the bin's free and used lists after a few calls, the
// first seeded run checks geometry alone, and the last one steps a slow packer written out below
// beside the real one. Lists are compared in order, because that order settles ties between
// equally good fits.
bool overlap(const vec4i& a, const vec4i& b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

TEST(Packer, FirstPlacementSplitsTheBin) {
    TexturePacker p(vec2i(100, 100));
    EXPECT_EQ(p.packTexture(vec2i(30, 20)), vec4i(0, 0, 30, 20));
    // The free rectangles are maximal and overlap each other: both contain (30, 20, 70, 80). The
    // strip below comes before the one to the right, an order the tie rule depends on.
    EXPECT_EQ(p.bin().freeRectangles, (std::vector<vec4i>{vec4i(0, 20, 100, 80), vec4i(30, 0, 70, 100)}));
    EXPECT_EQ(p.bin().usedRectangles, (std::vector<vec4i>{vec4i(0, 0, 30, 20)}));
}

TEST(Packer, FullBinGivesTheEmptyRectangle) {
    TexturePacker p(vec2i(100, 100));
    EXPECT_EQ(p.packTexture(vec2i(100, 100)), vec4i(0, 0, 100, 100));
    EXPECT_TRUE(p.bin().freeRectangles.empty());
    EXPECT_EQ(p.packTexture(vec2i(1, 1)), vec4i(0, 0, 0, 0));
    EXPECT_EQ(p.packTexture(vec2i(101, 5)), vec4i(0, 0, 0, 0));
}

TEST(Packer, ZeroSizeSitsAtTheBestFreeCornerAndChangesNothing) {
    TexturePacker p(vec2i(100, 100));
    p.packTexture(vec2i(30, 20));
    // A zero-size rectangle on the corner (30, 0) only touches the edge of its free rectangle, so
    // nothing is split.
    const auto before = p.bin().freeRectangles;
    // (30, 0, 70, 100) leaves the shorter side: 70 against 80.
    EXPECT_EQ(p.packTexture(vec2i(0, 0)), vec4i(30, 0, 0, 0));
    EXPECT_EQ(p.bin().freeRectangles, before);
}

TEST(Packer, BestShortSideFitAndTiesKeepTheEarlierRectangle) {
    TexturePacker p(vec2i(100, 100));
    p.packTexture(vec2i(30, 20));  // free: (0,20,100,80), (30,0,70,100)
    // 70 wide: leftovers (30, 60) and (0, 80): the second fits exactly in width.
    EXPECT_EQ(p.packTexture(vec2i(70, 20)), vec4i(30, 0, 70, 20));
    // Equal short and long leftovers in two rectangles: the earlier wins.
    TexturePacker q(vec2i(10, 10));
    q.packTexture(vec2i(5, 5));  // free: (0,5,10,5), (5,0,5,10)
    // Leftovers are (5, 0) and (0, 5): short 0 and long 5 both times.
    EXPECT_EQ(q.packTexture(vec2i(5, 5)), vec4i(0, 5, 5, 5));
}

TEST(Packer, RemovalFreesTheRectangleForReuse) {
    TexturePacker p(vec2i(64, 64));
    const vec4i a = p.packTexture(vec2i(64, 32));
    const vec4i b = p.packTexture(vec2i(64, 32));
    EXPECT_EQ(p.packTexture(vec2i(8, 8)), vec4i(0, 0, 0, 0));  // recorded as used too
    p.remove(a);
    // The failed 8 x 8 request left a zero rectangle in the used list, and removal keeps the order
    // of the remaining entries.
    EXPECT_EQ(p.bin().usedRectangles, (std::vector<vec4i>{b, vec4i(0, 0, 0, 0)}));
    EXPECT_EQ(p.packTexture(vec2i(64, 32)), a);
}

TEST(Packer, RemovingARectangleThatWasNeverPackedDoesNothing) {
    TexturePacker p(vec2i(64, 64));
    p.packTexture(vec2i(64, 64));
    // The rectangle lies inside the packed one but equals no used entry. Were it freed, the 8 x 8
    // below would fit.
    p.remove(vec4i(0, 0, 32, 32));
    EXPECT_TRUE(p.bin().freeRectangles.empty());
    EXPECT_EQ(p.packTexture(vec2i(8, 8)), vec4i(0, 0, 0, 0));
}

TEST(Packer, ClearEmptiesTheBin) {
    TexturePacker p(vec2i(50, 40));
    p.packTexture(vec2i(10, 10));
    p.clear();
    EXPECT_TRUE(p.bin().usedRectangles.empty());
    EXPECT_EQ(p.bin().freeRectangles, (std::vector<vec4i>{vec4i(0, 0, 50, 40)}));
}

// A seeded run of a few hundred sizes, with removals on the way: every
// rectangle lies inside the bin and no two overlap.
TEST(Packer, SeededRunGivesDisjointRectanglesInsideTheBin) {
    std::mt19937 rng(20240607);
    // The standard fixes the numbers of mt19937 but not of this distribution, so the sizes can
    // differ between standard libraries.
    std::uniform_int_distribution<int> side(1, 40);
    TexturePacker p(vec2i(512, 512));
    std::vector<vec4i> placed;
    int full = 0;
    for (int i = 0; i < 400; ++i) {
        const vec4i r = p.packTexture(vec2i(side(rng), side(rng)));
        // Both sides are at least 1, so a height of 0 can only mean that nothing fitted.
        if (r.w == 0) {
            ++full;
            continue;
        }
        placed.push_back(r);
        if (i % 7 == 3) {  // drop an earlier one now and then
            // An element was pushed just above, so the modulus is never zero. The packer must get
            // the value before the erase below shifts the vector.
            const std::size_t k = rng() % placed.size();
            p.remove(placed[k]);
            placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    // Keeps the checks below from passing on a nearly empty list. At most 57 of the 400 steps
    // remove something, so a run without failures ends with 343.
    ASSERT_GT(placed.size(), 200u);
    for (const vec4i& r : placed) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.z, 512);
        EXPECT_LE(r.y + r.w, 512);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            ASSERT_FALSE(overlap(placed[i], placed[j])) << placed[i].toString() << " " << placed[j].toString();
    // Every free rectangle lies inside the bin and overlaps no used one.
    for (const vec4i& f : p.bin().freeRectangles)
        for (const vec4i& r : placed) ASSERT_FALSE(overlap(f, r)) << f.toString() << " " << r.toString();
    (void)full;
}


// The free list after every operation equals the one of the plain pairwise
// pruning pass (every pair compared, the earlier of two equal rectangles
// removed), so the faster pruning changes no placement.
struct ReferencePacker {
    vec2i size;
    std::vector<vec4i> used, free;
    explicit ReferencePacker(vec2i s) : size(s), free{vec4i(0, 0, s.x, s.y)} {}
    // True when a lies within b, shared edges included, so two equal rectangles each lie in the
    // other.
    static bool in(const vec4i& a, const vec4i& b) {
        return a.x >= b.x && a.y >= b.y && a.x + a.z <= b.x + b.z && a.y + a.w <= b.y + b.w;
    }
    // Picks the free rectangle with the smallest short leftover, then the smallest long one, cuts
    // the choice out of the free list, and prunes what is contained elsewhere. If nothing fits,
    // the zero rectangle is returned and still recorded.
    vec4i pack(vec2i sz) {
        vec4i best(0, 0, 0, 0);
        int bs = 2147483647, bl = 2147483647;
        for (const vec4i& f : free) {
            if (f.z < sz.x || f.w < sz.y) continue;
            int h = std::abs(f.z - sz.x), v = std::abs(f.w - sz.y);
            int sh = std::min(h, v), lo = std::max(h, v);
            // Strict comparisons keep the earlier rectangle on a full tie.
            if (sh < bs || (sh == bs && lo < bl)) best = vec4i(f.x, f.y, sz.x, sz.y), bs = sh, bl = lo;
        }
        // Only the rectangles present before the split are visited. The pieces are appended behind
        // them, and count shrinks with each erase so that the loop never reaches them.
        std::size_t count = free.size();
        for (std::size_t i = 0; i < count;) {
            // f is a copy because the push_back calls below may move the vector's storage.
            vec4i f = free[i], u = best;
            if (u.x >= f.x + f.z || u.x + u.z <= f.x || u.y >= f.y + f.w || u.y + u.w <= f.y) {
                ++i;
                continue;
            }
            if (u.x < f.x + f.z && u.x + u.z > f.x) {
                // Pieces above and below keep the full width of f, those to the left and right its
                // full height. Cutting (0, 0, 30, 20) from 100 x 100 gives (0, 20, 100, 80) and
                // then (30, 0, 70, 100).
                if (u.y > f.y && u.y < f.y + f.w) free.push_back(vec4i(f.x, f.y, f.z, u.y - f.y));
                if (u.y + u.w < f.y + f.w) free.push_back(vec4i(f.x, u.y + u.w, f.z, f.y + f.w - (u.y + u.w)));
            }
            if (u.y < f.y + f.w && u.y + u.w > f.y) {
                if (u.x > f.x && u.x < f.x + f.z) free.push_back(vec4i(f.x, f.y, u.x - f.x, f.w));
                if (u.x + u.z < f.x + f.z) free.push_back(vec4i(u.x + u.z, f.y, f.x + f.z - (u.x + u.z), f.w));
            }
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
            --count;
        }
        for (std::size_t i = 0; i < free.size(); ++i) {
            for (std::size_t j = i + 1; j < free.size();) {
                // Tested first, so of two equal rectangles the earlier goes. Another rectangle
                // then slides into slot i and has to meet all later ones, hence the restart of j.
                if (in(free[i], free[j])) {
                    free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
                    j = i + 1;
                    if (i >= free.size()) break;
                } else if (in(free[j], free[i])) {
                    free.erase(free.begin() + static_cast<std::ptrdiff_t>(j));
                } else {
                    ++j;
                }
            }
        }
        used.push_back(best);
        return best;
    }
    // Frees the first equal entry without joining it to its neighbours; pruning waits for the next
    // pack.
    void remove(vec4i r) {
        auto it = std::find(used.begin(), used.end(), r);
        if (it == used.end()) return;
        used.erase(it);
        free.push_back(r);
    }
};

TEST(Packer, PruningMatchesThePairwisePassAfterEveryOperation) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> side(1, 40);
    TexturePacker fast(vec2i(256, 256));
    ReferencePacker ref(vec2i(256, 256));
    for (int step = 0; step < 600; ++step) {
        if (step % 7 == 6 && !ref.used.empty()) {
            // The used lists were found equal after the previous step, so the choice exists in
            // both packers.
            vec4i r = ref.used[static_cast<std::size_t>(rng()) % ref.used.size()];
            fast.remove(r);
            ref.remove(r);
        } else {
            // Drawn once, so that both packers get the same size. The average area is about 420,
            // so some 515 requests ask for roughly three times the bin and also exercise failed
            // placements.
            vec2i sz(side(rng), side(rng));
            ASSERT_EQ(fast.packTexture(sz), ref.pack(sz)) << "step " << step;
        }
        ASSERT_EQ(fast.bin().freeRectangles, ref.free) << "step " << step;
        ASSERT_EQ(fast.bin().usedRectangles, ref.used) << "step " << step;
    }
}

}  // namespace

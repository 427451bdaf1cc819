#include "engine/render/texture/packer.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace ov {

using svmath::vec2i;
using svmath::vec4i;

namespace {

// a lies in b (a rectangle lies in itself).
bool contains(const vec4i& b, const vec4i& a) {
    return a.x >= b.x && a.y >= b.y && a.x + a.z <= b.x + b.z && a.y + a.w <= b.y + b.w;
}

}  // namespace

TexturePacker::TexturePacker(vec2i size) {
    bin_.size = size;
    clear();
}

void TexturePacker::clear() {
    bin_.usedRectangles.clear();
    bin_.freeRectangles.assign(1, vec4i(0, 0, bin_.size.x, bin_.size.y));
    prunedBefore_ = true;
}

vec4i TexturePacker::findNewNodeFit(vec2i size) const {
    vec4i best(0, 0, 0, 0);
    int bestShort = std::numeric_limits<int>::max();
    int bestLong = std::numeric_limits<int>::max();
    for (const vec4i& f : bin_.freeRectangles) {
        if (f.z < size.x || f.w < size.y) continue;
        const int leftoverH = std::abs(f.z - size.x);
        const int leftoverV = std::abs(f.w - size.y);
        const int shortSide = std::min(leftoverH, leftoverV);
        const int longSide = std::max(leftoverH, leftoverV);
        if (shortSide < bestShort || (shortSide == bestShort && longSide < bestLong)) {
            best = vec4i(f.x, f.y, size.x, size.y);
            bestShort = shortSide;
            bestLong = longSide;
        }
    }
    return best;
}

vec4i TexturePacker::packTexture(vec2i size) {
    const vec4i rect = findNewNodeFit(size);
    place(rect);
    return rect;
}

void TexturePacker::place(vec4i u) {
    // Only the rectangles present when placing starts are visited; the parts
    // split off are appended behind them.
    std::size_t count = bin_.freeRectangles.size();
    for (std::size_t i = 0; i < count;) {
        if (splitFree(bin_.freeRectangles[i], u)) {
            bin_.freeRectangles.erase(bin_.freeRectangles.begin() + static_cast<std::ptrdiff_t>(i));
            --count;
        } else {
            ++i;
        }
    }
    prune(count);
    bin_.usedRectangles.push_back(u);
}

bool TexturePacker::splitFree(vec4i f, vec4i u) {
    if (u.x >= f.x + f.z || u.x + u.z <= f.x || u.y >= f.y + f.w || u.y + u.w <= f.y) return false;
    auto& out = bin_.freeRectangles;
    if (u.x < f.x + f.z && u.x + u.z > f.x) {
        if (u.y > f.y && u.y < f.y + f.w) out.push_back(vec4i(f.x, f.y, f.z, u.y - f.y));
        if (u.y + u.w < f.y + f.w)
            out.push_back(vec4i(f.x, u.y + u.w, f.z, f.y + f.w - (u.y + u.w)));
    }
    if (u.y < f.y + f.w && u.y + u.w > f.y) {
        if (u.x > f.x && u.x < f.x + f.z) out.push_back(vec4i(f.x, f.y, u.x - f.x, f.w));
        if (u.x + u.z < f.x + f.z)
            out.push_back(vec4i(u.x + u.z, f.y, f.x + f.z - (u.x + u.z), f.w));
    }
    return true;
}

// The pairwise pass keeps exactly the rectangles that lie in no other one,
// one copy of exact duplicates (the last), in their order. After a placement
// the rectangles that were already in the list are known to be free of
// containment among themselves (they survived the previous pass), so only
// pairs that involve a newly split rectangle can remove anything: the same
// result, without comparing every old pair again.
void TexturePacker::prune(std::size_t firstNew) {
    auto& free = bin_.freeRectangles;
    if (!prunedBefore_) firstNew = 0;
    const std::size_t n = free.size();
    std::vector<char> removed(n, 0);
    // r goes when another rectangle contains it and differs from it, or when
    // a later one equals it.
    auto removes = [&](std::size_t r, std::size_t other) {
        if (!contains(free[other], free[r])) return false;
        return free[other] != free[r] || other > r;
    };
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t from = r < firstNew ? firstNew : 0;
        for (std::size_t o = from; o < n; ++o) {
            if (o != r && removes(r, o)) {
                removed[r] = 1;
                break;
            }
        }
    }
    std::size_t out = 0;
    for (std::size_t r = 0; r < n; ++r)
        if (!removed[r]) free[out++] = free[r];
    free.resize(out);
    prunedBefore_ = true;
}

void TexturePacker::remove(vec4i rectangle) {
    auto& used = bin_.usedRectangles;
    auto it = std::find(used.begin(), used.end(), rectangle);
    if (it == used.end()) return;
    used.erase(it);
    bin_.freeRectangles.push_back(rectangle);
    prunedBefore_ = false;  // the freed area may contain or lie in others
}

}  // namespace ov

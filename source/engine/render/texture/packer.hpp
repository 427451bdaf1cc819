#pragma once
// A maximal-rectangles packer over one square bin: free rectangles may
// overlap; each new rectangle goes to the top-left corner of the free
// rectangle that fits it best (best short side fit); rectangles are never
// rotated.

#include <vector>

#include "svmath/linalg.hpp"

namespace ov {

struct Bin {
    svmath::vec2i size;
    std::vector<svmath::vec4i> usedRectangles;
    std::vector<svmath::vec4i> freeRectangles;
};

class TexturePacker {
public:
    explicit TexturePacker(svmath::vec2i size);
    virtual ~TexturePacker() = default;

    // The rectangle (x, y, width, height) placed for the size; (0, 0, 0, 0)
    // when nothing fits.
    virtual svmath::vec4i packTexture(svmath::vec2i size);
    // Forgets the first used rectangle equal to it and frees its area. A
    // rectangle that was never packed changes nothing.
    virtual void remove(svmath::vec4i rectangle);
    // Back to an empty bin.
    virtual void clear();

    const Bin& bin() const { return bin_; }

private:
    svmath::vec4i findNewNodeFit(svmath::vec2i size) const;
    void place(svmath::vec4i rectangle);
    bool splitFree(svmath::vec4i freeRect, svmath::vec4i used);
    // Removes free rectangles that lie in others; those from `firstNew` on
    // were split off by the placement just made.
    void prune(std::size_t firstNew);

    Bin bin_;
    bool prunedBefore_ = true;  // no free rectangle lies in another
};

}  // namespace ov

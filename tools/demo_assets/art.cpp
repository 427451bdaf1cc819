/*
 * Paints four scenes and a speech panel in code, each returned as a finished Canvas. Shapes are
 * given to Canvas::fill as a signed distance function, negative inside, together with a function
 * that picks the colour, while skies, hills and floors are written pixel by pixel. Everything is
 * painted from back to front, so moving a call changes what hides what. Random details draw from
 * generators with fixed seeds, and adding or reordering a draw shifts all the later ones from that
 * generator. Coordinates are pixels with y growing downwards.
 */
#include "art.hpp"

#include <utility>
#include <vector>

namespace demo {

namespace {

// Float copies of the scene size, so that divisions with them are not integer divisions.
constexpr float W = SceneWidth;
constexpr float H = SceneHeight;

// One sine term of a ridge: amplitude and wavelength in pixels, phase in radians.
struct Wave {
    float amplitude, wavelength, phase;
};

// A range of hills: a ridge line from a sum of waves, filled below with a
// vertical gradient, soft noise and a lit rim along the ridge.
struct Hill {
    // Hills are written as positional brace lists, so the order of these fields is part of how
    // every call reads; inserting one in the middle would shift the values after it.
    float base;
    std::vector<Wave> waves;
    Colour top, bottom;
    Colour rim;
    // Zero turns the rim off, and likewise zero noise skips the texture, which is how the plain
    // hills in the window are described.
    float rimWidth = 0;
    float noise = 0;
    std::uint32_t seed = 1;

    // Returns the height of the ridge as a y coordinate, so a larger result is lower on the
    // picture. The amplitudes bound it: base 640 with 26, 14 and 6 stays between 594 and 686.
    float ridge(float x) const {
        float h = base;
        for (const Wave& w : waves) h += w.amplitude * std::sin(x / w.wavelength * 6.2831853f + w.phase);
        return h;
    }
};

void paintHill(Canvas& c, const Hill& hill) {
    for (int x = 0; x < c.width(); ++x) {
        // Samples at the middle of the pixel column.
        const float fx = static_cast<float>(x) + 0.5f;
        const float r = hill.ridge(fx);
        // Starts at the row that the ridge passes through; a ridge above the canvas starts at row
        // 0.
        const int y0 = std::max(0, static_cast<int>(std::floor(r)));
        for (int y = y0; y < c.height(); ++y) {
            const float fy = static_cast<float>(y);
            // The share of this row lying below the ridge, which smooths the edge. With r = 100.3,
            // row 100 gets 101 - 100.3 = 0.7 and row 101 is full.
            const float cover = clamp01(fy + 1 - r);
            if (cover <= 0) continue;
            // The row holding the ridge starts slightly above it, so fy - r can be negative; the
            // clamp keeps the square root below valid. The floor of 1 prevents a division by
            // almost nothing when the ridge is near the bottom edge.
            const float depth = clamp01((fy - r) / std::max(1.0f, H - r));
            // The square root makes the gradient move quickly near the ridge and slowly below: a
            // quarter of the way down it is already half done.
            Colour col = mix(hill.top, hill.bottom, std::sqrt(depth));
            if (hill.noise > 0) {
                // Two noise layers of different scale are blended with weights that add up to 1.
                // Multiplying y by 2.2 squeezes the pattern vertically, so patches come out wider
                // than tall, and the second seed keeps the layers from matching.
                const float n = valueNoise(fx, fy * 2.2f, 90, hill.seed) * 0.6f +
                                valueNoise(fx, fy * 2.2f, 31, hill.seed + 7) * 0.4f;
                // Centred on 0.5, the noise both brightens and darkens: with a strength of 0.1, a
                // sample of 1 scales the colour by 1.05 and a sample of 0 by 0.95.
                col = scale(col, 1 + hill.noise * (n - 0.5f));
            }
            // At the ridge the rim colour shows fully, and it fades into the hill over rimWidth
            // pixels.
            if (hill.rimWidth > 0) col = mix(hill.rim, col, smoothstep(0, hill.rimWidth, fy - r));
            c.blend(x, y, col, cover);
        }
    }
}

// A circle as offset and radius. In clouds and tree crowns the numbers are multiples of a size, so
// one list serves for small and large shapes.
struct Puff {
    float dx, dy, r;
};

// A cloud of overlapping puffs, white above and shaded below.
void paintCloud(Canvas& c, float cx, float cy, float size, const std::vector<Puff>& puffs, Colour lit,
                Colour shade, float opacity, float squash = 1) {
    // Collects the bounding box of all puffs, starting from an inside-out box that the first puff
    // replaces. For the cumulus list at size 62 and cy = 210 the rows run from 210 - 1.3*62 =
    // 129.4 to 210 + 62 = 272.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Puff& p : puffs) {
        x0 = std::min(x0, cx + (p.dx - p.r) * size);
        x1 = std::max(x1, cx + (p.dx + p.r) * size);
        y0 = std::min(y0, cy + (p.dy - p.r) * size * squash);
        y1 = std::max(y1, cy + (p.dy + p.r) * size * squash);
    }
    const auto sdf = [&](float x, float y) {
        float d = 1e9f;
        // Flattens the cloud by stretching the sample point instead of the circles: with squash
        // 0.45, a point 45 below the centre is tested as if it were 100 below.
        const float sy = cy + (y - cy) / squash;
        for (const Puff& p : puffs) d = std::min(d, sdCircle(x, sy, cx + p.dx * size, cy + p.dy * size, p.r * size));
        // The stretch exaggerates vertical distances by 1/squash. Scaling back keeps the result
        // from exceeding the true distance, so the soft edge does not turn too sharp.
        return d * std::min(1.0f, squash);
    };
    // The upper 35 percent of the box keeps the lit colour, then shade sets in towards the base.
    // In the size 62 example shading starts near y = 179.
    const auto paint = [&](float, float y) { return mix(lit, shade, smoothstep(y0 + (y1 - y0) * 0.35f, y1, y)); };
    // The margin of 4 leaves room for the soft edge of 3; without it the blur would be cut off
    // along the box.
    c.fill(x0 - 4, y0 - 4, x1 + 4, y1 + 4, sdf, paint, opacity, 3);
}

// Both lists are built when the program starts, so no scene may be painted from the static
// initialiser of another source file, which could run first.
const std::vector<Puff> cumulus = {{0, 0, 1},       {1.1f, 0.2f, 0.8f},  {-1.1f, 0.25f, 0.75f},
                                   {0.5f, -0.5f, 0.8f}, {-0.5f, -0.3f, 0.7f}, {2, 0.45f, 0.5f},
                                   {-2, 0.45f, 0.45f}};
const std::vector<Puff> streak = {{0, -0.1f, 0.6f},     {0.55f, 0, 0.55f},     {-0.6f, 0.05f, 0.5f},
                                  {1.1f, 0.1f, 0.45f},  {-1.2f, 0.12f, 0.42f}, {1.7f, 0.2f, 0.33f},
                                  {-1.8f, 0.22f, 0.3f}, {2.3f, 0.28f, 0.22f},  {-2.4f, 0.3f, 0.2f}};

// Stars thinning out towards the horizon.
void paintStars(Canvas& c, int count, float horizon, std::uint64_t seed, float brightness) {
    // One generator serves all stars, and each star takes its draws in a fixed order, so a changed
    // count leaves the earlier stars where they were.
    Random rnd(seed);
    for (int i = 0; i < count; ++i) {
        const float x = rnd.range(0, W);
        // The exponent pulls stars upwards: a draw of 0.5 lands at 0.38 of the horizon height
        // instead of halfway.
        const float y = horizon * std::pow(rnd.unit(), 1.4f);
        // Full brightness down to 0.45 of the horizon, then fading to nothing at the horizon
        // itself.
        const float fade = 1 - smoothstep(horizon * 0.45f, horizon, y);
        // The cube makes large stars rare: a draw of 0.5 gives a radius of 0.6 + 1.4/8 = 0.775,
        // and the limit is 2.
        const float size = 0.6f + 1.4f * std::pow(rnd.unit(), 3.0f);
        const float light = brightness * fade * rnd.range(0.35f, 1.0f);
        const Colour tint = mix(Colour{0.8f, 0.87f, 1.0f}, Colour{1.0f, 0.95f, 0.8f}, rnd.unit());
        c.fill(x - 4, y - 4, x + 4, y + 4, [&](float px, float py) { return sdCircle(px, py, x, y, size); },
               [&](float, float) { return tint; }, light);
        // Only a draw above about 0.83 makes a star larger than 1.4, so the halo stays limited to
        // the few biggest ones.
        if (size > 1.4f) c.glow(x, y, size * 3, tint, 0.12f * light);
    }
}

// A round tree: a trunk and a crown of overlapping leaves, lit from the
// upper right.
void paintTree(Canvas& c, float x, float ground, float size, Colour leaf, Colour trunk) {
    // The trunk narrows from 0.14 of the size at the foot to 0.08 at the top and reaches 2 pixels
    // below the ground line, so no gap shows at the foot.
    c.fill(x - size * 0.12f, ground - size * 1.1f, x + size * 0.12f, ground + 2,
           [&](float px, float py) {
               return sdConvex(px, py, {{x - size * 0.07f, ground + 2},
                                        {x - size * 0.04f, ground - size * 1.0f},
                                        {x + size * 0.04f, ground - size * 1.0f},
                                        {x + size * 0.07f, ground + 2}});
           },
           [&](float, float) { return trunk; });
    // Offsets are measured from the ground, not from the middle of the crown. The lowest leaf edge
    // is at 0.45 of the size above the ground, below the top of the trunk at 1.0, so the trunk,
    // painted first, runs into the leaves.
    const std::vector<Puff> crown = {{0, -1.25f, 0.55f},    {-0.38f, -1.0f, 0.42f}, {0.4f, -1.02f, 0.44f},
                                     {-0.15f, -1.6f, 0.4f}, {0.22f, -1.55f, 0.38f}, {0, -0.85f, 0.4f}};
    const float cy = ground - size * 1.25f;
    const auto sdf = [&](float px, float py) {
        float d = 1e9f;
        for (const Puff& p : crown) d = std::min(d, sdCircle(px, py, x + p.dx * size, ground + p.dy * size, p.r * size));
        return d;
    };
    const auto paint = [&](float px, float py) {
        // Rises towards the right and, because y grows downwards, towards the top. At the crown's
        // centre it is 0.55, and 0.7 + 0.55*0.55 is about 1, so the colour passed as leaf is what
        // shows there.
        const float lightness = clamp01(0.55f + ((px - x) - (py - cy)) / (size * 2.2f));
        return scale(leaf, 0.7f + 0.55f * lightness);
    };
    // The box has to hold all puffs: they reach 2.0 sizes above the ground and 0.84 to the side.
    // Enlarging the crown means enlarging this too.
    c.fill(x - size, ground - size * 2.1f, x + size, ground - size * 0.3f, sdf, paint, 1, 1.5f);
}

// ---------------------------------------------------------------------------

void paintDayLandscape(Canvas& c, float left, float top, float right, float bottom) {
    // Used for the meadow and for the view from the room's window: a sky and
    // hills mapped into the given rectangle.
    const float h = bottom - top;
    // Only the sky is painted by this function; callers put their hills on top of it afterwards.
    const std::vector<Stop> sky = {{0, {0.27f, 0.53f, 0.88f}}, {0.55f, {0.55f, 0.76f, 0.96f}}, {1, {0.84f, 0.92f, 0.98f}}};
    // The bounds are clipped to the canvas because pixels are set one by one from here.
    for (int y = std::max(0, static_cast<int>(top)); y < std::min(c.height(), static_cast<int>(bottom)); ++y) {
        // The last colour is reached 62 percent of the way down. For the window, rows 150 to 590,
        // that is about row 423, above the nearest hilltops; rows below pass a position greater
        // than 1.
        const Colour col = gradient(sky, (static_cast<float>(y) - top) / (h * 0.62f));
        for (int x = std::max(0, static_cast<int>(left)); x < std::min(c.width(), static_cast<int>(right)); ++x)
            c.set(x, y, col, 1);
    }
}

}  // namespace

// Builds the scene from the sky forwards: sun, clouds, far and middle hills, trees, near hill,
// then the path and flowers that lie on the near hill.
Canvas paintMeadow() {
    Canvas c(SceneWidth, SceneHeight);
    paintDayLandscape(c, 0, 0, W, H);
    // The sun and its haze.
    c.glow(1480, 210, 420, {1.0f, 0.90f, 0.70f}, 0.16f);
    // A wide faint glow and a tighter stronger one add up to a haze; the disc comes after both so
    // that its own colour stays even.
    c.glow(1480, 210, 130, {1.0f, 0.95f, 0.80f}, 0.28f);
    c.fill(1380, 110, 1580, 310, [](float x, float y) { return sdCircle(x, y, 1480, 210, 68); },
           [](float, float) { return Colour{1.0f, 0.98f, 0.9f}; }, 1, 1.5f);
    // Clouds.
    const Colour lit{1, 1, 1}, shade{0.80f, 0.85f, 0.93f};
    paintCloud(c, 380, 210, 62, cumulus, lit, shade, 0.95f);
    paintCloud(c, 930, 140, 40, cumulus, lit, shade, 0.9f);
    paintCloud(c, 1180, 330, 50, streak, lit, shade, 0.75f, 0.45f);
    paintCloud(c, 1760, 420, 36, cumulus, lit, shade, 0.85f);
    paintCloud(c, 120, 470, 44, streak, lit, shade, 0.6f, 0.45f);
    // Far, middle and near hills, paler with distance.
    paintHill(c, {640, {{26, 900, 0.4f}, {14, 410, 2.1f}, {6, 170, 0.9f}},
                  {0.58f, 0.73f, 0.80f}, {0.50f, 0.66f, 0.70f}, {0.70f, 0.82f, 0.86f}, 8, 0.04f, 3});
    paintHill(c, {735, {{40, 1300, 1.3f}, {18, 520, 0.2f}, {7, 230, 2.7f}},
                  {0.50f, 0.74f, 0.38f}, {0.33f, 0.56f, 0.26f}, {0.74f, 0.88f, 0.50f}, 10, 0.10f, 5});
    paintTree(c, 1370, 720 + 14, 120, {0.24f, 0.48f, 0.22f}, {0.38f, 0.26f, 0.17f});
    paintTree(c, 1520, 726, 70, {0.26f, 0.50f, 0.24f}, {0.38f, 0.26f, 0.17f});
    // This hill is kept in a variable because the path below asks for its ridge; the other two are
    // painted straight from temporaries.
    const Hill nearHill{880, {{55, 1700, 2.4f}, {22, 640, 1.0f}, {8, 260, 0.3f}},
                        {0.42f, 0.68f, 0.28f}, {0.24f, 0.47f, 0.17f}, {0.62f, 0.82f, 0.38f}, 12, 0.14f, 9};
    paintHill(c, nearHill);
    // A path winding up the near hill.
    for (int y = 860; y < SceneHeight; ++y) {
        // Runs from 0 at row 860 towards 1 at the bottom edge and drives the path's position,
        // width and colour.
        const float t = (static_cast<float>(y) - 860) / (H - 860);
        const float cx = 980 + 140 * std::sin(t * 3.3f + 0.6f) - 60 * t;
        // Squaring t widens the path like perspective does: half widths are 8 at the top, 45.5
        // midway and 158 at the bottom.
        const float half = 8 + 150 * t * t;
        // Skips rows where the path's centre would still be in the air or on the first 6 pixels of
        // the hill's rim. The path therefore starts below the ridge even if the hill's waves are
        // changed.
        if (static_cast<float>(y) < nearHill.ridge(cx) + 6) continue;
        for (int x = static_cast<int>(cx - half - 2); x <= static_cast<int>(cx + half + 2); ++x) {
            // Distance from the path's edge, negative inside. The cover goes from 1 to 0 over 1.5
            // pixels around it and is one half exactly on the edge.
            const float d = std::abs(static_cast<float>(x) + 0.5f - cx) - half;
            const float cover = clamp01(0.5f - d / 1.5f);
            c.blend(x, y, mix({0.86f, 0.79f, 0.60f}, {0.74f, 0.66f, 0.48f}, t), cover * 0.9f);
        }
    }
    // Flowers in the grass, more of them near.
    Random rnd(42);
    // The colour is picked with a remainder of 4 further down, which has to match the number of
    // entries here.
    const Colour petals[] = {{1, 1, 1}, {1.0f, 0.86f, 0.35f}, {0.98f, 0.62f, 0.72f}, {0.78f, 0.66f, 0.98f}};
    for (int i = 0; i < 700; ++i) {
        // The square root crowds flowers towards the viewer: a draw of 0.25 already lands halfway
        // down, so for even draws three quarters fall in the lower half.
        const float y = 900 + (H - 900) * std::sqrt(rnd.unit());
        const float x = rnd.range(0, W);
        // The random factor applies to the growth only, not to the base of 2. At the far edge the
        // radius is 2, at the bottom edge between 5 and 7.
        const float r = 2 + 5 * (y - 900) / (H - 900) * rnd.range(0.6f, 1.0f);
        const Colour col = petals[rnd.next() % 4];
        c.fill(x - r - 2, y - r - 2, x + r + 2, y + r + 2, [&](float px, float py) { return sdCircle(px, py, x, y, r); },
               [&](float, float) { return col; }, 0.95f);
        // The yellow middle goes on after the petals of the same flower, so a later flower can
        // cover both.
        c.fill(x - 2, y - 2, x + 2, y + 2, [&](float px, float py) { return sdCircle(px, py, x, y, r * 0.35f); },
               [&](float, float) { return Colour{1.0f, 0.8f, 0.2f}; }, 0.9f);
    }
    return c;
}

// Paints the wall and floor first, then the window and its view, the curtains, the picture, the
// furniture and the rug. The darkened corners come last because they have to tint everything
// already there.
Canvas paintRoom() {
    Canvas c(SceneWidth, SceneHeight);
    constexpr float floorTop = 770;
    // Wall with soft wallpaper stripes, lit from the window on the left.
    for (int y = 0; y < static_cast<int>(floorTop); ++y)
        for (int x = 0; x < SceneWidth; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            Colour wall = mix({0.95f, 0.87f, 0.74f}, {0.86f, 0.75f, 0.60f}, fy / floorTop);
            // A wave from 0 to 1 that repeats every 64 pixels; the smoothstep below flattens it
            // into stripes with soft borders, no darker than 0.965.
            const float stripe = 0.5f + 0.5f * std::cos(fx / 64.0f * 6.2831853f);
            wall = scale(wall, 0.965f + 0.035f * smoothstep(0.3f, 0.7f, stripe));
            // Light falls off with distance from the window: factor 1.04 up to x = 500, 0.98 at x
            // = 1300.
            wall = scale(wall, 1.04f - 0.12f * clamp01((fx - 500) / 1600));
            c.set(x, y, wall, 1);
        }
    // Wainscot and its trim.
    c.fill(0, 640, W, floorTop, [](float, float y) { return std::max(640 - y, y - floorTop); },
           [](float, float y) { return mix({0.60f, 0.42f, 0.28f}, {0.50f, 0.34f, 0.22f}, (y - 640) / 130); });
    // Panels repeat every 240 pixels and are 196 wide, which leaves 44 between neighbours. They
    // are painted over the boarding, so they must follow it.
    for (float x = 60; x < W; x += 240)
        c.fill(x, 660, x + 200, 752, [x](float px, float py) { return sdRoundBox(px, py, x, 662, x + 196, 750, 6); },
               [](float, float) { return Colour{0.55f, 0.38f, 0.25f}; }, 0.8f);
    // A horizontal band, 7 pixels to each side of y = 638. It starts at 631, which is why the
    // gradient subtracts that number.
    c.fill(0, 630, W, 646, [](float, float y) { return std::abs(y - 638) - 7; },
           [](float, float y) { return mix({0.78f, 0.60f, 0.43f}, {0.52f, 0.36f, 0.24f}, (y - 631) / 14); });
    // Floorboards, wider towards the viewer.
    {
        // The top of the current row of boards, kept as a float so that fractions carry over and
        // the rows join without gaps or overlaps.
        float y = floorTop;
        int row = 0;
        Random rnd(7);
        while (y < H) {
            // Each row is 22 percent taller than the one before: 26 pixels at the wall, then 26 +
            // 26*0.22 = 31.7, and so on.
            const float height = 26 + (y - floorTop) * 0.22f;
            // Drawn once per row, so the joints of neighbouring rows do not line up.
            const float offset = rnd.range(0, 300);
            for (int py = static_cast<int>(y); py < std::min(SceneHeight, static_cast<int>(y + height)); ++py)
                for (int px = 0; px < SceneWidth; ++px) {
                    const float plank = std::floor((static_cast<float>(px) + offset) / 420);
                    // Seeds a throwaway generator from the row and plank numbers, so all pixels of
                    // one plank get the same shade without a table. The factor 97 keeps rows apart
                    // as long as a row has fewer planks than that.
                    const float shadeOf = 0.92f + 0.1f * Random(static_cast<std::uint64_t>(row * 97 + plank + 1000)).unit();
                    const float grain = 0.97f + 0.03f * std::sin(static_cast<float>(px) * 0.045f + static_cast<float>(row));
                    Colour wood = scale(mix({0.66f, 0.46f, 0.30f}, {0.55f, 0.37f, 0.23f}, (static_cast<float>(py) - floorTop) / (H - floorTop)),
                                        shadeOf * grain);
                    // The first two pixel rows of a board and, further down, the first two columns
                    // of a plank are darkened to draw the gaps. Where both meet the factors
                    // multiply: 0.7 * 0.75 = 0.525.
                    const float inRow = static_cast<float>(py) - y;
                    if (inRow < 2) wood = scale(wood, 0.7f);
                    const float seam = std::fmod(static_cast<float>(px) + offset, 420);
                    if (seam < 2) wood = scale(wood, 0.75f);
                    c.set(px, py, wood, 1);
                }
            y += height;
            ++row;
        }
    }
    // The window: a day view framed in white wood.
    constexpr float wl = 250, wt = 150, wr = 750, wb = 590;
    paintDayLandscape(c, wl, wt, wr, wb);
    {
        // Hills seen through the window, clipped to it.
        const Hill far{470, {{14, 500, 0.8f}, {6, 190, 2.0f}}, {0.60f, 0.75f, 0.80f}, {0.52f, 0.68f, 0.72f}, {}, 0, 0, 1};
        const Hill near{520, {{22, 700, 2.0f}, {8, 260, 0.4f}}, {0.48f, 0.72f, 0.36f}, {0.32f, 0.56f, 0.25f},
                        {0.70f, 0.86f, 0.48f}, 6, 0, 1};
        // Repeats the idea of paintHill with limits, since that function would fill the whole
        // width and run down to the bottom of the canvas. The far hill goes first so that the near
        // one covers it.
        for (const Hill* hill : {&far, &near})
            for (int x = static_cast<int>(wl); x < static_cast<int>(wr); ++x) {
                const float r = hill->ridge(static_cast<float>(x));
                for (int y = std::max(static_cast<int>(wt), static_cast<int>(r)); y < static_cast<int>(wb); ++y) {
                    const float cover = clamp01(static_cast<float>(y) + 1 - r);
                    // The colour runs from top to bottom within 80 pixels instead of the height of
                    // the canvas, to suit the small view.
                    Colour col = mix(hill->top, hill->bottom, clamp01((static_cast<float>(y) - r) / 80));
                    if (hill->rimWidth > 0) col = mix(hill->rim, col, smoothstep(0, hill->rimWidth, static_cast<float>(y) - r));
                    c.blend(x, y, col, cover);
                }
            }
        // Clouds are not clipped to the opening, so position and size have to keep them inside:
        // this one spans x from about 366 to 475.
        paintCloud(c, 420, 240, 22, cumulus, {1, 1, 1}, {0.82f, 0.87f, 0.94f}, 0.9f);
        paintCloud(c, 640, 320, 15, streak, {1, 1, 1}, {0.82f, 0.87f, 0.94f}, 0.7f, 0.45f);
        c.glow(680, 200, 90, {1.0f, 0.95f, 0.8f}, 0.35f);
    }
    const Colour frame{0.96f, 0.94f, 0.90f}, frameShade{0.80f, 0.77f, 0.72f};
    // Cuts the panes out of a solid board. The panes are the opening without the two crossing
    // bars, and taking the maximum with a negated distance removes one shape from another. At
    // (350, 250), inside a pane, the result is +100, so nothing is painted. At (500, 250), on the
    // upright bar, it is -7, so wood appears.
    const auto frameSdf = [&](float x, float y) {
        const float outer = sdRoundBox(x, y, wl - 22, wt - 22, wr + 22, wb + 22, 4);
        const float inner = sdRoundBox(x, y, wl, wt, wr, wb, 2);
        const float bars = std::min(std::abs(x - (wl + wr) / 2) - 7, std::abs(y - (wt + wb) / 2) - 7);
        const float glass = std::max(inner, -bars);
        return std::max(outer, -glass);
    };
    // Painted after the view, so the frame also covers any colour that spilled up to 22 pixels
    // past the opening.
    c.fill(wl - 24, wt - 24, wr + 24, wb + 24, frameSdf,
           [&](float x, float y) { return mix(frame, frameShade, clamp01((x - wl) / (wr - wl) * 0.4f + (y - wt) / (wb - wt) * 0.4f)); });
    // The sill.
    c.fill(wl - 50, wb + 18, wr + 50, wb + 46, [&](float x, float y) { return sdRoundBox(x, y, wl - 48, wb + 20, wr + 48, wb + 44, 5); },
           [](float, float y) { return mix({0.98f, 0.96f, 0.92f}, {0.78f, 0.75f, 0.70f}, (y - 610) / 24); });
    // Sunlight falling through the window onto the floor.
    c.fill(200, 600, 1200, H,
           [](float x, float y) { return sdConvex(x, y, {{430, 800}, {620, 800}, {1060, 1080}, {700, 1080}}); },
           [](float, float) { return Colour{1.0f, 0.94f, 0.75f}; }, 0.16f, 40);
    // Curtains with folds, and their rod.
    const auto curtain = [&](float x0, float x1) {
        c.fill(x0, 110, x1, 700,
               [=](float x, float y) {
                   // Zero at both ends of the cloth and 10 pixels at half height, near y = 405.
                   const float sway = 10 * std::sin((y - 110) / 590 * 3.1416f);
                   // The maximum of four edge distances makes a box. The test on x0 tells the left
                   // curtain from the right, so that only the edge facing the middle of the window
                   // is drawn in.
                   return std::max({x0 + (x0 < 500 ? 0 : sway) - x, x - x1 + (x0 < 500 ? sway : 0), 112 - y, y - 690});
               },
               [=](float x, float y) {
                   // Folds repeat every 52 pixels, since the sine goes through half a turn per 26,
                   // and brightness swings between 0.8 and 1.05.
                   const float fold = 0.5f + 0.5f * std::sin((x - x0) / 26 * 3.1416f);
                   return scale(mix({0.82f, 0.36f, 0.38f}, {0.66f, 0.24f, 0.28f}, (y - 110) / 600), 0.8f + 0.25f * fold);
               },
               1, 1.5f);
    };
    curtain(170, 290);
    // Both curtains overlap the opening by 40 pixels and mirror each other around x = 500. The rod
    // comes afterwards so that it lies across their upper ends.
    curtain(710, 830);
    c.fill(140, 96, 860, 118, [](float x, float y) { return sdRoundBox(x, y, 142, 100, 858, 114, 7); },
           [](float, float y) { return mix({0.62f, 0.45f, 0.26f}, {0.40f, 0.27f, 0.15f}, (y - 100) / 14); });
    // A framed picture of the hills at dusk.
    constexpr float pl = 1130, pt = 190, pr = 1430, pb = 400;
    c.fill(pl - 20, pt - 20, pr + 20, pb + 20, [&](float x, float y) { return sdRoundBox(x, y, pl - 16, pt - 16, pr + 16, pb + 16, 3); },
           [](float, float y) { return mix({0.50f, 0.33f, 0.20f}, {0.36f, 0.23f, 0.13f}, (y - 174) / 242); });
    for (int y = static_cast<int>(pt); y < static_cast<int>(pb); ++y)
        for (int x = static_cast<int>(pl); x < static_cast<int>(pr); ++x) {
            const float ty = (static_cast<float>(y) - pt) / (pb - pt);
            Colour col = gradient({{0, {0.35f, 0.28f, 0.55f}}, {0.5f, {0.90f, 0.52f, 0.45f}}, {0.75f, {0.99f, 0.75f, 0.45f}}}, ty);
            // The ridge lies at 68 percent of the picture's height and moves by 6 percent: around
            // y = 333, give or take 13.
            const float ridge = pt + (pb - pt) * (0.68f + 0.06f * std::sin((static_cast<float>(x) - pl) / 40));
            if (static_cast<float>(y) > ridge) col = mix({0.36f, 0.22f, 0.36f}, {0.22f, 0.13f, 0.24f}, ty);
            c.set(x, y, col, 1);
        }
    // Centred at y = 328.6, close to the ridge, and added after the hills so that the light
    // spreads over them as well.
    c.glow(1230, pt + (pb - pt) * 0.66f, 30, {1.0f, 0.85f, 0.5f}, 0.5f);
    // A table with a lamp, and a plant beside it.
    constexpr float tl = 1260, tr = 1720, tt = 640;
    // The lamp's wide glow goes on before the table and the lamp, so it warms the wall behind them
    // and not the furniture.
    c.glow(1500, 470, 260, {1.0f, 0.78f, 0.45f}, 0.22f);
    for (float lx : {tl + 30, tr - 54})
        c.fill(lx, tt, lx + 26, 930, [=](float x, float y) { return sdRoundBox(x, y, lx, tt, lx + 24, 928, 4); },
               [](float x, float) { return mix({0.50f, 0.32f, 0.19f}, {0.38f, 0.23f, 0.13f}, std::fmod(x, 24) / 24); });
    // The table top follows the legs and overlaps their upper ends, which begin at tt, inside the
    // top's range of tt - 6 to tt + 34.
    c.fill(tl - 10, tt - 10, tr + 10, tt + 40, [&](float x, float y) { return sdRoundBox(x, y, tl - 8, tt - 6, tr + 8, tt + 34, 8); },
           [](float, float y) { return mix({0.70f, 0.49f, 0.31f}, {0.46f, 0.30f, 0.18f}, (y - 634) / 40); });
    // Lamp: base, stem, shade.
    c.fill(1440, 590, 1560, 640, [](float x, float y) { return sdEllipse(x, y, 1500, 628, 52, 12); },
           [](float, float) { return Colour{0.32f, 0.30f, 0.34f}; });
    // The stem runs up to y = 470, inside the shade that ends at 486; the shade is painted next
    // and hides the join.
    c.fill(1490, 470, 1510, 630, [](float x, float y) { return sdRoundBox(x, y, 1494, 470, 1506, 628, 4); },
           [](float, float) { return Colour{0.72f, 0.60f, 0.36f}; });
    c.fill(1400, 360, 1600, 490,
           [](float x, float y) { return sdConvex(x, y, {{1440, 370}, {1560, 370}, {1596, 486}, {1404, 486}}); },
           [](float, float y) { return mix({1.0f, 0.92f, 0.72f}, {0.99f, 0.80f, 0.52f}, (y - 370) / 116); }, 1, 1.5f);
    // A second, smaller glow lies over the shade's lower edge and makes the lamp look switched on.
    c.glow(1500, 500, 70, {1.0f, 0.85f, 0.55f}, 0.35f);
    // A teapot-ish cup and a book on the table.
    c.fill(1300, 596, 1420, 642, [](float x, float y) { return sdRoundBox(x, y, 1300, 606, 1416, 640, 4); },
           [](float, float) { return Colour{0.30f, 0.45f, 0.62f}; });
    c.fill(1306, 592, 1410, 610, [](float x, float y) { return sdRoundBox(x, y, 1306, 594, 1410, 608, 3); },
           [](float, float) { return Colour{0.95f, 0.93f, 0.86f}; });
    c.fill(1600, 580, 1680, 642, [](float x, float y) { return sdRoundBox(x, y, 1612, 592, 1664, 640, 10); },
           [](float x, float) { return mix({0.96f, 0.95f, 0.92f}, {0.78f, 0.76f, 0.74f}, (x - 1612) / 52); });
    // Plant.
    c.fill(1020, 800, 1140, 920, [](float x, float y) { return sdConvex(x, y, {{1030, 820}, {1130, 820}, {1112, 916}, {1048, 916}}); },
           [](float x, float) { return mix({0.80f, 0.47f, 0.30f}, {0.62f, 0.33f, 0.20f}, (x - 1030) / 100); });
    {
        Random rnd(11);
        for (int i = 0; i < 14; ++i) {
            // Spreads 14 leaves evenly from -2.6 to -0.4 radians, with a little jitter. Negative
            // angles point upwards here because y grows downwards, so the leaves fan out above the
            // pot.
            const float angle = -2.6f + 2.2f * static_cast<float>(i) / 13 + rnd.range(-0.1f, 0.1f);
            const float len = rnd.range(90, 150);
            // The leaf's centre sits 0.55 of its length from the root point (1080, 818) and it
            // reaches 0.5 to either side, so it begins just off that point.
            const float cx = 1080 + std::cos(angle) * len * 0.55f, cy = 818 + std::sin(angle) * len * 0.55f;
            const float ca = std::cos(angle), sa = std::sin(angle);
            c.fill(cx - len, cy - len, cx + len, cy + len,
                   [=](float x, float y) {
                       // Turns the pixel into the leaf's own axes, u along it and v across it, so
                       // that an upright ellipse test can serve for every angle.
                       const float u = (x - cx) * ca + (y - cy) * sa, v = -(x - cx) * sa + (y - cy) * ca;
                       return sdEllipse(u, v, 0, 0, len * 0.5f, len * 0.13f);
                   },
                   [&, i](float, float) { return scale(Colour{0.30f, 0.58f, 0.30f}, 0.8f + 0.04f * static_cast<float>(i % 5)); });
        }
    }
    // A rug on the floor.
    c.fill(380, 880, 1540, 1060, [](float x, float y) { return sdEllipse(x, y, 960, 968, 560, 82); },
           [](float x, float y) {
               // A second, smaller ellipse splits the rug: pixels outside it form the border,
               // which is 60 wide at the sides and 20 at the top and bottom.
               const float ring = sdEllipse(x, y, 960, 968, 500, 62);
               return ring > 0 ? Colour{0.80f, 0.66f, 0.42f} : mix({0.30f, 0.52f, 0.54f}, {0.22f, 0.42f, 0.45f}, (y - 900) / 140);
           },
           0.95f, 1.5f);
    // A soft shadow in the corners of the room.
    for (int y = 0; y < SceneHeight; ++y)
        for (int x = 0; x < SceneWidth; ++x) {
            // Scales the distance from the centre so that the edges are at 1 and the corners at
            // about 1.41. The middle of an edge gets a blend of roughly 0.11, a corner about 0.34,
            // and nothing changes within 0.7.
            const float dx = (static_cast<float>(x) - W / 2) / (W / 2), dy = (static_cast<float>(y) - H / 2) / (H / 2);
            const float v = smoothstep(0.7f, 1.5f, std::sqrt(dx * dx + dy * dy));
            if (v > 0) c.blend(x, y, {0.18f, 0.10f, 0.06f}, v * 0.35f);
        }
    return c;
}

Canvas paintDusk() {
    Canvas c(SceneWidth, SceneHeight);
    const std::vector<Stop> sky = {{0, {0.13f, 0.12f, 0.33f}},
                                   {0.35f, {0.38f, 0.24f, 0.50f}},
                                   {0.62f, {0.86f, 0.45f, 0.47f}},
                                   {0.82f, {0.99f, 0.66f, 0.38f}},
                                   {1, {1.0f, 0.80f, 0.50f}}};
    // Multiplying by H turns the row fraction back into pixels, so the last colour is reached at
    // row 680, where the hills take over.
    c.fillRows([&](float t) { return gradient(sky, t * H / 680); });
    // The fade ends at row 430, which keeps stars out of the bright part of the sky.
    paintStars(c, 260, 430, 5, 0.9f);
    // The setting sun behind the far hills.
    c.glow(640, 640, 380, {1.0f, 0.62f, 0.32f}, 0.35f);
    c.glow(640, 640, 110, {1.0f, 0.85f, 0.55f}, 0.45f);
    // The hills that follow hide the lower part of the disc. At x = 640 the far ridge is near y =
    // 614, so of the disc's rows, 554 to 726, only about the top 60 remain visible.
    c.fill(520, 520, 760, 760, [](float x, float y) { return sdCircle(x, y, 640, 640, 86); },
           [](float, float) { return Colour{1.0f, 0.90f, 0.62f}; }, 1, 1.5f);
    // Long clouds lit from below.
    paintCloud(c, 1240, 330, 48, streak, {0.98f, 0.66f, 0.62f}, {0.55f, 0.32f, 0.50f}, 0.75f, 0.4f);
    paintCloud(c, 360, 420, 36, streak, {1.0f, 0.74f, 0.60f}, {0.62f, 0.36f, 0.48f}, 0.65f, 0.4f);
    paintCloud(c, 1680, 500, 30, streak, {1.0f, 0.76f, 0.56f}, {0.70f, 0.42f, 0.48f}, 0.6f, 0.4f);
    paintHill(c, {650, {{24, 900, 0.4f}, {14, 410, 2.1f}, {6, 170, 0.9f}},
                  {0.56f, 0.34f, 0.48f}, {0.46f, 0.27f, 0.42f}, {0.86f, 0.55f, 0.50f}, 6, 0.03f, 3});
    // The far and middle hills use the same waves and seeds as in paintMeadow, 10 pixels lower, so
    // both scenes show the same land at different times of day.
    paintHill(c, {745, {{40, 1300, 1.3f}, {18, 520, 0.2f}, {7, 230, 2.7f}},
                  {0.33f, 0.20f, 0.34f}, {0.24f, 0.14f, 0.26f}, {0.70f, 0.42f, 0.42f}, 5, 0.06f, 5});
    // A cottage with a lit window on the middle hill.
    {
        // Being static, these two can be read by the lambdas that capture nothing; the whole
        // cottage moves with them.
        static constexpr float hx = 1420, hy = 712;
        c.fill(hx - 70, hy - 60, hx + 70, hy + 40, [](float x, float y) { return sdRoundBox(x, y, hx - 56, hy - 40, hx + 56, hy + 30, 2); },
               [](float, float) { return Colour{0.22f, 0.13f, 0.22f}; });
        // The roof is painted over the walls, overlaps them by 4 pixels at the bottom and sticks
        // out by 14 on each side.
        c.fill(hx - 80, hy - 110, hx + 80, hy - 30,
               [](float x, float y) { return sdConvex(x, y, {{hx - 70, hy - 36}, {hx, hy - 100}, {hx + 70, hy - 36}}); },
               [](float, float) { return Colour{0.17f, 0.10f, 0.18f}; });
        c.fill(hx + 20, hy - 22, hx + 44, hy + 2, [](float x, float y) { return sdRoundBox(x, y, hx + 20, hy - 20, hx + 42, hy, 2); },
               [](float, float) { return Colour{1.0f, 0.84f, 0.45f}; });
        // Centred on the window, which spans hx + 20 to hx + 42 and hy - 20 to hy, and added last
        // so that the light spills onto the wall.
        c.glow(hx + 31, hy - 10, 34, {1.0f, 0.72f, 0.35f}, 0.45f);
    }
    paintTree(c, 300, 792, 100, {0.20f, 0.12f, 0.20f}, {0.17f, 0.10f, 0.16f});
    paintHill(c, {900, {{50, 1700, 2.4f}, {20, 640, 1.0f}, {8, 260, 0.3f}},
                  {0.18f, 0.11f, 0.20f}, {0.10f, 0.06f, 0.12f}, {0.48f, 0.28f, 0.34f}, 4, 0.08f, 9});
    // Fireflies over the near hill.
    Random rnd(99);
    for (int i = 0; i < 40; ++i) {
        const float x = rnd.range(0, W), y = rnd.range(900, H - 20);
        c.glow(x, y, rnd.range(3, 6), {1.0f, 0.92f, 0.5f}, rnd.range(0.4f, 0.9f));
    }
    return c;
}

// Paints the night sky and its lake, the stars and moon, the far shore, the water again with its
// moonlit path, then the lanterns with their reflections, and finally the hilltop in front.
Canvas paintLanterns() {
    Canvas c(SceneWidth, SceneHeight);
    constexpr float horizon = 760;
    const std::vector<Stop> sky = {{0, {0.03f, 0.04f, 0.13f}}, {0.6f, {0.08f, 0.10f, 0.28f}}, {1, {0.22f, 0.18f, 0.38f}}};
    for (int y = 0; y < SceneHeight; ++y) {
        const float fy = static_cast<float>(y);
        // The lake mirrors the sky, a little darker.
        const float t = fy < horizon ? fy / horizon : (2 * horizon - fy) / horizon;
        // Below the horizon the position runs backwards, so row 860 gets the same sky colour as
        // row 660.
        Colour col = gradient(sky, t);
        if (fy >= horizon) col = scale(col, 0.7f);
        for (int x = 0; x < SceneWidth; ++x) c.set(x, y, col, 1);
    }
    paintStars(c, 900, 720, 23, 1.0f);
    // The moon with a few soft marks.
    c.glow(1560, 190, 260, {0.55f, 0.62f, 0.85f}, 0.25f);
    c.fill(1480, 110, 1640, 270, [](float x, float y) { return sdCircle(x, y, 1560, 190, 62); },
           [](float x, float y) { return mix({1.0f, 0.98f, 0.90f}, {0.88f, 0.86f, 0.80f}, clamp01((x - 1500 + y - 130) / 240)); }, 1, 1.5f);
    // Here the puffs hold plain pixel offsets and radii around the moon's centre at (1560, 190),
    // not multiples of a size.
    for (const auto& m : std::vector<Puff>{{-20, -14, 14}, {18, 10, 10}, {-6, 24, 8}, {24, -22, 6}})
        c.fill(1500, 120, 1620, 260, [&](float x, float y) { return sdCircle(x, y, 1560 + m.dx, 190 + m.dy, m.r); },
               [](float, float) { return Colour{0.80f, 0.78f, 0.74f}; }, 0.35f, 3);
    // Far shore.
    paintHill(c, {horizon - 8, {{22, 700, 0.4f}, {10, 300, 1.9f}},
                  {0.06f, 0.07f, 0.16f}, {0.05f, 0.06f, 0.14f}, {0.18f, 0.16f, 0.32f}, 3, 0, 3});
    {
        // Water below the shore line, with the moon's path and ripples.
        for (int y = static_cast<int>(horizon); y < SceneHeight; ++y) {
            // paintHill fills down to the bottom of the canvas, so the shore has just covered the
            // lake. Setting the water again from the horizon leaves only the strip above row 760
            // as land.
            const Colour water = scale(gradient(sky, (2 * horizon - static_cast<float>(y)) / horizon), 0.62f);
            for (int x = 0; x < SceneWidth; ++x) c.set(x, y, water, 1);
        }
        for (int y = static_cast<int>(horizon); y < SceneHeight; ++y) {
            const float depth = (static_cast<float>(y) - horizon) / (H - horizon);
            // The moon's path widens towards the viewer, from 30 at the shore to 150 at the bottom
            // edge.
            const float width = 30 + 120 * depth;
            // Stops at twice the width, where the falloff exp(-4) is below 2 percent, so no border
            // shows.
            for (int x = static_cast<int>(1560 - width * 2); x < static_cast<int>(1560 + width * 2); ++x) {
                const float d = std::abs(static_cast<float>(x) - 1560) / width;
                // Bands between 0 and 1 that repeat about every 7 rows; the inner sine bends them
                // along x so that they do not look ruled.
                const float ripple = 0.5f + 0.5f * std::sin(static_cast<float>(y) * 0.9f + std::sin(static_cast<float>(x) * 0.05f) * 2);
                // Light is added instead of blended, so it brightens the water without replacing
                // its colour. It weakens to half strength at the bottom.
                c.add(x, y, {0.85f, 0.88f, 0.95f}, 0.22f * std::exp(-d * d) * ripple * (1 - 0.5f * depth));
            }
        }
    }
    // The lanterns: warm paper bodies with a bright core, their glow, and
    // their wavering reflections in the lake.
    Random rnd(2024);
    struct Lantern {
        float x, y, size;
    };
    std::vector<Lantern> lanterns;
    for (int i = 0; i < 46; ++i) {
        const float y = 90 + 620 * std::pow(rnd.unit(), 0.8f);
        // Lanterns lower in the sky are larger and so look nearer: about 12 at y = 90, and between
        // 41 and 57 at y = 710. Since y is at least 90, the base of the power stays positive,
        // which a fractional exponent needs.
        const float size = 12 + 46 * std::pow((y - 60) / 700, 1.6f) * rnd.range(0.7f, 1.1f);
        lanterns.push_back({rnd.range(40, W - 40), y, size});
    }
    // Two large lanterns at chosen places. The list is painted in order, so coming last puts them
    // in front of the random ones.
    lanterns.push_back({820, 560, 64});
    lanterns.push_back({1010, 470, 52});
    for (const Lantern& l : lanterns) {
        // Mirrors the height at the horizon: a lantern at y = 560 is reflected at 960. One whose
        // mirror point lies below the canvas gets no reflection.
        const float ry = 2 * horizon - l.y;
        if (ry < H) {
            // Covers more rows below the mirror point than above it, which stretches the
            // reflection towards the viewer.
            for (int y = static_cast<int>(ry - l.size); y < static_cast<int>(ry + l.size * 2.5f); ++y) {
                const float dy = (static_cast<float>(y) - ry) / (l.size * 1.6f);
                // Shifts each row sideways by up to 3 pixels so that the reflection wavers.
                const float wobble = 3 * std::sin(static_cast<float>(y) * 0.6f);
                for (int x = static_cast<int>(l.x - l.size); x < static_cast<int>(l.x + l.size); ++x) {
                    const float dx = (static_cast<float>(x) - l.x - wobble) / (l.size * 0.35f);
                    // The test keeps light off the shore and sky. It matters for low lanterns: at
                    // y = 710 with size 57 the mirror point is 810 and the loop begins at row 753,
                    // above the lake.
                    if (y >= horizon) c.add(x, y, {1.0f, 0.60f, 0.28f}, 0.30f * std::exp(-dx * dx - dy * dy));
                }
            }
        }
        // The glow comes before the paper body, so the body keeps its own colours on top of it.
        c.glow(l.x, l.y, l.size * 1.5f, {1.0f, 0.55f, 0.22f}, 0.32f);
        const float hw = l.size * 0.36f, hh = l.size * 0.5f;
        c.fill(l.x - hw - 2, l.y - hh - 2, l.x + hw + 2, l.y + hh + 2,
               [&](float x, float y) { return sdRoundBox(x, y, l.x - hw, l.y - hh, l.x + hw, l.y + hh, hw * 0.55f); },
               [&](float x, float y) {
                   // Distance from a point slightly below the middle, scaled so that the core
                   // takes the lantern's tall shape. The colour is brightest there and reaches
                   // deep orange at a distance of 1.
                   const float d = std::hypot((x - l.x) / hw, (y - l.y - hh * 0.2f) / hh);
                   return mix({1.0f, 0.93f, 0.68f}, {0.96f, 0.50f, 0.20f}, clamp01(d));
               },
               1, std::max(1.0f, l.size / 40));
        // A small dark cap across the top edge, 4 pixels high and 70 percent as wide as the body.
        c.fill(l.x - hw, l.y - hh - 4, l.x + hw, l.y - hh + 4,
               [&](float x, float y) { return sdRoundBox(x, y, l.x - hw * 0.7f, l.y - hh - 2, l.x + hw * 0.7f, l.y - hh + 2, 2); },
               [](float, float) { return Colour{0.35f, 0.16f, 0.08f}; }, 0.8f);
    }
    // The hilltop in the foreground where the watchers stand.
    const Hill hilltop{990, {{60, 1900, 1.9f}, {16, 500, 0.5f}}, {0.03f, 0.03f, 0.07f}, {0.02f, 0.02f, 0.05f},
                       {0.20f, 0.14f, 0.20f}, 3, 0, 1};
    paintHill(c, hilltop);
    // The ground is taken from the ridge itself, plus 8 pixels, so the trunk stays rooted if the
    // hill's waves are edited. Hill and tree come last and cover any reflection that reaches them.
    paintTree(c, 150, hilltop.ridge(150) + 8, 140, {0.04f, 0.04f, 0.08f}, {0.03f, 0.03f, 0.06f});
    return c;
}

// Uses the panel's own size, not that of a scene. The layers go from the fill outwards in detail:
// panel, border, inner line and a corner mark.
Canvas paintSpeechBox() {
    Canvas c(SpeechBoxWidth, SpeechBoxHeight);
    constexpr float w = SpeechBoxWidth, h = SpeechBoxHeight;
    // The panel, then a gold border and a faint inner line.
    c.fill(0, 0, w, h, [](float x, float y) { return sdRoundBox(x, y, 3, 3, w - 3, h - 3, 18); },
           [](float, float y) { return mix({0.10f, 0.12f, 0.24f}, {0.05f, 0.06f, 0.14f}, y / h); }, 0.84f);
    // Taking the absolute distance turns the outline of the panel into a band, 1.4 pixels to each
    // side of it. It repeats the panel's box and radius, so the two have to change together.
    c.fill(0, 0, w, h, [](float x, float y) { return std::abs(sdRoundBox(x, y, 3, 3, w - 3, h - 3, 18)) - 1.4f; },
           [](float x, float) { return mix({0.93f, 0.84f, 0.58f}, {0.78f, 0.66f, 0.42f}, std::abs(x - w / 2) / (w / 2)); }, 0.95f);
    c.fill(0, 0, w, h, [](float x, float y) { return std::abs(sdRoundBox(x, y, 10, 10, w - 10, h - 10, 12)) - 0.5f; },
           [](float, float) { return Colour{1, 1, 1}; }, 0.14f);
    // A small diamond in the lower right corner.
    c.fill(w - 44, h - 34, w - 20, h - 10,
           [](float x, float y) { return std::abs(x - (w - 32)) + std::abs(y - (h - 22)) - 7; },
           [](float, float) { return Colour{0.93f, 0.84f, 0.58f}; }, 0.9f);
    return c;
}

}  // namespace demo

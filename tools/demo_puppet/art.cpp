#include "art.hpp"

#include <cmath>

namespace demo::puppet {

namespace {

constexpr float pi = 3.14159265358979f;

// The whole canvas as the box of a shape.
template <class Sdf, class Paint>
void shape(Canvas& c, Sdf sdf, Paint paint, float opacity = 1, float feather = 1.2f) {
    c.fill(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()), sdf, paint, opacity, feather);
}
template <class Sdf>
void solid(Canvas& c, Sdf sdf, Colour colour, float opacity = 1, float feather = 1.2f) {
    shape(c, sdf, [colour](float, float) { return colour; }, opacity, feather);
}

// Distance to an arc of the circle (cx, cy, r) between angles a0 and a1
// (radians, y down), as a stroke of half width w.
float sdArc(float x, float y, float cx, float cy, float r, float a0, float a1, float w) {
    float a = std::atan2(y - cy, x - cx);
    if (a < a0 - pi) a += 2 * pi;
    if (a > a1 + pi) a -= 2 * pi;
    if (a >= a0 && a <= a1) return std::abs(std::hypot(x - cx, y - cy) - r) - w;
    const float e0 = std::hypot(x - (cx + r * std::cos(a0)), y - (cy + r * std::sin(a0)));
    const float e1 = std::hypot(x - (cx + r * std::cos(a1)), y - (cy + r * std::sin(a1)));
    return std::min(e0, e1) - w;
}

float smin(float a, float b, float k) {
    const float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return b + (a - b) * h - k * h * (1 - h);
}

}  // namespace

// 600 x 560: neck, shoulders in a teal dress with a white collar.
Canvas paintTorso(const Palette& p) {
    Canvas c(600, 560);
    const float cx = 300;
    // Neck, shaded under the chin.
    shape(c, [&](float x, float y) { return sdRoundBox(x, y, cx - 55, 0, cx + 55, 200, 30); },
          [&](float, float y) { return mix(p.skinShade, p.skin, clamp01(y / 90)); });
    // Shoulders and chest: a rounded trapezoid merged with two shoulder discs.
    const auto body = [&](float x, float y) {
        const float trunk = sdConvex(x, y, {{cx - 190, 150}, {cx + 190, 150}, {cx + 280, 600}, {cx - 280, 600}});
        const float l = sdCircle(x, y, cx - 170, 250, 100), r = sdCircle(x, y, cx + 170, 250, 100);
        return smin(trunk, std::min(l, r), 40);
    };
    shape(c, body, [&](float x, float y) {
        const float side = std::abs(x - cx) / 280;
        return mix(p.dress, p.dressDark, clamp01(side * side * 0.8f + (y - 150) / 900));
    });
    // A deep fold down the middle and a hem of light along the shoulders.
    solid(c, [&](float x, float y) { return std::abs(x - cx) - 3 + (y < 260 ? 100 : 0); }, p.dressDark, 0.5f, 3);
    // Collar: two rounded flaps meeting under the neck.
    for (const float s : {-1.0f, 1.0f})
        solid(c,
              [&](float x, float y) {
                  return sdConvex(x, y, {{cx, 230}, {cx + s * 20, 150}, {cx + s * 115, 150}, {cx + s * 95, 215}});
              },
              p.collar);
    solid(c, [&](float x, float y) { return sdCircle(x, y, cx, 238, 13); }, p.flower);
    solid(c, [&](float x, float y) { return sdCircle(x, y, cx, 238, 6); }, p.hairDark, 0.6f);
    return c;
}

// 440 x 600, hung from its top centre: the long hair behind the head.
Canvas paintHairBack(const Palette& p) {
    Canvas c(440, 600);
    const float cx = 220;
    const auto hair = [&](float x, float y) {
        const float crown = sdEllipse(x, y, cx, 170, 200, 165);
        const float fall = sdRoundBox(x, y, cx - 205, 150, cx + 205, 585, 70);
        return smin(crown, fall, 30);
    };
    shape(c, hair, [&](float x, float y) {
        const float strand = 0.5f + 0.5f * std::sin((x - cx) * 0.09f + std::sin(y * 0.02f) * 1.5f);
        const Colour base = mix(p.hairDark, p.hair, clamp01(0.55f + 0.45f * strand - y / 2000));
        return mix(base, p.hairLight, clamp01(1 - std::hypot(x - cx + 60, y - 120) / 90) * 0.5f);
    });
    return c;
}

// 320 x 400: the face and ears.
Canvas paintFace(const Palette& p) {
    Canvas c(320, 400);
    const float cx = 160;
    const auto face = [&](float x, float y) {
        const float skull = sdEllipse(x, y, cx, 180, 138, 148);
        const float jaw = sdConvex(x, y, {{cx - 132, 195}, {cx + 132, 195}, {cx + 50, 335}, {cx - 50, 335}});
        const float chin = sdCircle(x, y, cx, 305, 52);
        return smin(smin(skull, jaw, 30), chin, 30);
    };
    for (const float s : {-1.0f, 1.0f})
        shape(c, [&](float x, float y) { return sdEllipse(x, y, cx + s * 135, 215, 22, 36); },
              [&](float, float) { return p.skinShade; });
    shape(c, face, [&](float x, float y) {
        const float edge = clamp01(-face(x, y) / 30);
        return mix(p.skinShade, p.skin, 0.55f + 0.45f * edge - clamp01((y - 310) / 80) * 0.2f);
    });
    // A small nose.
    solid(c, [&](float x, float y) { return sdArc(x, y, cx + 2, 230, 9, 0.2f, 2.2f, 1.8f); }, p.skinShade, 0.9f);
    return c;
}

// 360 x 80: two soft rosy cheeks.
Canvas paintBlush(const Palette& p) {
    Canvas c(360, 80);
    for (const float s : {-1.0f, 1.0f})
        shape(c, [&](float x, float y) { return sdEllipse(x, y, 180 + s * 110, 40, 48, 24); },
              [&](float, float) { return p.blush; }, 0.45f, 18);
    return c;
}

// 90 x 64: the white of one eye.
Canvas paintEyeWhite(const Palette&) {
    Canvas c(90, 64);
    shape(c, [](float x, float y) { return sdEllipse(x, y, 45, 34, 40, 27); },
          [](float, float y) { return mix(Colour{0.86f, 0.88f, 0.94f}, Colour{1, 1, 1}, clamp01(y / 30)); });
    return c;
}

// 56 x 56: iris, pupil and a highlight.
Canvas paintIris(const Palette& p) {
    Canvas c(56, 56);
    shape(c, [](float x, float y) { return sdCircle(x, y, 28, 28, 26); },
          [&](float x, float y) { return mix(p.irisDark, p.iris, clamp01(std::hypot(x - 28, y - 34) / 24)); });
    solid(c, [](float x, float y) { return sdCircle(x, y, 28, 29, 11); }, Colour{0.05f, 0.07f, 0.06f});
    solid(c, [](float x, float y) { return sdCircle(x, y, 20, 19, 6); }, Colour{1, 1, 1}, 0.95f);
    solid(c, [](float x, float y) { return sdCircle(x, y, 36, 38, 3); }, Colour{1, 1, 1}, 0.7f);
    return c;
}

// 104 x 40: the upper lash line of one eye, thick in the middle, with a
// flick at the outer end (painted for the left eye; the right one mirrors).
Canvas paintLash(const Palette& p) {
    Canvas c(104, 40);
    solid(c, [](float x, float y) { return sdArc(x, y, 52, 52, 44, -2.75f, -0.4f, 3.0f + 2.5f * clamp01(1 - std::abs(x - 52) / 40)); },
          p.line);
    solid(c, [](float x, float y) { return sdConvex(x, y, {{6, 34}, {-2, 20}, {14, 26}}); }, p.line);
    return c;
}

// 90 x 30: one eyebrow.
Canvas paintBrow(const Palette& p) {
    Canvas c(90, 30);
    solid(c, [](float x, float y) { return sdArc(x, y, 45, 70, 58, -2.4f, -0.75f, 3.0f + 3.0f * clamp01((x - 10) / 60)); },
          p.hairDark);
    return c;
}

// 80 x 30: a closed mouth, a gentle curve that smiles (scaled by -1 it
// frowns, flattened it rests).
Canvas paintMouthLine(const Palette& p) {
    Canvas c(80, 30);
    solid(c, [](float x, float y) { return sdArc(x, y, 40, -30, 48, 0.75f, 2.39f, 3.2f); }, p.lip);
    return c;
}

// 64 x 48: the open mouth with its tongue.
Canvas paintMouthOpen(const Palette& p) {
    Canvas c(64, 48);
    const auto mouth = [](float x, float y) { return sdEllipse(x, y, 32, 22, 26, 19); };
    solid(c, mouth, p.mouth);
    solid(c, [&](float x, float y) { return std::max(mouth(x, y) + 2, sdEllipse(x, y, 32, 40, 18, 12)); }, p.tongue);
    solid(c, [&](float x, float y) { return std::max(mouth(x, y) + 2, std::abs(y - 6) - 3); }, Colour{1, 1, 1}, 0.9f);
    return c;
}

// 360 x 230: the fringe, with three locks over the forehead.
Canvas paintBangs(const Palette& p) {
    Canvas c(360, 230);
    const float cx = 180;
    const auto bangs = [&](float x, float y) {
        float d = sdEllipse(x, y, cx, 100, 170, 92);
        d = smin(d, sdConvex(x, y, {{cx - 150, 90}, {cx - 60, 90}, {cx - 118, 222}}), 16);
        d = smin(d, sdConvex(x, y, {{cx - 70, 100}, {cx + 40, 100}, {cx - 12, 205}}), 16);
        d = smin(d, sdConvex(x, y, {{cx + 20, 90}, {cx + 160, 90}, {cx + 128, 224}}), 16);
        return d;
    };
    shape(c, bangs, [&](float x, float y) {
        const float strand = 0.5f + 0.5f * std::sin((x - cx) * 0.12f + y * 0.015f);
        const Colour base = mix(p.hair, p.hairDark, clamp01(y / 260 + strand * 0.25f));
        return mix(base, p.hairLight, clamp01(1 - std::hypot(x - cx + 40, y - 40) / 80) * 0.6f);
    });
    return c;
}

// 90 x 90: a yellow flower worn above the ear; it hangs from the physics.
Canvas paintFlower(const Palette& p) {
    Canvas c(90, 90);
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 2 * pi / 5 - pi / 2;
        shape(c, [&](float x, float y) { return sdEllipse(x, y, 45 + 22 * std::cos(a), 45 + 22 * std::sin(a), 19, 19); },
              [&](float x, float y) { return mix(p.flower, Colour{1, 0.95f, 0.8f}, clamp01(1 - std::hypot(x - 45, y - 45) / 40)); });
    }
    solid(c, [](float x, float y) { return sdCircle(x, y, 45, 45, 11); }, Colour{0.90f, 0.52f, 0.20f});
    return c;
}

}  // namespace demo::puppet

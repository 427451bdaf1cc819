#pragma once
// The layers of the demo's puppet, painted in software: straight-alpha
// canvases, one per part, at half the puppet's own units (a part's mesh is
// twice its texture's pixel size).

#include "../demo_assets/canvas.hpp"

namespace demo::puppet {

// The character's colours; the end-to-end tests look for the hair and the
// dress on screen.
struct Palette {
    Colour skin{0.99f, 0.86f, 0.76f};
    Colour skinShade{0.93f, 0.70f, 0.62f};
    Colour hair{0.74f, 0.32f, 0.18f};
    Colour hairDark{0.52f, 0.19f, 0.12f};
    Colour hairLight{0.90f, 0.52f, 0.30f};
    Colour dress{0.16f, 0.56f, 0.58f};
    Colour dressDark{0.09f, 0.38f, 0.42f};
    Colour collar{0.97f, 0.95f, 0.90f};
    Colour iris{0.24f, 0.62f, 0.36f};
    Colour irisDark{0.08f, 0.30f, 0.18f};
    Colour line{0.30f, 0.14f, 0.12f};
    Colour lip{0.78f, 0.33f, 0.36f};
    Colour mouth{0.45f, 0.10f, 0.14f};
    Colour tongue{0.93f, 0.50f, 0.52f};
    Colour blush{0.98f, 0.55f, 0.58f};
    Colour flower{0.99f, 0.80f, 0.46f};
};

Canvas paintTorso(const Palette& p);
Canvas paintHairBack(const Palette& p);
Canvas paintFace(const Palette& p);
Canvas paintBlush(const Palette& p);
Canvas paintEyeWhite(const Palette& p);
Canvas paintIris(const Palette& p);
Canvas paintLash(const Palette& p);
Canvas paintBrow(const Palette& p);
Canvas paintMouthLine(const Palette& p);
Canvas paintMouthOpen(const Palette& p);
Canvas paintBangs(const Palette& p);
Canvas paintFlower(const Palette& p);

}  // namespace demo::puppet

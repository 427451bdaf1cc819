#include "rig.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/core/meshdata.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"
#include "rig_physics.hpp"

namespace demo::puppet {

namespace {

using svmath::vec2;
using svmath::vec2u;

// A texture of the canvas, premultiplied as puppet textures are.
std::shared_ptr<sv::Texture> textureOf(const Canvas& canvas) {
    std::vector<std::uint8_t> px = canvas.pixels(4);
    sv::svTexPremultiply(px, 4);
    return std::make_shared<sv::Texture>(px, canvas.width(), canvas.height(), 4, 4);
}

// A grid mesh over [-w/2, w/2] x [top, top + h], uvs over the whole texture.
sv::MeshData gridMesh(float w, float h, float top, int cuts) {
    sv::MeshData m;
    for (int r = 0; r <= cuts; ++r)
        for (int c = 0; c <= cuts; ++c) {
            const float u = static_cast<float>(c) / static_cast<float>(cuts);
            const float v = static_cast<float>(r) / static_cast<float>(cuts);
            m.add(vec2(-w / 2 + u * w, top + v * h), vec2(u, v));
        }
    const auto at = [cuts](int c, int r) { return static_cast<std::uint16_t>(r * (cuts + 1) + c); };
    for (int r = 0; r < cuts; ++r)
        for (int c = 0; c < cuts; ++c)
            m.indices.insert(m.indices.end(),
                             {at(c, r), at(c + 1, r), at(c, r + 1), at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)});
    return m;
}

// A polygon approximating the ellipse, as a fan around its centre.
sv::MeshData ellipseMesh(float rx, float ry, int segments) {
    sv::MeshData m;
    m.add(vec2(0, 0), vec2(0.5f, 0.5f));
    for (int i = 0; i < segments; ++i) {
        const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(segments);
        m.add(vec2(rx * std::cos(a), ry * std::sin(a)), vec2(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
    }
    for (int i = 0; i < segments; ++i)
        m.indices.insert(m.indices.end(), {0, static_cast<std::uint16_t>(1 + i),
                                           static_cast<std::uint16_t>(1 + (i + 1) % segments)});
    return m;
}

void place(sv::Node& n, std::string name, vec2 at, float depth) {
    n.name = std::move(name);
    n.nodeTransform.translation = svmath::vec3(at.x, at.y, 0);
    n.zSort(depth);
}

sv::Node& group(sv::Node& parent, std::string name, vec2 at) {
    sv::Node* n = sv::svMakeChild<sv::Node>(parent);
    place(*n, std::move(name), at, 0);
    return *n;
}

// A part showing the canvas at twice its pixel size; `top` is where the mesh
// starts relative to the node (-h/2 centres it).
sv::Part& part(sv::Node& parent, std::string name, const Canvas& art, vec2 at, float depth, float top = NAN,
               int cuts = 2) {
    const float w = static_cast<float>(art.width()) * 2, h = static_cast<float>(art.height()) * 2;
    const std::array<std::shared_ptr<sv::Texture>, 1> textures{textureOf(art)};
    auto p = std::make_unique<sv::Part>(gridMesh(w, h, std::isnan(top) ? -h / 2 : top, cuts),
                                        std::span<const std::shared_ptr<sv::Texture>>(textures), sv::svCreateUUID());
    place(*p, std::move(name), at, depth);
    return *parent.addChild(std::move(p));
}

struct Axis {
    float min, max;
    std::vector<float> points;  // normalised
};

sv::Parameter& parameter(sv::Puppet& puppet, std::string name, Axis x, const Axis* y = nullptr) {
    auto p = std::make_shared<sv::Parameter>(std::move(name), y != nullptr);
    p->min = vec2(x.min, y ? y->min : 0.0f);
    p->max = vec2(x.max, y ? y->max : 1.0f);
    p->axisPoints[0] = x.points;
    if (y) p->axisPoints[1] = y->points;
    p->defaults = vec2(std::clamp(0.0f, x.min, x.max), y ? std::clamp(0.0f, y->min, y->max) : 0.0f);
    p->value = p->defaults;
    puppet.parameters.push_back(p);
    return *p;
}

// Binds a property of the node to the parameter: every keypoint gets
// f(x, y) of the parameter's own values there.
void bind(sv::Parameter& p, sv::Node& node, std::string_view property, const std::function<float(float, float)>& f) {
    auto b = std::make_unique<sv::ValueParameterBinding>(p, &node, property);
    for (std::uint32_t i = 0; i < p.axisPoints[0].size(); ++i)
        for (std::uint32_t j = 0; j < p.axisPoints[1].size(); ++j) {
            const vec2 v = p.unmapValue(vec2(p.axisPoints[0][i], p.axisPoints[1][j]));
            b->setValue(vec2u(i, j), f(v.x, v.y));
        }
    p.bindings.push_back(std::move(b));
}

void maskWith(sv::Part& part, const sv::Node& mask) {
    sv::MaskBinding m;
    m.maskSrcUUID = mask.uuid();
    m.mode = sv::MaskingMode::Mask;
    part.masks.bindings.push_back(m);
}

}  // namespace

std::unique_ptr<sv::Puppet> buildMira(const Palette& pal) {
    auto puppet = std::make_unique<sv::Puppet>();
    puppet->meta.name = "Mira";
    sv::Node& root = *puppet->root();

    const Axis unitAxis{0, 1, {0, 1}};
    const Axis signedAxis{-1, 1, {0, 0.5f, 1}};

    // Body: torso with the neck; the head rides on it.
    sv::Node& body = group(root, "Body", vec2(0, 0));
    part(body, "Torso", paintTorso(pal), vec2(0, -1140), 0.2f, 0, 4);
    sv::Node& head = group(body, "Head", vec2(0, -1360));
    part(head, "Hair Back", paintHairBack(pal), vec2(0, -380), 0.6f, 0, 4);
    part(head, "Face", paintFace(pal), vec2(0, 0), 0.1f);
    part(head, "Blush", paintBlush(pal), vec2(0, 90), 0.05f);

    sv::Parameter& headTurn = parameter(*puppet, "Head:: Yaw-Pitch", signedAxis, &signedAxis);

    // Eyes: whites, irises clipped by an eye-shaped mask, lashes; a blink
    // squashes the whole eye to its lash line.
    for (const float side : {-1.0f, 1.0f}) {
        const std::string s = side < 0 ? "Left" : "Right";
        sv::Node& eye = group(head, "Eye " + s, vec2(side * 118, 30));
        part(eye, "Eye " + s + " White", paintEyeWhite(pal), vec2(0, 0), 0.0f);
        auto* mask = eye.addChild(sv::svMakeNode<sv::Mask>(ellipseMesh(78, 52, 24)));
        place(*mask, "Eye " + s + " Shape", vec2(0, 2), 0);
        sv::Part& iris = part(eye, "Eye " + s + " Iris", paintIris(pal), vec2(0, 6), -0.01f);
        maskWith(iris, *mask);
        sv::Part& lash = part(eye, "Eye " + s + " Lash", paintLash(pal), vec2(0, -22), -0.02f);
        if (side > 0) lash.nodeTransform.scale = vec2(-1, 1);

        bind(headTurn, iris, "transform.t.x", [](float x, float) { return x * 22; });
        bind(headTurn, iris, "transform.t.y", [](float, float y) { return y * 8; });
        sv::Parameter& blink = parameter(*puppet, "Eye:: " + s + ":: Blink", unitAxis);
        bind(blink, eye, "transform.s.y", [](float v, float) { return 1 - 0.88f * v; });
        bind(blink, eye, "transform.t.y", [](float v, float) { return -14 * v; });
    }

    // Eyebrows: lifted and tilted inwards-up when sad, down and in when angry.
    sv::Parameter& brows = parameter(*puppet, "Eyebrow:: Emotion", signedAxis);
    for (const float side : {-1.0f, 1.0f}) {
        sv::Part& brow = part(head, side < 0 ? "Brow Left" : "Brow Right", paintBrow(pal), vec2(side * 120, -78),
                              -0.03f);
        if (side > 0) brow.nodeTransform.scale = vec2(-1, 1);
        bind(brows, brow, "transform.r.z", [side](float e, float) { return -side * e * 0.28f; });
        bind(brows, brow, "transform.t.y", [](float e, float) { return e > 0 ? e * 14 : e * 20; });
        bind(headTurn, brow, "transform.t.x", [](float x, float) { return x * 10; });
    }

    // Mouth: a closed curve that smiles, rests flat or frowns with the shape's
    // x, and an open mouth that grows with its y.
    sv::Node& mouth = group(head, "Mouth", vec2(0, 200));
    sv::Part& line = part(mouth, "Mouth Line", paintMouthLine(pal), vec2(0, 0), -0.01f);
    sv::Part& open = part(mouth, "Mouth Open", paintMouthOpen(pal), vec2(0, 8), -0.015f);
    const Axis openAxis{0, 1, {0, 0.5f, 1}};
    sv::Parameter& shape = parameter(*puppet, "Mouth:: Shape", signedAxis, &openAxis);
    bind(shape, line, "transform.s.y", [](float x, float) { return x == 0 ? 0.15f : x; });
    bind(shape, line, "transform.t.y", [](float x, float) { return -x * 10; });
    bind(shape, line, "opacity", [](float, float y) { return 1 - y; });
    bind(shape, open, "transform.s.y", [](float x, float y) { return (0.15f + 0.85f * y) * (1 - 0.15f * x); });
    bind(shape, open, "transform.s.x", [](float x, float y) { return 0.7f + 0.3f * y + 0.15f * x; });
    bind(shape, open, "opacity", [](float, float y) { return std::min(1.0f, y * 3); });
    sv::Parameter& width = parameter(*puppet, "Mouth:: Width", unitAxis);
    bind(width, mouth, "transform.s.x", [](float v, float) { return 0.75f + 0.5f * v; });

    sv::Part& bangs = part(head, "Bangs", paintBangs(pal), vec2(0, -300), -0.1f, NAN, 4);

    // Head turns and nods; the face's features shift further than the
    // fringe, so the turn reads as depth.
    bind(headTurn, head, "transform.t.x", [](float x, float) { return x * 45; });
    bind(headTurn, head, "transform.t.y", [](float, float y) { return y * 25; });
    bind(headTurn, head, "transform.r.z", [](float x, float) { return -x * 0.06f; });
    bind(headTurn, mouth, "transform.t.x", [](float x, float) { return x * 18; });
    bind(headTurn, bangs, "transform.t.x", [](float x, float) { return -x * 8; });

    // Body leans with its own yaw and pitch; breathing lifts the shoulders.
    sv::Parameter& bodyTurn = parameter(*puppet, "Body:: Yaw-Pitch", signedAxis, &signedAxis);
    bind(bodyTurn, body, "transform.t.x", [](float x, float) { return x * 40; });
    bind(bodyTurn, body, "transform.t.y", [](float, float y) { return y * 12; });
    bind(bodyTurn, body, "transform.r.z", [](float x, float) { return x * 0.02f; });
    sv::Parameter& breath = parameter(*puppet, "Breath", unitAxis);
    bind(breath, body, "transform.t.y", [](float v, float) { return -10 * v; });
    bind(breath, head, "transform.t.y", [](float v, float) { return -4 * v; });

    // The flower above her right ear, hung from a pendulum.
    addFlowerPhysics(*puppet, head, part(head, "Flower", paintFlower(pal), vec2(250, -300), -0.12f, -40));

    return puppet;
}

}  // namespace demo::puppet

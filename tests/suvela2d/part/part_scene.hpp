#pragma once
// A small puppet scene for the part and composite tests: solid-colour
// textures, quad parts and one frame through the real scene path, read back
// with svDumpViewport.

#include <algorithm>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"

namespace sv::test {

constexpr int kSceneSize = 64;
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kOrange{200, 100, 50, 255};

// A w by h texture of one premultiplied RGBA colour.
inline std::shared_ptr<Texture> solidTexture(Rgba c, int w = 8, int h = 8) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<std::uint8_t>(c.r);
        px[i + 1] = static_cast<std::uint8_t>(c.g);
        px[i + 2] = static_cast<std::uint8_t>(c.b);
        px[i + 3] = static_cast<std::uint8_t>(c.a);
    }
    return std::make_shared<Texture>(px, w, h, 4, 4);
}

// A quad part of a solid texture below `parent`, centred at (x, y).
inline Part* quadPart(Node& parent, Rgba c, float x = 0, float y = 0, int w = 8, int h = 8) {
    Part* p = svCreateSimplePart(solidTexture(c, w, h), parent, "quad");
    p->nodeTransform.translation = svmath::vec3(x, y, 0);
    p->nodeTransform.update();
    p->transformChanged();
    return p;
}

struct PartScene {
    Puppet puppet;
    std::vector<std::uint8_t> dump;

    Node& root() { return *puppet.root(); }

    // A 1D parameter at its end point, bound to the node's property: the
    // property's neutral value at 0, `value` at 1.
    Parameter& bindValue(Node& node, const std::string& property, float value) {
        auto p = std::make_shared<Parameter>(property, false);
        auto* b = static_cast<ValueParameterBinding*>(p->addBinding(p->createBinding(&node, property, false)));
        b->setValue(svmath::vec2u(0, 0), node.getDefaultValue(property));
        b->setValue(svmath::vec2u(1, 0), value);
        p->value = svmath::vec2(1, 0);
        puppet.parameters.push_back(p);
        return *p;
    }

    // One frame through the scene path: Puppet.update and draw between the
    // scene calls, then the read-back.
    void frame() {
        svSetViewport(kSceneSize, kSceneSize);
        svBeginScene();
        puppet.update();
        puppet.draw();
        svEndScene();
        dump.assign(static_cast<std::size_t>(svViewportDataLength()), 0);
        svDumpViewport(dump);
    }

    // The pixel showing puppet-space point (x, y) (default camera: (0, 0) at
    // the centre, y down).
    Rgba at(int x, int y) const {
        const std::size_t i =
            (static_cast<std::size_t>(y + kSceneSize / 2) * kSceneSize + static_cast<std::size_t>(x + kSceneSize / 2)) * 4;
        return Rgba{dump[i], dump[i + 1], dump[i + 2], dump[i + 3]};
    }
};

}  // namespace sv::test

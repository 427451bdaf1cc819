#pragma once
// A puppet built in code for the container tests: texture slots of 4, 2 and
// 0 channels, parts (one inside a composite), a parameter with a value
// binding and one with a deformation binding, and extension payloads. Also a
// builder of raw container bytes for hand-made (and broken) files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"

namespace sv::test {

// Premultiplied RGBA pixels of a w by h gradient.
inline std::vector<std::uint8_t> rgbaPixels(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto a = static_cast<std::uint8_t>(128 + 40 * x + 20 * y);
            px.insert(px.end(), {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3),
                                 static_cast<std::uint8_t>(x * 10), a});
        }
    return px;
}

// Grey and alpha pixels.
inline std::vector<std::uint8_t> greyAlphaPixels(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(200 + i)});
    return px;
}

inline Part* fixturePart(Node& parent, const char* name, std::vector<std::shared_ptr<Texture>> textures) {
    MeshData m;
    m.add({-4, -4}, {0, 0});
    m.add({4, -4}, {1, 0});
    m.add({-4, 4}, {0, 1});
    m.add({4, 4}, {1, 1});
    m.indices = {0, 1, 2, 2, 1, 3};
    Part* p = parent.addChild(std::make_unique<Part>(m, textures, svCreateUUID()));
    p->name = name;
    return p;
}

inline std::unique_ptr<Puppet> fixturePuppet() {
    auto puppet = std::make_unique<Puppet>();
    puppet->meta.name = "Fixture";
    auto colour = std::make_shared<Texture>(rgbaPixels(3, 2), 3, 2, 4, 4);
    auto grey = std::make_shared<Texture>(greyAlphaPixels(2, 2), 2, 2, 2, 2);
    auto empty = std::make_shared<Texture>(0, 0, 4);
    puppet->textureSlots = {colour, grey, empty};

    Node& root = *puppet->root();
    Part* face = fixturePart(root, "Face", {colour});
    face->blendMode = BlendMode::Screen;
    face->tint = svmath::vec3(1, 0.5f, 0.25f);
    Part* eye = fixturePart(root, "Eye", {grey, colour});
    eye->masks.bindings.push_back(MaskBinding{face->uuid(), MaskingMode::DodgeMask, nullptr});
    auto* layer = svMakeChild<Composite>(root);
    layer->name = "Layer";
    layer->blendMode = BlendMode::Multiply;
    fixturePart(*layer, "Hair", {colour, nullptr, grey});

    auto blink = std::make_shared<Parameter>("Blink", false);
    auto* value = static_cast<ValueParameterBinding*>(blink->addBinding(blink->createBinding(eye, "opacity", false)));
    value->setValue(svmath::vec2u(0, 0), 1.0f);
    value->setValue(svmath::vec2u(1, 0), 0.0f);
    auto squash = std::make_shared<Parameter>("Squash", true);
    auto* deform = static_cast<DeformationParameterBinding*>(squash->addBinding(squash->createBinding(face, "deform")));
    deform->update(svmath::vec2u(1, 1), {{1, 0}, {0, 2}, {-3, 0}, {0.5f, 0.25f}});
    puppet->parameters = {blink, squash};

    puppet->extensionPayloads["com.example.b"] = {1, 2, 3, 0, 255};
    puppet->extensionPayloads["com.example.a"] = {};
    for (Node* n : Puppet::findNodesType<Node>(&root)) n->finalize();
    return puppet;
}

// Raw container bytes from their pieces: the magic (or `magic`), J and the
// document, the texture tag (or `textureTag`), the entries as given, then
// `tail` as it is.
struct RawSVP {
    std::string magic{"TRNSRTS\0", 8};
    std::string json = "{}";
    std::string textureTag = "TEX_SECT";
    std::vector<std::string> images;  // each written as L, encoding byte 1, bytes
    std::string tail;                 // e.g. an extension section, trailing bytes

    static std::string u32(std::uint64_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    }
    static std::string extension(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string out = "EXT_SECT" + u32(entries.size());
        for (const auto& [name, payload] : entries) out += u32(name.size()) + name + u32(payload.size()) + payload;
        return out;
    }
    std::vector<std::uint8_t> bytes() const {
        std::string out = magic + u32(json.size()) + json + textureTag + u32(images.size());
        for (const std::string& image : images) out += u32(image.size()) + '\1' + image;
        out += tail;
        return std::vector<std::uint8_t>(out.begin(), out.end());
    }
};

}  // namespace sv::test

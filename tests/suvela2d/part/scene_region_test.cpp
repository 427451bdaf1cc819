// A scene pass limited to what the puppets cover gives the picture of the
// full pass: on the host's framebuffer (drawn texel for pixel and scaled),
// and in the read-back of the layers. Before each frame a full pass over the
// whole target leaves other pixels in every layer, the composite target and
// the stencil, so that anything the limited pass leaves out or reads from
// outside its region shows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "suvela2d/core/nodes/mask.hpp"
#include "tests/suvela2d/part/part_scene.hpp"
#include "tests/suvela2d/render/host_framebuffer.hpp"

namespace {

using sv::test::GLTest;
using sv::test::quadPart;
using sv::test::Rgba;
using svmath::vec2;

constexpr int kW = 160, kH = 96;

using Bytes = std::vector<std::uint8_t>;

// A texture whose texels all differ, premultiplied (colour at most alpha),
// with a transparent border ring, so that filtering shows at every edge.
std::shared_ptr<sv::Texture> patternTexture(int w, int h, int seed) {
    Bytes px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool ring = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const int a = ring ? 0 : 120 + (x * 37 + y * 11 + seed * 5) % 136;
            p[0] = static_cast<std::uint8_t>(a * ((x + seed) % 4) / 3);
            p[1] = static_cast<std::uint8_t>(a * ((y * 3 + seed) % 5) / 4);
            p[2] = static_cast<std::uint8_t>(a * ((x + y) % 3) / 2);
            p[3] = static_cast<std::uint8_t>(a);
        }
    return std::make_shared<sv::Texture>(px, w, h, 4, 4);
}

sv::Part* patternPart(sv::Node& parent, int seed, float x, float y, int w, int h) {
    sv::Part* p = sv::svCreateSimplePart(patternTexture(w, h, seed), parent, "pattern");
    p->nodeTransform.translation = svmath::vec3(x, y, 0);
    p->nodeTransform.update();
    p->transformChanged();
    return p;
}

sv::Mask* rectMask(sv::Node& parent, float x0, float y0, float x1, float y1) {
    sv::MeshData m;
    m.vertices = {vec2(x0, y0), vec2(x1, y0), vec2(x0, y1), vec2(x1, y1)};
    m.indices = {0, 1, 2, 2, 1, 3};
    return sv::svMakeChild<sv::Mask>(parent, m);
}

void maskWith(sv::Part& part, sv::Drawable& source, sv::MaskingMode mode) {
    part.masks.bindings.push_back(sv::MaskBinding{source.uuid(), mode, nullptr});
    part.finalize();
}

// A full pass that leaves other pixels everywhere: a bright quad over the
// whole target in a composite (the composite target), a masked one (the
// stencil) and plain ones in every layer.
void smearTheTarget() {
    static sv::Puppet* smear = [] {
        auto* p = new sv::Puppet();  // kept: its GL objects outlive no context
        auto* comp = sv::svMakeChild<sv::Composite>(*p->root());
        quadPart(*comp, Rgba{250, 10, 240, 255}, 0, 0, 4 * kW, 4 * kH);
        sv::Part* masked = quadPart(*p->root(), Rgba{10, 250, 250, 255}, 0, 0, 4 * kW, 4 * kH);
        maskWith(*masked, *rectMask(*p->root(), -kW, -kH, 0, kH), sv::MaskingMode::Mask);
        return p;
    }();
    sv::svSetViewport(kW, kH);
    sv::svBeginScene();
    smear->update();
    smear->draw();
    sv::svEndScene();
}

// The emissive and bump layers of the main target (as bytes).
Bytes otherLayers() {
    Bytes out;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sv::svGetFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const GLenum attachment : {GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2}) {
        Bytes layer(static_cast<std::size_t>(kW) * kH * 4);
        glReadBuffer(attachment);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, layer.data());
        out.insert(out.end(), layer.begin(), layer.end());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

struct Frame {
    Bytes host, scaled, dump, layers;
    std::vector<sv::SceneRect> regions;
};

// The puppets drawn on a host target with the full pass or the limited one,
// once texel for pixel and once on a host twice the size.
Frame frame(const std::vector<sv::Puppet*>& puppets, bool limited) {
    Frame out;
    for (const int scale : {1, 2}) {
        smearTheTarget();
        sv::test::HostFramebuffer host(kW * scale, kH * scale);
        sv::svSetViewport(kW, kH);
        for (sv::Puppet* p : puppets) p->update();
        out.regions = limited ? sv::svSceneCoverage(puppets) : std::vector<sv::SceneRect>{sv::svSceneWhole()};
        sv::svBeginScene(out.regions);
        for (sv::Puppet* p : puppets) p->draw();
        sv::svEndScene();
        const std::span<const sv::SceneRect> cleared = sv::svSceneRegions();
        EXPECT_TRUE(std::equal(cleared.begin(), cleared.end(), out.regions.begin(), out.regions.end()));
        glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
        sv::svDrawScene(svmath::vec4(0, 0, static_cast<float>(kW * scale), static_cast<float>(kH * scale)));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        (scale == 1 ? out.host : out.scaled) = host.pixels();
        if (scale == 1) {
            out.dump.assign(static_cast<std::size_t>(sv::svViewportDataLength()), 0);
            sv::svDumpViewport(out.dump);
            out.layers = otherLayers();
        }
    }
    return out;
}

// Channels that differ, and the largest difference.
struct Difference {
    int channels = 0, largest = 0;
};
Difference compare(const Bytes& a, const Bytes& b) {
    Difference d;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        if (diff) ++d.channels;
        d.largest = std::max(d.largest, diff);
    }
    return d;
}

// The puppets of a case.
struct Stage {
    std::vector<std::unique_ptr<sv::Puppet>> puppets;
    sv::Puppet& add() { return *puppets.emplace_back(std::make_unique<sv::Puppet>()); }
    std::vector<sv::Puppet*> list() const {
        std::vector<sv::Puppet*> out;
        for (const auto& p : puppets) out.push_back(p.get());
        return out;
    }
};

struct Case {
    const char* name;
    std::function<void(sv::Puppet&)> build;
    std::size_t rectangles = 1;  // covered apart
    bool whole = false;          // the pass must cover the whole target
};

const Case kCases[] = {
    {"parts of several blend modes",
     [](sv::Puppet& p) {
         patternPart(*p.root(), 1, -20, 5, 30, 22)->zSort(1);
         sv::Part* over = patternPart(*p.root(), 2, -8, 0, 24, 18);
         over->blendMode = sv::BlendMode::Multiply;
         patternPart(*p.root(), 3, 14, -6, 13, 9)->blendMode = sv::BlendMode::Screen;
     }},
    {"puppet moved, turned and scaled",
     [](sv::Puppet& p) {
         patternPart(*p.root(), 4, 0, 0, 20, 14);
         patternPart(*p.root(), 5, 12, 8, 9, 9);
         p.transform.translation = svmath::vec3(23.5f, -11.25f, 0);
         p.transform.rotation = svmath::vec3(0, 0, 0.6f);
         p.transform.scale = vec2(1.7f, 0.8f);
     }},
    {"a part turned and deformed off its origin",
     [](sv::Puppet& p) {
         sv::Part* part = patternPart(*p.root(), 6, -15, 10, 16, 16);
         part->nodeTransform.rotation = svmath::vec3(0, 0, -0.9f);
         part->nodeTransform.update();
         part->data.origin = vec2(-6, 4);
         part->transformChanged();
     }},
    {"masks and dodge masks",
     [](sv::Puppet& p) {
         sv::Part* masked = patternPart(*p.root(), 7, -10, 0, 30, 30);
         maskWith(*masked, *rectMask(*p.root(), -30, -20, -8, 20), sv::MaskingMode::Mask);
         sv::Part* dodged = patternPart(*p.root(), 8, 18, 4, 24, 24);
         maskWith(*dodged, *rectMask(*p.root(), 14, 0, 40, 8), sv::MaskingMode::DodgeMask);
     }},
    {"composites",
     [](sv::Puppet& p) {
         patternPart(*p.root(), 9, 0, 0, 40, 12)->zSort(1);
         auto* comp = sv::svMakeChild<sv::Composite>(*p.root());
         comp->blendMode = sv::BlendMode::Multiply;
         patternPart(*comp, 10, -6, 2, 18, 18);
         patternPart(*comp, 11, 4, -3, 10, 10)->zSort(-1);
         auto* faded = sv::svMakeChild<sv::Composite>(*p.root());
         faded->opacity = 0.5f;
         patternPart(*faded, 12, 25, 10, 12, 12);
     }},
    {"parts across the target's edges",
     [](sv::Puppet& p) {
         patternPart(*p.root(), 13, kW / 2 - 6, 0, 30, 14);
         patternPart(*p.root(), 14, -10, kH / 2 - 3, 16, 20);
     }},
    {"a part beyond the target", [](sv::Puppet& p) { patternPart(*p.root(), 16, 3 * kW, 0, 20, 20); }, 0},
    // Its quad spans the target and clears whatever lies below it beyond
    // its parts, in the emissive and bump layers too.
    {"a composite that clears what lies below it",
     [](sv::Puppet& p) {
         patternPart(*p.root(), 17, 0, 0, 30, 30)->zSort(1);
         auto* comp = sv::svMakeChild<sv::Composite>(*p.root());
         comp->blendMode = sv::BlendMode::DestinationIn;
         patternPart(*comp, 18, 5, 5, 10, 10);
     },
     1, true},
};

// Several puppets at once: each is covered apart, overlapping ones together.
const std::function<void(Stage&)> kStages[] = {
    [](Stage& s) {
        patternPart(*s.add().root(), 19, -50, 0, 20, 30);
        patternPart(*s.add().root(), 20, 50, 10, 24, 20);
    },
    [](Stage& s) {
        patternPart(*s.add().root(), 21, -50, 0, 20, 30);
        patternPart(*s.add().root(), 22, -40, 5, 20, 30);  // over the first
        sv::Puppet& turned = s.add();
        patternPart(*turned.root(), 23, 0, 0, 24, 20);
        turned.transform.translation = svmath::vec3(50, 10, 0);
        turned.transform.rotation = svmath::vec3(0, 0, 1.1f);
    },
};

long areaOf(const std::vector<sv::SceneRect>& rects) {
    long a = 0;
    for (const sv::SceneRect& r : rects) a += static_cast<long>(r.z) * r.w;
    return a;
}

void expectSamePixels(const std::vector<sv::Puppet*>& puppets, std::size_t rectangles, bool whole = false) {
    const Frame full = frame(puppets, false);
    const Frame limited = frame(puppets, true);
    const std::vector<sv::SceneRect> wholeTarget{sv::SceneRect(0, 0, kW, kH)};
    EXPECT_EQ(full.regions, wholeTarget);
    if (whole) {
        EXPECT_EQ(limited.regions, wholeTarget);
    } else {
        EXPECT_EQ(limited.regions.size(), rectangles);
        EXPECT_LT(areaOf(limited.regions), static_cast<long>(kW) * kH / 2);
    }
    for (const auto& [what, a, b] : {std::tuple{"host", &full.host, &limited.host},
                                     std::tuple{"scaled host", &full.scaled, &limited.scaled},
                                     std::tuple{"read-back", &full.dump, &limited.dump},
                                     std::tuple{"emissive and bump layers", &full.layers, &limited.layers}}) {
        const Difference d = compare(*a, *b);
        EXPECT_EQ(d.channels, 0) << what << ": largest difference " << d.largest;
    }
}

TEST_F(GLTest, ALimitedScenePassGivesThePixelsOfTheFullPass) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        c.build(stage.add());
        expectSamePixels(stage.list(), c.rectangles, c.whole);
    }
}

TEST_F(GLTest, PuppetsApartAreCoveredApartAndTheirPixelsAreThoseOfTheFullPass) {
    for (std::size_t i = 0; i < std::size(kStages); ++i) {
        SCOPED_TRACE(i);
        Stage stage;
        kStages[i](stage);
        expectSamePixels(stage.list(), 2);
    }
}

// Drawn beyond the region, a part would leave no trace on screen: so the
// region covers every part that draws, and nothing else is put on screen.
TEST_F(GLTest, TheCoveredRegionHoldsThePartsWithTheirMargin) {
    sv::Puppet puppet;
    patternPart(*puppet.root(), 1, 0, 0, 20, 10);  // x 70..90, y 43..53 from the bottom
    sv::svSetViewport(kW, kH);
    puppet.update();
    sv::Puppet* list[] = {&puppet};
    const std::vector<sv::SceneRect> rects = sv::svSceneCoverage(list);
    ASSERT_EQ(rects.size(), 1u);
    const sv::SceneRect r = rects[0];
    EXPECT_LE(r.x, 70);
    EXPECT_GE(r.x, 66);
    EXPECT_LE(r.y, 43);
    EXPECT_GE(r.y, 39);
    EXPECT_GE(r.x + r.z, 90);
    EXPECT_LE(r.x + r.z, 94);
    EXPECT_GE(r.y + r.w, 53);
    EXPECT_LE(r.y + r.w, 57);

    sv::Puppet empty;
    sv::Puppet* none[] = {&empty};
    EXPECT_TRUE(sv::svSceneCoverage(none).empty());

    // A vertex that is not finite: nothing can be told.
    sv::Part* broken = patternPart(*puppet.root(), 2, 0, 0, 4, 4);
    broken->data.vertices[0].x = NAN;
    puppet.update();
    EXPECT_EQ(sv::svSceneCoverage(list), std::vector<sv::SceneRect>{sv::svSceneWhole()});
}

// With a clear colour that is not transparent, the full pass shows it over
// the whole target: a region asked for is widened to the whole target.
TEST_F(GLTest, AnOpaqueClearColourTakesTheWholeTarget) {
    sv::svSetViewport(kW, kH);
    const sv::SceneRect asked[] = {sv::SceneRect(10, 10, 20, 20)};
    const auto regions = [] {
        const std::span<const sv::SceneRect> r = sv::svSceneRegions();
        return std::vector<sv::SceneRect>(r.begin(), r.end());
    };
    sv::svSetClearColor(0, 0, 0.5f, 0.5f);
    sv::svBeginScene(asked);
    sv::svEndScene();
    EXPECT_EQ(regions(), std::vector<sv::SceneRect>{sv::svSceneWhole()});
    sv::svSetClearColor(0, 0, 0, 0);
    sv::svBeginScene(asked);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    sv::svEndScene();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(regions(), std::vector<sv::SceneRect>{asked[0]});
}

}  // namespace

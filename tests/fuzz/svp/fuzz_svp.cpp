// Fuzz target of the SVP puppet container reader: any input either loads a
// puppet or throws; nothing reads outside the input, and the texture loading
// pass is ended either way. A loaded puppet runs a few frames (automations,
// drivers, mesh groups) and bakes its mesh groups, then is written back and
// read again.

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "suvela2d/suvela2d.hpp"
#include "tests/suvela2d/render/sv_gl_context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sv::test::ensureGL();
    std::unique_ptr<sv::Puppet> puppet;
    try {
        puppet = sv::svLoadSVPPuppet(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
    }
    if (sv::svTextureLoadingStarted()) std::abort();
    if (!puppet) return 0;
    try {
        static double now = 0;
        sv::svSetTimingFunc([] { return now; });
        sv::svUpdate();
        for (int i = 0; i < 3; ++i) {
            now += 0.1;
            sv::svUpdate();
            puppet->update();
        }
        puppet->applyDeformToChildren();
        puppet->update();
    } catch (const std::exception&) {
        // A puppet whose frame fails must fail cleanly.
    }
    try {
        const std::vector<std::uint8_t> again = sv::svWriteSVPPuppetMemory(*puppet);
        (void)sv::svLoadSVPPuppet(again);
    } catch (const std::exception&) {
        // Some inputs load but cannot be written (a texture beyond what the
        // writer stores); writing them must refuse cleanly, not crash.
    }
    return 0;
}

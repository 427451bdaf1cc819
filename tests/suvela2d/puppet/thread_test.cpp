// The library's state is one per thread: a puppet read on a thread that
// never started the renderer keeps its parts and masks, and the clock and
// the texture loading pass of one thread are not seen by another.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/fmt/fmt.hpp"
#include "tests/suvela2d/render/sv_gl_fixture.hpp"
#include "tests/suvela2d/svp/svp_fixture.hpp"

namespace sv {
namespace {

std::string drawable(int uuid, const std::string& type, const std::string& extra = "") {
    return R"({"uuid":)" + std::to_string(uuid) + R"(,"name":"N)" + std::to_string(uuid) + R"(","type":")" + type +
           R"(","enabled":true,"zsort":0,"transform":{},)"
           R"("mesh":{"verts":[0,0,10,0,0,10],"uvs":[0,0,1,0,0,1],"indices":[0,1,2]})" + extra + "}";
}

constexpr const char* kPartKeys = R"(,"textures":[4294967295,4294967295,4294967295],"opacity":1,"mask_threshold":0.5)";

// A part masked by a mask kept in a plain group node, a composite holding a
// part, a mesh group holding a part: one of each node type a character
// file uses, and a parameter.
std::string document() {
    return R"({"meta":{"name":"Threads","version":"1.0"},)"
           R"("nodes":{"uuid":1,"name":"Root","type":"Node","enabled":true,"zsort":0,"transform":{},"children":[)" +
           drawable(2, "Part", std::string(kPartKeys) + R"(,"masks":[{"source":3,"mode":"Mask"}])") + "," +
           R"({"uuid":8,"name":"Group","type":"Node","enabled":true,"zsort":0,"transform":{},"children":[)" +
           drawable(3, "Mask") + "]}," +
           R"({"uuid":4,"name":"Face","type":"Composite","enabled":true,"zsort":0,"transform":{},"children":[)" +
           drawable(5, "Part", kPartKeys) + "]}," +
           drawable(6, "MeshGroup", R"(,"dynamic_deformation":false,"translate_children":false,"children":[)" +
                                        drawable(7, "Part", kPartKeys) + "]") +
           "]},"
           R"("param":[{"uuid":10,"name":"Breath","is_vec2":false,"axis_points":[[0,1],[0,1]]}]})";
}

// An SVP container of the document and no textures.
std::vector<std::uint8_t> container(const std::string& json) {
    test::RawSVP raw;
    raw.json = json;
    return raw.bytes();
}

// Runs `work` on a new thread; the text of what it threw, empty when nothing.
template <class F>
std::string onAnotherThread(F work) {
    std::string error;
    std::thread worker([&] {
        try {
            work();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    worker.join();
    return error;
}

class PerThread : public test::GLTest {};

TEST_F(PerThread, APuppetReadOnAnotherThreadKeepsItsPartsAndMasks) {
    std::size_t parts = 0;
    bool mask = false, composite = false, meshGroup = false;
    std::int64_t maskIndex = -1, breath = -1;
    EXPECT_EQ(onAnotherThread([&] {
                  const auto puppet = svLoadSVPPuppet(container(document()));
                  parts = puppet->getAllParts().size();
                  mask = puppet->find<Mask>(3) != nullptr;
                  composite = puppet->find<Composite>(4) != nullptr;
                  meshGroup = puppet->find<MeshGroup>(6) != nullptr;
                  if (const Part* p = puppet->find<Part>(2)) maskIndex = p->getMaskIdx(3);
                  breath = puppet->findParameterIndex("Breath");
              }),
              "");
    EXPECT_EQ(parts, 3u);
    EXPECT_TRUE(mask);
    EXPECT_TRUE(composite);
    EXPECT_TRUE(meshGroup);
    EXPECT_EQ(maskIndex, 0);
    EXPECT_EQ(breath, 0);
}

TEST_F(PerThread, EachThreadHasItsOwnClockAndTextureLoadingPass) {
    svSetTimingFunc([] { return 100.0; });
    svUpdate();
    TextureLoadingScope pass;

    bool passStartedThere = true;
    std::size_t partsThere = 0;
    double deltaThere = -1;
    EXPECT_EQ(onAnotherThread([&] {
                  passStartedThere = svTextureLoadingStarted();
                  double now = 7.0;
                  svSetTimingFunc([&] { return now; });
                  svUpdate();
                  now = 7.25;
                  svUpdate();
                  deltaThere = deltaTime();
                  svSetTimingFunc(nullptr);
                  // A load runs its own pass beside this thread's.
                  partsThere = svLoadSVPPuppet(container(document()))->getAllParts().size();
              }),
              "");
    EXPECT_FALSE(passStartedThere) << "a pass begun on one thread is not seen on another";
    EXPECT_EQ(partsThere, 3u);
    EXPECT_DOUBLE_EQ(deltaThere, 0.25);
    // This thread's pass and clock are as they were.
    EXPECT_TRUE(svTextureLoadingStarted());
    EXPECT_DOUBLE_EQ(currentTime(), 100.0);
    svSetTimingFunc(nullptr);
}

}  // namespace
}  // namespace sv

// A physics automation costs a frame quadratic in its bindings: one with
// more than the bound is refused when the puppet is read, with an error that
// names it, so that no file can stall the frame that first shows it.
#include <gtest/gtest.h>

#include <string>

#include "suvela2d/core/automation/phys.hpp"
#include "tests/suvela2d/motion/motion_support.hpp"

namespace sv {
namespace {

// A puppet whose one physics automation, "Hair", has `count` bindings.
std::string puppetWithChain(std::size_t count) {
    std::string bindings;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) bindings += ',';
        bindings += R"({"param":"Look","axis":0,"range":[-1,1]})";
    }
    return R"({"meta":{"name":"Chain","version":"1.0"},)"
           R"("nodes":{"uuid":1,"name":"Root","type":"Node","enabled":true,"zsort":0,"transform":{}},)"
           R"("automation":[{"type":"physics","name":"Hair","bindings":[)" + bindings +
           R"(],"damping":0.05,"bounciness":1,"gravity":20}]})";
}

TEST(PhysicsAutomationBound, AChainBeyondTheBoundIsRefusedWhenRead) {
    for (const std::size_t count : {PhysicsAutomation::kMaxBindings + 1, std::size_t{20000}}) {
        SCOPED_TRACE(count);
        try {
            (void)test::readPuppet(puppetWithChain(count));
            ADD_FAILURE() << "read";
        } catch (const JsonException& e) {
            EXPECT_EQ(std::string(e.what()), "Physics automation 'Hair' has " + std::to_string(count) +
                                                 " bindings; at most 4096 are allowed");
        }
    }
}

TEST(PhysicsAutomationBound, AChainAtTheBoundIsRead) {
    const auto puppet = test::readPuppet(puppetWithChain(PhysicsAutomation::kMaxBindings));
    ASSERT_EQ(puppet->automation.size(), 1u);
    const auto* chain = dynamic_cast<const PhysicsAutomation*>(puppet->automation[0].get());
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->bindings.size(), PhysicsAutomation::kMaxBindings);
    EXPECT_EQ(chain->nodes.size(), PhysicsAutomation::kMaxBindings);
}

}  // namespace
}  // namespace sv

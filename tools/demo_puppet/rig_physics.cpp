#include "rig_physics.hpp"

#include <memory>

#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/param/binding.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/puppet.hpp"

namespace demo::puppet {

void addFlowerPhysics(sv::Puppet& puppet, sv::Node& head, sv::Part& flower) {
    using svmath::vec2;
    // The driven parameter: x the pendulum's angle over pi, y its length
    // relative to its rest length.
    auto sway = std::make_shared<sv::Parameter>("Flower:: Sway", true);
    sway->min = vec2(-1, 0);
    sway->max = vec2(1, 2);
    sway->axisPoints[0] = {0, 0.5f, 1};
    sway->axisPoints[1] = {0, 1};
    sway->defaults = vec2(0, 1);
    sway->value = sway->defaults;
    puppet.parameters.push_back(sway);

    auto* physics = head.addChild(sv::svMakeNode<sv::SimplePhysics>());
    physics->name = "Flower Physics";
    physics->nodeTransform.translation = flower.nodeTransform.translation;
    physics->mapMode = sv::ParamMapMode::AngleLength;
    physics->length = 60;
    physics->frequency = 1.6f;
    physics->angleDamping = 0.35f;
    physics->param(sway.get());
    physics->modelType(sv::PhysicsModel::Pendulum);

    // The flower turns about its stem with the swing (a third of the angle:
    // it is tucked into the hair, not hanging free).
    auto turn = std::make_unique<sv::ValueParameterBinding>(*sway, &flower, "transform.r.z");
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 2; ++j)
            turn->setValue(svmath::vec2u(i, j), (static_cast<float>(i) - 1.0f) * -1.05f);
    sway->bindings.push_back(std::move(turn));
}

}  // namespace demo::puppet

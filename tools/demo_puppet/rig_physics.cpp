#include "rig_physics.hpp"

namespace demo::puppet {

void addFlowerPhysics(sv::Puppet&, sv::Node&, sv::Part&) {}

}  // namespace demo::puppet

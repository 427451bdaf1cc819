#pragma once
// The pendulum that swings the flower in Mira's hair.

namespace sv {
class Node;
class Part;
class Puppet;
}  // namespace sv

namespace demo::puppet {

// Adds a SimplePhysics node below the head and a parameter it drives, bound
// to the flower's rotation.
void addFlowerPhysics(sv::Puppet& puppet, sv::Node& head, sv::Part& flower);

}  // namespace demo::puppet

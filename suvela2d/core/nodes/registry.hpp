// The node-type registry: type name (the "type" of a node record) to a
// factory that makes a detached node of that class with a fresh id. One
// registry per thread. On its first use on a thread it holds the types every
// thread needs to read a puppet ("Part", "Mask", "Composite", "MeshGroup",
// "Shapes" and "SimplePhysics"), so that a puppet read on any thread keeps
// its parts and masks; svInitNodes adds "Node" and "Tmp" on its thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "suvela2d/core/nodes/node.hpp"

namespace sv {

// Makes a node of one class with a fresh id, in no tree.
using NodeFactory = std::unique_ptr<Node> (*)();

// Registers "Node" and "Tmp".
void svInitNodes();

// Stores the factory under the name; a name registered again gets the new factory.
void svRegisterNodeFactory(std::string_view typeName, NodeFactory factory);

// Registers class T under its type name T::kTypeName (the text its typeId()
// returns); its factory is svMakeNode<T>().
template <class T>
void svRegisterNodeType() {
    svRegisterNodeFactory(T::kTypeName, [] { return std::unique_ptr<Node>(svMakeNode<T>()); });
}

bool svHasNodeType(std::string_view typeName);

// A node of the registered type, in no tree. Throws bind::Exception naming the
// type when it is not registered (callers test with svHasNodeType first).
std::unique_ptr<Node> svInstantiateNode(std::string_view typeName);
// As above, appended to `parent`.
Node* svInstantiateNode(std::string_view typeName, Node& parent);

// Empties this thread's registry back to its start-up types (for tests).
void svResetNodeTypes();

}  // namespace sv

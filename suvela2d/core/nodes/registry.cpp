#include "suvela2d/core/nodes/registry.hpp"

#include <unordered_map>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/drivers/simplephysics.hpp"
#include "suvela2d/core/nodes/mask.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/nodes/shapes.hpp"

namespace sv {

namespace {

// Together with std::equal_to<>, lets the table be searched by string_view without building a
// std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

using Registry = std::unordered_map<std::string, NodeFactory, NameHash, std::equal_to<>>;

// The types every thread sees from its start, so that a puppet file reads
// whole on any thread. Only the factories: the GL programs the drawables
// share are built by the renderer's start-up.
void registerStartupTypes() {
    svInitNodes();
    svRegisterNodeType<Part>();
    svRegisterNodeType<Mask>();
    svRegisterNodeType<Composite>();
    svRegisterNodeType<MeshGroup>();
    svInitShapes();
    svInitSimplePhysics();
}

Registry& registry() {
    thread_local Registry types;
    thread_local bool started = false;
    if (!started) {
        // Set before the call: the modules' registrations come back through registry() and would
        // otherwise recurse without end.
        started = true;
        registerStartupTypes();
    }
    return types;
}

}  // namespace

void svRegisterNodeFactory(std::string_view typeName, NodeFactory factory) {
    Registry& types = registry();
    if (auto it = types.find(typeName); it != types.end())
        it->second = factory;
    else
        types.emplace(std::string(typeName), factory);
}

void svInitNodes() {
    svRegisterNodeType<Node>();
    svRegisterNodeType<TmpNode>();
}

bool svHasNodeType(std::string_view typeName) { return registry().contains(typeName); }

std::unique_ptr<Node> svInstantiateNode(std::string_view typeName) {
    const Registry& types = registry();
    const auto it = types.find(typeName);
    if (it == types.end()) throw bind::Exception("Unknown node type '" + std::string(typeName) + "'");
    return it->second();
}

// An unknown name throws before the parent is touched.
Node* svInstantiateNode(std::string_view typeName, Node& parent) {
    return parent.insertChild(svInstantiateNode(typeName), Node::kAppend);
}

// Affects the calling thread only; the types from svInitNodes are gone until it runs again.
void svResetNodeTypes() {
    registry().clear();
    registerStartupTypes();
}

}  // namespace sv

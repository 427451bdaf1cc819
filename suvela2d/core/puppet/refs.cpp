#include "suvela2d/core/puppet/refs.hpp"

#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/parameter.hpp"

namespace sv {

void ReferenceIndex::clear() {
    nodes_.clear();
    nodeById_.clear();
    parameters_.clear();
    parameterById_.clear();
    parameterByName_.clear();
}

void ReferenceIndex::addNode(Node& node) {
    nodes_.insert(&node);
    nodeById_.emplace(node.uuid(), &node);
}

void ReferenceIndex::addParameter(Parameter& parameter) {
    parameters_.insert(&parameter);
    parameterById_.emplace(parameter.uuid, &parameter);
    parameterByName_.emplace(parameter.name, &parameter);
}

namespace {
template <class Map, class Key>
auto* lookUp(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}
}  // namespace

Node* ReferenceIndex::node(std::uint32_t uuid) const { return lookUp(nodeById_, uuid); }
Parameter* ReferenceIndex::parameter(std::uint32_t uuid) const { return lookUp(parameterById_, uuid); }
Parameter* ReferenceIndex::parameter(std::string_view name) const { return lookUp(parameterByName_, name); }

Node* ReferenceIndex::relink(Node* target, std::uint32_t& uuid) const {
    if (holds(target)) {
        uuid = target->uuid();
        return target;
    }
    return node(uuid);
}

Parameter* ReferenceIndex::relink(Parameter* target, std::uint32_t& uuid) const {
    if (holds(target)) {
        uuid = target->uuid;
        return target;
    }
    return parameter(uuid);
}

Parameter* ReferenceIndex::relink(Parameter* target, std::string& name) const {
    if (holds(target)) {
        name = target->name;
        return target;
    }
    return parameter(std::string_view(name));
}

}  // namespace sv

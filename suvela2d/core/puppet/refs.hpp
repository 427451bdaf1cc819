// The nodes and parameters a puppet holds at one moment, for re-resolving the
// references between them after the puppet changed (a node entered or left
// its tree, a parameter was removed).
//
// Every reference inside a puppet (a mask's source, a binding's node, an
// automation binding's, an animation lane's or a driver's parameter) is a raw
// pointer beside a stored key (an id or a name). One rule re-resolves each of
// them: a target the puppet still holds is kept and the key refreshed from
// it (so a renamed parameter stays linked); any other target is looked up
// again by the key, as reading a file does, and stays null when the puppet
// has none. A null reference is skipped while the puppet runs and written back
// by its key. Only pointer values are compared: a target that is gone is never
// read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sv {

class Node;
class Parameter;

class ReferenceIndex {
public:
    void clear();
    // The first node (pre-order) and the first parameter (list order) with
    // an id or a name is the one a key resolves to.
    void addNode(Node& node);
    void addParameter(Parameter& parameter);

    bool holds(const Node* node) const { return node && nodes_.contains(node); }
    bool holds(const Parameter* parameter) const { return parameter && parameters_.contains(parameter); }
    Node* node(std::uint32_t uuid) const;
    Parameter* parameter(std::uint32_t uuid) const;
    Parameter* parameter(std::string_view name) const;

    // The rule above, for each kind of key.
    Node* relink(Node* target, std::uint32_t& uuid) const;
    Parameter* relink(Parameter* target, std::uint32_t& uuid) const;
    Parameter* relink(Parameter* target, std::string& name) const;

private:
    std::unordered_set<const Node*> nodes_;
    std::unordered_map<std::uint32_t, Node*> nodeById_;
    std::unordered_set<const Parameter*> parameters_;
    std::unordered_map<std::uint32_t, Parameter*> parameterById_;
    // Keys view the parameters' own names, which outlive the index's use.
    std::unordered_map<std::string_view, Parameter*> parameterByName_;
};

}  // namespace sv

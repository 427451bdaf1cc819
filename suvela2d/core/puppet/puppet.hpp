// One loaded character: the tree of nodes under its root, its parameters,
// automations, animations and drivers, its texture slots and extension
// payloads, its metadata and physics settings, and a transform applied to the
// whole puppet.
//
// FRAME. update() runs, every call and in this order: the puppet transform,
// each automation, beginUpdate of the root, each parameter no driver drives
// (when runParameters), transformChanged of the root, each driver (when
// runParameters and runDrivers), update of the root. draw() sorts the
// top-level parts by descending depth (stable: ties keep their previous
// order, tree order at first) and draws those that are render-enabled.
//
// OWNERSHIP. The puppet owns its tree (through the hidden anchor node, the
// root's parent), its automations and animations; parameters and textures
// are shared (std::shared_ptr). rootParts, drivers and parameterDrivers are
// non-owning pointers derived from the tree, rebuilt whenever a node enters
// or leaves it, and valid while the puppet lives. A puppet is neither copied
// nor moved: every node points back at it.
//
// REFERENCES. Mask sources, binding targets and the parameters of lanes,
// automation bindings and drivers are raw pointers with a stored id or name.
// Whenever a node enters or leaves the tree and whenever a parameter is
// removed, every one of them is re-resolved (ReferenceIndex, refs.hpp): what
// the puppet no longer holds is looked up again by its key and otherwise left
// null, skipped at run time and written back by its key. Taking a node or a
// parameter out of a live puppet therefore never leaves a pointer to it, and
// what was taken out keeps no pointer into the puppet either (relinkOutside).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "suvela2d/core/animation/animation.hpp"
#include "suvela2d/core/automation/automation.hpp"
#include "suvela2d/core/nodes/node.hpp"
#include "suvela2d/core/param/parameter.hpp"
#include "suvela2d/core/puppet/refs.hpp"
#include "suvela2d/fmt/json.hpp"
#include "suvela2d/fmt/meta.hpp"

namespace sv {

class Driver;
class Part;
class Texture;

class Puppet {
public:
    PuppetMeta meta;
    PuppetPhysics physics;
    std::vector<std::shared_ptr<Parameter>> parameters;
    std::vector<std::unique_ptr<Automation>> automation;
    // Slot i holds the i-th texture of the puppet file; a slot may be empty.
    std::vector<std::shared_ptr<Texture>> textureSlots;
    // By name; written in name order.
    std::map<std::string, std::vector<std::uint8_t>> extensionPayloads;
    bool runParameters = true;
    // When true, drivers run in update and the parameters they drive are left
    // out of the puppet's own parameter pass.
    bool runDrivers = true;
    // Placement of the whole puppet; its matrix is recomputed only by update.
    Transform transform;

    // anchorNode = a top node holding this puppet; root = a node named "Root"
    // with a fresh id below it. No scan is done.
    Puppet();
    // Takes the tree: the root (renamed "Root") goes below a new anchor node;
    // scanned and sorted.
    explicit Puppet(std::unique_ptr<Node> root);
    Puppet(const Puppet&) = delete;
    Puppet& operator=(const Puppet&) = delete;
    virtual ~Puppet();

    // --- Per frame ---

    void update();
    void draw();
    // reset on every driver, then one svUpdate of the library clock.
    void resetDrivers();

    // --- Tree ---

    // The root of the node tree (written and read as "nodes"); null only when
    // someone took it out of the tree.
    Node* root() const noexcept { return root_; }
    // The hidden top node: the root's parent; never drawn, never written.
    Node& anchorNode() const noexcept { return *anchorNode_; }

    // Pre-order search of the subtree for the first node of that name / id.
    static Node* findNode(Node* node, std::string_view name);
    static Node* findNode(Node* node, std::uint32_t uuid);
    // From the root.
    Node* findNode(std::uint32_t uuid) const { return findNode(root_, uuid); }
    template <class T>
    T* find(std::uint32_t uuid) const {
        return dynamic_cast<T*>(findNode(uuid));
    }
    // The nodes of class T (subclasses included) in the subtree, pre-order.
    template <class T>
    static std::vector<T*> findNodesType(Node* node) {
        std::vector<T*> out;
        collect<T>(node, out);
        return out;
    }

    // Every part of the tree, pre-order.
    std::vector<Part*> getAllParts() const;

    // Rebuilds the derived collections from the root without reparenting or
    // sorting, and re-resolves every reference; the node tree calls it
    // whenever a node enters or leaves.
    void rescanNodes();
    // For a subtree that left its puppet and is in no puppet now: the
    // references its nodes hold are resolved against the tree it is in, so
    // that a mask source it took along stays and one left behind (or a
    // driver's parameter) is dropped. The node tree calls it.
    static void relinkOutside(Node& node);
    // Clears the derived collections, re-resolves every reference to what
    // the node's subtree and the parameters hold, and scans from the node; with reparent,
    // the anchor node's other children are dropped and the node becomes the
    // anchor's only child (the puppet's root).
    void scanParts(Node& node, bool reparent);
    // Stable sort of rootParts, descending by zSort in the total order of
    // floats (NaN with the sign bit clear first).
    void selfSort();
    std::vector<Node*>& getRootParts() noexcept { return rootParts_; }
    std::vector<Driver*>& getDrivers() noexcept { return drivers_; }
    std::unordered_map<Parameter*, Driver*>& getParameterDrivers() noexcept { return parameterDrivers_; }
    std::map<std::string, Animation>& getAnimations() noexcept { return animations_; }
    // How many scans have run.
    std::uint64_t scanCount() const noexcept { return scanCount_; }

    // --- Parameters ---

    // Exact, case-sensitive; -1 when none.
    std::int64_t findParameterIndex(std::string_view name) const;
    Parameter* findParameter(std::uint32_t uuid) const;
    bool getIsNodeBound(const Node* node) const;
    // Removes that parameter (identity), then re-resolves every reference
    // (the drivers, automation bindings and lanes that used it lose it, and
    // the driver map is rebuilt); the removed parameter keeps its bindings.
    void removeParameter(const Parameter* parameter);

    // --- Texture slots ---

    void updateTextureState();
    // Rebuilds the slots from the parts' textures (albedo, emissive, bump).
    void populateTextureSlots();
    // The index of the slot holding the texture, appending it when none does.
    std::uint32_t addTextureToSlot(const std::shared_ptr<Texture>& texture);
    std::int64_t getTextureSlotIndexFor(const Texture* texture) const;
    Texture* findTextureByRuntimeUUID(std::uint32_t uuid) const;
    // thumbnailId = the slot of the texture, appended when no slot holds it.
    void setThumbnail(const std::shared_ptr<Texture>& texture);
    // With a thumbnail set: removes its slot when asked; thumbnailId becomes
    // none. Without one: nothing.
    void clearThumbnail(bool deleteTexture);

    // applyDeformToChildren on every mesh group under the root, pre-order.
    virtual void applyDeformToChildren();

    // --- Record ---

    // "meta", "physics", "nodes", "param", "automation", "animations".
    virtual void serializeSelf(JsonWriter& writer) const;
    void serialize(JsonWriter& writer) const;
    // Reads the document, then reconstruct and finalize. Returned: errors of
    // "meta", "physics", "nodes" and an automation's "type"; thrown: format
    // errors (JsonException) that later code could not index safely.
    virtual JsonResult deserializeFromJson(const JsonNode& value);
    virtual void finalizeDeserialization(const JsonNode& value);
    virtual void reconstruct();
    virtual void finalize();

    // The tree, one line per node: "[type] name <uuid>" with box-drawing
    // connectors.
    std::string toString() const;

private:
    template <class T>
    static void collect(Node* node, std::vector<T*>& out) {
        if (!node) return;
        if (auto* t = dynamic_cast<T*>(node)) out.push_back(t);
        for (const auto& c : node->children()) collect<T>(c.get(), out);
    }
    void scanPartsRecurse(Node& node, bool inComposite);
    void clearDerived();
    // clearDerived, the reference index of the subtree and the parameters,
    // then the scan (node references relinked as it goes) and the relink of
    // parameters, automations and animations.
    void rebuild(Node* from);
    // Makes `root` the anchor's only child and the puppet's root.
    void installRoot(std::unique_ptr<Node> root);

    std::unique_ptr<Node> anchorNode_;
    Node* root_ = nullptr;
    std::vector<Node*> rootParts_;
    std::vector<Driver*> drivers_;
    std::unordered_map<Parameter*, Driver*> parameterDrivers_;
    std::map<std::string, Animation> animations_;
    std::uint64_t scanCount_ = 0;
    ReferenceIndex refs_;  // filled and emptied by each rebuild (its buckets reused)
    bool scansDeferred_ = false;  // while a document is read: finalize scans once
    // selfSort's reused buffers: (key, node) pairs and the merge target.
    std::vector<std::pair<std::int32_t, Node*>> sortKeys_, sortScratch_;
};

}  // namespace sv

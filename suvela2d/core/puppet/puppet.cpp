#include "suvela2d/core/puppet/puppet.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "bind/exception.hpp"
#include "suvela2d/core/nodes/composite.hpp"
#include "suvela2d/core/nodes/drawable.hpp"
#include "suvela2d/core/nodes/drivers/driver.hpp"
#include "suvela2d/core/nodes/meshgroup.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/suvela2d.hpp"

namespace sv {

// --- The kinds of node the puppet draws ------------------------------------------

namespace {

// A node drawn at top level when no composite lies above it.
bool isPart(const Node& n) { return dynamic_cast<const Part*>(&n) != nullptr; }

// When the node is a composite: rescans its parts and says so.
bool enterComposite(Node& n) {
    // Has a side effect besides the test: the composite rebuilds its own part list, so every scan
    // of the puppet also refreshes the composites it meets outside other composites.
    auto* c = dynamic_cast<Composite*>(&n);
    if (c) c->scanParts();
    return c != nullptr;
}

}  // namespace

// --- Construction -------------------------------------------------------------------

Puppet::Puppet() : anchorNode_(std::make_unique<Node>(this)) {
    root_ = svMakeChild<Node>(*anchorNode_);
    root_->name = "Root";
}

Puppet::Puppet(std::unique_ptr<Node> root) : anchorNode_(std::make_unique<Node>(this)) {
    // A null tree is accepted and replaced by a new empty node, so root_ is set after construction
    // either way.
    if (!root) root = svMakeNode<Node>();
    root->name = "Root";
    installRoot(std::move(root));
    scanParts(*root_, false);
    selfSort();
}

Puppet::~Puppet() {
    // The tree goes first, while the puppet it points at is still whole.
    scansDeferred_ = true;
    // Members are destroyed in reverse order of declaration, so without this explicit reset the
    // tree would go after the lists and maps declared below it. The raised flag makes any
    // rescanNodes call from a dying node return before it touches the tree.
    anchorNode_.reset();
}

// The caller passes a node already detached from the old tree. The new anchor and root_ are in
// place before the old tree is destroyed, so root_ does not point at a dead node during the
// teardown. The previous flag is saved and restored rather than cleared, because callers such as
// deserializeFromJson may already have scans deferred.
void Puppet::installRoot(std::unique_ptr<Node> root) {
    const bool deferred = scansDeferred_;
    scansDeferred_ = true;
    std::unique_ptr<Node> old = std::move(anchorNode_);
    anchorNode_ = std::make_unique<Node>(this);
    root_ = anchorNode_->addChild(std::move(root));
    old.reset();  // with whatever else hung below the previous anchor
    scansDeferred_ = deferred;
}

// --- Per frame ------------------------------------------------------------------------

void Puppet::update() {
    transform.update();
    for (const auto& a : automation) a->update();
    if (root_) root_->beginUpdate();
    if (runParameters) {
        // With runDrivers off nothing is skipped, so driven parameters are updated here like the
        // others. The emptiness test spares a map look-up per parameter when no driver affects
        // one.
        const bool skipDriven = runDrivers && !parameterDrivers_.empty();
        for (const auto& p : parameters) {
            if (skipDriven && parameterDrivers_.contains(p.get())) continue;
            p->update();
        }
    }
    if (root_) root_->transformChanged();
    if (runParameters && runDrivers)
        for (Driver* d : drivers_) d->updateDriver();
    if (root_) root_->update();
}

void Puppet::draw() {
    // Sorted on each draw because zSort is read afresh and may have changed since the last frame;
    // a rescan also leaves the list in tree order.
    selfSort();
    for (Node* n : rootParts_)
        if (n->renderEnabled()) n->drawOne();
}

void Puppet::resetDrivers() {
    for (Driver* d : drivers_) d->reset();
    svUpdate();
}

// --- Sorting ----------------------------------------------------------------------------

namespace {
// A key whose integer order is the total order of the float: negative values
// (sign bit set) reversed below the positive ones, -0 below +0, NaNs beyond
// the infinities on their sign's side.
std::int32_t totalOrderKey(float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    // Flipping the lower 31 bits reverses the negatives: -1.0 (0xBF800000) becomes 0xC07FFFFF and
    // -2.0 (0xC0000000) becomes 0xBFFFFFFF, which is the smaller integer. -0 becomes -1, just
    // below the 0 of +0.
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}
}  // namespace

void Puppet::selfSort() {
    const std::size_t n = rootParts_.size();
    if (n < 2) return;
    sortKeys_.resize(n);
    // Each depth is read once into its key, so the comparisons below work on fixed integers, and a
    // NaN depth cannot break the strict ordering that the merge relies on.
    for (std::size_t i = 0; i < n; ++i) sortKeys_[i] = {totalOrderKey(rootParts_[i]->zSort()), rootParts_[i]};
    // Descending, and usually already in order from the last frame.
    auto before = [](const auto& a, const auto& b) { return a.first > b.first; };
    bool sorted = true;
    // Looks for a neighbour pair in the wrong order. Equal keys count as sorted, so ties do not
    // trigger a merge.
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = !before(sortKeys_[i], sortKeys_[i - 1]);
    if (sorted) return;
    // Bottom-up merge sort into the reused buffer: stable and without allocation
    // once the buffers have the list's size.
    sortScratch_.resize(n);
    auto* from = &sortKeys_;
    auto* to = &sortScratch_;
    // Each pass merges neighbouring sorted runs of the given width and doubles it. Five nodes take
    // three passes, with widths 1, 2 and 4.
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are clamped for the incomplete run at the end. With n = 5 and width 2,
            // lo = 4 gives mid = hi = 5, so the lone entry is merged with an empty range, which
            // copies it to the target.
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            // On equal keys std::merge takes from the first range, which is what makes the whole
            // sort stable.
            std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi,
                       to->begin() + lo, before);
        }
        // After the swap, from is the buffer with the latest result. It may be either member,
        // depending on the number of passes, so the copy back must read through from.
        std::swap(from, to);
    }
    for (std::size_t i = 0; i < n; ++i) rootParts_[i] = (*from)[i].second;
}

// --- Scanning ---------------------------------------------------------------------------

namespace {

// The references a node holds: its mask sources, a driver's parameters.
void relinkNode(Node& node, const ReferenceIndex& refs) {
    if (auto* part = dynamic_cast<Part*>(&node))
        part->masks.relink(refs);
    else if (auto* composite = dynamic_cast<Composite*>(&node))
        composite->masks.relink(refs);
    if (auto* d = dynamic_cast<Driver*>(&node)) d->relink(refs);
}

void indexSubtree(Node& node, ReferenceIndex& refs) {
    refs.addNode(node);
    for (const auto& c : node.children()) indexSubtree(*c, refs);
}

void relinkSubtree(Node& node, const ReferenceIndex& refs) {
    relinkNode(node, refs);
    for (const auto& c : node.children()) relinkSubtree(*c, refs);
}

}  // namespace

void Puppet::clearDerived() {
    rootParts_.clear();
    drivers_.clear();
    parameterDrivers_.clear();
}

void Puppet::rescanNodes() {
    ++scanCount_;
    if (scansDeferred_) return;
    // A root taken out of the tree is no longer this puppet's (and may be gone).
    bool rootInTree = false;
    for (const auto& child : anchorNode_->children()) rootInTree = rootInTree || child.get() == root_;
    if (!rootInTree) root_ = nullptr;
    rebuild(root_);
}

void Puppet::rebuild(Node* from) {
    clearDerived();
    if (from) indexSubtree(*from, refs_);
    for (const auto& p : parameters)
        if (p) refs_.addParameter(*p);
    if (from) scanPartsRecurse(*from, false);
    for (const auto& p : parameters)
        if (p) p->relink(refs_);
    for (const auto& a : automation) a->relink(refs_);
    for (auto& [name, a] : animations_) a.relink(refs_);
    // Kept for its buckets only: nothing it points at is held past the rebuild.
    refs_.clear();
}

void Puppet::scanParts(Node& node, bool reparent) {
    if (reparent && &node != root_ && node.parent()) {
        const bool deferred = scansDeferred_;
        scansDeferred_ = true;
        std::unique_ptr<Node> owned = node.insertInto(nullptr, 0);
        scansDeferred_ = deferred;
        installRoot(std::move(owned));
    }
    // After the move, so that what the node refers to is looked up where it
    // now is. (A node without parent is owned elsewhere: it cannot become the
    // root, and is only scanned.)
    rebuild(&node);
}

void Puppet::relinkOutside(Node& node) {
    ReferenceIndex refs;
    indexSubtree(node.top(), refs);
    relinkSubtree(node, refs);
}

void Puppet::scanPartsRecurse(Node& node, bool inComposite) {
    bool childFlag = inComposite;
    relinkNode(node, refs_);
    if (auto* d = dynamic_cast<Driver*>(&node)) {
        drivers_.push_back(d);
        for (Parameter* p : d->getAffectedParameters())
            if (p) parameterDrivers_[p] = d;
    } else if (!inComposite) {
        if (enterComposite(node)) {
            rootParts_.push_back(&node);
            childFlag = true;
        } else if (isPart(node)) {
            rootParts_.push_back(&node);
        }
    }
    for (const auto& c : node.children()) scanPartsRecurse(*c, childFlag);
}

// --- Look-ups ---------------------------------------------------------------------------

Node* Puppet::findNode(Node* node, std::string_view name) {
    if (!node) return nullptr;
    if (node->name == name) return node;
    for (const auto& c : node->children())
        if (Node* found = findNode(c.get(), name)) return found;
    return nullptr;
}

Node* Puppet::findNode(Node* node, std::uint32_t uuid) {
    if (!node) return nullptr;
    if (node->uuid() == uuid) return node;
    for (const auto& c : node->children())
        if (Node* found = findNode(c.get(), uuid)) return found;
    return nullptr;
}

std::int64_t Puppet::findParameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] && parameters[i]->name == name) return static_cast<std::int64_t>(i);
    return -1;
}

Parameter* Puppet::findParameter(std::uint32_t uuid) const {
    for (const auto& p : parameters)
        if (p && p->uuid == uuid) return p.get();
    return nullptr;
}

bool Puppet::getIsNodeBound(const Node* node) const {
    return std::any_of(parameters.begin(), parameters.end(), [&](const auto& p) { return p && p->hasAnyBinding(node); });
}

void Puppet::removeParameter(const Parameter* parameter) {
    const auto it =
        std::find_if(parameters.begin(), parameters.end(), [&](const auto& p) { return p.get() == parameter; });
    if (it == parameters.end()) return;
    // Held until every reference has been resolved again, so that no new
    // parameter can take its address meanwhile.
    const std::shared_ptr<Parameter> removed = std::move(*it);
    parameters.erase(it);
    if (!scansDeferred_) rebuild(root_);
}

// --- Texture slots ------------------------------------------------------------------------

void Puppet::updateTextureState() {
    for (const auto& t : textureSlots)
        if (t) t->setFiltering(meta.preservePixels ? Filtering::Point : Filtering::Linear);
}

std::vector<Part*> Puppet::getAllParts() const { return findNodesType<Part>(root_); }

void Puppet::populateTextureSlots() {
    textureSlots.clear();
    for (Part* part : getAllParts())
        for (const auto& t : part->textures)  // albedo, emissive, bump
            if (t) (void)addTextureToSlot(t);
}

std::uint32_t Puppet::addTextureToSlot(const std::shared_ptr<Texture>& texture) {
    // The match is by object identity, not content. A null texture is never found and would append
    // an empty slot, so both callers in this class filter null out first.
    if (const std::int64_t i = getTextureSlotIndexFor(texture.get()); i >= 0) return static_cast<std::uint32_t>(i);
    textureSlots.push_back(texture);
    return static_cast<std::uint32_t>(textureSlots.size() - 1);
}

std::int64_t Puppet::getTextureSlotIndexFor(const Texture* texture) const {
    if (!texture) return -1;
    for (std::size_t i = 0; i < textureSlots.size(); ++i)
        if (textureSlots[i].get() == texture) return static_cast<std::int64_t>(i);
    return -1;
}

Texture* Puppet::findTextureByRuntimeUUID(std::uint32_t uuid) const {
    for (const auto& t : textureSlots)
        if (t && t->getRuntimeUUID() == uuid) return t.get();
    return nullptr;
}

void Puppet::setThumbnail(const std::shared_ptr<Texture>& texture) {
    if (!texture) return;
    meta.thumbnailId = addTextureToSlot(texture);
}

void Puppet::clearThumbnail(bool deleteTexture) {
    if (meta.thumbnailId == PuppetMeta::kNoThumbnail) return;
    // Erasing moves later slots down by one: removing slot 2 of 5 turns slots 3 and 4 into 2 and
    // 3. An id beyond the list erases nothing but is still reset.
    if (deleteTexture && meta.thumbnailId < textureSlots.size())
        textureSlots.erase(textureSlots.begin() + meta.thumbnailId);
    meta.thumbnailId = PuppetMeta::kNoThumbnail;
}

void Puppet::applyDeformToChildren() {
    for (MeshGroup* g : findNodesType<MeshGroup>(root_)) g->applyDeformToChildren(parameters);
}

// --- Record ---------------------------------------------------------------------------------

void Puppet::serializeSelf(JsonWriter& writer) const {
    writer.key("meta");
    meta.serialize(writer);
    writer.key("physics");
    physics.serialize(writer);
    writer.key("nodes");
    if (root_)
        root_->serialize(writer);
    else
        writer.putNull();
    writer.key("param");
    writeList(writer, parameters);
    writer.key("automation");
    writeList(writer, automation);
    writer.key("animations");
    writeMap(writer, animations_);
}

void Puppet::serialize(JsonWriter& writer) const {
    writer.beginObject();
    serializeSelf(writer);
    writer.endObject();
}

JsonResult Puppet::deserializeFromJson(const JsonNode& value) {
    const JsonNode metaNode = value.get("meta");
    if (metaNode.isEmpty()) return JsonError{"The puppet document has no \"meta\""};
    if (auto e = meta.deserializeFromJson(metaNode)) return e;
    if (const JsonNode n = value.get("physics"); !n.isEmpty())
        if (auto e = physics.deserializeFromJson(n)) return e;
    const JsonNode nodes = value.get("nodes");
    if (nodes.isEmpty() || nodes.kind() != JsonKind::object) return JsonError{"The puppet document has no \"nodes\" object"};
    // The record is read into the existing root node, so a missing root needs a stand-by node
    // first.
    if (!root_) installRoot(svMakeNode<Node>());
    {
        // One scan at the end (finalize) instead of one per node read.
        struct Defer {
            // Restores the flag in a destructor, so that the early error returns and exceptions
            // thrown by the parameter reading leave the puppet able to rescan.
            bool& flag;
            bool saved;
            ~Defer() { flag = saved; }
        } defer{scansDeferred_, scansDeferred_};
        scansDeferred_ = true;
        if (auto e = root_->deserializeFromJson(nodes)) return e;

        // Parameters and automations are appended to those the puppet already has; the lists are
        // not emptied first.
        for (const JsonNode element : value.get("param").elements())
            if (auto p = svParameterCreate(element)) parameters.push_back(std::move(p));

        std::string type;
        for (const JsonNode element : value.get("automation").elements()) {
            const JsonNode typeNode = element.get("type");
            if (typeNode.isEmpty()) return JsonError{"An automation of the puppet has no \"type\""};
            if (auto e = typeNode.readText(type)) return e;
            // An unknown kind of automation is skipped and the load goes on, whereas a missing or
            // unreadable type ends it with an error.
            if (!svHasAutomationType(type)) continue;
            auto a = svInstantiateAutomation(type, *this);
            (void)a->deserializeFromJson(element);
            automation.push_back(std::move(a));
        }

        if (const JsonNode n = value.get("animations"); !n.isEmpty()) (void)readMap(n, animations_);
    }
    finalizeDeserialization(value);
    return std::nullopt;
}

void Puppet::finalizeDeserialization(const JsonNode&) {
    reconstruct();
    finalize();
}

void Puppet::reconstruct() {
    if (root_) root_->reconstruct();
    // Iterates over copies, so a reconstruct call that adds to the puppet's lists cannot
    // invalidate the loop. The parameter copy also shares ownership, keeping each one alive until
    // its turn is over.
    const auto params = parameters;
    for (const auto& p : params) p->reconstruct(*this);
    std::vector<Automation*> autos;
    for (const auto& a : automation) autos.push_back(a.get());
    for (Automation* a : autos) a->reconstruct(*this);
    std::vector<Animation*> anims;
    for (auto& [name, a] : animations_) anims.push_back(&a);
    for (Animation* a : anims) a->reconstruct(*this);
}

void Puppet::finalize() {
    if (!root_) installRoot(svMakeNode<Node>());
    root_->name = "Root";
    {
        // The root moves below a fresh anchor, alone.
        const bool deferred = scansDeferred_;
        scansDeferred_ = true;
        // Without the deferral, a rescan set off by the detaching would find root_ missing from
        // the anchor and set it to null.
        std::unique_ptr<Node> owned = root_->insertInto(nullptr, 0);
        scansDeferred_ = deferred;
        installRoot(std::move(owned));
    }
    root_->finalize();
    // Comes after the root's finalize and with the tree in place, because each parameter looks up
    // the nodes of its bindings in the puppet and drops the bindings whose node is not there.
    for (const auto& p : parameters) p->finalize(*this);
    for (const auto& a : automation) a->finalize(*this);
    for (auto& [name, a] : animations_) a.finalize(*this);
    // The node is already the root, so this call only scans.
    scanParts(*root_, true);
    selfSort();
}

// --- Text -------------------------------------------------------------------------------------

namespace {

// Each flag stands for one level of the path and is true while more children follow there. The
// caller has already written the indentation and connector of this node's line. With A (child X)
// and B below the root, X's line starts with "│ " because B is still to come; if A were last, it
// would start with two spaces.
void treeText(const Node& node, std::vector<bool>& flags, std::string& out) {
    flags.push_back(!node.children().empty());
    std::string prefix;
    if (flags.size() > 1)
        for (std::size_t i = 0; i + 1 < flags.size(); ++i) prefix += flags[i] ? "│ " : "  ";
    out += node.children().empty() ? "" : "╭─";
    out += '[';
    out += node.typeId();
    out += "] ";
    out += node.name;
    out += " <";
    out += std::to_string(node.uuid());
    out += ">\n";
    const auto& children = node.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const bool last = i + 1 == children.size();
        // Cleared before the recursion, so the last child's descendants get blanks instead of a
        // vertical bar at this level.
        if (last) flags.back() = false;
        out += prefix;
        out += last ? "╰→" : "├→";
        treeText(*children[i], flags, out);
    }
    flags.pop_back();
}

}  // namespace

std::string Puppet::toString() const {
    std::string out;
    if (!root_) return out;
    std::vector<bool> flags;
    treeText(*root_, flags, out);
    return out;
}

}  // namespace sv

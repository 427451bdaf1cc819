// The widget tree without GL: positions summed up to the root, names, moves
// between parents with ownership, update order, and the failures of a widget
// whose parent does not list it or that would move under itself.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bind/exception.hpp"
#include "engine/core/log.hpp"
#include "engine/render/render_test_util.hpp"
#include "engine/ui/test_widget.hpp"
#include "engine/ui/widgets/label.hpp"

namespace {

using ov::Widget;
using ov::test::BoxWidget;
using ov::test::messageOf;
using svmath::vec2;

// Without a journal a box records nothing, so a test hands one just to the widgets whose updates
// it wants to see.
std::unique_ptr<BoxWidget> box(const std::string& name, std::vector<std::string>* journal = nullptr,
                               vec2 at = vec2(0, 0)) {
    return std::make_unique<BoxWidget>(name, at, vec2(10, 10), journal);
}

// Lists the direct children in list order, so one comparison checks both membership and order.
// Each entry is dereferenced, so the list must hold no moved-out pointer.
std::vector<std::string> names(const Widget& w) {
    std::vector<std::string> out;
    for (const auto& c : w.children()) out.push_back(c->typeName);
    return out;
}

TEST(Widgets, PositionsAndNamesFollowTheTree) {
    BoxWidget root("Root", vec2(5, 5), vec2(10, 10));
    auto& parent = root.addChild(box("Panel", nullptr, vec2(100, 0)));
    auto& label = parent.addChild(std::make_unique<ov::Label>());
    label.position = vec2(10, 20);
    // The offsets of Root, Panel and Label add up: 5 + 100 + 10 = 115 across and 5 + 0 + 20 = 25
    // down.
    EXPECT_EQ(label.calculatedPosition(), vec2(115, 25));
    EXPECT_EQ(root.calculatedPosition(), vec2(5, 5));
    EXPECT_EQ(label.toString(), "Root->Panel->Label");
    EXPECT_EQ(root.toString(), "Root");
    EXPECT_EQ(label.parent(), &parent);
    EXPECT_EQ(root.parent(), nullptr);
    EXPECT_EQ(label.fontSize, 24);
    EXPECT_TRUE(label.visible);
}

TEST(Widgets, MovingBetweenParentsKeepsOrderAndOwnership) {
    std::vector<std::string> journal;
    BoxWidget root("Root", vec2(0, 0), vec2(10, 10));
    auto& a = root.addChild(box("A"));
    auto& b = root.addChild(box("B"));
    // W alone gets the journal, so each entry comes from it. The reference stays good through the
    // moves below because ownership passes between pointers while the widget keeps its address.
    auto& w = a.addChild(box("W", &journal));
    a.addChild(box("X"));
    a.addChild(box("Y"));
    b.addChild(box("Z"));
    EXPECT_EQ(w.findSelfInParent(), 0);
    // Without a parent there is no list to search, so the index is -1.
    EXPECT_EQ(root.findSelfInParent(), -1);

    journal.clear();
    // The new parent takes over ownership, so there is nothing to hand back and the result is
    // null.
    EXPECT_EQ(w.changeParent(&b), nullptr);
    EXPECT_EQ(names(a), (std::vector<std::string>{"X", "Y"}));
    // A moved widget goes to the end of the new list, behind Z.
    EXPECT_EQ(names(b), (std::vector<std::string>{"Z", "W"}));
    EXPECT_EQ(w.parent(), &b);
    EXPECT_EQ(w.toString(), "Root->B->W");
    EXPECT_EQ(journal, (std::vector<std::string>{"update W"}));  // updated after the move

    // Out of the tree and back in.
    std::unique_ptr<Widget> out = w.changeParent(nullptr);
    // With no new parent, ownership comes back to the caller. Dropping the result would destroy W
    // and leave the reference w dangling.
    ASSERT_EQ(out.get(), &w);
    EXPECT_EQ(w.parent(), nullptr);
    EXPECT_EQ(names(b), (std::vector<std::string>{"Z"}));
    a.addChild(std::move(out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(names(a), (std::vector<std::string>{"X", "Y", "W"}));
    // W began at index 0 and returned behind X (0) and Y (1).
    EXPECT_EQ(w.findSelfInParent(), 2);
}

TEST(Widgets, UpdateRunsChildrenFirstInOrder) {
    std::vector<std::string> journal;
    BoxWidget root("Root", vec2(0, 0), vec2(10, 10), &journal);
    auto& a = root.addChild(box("A", &journal));
    a.addChild(box("A1", &journal));
    root.addChild(box("B", &journal));
    journal.clear();
    root.update();
    // A whole subtree finishes before the next sibling starts: A1 and A come before B, and Root is
    // last.
    EXPECT_EQ(journal, (std::vector<std::string>{"update A1", "update A", "update B", "update Root"}));
}

TEST(Widgets, AParentThatDoesNotListTheWidgetRefusesTheMove) {
    std::vector<std::string> journal;
    BoxWidget root("Root", vec2(0, 0), vec2(10, 10));
    BoxWidget other("Other", vec2(0, 0), vec2(10, 10));
    root.addChild(box("W", &journal));
    // Taken out of the list by hand: W still names Root as its parent.
    std::unique_ptr<Widget> w = std::move(root.children()[0]);
    // Moving the pointer out left a null entry in the list, and this removes it.
    root.children().clear();
    journal.clear();

    // The capture has to cover both lookups: the direct one and the one made inside changeParent.
    testing::internal::CaptureStdout();
    EXPECT_EQ(w->findSelfInParent(), -1);
    const std::string message = messageOf([&] { w->changeParent(&other); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, "Invalid parent widget");
    const std::string warning = ov::Logger::line(ov::LogLevel::Warning, "UI",
                                                 "Widget Root->W could not find self in parent");
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    // The second search starts one character past the first hit, so it succeeds just when the
    // warning was printed twice.
    EXPECT_NE(out.find(warning, out.find(warning) + 1), std::string::npos) << "one warning per lookup";
    // A refused move changes neither side: W still names Root, and Other gains no child.
    EXPECT_EQ(w->parent(), &root);
    EXPECT_TRUE(other.children().empty());
    EXPECT_EQ(journal, (std::vector<std::string>{"update W"}));  // also after the failure

    // The same widget handed to addChild stays with its caller.
    testing::internal::CaptureStdout();
    // The cast is valid because box() made this object as a BoxWidget. After release() w is null
    // and held is the one owner.
    auto held = std::unique_ptr<BoxWidget>(static_cast<BoxWidget*>(w.release()));
    EXPECT_EQ(messageOf([&] { other.addChild(std::move(held)); }), "Invalid parent widget");
    testing::internal::GetCapturedStdout();
    // std::move by itself transfers nothing: held would be null here if addChild had taken the
    // pointer before throwing.
    EXPECT_NE(held, nullptr);
    EXPECT_TRUE(other.children().empty());
}

TEST(Widgets, AWidgetCannotMoveUnderItselfOrItsChildren) {
    BoxWidget root("Root", vec2(0, 0), vec2(10, 10));
    auto& a = root.addChild(box("A"));
    auto& a1 = a.addChild(box("A1"));
    // A owns A1, so this move would make the two own each other, cut off from Root.
    EXPECT_EQ(messageOf([&] { a.changeParent(&a1); }),
              "Widget Root->A cannot be moved under itself or one of its children");
    EXPECT_EQ(messageOf([&] { a.changeParent(&a); }),
              "Widget Root->A cannot be moved under itself or one of its children");
    EXPECT_EQ(a.parent(), &root);
    EXPECT_EQ(names(root), (std::vector<std::string>{"A"}));
    EXPECT_EQ(names(a), (std::vector<std::string>{"A1"}));
}

TEST(Widgets, AWidgetWithoutParentJoinsThroughAddChild) {
    BoxWidget root("Root", vec2(0, 0), vec2(10, 10));
    BoxWidget loose("Loose", vec2(0, 0), vec2(10, 10));  // owned by this scope
    // Child lists hold owning pointers. Taking in an object that lives on the stack would have it
    // destroyed twice, so the move is refused.
    EXPECT_EQ(messageOf([&] { loose.changeParent(&root); }),
              "Widget Loose has no parent and is owned by its creator: add it with addChild");
    EXPECT_TRUE(root.children().empty());
    EXPECT_EQ(loose.changeParent(nullptr), nullptr);  // nothing to do
}

}  // namespace

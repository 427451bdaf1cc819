/*
 * Keeps a tree in which parents own their children through unique_ptr and children point back with
 * parent_. Re-parenting goes through move, which changes both directions of the link together and
 * then runs update. Updates reach the children before their parent, while drawing goes parent
 * first and sets the scissor rectangle anew at each level.
 */
#include "engine/ui/widget.hpp"

#include "bind/exception.hpp"
#include "engine/core/log.hpp"
#include "engine/core/window.hpp"
#include "engine/ui/ui.hpp"

namespace ov {

Widget::Widget(std::string name) : typeName(std::move(name)) {}

std::string Widget::toString() const {
    return parent_ ? parent_->toString() + "->" + typeName : typeName;
}

Widget* Widget::parent() const { return parent_; }

svmath::vec2 Widget::calculatedPosition() const {
    return parent_ ? parent_->calculatedPosition() + position : position;
}

std::ptrdiff_t Widget::findSelfInParent() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<std::ptrdiff_t>(i);
    ovLog().warn("UI", "Widget %s could not find self in parent", toString());
    return -1;
}

std::unique_ptr<Widget> Widget::changeParent(Widget* newParent) { return move(newParent, nullptr); }

std::unique_ptr<Widget> Widget::move(Widget* newParent, std::unique_ptr<Widget>* outside) {
    std::unique_ptr<Widget> self;
    try {
        // A widget under itself would own itself and recurse without end.
        for (const Widget* w = newParent; w; w = w->parent_)
            if (w == this)
                throw bind::Exception("Widget " + toString() +
                                      " cannot be moved under itself or one of its children");
        // Room first, so that nothing fails once the widget has left its parent.
        if (newParent) newParent->children_.reserve(newParent->children_.size() + 1);
        if (parent_) {
            const std::ptrdiff_t index = findSelfInParent();
            if (index < 0) throw bind::Exception("Invalid parent widget");
            auto& siblings = parent_->children_;
            // Taken out of its slot before the erase, which would otherwise destroy the widget
            // while its own method is still running.
            self = std::move(siblings[static_cast<std::size_t>(index)]);
            siblings.erase(siblings.begin() + index);
            parent_ = nullptr;
        } else if (newParent) {
            // changeParent passes no outside pointer, so a parentless widget given a new parent
            // ends here; only addChild can hand over the ownership that the new parent needs.
            if (!outside || !*outside)
                throw bind::Exception("Widget " + toString() +
                                      " has no parent and is owned by its creator: add it with addChild");
            self = std::move(*outside);
        }
        if (newParent) {
            newParent->children_.push_back(std::move(self));
            parent_ = newParent;
        }
    } catch (...) {
        // Failures come before self is filled, so the widget still belongs to its old parent or to
        // the caller's pointer and is alive for this call.
        update();
        throw;
    }
    update();
    return self;
}

void Widget::update() {
    // By index: an update may move widgets around.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->update();
    onUpdate();
}

void Widget::draw() {
    if (!visible) return;
    if (!parent_) {
        if (!GameWindow) throw bind::Exception("The UI clips to the game window, and there is none");
        UI::setScissor(svmath::vec4i(0, 0, GameWindow->width(), GameWindow->height()));
    }
    onDraw();
    // Asked for once, after onDraw, and reused for every child. It replaces the rectangle this
    // widget was drawn under and is not intersected with it.
    const svmath::vec4i clip = scissorArea();
    UI::setScissor(clip);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (i != 0) UI::setScissor(clip);  // the previous child left its own area
        children_[i]->draw();
    }
}

}  // namespace ov

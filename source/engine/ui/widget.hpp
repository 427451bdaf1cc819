#pragma once
// A small retained widget tree: widgets placed relative to their parent,
// drawn parent first, each child clipped by the OpenGL scissor test to its
// parent's area (clipping works between UI::begin and UI::end).
//
// Positions and areas are in window pixels (y downwards from the top edge):
// the scissor rectangles that clip the tree are set in pixels of the game
// window, so a widget tree is drawn with the window's framebuffer bound and
// the camera target equal to the window (as Window::resetViewport sets it).
//
// Ownership: a parent owns its children; a widget without a parent is owned
// by whoever created it. The parent is a non-owning back pointer.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "svmath/linalg.hpp"

namespace ov {

class Widget {
public:
    explicit Widget(std::string typeName);
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // "<parent's toString>-><typeName>", or the typeName of a root.
    virtual std::string toString() const;
    virtual Widget* parent() const;
    // What a concrete widget does each update and draw.
    virtual void onUpdate() = 0;
    virtual void onDraw() = 0;
    // Moves this widget to the end of `newParent`'s children (null: out of
    // the tree), then calls update(), also when the move fails. Ownership
    // moves with the widget: a widget that leaves the tree comes back in the
    // result (which is null otherwise). A widget whose parent does not list
    // it throws "Invalid parent widget" after findSelfInParent's warning and
    // keeps its parent. A widget cannot move under itself or its own
    // descendants, and a widget without a parent joins a tree through
    // addChild (it is owned by its caller).
    virtual std::unique_ptr<Widget> changeParent(Widget* newParent);
    // update() on every child in order, then onUpdate().
    virtual void update();
    // The widget's drawn area (x, y, width, height) in window pixels.
    virtual svmath::vec4 area() = 0;
    // The rectangle its children are clipped to, in window pixels.
    virtual svmath::vec4i scissorArea() = 0;

    // Position relative to the parent summed up to the root.
    svmath::vec2 calculatedPosition() const;
    // Index in the parent's children; -1 without a parent, and -1 with a
    // warning under "UI" when the parent does not list this widget.
    std::ptrdiff_t findSelfInParent() const;
    // Nothing when invisible. A root sets the scissor to the whole window;
    // then onDraw(), then each child is drawn with the scissor set to this
    // widget's scissorArea() (again before every child, so that a sibling is
    // clipped by the parent's area rather than the previous sibling's).
    void draw();

    // Appends a widget that has no parent yet to this widget's children, as
    // changeParent does. On failure the caller keeps the widget.
    template <class T>
    T& addChild(std::unique_ptr<T>&& child) {
        T& added = *child;
        std::unique_ptr<Widget> held(child.release());
        try {
            added.move(this, &held);
        } catch (...) {
            if (held) child.reset(static_cast<T*>(held.release()));
            throw;
        }
        return added;
    }

    // In insertion order. Taking a child out here by hand leaves it with a
    // parent that does not list it.
    std::vector<std::unique_ptr<Widget>>& children() { return children_; }
    const std::vector<std::unique_ptr<Widget>>& children() const { return children_; }

    std::string typeName;
    // An invisible widget draws neither itself nor its children.
    bool visible = true;
    // Relative to the parent, window pixels.
    svmath::vec2 position = svmath::vec2(0, 0);

private:
    // changeParent's steps. `outside` holds this widget when its caller owns
    // it; it is emptied only when the move succeeds.
    std::unique_ptr<Widget> move(Widget* newParent, std::unique_ptr<Widget>* outside);

    Widget* parent_ = nullptr;
    std::vector<std::unique_ptr<Widget>> children_;
};

}  // namespace ov

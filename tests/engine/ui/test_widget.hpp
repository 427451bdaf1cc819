#pragma once
// A widget for tests: a box of a given size at its position that writes what
// happens to it into a shared journal, and may draw itself through a
// callback.

#include <functional>
#include <string>
#include <vector>

#include "engine/ui/widget.hpp"

namespace ov::test {

class BoxWidget : public Widget {
public:
    BoxWidget(std::string name, svmath::vec2 at, svmath::vec2 size, std::vector<std::string>* journal = nullptr)
        : Widget(std::move(name)), size(size), journal_(journal) {
        position = at;
    }

    void onUpdate() override { note("update "); }
    void onDraw() override {
        note("draw ");
        if (drawing) drawing(*this);
    }
    svmath::vec4 area() override {
        const svmath::vec2 at = calculatedPosition();
        return svmath::vec4(at.x, at.y, size.x, size.y);
    }
    svmath::vec4i scissorArea() override { return svmath::vec4i(area()); }

    svmath::vec2 size;
    std::function<void(BoxWidget&)> drawing;

private:
    void note(const char* what) {
        if (journal_) journal_->push_back(what + typeName);
    }
    std::vector<std::string>* journal_;
};

}  // namespace ov::test
